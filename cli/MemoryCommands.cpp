// memory read --out FILE | memory write FILE | memory clear [--yes] | memory show FILE
#include <CLI/CLI.hpp>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "memory/MemoryFiles.h"
#include "memory/MemoryGrid.h"
#include "memory/MemoryImage.h"
#include "memory/MemoryTransfer.h"

namespace lyr::cli {

namespace {

struct MemoryOptions {
    std::string file;
    bool yes = false;
};

// What the memory page holds in the window: the image, the grid showing it, the
// transfers and the file branch of the File menu.
struct MemoryPageParts {
    explicit MemoryPageParts(CliContext& context)
        : grid(image, QLocale())
        , transfer(context.session(), image)
        , files(image, grid)
    {
        QObject::connect(&transfer, &memory::MemoryTransfer::stateChanged, &transfer, [this, &context] {
            if (transfer.running())
                context.progress().show(QStringLiteral("Bytes:"), transfer.bytesText(),
                                        transfer.lastSlotDone() * 100 / memory::kSlotCount);
        });
    }

    memory::MemoryImage image;
    memory::MemoryGrid grid;
    memory::MemoryTransfer transfer;
    memory::MemoryFiles files;
};

// Runs a device operation on the memory page's routing rules.
bool ConnectForMemory(CliContext& context)
{
    if (!context.connect())
        return false;
    context.session().setPage(Page::Memory);
    return true;
}

// Ctrl-C stops the transfer once the slot in flight is done: a slot cut off halfway
// would leave the device inside its exchange.
Outcome RunStoppable(CliContext& context, memory::MemoryTransfer& transfer, QCoro::Task<Outcome> task)
{
    const Outcome outcome = context.runOperation(std::move(task), [&transfer] { transfer.stop(); });
    if (outcome.wasCancelled())
        context.err() << "lyrctl: interrupted, the transfer stopped after the slot in flight" << std::endl;
    return outcome;
}

int ReadSlots(CliContext& context, const MemoryOptions& options)
{
    if (!ConnectForMemory(context))
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    MemoryPageParts page(context);
    const Outcome read = RunStoppable(context, page.transfer, page.transfer.read());
    // A file from here is always a whole copy of the device: with a slot missing it
    // would later write zero records back.
    if (!read.success())
        return context.finish(read);
    const Outcome saved = page.files.saveFile(QString::fromStdString(options.file));
    return context.finish(saved.success() ? read : saved);
}

int WriteSlots(CliContext& context, const MemoryOptions& options)
{
    MemoryPageParts page(context);
    const Outcome opened = page.files.openFile(QString::fromStdString(options.file));
    if (!opened.success())
        return context.finish(opened);
    if (const auto refusal = page.files.writeRefusal())
        return context.finish(*refusal);
    if (!ConnectForMemory(context))
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    return context.finish(RunStoppable(context, page.transfer, page.transfer.write()));
}

int ClearSlots(CliContext& context, const MemoryOptions& options)
{
    if (!ConnectForMemory(context))
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    context.prompt().setAnswerYes(options.yes);
    MemoryPageParts page(context);
    return context.finish(RunStoppable(context, page.transfer, page.transfer.clear()));
}

// The grid rows opening the file shows, one line per slot: the slot number and the
// eleven cells, tab-separated.
int ShowSlots(CliContext& context, const MemoryOptions& options)
{
    MemoryPageParts page(context);
    const Outcome opened = page.files.openFile(QString::fromStdString(options.file));
    if (!opened.success())
        return context.finish(opened);
    for (int slot = 1; slot <= memory::kSlotCount; ++slot) {
        QStringList cells{QString::number(slot)};
        for (int col = memory::column::First; col <= memory::column::Last; ++col)
            cells.append(TerminalText(page.grid.cell(col, slot)));
        context.print(cells.join(QLatin1Char('\t')));
    }
    return Success;
}

using MemoryRun = int (*)(CliContext&, const MemoryOptions&);

void AddMemoryCommand(CLI::App* command, CommandList& commands, const std::shared_ptr<MemoryOptions>& options,
                      MemoryRun run)
{
    commands.add(command, [options, run](CliContext& context) { return run(context, *options); });
}

}  // namespace

void RegisterMemoryCommands(CLI::App& app, CommandList& commands)
{
    auto options = std::make_shared<MemoryOptions>();
    CLI::App* memory = app.add_subcommand("memory", "The device's 63 memory slots and memory-slot files (*.Mem)");
    memory->require_subcommand(1);

    CLI::App* read = memory->add_subcommand("read", "\"Laden vom LYR74\": read all slots and save them to a file");
    read->add_option("--out", options->file, "the memory-slot file to write")->required()->type_name("FILE");
    AddMemoryCommand(read, commands, options, ReadSlots);

    // A FILE that is there but no regular file (a folder, a named pipe, a device) is
    // refused when it is opened, with the reason and exit status 1.
    CLI::App* write = memory->add_subcommand("write", "\"Speichern im LYR74\": write the slots of FILE into the device");
    write->add_option("FILE", options->file, "the memory-slot file")->required()->check(CLI::ExistingPath);
    AddMemoryCommand(write, commands, options, WriteSlots);

    CLI::App* clear = memory->add_subcommand("clear", "\"Alles Löschen\": overwrite all slots with zero records");
    clear->add_flag("--yes", options->yes, "answer the question with Yes (otherwise No: nothing is cleared)");
    AddMemoryCommand(clear, commands, options, ClearSlots);

    CLI::App* show = memory->add_subcommand("show", "Print the grid rows of a memory-slot file (no device needed)");
    show->add_option("FILE", options->file, "the memory-slot file")->required()->check(CLI::ExistingPath);
    commands.add(show, [options](CliContext& context) { return ShowSlots(context, *options); }, Reach::FilesOnly);
}

}  // namespace lyr::cli

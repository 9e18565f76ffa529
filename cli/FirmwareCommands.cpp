// firmware --kind app|lan|module [--yes] FILE
#include <CLI/CLI.hpp>
#include <QString>
#include <memory>
#include <utility>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/LinkCommands.h"
#include "firmware/FirmwareUpdate.h"
#include "link/Identification.h"

namespace lyr::cli {

namespace {

struct FirmwareOptions {
    std::string kind;
    bool yes = false;
    std::string file;
};

FirmwareKind KindNamed(const std::string& name)
{
    if (name == "app")
        return FirmwareKind::Application;
    if (name == "lan")
        return FirmwareKind::LanDriver;
    return FirmwareKind::Module;
}

// Stopping an update halfway can leave the device without working firmware, so
// Ctrl-C while it runs is refused (once, with the reason) and the update goes on.
void RefuseToStop(CliContext& context, bool& refused)
{
    if (std::exchange(refused, true))
        return;
    context.err() << "lyrctl: a firmware update cannot be stopped safely; it goes on until it ends" << std::endl;
}

int UpdateFirmware(CliContext& context, const FirmwareOptions& options)
{
    if (!context.connect())
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    // As in the window: the update group is usable only after an identification,
    // and the compatibility questions read the version text.
    Identification identification(context.session());
    if (!Synchronize(context, identification, false))
        return Failed;
    const FirmwareKind kind = KindNamed(options.kind);
    if (kind == FirmwareKind::Application && !WaitForVersionText(context)) {
        context.print(QStringLiteral("The device did not report its versions!"));
        return Failed;
    }
    if (context.stopsForInterrupt())
        return Failed;
    context.prompt().setAnswerYes(options.yes);
    FirmwareUpdate update(context.session());
    QObject::connect(&update, &FirmwareUpdate::progressChanged, &update, [&] {
        context.progress().show(update.sendLabel(), update.bytesLabel(), update.progress());
    });
    update.selectKind(kind);
    update.setFirmwareFile(QString::fromStdString(options.file));
    bool refused = false;
    return context.finish(context.runOperation(update.update(), [&] { RefuseToStop(context, refused); }));
}

}  // namespace

void RegisterFirmwareCommands(CLI::App& app, CommandList& commands)
{
    auto options = std::make_shared<FirmwareOptions>();
    CLI::App* firmware = app.add_subcommand("firmware", "Update the device's firmware from FILE");
    firmware->add_option("--kind", options->kind, "app (LYR Software), lan (LAN Driver) or module (VTX/MUQ Firmware)")
        ->required()
        ->check(CLI::IsMember({"app", "lan", "module"}));
    firmware->add_flag("--yes", options->yes, "answer the compatibility questions with Yes (otherwise No)");
    firmware->add_option("FILE", options->file, "the firmware file")->required()->check(CLI::ExistingFile);
    commands.add(firmware, [options](CliContext& context) { return UpdateFirmware(context, *options); });
}

}  // namespace lyr::cli

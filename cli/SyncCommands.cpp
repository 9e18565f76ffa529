// sync --dir DIR [--raw] [--swap] [--sigmf]: every recording not yet in DIR.
#include <CLI/CLI.hpp>
#include <QDir>
#include <QFileInfo>
#include <memory>
#include <string>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/TransferProgress.h"
#include "cli/InterruptSignal.h"
#include "recorder/RecordingSync.h"

namespace lyr::cli {

namespace {

// Bound to the command line by RegisterSyncCommands and read by Sync after parsing. Note that raw
// is the opposite of the decompress choice handed to the sync.
struct SyncOptions {
    std::string dir;
    bool raw = false;
    bool swap = false;
    bool sigmf = false;
};

// Which recording the progress line below belongs to, and how far the sync is.
void ShowSyncProgress(CliContext& context, recorder::RecordingSync& sync)
{
    // The sync's one download object is followed for the whole run; its figures start afresh with
    // each recording.
    ShowDownloadProgress(context, sync.download());
    QObject::connect(&sync, &recorder::RecordingSync::listLoaded, &sync, [&context](int rows, int missing) {
        context.err() << rows << " recordings on the device, " << missing << " to fetch" << std::endl;
    });
    // Only the last part of the path is shown, for example "Recording 2 of 5: NAME.WAV".
    QObject::connect(&sync, &recorder::RecordingSync::rowStarted, &sync,
                     [&context](int position, int missing, int /*row*/, const QString& path) {
                         context.err() << "Recording " << position << " of " << missing << ": "
                                       << QFileInfo(path).fileName().toStdString() << std::endl;
                     });
    // Each row's line as soon as it ends, so that an interrupted run shows what it did.
    QObject::connect(&sync, &recorder::RecordingSync::rowFinished, &sync, [&context](const recorder::SyncRow& row) {
        // Ends the progress line first, so the row's line does not run into it.
        context.progress().finish();
        context.print(recorder::SyncLine(row));
    });
}

// Connects, hooks up the output and the interrupt, then runs the sync to its end. The connections
// must be in place before run, or the first signals would go unseen.
int Sync(CliContext& context, const SyncOptions& options)
{
    // Ctrl-C cancels the running download and the rest; caught from before connecting on.
    InterruptSignal interrupt;
    // Declared before sync because the lambda below holds a reference to it; that connection ends
    // when sync is destroyed, while the flag still exists.
    bool interrupted = false;
    if (!context.connect())
        return NoConnection;
    context.session().setPage(Page::Recorder);
    recorder::RecordingSync sync(context.session());
    ShowSyncProgress(context, sync);
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &sync, [&] {
        interrupted = true;
        sync.cancel();
    });
    // The fields are filled by position, so their order must match SyncChoice. The folder is made
    // absolute, and raw is negated because the choice asks whether to decompress.
    const recorder::SyncChoice choice{QFileInfo(QString::fromStdString(options.dir)).absoluteFilePath(), !options.raw,
                                      options.swap, options.sigmf};
    const recorder::SyncResult result = context.run(sync.run(choice));
    context.progress().finish();
    if (interrupted)
        context.err() << "lyrctl: interrupted, the sync was cancelled" << std::endl;
    // Printed after an interrupt too, since rows finished by then still count.
    context.print(recorder::SyncSummary(result));
    return result.success() ? Success : Failed;
}

}  // namespace

void RegisterSyncCommands(CLI::App& app, CommandList& commands)
{
    // The options below are bound to this object's fields, and the command's lambda keeps it alive
    // until parsing and the run are over.
    auto options = std::make_shared<SyncOptions>();
    CLI::App* sync = app.add_subcommand(
        "sync", "\"Download All New\": load the list and copy every recording whose file is not yet in DIR");
    // The folder must exist already; a missing one is refused while parsing, before any
    // connection.
    sync->add_option("--dir", options->dir, "the folder to copy into")->required()->check(CLI::ExistingDirectory);
    CLI::Option* raw = sync->add_flag("--raw", options->raw,
                                      "untick \"Decompress\": keep the blocks as received (.HEX), described in .HEX.json");
    sync->add_flag("--swap", options->swap, "tick \"Swap L/R (Invert Spectrum)\": I and Q exchanged, the spectrum mirrored");
    // Raw blocks are kept undecoded, so there would be no samples to write as SigMF; giving both
    // options is a parse error.
    sync->add_flag("--sigmf", options->sigmf,
                   "write decoded samples as SigMF recordings: NAME.sigmf-data (ci32_le, I and Q as the WAV's left and right) "
                   "and NAME.sigmf-meta")
        ->excludes(raw);
    sync->footer(
        "Prints one line per recording, ROW<TAB>PATH<TAB>done|skipped|failed: TEXT, then a summary. A recording is "
        "skipped when DIR holds that very recording (DIR/.lyr71-recordings.json says which file holds which; a file "
        "no record speaks for counts when all its files are there); a file of another recording is never replaced: "
        "the new one gets a numbered name (NAME_2.WAV) and its line says so. A decoded picture is saved as NAME.BMP. "
        "Exit status 0 only when nothing failed. Ctrl-C cancels the running download and stops; finished files stay, and the next sync "
        "fetches the rest.");
    commands.add(sync, [options](CliContext& context) { return Sync(context, *options); });
}

}  // namespace lyr::cli

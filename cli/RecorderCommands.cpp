// list, download ROW, upload FILE, and the offline decode of a raw download.
#include <CLI/CLI.hpp>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/TransferProgress.h"
#include "cli/InterruptSignal.h"
#include "cli/SameFile.h"
#include "cli/TerminalText.h"
#include "display/PictureFile.h"
#include "display/ScanPicture.h"
#include "recorder/FileUpload.h"
#include "recorder/FolderPicture.h"
#include "recorder/RawDecode.h"
#include "recorder/RawSidecar.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "recorder/RecordingSync.h"
#include "recorder/RegularFile.h"
#include "recorder/SavedRecordings.h"

namespace lyr::cli {

namespace {

using recorder::text::Q;

struct DownloadOptions {
    int row = 0;
    std::string dir;
    bool raw = false;
    bool swap = false;
    bool sigmf = false;
    bool overwrite = false;
    std::string bmp;
};

struct DecodeOptions {
    std::string flags;  // empty: from the raw copy's sidecar
    bool swap = false;
    std::string in;
    std::string out;
};

// "--flags N": decimal, or hexadecimal after "0x".
std::optional<uint8_t> ParseFlags(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (error != std::errc() || end != last || first == last || value > 0xFF)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::string CheckFlags(const std::string& text)
{
    const auto flags = ParseFlags(text);
    if (!flags)
        return "'" + text + "' is not a flags byte (0..255, decimal or 0x-hex)";
    return recorder::OfflineDecodeRefusal(*flags, QStringLiteral("flags ") + QString::fromStdString(text)).toStdString();
}

// Mistakes that only show with IN and OUT together: reported as usage errors.
void CheckDecodeFiles(const DecodeOptions& options)
{
    if (SameFile(options.in, options.out))
        throw CLI::ValidationError("OUT", "'" + options.out + "' is the input file itself");
    const QString sidecar = recorder::RawSidecarName(QString::fromStdString(options.in));
    if (options.flags.empty() && !QFileInfo::exists(sidecar))
        throw CLI::ValidationError("--flags", "--flags is needed: there is no " + sidecar.toStdString() +
                                                  " beside the raw copy to take them from");
}

int ListRecordings(CliContext& context)
{
    if (!context.connect())
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    context.session().setPage(Page::Recorder);
    recorder::RecordingList list(context.session());
    Outcome outcome = context.runOperation(list.load());
    if (context.interruptedDuring() && !outcome.success()) {
        context.err() << "lyrctl: interrupted, the list was cancelled" << std::endl;
        outcome = Outcome::cancelled(QStringLiteral("List cancelled."), outcome.replyCode);
    }
    for (qsizetype row = 0; row < list.entries().size(); ++row)
        context.print(QStringLiteral("%1\t%2").arg(row).arg(TerminalText(list.entries().at(row))));
    return context.finish(outcome);
}

// A decoded picture is drawn into the display copy, which is saved to --bmp, or else
// into the folder under the download's name with ".BMP". Empty when no picture was drawn.
QString PicturePath(const Outcome& downloaded, const DownloadOptions& options, const recorder::DownloadChoice& choice)
{
    if (!downloaded.success() || downloaded.text != Q(recorder::text::PictureTransferred))
        return {};
    if (!options.bmp.empty())
        return QFileInfo(QString::fromStdString(options.bmp)).absoluteFilePath();
    return recorder::PictureTargetName(choice.folder, choice.row, choice.entry);
}

// --bmp names its file on purpose and is written as named. One made from the list
// entry is written like the download's own files: a link at its name is replaced, not
// followed, and the folder's record says which recording it holds.
Outcome SavePictureFile(const Outcome& downloaded, const ScanPicture& picture, const QString& path,
                        const DownloadOptions& options, const recorder::DownloadChoice& choice,
                        const recorder::RecordingDownload& download)
{
    if (!options.bmp.empty()) {
        if (const auto error = SavePicture(picture.image(), path))
            return Outcome::failed(*error, downloaded.replyCode);
        return downloaded;
    }
    if (!options.overwrite && QFileInfo::exists(path))
        return Outcome::failed(QStringLiteral("%1 exists: --overwrite replaces it.").arg(path), downloaded.replyCode);
    if (const auto error = recorder::SaveFolderPicture(picture.image(), path))
        return Outcome::failed(*error, downloaded.replyCode);
    const recorder::SavedRecord record{choice.entry, download.recordingFlags().value, download.unitsTotal(),
                                       recorder::OutputForm::Picture, 0};
    recorder::RecordSaved(path, record);  // without it the picture counts as copied by other means
    return downloaded;
}

int Download(CliContext& context, const DownloadOptions& options)
{
    // Ctrl-C cancels the download; caught from before connecting on.
    InterruptSignal interrupt;
    bool interrupted = false;
    if (!context.connect())
        return NoConnection;
    Session& session = context.session();
    session.setPage(Page::Recorder);
    recorder::RecordingList list(session);
    const Outcome listed = context.run(list.load());
    if (!listed.success())
        return context.finish(listed);

    context.prompt().setAnswerYes(options.overwrite);
    ScanPicture picture;
    recorder::RecordingDownload download(session, picture);
    ShowDownloadProgress(context, download);
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &download, [&] {
        interrupted = true;
        download.cancel();
    });
    recorder::DownloadChoice choice;
    choice.row = options.row;
    choice.entry = list.entry(options.row);
    choice.folder = QFileInfo(options.dir.empty() ? QDir::currentPath() : QString::fromStdString(options.dir))
                        .absoluteFilePath();
    choice.decode = !options.raw;
    choice.swap = options.swap;
    choice.sigmf = options.sigmf;
    Outcome outcome = context.run(download.download(choice));
    context.progress().finish();
    if (interrupted)
        context.err() << "lyrctl: interrupted, the download was cancelled" << std::endl;
    const QString picturePath = PicturePath(outcome, options, choice);
    if (!picturePath.isEmpty()) {
        // --bmp names its file on purpose; one made from the list entry is kept unless
        // --overwrite says otherwise, as the download's own files are.
        outcome = SavePictureFile(outcome, picture, picturePath, options, choice, download);
        if (outcome.success())
            context.print(TerminalText(QDir::toNativeSeparators(picturePath)));
    }
    if (!download.savedFile().isEmpty())
        context.print(TerminalText(QDir::toNativeSeparators(download.savedFile())));
    return context.finish(outcome);
}

// A FIFO would block the upload's open and a device such as /dev/zero has no size to
// announce, also behind a symbolic link: only a regular file is uploaded, checked
// before connecting. Empty when it is one.
QString UploadInputRefusal(const QString& path)
{
    QFile file(path);
    QString why;
    if (recorder::OpenRegularFile(file, why))
        return {};
    return QStringLiteral("Cannot read file %1: %2").arg(TerminalText(path), why);
}

int Upload(CliContext& context, const std::string& file)
{
    const QString path = QString::fromStdString(file);
    if (const QString refusal = UploadInputRefusal(path); !refusal.isEmpty()) {
        context.print(refusal);
        return Failed;
    }
    if (!context.connect())
        return NoConnection;
    if (context.stopsForInterrupt())
        return Failed;
    context.session().setPage(Page::Recorder);
    recorder::FileUpload upload(context.session());
    ShowUploadProgress(context, upload);
    const Outcome outcome = context.runOperation(upload.upload(path), [&upload] { upload.cancel(); });
    context.progress().finish();
    if (context.interruptedDuring() && outcome.wasCancelled())
        context.err() << "lyrctl: interrupted, the upload was cancelled" << std::endl;
    return context.finish(outcome);
}

// A raw download (its 4096-byte blocks as received) into exactly the file a decoded
// download with these header flags would have written: a word file's text too, so a
// script can decode every raw copy beside its sidecar.
int Decode(CliContext& context, const DecodeOptions& options)
{
    const QString inName = QString::fromStdString(options.in);
    const std::optional<uint8_t> flags = options.flags.empty() ? std::nullopt : ParseFlags(options.flags);
    QString why;
    const auto facts = recorder::InspectRawCopy(inName, flags, why);
    if (!facts) {
        context.print(why);
        return Failed;
    }
    const QString outName = QFileInfo(QString::fromStdString(options.out)).absoluteFilePath();
    const recorder::RawDecodeResult decoded = recorder::DecodeRawCopy(inName, *facts, outName, options.swap);
    if (!decoded.ok) {
        context.print(decoded.error);
        return Failed;
    }
    return Success;
}

}  // namespace

void RegisterRecorderCommands(CLI::App& app, CommandList& commands)
{
    commands.add(app.add_subcommand("list", "\"Load List\": print the recordings, one line each: ROW<TAB>ENTRY"),
                 ListRecordings);

    auto download = std::make_shared<DownloadOptions>();
    CLI::App* copy = app.add_subcommand("download", "\"Copy File\": load the list and copy recording ROW to disk");
    copy->add_option("ROW", download->row, "the row of the list, from 0")->required()->check(CLI::NonNegativeNumber);
    copy->add_option("--dir", download->dir, "target folder (default: the current folder)")->check(CLI::ExistingDirectory);
    CLI::Option* raw = copy->add_flag("--raw", download->raw,
                                      "untick \"Decompress\": keep the blocks as received (.HEX), described in .HEX.json");
    copy->add_flag("--swap", download->swap, "tick \"Swap L/R (Invert Spectrum)\": I and Q exchanged, the spectrum mirrored");
    copy->add_flag("--sigmf", download->sigmf,
                   "write decoded samples as a SigMF recording: NAME.sigmf-data (ci32_le, I and Q as the WAV's left and right) "
                   "and NAME.sigmf-meta")
        ->excludes(raw);
    copy->add_flag("--overwrite", download->overwrite, "replace an existing target file (otherwise nothing is copied)");
    copy->add_option("--bmp", download->bmp, "save a decoded picture to this file (bitmap, or PNG for .png) instead of DIR/NAME.BMP");
    commands.add(copy, [download](CliContext& context) { return Download(context, *download); });

    auto file = std::make_shared<std::string>();
    CLI::App* upload = app.add_subcommand("upload", "\"Upload File\": send a .HEX file to the device's recording store");
    upload->add_option("FILE", *file, "the file; its name must end in .HEX")->required()->check(CLI::ExistingFile);
    commands.add(upload, [file](CliContext& context) { return Upload(context, *file); });

    auto decode = std::make_shared<DecodeOptions>();
    CLI::App* offline = app.add_subcommand(
        "decode", "Turn a raw download (.HEX) into the file a decoded download with header flags N writes (offline): "
                  "decoded samples (a WAV file: left I, right Q), or a word file's text, which its raw copy already holds");
    offline->add_option("--flags", decode->flags,
                        "the file header's flags byte N, decimal or 0x-hex (default: from IN.json, written beside a raw download)")
        ->check(CLI::Validator(CheckFlags, "N", "flags"));
    offline->add_flag("--swap", decode->swap, "tick \"Swap L/R (Invert Spectrum)\": I and Q exchanged, the spectrum mirrored");
    offline->add_option("IN", decode->in, "the raw download")->required()->check(CLI::ExistingPath);
    offline->add_option("OUT", decode->out, "the file to write; not IN")->required();
    offline->callback([decode] { CheckDecodeFiles(*decode); });
    commands.add(offline, [decode](CliContext& context) { return Decode(context, *decode); }, Reach::FilesOnly);
}

}  // namespace lyr::cli

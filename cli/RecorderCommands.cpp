// list, download ROW, upload FILE, and the offline decode of a raw download.
#include <CLI/CLI.hpp>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/DownloadProgress.h"
#include "cli/InterruptSignal.h"
#include "cli/SameFile.h"
#include "display/PictureFile.h"
#include "display/ScanPicture.h"
#include "recorder/FileUpload.h"
#include "recorder/RawSidecar.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "recorder/RecordingOutput.h"
#include "recorder/RegularFile.h"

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

// Pictures and word files have nothing to decode offline. Empty for the kinds that do.
std::string KindRefusal(uint8_t flags, const std::string& what)
{
    switch (recorder::RecordingFlags{flags}.kind()) {
    case recorder::RecordingKind::Picture:
        return what + " are a picture's: a decoded picture is drawn, not written to a file";
    case recorder::RecordingKind::WordText:
        return what + " are a word file's: its raw copy already holds the text";
    case recorder::RecordingKind::Samples:
    case recorder::RecordingKind::SamplesNoHeader: break;
    }
    return {};
}

std::string CheckFlags(const std::string& text)
{
    const auto flags = ParseFlags(text);
    if (!flags)
        return "'" + text + "' is not a flags byte (0..255, decimal or 0x-hex)";
    return KindRefusal(*flags, "flags " + text);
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
    context.session().setPage(Page::Recorder);
    recorder::RecordingList list(context.session());
    const Outcome outcome = context.run(list.B_ListClick());
    for (qsizetype row = 0; row < list.entries().size(); ++row)
        context.print(QStringLiteral("%1\t%2").arg(row).arg(list.entries().at(row)));
    return context.finish(outcome);
}

// A decoded picture is drawn into the display copy; --bmp saves that.
Outcome SaveBitmap(const Outcome& downloaded, const ScanPicture& picture, const std::string& path)
{
    if (path.empty() || !downloaded.success || downloaded.text != Q(recorder::text::PictureTransferred))
        return downloaded;
    if (const auto error = SavePicture(picture.image(), QString::fromStdString(path)))
        return Outcome::failed(*error, downloaded.replyCode);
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
    const Outcome listed = context.run(list.B_ListClick());
    if (!listed.success)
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
    const Outcome outcome = SaveBitmap(context.run(download.B_FilesClick(choice)), picture, options.bmp);
    context.progress().finish();
    if (interrupted)
        context.err() << "lyrctl: interrupted, the download was cancelled" << std::endl;
    if (!download.savedFile().isEmpty())
        context.print(QDir::toNativeSeparators(download.savedFile()));
    return context.finish(outcome);
}

int Upload(CliContext& context, const std::string& file)
{
    // Ctrl-C cancels the upload; caught from before connecting on.
    InterruptSignal interrupt;
    bool interrupted = false;
    if (!context.connect())
        return NoConnection;
    context.session().setPage(Page::Recorder);
    recorder::FileUpload upload(context.session());
    QObject::connect(&upload, &recorder::FileUpload::progressChanged, &upload,
                     [&] { context.progress().show(QStringLiteral("Sent"), QString(), upload.progress()); });
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &upload, [&] {
        interrupted = true;
        upload.cancel();
    });
    const Outcome outcome = context.run(upload.B_UploadClick(QString::fromStdString(file)));
    context.progress().finish();
    if (interrupted)
        context.err() << "lyrctl: interrupted, the upload was cancelled" << std::endl;
    return context.finish(outcome);
}

// What a raw copy is, from --flags or else from its sidecar. Nothing, with the
// reason printed, when the sidecar does not fit the copy.
std::optional<recorder::RawCopyFacts> RawCopyFactsFor(CliContext& context, const DecodeOptions& options, const QString& inName,
                                                      const QFile& in)
{
    const auto blocks = static_cast<uint64_t>(in.size()) / recorder::kBlockBytes;
    if (!options.flags.empty())
        return recorder::RawCopyFacts{*ParseFlags(options.flags), blocks * 16, QString()};
    const QString sidecar = recorder::RawSidecarName(inName);
    QString why;
    const auto facts = recorder::ReadRawSidecar(sidecar, why);
    if (!facts) {
        context.print(QStringLiteral("Cannot use %1: %2").arg(sidecar, why));
        return std::nullopt;
    }
    if (recorder::RawCopyBytes(facts->unitsTotal) != static_cast<uint64_t>(in.size())) {
        context.print(QStringLiteral("%1 describes a copy of %2 bytes, but %3 has %4: it belongs to another file.")
                          .arg(sidecar).arg(recorder::RawCopyBytes(facts->unitsTotal)).arg(inName).arg(in.size()));
        return std::nullopt;
    }
    if (const std::string refusal = KindRefusal(facts->headerFlags, "the header flags in " + sidecar.toStdString());
        !refusal.empty()) {
        context.print(QString::fromStdString(refusal));
        return std::nullopt;
    }
    return facts;
}

// A raw download (its 4096-byte blocks as received) into exactly the file a decoded
// download with these header flags would have written.
int Decode(CliContext& context, const DecodeOptions& options)
{
    const QString inName = QString::fromStdString(options.in);
    QFile in(inName);
    QString why;
    if (!recorder::OpenRegularFile(in, why)) {
        context.print(QStringLiteral("Cannot read file %1: %2").arg(inName, why));
        return Failed;
    }
    if (in.size() % recorder::kBlockBytes != 0) {
        context.print(QStringLiteral("%1 is not a raw download: its size is not a multiple of %2 bytes.")
                          .arg(inName).arg(recorder::kBlockBytes));
        return Failed;
    }
    const auto facts = RawCopyFactsFor(context, options, inName, in);
    if (!facts)
        return Failed;
    const QString outName = QFileInfo(QString::fromStdString(options.out)).absoluteFilePath();
    auto file = recorder::DownloadFile::create(outName, &why);
    if (!file) {
        context.print(QStringLiteral("%1 %2").arg(Q(recorder::text::CannotWrite), why));
        return Failed;
    }
    recorder::RecordingOutput output(recorder::RecordingFlags{facts->headerFlags},
                                     {true, options.swap, false, facts->entry}, nullptr);
    output.begin(std::move(file), facts->unitsTotal);
    // Only the blocks the file had when it was opened: one that grows meanwhile
    // cannot keep the decode going.
    const qint64 blocks = in.size() / recorder::kBlockBytes;
    std::array<uint8_t, recorder::kBlockBytes> block{};
    qint64 stored = 0;
    for (; stored < blocks && in.read(reinterpret_cast<char*>(block.data()), recorder::kBlockBytes) == recorder::kBlockBytes;
         ++stored) {
        if (!output.store(block))
            break;
    }
    if (stored != blocks || !output.complete()) {
        context.print(QStringLiteral("%1 %2").arg(Q(recorder::text::CannotWrite), output.errorString()));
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
    copy->add_flag("--swap", download->swap, "tick \"Swap L/R (Invert Spectrum)\"");
    copy->add_flag("--sigmf", download->sigmf,
                   "write decoded samples as a SigMF recording: NAME.sigmf-data (ci32_le) and NAME.sigmf-meta")
        ->excludes(raw);
    copy->add_flag("--overwrite", download->overwrite, "replace an existing target file (otherwise nothing is copied)");
    copy->add_option("--bmp", download->bmp, "save a decoded picture recording's bitmap to this file");
    commands.add(copy, [download](CliContext& context) { return Download(context, *download); });

    auto file = std::make_shared<std::string>();
    CLI::App* upload = app.add_subcommand("upload", "\"Upload File\": send a .HEX file to the device's recording store");
    upload->add_option("FILE", *file, "the file; its name must end in .HEX")->required()->check(CLI::ExistingFile);
    commands.add(upload, [file](CliContext& context) { return Upload(context, *file); });

    auto decode = std::make_shared<DecodeOptions>();
    CLI::App* offline = app.add_subcommand(
        "decode", "Turn a raw download (.HEX) into the file a decoded download with header flags N writes (offline)");
    offline->add_option("--flags", decode->flags,
                        "the file header's flags byte N, decimal or 0x-hex (default: from IN.json, written beside a raw download)")
        ->check(CLI::Validator(CheckFlags, "N", "flags"));
    offline->add_flag("--swap", decode->swap, "tick \"Swap L/R (Invert Spectrum)\"");
    offline->add_option("IN", decode->in, "the raw download")->required()->check(CLI::ExistingPath);
    offline->add_option("OUT", decode->out, "the file to write; not IN")->required();
    offline->callback([decode] { CheckDecodeFiles(*decode); });
    commands.add(offline, [decode](CliContext& context) { return Decode(context, *decode); });
}

}  // namespace lyr::cli

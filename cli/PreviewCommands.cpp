// preview FILE [--out PNG] [--fft N]: a waterfall picture of an I/Q recording, offline.
#include <CLI/CLI.hpp>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <string>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/SameFile.h"
#include "preview/Waterfall.h"

namespace lyr::cli {

namespace {

struct PreviewOptions {
    std::string file;
    std::string out;  // empty: FILE with ".png"
    // Taken from the renderer's own default, so the two cannot drift apart.
    int fftSize = preview::Options{}.fftSize;
};

// Both the check during parsing and the save get the name here, so the file checked is the file
// written.
QString PictureName(const PreviewOptions& options)
{
    return options.out.empty() ? preview::DefaultPictureName(QString::fromStdString(options.file))
                               : QString::fromStdString(options.out);
}

// The names the recording is read from: a SigMF pair has two.
std::vector<std::string> InputNames(const std::string& file)
{
    // `a.sigmf-meta` adds `a.sigmf-data` and the other way round; other names stay alone. The size
    // must exceed the suffix's, so a bare `.sigmf-meta` gets no partner.
    std::vector<std::string> names{file};
    for (const auto& [suffix, partner] : {std::pair{".sigmf-meta", ".sigmf-data"}, std::pair{".sigmf-data", ".sigmf-meta"}}) {
        const std::string ending(suffix);
        if (file.size() > ending.size() && file.compare(file.size() - ending.size(), ending.size(), ending) == 0)
            names.push_back(file.substr(0, file.size() - ending.size()) + partner);
    }
    return names;
}

// Compares the default picture name as well as a given --out, and against both halves of a SigMF
// pair, since writing over either would destroy the recording.
void CheckPreviewFiles(const PreviewOptions& options)
{
    const std::string picture = PictureName(options).toStdString();
    for (const std::string& input : InputNames(options.file)) {
        if (SameFile(input, picture))
            throw CLI::ValidationError("--out", "'" + picture + "' is the recording itself");
    }
}

// A CLI11 validator: an empty result accepts the value, other text is the error shown.
std::string CheckFftSize(const std::string& text)
{
    int size = 0;
    try {
        size = std::stoi(text);
    } catch (const std::exception&) {
        return "'" + text + "' is not a number";
    }
    return preview::FftSizeProblem(size).toStdString();
}

// Renders completely before the picture is opened, so a recording that cannot be drawn leaves an
// existing picture as it was.
int Preview(CliContext& context, const PreviewOptions& options)
{
    const QString file = QString::fromStdString(options.file);
    preview::Options settings;
    settings.fftSize = options.fftSize;
    const preview::Waterfall waterfall = preview::render(file, settings, [&context](int percent) {
        context.progress().show(QStringLiteral("Read"), QString(), percent);
        return true;
    });
    // Ends the progress line on success and failure alike, before any text is printed, so that the
    // text starts on a line of its own.
    context.progress().finish();
    if (!waterfall.ok()) {
        context.print(QStringLiteral("Cannot make a preview: %1").arg(waterfall.error));
        return Failed;
    }
    for (const QString& note : waterfall.notes)
        context.print(QStringLiteral("Note: %1").arg(note));
    const QString picture = PictureName(options);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure in any
    // of the three steps leaves an existing picture untouched. The format is named because the
    // image is saved to a device: `--out x.jpg` also receives PNG data.
    QSaveFile saved(picture);
    if (!saved.open(QIODevice::WriteOnly) || !waterfall.image.save(&saved, "PNG") || !saved.commit()) {
        context.print(QStringLiteral("Cannot save the preview to %1: %2").arg(picture, saved.errorString()));
        return Failed;
    }
    context.print(QDir::toNativeSeparators(QFileInfo(picture).absoluteFilePath()));
    return Success;
}

}  // namespace

void RegisterPreviewCommands(CLI::App& app, CommandList& commands)
{
    // Shared with the lambdas below, which run after this function has returned; CLI11 also writes
    // the parsed values into it by reference.
    auto options = std::make_shared<PreviewOptions>();
    CLI::App* preview = app.add_subcommand(
        "preview", "Draw a waterfall of a decoded I/Q recording (WAV or SigMF) into a PNG picture (offline)");
    preview->add_option("FILE", options->file, "the recording: a decoded .WAV, or NAME.sigmf-meta / NAME.sigmf-data")
        ->required()
        ->check(CLI::ExistingPath);
    preview->add_option("--out", options->out, "the picture to write (default: FILE with .png)");
    preview->add_option("--fft", options->fftSize, "FFT size: frequency bins, one picture column each (default 1024)")
        ->check(CLI::Validator(CheckFftSize, "N", "fft size"));
    // Runs once the subcommand's arguments are parsed, so FILE and --out are both known in
    // whatever order they came.
    preview->callback([options] { CheckPreviewFiles(*options); });
    commands.add(preview, [options](CliContext& context) { return Preview(context, *options); }, Reach::FilesOnly);
}

}  // namespace lyr::cli

// scan [--preset NAME] [--area X,Y,W,H] [--frame RRGGBB] --out FILE
//      [--watch [--count N] [--interval MS] [--frames DIR]]
#include <CLI/CLI.hpp>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "cli/CliContext.h"
#include "cli/ScanWatch.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "display/DisplayScan.h"
#include "display/PictureFile.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"

namespace lyr::cli {

namespace {

// RegisterScanCommands binds these fields to the command line, and Scan reads them once parsing is
// done. The initial values stand for options that were not given.
struct ScanOptions {
    ScanArea::Preset preset = ScanArea::Preset::FullWvga;
    // Unset means that the preset alone decides the area; SetUpArea tests for this.
    std::optional<ScanRect> area;
    QColor frame = Qt::black;
    std::string out;
    bool watch = false;
    WatchOptions watchOptions;
};

// Built once, on first use. Both the check of --preset and its callback draw on this table, so a
// new entry is accepted at once, but the option's help text lists the names separately.
const std::map<std::string, ScanArea::Preset>& Presets()
{
    static const std::map<std::string, ScanArea::Preset> presets{{"full-vga", ScanArea::Preset::FullVga},
                                                                 {"full-wvga", ScanArea::Preset::FullWvga},
                                                                 {"diagram-vga", ScanArea::Preset::DiagramVga},
                                                                 {"diagram-wvga", ScanArea::Preset::DiagramWvga}};
    return presets;
}

// The names come in the map's key order: diagram-vga, diagram-wvga, full-vga, full-wvga.
std::vector<std::string> PresetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : Presets())
        names.push_back(entry.first);
    return names;
}

// Needs exactly four comma-separated parts, each an int with blanks around it allowed: "0,
// 0,800,480" gives {0, 0, 800, 480}, while "1,2,3" or an empty part throws a validation error.
// Ranges are not checked here; SetUpArea passes the values through the area rules.
ScanRect ParseArea(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    int values[4] = {};
    bool valid = parts.size() == 4;
    // toInt stores its success in valid, which the loop condition reads, so the first bad part
    // ends the loop and its failure is kept.
    for (qsizetype i = 0; valid && i < 4; ++i)
        values[i] = parts[i].trimmed().toInt(&valid);
    if (!valid)
        throw CLI::ValidationError("--area", "'" + text + "' is not X,Y,W,H (four whole numbers)");
    return {values[0], values[1], values[2], values[3]};
}

// Reads the six digits as one number: ff8000 becomes 0xff8000, which is red 255, green 128 and
// blue 0.
QColor ParseColor(const std::string& text)
{
    bool valid = text.size() == 6;
    // The length is tested first, so a short form such as fff is refused instead of being read as
    // 0x000fff.
    const uint rgb = valid ? QString::fromStdString(text).toUInt(&valid, 16) : 0;
    if (!valid)
        throw CLI::ValidationError("--frame", "'" + text + "' is not a colour RRGGBB (six hexadecimal digits)");
    // fromRgb ignores the alpha bits, so the colour is opaque although the top byte is zero.
    return QColor::fromRgb(rgb);
}

// The area as the window would have it: the preset, then the given area through
// the area rules.
void SetUpArea(ScanArea& area, const ScanOptions& options)
{
    if (options.area)
        area.applyArea(options.preset, *options.area);
    else
        area.selectPreset(options.preset);
}

// Connects and scans, with Ctrl-C cancelling the scan.
std::optional<Outcome> ConnectAndScan(CliContext& context, DisplayScan& scan)
{
    // An empty result means there was no connection; Scan turns it into an exit status of its own.
    if (!context.connect())
        return std::nullopt;
    // A Ctrl-C that came before the scan began has no running operation to cancel, so it is
    // answered here with a failed outcome.
    if (context.interruptedBetweenOperations())
        return Outcome::failed(QStringLiteral("Interrupted before the scan started"), 0);
    context.session().setPage(Page::Display);
    return context.runOperation(scan.scan(), [&scan] { scan.cancel(); });
}

// Whether the picture can be saved where it is wanted, so that a name the system
// refuses ends the command before the scan rather than after it. The name itself is
// tried (the temporary file of the save may take a shorter one), then the save's own
// way: a temporary file beside the target. Nothing stays behind.
std::optional<QString> OutputRefusal(const QString& path)
{
    const auto refusal = [&path](const QString& reason) {
        return QStringLiteral("Cannot save file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
    };
    const QByteArray name = QFile::encodeName(path);
    // With O_EXCL an existing file gives EEXIST and is neither opened nor changed, so the unlink
    // below only follows a file this call created. EEXIST itself is no refusal: the name plainly
    // works.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.constData());
    } else if (errno != EEXIST) {
        return refusal(QString::fromLocal8Bit(std::strerror(errno)));
    }
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        return refusal(probe.errorString());
    // Discards the temporary file, so an existing target keeps its content.
    probe.cancelWriting();
    return std::nullopt;
}

// Tries the output name before connecting, so a refused name costs no scan. The picture is saved
// on every path after that, and a failed save outweighs the status of the scan but not a missing
// connection.
int Scan(CliContext& context, const ScanOptions& options)
{
    const QString out = QString::fromStdString(options.out);
    if (const auto refusal = OutputRefusal(out)) {
        context.print(TerminalText(*refusal));
        return Failed;
    }
    ScanArea area;
    SetUpArea(area, options);
    // The live copy makes its own picture and its own connection, so it branches off before either
    // is set up here.
    if (options.watch)
        return WatchScan(context, area, options.frame, out, options.watchOptions);
    ScanPicture picture;
    picture.setFrameColor(options.frame);
    // Gives the picture its full size and frame colour up front, so there is something to write
    // even if no column arrives.
    picture.fillFrame(QSize(ScanPicture::kWidth, ScanPicture::kHeight));
    DisplayScan scan(context.session(), area, picture);
    QObject::connect(&scan, &DisplayScan::progressChanged, &scan, [&] {
        context.progress().show(QStringLiteral("Column:"), scan.columnText(), scan.progress());
    });

    const std::optional<Outcome> outcome = ConnectAndScan(context, scan);
    // Ends the progress line before any message is written below it.
    context.progress().finish();
    if (context.interruptedDuring() || context.interruptedBetweenOperations())
        context.err() << "lyrctl: interrupted, the scan was cancelled" << std::endl;

    // Whatever the end, the picture is written as it stands.
    const auto saveFailure = SavePicture(picture.image(), out);
    if (saveFailure)
        context.err() << "lyrctl: " << TerminalText(*saveFailure).toStdString() << std::endl;
    if (!outcome)
        return NoConnection;  // connect() has printed the end text
    // Called even when the save failed, so that the end of the scan is still reported; only the
    // exit status is replaced.
    const int status = context.finish(*outcome);
    return saveFailure ? Failed : status;
}

}  // namespace

void RegisterScanCommands(CLI::App& app, CommandList& commands)
{
    // Shared because the option callbacks and the command run after this function has returned.
    // The options bound by reference, such as --out, rely on those lambdas to keep the object
    // alive.
    auto options = std::make_shared<ScanOptions>();
    CLI::App* scan = app.add_subcommand("scan", "Copy the device's screen, or an area of it, into a picture FILE "
                                                "(810 x 490, a bitmap, or PNG for a name ending in .png)");
    // The membership check runs before the callback, so at() finds the name.
    scan->add_option_function<std::string>(
            "--preset", [options](const std::string& name) { options->preset = Presets().at(name); },
            "full-vga, full-wvga (default), diagram-vga or diagram-wvga")
        ->check(CLI::IsMember(PresetNames()))
        ->type_name("NAME");
    scan->add_option_function<std::string>(
            "--area", [options](const std::string& text) { options->area = ParseArea(text); },
            "area after the preset, each value through the area rules")
        ->type_name("X,Y,W,H");
    scan->add_option_function<std::string>(
            "--frame", [options](const std::string& text) { options->frame = ParseColor(text); },
            "frame colour (default 000000, black)")
        ->type_name("RRGGBB");
    scan->add_option("--out", options->out, "the picture file to write")->required();
    CLI::Option* watch = scan->add_flag("--watch", options->watch,
                                        "copy again and again, replacing FILE after every complete frame, until "
                                        "Ctrl-C or --count");
    // A callback sets the count, so it stays unset without the option and the copy then has no
    // frame limit.
    scan->add_option_function<int>(
            "--count", [options](int count) { options->watchOptions.count = count; },
            "with --watch: stop after N frames")
        ->check(CLI::PositiveNumber)
        ->type_name("N")
        ->needs(watch);
    scan->add_option("--interval", options->watchOptions.intervalMs,
                     "with --watch: at least MS milliseconds between the starts of two scans")
        ->check(CLI::NonNegativeNumber)
        ->type_name("MS")
        ->needs(watch);
    scan->add_option_function<std::string>(
            "--frames", [options](const std::string& dir) { options->watchOptions.framesFolder = QString::fromStdString(dir); },
            "with --watch: also keep every frame in DIR as frame-000001.png, ...")
        ->type_name("DIR")
        ->needs(watch);
    commands.add(scan, [options](CliContext& context) { return Scan(context, *options); });
}

}  // namespace lyr::cli

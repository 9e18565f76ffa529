#include "cli/ScanWatch.h"

#include <QDir>
#include <QTime>

#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "display/DisplayMirror.h"
#include "display/PictureFile.h"
#include "display/ScanPicture.h"

namespace lyr::cli {

namespace {

std::optional<QString> PrepareFramesFolder(const QString& folder)
{
    if (folder.isEmpty() || QDir().mkpath(folder))
        return std::nullopt;
    return QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
}

// Writes one complete frame where it is wanted; the first failure is the answer.
std::optional<QString> SaveFrame(const QImage& frame, int number, const QString& out, const QString& framesFolder)
{
    if (auto failure = SavePicture(frame, out))
        return failure;
    if (framesFolder.isEmpty())
        return std::nullopt;
    return SavePicture(frame, NumberedFramePath(framesFolder, number));
}

QString FrameLine(int number, double framesPerSecond)
{
    return QStringLiteral("Frame %1  %2  %3")
        .arg(number)
        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), DisplayMirror::RateText(framesPerSecond));
}

}  // namespace

QString NumberedFramePath(const QString& folder, int frame)
{
    return QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(frame, 6, 10, QLatin1Char('0')));
}

int WatchScan(CliContext& context, const ScanArea& area, const QColor& frameColor, const QString& out,
              const WatchOptions& options)
{
    if (const auto refusal = PrepareFramesFolder(options.framesFolder)) {
        context.print(TerminalText(*refusal));
        return Failed;
    }
    ScanPicture picture;
    picture.setFrameColor(frameColor);
    picture.fillFrame(QSize(ScanPicture::kWidth, ScanPicture::kHeight));
    DisplayMirror mirror(context.session(), area, picture);
    mirror.setIntervalMs(options.intervalMs);
    std::optional<QString> saveFailure;
    QObject::connect(&mirror, &DisplayMirror::frameCompleted, &mirror, [&](int number, double framesPerSecond) {
        saveFailure = SaveFrame(mirror.lastFrame(), number, out, options.framesFolder);
        context.print(FrameLine(number, framesPerSecond));
        // A frame that cannot be written ends the copy: the next would fail alike.
        if (saveFailure || (options.count && number >= *options.count))
            mirror.stop();
    });

    if (!context.connect())
        return NoConnection;
    // Nothing was copied yet, so there is no frame to keep.
    if (context.stopsForInterrupt())
        return Failed;
    context.session().setPage(Page::Display);
    const Outcome outcome = context.runOperation(mirror.run(), [&mirror] { mirror.stop(); });
    if (context.interruptedDuring())
        context.err() << "lyrctl: interrupted, the live copy stopped" << std::endl;
    // Without a complete frame the picture is written as it stands, as a single scan does.
    if (mirror.frames() == 0 && !saveFailure)
        saveFailure = SavePicture(picture.image(), out);
    if (saveFailure) {
        context.err() << "lyrctl: " << TerminalText(*saveFailure).toStdString() << std::endl;
        context.finish(outcome);
        return Failed;
    }
    return context.finish(outcome);
}

}  // namespace lyr::cli

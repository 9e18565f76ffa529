/*
 * Repeats one scan object in a coroutine loop until a stop or a failure ends it. Each successful
 * scan is copied as the last complete frame, counted and announced, and then any remaining
 * interval is waited out. stop() only sets a flag and wakes whichever wait is active; run() reads
 * the flag afterwards and does the ending itself.
 */
#include "display/DisplayMirror.h"

#include <QCoroSignal>
#include <algorithm>
#include <optional>

#include "display/DisplayLog.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "link/OperationLog.h"

namespace lyr {

DisplayMirror::DisplayMirror(Session& session, const ScanArea& area, ScanPicture& picture, QObject* parent)
    : QObject(parent), area_(area), picture_(picture), scan_(session, area, picture)
{
    // Single shot, so one pause yields one pauseOver() from the timer.
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &DisplayMirror::pauseOver);
}

QString DisplayMirror::RateText(double framesPerSecond)
{
    return QStringLiteral("%1 frames/s").arg(framesPerSecond, 0, 'f', 1);
}

QCoro::Task<Outcome> DisplayMirror::run()
{
    OperationLog log(lcDisplay(), "live copy");
    stopRequested_ = false;
    frames_ = 0;
    framesPerSecond_ = 0;
    // Makes the first scan fill the frame, and keeps a run without a complete frame from putting
    // back an earlier run's picture.
    lastFrame_ = QImage();
    setRunning(true);
    sinceStart_.start();
    Outcome outcome = Outcome::failed(QString(), 0);
    // A scan cut short by the stop still holds the column size it was waiting for as
    // its reply code; the live copy reports the answer to its last complete frame.
    std::optional<int32_t> lastCompleteReply;
    const auto stoppedWith = [&](const Outcome& scanned) {
        return Outcome::succeeded(QStringLiteral("Live copy stopped after %1 frames.").arg(frames_),
                                  lastCompleteReply.value_or(scanned.replyCode), Outcome::Show::Nothing);
    };
    while (true) {
        // The first frame is drawn on the frame colour, and so is one of an area changed
        // meanwhile; the others over the frame before, so that the picture never goes
        // blank between two frames.
        scan_.setFillsFrame(areaChangedSinceLastFrame());
        sinceScanStart_.start();
        const Outcome scanned = co_await scan_.scan();
        if (scanned.success()) {
            takeCompleteFrame();
            lastCompleteReply = scanned.replyCode;
        }
        // A scan that completed despite the stop has already been counted above. A refusal is
        // reported as such even when a stop was requested.
        if (stopRequested_ && !scanned.wasRefused()) {
            outcome = stoppedWith(scanned);
            break;
        }
        if (!scanned.success()) {
            outcome = scanned;
            break;
        }
        co_await pauseBeforeNextScan();
        if (stopRequested_) {
            outcome = stoppedWith(scanned);
            break;
        }
    }
    // Restored before runningChanged(false) goes out, so its listeners find the final picture.
    putBackLastFrame();
    setRunning(false);
    co_return log.end(outcome);
}

QCoro::Task<> DisplayMirror::pauseBeforeNextScan()
{
    // The scan's own time counts towards the interval: with 500 ms, a scan of 420 ms leaves 80 to
    // wait, and one of 600 ms leaves none.
    const qint64 left = intervalMs_ - sinceScanStart_.elapsed();
    if (left <= 0 || stopRequested_)
        co_return;
    pausing_ = true;
    pause_.start(static_cast<int>(left));
    co_await qCoro(this, &DisplayMirror::pauseOver);
    pausing_ = false;
}

bool DisplayMirror::areaChangedSinceLastFrame() const
{
    return lastFrame_.isNull() || area_.rect() != lastFrameRect_;
}

void DisplayMirror::stop()
{
    if (!running_ || stopRequested_)
        return;
    qCInfo(lcDisplay) << "live copy stopped by the user after" << frames_ << "frames";
    stopRequested_ = true;
    if (pausing_) {
        // Without this the timer could still fire and cut short a later pause.
        pause_.stop();
        emit pauseOver();
        return;
    }
    scan_.cancel();
}

void DisplayMirror::takeCompleteFrame()
{
    lastFrame_ = picture_.image().copy();
    lastFrameRect_ = area_.rect();
    lastFrameColumns_ = scan_.columnText();
    ++frames_;
    // At least 1 ms, so the division is never by zero. Pauses count too: 5 frames in 2000 ms give
    // 2.5 frames/s.
    const double seconds = std::max<qint64>(1, sinceStart_.elapsed()) / 1000.0;
    framesPerSecond_ = frames_ / seconds;
    qCDebug(lcDisplay) << "frame" << frames_ << "complete," << RateText(framesPerSecond_);
    emit frameCompleted(frames_, framesPerSecond_);
}

void DisplayMirror::putBackLastFrame()
{
    if (!lastFrame_.isNull())
        picture_.setImage(lastFrame_);
}

void DisplayMirror::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr

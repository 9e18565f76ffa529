#pragma once
// "Live": the scan area copied again and again, one DisplayScan after another, each
// started once the one before has ended, so that the device sees the same scan
// exchange as for a single copy. The picture shows the frame being drawn; the last
// complete frame is kept apart from it and put back into the picture when the mirror
// ends, so a stop or a fault never leaves parts of two frames. Used by the window and
// by lyrctl alike; no widgets.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "display/DisplayScan.h"
#include "display/ScanCommand.h"
#include "link/Outcome.h"

namespace lyr {

class ScanArea;
class ScanPicture;
class Session;

class DisplayMirror : public QObject {
    Q_OBJECT
public:
    DisplayMirror(Session& session, const ScanArea& area, ScanPicture& picture, QObject* parent = nullptr);

    // At least this long between the starts of two scans; 0 starts each at once.
    void setIntervalMs(int ms) { intervalMs_ = ms; }

    // Scans until stop() (a success, "Live copy stopped after N frames.") or until a
    // scan fails (its own end text: no answer, a device fault, no connection).
    QCoro::Task<Outcome> run();
    // Cancels the scan in flight, or the pause before the next one; the mirror then ends
    // with the last complete frame in the picture.
    void stop();

    bool running() const { return running_; }
    int frames() const { return frames_; }  // complete frames so far
    double framesPerSecond() const { return framesPerSecond_; }
    // The picture as it was when the last frame was complete; null before the first.
    const QImage& lastFrame() const { return lastFrame_; }
    // The column count of the last complete frame, for the readout once the mirror has
    // ended: the scan's own count then tells where a cancelled scan stopped.
    const QString& lastFrameColumns() const { return lastFrameColumns_; }
    // The scan that draws each frame: its column count and progress.
    const DisplayScan& scan() const { return scan_; }

    // "2.4 frames/s"
    static QString RateText(double framesPerSecond);

signals:
    void frameCompleted(int frame, double framesPerSecond);
    void runningChanged(bool running);
    void pauseOver();  // the wait before the next scan has ended (or was cut short)

private:
    QCoro::Task<> pauseBeforeNextScan();
    bool areaChangedSinceLastFrame() const;
    void takeCompleteFrame();
    void putBackLastFrame();
    void setRunning(bool running);

    const ScanArea& area_;
    ScanPicture& picture_;
    DisplayScan scan_;
    QTimer pause_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceScanStart_;
    QImage lastFrame_;
    ScanRect lastFrameRect_;  // the area of the last complete frame
    QString lastFrameColumns_;
    int intervalMs_ = 0;
    int frames_ = 0;
    double framesPerSecond_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool pausing_ = false;
};

}  // namespace lyr

#pragma once
// The window tested on a real display: lyr71_window_check DIR builds the window of
// `lyr71 --simulate` (run by scripts/ci-window.sh under Xvfb), drives each visible
// page through its controls as a user would click them — "Synchronize", "Scan",
// "Live", "Load List", "Copy File" — closes the message each operation shows, saves a grab of
// the whole screen after each step into DIR, and checks the grab (ScreenChecks.h): the
// scanned picture against the simulated device's screen, the list's rows, the tick of
// CB_WLAN, captions that do not fit, and the "Cancel" buttons of the running
// operations beside, not on, what they cancel. One line per check on stdout, then a
// total; run() is true when every check passed.
//
// It runs in the window's process on its event loop, so that it knows where every
// control is and when an operation has ended: no coordinates to guess, no sleeps to
// hope with.

// Coroutines here take plain arguments only, and every awaited object is a named
// local: this compiler (GCC 12) destroys a temporary with a destructor inside a
// co_await expression twice.

#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include "sim/DeviceScreen.h"

class QWidget;

namespace lyr {

namespace sim {
class DeviceSimulator;
}

class TFMain;

class WindowCheck : public QObject {
    Q_OBJECT
public:
    WindowCheck(TFMain& window, sim::DeviceSimulator& simulator, const QString& folder, QObject* parent = nullptr);

    QCoro::Task<bool> run();

private:
    QCoro::Task<> checkUpdatePage();
    QCoro::Task<> checkDisplayPage();
    QCoro::Task<> checkLiveCopy();
    QCoro::Task<> checkRecorderPage();

    // Clicks an operation's button and waits until it has ended; with a file name for
    // the grab, waits for the message it shows, grabs it and closes it. Returns the
    // message's text.
    QCoro::Task<QString> runOperation(const char* button, const char* shot);
    // A grab once the display has settled after a change (a closed message, a new
    // page), saved as `name` in the folder.
    QCoro::Task<QImage> settledGrab(const char* name);
    QImage save(const QImage& grab, const QString& name);

    // Shows `cancel` as its page does while an operation runs, saves a grab as `shot`,
    // checks that nothing moved, that it covers nothing and that no caption is clipped,
    // and hides it again.
    QCoro::Task<> checkCancelShown(QWidget* cancel, const char* page, const char* shot);

    void report(const QString& check, const QStringList& faults);
    QStringList captionsOfActiveWindow() const;
    QStringList expectedEntries() const;
    QRgb expectedScanPixel(const sim::DeviceScreen& screen, int x, int y) const;

    TFMain& window_;
    sim::DeviceSimulator& simulator_;
    QDir folder_;
    sim::DeviceScreen screen_;  // what the simulator's screen holds
    int operationsEnded_ = 0;
    int passed_ = 0;
    int failed_ = 0;
};

// Starts the check once the event loop runs; the application exits with 0 when every
// check passed, else 1.
void StartWindowCheck(TFMain& window, sim::DeviceSimulator& simulator, const QString& folder);

}  // namespace lyr

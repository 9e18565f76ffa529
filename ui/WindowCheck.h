#pragma once
// The window tested on a real display: `lyr71 --simulate --window-check DIR` (a hidden
// option for the window test, scripts/ci-window.sh) drives each visible page through
// its controls as a user would click them — "Synchronize", "Scan", "Load List",
// "Copy File" — closes the message each operation shows, saves a grab of the whole
// screen after each step into DIR, and checks the grab (ScreenChecks.h): the scanned
// picture against the simulated device's screen, the list's rows, the tick of
// CB_WLAN, and captions that do not fit. One line per check on stdout, then a total;
// run() is true when every check passed.
//
// It runs inside the program on its own event loop, so that it knows where every
// control is and when an operation has ended: no coordinates to guess, no sleeps to
// hope with.

// Coroutines here take plain arguments only and their waits capture by reference:
// this compiler (GCC 12) destroys a temporary with a destructor inside a co_await
// expression twice (a lambda's captured QString, a QString argument).

#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include "sim/DeviceScreen.h"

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
    QCoro::Task<> checkRecorderPage();

    // Clicks an operation's button and waits until it has ended; with a file name for
    // the grab, waits for the message it shows, grabs it and closes it. Returns the
    // message's text.
    QCoro::Task<QString> runOperation(const char* button, const char* shot);
    // A grab once the display has settled after a change (a closed message, a new
    // page), saved as `name` in the folder.
    QCoro::Task<QImage> settledGrab(const char* name);
    QImage save(const QImage& grab, const QString& name);

    void report(const QString& check, const QStringList& faults);
    QStringList captionsOfActiveWindow() const;
    QStringList expectedEntries() const;
    QRgb expectedScanPixel(int x, int y) const;

    TFMain& window_;
    sim::DeviceSimulator& simulator_;
    QDir folder_;
    sim::DeviceScreen screen_;  // what the simulator's screen holds
    int operationsEnded_ = 0;
    int passed_ = 0;
    int failed_ = 0;
};

// Starts the check on the event loop; the application exits with 0 when every check
// passed, else 1.
void StartWindowCheck(TFMain& window, sim::DeviceSimulator& simulator, const QString& folder);

}  // namespace lyr

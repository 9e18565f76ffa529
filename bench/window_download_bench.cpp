// "Copy File" of a 64 MiB recording decoded to WAV, clicked in the window (offscreen,
// with its progress bar, compression readout and folder view running), against
// `lyrctl download` of the same recording from the same simulator, in the same
// process and rounds. Aim: the window at least 0.9 of lyrctl's throughput.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/RecorderBench.h"
#include "cli/Lyrctl.h"
#include "link/ProgramIdentity.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowUi.h"
#include "ui/RecorderPage.h"

namespace {

using lyr::bench::Median;

constexpr uint32_t kMebibytes = 64;
constexpr int kRounds = 5;
constexpr double kAim = 0.9;

// Lets the event loop run until `done` holds; false after `limitMs`. Sleeps in the
// event loop between events as the window's own loop does (QCoreApplication's
// processEvents with a time limit would poll without sleeping, and its spinning
// would be counted against the window).
template <class Condition>
bool RunUntil(Condition done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;  // wakes the loop to look at the clock
    tick.start(50);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Seconds the window takes from the click to the end of the download; negative on failure.
double WindowSeconds(lyr::TFMain& window, const QString& folder)
{
    lyr::MainWindowUi& ui = window.controls();
    ui.SG_Files->setCurrentCell(0, 0);
    QElapsedTimer clock;
    // The end is timed when the session announces it: the loop below looks at the
    // clock only when it wakes, which can be a tick after the end.
    qint64 endedNs = -1;
    const QMetaObject::Connection ended = QObject::connect(&window.session(), &lyr::Session::operationEnded,
                                                           [&] { endedNs = clock.nsecsElapsed(); });
    clock.start();
    ui.B_Files->click();
    const bool done = RunUntil([&] { return !window.session().operationRunning(); }, 120000);
    QObject::disconnect(ended);
    if (!done || endedNs < 0)
        return -1;
    const double seconds = double(endedNs) / 1e9;
    const QString saved = window.page<lyr::RecorderPage>().download().savedFile();
    if (saved.isEmpty())
        return -1;
    QFile::remove(saved);
    Q_UNUSED(folder);
    return seconds;
}

double LyrctlSeconds(uint16_t port, const QString& folder)
{
    std::ostringstream out, err;
    QElapsedTimer clock;
    clock.start();
    const int status = lyr::cli::RunLyrctl({QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port),
                                            QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"),
                                            folder, QStringLiteral("--overwrite")},
                                           out, err, false);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
    return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lyr::SetProgramIdentity();
    // "--only-window" runs the window's download once, for a profiler.
    const bool onlyWindow = app.arguments().contains(QStringLiteral("--only-window"));
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    simulator.setCoalesceWrites(true);
    simulator.withModel([](lyr::sim::DeviceModel& model) {
        model.recorder().recordings() = {lyr::bench::RepeatedSampleRecording(1, kMebibytes)};
    });
    QTemporaryDir folder;
    const double megabytes = double(kMebibytes) * 1024 * 1024 / 1e6;

    std::vector<double> window, lyrctl, windowCpu, lyrctlCpu;
    for (int round = 0; round < (onlyWindow ? 1 : kRounds); ++round) {
        double cpuBefore = lyr::bench::ThreadCpuSeconds();
        lyrctl.push_back(onlyWindow ? 1.0 : LyrctlSeconds(simulator.port(), folder.path()));
        lyrctlCpu.push_back(lyr::bench::ThreadCpuSeconds() - cpuBefore);
        // A window of its own each round, so both start from a fresh connection.
        auto prompt = std::make_unique<lyr::bench::SilentPrompt>();
        lyr::TFMain frame({QStringLiteral("127.0.0.1"), simulator.port()}, std::move(prompt));
        frame.show();
        lyr::showRecorderFolder(frame.controls(), folder.path());
        lyr::setVisibleTabIndex(frame.controls().PC_main, 2);
        // The automatic "Synchronize" first, then the list.
        RunUntil([&] { return !frame.controls().EWLANDevice->text().isEmpty(); }, 5000);
        RunUntil([&] { return !frame.session().operationRunning(); }, 5000);
        frame.controls().B_List->click();
        if (!RunUntil([&] { return frame.controls().SG_Files->item(0, 0) != nullptr && !frame.session().operationRunning(); },
                      10000))
            return 1;
        cpuBefore = lyr::bench::ThreadCpuSeconds();
        window.push_back(WindowSeconds(frame, folder.path()));
        windowCpu.push_back(lyr::bench::ThreadCpuSeconds() - cpuBefore);
        if (window.back() < 0 || lyrctl.back() < 0)
            return 1;
    }
    const double windowRate = megabytes / Median(window);
    const double lyrctlRate = megabytes / Median(lyrctl);
    const double share = windowRate / lyrctlRate;
    const bool met = share >= kAim;
    std::printf("window_download: %u MiB recording decoded to WAV (medians of %d rounds): the window %.0f MB/s, "
                "lyrctl %.0f MB/s = %.2f of lyrctl (aim >= %.1f): %s; CPU of the thread that runs them: "
                "the window %.0f ms, lyrctl %.0f ms\n",
                kMebibytes, kRounds, windowRate, lyrctlRate, share, kAim, met ? "met" : "NOT MET",
                Median(windowCpu) * 1e3, Median(lyrctlCpu) * 1e3);
    return met ? 0 : 1;
}

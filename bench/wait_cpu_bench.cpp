// CPU time the program spends while an operation waits 6 s for a device that sends
// nothing: the wait must sleep on the event loop, not spin. Target: under 2 % of one
// core. The simulator runs in this process too, so its share is counted as well.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "sim/DeviceSimulator.h"

namespace {

class SilentPrompt : public lyr::UserPrompt {
public:
    void inform(const QString&) override {}
    bool confirm(const QString&) override { return false; }
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    simulator.setSilent(true);
    SilentPrompt prompt;
    lyr::Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), simulator.port());
    if (!session.MI_WLANClick())
        return 1;

    // The watchdog of a send ends the wait after its 6000 ms, as in every operation.
    session.ReplyCode = -1;
    session.TransferActive = true;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    session.SendCommand({lyr::CMD_IDENTIFY});
    session.waitWhile([&] { return session.ReplyCode == -1 && session.TransferActive; });
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    const double share = 100.0 * cpuSeconds / wallSeconds;
    std::printf("wait_cpu: %.2f s wait, %.3f s CPU = %.2f %% of one core (target < 2 %%): %s\n",
                wallSeconds, cpuSeconds, share, share < 2.0 ? "met" : "NOT MET");
    return share < 2.0 ? 0 : 1;
}

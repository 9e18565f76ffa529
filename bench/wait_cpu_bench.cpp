// CPU time the program spends while an operation waits 6 s for a device that sends
// nothing: the wait must sleep on the event loop, not spin. Target: under 2 % of one
// core. The simulator runs in this process too, so its share is counted as well.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "bench/BenchSupport.h"
#include "link/Protocol.h"

namespace {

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
    lyr::bench::SimulatedDevice device;
    if (!device.connect())
        return 1;
    lyr::Session& session = *device.session;
    device.simulator.setSilent(true);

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

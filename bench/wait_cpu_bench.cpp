// CPU time the program spends while an operation waits 6 s for a device that sends
// nothing, and while the link is up with no operation at all: both must sleep on the
// event loop, not spin. Target: under 1 % of one core each. The simulator runs in
// this process too, so its share is counted as well.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "bench/BenchSupport.h"
#include "link/Operation.h"
#include "link/Protocol.h"

namespace {

constexpr double kTargetPercent = 1.0;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs `body` and gives the share of one core the process used meanwhile.
template <class Body>
double CpuPercentDuring(Body body, double& wallSeconds)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    body();
    wallSeconds = double(wall.elapsed()) / 1000.0;
    return 100.0 * (processCpuSeconds() - cpuBefore) / wallSeconds;
}

// The watchdog of the send ends the wait after its 6000 ms, as in every operation.
QCoro::Task<bool> WaitForASilentDevice(lyr::Session* session)
{
    lyr::Operation op(*session, lyr::Page::Update);
    op.setReplyCode(-1);
    op.startTransfer();
    op.SendCommand({lyr::CMD_IDENTIFY});
    co_await op.waitWhile([&op] { return op.replyCode() == -1 && op.transferActive(); });
    co_return op.replyCode() == lyr::NACK_RX_Time;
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

    double waitSeconds = 0;
    bool timedOut = false;
    const double waiting = CpuPercentDuring([&] { timedOut = QCoro::waitFor(WaitForASilentDevice(&session)); },
                                            waitSeconds);
    double idleSeconds = 0;
    const double idle = CpuPercentDuring(
        [] {
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
        },
        idleSeconds);
    const bool met = timedOut && waiting < kTargetPercent && idle < kTargetPercent;
    std::printf("wait_cpu: an operation waiting %.2f s used %.2f %% of one core; the idle link %.2f s used %.2f %% "
                "(target < %.0f %% each): %s\n",
                waitSeconds, waiting, idleSeconds, idle, kTargetPercent, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

// How long a burst of sixteen 4100-byte frames, written by the device at once, takes
// to reach the GUI thread's dispatcher over loopback. Taking one frame per receive
// pass, with a 123 ms wait for socket data between passes, would need about 2 s;
// every complete frame is handed over at once instead. Target: under 100 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::bench::SimulatedDevice device;
    if (!device.connect())
        return 1;
    lyr::Session& session = *device.session;
    lyr::sim::DeviceSimulator& simulator = device.simulator;

    constexpr int kFrames = 16;
    constexpr int kRounds = 20;
    const std::vector<std::vector<uint8_t>> burst(kFrames, std::vector<uint8_t>(4100, 0x0D));
    int received = 0;
    session.frameWindow().setProcedure([&](const lyr::ReceivedFrame&) { ++received; });

    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        received = 0;
        bool expired = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
        limit.start(5000);
        QElapsedTimer clock;
        clock.start();
        simulator.sendFrames(burst);
        session.waitWhile([&] { return received < kFrames && !expired; });
        if (received < kFrames)
            return 1;
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("burst_handover: %d frames of 4100 bytes in %.2f ms (median of %d, worst %.2f ms; "
                "target < 100 ms, one frame per pass would take ~2000 ms): %s\n",
                kFrames, median, kRounds, times.back(), median < 100.0 ? "met" : "NOT MET");
    return median < 100.0 ? 0 : 1;
}

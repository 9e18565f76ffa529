// How long a burst of sixteen 4100-byte data blocks, written by the device at once,
// takes to reach the waiting operation over loopback. Taking one frame per receive
// pass, with a 123 ms wait for socket data between passes, would need about 2 s;
// every complete frame is handed over at once instead. Target: under 100 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "link/Operation.h"
#include "link/Protocol.h"

namespace {

constexpr int kFrames = 16;

// Waits for one burst; false when it did not arrive within 5 s.
QCoro::Task<bool> ReceiveBurst(lyr::Session* session, lyr::sim::DeviceSimulator* simulator,
                               const std::vector<std::vector<uint8_t>>* burst)
{
    lyr::Operation op(*session, lyr::Page::Recorder);
    int received = 0;
    const auto blocks = op.subscribe(lyr::FrameItem::DataBlock, [&received](std::span<const uint8_t>) {
        ++received;
        return lyr::ItemReply::untouched();
    });
    op.startTransfer();
    op.restartWatchdog(5000);
    // Only what comes after the operation's own first write can be its reply.
    op.SendCommand({lyr::NextRequest});
    simulator->sendFrames(*burst);
    co_await op.waitWhile([&] { return received < kFrames && op.transferActive(); });
    co_return received == kFrames;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::bench::SimulatedDevice device;
    if (!device.connect()) {
        std::printf("burst_handover: no connection to the simulator: NOT MET\n");
        return 1;
    }
    lyr::Session& session = *device.session;
    lyr::sim::DeviceSimulator& simulator = device.simulator;

    constexpr int kRounds = 20;
    std::vector<uint8_t> block(4100, 0);
    block[0] = lyr::DataBlockFrame & 0xFF;
    block[1] = lyr::DataBlockFrame >> 8;
    const std::vector<std::vector<uint8_t>> burst(kFrames, block);

    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (!QCoro::waitFor(ReceiveBurst(&session, &simulator, &burst))) {
            std::printf("burst_handover: the burst did not reach the operation within 5 s: NOT MET\n");
            return 1;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("burst_handover: %d frames of 4100 bytes in %.2f ms (median of %d, worst %.2f ms; "
                "target < 100 ms, one frame per pass would take ~2000 ms): %s\n",
                kFrames, median, kRounds, times.back(), median < 100.0 ? "met" : "NOT MET");
    return median < 100.0 ? 0 : 1;
}

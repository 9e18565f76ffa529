// A full WVGA display scan (800 columns of 484 bytes) from the simulator on loopback,
// through the program's link and the scan operation, against a bare POSIX client
// that pulls the same 800 acknowledged columns from the same simulator. Target: the
// operation within 1.5 times the bare client's time. Also the drawing of a full
// scan's pixels (800 columns of 480 bytes) into the picture: target well under 10 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BareScanClient.h"
#include "bench/BenchSupport.h"
#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "display/ScanCommand.h"
#include "display/ScanPicture.h"

namespace {

using lyr::bench::Median;

constexpr int kRounds = 15;
constexpr int kColumns = 800;
constexpr double kRatioTarget = 1.5;
constexpr double kDrawTargetMs = 10.0;

// Milliseconds one run takes; a negative figure when it failed.
double TimeMs(const std::function<bool()>& run)
{
    QElapsedTimer clock;
    clock.start();
    const bool done = run();
    return done ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// The simulator serves one client at a time, and the session's link would take the
// connection back from the bare client: the link is off while the bare client runs.
double BareClientMs(lyr::Session& session, uint16_t port)
{
    session.link().setLinkEnabled(false);
    const auto request = lyr::ScanDisplayCommand({0, 0, kColumns, 480});
    lyr::bench::BareScanClient client;
    if (!client.connect(port))
        return -1;
    return TimeMs([&] { return client.pull(request, kColumns); });
}

double OperationMs(lyr::Session& session, lyr::DisplayScan& scan)
{
    if (!QCoro::waitFor(session.findConnection()))
        return -1;
    return TimeMs([&] { return QCoro::waitFor(scan.scan()).success(); });
}

double DrawingMs()
{
    lyr::ScanPicture picture;
    std::vector<uint8_t> column(480);
    for (size_t r = 0; r < column.size(); ++r)
        column[r] = static_cast<uint8_t>(r * 7);
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        times.push_back(TimeMs([&] {
            for (int c = 0; c < kColumns; ++c)
                picture.drawColumn(c + 5, 5, column);
            return true;
        }));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    lyr::bench::SilentPrompt prompt;
    lyr::Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), simulator.port());
    lyr::ScanArea area;  // Full WVGA
    lyr::ScanPicture picture;
    lyr::DisplayScan scan(session, area, picture);
    session.setPage(lyr::Page::Display);

    // Rounds alternate, so that both clients see the same load on the machine.
    std::vector<double> bare;
    std::vector<double> operation;
    for (int round = 0; round < kRounds; ++round) {
        bare.push_back(BareClientMs(session, simulator.port()));
        operation.push_back(OperationMs(session, scan));
        if (bare.back() < 0 || operation.back() < 0)
            return 1;
    }
    const double bareMs = Median(bare);
    const double operationMs = Median(operation);
    const double ratio = operationMs / bareMs;
    const bool scanMet = ratio <= kRatioTarget;
    std::printf("scan: full WVGA scan (%d columns of 484 bytes) in %.2f ms through the operation, %.2f ms by a bare "
                "client: %.2fx (medians of %d alternating rounds; target <= %.1fx): %s\n",
                kColumns, operationMs, bareMs, ratio, kRounds, kRatioTarget, scanMet ? "met" : "NOT MET");
    const double drawing = DrawingMs();
    const bool drawMet = drawing < kDrawTargetMs;
    std::printf("scan_draw: %d columns of 480 pixels drawn in %.3f ms (median of %d; target < %.0f ms): %s\n",
                kColumns, drawing, kRounds, kDrawTargetMs, drawMet ? "met" : "NOT MET");
    return scanMet && drawMet ? 0 : 1;
}

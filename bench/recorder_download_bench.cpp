// Throughput of "Copy File" for a 64 MiB recording over loopback, kept as received
// (.HEX) and decoded to WAV, against a bare client on plain sockets that pulls the
// same blocks from the same simulator in the same run. Aim: at least 0.67 of the
// bare client's throughput. Figures are recording bytes per second (1 MB = 10^6 bytes);
// the CPU time of the thread that runs the download, per block, shows what one
// block costs there (the event-loop turn that hands it over included).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BareDownloadClient.h"
#include "bench/RecorderBench.h"
#include "display/ScanPicture.h"
#include "link/Protocol.h"
#include "recorder/RecordingDownload.h"

namespace {

using lyr::bench::Median;

constexpr uint32_t kMebibytes = 64;
constexpr int kRounds = 5;
constexpr double kAim = 0.67;

struct Timing {
    double seconds = -1;
    double cpuSeconds = 0;  // of this thread
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    // Sixteen blocks in one write keep the simulator's share of the cores small, for
    // both clients alike.
    simulator.setCoalesceWrites(true);
    const lyr::sim::Recording recording = lyr::bench::RepeatedSampleRecording(1, kMebibytes);
    simulator.withModel([&](lyr::sim::DeviceModel& model) { model.recorder().recordings() = {recording}; });
    const double megabytes = double(kMebibytes) * 1024 * 1024 / 1e6;

    lyr::bench::SilentPrompt prompt;
    lyr::Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), simulator.port());
    session.setPage(lyr::Page::Recorder);
    lyr::ScanPicture picture;
    QTemporaryDir folder;
    auto timeDownload = [&](bool decode, std::vector<double>& seconds, std::vector<double>& cpuSeconds) {
        lyr::recorder::RecordingDownload download(session, picture);
        const double cpuBefore = lyr::bench::ThreadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const lyr::Outcome outcome = QCoro::waitFor(download.download(
            {0, QString::fromStdString(recording.entry), folder.path(), decode, false}));
        seconds.push_back(outcome.success() ? double(clock.nsecsElapsed()) / 1e9 : -1.0);
        cpuSeconds.push_back(lyr::bench::ThreadCpuSeconds() - cpuBefore);
        QFile::remove(download.savedFile());
    };

    // The three downloads of a round follow each other closely, so a change in the
    // machine's load shows in all of them. The simulator serves one client at a time:
    // the session lets go of the link while the bare client runs.
    std::vector<double> bare, raw, rawCpu, decoded, decodedCpu;
    for (int round = 0; round < kRounds; ++round) {
        session.link().setLinkEnabled(false);
        while (simulator.isConnected())
            QThread::msleep(1);
        bare.push_back(lyr::bench::BareDownload(simulator.port()));
        if (!QCoro::waitFor(session.findConnection()))
            return 1;
        timeDownload(false, raw, rawCpu);
        timeDownload(true, decoded, decodedCpu);
    }
    for (const auto* times : {&bare, &raw, &decoded}) {
        if (*std::min_element(times->begin(), times->end()) < 0)
            return 1;
    }

    std::vector<double> rawShare, decodedShare;
    for (int round = 0; round < kRounds; ++round) {
        rawShare.push_back(bare[size_t(round)] / raw[size_t(round)]);
        decodedShare.push_back(bare[size_t(round)] / decoded[size_t(round)]);
    }
    const double blocks = double(recording.blockCount());
    const bool met = Median(rawShare) >= kAim && Median(decodedShare) >= kAim;
    std::printf("recorder_download: %u MiB recording over loopback (medians of %d rounds): bare client %.0f MB/s; "
                "raw copy %.0f MB/s = %.2f of bare (%.1f us CPU a block); decoded to WAV %.0f MB/s = %.2f of bare "
                "(%.1f us CPU a block) (aim >= %.2f): %s\n",
                kMebibytes, kRounds, megabytes / Median(bare), megabytes / Median(raw), Median(rawShare),
                Median(rawCpu) / blocks * 1e6, megabytes / Median(decoded), Median(decodedShare),
                Median(decodedCpu) / blocks * 1e6, kAim, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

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
#include <array>
#include <cstdio>
#include <sys/socket.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSocket.h"
#include "bench/RecorderBench.h"
#include "display/ScanPicture.h"
#include "link/Protocol.h"
#include "recorder/RecordingDownload.h"

namespace {

constexpr uint32_t kMebibytes = 64;
constexpr int kRounds = 5;
constexpr double kAim = 0.67;

// The device's side read the plain way: blocking reads of whole frames.
class BareClient {
public:
    bool connect(uint16_t port) { return socket_.connect(port); }
    bool send(std::span<const uint8_t> bytes) { return ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // The payload of the next frame; empty on a broken link.
    const std::vector<uint8_t>& frame()
    {
        std::array<uint8_t, 4> length{};
        payload_.clear();
        if (!read(length.data(), length.size()))
            return payload_;
        payload_.resize(lyr::ReadLe32(length) - 4);
        if (!read(payload_.data(), payload_.size()))
            payload_.clear();
        return payload_;
    }

private:
    bool read(uint8_t* into, size_t count) { return socket_.readExactly(into, count); }
    lyr::bench::LoopbackSocket socket_;
    std::vector<uint8_t> payload_;
};

// Seconds for the whole recording in row 0, or a negative value on failure.
double BareDownload(uint16_t port)
{
    BareClient client;
    if (!client.connect(port) || !client.send(std::array<uint8_t, 3>{lyr::CMD_RECORDER, 0x02, 0}))
        return -1;
    QElapsedTimer clock;
    clock.start();
    const auto& header = client.frame();
    if (header.size() != size_t(lyr::kFileHeaderBytes))
        return -1;
    const uint32_t blocks = lyr::ReadLe32(header, 4) / 16;
    for (uint32_t received = 0; received < blocks;) {
        if (!client.send(std::array<uint8_t, 1>{lyr::NextRequest}))
            return -1;
        for (int i = 0; i < 16 && received < blocks; ++i, ++received) {
            if (client.frame().size() != size_t(lyr::kDataBlockBytes))
                return -1;
        }
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

struct Timing {
    double seconds = -1;
    double cpuSeconds = 0;  // of this thread
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
        bare.push_back(BareDownload(simulator.port()));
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

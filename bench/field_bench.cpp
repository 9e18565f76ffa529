// What to expect in the field: for each emulated link profile (random stalls off, seed
// fixed), the program's operations against bare POSIX clients on the same simulator,
// in alternating rounds: "Copy File" of a 16 MiB recording kept raw and decoded to
// WAV, a full WVGA display scan, "Load List" of 200 entries, and the live mirror of the
// full screen (DisplayMirror, a few frames). Aims: each operation
// at least 0.95 of the bare client's throughput (time ratio), and the download at
// least 0.95 of the bound the request rhythm sets: sixteen blocks per request, so
// each group of sixteen frames costs its transfer time at the link's rate plus one
// round trip; the mirror at least 0.95 of one frame per single scan's time (no gap
// between scans beyond the next request), and on loopback the program's thread at most
// 10 % of a core while it mirrors. Figures are recording bytes per second (1 MB = 10^6
// bytes). After `wlan-poor`, one more pass over it with its random stalls on: every
// operation must end in success. Loopback's rows are printed for information and do not decide the exit code:
// with no link to wait for, they measure the event loop against blocking reads.
// `--profiles a,b` and `--rounds N` shorten a run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BareDownloadClient.h"
#include "bench/BareScanClient.h"
#include "bench/BenchSupport.h"
#include "bench/RecorderBench.h"
#include "display/DisplayMirror.h"
#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "display/ScanCommand.h"
#include "display/ScanPicture.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "sim/LinkSettings.h"

namespace {

using lyr::bench::Median;

constexpr uint32_t kDownloadMebibytes = 16;
constexpr double kFieldMebibytes = 64;  // the recording the docs' table is about
constexpr int kListEntries = 200;
constexpr int kScanColumns = 800;
constexpr double kAim = 0.95;
constexpr uint64_t kSeed = 1;
constexpr int kBlocksPerRequest = 16;
constexpr double kBlockRecordingBytes = 4096;
constexpr double kDataFrameBytes = 4 + lyr::kDataBlockBytes;  // on the wire, length word included

// Seconds one run takes; a negative figure when it failed.
double TimeSeconds(const std::function<bool()>& run)
{
    QElapsedTimer clock;
    clock.start();
    const bool done = run();
    return done ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

// Rounds by default: a download over the slow profiles takes long, and their figures
// vary less from round to round than loopback's, where every operation ends within
// milliseconds and a single preemption moves a round's figure by a tenth.
int DefaultRounds(const lyr::sim::LinkSettings& link)
{
    const uint64_t rate = link.bytesPerSecond();
    return rate == 0 ? 15 : rate >= 4'000'000 ? 3 : rate >= 1'000'000 ? 2 : 1;
}

// Frames of the live mirror per round: enough for a rate, few on the slow links.
int MirrorFrames(const lyr::sim::LinkSettings& link)
{
    return link.bytesPerSecond() == 0 ? 50 : 4;
}

// Recording bytes per second of a download when each group of sixteen blocks costs
// its transfer at the link's rate plus `idle` seconds waiting for the next request.
double GroupRate(const lyr::sim::LinkSettings& link, double idle)
{
    const double rate = double(link.bytesPerSecond());
    const double transfer = rate > 0 ? kBlocksPerRequest * kDataFrameBytes / rate : 0;
    return kBlocksPerRequest * kBlockRecordingBytes / (transfer + idle);
}

double RoundTripSeconds(const lyr::sim::LinkSettings& link)
{
    return 2 * std::chrono::duration<double>(link.delay).count();
}

// What sixteen blocks per request allow at most: the link idles for a round trip
// between groups. Unset when the link sets no limit.
std::optional<double> DownloadBound(const lyr::sim::LinkSettings& link)
{
    if (link.bytesPerSecond() == 0 && RoundTripSeconds(link) == 0)
        return std::nullopt;
    return GroupRate(link, RoundTripSeconds(link));
}

// The download's recording in row 0, then small ones up to the list's length.
std::vector<lyr::sim::Recording> FieldStore()
{
    std::vector<lyr::sim::Recording> store{lyr::bench::RepeatedSampleRecording(1, kDownloadMebibytes)};
    for (int number = 2; number <= kListEntries; ++number)
        store.push_back(lyr::sim::SampleRecording(lyr::sim::ListEntryLine(number, "B3", "12:00", 433920000),
                                                  lyr::sim::Signal::TwoTones, 0xC0, 4));
    return store;
}

// The bare list: the request, then one NextRequest per entry until a status word.
// Seconds; negative when the list did not come whole.
double BareList(uint16_t port)
{
    lyr::bench::BareFrameClient client;
    if (!client.connect(port))
        return -1;
    return TimeSeconds([&client] {
        if (!client.send(lyr::recorder::ListRequest()))
            return false;
        int entries = 0;
        for (;;) {
            const size_t size = client.frame().size();
            if (size == 0)
                return false;
            if (size == 4)
                return entries == kListEntries;
            ++entries;
            if (!client.send(std::array<uint8_t, 1>{lyr::NextRequest}))
                return false;
        }
    });
}

struct BareScanRun {
    double seconds = -1;
    double cpuSeconds = 0;  // the client's thread
};

BareScanRun BareScan(uint16_t port)
{
    lyr::bench::BareScanClient client;
    if (!client.connect(port))
        return {};
    const auto request = lyr::ScanDisplayCommand({0, 0, kScanColumns, 480});
    const double cpuBefore = lyr::bench::ThreadCpuSeconds();
    const double seconds = TimeSeconds([&] { return client.pull(request, kScanColumns); });
    return {seconds, lyr::bench::ThreadCpuSeconds() - cpuBefore};
}

struct Times {
    std::vector<double> operation;
    std::vector<double> bare;

    bool failed() const
    {
        return std::ranges::any_of(operation, [](double t) { return t < 0; })
               || std::ranges::any_of(bare, [](double t) { return t < 0; });
    }
    // The operation's share of the bare client's throughput, median of the rounds.
    double share() const
    {
        std::vector<double> shares;
        for (size_t round = 0; round < operation.size(); ++round)
            shares.push_back(bare[round] / operation[round]);
        return Median(shares);
    }
};

struct ProfileFigures {
    std::string name;
    lyr::sim::LinkSettings link;
    int rounds = 0;
    bool ran = false;
    Times raw, wav, scan, list;  // raw and wav share the bare download
    std::vector<double> mirrorRate;  // frames per second, -1 when a run failed
    std::vector<double> mirrorCpu;   // the program's thread, share of one core
    std::vector<double> bareScanCpu;  // seconds of the bare client's thread per scan
};

struct MirrorRun {
    double framesPerSecond = -1;
    double cpuShare = 0;
};

// One profile's simulator, the session on it and the operations under test.
class FieldRig {
public:
    explicit FieldRig(const lyr::sim::SimConfig& config) : simulator_(config), session_(prompt_) {}

    bool start()
    {
        if (!simulator_.start(0))
            return false;
        simulator_.setCoalesceWrites(true);
        std::vector<lyr::sim::Recording> store = FieldStore();
        downloadEntry_ = QString::fromStdString(store.front().entry);
        simulator_.withModel([&store](lyr::sim::DeviceModel& model) { model.recorder().recordings() = std::move(store); });
        session_.setDeviceAddress(QStringLiteral("127.0.0.1"), simulator_.port());
        return true;
    }

    double download(bool decode)
    {
        if (!connect(lyr::Page::Recorder))
            return -1;
        lyr::recorder::RecordingDownload download(session_, picture_);
        const double seconds = TimeSeconds([&] {
            return QCoro::waitFor(download.download({0, downloadEntry_, folder_.path(), decode, false})).success();
        });
        QFile::remove(download.savedFile());
        return seconds;
    }

    double scan()
    {
        if (!connect(lyr::Page::Display))
            return -1;
        lyr::DisplayScan scan(session_, area_, picture_);
        return TimeSeconds([&] { return QCoro::waitFor(scan.scan()).success(); });
    }

    // The mirror of the full screen until `frames` complete frames, then stopped.
    MirrorRun mirror(int frames)
    {
        if (!connect(lyr::Page::Display))
            return {};
        lyr::DisplayMirror mirror(session_, area_, picture_);
        QObject::connect(&mirror, &lyr::DisplayMirror::frameCompleted, &mirror, [&mirror, frames](int frame, double) {
            if (frame >= frames)
                mirror.stop();
        });
        const double cpuBefore = lyr::bench::ThreadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const bool ended = QCoro::waitFor(mirror.run()).success();
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = lyr::bench::ThreadCpuSeconds() - cpuBefore;
        if (!ended || mirror.frames() < frames)
            return {};
        return {mirror.framesPerSecond(), cpu / wall};
    }

    double list()
    {
        if (!connect(lyr::Page::Recorder))
            return -1;
        lyr::recorder::RecordingList list(session_);
        return TimeSeconds(
            [&] { return QCoro::waitFor(list.load()).success() && list.entries().size() == kListEntries; });
    }

    // The simulator serves one client at a time, and the session's link would take the
    // connection back from a bare client: the link lets go first.
    uint16_t portForBareClient()
    {
        session_.link().setLinkEnabled(false);
        QElapsedTimer waited;
        waited.start();
        while (simulator_.isConnected() && waited.elapsed() < 10'000)
            QThread::msleep(1);
        return simulator_.port();
    }

private:
    bool connect(lyr::Page page)
    {
        session_.setPage(page);
        return QCoro::waitFor(session_.findConnection());
    }

    lyr::sim::DeviceSimulator simulator_;
    lyr::bench::SilentPrompt prompt_;
    lyr::Session session_;
    lyr::ScanArea area_;  // full WVGA
    lyr::ScanPicture picture_;
    QTemporaryDir folder_;
    QString downloadEntry_;  // row 0's list line
};

// Rounds alternate between the operation and the bare client, so both see the same
// load on the machine.
ProfileFigures Measure(const std::string& name, std::optional<int> rounds)
{
    ProfileFigures figures{name, *lyr::sim::LinkProfile(name), 0, false, {}, {}, {}, {}, {}, {}, {}};
    figures.link.stallChancePerSecond = 0;
    figures.link.seed = kSeed;
    figures.rounds = rounds.value_or(DefaultRounds(figures.link));
    lyr::sim::SimConfig config;
    config.link = figures.link;
    FieldRig rig(config);
    if (!rig.start())
        return figures;
    for (int round = 0; round < figures.rounds; ++round) {
        std::fprintf(stderr, "%s: round %d of %d\n", name.c_str(), round + 1, figures.rounds);
        figures.raw.operation.push_back(rig.download(false));
        const double bareDownload = lyr::bench::BareDownload(rig.portForBareClient());
        figures.raw.bare.push_back(bareDownload);
        figures.wav.bare.push_back(bareDownload);
        figures.wav.operation.push_back(rig.download(true));
        figures.scan.operation.push_back(rig.scan());
        const BareScanRun bareScan = BareScan(rig.portForBareClient());
        figures.scan.bare.push_back(bareScan.seconds);
        figures.bareScanCpu.push_back(bareScan.cpuSeconds);
        figures.list.operation.push_back(rig.list());
        figures.list.bare.push_back(BareList(rig.portForBareClient()));
        const MirrorRun mirror = rig.mirror(MirrorFrames(figures.link));
        figures.mirrorRate.push_back(mirror.framesPerSecond);
        figures.mirrorCpu.push_back(mirror.cpuShare);
    }
    const bool mirrorRan = std::ranges::none_of(figures.mirrorRate, [](double rate) { return rate < 0; });
    figures.ran = !figures.raw.failed() && !figures.wav.failed() && !figures.scan.failed() && !figures.list.failed()
                  && mirrorRan;
    return figures;
}

const char* Verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

// `wlan-poor` with its own random stalls on: every operation must still end in
// success, since no stall comes near the watchdog's time. Once each, with the times.
bool ReportWithStalls()
{
    const std::string name = "wlan-poor";
    lyr::sim::SimConfig config;
    config.link = *lyr::sim::LinkProfile(name);
    config.link.seed = kSeed;
    FieldRig rig(config);
    if (!rig.start()) {
        std::printf("%-10s with its stalls: could not run: NOT MET\n", name.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: with its stalls\n", name.c_str());
    const double download = rig.download(true);
    const double scan = rig.scan();
    const double list = rig.list();
    const bool mirrored = rig.mirror(2).framesPerSecond > 0;
    const bool met = download > 0 && scan > 0 && list > 0 && mirrored;
    std::printf("%-10s with its stalls (%.1f a second, %lld ms each): download WAV %.1f s, scan %.2f s, list %.2f s, "
                "mirror of 2 frames %s; every operation ended in success: %s\n",
                name.c_str(), config.link.stallChancePerSecond,
                static_cast<long long>(std::chrono::milliseconds(config.link.stallLength).count()), download, scan, list,
                mirrored ? "done" : "failed", Verdict(met));
    return met;
}

// "3.825 MB/s: 1.298 of it", or "none" when there is no such limit.
std::string LimitText(std::optional<double> limit, double rate)
{
    if (!limit)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f MB/s: %.3f of it", *limit / 1e6, rate / *limit);
    return text;
}

// Prints the download's rows; false when an aim is missed.
bool ReportDownload(const ProfileFigures& figures)
{
    const double bytes = double(kDownloadMebibytes) * 1024 * 1024;
    const std::optional<double> bound = DownloadBound(figures.link);
    bool met = true;
    for (const auto& [label, times] : {std::pair{"raw", &figures.raw}, std::pair{"WAV", &figures.wav}}) {
        const double rate = bytes / Median(times->operation);
        const bool rowMet = times->share() >= kAim && (!bound || rate / *bound >= kAim);
        met = met && rowMet;
        std::printf("%-10s download %-3s %7.3f MB/s, bare %7.3f MB/s: %.3f of bare; bound %s; "
                    "64 MiB in %.1f s: %s\n",
                    figures.name.c_str(), label, rate / 1e6, bytes / Median(times->bare) / 1e6, times->share(),
                    LimitText(bound, rate).c_str(), kFieldMebibytes * 1024 * 1024 / rate, Verdict(rowMet));
    }
    return met;
}

// The mirror against one frame per single scan's time; on loopback, where nothing but
// the program limits the rate, also the CPU of the program's thread (aim: at most 10 %
// of a core), with its cost per frame beside the bare scan client's: each column costs
// a receive and an acknowledgement through the kernel's loopback stack, so the bare
// client's share at its own rate is the least any client of the protocol needs there.
bool ReportMirror(const ProfileFigures& figures)
{
    const double rate = Median(figures.mirrorRate);
    const double scanRate = 1 / Median(figures.scan.operation);
    const double cpu = Median(figures.mirrorCpu);
    const double bareCpuPerFrame = Median(figures.bareScanCpu);
    const bool loopback = figures.link.bytesPerSecond() == 0;
    const bool met = rate / scanRate >= kAim && (!loopback || cpu <= 0.10);
    std::printf("%-10s mirror   %8.2f frames/s, single scans %8.2f/s: %.3f of it; thread %.0f %% of a core, "
                "%.2f ms a frame (bare scan client %.2f ms a frame, %.0f %% of a core at its rate): %s\n",
                figures.name.c_str(), rate, scanRate, rate / scanRate, cpu * 100, cpu / rate * 1000,
                bareCpuPerFrame * 1000, bareCpuPerFrame / Median(figures.scan.bare) * 100, Verdict(met));
    return met;
}

// Prints the profile's rows; false when an aim is missed.
bool Report(const ProfileFigures& figures)
{
    if (!figures.ran) {
        std::printf("%-10s could not run: NOT MET\n", figures.name.c_str());
        return false;
    }
    const bool downloadMet = ReportDownload(figures);
    const double scanSeconds = Median(figures.scan.operation);
    const bool scanMet = figures.scan.share() >= kAim;
    std::printf("%-10s scan     %8.3f s, bare %8.3f s: %.3f of bare; live mirror about %.1f frames/s "
                "(estimated from one scan): %s\n",
                figures.name.c_str(), scanSeconds, Median(figures.scan.bare), figures.scan.share(), 1 / scanSeconds,
                Verdict(scanMet));
    const bool listMet = figures.list.share() >= kAim;
    std::printf("%-10s list     %8.3f s, bare %8.3f s: %.3f of bare (%d entries): %s\n", figures.name.c_str(),
                Median(figures.list.operation), Median(figures.list.bare), figures.list.share(), kListEntries,
                Verdict(listMet));
    const bool mirrorMet = ReportMirror(figures);
    return downloadMet && scanMet && listMet && mirrorMet;
}

struct Options {
    std::vector<std::string> profiles = lyr::sim::LinkProfileNames();
    std::optional<int> rounds;
};

// Unset on a bad command line (the reason printed).
std::optional<Options> ParseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--profiles") && hasValue) {
            options.profiles.clear();
            for (const QString& name : arguments.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (!lyr::sim::LinkProfile(name.toStdString())) {
                    std::fprintf(stderr, "field_bench: no link profile '%s'\n", qPrintable(name));
                    return std::nullopt;
                }
                options.profiles.push_back(name.toStdString());
            }
            if (options.profiles.empty()) {
                std::fprintf(stderr, "field_bench: --profiles names none\n");
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--rounds") && hasValue) {
            bool number = false;
            options.rounds = arguments.at(++i).toInt(&number);
            if (!number || *options.rounds < 1) {
                std::fprintf(stderr, "field_bench: --rounds takes a number from 1\n");
                return std::nullopt;
            }
        } else {
            std::fprintf(stderr, "usage: field_bench [--profiles a,b] [--rounds N]\n");
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(QCoreApplication::arguments());
    if (!options)
        return 2;
    std::printf("field: operations against bare clients over each link profile (seed %llu, random stalls off; "
                "download %u MiB, full WVGA scan, list of %d; medians of alternating rounds; aims >= %.2f of bare "
                "and of the download's bound)\n",
                static_cast<unsigned long long>(kSeed), kDownloadMebibytes, kListEntries, kAim);
    bool allMet = true;
    for (const std::string& name : options->profiles) {
        const ProfileFigures figures = Measure(name, options->rounds);
        std::printf("%-10s %d round(s)\n", name.c_str(), figures.rounds);
        const bool met = Report(figures);
        if (!met && !figures.link.emulated())
            std::printf("%-10s for information only: an exchange there takes microseconds, so a blocking bare "
                        "client's lack of an event loop shows; the aims are the field's\n",
                        name.c_str());
        allMet = (met || !figures.link.emulated()) && allMet;
        std::fflush(stdout);
    }
    if (std::ranges::find(options->profiles, "wlan-poor") != options->profiles.end())
        allMet = ReportWithStalls() && allMet;
    std::printf("aims: %s\n", Verdict(allMet));
    return allMet ? 0 : 1;
}

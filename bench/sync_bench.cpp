// "Download All New" of 20 recordings from the simulator against the sum of 20
// single downloads ("Copy File") of the same recordings on the same session. The
// sync also loads the list and looks for each row's files, so it can only be as fast
// as the single downloads if those cost next to nothing. Aim: no slower, a median
// ratio of at most 1.0 within the noise of the machine, taken as 3 %.
//
// Rounds alternate which of the two goes first, so that a change in the machine's
// load falls on both alike; every round starts with an empty folder.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/RecorderBench.h"
#include "display/ScanPicture.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingSync.h"

namespace {

using lyr::bench::Median;

constexpr int kRecordings = 20;
constexpr uint32_t kMebibytesEach = 2;
constexpr int kRounds = 5;
constexpr double kAim = 1.0;
constexpr double kNoise = 0.03;

void Empty(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

double Seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    // Sixteen blocks in one write keep the simulator's share of the cores small.
    simulator.setCoalesceWrites(true);
    std::vector<lyr::sim::Recording> recordings;
    for (int number = 1; number <= kRecordings; ++number)
        recordings.push_back(lyr::bench::RepeatedSampleRecording(number, kMebibytesEach));
    simulator.withModel([&](lyr::sim::DeviceModel& model) { model.recorder().recordings() = recordings; });
    lyr::bench::SilentPrompt prompt;
    lyr::Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), simulator.port());
    session.setPage(lyr::Page::Recorder);
    if (!QCoro::waitFor(session.findConnection()))
        return 1;

    QTemporaryDir folder;
    lyr::ScanPicture picture;
    lyr::recorder::RecordingDownload download(session, picture);
    lyr::recorder::RecordingSync sync(session);

    // Seconds for the sync of every row into the empty folder; negative on failure.
    auto timeSync = [&] {
        Empty(folder.path());
        QElapsedTimer clock;
        clock.start();
        const lyr::recorder::SyncResult result = QCoro::waitFor(sync.run({folder.path(), true, false, false}));
        const double seconds = Seconds(clock);
        const bool all = result.success() && result.count(lyr::recorder::SyncStatus::Done) == kRecordings;
        return all ? seconds : -1.0;
    };
    // The sum of the single downloads' times, each of one row into the empty folder.
    auto timeSingles = [&] {
        Empty(folder.path());
        double sum = 0;
        for (int row = 0; row < kRecordings; ++row) {
            QElapsedTimer clock;
            clock.start();
            const lyr::Outcome outcome = QCoro::waitFor(download.download(
                {row, QString::fromStdString(recordings[size_t(row)].entry), folder.path(), true, false}));
            if (!outcome.success())
                return -1.0;
            sum += Seconds(clock);
        }
        return sum;
    };

    std::vector<double> syncs, singles, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double synced = 0;
        double single = 0;
        if (round % 2 == 0) {
            synced = timeSync();
            single = timeSingles();
        } else {
            single = timeSingles();
            synced = timeSync();
        }
        if (synced < 0 || single < 0) {
            std::printf("sync: a download failed in round %d: NOT MET\n", round + 1);
            return 1;
        }
        syncs.push_back(synced);
        singles.push_back(single);
        ratios.push_back(synced / single);
    }
    Empty(folder.path());

    const double megabytes = double(kRecordings) * kMebibytesEach * 1024 * 1024 / 1e6;
    const double ratio = Median(ratios);
    const bool met = ratio <= kAim + kNoise;
    std::printf("sync: %d recordings of %u MiB from the simulator (medians of %d rounds): sync %.3f s (%.0f MB/s), "
                "sum of %d single downloads %.3f s (%.0f MB/s): ratio %.3f (rounds %.3f to %.3f) "
                "(aim <= %.2f within %.0f %% noise): %s\n",
                kRecordings, kMebibytesEach, kRounds, Median(syncs), megabytes / Median(syncs), kRecordings,
                Median(singles), megabytes / Median(singles), ratio, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), kAim, kNoise * 100, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

// Speed and memory of a waterfall preview: "lyrctl preview" of a 1 GiB decoded
// recording (32-bit I/Q at 327680 samples/s, written into a temporary folder), run
// as a child process held to one core. Aim: at least 200 MB/s of WAV (1 MB = 10^6
// bytes; median of three runs, the file in the page cache), and flat peak memory:
// the 1 GiB preview within 4 MiB of a 64 MiB one. Exits non-zero when an aim is
// missed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <numbers>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "recorder/WavHeader.h"

extern char** environ;

namespace {

constexpr double kAimMBps = 200;
constexpr double kGrowthMiB = 4;
constexpr int kRounds = 3;
constexpr uint64_t kMiB = 1024 * 1024;

// A WAV file of `mebibytes` MiB: two tones in noise, one MiB of frames written over
// and over.
bool WriteRecording(const QString& path, uint64_t mebibytes)
{
    constexpr int kRateExponent = 3;  // 327680 samples/s, 32 bits
    constexpr size_t kFrames = kMiB / 8;
    std::vector<int32_t> frames(2 * kFrames);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 2e5);
    for (size_t n = 0; n < kFrames; ++n) {
        const double t = static_cast<double>(n);
        const double upper = 2 * std::numbers::pi * 0.0131 * t;
        const double lower = 2 * std::numbers::pi * -0.0707 * t;
        frames[2 * n] = static_cast<int32_t>(1.2e8 * std::cos(upper) + 6e7 * std::cos(lower) + noise(random));      // I, left
        frames[2 * n + 1] = static_cast<int32_t>(1.2e8 * std::sin(upper) + 6e7 * std::sin(lower) + noise(random));  // Q, right
    }
    QFile file(path);
    const auto header = lyr::recorder::FinalWavHeader(kRateExponent, mebibytes * kMiB - lyr::recorder::kWavHeaderBytes);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(header.data()), header.size()) != qint64(header.size()))
        return false;
    const auto* bytes = reinterpret_cast<const char*>(frames.data());
    for (uint64_t i = 0; i < mebibytes; ++i) {
        // The header takes the place of the last bytes, so the file is exactly the size.
        const qint64 size = i + 1 == mebibytes ? qint64(kMiB - header.size()) : qint64(kMiB);
        if (file.write(bytes, size) != size)
            return false;
    }
    return file.flush();
}

struct Run {
    double seconds = -1;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

Run Preview(const QString& recording, const QString& picture)
{
    const std::vector<std::string> arguments{LYRCTL_PATH, "preview", recording.toStdString(), "--out", picture.toStdString()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    Run run;
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return run;
}

// This process, and so its children, on the core it runs on now.
void HoldToOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    const QString large = folder.filePath(QStringLiteral("File2_327680Spls_7100000Hz.WAV"));
    if (!folder.isValid() || !WriteRecording(small, 64) || !WriteRecording(large, 1024)) {
        std::printf("preview: cannot write the recordings\n");
        return 1;
    }
    HoldToOneCore();
    const QString picture = folder.filePath(QStringLiteral("preview.png"));
    const Run smallRun = Preview(small, picture);
    std::vector<Run> runs;
    for (int round = 0; round < kRounds; ++round)
        runs.push_back(Preview(large, picture));
    if (smallRun.seconds < 0 || std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.seconds < 0; })) {
        std::printf("preview: lyrctl preview failed\n");
        return 1;
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    const Run& median = runs[runs.size() / 2];
    double peak = 0;
    for (const Run& run : runs)
        peak = std::max(peak, run.peakMiB);
    const double megabytes = double(1024 * kMiB) / 1e6;
    const double throughput = megabytes / median.seconds;
    const bool fast = throughput >= kAimMBps;
    const bool flat = peak - smallRun.peakMiB <= kGrowthMiB;
    std::printf("preview: lyrctl preview of a 1 GiB WAV on one core (median of %d): %.2f s, %.0f MB/s, %.2f s CPU "
                "(aim >= %.0f MB/s): %s; peak resident memory: 64 MiB file %.1f MiB, 1 GiB file %.1f MiB "
                "(aim: growth <= %.0f MiB): %s\n",
                kRounds, median.seconds, throughput, median.cpuSeconds, kAimMBps, fast ? "met" : "not met",
                smallRun.peakMiB, peak, kGrowthMiB, flat ? "met" : "not met");
    return fast && flat ? 0 : 1;
}

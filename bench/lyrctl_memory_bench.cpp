// Peak resident memory of lyrctl while it downloads and decodes a 16 MiB and a 64 MiB
// recording from an in-process simulator: the recording streams to disk, so the
// figure stays the same whatever the size. Aim: under 64 MiB, and the 64 MiB
// download within 4 MiB of the 16 MiB one. lyrctl runs as a child process; its peak
// comes from wait4().

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "bench/RecorderBench.h"
#include "sim/DeviceSimulator.h"

extern char** environ;

namespace {

constexpr double kAimMiB = 64;
constexpr double kGrowthMiB = 4;

// Peak resident MiB of one "lyrctl download ROW", or a negative value on failure.
double PeakOfDownload(uint16_t port, int row, const QString& folder)
{
    const std::vector<std::string> arguments{LYRCTL_PATH, "--device", "127.0.0.1:" + std::to_string(port), "download",
                                             std::to_string(row), "--dir", folder.toStdString()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0))
        return 1;
    simulator.withModel([](lyr::sim::DeviceModel& model) {
        model.recorder().recordings() = {lyr::bench::RepeatedSampleRecording(1, 16), lyr::bench::RepeatedSampleRecording(2, 64)};
    });
    QTemporaryDir folder;
    const double small = PeakOfDownload(simulator.port(), 0, folder.path());
    const double large = PeakOfDownload(simulator.port(), 1, folder.path());
    if (small < 0 || large < 0)
        return 1;
    const bool met = large < kAimMiB && large - small <= kGrowthMiB;
    std::printf("lyrctl_memory: peak resident memory of a decoded download: 16 MiB recording %.1f MiB, "
                "64 MiB recording %.1f MiB (aim < %.0f MiB, growth <= %.0f MiB): %s\n",
                small, large, kAimMiB, kGrowthMiB, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

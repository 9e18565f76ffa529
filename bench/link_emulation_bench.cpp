// The simulator's emulated WLAN link seen by a bare client on 127.0.0.1, for each
// named profile: the rate of what the device sends (a large recording's raw bytes,
// pulled with requests ahead so the link never runs dry; measured past the first
// quarter, where the connection's start no longer counts) against the profile's rate
// (aim: within 5 %), and the round trip of the identify command (median of many exchanges)
// against twice the one-way delay (aim: within 1 ms). The profiles' random stalls are
// off for these figures: they would be what is measured. Also the CPU the simulator's
// server thread used, as a share of one core over the download.

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSocket.h"
#include "bench/RecorderBench.h"
#include "link/Protocol.h"
#include "sim/DeviceSimulator.h"
#include "sim/LinkSettings.h"

namespace {

using lyr::bench::Median;

using Clock = std::chrono::steady_clock;

constexpr double kRateAim = 0.05;     // of the profile's rate, either way
constexpr double kRoundTripAimMs = 1.0;
// Exchanges for the round trip's median: the jitter of both ways adds up to a spread
// whose median needs this many for about 0.3 ms of sampling error.
constexpr double kRoundTripSamplingMs = 0.3;
constexpr int kFewestRoundTrips = 201;
constexpr int kMostRoundTrips = 1201;
constexpr double kDownloadSeconds = 3.0;  // at the profile's rate
constexpr uint32_t kLoopbackMebibytes = 64;
constexpr size_t kDataFrameBytes = 4 + lyr::kDataBlockBytes;
constexpr size_t kBlocksPerRequest = 16;
constexpr size_t kRequestsAhead = 4;
constexpr uint64_t kSeed = 1;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class BareClient {
public:
    bool connect(uint16_t port) { return socket_.connect(port); }
    bool send(std::span<const uint8_t> bytes)
    {
        return ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool read(uint8_t* into, size_t count) { return socket_.readExactly(into, count); }
    // Whatever has come, at most `count` bytes; 0 on a broken link.
    size_t readSome(uint8_t* into, size_t count)
    {
        const ssize_t got = ::recv(socket_.fd(), into, count, 0);
        return got > 0 ? size_t(got) : 0;
    }

private:
    lyr::bench::LoopbackSocket socket_;
};

int RoundTripCount(const lyr::sim::LinkSettings& link)
{
    const double jitterMs = std::chrono::duration<double, std::milli>(link.jitter).count();
    const int wanted = int(std::ceil(std::pow(jitterMs / kRoundTripSamplingMs, 2)));
    return std::clamp(wanted | 1, kFewestRoundTrips, kMostRoundTrips);
}

// Milliseconds of each identify exchange; empty on failure.
std::vector<double> RoundTrips(uint16_t port, int count)
{
    BareClient client;
    if (!client.connect(port))
        return {};
    std::vector<double> times;
    std::array<uint8_t, 8> reply{};
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!client.send(std::array<uint8_t, 1>{lyr::CMD_IDENTIFY}) || !client.read(reply.data(), reply.size()))
            return {};
        times.push_back(SecondsSince(start) * 1e3);
    }
    return times;
}

struct RateFigures {
    double bytesPerSecond = -1;
    double serverCpuShare = 0;  // of one core
};

// Row 0's raw bytes with requests kept ahead, timed from a quarter of the way.
RateFigures DownloadRate(uint16_t port, uint32_t blocks)
{
    BareClient client;
    if (!client.connect(port) || !client.send(std::array<uint8_t, 3>{lyr::CMD_RECORDER, 0x02, 0}))
        return {};
    std::array<uint8_t, 4 + lyr::kFileHeaderBytes> header{};
    if (!client.read(header.data(), header.size()))
        return {};
    const uint64_t total = uint64_t(blocks) * kDataFrameBytes;
    const uint64_t perRequest = kBlocksPerRequest * kDataFrameBytes;
    const size_t requests = (blocks + kBlocksPerRequest - 1) / kBlocksPerRequest;
    size_t requested = 0;
    auto requestUpTo = [&](size_t count) {
        for (; requested < std::min(count, requests); ++requested) {
            if (!client.send(std::array<uint8_t, 1>{lyr::NextRequest}))
                return false;
        }
        return true;
    };
    if (!requestUpTo(kRequestsAhead))
        return {};
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t received = 0;
    uint64_t fromBytes = 0;
    Clock::time_point from{};
    double cpuFrom = 0;
    while (received < total) {
        const size_t got = client.readSome(buffer.data(), std::min<uint64_t>(buffer.size(), total - received));
        if (got == 0)
            return {};
        received += got;
        if (fromBytes == 0 && received >= total / 4) {
            fromBytes = received;
            from = Clock::now();
            cpuFrom = ProcessCpuSeconds() - lyr::bench::ThreadCpuSeconds();
        }
        if (!requestUpTo(size_t(received / perRequest) + kRequestsAhead))
            return {};
    }
    const double seconds = SecondsSince(from);
    const double serverCpu = ProcessCpuSeconds() - lyr::bench::ThreadCpuSeconds() - cpuFrom;
    return {double(total - fromBytes) / seconds, serverCpu / seconds};
}

struct ProfileRun {
    std::string name;
    lyr::sim::LinkSettings link;
    RateFigures rate;
    double roundTripMs = -1;
    int roundTrips = 0;
};

ProfileRun Measure(const std::string& name)
{
    ProfileRun run{name, *lyr::sim::LinkProfile(name), {}, -1, 0};
    run.link.stallChancePerSecond = 0;
    run.link.seed = kSeed;
    lyr::sim::SimConfig config;
    config.link = run.link;
    lyr::sim::DeviceSimulator simulator(config);
    if (!simulator.start(0))
        return run;
    simulator.setCoalesceWrites(true);
    const uint64_t rate = run.link.bytesPerSecond();
    const auto mebibytes = rate == 0 ? kLoopbackMebibytes
                                     : uint32_t(std::max(1.0, std::round(double(rate) * kDownloadSeconds / (1 << 20))));
    const lyr::sim::Recording recording = lyr::bench::RepeatedSampleRecording(1, mebibytes);
    simulator.withModel([&](lyr::sim::DeviceModel& model) { model.recorder().recordings() = {recording}; });

    run.roundTrips = RoundTripCount(run.link);
    const std::vector<double> roundTrips = RoundTrips(simulator.port(), run.roundTrips);
    if (!roundTrips.empty())
        run.roundTripMs = Median(roundTrips);
    run.rate = DownloadRate(simulator.port(), recording.blockCount());
    return run;
}

}  // namespace

int main()
{
    std::printf("link_emulation: a bare client on 127.0.0.1 against each link profile (seed %llu, random stalls off)\n",
                static_cast<unsigned long long>(kSeed));
    std::printf("%-11s %13s %13s %7s   %11s %11s %8s %6s   %8s\n", "profile", "rate set", "measured", "off by",
                "round trip", "median", "off by", "of", "sim CPU");
    bool allMet = true;
    for (const std::string& name : lyr::sim::LinkProfileNames()) {
        const ProfileRun run = Measure(name);
        if (run.rate.bytesPerSecond < 0 || run.roundTripMs < 0) {
            std::printf("%-11s could not run: NOT MET\n", name.c_str());
            allMet = false;
            continue;
        }
        const double setMbit = run.link.rateMbit;
        const double measuredMbit = run.rate.bytesPerSecond * 8 / 1e6;
        const double setRoundTripMs = 2 * std::chrono::duration<double, std::milli>(run.link.delay).count();
        const double rateOff = setMbit > 0 ? measuredMbit / setMbit - 1 : 0;
        const double roundTripOff = run.roundTripMs - setRoundTripMs;
        const bool met = std::abs(rateOff) <= kRateAim && std::abs(roundTripOff) <= kRoundTripAimMs;
        allMet = allMet && met;
        const std::string setRate = setMbit > 0 ? std::to_string(int(setMbit)) + " Mbit/s" : "no limit";
        std::printf("%-11s %13s %8.2f Mbit/s %+6.1f%%   %8.2f ms %8.2f ms %+5.2f ms %6d   %7.1f%%  %s\n",
                    name.c_str(), setRate.c_str(), measuredMbit, rateOff * 100, setRoundTripMs, run.roundTripMs,
                    roundTripOff, run.roundTrips, run.rate.serverCpuShare * 100, met ? "met" : "NOT MET");
    }
    std::printf("aims: rate within %.0f %% of the profile's, round trip (median of that many exchanges) within "
                "%.1f ms of twice the one-way delay: %s\n",
                kRateAim * 100, kRoundTripAimMs, allMet ? "met" : "NOT MET");
    return allMet ? 0 : 1;
}

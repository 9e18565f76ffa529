// Decoding speed of compressed sample blocks, one core. Target: at most 1.5 ns per
// decoded value for every mix of widths. Reports ns per value and MB/s of compressed
// input for blocks of all 6-bit values, all 37-bit values and mixed widths.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "recorder/SampleDecoder.h"
#include "sim/SampleEncoder.h"

namespace {

using lyr::recorder::kBlockBytes;
using lyr::recorder::kMaxDecodedBlockBytes;
using lyr::recorder::RecordingFlags;
using lyr::sim::SamplePair;

// Upper limit for the slowest benchmark, not for an average over the mixes.
constexpr double kTargetNsPerValue = 1.5;

// Differences of the given widths (bits per value, 6..37) in turn, as running sums.
std::vector<SamplePair> PairsWithWidths(const std::vector<int>& widths, size_t count)
{
    // The fixed seed gives the same sample pairs on every run, so figures from different runs
    // compare.
    std::mt19937 random(11);
    auto difference = [&](size_t index) {
        // The list of widths repeats along the index. Width 37 gives f = 0 and width 6 gives f =
        // 31.
        const int f = 37 - widths[index % widths.size()];
        // The narrowest width stands for a zero difference. It needs its own case because 30 - f
        // would be -1 below, and a shift by a negative count is undefined.
        if (f == 31)
            return int32_t{0};
        // The magnitude lies from 2^(30-f) up to 2^(31-f) - 1, so it never drops into the range of
        // a smaller width. Width 22, for example, gives f = 15 and 32768 to 65535.
        const auto magnitude = static_cast<int32_t>((1u << (30 - f)) + random() % (1u << (30 - f)));
        // The extra -1 mirrors the range in two's complement: 32768 to 65535 becomes -65536 to
        // -32769. At f = 0 it reaches the lowest int32_t without overflowing.
        return random() % 2 ? magnitude : -magnitude - 1;
    };
    std::vector<SamplePair> pairs(count);
    SamplePair sum{};
    for (size_t i = 0; i < count; ++i) {
        // Wide differences soon carry the sum past the int32_t range. Adding as uint32_t wraps
        // modulo 2^32, where signed addition would be undefined.
        sum.a = static_cast<int32_t>(static_cast<uint32_t>(sum.a) + static_cast<uint32_t>(difference(2 * i)));
        sum.b = static_cast<int32_t>(static_cast<uint32_t>(sum.b) + static_cast<uint32_t>(difference(2 * i + 1)));
        pairs[i] = sum;
    }
    return pairs;
}

struct BlockSet {
    std::vector<std::array<uint8_t, kBlockBytes>> blocks;
    size_t values = 0;  // decoded values across all blocks
};

BlockSet EncodeBlocks(const std::vector<int>& widths, RecordingFlags flags)
{
    constexpr int kBlocks = 16;
    // Enough pairs for every block to take kMaxFramesPerBlock; blocks that take fewer leave the
    // tail unused.
    const std::vector<SamplePair> pairs = PairsWithWidths(widths, kBlocks * lyr::recorder::kMaxFramesPerBlock);
    BlockSet set;
    set.blocks.resize(kBlocks);
    std::vector<uint8_t> out(kMaxDecodedBlockBytes);
    size_t used = 0;
    for (auto& block : set.blocks) {
        // The returned count moves the start on, so each block continues where the one before it
        // ended.
        used += lyr::sim::EncodeBlock(std::span(pairs).subspan(used), flags, block);
        // This untimed decode serves only to count values: the decoded length divided by the bytes
        // per sample.
        const size_t bytes = lyr::recorder::DecodeBlock(block, flags, false, std::span<uint8_t, kMaxDecodedBlockBytes>(out));
        set.values += bytes / static_cast<size_t>(flags.bytesPerSample());
    }
    return set;
}

void DecodeBlocks(benchmark::State& state, const std::vector<int>& widths, uint8_t flagsByte)
{
    const RecordingFlags flags{flagsByte};
    // Encoding happens before the timed loop, so only decoding is measured.
    const BlockSet set = EncodeBlocks(widths, flags);
    std::vector<uint8_t> out(kMaxDecodedBlockBytes);
    const std::span<uint8_t, kMaxDecodedBlockBytes> buffer(out);
    for (auto _ : state) {
        for (const auto& block : set.blocks) {
            // DoNotOptimize and ClobberMemory keep the compiler from dropping a decode whose
            // output nobody reads.
            benchmark::DoNotOptimize(lyr::recorder::DecodeBlock(block, flags, false, buffer));
            benchmark::ClobberMemory();
        }
    }
    // Counts compressed input, so the reported bytes per second are not those of the decoded
    // samples.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.blocks.size() * kBlockBytes));
    // Seconds per decoded value (printed with its prefix, e.g. "1.2ns").
    state.counters["per_value"] = benchmark::Counter(static_cast<double>(set.values),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

const std::vector<int> kNarrowest{6};
const std::vector<int> kWidest{37};
// The even length keeps each width on one side of the pair: a gets 6, 14, 9, 17, 26, 33 and b gets
// 37, 22, 30, 6, 11, 19.
const std::vector<int> kMixed{6, 37, 14, 22, 9, 30, 17, 6, 26, 11, 33, 19};

BENCHMARK_CAPTURE(DecodeBlocks, all6bit_24bit, kNarrowest, 0x00);
BENCHMARK_CAPTURE(DecodeBlocks, all6bit_32bit, kNarrowest, 0xC0);
BENCHMARK_CAPTURE(DecodeBlocks, all37bit_24bit, kWidest, 0x00);
BENCHMARK_CAPTURE(DecodeBlocks, all37bit_32bit, kWidest, 0xC0);
BENCHMARK_CAPTURE(DecodeBlocks, mixed_24bit, kMixed, 0x00);
BENCHMARK_CAPTURE(DecodeBlocks, mixed_32bit_16sub, kMixed, 0xC4);
BENCHMARK_CAPTURE(DecodeBlocks, mixed_32bit_2sub, kMixed, 0xC1);

// Remembers the slowest time per value while printing as usual. With repetitions
// their median counts, not the spread.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A single run counts itself; with repetitions the separate runs are passed over and
            // only the median aggregate counts.
            const bool measured = run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median";
            const auto counter = run.counters.find("per_value");
            if (measured && counter != run.counters.end())
                slowest_ = std::max(slowest_, counter->second.value * 1e9);
        }
    }
    double slowest() const { return slowest_; }

private:
    double slowest_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Valid only after the benchmarks have run, since ReportRuns gathers the maximum as results
    // arrive.
    const bool met = reporter.slowest() <= kTargetNsPerValue;
    std::printf("sample_decoder: %.2f ns per decoded value at worst (target <= %.1f ns): %s\n",
                reporter.slowest(), kTargetNsPerValue, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

#pragma once
// What the recorder benchmarks share: a large sample recording that the simulator
// serves at the speed of a copy (a few blocks encoded once, then repeated), so that
// the client is what is measured.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/Recordings.h"

namespace lyr::bench {

inline sim::Recording RepeatedSampleRecording(int number, uint32_t mebibytes, uint8_t flags = 0xC0)
{
    constexpr uint32_t kDistinctBlocks = 64;
    const sim::Recording source = sim::SampleRecording(sim::ListEntryLine(number, "B3", "23:59", 433920000),
                                                       sim::Signal::TwoTones, flags, kDistinctBlocks);
    auto blocks = std::make_shared<std::vector<sim::Block>>();
    for (uint32_t index = 0; index < kDistinctBlocks; ++index)
        blocks->push_back(source.block(index));
    const uint32_t count = mebibytes * (1024 * 1024 / sim::kBlockBytes);
    return {source.entry, flags, count * sim::kUnitsPerBlock,
            [blocks](uint32_t index, std::span<uint8_t, sim::kBlockBytes> out) {
                const sim::Block& block = (*blocks)[index % blocks->size()];
                std::copy(block.begin(), block.end(), out.begin());
            }};
}

}  // namespace lyr::bench

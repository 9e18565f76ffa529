#pragma once
// Compressed sample blocks written by hand: a string of '0' and '1' (blanks ignored)
// packed most significant bit first into 32-bit little-endian words, the rest of the
// block zero. Lets a test spell out a value code without the simulator's encoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recorder/RecordingFlags.h"

namespace lyr::test {

using SampleBlock = std::array<uint8_t, recorder::kBlockBytes>;

inline SampleBlock PackBits(std::string_view bits, size_t startBit = 0)
{
    SampleBlock block{};
    size_t at = startBit;
    for (const char bit : bits) {
        if (bit == ' ')
            continue;
        if (bit == '1')
            block[at / 32 * 4 + 3 - at % 32 / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
        ++at;
    }
    return block;
}

}  // namespace lyr::test

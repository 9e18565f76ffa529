#pragma once
// The device's compressed sample blocks turned into two-channel PCM frames.
//
// A 4096-byte block is cut into 1, 2 or 16 sub-blocks (RecordingFlags), each decoded
// from zero sums. A sub-block is a stream of 32-bit little-endian words read from bit
// 31 down; a value is a sign bit s, a 5-bit count f of sign copies left out and
// w = 31 - f bits m, standing for m - s * 2^w. Values alternate between channel A and
// channel B; each pair adds a frame (B then A, or A then B when swapped), whose first
// sample is I and second Q. A pair is begun only while at least 74 bits of the
// sub-block remain.
//
// Plain C++: byte-level code with no Qt, so it can be fuzzed on its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recorder/RecordingFlags.h"

namespace lyr::recorder {

inline constexpr int kPairStartBits = 74;    // two values of the widest kind
inline constexpr int kNarrowestValueBits = 6;

// Frames a sub-block of `budgetBits` can hold at most: pairs of the narrowest values
// as long as a pair may still be begun.
constexpr size_t MaxFramesInSubBlock(int budgetBits)
{
    return static_cast<size_t>((budgetBits - kPairStartBits) / (2 * kNarrowestValueBits) + 1);
}

inline constexpr size_t kMaxFramesPerBlock = std::max({
    1 * MaxFramesInSubBlock(kBlockBytes * 8),
    2 * MaxFramesInSubBlock(kBlockBytes / 2 * 8),
    16 * MaxFramesInSubBlock(kBlockBytes / 16 * 8),
});

// The output buffer one block needs: every frame at 8 bytes (32-bit samples).
inline constexpr size_t kMaxDecodedBlockBytes = kMaxFramesPerBlock * 8;

// Decodes one block into `out` and returns the number of bytes written: frames of
// 6 bytes (e = 0: the low 24 bits of sum * 64 per channel) or 8 bytes (e > 0: the
// 32-bit sum per channel), little-endian. Sums wrap modulo 2^32. Every bit pattern
// decodes; the block is never read beyond its 4096 bytes. Allocates nothing.
size_t DecodeBlock(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags, bool swap,
                   std::span<uint8_t, kMaxDecodedBlockBytes> out);

}  // namespace lyr::recorder

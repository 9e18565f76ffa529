#pragma once
// The device's side of compressed sample blocks: two channels of 32-bit samples
// written as variable-width differences, the inverse of the program's decoder.
//
// A block is cut into 1, 2 or 16 sub-blocks by the flags byte (bit 2 before bit 0).
// Every sub-block starts from zero sums: its first pair holds the absolute samples,
// every later pair the differences to the pair before. A value is a sign bit, a
// 5-bit count f of sign copies left out and 31 - f low bits; the encoder picks the
// largest f that still holds the value. Pairs are written while at least 74 bits of
// the sub-block are left, as the decoder reads a pair whenever that many remain.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recorder/RecordingFlags.h"

namespace lyr::sim {

using recorder::kBlockBytes;

// a is the first value of a pair (the decoder's SumA), b the second (SumB).
struct SamplePair {
    int32_t a = 0;
    int32_t b = 0;
    friend bool operator==(const SamplePair&, const SamplePair&) = default;
};

// The largest f whose 32 - f bits still hold `value` in two's complement.
int NarrowestF(int32_t value);

// Bits a value takes with a given f.
constexpr int ValueBits(int f)
{
    return 37 - f;
}

// Writes values most significant bit first into 32-bit little-endian words, a value
// continuing in the next word when it does not fit the current one.
class ValueWriter {
public:
    // The bytes must be zero and a multiple of four long.
    explicit ValueWriter(std::span<uint8_t> bytes)
        : bytes_(bytes)
    {
    }

    // Appends `value` with `f` (0..31) sign copies left out; only the low 31 - f bits
    // of the value are stored. False, and nothing written, when it does not fit.
    bool put(int32_t value, int f);
    size_t bitsWritten() const { return bit_; }

private:
    void putBits(uint64_t bits, int count);

    std::span<uint8_t> bytes_;
    size_t bit_ = 0;
};

// Encodes pairs from the front of `pairs` into `block`, which is overwritten, and
// returns how many pairs it took. When they run out before the block is full, the
// rest of the block stays zero (the decoder reads zero bits as values 0).
size_t EncodeBlock(std::span<const SamplePair> pairs, recorder::RecordingFlags flags,
                   std::span<uint8_t, kBlockBytes> block);

}  // namespace lyr::sim

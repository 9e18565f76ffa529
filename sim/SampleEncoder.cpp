/*
 * Turns sample pairs into the packed bits of a block. EncodeBlock() clears the block and hands its
 * sub-blocks in turn the pairs not yet taken; within one, differences go through NarrowestF() to
 * ValueWriter, which places them in little-endian words. The returned count tells the caller where
 * the next block begins.
 */
#include "sim/SampleEncoder.h"

#include <algorithm>
#include <bit>

namespace lyr::sim {

namespace {
constexpr int kPairStartBits = 74;

uint32_t Difference(int32_t to, int32_t from)
{
    // Unsigned arithmetic wraps where a signed difference could overflow; adding it back modulo
    // 2^32 still restores the sample.
    return static_cast<uint32_t>(to) - static_cast<uint32_t>(from);
}

// Encodes one sub-block from zero sums; returns the pairs it took.
size_t EncodeSubBlock(std::span<const SamplePair> pairs, std::span<uint8_t> subBlock)
{
    ValueWriter writer(subBlock);
    const auto budget = static_cast<int64_t>(subBlock.size() * 8);
    SamplePair previous{};
    size_t used = 0;
    // 74 bits are two values at their widest, 37 each, so both puts below fit and their results
    // need no check.
    while (used < pairs.size() && budget - static_cast<int64_t>(writer.bitsWritten()) >= kPairStartBits) {
        const SamplePair pair = pairs[used];
        const auto a = static_cast<int32_t>(Difference(pair.a, previous.a));
        const auto b = static_cast<int32_t>(Difference(pair.b, previous.b));
        writer.put(a, NarrowestF(a));
        writer.put(b, NarrowestF(b));
        previous = pair;
        ++used;
    }
    return used;
}
}  // namespace

int NarrowestF(int32_t value)
{
    // Leading bits equal to the sign, less the sign bit itself, are left out.
    const auto magnitude = static_cast<uint32_t>(value ^ (value >> 31));
    // For 5, 29 leading zeros give f = 28 and leave the low bits 101. For 0 and -1 the magnitude
    // is 0, giving 31 and no low bits.
    return std::min(std::countl_zero(magnitude) - 1, 31);
}

bool ValueWriter::put(int32_t value, int f)
{
    const int bits = ValueBits(f);
    if (f < 0 || f > 31 || bit_ + static_cast<size_t>(bits) > bytes_.size() * 8)
        return false;
    const int lowBits = 31 - f;
    const uint64_t sign = static_cast<uint32_t>(value) >> 31;
    const uint64_t low = static_cast<uint32_t>(value) & ((uint64_t{1} << lowBits) - 1);
    // 5 with f = 28 becomes 0 11100 101, nine bits.
    putBits(sign << (5 + lowBits) | static_cast<uint64_t>(f) << lowBits | low, bits);
    return true;
}

void ValueWriter::putBits(uint64_t bits, int count)
{
    while (count > 0) {
        const int used = static_cast<int>(bit_ % 32);
        const int take = std::min(32 - used, count);
        // Takes the highest bits still left: with 28 bits of the word used, a nine-bit value puts
        // four here and five in the next word.
        const auto chunk = static_cast<uint32_t>((bits >> (count - take)) & ((uint64_t{1} << take) - 1));
        const uint32_t placed = chunk << (32 - used - take);
        uint8_t* word = bytes_.data() + bit_ / 32 * 4;
        for (int i = 0; i < 4; ++i)
            word[i] |= static_cast<uint8_t>(placed >> (8 * i));
        bit_ += static_cast<size_t>(take);
        count -= take;
    }
}

size_t EncodeBlock(std::span<const SamplePair> pairs, recorder::RecordingFlags flags,
                   std::span<uint8_t, kBlockBytes> block)
{
    // The writer only ORs bits in, so old content would corrupt the values.
    std::fill(block.begin(), block.end(), uint8_t{0});
    const auto size = static_cast<size_t>(flags.subBlockBytes());
    size_t used = 0;
    for (size_t offset = 0; offset < kBlockBytes; offset += size)
        used += EncodeSubBlock(pairs.subspan(used), block.subspan(offset, size));
    return used;
}

}  // namespace lyr::sim

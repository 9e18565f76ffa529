/*
 * Checks the decoder that unpacks one block into 24-bit or 32-bit frames, channel B ahead of
 * channel A unless swapped. Bit strings written by hand become blocks through PackBits, and Decode
 * returns the bytes together with the count the decoder reported. A value is a sign bit, five bits
 * f and 31 - f low bits, so it takes 6 to 37 bits. The first pair of a sub-block is absolute and
 * later ones are differences added to running sums, which start afresh in the next sub-block.
 */
#include "recorder/SampleDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/BitString.h"

namespace lyr::recorder {
namespace {

using Bytes = std::vector<uint8_t>;
using test::PackBits;
using test::SampleBlock;

struct Decoded {
    Bytes bytes;
    size_t written = 0;
};

Decoded Decode(const SampleBlock& block, uint8_t flags, bool swap = false)
{
    // The filler keeps bytes the decoder did not write from passing for decoded zeros.
    Bytes out(kMaxDecodedBlockBytes, 0xEE);
    const size_t written = DecodeBlock(block, RecordingFlags{flags}, swap, std::span<uint8_t, kMaxDecodedBlockBytes>(out));
    // Clamped so that too large a count cannot make the vector grow; the reported count itself is
    // returned unchanged for the tests to judge.
    out.resize(std::min(written, out.size()));
    return {out, written};
}

Bytes Repeat(const Bytes& frame, size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

Bytes Concat(Bytes front, const Bytes& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// 00 40 F9 72: s=0 f=28 m=101 (+5, channel A), s=1 f=28 m=101 (-3, channel B); then
// zero bits, which read as 37-bit zeros.
SampleBlock FirstVectorBlock()
{
    // Bits are read from the top of little-endian words: these bytes form 0x72F94000, which begins
    // 0 11100 101, then 1 11100 101.
    SampleBlock block{};
    block[1] = 0x40;
    block[2] = 0xF9;
    block[3] = 0x72;
    return block;
}

// 24-bit samples are the sums times 64: B's -3 becomes -192 = 0xFFFF40 and A's +5 becomes 320 =
// 0x000140, low byte first.
const Bytes kMinus3Plus5 = {0x40, 0xFF, 0xFF, 0x40, 0x01, 0x00};
const Bytes kZeros24(6, 0);

struct VectorCase {
    std::string name;
    uint8_t flags;
    bool swap;
    Bytes expected;
};

// GoogleTest finds this overload by argument type and prints the name in place of the parameter's
// raw contents.
void PrintTo(const VectorCase& vectorCase, std::ostream* out)
{
    *out << vectorCase.name;
}

class KnownVectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(KnownVectors, DecodeToTheKnownFrames)
{
    const Decoded decoded = Decode(FirstVectorBlock(), GetParam().flags, GetParam().swap);
    EXPECT_EQ(decoded.written, GetParam().expected.size());
    EXPECT_EQ(decoded.bytes, GetParam().expected);
}

// The first pair takes 18 bits and each pair of 37-bit zeros 74, so a whole block holds 1 + 32750
// / 74 = 443 frames, all alike because zero differences keep the sums. In sixteen parts of 2048
// bits the first holds 1 + 27 frames and the others 27 of zeros. Flags 0x05 give the same result
// as 0x04: bit 2 overrides bit 0.
INSTANTIATE_TEST_SUITE_P(
    SampleDecoder, KnownVectors,
    ::testing::Values(
        VectorCase{"OneSubBlock24Bit", 0x00, false, Repeat(kMinus3Plus5, 443)},
        VectorCase{"Swapped", 0x00, true, Repeat({0x40, 0x01, 0x00, 0x40, 0xFF, 0xFF}, 443)},
        VectorCase{"ThirtyTwoBit", 0x40, false, Repeat({0xFD, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00}, 443)},
        VectorCase{"SixteenSubBlocks", 0x04, false, Concat(Repeat(kMinus3Plus5, 28), Repeat(kZeros24, 15 * 27))},
        VectorCase{"TwoSubBlocks", 0x01, false, Concat(Repeat(kMinus3Plus5, 222), Repeat(kZeros24, 221))},
        VectorCase{"BitTwoBeforeBitZero", 0x05, false, Concat(Repeat(kMinus3Plus5, 28), Repeat(kZeros24, 15 * 27))}),
    [](const auto& info) { return info.param.name; });

int32_t Le32(const Bytes& bytes, size_t at)
{
    // The top byte is widened to unsigned before the shift, since 0x80 or more would otherwise
    // move into the sign bit of an int.
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
}

// The first frame of a 32-bit block as (channel A, channel B).
std::pair<int32_t, int32_t> FirstPair(const SampleBlock& block)
{
    const Decoded decoded = Decode(block, 0x40);
    // B is stored first, so A is read from byte 4.
    return {Le32(decoded.bytes, 4), Le32(decoded.bytes, 0)};
}

struct ValueCase {
    std::string name;
    std::string bits;  // channel A's value; channel B gets a 6-bit zero
    int32_t value;
};

void PrintTo(const ValueCase& valueCase, std::ostream* out)
{
    *out << valueCase.name;
}

class ValueCode : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueCode, ReadsSignWidthAndLowBits)
{
    const auto [a, b] = FirstPair(PackBits(GetParam().bits + " 0 11111"));
    EXPECT_EQ(a, GetParam().value);
    EXPECT_EQ(b, 0);
}

// A positive value equals its low bits, and a negative one its low bits minus 2^(31 - f): 1 11100
// 101 is 5 - 8 = -3. With f = 31 there are no low bits, which leaves 0 or -1.
INSTANTIATE_TEST_SUITE_P(
    SampleDecoder, ValueCode,
    ::testing::Values(
        ValueCase{"NoLowBitsPositiveIsZero", "0 11111", 0},
        ValueCase{"NoLowBitsNegativeIsMinusOne", "1 11111", -1},
        ValueCase{"WidestNegativeZeroIsMinTwoToThe31", "1 00000 " + std::string(31, '0'), INT32_MIN},
        ValueCase{"WidestPositiveAllOnes", "0 00000 " + std::string(31, '1'), INT32_MAX},
        ValueCase{"WidestNegativeAllOnesIsMinusOne", "1 00000 " + std::string(31, '1'), -1},
        ValueCase{"OneLowBitNegative", "1 11110 0", -2},
        ValueCase{"ThreeLowBitsPositive", "0 11100 101", 5},
        ValueCase{"ThreeLowBitsNegative", "1 11100 101", -3}),
    [](const auto& info) { return info.param.name; });

TEST(SampleDecoder, FieldContinuesInTheNextWord)
{
    // A 37-bit value fills word 0 and bits 31..27 of word 1; channel B's 37 bits then
    // start at bit 26 of word 1 and end in bits 31..22 of word 2.
    const std::string a = "0 00000 0010010001101000101011001111000";  // 0x12345678
    const std::string b = "1 00000 0101010101010101010101010101010";  // 0x2AAAAAAA - 2^31
    const SampleBlock block = PackBits(a + b + " 0 11111 0 11111");
    const auto [first, second] = FirstPair(block);
    EXPECT_EQ(first, 0x12345678);
    // Subtracts 2^31 in two steps, because that number does not fit an int.
    EXPECT_EQ(second, 0x2AAAAAAA - 0x7FFFFFFF - 1);
    // The next pair (zeros) sits right behind, at bit 10 of word 2.
    const Decoded decoded = Decode(block, 0x40);
    // Byte 12 is A in the second frame. It repeats the first value only if the zero difference was
    // read from the right bit.
    EXPECT_EQ(Le32(decoded.bytes, 12), 0x12345678);
}

TEST(SampleDecoder, SumsWrapAroundModuloTwoToThe32)
{
    // A: 2^31 - 1, then +1 -> -2^31. B: -2^31, then -1 -> 2^31 - 1.
    const std::string pairOne = "0 00000 " + std::string(31, '1') + " 1 00000 " + std::string(31, '0');
    const std::string pairTwo = "0 11110 1 1 11111";
    const Decoded wide = Decode(PackBits(pairOne + pairTwo), 0x40);
    EXPECT_EQ(Le32(wide.bytes, 8), INT32_MAX);   // B
    EXPECT_EQ(Le32(wide.bytes, 12), INT32_MIN);  // A
    // At 24 bits only the sum's low 18 bits survive, shifted up by six.
    const Decoded narrow = Decode(PackBits(pairOne + pairTwo), 0x00);
    // B's sum 0x7FFFFFFF shifted up by six ends in 0xFFFFC0, and A's 0x80000000 leaves nothing in
    // the low 24 bits.
    EXPECT_EQ(Bytes(narrow.bytes.begin() + 6, narrow.bytes.begin() + 12),
              (Bytes{0xC0, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
}

// Every sub-block filled from its start with 6-bit zeros.
SampleBlock NarrowestValues(int subBlocks)
{
    const int subBlockBits = kBlockBytes * 8 / subBlocks;
    std::string subBlock;
    for (int i = 0; i < subBlockBits / 6; ++i)
        subBlock += "011111";
    // A sub-block's length need not divide by 6: 16384 bits hold 2730 values and 4 spare bits.
    // Without the padding the next sub-block would begin too early.
    subBlock.resize(static_cast<size_t>(subBlockBits), '0');
    std::string bits;
    for (int i = 0; i < subBlocks; ++i)
        bits += subBlock;
    return PackBits(bits);
}

TEST(SampleDecoder, NarrowestValuesGiveTheLargestOutput)
{
    // Two 6-bit values make a frame, so 32768 bits give at most 32768 / 12 = 2730 frames.
    // Sub-blocks round down separately, which is why their limits are worked out per part.
    EXPECT_EQ(Decode(NarrowestValues(1), 0x40).written, kMaxDecodedBlockBytes);
    EXPECT_EQ(Decode(NarrowestValues(1), 0x00).written, kMaxFramesPerBlock * 6);
    EXPECT_EQ(Decode(NarrowestValues(2), 0x41).written, 2 * MaxFramesInSubBlock(16384) * 8);
    EXPECT_EQ(Decode(NarrowestValues(16), 0x44).written, 16 * MaxFramesInSubBlock(2048) * 8);
}

TEST(SampleDecoder, AnyBlockFitsTheBufferInWholeFrames)
{
    // The fixed seed yields the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SampleBlock block{};
        for (auto& byte : block)
            byte = static_cast<uint8_t>(random());
        for (const uint8_t flags : {0x00, 0x01, 0x04, 0x40, 0x81, 0xC4, 0xFF}) {
            const size_t written = Decode(block, flags, round % 2 == 1).written;
            ASSERT_LE(written, kMaxDecodedBlockBytes);
            // Either of the two top flag bits selects 32-bit samples and thus 8-byte frames; 0x81
            // has only the upper one set.
            ASSERT_EQ(written % (flags >> 6 ? 8 : 6), 0u) << int(flags);
        }
    }
}

}  // namespace
}  // namespace lyr::recorder

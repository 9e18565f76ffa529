/*
 * Checks the encoder that packs sample pairs into blocks, both against bit patterns written by
 * hand and by way of the decoder. NarrowestF picks the width code for a value, ValueWriter lays
 * down single values, and EncodeBlock takes as many pairs as fit and returns their number. The
 * round trip carries a signal with awkward widths over several blocks, each continuing behind the
 * pairs the last one used.
 */
#include "sim/SampleEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recorder/SampleDecoder.h"
#include "tests/support/BitString.h"

namespace lyr::sim {
namespace {

using recorder::RecordingFlags;
using test::PackBits;
using test::SampleBlock;

TEST(SampleEncoder, NarrowestFKeepsOnlyOneSignBit)
{
    // A value needs 31 - f low bits below its sign: 4 is 100 and needs three, so f is 28, while -4
    // is 00 below the sign and needs only two, so f is 29.
    const std::pair<int32_t, int> cases[] = {
        {0, 31}, {-1, 31}, {1, 30}, {-2, 30}, {5, 28}, {-3, 29}, {-4, 29}, {4, 28},
        {INT32_MAX, 0}, {INT32_MIN, 0}, {1 << 30, 0}, {-(1 << 30), 1},
    };
    for (const auto& [value, f] : cases)
        EXPECT_EQ(NarrowestF(value), f) << value;
}

TEST(SampleEncoder, WriterLaysOutTheKnownBlock)
{
    // The decoder's first vector: +5 and -3, each with f = 28, then 37-bit zeros.
    SampleBlock block{};
    ValueWriter writer(block);
    ASSERT_TRUE(writer.put(5, 28));
    // The writer uses the f it is given: -3 would fit f = 29, yet takes 9 bits here.
    ASSERT_TRUE(writer.put(-3, 28));
    // put refuses a value that no longer fits, which ends the loop: 885 zeros of 37 bits follow
    // the first 18, and 5 bits stay unused.
    while (writer.put(0, 0)) {
    }
    EXPECT_EQ(writer.bitsWritten(), 18 + 37 * ((32768 - 18) / 37));
    SampleBlock expected{};
    expected[1] = 0x40;
    expected[2] = 0xF9;
    expected[3] = 0x72;
    EXPECT_EQ(block, expected);
}

TEST(SampleEncoder, WriterContinuesAFieldInTheNextWord)
{
    SampleBlock block{};
    ValueWriter writer(block);
    ASSERT_TRUE(writer.put(0x12345678, 0));
    ASSERT_TRUE(writer.put(0x2AAAAAAA - 0x7FFFFFFF - 1, 0));
    EXPECT_EQ(block, PackBits("0 00000 0010010001101000101011001111000"
                              "1 00000 0101010101010101010101010101010"));
}

TEST(SampleEncoder, FirstPairAbsoluteThenNarrowestDifferences)
{
    SampleBlock block{};
    // The third pair is stored as differences, 4 - 5 = -1 for A and 0 - (-3) = +3 for B.
    const std::vector<SamplePair> pairs{{5, -3}, {5, -3}, {4, 0}};
    EXPECT_EQ(EncodeBlock(pairs, RecordingFlags{0x00}, block), 3u);
    EXPECT_EQ(block, PackBits("0 11100 101  1 11101 01"   // +5, -3
                              "0 11111      0 11111"      // 0, 0
                              "1 11111      0 11101 11")); // -1, +3
}

// Running sums of differences whose widths cycle through `widths`, with the largest
// jumps the format can carry among them.
std::vector<SamplePair> SignalWithWidths(size_t count)
{
    std::mt19937 random(3);
    const int widths[] = {6, 37, 14, 7, 22, 37, 9, 30, 6, 17};
    auto difference = [&](size_t index) -> int32_t {
        const int f = 37 - widths[index % std::size(widths)];
        // Without low bits only 0 and -1 exist, and the shift below would be negative.
        if (f == 31)
            return random() % 2 ? 0 : -1;
        const uint32_t half = 1u << (30 - f);
        // Keeps the top low bit set so that no narrower code would do: width 14 gives f = 23 and
        // half = 128, so the result is 128 to 255 or -129 to -256.
        const auto magnitude = static_cast<int32_t>(half + random() % half);
        return random() % 2 ? magnitude : -magnitude - 1;
    };
    std::vector<SamplePair> pairs(count);
    // Starting at both ends of the range makes sums wrap early. They are added as unsigned, since
    // signed overflow is undefined, and wrap modulo 2^32 as the decoder's do.
    SamplePair sum{INT32_MAX, INT32_MIN};
    for (size_t i = 0; i < count; ++i) {
        sum.a = static_cast<int32_t>(static_cast<uint32_t>(sum.a) + static_cast<uint32_t>(difference(2 * i)));
        sum.b = static_cast<int32_t>(static_cast<uint32_t>(sum.b) + static_cast<uint32_t>(difference(2 * i + 1)));
        pairs[i] = sum;
    }
    return pairs;
}

// What the decoder writes for a pair: B then A, 24-bit (low 18 bits times 64) or 32-bit.
std::vector<uint8_t> ExpectedFrame(const SamplePair& pair, RecordingFlags flags)
{
    std::vector<uint8_t> frame;
    for (const int32_t sample : {pair.b, pair.a}) {
        // Only the low three bytes of the shifted value are pushed at 24 bits, so the sample's
        // upper 14 bits drop out.
        const uint32_t value = flags.bytesPerSample() == 3 ? static_cast<uint32_t>(sample) << 6 : static_cast<uint32_t>(sample);
        for (int i = 0; i < flags.bytesPerSample(); ++i)
            frame.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return frame;
}

struct Layout {
    std::string name;
    uint8_t flags;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

class RoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P(RoundTrip, DecoderGivesBackEveryPairTheEncoderTook)
{
    const RecordingFlags flags{GetParam().flags};
    // One cycle of widths is 185 bits for five pairs, about 885 pairs a block, so 6000 cannot run
    // out within three blocks.
    const std::vector<SamplePair> pairs = SignalWithWidths(6000);
    std::span<const SamplePair> rest(pairs);
    for (int blockIndex = 0; blockIndex < 3; ++blockIndex) {
        SampleBlock block{};
        const size_t used = EncodeBlock(rest, flags, block);
        std::vector<uint8_t> out(recorder::kMaxDecodedBlockBytes);
        const size_t written = recorder::DecodeBlock(block, flags, false,
                                                     std::span<uint8_t, recorder::kMaxDecodedBlockBytes>(out));
        const size_t frameBytes = 2 * static_cast<size_t>(flags.bytesPerSample());
        // Also shows that padding does not decode as extra frames: a pair needs at most 74 bits,
        // so a full sub-block has fewer than that left, too few for two 37-bit zeros.
        ASSERT_EQ(written, used * frameBytes) << "block " << blockIndex;
        for (size_t i = 0; i < used; ++i) {
            const std::vector<uint8_t> frame(out.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                                             out.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes));
            ASSERT_EQ(frame, ExpectedFrame(rest[i], flags)) << "block " << blockIndex << ", pair " << i;
        }
        // The next block begins with absolute values, so it needs nothing from the sums of this
        // one.
        rest = rest.subspan(used);
    }
}

// Covers one, two and sixteen sub-blocks at both sample widths, with either or both of the top
// bits asking for 32 bits.
INSTANTIATE_TEST_SUITE_P(
    SampleEncoder, RoundTrip,
    ::testing::Values(Layout{"OneSubBlock24Bit", 0x00}, Layout{"TwoSubBlocks32Bit", 0x41},
                      Layout{"SixteenSubBlocks32Bit", 0x84}, Layout{"OneSubBlock32Bit", 0xC0},
                      Layout{"TwoSubBlocks24Bit", 0x01}, Layout{"SixteenSubBlocks24Bit", 0x04},
                      Layout{"BothLayoutBits", 0xC5}),
    [](const auto& info) { return info.param.name; });

TEST(SampleEncoder, ShortInputLeavesTheRestOfTheBlockZero)
{
    SampleBlock block{};
    // Stale bytes would show up in the comparison if the encoder did not clear the block,
    // including the fifteen sub-blocks it has no pairs for.
    block.fill(0xAA);
    const std::vector<SamplePair> pairs{{1, 2}};
    EXPECT_EQ(EncodeBlock(pairs, RecordingFlags{0x04}, block), 1u);
    EXPECT_EQ(block, PackBits("0 11110 1  0 11101 10"));
}

}  // namespace
}  // namespace lyr::sim

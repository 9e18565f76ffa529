/*
 * Checks byte by byte the headers that go in front of recorded samples: a 44-byte RIFF form, an
 * 80-byte form with room for 64-bit sizes, and the RF64 form that fills that room. Le and Text
 * pick fields out of the header arrays, and ExpectFormat checks the part both lengths share, found
 * at offset 12 or 48. The tests go from provisional headers, sized from an announced unit count,
 * to final ones sized from the sample bytes, and on to the exact values at which the form changes.
 */
#include "recorder/WavHeader.h"

#include <gtest/gtest.h>

#include "recorder/SampleDecoder.h"

#include <string>

namespace lyr::recorder {
namespace {

template <size_t N>
uint64_t Le(const std::array<uint8_t, N>& bytes, size_t at, int size)
{
    // Starts at the highest byte and shifts it up as lower ones follow: bytes 62 0A give 0x0A,
    // then 0x0A62 = 2658. A size above 8 would push the top bytes out of the result.
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

template <size_t N>
std::string Text(const std::array<uint8_t, N>& bytes, size_t at, size_t size)
{
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

struct Format {
    uint32_t rate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bits;
};

// The format chunk and the data chunk's head, which start at `at` in both forms.
template <size_t N>
void ExpectFormat(const std::array<uint8_t, N>& header, size_t at, const Format& format)
{
    // Offsets count from the chunk's id: id and length take 8 bytes, the format fields 16, so the
    // next id stands at 24.
    EXPECT_EQ(Text(header, at, 4), "fmt ");
    EXPECT_EQ(Le(header, at + 4, 4), 16u);
    EXPECT_EQ(Le(header, at + 8, 2), 1u);   // integer PCM
    EXPECT_EQ(Le(header, at + 10, 2), 2u);  // channels
    EXPECT_EQ(Le(header, at + 12, 4), format.rate);
    EXPECT_EQ(Le(header, at + 16, 4), format.byteRate);
    EXPECT_EQ(Le(header, at + 20, 2), format.blockAlign);
    EXPECT_EQ(Le(header, at + 22, 2), format.bits);
    EXPECT_EQ(Text(header, at + 24, 4), "data");
}

TEST(WavHeader, ProvisionalAt24BitsCountsTheAnnouncedUnits)
{
    const WavHeader header = ProvisionalWavHeader(0, 32);
    EXPECT_EQ(Text(header, 0, 4), "RIFF");
    // Each announced unit counts 256 bytes, and 36 of the 44 header bytes lie behind the size
    // field: 32 * 256 + 36 = 8228.
    EXPECT_EQ(Le(header, 4, 4), 32u * 256 + 36);
    EXPECT_EQ(Text(header, 8, 4), "WAVE");
    // Two channels of 3 bytes make a 6-byte frame, and 40960 * 6 = 245760 bytes a second.
    ExpectFormat(header, 12, {40960, 245760, 6, 24});
    EXPECT_EQ(Le(header, 40, 4), 0u);
}

TEST(WavHeader, ProvisionalAt32Bits)
{
    const WavHeader header = ProvisionalWavHeader(3, 512);
    EXPECT_EQ(Le(header, 4, 4), 512u * 256 + 36);
    ExpectFormat(header, 12, {327680, 2621440, 8, 32});
    EXPECT_EQ(Le(header, 40, 4), 0u);
}

TEST(WavHeader, ProvisionalSizeBeyond32BitsIsMarkedUnknown)
{
    // 0x00FFFFFF * 256 + 36 is 0xFFFFFF24. One unit more gives 2^32 + 36, which cut to 32 bits
    // would read as a tiny file, so the field is filled with ones instead.
    EXPECT_EQ(Le(ProvisionalWavHeader(1, 0x00FFFFFF), 4, 4), 0xFFFFFF24u);  // the most that fits
    EXPECT_EQ(Le(ProvisionalWavHeader(1, 0x01000000), 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le(ProvisionalWavHeader(1, 0xFFFFFFFF), 4, 4), 0xFFFFFFFFu);
}

TEST(WavHeader, FinalSizesComeFromTheSampleBytes)
{
    const WavHeader header = FinalWavHeader(1, 2658);
    EXPECT_EQ(Le(header, 4, 4), 2658u + 36);  // file size - 8
    EXPECT_EQ(Le(header, 40, 4), 2658u);      // file size - 44
    ExpectFormat(header, 12, {81920, 655360, 8, 32});
    // Only the two sizes differ from the provisional header.
    WavHeader provisional = ProvisionalWavHeader(1, 0);
    // 2658 + 36 = 2694 = 0x0A86 goes to offset 4 and 2658 = 0x0A62 to offset 40, low byte first.
    // The upper two bytes of both fields are zero already.
    provisional[4] = 0x86;
    provisional[5] = 0x0A;
    provisional[40] = 0x62;
    provisional[41] = 0x0A;
    EXPECT_EQ(header, provisional);
}

TEST(WavHeader, RiffFormEndsWhereTheRiffSizeStopsFitting)
{
    // The RIFF size is the tighter limit, as it counts 36 bytes more than the data size: here it
    // is exactly 0xFFFFFFFF, and one more sample byte would wrap it to 0.
    const uint64_t largest = 0xFFFFFFFFull - 36;
    EXPECT_FALSE(NeedsRf64(largest));
    EXPECT_EQ(Le(FinalWavHeader(2, largest), 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le(FinalWavHeader(2, largest), 40, 4), largest);
    EXPECT_TRUE(NeedsRf64(largest + 1));
    EXPECT_TRUE(NeedsRf64(uint64_t{5} << 30));
}

TEST(WavHeader, Rf64CarriesSizesBeyondFourGiB)
{
    const uint64_t dataBytes = (uint64_t{5} << 30) + 48;  // 5 GiB and six 8-byte frames
    const Rf64Header header = FinalRf64Header(2, dataBytes);
    EXPECT_EQ(Text(header, 0, 4), "RF64");
    EXPECT_EQ(Le(header, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Text(header, 8, 4), "WAVE");
    EXPECT_EQ(Text(header, 12, 4), "ds64");
    // Three 8-byte numbers and a 4-byte table count make 28, which puts the format chunk at 12 + 8
    // + 28 = 48.
    EXPECT_EQ(Le(header, 16, 4), 28u);
    EXPECT_EQ(Le(header, 20, 8), dataBytes + kRf64HeaderBytes - 8);  // RIFF size
    EXPECT_EQ(Le(header, 28, 8), dataBytes);                         // data size
    EXPECT_EQ(Le(header, 36, 8), dataBytes / 8);                     // frames
    EXPECT_EQ(Le(header, 44, 4), 0u);                                // no table
    ExpectFormat(header, 48, {163840, 1310720, 8, 32});
    EXPECT_EQ(Le(header, 76, 4), 0xFFFFFFFFu);
}

TEST(WavHeader, Rf64FramesAt24Bits)
{
    const uint64_t dataBytes = uint64_t{6} << 30;
    const Rf64Header header = FinalRf64Header(0, dataBytes);
    EXPECT_EQ(Le(header, 36, 8), dataBytes / 6);
    ExpectFormat(header, 48, {40960, 245760, 6, 24});
}

// The 80-byte form is chosen when the recording begins, for the most its UnitsTotal
// could decode to; a partly filled last block counts whole.
TEST(WavHeader, LongFormOnlyWhenTheSamplesMightOutgrow32BitSizes)
{
    for (const int e : {0, 3}) {
        SCOPED_TRACE(e);
        const uint64_t mostPerBlock = kMaxFramesPerBlock * (e == 0 ? 6 : 8);
        // Rounded down, so this many full blocks still fit. A block is 16 units, and a single unit
        // more counts as another whole block, which passes the limit.
        const uint64_t blocks = (0xFFFFFFFFull - 36) / mostPerBlock;
        EXPECT_FALSE(MayNeedRf64(e, blocks * 16));
        EXPECT_TRUE(MayNeedRf64(e, blocks * 16 + 1));
    }
    EXPECT_FALSE(MayNeedRf64(3, uint64_t{64} << 12));  // a 64 MiB recording
    EXPECT_TRUE(MayNeedRf64(3, uint64_t{1} << 22));    // 1 GiB
    EXPECT_TRUE(MayNeedRf64(3, 0xFFFFFFFF));
}

TEST(WavHeader, LongFormIsPlainWavUntilItMustBeRf64)
{
    const Rf64Header provisional = ProvisionalLongHeader(3, 1000);
    EXPECT_EQ(Text(provisional, 0, 4), "RIFF");
    EXPECT_EQ(Le(provisional, 4, 4), 1000u * 256 + 72);
    EXPECT_EQ(Text(provisional, 8, 4), "WAVE");
    // Has the same length as the ds64 chunk, so a final header can turn one into the other without
    // moving the samples behind it.
    EXPECT_EQ(Text(provisional, 12, 4), "JUNK");  // the room of ds64
    EXPECT_EQ(Le(provisional, 16, 4), 28u);
    ExpectFormat(provisional, 48, {327680, 2621440, 8, 32});
    EXPECT_EQ(Le(provisional, 76, 4), 0u);
    EXPECT_EQ(Le(ProvisionalLongHeader(3, 0xFFFFFFFF), 4, 4), 0xFFFFFFFFu);

    const uint64_t largest = 0xFFFFFFFFull - 72;  // the most an 80-byte RIFF header carries
    const Rf64Header fits = FinalLongHeader(3, largest);
    EXPECT_EQ(Text(fits, 0, 4), "RIFF");
    EXPECT_EQ(Le(fits, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Text(fits, 12, 4), "JUNK");
    EXPECT_EQ(Le(fits, 76, 4), largest);
    // Only the sizes differ from the provisional header.
    Rf64Header patched = ProvisionalLongHeader(3, 1000);
    // Bytes 4 to 7 hold the RIFF size and 76 to 79 the data size; with both copied over, a
    // difference anywhere else fails the comparison.
    std::copy(fits.begin() + 4, fits.begin() + 8, patched.begin() + 4);
    std::copy(fits.begin() + 76, fits.end(), patched.begin() + 76);
    EXPECT_EQ(fits, patched);

    EXPECT_EQ(FinalLongHeader(3, largest + 1), FinalRf64Header(3, largest + 1));
    EXPECT_EQ(FinalLongHeader(0, uint64_t{6} << 30), FinalRf64Header(0, uint64_t{6} << 30));
}

}  // namespace
}  // namespace lyr::recorder

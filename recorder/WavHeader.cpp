/*
 * Composes the headers of decoded recordings, in a 44-byte and an 80-byte layout. MayNeedRf64()
 * tells from the announced units whether the long layout is called for; the provisional header of
 * that layout is later overwritten by the final one of equal length, so the samples behind it stay
 * where they are. All forms go through HeaderWriter, which appends field after field, and share
 * the format chunk and the head of the data chunk.
 */
#include "recorder/WavHeader.h"

#include <limits>
#include <string_view>

#include "recorder/RecordingFlags.h"
#include "recorder/SampleDecoder.h"

namespace lyr::recorder {

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
// A RIFF size leaves out the tag and the size field itself, 8 bytes: 44 - 8 = 36 here, 80 - 8 = 72
// for the long form.
constexpr uint64_t kRiffSizeOverData = kWavHeaderBytes - 8;  // "WAVE", the fmt chunk, the data chunk head
constexpr uint64_t kRf64SizeOverData = kRf64HeaderBytes - 8;
constexpr uint32_t kDs64Bytes = 28;                          // three 64-bit sizes and a table length

// The 32-bit RIFF size of a provisional header, or 0xFFFFFFFF when it does not fit.
uint64_t ProvisionalRiffSize(uint64_t unitsTotal, uint64_t sizeOverData)
{
    // The limit is divided instead of the units multiplied, so a huge count cannot wrap around.
    // With 36 bytes over the data, 16777215 units still fit.
    const bool fits = unitsTotal <= (kMax32 - sizeOverData) / 256;
    return fits ? unitsTotal * 256 + sizeOverData : kMax32;
}

// Writes little-endian fields one after another.
template <size_t N>
class HeaderWriter {
public:
    // Keeps a reference to the caller's array and does not check its end: the fields of a chain
    // must add up to exactly N bytes.
    explicit HeaderWriter(std::array<uint8_t, N>& bytes)
        : bytes_(bytes)
    {
    }
    HeaderWriter& text(std::string_view chars)
    {
        for (const char c : chars)
            bytes_[at_++] = static_cast<uint8_t>(c);
        return *this;
    }
    HeaderWriter& le(uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes_[at_++] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    HeaderWriter& le16(uint64_t value) { return le(value, 2); }
    HeaderWriter& le32(uint64_t value) { return le(value, 4); }
    HeaderWriter& le64(uint64_t value) { return le(value, 8); }

    // The format chunk and the head of the data chunk, the same in both forms.
    HeaderWriter& formatAndDataHead(int rateExponent, uint32_t dataSize)
    {
        // The exponent, 0 to 3, sits in the top two bits of the flags byte, so RecordingFlags can
        // supply rate and width from it.
        const RecordingFlags flags{static_cast<uint8_t>(rateExponent << 6)};
        // One frame of both channels: 6 bytes at exponent 0, 8 above. At exponent 0 the byte rate
        // is 40960 * 6 = 245760.
        const auto blockAlign = static_cast<uint32_t>(2 * flags.bytesPerSample());
        return text("fmt ").le32(16).le16(1).le16(2)
            .le32(flags.sampleRate())
            .le32(flags.sampleRate() * blockAlign)
            .le16(blockAlign)
            .le16(static_cast<uint32_t>(flags.bitsPerSample()))
            .text("data").le32(dataSize);
    }

private:
    std::array<uint8_t, N>& bytes_;
    size_t at_ = 0;
};

}  // namespace

WavHeader ProvisionalWavHeader(int rateExponent, uint64_t unitsTotal)
{
    WavHeader header{};
    HeaderWriter(header).text("RIFF").le32(ProvisionalRiffSize(unitsTotal, kRiffSizeOverData)).text("WAVE")
        .formatAndDataHead(rateExponent, 0);
    return header;
}

bool NeedsRf64(uint64_t dataBytes)
{
    // The RIFF size is the larger of the two size fields, so it sets the limit: up to 4294967259
    // data bytes fit.
    return dataBytes > kMax32 - kRiffSizeOverData;
}

WavHeader FinalWavHeader(int rateExponent, uint64_t dataBytes)
{
    WavHeader header{};
    HeaderWriter(header).text("RIFF").le32(dataBytes + kRiffSizeOverData).text("WAVE")
        .formatAndDataHead(rateExponent, static_cast<uint32_t>(dataBytes));
    return header;
}

Rf64Header FinalRf64Header(int rateExponent, uint64_t dataBytes)
{
    const RecordingFlags flags{static_cast<uint8_t>(rateExponent << 6)};
    // The ds64 chunk also wants the number of frames, which is the data size divided by the bytes
    // of one frame.
    const uint64_t frames = dataBytes / static_cast<uint64_t>(2 * flags.bytesPerSample());
    Rf64Header header{};
    HeaderWriter(header).text("RF64").le32(kMax32).text("WAVE")
        .text("ds64").le32(kDs64Bytes)
        .le64(dataBytes + kRf64SizeOverData).le64(dataBytes).le64(frames).le32(0)
        .formatAndDataHead(rateExponent, static_cast<uint32_t>(kMax32));
    return header;
}

bool MayNeedRf64(int rateExponent, uint64_t unitsTotal)
{
    const RecordingFlags flags{static_cast<uint8_t>(rateExponent << 6)};
    // Rounds up to whole blocks without adding to unitsTotal first, which could overflow.
    const uint64_t blocks = unitsTotal / kUnitsPerBlock + (unitsTotal % kUnitsPerBlock != 0);
    const uint64_t mostPerBlock = kMaxFramesPerBlock * static_cast<uint64_t>(2 * flags.bytesPerSample());
    // Beyond this many blocks the product below could not even be formed.
    if (blocks > std::numeric_limits<uint64_t>::max() / mostPerBlock)
        return true;
    return NeedsRf64(blocks * mostPerBlock);
}

Rf64Header ProvisionalLongHeader(int rateExponent, uint64_t unitsTotal)
{
    // JUNK takes as much room as ds64, an 8-byte head and 28 bytes, so the samples start at byte
    // 80 in either case.
    Rf64Header header{};
    HeaderWriter(header).text("RIFF").le32(ProvisionalRiffSize(unitsTotal, kRf64SizeOverData)).text("WAVE")
        .text("JUNK").le32(kDs64Bytes).le64(0).le64(0).le64(0).le32(0)
        .formatAndDataHead(rateExponent, 0);
    return header;
}

Rf64Header FinalLongHeader(int rateExponent, uint64_t dataBytes)
{
    // The limit is 36 bytes lower than in NeedsRf64(), because the longer header counts in the
    // RIFF size too: 4294967230 data bytes fit behind 44 bytes but need RF64 here.
    if (dataBytes > kMax32 - kRf64SizeOverData)
        return FinalRf64Header(rateExponent, dataBytes);
    Rf64Header header{};
    HeaderWriter(header).text("RIFF").le32(dataBytes + kRf64SizeOverData).text("WAVE")
        .text("JUNK").le32(kDs64Bytes).le64(0).le64(0).le64(0).le32(0)
        .formatAndDataHead(rateExponent, static_cast<uint32_t>(dataBytes));
    return header;
}

}  // namespace lyr::recorder

#include "recorder/WavHeader.h"

#include <limits>
#include <string_view>

#include "recorder/RecordingFlags.h"

namespace lyr::recorder {

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kRiffSizeOverData = kWavHeaderBytes - 8;  // "WAVE", the fmt chunk, the data chunk head
constexpr uint64_t kRf64SizeOverData = kRf64HeaderBytes - 8;
constexpr uint32_t kDs64Bytes = 28;                          // three 64-bit sizes and a table length

// Writes little-endian fields one after another.
template <size_t N>
class HeaderWriter {
public:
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
        const RecordingFlags flags{static_cast<uint8_t>(rateExponent << 6)};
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
    const uint64_t riffSize = unitsTotal * 256 + kRiffSizeOverData;
    const bool fits = unitsTotal <= (kMax32 - kRiffSizeOverData) / 256;
    WavHeader header{};
    HeaderWriter(header).text("RIFF").le32(fits ? riffSize : kMax32).text("WAVE").formatAndDataHead(rateExponent, 0);
    return header;
}

bool NeedsRf64(uint64_t dataBytes)
{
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
    const uint64_t frames = dataBytes / static_cast<uint64_t>(2 * flags.bytesPerSample());
    Rf64Header header{};
    HeaderWriter(header).text("RF64").le32(kMax32).text("WAVE")
        .text("ds64").le32(kDs64Bytes)
        .le64(dataBytes + kRf64SizeOverData).le64(dataBytes).le64(frames).le32(0)
        .formatAndDataHead(rateExponent, static_cast<uint32_t>(kMax32));
    return header;
}

}  // namespace lyr::recorder

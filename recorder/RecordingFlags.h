#pragma once
// The flags byte of a recording's file header: the kind of recording, its sample
// rate and width, and how a 4096-byte block is cut.

#include <cstdint>

namespace lyr::recorder {

inline constexpr int kBlockBytes = 4096;
// A file header counts a recording's length in units of 256 bytes, sixteen to a block.
inline constexpr uint64_t kUnitsPerBlock = kBlockBytes / 256;

enum class RecordingKind {
    Picture,         // flags & 0xE0 == 0x20
    WordText,        // flags & 0xE0 == 0xE0
    Samples,         // bit 5 clear: WAV header, then decoded samples
    SamplesNoHeader  // 0x60, 0xA0: decoded samples without a WAV header
};

struct RecordingFlags {
    uint8_t value = 0;

    RecordingKind kind() const
    {
        switch (value & 0xE0) {
        case 0x20: return RecordingKind::Picture;
        case 0xE0: return RecordingKind::WordText;
        case 0x60:
        case 0xA0: return RecordingKind::SamplesNoHeader;
        default: return RecordingKind::Samples;
        }
    }
    bool sixteenSubBlocks() const { return value & 0x04; }              // tested first
    bool twoSubBlocks() const { return !(value & 0x04) && (value & 0x01); }
    int subBlockCount() const { return sixteenSubBlocks() ? 16 : twoSubBlocks() ? 2 : 1; }
    int subBlockBytes() const { return kBlockBytes / subBlockCount(); }
    int rateExponent() const { return value >> 6; }                    // e, 0..3
    uint32_t sampleRate() const { return 40960u << rateExponent(); }
    int bytesPerSample() const { return rateExponent() == 0 ? 3 : 4; }
    int bitsPerSample() const { return rateExponent() == 0 ? 24 : 32; }
};

}  // namespace lyr::recorder

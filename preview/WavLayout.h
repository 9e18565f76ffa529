#pragma once
// Where the samples of a two-channel I/Q WAV file are, read from its head: 'RIFF'
// or 'RF64' (with the 64-bit sizes of its 'ds64' chunk), the 'fmt ' chunk (integer
// PCM or the extensible form of it, two channels, 24 or 32 bits) and the start of
// the 'data' chunk. Sizes in the head are not trusted: the data never reaches
// beyond the file's end, and a size left at 0 or 0xFFFFFFFF by an unfinished
// writer reads as "to the end of the file".
//
// Plain C++ over bytes, so it can be fuzzed on its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lyr::preview {

// The head is read up to this size; the data chunk must start within it.
inline constexpr size_t kWavHeadBytes = 64 * 1024;

struct WavLayout {
    uint32_t sampleRate = 0;
    int bitsPerSample = 0;   // 24 or 32
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;  // whole frames only
    // What the head announced when the file holds less: a copy cut short keeps
    // its final head, and only the bytes present are read. 0 otherwise.
    uint64_t announcedBytes = 0;
    int frameBytes() const { return bitsPerSample / 8 * 2; }
};

// Reads the layout from the first bytes of a file of `fileBytes`; nothing, with the
// reason in `why`, when it is not a WAV file of that kind.
std::optional<WavLayout> ParseWavHead(std::span<const uint8_t> head, uint64_t fileBytes, std::string& why);

}  // namespace lyr::preview

/*
 * Turns the first bytes of a file into the position and length of its samples. ParseWavHead walks
 * the chunks in file order and stops at the first "data" chunk, so the format, and any 64-bit
 * size, count only if they were met before it. Le and IsTag check no bounds themselves; the walk
 * does so before calling them. FormatProblem supplies the reason passed on in `why`.
 */
#include "preview/WavLayout.h"

#include <algorithm>
#include <string_view>

namespace lyr::preview {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

// Reads little-endian by starting at the highest byte: 10 02 00 00 (hex) gives 0x210, or 528. The
// caller ensures that `size` bytes exist from `at`.
uint64_t Le(std::span<const uint8_t> bytes, size_t at, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

bool IsTag(std::span<const uint8_t> bytes, size_t at, std::string_view tag)
{
    return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

std::string FormatProblem(const Format& f)
{
    if (f.tag != kFormatPcm && f.tag != kFormatExtensible)
        return "its samples are not integer PCM";
    if (f.channels != 2)
        return "it has " + std::to_string(f.channels) + " channels, not the two of I/Q";
    if (f.bits != 24 && f.bits != 32)
        return "its samples have " + std::to_string(f.bits) + " bits, not 24 or 32";
    // Two samples take 6 bytes at 24 bits and 8 at 32. With the width check above, this keeps
    // frameBytes() from being 0 where it divides below.
    if (f.blockAlign != f.bits / 8 * 2)
        return "its block align does not match two samples of its width";
    if (f.sampleRate == 0)
        return "its sample rate is 0";
    return {};
}

}  // namespace

std::optional<WavLayout> ParseWavHead(std::span<const uint8_t> head, uint64_t fileBytes, std::string& why)
{
    constexpr size_t kChunkHead = 8;
    if (head.size() < 12 || !(IsTag(head, 0, "RIFF") || IsTag(head, 0, "RF64")) || !IsTag(head, 8, "WAVE")) {
        why = "it is not a WAV file";
        return std::nullopt;
    }
    const bool rf64 = IsTag(head, 0, "RF64");
    std::optional<uint64_t> ds64DataBytes;
    std::optional<Format> format;
    // Chunks follow one another, each padded to an even size.
    for (size_t at = 12; at + kChunkHead <= head.size();) {
        const uint64_t size = Le(head, at + 4, 4);
        const size_t body = at + kChunkHead;
        if (IsTag(head, at, "data")) {
            if (!format) {
                why = "its samples come before their format";
                return std::nullopt;
            }
            uint64_t dataBytes = size;
            if (rf64 && size == kUnknownSize && ds64DataBytes)
                dataBytes = *ds64DataBytes;
            // Guarded because the unsigned subtraction would wrap if `fileBytes` were smaller than
            // the data offset.
            const uint64_t available = fileBytes > body ? fileBytes - body : 0;
            WavLayout layout;
            if (dataBytes == 0 || dataBytes == kUnknownSize) {
                dataBytes = available;
            } else if (dataBytes > available) {
                layout.announcedBytes = dataBytes;
                dataBytes = available;
            }
            layout.sampleRate = format->sampleRate;
            layout.bitsPerSample = format->bits;
            layout.dataOffset = body;
            // Drops a partial last frame: 1000 bytes at 24 bits leave 1000 - 1000 % 6 = 996.
            layout.dataBytes = dataBytes - dataBytes % static_cast<uint64_t>(layout.frameBytes());
            return layout;
        }
        // A format chunk that is too short, or cut off by the end of the head, is passed over as
        // if absent.
        if (IsTag(head, at, "fmt ") && size >= 16 && body + 16 <= head.size()) {
            format = Format{static_cast<uint16_t>(Le(head, body, 2)), static_cast<uint16_t>(Le(head, body + 2, 2)),
                            static_cast<uint32_t>(Le(head, body + 4, 4)), static_cast<uint16_t>(Le(head, body + 12, 2)),
                            static_cast<uint16_t>(Le(head, body + 14, 2))};
            if (const std::string problem = FormatProblem(*format); !problem.empty()) {
                why = problem;
                return std::nullopt;
            }
        }
        if (rf64 && IsTag(head, at, "ds64") && size >= 16 && body + 16 <= head.size())
            ds64DataBytes = Le(head, body + 8, 8);
        // The 64-bit sum cannot wrap, since `size` comes from 32 bits. An odd size of 17 advances
        // by 18, and even an empty chunk moves past its own head, so the loop ends.
        const uint64_t next = body + size + (size & 1);
        if (next > head.size())
            break;
        at = static_cast<size_t>(next);
    }
    why = format ? "its samples do not start within its first " + std::to_string(kWavHeadBytes / 1024) + " KiB"
                 : "it has no format chunk";
    return std::nullopt;
}

}  // namespace lyr::preview

#pragma once
// The simulated device's recording store: what its list shows and the 4096-byte
// blocks it sends for each recording. Blocks are made when asked for, so a large
// recording costs no memory. Not thread-safe; its owner serialises all calls.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SyntheticSignal.h"

namespace lyr::sim {

using Block = std::array<uint8_t, kBlockBytes>;

inline constexpr uint32_t kUnitsPerBlock = 16;  // 256-byte units
inline constexpr int kPictureRows = 480;
inline constexpr int kPictureColumns = 800;

// Fills `out` with block `index` of a recording.
using BlockSource = std::function<void(uint32_t index, std::span<uint8_t, kBlockBytes> out)>;

// The pixel bytes of picture column `column`, top to bottom.
using PictureSource = std::function<void(int column, std::span<uint8_t, kPictureRows> rows)>;

struct Recording {
    std::string entry;  // the list line, Windows-1252, at most 27 characters
    uint8_t flags = 0;  // the file header's flags byte
    uint32_t units = 0;
    BlockSource source;

    uint32_t blockCount() const { return (units + kUnitsPerBlock - 1) / kUnitsPerBlock; }
    Block block(uint32_t index) const;
};

// A list line: number, kind, time and frequency in the device's fixed fields, e.g.
// "0001 B3 12:00    7,100,000" (kind at characters 6-7, frequency from 16 on).
std::string ListEntryLine(int number, std::string_view kind, std::string_view time, uint64_t frequencyHz);

// Compressed samples of `signal` in `blocks` blocks; the flags give the rate (bits
// 6-7), the sub-block layout (bits 2, 0) and bit 5 when there is no WAV header.
Recording SampleRecording(std::string entry, Signal signal, uint8_t flags, uint32_t blocks);

// A word file (flags 0xE0): the text stored with each word's bytes reversed, blank
// after its end.
Recording TextRecording(std::string entry, std::string_view text);

// A screen picture (flags 0x20 with the layout bits of `flags`), eight columns a block.
Recording PictureRecording(std::string entry, uint8_t flags, int columns, PictureSource picture);

// Colour bars with a diagonal, the picture used when nobody supplies one.
void DefaultPicture(int column, std::span<uint8_t, kPictureRows> rows);

struct RecordingsOptions {
    PictureSource picture;      // empty: DefaultPicture
    bool includeLarge = false;  // add a 64 MiB sample recording at the end
};

// Sample recordings at every rate and block layout, one without a WAV header, a
// text and a picture; and, if asked for, the large one.
std::vector<Recording> StandardRecordings(const RecordingsOptions& options = {});

// `mebibytes` MiB of two-tone samples at 327680 samples/s (64 MiB: the large one).
Recording LargeRecording(uint32_t mebibytes = 64);

}  // namespace lyr::sim

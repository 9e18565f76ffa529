#pragma once
// What a download makes of a data block besides decoded samples: the word file's
// byte order and the columns of a picture. Plain C++; nothing is read beyond the
// block's 4096 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recorder/RecordingFlags.h"

namespace lyr::recorder {

using Block = std::array<uint8_t, kBlockBytes>;

// Word files (kind 0xE0): every 32-bit word with its four bytes in reverse order.
Block ReversedWords(std::span<const uint8_t, kBlockBytes> block);

inline constexpr int kPictureRows = 480;
inline constexpr int kColumnsPerBlock = 8;
// The picture's frame: block column j of a block that starts at PictureColumn goes to
// x = PictureColumn + j + kPictureBorder, its row 0 to y = kPictureBorder.
inline constexpr int kPictureBorder = 5;

using PictureColumnBytes = std::array<uint8_t, kPictureRows>;
using PictureColumns = std::array<PictureColumnBytes, kColumnsPerBlock>;

// Where column j starts in a block: 480 bytes per column, plus 32 bytes after every
// column when bit 2 is set, or 128 bytes after the fourth column when only bit 0 is.
size_t PictureColumnOffset(RecordingFlags flags, int column);

// The eight columns of a picture block, each top to bottom. The device stores every
// four rows in reverse, so row i of a column is its byte i XOR 3.
PictureColumns BlockPictureColumns(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags);

}  // namespace lyr::recorder

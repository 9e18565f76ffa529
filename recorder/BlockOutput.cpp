/*
 * Undoes the device's byte order within 32-bit words, for whole blocks and for picture columns.
 * BlockPictureColumns takes each column's start from PictureColumnOffset, then reorders its bytes.
 */
#include "recorder/BlockOutput.h"

namespace lyr::recorder {

namespace {
constexpr size_t kColumnGapSixteen = 32;  // after every column with bit 2
constexpr size_t kHalfGapTwo = 128;       // after the fourth column with bit 0
}  // namespace

Block ReversedWords(std::span<const uint8_t, kBlockBytes> block)
{
    Block reversed{};
    // XOR 3 mirrors the index within its word: 0 reads 3, 1 reads 2, 4 reads 7.
    for (size_t at = 0; at < kBlockBytes; ++at)
        reversed[at] = block[at ^ 3];
    return reversed;
}

size_t PictureColumnOffset(RecordingFlags flags, int column)
{
    const auto index = static_cast<size_t>(column);
    size_t offset = index * kPictureRows;
    // Bit 2 wins when both are set. The last column then ends at 7 * 512 + 480 = 4064, still
    // inside the block.
    if (flags.sixteenSubBlocks())
        offset += index * kColumnGapSixteen;
    else if (flags.twoSubBlocks() && column >= kColumnsPerBlock / 2)
        offset += kHalfGapTwo;
    return offset;
}

PictureColumns BlockPictureColumns(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags)
{
    PictureColumns columns{};
    for (int j = 0; j < kColumnsPerBlock; ++j) {
        const auto column = block.subspan(PictureColumnOffset(flags, j), kPictureRows);
        for (size_t row = 0; row < kPictureRows; ++row)
            columns[static_cast<size_t>(j)][row] = column[row ^ 3];
    }
    return columns;
}

}  // namespace lyr::recorder

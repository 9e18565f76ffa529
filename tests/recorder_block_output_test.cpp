/*
 * Fixes two byte orders a 4096-byte recorder block can need: words of four bytes reversed for word
 * files, and picture blocks split into eight columns read top to bottom. The picture test builds a
 * block from a layout, fills all the rest with a marker byte, and has BlockPictureColumns recover
 * every pixel. Both ways use the same Pixel function, so a wrong start, order or gap shows as a
 * wrong value.
 */
#include "recorder/BlockOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyr::recorder {
namespace {

TEST(BlockOutput, WordFileBytesAreReversedPerWord)
{
    Block block{};
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i % 251);
    block[0] = 0x11;
    block[1] = 0x22;
    block[2] = 0x33;
    block[3] = 0x44;
    const Block reversed = ReversedWords(block);
    EXPECT_EQ((std::vector<uint8_t>(reversed.begin(), reversed.begin() + 8)),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 7, 6, 5, 4}));
    EXPECT_EQ(reversed[4095], block[4092]);
    // Reversing twice must give the block back, which also covers the words not checked above.
    EXPECT_EQ(ReversedWords(reversed), block);
}

constexpr uint8_t kUnused = 0xFF;

uint8_t Pixel(int column, int row)
{
    // Neighbouring columns differ by 31 at the same row: Pixel(0, 0) is 0, Pixel(1, 0) is 31.
    return static_cast<uint8_t>((column * 31 + row) % 250);  // never kUnused
}

struct PictureLayout {
    std::string name;
    uint8_t flags;
    std::array<size_t, kColumnsPerBlock> columnStarts;
};

void PrintTo(const PictureLayout& layout, std::ostream* out)
{
    *out << layout.name;
}

// A block as the device lays it out: each column's rows with every group of four in
// reverse order, and every byte outside the columns unused.
Block DeviceBlock(const PictureLayout& layout)
{
    Block block;
    block.fill(kUnused);
    for (int column = 0; column < kColumnsPerBlock; ++column) {
        for (int row = 0; row < kPictureRows; ++row)
            block[layout.columnStarts[static_cast<size_t>(column)] + static_cast<size_t>(row ^ 3)] = Pixel(column, row);
    }
    return block;
}

class PictureBlock : public ::testing::TestWithParam<PictureLayout> {};

TEST_P(PictureBlock, GivesEightColumnsTopToBottom)
{
    const PictureColumns columns = BlockPictureColumns(DeviceBlock(GetParam()), RecordingFlags{GetParam().flags});
    for (int column = 0; column < kColumnsPerBlock; ++column) {
        for (int row = 0; row < kPictureRows; ++row)
            ASSERT_EQ(columns[static_cast<size_t>(column)][static_cast<size_t>(row)], Pixel(column, row))
                << "column " << column << ", row " << row;
    }
}

// The starts are 512 apart with a gap after every column, else 480. With flags 0x21 the fifth
// starts at 2048 instead of 1920. Flags 0x25 set both layout bits and expect the layout of 0x24.
INSTANTIATE_TEST_SUITE_P(
    BlockOutput, PictureBlock,
    ::testing::Values(
        PictureLayout{"GapAfterEveryColumn", 0x24, {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}},
        PictureLayout{"GapAfterTheFourthColumn", 0x21, {0, 480, 960, 1440, 2048, 2528, 3008, 3488}},
        PictureLayout{"NoGaps", 0x20, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
        PictureLayout{"BitTwoBeforeBitZero", 0x25, {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lyr::recorder

// The memory grid's state: selection, write-back of name and number edits when a cell
// is left, typing limits, decoded rows, and what a mirroring table is told.
#include "memory/MemoryGrid.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <tuple>
#include <vector>

#include "tests/support/QtPrinters.h"
#include "tests/support/SlotRecordBuilder.h"

namespace lyr::memory {
namespace {

using test::SlotRecordBuilder;
using Change = std::tuple<int, int, QString>;  // column, row, text

class MemoryGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&grid, &MemoryGrid::cellTextChanged,
                         [this](int col, int row, const QString& text) { changes.emplace_back(col, row, text); });
    }

    // Puts a record into the image and its row into the grid, as a device read does.
    void showRecord(int slot, const SlotRecordBuilder& record)
    {
        std::vector<uint8_t> bytes(image.bytes().begin(), image.bytes().end());
        std::ranges::copy(record.bytes(), bytes.begin() + static_cast<long>(SlotOffset(slot)));
        image.assign(bytes);
        grid.showSlot(slot);
        changes.clear();
    }
    std::string nameField(int slot) const
    {
        const auto field = image.slot(slot).subspan(kNameOffset, kNameBytes);
        return {field.begin(), field.end()};
    }

    MemoryImage image;
    MemoryGrid grid{image, QLocale(QLocale::German, QLocale::Germany)};
    std::vector<Change> changes;
};

TEST_F(MemoryGridTest, OnlyNameAndNumberColumnsAreEditable)
{
    for (int col = 0; col < kGridColumns; ++col) {
        const bool editable = grid.SG_SpeicherSelectCell(col, 4);
        EXPECT_EQ(editable, col == 1 || col == 11) << col;
        EXPECT_EQ(grid.LastCol(), col);
        EXPECT_EQ(grid.LastRow(), 4);
    }
}

TEST_F(MemoryGridTest, LeavingANameCellStoresItPaddedAndShowsThePadding)
{
    showRecord(5, SlotRecordBuilder().name("DCF77").byte(35, 0x77));
    grid.SG_SpeicherSelectCell(1, 5);
    grid.SG_SpeicherSelectCell(1, 6);  // leaving row 5 without typing

    EXPECT_EQ(nameField(5), "DCF77            ");
    EXPECT_EQ(image.bytes()[1042], 'D');  // 4 * 256 + 18
    EXPECT_EQ(image.slot(5)[35], 0x77);
    EXPECT_EQ(grid.cell(1, 5), QStringLiteral("DCF77            "));
    EXPECT_EQ(changes, (std::vector<Change>{{1, 5, QStringLiteral("DCF77            ")}}));
}

TEST_F(MemoryGridTest, EditReachesTheImageOnlyWhenTheCellIsLeft)
{
    grid.SG_SpeicherSelectCell(1, 2);
    grid.setTypedText(1, 2, QStringLiteral("Ham 20m"));
    EXPECT_EQ(nameField(2), std::string(kNameBytes, '\0'));

    grid.SG_SpeicherExit();  // focus to a button: stored, the cell stays the last one
    EXPECT_EQ(nameField(2), "Ham 20m          ");
    EXPECT_EQ(grid.LastCol(), 1);
    EXPECT_EQ(grid.LastRow(), 2);

    grid.setTypedText(1, 2, QStringLiteral("Ham 17m"));
    grid.SG_SpeicherSelectCell(3, 2);
    EXPECT_EQ(nameField(2), "Ham 17m          ");
}

TEST_F(MemoryGridTest, EmptyCellKeepsTheRecord)
{
    showRecord(3, SlotRecordBuilder().name("WWV").byte(kNumberOffset, 0x35));
    grid.SG_SpeicherSelectCell(1, 3);
    grid.setTypedText(1, 3, QString());
    grid.SG_SpeicherSelectCell(11, 3);
    grid.setTypedText(11, 3, QString());
    grid.SG_SpeicherSelectCell(2, 3);

    EXPECT_EQ(nameField(3), std::string("WWV") + std::string(14, '\0'));
    EXPECT_EQ(image.slot(3)[kNumberOffset], 0x35);
    EXPECT_EQ(grid.cell(1, 3), QString());
    EXPECT_EQ(grid.cell(11, 3), QString());
}

TEST_F(MemoryGridTest, NumberCellStoresC0PlusItsDigit)
{
    showRecord(8, SlotRecordBuilder().byte(kNumberOffset, 0x0F));
    grid.SG_SpeicherSelectCell(11, 8);
    grid.setTypedText(11, 8, QStringLiteral("7"));
    grid.SG_SpeicherSelectCell(1, 9);

    EXPECT_EQ(image.slot(8)[kNumberOffset], 0xC7);
    EXPECT_EQ(grid.cell(11, 8), QStringLiteral("7"));
    EXPECT_TRUE(changes.empty());  // the number cell keeps the text as typed
}

// Only the first character counts, so leaving a cell that shows the record's own 12
// would store 1: a number the user did not type is left alone.
TEST_F(MemoryGridTest, LeavingAnUntouchedTwoDigitNumberKeepsTheRecord)
{
    showRecord(9, SlotRecordBuilder().byte(kNumberOffset, 0x3C));
    ASSERT_EQ(grid.cell(11, 9), QStringLiteral("12"));
    grid.SG_SpeicherSelectCell(11, 9);
    grid.SG_SpeicherSelectCell(1, 10);

    EXPECT_EQ(image.slot(9)[kNumberOffset], 0x3C);
}

TEST_F(MemoryGridTest, TypingLimits)
{
    struct Case {
        int col;
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {1, QStringLiteral("Twenty characters!!!"), QStringLiteral("Twenty characters")},
        {1, QStringLiteral("Exactly seventeen"), QStringLiteral("Exactly seventeen")},
        {1, QString::fromUtf16(u"Sixteen chars + \U0001F4FB!"), QString::fromUtf16(u"Sixteen chars + \U0001F4FB")},
        {11, QStringLiteral("7"), QStringLiteral("7")},
        {11, QStringLiteral("12"), QString()},
        {11, QStringLiteral("x"), QString()},
        {11, QString::fromUtf16(u"\u0667"), QString()},  // a digit, but not 0 to 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        changes.clear();
        grid.setTypedText(c.col, 10, c.typed);
        EXPECT_EQ(grid.cell(c.col, 10), c.kept);
        const std::vector<Change> told = c.kept == c.typed ? std::vector<Change>{}
                                                            : std::vector<Change>{{c.col, 10, c.kept}};
        EXPECT_EQ(changes, told);
    }
}

TEST_F(MemoryGridTest, TypingOutsideEditableSlotCellsIsIgnored)
{
    for (const auto& [col, row] : {std::pair{2, 1}, {10, 1}, {0, 1}, {1, 0}, {1, 64}, {12, 1}}) {
        grid.setTypedText(col, row, QStringLiteral("9"));
        EXPECT_EQ(grid.cell(col, row), QString()) << col << "," << row;
    }
    grid.SG_SpeicherSelectCell(1, 0);  // row 0 is never a slot
    grid.SG_SpeicherSelectCell(1, 1);
    EXPECT_TRUE(std::ranges::all_of(image.bytes(), [](uint8_t b) { return b == 0; }));
}

TEST_F(MemoryGridTest, DecodedRowReplacesEveryCellAndTellsTheMirror)
{
    showRecord(4, SlotRecordBuilder().name("Ham 80m").byte(kModeOffset, 3).byte(kBandAOffset, 2));
    EXPECT_EQ(grid.cell(3, 4), QStringLiteral("USB"));

    // Values beyond their tables empty the cells instead of keeping the old texts.
    std::vector<uint8_t> bytes(image.bytes().begin(), image.bytes().end());
    bytes[SlotOffset(4) + kModeOffset] = 6;
    bytes[SlotOffset(4) + kBandAOffset] = 8;
    image.assign(bytes);
    grid.showSlot(4);
    EXPECT_EQ(grid.cell(3, 4), QString());
    EXPECT_EQ(grid.cell(9, 4), QString());
    EXPECT_EQ(changes, (std::vector<Change>{{3, 4, QString()}, {9, 4, QString()}}));

    grid.showSlot(0);
    grid.showSlot(64);
    for (int col = 0; col < kGridColumns; ++col)
        EXPECT_EQ(grid.cell(col, 0), QString());
}

}  // namespace
}  // namespace lyr::memory

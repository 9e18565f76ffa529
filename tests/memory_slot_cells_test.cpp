// The eleven texts of a memory-slot row, decoded from the record alone.
#include "memory/SlotCells.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "tests/support/QtPrinters.h"
#include "tests/support/SlotRecordBuilder.h"

namespace lyr::memory {
namespace {

using test::SlotRecordBuilder;

// Separators come from the locale, so the expected texts name one instead of using the machine's.
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Some callers keep the cells after their temporary builder is gone, so the texts must not refer
// back to the record.
SlotCells Decode(const SlotRecordBuilder& record, const QLocale& locale = kGerman)
{
    return DecodeSlotRecord(record.view(), locale);
}

TEST(SlotCells, WholeRowInColumnOrder)
{
    const SlotRecordBuilder record = SlotRecordBuilder(0xA5)
                                         .name("Ham 40m CW")
                                         .byte(kNumberOffset, 0xC3)
                                         .byte(kBandBOffset, 4)
                                         .byte(kBandAOffset, 3)
                                         .byte(kOhmOffset, 0)
                                         .byte(kDbOffset, 1)
                                         .byte(kKhzOffset, 0)
                                         .byte(kModeOffset, 5)
                                         .frequency(70'300'000)
                                         .signedNumber(-1500)
                                         .unsignedNumber(500);
    const SlotCells cells = Decode(record);
    // 70,300,000 tenths are 7.030.000,0, one character short of twelve, hence the leading 0. Of
    // 0xC3 only the low half, 3, is shown. The builder sets band B before band A, but the row has
    // A first: 3 gives 7,0M and 4 gives 7,2M.
    const QStringList expected = {"Ham 40m CW", "07.030.000,0", "CW", "500", "  -1.500", "75 kHz",
                                  "50 Ohm", "20 dB", "7,0M", "7,2M", "3"};
    EXPECT_EQ(QStringList(cells.texts.begin(), cells.texts.end()), expected);
}

TEST(SlotCells, FrequencyPaddedToTwelveWithTheSignInFront)
{
    // A second locale with the separators swapped, to show which of them follow the locale and
    // which are fixed.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        int32_t tenths;
        // A reference, so both locales have to outlive the table; copying is not needed.
        const QLocale& locale;
        const char* text;
    };
    // A short number is filled up with the front part of 00.000.000,0. For 12345 the text 1.234,5
    // has seven characters, so the first five, 00.00, go before it and give 00.001.234,5. A minus
    // sign is put before the finished text and not counted. INT32_MIN matters because its positive
    // value does not fit 32 bits.
    const Case cases[] = {
        {0, kGerman, "00.000.000,0"},
        {12345, kGerman, "00.001.234,5"},
        {1234567, kGerman, "00.123.456,7"},
        {1000000000, kGerman, "100.000.000,0"},  // longer than 12: nothing inserted
        {-5, kGerman, "-00.000.000,5"},
        {-12345, kGerman, "-00.001.234,5"},
        {INT32_MAX, kGerman, "214.748.364,7"},
        {INT32_MIN, kGerman, "-214.748.364,8"},
        {12345, english, "00.001,234.5"},  // the inserted separator is always "."
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tenths);
        // Checked twice: the function alone, then the same number stored in a record and decoded,
        // which also covers the field's offset and byte order.
        EXPECT_EQ(FrequencyText(c.tenths, c.locale), QString::fromLatin1(c.text));
        EXPECT_EQ(Decode(SlotRecordBuilder().frequency(c.tenths), c.locale).at(column::Frequency),
                  QString::fromLatin1(c.text));
    }
}

TEST(SlotCells, NameEndsAtZeroOrAfterSeventeenBytes)
{
    // Byte 35 follows the name field directly; it must never show.
    const SlotRecordBuilder full = SlotRecordBuilder().name("Shannon VOLMET HF").byte(35, 'X');
    EXPECT_EQ(Decode(full).at(column::Name), QStringLiteral("Shannon VOLMET HF"));

    // A zero in the first byte ends the name at once, whatever follows it.
    EXPECT_EQ(Decode(SlotRecordBuilder(0x41).byte(kNameOffset, 0)).at(column::Name), QString());
    // The explicit length 5 keeps the zero and the letters behind it in the view; built from a
    // plain literal it would end at AB and test nothing.
    EXPECT_EQ(Decode(SlotRecordBuilder().name(std::string_view("AB\0CD", 5))).at(column::Name), QStringLiteral("AB"));
    // One byte per character as in Windows-1252: 0x80 is the euro sign there, but a control
    // character in Latin-1.
    EXPECT_EQ(Decode(SlotRecordBuilder().name("\x80 H\xF6rfunk")).at(column::Name), QStringLiteral(u"€ Hörfunk"));
}

TEST(SlotCells, TableValuesAndEmptyCellsBeyondTheTables)
{
    struct Case {
        size_t offset;
        int col;
        uint8_t value;
        const char* text;
    };
    // Takes the last value each table knows and one just beyond it: mode 5 is CW and 6 is empty,
    // band A 7 is AUS and 8 is empty. High values such as 255 must give an empty cell too, not
    // read past the table.
    const Case cases[] = {
        {kModeOffset, column::Mode, 0, "Auto"},     {kModeOffset, column::Mode, 3, "USB"},
        {kModeOffset, column::Mode, 5, "CW"},       {kModeOffset, column::Mode, 6, ""},
        {kModeOffset, column::Mode, 255, ""},       {kBandAOffset, column::BandA, 1, "1,8M"},
        {kBandAOffset, column::BandA, 7, "AUS"},    {kBandAOffset, column::BandA, 8, ""},
        {kBandBOffset, column::BandB, 1, "170k"},   {kBandBOffset, column::BandB, 6, "54M"},
        {kBandBOffset, column::BandB, 7, "AUS"},    {kBandBOffset, column::BandB, 200, ""},
    };
    for (const Case& c : cases) {
        // The cast prints the byte as a number; a uint8_t would go into the stream as a character.
        SCOPED_TRACE(testing::Message() << "column " << c.col << " value " << int(c.value));
        EXPECT_EQ(Decode(SlotRecordBuilder().byte(c.offset, c.value)).at(c.col), QString::fromLatin1(c.text));
    }
}

TEST(SlotCells, SwitchTextsWithTheirBlanks)
{
    const SlotCells clear = Decode(SlotRecordBuilder());
    EXPECT_EQ(clear.at(column::Khz), QStringLiteral("75 kHz"));
    EXPECT_EQ(clear.at(column::Ohm), QStringLiteral("50 Ohm"));
    EXPECT_EQ(clear.at(column::Db), QStringLiteral(" 0 dB"));

    // Three different values that are not zero: any of them counts as set, not just 1 or a certain
    // bit. Setting the byte picks the smaller figure for kHz and Ohm but the larger one for dB.
    const SlotCells set = Decode(SlotRecordBuilder().byte(kKhzOffset, 0x80).byte(kOhmOffset, 1).byte(kDbOffset, 0xFF));
    EXPECT_EQ(set.at(column::Khz), QStringLiteral(" 1 kHz"));
    EXPECT_EQ(set.at(column::Ohm), QStringLiteral(" 0 Ohm"));
    EXPECT_EQ(set.at(column::Db), QStringLiteral("20 dB"));
}

TEST(SlotCells, NumbersGroupedWithSignAndBlanks)
{
    struct Case {
        int16_t value;
        const char* text;
    };
    // The blanks depend on the sign: two before a minus or a zero, one before a plus. Zero gets no
    // sign.
    const Case signedCases[] = {{-1, "  -1"}, {0, "  0"}, {1, " +1"}, {1500, " +1.500"},
                                {-1500, "  -1.500"}, {INT16_MIN, "  -32.768"}};
    for (const Case& c : signedCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Decode(SlotRecordBuilder().signedNumber(c.value)).at(column::SignedNumber), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(Decode(SlotRecordBuilder().unsignedNumber(2400)).at(column::UnsignedNumber), QStringLiteral("2.400"));
    // The largest value shows that the field is read as unsigned; taken as signed, the same two
    // bytes would be -1.
    EXPECT_EQ(Decode(SlotRecordBuilder().unsignedNumber(65535)).at(column::UnsignedNumber), QStringLiteral("65.535"));
    // The C locale leaves groups out by default; the grid groups all the same.
    EXPECT_EQ(Decode(SlotRecordBuilder().unsignedNumber(2400), QLocale::c()).at(column::UnsignedNumber),
              QStringLiteral("2,400"));
}

TEST(SlotCells, NumberIsTheLowNibbleOfByteOne)
{
    // 0xC7 & 0x0F is 7; the upper half of the byte never shows.
    EXPECT_EQ(Decode(SlotRecordBuilder().byte(kNumberOffset, 0xC7)).at(column::Number), QStringLiteral("7"));
    // The low half goes up to 15, so the number is decimal and can have two digits.
    EXPECT_EQ(Decode(SlotRecordBuilder().byte(kNumberOffset, 0x3F)).at(column::Number), QStringLiteral("15"));
    // A low half of zero is shown as 0 and not as an empty cell.
    EXPECT_EQ(Decode(SlotRecordBuilder().byte(kNumberOffset, 0xF0)).at(column::Number), QStringLiteral("0"));
}

}  // namespace
}  // namespace lyr::memory

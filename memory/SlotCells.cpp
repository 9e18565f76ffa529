/*
 * Turns one raw slot record into the eleven texts of its grid row. DecodeSlotRecord takes the
 * fields through the SlotRecord accessors or by offset, then formats numbers with the locale,
 * looks up modes and bands in tables and picks one of two texts for the switches. Nothing is kept
 * between calls.
 */
#include "memory/SlotCells.h"

#include <cstdlib>
#include <string_view>

#include "link/Ansi.h"

namespace lyr::memory {

namespace {

// The record stores an index into these tables, so the order of the entries is part of the format.
constexpr std::array<std::string_view, 6> kModeTexts = {"Auto", "DSB", "LSB", "USB", "SSB", "CW"};
constexpr std::array<std::string_view, 8> kBandATexts = {"Auto", "1,8M", "3,5M", "7,0M",
                                                         "10M",  "14M",  "50M",  "AUS"};
constexpr std::array<std::string_view, 8> kBandBTexts = {"Auto", "170k", "2,0M", "3,8M",
                                                         "7,2M", "11M",  "54M",  "AUS"};

// Eight digits, two separators, the decimal mark and one decimal, as in "00.000.000,5".
constexpr qsizetype kFrequencyWidth = 12;

// A value beyond its table shows an empty cell rather than the previous record's text.
template <size_t N>
QString TableText(const std::array<std::string_view, N>& table, uint8_t index)
{
    if (index >= table.size())
        return {};
    const std::string_view text = table[index];
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString SwitchText(uint8_t value, const char* whenSet, const char* whenClear)
{
    // Any nonzero byte counts as set, not just 1.
    return QString::fromLatin1(value != 0 ? whenSet : whenClear);
}

// The column texts group thousands even where the caller's locale would omit it.
QLocale Grouping(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

QString SignedNumberText(int16_t value, const QLocale& locale)
{
    // A plus sign is added only above zero: 5 gives " +5", 0 gives "  0", and -5 gives "  -5" with
    // the locale's own minus.
    return (value > 0 ? QStringLiteral(" +") : QStringLiteral("  ")) + locale.toString(value);
}

}  // namespace

QString FrequencyText(int32_t tenths, const QLocale& locale)
{
    const QLocale grouped = Grouping(locale);
    // Widened to 64 bits first, because the magnitude of the lowest 32-bit value does not fit in
    // 32 bits.
    const qint64 magnitude = std::llabs(static_cast<qint64>(tenths));
    QString text = grouped.toString(static_cast<double>(magnitude) / 10.0, 'f', 1);
    // Lengths 5 and 9 mean that a group of three digits has just been completed. With a decimal
    // comma, 5 tenths start as "0,5", grow to "000,5", take a point, reach "000.000,5", take
    // another and end as "00.000.000,5". Longer texts stay as they are.
    while (text.size() < kFrequencyWidth)
        text.prepend(text.size() == 5 || text.size() == 9 ? u'.' : u'0');
    // Added after the padding, so the sign makes the text longer than 12 characters instead of
    // landing among the zeros.
    if (tenths < 0)
        text.prepend(grouped.negativeSign());
    return text;
}

SlotCells DecodeSlotRecord(RecordView record, const QLocale& locale)
{
    const QLocale grouped = Grouping(locale);
    SlotCells cells;
    cells.at(column::Name) = QString::fromStdU16String(FromAnsi(NameBytes(record)));
    cells.at(column::Frequency) = FrequencyText(Frequency(record), grouped);
    cells.at(column::Mode) = TableText(kModeTexts, record[kModeOffset]);
    cells.at(column::UnsignedNumber) = grouped.toString(UnsignedNumber(record));
    cells.at(column::SignedNumber) = SignedNumberText(SignedNumber(record), grouped);
    cells.at(column::Khz) = SwitchText(record[kKhzOffset], " 1 kHz", "75 kHz");
    cells.at(column::Ohm) = SwitchText(record[kOhmOffset], " 0 Ohm", "50 Ohm");
    cells.at(column::Db) = SwitchText(record[kDbOffset], "20 dB", " 0 dB");
    cells.at(column::BandA) = TableText(kBandATexts, record[kBandAOffset]);
    cells.at(column::BandB) = TableText(kBandBTexts, record[kBandBOffset]);
    cells.at(column::Number) = QString::number(Number(record));
    return cells;
}

}  // namespace lyr::memory

#pragma once
// The texts a memory-slot record shows in its grid row: columns 1 to 11, decoded from
// the record alone. Numbers follow the locale passed in (grouping always on).

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

#include "memory/SlotRecord.h"

namespace lyr::memory {

// Grid columns of a slot row; column 0 and row 0 stay empty.
namespace column {
inline constexpr int Name = 1;
inline constexpr int Frequency = 2;
inline constexpr int Mode = 3;
inline constexpr int UnsignedNumber = 4;
inline constexpr int SignedNumber = 5;
inline constexpr int Khz = 6;
inline constexpr int Ohm = 7;
inline constexpr int Db = 8;
inline constexpr int BandA = 9;
inline constexpr int BandB = 10;
inline constexpr int Number = 11;
inline constexpr int First = Name;
inline constexpr int Last = Number;
}  // namespace column

struct SlotCells {
    std::array<QString, column::Last> texts;  // texts[c - 1] is column c

    const QString& at(int col) const { return texts.at(static_cast<size_t>(col - 1)); }
    QString& at(int col) { return texts.at(static_cast<size_t>(col - 1)); }
};

SlotCells DecodeSlotRecord(RecordView record, const QLocale& locale);

// Tenths shown with one decimal, zero-padded with "." inserted to 12 characters; a
// negative value puts its sign in front of the padded digits ("-00.000.000,5").
QString FrequencyText(int32_t tenths, const QLocale& locale);

}  // namespace lyr::memory

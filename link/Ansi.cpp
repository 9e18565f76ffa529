/*
 * Converts between UTF-16 and single-byte Windows-1252 text through one 256-entry table built at
 * compile time. FromAnsi looks each byte up, so a byte always decodes to exactly one unit. ToAnsi
 * searches the same table, but only where the code page departs from Latin-1. Bytes survive a
 * round trip, while characters outside the code page become question marks.
 */
#include "link/Ansi.h"

#include <array>
#include <cstdint>

namespace lyr {
namespace {

// Only 0x80..0x9F differ from Latin-1; undefined bytes keep their own value.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> MakeByteTable()
{
    std::array<char16_t, 256> table{};
    for (size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<char16_t>(byte);
    for (size_t i = 0; i < kHighControlRange.size(); ++i)
        table[0x80 + i] = kHighControlRange[i];
    return table;
}

constexpr std::array<char16_t, 256> kByteToUtf16 = MakeByteTable();

constexpr char kReplacement = '?';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char EncodeUnit(char16_t unit)
{
    // Below 0x80 and from 0xA0 to 0xFF the code page equals Latin-1.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    // Undefined bytes are found here too: U+0081 gives 0x81. U+0080 has no entry, as byte 0x80
    // means U+20AC, so it is replaced.
    for (size_t byte = 0x80; byte < 0xA0; ++byte) {
        if (kByteToUtf16[byte] == unit)
            return static_cast<char>(byte);
    }
    return kReplacement;
}

}  // namespace

std::string ToAnsi(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Without the skip a pair would give two question marks. An unpaired surrogate still gives
        // one.
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;  // the pair is one character outside the code page
        bytes.push_back(EncodeUnit(unit));
    }
    return bytes;
}

std::u16string FromAnsi(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    // Where char is signed, bytes from 0x80 up are negative and would index outside the table
    // without the cast.
    for (const char byte : bytes)
        text.push_back(kByteToUtf16[static_cast<uint8_t>(byte)]);
    return text;
}

}  // namespace lyr

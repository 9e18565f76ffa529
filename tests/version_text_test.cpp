#include "link/VersionText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lyr {
namespace {

struct VersionWordsCase {
    const char* name;
    uint32_t firstWord;
    uint32_t secondWord;
    std::string text;
};

// A failing case is named, not dumped as the bytes of the struct.
void PrintTo(const VersionWordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class VersionTextFromWords : public ::testing::TestWithParam<VersionWordsCase> {};

TEST_P(VersionTextFromWords, BuildsTheShownText)
{
    EXPECT_EQ(BuildVersionText(GetParam().firstWord, GetParam().secondWord), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Words, VersionTextFromWords,
    ::testing::Values(
        VersionWordsCase{"Typical", 0x0312, 0x000A0001, "LAN V03; LYR0001 V00A"},
        VersionWordsCase{"AllZero", 0x0000, 0x00000000, "LAN V00; LYR0000 V000"},
        // Only bits 8-15 of the first word count; the device value keeps four digits.
        VersionWordsCase{"OnlyTheLanByteOfTheFirstWord", 0xABCDEF12, 0x0FFFBEEF, "LAN VEF; LYRBEEF VFFF"},
        VersionWordsCase{"HexDigitsInEveryPart", 0x0A12, 0x00B50071, "LAN V0A; LYR0071 V0B5"},
        // 4096 and above need a fourth digit.
        VersionWordsCase{"FourDigitVersion", 0x0312, 0x10000001, "LAN V03; LYR0001 V1000"},
        VersionWordsCase{"LargestPositiveVersion", 0x0312, 0x7FFF0001, "LAN V03; LYR0001 V7FFF"},
        // Bit 31 set: the sign-extended 32-bit value, eight digits.
        VersionWordsCase{"MinusOneSignExtended", 0x0312, 0xFFFF0001, "LAN V03; LYR0001 VFFFFFFFF"},
        VersionWordsCase{"SmallestNegativeSignExtended", 0x0312, 0x80000001, "LAN V03; LYR0001 VFFFF8000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyr

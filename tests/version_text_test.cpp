#include "link/VersionText.h"

#include <gtest/gtest.h>

#include <string>

namespace lyr {
namespace {

struct VersionWordsCase {
    uint32_t firstWord;
    uint32_t secondWord;
    std::string text;
};

class VersionTextFromWords : public ::testing::TestWithParam<VersionWordsCase> {};

TEST_P(VersionTextFromWords, BuildsTheShownText)
{
    EXPECT_EQ(BuildVersionText(GetParam().firstWord, GetParam().secondWord), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Words, VersionTextFromWords,
    ::testing::Values(
        VersionWordsCase{0x0312, 0x000A0001, "LAN V03; LYR0001 V00A"},
        VersionWordsCase{0x0000, 0x00000000, "LAN V00; LYR0000 V000"},
        // Only bits 8-15 of the first word count; the device value keeps four digits.
        VersionWordsCase{0xABCDEF12, 0x0FFFBEEF, "LAN VEF; LYRBEEF VFFF"},
        VersionWordsCase{0x0A12, 0x00B50071, "LAN V0A; LYR0071 V0B5"},
        // 4096 and above need a fourth digit.
        VersionWordsCase{0x0312, 0x10000001, "LAN V03; LYR0001 V1000"},
        VersionWordsCase{0x0312, 0x7FFF0001, "LAN V03; LYR0001 V7FFF"},
        // Bit 31 set: the sign-extended 32-bit value, eight digits.
        VersionWordsCase{0x0312, 0xFFFF0001, "LAN V03; LYR0001 VFFFFFFFF"},
        VersionWordsCase{0x0312, 0x80000001, "LAN V03; LYR0001 VFFFF8000"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace lyr

/*
 * Checks the rules that read meaning from short texts: the file dialog's settings, a file's
 * extension, the version digits in a file name and in the device's version text, and the questions
 * these versions lead to. Tables of cases run through the function under test. The two version
 * readers share VersionCase and ExpectVersion, so a row states either a number or a piece of the
 * error message.
 */
#include "firmware/FirmwareNames.h"

#include <gtest/gtest.h>

#include <string>

namespace lyr {
namespace {

using Kind = FirmwareKind;

TEST(FirmwareDialog, SettingsPerKind)
{
    struct Case {
        Kind kind;
        std::string defaultExtension;
        std::string filter;
    };
    // The mixed-case spellings such as "*.Qfw" belong to the dialog only; ExtensionAccepted
    // refuses ".Qfw" as a file's real extension.
    const Case cases[] = {
        {Kind::None, "*.QFW", "Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN"},
        {Kind::Application, "*.Qfw", "Portable Software *.Qfw|*.Qfw"},
        {Kind::LanDriver, "*.Bin", "LAN Driver *.Bin|*.Bin"},
        {Kind::Module, "*.Bin", "VTX/MUQ Firmware *.Bin|*.Bin"},
    };
    for (const Case& c : cases) {
        const DialogSettings settings = DialogSettingsFor(c.kind);
        EXPECT_EQ(settings.defaultExtension, c.defaultExtension);
        EXPECT_EQ(settings.filter, c.filter);
    }
}

TEST(FirmwareExtension, TakenFromTheLastDot)
{
    EXPECT_EQ(ExtensionOf("LYR71A09.QFW"), ".QFW");
    // Two dots: the result is ".bin", not ".2.bin".
    EXPECT_EQ(ExtensionOf("v1.2.bin"), ".bin");
    // A final dot is an extension of its own, distinct from the empty result for a name without a
    // dot.
    EXPECT_EQ(ExtensionOf("trailing."), ".");
    EXPECT_EQ(ExtensionOf("NOEXT"), "");
    EXPECT_EQ(ExtensionOf(""), "");
    // The only dot belongs to the folder, so it must not produce ".d/NOEXT".
    EXPECT_EQ(ExtensionOf("fw.d/NOEXT"), "");
}

TEST(FirmwareExtension, OnlyAllUpperOrAllLowerCasePasses)
{
    struct Case {
        Kind kind;
        std::string_view extension;
        bool accepted;
    };
    // The extension includes its dot, so a bare "QFW" fails, and Kind::None accepts neither
    // spelling.
    const Case cases[] = {
        {Kind::Application, ".QFW", true}, {Kind::Application, ".qfw", true},
        {Kind::Application, ".Qfw", false}, {Kind::Application, ".BIN", false},
        {Kind::Application, "QFW", false},
        {Kind::LanDriver, ".BIN", true}, {Kind::LanDriver, ".bin", true},
        {Kind::LanDriver, ".Bin", false}, {Kind::LanDriver, ".QFW", false},
        {Kind::Module, ".BIN", true}, {Kind::Module, ".bin", true},
        {Kind::Module, ".bIN", false}, {Kind::Module, "", false},
        {Kind::None, ".QFW", false}, {Kind::None, ".BIN", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtensionAccepted(c.kind, c.extension), c.accepted)
            << static_cast<int>(c.kind) << " " << c.extension;
    }
}

TEST(FirmwareExtension, RefusalTextNamesTheKindsExtension)
{
    // The texts are compared exactly, including the two spaces after "No".
    EXPECT_EQ(WrongExtensionText(Kind::Application), "No  *.QFW File!");
    EXPECT_EQ(WrongExtensionText(Kind::LanDriver), "No  *.BIN File!");
    EXPECT_EQ(WrongExtensionText(Kind::Module), "No  *.BIN File!");
}

// An empty errorPart marks a row that must succeed; otherwise version is ignored and its 0 is only
// a filler.
struct VersionCase {
    std::string input;
    int version;                 // when errorPart is empty
    std::string_view errorPart;  // a piece the error message must contain
};

void ExpectVersion(const VersionResult& result, const VersionCase& c)
{
    // The error text is streamed into the failure output, so an unexpected refusal shows its
    // reason.
    if (c.errorPart.empty()) {
        EXPECT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.version, c.version);
    } else {
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    }
}

class FileVersion : public ::testing::TestWithParam<VersionCase> {};

// Positions count from 1: in "LYR71APP09.QFW" they hold '0' and '9', giving 9. Codes 58 to 127 in
// the tens place count as 0, so "A7" gives 7, but the units place must be a digit.
TEST_P(FileVersion, ReadFromCharactersNineAndTen)
{
    ExpectVersion(FileVersionFromName(GetParam().input), GetParam());
}

// The literals with \x escapes are split because a following hex digit such as 5 would otherwise
// join the escape. "LYR71APP0.QFW" fails at character 10, which is the dot.
INSTANTIATE_TEST_SUITE_P(
    Names, FileVersion,
    ::testing::Values(VersionCase{"LYR71APP09.QFW", 9, {}},
                      VersionCase{"LYR71APP42", 42, {}},  // exactly ten characters
                      VersionCase{"LYR71APPA7.QFW", 7, {}},
                      VersionCase{"LYR71APP:3.QFW", 3, {}},  // 58, first code counted as 0
                      VersionCase{"LYR71APP\x7F" "5.QFW", 5, {}},  // 127, last one
                      VersionCase{"LYR71APP9", 0, "fewer than 10"},
                      VersionCase{"", 0, "fewer than 10"},
                      VersionCase{"LYR71APP/5.QFW", 0, "character 9 "},  // 47
                      VersionCase{"LYR71APP 5.QFW", 0, "character 9 "},
                      VersionCase{"LYR71APP\x80" "5.QFW", 0, "character 9 "},
                      VersionCase{"LYR71APP\xE4" "5.QFW", 0, "character 9 "},
                      VersionCase{"LYR71APP1A.QFW", 0, "character 10 "},
                      VersionCase{"LYR71APPA:.QFW", 0, "character 10 "},
                      VersionCase{"LYR71APP0.QFW", 0, "character 10 "}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

class InstalledVersion : public ::testing::TestWithParam<VersionCase> {};

// Character 19 is not counted: "V1F0" gives 0, not 100. The text must be exactly 21 characters
// long, and the error for another length states that length.
TEST_P(InstalledVersion, ReadFromCharactersTwentyAndTwentyOne)
{
    ExpectVersion(InstalledVersionFromText(GetParam().input), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InstalledVersion,
    ::testing::Values(VersionCase{"LAN V03; LYR0001 V012", 12, {}},
                      VersionCase{"LAN V03; LYR0001 V099", 99, {}},
                      VersionCase{"LAN V03; LYR0001 V0B5", 5, {}},
                      VersionCase{"LAN V03; LYR0001 V1F0", 0, {}},
                      VersionCase{"LAN V03; LYR0001 V0AF", 0, "character 21 "},
                      VersionCase{"LAN V03; LYR0001 V0 5", 0, "character 20 "},
                      VersionCase{"", 0, "0 characters"},
                      VersionCase{"LAN V03; LYR0001 V01", 0, "20 characters"},
                      VersionCase{"LAN V03; LYR0001 V1000", 0, "22 characters"},
                      VersionCase{"LAN V03; LYR0001 VFFFFFFFF", 0, "26 characters"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(LanDriver, NewFromDigitThreeOnward)
{
    // Only the second digit after "LAN V" decides, which is why "V12" is not new. Letters A and F
    // rank above 3, and a text too short to hold the digit counts as not new.
    EXPECT_FALSE(LanDriverIsNew("LAN V02; LYR0001 V009"));
    EXPECT_FALSE(LanDriverIsNew("LAN V12; LYR0001 V009"));
    EXPECT_TRUE(LanDriverIsNew("LAN V03; LYR0001 V009"));
    EXPECT_TRUE(LanDriverIsNew("LAN V09; LYR0001 V009"));
    EXPECT_TRUE(LanDriverIsNew("LAN V0A; LYR0001 V009"));
    EXPECT_TRUE(LanDriverIsNew("LAN V0F; LYR0001 V009"));
    EXPECT_FALSE(LanDriverIsNew("LAN V"));
}

TEST(CompatibilityQuestions, AskedInOrderForEachSituation)
{
    using Questions = std::vector<std::string_view>;
    const std::string_view older = text::OlderFirmwareQuestion;
    const std::string_view needsFirmware = text::NeedsNewerFirmwareQuestion;
    const std::string_view needsLan = text::NeedsNewerLanDriverQuestion;
    struct Case {
        int fileVersion;
        int installedVersion;
        bool lanNew;
        Questions expected;
    };
    // A file older than the installed version raises the first question. Then versions up to 8
    // clash with a new LAN driver, and versions from 9 with an old one. For 8 over 12 with a new
    // driver, both older and needsFirmware follow, in that order.
    const Case cases[] = {
        {9, 9, false, {needsLan}},
        {9, 0, true, {}},
        {8, 8, true, {needsFirmware}},
        {8, 8, false, {}},
        {8, 12, true, {older, needsFirmware}},
        {12, 13, false, {older, needsLan}},
        {12, 13, true, {older}},
        {0, 1, false, {older}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompatibilityQuestions(c.fileVersion, c.installedVersion, c.lanNew), c.expected)
            << c.fileVersion << " " << c.installedVersion << " " << c.lanNew;
    }
}

}  // namespace
}  // namespace lyr

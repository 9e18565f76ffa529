/*
 * Checks how one recorder list entry is turned from its fixed-size byte field into text, and how
 * that text then yields a kind code, a frequency field and a caption. The decoding tests build raw
 * fields with Field, while the parsing tests start from ready-made strings, so a failure points to
 * one of the two stages. No device or session takes part.
 */
#include "recorder/ListEntry.h"

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <string>

namespace lyr::recorder {
namespace {

// The array starts zeroed, so input shorter than the field ends in NUL padding; longer input is
// cut at kEntryTextBytes.
std::array<uint8_t, kEntryTextBytes> Field(std::string_view bytes)
{
    std::array<uint8_t, kEntryTextBytes> field{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), field.size()), field.begin());
    return field;
}

TEST(ListEntry, TextEndsAtItsNul)
{
    std::string bytes = "0001 B3 12:00    7,100,000";
    // Appended separately because a std::string built from a literal would stop at an embedded NUL
    // and lose the X behind it.
    bytes += '\0';
    bytes += "X";
    EXPECT_EQ(EntryText(Field(bytes)), QStringLiteral("0001 B3 12:00    7,100,000"));
}

TEST(ListEntry, TextWithoutNulFillsTheField)
{
    const std::string bytes(kEntryTextBytes, 'Z');
    EXPECT_EQ(EntryText(Field(bytes)), QString(kEntryTextBytes, u'Z'));
}

TEST(ListEntry, TextIsWindows1252)
{
    // 0x80 and 0x9F are printable in Windows-1252 but control characters in Latin-1, so these two
    // bytes tell the encodings apart; 0xE4 is ä in both.
    EXPECT_EQ(EntryText(Field("0001 T \x80\xE4\x9F")), QString::fromUtf8("0001 T €äŸ"));
}

// Leading field, blank, kind, eight uninterpreted characters, frequency field.
QString Entry(const QString& leading, const QString& kind, const QString& frequency)
{
    // With "0001" and "B2" the frequency field starts after 4 + 1 + 2 + 8 = 15 characters, with
    // "00012" after 16.
    return leading + u' ' + kind + QStringLiteral(" 12:00  ") + frequency;
}

struct KindCase {
    std::string name;
    QString entry;
    QString kind;
    QString frequency;
};

void PrintTo(const KindCase& kindCase, std::ostream* out)
{
    *out << kindCase.name;
}

class Kind : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kind, SitsAfterTheLeadingField)
{
    EXPECT_EQ(KindCode(GetParam().entry), GetParam().kind);
    EXPECT_EQ(FrequencyField(GetParam().entry), GetParam().frequency);
}

// "00001 T" has seven characters, enough for a kind at 6-7, but its blank at 6 moves the kind to
// 7-8, so the result is empty and not " T".
INSTANTIATE_TEST_SUITE_P(
    ListEntry, Kind,
    ::testing::Values(
        // Four characters and a blank: the kind is characters 6-7.
        KindCase{"FourLeading", Entry("0001", "B2", "  7,100,000"), "B2", "  7,100,000"},
        KindCase{"FourLeadingKindWithBlank", Entry("0001", "A ", "145,500,000"), "A ", "145,500,000"},
        // Five characters and a blank at 6: the kind is characters 7-8.
        KindCase{"FiveLeading", Entry("00012", "S ", "  7,100,000"), "S ", "  7,100,000"},
        KindCase{"FiveLeadingText", Entry("12345", "T ", "   440"), "T ", "   440"},
        KindCase{"EndsAfterTheKind", "0001 B1", "B1", ""},
        KindCase{"EmptyIsUnknown", "", "", ""},
        KindCase{"TooShortForTheKind", "0001 B", "", ""},
        KindCase{"BlankAtSixButTooShort", "00001 T", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(ListEntry, CaptionFollowsTheKindsFirstCharacter)
{
    const std::pair<QString, QString> cases[] = {
        {"0001 S  12:00", "Decompress to BMP"},
        {"00001 SX 12:00", "Decompress to BMP"},
        {"0001 T  12:00", "Save to TXT"},
        {"0001 B3 12:00    7,100,000", "Decompress to WAV"},
        {"0001 A  12:00    7,100,000", "Decompress to WAV"},
        {"0001 QQ 12:00", "Decompress to WAV"},
        {"0001", "Decompress to WAV"},  // too short: unknown kind
        {"S", "Decompress to WAV"},
    };
    for (const auto& [entry, caption] : cases)
        EXPECT_EQ(DecoCaption(entry), std::optional<QString>(caption)) << entry.toStdString();
    // A null string has no caption at all, unlike a short entry such as "S", which falls back to
    // WAV.
    EXPECT_EQ(DecoCaption(QString()), std::nullopt);
}

}  // namespace
}  // namespace lyr::recorder

#include "link/Ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <string>

namespace lyr {
namespace {

struct CodePageCase {
    std::u16string text;
    std::string bytes;
};

class AnsiRoundTrip : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(AnsiRoundTrip, EncodesAndDecodesBothWays)
{
    EXPECT_EQ(ToAnsi(GetParam().text), GetParam().bytes);
    EXPECT_EQ(FromAnsi(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, AnsiRoundTrip,
    ::testing::Values(CodePageCase{u"LYR71A07.QFW", "LYR71A07.QFW"},
                      CodePageCase{u"\u00E4\u00D6\u00DF", "\xE4\xD6\xDF"},  // äÖß
                      CodePageCase{u"\u20AC", "\x80"},                      // €
                      CodePageCase{u"\"\u201C\u201D\u201E", "\"\x93\x94\x84"},
                      CodePageCase{u"\u0160\u0178\u017E", "\x8A\x9F\x9E"},  // Š Ÿ ž
                      CodePageCase{u"\u0081\u008D\u008F\u0090\u009D",
                                   "\x81\x8D\x8F\x90\x9D"},  // undefined bytes
                      CodePageCase{std::u16string(1, u'\0') + u"\u00FF",
                                   std::string(1, '\0') + "\xFF"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Ansi, EveryByteSurvivesTheRoundTrip)
{
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes.push_back(static_cast<char>(byte));
    const std::u16string text = FromAnsi(allBytes);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(ToAnsi(text), allBytes);
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToAnsi(u"A\u0100B"), "A?B");        // Ā
    EXPECT_EQ(ToAnsi(u"\u0080\u009F"), "??");      // C1 controls whose bytes mean € and Ÿ
    EXPECT_EQ(ToAnsi(u"\u4E2D"), "?");
    EXPECT_EQ(ToAnsi(u"x\U0001F600y"), "x?y");     // one character, two UTF-16 units
    EXPECT_EQ(ToAnsi(std::u16string{u'a', char16_t(0xD800), u'b'}), "a?b");
    EXPECT_EQ(ToAnsi(std::u16string{char16_t(0xDC00)}), "?");
}

// Qt's Windows-1252 codec as an independent check of the table: the same character
// for every byte, and the same byte back for each of those 256 characters. It cannot
// stand in for the table: for a character outside the code page its encoder writes
// 0x1A (SUB) instead of '?', and it drops invisible ones (joiners, direction marks)
// without a byte, which would shift the fixed fields that names are written into.
TEST(Ansi, AgreesWithQtsCodecOnEveryByteAndItsCharacter)
{
    QStringDecoder decoder("Windows-1252");
    QStringEncoder encoder("Windows-1252");
    if (!decoder.isValid() || !encoder.isValid())
        GTEST_SKIP() << "this Qt build has no Windows-1252 codec";
    for (int byte = 0; byte < 256; ++byte) {
        const std::string bytes(1, static_cast<char>(byte));
        const QString character = decoder.decode(QByteArray::fromStdString(bytes));
        EXPECT_EQ(FromAnsi(bytes), character.toStdU16String()) << "byte " << byte;
        EXPECT_EQ(ToAnsi(character.toStdU16String()), QByteArray(encoder.encode(character)).toStdString()) << "byte " << byte;
    }
}

}  // namespace
}  // namespace lyr

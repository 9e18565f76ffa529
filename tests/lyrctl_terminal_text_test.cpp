// Device and file text as lyrctl prints it: every character that could end a line,
// forge a tab-separated field or drive the terminal comes out as a visible escape.
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/QtPrinters.h"

namespace lyr::cli {
namespace {

using namespace std::literals;

// The length is passed explicitly, so a leading or embedded NUL reaches TerminalText instead of
// ending the string early.
QString Text(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct Case {
    std::u16string_view text;
    std::u16string_view printed;
};

TEST(TerminalText, EscapesEveryControlAndNothingElse)
{
    const Case cases[] = {
        {u"0001 B3 12:00  145,500,000"sv, u"0001 B3 12:00  145,500,000"sv},
        {u""sv, u""sv},
        {u"a\nb"sv, u"a\\nb"sv},
        {u"a\tb\rc"sv, u"a\\tb\\rc"sv},
        {u"back\\slash"sv, u"back\\\\slash"sv},
        {u"\x1b]0;title\x07\x1b[2J"sv, u"\\x1b]0;title\\x07\\x1b[2J"sv},
        {u"\x00\x01\x1f\x7f"sv, u"\\x00\\x01\\x1f\\x7f"sv},
        {u"C1 \x85 \x9b, undefined in 1252: \x81\x9d"sv, u"C1 \\x85 \\x9b, undefined in 1252: \\x81\\x9d"sv},
        {u"\u202eevil\u2028\u2029"sv, u"\\u202eevil\\u2028\\u2029"sv},
        {u"Gr\u00fc\u00dfe \u20ac \u00a0 \U0001F4E1"sv, u"Gr\u00fc\u00dfe \u20ac \u00a0 \U0001F4E1"sv},
        {u"\U000E0001tag"sv, u"\\U000e0001tag"sv},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalText(Text(c.text)), Text(c.printed)) << Text(c.printed).toStdString();
}

TEST(TerminalText, LoneSurrogatesAreEscapedAPairIsKept)
{
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDCE1));
    // A high surrogate followed by an ordinary letter has no partner, so it alone is escaped and
    // the x stays.
    EXPECT_EQ(TerminalText(QString(high) + u'x'), QStringLiteral("\\ud83dx"));
    EXPECT_EQ(TerminalText(QString(low)), QStringLiteral("\\udce1"));
    // Together the same two units encode U+1F4E1, which is printable and passes unchanged.
    EXPECT_EQ(TerminalText(QString(high) + low), QString(high) + low);
}

}  // namespace
}  // namespace lyr::cli

/*
 * Walks UTF-16 text one code point at a time and copies it, replacing invisible control characters
 * with printable escapes. The backslash is escaped too, so a literal \n in the text stays distinct
 * from an escaped newline.
 */
#include "cli/TerminalText.h"

namespace lyr::cli {

namespace {

// Surrogates that reach this test are lone ones, since the caller has already joined valid pairs.
bool IsInvisibleControl(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

void AppendEscape(QString& out, char32_t codePoint)
{
    switch (codePoint) {
    case u'\n': out += u"\\n"; return;
    case u'\t': out += u"\\t"; return;
    case u'\r': out += u"\\r"; return;
    case u'\\': out += u"\\\\"; return;
    default: break;
    }
    const auto value = static_cast<uint>(codePoint);
    if (value < 0x100)
        out += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    else if (value < 0x10000)
        out += QStringLiteral("\\u%1").arg(value, 4, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\U%1").arg(value, 8, 16, QLatin1Char('0'));
}

}  // namespace

QString TerminalText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // A surrogate pair is one character; a lone surrogate is escaped on its own.
        const bool pair = unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(unit, text[i + 1]) : unit.unicode();
        if (codePoint == u'\\' || IsInvisibleControl(codePoint))
            AppendEscape(out, codePoint);
        else
            out += text.mid(i, pair ? 2 : 1);
        // Steps over the low half, which was handled with the high one.
        if (pair)
            ++i;
    }
    return out;
}

}  // namespace lyr::cli

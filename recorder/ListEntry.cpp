/*
 * Cuts the fixed fields out of a list entry's text. KindStart decides where the kind begins, and
 * KindCode and FrequencyField both count from it, so the two shift together.
 */
#include "recorder/ListEntry.h"

#include <algorithm>
#include <string_view>

#include "link/Ansi.h"

namespace lyr::recorder {

namespace {
constexpr qsizetype kKindLength = 2;
constexpr qsizetype kFrequencyAfterKind = 10;  // k+11 counted from 1 is k+10 counted from 0
}  // namespace

QString EntryText(std::span<const uint8_t, kEntryTextBytes> field)
{
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(field.data()),
                                 static_cast<size_t>(end - field.begin()));
    return QString::fromStdU16String(FromAnsi(bytes));
}

qsizetype KindStart(const QString& entry)
{
    // The size test comes first because at(5) needs at least six characters; a shorter entry gets
    // 5.
    return entry.size() > 5 && entry.at(5) == u' ' ? 6 : 5;
}

QString KindCode(const QString& entry)
{
    const qsizetype start = KindStart(entry);
    if (entry.size() < start + kKindLength)
        return {};
    return entry.mid(start, kKindLength);
}

QString FrequencyField(const QString& entry)
{
    // The field starts at index 16 after a blank, else at 15; mid() past the end gives an empty
    // string.
    return entry.mid(KindStart(entry) + kFrequencyAfterKind);
}

std::optional<QString> DecoCaption(const QString& entry)
{
    if (entry.isEmpty())
        return std::nullopt;
    // A short entry without a kind matches neither letter and gets the WAV caption.
    const QString kind = KindCode(entry);
    if (kind.startsWith(u'S'))
        return QStringLiteral("Decompress to BMP");
    if (kind.startsWith(u'T'))
        return QStringLiteral("Save to TXT");
    return QStringLiteral("Decompress to WAV");
}

}  // namespace lyr::recorder

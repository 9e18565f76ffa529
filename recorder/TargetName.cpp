/*
 * Builds the local path of a download from the folder, the list row and the entry's text.
 * TargetName() is the way in: it picks the bare stem or the full name, and the full name puts
 * frequency digits and extension behind that same stem.
 */
#include "recorder/TargetName.h"

#include <QDir>

#include "recorder/ListEntry.h"

namespace lyr::recorder {

namespace {
bool IsAsciiDigit(QChar c)
{
    // Compared by range because QChar::isDigit() also accepts the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

QString WithSeparator(const QString& folder)
{
    // Qt paths may end in '/' even where the platform's own separator is another character, so
    // either one counts as present.
    const QChar separator = QDir::separator();
    if (folder.endsWith(separator) || folder.endsWith(u'/'))
        return folder;
    return folder + separator;
}
}  // namespace

QString RatePrefix(const QString& kindCode)
{
    // Kind codes are two characters wide; the blank in "A " is part of the code.
    if (kindCode == u"B3")
        return QStringLiteral("327680Spls_");
    if (kindCode == u"B2")
        return QStringLiteral("163840Spls_");
    if (kindCode == u"B1")
        return QStringLiteral("81920Spls_");
    if (kindCode == u"A ")
        return QStringLiteral("40960Spls_");
    return {};
}

QString FrequencyDigits(const QString& entry)
{
    QString digits;
    for (const QChar c : FrequencyField(entry)) {
        if (IsAsciiDigit(c))
            digits.append(c);
    }
    return digits;
}

QString TargetExtension(const QString& kindCode, bool decode, bool sigmf)
{
    // The order matters: a raw copy is .HEX whatever its kind, and text stays .TXT even when SigMF
    // is asked for.
    if (!decode)
        return QStringLiteral(".HEX");
    if (kindCode == u"T ")
        return QStringLiteral(".TXT");
    return sigmf ? QStringLiteral(".sigmf-data") : QStringLiteral(".WAV");
}

bool DrawsInsteadOfSaving(const QString& kindCode, bool decode)
{
    return decode && kindCode == u"S ";
}

QString TargetNameStem(const QString& folder, int row, const QString& entry)
{
    return WithSeparator(folder) + QStringLiteral("File") + QString::number(row + 1) + u'_' +
           RatePrefix(KindCode(entry));
}

QString FullTargetName(const QString& folder, int row, const QString& entry, bool decode, bool sigmf)
{
    // Row 2 with kind "B1" and the digits 7100000 gives "File3_81920Spls_7100000Hz.WAV" when
    // decoded.
    return TargetNameStem(folder, row, entry) + FrequencyDigits(entry) + QStringLiteral("Hz") +
           TargetExtension(KindCode(entry), decode, sigmf);
}

QString TargetName(const QString& folder, int row, const QString& entry, bool decode, bool sigmf)
{
    if (DrawsInsteadOfSaving(KindCode(entry), decode))
        return TargetNameStem(folder, row, entry);
    return FullTargetName(folder, row, entry, decode, sigmf);
}

}  // namespace lyr::recorder

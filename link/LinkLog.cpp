/*
 * Defines the link's log category, formats bytes as hex and sets the level through Qt's filter
 * rules.
 */
#include "link/LinkLog.h"

namespace lyr {

Q_LOGGING_CATEGORY(lcLink, "lyr.link", QtInfoMsg)

QString HexDump(std::span<const uint8_t> bytes, size_t limit)
{
    const size_t shown = std::min(bytes.size(), limit);
    QString text = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(shown)).toHex(' '));
    // The count is the full size: 100 bytes at limit 64 end in "... (100 bytes)".
    if (shown < bytes.size())
        text += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return text;
}

void SetLinkLogLevel(LinkLogLevel level)
{
    switch (level) {
    case LinkLogLevel::Off: QLoggingCategory::setFilterRules(QStringLiteral("lyr.link*=false")); break;
    // This replaces any earlier rules, so info lines return to the category's default, on.
    case LinkLogLevel::Events: QLoggingCategory::setFilterRules(QStringLiteral("lyr.link.debug=false")); break;
    case LinkLogLevel::Dumps: QLoggingCategory::setFilterRules(QStringLiteral("lyr.link*=true")); break;
    }
}

}  // namespace lyr

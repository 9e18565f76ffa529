#pragma once
// The link's log, category "lyr.link": one line per connect, disconnect, error and
// bad length at info level, and a hex dump of every command sent and every frame
// received at debug level (off unless asked for, e.g. with
// QT_LOGGING_RULES="lyr.link.debug=true" or lyrctl --verbose).

#include <QLoggingCategory>
#include <QString>
#include <cstdint>
#include <span>

namespace lyr {

Q_DECLARE_LOGGING_CATEGORY(lcLink)

// "0d 02 05 ..." with at most `limit` bytes shown and the rest counted.
QString HexDump(std::span<const uint8_t> bytes, size_t limit = 64);

// How much of the link log is written (to stderr by Qt's message handler).
enum class LinkLogLevel { Off, Events, Dumps };
void SetLinkLogLevel(LinkLogLevel level);

}  // namespace lyr

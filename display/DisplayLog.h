#pragma once
// The log of the display copy, category "lyr.display": what each operation does at info
// level, details at debug level. lyrctl -v and -vv turn it on (link/LogVerbosity.h);
// the window follows QT_LOGGING_RULES. Device and file texts are logged as QStrings,
// which QDebug quotes and escapes.

#include <QLoggingCategory>

namespace lyr {

Q_DECLARE_LOGGING_CATEGORY(lcDisplay)

}  // namespace lyr

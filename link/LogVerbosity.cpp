/*
 * Maps each verbosity to one Qt rule set, which replaces the rules set before.
 */
#include "link/LogVerbosity.h"

#include <QLoggingCategory>

namespace lyr {

void SetLogVerbosity(LogVerbosity verbosity)
{
    switch (verbosity) {
    case LogVerbosity::Quiet: QLoggingCategory::setFilterRules(QStringLiteral("lyr.*=false")); break;
    case LogVerbosity::Info:
        // Later rules win, so the debug line must come second.
        QLoggingCategory::setFilterRules(QStringLiteral("lyr.*=true\nlyr.*.debug=false"));
        break;
    case LogVerbosity::Debug: QLoggingCategory::setFilterRules(QStringLiteral("lyr.*=true")); break;
    }
}

}  // namespace lyr

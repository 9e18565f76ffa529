/*
 * Cuts the leading call name off a failure text and words the rest for display, with set phrases
 * for time-outs and empty text.
 */
#include "link/LinkDownReason.h"

#include <QLocale>

#include "link/Timing.h"

namespace lyr {

namespace {

QString NoAnswerWithin(int designedMs)
{
    // The C locale keeps the decimal point whatever the user's locale: 1500 gives "1.5".
    return QStringLiteral("no answer within %1 s").arg(QLocale::c().toString(designedMs / 1000.0));
}

}  // namespace

QString LinkDownReason(const QString& failure)
{
    // The system's text follows the call that failed ("connect: ", "recv: ").
    const qsizetype colon = failure.indexOf(QLatin1String(": "));
    QString reason = (colon >= 0 ? failure.mid(colon + 2) : failure).trimmed();
    const QString lower = reason.toLower();
    // The call name is gone from reason, so failure tells which limit applied.
    if (lower.contains(QLatin1String("timed out")))
        return NoAnswerWithin(failure.startsWith(QLatin1String("connect")) ? timing::ConnectTimeoutMs
                                                                            : timing::ReadTimeoutMs);
    if (reason.isEmpty())
        return QStringLiteral("no connection");
    reason[0] = reason[0].toLower();
    return reason;
}

}  // namespace lyr

#include "link/OperationLog.h"

#include <QDebug>

namespace lyr {

// Fixed texts go in as char pointers, which QDebug writes as they are; QStrings are
// written quoted and escaped.
OperationLog::OperationLog(const QLoggingCategory& category, const char* name) : category_(category), name_(name)
{
    qCInfo(category_) << name_ << "started";
}

OperationLog::~OperationLog()
{
    if (!ended_)
        qCInfo(category_) << name_ << "dropped before its end";
}

Outcome OperationLog::end(Outcome outcome)
{
    ended_ = true;
    qCInfo(category_).nospace() << name_ << " ended: " << (outcome.success() ? "succeeded" : "failed") << ", "
                                << outcome.text << ", reply code " << outcome.replyCode;
    return outcome;
}

Outcome OperationLog::refused()
{
    ended_ = true;
    qCInfo(category_) << name_ << "refused: another operation runs";
    return Outcome::refused();
}

}  // namespace lyr

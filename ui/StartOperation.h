#pragma once
// Starts a device operation from a click: the handler returns at once and the event
// loop runs the operation. Its outcome goes to `done` once it has ended, if
// `context` still exists then. An exception that escapes the operation is logged and
// shown as an error, as the program's last resort.

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <utility>

#include "link/DetachedTask.h"
#include "link/Outcome.h"

namespace lyr {

// `showFailure` gets the text of an exception that escaped the operation.
template <class Result>
void StartOperation(QObject* context, QCoro::Task<Result> task, std::function<void(const Result&)> done,
                    std::function<void(const QString&)> showFailure)
{
    StartDetached<Result>(std::move(task), context, std::move(done), std::move(showFailure));
}

}  // namespace lyr

namespace lyr {

class Session;

// The usual case: the operation's end text is shown as its outcome says.
void StartAndShow(QObject* context, Session& session, QCoro::Task<Outcome> task);

}  // namespace lyr

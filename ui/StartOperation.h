#pragma once
// Starts a device operation from a click: the handler returns at once and the event
// loop runs the operation. Its outcome goes to `done` once it has ended, if
// `context` still exists then. An exception that escapes the operation is shown as
// an error, as the program's last resort.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <utility>

#include "link/Outcome.h"

namespace lyr {

namespace detail {
template <class Result>
QCoro::Task<> RunStarted(QPointer<QObject> context, QCoro::Task<Result> task,
                         std::function<void(const Result&)> done, std::function<void(const QString&)> failed)
{
    try {
        const Result result = co_await std::move(task);
        if (context && done)
            done(result);
    } catch (const std::exception& e) {
        if (context && failed)
            failed(QString::fromLocal8Bit(e.what()));
    }
}
}  // namespace detail

// `showFailure` gets the text of an exception that escaped the operation.
template <class Result>
void StartOperation(QObject* context, QCoro::Task<Result> task, std::function<void(const Result&)> done,
                    std::function<void(const QString&)> showFailure)
{
    // The returned task is left to run on its own; it cleans up when it ends.
    detail::RunStarted<Result>(context, std::move(task), std::move(done), std::move(showFailure));
}

}  // namespace lyr

namespace lyr {

class Session;

// The usual case: the operation's end text is shown as its outcome says.
void StartAndShow(QObject* context, Session& session, QCoro::Task<Outcome> task);

}  // namespace lyr

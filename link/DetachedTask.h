#pragma once
// The one way to leave a task running on its own, with nobody awaiting it.
//
// A task that nobody awaits keeps an escaping exception in its frame, and the frame
// goes away with it unseen. StartDetached runs the task to its end on the event loop
// instead, hands its result to `done`, and logs every exception that escapes it
// (warning, category "lyr.link") before passing its text to `failed`. The callbacks
// run only while `context` still exists: they usually touch the object that started
// the task, which may be gone by the time the task ends.
//
//     StartDetached(list.load(), this, [this](const Outcome& outcome) { show(outcome); });
//     StartDetached(refresh(), this);  // a QCoro::Task<>: `done`, if any, takes nothing

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "link/LinkLog.h"

namespace lyr {

namespace detail {

inline QString DetachedExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

// Logs the exception and hands its text on; a handler that throws in turn is logged
// too, since nothing is left above it to catch it.
inline void ReportDetachedFailure(std::exception_ptr error, const QPointer<QObject>& context,
                                  const std::function<void(const QString&)>& failed)
{
    const QString text = DetachedExceptionText(error);
    qCWarning(lcLink) << "a task nobody awaited ended with an exception:" << text;
    if (!context || !failed)
        return;
    try {
        failed(text);
    } catch (...) {
        qCWarning(lcLink) << "the failure handler of that task threw too:"
                          << DetachedExceptionText(std::current_exception());
    }
}

template <class T>
QCoro::Task<> RunDetached(QCoro::Task<T> task, QPointer<QObject> context, std::function<void(const T&)> done,
                          std::function<void(const QString&)> failed)
{
    std::exception_ptr error;
    try {
        const T result = co_await std::move(task);
        if (context && done)
            done(result);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        ReportDetachedFailure(error, context, failed);
}

inline QCoro::Task<> RunDetached(QCoro::Task<> task, QPointer<QObject> context, std::function<void()> done,
                                 std::function<void(const QString&)> failed)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
        if (context && done)
            done();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        ReportDetachedFailure(error, context, failed);
}

}  // namespace detail

// `done` gets the task's result. T is taken from the task alone, so lambdas fit.
template <class T>
void StartDetached(QCoro::Task<T> task, QObject* context, std::type_identity_t<std::function<void(const T&)>> done = {},
                   std::function<void(const QString&)> failed = {})
{
    // The runner is the one task in the program that nobody awaits: it ends by
    // itself, and its frame is freed then.
    detail::RunDetached<T>(std::move(task), context, std::move(done), std::move(failed));
}

inline void StartDetached(QCoro::Task<> task, QObject* context, std::function<void()> done = {},
                          std::function<void(const QString&)> failed = {})
{
    detail::RunDetached(std::move(task), context, std::move(done), std::move(failed));
}

}  // namespace lyr

#pragma once
// The log lines every device operation writes at info level in its feature's
// category: "NAME started" when it is made, and at its end, through end() or
// refused(), how it ended with its end text and reply code. An operation that is
// dropped before it ends (its coroutine destroyed while it waited) says so.
//
//     OperationLog log(lcDisplay(), "scan");
//     Operation op(session_, Page::Display);
//     if (!op)
//         co_return log.refused();
//     ...
//     co_return log.end(Outcome{...});
//
// Texts are written quoted, with control characters escaped: end texts may carry
// what the device or a file said.

#include <QLoggingCategory>

#include "link/Outcome.h"

namespace lyr {

class OperationLog {
public:
    OperationLog(const QLoggingCategory& category, const char* name);
    ~OperationLog();
    OperationLog(const OperationLog&) = delete;
    OperationLog& operator=(const OperationLog&) = delete;

    // Logs the end and hands the outcome on.
    Outcome end(Outcome outcome);
    // Another operation holds the device: logged, and Outcome::refused() handed on.
    Outcome refused();

private:
    const QLoggingCategory& category_;
    const char* name_;
    bool ended_ = false;
};

}  // namespace lyr

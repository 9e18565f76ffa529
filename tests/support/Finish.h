#pragma once
// Runs the event loop until an operation (or any task) has ended, and gives its
// result. A task that does not end within the time-out fails the test instead of
// hanging it.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "link/DetachedTask.h"

namespace lyr::test {

template <class T>
T Finish(QCoro::Task<T> task, int timeoutMs = 20000)
{
    // Shared with the runner, which may outlive this call when the task hangs.
    struct State {
        std::optional<T> result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    StartDetached(std::move(task), &state->loop, [state](const T& result) {
        state->result = result;
        state->loop.quit();
    });
    if (!state->result) {
        QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    if (!state->result) {
        ADD_FAILURE() << "the operation did not end within " << timeoutMs << " ms";
        return T{};
    }
    return *state->result;
}

}  // namespace lyr::test

#pragma once
// A click on an operation's button starts the operation and returns at once; this
// clicks and lets the event loop run until the operation has ended.

#include <QAbstractButton>

#include "link/Session.h"
#include "tests/support/EventWait.h"

namespace lyr::test {

inline bool clickAndWait(QAbstractButton* button, const Session& session, int timeoutMs = 10000)
{
    button->click();
    return waitUntil([&] { return !session.operationRunning(); }, timeoutMs);
}

}  // namespace lyr::test

/*
 * Routes an operation's outcome, or the text of an escaped exception, to the session.
 */
#include "ui/StartOperation.h"

#include "link/Session.h"

namespace lyr {

void StartAndShow(QObject* context, Session& session, QCoro::Task<Outcome> task)
{
    // Both callbacks keep this pointer, so the session must outlive them.
    Session* shown = &session;
    StartOperation<Outcome>(
        context, std::move(task), [shown](const Outcome& outcome) { shown->show(outcome); },
        [shown](const QString& text) { shown->error(text); });
}

}  // namespace lyr

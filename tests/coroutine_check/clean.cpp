// check-coroutines: fixture
// Every shape the rule allows, and text that only looks like a forbidden shape.
// Nothing here may be reported.

#include <QCoroTask>

namespace fixture {

struct Outcome {
    bool success = false;
};

QCoro::Task<bool> ask(QString text);
QCoro::Task<Outcome> step(Operation* op);
QCoro::Task<> pause();

// A std::function's signature and a capture by reference are not parameters.
QCoro::Task<> each(std::function<void(const Outcome&)> done, int count = 1 & 3);

QCoro::Task<Outcome> run(Operation* op, QString name)
{
    co_await pause();
    const bool yes = co_await ask(name);
    Outcome outcome = co_await step(op);
    std::optional<Outcome> maybe = co_await step(
        op);
    auto&& [first, second] = co_await pairs();
    const auto shown = co_await op->session().waitUntil([op] { return op->done() && op->ready(); },
                                                      1000);
    if (!yes)
        co_await pause();
    else if (outcome.success)
        co_await pause();
    else {
        co_await pause();
    }
    for (int i = 0; i < 3; ++i)
        co_await pause();
    switch (outcome.replyCode) {
    case Codes::Ack:
        co_await pause();
        break;
    default:
        co_await pause();
    }
    co_await op->waitWhile([&] { return op->ReplyCode == 1'000 && op->TransferActive; });
    co_await std::move(other)[0].task();
    const char* text = "co_return co_await step(op); if (a && co_await b) { x = co_await y; }";
    const char semicolon = ';';
    const QString raw = QStringLiteral(R"(co_await in "quotes" (here) ; })");
    // co_return co_await step(op);  f(co_await x);  pause();
    /* if (co_await ask(name)) { outcome = co_await step(op); } */
    co_return outcome;
}

// A lambda whose body awaits, passed on as an argument, and one awaited on the spot.
void start(Operation* op)
{
    StartDetached(
        [](Operation* op) -> QCoro::Task<bool> {
            const bool yes = co_await ask(QStringLiteral("go?"));
            co_return yes;
        }(op),
        nullptr);
}

// Tasks that are awaited, returned, kept, moved on or passed on are not detached.
QCoro::Task<Outcome> chain(Operation* op)
{
    QCoro::Task<> kept = pause();
    auto later = step(op);
    co_await std::move(kept);
    StartDetached(pause(), nullptr);
    consume(step(op));
    tasks.push_back(pause());
    const Outcome outcome = co_await std::move(later);
    co_return outcome;
}

QCoro::Task<Outcome> forward(Operation* op)
{
    return step(op);
}

}  // namespace fixture

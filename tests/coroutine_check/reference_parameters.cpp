// check-coroutines: fixture
// Coroutines that take a parameter by reference, next to ones that take only values.

#include <QCoroTask>

class Transfer {
public:
    QCoro::Task<Outcome> write(Operation& op, int slot);  // expect: coroutine write takes `Operation& op` by reference
    QCoro::Task<bool> confirm(const QString &text);  // expect: coroutine confirm takes `const QString &text` by reference
    QCoro::Task<> consume(std::vector<int>&& rows);  // expect: coroutine consume takes `std::vector<int>&& rows` by reference
    virtual QCoro::Task<bool> ask(const QString& text) { co_return true; }  // expect: coroutine ask takes `const QString& text` by reference

    // Only values: a pointer, a task, a callback whose signature has references.
    QCoro::Task<Outcome> read(Operation* op, QString name, QCoro::Task<int> task,
                              std::function<void(const Outcome&, int&)> done);
};

QCoro::Task<std::optional<Outcome>> Transfer::prepare(
    const DownloadChoice& choice,  // expect: coroutine Transfer::prepare takes `const DownloadChoice& choice` by reference
    Operation* op,
    const std::map<QString, int>&  // expect: coroutine Transfer::prepare takes `const std::map<QString, int>& names` by reference
        names)
{
    co_return std::nullopt;
}

template <class... Args>
QCoro::Task<> forward(Args&&... args)  // expect: coroutine forward takes `Args&&... args` by reference
{
    co_return;
}

auto trailing(Session& session) -> QCoro::Task<bool>  // expect: coroutine trailing takes `Session& session` by reference
{
    co_return true;
}

void lambdas(Session* session)
{
    // The capture is not a parameter; the parameter is.
    auto wait = [&](Session& s) -> QCoro::Task<bool> {  // expect: coroutine a lambda takes `Session& s` by reference
        co_return true;
    };
    auto fine = [&session](Session* s, int n) mutable -> QCoro::Task<bool> { co_return true; };
    auto plain = [](Session& s) { return s.up(); };
}

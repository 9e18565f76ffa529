// check-coroutines: fixture
// A co_await among a call's arguments.

#include <QCoroTask>

QCoro::Task<int> value();
QCoro::Task<int> other(int first);

QCoro::Task<> calls(Session* session, std::vector<int>* rows)
{
    session->show(co_await value());  // expect: co_await inside a call's arguments
    rows->push_back(co_await value());  // expect: co_await inside a call's arguments
    log(1, 2,
        co_await value());  // expect: co_await inside a call's arguments
    co_await other(co_await value());  // expect: co_await inside a call's arguments
    const int read = (*rows)[co_await value()];  // expect: co_await inside a subscript or capture
    const int twice = co_await value() + 1;  // expect: co_await inside a larger expression
}

// check-coroutines: fixture
// A co_await whose result is assigned to something that already exists.

#include <QCoroTask>

QCoro::Task<int> value();

struct Holder {
    int member = 0;
    QCoro::Task<> fill(State* state);
};

QCoro::Task<> Holder::fill(State* state)
{
    int local = 0;
    local = co_await value();  // expect: co_await assigned to an existing variable or member
    member = co_await value();  // expect: co_await assigned to an existing variable or member
    state->result =
        co_await value();  // expect: co_await assigned to an existing variable or member
    state->rows[2].count += co_await value();  // expect: co_await assigned to an existing variable or member
    Outcome braced{co_await value()};  // expect: co_await inside a braced initialiser
}

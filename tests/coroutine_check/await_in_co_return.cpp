// check-coroutines: fixture
// co_return co_await on a temporary task leaked that task's frame.

#include <QCoroTask>

QCoro::Task<int> value();

QCoro::Task<int> forward()
{
    co_return co_await value();  // expect: co_await inside co_return
}

QCoro::Task<int> forwardChecked()
{
    co_return check(
        co_await value());  // expect: co_await inside a call's arguments
}

QCoro::Task<int> doubled()
{
    co_return 2 * co_await value();  // expect: co_await inside co_return
}

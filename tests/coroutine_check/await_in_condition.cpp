// check-coroutines: fixture
// A co_await in a condition, a short-circuit or a for header.

#include <QCoroTask>

QCoro::Task<bool> ready();
QCoro::Task<int> count();
QCoro::Task<std::vector<int>> items();

QCoro::Task<> conditions(bool first)
{
    if (first && co_await ready())  // expect: co_await inside the condition of if
        co_return;
    if (auto refusal = co_await ready())  // expect: co_await inside the condition of if
        co_return;
    if (!co_await ready()) {  // expect: co_await inside the condition of if
    }
    while (
        co_await ready())  // expect: co_await inside the condition of while
        ;
    switch (co_await count()) {  // expect: co_await inside the condition of switch
    }
    for (int i = 0; i < co_await count(); ++i) {  // expect: co_await inside a for header
    }
    for (int item : co_await items()) {  // expect: co_await inside a for header
    }
    const bool both = first && co_await ready();  // expect: co_await inside a condition (&&, ||, ?:)
    const bool either = co_await ready() || first;  // expect: co_await inside a condition (&&, ||, ?:)
    const int chosen = first ? co_await count() : 0;  // expect: co_await inside a condition (&&, ||, ?:)
    const int sum = 1 + co_await count();  // expect: co_await inside a larger expression
}

// check-coroutines: fixture
// Tasks started and dropped: nobody awaits them, and an exception that escapes them
// goes unseen.

#include <QCoroTask>

class Refresher : public QObject {
public:
    QCoro::Task<> refresh();
    QCoro::Task<bool> ask(QString text);
    void showAll();
};

// `start` is also a plain function elsewhere: its calls are left alone.
QCoro::Task<> start(int which);
void start();

void Refresher::showAll()
{
    refresh();  // expect: the task refresh() starts here and nobody awaits it
    (void)ask(QStringLiteral("again?"));  // expect: the task ask() starts here and nobody awaits it
    if (visible())
        this->refresh();  // expect: the task refresh() starts here and nobody awaits it
    else
        pages_[0]->owner()  // expect: the task ask() starts here and nobody awaits it
            .ask(QStringLiteral("x"));
    start();

    [](Refresher* self) -> QCoro::Task<> {  // expect: this lambda's task starts here and nobody awaits it
        co_await self->refresh();
    }(this);

    auto runner = [](Refresher* self) -> QCoro::Task<> { co_await self->refresh(); };
    runner(this);  // expect: the task runner() starts here and nobody awaits it

    // Used, not dropped.
    auto kept = refresh();
    StartDetached(refresh(), this);
    StartDetached(runner(this), this);
    const bool asked = QCoro::waitFor(ask(QStringLiteral("y")));
    std::exchange(a, b);
}

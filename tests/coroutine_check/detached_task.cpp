// check-coroutines: fixture
// Tasks started and dropped: nobody awaits them, and an exception that escapes them
// goes unseen.

#include <QCoroTask>

class Refresher : public QObject {
public:
    QCoro::Task<> refresh();
    QCoro::Task<bool> ask(QString text);
    QCoro::Task<> clear();
    void showAll();

private:
    Refresher* peer_ = nullptr;
    std::vector<Page*> pages_;
};

struct Page {
    Refresher& owner();
};

// A free task, and one whose name is also a plain function's.
QCoro::Task<> reload(int which);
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
    peer_->clear();  // expect: the task clear() starts here and nobody awaits it
    Refresher::clear();  // expect: the task clear() starts here and nobody awaits it
    reload(2);  // expect: the task reload() starts here and nobody awaits it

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

    // Not tasks: the same names on other types, in other classes, or not known.
    QStringList names;
    names.clear();
    std::vector<int>().clear();
    start();
    unknown()->clear();
}

class Editor : public QLineEdit {
    void reset() { clear(); }
};

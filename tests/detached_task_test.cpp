// Tasks left to run on their own: the result reaches its handler only while the
// starting object exists, every escaping exception is logged and handed on, and the
// task's frame is freed when it ends.
#include <QCoroTask>
#include <QObject>
#include <gtest/gtest.h>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "link/DetachedTask.h"

namespace lyr {
namespace {

// Holds a coroutine until the test opens it; opening resumes it on the spot, so the
// whole run is decided by the test's own steps. The awaiter only points at the gate:
// GCC 12 copies an awaited lvalue into the coroutine's frame.
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting_ = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return {this}; }
    void open() { std::exchange(waiting_, {}).resume(); }

private:
    std::coroutine_handle<> waiting_;
};

// `alive` is held by the frame: its count tells whether the frame was freed.
QCoro::Task<int> ValueAfter(Gate* gate, int value, [[maybe_unused]] std::shared_ptr<int> alive)
{
    co_await gate->wait();
    co_return value;
}

QCoro::Task<int> ThrowAfter(Gate* gate, std::function<void()> fail)
{
    co_await gate->wait();
    fail();
    co_return 0;
}

QCoro::Task<> NothingAfter(Gate* gate)
{
    co_await gate->wait();
}

// The lyr.link warnings written while it exists.
class LinkWarnings {
public:
    LinkWarnings() : previous_(qInstallMessageHandler(&LinkWarnings::record)) { lines().clear(); }
    ~LinkWarnings() { qInstallMessageHandler(previous_); }
    LinkWarnings(const LinkWarnings&) = delete;
    LinkWarnings& operator=(const LinkWarnings&) = delete;

    static std::vector<QString>& lines()
    {
        static std::vector<QString> recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && QByteArray(context.category) == "lyr.link")
            lines().push_back(text);
    }
    QtMessageHandler previous_;
};

TEST(DetachedTask, HandsTheResultOnWhileItsContextExistsAndFreesTheFrame)
{
    for (const bool contextKept : {true, false}) {
        SCOPED_TRACE(contextKept ? "context kept" : "context gone before the end");
        Gate gate;
        auto alive = std::make_shared<int>();
        auto context = std::make_unique<QObject>();
        std::optional<int> result;
        StartDetached(ValueAfter(&gate, 7, alive), context.get(), [&result](const int& value) { result = value; });
        EXPECT_FALSE(result);
        EXPECT_EQ(alive.use_count(), 2);  // the task waits, holding its frame
        if (!contextKept)
            context.reset();
        gate.open();
        EXPECT_EQ(result, contextKept ? std::optional<int>(7) : std::nullopt);
        EXPECT_EQ(alive.use_count(), 1);
    }
}

TEST(DetachedTask, LogsEveryEscapingExceptionAndHandsItsTextOnWhileTheContextExists)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString text;
        bool contextKept;
    };
    const std::vector<Case> cases = {
        {"standard exception", [] { throw std::runtime_error("reply malformed"); }, QStringLiteral("reply malformed"),
         true},
        {"anything else thrown", [] { throw 42; }, QStringLiteral("an exception of unknown type"), true},
        {"context gone", [] { throw std::runtime_error("late"); }, QStringLiteral("late"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkWarnings warnings;
        Gate gate;
        auto context = std::make_unique<QObject>();
        bool done = false;
        std::vector<QString> failures;
        StartDetached(
            ThrowAfter(&gate, c.fail), context.get(), [&done](const int&) { done = true; },
            [&failures](const QString& text) { failures.push_back(text); });
        if (!c.contextKept)
            context.reset();
        gate.open();
        EXPECT_FALSE(done);
        EXPECT_EQ(failures, c.contextKept ? std::vector<QString>{c.text} : std::vector<QString>{});
        ASSERT_EQ(LinkWarnings::lines().size(), 1u);
        EXPECT_TRUE(LinkWarnings::lines()[0].contains(c.text)) << LinkWarnings::lines()[0].toStdString();
    }
}

TEST(DetachedTask, ATaskWithoutResultCallsDoneAndAThrowingHandlerIsLoggedToo)
{
    const LinkWarnings warnings;
    Gate gate;
    QObject context;
    int done = 0;
    StartDetached(NothingAfter(&gate), &context, [&done] { ++done; });
    gate.open();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(LinkWarnings::lines().empty());

    // A handler that throws has nothing above it but the helper.
    StartDetached(
        NothingAfter(&gate), &context, [] { throw std::runtime_error("done broke"); },
        [](const QString&) { throw std::runtime_error("failed broke"); });
    gate.open();
    ASSERT_EQ(LinkWarnings::lines().size(), 2u);
    EXPECT_TRUE(LinkWarnings::lines()[0].contains(QStringLiteral("done broke")));
    EXPECT_TRUE(LinkWarnings::lines()[1].contains(QStringLiteral("failed broke")));
}

}  // namespace
}  // namespace lyr

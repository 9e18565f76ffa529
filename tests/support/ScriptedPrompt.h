#pragma once
// Answers the operations' messages and questions from a script, so no test ever
// blocks on a dialog: messages and questions are recorded, questions are answered
// from a queue (No once it is empty). With suspendQuestions a question really waits,
// as a dialog does, until the test answers it (answerOpenQuestion) or the program
// closes everything (closeAll answers No); the asker goes on from the event loop.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <deque>

#include "link/UserPrompt.h"
#include "tests/support/QtPrinters.h"

namespace lyr::test {

class ScriptedPrompt : public UserPrompt {
public:
    void inform(const QString& text) override { messages.append(text); }
    void error(const QString& text) override
    {
        messages.append(text);
        errors.append(text);
    }
    QCoro::Task<bool> confirm(QString text) override
    {
        questions.append(text);
        if (suspendQuestions) {
            const bool yes = co_await OpenQuestion{*this};
            co_return yes;
        }
        co_return nextAnswer();
    }
    QCoro::Task<std::optional<QString>> chooseOpenFile(FileDialogSettings settings) override
    {
        openDialogs.push_back(settings);
        co_return nextFile();
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(FileDialogSettings settings) override
    {
        saveDialogs.push_back(settings);
        co_return nextFile();
    }

    QCoro::Task<std::optional<uint32_t>> chooseColor(uint32_t initialRgb) override
    {
        colorDialogs.push_back(initialRgb);
        if (colors.empty())
            co_return std::nullopt;
        const auto color = colors.front();
        colors.pop_front();
        co_return color;
    }

    QCoro::Task<std::optional<QString>> askText(QString /*title*/, QString /*label*/, QString initial) override
    {
        textInitials.append(initial);
        if (texts.empty())
            co_return std::nullopt;
        const QString text = texts.front();
        texts.pop_front();
        co_return text;
    }

    void closeAll() override
    {
        ++closedAll;
        answerOpenQuestion(false);
    }

    // A question asked while suspendQuestions is set, not answered yet.
    bool questionOpen() const { return static_cast<bool>(openQuestion_); }
    // Answers it; the asker goes on once the event loop is back.
    void answerOpenQuestion(bool yes)
    {
        const auto waiter = std::exchange(openQuestion_, {});
        if (!waiter)
            return;
        openAnswer_ = yes;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool suspendQuestions = false;
    int closedAll = 0;  // how often the program closed everything

    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last(); }

    QStringList messages;
    QStringList errors;  // the messages shown in an error-type box
    QStringList questions;
    std::deque<bool> answers;
    std::deque<QString> files;  // answers to file dialogs; an empty name or none left = cancel
    std::vector<FileDialogSettings> openDialogs;
    std::vector<FileDialogSettings> saveDialogs;
    std::deque<std::optional<uint32_t>> colors;  // answers to the colour dialog (0xRRGGBB); none left = cancel
    std::vector<uint32_t> colorDialogs;           // the colour each dialog started from
    std::deque<QString> texts;                    // answers to text questions; none left = cancel
    QStringList textInitials;                     // the text each question started from

private:
    struct OpenQuestion {
        ScriptedPrompt& prompt;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { prompt.openQuestion_ = waiter; }
        bool await_resume() const noexcept { return prompt.openAnswer_; }
    };

    bool nextAnswer()
    {
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::optional<QString> nextFile()
    {
        if (files.empty())
            return std::nullopt;
        const QString file = files.front();
        files.pop_front();
        if (file.isEmpty())
            return std::nullopt;
        return file;
    }

    std::coroutine_handle<> openQuestion_;
    bool openAnswer_ = false;
};

}  // namespace lyr::test

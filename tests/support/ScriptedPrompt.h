#pragma once
// Answers the operations' messages and questions from a script, so no test ever
// blocks on a dialog: messages and questions are recorded, questions are answered
// from a queue (No once it is empty).

#include <QString>
#include <QStringList>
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
    bool confirm(const QString& text) override
    {
        questions.append(text);
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    std::optional<QString> chooseOpenFile(const FileDialogSettings& settings) override
    {
        openDialogs.push_back(settings);
        return nextFile();
    }
    std::optional<QString> chooseSaveFile(const FileDialogSettings& settings) override
    {
        saveDialogs.push_back(settings);
        return nextFile();
    }

    std::optional<uint32_t> chooseColor(uint32_t initialRgb) override
    {
        colorDialogs.push_back(initialRgb);
        if (colors.empty())
            return std::nullopt;
        const auto color = colors.front();
        colors.pop_front();
        return color;
    }

    std::optional<QString> askText(const QString& /*title*/, const QString& /*label*/, const QString& initial) override
    {
        textInitials.append(initial);
        if (texts.empty())
            return std::nullopt;
        const QString text = texts.front();
        texts.pop_front();
        return text;
    }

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
};

}  // namespace lyr::test

#pragma once
// The one way device operations and the window talk to the user: the window answers
// with dialogs, lyrctl with its command-line options, tests with scripted answers.
//
// Nothing here blocks. A message is shown and the caller goes on at once; a question
// or a dialog is a task that ends when the user has answered, while the event loop
// (frames, time-outs, a window close) keeps running.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>

namespace lyr {

struct FileDialogSettings {
    QString defaultExtension;  // as designed, e.g. "*.QFW"
    QString filter;            // "Description *.EXT|*.EXT|..." pairs
};

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // An information box with an OK button; the caller does not wait for it.
    virtual void inform(const QString& text) = 0;
    // An error-type box with an OK button.
    virtual void error(const QString& text) { inform(text); }
    // A confirmation box with Yes and No; true means Yes.
    virtual QCoro::Task<bool> confirm(QString text) = 0;
    // An error-type question with Yes and No; true means Yes.
    virtual QCoro::Task<bool> confirmWarning(QString text)
    {
        const bool yes = co_await confirm(std::move(text));
        co_return yes;
    }
    // File dialogs; nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(FileDialogSettings /*settings*/)
    {
        co_return std::nullopt;
    }
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(FileDialogSettings /*settings*/)
    {
        co_return std::nullopt;
    }
    // A colour as 0xRRGGBB, starting from `initialRgb`; nullopt when the user cancels.
    virtual QCoro::Task<std::optional<uint32_t>> chooseColor(uint32_t /*initialRgb*/) { co_return std::nullopt; }
    // A line of text, starting from `initial`; nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> askText(QString /*title*/, QString /*label*/, QString /*initial*/)
    {
        co_return std::nullopt;
    }
    // The program ends: every open question is answered No and every open dialog
    // cancelled, at once; boxes close.
    virtual void closeAll() {}
};

}  // namespace lyr

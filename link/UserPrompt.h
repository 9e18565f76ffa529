#pragma once
// The one way device operations talk to the user: the window answers with dialogs,
// lyrctl with its command-line options, tests with scripted answers.

#include <QString>
#include <optional>

namespace lyr {

struct FileDialogSettings {
    QString defaultExtension;  // as designed, e.g. "*.QFW"
    QString filter;            // "Description *.EXT|*.EXT|..." pairs
};

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // An information box with an OK button.
    virtual void inform(const QString& text) = 0;
    // An error-type box with an OK button.
    virtual void error(const QString& text) { inform(text); }
    // A confirmation box with Yes and No; true means Yes.
    virtual bool confirm(const QString& text) = 0;
    // An error-type question with Yes and No; true means Yes.
    virtual bool confirmWarning(const QString& text) { return confirm(text); }
    // File dialogs; nullopt when the user cancels.
    virtual std::optional<QString> chooseOpenFile(const FileDialogSettings&) { return std::nullopt; }
    virtual std::optional<QString> chooseSaveFile(const FileDialogSettings&) { return std::nullopt; }
};

}  // namespace lyr

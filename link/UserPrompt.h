#pragma once
// The one way device operations talk to the user: the window answers with dialogs,
// lyrctl with its command-line options, tests with scripted answers.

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
    // An information box with an OK button.
    virtual void inform(const QString& text) = 0;
    // An error-type box with an OK button.
    virtual void error(const QString& text) { inform(text); }
    // A confirmation box with Yes and No; true means Yes.
    virtual bool confirm(const QString& text) = 0;
    // An error-type question with Yes and No; true means Yes.
    virtual bool confirmWarning(const QString& text) { return confirm(text); }
    // The same questions asked from a running operation, which waits for the answer on
    // the event loop. Answered at once unless the prompt shows a dialog.
    virtual QCoro::Task<bool> confirmAsync(const QString& text) { co_return confirm(text); }
    virtual QCoro::Task<bool> confirmWarningAsync(const QString& text) { co_return confirmWarning(text); }
    // File dialogs; nullopt when the user cancels.
    virtual std::optional<QString> chooseOpenFile(const FileDialogSettings&) { return std::nullopt; }
    virtual std::optional<QString> chooseSaveFile(const FileDialogSettings&) { return std::nullopt; }
    // A colour as 0xRRGGBB, starting from `initialRgb`; nullopt when the user cancels.
    virtual std::optional<uint32_t> chooseColor(uint32_t /*initialRgb*/) { return std::nullopt; }
    // A line of text, starting from `initial`; nullopt when the user cancels.
    virtual std::optional<QString> askText(const QString& /*title*/, const QString& /*label*/,
                                           const QString& /*initial*/)
    {
        return std::nullopt;
    }

    // The window's two shared file dialogs: each use sets what it needs first, and the
    // settings stay on the dialog afterwards.
    FileDialogSettings OD_App{QStringLiteral("*.QFW"),
                              QStringLiteral("Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN")};
    FileDialogSettings SD_Datei{QStringLiteral("*.BMP"),
                                QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem")};
};

}  // namespace lyr

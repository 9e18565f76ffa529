#pragma once
// Answers the program's messages and questions with message boxes and file, colour
// and text dialogs, none of them modal in a loop of its own: each one is opened with
// open() once the event loop is back (never from inside whatever asked, such as the
// link handing over a frame), and a question is a task that ends when its dialog has
// finished. Frames, time-outs and a window close keep flowing while a dialog is open.

#include "link/UserPrompt.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace lyr {

// "Desc *.EXT|*.EXT|Desc2 *.E2|*.E2" becomes "Desc *.EXT (*.EXT);;Desc2 *.E2 (*.E2)".
QString toQtFileFilter(const QString& designedFilter);
// "*.Qfw" and ".Qfw" become "Qfw"; a wildcard extension gives no suffix.
QString toDefaultSuffix(const QString& designedExtension);

class DialogPrompt : public UserPrompt {
public:
    explicit DialogPrompt(QWidget* parent);
    ~DialogPrompt() override;
    DialogPrompt(const DialogPrompt&) = delete;
    DialogPrompt& operator=(const DialogPrompt&) = delete;

    void inform(const QString& text) override;
    void error(const QString& text) override;
    QCoro::Task<bool> confirm(QString text) override;
    QCoro::Task<bool> confirmWarning(QString text) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(FileDialogSettings settings) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(FileDialogSettings settings) override;
    QCoro::Task<std::optional<uint32_t>> chooseColor(uint32_t initialRgb) override;
    QCoro::Task<std::optional<QString>> askText(QString title, QString label, QString initial) override;
    void closeAll() override;

    // The dialogs open now, in the order they were opened.
    std::vector<QDialog*> openDialogs() const;

private:
    // Opens the dialog once the event loop is back and keeps it for closeAll().
    void openLater(QDialog* dialog);
    QCoro::Task<bool> ask(int icon, QString title, QString text);
    QCoro::Task<std::optional<QString>> chooseFile(FileDialogSettings settings, bool forSaving);

    QPointer<QWidget> parent_;
    std::vector<QPointer<QDialog>> dialogs_;
    QString lastFolder_;  // the next file dialog opens where the last one was left
};

}  // namespace lyr

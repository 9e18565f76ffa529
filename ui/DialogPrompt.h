#pragma once
// Answers the device operations' questions with message boxes and file dialogs.

#include "link/UserPrompt.h"

#include <QPointer>
#include <QWidget>

namespace lyr {

// "Desc *.EXT|*.EXT|Desc2 *.E2|*.E2" becomes "Desc *.EXT (*.EXT);;Desc2 *.E2 (*.E2)".
QString toQtFileFilter(const QString& designedFilter);
// "*.Qfw" and ".Qfw" become "Qfw"; a wildcard extension gives no suffix.
QString toDefaultSuffix(const QString& designedExtension);

class DialogPrompt : public UserPrompt {
public:
    explicit DialogPrompt(QWidget* parent);

    void inform(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmWarning(const QString& text) override;
    std::optional<QString> chooseOpenFile(const FileDialogSettings& settings) override;
    std::optional<QString> chooseSaveFile(const FileDialogSettings& settings) override;
    std::optional<uint32_t> chooseColor(uint32_t initialRgb) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) override;

private:
    std::optional<QString> chooseFile(const FileDialogSettings& settings, bool forSaving);

    QPointer<QWidget> parent_;
    QString lastFolder_;  // the next dialog opens where the last one was left
};

}  // namespace lyr

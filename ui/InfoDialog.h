#pragma once
// The "Info" box of the Help menu: program title, maker, web address and version.

#include <QDialog>

class QPixmap;

namespace lyr {

class TDLG_Info : public QDialog {
    Q_OBJECT
public:
    explicit TDLG_Info(QWidget* parent = nullptr);

    // The version shown: the application's own, or the build's when none is set.
    static QString versionText();
};

// The program's 32 × 32 emblem, drawn rather than loaded so that no resource is needed.
QPixmap programIcon();

}  // namespace lyr

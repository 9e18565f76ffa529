#pragma once
// The waterfall of a recording in a window of its own (non-modal, deleted when
// closed): built by preview::render on a worker thread while a progress bar and
// "Cancel" are shown, then the picture, or why there is none. Cancel, or closing the
// window, stops the work at its next progress report. The picture shows whole, scaled
// down to what the screen holds, its axes in sight; "100 %" shows it unscaled, in a
// scroll area.

#include <QDialog>
#include <memory>

#include "preview/Waterfall.h"

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace lyr {

class BackgroundWork;
class FittedPicture;

// Whether the file list's preview takes this file: a decoded WAV or one of a SigMF
// pair's two files, by name.
bool IsPreviewable(const QString& path);

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(const QString& recording, QWidget* parent);
    ~PreviewDialog() override;

    void start();
    bool building() const;
    // What the work produced; meaningful once `built` has come.
    const preview::Waterfall& waterfall() const { return *result_; }

signals:
    // The work has ended: picture, failure or cancel.
    void built();

protected:
    void reject() override;  // "Cancel" while building, "Close" after, Escape, the title bar's close

private:
    void showProgress(int percent);
    void showResult();
    void showPicture(const preview::Waterfall& waterfall);
    void showActualSize(bool actual);
    void fitToScreen();

    QString recording_;
    std::shared_ptr<preview::Waterfall> result_;
    BackgroundWork* work_;
    QLabel* state_;
    QProgressBar* progress_;
    QScrollArea* pictureArea_;
    FittedPicture* picture_;
    QPushButton* actualSizeButton_;
    QPushButton* closeButton_;
};

}  // namespace lyr

#pragma once
// The "Display Copy" page: the scan area's spin boxes and presets, the frame colour,
// "Scan" and "Cancel" with the column count and progress, "Live" (the area copied again
// and again, the rate beside it), the picture view, "To Clipboard", and File > Save of
// the picture while the page is shown.

#include <QCoroTask>
#include <QObject>

#include "display/DisplayMirror.h"
#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "ui/PageBinder.h"

class QSpinBox;

namespace lyr {

class DisplayPage : public QObject, public PageBinder {
    Q_OBJECT
public:
    explicit DisplayPage(const WindowParts& parts);

    ScanArea& area() { return area_; }
    DisplayScan& scan() { return scan_; }
    DisplayMirror& mirror() { return mirror_; }

    bool savesFilesOn(const QWidget* shownPage) const override;
    void fileSave() override;

private:
    void bindField(ScanArea::Field field);
    void takeSpinValue(ScanArea::Field field, int value);
    void takeTypedText(ScanArea::Field field, const QString& text);
    void leaveField(ScanArea::Field field);
    QSpinBox* spinBox(ScanArea::Field field) const;
    void showValue(ScanArea::Field field, int value);
    void showPreset(ScanArea::Preset preset);
    void showProgress(const DisplayScan& scan);
    void showRunning(bool running);
    void showCancelable(bool running);
    void showLive(bool running);
    void B_DispcpyClick();
    void B_LiveClick(bool checked);
    void B_AbortClick();
    void tabChanged();
    // What Copy and Save take: while "Live" runs, the last complete frame.
    const QImage& completePicture() const;
    void B_ClipClick();
    void S_RahmenMouseUp();
    QCoro::Task<> chooseFrameColor();
    QCoro::Task<> savePicture();
    void setFrameColor(const QColor& color);

    WindowParts parts_;
    ScanArea area_;
    DisplayScan scan_;
    DisplayMirror mirror_;
};

}  // namespace lyr

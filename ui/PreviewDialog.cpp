/*
 * Builds a recording's waterfall on a worker thread and follows it in a dialog, with one shared
 * result object between the two. The constructor sets up the controls and connects the signals,
 * start() hands the work over, and showResult() takes over when it ends. The worker writes the
 * result and the dialog itself reads it only after that signal, which keeps the two threads apart.
 * On success the window is resized round the picture; on failure it keeps its size and says why.
 */
#include "ui/PreviewDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/BackgroundWork.h"
#include "ui/FittedPicture.h"
#include "ui/PreviewPlace.h"

namespace lyr {

// Goes by the name's ending alone, in upper or lower case, and opens nothing: "A.WAV" passes,
// "a.sigmf" and an empty path do not.
bool IsPreviewable(const QString& path)
{
    for (const char* suffix : {".wav", ".sigmf-data", ".sigmf-meta"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

PreviewDialog::PreviewDialog(const QString& recording, QWidget* parent)
    : QDialog(parent)
    , recording_(recording)
    , result_(std::make_shared<preview::Waterfall>())
    , work_(new BackgroundWork(this))
{
    setObjectName(QStringLiteral("DLG_Preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preview - %1").arg(QFileInfo(recording).fileName()));

    auto* file = new QLabel(QDir::toNativeSeparators(recording), this);
    file->setObjectName(QStringLiteral("L_PreviewFile"));
    state_ = new QLabel(QStringLiteral("Reading the recording..."), this);
    state_->setObjectName(QStringLiteral("L_PreviewState"));
    for (QLabel* label : {file, state_}) {
        label->setTextFormat(Qt::PlainText);  // file names are shown as they are
        label->setWordWrap(true);
    }
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("PB_Preview"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    picture_ = new FittedPicture(this);
    picture_->setObjectName(QStringLiteral("I_Preview"));
    pictureArea_ = new QScrollArea(this);
    pictureArea_->setObjectName(QStringLiteral("SA_Preview"));
    pictureArea_->setWidget(picture_);
    pictureArea_->setAlignment(Qt::AlignCenter);
    pictureArea_->setVisible(false);
    // Needs picture_ and pictureArea_ to exist. Called directly because the unchecked button sends
    // no toggled signal for the state it already has.
    showActualSize(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    actualSizeButton_ = buttons->addButton(QStringLiteral("&100 %"), QDialogButtonBox::ActionRole);
    actualSizeButton_->setObjectName(QStringLiteral("B_PreviewActualSize"));
    actualSizeButton_->setToolTip(QStringLiteral("Show the picture unscaled (Alt+1); again to fit it into the window"));
    actualSizeButton_->setCheckable(true);
    actualSizeButton_->setAutoDefault(false);
    actualSizeButton_->setVisible(false);
    connect(actualSizeButton_, &QPushButton::toggled, this, &PreviewDialog::showActualSize);
    closeButton_ = buttons->button(QDialogButtonBox::Cancel);
    closeButton_->setObjectName(QStringLiteral("B_PreviewCancel"));
    // Return does not throw away a waterfall being built; a click or Esc does. Once it
    // is built, "Close" takes Return (showResult).
    closeButton_->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreviewDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(state_);
    layout->addWidget(progress_);
    layout->addWidget(pictureArea_, 1);
    layout->addWidget(buttons);
    resize(480, 160);

    connect(work_, &BackgroundWork::progressed, this, &PreviewDialog::showProgress);
    connect(work_, &BackgroundWork::finished, this, &PreviewDialog::showResult);
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::start()
{
    const QString recording = recording_;
    const auto result = result_;
    // The lambda holds copies of the path and of the shared pointer, not `this`, so the worker
    // touches no member of the dialog and the result lives as long as either side needs it.
    work_->start([recording, result](const BackgroundWork::Progress& progress) {
        *result = preview::render(recording, preview::Options{}, progress);
    });
}

bool PreviewDialog::building() const
{
    return work_->running();
}

void PreviewDialog::reject()
{
    // The work stops at its next report; the window goes now and waits for it as it goes.
    work_->cancel();
    QDialog::reject();
}

void PreviewDialog::showProgress(int percent)
{
    progress_->setValue(percent);
}

void PreviewDialog::showResult()
{
    // Hidden before showPicture, whose fitToScreen would otherwise count the bar's row into the
    // window's size.
    progress_->setVisible(false);
    closeButton_->setText(QStringLiteral("Close"));
    closeButton_->setDefault(true);
    const preview::Waterfall& waterfall = *result_;
    // A cancelled build reaches neither branch and leaves the text as it is; built() is still
    // emitted.
    if (waterfall.ok())
        showPicture(waterfall);
    else if (!waterfall.cancelled)
        state_->setText(QStringLiteral("Cannot make a preview: %1").arg(waterfall.error));
    emit built();
}

void PreviewDialog::showPicture(const preview::Waterfall& waterfall)
{
    state_->setText(QStringLiteral("%1 frames at %2 samples/s").arg(waterfall.frames).arg(waterfall.sampleRate, 0, 'f', 0));
    picture_->setImage(waterfall.image);
    pictureArea_->setVisible(true);
    actualSizeButton_->setVisible(true);
    fitToScreen();
}

void PreviewDialog::showActualSize(bool actual)
{
    // Fitted, the picture takes the area's size and needs no scroll bars; at 100 % it
    // keeps its own and the area scrolls over it.
    pictureArea_->setWidgetResizable(!actual);
    const Qt::ScrollBarPolicy bars = actual ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    pictureArea_->setHorizontalScrollBarPolicy(bars);
    pictureArea_->setVerticalScrollBarPolicy(bars);
    picture_->setActualSize(actual);
}

// As large as the picture at 100 % where the screen holds it, else as large as the
// screen's free area with the picture scaled down; the whole window on that area.
void PreviewDialog::fitToScreen()
{
    const QScreen* display = screen();
    if (display == nullptr)
        return;
    // Rows were just hidden and shown; the layout must apply that now, or the sizes read below are
    // those of the old arrangement.
    layout()->activate();
    const int areaFrame = 2 * pictureArea_->frameWidth();
    // The window without the picture area, plus the area's own frame. A window of 480 x 160 with
    // an area of 460 x 60 and a frame 1 wide gives 22 x 102, so a picture of 800 x 600 needs a
    // window of 822 x 702.
    const QSize chrome = size() - pictureArea_->size() + QSize(areaFrame, areaFrame);
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    // QRect's right() and bottom() lie one pixel inside the true edge, in both rectangles alike,
    // so the differences still give the frame's widths.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    setGeometry(PlacePreview(picture_->image().size(), chrome, frame, inner, display->availableGeometry()).geometry);
}

}  // namespace lyr

#include "ui/DisplayPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <optional>

#include "display/PictureFile.h"
#include "display/ScanPicture.h"
#include "link/DetachedTask.h"
#include "link/Session.h"
#include "link/UserPrompt.h"
#include "ui/ColorSwatch.h"
#include "ui/MainWindowUi.h"
#include "ui/PictureView.h"
#include "ui/SharedFileDialogs.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

using Field = ScanArea::Field;
using Preset = ScanArea::Preset;

// The spin boxes take any number of up to four digits as typed; the area's own
// ranges apply to the arrows, to values the program sets and to leaving a field.
constexpr int kLargestTypedValue = 9999;

std::optional<int> NumberIn(const QString& text)
{
    bool isNumber = false;
    const int value = text.trimmed().toInt(&isNumber);
    return isNumber ? std::optional<int>(value) : std::nullopt;
}

// A field's text as the area rules read it: anything that is not a number is 0.
int ReadsAs(const QString& text)
{
    return NumberIn(text).value_or(0);
}

QLineEdit* EditorOf(QSpinBox* spin)
{
    return spin->findChild<QLineEdit*>();
}

}  // namespace

DisplayPage::DisplayPage(const WindowParts& parts)
    : parts_(parts), scan_(parts.session, area_, parts.picture), mirror_(parts.session, area_, parts.picture)
{
    MainWindowUi& ui = parts_.ui;
    ScanPicture& picture = parts_.picture;
    ui.I_Scan->setImage(&picture.image());
    connect(&picture, &ScanPicture::changed, ui.I_Scan, qOverload<const QRect&>(&QWidget::update));
    // At start the whole picture takes the frame colour.
    setFrameColor(ui.S_Rahmen->color());
    picture.fillFrame(QSize(ScanPicture::kWidth, ScanPicture::kHeight));

    for (Field field : {Field::X, Field::Y, Field::W, Field::H})
        bindField(field);
    connect(&area_, &ScanArea::valueChanged, this, &DisplayPage::showValue);
    connect(&area_, &ScanArea::presetChanged, this, &DisplayPage::showPreset);
    connect(&area_, &ScanArea::controlSizeChanged, ui.I_Scan, qOverload<const QSize&>(&QWidget::resize));
    connect(ui.RB_GVGA, &QRadioButton::clicked, this, [this] { area_.selectPreset(ScanArea::Preset::FullVga); });
    connect(ui.RB_GWVGA, &QRadioButton::clicked, this, [this] { area_.selectPreset(ScanArea::Preset::FullWvga); });
    connect(ui.RB_DVGA, &QRadioButton::clicked, this, [this] { area_.selectPreset(ScanArea::Preset::DiagramVga); });
    connect(ui.RB_DWVGA, &QRadioButton::clicked, this, [this] { area_.selectPreset(ScanArea::Preset::DiagramWvga); });
    connect(ui.S_Rahmen, &ColorSwatch::mouseReleased, this, &DisplayPage::S_RahmenMouseUp);

    connect(ui.B_Dispcpy, &QPushButton::clicked, this, &DisplayPage::B_DispcpyClick);
    connect(ui.B_Abort, &QPushButton::clicked, this, &DisplayPage::B_AbortClick);
    connect(ui.B_Live, &QPushButton::clicked, this, &DisplayPage::B_LiveClick);
    connect(ui.B_Clip, &QPushButton::clicked, this, &DisplayPage::B_ClipClick);
    connect(&scan_, &DisplayScan::progressChanged, this, [this] { showProgress(scan_); });
    connect(&scan_, &DisplayScan::runningChanged, this, &DisplayPage::showRunning);
    connect(&mirror_.scan(), &DisplayScan::progressChanged, this, [this] { showProgress(mirror_.scan()); });
    connect(&mirror_, &DisplayMirror::runningChanged, this, &DisplayPage::showLive);
    connect(&mirror_, &DisplayMirror::frameCompleted, this,
            [this](int, double framesPerSecond) { parts_.ui.L_Rate->setText(DisplayMirror::RateText(framesPerSecond)); });
    // The live copy runs only while its page is in front and the window open.
    connect(ui.PC_main, &QTabWidget::currentChanged, this, &DisplayPage::tabChanged);
    connect(&parts_.session, &Session::closingStarted, &mirror_, &DisplayMirror::stop);
    showProgress(scan_);
}

// User input reaches the area three ways: a typed number (the rule runs at once, on
// the value as typed), text that is no number (read as 0), and the arrows, wheel and
// page keys (a value brought into range). Leaving the field brings a typed value
// into range. Every change the area makes is shown back in the field.
void DisplayPage::bindField(Field field)
{
    QSpinBox* spin = spinBox(field);
    spin->setRange(0, kLargestTypedValue);
    // A field left empty reads as 0, however it is left (Return or focus).
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(spin, &QSpinBox::valueChanged, this, [this, field](int value) { takeSpinValue(field, value); });
    connect(EditorOf(spin), &QLineEdit::textEdited, this,
            [this, field](const QString& text) { takeTypedText(field, text); });
    connect(spin, &QSpinBox::editingFinished, this, [this, field] { leaveField(field); });
}

void DisplayPage::takeSpinValue(Field field, int value)
{
    // Typing marks the editor modified; stepping replaces its text, which clears the mark.
    if (EditorOf(spinBox(field))->isModified())
        area_.typeValue(field, value);
    else
        area_.setValue(field, value);
    showValue(field, area_.value(field));
}

void DisplayPage::takeTypedText(Field field, const QString& text)
{
    // Numbers arrive through valueChanged; the spin box itself keeps quiet about the rest.
    if (!NumberIn(text))
        area_.typeText(field, text);
}

void DisplayPage::leaveField(Field field)
{
    area_.leave(field);
    // The spin box may have put its own last value back into a field left empty.
    QSpinBox* spin = spinBox(field);
    const QSignalBlocker quiet(spin);
    spin->setValue(area_.value(field));
}

QSpinBox* DisplayPage::spinBox(Field field) const
{
    const MainWindowUi& ui = parts_.ui;
    switch (field) {
    case Field::X: return ui.SE_X;
    case Field::Y: return ui.SE_Y;
    case Field::W: return ui.SE_B;
    case Field::H: return ui.SE_H;
    }
    return ui.SE_X;
}

void DisplayPage::showValue(Field field, int value)
{
    QSpinBox* spin = spinBox(field);
    // A field being typed into keeps its text while it says the same.
    if (ReadsAs(spin->text()) == value)
        return;
    const QSignalBlocker quiet(spin);
    spin->setValue(value);
}

void DisplayPage::showPreset(Preset preset)
{
    MainWindowUi& ui = parts_.ui;
    switch (preset) {
    case Preset::FullVga: ui.RB_GVGA->setChecked(true); break;
    case Preset::FullWvga: ui.RB_GWVGA->setChecked(true); break;
    case Preset::DiagramVga: ui.RB_DVGA->setChecked(true); break;
    case Preset::DiagramWvga: ui.RB_DWVGA->setChecked(true); break;
    }
}

void DisplayPage::showProgress(const DisplayScan& scan)
{
    parts_.ui.L_Spalte->setText(scan.columnText());
    parts_.ui.PB_Scan->setValue(scan.progress());
}

void DisplayPage::showRunning(bool running)
{
    MainWindowUi& ui = parts_.ui;
    if (running)
        ui.PB_Scan->setValue(0);  // what the last scan left goes when the next one starts
    ui.B_Live->setEnabled(!running);
    showCancelable(running);
    // Hidden while the columns come in, shown once at the end.
    ui.I_Scan->setVisible(!running);
}

// While a scan or the live copy runs, "Scan" gives way to its "Cancel"; "Cancel" is
// there only while there is something to cancel.
void DisplayPage::showCancelable(bool running)
{
    MainWindowUi& ui = parts_.ui;
    ui.B_Dispcpy->setEnabled(!running);
    ui.B_Abort->setVisible(running);
    ui.B_Abort->setEnabled(running);
}

// Unlike a single scan, the live copy keeps the picture in view: each frame is drawn
// as it arrives.
void DisplayPage::showLive(bool running)
{
    MainWindowUi& ui = parts_.ui;
    ui.B_Live->setChecked(running);
    showCancelable(running);
    if (running) {
        ui.L_Rate->clear();
    } else if (mirror_.frames() > 0) {
        // The picture is the last complete frame again, and so is the readout.
        ui.L_Spalte->setText(mirror_.lastFrameColumns());
        ui.PB_Scan->setValue(100);
    }
}

void DisplayPage::B_LiveClick(bool checked)
{
    if (!checked) {
        mirror_.stop();
        return;
    }
    if (!mirror_.running())
        StartAndShow(this, parts_.session, mirror_.run());
}

void DisplayPage::B_AbortClick()
{
    if (mirror_.running())
        mirror_.stop();
    else
        scan_.cancel();
}

void DisplayPage::tabChanged()
{
    if (parts_.ui.PC_main->currentWidget() != parts_.ui.TS_Dispcpy)
        mirror_.stop();
}

const QImage& DisplayPage::completePicture() const
{
    if (mirror_.running() && !mirror_.lastFrame().isNull())
        return mirror_.lastFrame();
    return parts_.picture.image();
}

void DisplayPage::B_DispcpyClick()
{
    StartAndShow(this, parts_.session, scan_.scan());
}

void DisplayPage::B_ClipClick()
{
    QGuiApplication::clipboard()->setImage(completePicture());
}

void DisplayPage::S_RahmenMouseUp()
{
    StartDetached(chooseFrameColor(), this);
}

QCoro::Task<> DisplayPage::chooseFrameColor()
{
    const QColor current = parts_.picture.frameColor();
    const std::optional<uint32_t> chosen = co_await parts_.prompt.chooseColor(current.rgb() & 0xFFFFFFu);
    if (!chosen)
        co_return;
    setFrameColor(QColor::fromRgb(*chosen));
    // Paints over the visible part of the picture, and the copy in it.
    parts_.picture.fillFrame(area_.controlSize());
}

void DisplayPage::setFrameColor(const QColor& color)
{
    parts_.ui.S_Rahmen->setColor(color);
    parts_.picture.setFrameColor(color);
}

bool DisplayPage::savesFilesOn(const QWidget* shownPage) const
{
    return shownPage == parts_.ui.TS_Dispcpy;
}

void DisplayPage::fileSave()
{
    StartDetached(savePicture(), this);
}

QCoro::Task<> DisplayPage::savePicture()
{
    // The save dialog is shared with the memory-slot files: it is set up for pictures each time.
    FileDialogSettings& dialog = parts_.dialogs.SD_Datei;
    dialog.defaultExtension = QString::fromLatin1(kPictureDefaultExtension);
    dialog.filter = QString::fromLatin1(kPictureFileFilter);
    const std::optional<QString> path = co_await parts_.prompt.chooseSaveFile(dialog);
    if (!path)
        co_return;
    if (const auto failure = SavePicture(completePicture(), *path))
        parts_.session.error(*failure);
}

}  // namespace lyr

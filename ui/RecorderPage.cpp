/*
 * Connects the recording list, downloads, uploads, previews and raw-file decoding to the controls
 * of one page. A click gathers what the controls say and starts a task; list_, download_ and
 * upload_ then report through signals. Their runningChanged drives two things: showRunning locks
 * the controls so that one of the three runs at a time, and resetProgress clears the shared bar
 * and readout at a start and flushes them at an end. The SigMF tick and the folder are loaded from
 * QSettings before their change signals are connected, so loading does not write them back.
 */
#include "ui/RecorderPage.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <optional>
#include <utility>

#include "link/DetachedTask.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RegularFile.h"
#include "ui/DecodeRawFile.h"
#include "ui/MainWindowUi.h"
#include "ui/PreviewDialog.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

const char* const kFolderKey = "recorder/folder";
const char* const kSigmfKey = "recorder/sigmf";
constexpr char16_t kShowDisplayCopyQuestion[] = u"Show the \"Display Copy\" page now?";

// A FIFO in the folder would block the upload's open and a device such as /dev/zero
// has no size to announce, also behind a symbolic link: only a regular file is sent.
std::optional<Outcome> UploadInputRefusal(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;  // the upload itself says that no file was chosen
    QFile file(path);
    QString why;
    if (recorder::OpenRegularFile(file, why))
        return std::nullopt;
    return Outcome::failed(QStringLiteral("Cannot read file %1: %2").arg(path, why), NO_REPLY);
}

// Turns a ready outcome into a task, so that a refused upload is shown by the same StartAndShow as
// a real one. The argument is taken by value: the coroutine keeps its own copy.
QCoro::Task<Outcome> Refused(Outcome outcome)
{
    co_return outcome;
}

QString CellText(const QTableWidget* grid, int row)
{
    const QTableWidgetItem* item = row >= 0 ? grid->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

}  // namespace

RecorderPage::RecorderPage(const WindowParts& parts)
    : parts_(parts), list_(parts.session), download_(parts.session, parts.picture), upload_(parts.session)
{
    MainWindowUi& ui = parts_.ui;
    connect(ui.B_List, &QPushButton::clicked, this, &RecorderPage::B_ListClick);
    connect(ui.B_Files, &QPushButton::clicked, this, &RecorderPage::B_FilesClick);
    connect(ui.B_Upload, &QPushButton::clicked, this, &RecorderPage::B_UploadClick);
    connect(ui.B_RecAbort, &QPushButton::clicked, this, &RecorderPage::B_RecAbortClick);
    connect(ui.SG_Files, &QTableWidget::currentCellChanged, this, [this](int row) { SG_FilesSelectCell(row); });
    connect(ui.CB_Deco, &QCheckBox::toggled, this, &RecorderPage::CB_DecoClick);
    ui.CB_Sigmf->setChecked(QSettings().value(QLatin1String(kSigmfKey), false).toBool());
    connect(ui.CB_Sigmf, &QCheckBox::toggled, this,
            [](bool ticked) { QSettings().setValue(QLatin1String(kSigmfKey), ticked); });

    connect(&list_, &recorder::RecordingList::cleared, this, &RecorderPage::clearList);
    connect(&list_, &recorder::RecordingList::entryAdded, this, &RecorderPage::showEntry);
    connect(&list_, &recorder::RecordingList::runningChanged, this, &RecorderPage::showRunning);
    // clearList has already made cell (0, 0) current while it was empty, and filling it later
    // sends no currentCellChanged, so the caption is brought up to date by hand.
    connect(&list_, &recorder::RecordingList::runningChanged, this, [this](bool running) {
        if (!running)
            SG_FilesSelectCell(0);  // after a list, the caption matches the first entry
    });
    connect(&download_, &recorder::RecordingDownload::runningChanged, this, &RecorderPage::showRunning);
    connect(&download_, &recorder::RecordingDownload::progressChanged, &downloadView_, &RefreshLimiter::request);
    connect(&upload_, &recorder::FileUpload::runningChanged, this, &RecorderPage::showRunning);
    connect(&upload_, &recorder::FileUpload::progressChanged, &uploadView_, &RefreshLimiter::request);
    // What the last run left on the bar and the readout goes when the next one starts.
    connect(&list_, &recorder::RecordingList::runningChanged, this, &RecorderPage::resetProgress);
    connect(&download_, &recorder::RecordingDownload::runningChanged, this, &RecorderPage::resetProgress);
    connect(&upload_, &recorder::FileUpload::runningChanged, this, &RecorderPage::resetProgress);

    connect(ui.B_Preview, &QPushButton::clicked, this, &RecorderPage::B_PreviewClick);
    auto* preview = new QAction(QStringLiteral("Preview"), ui.FLB_Files);  // owned by the list
    preview->setObjectName(QStringLiteral("MI_Preview"));
    ui.FLB_Files->addAction(preview);
    ui.FLB_Files->setContextMenuPolicy(Qt::ActionsContextMenu);
    // showPreviewable disables only the button, so this menu entry can be triggered for a file
    // without a preview; B_PreviewClick checks the name itself.
    connect(preview, &QAction::triggered, this, &RecorderPage::B_PreviewClick);
    // Belongs to the selection model the list has now: a later setModel on the list would install
    // another one, and the button would no longer follow.
    connect(ui.FLB_Files->selectionModel(), &QItemSelectionModel::currentChanged, this, &RecorderPage::showPreviewable);
    connect(ui.MI_DecodeRaw, &QAction::triggered, this, &RecorderPage::MI_DecodeRawClick);

    restoreFolder();
    connect(ui.fileModel, &QFileSystemModel::rootPathChanged, this, &RecorderPage::rememberFolder);
}

void RecorderPage::B_ListClick()
{
    StartAndShow(this, parts_.session, list_.load());
}

void RecorderPage::B_FilesClick()
{
    const MainWindowUi& ui = parts_.ui;
    recorder::DownloadChoice choice;
    // With no current row, row is -1 and entry is empty. swap and sigmf are read as ticked even
    // when their boxes are disabled, so both can be true with decode false.
    choice.row = ui.SG_Files->currentRow();
    choice.entry = CellText(ui.SG_Files, choice.row);
    choice.folder = recorderFolder(ui);
    choice.decode = ui.CB_Deco->isChecked();
    choice.swap = ui.CB_Swap->isChecked();
    choice.sigmf = ui.CB_Sigmf->isChecked();
    Session* session = &parts_.session;
    // Not StartAndShow, because a finished picture is to be followed by a question. The error
    // handler holds only the session and so does not depend on the page.
    StartOperation<Outcome>(
        this, download_.download(choice), [this](const Outcome& outcome) { showDownloadOutcome(outcome); },
        [session](const QString& text) { session->error(text); });
}

// A picture went into the display copy, which is on another page: its end text comes
// with the offer to go there.
void RecorderPage::showDownloadOutcome(const Outcome& outcome)
{
    Session& session = parts_.session;
    // A drawn picture is known only by its exact end text, so the download must report
    // PictureTransferred unchanged for the offer to be made.
    const bool drawn = outcome.success() && outcome.text == recorder::text::Q(recorder::text::PictureTransferred);
    if (!drawn || session.closing() || outcome.show != Outcome::Show::Information) {
        session.show(outcome);
        return;
    }
    Outcome shownInStatusBar = outcome;
    shownInStatusBar.show = Outcome::Show::Nothing;
    session.show(shownInStatusBar);
    StartDetached(offerDisplayCopy(outcome.text), this);
}

// endText is a copy because the coroutine is suspended at the question, when the caller's outcome
// may be gone.
QCoro::Task<> RecorderPage::offerDisplayCopy(QString endText)
{
    const QString question = endText + QStringLiteral("\n\n") + QString::fromUtf16(kShowDisplayCopyQuestion);
    const bool show = co_await parts_.prompt.confirm(question);
    // Asked again after the wait: the window may have begun to close while the question was open.
    if (show && !parts_.session.closing())
        parts_.ui.PC_main->setCurrentWidget(parts_.ui.TS_Dispcpy);
}

QString RecorderPage::chosenFile() const
{
    return recorderFileAt(parts_.ui, parts_.ui.FLB_Files->currentIndex());
}

void RecorderPage::B_UploadClick()
{
    const QString file = chosenFile();
    if (auto refusal = UploadInputRefusal(file)) {
        StartAndShow(this, parts_.session, Refused(std::move(*refusal)));
        return;
    }
    StartAndShow(this, parts_.session, upload_.upload(file));
}

PreviewDialog* RecorderPage::B_PreviewClick()
{
    const QString recording = chosenFile();
    if (!IsPreviewable(recording))
        return nullptr;
    auto* dialog = new PreviewDialog(recording, &parts_.window);  // deletes itself when closed
    // Shown before the work starts because fitToScreen later measures the window's frame, which
    // exists only once the window is on screen.
    dialog->show();
    dialog->start();
    return dialog;
}

void RecorderPage::showPreviewable()
{
    parts_.ui.B_Preview->setEnabled(IsPreviewable(chosenFile()));
}

void RecorderPage::MI_DecodeRawClick()
{
    StartDetached(DecodeRawFile(parts_, parts_.ui.CB_Swap->isChecked()), this);
}

void RecorderPage::resetProgress(bool running)
{
    if (!running) {
        // The end of a transfer shows where it stopped at once.
        downloadView_.flush();
        uploadView_.flush();
        return;
    }
    parts_.ui.PB_Files->setValue(0);
    parts_.ui.L_Deco->setText(QStringLiteral("Compression Rate:"));
    parts_.ui.L_Transfer->clear();
    transferMeter_.start();
}

// Neither call needs to know which transfer runs. A list being loaded is not stopped here, and the
// button is hidden then.
void RecorderPage::B_RecAbortClick()
{
    download_.cancel();
    upload_.cancel();
}

// Only the caption follows the entry; the tick stays as the user set it.
void RecorderPage::SG_FilesSelectCell(int row)
{
    if (const auto caption = recorder::DecoCaption(CellText(parts_.ui.SG_Files, row)))
        parts_.ui.CB_Deco->setText(*caption);
}

void RecorderPage::CB_DecoClick(bool ticked)
{
    parts_.ui.CB_Swap->setEnabled(ticked);
    parts_.ui.CB_Sigmf->setEnabled(ticked);
}

void RecorderPage::clearList()
{
    QTableWidget* grid = parts_.ui.SG_Files;
    grid->clearContents();
    grid->setRowCount(1);
    grid->setCurrentCell(0, 0);
}

void RecorderPage::showEntry(int row, const QString& text)
{
    QTableWidget* grid = parts_.ui.SG_Files;
    // Grows only as needed: entry 0 uses the row clearList left, entry 1 makes it two. An item
    // already in the cell is deleted by setItem.
    if (grid->rowCount() <= row)
        grid->setRowCount(row + 1);
    grid->setItem(row, 0, new QTableWidgetItem(text));  // owned by the grid
}

void RecorderPage::showRunning()
{
    MainWindowUi& ui = parts_.ui;
    // Worked out from all three and not from the signal's argument, since the end of one says
    // nothing about the others.
    const bool busy = list_.running() || download_.running() || upload_.running();
    for (QWidget* button : {static_cast<QWidget*>(ui.B_List), static_cast<QWidget*>(ui.B_Files),
                            static_cast<QWidget*>(ui.B_Upload)})
        button->setEnabled(!busy);
    ui.CB_Deco->setEnabled(!download_.running());
    // Same rule as CB_DecoClick: after a download the box comes back only if decoding is ticked.
    ui.CB_Swap->setEnabled(!download_.running() && ui.CB_Deco->isChecked());
    ui.CB_Sigmf->setEnabled(ui.CB_Swap->isEnabled());
    const bool transferring = download_.running() || upload_.running();
    ui.B_RecAbort->setVisible(transferring);
    ui.B_RecAbort->setEnabled(transferring);
    // The upload keeps the page in front, as designed; only the tabs are locked, so
    // that its "Cancel" stays in reach.
    ui.PC_main->tabBar()->setEnabled(!upload_.running());
}

void RecorderPage::showDownloadProgress()
{
    parts_.ui.PB_Files->setValue(download_.progress());
    // Until a total is known the readout stays empty, as resetProgress left it, and the caption
    // below likewise keeps its plain wording.
    if (download_.unitsTotal() > 0)
        parts_.ui.L_Transfer->setText(transferMeter_.text(download_.bytesReceived(), download_.bytesTotal()));
    if (!download_.compressionText().isEmpty())
        parts_.ui.L_Deco->setText(download_.compressionText());
}

void RecorderPage::showUploadProgress()
{
    // Bar, readout and meter are shared with the download; that works because showRunning disables
    // the start buttons while either runs.
    parts_.ui.PB_Files->setValue(upload_.progress());
    if (upload_.bytesTotal() > 0)
        parts_.ui.L_Transfer->setText(transferMeter_.text(upload_.bytesSent(), upload_.bytesTotal()));
}

// The remembered folder, unless it is gone or is the top of the file system (which
// leaves the tree at the home folder).
void RecorderPage::restoreFolder()
{
    const QString folder = QSettings().value(QLatin1String(kFolderKey)).toString();
    // The empty test comes first because QDir of an empty path means the current folder, which
    // exists and would be taken for a remembered one.
    if (!folder.isEmpty() && !QDir(folder).isRoot() && QDir(folder).exists())
        showRecorderFolder(parts_.ui, folder);
}

void RecorderPage::rememberFolder(const QString& folder)
{
    QSettings settings;
    // A file system root is stored here too; restoreFolder is what passes it over.
    settings.setValue(QLatin1String(kFolderKey), folder);
}

}  // namespace lyr

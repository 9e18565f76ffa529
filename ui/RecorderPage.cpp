#include "ui/RecorderPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "link/Session.h"
#include "recorder/ListEntry.h"
#include "ui/MainWindowUi.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

const char* const kFolderKey = "recorder/folder";
const char* const kSigmfKey = "recorder/sigmf";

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
    connect(&list_, &recorder::RecordingList::runningChanged, this, [this](bool running) {
        if (!running)
            SG_FilesSelectCell(0);  // after a list, the caption matches the first entry
    });
    connect(&download_, &recorder::RecordingDownload::runningChanged, this, &RecorderPage::showRunning);
    connect(&download_, &recorder::RecordingDownload::progressChanged, this, &RecorderPage::showDownloadProgress);
    connect(&upload_, &recorder::FileUpload::runningChanged, this, &RecorderPage::showRunning);
    connect(&upload_, &recorder::FileUpload::progressChanged, this,
            [this] { parts_.ui.PB_Files->setValue(upload_.progress()); });

    restoreFolder();
    connect(ui.fileModel, &QFileSystemModel::rootPathChanged, this, &RecorderPage::rememberFolder);
}

void RecorderPage::B_ListClick()
{
    StartAndShow(this, parts_.session, list_.B_ListClick());
}

void RecorderPage::B_FilesClick()
{
    const MainWindowUi& ui = parts_.ui;
    recorder::DownloadChoice choice;
    choice.row = ui.SG_Files->currentRow();
    choice.entry = CellText(ui.SG_Files, choice.row);
    choice.folder = recorderFolder(ui);
    choice.decode = ui.CB_Deco->isChecked();
    choice.swap = ui.CB_Swap->isChecked();
    choice.sigmf = ui.CB_Sigmf->isChecked();
    StartAndShow(this, parts_.session, download_.B_FilesClick(choice));
}

void RecorderPage::B_UploadClick()
{
    const MainWindowUi& ui = parts_.ui;
    const QModelIndex chosen = ui.FLB_Files->currentIndex();
    StartAndShow(this, parts_.session,
                 upload_.B_UploadClick(chosen.isValid() ? ui.fileModel->filePath(chosen) : QString()));
}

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
    if (grid->rowCount() <= row)
        grid->setRowCount(row + 1);
    grid->setItem(row, 0, new QTableWidgetItem(text));  // owned by the grid
}

void RecorderPage::showRunning()
{
    MainWindowUi& ui = parts_.ui;
    const bool busy = list_.running() || download_.running() || upload_.running();
    for (QWidget* button : {static_cast<QWidget*>(ui.B_List), static_cast<QWidget*>(ui.B_Files),
                            static_cast<QWidget*>(ui.B_Upload)})
        button->setEnabled(!busy);
    ui.CB_Deco->setEnabled(!download_.running());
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
    if (!download_.compressionText().isEmpty())
        parts_.ui.L_Deco->setText(download_.compressionText());
}

void RecorderPage::restoreFolder()
{
    const QString folder = QSettings().value(QLatin1String(kFolderKey)).toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        showRecorderFolder(parts_.ui, folder);
}

void RecorderPage::rememberFolder(const QString& folder)
{
    QSettings settings;
    settings.setValue(QLatin1String(kFolderKey), folder);
}

}  // namespace lyr

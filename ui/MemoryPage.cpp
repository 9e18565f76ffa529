/*
 * Joins the slot table, its buttons and the memory-slot files to one memory image, on which grid_,
 * transfer_ and files_ are all built. Selection, typing and loss of focus go to grid_, a button
 * starts an operation of transfer_, and a File command runs a coroutine that awaits a dialog
 * before files_ acts. Changes come back as signals, from which the cells, the list line and the
 * buttons are set. Slots stored, opened or typed also set holdsSlots_, which stays true from then
 * on and which fileSave consults.
 */
#include "ui/MemoryPage.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "link/DetachedTask.h"
#include "link/Session.h"
#include "ui/GridColumnFit.h"
#include "ui/MainWindowUi.h"
#include "ui/SharedFileDialogs.h"
#include "ui/SlotCellDelegate.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

constexpr char16_t kNothingToSave[] =
    u"No memory slots to save yet: none have been read from the device or opened from a memory-slot "
    u"file. View > Memory Slots shows the memory page (\"Laden vom LYR74\" reads the slots).";

constexpr QAbstractItemView::EditTriggers kEditing = QAbstractItemView::DoubleClicked
                                                     | QAbstractItemView::SelectedClicked
                                                     | QAbstractItemView::EditKeyPressed
                                                     | QAbstractItemView::AnyKeyPressed;

}  // namespace

MemoryPage::MemoryPage(const WindowParts& parts)
    : parts_(parts)
    , grid_(parts.memoryImage, QLocale())
    , transfer_(parts.session, parts.memoryImage)
    , files_(parts.memoryImage, grid_)
{
    MainWindowUi& ui = parts_.ui;
    connectGrid();
    connect(ui.B_Laden, &QPushButton::clicked, this,
            [this] { StartAndShow(this, parts_.session, transfer_.read()); });
    connect(ui.B_Speichern, &QPushButton::clicked, this, &MemoryPage::B_SpeichernClick);
    connect(ui.B_Loeschen, &QPushButton::clicked, this,
            [this] { StartAndShow(this, parts_.session, transfer_.clear()); });

    connect(&transfer_, &memory::MemoryTransfer::stateChanged, this, &MemoryPage::showTransferState);
    connect(&transfer_, &memory::MemoryTransfer::readStateChanged, this, &MemoryPage::showListText);
    connect(&transfer_, &memory::MemoryTransfer::slotStored, &grid_, &memory::MemoryGrid::showSlot);
    connect(&files_, &memory::MemoryFiles::fileNameChanged, this, &MemoryPage::showListText);
    connect(&files_, &memory::MemoryFiles::opened, &transfer_, &memory::MemoryTransfer::unlockWrite);
    connect(&transfer_, &memory::MemoryTransfer::slotStored, this, [this] { holdsSlots_ = true; });
    connect(&files_, &memory::MemoryFiles::opened, this, [this] { holdsSlots_ = true; });
    // The signals report later changes only, so the first button states and the byte count are
    // fetched here.
    showTransferState();
}

void MemoryPage::connectGrid()
{
    QTableWidget* table = parts_.ui.SG_Speicher;
    // The table is the delegate's parent, since setItemDelegate does not take ownership. Typed
    // text arrives through this callback and not through itemChanged, so the setText in showCell
    // does not come back as typing.
    table->setItemDelegate(new SlotCellDelegate(
        [this](int col, int row, const QString& text) { cellTyped(col, row, text); }, table));
    // Qt reports the row before the column, while the grid's methods take the column first; the
    // lambda swaps them and drops the previous cell.
    connect(table, &QTableWidget::currentCellChanged, this,
            [this](int row, int col) { SG_SpeicherSelectCell(col, row); });
    connect(qApp, &QApplication::focusChanged, this, &MemoryPage::onFocusChanged);
    connect(&grid_, &memory::MemoryGrid::cellTextChanged, this, &MemoryPage::showCell);
}

void MemoryPage::SG_SpeicherSelectCell(int ACol, int ARow)
{
    const bool editable = grid_.SG_SpeicherSelectCell(ACol, ARow);
    parts_.ui.SG_Speicher->setEditTriggers(editable ? kEditing : QAbstractItemView::NoEditTriggers);
}

// SG_SpeicherExit: the focus left the grid and its in-place editor for another control
// of the program. Moving into the editor is not leaving the grid.
void MemoryPage::onFocusChanged(QWidget* old, QWidget* now)
{
    QTableWidget* table = parts_.ui.SG_Speicher;
    // isAncestorOf is false for the table itself, hence the comparison; it covers the viewport and
    // an open editor.
    const auto inGrid = [table](QWidget* widget) { return widget == table || table->isAncestorOf(widget); };
    // Both pointers must be set: Qt passes null for `now` when the program itself loses the focus,
    // and that does not count as leaving the grid.
    if (old && now && inGrid(old) && !inGrid(now))
        grid_.SG_SpeicherExit();
}

void MemoryPage::cellTyped(int col, int row, const QString& text)
{
    grid_.setTypedText(col, row, text);
    holdsSlots_ = true;
    // The text is read back from grid_ rather than shown as typed, so the cell displays what grid_
    // made of it.
    showCell(col, row, grid_.cell(col, row));
}

void MemoryPage::showCell(int col, int row, const QString& text)
{
    QTableWidget* table = parts_.ui.SG_Speicher;
    if (QTableWidgetItem* item = table->item(row, col)) {
        item->setText(text);
        WidenColumnForCell(table, row, col);
    }
}

void MemoryPage::showListText(const QString& text)
{
    parts_.ui.LB_Speicher->clear();
    parts_.ui.LB_Speicher->addItem(text);
}

void MemoryPage::showTransferState()
{
    MainWindowUi& ui = parts_.ui;
    ui.L_SBytes->setText(transfer_.bytesText());
    ui.B_Laden->setEnabled(transfer_.readEnabled());
    ui.B_Speichern->setEnabled(transfer_.writeEnabled());
    // No edits while slots travel: a block arriving would overwrite the cell being typed.
    ui.SG_Speicher->setEnabled(!transfer_.running());
}

void MemoryPage::B_SpeichernClick()
{
    // Also when the click did not take the focus from the grid: what it shows is sent.
    grid_.SG_SpeicherExit();
    // Asked only after the exit above, so that the refusal and the write both see the slots as
    // SG_SpeicherExit left them. A refusal is shown and no transfer starts.
    if (const auto refusal = files_.writeRefusal()) {
        parts_.session.show(*refusal);
        return;
    }
    StartAndShow(this, parts_.session, transfer_.write());
}

bool MemoryPage::tabShown() const
{
    const QTabWidget* tabs = parts_.ui.PC_main;
    return tabs->isTabVisible(tabs->indexOf(parts_.ui.TS_Speicher));
}

// With the "Recorder" page in front, the result is true while the memory tab is hidden and false
// once that tab is shown, even if the "Recorder" page stays in front.
bool MemoryPage::opensFilesOn(const QWidget* shownPage) const
{
    // With its own tab hidden, the page acts from the "Recorder" tab, as designed.
    return shownPage == parts_.ui.TS_Speicher || (shownPage == parts_.ui.TS_Recorder && !tabShown());
}

bool MemoryPage::savesFilesOn(const QWidget* shownPage) const
{
    return opensFilesOn(shownPage);
}

void MemoryPage::fileOpen()
{
    StartDetached(openFile(), this);
}

// Both conditions must hold to refuse: a hidden page whose slots were read, opened or typed does
// save, and so does a visible page that was never filled.
void MemoryPage::fileSave()
{
    // Unseen slots that were never filled would make an all-zero file; the grid in view
    // shows what a save writes, so there the user decides.
    if (!tabShown() && !holdsSlots_) {
        parts_.session.inform(QString::fromUtf16(kNothingToSave));
        return;
    }
    StartDetached(saveFile(), this);
}

QCoro::Task<> MemoryPage::openFile()
{
    FileDialogSettings& dialog = parts_.dialogs.OD_App;
    dialog = {QStringLiteral("*.Mem"), QStringLiteral("Memory file *.Mem|*.Mem")};
    const std::optional<QString> path = co_await parts_.prompt.chooseOpenFile(dialog);
    if (path)
        parts_.session.show(files_.openFile(*path));
}

QCoro::Task<> MemoryPage::saveFile()
{
    FileDialogSettings& dialog = parts_.dialogs.SD_Datei;
    dialog = {QStringLiteral("*.Mem"), QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem")};
    // No path means that the dialog ended without a choice; nothing is written and no message
    // appears.
    const std::optional<QString> path = co_await parts_.prompt.chooseSaveFile(dialog);
    if (path)
        parts_.session.show(files_.saveFile(*path));
}

}  // namespace lyr

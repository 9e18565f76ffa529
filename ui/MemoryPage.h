#pragma once
// The memory-slot page "Speicherplätze" (its tab shown only through View > Memory
// Slots): the grid SG_Speicher mirrors the memory grid's state and forwards selection,
// typing and focus loss to it; "Laden vom LYR74", "Speichern im LYR74" and "Alles
// Löschen" run the transfers. File > Open and File > Save handle memory-slot files on
// the page the user sees: this page while its tab is shown, otherwise the "Recorder"
// page, as designed.

#include <QCoroTask>
#include <QObject>

#include "memory/MemoryFiles.h"
#include "memory/MemoryGrid.h"
#include "memory/MemoryTransfer.h"
#include "ui/PageBinder.h"

namespace lyr {

class MemoryPage : public QObject, public PageBinder {
    Q_OBJECT
public:
    explicit MemoryPage(const WindowParts& parts);

    memory::MemoryGrid& grid() { return grid_; }
    memory::MemoryTransfer& transfer() { return transfer_; }

    bool opensFilesOn(const QWidget* shownPage) const override;
    bool savesFilesOn(const QWidget* shownPage) const override;
    void fileOpen() override;
    void fileSave() override;

private:
    void connectGrid();
    void SG_SpeicherSelectCell(int ACol, int ARow);
    void onFocusChanged(QWidget* old, QWidget* now);
    void cellTyped(int col, int row, const QString& text);
    void showCell(int col, int row, const QString& text);
    void showListText(const QString& text);
    void showTransferState();
    void B_SpeichernClick();
    QCoro::Task<> openFile();
    QCoro::Task<> saveFile();
    bool tabShown() const;

    WindowParts parts_;
    memory::MemoryGrid grid_;
    memory::MemoryTransfer transfer_;
    memory::MemoryFiles files_;
    // Slots came from the device or a file, or were typed: before that the image is all zeros.
    bool holdsSlots_ = false;
};

}  // namespace lyr

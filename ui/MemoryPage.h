#pragma once
// The memory-slot page "Speicherplätze" (its tab is never shown): the grid SG_Speicher
// mirrors the memory grid's state and forwards selection, typing and focus loss to
// it; "Laden vom LYR74", "Speichern im LYR74" and "Alles Löschen" run the transfers;
// File > Open and File > Save on visible tab 2 handle memory-slot files.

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

    bool fileOpen(int visibleTab) override;
    bool fileSave(int visibleTab) override;

private:
    void connectGrid();
    void SG_SpeicherSelectCell(int ACol, int ARow);
    void onFocusChanged(QWidget* old, QWidget* now);
    void cellTyped(int col, int row, const QString& text);
    void showCell(int col, int row, const QString& text);
    void showListText(const QString& text);
    void showTransferState();
    void B_SpeichernClick();

    WindowParts parts_;
    memory::MemoryGrid grid_;
    memory::MemoryTransfer transfer_;
    memory::MemoryFiles files_;
};

}  // namespace lyr

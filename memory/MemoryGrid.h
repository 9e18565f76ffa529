#pragma once
// The memory grid's state without widgets: the texts of rows 1..63 (slots) and columns
// 1..11, the cell selected last, and the write-back of name and number edits into the
// memory image when a cell is left. A table widget only mirrors it: it forwards
// selection, focus loss and typed text here and copies back what cellTextChanged says.

#include <QLocale>
#include <QObject>
#include <QString>

#include <array>

#include "memory/MemoryImage.h"
#include "memory/SlotCells.h"

namespace lyr::memory {

inline constexpr int kGridRows = kSlotCount + 1;    // row 0 is the fixed row
inline constexpr int kGridColumns = column::Last + 1;  // column 0 is the fixed column
inline constexpr int kNameCharacters = 17;

class MemoryGrid : public QObject {
    Q_OBJECT
public:
    MemoryGrid(MemoryImage& image, QLocale locale, QObject* parent = nullptr);

    QString cell(int col, int row) const;  // empty outside the grid
    int LastCol() const { return lastCol_; }
    int LastRow() const { return lastRow_; }

    static bool IsEditableColumn(int col) { return col == column::Name || col == column::Number; }

    // The selection moves to (ACol, ARow): the cell being left is stored, then the new
    // cell becomes the last one. Returns whether the new cell may be edited.
    bool SG_SpeicherSelectCell(int ACol, int ARow);
    // The grid lost the focus: the last cell is stored and stays the last one.
    void SG_SpeicherExit();
    // Writes the last cell into the image if it is a non-empty name or number cell.
    void StoreEditedCell();

    // Text typed into an editable slot cell, limited as it is typed: a name keeps its
    // first 17 characters, a number cell holds one digit or nothing. Other cells ignore it.
    void setTypedText(int col, int row, const QString& text);

    // Decodes the image's record of a slot into its row (slots outside 1..63 are ignored).
    void showSlot(int slot);
    void showAllSlots();

signals:
    // A cell's text changed here, not by the typing the mirror already shows.
    void cellTextChanged(int col, int row, const QString& text);

private:
    static bool IsSlotCell(int col, int row);
    void setCell(int col, int row, const QString& text);

    MemoryImage& image_;
    QLocale locale_;
    std::array<std::array<QString, kGridColumns>, kGridRows> cells_;
    int lastCol_ = 0;
    int lastRow_ = 0;
};

}  // namespace lyr::memory

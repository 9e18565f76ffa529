/*
 * Keeps the grid's texts and moves edits between them and the memory image. Typed text first lands
 * only in the cell array; it reaches the image when the selection moves, the focus goes or a
 * caller asks for StoreEditedCell(). In the other direction showSlot() decodes a record into its
 * row, and setCell() reports just the cells whose text differs.
 */
#include "memory/MemoryGrid.h"

#include <utility>

namespace lyr::memory {

namespace {

// Counts a surrogate pair as one character, so a cut never splits it.
QString FirstCharacters(const QString& text, int count)
{
    // Counts UTF-16 units, while the loop counts characters: 17 emoji advance it to 34.
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString LimitedNumber(const QString& text)
{
    const bool oneDigit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
    return oneDigit ? text : QString();
}

}  // namespace

MemoryGrid::MemoryGrid(MemoryImage& image, QLocale locale, QObject* parent)
    : QObject(parent)
    , image_(image)
    , locale_(std::move(locale))
{
}

bool MemoryGrid::IsSlotCell(int col, int row)
{
    return col >= column::First && col <= column::Last && IsSlot(row);
}

QString MemoryGrid::cell(int col, int row) const
{
    if (!IsSlotCell(col, row))
        return {};
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void MemoryGrid::setCell(int col, int row, const QString& text)
{
    // The indexes are not checked here; callers pass slot cells only.
    QString& stored = cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
    if (stored == text)
        return;
    stored = text;
    emit cellTextChanged(col, row, text);
}

bool MemoryGrid::SG_SpeicherSelectCell(int ACol, int ARow)
{
    // Must run before the position changes, since it stores the cell at lastCol_ and lastRow_.
    StoreEditedCell();
    lastCol_ = ACol;
    lastRow_ = ARow;
    return IsEditableColumn(ACol);
}

void MemoryGrid::SG_SpeicherExit()
{
    StoreEditedCell();
}

void MemoryGrid::StoreEditedCell()
{
    // Both positions start at 0, the fixed row and column, so the first selection stores nothing.
    if (!IsSlotCell(lastCol_, lastRow_))
        return;
    const QString text = cell(lastCol_, lastRow_);
    if (lastCol_ == column::Name) {
        // The padded name goes back into the cell, so the grid reads as the record does.
        if (const std::optional<QString> padded = image_.storeName(lastRow_, text))
            setCell(lastCol_, lastRow_, *padded);
    } else if (lastCol_ == column::Number && text.size() == 1) {
        // Only a typed digit is stored; the cell keeps the text as typed. Two
        // characters can only be the record's own 10 to 15 as decoded, which the
        // first character alone would turn into 1.
        image_.storeNumber(lastRow_, text);
    }
}

void MemoryGrid::setTypedText(int col, int row, const QString& text)
{
    if (!IsSlotCell(col, row) || !IsEditableColumn(col))
        return;
    // "12" in a number cell is not cut to "1" but becomes empty.
    const QString kept = col == column::Name ? FirstCharacters(text, kNameCharacters) : LimitedNumber(text);
    // Written directly rather than through setCell(): the mirror already shows what was typed and
    // needs a signal only when the limit changed it.
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = kept;
    if (kept != text)
        emit cellTextChanged(col, row, kept);
}

void MemoryGrid::showSlot(int slot)
{
    if (!IsSlot(slot))
        return;
    const SlotCells cells = DecodeSlotRecord(image_.slot(slot), locale_);
    for (int col = column::First; col <= column::Last; ++col)
        setCell(col, slot, cells.at(col));
}

void MemoryGrid::showAllSlots()
{
    for (int slot = 1; slot <= kSlotCount; ++slot)
        showSlot(slot);
}

}  // namespace lyr::memory

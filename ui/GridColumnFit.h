#pragma once
// Columns of a table that grow to show their texts whole: a column is never made
// narrower than it is (its designed width stays the least), only wider when a cell
// needs more room at the table's current font.

class QTableWidget;

namespace lyr {

// Widens the cell's column if its text does not fit.
void WidenColumnForCell(QTableWidget* table, int row, int column);

// Widens every column for the texts its cells hold now.
void WidenColumnsForTexts(QTableWidget* table);

}  // namespace lyr

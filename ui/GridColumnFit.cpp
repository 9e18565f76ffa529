#include "ui/GridColumnFit.h"

#include <QTableWidget>

namespace lyr {

void WidenColumnForCell(QTableWidget* table, int row, int column)
{
    // The delegate's own size hint counts the cell's margins and the focus frame, so
    // a text that fits the hint is drawn without an ellipsis. One more pixel for the
    // grid line drawn inside the column.
    const QModelIndex index = table->model()->index(row, column);
    const int needed = table->sizeHintForIndex(index).width() + (table->showGrid() ? 1 : 0);
    if (needed > table->columnWidth(column))
        table->setColumnWidth(column, needed);
}

void WidenColumnsForTexts(QTableWidget* table)
{
    for (int column = 0; column < table->columnCount(); ++column)
        for (int row = 0; row < table->rowCount(); ++row)
            WidenColumnForCell(table, row, column);
}

}  // namespace lyr

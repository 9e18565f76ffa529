#include "ui/SlotCellDelegate.h"

#include <QLineEdit>

namespace lyr {

SlotCellDelegate::SlotCellDelegate(TypedHandler typed, QObject* parent)
    : QStyledItemDelegate(parent)
    , typed_(std::move(typed))
{
}

QWidget* SlotCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);  // owned by the view
    editor->setFrame(false);
    const int col = index.column();
    const int row = index.row();
    connect(editor, &QLineEdit::textEdited, editor, [this, col, row](const QString& text) { typed_(col, row, text); });
    return editor;
}

void SlotCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text)
        line->setText(text);
}

void SlotCellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The cell already holds what was typed, as far as the limits let it.
}

}  // namespace lyr

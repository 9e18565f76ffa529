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
    // The cell takes what the limits keep of the text, and the editor shows that.
    connect(editor, &QLineEdit::textEdited, editor, [this, editor, cell = QPersistentModelIndex(index)](const QString& text) {
        typed_(cell.column(), cell.row(), text);
        setEditorData(editor, cell);
    });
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

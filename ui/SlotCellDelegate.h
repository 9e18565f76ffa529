#pragma once
// The in-place editor of the memory grid's name and number cells. Every change of the
// editor's text is handed on at once (the grid's state keeps what has been typed so
// far, within its limits); the cell's text comes back from that state, so closing the
// editor writes nothing of its own.

#include <QStyledItemDelegate>

#include <functional>

namespace lyr {

class SlotCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TypedHandler = std::function<void(int col, int row, const QString& text)>;

    SlotCellDelegate(TypedHandler typed, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Keeps the cursor where it is unless the cell's text differs from the editor's
    // (a limit cut what was typed).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TypedHandler typed_;
};

}  // namespace lyr

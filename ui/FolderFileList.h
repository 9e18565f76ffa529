#pragma once
// The recorder page's file list: the files of the folder a QFileSystemModel has as
// its root path, in natural order. Runs of digits compare by their value, so
// "File2_..." comes before "File10_...", as the downloads are numbered; the text
// between them compares in the user's collation, without case.
//
// The file-system model itself lists folders too. A model that hid folders would hide
// the shown folder's own ancestors whenever it learns that they are folders, and with
// them the index the list stands on; here only the folders inside the shown folder
// are left out.

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStringView>

class QFileSystemModel;

namespace lyr {

// Below 0, 0 or above 0 as `a` sorts before, with or after `b`. Only names that are
// the same character for character compare equal.
int NaturalCompare(QStringView a, QStringView b, const QCollator& textOrder);

class FolderFileList : public QSortFilterProxyModel {
    Q_OBJECT
public:
    FolderFileList(QFileSystemModel* files, QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QFileSystemModel* files_;
    QCollator textOrder_;
};

}  // namespace lyr

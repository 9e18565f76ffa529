#include "ui/FolderFileList.h"

#include <QFileSystemModel>

namespace lyr {

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The run of digits, or of anything else, that starts at `from`.
QStringView RunAt(QStringView text, qsizetype from)
{
    const bool digits = IsAsciiDigit(text[from]);
    qsizetype end = from;
    while (end < text.size() && IsAsciiDigit(text[end]) == digits)
        ++end;
    return text.sliced(from, end - from);
}

// Two runs of digits by their value, however many leading zeros they carry.
int CompareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

int NaturalCompare(QStringView a, QStringView b, const QCollator& textOrder)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = RunAt(a, i);
        const QStringView right = RunAt(b, j);
        const bool numbers = IsAsciiDigit(left.front()) && IsAsciiDigit(right.front());
        const int order = numbers ? CompareNumbers(left, right) : textOrder.compare(left, right);
        if (order != 0)
            return order;
        i += left.size();
        j += right.size();
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names that read the same ("File01" and "File1", "a" and "A") still get one order.
    return a.compare(b);
}

FolderFileList::FolderFileList(QFileSystemModel* files, QObject* parent)
    : QSortFilterProxyModel(parent), files_(files)
{
    textOrder_.setCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
    setSourceModel(files);
    // Which folders count as inside the shown one changes with it.
    connect(files, &QFileSystemModel::rootPathChanged, this, &FolderFileList::invalidateFilter);
}

bool FolderFileList::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!files_->isDir(files_->index(sourceRow, 0, sourceParent)))
        return true;
    return sourceParent != files_->index(files_->rootPath());
}

bool FolderFileList::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return NaturalCompare(left.data().toString(), right.data().toString(), textOrder_) < 0;
}

}  // namespace lyr

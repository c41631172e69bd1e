#pragma once
#include <QList>
#include <QString>

// Rules the retail and wholesale tables share; widget-free so they are
// tested headless.
namespace sales_table {

// The page numbers the pager shows for `current` of `count` pages, ascending:
// every page up to five, else a window of five that keeps the current page in
// the middle where it can (a current page beyond the count shows the last five).
QList<int> pageButtons(int current, int count);

// The direction a tap on a column with sort key `key` asks for, given the
// shown page's sort: "desc" when that column is sorted ascending, else "asc".
QString nextSortDirection(const QString &key, const QString &pageSortBy, const QString &pageSortDir);

// A date text for display, "dd.MM.yyyy." (closing point included); a text
// that is no date comes back unchanged.
QString hrDate(const QString &text);

// The unit as the tables show it: trimmed, upper case, "KOM" when empty.
QString unitText(const QString &jmj);
// How many pages `total` lines fill, at least 1.
int pageCount(qint64 total, int pageSize);

} // namespace sales_table

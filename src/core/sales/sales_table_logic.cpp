/*
 * Works out the page buttons, sort direction, cell texts and page count of a sales table. The
 * functions are stateless and do not call each other, but pageCount returns at least 1, so its
 * result always gives pageButtons something to show.
 */
#include "core/sales/sales_table_logic.h"

#include "utils/hr_format.h"
#include "utils/date_range.h"
#include "utils/text_utils.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace sales_table {

QList<int> pageButtons(int current, int count)
{
    QList<int> pages;
    if (count <= 0)
        return pages;
    int first = 1;
    // Keeps a window of five pages inside the range: of 10 pages, page 2 shows 1 to 5, page 6
    // shows 4 to 8 and page 9 shows 6 to 10.
    if (count > 5) {
        if (current <= 3)
            first = 1;
        else if (current < count - 2)
            first = current - 2;
        else
            first = count - 4;
    }
    const int last = std::min(count, first + 4);
    for (int p = first; p <= last; ++p)
        pages.append(p);
    return pages;
}

QString nextSortDirection(const QString &key, const QString &pageSortBy, const QString &pageSortDir)
{
    const bool ascending = pageSortDir.toLower() == QLatin1String("asc");
    return key == pageSortBy && ascending ? QStringLiteral("desc") : QStringLiteral("asc");
}

QString hrDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // A date with a time of day ("2025-03-07 10:15:00", "2025-03-07T10:15:00Z").
        QString iso = t;
        if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
            iso[10] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (dt.isValid())
            d = dt.date();
    }
    return d.isValid() ? tesmor::formatDateHr(d) + QLatin1Char('.') : text;
}

QString unitText(const QString &jmj)
{
    const QString t = tesmor::trim(jmj).toUpper();
    return t.isEmpty() ? QStringLiteral("KOM") : t;
}

int pageCount(qint64 total, int pageSize)
{
    if (pageSize <= 0 || total <= 0)
        return 1;
    // Rounds up: 41 rows at 20 per page give 60 / 20 = 3, while 40 rows give 59 / 20 = 2.
    const qint64 pages = (total + pageSize - 1) / pageSize;
    return int(std::clamp<qint64>(pages, 1, 999999));
}

} // namespace sales_table

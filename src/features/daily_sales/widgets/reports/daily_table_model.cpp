/*
 * Serves the days of a period as table cells, with the column titles as row 0. setDays() replaces
 * the whole list, and data() picks the title or the day for a row and has cellText() format it
 * when a view asks. The column number links columnTitles(), columnWidths(), cellText() and the
 * strong columns in data(), so a change of columns touches all of them as well as the count of 8.
 */
#include "features/daily_sales/widgets/reports/daily_table_model.h"

#include "utils/hr_format.h"

#include <QDate>

DailyTableModel::DailyTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DailyTableModel::setDays(const QList<DailyUi> &days)
{
    // The list may change only between these two calls, so that attached views drop what they knew
    // of the old rows.
    beginResetModel();
    m_days = days;
    endResetModel();
}

// The extra row is the header, so an empty period still has one row. Cells have no children, hence
// 0 for a valid parent.
int DailyTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_days.size()) + 1; }

int DailyTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 8; }

QStringList DailyTableModel::columnTitles()
{
    return {QStringLiteral("Datum"),   QStringLiteral("MP"),      QStringLiteral("VP"),  QStringLiteral("Ukupno"),
            QStringLiteral("Rosvika"), QStringLiteral("Melvira"), QStringLiteral("Web"), QStringLiteral("Posjetitelji")};
}

QList<int> DailyTableModel::columnWidths() { return {130, 110, 110, 110, 110, 110, 110, 110}; }

QString DailyTableModel::dateLabel(const QString &date)
{
    // Only three parts that all read as whole numbers make a date.
    const QStringList parts = date.split(QLatin1Char('-'));
    // "2024-03-05" goes on to be formatted, while "2024-03" or "2024-03-xx" comes back unchanged.
    if (parts.size() != 3)
        return date;
    bool ok[3] = {};
    const int y = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), d = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return date;
    const QDate day = tesmor::makeDate(y, m, d);
    if (!day.isValid())
        return date;
    // Built once and reused, as this runs for each date cell shown. It fixes the day names to
    // Croatian whatever the system's language is.
    static const QLocale hr(QLocale::Croatian, QLocale::Croatia);
    return hr.toString(day, QStringLiteral("ddd dd.MM."));
}

QString DailyTableModel::cellText(const DailyUi &d, int column)
{
    switch (column) {
    case 0: return dateLabel(d.date);
    case 1: return tesmor::formatMoneyHrEur(d.mp);
    case 2: return tesmor::formatMoneyHrEur(d.vp);
    case 3: return tesmor::formatMoneyHrEur(d.total);
    case 4: return tesmor::formatMoneyHrEur(d.rosvikaTotal);
    case 5: return tesmor::formatMoneyHrEur(d.melviraTotal);
    case 6: return tesmor::formatMoneyHrEur(d.webTotal);
    case 7: return tesmor::formatIntHr(d.visitors);
    default: return QString();
    }
}

QVariant DailyTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() >= 8)
        return {};
    const bool header = index.row() == 0;
    switch (role) {
    case Qt::DisplayRole:
        if (header)
            return columnTitles().value(index.column());
        // Row 1 shows m_days[0]; a row past the last day gives an empty value.
        if (index.row() - 1 < m_days.size())
            return cellText(m_days[index.row() - 1], index.column());
        return {};
    case Qt::TextAlignmentRole:
        // Returned as a plain int because the cell delegate reads it with toInt().
        return int((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case IsHeaderRole:
        return header;
    case StrongRole:
        // Date, total and visitors stand out; the split amounts are softer.
        return header || index.column() == 0 || index.column() == 3 || index.column() == 7;
    default:
        return {};
    }
}

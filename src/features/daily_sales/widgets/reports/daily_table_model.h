#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QAbstractTableModel>
#include <QLocale>

// The per-day rows of the report for the daily table. Row 0 is the header row:
// it belongs to the scrolling body, so it moves sideways with the days and
// scrolls away with them. Texts are formatted on demand, so years of days cost
// nothing until they are scrolled into view.
class DailyTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { IsHeaderRole = Qt::UserRole + 1, StrongRole };

    explicit DailyTableModel(QObject *parent = nullptr);

    void setDays(const QList<DailyUi> &days);
    int dayCount() const { return int(m_days.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QStringList columnTitles();
    static QList<int> columnWidths();
    // "EEE dd.MM." in Croatian for three whole numbers joined by "-"; otherwise the text.
    static QString dateLabel(const QString &date);
    // The text of one cell of a day.
    static QString cellText(const DailyUi &d, int column);

private:
    QList<DailyUi> m_days;
};

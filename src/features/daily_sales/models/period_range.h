#pragma once
// The date range of a report period; both ends included, possibly empty.
#include "core/daily_sales/daily_sales_enums.h"

#include <QDate>
#include <QDateTime>
#include <QString>

struct PeriodRange
{
    QDate from;
    QDate to;

    bool isEmpty() const { return from > to; }
    // Calendar days in the range (0 when empty).
    qint64 dayCount() const { return isEmpty() ? 0 : from.daysTo(to) + 1; }
    bool operator==(const PeriodRange &) const = default;

    // The range of `period` seen at `now` (local); its end never passes today.
    static PeriodRange fromPeriod(ReportPeriod period, const QString &selectedMonth, int selectedYear, const QDateTime &now);
};

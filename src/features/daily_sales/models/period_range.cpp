#include "features/daily_sales/models/period_range.h"
#include "utils/hr_format.h"

using tesmor::makeDate;

PeriodRange PeriodRange::fromPeriod(ReportPeriod period, const QString &selectedMonth, int selectedYear,
                              const QDateTime &now)
{
    const QDate today = now.date();
    QDate start;
    QDate end;
    switch (period) {
    case ReportPeriod::week:
        start = today.addDays(-(today.dayOfWeek() - 1));
        end = start.addDays(6);
        break;
    case ReportPeriod::month:
        start = makeDate(today.year(), today.month(), 1);
        end = makeDate(today.year(), today.month() + 1, 0);
        break;
    case ReportPeriod::threeMonths:
    case ReportPeriod::sixMonths:
    case ReportPeriod::twelveMonths: {
        const int back = period == ReportPeriod::threeMonths ? 2 : period == ReportPeriod::sixMonths ? 5 : 11;
        end = makeDate(today.year(), today.month(), 0);
        start = makeDate(end.year(), end.month() - back, 1);
        break;
    }
    case ReportPeriod::customMonth: {
        const QStringList parts = selectedMonth.split(QLatin1Char('-'));
        bool ok = false;
        int y = parts.value(0).toInt(&ok);
        if (!ok)
            y = today.year();
        int m = today.month();
        if (parts.size() >= 2) {
            const int pm = parts.at(1).toInt(&ok);
            if (ok)
                m = pm;
        }
        start = makeDate(y, m, 1);
        end = makeDate(y, m + 1, 0);
        break;
    }
    case ReportPeriod::year:
        start = makeDate(selectedYear, 1, 1);
        end = makeDate(selectedYear, 12, 31);
        break;
    case ReportPeriod::all:
        start = QDate(2020, 1, 1);
        end = today;
        break;
    }
    if (end > today)
        end = today;
    return {start, end};
}

#pragma once
// Builds PeriodStats from the data a DailySalesVM holds in memory. The records
// and system totals are indexed by date once, when the calculator is made, so
// that a report over years of days takes milliseconds.
#include "core/daily_sales/daily_sales_record.h"
#include "features/daily_sales/models/period_range.h"
#include "features/daily_sales/models/period_stats.h"

#include <QList>
#include <QMap>
#include <unordered_map>

class PeriodStatsCalculator
{
public:
    PeriodStatsCalculator(const QList<DailySalesRecord> &records, const QMap<QString, QmrDay> &qmrByDate,
                          const QMap<QString, QmrDay> &wholesaleByDate, EmployeeFilter employeeFilter,
                          DataSource dataSource);

    PeriodStats compute(ReportPeriod period, const QString &selectedMonth, int selectedYear,
                        const QDateTime &now) const;

    DayAggregate _aggregateForDay(const QDate &date) const;
    RangeAggregate _aggregateForRange(const QDate &start, const QDate &end) const;
    static TrendMetrics _calcTrend(const QString &momLabel, const QString &yoyLabel, double currentMtd,
                                   double previousMtd, double currentYtd, double previousYtd);
    PeriodComparisonStats _buildPeriodComparison(ReportPeriod period, const PeriodRange &range,
                                                 const PeriodRange &previous) const;
    QList<PeriodComparisonSegment> _buildPeriodComparisonSegments(ReportPeriod period, const PeriodRange &range,
                                                                  const PeriodRange &previous) const;
    QList<PeriodComparisonSegment> _buildFixedDaySegments(const PeriodRange &range, const PeriodRange &previous,
                                                          int size) const;
    QList<PeriodComparisonSegment> _buildMonthSegments(const PeriodRange &range, const PeriodRange &previous) const;

    static QList<QDate> _monthsInRange(const PeriodRange &range);
    static PeriodRange _monthSegmentRange(const QDate &monthFirst, const PeriodRange &range);
    static QString _rangeLabel(const QDate &from, const QDate &to);
    static QDate _minDate(const QDate &a, const QDate &b) { return a < b ? a : b; }
    static QDate _maxDate(const QDate &a, const QDate &b) { return a > b ? a : b; }

    // "dd.MM.yyyy", the date format of the report texts.
    static QString dateLabel(const QDate &d);
    // "MMM yyyy" with the Croatian month abbreviations (sij 2025).
    static QString monthLabel(const QDate &d);

private:
    // What the records and system totals say about one date key.
    struct DayIndex
    {
        double mp = 0.0; // the admitted employees' amounts, summed record by record
        double vp = 0.0;
        qint64 visitors = 0;
        double qmrRevenue = 0.0;
        double wholesaleRevenue = 0.0;
    };
    const DayIndex *dayIndex(const QDate &d) const;

    const QList<DailySalesRecord> &m_records;
    const QMap<QString, QmrDay> &m_qmr;
    const QMap<QString, QmrDay> &m_wholesale;
    EmployeeFilter m_filter;
    DataSource m_source;
    std::unordered_map<qint64, DayIndex> m_index; // by Julian day of the exact "yyyy-MM-dd" key
};

// The months and years that have data, newest first.
struct AvailableFilters
{
    QStringList months;
    QList<int> years;
};
AvailableFilters computeAvailableFilters(const QList<DailySalesRecord> &records,
                                         const QMap<QString, QmrDay> &qmrByDate,
                                         const QMap<QString, QmrDay> &wholesaleByDate, int currentYear);

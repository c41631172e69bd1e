#pragma once
// The report of the reports tab: one row per day, sums, best day, trends and
// the comparison with the period before.
#include <QList>
#include <QString>
#include <optional>

// One row of the per-day table, the charts and the period export.
struct DailyUi
{
    QString date; // "yyyy-MM-dd"
    double mp = 0.0;
    double vp = 0.0;
    double total = 0.0;
    double rosvikaTotal = 0.0;
    double melviraTotal = 0.0;
    double webTotal = 0.0;
    qint64 visitors = 0;
    bool operator==(const DailyUi &) const = default;
};

struct BestDay
{
    QString date;
    double amount = 0.0;
    bool operator==(const BestDay &) const = default;
};

// Each employee's retail plus wholesale takings, whatever the employee filter.
struct EmployeeTotals
{
    double rosvika = 0.0;
    double melvira = 0.0;
    double web = 0.0;
};

struct TrendMetrics
{
    std::optional<double> momPct; // month to date against the same span of the month before
    std::optional<double> yoyPct; // year to date against the same span a year before
    QString momLabel;
    QString yoyLabel;
};

struct PeriodComparisonSegment
{
    QString label;
    QString currentLabel;  // empty where the side has no days
    QString previousLabel;
    double currentSales = 0.0;
    double previousSales = 0.0;
    qint64 currentVisitors = 0;
    qint64 previousVisitors = 0;
};

struct PeriodComparisonStats
{
    QString currentLabel;
    QString previousLabel;
    QList<PeriodComparisonSegment> segments;
    double currentSales = 0.0;
    double previousSales = 0.0;
    qint64 currentVisitors = 0;
    qint64 previousVisitors = 0;
    std::optional<double> salesChangePct;
    std::optional<double> visitorsChangePct;
};

// Default-constructed it is the empty report.
struct PeriodStats
{
    QString fromLabel;
    QString toLabel;
    QList<DailyUi> daily;
    double mp = 0.0;
    double vp = 0.0;
    double total = 0.0;
    qint64 visitors = 0;
    double systemRevenue = 0.0;
    qint64 transactions = 0;
    double averagePerActiveDay = 0.0;
    EmployeeTotals employeeTotals;
    std::optional<BestDay> bestDay;
    TrendMetrics mpTrend;
    TrendMetrics vpTrend;
    TrendMetrics totalTrend;
    TrendMetrics visitorsTrend;
    std::optional<PeriodComparisonStats> comparison;
};

// The working record of one day while a report is built.
struct DailyAgg
{
    QString date;
    double mp = 0.0;
    double vp = 0.0;
    double total = 0.0;
    double rosvikaTotal = 0.0;
    double melviraTotal = 0.0;
    double webTotal = 0.0;
    qint64 visitors = 0;
    double qmrRevenue = 0.0;
    qint64 qmrCount = 0;
    double wholesaleRevenue = 0.0;
    qint64 wholesaleCount = 0;

    DailyUi toUi() const { return {date, mp, vp, total, rosvikaTotal, melviraTotal, webTotal, visitors}; }
    BestDay toUiBestDay() const { return {date, total > 0 ? total : qmrRevenue}; }
};

// The aggregate of one day and of a range of days.
struct DayAggregate
{
    double mp = 0.0;
    qint64 visitors = 0;
    double vp = 0.0;
};

struct RangeAggregate
{
    double mp = 0.0;
    double total = 0.0;
    qint64 visitors = 0;
    double vp = 0.0;
};

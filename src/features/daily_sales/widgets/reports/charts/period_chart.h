#pragma once
#include "app/widgets/charts/report_chart_base.h"
#include "features/daily_sales/widgets/reports/report_types.h"

// A report chart of the daily-sales period: it keeps the period report it was
// given and nothing else, and eases every new report in.
class PeriodChart : public ReportChartBase
{
    Q_OBJECT
public:
    explicit PeriodChart(QWidget *parent = nullptr) : ReportChartBase(parent) {}

    void setStats(const PeriodStats &stats);
    const PeriodStats &stats() const { return m_stats; }

protected:
    PeriodStats m_stats;
};

#pragma once
#include "features/daily_sales/widgets/reports/charts/period_comparison_chart_base.h"

// Visitors of the selected period against the previous comparable period.
class PeriodVisitorsComparisonChart : public PeriodComparisonChartBase
{
    Q_OBJECT
public:
    explicit PeriodVisitorsComparisonChart(QWidget *parent = nullptr) : PeriodComparisonChartBase(true, parent) {}
};

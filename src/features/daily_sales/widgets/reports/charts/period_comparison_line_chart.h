#pragma once
#include "features/daily_sales/widgets/reports/charts/period_comparison_chart_base.h"

// Sales of the selected period against the previous comparable period.
class PeriodComparisonLineChart : public PeriodComparisonChartBase
{
    Q_OBJECT
public:
    explicit PeriodComparisonLineChart(QWidget *parent = nullptr) : PeriodComparisonChartBase(false, parent) {}
};

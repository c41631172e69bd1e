#pragma once
#include "features/daily_sales/widgets/reports/charts/share_chart_base.h"

// The period's sales by seller; sellers at or below zero are left out and the
// colours go by position among the rest.
class EmployeeDonutChart : public ShareChartBase
{
    Q_OBJECT
public:
    explicit EmployeeDonutChart(QWidget *parent = nullptr);
    QList<Slice> slices() const override;
};

#pragma once
#include "features/daily_sales/widgets/reports/charts/share_chart_base.h"

// Retail against wholesale of the period; both slices always present.
class MpVpPieChart : public ShareChartBase
{
    Q_OBJECT
public:
    explicit MpVpPieChart(QWidget *parent = nullptr);
    QList<Slice> slices() const override;
    QString emptyText() const override;
};

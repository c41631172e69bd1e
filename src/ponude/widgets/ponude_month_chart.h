#pragma once
// The offers dashboard's chart of the accepted value per month: one bar per
// month, or one curved line through the months, with the month labels under
// it and a tooltip of the month, its value and its count of offers.
#include "app/widgets/charts/report_chart_base.h"
#include "ponude/vm/ponude_dashboard_vm.h"

class PonudeMonthChart : public ReportChartBase
{
    Q_OBJECT
public:
    explicit PonudeMonthChart(QWidget *parent = nullptr);
    // Eases the new months in when they differ from the shown ones.
    void setMonths(const QList<ponude::MonthPoint> &months);
    void setLineChart(bool line);
    bool lineChart() const { return m_line; }
    const QList<ponude::MonthPoint> &months() const { return m_months; }

    QString emptyText() const override;
    QList<ChartTipLine> tooltipFor(int index) const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override;
    double maxY() const;
    QRectF plotRect() const;
    // Where month i's bar top or line point is drawn.
    QPointF pointOf(int index) const;

protected:
    void paintEvent(QPaintEvent *) override;
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override;

private:
    QList<ponude::MonthPoint> m_months;
    bool m_line = false;
};

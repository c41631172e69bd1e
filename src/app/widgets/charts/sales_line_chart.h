#pragma once
#include "app/widgets/charts/report_chart_base.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// One line of a per-day chart.
struct SalesLineSeries
{
    QString label;
    QColor color;
    std::vector<double> values; // one per day
};

// What a per-day line chart draws; the caller works out the axis.
struct SalesLineChartData
{
    QStringList dates; // "yyyy-MM-dd", one per point; point i sits at x = i
    QList<SalesLineSeries> series;
    double minY = 0;
    double maxY = 1;
    // Grid lines and left labels every step from minY; none: about five
    // lines at a round step inside the range.
    std::optional<double> yStep;
    std::function<QString(double)> axisLabel;
    // The value part of a tooltip line ("12,00 €").
    std::function<QString(const SalesLineSeries &, double)> tooltipValue;
    double leftColumn = 70;
    double bottomRow = 22;
    bool curved = true;
    int areaAlpha = 22; // under a single line only
    bool zeroLine = false; // dashed line at y = 0
    bool border = false;   // thin frame around the plot
    QString emptyText;     // shown when there are no points
};

// The per-day line chart of the retail screens: lines (curved or straight)
// with a soft glow, the area under a single line, bottom dates every quarter
// of the days, left labels at the caller's bounds, and a tooltip of the
// day's date and each line's value.
class SalesLineChart : public ReportChartBase
{
    Q_OBJECT
public:
    explicit SalesLineChart(QWidget *parent = nullptr);

    void setData(SalesLineChartData data);
    const SalesLineChartData &data() const { return m_data; }

    QRectF plotRect() const;
    // Widget coordinates of a point's x position and of a value.
    double xOf(double x) const;
    double yOf(double v) const;
    // The y values of the grid lines and left labels.
    QList<double> yTicks() const;

    QString emptyText() const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override;
    QList<ChartTipLine> tooltipFor(int index) const override;

protected:
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override;
    void paintEvent(QPaintEvent *) override;

private:
    int pointCount() const { return int(m_data.dates.size()); }
    SalesLineChartData m_data;
};

#pragma once
// Axis, label and series rules of the retail charts (the per-day sales chart
// of the analysis screens and the article trend chart). Widget-free so that
// the rounding rules are tested headless.
#include "core/sales/sales_enums.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

struct ProductDailyPoint;

namespace sales_chart {

// A grid step near a quarter of `range`: 1, 2, 5 or 10 times a power of ten;
// 1 when the range is not above 0.
double niceStep(double range);

struct YBounds
{
    double minY = 0;
    double maxY = 0;
    double step = 1;
    bool operator==(const YBounds &) const = default;
};
// The sales chart's y axis over the plotted values: padded by 8 % (a flat
// series opens up by 10 % of its value, or by 1 near zero) and widened to
// whole steps. An empty list gives -1 … 1.
YBounds computeYBounds(const std::vector<double> &values);

struct YRange
{
    double minY = 0;
    double maxY = 0;
    bool operator==(const YRange &) const = default;
};
// The article trend chart's y axis: the same padding as the sales chart but
// not widened to whole steps. An empty list gives -1.16 … 1.16, as all zeros.
YRange articleChartBounds(const std::vector<double> &values);

// Left labels of the sales chart: 1.2k, 2.5M, -1.5k in the money view, whole
// numbers in the quantity view; always with a decimal point.
QString formatAxisValue(double v, SalesViewMode mode);
// Left labels of the article chart: 1.2k from 1000 up, else a whole number.
QString articleAxisValue(double v);
// Tooltip value of the sales chart: "12 kom" in the quantity view, the money
// text in euro otherwise.
QString formatTooltipValue(double v, SalesViewMode mode);

// The metrics the chips offer: none in the quantity view, else `allowed`
// unless it is absent or empty, else all five.
QList<FinanceMetric> allowedMetrics(SalesViewMode mode, const std::optional<QList<FinanceMetric>> &allowed);
// The metrics drawn: the chosen ones that are on offer, in the chosen order;
// without any, revenue (or the first on offer when revenue is not).
QList<FinanceMetric> effectiveMetrics(SalesViewMode mode, const QList<FinanceMetric> &selected,
                                      const std::optional<QList<FinanceMetric>> &allowed);

// The x distance between bottom labels and vertical grid lines for `count`
// points: a quarter of them, at least 1.
double bottomLabelInterval(int count);
// The point a bottom label at `x` stands for (nearest index, halves away
// from zero); -1 outside [0, count).
int labelIndex(double x, int count);
// "dd.MM" of a date text; text that is no date comes back unchanged.
QString dayLabel(const QString &date);

// The value of an article metric on one day (an absent unit price is 0).
double dayValue(const ProductDailyPoint &day, ProductChartMetric metric);

struct MetricSummary
{
    double average = 0;
    double min = 0;
    double max = 0;
    bool operator==(const MetricSummary &) const = default;
};
// Average, smallest and largest value of a metric over the days; none for no days.
std::optional<MetricSummary> summarize(const std::vector<ProductDailyPoint> &days, ProductChartMetric metric);

} // namespace sales_chart

/*
 * Does the arithmetic behind the sales and article charts, from axis limits to label texts and
 * summaries. Both axis functions start from spread, so an empty or flat series still gets an axis
 * with some height; computeYBounds then rounds outward to a step from niceStep, while
 * articleChartBounds stops after the padding. effectiveMetrics narrows a selection to what
 * allowedMetrics offers. No state is kept between calls.
 */
#include "core/sales/sales_chart_math.h"

#include "utils/hr_format.h"
#include "core/sales/sale_models.h"
#include "utils/number_text.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace sales_chart {

namespace {

// lo and hi of the values, opened up when they are equal: by a tenth of the
// value from 1 up, else by 1, so a flat line sits inside the plot.
std::pair<double, double> spread(const std::vector<double> &values)
{
    if (values.empty())
        return {-1.0, 1.0};
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double a = *lo, b = *hi;
    if (a == b) {
        const double d = std::abs(a) >= 1 ? 0.1 * std::abs(a) : 1.0;
        a -= d;
        b += d;
    }
    return {a, b};
}

} // namespace

double niceStep(double range)
{
    // Written as a negation so that NaN is caught too. Infinity must not get past this line,
    // because dividing it by 10 would never end the first loop.
    if (!(range > 0) || !std::isfinite(range))
        return 1;
    const double x = range / 4;
    // 10^k by repeated multiplication or division, so the step is exactly the
    // power of ten that a person writes (0.5, not 0.5000000001).
    double pow10 = 1;
    double f = x;
    while (f >= 10) {
        f /= 10;
        pow10 *= 10;
    }
    while (f < 1) {
        f *= 10;
        pow10 /= 10;
    }
    // Taken afresh from x, because the loop's repeated divisions or multiplications can each add a
    // rounding error.
    f = x / pow10;
    // Rounds up to the next of 1, 2, 5 or 10. A range of 1000 gives x = 250, pow10 = 100 and f =
    // 2.5, so the step is 500.
    const double m = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return m * pow10;
}

YBounds computeYBounds(const std::vector<double> &values)
{
    const auto [lo, hi] = spread(values);
    const double pad = hi - lo > 0 ? 0.08 * (hi - lo) : 1.0;
    const double step = niceStep(std::abs((hi + pad) - (lo - pad)));
    // Values 0 and 100 get a pad of 8, so the padded range of 116 has step 50 and the axis runs
    // from -50 to 150. Adding 0.0 turns a negative zero, such as ceil(-0.4), into plain 0.
    return {std::floor((lo - pad) / step) * step + 0.0, std::ceil((hi + pad) / step) * step + 0.0, step};
}

YRange articleChartBounds(const std::vector<double> &values)
{
    const auto [lo, hi] = spread(values);
    const double pad = 0.08 * std::abs(hi - lo);
    return {lo - pad, hi + pad};
}

QString formatAxisValue(double v, SalesViewMode mode)
{
    return mode == SalesViewMode::finance ? tesmor::formatShortHr(v) : tesmor::formatDecimalHr(v, 0);
}

QString articleAxisValue(double v) { return tesmor::formatShortHr(v); }

QString formatTooltipValue(double v, SalesViewMode mode)
{
    if (mode == SalesViewMode::qty)
        return tesmor::formatDecimalHr(v, 0) + QStringLiteral(" kom");
    return tesmor::formatMoneyHrEur(v);
}

QList<FinanceMetric> allowedMetrics(SalesViewMode mode, const std::optional<QList<FinanceMetric>> &allowed)
{
    if (mode == SalesViewMode::qty)
        return {};
    if (allowed && !allowed->isEmpty())
        return *allowed;
    return QList<FinanceMetric>(kFinanceMetrics.begin(), kFinanceMetrics.end());
}

QList<FinanceMetric> effectiveMetrics(SalesViewMode mode, const QList<FinanceMetric> &selected,
                                      const std::optional<QList<FinanceMetric>> &allowed)
{
    if (mode == SalesViewMode::qty)
        return {};
    const QList<FinanceMetric> offer = allowedMetrics(mode, allowed);
    QList<FinanceMetric> drawn;
    // Duplicates keep their first place. Choosing vat when only cost and profit are allowed leaves
    // nothing drawn, and the fallback below then picks cost.
    for (FinanceMetric m : selected)
        if (offer.contains(m) && !drawn.contains(m))
            drawn << m;
    if (!drawn.isEmpty())
        return drawn;
    if (offer.contains(FinanceMetric::revenue))
        return {FinanceMetric::revenue};
    return offer.isEmpty() ? QList<FinanceMetric>{} : QList<FinanceMetric>{offer.first()};
}

double bottomLabelInterval(int count) { return std::clamp(count / 4.0, 1.0, 999999.0); }

int labelIndex(double x, int count)
{
    if (!std::isfinite(x))
        return -1;
    const double i = std::round(x);
    // The range is tested on the double, before the cast, since converting a value that does not
    // fit an int is undefined. With 5 points, 4.4 gives 4 and 4.6 gives -1.
    return i >= 0 && i < count ? int(i) : -1;
}

QString dayLabel(const QString &date)
{
    const QDate d = QDate::fromString(date.trimmed(), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM")) : date;
}

double dayValue(const ProductDailyPoint &day, ProductChartMetric metric)
{
    switch (metric) {
    case ProductChartMetric::qty: return day.qty;
    case ProductChartMetric::profit: return day.profit;
    case ProductChartMetric::revenue: return day.revenue;
    case ProductChartMetric::cost: return day.cost;
    case ProductChartMetric::costUnit: return day.costUnit.value_or(0);
    case ProductChartMetric::mpcUnit: return day.mpcUnit.value_or(0);
    }
    return 0;
}

std::optional<MetricSummary> summarize(const std::vector<ProductDailyPoint> &days, ProductChartMetric metric)
{
    // Guards both front() and the division by the number of days.
    if (days.empty())
        return std::nullopt;
    double sum = 0;
    // Starting from the first day instead of 0 keeps the extremes true: profits of -5 and -2 have
    // a maximum of -2.
    double lo = dayValue(days.front(), metric);
    double hi = lo;
    for (const ProductDailyPoint &d : days) {
        const double v = dayValue(d, metric);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return MetricSummary{sum / double(days.size()), lo, hi};
}

} // namespace sales_chart

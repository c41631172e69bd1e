/*
 * Rounds chart maxima and grid steps by decimal magnitude, and thins labels by trying growing
 * steps.
 */
#include "utils/chart_axis.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace chart_axis {

namespace {

// 10^e where e is the digit count of the rounded value minus one, held to 0..12.
double magnitudeOf(double x)
{
    // Rounded before counting digits: 9.6 becomes 10 and gives 10, 0.3 gives 1.
    const QString digits = QString::number(std::llround(x));
    const int e = std::clamp(int(digits.size()) - 1, 0, 12);
    return std::pow(10.0, e);
}

} // namespace

double niceMaxY(double x, double fallback)
{
    // NaN and infinity have no usable llround() result.
    if (!(x > 0) || !std::isfinite(x))
        return fallback;
    const double m = magnitudeOf(x);
    const double c = std::ceil(x / m);
    if (c <= 2)
        return 2 * m;
    if (c <= 5)
        return 5 * m;
    return 10 * m;
}

double niceInterval(double maxY)
{
    // A maximum of 50 gives r = 10, n = 1 and a step of 20.
    const double r = maxY / 5.0;
    const double m = magnitudeOf(r);
    const double n = r / m;
    if (n <= 2)
        return 2 * m;
    if (n <= 5)
        return 5 * m;
    return 10 * m;
}

int axisLabelStep(const QList<std::pair<double, double>> &spans, int minStep, double gap)
{
    const int n = int(spans.size());
    for (int step = std::max(1, minStep); step < n; ++step) {
        bool clear = true;
        for (int i = 0; clear && i + step < n; i += step)
            clear = spans[i].second + gap <= spans[i + step].first;
        if (clear)
            return step;
    }
    // No step below n was clear; from n on, only label 0 is drawn.
    return std::max({1, minStep, n});
}

} // namespace chart_axis

#pragma once
#include <QList>
#include <utility>

// Axis rules every painted chart shares. Pure functions, kept apart from the
// painting so the rounding rules can be checked without a widget.
namespace chart_axis {

// Upper end of the y axis for a data maximum `x` (already padded by the caller):
// 2, 5 or 10 times the power of ten below it; `fallback` when x is not above 0.
double niceMaxY(double x, double fallback);
// Grid step for a nice maximum: maxY / 5 rounded up to 2, 5 or 10 times a power of ten.
double niceInterval(double maxY);

// The step between drawn axis labels so that none overlap. Label i covers
// spans[i] (left, right) as measured where it would be drawn; labels 0, s, 2s,
// ... are drawn, s starting at `minStep` and growing until every drawn label
// ends at least `gap` before the next one begins. One label alone always fits.
int axisLabelStep(const QList<std::pair<double, double>> &spans, int minStep, double gap);

} // namespace chart_axis

#pragma once
#include <QList>
#include <QString>
#include <utility>
#include <optional>

// Axis and label rules shared by the daily-sales report charts. Pure functions,
// kept apart from the painting so the rounding rules can be checked on their own.
namespace daily_charts {

// Upper end of the y axis for a data maximum `x` (already padded by the caller):
// 2, 5 or 10 times the power of ten below it; `fallback` when x is not above 0.
double niceMaxY(double x, double fallback);
// Grid step for a nice maximum: maxY / 5 rounded up to 2, 5 or 10 times a power of ten.
double niceInterval(double maxY);
// Compact money label of the left axis: 1.5M, 3k, 999 (decimal point, no grouping).
QString shortMoney(double x);

// The least step between drawn day labels: every day up to 10 days, every
// second up to 18, every third above.
int dayLabelStep(int count);
// Whether the bottom label of day `i` out of `count` days is drawn at that least step.
bool dayLabelShown(int i, int count);
// The least step between drawn comparison segment labels: every second one
// when there are more than 8 segments.
int segmentLabelStep(int count);
bool segmentLabelShown(int i, int count);

// The step between drawn axis labels so that none overlap. Label i covers
// spans[i] (left, right) as measured where it would be drawn; labels 0, s, 2s,
// ... are drawn, s starting at `minStep` and growing until every drawn label
// ends at least `gap` before the next one begins. One label alone always fits.
int axisLabelStep(const QList<std::pair<double, double>> &spans, int minStep, double gap);

// "dd.MM." of a "yyyy-MM-dd" text (out-of-range days roll over); otherwise the
// trimmed text cut to 6 characters.
QString hrDayLabel(const QString &date);
// "dd.MM.yyyy." of a "yyyy-MM-dd" text (rolling over); otherwise the trimmed text.
QString hrFullDate(const QString &date);

// Title of a share slice: the whole percentage and "%" from 12 % up, else empty.
QString sliceTitle(double value, double sum);
double slicePercent(double value, double sum);

// Text after the caption of a comparison summary's "Razlika": the change in
// percent with one decimal when it exists, else the plain difference formatted
// by the caller (passed in as `differenceText`).
QString changeText(std::optional<double> pct, const QString &differenceText);

// Percentage of a segment: none when the previous value is not above `minPrevious`
// (sales: above 0; visitors: at least 1).
std::optional<double> segmentPct(double current, double previous, bool visitors);

// Fixed-point text with a decimal point and no grouping ("12.3").
QString fixed(double v, int decimals);

} // namespace daily_charts

#pragma once
#include "utils/chart_axis.h"

#include <QList>
#include <QString>
#include <utility>
#include <optional>

// Axis and label rules shared by the daily-sales report charts. Pure functions,
// kept apart from the painting so the rounding rules can be checked on their own.
namespace daily_charts {

// The y bounds and label thinning every chart shares.
using chart_axis::axisLabelStep;
using chart_axis::niceInterval;
using chart_axis::niceMaxY;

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

// A percentage in Croatian form (tesmor::formatPercentHr) whose decline that
// rounds to zero keeps its minus: -0,0 %.
QString percent(double pct, int decimals);

} // namespace daily_charts

/*
 * Turns amounts, shares and date texts into the strings and label steps that the report charts
 * draw. Nothing is kept between calls. Both date labels go through one parser and fall back to the
 * trimmed text when it finds no date, while signed changes go through percent, which looks after
 * the minus.
 */
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"
#include "utils/hr_format.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace daily_charts {

namespace {

std::optional<QDate> rollingDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY);
    const int m = parts[1].toInt(&okM);
    const int d = parts[2].toInt(&okD);
    if (!okY || !okM || !okD)
        return std::nullopt;
    // Months and days out of range roll over the way a calendar addition does.
    QDate base(y, 1, 1);
    if (!base.isValid())
        return std::nullopt;
    // Counting from 1 January keeps the month step from clamping the day: "2024-02-30" becomes 1
    // February and, 29 days later, 1 March.
    return base.addMonths(m - 1).addDays(d - 1);
}

} // namespace

QString shortMoney(double x) { return tesmor::formatShortHr(x); }

int dayLabelStep(int count)
{
    if (count > 18)
        return 3;
    if (count > 10)
        return 2;
    return 1;
}

bool dayLabelShown(int i, int count)
{
    return i >= 0 && i < count && i % dayLabelStep(count) == 0;
}

int segmentLabelStep(int count) { return count > 8 ? 2 : 1; }

bool segmentLabelShown(int i, int count)
{
    return i >= 0 && i < count && i % segmentLabelStep(count) == 0;
}

QString hrDayLabel(const QString &date)
{
    if (const auto d = rollingDate(date))
        return d->toString(QStringLiteral("dd.MM."));
    const QString t = date.trimmed();
    return t.size() <= 6 ? t : t.left(6);
}

QString hrFullDate(const QString &date)
{
    if (const auto d = rollingDate(date))
        return d->toString(QStringLiteral("dd.MM.yyyy."));
    return date.trimmed();
}

double slicePercent(double value, double sum)
{
    return sum > 0 ? value / sum * 100.0 : 0.0;
}

QString sliceTitle(double value, double sum)
{
    const double pct = slicePercent(value, sum);
    // The limit is tested before rounding, so a share of 11.9 gets no title although it would read
    // as 12.
    if (pct < 12.0)
        return QString();
    return tesmor::formatPercentHr(pct, 0);
}

QString changeText(std::optional<double> pct, const QString &differenceText)
{
    if (!pct)
        return differenceText;
    // Only the plus is added here, also for a change of exactly zero; percent brings the minus
    // itself.
    return (*pct >= 0 ? QStringLiteral("+") : QString()) + percent(*pct, 1);
}

std::optional<double> segmentPct(double current, double previous, bool visitors)
{
    // The negated comparison also turns away a NaN, and both limits keep the division below from a
    // zero base.
    if (visitors ? previous < 1 : !(previous > 0))
        return std::nullopt;
    return (current - previous) / previous * 100.0;
}

QString percent(double pct, int decimals)
{
    // A decline that rounds to zero keeps its sign (-0,0 %), so a small
    // decline still reads as a decline.
    const QString t = tesmor::formatPercentHr(pct, decimals);
    return pct < 0 && !t.startsWith(QLatin1Char('-')) ? QLatin1Char('-') + t : t;
}

} // namespace daily_charts

#include "features/daily_sales/widgets/reports/charts/chart_scale.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace daily_charts {

namespace {

// 10^e where e is the digit count of the rounded value minus one, held to 0..12.
double magnitudeOf(double x)
{
    const QString digits = QString::number(std::llround(x));
    const int e = std::clamp(int(digits.size()) - 1, 0, 12);
    return std::pow(10.0, e);
}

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
    return base.addMonths(m - 1).addDays(d - 1);
}

} // namespace

double niceMaxY(double x, double fallback)
{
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
    const double r = maxY / 5.0;
    const double m = magnitudeOf(r);
    const double n = r / m;
    if (n <= 2)
        return 2 * m;
    if (n <= 5)
        return 5 * m;
    return 10 * m;
}

QString shortMoney(double x)
{
    if (x >= 1000000.0)
        return fixed(x / 1000000.0, 1) + QLatin1Char('M');
    if (x >= 1000.0)
        return fixed(x / 1000.0, 0) + QLatin1Char('k');
    return fixed(x, 0);
}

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
    return std::max({1, minStep, n});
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
    if (pct < 12.0)
        return QString();
    return QString::number(std::llround(pct)) + QLatin1Char('%');
}

QString changeText(std::optional<double> pct, const QString &differenceText)
{
    if (!pct)
        return differenceText;
    return (*pct >= 0 ? QStringLiteral("+") : QString()) + fixed(*pct, 1) + QLatin1Char('%');
}

std::optional<double> segmentPct(double current, double previous, bool visitors)
{
    if (visitors ? previous < 1 : !(previous > 0))
        return std::nullopt;
    return (current - previous) / previous * 100.0;
}

QString fixed(double v, int decimals)
{
    // Plain fixed point: a value that rounds to zero keeps its sign (-0.0), so a
    // small decline still reads as a decline.
    return QString::number(v, 'f', decimals);
}

} // namespace daily_charts

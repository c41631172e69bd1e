/*
 * Draws a period comparison from the stored report: three summary figures, a legend, grouped bars
 * and a hover tooltip. The flag set at construction picks visitors or sales inside the small
 * value, text and colour helpers, so the layout code works on plain doubles. Painting, hit
 * testing, axis labels and the tooltip anchor take their geometry from plotRect and have to stay
 * in step with it. Painting ends early with a message when there are no segments, which is what
 * lets it read the comparison afterwards.
 */
#include "features/daily_sales/widgets/reports/charts/period_comparison_chart_base.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kSummaryHeight = 38;
constexpr double kLegendHeight = 18;
// Room under the plot for the segment labels; indexAt counts this strip as part of the hover area.
constexpr double kBottomReserve = 24;
constexpr double kBarGap = 4;
constexpr double kBarRadius = 4;

// The list is static because segments() hands out a reference, which must stay valid after the
// call when the report has no comparison.
const QList<PeriodComparisonSegment> &noSegments()
{
    static const QList<PeriodComparisonSegment> none;
    return none;
}
} // namespace

PeriodComparisonChartBase::PeriodComparisonChartBase(bool visitors, QWidget *parent)
    : PeriodChart(parent), m_visitors(visitors)
{
    setAnimationDuration(220, true);
}

const QList<PeriodComparisonSegment> &PeriodComparisonChartBase::segments() const
{
    return m_stats.comparison ? m_stats.comparison->segments : noSegments();
}

double PeriodComparisonChartBase::current(const PeriodComparisonSegment &s) const
{
    return m_visitors ? double(s.currentVisitors) : s.currentSales;
}

double PeriodComparisonChartBase::previous(const PeriodComparisonSegment &s) const
{
    return m_visitors ? double(s.previousVisitors) : s.previousSales;
}

QString PeriodComparisonChartBase::valueText(double v) const
{
    // Visitor counts travel as doubles through the shared code and become whole numbers again only
    // here and in axisText.
    return m_visitors ? tesmor::formatIntHr(std::llround(v)) : tesmor::formatMoneyHrEur(v);
}

QString PeriodComparisonChartBase::axisText(double v) const
{
    return m_visitors ? tesmor::formatIntHr(std::llround(v)) : daily_charts::shortMoney(v);
}

QColor PeriodComparisonChartBase::currentColor() const
{
    return m_visitors ? TesmorTokens::iconBrandOrange(this) : TesmorTokens::profit(this);
}

QColor PeriodComparisonChartBase::previousColor() const { return TesmorTokens::vat(this); }

QString PeriodComparisonChartBase::emptyText() const
{
    // This covers both a missing comparison and one without segments, because segments() yields an
    // empty list in either case.
    return segments().isEmpty() ? QStringLiteral("Nema usporednog perioda") : QString();
}

double PeriodComparisonChartBase::maxY() const
{
    // Starting from zero keeps the baseline at zero even if the values are all negative.
    double mx = 0;
    for (const PeriodComparisonSegment &s : segments())
        mx = std::max({mx, current(s), previous(s)});
    // The tallest bar gets 18 % of headroom before the bound is chosen: a maximum of 1000 is
    // passed on as 1180.
    return daily_charts::niceMaxY(mx * 1.18, m_visitors ? 10 : 100);
}

// With its gap of 4, a pair of bars takes 30 up to six segments and 22 from seven on.
double PeriodComparisonChartBase::barWidth() const { return segments().size() > 6 ? 9 : 13; }

QStringList PeriodComparisonChartBase::summaryTexts() const
{
    if (!m_stats.comparison)
        return {};
    const PeriodComparisonStats &c = *m_stats.comparison;
    const double cur = m_visitors ? double(c.currentVisitors) : c.currentSales;
    const double prev = m_visitors ? double(c.previousVisitors) : c.previousSales;
    const std::optional<double> pct = m_visitors ? c.visitorsChangePct : c.salesChangePct;
    // The order matters: paintEvent matches these texts by index with its captions and colours.
    return {valueText(cur), valueText(prev), daily_charts::changeText(pct, valueText(cur - prev))};
}

QColor PeriodComparisonChartBase::differenceColor() const
{
    if (!m_stats.comparison)
        return currentColor();
    const PeriodComparisonStats &c = *m_stats.comparison;
    const double diff = m_visitors ? double(c.currentVisitors - c.previousVisitors) : c.currentSales - c.previousSales;
    // No change at all counts as no decline and keeps the normal colour.
    return diff >= 0 ? currentColor() : TesmorTokens::iconDanger(this);
}

QRectF PeriodComparisonChartBase::plotRect() const
{
    const double left = m_visitors ? 36 : 46;
    // The summary, the legend and their spacing put the plot 80 below the top edge: 38 + 10 + 18 +
    // 8 + 6.
    const double top = kSummaryHeight + 10 + kLegendHeight + 8 + 6;
    // The lower limits keep a very small widget from producing a rectangle of negative size.
    return QRectF(left, top, std::max(0.0, width() - left - 4), std::max(0.0, height() - top - kBottomReserve));
}

int PeriodComparisonChartBase::indexAt(const QPointF &pos) const
{
    const int n = segments().size();
    const QRectF plot = plotRect();
    if (n == 0 || !plot.adjusted(0, 0, 0, kBottomReserve).contains(pos))
        return -1;
    // Each segment owns an equal share of the width: with 6 segments on a plot 300 wide, a point
    // 150 from the left gives 3. A point exactly on the right edge would give n, so the clamp
    // brings it back to the last segment.
    return std::clamp(int((pos.x() - plot.left()) / plot.width() * n), 0, n - 1);
}

QPointF PeriodComparisonChartBase::tooltipAnchor(int index) const
{
    const QRectF plot = plotRect();
    const int n = segments().size();
    if (index < 0 || index >= n)
        return plot.center();
    const PeriodComparisonSegment &s = segments()[index];
    const double v = std::max(current(s), previous(s));
    // The anchor sits on top of the taller bar at its final height, without regard to the reveal
    // progress.
    return {spaceAroundCenter(plot.left(), plot.width(), index, n), plot.bottom() - v / maxY() * plot.height()};
}

QList<ChartAxisLabel> PeriodComparisonChartBase::bottomAxisLabels() const
{
    QStringList texts;
    for (const PeriodComparisonSegment &s : segments())
        texts << s.label;
    const QRectF plot = plotRect();
    const int n = int(texts.size());
    // The positions use the same formula as the bars, so each label stays centred under its pair.
    // Thinning starts with the ninth segment, where the step becomes 2.
    return placeAxisLabels(texts, [&](int i) { return spaceAroundCenter(plot.left(), plot.width(), i, n); },
                           plot.bottom() + 7, daily_charts::segmentLabelStep(n));
}

QList<ChartTipLine> PeriodComparisonChartBase::tooltipFor(int index) const
{
    if (index < 0 || index >= segments().size())
        return {};
    const PeriodComparisonSegment &s = segments()[index];
    const double cur = current(s), prev = previous(s);
    const double diff = cur - prev;
    // Without a usable previous value there is no percentage, and the line shows the plain
    // difference alone. For 150 against 100 the bracket holds 50 % with a plus.
    const std::optional<double> pct = daily_charts::segmentPct(cur, prev, m_visitors);
    QString diffText = QStringLiteral("Razlika: ") + valueText(diff);
    if (pct)
        diffText += QStringLiteral(" (") + (*pct >= 0 ? QStringLiteral("+") : QString()) +
                    daily_charts::percent(*pct, 1) + QStringLiteral(")");
    return {
        {{s.label, textColor(180), 700, 12}},
        {{QStringLiteral("Odabrani: ") + valueText(cur), currentColor(), 700, 12.5}},
        {{QStringLiteral("Prethodni: ") + valueText(prev), previousColor(), 700, 12.5}},
        {{diffText, diff >= 0 ? currentColor() : TesmorTokens::iconDanger(this), 700, 12.5}},
        {{s.currentLabel + QStringLiteral(" vs ") + s.previousLabel, textColor(150), 500, 10.5}},
    };
}

void PeriodComparisonChartBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const bool d = dark();
    // The early return above guarantees at least one segment, and segments come only from an
    // existing comparison, so the optional holds a value here.
    const PeriodComparisonStats &c = *m_stats.comparison;

    // Summary: three equal columns, 10 apart.
    const QStringList texts = summaryTexts();
    const QStringList captions{QStringLiteral("Odabrani"), QStringLiteral("Prethodni"), QStringLiteral("Razlika")};
    const QList<QColor> colors{currentColor(), previousColor(), differenceColor()};
    // Two gaps of 10 come off first: a width of 320 gives columns of 100 that start at 0, 110 and
    // 220.
    const double colW = (width() - 20) / 3.0;
    for (int i = 0; i < 3; ++i) {
        const QRectF col(i * (colW + 10), 0, colW, kSummaryHeight);
        const QFont cap = TesmorMaterialTheme::font(11, 700);
        p.setFont(cap);
        p.setPen(textColor(d ? 150 : 140));
        p.drawText(QRectF(col.left(), col.top(), col.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(cap).elidedText(captions[i], Qt::ElideRight, int(col.width())));
        const QFont val = TesmorMaterialTheme::font(15, 700);
        p.setFont(val);
        p.setPen(colors[i]);
        p.drawText(QRectF(col.left(), col.top() + 16, col.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(val).elidedText(texts.value(i), Qt::ElideRight, int(col.width())));
    }

    // Legend: two dots with their names, then the two ranges right-aligned.
    const double ly = kSummaryHeight + 10;
    double x = 0;
    const QFont legendFont = TesmorMaterialTheme::font(11.5, 600);
    p.setFont(legendFont);
    const QFontMetricsF lfm(legendFont);
    // Each call moves x past the item it drew, so the call order sets the order on screen and x
    // ends where the range text may begin.
    auto legendItem = [&](const QString &label, const QColor &col) {
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(QRectF(x, ly + kLegendHeight / 2 - 4.5, 9, 9));
        x += 15;
        p.setPen(textColor(d ? 215 : 200));
        p.drawText(QRectF(x, ly, lfm.horizontalAdvance(label) + 2, kLegendHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
        x += lfm.horizontalAdvance(label) + 12;
    };
    legendItem(QStringLiteral("Odabrani period"), currentColor());
    legendItem(QStringLiteral("Prethodni period"), previousColor());
    const QFont rangeFont = TesmorMaterialTheme::font(10.5, 500);
    p.setFont(rangeFont);
    p.setPen(textColor(d ? 150 : 140));
    // The range text gets only what the two legend items leave over and is elided to fit it.
    const double rangeW = std::max(0.0, width() - x);
    p.drawText(QRectF(x, ly, rangeW, kLegendHeight), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(rangeFont).elidedText(c.currentLabel + QStringLiteral(" vs ") + c.previousLabel,
                                                  Qt::ElideRight, int(rangeW)));

    // Bars.
    const QRectF plot = plotRect();
    const double my = maxY();
    paintYAxis(p, plot, my, daily_charts::niceInterval(my), [this](double v) { return axisText(v); });
    const int n = segments().size();
    const double bw = barWidth();
    const double t = progress();
    for (int i = 0; i < n; ++i) {
        const PeriodComparisonSegment &s = segments()[i];
        const double cx = spaceAroundCenter(plot.left(), plot.width(), i, n);
        // The pair is centred on cx with the gap in the middle: at a bar width of 13 the bars
        // start at cx - 15 and cx + 2.
        const double x1 = cx - kBarGap / 2 - bw;
        const double x2 = cx + kBarGap / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(textColor(d ? 16 : 12));
        // The pale full-height track stands behind the selected period's bar only.
        p.drawRoundedRect(QRectF(x1, plot.top(), bw, plot.height()), kBarRadius, kBarRadius);
        auto bar = [&](double left, double v, const QColor &col) {
            // The height grows with the reveal: a value of 500 on a scale to 1000, half revealed
            // in a plot 200 high, gives 50.
            const double h = v * t / my * plot.height();
            // Zero and negative values draw nothing, and neither does any bar while the progress
            // is still zero.
            if (h <= 0)
                return;
            p.setBrush(col);
            // A very low bar gets a smaller radius so that its top and bottom corners do not
            // overlap.
            const double r = std::min(kBarRadius, h / 2);
            p.drawRoundedRect(QRectF(left, plot.bottom() - h, bw, h), r, r);
        };
        bar(x1, current(s), currentColor());
        bar(x2, previous(s), previousColor());
    }
    paintAxisLabels(p, bottomAxisLabels());
    // The tooltip is painted last so that it covers the bars and labels.
    if (hoverIndex() >= 0)
        paintTooltip(p, hoverIndex(), QRectF(rect()), false);
}

/*
 * Draws one stacked bar per day from the stored report, with a money axis, thinned date labels and
 * a hover tooltip. The scale, the bars and the tooltip anchor use the same day total, and all
 * positions start from plotRect and the shared centring formula, so bars, labels and tooltip line
 * up. Painting shows only a message when the report has no days, so the divisions by the day count
 * come after that check.
 */
#include "features/daily_sales/widgets/reports/charts/sales_bar_chart.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr double kBarLeftReserve = 44;
constexpr double kBarBottomReserve = 26;
constexpr double kBarWidth = 16;
constexpr double kBarCornerRadius = 7;

double dayValue(const DailyUi &d) { return d.mp + d.vp; }
} // namespace

SalesBarChart::SalesBarChart(QWidget *parent) : PeriodChart(parent) { setAnimationDuration(220, true); }

QString SalesBarChart::emptyText() const
{
    return m_stats.daily.isEmpty() ? QStringLiteral("Nema podataka") : QString();
}

double SalesBarChart::maxY() const
{
    // The scale never drops below zero, even when the day totals are all negative.
    double mx = 0;
    for (const DailyUi &d : m_stats.daily)
        mx = std::max(mx, dayValue(d));
    // The highest day gets 15 % of headroom before the bound is chosen: 2000 is passed on as 2300.
    return daily_charts::niceMaxY(mx * 1.15, 100);
}

QRectF SalesBarChart::plotRect() const
{
    return QRectF(kBarLeftReserve, 8, std::max(0.0, width() - kBarLeftReserve - 4),
                  std::max(0.0, height() - kBarBottomReserve - 8));
}

int SalesBarChart::indexAt(const QPointF &pos) const
{
    const int n = m_stats.daily.size();
    const QRectF plot = plotRect();
    // The hover area reaches down over the date labels, so pointing at a label selects its day
    // too.
    if (n == 0 || !plot.adjusted(0, 0, 0, kBarBottomReserve).contains(pos))
        return -1;
    const int i = int((pos.x() - plot.left()) / plot.width() * n);
    // The right edge of the plot belongs to the rectangle and would give n, one past the last day,
    // without the clamp.
    return std::clamp(i, 0, n - 1);
}

QPointF SalesBarChart::tooltipAnchor(int index) const
{
    const QRectF plot = plotRect();
    const int n = m_stats.daily.size();
    const double my = maxY();
    // An index outside the list counts as zero, which puts the anchor on the baseline.
    const double v = index >= 0 && index < n ? dayValue(m_stats.daily[index]) : 0;
    return {spaceAroundCenter(plot.left(), plot.width(), index, n), plot.bottom() - v / my * plot.height()};
}

QList<ChartAxisLabel> SalesBarChart::bottomAxisLabels() const
{
    QStringList texts;
    for (const DailyUi &d : m_stats.daily)
        texts << daily_charts::hrDayLabel(d.date);
    const QRectF plot = plotRect();
    const int n = int(texts.size());
    // All day texts are passed along with the step, so an index still means the day's position: 20
    // days give a step of 3.
    return placeAxisLabels(texts, [&](int i) { return spaceAroundCenter(plot.left(), plot.width(), i, n); },
                           plot.bottom() + 6, daily_charts::dayLabelStep(n));
}

QList<ChartTipLine> SalesBarChart::tooltipFor(int index) const
{
    if (index < 0 || index >= m_stats.daily.size())
        return {};
    const DailyUi &d = m_stats.daily[index];
    const double sum = d.mp + d.vp;
    // A day without a positive total shows both shares as zero instead of dividing by it. Sales of
    // 750 out of 1000 give 75.
    const double mpShare = sum > 0 ? d.mp / sum * 100 : 0;
    const double vpShare = sum > 0 ? d.vp / sum * 100 : 0;
    const QColor c1 = TesmorTokens::shift1(this), c2 = TesmorTokens::shift2(this);
    return {
        {{daily_charts::hrFullDate(d.date), textColor(180), 600, 12}},
        {{tesmor::formatMoneyHrEur(sum), textColor(235), 700, 14}},
        {{QStringLiteral("MP: ") + tesmor::formatMoneyHrEur(d.mp), c1, 600, 12.5},
         {QStringLiteral(" (") + daily_charts::percent(mpShare, 1) + QStringLiteral(")"), textColor(160), 500, 11.5}},
        {{QStringLiteral("VP: ") + tesmor::formatMoneyHrEur(d.vp), c2, 600, 12.5},
         {QStringLiteral(" (") + daily_charts::percent(vpShare, 1) + QStringLiteral(")"), textColor(160), 500, 11.5}},
    };
}

void SalesBarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const bool d = dark();
    const QRectF plot = plotRect();
    const double my = maxY();
    paintYAxis(p, plot, my, daily_charts::niceInterval(my), [](double v) { return daily_charts::shortMoney(v); });

    const int n = m_stats.daily.size();
    const QColor c1 = TesmorTokens::shift1(this), c2 = TesmorTokens::shift2(this);
    const double t = progress();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const DailyUi &day = m_stats.daily[i];
        const double cx = spaceAroundCenter(plot.left(), plot.width(), i, n);
        // Bars take at most 80 % of a day's slot. In a plot 300 wide, 31 days leave about 7.7 per
        // bar, while 10 days allow the full 16.
        const double bw = std::min(kBarWidth, plot.width() / n * 0.8);
        const QRectF back(cx - bw / 2, plot.top(), bw, plot.height());
        p.setBrush(textColor(d ? 18 : 14));
        p.drawRoundedRect(back, std::min(kBarCornerRadius, bw / 2), std::min(kBarCornerRadius, bw / 2));

        const double sum = dayValue(day);
        const double top = plot.bottom() - sum * t / my * plot.height();
        const QRectF bar(cx - bw / 2, top, bw, plot.bottom() - top);
        // The rounded outline spans the whole stack and serves as a clip. Both parts can then be
        // plain rectangles that meet in a straight line, with rounding only at the outer corners.
        QPainterPath clip;
        clip.addRoundedRect(bar, std::min(kBarCornerRadius, bw / 2), std::min(kBarCornerRadius, bw / 2));
        if (sum > 0) {
            // The split carries the same progress factor as the top, so the proportion holds
            // during the reveal. With 300 and 100 on a scale to 500 in a plot 200 high, the split
            // ends up 120 and the top 160 above the baseline.
            const double split = plot.bottom() - day.mp * t / my * plot.height();
            // Saving and restoring confines the clip to this day; otherwise it would cut off the
            // bars that follow.
            p.save();
            p.setClipPath(clip);
            p.fillRect(QRectF(bar.left(), split, bw, bar.bottom() - split), c1);
            p.fillRect(QRectF(bar.left(), bar.top(), bw, split - bar.top()), c2);
            p.restore();
        } else {
            p.setBrush(textColor(d ? 22 : 18));
            p.drawPath(clip);
        }
    }
    paintAxisLabels(p, bottomAxisLabels());
    if (hoverIndex() >= 0)
        paintTooltip(p, hoverIndex(), QRectF(rect()), false);
}

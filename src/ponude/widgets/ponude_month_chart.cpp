/*
 * Draws months as bars or as one curve, with one geometry shared by painting, hovering and
 * tooltips. The setters store the new state, restart the reveal and request a repaint; paintEvent
 * then scales the heights by progress(). The plot rectangle and the top value are worked out
 * afresh from the widget's size and the months on every call, so a resize leaves nothing stale.
 */
#include "ponude/widgets/ponude_month_chart.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "core/offers/round2.h"
#include "utils/chart_axis.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr double kSideReserve = 12;
constexpr double kTopReserve = 12;
constexpr double kBottomReserve = 28;
constexpr double kBarWidth = 14;
constexpr double kBarRadius = 6;

// Values are compared exactly, without a tolerance, so a change of one cent counts as new data.
bool samePoints(const QList<ponude::MonthPoint> &a, const QList<ponude::MonthPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].label != b[i].label || a[i].value != b[i].value || a[i].count != b[i].count)
            return false;
    return true;
}
} // namespace

PonudeMonthChart::PonudeMonthChart(QWidget *parent) : ReportChartBase(parent)
{
    setObjectName(QStringLiteral("PonudeMonthChart"));
    setAnimationDuration(150, false);
    setMinimumHeight(260);
}

void PonudeMonthChart::setMonths(const QList<ponude::MonthPoint> &months)
{
    // Without this check, setting the same figures again would replay the reveal.
    if (samePoints(months, m_months))
        return;
    m_months = months;
    restartReveal();
    update();
}

void PonudeMonthChart::setLineChart(bool line)
{
    if (line == m_line)
        return;
    m_line = line;
    restartReveal();
    update();
}

QString PonudeMonthChart::emptyText() const
{
    // paintEvent takes a non-empty text as its signal to draw no chart, so the code after that
    // test has at least one month.
    return m_months.isEmpty() ? QStringLiteral("Nema podataka za graf.") : QString();
}

double PonudeMonthChart::maxY() const
{
    // Starting at 0 keeps negative months from pulling the top below the baseline. The factor
    // leaves a tenth of headroom: a highest month of 1000 is passed on as 1100.
    double mx = 0;
    for (const ponude::MonthPoint &m : m_months)
        mx = std::max(mx, m.value);
    return chart_axis::niceMaxY(mx * 1.1, 100);
}

QRectF PonudeMonthChart::plotRect() const
{
    // A widget of 624 by 300 gives a plot of 600 by 260 at (12, 12). The floors at 0 keep a tiny
    // widget from producing a negative size.
    return QRectF(kSideReserve, kTopReserve, std::max(0.0, width() - 2 * kSideReserve),
                  std::max(0.0, height() - kBottomReserve - kTopReserve));
}

QPointF PonudeMonthChart::pointOf(int index) const
{
    const QRectF plot = plotRect();
    const int n = int(m_months.size());
    // An index out of range or a negative value lands on the baseline. The height is the final
    // one, whatever the reveal's progress.
    const double v = index >= 0 && index < n ? std::max(0.0, m_months[index].value) : 0;
    return {spaceAroundCenter(plot.left(), plot.width(), index, n), plot.bottom() - v / maxY() * plot.height()};
}

int PonudeMonthChart::indexAt(const QPointF &pos) const
{
    const int n = int(m_months.size());
    const QRectF plot = plotRect();
    // The hover area also covers the strip of month labels below the plot.
    if (n == 0 || !plot.adjusted(0, 0, 0, kBottomReserve).contains(pos))
        return -1;
    // Each month owns an equal slot: 130 px into a 600 px plot with 12 months gives 2.6, so index
    // 2. At the right edge the quotient reaches n, which the clamp brings back to the last month.
    return std::clamp(int((pos.x() - plot.left()) / plot.width() * n), 0, n - 1);
}

QPointF PonudeMonthChart::tooltipAnchor(int index) const { return pointOf(index); }

QList<ChartAxisLabel> PonudeMonthChart::bottomAxisLabels() const
{
    QStringList texts;
    for (const ponude::MonthPoint &m : m_months)
        texts << m.label;
    const QRectF plot = plotRect();
    const int n = int(texts.size());
    return placeAxisLabels(texts, [&](int i) { return spaceAroundCenter(plot.left(), plot.width(), i, n); },
                           plot.bottom() + 6, 1);
}

QList<ChartTipLine> PonudeMonthChart::tooltipFor(int index) const
{
    if (index < 0 || index >= m_months.size())
        return {};
    const ponude::MonthPoint &m = m_months[index];
    return {{{m.label, textColor(180), 600, 12}},
            {{ponude::priceFormat(m.value) + QStringLiteral(" €"), TesmorTokens::accent(this), 700, 13.5}},
            {{QStringLiteral("%1 ponuda").arg(tesmor::formatIntHr(m.count)), textColor(160), 500, 11.5}}};
}

void PonudeMonthChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const QRectF plot = plotRect();
    const int n = int(m_months.size());
    const double t = progress();
    const QColor accent = TesmorTokens::accent(this);
    // Only the value is scaled, not the maximum, so the shapes grow from the baseline to the
    // heights pointOf gives.
    const auto yOf = [&](int i) {
        const double v = std::max(0.0, m_months[i].value) * t;
        return plot.bottom() - v / maxY() * plot.height();
    };
    if (m_line) {
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            const QPointF pt(spaceAroundCenter(plot.left(), plot.width(), i, n), yOf(i));
            if (i == 0) {
                path.moveTo(pt);
                continue;
            }
            // A gentle curve: control points halfway across, at each end's height.
            const QPointF prev = path.currentPosition();
            // From (0, 100) to (50, 40) the control points are (25, 100) and (25, 40), so the
            // curve never leaves the range between its two ends.
            const double mid = (pt.x() - prev.x()) / 2;
            path.cubicTo(QPointF(prev.x() + mid, prev.y()), QPointF(pt.x() - mid, pt.y()), pt);
        }
        p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        for (int i = 0; i < n; ++i) {
            const double cx = spaceAroundCenter(plot.left(), plot.width(), i, n);
            // With 12 months, a 600 px plot would allow 40 px and the cap of 14 applies; a 120 px
            // plot gives 8 px.
            const double bw = std::min(kBarWidth, plot.width() / std::max(1, n) * 0.8);
            const double top = yOf(i);
            const QRectF bar(cx - bw / 2, top, bw, plot.bottom() - top);
            // Bars of half a pixel or less are left out, and the radii shrink with a low bar so
            // its corners fit.
            if (bar.height() > 0.5)
                p.drawRoundedRect(bar, std::min(kBarRadius, bw / 2), std::min(kBarRadius, bar.height() / 2));
        }
    }
    paintAxisLabels(p, bottomAxisLabels());
    if (hoverIndex() >= 0)
        paintTooltip(p, hoverIndex(), QRectF(rect()), false);
}

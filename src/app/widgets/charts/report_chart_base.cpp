/*
 * Turns pointer movement, a reveal animation and a chart's own answers into what is painted. Moves
 * and presses go through indexAt into the stored hover index, and a new index or an animation tick
 * asks for a repaint. The paint helpers run when a chart's paintEvent calls them: paintTooltip
 * asks the chart back for lines and an anchor, and paintAxisLabels draws rectangles that
 * placeAxisLabels measured. They leave the painter's font, pen or brush changed.
 */
#include "app/widgets/charts/report_chart_base.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "utils/chart_axis.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

ReportChartBase::ReportChartBase(QWidget *parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    // Without tracking, Qt sends moves only while a button is held, and no tooltip would follow a
    // plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(220);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
}

void ReportChartBase::setAnimationDuration(int ms, bool easeOut)
{
    m_anim->setDuration(ms);
    m_anim->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::Linear);
}

void ReportChartBase::restartReveal()
{
    m_hover = -1;
    if (isVisible()) {
        // Set by hand so that a paint before the first tick does not show the new data at full
        // size. stop() comes before start() because start() does nothing on a running animation.
        m_progress = 0.0;
        m_anim->stop();
        m_anim->start();
    } else {
        m_progress = 1.0;
    }
    update();
}

void ReportChartBase::setHoverIndex(int i)
{
    // Moves within one item keep the same index; this return spares them a repaint.
    if (i == m_hover)
        return;
    m_hover = i;
    update();
}

bool ReportChartBase::dark() const { return TesmorTokens::isDark(this); }

QColor ReportChartBase::textColor(int alpha) const { return tesmor::withAlpha(TesmorTokens::text(this), alpha); }

void ReportChartBase::paintEmpty(QPainter &p, const QString &text) const
{
    p.setFont(TesmorMaterialTheme::font(12.8, 600));
    p.setPen(textColor(dark() ? 140 : 130));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void ReportChartBase::paintYAxis(QPainter &p, const QRectF &plot, double maxY, double step,
                                 const std::function<QString(double)> &label) const
{
    // Written as negations so that NaN is refused too. A zero step would keep the loop below from
    // ending.
    if (!(maxY > 0) || !(step > 0))
        return;
    const QColor grid = textColor(dark() ? 18 : 14);
    p.setFont(TesmorMaterialTheme::font(11, 500));
    for (int k = 0;; ++k) {
        // The 1e-9 below keeps a top line that rounds a hair too high: with maxY 0.3 and step 0.1,
        // 3 * 0.1 comes out just above 0.3 and is still drawn.
        const double v = k * step;
        if (v > maxY + 1e-9)
            break;
        const double y = plot.bottom() - v / maxY * plot.height();
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (k == 0)
            continue; // the base line carries no label
        p.setPen(textColor(dark() ? 170 : 160));
        const QRectF r(0, y - 9, plot.left() - 6, 18);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, label(v));
    }
}

QFont ReportChartBase::axisLabelFont() { return TesmorMaterialTheme::font(10.5, 500); }

QList<ChartAxisLabel> ReportChartBase::placeAxisLabels(const QStringList &texts, const std::function<double(int)> &x,
                                                       double top, int minStep) const
{
    // Must be the font paintAxisLabels draws with, or the thinning would work on wrong widths.
    const QFontMetricsF fm(axisLabelFont());
    QList<ChartAxisLabel> all;
    QList<std::pair<double, double>> spans;
    for (int i = 0; i < texts.size(); ++i) {
        const double w = std::ceil(fm.horizontalAdvance(texts[i]));
        QRectF r(x(i) - w / 2, top, w, std::ceil(fm.height()));
        // The first and last labels stay whole at the chart's edges.
        if (r.right() > width())
            r.moveRight(width());
        // Checked after the right edge, so a label wider than the chart starts at 0. In a chart
        // 360 wide, a 40 wide label centred at 350 covers 330 to 370 and is moved to 320 to 360.
        if (r.left() < 0)
            r.moveLeft(0);
        all << ChartAxisLabel{texts[i], r};
        spans << std::pair{r.left(), r.right()};
    }
    // Dates need a little air between them to read as separate labels.
    const int step = chart_axis::axisLabelStep(spans, minStep, 6);
    // The loop needs a step of at least 1 to end; label 0 is kept whatever the step.
    QList<ChartAxisLabel> shown;
    for (int i = 0; i < all.size(); i += step)
        shown << all[i];
    return shown;
}

void ReportChartBase::paintAxisLabels(QPainter &p, const QList<ChartAxisLabel> &labels) const
{
    p.setFont(axisLabelFont());
    p.setPen(textColor(dark() ? 170 : 160));
    for (const ChartAxisLabel &l : labels)
        p.drawText(l.rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, l.text);
}

void ReportChartBase::paintTooltip(QPainter &p, int index, const QRectF &bounds, bool keepBelowTop) const
{
    const QList<ChartTipLine> lines = tooltipFor(index);
    if (lines.isEmpty())
        return;
    // Measure every line; the box is as wide as the widest line.
    QList<double> widths, heights;
    double w = 0, h = 0;
    for (const ChartTipLine &line : lines) {
        double lw = 0, lh = 0;
        for (const ChartTipSpan &s : line) {
            const QFontMetricsF fm(TesmorMaterialTheme::font(s.size, s.weight));
            lw += fm.horizontalAdvance(s.text);
            lh = std::max(lh, fm.height());
        }
        widths << lw;
        heights << lh;
        w = std::max(w, lw);
        h += lh;
    }
    const QSizeF box(w + 24, h + 20);
    const QPointF anchor = tooltipAnchor(index);
    QRectF r(anchor.x() - box.width() / 2, anchor.y() - 10 - box.height(), box.width(), box.height());
    // Kept inside the chart on both axes.
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.right() > bounds.right())
        r.moveRight(bounds.right());
    // With the anchor at y 30 and a box 56 high, the top starts at -36. For bounds from 0,
    // keepBelowTop puts it at 0, over the anchor; otherwise it flips to 40, under it.
    if (r.top() < bounds.top())
        r.moveTop(keepBelowTop ? bounds.top() : anchor.y() + 10);
    if (r.bottom() > bounds.bottom())
        r.moveBottom(bounds.bottom());

    const bool d = dark();
    const QColor surface = TesmorTokens::surface(this);
    const QColor fill = d ? tesmor::over(tesmor::withAlpha(surface, 230), QColor(Qt::black))
                          : tesmor::over(tesmor::withAlpha(surface, 240), QColor(Qt::white));
    p.setPen(QPen(textColor(d ? 40 : 30), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 8, 8);

    double y = r.top() + 10;
    for (int i = 0; i < lines.size(); ++i) {
        double x = r.center().x() - widths[i] / 2;
        for (const ChartTipSpan &s : lines[i]) {
            const QFont f = TesmorMaterialTheme::font(s.size, s.weight);
            const QFontMetricsF fm(f);
            p.setFont(f);
            p.setPen(s.color);
            p.drawText(QPointF(x, y + (heights[i] - fm.height()) / 2 + fm.ascent()), s.text);
            x += fm.horizontalAdvance(s.text);
        }
        y += heights[i];
    }
}

void ReportChartBase::mouseMoveEvent(QMouseEvent *e)
{
    setHoverIndex(indexAt(e->position()));
    QWidget::mouseMoveEvent(e);
}

void ReportChartBase::mousePressEvent(QMouseEvent *e)
{
    // A tap may come with no move before it, so a press sets the index as well. QWidget's handler
    // then ignores the event, which lets it go on to the parent widget.
    setHoverIndex(indexAt(e->position()));
    QWidget::mousePressEvent(e);
}

void ReportChartBase::leaveEvent(QEvent *e)
{
    setHoverIndex(-1);
    QWidget::leaveEvent(e);
}

/*
 * Turns pointer events into a pointed day and keeps the tooltip and legend in step with it. The
 * handlers go through _setHover() or clearHover(), which update the base class's index and the
 * position kept here, then call placeOverlays(). That order matters, because placeOverlays() reads
 * both to ask the subclass for the card.
 */
#include "features/dashboard/widgets/dashboard_week_chart.h"

#include "features/dashboard/widgets/dashboard_chart_legend.h"
#include "features/dashboard/widgets/dashboard_chart_paint.h"

#include <QMouseEvent>
#include <QPainter>

DashboardWeekChart::DashboardWeekChart(DashboardChartTip::Look tipLook, QWidget *parent)
    : ReportChartBase(parent), m_tip(new DashboardChartTip(tipLook, this))
{
    // A child not hidden explicitly would appear together with the chart.
    m_tip->hide();
}

void DashboardWeekChart::setLegend(DashboardChartLegend *legend)
{
    m_legend = legend;
    placeOverlays();
}

DashboardChartTip *DashboardWeekChart::tooltip() const { return m_tip->isVisible() ? m_tip : nullptr; }

int DashboardWeekChart::indexAt(const QPointF &pos) const { return dayAt(size(), pos).value_or(-1); }

void DashboardWeekChart::_setHover(const QSizeF &size, const QPointF &pos)
{
    const std::optional<int> day = dayAt(size, pos);
    if (day) {
        // A move within the same day still goes on, because the card follows the pointer.
        if (*day == hoverIndex() && m_hoverPos == pos)
            return;
        m_hoverPos = pos;
        setHoverIndex(*day);
    } else {
        if (hoverIndex() < 0 && !m_hoverPos)
            return;
        m_hoverPos.reset();
        setHoverIndex(-1);
    }
    placeOverlays();
}

void DashboardWeekChart::clearHover()
{
    m_hoverPos.reset();
    setHoverIndex(-1);
    placeOverlays();
}

void DashboardWeekChart::placeOverlays()
{
    // Keeps 8 px to the right edge: a legend 120 wide in a chart 600 wide starts at x = 472.
    if (m_legend)
        m_legend->move(width() - 8 - m_legend->width(), 8);
    const std::optional<Tip> tip = hoverIndex() >= 0 && m_hoverPos ? tipFor(hoverIndex(), *m_hoverPos) : std::nullopt;
    if (!tip) {
        m_tip->hide();
        return;
    }
    m_tip->setContent(tip->content);
    m_tip->placeCard(tip->topLeft);
    m_tip->show();
    // Puts the card above the legend where the two overlap.
    m_tip->raise();
}

void DashboardWeekChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChart(p);
}

void DashboardWeekChart::resizeEvent(QResizeEvent *e)
{
    ReportChartBase::resizeEvent(e);
    placeOverlays();
}

void DashboardWeekChart::mouseMoveEvent(QMouseEvent *e)
{
    // Moves with a button held are ignored, so the day set by the press stays.
    if (e->buttons() == Qt::NoButton)
        _setHover(size(), e->position());
    QWidget::mouseMoveEvent(e);
}

void DashboardWeekChart::mousePressEvent(QMouseEvent *e)
{
    // Compared with the release's time stamp: a short tap leaves the day shown, a long press
    // clears it.
    m_pressedAt = e->timestamp();
    _setHover(size(), e->position());
    QWidget::mousePressEvent(e);
}

void DashboardWeekChart::mouseReleaseEvent(QMouseEvent *e)
{
    // A long press shows the day only while it is held.
    if (m_pressedAt && e->timestamp() >= *m_pressedAt + dashboard_paint::kLongPressMs)
        clearHover();
    m_pressedAt.reset();
    QWidget::mouseReleaseEvent(e);
}

void DashboardWeekChart::leaveEvent(QEvent *e)
{
    clearHover();
    QWidget::leaveEvent(e);
}

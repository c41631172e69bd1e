/*
 * Draws two small charts with QPainter: a seven-day line and a bar split in proportion. For the
 * line, setData stores the counts and the last day, and each paint derives the rest from them:
 * plotRect gives the frame, maxY the scale and pointAt the dots, while indexAt goes the other way,
 * from a mouse position to a day. The bar gets its segments once, in the constructor, and uses
 * segmentRect for both painting and tooltip lookup, so the two agree.
 */
#include "admin/widgets/sign_in_chart.h"
#include "utils/hr_format.h"

#include "admin/utils/admin_rules.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

SignInChart::SignInChart(QWidget *parent) : ReportChartBase(parent)
{
    setObjectName(QStringLiteral("signInChart"));
    setMinimumHeight(240);
    setMouseTracking(true);
}

void SignInChart::setData(const std::array<qint64, 7> &counts, QDate today)
{
    m_counts = counts;
    m_today = today;
    restartReveal();
    update();
}

QStringList SignInChart::dayLabels() const
{
    QStringList out;
    for (int x = 1; x <= 7; ++x)
        out << admin::chartDayLabel(m_today, x);
    return out;
}

double SignInChart::maxY() const
{
    // A top count of 23 gives 30, and exactly 30 stays 30. All zeros give 10, which also keeps
    // pointAt from dividing by zero.
    const qint64 top = *std::max_element(m_counts.begin(), m_counts.end());
    // The top follows the data, in whole tens so the labels fall on it.
    return std::max<double>(10, std::ceil(double(top) / 10.0) * 10);
}

QRectF SignInChart::plotRect() const
{
    // The lower bound of 10 keeps a squeezed widget's plot from collapsing to zero or negative
    // width, by which indexAt divides.
    return QRectF(44, 14, std::max(10.0, width() - 44.0 - 18), std::max(10.0, height() - 14.0 - 34));
}

QPointF SignInChart::pointAt(int index) const
{
    const QRectF p = plotRect();
    const double x = p.left() + p.width() * index / 6.0;
    // Screen y grows downwards, so the height is taken off the bottom. With a top of 20, a count
    // of 15 stands at three quarters of the plot once progress() is 1; at 0 every dot lies on the
    // baseline.
    const double y = p.bottom() - p.height() * double(m_counts[size_t(index)]) / maxY() * progress();
    return {x, y};
}

int SignInChart::indexAt(const QPointF &pos) const
{
    const QRectF p = plotRect();
    if (pos.x() < p.left() - 20 || pos.x() > p.right() + 20)
        return -1;
    // Rounds to the nearest day: on a plot 600 wide the days are 100 apart, so 149 from the left
    // is day 1 and 150 is day 2. On a narrow plot the 20 pixels allowed at the sides can round to
    // -1 or 7, hence the clamp.
    const int i = int(std::lround((pos.x() - p.left()) / (p.width() / 6.0)));
    return std::clamp(i, 0, 6);
}

QList<ChartTipLine> SignInChart::tooltipFor(int index) const
{
    // Indexes here run from 0 to 6, but chartDayLabel is given 1 to 7, hence the + 1 below.
    if (index < 0 || index > 6)
        return {};
    const QColor c = textColor(230);
    return {{{admin::chartDayLabel(m_today, index + 1), c, 700, 12.5}},
            {{tesmor::formatIntHr(m_counts[size_t(index)]) + QStringLiteral(" prijava"), c, 500, 12.5}}};
}

void SignInChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    paintYAxis(p, plot, maxY(), 10, [](double v) { return QString::number(qint64(v)); });
    // Vertical grid lines at the days.
    QColor grid = textColor(26);
    p.setPen(QPen(grid, 1));
    for (int i = 0; i < 7; ++i) {
        const double x = plot.left() + plot.width() * i / 6.0;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    const QColor line = TesmorMaterialTheme::scheme(dark()).secondary;
    QPainterPath path;
    QList<QPointF> pts;
    for (int i = 0; i < 7; ++i)
        pts << pointAt(i);
    path.moveTo(pts[0]);
    for (int i = 0; i < 6; ++i) {
        // A gentle curve: control points a third of the way, level with their ends.
        const double dx = (pts[i + 1].x() - pts[i].x()) / 3.0;
        // With control points level with their ends, the curve stays between the two values and
        // cannot dip below the baseline beside a zero day.
        path.cubicTo(QPointF(pts[i].x() + dx, pts[i].y()), QPointF(pts[i + 1].x() - dx, pts[i + 1].y()), pts[i + 1]);
    }
    QPainterPath area = path;
    area.lineTo(plot.right(), plot.bottom());
    area.lineTo(plot.left(), plot.bottom());
    area.closeSubpath();
    QLinearGradient g(plot.topLeft(), plot.bottomLeft());
    QColor a = line;
    a.setAlpha(90);
    g.setColorAt(0, a);
    a.setAlpha(8);
    g.setColorAt(1, a);
    p.fillPath(area, g);
    p.setPen(QPen(line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    // The brush is set only after the curve is drawn, since drawPath would otherwise fill the open
    // path with it.
    p.setBrush(TesmorTokens::surface(this));
    p.setPen(QPen(line, 2));
    for (int i = 0; i < 7; ++i)
        p.drawEllipse(pts[i], hoverIndex() == i ? 5.5 : 4, hoverIndex() == i ? 5.5 : 4);
    // Kept for bottomAxisLabels, which therefore returns an empty list until the first paint.
    m_labels = placeAxisLabels(dayLabels(), [plot](int i) { return plot.left() + plot.width() * i / 6.0; },
                               plot.bottom() + 8, 1);
    paintAxisLabels(p, m_labels);
    if (hoverIndex() >= 0)
        paintTooltip(p, hoverIndex(), QRectF(rect()), true);
}

DocumentBar::DocumentBar(QList<Segment> segments, QWidget *parent) : QWidget(parent), m_segments(std::move(segments))
{
    setObjectName(QStringLiteral("documentBar"));
    setFixedHeight(22);
    setMouseTracking(true);
}

QRectF DocumentBar::track() const
{
    return QRectF(0, 4, width(), 14);
}

// Adds up the widths from the left: flex 1 and 3 on a track of 200 give 50 and 150, the second
// starting at x = 50. An index out of range gives an empty rectangle.
QRectF DocumentBar::segmentRect(int i) const
{
    int total = 0;
    for (const Segment &s : m_segments)
        total += s.flex;
    const QRectF t = track();
    double x = t.left();
    for (int k = 0; k < m_segments.size(); ++k) {
        const double w = total > 0 ? t.width() * m_segments[k].flex / total : 0;
        if (k == i)
            return QRectF(x, t.top(), w, t.height());
        x += w;
    }
    return {};
}

void DocumentBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    QPainterPath clip;
    clip.addRoundedRect(t, 7, 7);
    QColor trackColour = TesmorTokens::textMuted(this);
    trackColour.setAlpha(40);
    p.fillPath(clip, trackColour);
    // Clipping to the rounded track rounds the outer ends of the bar while the joins between
    // segments stay straight.
    p.setClipPath(clip);
    for (int i = 0; i < m_segments.size(); ++i)
        p.fillRect(segmentRect(i), m_segments[i].colour);
}

bool DocumentBar::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto *he = static_cast<QHelpEvent *>(e);
        for (int i = 0; i < m_segments.size(); ++i)
            if (segmentRect(i).contains(he->pos())) {
                QToolTip::showText(he->globalPos(), m_segments[i].tooltip, this);
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

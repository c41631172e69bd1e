#pragma once
#include <QColor>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <QList>
#include <QWidget>

class QVariantAnimation;

// One run of tooltip text in one colour and weight.
struct ChartTipSpan
{
    QString text;
    QColor color;
    int weight = 600;
    double size = 12.5;
};
// A tooltip line: spans laid out side by side, centred.
using ChartTipLine = QList<ChartTipSpan>;

// A label under the plot, where it is drawn.
struct ChartAxisLabel
{
    QString text;
    QRectF rect;
};

// The one base of every painted chart: hover tracking for the touch tooltip,
// the tooltip box, the empty text, the y grid, measured bottom labels, the
// theme's text colours and the reveal animation. It holds no data: a chart
// (or a thin layer of its feature, as `PeriodChart`) keeps its own data
// object, calls `restartReveal()` whenever that object changes, and paints it
// in `paintEvent` scaled by `progress()`.
//
// A chart overrides what it needs:
//   emptyText()        the text shown instead of the chart (paint it with paintEmpty)
//   indexAt(pos)       the item under the pointer, -1 for none (hover and press)
//   tooltipFor(i)      the lines of the item's tooltip (paint with paintTooltip)
//   tooltipAnchor(i)   where that tooltip points to
//   bottomAxisLabels() what placeAxisLabels placed, so tests can check it
// Pure axis rules (nice maximum, grid step, label thinning) are in
// `utils/chart_axis.h`.
class ReportChartBase : public QWidget
{
    Q_OBJECT
public:
    explicit ReportChartBase(QWidget *parent = nullptr);

    // Index under the pointer (a bar group, a day), -1 when none. Public so
    // the tooltip can be checked without a mouse.
    int hoverIndex() const { return m_hover; }
    void setHoverIndex(int i);
    // The tooltip lines for an index; empty when it has none.
    virtual QList<ChartTipLine> tooltipFor(int index) const { Q_UNUSED(index); return {}; }
    // The text shown instead of the chart, or empty when there is a chart.
    virtual QString emptyText() const { return QString(); }

    // The labels drawn under the plot, with their measured rectangles.
    virtual QList<ChartAxisLabel> bottomAxisLabels() const { return {}; }

    QSize sizeHint() const override { return {360, 240}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    // Subclasses: the index under a point of the widget, -1 for none.
    virtual int indexAt(const QPointF &pos) const { Q_UNUSED(pos); return -1; }
    // Where the tooltip of an index points to (the touched item's top).
    virtual QPointF tooltipAnchor(int index) const { Q_UNUSED(index); return {}; }
    // Data changes ease in: 0 -> 1 over the chart's duration.
    double progress() const { return m_progress; }
    // 220 ms, easing out, unless a chart sets its own.
    void setAnimationDuration(int ms, bool easeOut);
    // Call when the chart's data object changed: drops the hover (its index
    // may mean another item now) and eases the new data in. Only a shown chart
    // animates; a hidden one jumps to the end, so a screenshot or the next
    // show never catches it half-way.
    void restartReveal();

    bool dark() const;
    QColor textColor(int alpha) const;
    void paintEmpty(QPainter &p, const QString &text) const;
    void paintTooltip(QPainter &p, int index, const QRectF &bounds, bool keepBelowTop) const;
    // Horizontal grid lines and left labels from 0 to maxY every `step`.
    void paintYAxis(QPainter &p, const QRectF &plot, double maxY, double step,
                    const std::function<QString(double)> &label) const;

    // Labels `texts` centred under x(i) from `top` down, kept inside the chart
    // and thinned (at least every `minStep`-th) so that no two overlap.
    QList<ChartAxisLabel> placeAxisLabels(const QStringList &texts, const std::function<double(int)> &x, double top,
                                          int minStep) const;
    void paintAxisLabels(QPainter &p, const QList<ChartAxisLabel> &labels) const;
    static QFont axisLabelFont();

    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    int m_hover = -1;
    double m_progress = 1.0;
    QVariantAnimation *m_anim;
};

// Group centre of slot i when n groups share `width` with equal space around each.
inline double spaceAroundCenter(double left, double width, int i, int n)
{
    return n > 0 ? left + width * (i + 0.5) / n : left;
}

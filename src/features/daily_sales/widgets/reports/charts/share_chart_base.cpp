/*
 * Paints a share ring with percentage titles and a wrapped legend from the slices a derived class
 * supplies. The legend is placed first, upwards from the bottom edge, and the ring shrinks into
 * the space left above it. Slices, titles and legend rectangles are matched by index, so each list
 * has to keep an entry for every slice, even an undrawn one. The reveal progress scales the sweep
 * of the ring, and the titles wait until it is complete.
 */
#include "features/daily_sales/widgets/reports/charts/share_chart_base.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace {
constexpr double kGap = 2;          // space between slices
constexpr double kLegendGap = 10;   // chart to legend
constexpr double kChipHeight = 28;
constexpr double kChipSpacing = 10;
constexpr double kRunSpacing = 8;

QFont chipFont() { return TesmorMaterialTheme::font(12, 600); }
double chipWidth(const QString &label)
{
    // The parts are left padding, icon, icon gap, text and right padding, so a chip is 48 wider
    // than its text before rounding up. The painting code relies on the first three when it starts
    // the text at 32.
    return std::ceil(12 + 14 + 6 + QFontMetricsF(chipFont()).horizontalAdvance(label) + 16);
}
} // namespace

ShareChartBase::ShareChartBase(double holeRadius, double sliceRadius, QWidget *parent)
    : PeriodChart(parent), m_hole(holeRadius), m_radius(sliceRadius)
{
    setAnimationDuration(150, false);
}

QStringList ShareChartBase::sliceTitles() const
{
    const QList<Slice> s = slices();
    double sum = 0;
    for (const Slice &x : s)
        sum += x.value;
    QStringList out;
    // Small slices add an empty title rather than none, which keeps the indexes equal to those of
    // slices().
    for (const Slice &x : s)
        out << daily_charts::sliceTitle(x.value, sum);
    return out;
}

QList<QRectF> ShareChartBase::legendRects() const
{
    // Chips wrap onto centred lines from the bottom of the widget upwards.
    const QList<Slice> s = slices();
    QList<QList<int>> runs;
    QList<double> runWidths;
    double lineW = 0;
    for (int i = 0; i < s.size(); ++i) {
        // A chip wider than the widget is cut to the widget's width and gets a line of its own.
        const double w = std::min(chipWidth(s[i].legend), double(width()));
        // In a width of 300, two chips of 120 fill 250 with their spacing; a third would need 380
        // and starts a new line.
        if (!runs.isEmpty() && lineW + kChipSpacing + w <= width()) {
            runs.last() << i;
            lineW += kChipSpacing + w;
            runWidths.last() = lineW;
        } else {
            runs << QList<int>{i};
            runWidths << w;
            lineW = w;
        }
    }
    QList<QRectF> rects(s.size());
    // The limit at zero matters without any chips, where the spacing would otherwise count as
    // negative. Two lines take 28 + 28 + 8 = 64.
    const double totalH = runs.size() * kChipHeight + std::max<qsizetype>(0, runs.size() - 1) * kRunSpacing;
    double y = height() - totalH;
    for (int r = 0; r < runs.size(); ++r) {
        double x = (width() - runWidths[r]) / 2;
        for (int i : runs[r]) {
            const double w = std::min(chipWidth(s[i].legend), double(width()));
            rects[i] = QRectF(x, y, w, kChipHeight);
            x += w + kChipSpacing;
        }
        y += kChipHeight + kRunSpacing;
    }
    return rects;
}

void ShareChartBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const bool d = dark();
    const QList<Slice> s = slices();
    const QList<QRectF> chips = legendRects();
    double legendTop = height();
    for (const QRectF &r : chips)
        legendTop = std::min(legendTop, r.top());

    // The ring, drawn on its own layer so the gaps can be cut out of it.
    const QRectF area(0, 0, width(), std::max(0.0, legendTop - kLegendGap));
    // The ring only ever shrinks. With radii 42 and 60 the nominal outer radius is 102; an area
    // 150 high allows 75, and the hole shrinks by the same factor to about 31.
    const double outer = std::min(m_hole + m_radius, std::min(area.width(), area.height()) / 2);
    const double scale = outer / (m_hole + m_radius);
    const double hole = m_hole * scale;
    const QPointF c = area.center();
    double sum = 0;
    for (const Slice &x : s)
        sum += x.value;
    const double t = progress();
    if (outer > 0 && sum > 0) {
        const qreal dpr = devicePixelRatioF();
        // The layer is sized in device pixels to stay sharp on scaled screens: a width of 200 at a
        // ratio of 1.5 needs 300.
        QImage layer(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setPen(Qt::NoPen);
        const QRectF outerRect(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
        const QRectF holeRect(c.x() - hole, c.y() - hole, 2 * hole, 2 * hole);
        // Slices start at the top and run clockwise; the sweep eases in.
        double start = 90.0;
        QList<double> bounds;
        int visible = 0;
        for (const Slice &x : s) {
            // Qt counts angles counterclockwise, so the minus makes the slices run clockwise: a
            // quarter of the sum goes from 90 degrees at the top to 0 at the right.
            const double sweep = -x.value / sum * 360.0 * t;
            if (x.value > 0) {
                QPainterPath path;
                path.arcMoveTo(outerRect, start);
                path.arcTo(outerRect, start, sweep);
                // The inner arc runs backwards from the end angle, so the outline closes into a
                // ring segment instead of crossing itself.
                path.arcTo(holeRect, start + sweep, -sweep);
                path.closeSubpath();
                lp.setBrush(x.color);
                lp.drawPath(path);
                ++visible;
                bounds << start;
            }
            start += sweep;
        }
        // A single slice fills the whole ring and has no neighbour, so no gap is cut.
        if (visible > 1) {
            // Clearing erases pixels whatever the pen colour. Done directly on the widget, it
            // would take the background away as well.
            lp.setCompositionMode(QPainter::CompositionMode_Clear);
            lp.setPen(QPen(Qt::black, kGap, Qt::SolidLine, Qt::FlatCap));
            for (double a : bounds) {
                const double rad = qDegreesToRadians(a);
                // The sine is negated because y grows downwards on screen.
                const QPointF dir(std::cos(rad), -std::sin(rad));
                lp.drawLine(c + dir * (hole - 1), c + dir * (outer + 1));
            }
        }
        // Painting on the layer has to end before the image is drawn onto the widget.
        lp.end();
        p.drawImage(QPointF(0, 0), layer);

        // Titles at the middle of each slice's thickness.
        const QStringList titles = sliceTitles();
        p.setFont(TesmorMaterialTheme::font(12.5, 600));
        p.setPen(textColor(d ? 235 : 230));
        start = 90.0;
        for (int i = 0; i < s.size(); ++i) {
            // Titles use the full sweep without the progress factor, since they appear only once
            // the ring has reached its final shape.
            const double sweep = -s[i].value / sum * 360.0;
            if (!titles[i].isEmpty() && t >= 1.0) {
                // The title sits at the middle angle: a first slice of 25 % runs from 90 to 0
                // degrees and is titled at 45.
                const double mid = qDegreesToRadians(start + sweep / 2);
                const double r = hole + (outer - hole) / 2;
                const QPointF at = c + QPointF(std::cos(mid), -std::sin(mid)) * r;
                p.drawText(QRectF(at.x() - 30, at.y() - 10, 60, 20), Qt::AlignCenter, titles[i]);
            }
            // The angle moves on for untitled slices too, or later titles would land on the wrong
            // slice.
            start += sweep;
        }
    }

    // Legend chips: selected and without an action, so drawn as inactive chips.
    for (int i = 0; i < s.size(); ++i) {
        const QRectF r = chips[i];
        p.save();
        p.setOpacity(0.55);
        p.setPen(QPen(tesmor::withAlpha(s[i].color, d ? 120 : 100), 1));
        p.setBrush(TesmorTokens::tint(this, s[i].color, d ? 30 : 22));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        TesmorIcons::paint(p, QRectF(r.left() + 12, r.center().y() - 7, 14, 14), QStringLiteral("circle"), s[i].color,
                           14);
        p.setFont(chipFont());
        p.setPen(textColor(d ? 235 : 230));
        // This leaves 8 more than the measured text, so eliding normally sets in only for chips
        // cut to the widget's width.
        const QRectF tr(r.left() + 32, r.top(), r.width() - 40, r.height());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(chipFont()).elidedText(s[i].legend, Qt::ElideRight, int(tr.width())));
        p.restore();
    }
}

QString ShareChartBase::emptyText() const
{
    double sum = 0;
    for (const Slice &x : slices())
        sum += x.value;
    return sum > 0 ? QString() : QStringLiteral("Nema podataka");
}

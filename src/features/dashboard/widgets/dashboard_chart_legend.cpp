/*
 * Draws a small card with two coloured dots and labels, optionally over a blurred copy of what its
 * parent paints beneath it. The constructor sizes the card from its labels; setShown drives
 * m_opacity, directly or through an animation, and paintEvent applies that opacity to everything
 * it draws. Hiding is by opacity alone, so the widget keeps its place and size.
 */
#include "features/dashboard/widgets/dashboard_chart_legend.h"

#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

QFont labelFont() { return tesmor::ui::typeface(12, 600); }

} // namespace

DashboardChartLegend::DashboardChartLegend(Look look, QWidget *parent) : QWidget(parent), m_look(std::move(look))
{
    // The card can lie over the chart, so the pointer has to reach what is beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize DashboardChartLegend::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    // The same steps as in paintEvent, so change both together: labels 40 and 50 wide give
    // 10+10+8+40+12+10+8+50+10 = 158.
    const double w = 10 + 10 + 8 + fm.horizontalAdvance(m_look.firstLabel) + 12 + 10 + 8 +
                     fm.horizontalAdvance(m_look.secondLabel) + 10;
    return QSize(int(std::ceil(w)), int(std::ceil(8 + std::max(12.0, 10.0) + 8)));
}

void DashboardChartLegend::setShown(bool shown, bool animate)
{
    const double target = shown ? 1.0 : 0.0;
    // Stopped before anything else, or a running fade would overwrite an opacity set at once
    // below.
    if (m_fade)
        m_fade->stop();
    if (!animate || m_opacity == target) {
        m_opacity = target;
        update();
        return;
    }
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(180);
        m_fade->setEasingCurve(QEasingCurve::Linear);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_opacity = v.toDouble();
            update();
        });
    }
    // Starts from the current opacity, so a fade reversed midway does not jump: hiding at 0.4 runs
    // from 0.4 to 0, still over the full duration.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void DashboardChartLegend::paintEvent(QPaintEvent *)
{
    using namespace tesmor::ui;
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    // Half a pixel inwards, so that the 1 px outline lies wholly inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = NeuPaint::shapePath(card, NeuCorners::all(12));
    if (m_look.backdrop) {
        // What the chart draws beneath the card, blurred, inside its corners.
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels while the painter works in logical ones: at a ratio of 1.5 a 100
        // × 28 card gets a 150 × 42 image.
        QImage under((size() * dpr), QImage::Format_ARGB32_Premultiplied);
        under.setDevicePixelRatio(dpr);
        under.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the blur works on the image.
            QPainter ip(&under);
            ip.setRenderHint(QPainter::Antialiasing);
            // The backdrop paints in the parent's coordinates; this brings the parent's point at
            // pos() to the image's origin.
            ip.translate(-pos());
            m_look.backdrop(ip);
        }
        // The radius counts device pixels, hence the scaling: 10 becomes 15 at a ratio of 1.5.
        NeuPaint::blur(under, int(std::round(10 * dpr)));
        p.save();
        p.setClipPath(shape);
        p.drawImage(QPointF(0, 0), under);
        p.restore();
    }
    p.setPen(QPen(TesmorTokens::stroke(this), 1));
    p.setBrush(tesmor::over(onSurface(this, 10), baseColor(this)));
    p.drawPath(shape);

    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const QColor ink = onSurface(this, 190);
    double x = 10;
    const double mid = height() / 2.0;
    auto item = [&](const QColor &dot, const QString &label) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, mid - 5, 10, 10));
        x += 18;
        // One spare pixel keeps rounding from eliding the label; x advances without it, in step
        // with sizeHint.
        const double w = fm.horizontalAdvance(label) + 1;
        drawElided(p, QRectF(x, mid - 8, w, 16), label, f, ink);
        x += w - 1;
    };
    item(m_look.firstColor(this), m_look.firstLabel);
    x += 12;
    item(m_look.secondColor(this), m_look.secondLabel);
}

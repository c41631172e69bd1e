/*
 * Draws a loading placeholder: a raised card with an icon tile, a title bar, a badge and a sunken
 * panel holding two bars. An endless animation runs from 0 to 1 and back, and its ticks only
 * request a repaint. During a paint, shades() turns the current value into two alphas, one for the
 * bars and one for the panel's sheen. The height is fixed at construction, with room for the
 * shadow on all sides, while the width follows the layout, so barScale() is worked out anew for
 * each paint.
 */
#include "app/widgets/tesmor_skeleton_card.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// The standard ease-in-out curve (cubic 0.42, 0, 0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}
} // namespace

TesmorSkeletonShades TesmorSkeletonShades::at(double v)
{
    // The curve is symmetric, so v = 0.5 gives t = 0.5 and the shades 14 and 22; the ends give 10
    // and 16, and 18 and 28. Values outside 0..1 are held at the ends.
    const double t = easeInOut().valueForProgress(std::clamp(v, 0.0, 1.0));
    return {int(std::round(10 + 8 * t)), int(std::round(16 + 12 * t))};
}

TesmorSkeletonCard::TesmorSkeletonCard(double height, QMargins padding, double corner, double titleBarWidth,
                                       double titleBarHeight, QString icon, QWidget *parent)
    : QWidget(parent), m_height(height), m_padding(padding), m_corner(corner), m_titleBarWidth(titleBarWidth),
      m_titleBarHeight(titleBarHeight), m_icon(std::move(icon)), m_c(new QVariantAnimation(this))
{
    m_c->setStartValue(0.0);
    m_c->setEndValue(1.0);
    m_c->setDuration(1100);
    m_c->setLoopCount(-1);
    // Forward and back: 0 → 1 over 1100 ms, then 1 → 0 over 1100 ms.
    m_c->setDuration(2200);
    // The peak sits at half time and the end equals the start, so the loop restarts without a
    // visible jump.
    m_c->setKeyValueAt(0.5, 1.0);
    m_c->setEndValue(0.0);
    connect(m_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_c->start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_height)) + 2 * shadowMargin());
}

// The animation is a child object that only goes in the base destructor; stopping it here ends the
// ticks while the card is still whole.
TesmorSkeletonCard::~TesmorSkeletonCard() { m_c->stop(); }

int TesmorSkeletonCard::shadowMargin() { return NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth); }

QSize TesmorSkeletonCard::sizeHint() const { return QSize(420, int(std::ceil(m_height)) + 2 * shadowMargin()); }

// With the default padding, 82 is 14 above, the 42 px tile, a 12 px gap and 14 below; a card of
// 260 leaves a panel of 178.
double TesmorSkeletonCard::innerPanelHeight() const { return std::max(0.0, m_height - 82); }

double TesmorSkeletonCard::barScale() const
{
    // Two bars of 10 and a gap of 10, with 12 padding: 30 high, 240 wide.
    const double h = std::max(0.0, innerPanelHeight() - 24);
    const double w = std::max(0.0, double(width() - 2 * shadowMargin() - m_padding.left() - m_padding.right() - 24));
    // The bars only shrink, never grow: with 120 px of free width and height to spare the scale is
    // 120 / 240 = 0.5. Zero means no room, and paintEvent then draws no bars.
    return std::min({1.0, h / 30.0, w / 240.0});
}

TesmorSkeletonShades TesmorSkeletonCard::shades() const { return TesmorSkeletonShades::at(m_c->currentValue().toDouble()); }

void TesmorSkeletonCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dk = dark(this);
    const int m = shadowMargin();
    const QRectF face = QRectF(rect()).adjusted(m, m, -m, -m);
    NeuPaint::surface(p, face, TesmorNeuPlus::style(this, NeuState::raised, m_corner), dk);
    const QRectF c = face.adjusted(m_padding.left(), m_padding.top(), -m_padding.right(), -m_padding.bottom());
    const TesmorSkeletonShades sh = shades();
    const QColor barFill = TesmorTokens::tint(this, scheme(this).onSurface, sh.tint, sh.tint);
    const QPen barPen(withAlpha(TesmorTokens::stroke(this), dk ? 90 : 80), 1);
    auto bar = [&](const QRectF &r, double radius) {
        p.setPen(barPen);
        p.setBrush(barFill);
        // Capping at half the shorter side lets a caller ask for a full pill: 999 on the 44 x 26
        // badge becomes 13.
        const double rr = std::min(radius, std::min(r.width(), r.height()) / 2);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rr, rr);
    };
    // Head: icon tile, title bar, badge.
    const QRectF tile(c.left(), c.top(), 42, 42);
    NeuPaint::surface(p, tile, TesmorNeuPlus::style(this, NeuState::raised, 14), dk);
    drawIcon(p, tile, m_icon, 22, withAlpha(secondary(this), dk ? 230 : 210));
    const QRectF badge(c.right() - 44, tile.center().y() - 13, 44, 26);
    const double titleW = std::min(m_titleBarWidth, std::max(0.0, badge.left() - 10 - (tile.right() + 12)));
    bar(QRectF(tile.right() + 12, tile.center().y() - m_titleBarHeight / 2, std::max(0.0, badge.left() - 10 - tile.right() - 12),
               m_titleBarHeight),
        10);
    Q_UNUSED(titleW);
    bar(badge, 999);
    // Inner panel with its sheen and two bars at the bottom left.
    const double ph = innerPanelHeight();
    if (ph <= 0)
        return;
    const QRectF panel(c.left(), tile.bottom() + 12, c.width(), ph);
    NeuPaint::surface(p, panel, TesmorNeuPlus::style(this, NeuState::inset, 16), dk);
    // Only the first stop follows the animation, so the sheen pulses at the top left, is gone by
    // 55 % of the diagonal and ends in a faint constant tint.
    QLinearGradient g(panel.topLeft(), panel.bottomRight());
    g.setColorAt(0, over(withAlpha(scheme(this).onSurface, sh.shimmer), TesmorTokens::tint(this, secondary(this), 10, 8)));
    g.setColorAt(0.55, Qt::transparent);
    g.setColorAt(1, withAlpha(scheme(this).onSurface, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(panel, 16, 16);
    const double s = barScale();
    if (s > 0) {
        // Measured up from the bottom padding: at scale 0.5 the bars are 120 x 5 and 90 x 5 with 5
        // px between them.
        const double left = panel.left() + 12, bottom = panel.bottom() - 12;
        bar(QRectF(left, bottom - 30 * s, 240 * s, 10 * s), 8 * s);
        bar(QRectF(left, bottom - 10 * s, 180 * s, 10 * s), 8 * s);
    }
}

/*
 * Draws a looping progress bar: an endless animation moves m_phase from 0 to 1, and paintEvent
 * derives the segment's position from it. The animation is tied to show and hide events, so a
 * hidden bar causes no repaints.
 */
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

NeuProgressIndeterminate::NeuProgressIndeterminate(QWidget *parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(3000);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NeuProgressIndeterminate::setBarHeight(double h)
{
    m_height = h;
    updateGeometry();
    update();
}
void NeuProgressIndeterminate::setAccent(const QColor &c)
{
    m_accent = c;
    update();
}
void NeuProgressIndeterminate::setDepth(double d)
{
    m_depth = d;
    update();
}
void NeuProgressIndeterminate::setCorner(double r)
{
    m_corner = r;
    update();
}
// At least 1 ms, so a zero or negative argument still gives a cycle with a length.
void NeuProgressIndeterminate::setCycleMs(int ms) { m_anim->setDuration(std::max(1, ms)); }

QSize NeuProgressIndeterminate::sizeHint() const { return QSize(120, int(std::ceil(m_height))); }

void NeuProgressIndeterminate::showEvent(QShowEvent *) { m_anim->start(); }
void NeuProgressIndeterminate::hideEvent(QHideEvent *) { m_anim->stop(); }

void NeuProgressIndeterminate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const NeuThemeData theme = TesmorNeuTheme::of(this);
    // A widget lower than the bar height shrinks the bar; a higher one centres it.
    const double h = std::min<double>(m_height, height());
    const QRectF track(0, (height() - h) / 2.0, width(), h);
    NeuStyle s;
    s.color = theme.variantColor;
    // The sign is dropped, so 4 and -4 both sink the track by 4.
    s.depth = -std::abs(m_depth);
    s.intensity = theme.intensity;
    s.border = {false, {}, 0};
    s.setCorner(m_corner);
    NeuPaint::surface(p, track, s, dark);
    // The segment enters from the left edge and leaves at the right one.
    const double segW = std::max(h, track.width() * 0.4);
    // On a 200 wide track the segment is 80 wide and x runs from -80 to 200, fully outside at both
    // ends.
    const double x = track.left() - segW + (track.width() + segW) * m_phase;
    const QColor accent = m_accent.isValid() ? m_accent : theme.accentColor;
    // Keeps the segment inside the track's rounded ends while it enters and leaves.
    p.setClipPath(NeuPaint::shapePath(track, s.corners));
    QPainterPath seg;
    seg.addRoundedRect(QRectF(x, track.top(), segW, h), std::min(m_corner, h / 2), std::min(m_corner, h / 2));
    p.fillPath(seg, accent);
}

/*
 * Paints a diagonal two-colour gradient that drifts between two colour lists. The widget's endless
 * animation feeds a linear value through curve() into m_t and requests a repaint, which blends the
 * lists at that position. The static curve() and paint() keep no state, so other widgets can draw
 * the same background with their own clock.
 */
#include "morphing_background.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace {
// Blends each channel, alpha included: t = 0 gives x and 1 gives y. QColor::fromRgbF expects
// channels from 0 to 1, so t should stay in that range too.
QColor lerp(const QColor &x, const QColor &y, double t)
{
    auto mix = [t](double u, double v) { return u + (v - u) * t; };
    return QColor::fromRgbF(mix(x.redF(), y.redF()), mix(x.greenF(), y.greenF()), mix(x.blueF(), y.blueF()),
                            mix(x.alphaF(), y.alphaF()));
}
} // namespace

MorphingBackground::MorphingBackground(QList<QColor> colorsA, QList<QColor> colorsB, int durationMs,
                                       QWidget *parent)
    : QWidget(parent), m_a(std::move(colorsA)), m_b(std::move(colorsB)), m_anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One sweep forward and one back make a loop of twice the duration.
    m_anim->setDuration(durationMs * 2);
    m_anim->setStartValue(0.0);
    // The peak sits halfway and both ends are 0.0, so the loop restarts without a colour jump.
    m_anim->setKeyValueAt(0.5, 1.0);
    m_anim->setEndValue(0.0);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = curve(v.toDouble());
        update();
    });
    m_anim->start();
}

MorphingBackground::~MorphingBackground() { m_anim->stop(); }

// Cosine ease in and out, slow at both ends: 0.25 gives about 0.146, 0.5 gives 0.5. Clamping keeps
// the result within 0 to 1, as the colour blend needs.
double MorphingBackground::curve(double v) { return -(std::cos(M_PI * std::clamp(v, 0.0, 1.0)) - 1.0) / 2.0; }

// Just the first and last colour of each list count; a single entry serves as both ends, and an
// empty list yields black.
std::pair<QColor, QColor> MorphingBackground::colorsAt(const QList<QColor> &a, const QList<QColor> &b, double t)
{
    const QColor fallback(Qt::black);
    const QColor a0 = a.isEmpty() ? fallback : a.first(), a1 = a.isEmpty() ? fallback : a.last();
    const QColor b0 = b.isEmpty() ? fallback : b.first(), b1 = b.isEmpty() ? fallback : b.last();
    return {lerp(a0, b0, t), lerp(a1, b1, t)};
}

void MorphingBackground::paint(QPainter &p, const QRectF &r, const QList<QColor> &a, const QList<QColor> &b,
                               double t)
{
    const auto [start, end] = colorsAt(a, b, t);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    p.fillRect(r, g);
    // The blur of a smooth two-stop gradient is the gradient itself; only the
    // glaze above it shows.
    p.fillRect(r, QColor(0, 0, 0, 13));
}

void MorphingBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_a, m_b, m_t);
}

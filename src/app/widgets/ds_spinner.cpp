/*
 * Draws a faint full ring with a three-quarter arc turning over it. An endless animation sets
 * m_angle and asks for repaints; the show and hide events start and stop it, so a hidden spinner
 * causes no ticks.
 */
#include "app/widgets/ds_spinner.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

DsSpinner::DsSpinner(double size, double stroke, ColorFn color, QWidget *parent)
    : QWidget(parent), m_size(size), m_stroke(stroke), m_color(std::move(color)), m_anim(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // Clicks pass through to the parent beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(360.0);
    m_anim->setDuration(900);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toDouble();
        update();
    });
}

QSize DsSpinner::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

QColor DsSpinner::color() const
{
    return m_color ? m_color(this) : TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).secondary;
}

void DsSpinner::showEvent(QShowEvent *) { m_anim->start(); }
void DsSpinner::hideEvent(QHideEvent *) { m_anim->stop(); }

void DsSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen plus half a pixel keeps the stroke inside the square: size 24 with stroke 3
    // gives an inset of 2 and a ring 20 across.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF r = QRectF(0, 0, m_size, m_size).adjusted(inset, inset, -inset, -inset);
    QColor track = color();
    track.setAlpha(40);
    p.setPen(QPen(track, m_stroke));
    p.drawEllipse(r);
    p.setPen(QPen(color(), m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Sixteenths of a degree, negated to turn clockwise.
    p.drawArc(r, int(-m_angle * 16), 270 * 16);
}

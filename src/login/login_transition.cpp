/*
 * Plays one timed cross-fade and then passes the target widget on as the new home. The constructor
 * takes the target over as a hidden child and grabs a picture of it, so painting draws a pixmap,
 * not the live widget. One animation drives the zoom and fade through m_v, while a separate clock
 * drives the colour cycle. When the animation ends, finish() announces it and calls the navigator.
 */
#include "login/login_transition.h"

#include "app/root/home_navigator.h"
#include "morphing_background.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
const QList<QColor> kWarmA{QColor::fromRgba(0xFFEF6C00), QColor::fromRgba(0xFF6A1B9A)};
const QList<QColor> kWarmB{QColor::fromRgba(0xFFFFA726), QColor::fromRgba(0xFF8E24AA)};
const QList<QColor> kCoolA{QColor::fromRgba(0xFF0D47A1), QColor::fromRgba(0xFF00695C)};
const QList<QColor> kCoolB{QColor::fromRgba(0xFF311B92), QColor::fromRgba(0xFF00796B)};
constexpr int kCycleMs = 5000;
} // namespace

LoginTransition::LoginTransition(QWidget *target, const QSize &size, QWidget *parent)
    : QWidget(parent), m_target(target), m_anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(size);
    if (m_target) {
        m_target->setParent(this);
        m_target->hide();
        m_target->resize(size);
        m_shot = m_target->grab();
    }
    m_clock.start();
    m_anim->setDuration(850);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_v = v.toDouble();
        update();
    });
    connect(m_anim, &QVariantAnimation::finished, this, &LoginTransition::finish);
    m_anim->start();
}

void LoginTransition::resizeEvent(QResizeEvent *)
{
    // The picture is grabbed again only when the size really changed, since a grab renders the
    // whole target.
    if (m_target && m_target->size() != size()) {
        m_target->resize(size());
        m_shot = m_target->grab();
    }
}

void LoginTransition::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Both backgrounds run their own back-and-forth cycle meanwhile.
    const qint64 ms = m_clock.elapsed() % (2 * kCycleMs);
    // Folds a 10 s loop into a back-and-forth value: 2000 ms gives 0.4, 7000 ms gives 2.0 - 1.4 =
    // 0.6.
    const double raw = ms < kCycleMs ? double(ms) / kCycleMs : 2.0 - double(ms) / kCycleMs;
    const double t = MorphingBackground::curve(raw);

    // Runs from 1.035 down to 1.0, so the zoomed rectangle, scaled about the centre, covers the
    // widget throughout, as WA_OpaquePaintEvent requires.
    const double scale = 1.035 + (1.0 - 1.035) * m_v;
    p.save();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    MorphingBackground::paint(p, rect(), kWarmA, kWarmB, t);
    p.restore();

    p.setOpacity(m_v);
    MorphingBackground::paint(p, rect(), kCoolA, kCoolB, t);
    if (!m_shot.isNull())
        p.drawPixmap(rect(), m_shot);
}

void LoginTransition::finish()
{
    emit finished();
    // Checked after the signal because a slot may have deleted the target, which clears the
    // QPointer.
    if (!m_target)
        return;
    QWidget *target = m_target;
    if (HomeNavigator *nav = HomeNavigator::of(this))
        nav->replaceHome(this, target);
}

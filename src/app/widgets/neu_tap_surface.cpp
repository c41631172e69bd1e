#include "app/widgets/neu_tap_surface.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>

void tesmorSetInactiveOpacity(QWidget *w, bool active, int ms)
{
    const double target = active ? 1.0 : 0.55;
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!fx) {
        if (active)
            return; // an opaque widget needs no effect (and no offscreen pass)
        fx = new QGraphicsOpacityEffect(w);
        fx->setOpacity(1.0);
        w->setGraphicsEffect(fx);
    }
    auto *old = fx->findChild<QPropertyAnimation *>();
    if (old)
        old->stop();
    if (ms <= 0 || !w->isVisible()) {
        fx->setOpacity(target);
        return;
    }
    auto *anim = old ? old : new QPropertyAnimation(fx, "opacity", fx);
    anim->setDuration(ms);
    anim->setStartValue(fx->opacity());
    anim->setEndValue(target);
    anim->start();
}

double tesmorOpacity(const QWidget *w)
{
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!fx)
        return 1.0;
    auto *anim = fx->findChild<QPropertyAnimation *>();
    return anim && anim->state() == QAbstractAnimation::Running ? anim->endValue().toDouble() : fx->opacity();
}

NeuTapSurface::NeuTapSurface(QWidget *parent) : NeuSurface({}, parent)
{
    setMouseTracking(true);
    applyActive();
}

void NeuTapSurface::setStateStyle(StateStyle f)
{
    m_fn = std::move(f);
    if (m_fn)
        setStyleFunction([this](const QWidget *) { return m_fn(this); });
}

void NeuTapSurface::restyle()
{
    if (m_fn)
        setNeuStyle(m_fn(this));
}

void NeuTapSurface::setOnTap(std::function<void()> f)
{
    m_onTap = std::move(f);
    if (!m_onTap) {
        m_hovered = false;
        m_pressed = false;
    }
    applyActive();
    restyle();
    emit stateChanged();
}

void NeuTapSurface::setHoverable(bool on)
{
    m_hoverable = on;
    if (!on)
        setHovered(false);
}

void NeuTapSurface::setDimWhenInactive(bool on)
{
    m_dim = on;
    applyActive();
}

double NeuTapSurface::opacity() const { return tesmorOpacity(this); }

void NeuTapSurface::applyActive()
{
    setCursor(active() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(active() ? Qt::TabFocus : Qt::NoFocus);
    tesmorSetInactiveOpacity(this, active() || !m_dim);
}

void NeuTapSurface::setHovered(bool on)
{
    on = on && active() && m_hoverable;
    if (on == m_hovered)
        return;
    m_hovered = on;
    restyle();
    emit stateChanged();
}

void NeuTapSurface::setPressed(bool on)
{
    on = on && active();
    if (on == m_pressed)
        return;
    m_pressed = on;
    restyle();
    emit stateChanged();
}

void NeuTapSurface::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    NeuSurface::enterEvent(e);
}

void NeuTapSurface::leaveEvent(QEvent *e)
{
    setHovered(false);
    NeuSurface::leaveEvent(e);
}

void NeuTapSurface::mousePressEvent(QMouseEvent *e)
{
    if (!active() || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setPressed(faceRect().contains(e->position()));
    e->accept();
}

void NeuTapSurface::mouseMoveEvent(QMouseEvent *e)
{
    // Dragging off the face cancels the press without a tap.
    if (m_pressed && !faceRect().contains(e->position()))
        setPressed(false);
    NeuSurface::mouseMoveEvent(e);
}

void NeuTapSurface::mouseReleaseEvent(QMouseEvent *e)
{
    if (!active() || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const bool fire = m_pressed && faceRect().contains(e->position());
    setPressed(false);
    e->accept();
    if (fire) {
        auto tap = m_onTap; // the action may rebuild or delete this surface
        tap();
    }
}

void NeuTapSurface::keyPressEvent(QKeyEvent *e)
{
    if (active() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        auto tap = m_onTap;
        tap();
        return;
    }
    NeuSurface::keyPressEvent(e);
}

/*
 * Passes pointer and key events to a PressTracker and answers its flag changes with a restyle and
 * stateChanged. A tap comes from a release over the face or from an activation key, and both end
 * in the tracker's trigger. applyActive derives cursor, focus policy and opacity from the
 * tracker's state, so it has to run after a change of action, busy state or dimming. The opacity
 * itself lives in a graphics effect on the widget, which the two free functions manage.
 */
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/focus_keeper.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/color_math.h"

#include <QPainter>
#include <QPainterPath>

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>

void tesmorSetInactiveOpacity(QWidget *w, bool active, int ms)
{
    const double target = active ? 1.0 : PressTracker::inactiveOpacity;
    auto *fx = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!fx) {
        if (active)
            return; // an opaque widget needs no effect (and no offscreen pass)
        fx = new QGraphicsOpacityEffect(w);
        // A new effect starts opaque, so that a fade begins from what was on screen.
        fx->setOpacity(1.0);
        w->setGraphicsEffect(fx);
    }
    // The animation is a child of the effect, so it is found again here and reused. It must stop
    // before the opacity is set directly, or its next step would overwrite the value.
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
    // During a fade this is the value being approached, 0.55 for a surface going inactive, not the
    // one drawn at this instant.
    return anim && anim->state() == QAbstractAnimation::Running ? anim->endValue().toDouble() : fx->opacity();
}

// The callback reaches m_fn through restyle; m_fn is declared before m_press and therefore already
// constructed when the tracker gets the callback.
NeuTapSurface::NeuTapSurface(QWidget *parent)
    : NeuSurface({}, parent), m_press({}, [this] {
          restyle();
          emit stateChanged();
      })
{
    setMouseTracking(true);
    m_press.setBusyChanged([this] { applyActive(); });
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
    // The new action must be in place before applyActive and restyle, since both depend on the
    // state it gives.
    m_press.setAction(std::move(f));
    m_press.settleInactive();
    applyActive();
    restyle();
    emit stateChanged();
}

void NeuTapSurface::setHoverable(bool on) { m_press.setHoverable(on); }

void NeuTapSurface::setDimWhenInactive(bool on)
{
    m_dim = on;
    applyActive();
}

double NeuTapSurface::opacity() const { return tesmorOpacity(this); }

void NeuTapSurface::applyActive()
{
    if (running()) {
        // Inert while its work runs; the focus stays where the user is.
        setCursor(Qt::BusyCursor);
        // The second argument means "active": with dimming on it is false and the surface fades,
        // with dimming off it stays opaque.
        tesmorSetInactiveOpacity(this, !m_dim);
        return;
    }
    setCursor(active() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // TabFocus leaves out click focus, so a mouse tap does not pull the focus away from another
    // widget.
    setFocusPolicy(active() ? Qt::TabFocus : Qt::NoFocus);
    tesmorSetInactiveOpacity(this, active() || !m_dim);
}

void NeuTapSurface::paintEvent(QPaintEvent *e)
{
    // The focus ring is the application's (showKeyboardFocus), drawn above
    // the face and whatever its children paint.
    NeuSurface::paintEvent(e);
}

void NeuTapSurface::focusInEvent(QFocusEvent *e)
{
    NeuSurface::focusInEvent(e);
    update();
}

void NeuTapSurface::focusOutEvent(QFocusEvent *e)
{
    NeuSurface::focusOutEvent(e);
    update();
}

void NeuTapSurface::enterEvent(QEnterEvent *e)
{
    m_press.enter();
    NeuSurface::enterEvent(e);
}

void NeuTapSurface::leaveEvent(QEvent *e)
{
    m_press.leave();
    NeuSurface::leaveEvent(e);
}

void NeuTapSurface::mousePressEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    // The widget extends past its face by the shadow extent. A press on that margin is refused and
    // ignored, which hands it to the parent.
    if (!m_press.press(faceRect().contains(e->position()))) {
        e->ignore();
        return;
    }
    e->accept();
}

void NeuTapSurface::mouseMoveEvent(QMouseEvent *e)
{
    m_press.move(faceRect().contains(e->position()));
    NeuSurface::mouseMoveEvent(e);
}

void NeuTapSurface::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second click of a double click is no second tap (see TesmorPressable).
    if (m_press.swallowsInput() || (e->button() == Qt::LeftButton && active() && faceRect().contains(e->position()))) {
        e->accept();
        return;
    }
    e->ignore();
}

void NeuTapSurface::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    if (!active()) {
        e->ignore();
        return;
    }
    const bool tap = m_press.release(faceRect().contains(e->position()));
    e->accept();
    if (tap) {
        // This object stays alive until the block ends and so spans the whole trigger call.
        const OpenedFrom from(this, m_press.workGroup());
        m_press.trigger();
    }
}

void NeuTapSurface::keyPressEvent(QKeyEvent *e)
{
    // Returning without the base class leaves the key event accepted, so a swallowed key does not
    // travel on to the parent.
    if (m_press.swallowsKey(e->key()))
        return;
    if (m_press.isActivationKey(e->key())) {
        m_press.trigger();
        return;
    }
    NeuSurface::keyPressEvent(e);
}

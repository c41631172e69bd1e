#include "app/widgets/tesmor_pressable.h"

#include "app/widgets/focus_keeper.h"
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

TesmorPressable::TesmorPressable(QWidget *parent)
    : QWidget(parent), m_press({.hoverWhileInactive = true, .leaveCancelsPress = true}, [this] {
          onViewState();
          emit viewStateChanged();
      })
{
    // A disabled control is inactive too: it takes no input, so it must not
    // be drawn as if it did.
    m_press.setBlocked([this] { return !isEnabled() || blocked(); });
    m_press.setBusyChanged([this] { refreshActive(); });
    setAttribute(Qt::WA_Hover);
    refreshActive();
}

void TesmorPressable::setOnPressed(std::function<void()> f)
{
    m_tap = std::move(f);
    if (m_tap || m_onHeld || m_dropped)
        m_press.setAction([this] {
            if (m_tap) {
                // The tap may rebuild or delete the control: run a copy.
                auto tap = m_tap;
                tap();
            }
        });
    else
        m_press.setAction({});
    refreshActive();
}

void TesmorPressable::setOnHeld(std::function<void()> f)
{
    m_onHeld = std::move(f);
    if (m_onHeld && !m_hold) {
        m_hold = new QTimer(this);
        m_hold->setSingleShot(true);
        connect(m_hold, &QTimer::timeout, this, &TesmorPressable::held);
    }
    if (!m_onHeld && m_hold)
        m_hold->stop();
    setOnPressed(m_tap);
}

void TesmorPressable::setOnDrag(std::function<void(QPoint)> moved, std::function<void(QPoint)> dropped)
{
    m_dragMoved = std::move(moved);
    m_dropped = std::move(dropped);
    setOnPressed(m_tap);
}

bool TesmorPressable::holding() const { return m_hold && m_hold->isActive(); }

int TesmorPressable::holdInterval() const { return QGuiApplication::styleHints()->mousePressAndHoldInterval(); }

void TesmorPressable::held()
{
    if (!m_press.pressed() || !isActive() || !m_onHeld)
        return;
    // The hold has acted: the press ends here, so its release is no tap
    // (wherever it lands once a dialog has opened).
    m_press.release(false);
    auto held = m_onHeld;
    held();
}

QRectF tesmorPressFace(const TesmorPressable *p) { return p->pressFace(); }

void TesmorPressable::refreshActive()
{
    const bool active = isActive();
    if (isRunning()) {
        // Inert while its work runs, but still the control the user is on:
        // the focus stays, so that the keyboard goes on from here.
        setCursor(Qt::BusyCursor);
        m_press.settleInactive();
        update();
        return;
    }
    // A face that only acts when held (a row deleted so) is no button.
    setCursor(!active       ? Qt::ArrowCursor
              : m_dropped   ? (m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor)
              : m_tap       ? Qt::PointingHandCursor
                            : Qt::ArrowCursor);
    // A face that hands its focus to a control of its own leaves that
    // control's policy alone: the toolkit passes a policy on to the proxy,
    // and a row taking no focus took its delete button out of the Tab chain.
    if (!focusProxy())
        setFocusPolicy(!active || !m_takesFocus ? Qt::NoFocus : m_clickFocus ? Qt::StrongFocus : Qt::TabFocus);
    if (!active) {
        m_press.settleInactive();
        if (hasFocus())
            clearFocus();
    }
    update();
}

void TesmorPressable::setTakesFocus(bool on, bool byClick)
{
    m_takesFocus = on;
    m_clickFocus = byClick;
    refreshActive();
}

void TesmorPressable::click() { m_press.trigger(); }

void TesmorPressable::enterEvent(QEnterEvent *e)
{
    m_press.enter();
    QWidget::enterEvent(e);
}

void TesmorPressable::leaveEvent(QEvent *e)
{
    m_press.leave();
    QWidget::leaveEvent(e);
}

void TesmorPressable::mousePressEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    if (!pressFace().contains(e->position()) || !m_press.press(true)) {
        e->ignore();
        return;
    }
    e->accept();
    if (m_hold && m_onHeld) {
        m_pressAt = e->position();
        m_hold->start(holdInterval());
    }
    if (m_dropped) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        if (m_dragMoved)
            m_dragMoved(e->globalPosition().toPoint());
    }
}

void TesmorPressable::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging) {
        if (m_dragMoved)
            m_dragMoved(e->globalPosition().toPoint());
        return;
    }
    if (holding() && (e->position() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_hold->stop();
    m_press.move(pressFace().contains(e->position()));
    QWidget::mouseMoveEvent(e);
}

void TesmorPressable::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second click of a double click is no second press: the first one
    // has run the action (or was not taken), and the control under the
    // pointer now, perhaps a new one in the first one's place, stays as it is.
    if (m_press.eachPressCounts()) {
        mousePressEvent(e);
        return;
    }
    if (m_press.swallowsInput() || (e->button() == Qt::LeftButton && isActive())) {
        e->accept();
        return;
    }
    e->ignore();
}

void TesmorPressable::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    if (m_hold)
        m_hold->stop();
    if (m_dragging) {
        // A drag ends where it is let go; it is no tap.
        m_dragging = false;
        m_press.release(false);
        refreshActive();
        e->accept();
        auto dropped = m_dropped;
        dropped(e->globalPosition().toPoint());
        return;
    }
    QPointer<TesmorPressable> self(this);
    if (m_press.release(pressFace().contains(e->position()))) {
        const OpenedFrom from(this, m_press.workGroup());
        click();
    }
    if (self)
        e->accept();
}

void TesmorPressable::keyPressEvent(QKeyEvent *e)
{
    if (m_press.swallowsKey(e->key()))
        return;
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier && m_onHeld && isActive()) {
        e->accept();
        auto held = m_onHeld;
        held();
        return;
    }
    if (m_press.isActivationKey(e->key())) {
        click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TesmorPressable::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    onViewState();
}

void TesmorPressable::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    onViewState();
}

void TesmorPressable::changeEvent(QEvent *e)
{
    // A theme switch changes depths and colours: settle on the new look.
    if (e->type() == QEvent::PaletteChange)
        onViewState();
    if (e->type() == QEvent::EnabledChange)
        refreshActive();
    QWidget::changeEvent(e);
}

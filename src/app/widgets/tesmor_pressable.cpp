#include "app/widgets/tesmor_pressable.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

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
    m_press.setAction(std::move(f));
    refreshActive();
}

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
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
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
    if (m_press.swallowsInput()) {
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton || !m_press.press(true)) {
        e->ignore();
        return;
    }
    e->accept();
}

void TesmorPressable::mouseMoveEvent(QMouseEvent *e)
{
    m_press.move(rect().contains(e->position().toPoint()));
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
    if (m_press.swallowsInput()) {
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    QPointer<TesmorPressable> self(this);
    if (m_press.release(rect().contains(e->position().toPoint())))
        click();
    if (self)
        e->accept();
}

void TesmorPressable::keyPressEvent(QKeyEvent *e)
{
    if (m_press.swallowsKey(e->key()))
        return;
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

#include "app/widgets/tesmor_pressable.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

TesmorPressable::TesmorPressable(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    refreshActive();
}

void TesmorPressable::setOnPressed(std::function<void()> f)
{
    m_onPressed = std::move(f);
    refreshActive();
}

void TesmorPressable::refreshActive()
{
    const bool active = isActive();
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    if (!active) {
        m_pressed = false;
        if (hasFocus())
            clearFocus();
    }
    update();
}

void TesmorPressable::click()
{
    if (!isActive())
        return;
    // The callback may delete this control (a dialog closing): copy it first.
    auto f = m_onPressed;
    f();
}

void TesmorPressable::setHovered(bool h)
{
    if (m_hovered == h)
        return;
    m_hovered = h;
    onViewState();
    emit viewStateChanged();
}

void TesmorPressable::setPressed(bool p)
{
    if (m_pressed == p)
        return;
    m_pressed = p;
    onViewState();
    emit viewStateChanged();
}

void TesmorPressable::enterEvent(QEnterEvent *e)
{
    setHovered(true);
    QWidget::enterEvent(e);
}

void TesmorPressable::leaveEvent(QEvent *e)
{
    // Leaving while the button is held clears the press as well.
    setPressed(false);
    setHovered(false);
    QWidget::leaveEvent(e);
}

void TesmorPressable::mousePressEvent(QMouseEvent *e)
{
    if (!isActive() || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setPressed(true);
    e->accept();
}

void TesmorPressable::mouseMoveEvent(QMouseEvent *e)
{
    if (m_pressed && !rect().contains(e->position().toPoint()))
        setPressed(false);
    QWidget::mouseMoveEvent(e);
}

void TesmorPressable::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const bool wasPressed = m_pressed;
    QPointer<TesmorPressable> self(this);
    setPressed(false);
    if (wasPressed && rect().contains(e->position().toPoint()))
        click();
    if (self)
        e->accept();
}

void TesmorPressable::keyPressEvent(QKeyEvent *e)
{
    if (isActive() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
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
    QWidget::changeEvent(e);
}

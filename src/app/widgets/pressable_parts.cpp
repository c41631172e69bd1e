/*
 * Drives a row of parts that a subclass counts, places and draws, keeping four indices into it,
 * each -1 when there is none: current (keyboard), hover, pressed (button held down) and triggered
 * (being run). Events move the first three through setters that notify the subclass and signal on
 * a change. Keys and mouse releases meet in pressPart, which stores the index and triggers
 * m_press, whose action calls partPressed. After the parts or the enabled state change,
 * partsChanged must run, as it drops indices that no longer name an active part.
 */
#include "app/widgets/pressable_parts.h"

#include "app/widgets/focus_keeper.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

PressableParts::PressableParts(QWidget *parent)
    : QWidget(parent), m_press({.hoverWhileInactive = true, .leaveCancelsPress = true}, [] {})
{
    // The action takes its part from m_triggered, set by pressPart just before, and checks it
    // again when it runs. The range test comes before partActive, so a subclass is not asked about
    // an index it lacks.
    m_press.setAction([this] {
        if (m_triggered >= 0 && m_triggered < partCount() && partActive(m_triggered))
            partPressed(m_triggered);
    });
    m_press.setBlocked([this] { return !isEnabled(); });
    m_press.setBusyChanged([this] { partsChanged(); });
    m_press.setEachPressCounts(true);
    setMouseTracking(true);
    // Without parts it takes no focus; the subclass calls partsChanged()
    // once it has its parts.
    setFocusPolicy(Qt::NoFocus);
}

bool PressableParts::partTakesPress(int i) const
{
    return i >= 0 && i < partCount() && partActive(i) && m_press.active();
}

// Starts one step beyond `from`, so -1 with step 1 finds the first active part and partCount()
// with step -1 the last. With four parts and part 1 inactive, nextActive(0, 1) gives 2; running
// off either end gives -1.
int PressableParts::nextActive(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < partCount(); i += step)
        if (partActive(i))
            return i;
    return -1;
}

void PressableParts::partsChanged()
{
    const bool any = firstActive() >= 0 && isEnabled();
    if (m_press.busy())
        setCursor(Qt::BusyCursor);
    // Tab reaches it; a click presses a part without taking the keyboard there.
    setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
    if (m_hover >= partCount() || (m_hover >= 0 && !partActive(m_hover)))
        m_hover = -1;
    if (m_pressed >= partCount() || (m_pressed >= 0 && !partActive(m_pressed)))
        m_pressed = -1;
    if (!any) {
        m_current = -1;
        if (hasFocus())
            clearFocus();
    } else if (m_current >= partCount() || (m_current >= 0 && !partActive(m_current))) {
        // The part the keyboard was on went: the nearest one before it.
        int to = nextActive(std::min(m_current, partCount()), -1);
        // With m_current 5 and three parts left, the search starts from 3 and tries 2, 1, 0. When
        // none of those is active, the first active part is taken.
        m_current = to >= 0 ? to : firstActive();
    }
    if (!m_press.busy())
        setCursor(m_hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    onPartsViewState();
    emit viewStateChanged();
}

void PressableParts::setCurrent(int i)
{
    if (i == m_current)
        return;
    m_current = i;
    onPartsViewState();
    emit viewStateChanged();
}

void PressableParts::setHover(int i)
{
    if (i == m_hover)
        return;
    m_hover = i;
    if (!m_press.busy())
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    onPartsViewState();
    emit viewStateChanged();
}

void PressableParts::setPressedPart(int i)
{
    if (i == m_pressed)
        return;
    m_pressed = i;
    onPartsViewState();
    emit viewStateChanged();
}

void PressableParts::pressPart(int i)
{
    if (!partTakesPress(i))
        return;
    m_triggered = i;
    // The press may rebuild the control or delete it.
    QPointer<PressableParts> self(this);
    m_press.trigger();
    if (self)
        m_triggered = -1;
}

int PressableParts::partAt(const QPointF &p) const
{
    for (int i = 0; i < partCount(); ++i)
        if (partActive(i) && partRect(i).contains(p))
            return i;
    return -1;
}

bool PressableParts::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        // With three active parts, Tab goes 0, 1, 2 and then leaves through QWidget, since
        // nextActive(2, 1) is -1.
        const int to = nextActive(m_current, next ? 1 : -1);
        if (to >= 0) {
            setCurrent(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void PressableParts::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    int to = m_current;
    if (e->reason() == Qt::TabFocusReason)
        to = firstActive();
    else if (e->reason() == Qt::BacktabFocusReason)
        to = lastActive();
    else if (e->reason() == Qt::MouseFocusReason && m_pressed >= 0)
        to = m_pressed;
    else if (to < 0 || !partActive(to))
        to = preferredPart() >= 0 && partActive(preferredPart()) ? preferredPart() : firstActive();
    // Cleared first so that setCurrent sees a change and announces it even when the focus returns
    // to the same part.
    m_current = -1;
    setCurrent(to);
}

void PressableParts::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    onPartsViewState();
}

void PressableParts::keyPressEvent(QKeyEvent *e)
{
    if (m_press.swallowsKey(e->key()))
        return;
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        // -2 means no navigation key was pressed, and the event goes on to QWidget; -1 means a
        // navigation key found no part, and the event is still accepted.
        int to = -2;
        switch (e->key()) {
        case Qt::Key_Left: to = nextActive(m_current, -1); break;
        case Qt::Key_Right: to = nextActive(m_current, 1); break;
        case Qt::Key_Home: to = firstActive(); break;
        case Qt::Key_End: to = lastActive(); break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pressPart(m_current);
            e->accept();
            return;
        default: break;
        }
        if (to != -2) {
            if (to >= 0)
                setCurrent(to);
            // The arrows stay with the control at its ends: the page
            // behind does not scroll under the focus.
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void PressableParts::mousePressEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    const int i = partAt(e->position());
    if (i < 0 || !m_press.active()) {
        e->ignore();
        return;
    }
    setPressedPart(i);
    e->accept();
}

void PressableParts::mouseMoveEvent(QMouseEvent *e)
{
    const int i = partAt(e->position());
    setHover(i);
    // Dragging off the pressed part cancels the press.
    if (m_pressed >= 0 && i != m_pressed)
        setPressedPart(-1);
}

void PressableParts::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Every press counts on its own: the second click of a double click is
    // a press again.
    mousePressEvent(e);
}

void PressableParts::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_press.beginsPointer(e))
        return;
    const int i = partAt(e->position());
    // Kept before setPressedPart(-1) clears it: the press counts when the release lands on the
    // same part. Clearing comes ahead of pressPart, whose work may delete this control.
    const int was = m_pressed;
    setPressedPart(-1);
    e->accept();
    if (i >= 0 && i == was) {
        if (hasFocus())
            setCurrent(i);
        const OpenedFrom from(this, m_press.workGroup());
        pressPart(i);
    }
}

void PressableParts::leaveEvent(QEvent *e)
{
    setHover(-1);
    setPressedPart(-1);
    QWidget::leaveEvent(e);
}

void PressableParts::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange)
        partsChanged();
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

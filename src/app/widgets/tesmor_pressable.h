#pragma once
#include "app/widgets/press_tracker.h"

#include <QRectF>
#include <QWidget>
#include <functional>

class QTimer;

// Base of the controls that draw themselves and report through one
// callback. Without a callback the control is inactive: drawn at opacity
// 0.55, arrow cursor, no focus, and it ignores every input. Only view state
// (hovered, pressed, focus) lives here; hover and press follow the same
// PressTracker as the soft-shadow surfaces. The pointer's events are the
// base's alone (a subclass says where its face is and what a press does), so
// whatever the pointer presses, the keyboard reaches and presses too.
class TesmorPressable : public QWidget
{
    Q_OBJECT
public:
    static constexpr double inactiveOpacity = PressTracker::inactiveOpacity;

    explicit TesmorPressable(QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> f);
    // Active when a callback is set, the control is enabled and nothing else
    // blocks it (see blocked()).
    bool isActive() const { return m_press.active(); }
    // While the work its last press started runs (see PressTracker).
    bool isRunning() const { return m_press.busy(); }
    bool isHovered() const { return m_press.hovered(); }
    bool isPressed() const { return m_press.pressed(); }

    // Runs the callback as a click would (no-op while inactive).
    void click();
    // A second action for a press held still (the platform's press-and-hold
    // time without moving as far as a drag): a chip removed by holding it, a
    // row deleted so. Delete does it from the keyboard. A control with only
    // this action takes the pointer's press; give it a focus proxy (the
    // button that does the same) for the keyboard.
    void setOnHeld(std::function<void()> f);
    bool holdsAction() const { return bool(m_onHeld); }
    // A handle a row is dragged by instead of a tap: the drag starts as soon
    // as it is pressed; `moved` gets the pointer's place on the screen as it
    // goes and `dropped` where it was let go. The subclass gives the keyboard
    // its way to move the row (the arrows on the focused handle).
    void setOnDrag(std::function<void(QPoint global)> moved, std::function<void(QPoint global)> dropped);
    bool dragging() const { return m_dragging; }
    // Whether Space and Enter press it (it has a tap action).
    bool hasTap() const { return bool(m_tap); }
    // A press is being held and has not acted yet.
    bool holding() const;
    int holdInterval() const;
    // Every press counts on its own (see PressTracker::setEachPressCounts).
    void setEachPressCounts(bool on) { m_press.setEachPressCounts(on); }
    // The work group of its presses (see PressTracker::setWorkGroup).
    const std::shared_ptr<tesmor::WorkGroup> &workGroup() const { return m_press.workGroup(); }
    void setWorkGroup(std::shared_ptr<tesmor::WorkGroup> group) { m_press.setWorkGroup(std::move(group)); }

signals:
    void viewStateChanged();

protected:
    // A subclass may block an otherwise active control (a busy button).
    virtual bool blocked() const { return false; }
    // The part of the control a press lands on and the focus ring goes
    // round (its whole rectangle unless the control draws a smaller face in
    // room for its shadow).
    virtual QRectF pressFace() const { return QRectF(rect()); }
    // Called after hovered/pressed/focus changed; repaints by default.
    virtual void onViewState() { update(); }
    // Applies cursor and focus policy after the active state changed.
    void refreshActive();
    // Whether an active control takes the keyboard focus (by default it does),
    // and whether a click gives it too or only Tab does.
    void setTakesFocus(bool on, bool byClick = true);


    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) final;
    void mouseReleaseEvent(QMouseEvent *e) final;
    void mouseMoveEvent(QMouseEvent *e) final;
    void mouseDoubleClickEvent(QMouseEvent *e) final;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    friend QRectF tesmorPressFace(const TesmorPressable *p);
    void held();

    PressTracker m_press;
    std::function<void()> m_tap;
    std::function<void()> m_onHeld;
    std::function<void(QPoint)> m_dragMoved;
    std::function<void(QPoint)> m_dropped;
    bool m_dragging = false;
    QTimer *m_hold = nullptr;
    QPointF m_pressAt;
    bool m_takesFocus = true;
    bool m_clickFocus = true;
};

// Where `p`'s face is, in its own coordinates (the focus ring goes round it).
QRectF tesmorPressFace(const TesmorPressable *p);

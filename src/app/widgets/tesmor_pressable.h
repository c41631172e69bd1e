#pragma once
#include "app/widgets/press_tracker.h"

#include <QWidget>
#include <functional>

// Base of the controls that draw themselves and report through one
// callback. Without a callback the control is inactive: drawn at opacity
// 0.55, arrow cursor, no focus, and it ignores every input. Only view state
// (hovered, pressed, focus) lives here; hover and press follow the same
// PressTracker as the soft-shadow surfaces.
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
    // Called after hovered/pressed/focus changed; repaints by default.
    virtual void onViewState() { update(); }
    // Applies cursor and focus policy after the active state changed.
    void refreshActive();
    // Whether an active control takes the keyboard focus (by default it does),
    // and whether a click gives it too or only Tab does.
    void setTakesFocus(bool on, bool byClick = true);


    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    PressTracker m_press;
    bool m_takesFocus = true;
    bool m_clickFocus = true;
};

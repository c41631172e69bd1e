#pragma once
#include <QWidget>
#include <functional>

// Base of the controls that draw themselves and report through one
// callback. Without a callback the control is inactive: drawn at opacity
// 0.55, arrow cursor, no focus, and it ignores every input. Only view state
// (hovered, pressed, focus) lives here.
class TesmorPressable : public QWidget
{
    Q_OBJECT
public:
    static constexpr double inactiveOpacity = 0.55;

    explicit TesmorPressable(QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> f);
    // Active when a callback is set and nothing else blocks it (see blocked()).
    bool isActive() const { return bool(m_onPressed) && !blocked(); }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    // Runs the callback as a click would (no-op while inactive).
    void click();

signals:
    void viewStateChanged();

protected:
    // A subclass may block an otherwise active control (a busy button).
    virtual bool blocked() const { return false; }
    // Called after hovered/pressed/focus changed; repaints by default.
    virtual void onViewState() { update(); }
    // Applies cursor and focus policy after the active state changed.
    void refreshActive();

    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void setHovered(bool h);
    void setPressed(bool p);

    std::function<void()> m_onPressed;
    bool m_hovered = false;
    bool m_pressed = false;
};

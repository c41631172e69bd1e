#pragma once
#include "app/widgets/neu_surface.h"
#include "app/widgets/press_tracker.h"

#include <functional>

// A soft-shadow surface that reacts to the pointer: its PressTracker follows
// hover and press and calls the tap action on a release over the face, and
// the surface restyles itself (animated) from its state function whenever one
// of those flags changes.
// Without a tap action it is inactive: it ignores the pointer, shows the arrow
// cursor and, unless told otherwise, is drawn at opacity 0.55.
class NeuTapSurface : public NeuSurface
{
    Q_OBJECT
public:
    using StateStyle = std::function<NeuStyle(const NeuTapSurface *)>;

    explicit NeuTapSurface(QWidget *parent = nullptr);

    void setStateStyle(StateStyle f);
    void restyle(); // recomputes the style from the current flags

    void setOnTap(std::function<void()> f);
    bool active() const { return m_press.active(); }
    // While the work its last tap started runs (see PressTracker).
    bool running() const { return m_press.busy(); }
    // Runs the tap action as a tap would (nothing while inactive).
    void tap() { m_press.trigger(); }
    bool hovered() const { return m_press.hovered(); }
    bool pressed() const { return m_press.pressed(); }
    // The work group of its taps (see PressTracker::setWorkGroup).
    const std::shared_ptr<tesmor::WorkGroup> &workGroup() const { return m_press.workGroup(); }
    void setWorkGroup(std::shared_ptr<tesmor::WorkGroup> group) { m_press.setWorkGroup(std::move(group)); }

    // Whether hovering is tracked at all (chips may turn it off).
    void setHoverable(bool on);
    // Whether an inactive surface fades to 0.55 (the default) or stays opaque.
    void setDimWhenInactive(bool on);
    double opacity() const;

    // Tests drive the state machine without a real pointer.
    void simulateEnter() { m_press.setHovered(true); }
    void simulateLeave() { m_press.setHovered(false); m_press.setPressed(false); }

signals:
    void stateChanged();

protected:
    // A keyboard user sees where the focus is: the application's ring round
    // the face (app/widgets/focus_ring.h).
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    // The pointer's events are the surface's alone: whatever the pointer
    // presses, the keyboard reaches and presses too.
    void mousePressEvent(QMouseEvent *e) final;
    void mouseMoveEvent(QMouseEvent *e) final;
    void mouseReleaseEvent(QMouseEvent *e) final;
    void mouseDoubleClickEvent(QMouseEvent *e) final;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyActive();

    StateStyle m_fn;
    PressTracker m_press;
    bool m_dim = true;
};

// Applies the inactive look shared by every control: opacity 0.55 when
// `active` is false, 1 otherwise (animated over `ms` when > 0).
void tesmorSetInactiveOpacity(QWidget *w, bool active, int ms = 0);
// The opacity last set by tesmorSetInactiveOpacity (1 when never set).
double tesmorOpacity(const QWidget *w);

#pragma once
#include <functional>
#include <memory>

class QMouseEvent;

namespace tesmor {
class WorkGroup;
}

// The press state machine of every self-drawn control that reports through
// one action: hover, press, a tap on a release over the face, and activation
// from the keyboard. Without an action, or while blocked, the control is
// inactive and takes no input. The widget around it feeds it the pointer and
// key events, says whether a point lies on its face, and decides how each
// state looks; the tracker only tells it when hover or press changed.
//
// A press runs its action once: the work the action leaves running (every
// task it starts with fireAndForget, however deep) keeps the control inert
// until that work has ended, and the second click of a double click is no
// second press. The widget shows the running state (busy()).
class PressTracker
{
public:
    // The opacity of an inactive control, wherever it is drawn.
    static constexpr double inactiveOpacity = 0.55;

    // The points where the soft-shadow surfaces and the painted buttons have
    // always behaved differently; each keeps its own.
    struct Rules
    {
        // Painted buttons keep following the pointer while inactive, so a
        // button that turns active under the pointer shows its hover at once.
        bool hoverWhileInactive = false;
        // Painted buttons also drop a held press when the pointer leaves.
        bool leaveCancelsPress = false;
    };

    PressTracker(Rules rules, std::function<void()> changed);
    ~PressTracker();
    PressTracker(const PressTracker &) = delete;
    PressTracker &operator=(const PressTracker &) = delete;

    void setAction(std::function<void()> f) { m_action = std::move(f); }
    // Blocks an otherwise active control (a busy button).
    void setBlocked(std::function<bool()> f) { m_blocked = std::move(f); }
    bool active() const { return bool(m_action) && !(m_blocked && m_blocked()) && !busy(); }
    // While the work of the last press runs: inert, whatever else holds.
    bool busy() const;
    // Tests only: with the guard off a control never waits for the work of
    // its last press, so a test can show that nothing else stands between a
    // second press and a second request (every screen relies on this one
    // guard). On by default; never switched off by the application.
    static void setGuardOnForTests(bool on);
    static bool guardOn();
    // Tests only: while on, an activation (a tap, Space, Enter) is counted
    // instead of running the action, so a walk of a screen can press the
    // keys of every control without doing what the controls do.
    static void setDryRunForTests(bool on);
    static int dryRunTriggers();
    // The group the work of a press joins. Twin controls for one action (a
    // save button and its floating copy) share one: a press of either keeps
    // every control of the group inert until its work has ended
    // (sharePressWork in app/widgets/shared_press_work.h).
    const std::shared_ptr<tesmor::WorkGroup> &workGroup() const { return m_work; }
    void setWorkGroup(std::shared_ptr<tesmor::WorkGroup> group);
    // Told when busy() changes (after the tracker has settled on it).
    void setBusyChanged(std::function<void()> f) { m_busyChanged = std::move(f); }
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }

    // Whether hovering is tracked at all.
    void setHoverable(bool on);
    // A control whose every press counts on its own (a sort heading that
    // flips with each press, the newest load winning): its work does not
    // keep it inert, and a double click is two presses.
    void setEachPressCounts(bool on) { m_eachPressCounts = on; }
    bool eachPressCounts() const { return m_eachPressCounts; }

    // After the control turned inactive: forgets a press (and the hover,
    // unless it is followed while inactive) without telling anyone.
    void settleInactive();

    void enter() { setHovered(true); }
    void leave();
    // False when the press is not taken (inactive); otherwise the press holds
    // only when it lands on the face.
    bool press(bool onFace);
    void move(bool onFace);
    // True when the release completes a tap; the caller then calls trigger().
    bool release(bool onFace);
    bool isActivationKey(int key) const;
    // An activation key on a busy control: taken and dropped (it must not
    // reach a dialog's default action either).
    bool swallowsKey(int key) const;
    // Whether the control takes a pointer event at all: a busy control takes
    // them all without acting, so that a click on it reaches nothing beneath.
    bool swallowsInput() const { return busy(); }
    // The start of a control's press and release handlers: while busy the
    // event is taken and dropped, one of another button than the left goes on
    // to what is below; answers whether the handler goes on with it.
    bool beginsPointer(QMouseEvent *e) const;
    // Runs the action as a tap would (nothing while inactive).
    void trigger();

    void setHovered(bool on);
    void setPressed(bool on);

private:
    Rules m_rules;
    std::function<void()> m_changed;
    std::function<void()> m_action;
    std::function<bool()> m_blocked;
    std::function<void()> m_busyChanged;
    void listen();
    void busyChanged();

    std::shared_ptr<tesmor::WorkGroup> m_work;
    int m_listener = -1;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_hoverable = true;
    bool m_eachPressCounts = false;
};

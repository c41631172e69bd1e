#include "app/widgets/press_tracker.h"

#include "utils/work_group.h"

#include <QMouseEvent>
#include <Qt>

PressTracker::PressTracker(Rules rules, std::function<void()> changed)
    : m_rules(rules), m_changed(std::move(changed)), m_work(std::make_shared<tesmor::WorkGroup>())
{
    listen();
}

PressTracker::~PressTracker()
{
    // Work of a press may end after the control: it tells nobody.
    m_work->forget(m_listener);
}

void PressTracker::listen()
{
    m_listener = m_work->listen([this](bool) { busyChanged(); });
}

void PressTracker::busyChanged()
{
    // Inert now: a held press and the hover go (a busy control shows no
    // hover); active again: the pointer may rest on it.
    settleInactive();
    m_changed();
    if (m_busyChanged)
        m_busyChanged();
}

void PressTracker::setWorkGroup(std::shared_ptr<tesmor::WorkGroup> group)
{
    if (!group || group == m_work)
        return;
    const bool wasBusy = busy();
    m_work->forget(m_listener);
    m_work = std::move(group);
    listen();
    if (busy() != wasBusy)
        busyChanged();
}

namespace {
bool g_guardOn = true;
bool g_dryRun = false;
int g_dryRunTriggers = 0;
} // namespace

void PressTracker::setDryRunForTests(bool on) { g_dryRun = on; }
int PressTracker::dryRunTriggers() { return g_dryRunTriggers; }

void PressTracker::setGuardOnForTests(bool on) { g_guardOn = on; }
bool PressTracker::guardOn() { return g_guardOn; }

bool PressTracker::busy() const { return g_guardOn && m_work->busy(); }

void PressTracker::setHoverable(bool on)
{
    m_hoverable = on;
    if (!on)
        setHovered(false);
}

void PressTracker::settleInactive()
{
    if (active())
        return;
    m_pressed = false;
    if (!m_rules.hoverWhileInactive)
        m_hovered = false;
}

void PressTracker::setHovered(bool on)
{
    on = on && m_hoverable && (m_rules.hoverWhileInactive || active());
    if (on == m_hovered)
        return;
    m_hovered = on;
    m_changed();
}

void PressTracker::setPressed(bool on)
{
    on = on && active();
    if (on == m_pressed)
        return;
    m_pressed = on;
    m_changed();
}

void PressTracker::leave()
{
    if (m_rules.leaveCancelsPress)
        setPressed(false);
    setHovered(false);
}

bool PressTracker::press(bool onFace)
{
    if (!active())
        return false;
    setPressed(onFace);
    return true;
}

void PressTracker::move(bool onFace)
{
    // Dragging off the face cancels the press without a tap.
    if (m_pressed && !onFace)
        setPressed(false);
}

bool PressTracker::release(bool onFace)
{
    const bool tap = m_pressed && onFace;
    setPressed(false);
    return tap;
}

bool PressTracker::beginsPointer(QMouseEvent *e) const
{
    if (swallowsInput()) {
        e->accept();
        return false;
    }
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return false;
    }
    return true;
}

bool PressTracker::isActivationKey(int key) const
{
    return active() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

bool PressTracker::swallowsKey(int key) const
{
    return busy() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

void PressTracker::trigger()
{
    if (!active())
        return;
    if (g_dryRun) {
        ++g_dryRunTriggers;
        return;
    }
    // The action may rebuild or delete the control: run a copy, and hold the
    // group, which outlives the control when the action deletes it.
    auto action = m_action;
    const std::shared_ptr<tesmor::WorkGroup> work = m_eachPressCounts ? nullptr : m_work;
    tesmor::WorkGroup::Scope scope(work);
    action();
}

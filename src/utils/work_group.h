#pragma once
#include <functional>
#include <memory>

namespace tesmor {

// The work one user action started and left running: every task that
// fireAndForget starts while a Scope of the group is open on this thread
// joins it, and the group tells its owner when it turns busy (the first task
// joined) and idle again (the last one ended). A pressable control keeps one,
// so that it stays inert until what its press started has ended, however the
// press reached that work (a view model's operation, a screen's flow, a
// dialog awaited).
class WorkGroup
{
public:
    using Changed = std::function<void(bool busy)>;

    explicit WorkGroup(Changed changed = {}) : m_changed(std::move(changed)) {}
    WorkGroup(const WorkGroup &) = delete;
    WorkGroup &operator=(const WorkGroup &) = delete;

    void setChanged(Changed changed) { m_changed = std::move(changed); }
    // The owner goes: nobody is told any more.
    void forget() { m_changed = {}; }
    int running() const { return m_running; }
    bool busy() const { return m_running > 0; }

    void join();
    void leave();

    // The group that work started now joins (none outside every Scope).
    static std::shared_ptr<WorkGroup> current();

    // Opens the group for the work started until it is destroyed; scopes
    // nest, the innermost wins.
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<WorkGroup> group);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<WorkGroup> m_previous;
    };

    // Work started inside joins no group: a loop that outlives every action
    // (a change feed, a reconnect) must not keep the control that happened
    // to start it inert for ever.
    class Apart : public Scope
    {
    public:
        Apart() : Scope(nullptr) {}
    };

private:
    Changed m_changed;
    int m_running = 0;
};

} // namespace tesmor

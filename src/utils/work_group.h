#pragma once
#include <functional>
#include <map>
#include <memory>

namespace tesmor {

// The work one user action started and left running: every task that
// fireAndForget starts while a Scope of the group is open on this thread
// joins it, and the group tells its owner when it turns busy (the first task
// joined) and idle again (the last one ended). A pressable control keeps one,
// so that it stays inert until what its press started has ended, however the
// press reached that work (a view model's operation, a screen's flow, a
// dialog awaited).
//
// Two or more controls for one action (a save button and its floating twin)
// share one group: each listens to it, so a press of either keeps all of them
// inert until the work it started has ended.
class WorkGroup
{
public:
    using Changed = std::function<void(bool busy)>;

    WorkGroup() = default;
    WorkGroup(const WorkGroup &) = delete;
    WorkGroup &operator=(const WorkGroup &) = delete;

    // Told when the group turns busy or idle; the answer names the listener
    // for forget().
    int listen(Changed changed);
    // The listener goes (its control is deleted or moved to another group).
    void forget(int listener);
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
    void tell(bool busy) const;

    std::map<int, Changed> m_listeners;
    int m_nextListener = 0;
    int m_running = 0;
};

} // namespace tesmor

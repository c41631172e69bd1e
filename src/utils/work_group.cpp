#include "utils/work_group.h"

namespace tesmor {

namespace {
// Only the thread that opened a scope sees it: work started on a worker
// joins nothing.
thread_local std::shared_ptr<WorkGroup> t_current;
} // namespace

int WorkGroup::listen(Changed changed)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(changed));
    return id;
}

void WorkGroup::forget(int listener) { m_listeners.erase(listener); }

void WorkGroup::tell(bool busy) const
{
    // A listener may come or go while it is told (a control rebuilt or
    // deleted): each of those present now is told, once, unless it went.
    const std::map<int, Changed> listeners = m_listeners;
    for (const auto &[id, changed] : listeners)
        if (m_listeners.contains(id) && changed)
            changed(busy);
}

void WorkGroup::join()
{
    if (++m_running == 1)
        tell(true);
}

void WorkGroup::leave()
{
    if (m_running == 0)
        return;
    if (--m_running == 0)
        tell(false);
}

std::shared_ptr<WorkGroup> WorkGroup::current() { return t_current; }

WorkGroup::Scope::Scope(std::shared_ptr<WorkGroup> group) : m_previous(std::move(t_current))
{
    t_current = std::move(group);
}

WorkGroup::Scope::~Scope() { t_current = std::move(m_previous); }

} // namespace tesmor

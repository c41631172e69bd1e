#include "utils/work_group.h"

namespace tesmor {

namespace {
// Only the thread that opened a scope sees it: work started on a worker
// joins nothing.
thread_local std::shared_ptr<WorkGroup> t_current;
} // namespace

void WorkGroup::join()
{
    if (++m_running == 1 && m_changed) {
        // The callback may replace itself (a control rebuilt): call a copy.
        const Changed changed = m_changed;
        changed(true);
    }
}

void WorkGroup::leave()
{
    if (m_running == 0)
        return;
    if (--m_running == 0 && m_changed) {
        const Changed changed = m_changed;
        changed(false);
    }
}

std::shared_ptr<WorkGroup> WorkGroup::current() { return t_current; }

WorkGroup::Scope::Scope(std::shared_ptr<WorkGroup> group) : m_previous(std::move(t_current))
{
    t_current = std::move(group);
}

WorkGroup::Scope::~Scope() { t_current = std::move(m_previous); }

} // namespace tesmor

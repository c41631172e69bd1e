#pragma once
// A flag the user's "Odustani" (or a dialog that goes) sets and a long job
// reads between its steps, on whatever thread it runs.
#include <atomic>
#include <memory>

using CancelFlag = std::shared_ptr<std::atomic_bool>;

inline CancelFlag newCancelFlag() { return std::make_shared<std::atomic_bool>(false); }
inline bool isCancelled(const CancelFlag &flag) { return flag && flag->load(std::memory_order_relaxed); }
inline void cancel(const CancelFlag &flag)
{
    if (flag)
        flag->store(true);
}

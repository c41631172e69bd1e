#pragma once
// Older name of the test helper that runs a task and rethrows its exception.
#include "utils/coro_utils.h"

template <typename T> T awaitThrowing(QCoro::Task<T> &&task) { return tesmor::blockingWait(std::move(task)); }
inline void awaitThrowing(QCoro::Task<void> &&task) { tesmor::blockingWait(std::move(task)); }

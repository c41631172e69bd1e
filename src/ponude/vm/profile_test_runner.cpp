/*
 * Runs profile tests and row scans in a worker and gives back only the newest run's result. Both
 * kinds go through latest() and share one cancel flag and one generation counter, so starting
 * either overtakes the other; an overtaken or cancelled run yields nothing.
 */
#include "ponude/vm/profile_test_runner.h"

#include "core/imports/import_worker.h"
#include "core/text/bounded_regex.h"

using namespace ponude::docparse;

ProfileTestRunner::~ProfileTestRunner() { cancel(); }

void ProfileTestRunner::cancel()
{
    if (m_state->cancel)
        m_state->cancel->store(true);
}

std::shared_ptr<std::atomic_bool> ProfileTestRunner::startRun()
{
    // The old flag must be raised before it is replaced, as m_state keeps no other link to the
    // previous run.
    cancel();
    m_state->cancel = std::make_shared<std::atomic_bool>(false);
    ++m_state->generation;
    return m_state->cancel;
}

template <typename T> QCoro::Task<std::optional<T>> ProfileTestRunner::latest(std::function<T(RegexBudget &)> work)
{
    auto flag = startRun();
    const auto state = m_state; // the runner may be gone when the worker answers
    const quint64 mine = state->generation;
    // Named first: a temporary inside a co_await expression is destroyed twice by GCC 12.
    std::function<T()> run = [work = std::move(work), flag] {
        // The budget carries both the two-second limit and this run's cancel flag into the work.
        RegexBudget budget(std::chrono::seconds(2), flag);
        return work(budget);
    };
    QCoro::Task<T> running = tesmor::imports::runInWorker<T>(std::move(run));
    T r = co_await std::move(running);
    // Both tests read the shared state, never `this`. A plain cancel() raises the flag without
    // changing the generation.
    if (flag->load() || mine != state->generation)
        co_return std::nullopt;
    co_return std::optional<T>(std::move(r));
}

QCoro::Task<std::optional<ProfileTestResult>> ProfileTestRunner::test(ProfileTestInput in)
{
    return latest<ProfileTestResult>([in](RegexBudget &budget) { return runProfileTest(in, budget); });
}

QCoro::Task<std::optional<AutoScanResult>> ProfileTestRunner::scan(AutoScanInput in)
{
    return latest<AutoScanResult>([in](RegexBudget &budget) { return autoScanItemRow(in, budget); });
}

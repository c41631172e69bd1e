#pragma once
#include "ponude/utils/doc_parse_rules.h"

#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs the profile test and the item-row scan on a worker thread, so a
// pattern that backtracks for long never freezes the window. A new run
// cancels the one before it; a superseded run answers nothing.
class RegexBudget;
class ProfileTestRunner
{
public:
    ~ProfileTestRunner();
    QCoro::Task<std::optional<ponude::docparse::ProfileTestResult>> test(ponude::docparse::ProfileTestInput in);
    QCoro::Task<std::optional<ponude::docparse::AutoScanResult>> scan(ponude::docparse::AutoScanInput in);
    // Stops the running one (a dialog that closes).
    void cancel();

private:
    // Shared with the runs, which may end after the runner is gone.
    struct State
    {
        std::shared_ptr<std::atomic_bool> cancel;
        quint64 generation = 0;
    };
    std::shared_ptr<std::atomic_bool> startRun();
    // Runs `work` on a worker with a fresh budget; nothing when superseded.
    template <typename T> QCoro::Task<std::optional<T>> latest(std::function<T(RegexBudget &)> work);
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

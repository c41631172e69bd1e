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
    cancel();
    m_state->cancel = std::make_shared<std::atomic_bool>(false);
    ++m_state->generation;
    return m_state->cancel;
}

QCoro::Task<std::optional<ProfileTestResult>> ProfileTestRunner::test(ProfileTestInput in)
{
    auto flag = startRun();
    const auto state = m_state;
    const quint64 mine = state->generation;
    std::function<ProfileTestResult()> run = [in, flag] {
        RegexBudget budget(std::chrono::seconds(2), flag);
        return runProfileTest(in, budget);
    };
    QCoro::Task<ProfileTestResult> running = tesmor::imports::runInWorker<ProfileTestResult>(std::move(run));
    ProfileTestResult r = co_await std::move(running);
    if (flag->load() || mine != state->generation)
        co_return std::nullopt;
    co_return r;
}

QCoro::Task<std::optional<AutoScanResult>> ProfileTestRunner::scan(AutoScanInput in)
{
    auto flag = startRun();
    const auto state = m_state;
    const quint64 mine = state->generation;
    std::function<AutoScanResult()> run = [in, flag] {
        RegexBudget budget(std::chrono::seconds(2), flag);
        return autoScanItemRow(in, budget);
    };
    QCoro::Task<AutoScanResult> running = tesmor::imports::runInWorker<AutoScanResult>(std::move(run));
    AutoScanResult r = co_await std::move(running);
    if (flag->load() || mine != state->generation)
        co_return std::nullopt;
    co_return r;
}

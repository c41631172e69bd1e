/*
 * Reads the exclusion rules and sends changes to them. Saving and deleting both go through
 * change(), which awaits the request and then loadRules(), so the list comes from the server again
 * and is not edited locally. Reads and changes run on separate operations, each with its own busy
 * state and error.
 */
#include "features/wholesale/vm/wholesale_exclusion_rules_vm.h"

#include "features/wholesale/data/wholesale_api.h"

#include <QPointer>

WholesaleExclusionRulesVM::WholesaleExclusionRulesVM(WholesaleApi &api, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api)
{
}

QCoro::Task<void> WholesaleExclusionRulesVM::loadRules()
{
    auto read = [this](VmOperations::Current current) -> QCoro::Task<void> {
        std::vector<WholesaleExclusionRule> rules = co_await m_api.fetchExclusionRules();
        if (current())
            m_rules = std::move(rules);
    };
    // atEnd sets m_readOnce, without which loading() would stay true.
    QCoro::Task<void> op = m_loads.runLoad(0, QString(), read, {.atEnd = [this] { m_readOnce = true; }});
    co_await op;
}

QCoro::Task<bool> WholesaleExclusionRulesVM::change(std::function<QCoro::Task<void>()> send)
{
    if (saving())
        co_return false;
    // The view model may be destroyed while the request runs, so `self` is tested before members
    // are touched again.
    QPointer<WholesaleExclusionRulesVM> self(this);
    // An earlier read's failure is no longer the news.
    m_loads.setError(std::nullopt);
    auto steps = [this, self, send = std::move(send)]() -> QCoro::Task<void> {
        co_await send();
        if (!self)
            co_return;
        QCoro::Task<void> reading = loadRules();
        co_await reading;
    };
    QCoro::Task<void> op = m_changes.run(QString(), steps);
    co_await op;
    co_return self && !m_changes.error();
}

QCoro::Task<bool> WholesaleExclusionRulesVM::saveDraft(wholesale::RuleDraft d)
{
    WholesaleApi &api = m_api;
    // The request captures the api and a copy of the draft, not the view model.
    QCoro::Task<bool> op = change([&api, d]() -> QCoro::Task<void> {
        co_await api.saveExclusionRule(d.id, d.active, d.fieldName, d.matchType, d.pattern, d.reason, d.priority);
    });
    auto result = co_await op;
    co_return result;
}

QCoro::Task<bool> WholesaleExclusionRulesVM::deleteRule(WholesaleExclusionRule rule)
{
    WholesaleApi &api = m_api;
    const qint64 id = rule.id;
    QCoro::Task<bool> op = change([&api, id]() -> QCoro::Task<void> { co_await api.deleteExclusionRule(id); });
    auto result = co_await op;
    co_return result;
}

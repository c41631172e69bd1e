#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "features/wholesale/models/wholesale_models.h"
#include "features/wholesale/utils/wholesale_format.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

class WholesaleApi;

// The state of the exclusion rules dialog: every rule, active or not, read
// again after each change. Only the newest of overlapping reads applies; a
// change waits for none and refuses to start while another runs.
class WholesaleExclusionRulesVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit WholesaleExclusionRulesVM(WholesaleApi &api, QObject *parent = nullptr);

    QCoro::Task<void> loadRules();
    // Saves a new or changed rule, then reads the list again. True once the
    // server took it; false after a failure (error() says why) or when
    // another change was still running.
    QCoro::Task<bool> saveDraft(wholesale::RuleDraft draft);
    QCoro::Task<bool> deleteRule(WholesaleExclusionRule rule);

    // Loading until the first read has ended.
    bool loading() const { return m_loads.busy() || !m_readOnce; }
    bool saving() const { return m_changes.busy(); }
    // The failure of the last change, else of the last read.
    const std::optional<QString> &error() const { return m_changes.error() ? m_changes.error() : m_loads.error(); }
    const std::vector<WholesaleExclusionRule> &rules() const { return m_rules; }

private:
    QCoro::Task<bool> change(std::function<QCoro::Task<void>()> send);

    WholesaleApi &m_api;
    VmOperations m_loads{*this};
    VmOperations m_changes{*this};
    bool m_readOnce = false;
    std::vector<WholesaleExclusionRule> m_rules;
};

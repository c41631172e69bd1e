#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class StockApi;

// The order dialog's choices: the order mail's recipients, read when it
// opens (all of them chosen the first time they show), and whether the XLSX
// file goes along.
class OrderRecipientsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit OrderRecipientsVM(StockApi &api, QObject *parent = nullptr);

    QCoro::Task<void> load();
    // Loading until the first read has ended.
    bool loading() const { return m_ops.busy() || !m_readOnce; }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const QStringList &recipients() const { return m_recipients; }
    const QStringList &selection() const { return m_selection; }
    bool attach() const { return m_attach; }

    void toggleRecipient(const QString &recipient);
    void toggleAttach();

private:
    StockApi &m_api;
    VmOperations m_ops{*this};
    bool m_readOnce = false;
    QStringList m_recipients;
    QStringList m_selection;
    bool m_attach = false;
};

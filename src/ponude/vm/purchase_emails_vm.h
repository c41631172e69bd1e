#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "ponude/utils/catalogue_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PonudaApi;

// The purchase e-mails of one goods-receipts supplier (by OIB): the stored
// addresses, read when the dialog opens, and adding or removing one, one
// change at a time. Once a change went through, the dialog's own list is
// what it shows, whatever the first read brings.
class PurchaseEmailsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    PurchaseEmailsVM(PonudaApi &api, QString oib, QObject *parent = nullptr);

    QCoro::Task<void> load();
    // The trimmed input is checked first (nothing for an empty one, a refusal
    // without "@"). True once the server took the change.
    QCoro::Task<bool> add(QString typed);
    QCoro::Task<bool> remove(QString email);

    bool loading() const { return !m_list.takenOver() && (m_loads.busy() || !m_readOnce); }
    std::optional<QString> loadError() const { return m_list.takenOver() ? std::nullopt : m_loads.error(); }
    const QStringList &emails() const { return m_list.own(); }
    bool busy() const { return m_changes.busy(); }
    // The refusal of the input or the last change's failure ("Greška: " and why).
    const std::optional<QString> &error() const { return m_changes.error(); }

private:
    // One change at a time: `send`, then, once the server took it, `taken`.
    QCoro::Task<bool> change(std::function<QCoro::Task<void>()> send, std::function<void()> taken);

    PonudaApi &m_api;
    QString m_oib;
    VmOperations m_loads{*this};
    VmOperations m_changes{*this};
    bool m_readOnce = false;
    ponude::catalogue::PurchaseEmails m_list;
};

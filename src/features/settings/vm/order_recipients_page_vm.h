#pragma once
// The server's list of addresses that receive purchase orders: read, add,
// remove. Each change reads the list again.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class StockApi;

class OrderRecipientsPageVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit OrderRecipientsPageVM(StockApi &api, QObject *parent = nullptr);

    QCoro::Task<void> load();
    bool loading() const { return m_loads.busy() || !m_settled; }
    // "Greška: " and the failure's text of the last load.
    std::optional<QString> error() const { return m_loads.error(); }
    QStringList addresses() const { return m_addresses; }
    bool busy() const { return m_changes.busy(); }

    // What a change ended in, for the page's notice.
    struct Outcome
    {
        enum class Kind { invalid, ignored, done, failed } kind = Kind::ignored;
        QString text;
    };
    // The trimmed text is sent when it holds an "@"; the list is read again.
    QCoro::Task<Outcome> add(QString text);
    QCoro::Task<Outcome> remove(QString address);

private:
    QCoro::Task<Outcome> change(bool adding, QString address);

    StockApi &m_api;
    VmOperations m_loads{*this};
    VmOperations m_changes{*this};
    bool m_settled = false;
    QStringList m_addresses;
};

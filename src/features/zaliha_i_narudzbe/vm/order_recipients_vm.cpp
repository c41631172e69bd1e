/*
 * Loads the order recipients and tracks which of them are selected and whether to attach. A
 * finished load selects everyone and replaces earlier choices; the toggles then change the state
 * and notify.
 */
#include "features/zaliha_i_narudzbe/vm/order_recipients_vm.h"

#include "core/stock/stock_api.h"

OrderRecipientsVM::OrderRecipientsVM(StockApi &api, QObject *parent) : SafeChangeNotifier(parent), m_api(api) {}

QCoro::Task<void> OrderRecipientsVM::load()
{
    auto read = [this](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<QStringList> loading = m_api.fetchOrderRecipients();
        QStringList list = co_await std::move(loading);
        // Asked after the wait, so an answer that is no longer current does not overwrite the
        // lists.
        if (!current())
            co_return;
        m_recipients = list;
        m_selection = std::move(list);
    };
    QCoro::Task<void> op = m_ops.runLoad(0, QStringLiteral("Greška pri učitavanju primatelja: "), read,
                                         {.atEnd = [this] { m_readOnce = true; }});
    co_await op;
}

void OrderRecipientsVM::toggleRecipient(const QString &recipient)
{
    // A recipient selected again goes to the end, so the selection's order can differ from that of
    // m_recipients.
    if (!m_selection.removeOne(recipient))
        m_selection << recipient;
    safeNotify();
}

void OrderRecipientsVM::toggleAttach()
{
    m_attach = !m_attach;
    safeNotify();
}

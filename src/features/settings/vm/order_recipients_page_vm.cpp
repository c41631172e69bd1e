/*
 * Loads the order recipients and sends single additions and removals through the stock API. Loads
 * run in m_loads and changes in m_changes, so busy() speaks of changes alone although a change
 * also reloads the list. Input is checked before anything is sent, and each change ends in an
 * Outcome with the text for the page.
 */
#include "features/settings/vm/order_recipients_page_vm.h"

#include "core/text/field_limit_check.h"
#include "core/stock/stock_api.h"
#include "utils/email_check.h"
#include "utils/text_utils.h"

#include <QPointer>

OrderRecipientsPageVM::OrderRecipientsPageVM(StockApi &api, QObject *parent) : SafeChangeNotifier(parent), m_api(api) {}

QCoro::Task<void> OrderRecipientsPageVM::load()
{
    // The view model may be gone when the request returns, so the guarded pointer is checked after
    // the wait. A failed fetch leaves the previous list in place.
    QPointer<OrderRecipientsPageVM> self(this);
    StockApi &api = m_api;
    std::function<QCoro::Task<void>(VmOperations::Current)> body =
        [self, &api](VmOperations::Current current) -> QCoro::Task<void> {
        const QStringList list = co_await api.fetchOrderRecipients();
        if (self && current())
            self->m_addresses = list;
    };
    VmOperations::Hooks hooks;
    // loading() stays true until a first load has ended, so the still empty list is not taken for
    // the server's answer.
    hooks.atEnd = [self] {
        if (self)
            self->m_settled = true;
    };
    co_await m_loads.runLoad(0, QStringLiteral("Greška: "), std::move(body), std::move(hooks));
}

QCoro::Task<OrderRecipientsPageVM::Outcome> OrderRecipientsPageVM::add(QString text)
{
    const QString t = tesmor::trim(text);
    if (!tesmor::email::hasAt(t))
        co_return Outcome{Outcome::Kind::invalid, QStringLiteral("Neispravan email.")};
    if (auto refusal = tesmor::limits::tooLong(tesmor::limits::recipients::order, t))
        co_return Outcome{Outcome::Kind::invalid, *refusal};
    co_return co_await change(true, t);
}

QCoro::Task<OrderRecipientsPageVM::Outcome> OrderRecipientsPageVM::remove(QString address)
{
    co_return co_await change(false, address);
}

QCoro::Task<OrderRecipientsPageVM::Outcome> OrderRecipientsPageVM::change(bool adding, QString address)
{
    // A change asked for while another runs is not queued: it returns at once as `ignored`,
    // without text.
    if (busy())
        co_return Outcome{};
    QPointer<OrderRecipientsPageVM> self(this);
    StockApi &api = m_api;
    std::function<QCoro::Task<void>()> body = [self, &api, adding, address]() -> QCoro::Task<void> {
            if (adding)
                co_await api.addOrderRecipient(address);
            else
                co_await api.removeOrderRecipient(address);
            // The notice follows the reload, also a reload that failed.
            if (self)
                co_await self->load();
    };
    const std::optional<QString> failure = co_await m_changes.attempt(QStringLiteral("Greška: "), std::move(body));
    if (failure)
        co_return Outcome{Outcome::Kind::failed, *failure};
    co_return Outcome{Outcome::Kind::done, adding ? QStringLiteral("Email dodan.") : QStringLiteral("Email uklonjen.")};
}

/*
 * Reads, adds and removes the purchase e-mails of one supplier through the API. add and remove
 * both go through change, which sends the request and updates the list only after the request has
 * ended without an exception. Loads and changes run in separate VmOperations, so a read in
 * progress does not block a change.
 */
#include "ponude/vm/purchase_emails_vm.h"
#include "core/text/field_limit_check.h"

#include "core/offers/ponuda_api.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <memory>

using ponude::catalogue::PurchaseEmails;

PurchaseEmailsVM::PurchaseEmailsVM(PonudaApi &api, QString oib, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_oib(std::move(oib))
{
}

QCoro::Task<void> PurchaseEmailsVM::load()
{
    auto read = [this](VmOperations::Current current) -> QCoro::Task<void> {
        QStringList list = co_await m_api.fetchPrimkeSupplierEmails(m_oib);
        // Asked after the await, because the answer may arrive when this read no longer counts;
        // the list is then left as it is.
        if (current())
            m_list.showLoaded(list);
    };
    QCoro::Task<void> op = m_loads.runLoad(0, QString(), read, {.atEnd = [this] { m_readOnce = true; }});
    co_await op;
}

QCoro::Task<bool> PurchaseEmailsVM::add(QString typed)
{
    const QString email = tesmor::trim(typed);
    switch (PurchaseEmails::check(email)) {
    case PurchaseEmails::Check::empty: co_return false;
    case PurchaseEmails::Check::invalid:
        m_changes.setError(QStringLiteral("Unesite ispravan e-mail."));
        safeNotify();
        co_return false;
    case PurchaseEmails::Check::ok: break;
    }
    if (std::optional<QString> refusal = tesmor::limits::tooLong(tesmor::limits::catalogue::purchaseEmail, email)) {
        m_changes.setError(refusal);
        safeNotify();
        co_return false;
    }
    QCoro::Task<bool> op = change(
        [this, email]() { return m_api.addPrimkeSupplierEmail(email, m_oib); }, [this, email] { m_list.added(email); });
    const bool done = co_await op;
    co_return done;
}

QCoro::Task<bool> PurchaseEmailsVM::remove(QString email)
{
    QCoro::Task<bool> op = change(
        [this, email]() { return m_api.removePrimkeSupplierEmail(email, m_oib); },
        [this, email] { m_list.removed(email); });
    const bool done = co_await op;
    co_return done;
}

QCoro::Task<bool> PurchaseEmailsVM::change(std::function<QCoro::Task<void>()> send, std::function<void()> taken)
{
    // A change that comes while another runs is dropped, not queued: the caller gets false and no
    // error text is set here.
    if (busy())
        co_return false;
    auto done = std::make_shared<bool>(false);
    QPointer<PurchaseEmailsVM> self(this);
    // The request is not cancelled with the dialog; its updates find it gone.
    auto sending = [self, done, send = std::move(send), taken = std::move(taken)]() -> QCoro::Task<void> {
        // If send throws, neither the flag nor the list is touched. The flag is shared and set
        // before self is checked, so a change the server took counts as done even when this object
        // has gone meanwhile.
        co_await send();
        *done = true;
        if (self && !self->isDisposed())
            taken();
    };
    QCoro::Task<void> op = m_changes.run(QStringLiteral("Greška: "), sending);
    co_await op;
    co_return *done;
}

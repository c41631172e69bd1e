/*
 * Builds and sends one inquiry mail for a group of order lines. The constructor fills the texts
 * and footer flags from the preferences, start() then loads the supplier's addresses and
 * preselects them, and send() checks the input and hands a copy of it to the API. The set m_chosen
 * is what start(), the check boxes and the manual entry all write to, and what send() and
 * sentMessage() read. Input errors and sending errors share m_ops, while a failed address load has
 * its own state, so it does not block sending to a manual address.
 */
#include "features/zaliha_i_narudzbe/vm/supplier_inquiry_vm.h"
#include "utils/hr_format.h"
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "core/text/field_limit_check.h"
#include "utils/email_check.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <memory>
#include <algorithm>

SupplierInquiryVM::SupplierInquiryVM(StockApi &api, Preferences &prefs, Group group, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_group(std::move(group))
{
    const order_inquiry::Defaults stored = order_inquiry::Defaults::read(prefs);
    m_replyTo = stored.replyTo;
    // A missing or blank subject or message means the default one, as written.
    const QString subjectTpl = prefs.contains(order_inquiry::kSubjectKey) ? tesmor::trim(stored.subject) : QString();
    const QString messageTpl = prefs.contains(order_inquiry::kMessageKey) ? tesmor::trim(stored.message) : QString();
    m_includeSignature = stored.includeSignature;
    m_includeStdReq = stored.includeStdReq;
    m_includeAutoNote = stored.includeAutoNote;
    m_stdReqText = tesmor::trim(stored.stdReqText);
    // The trim comes after the replacement because an empty name can leave a blank at the end:
    // "Upit {supplierName}" becomes "Upit " and then "Upit". The constructor's argument has been
    // moved from, so m_group is read here.
    m_subject = subjectTpl.isEmpty()
                    ? order_inquiry::kDefaultSubject
                    : tesmor::trim(applyMailTemplate(subjectTpl, m_group.orderId, m_group.name));
    m_message = messageTpl.isEmpty() ? order_inquiry::kDefaultMessage : applyMailTemplate(messageTpl, m_group.orderId, m_group.name);
}

QString SupplierInquiryVM::applyMailTemplate(const QString &tpl, qint64 orderId, const QString &supplierName)
{
    QString s = tpl;
    // The name goes in last, so a "{orderId}" inside a supplier's name stays as it is. With order
    // 12, "Br. {orderId}" gives "Br. 12".
    s.replace(QStringLiteral("{orderId}"), QString::number(orderId));
    s.replace(QStringLiteral("{supplierName}"), supplierName);
    return s;
}

QStringList SupplierInquiryVM::uniqEmails(const QStringList &list) { return tesmor::email::uniqSortedLower(list); }

qint64 SupplierInquiryVM::totalQty() const
{
    qint64 n = 0;
    for (const OrderAdminLine &l : m_group.lines)
        n += l.qty;
    return n;
}

QCoro::Task<void> SupplierInquiryVM::start()
{
    QPointer<SupplierInquiryVM> self(this);
    auto stored = std::make_shared<QStringList>();
    std::optional<QString> failure;
    // Without a supplier id of at least 1 nothing is requested, and the state below becomes loaded
    // with an empty list, not failed.
    if (m_group.supplierId && *m_group.supplierId >= 1) {
        StockApi &api = m_api;
        const qint64 supplierId = *m_group.supplierId;
        auto load = [&api, supplierId, stored]() -> QCoro::Task<void> {
            QCoro::Task<QStringList> loading = api.fetchPrimkeSupplierEmails(supplierId);
            *stored = co_await std::move(loading);
        };
        // The addresses show their own loading line, not the dialog's busy state.
        QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), load, {}, VmOperations::Busy::hidden);
        failure = co_await op;
    }
    // The view model may be gone after the wait. The pointer is tested first because isDisposed()
    // itself needs a living object.
    if (!self || isDisposed())
        co_return;
    if (failure) {
        m_addressState = Addresses::failed;
        m_addressError = *failure;
    } else {
        m_addressState = Addresses::loaded;
        m_stored = *stored;
        // Only the first successful load selects the addresses. A later start() renews m_stored
        // but keeps what the user has unticked, and a failed load leaves the flag unset, so a
        // retry still preselects.
        if (!m_takenOver) {
            m_takenOver = true;
            for (const QString &a : m_stored)
                m_chosen.insert(a);
        }
    }
    safeNotify();
}

void SupplierInquiryVM::setIncludeSignature(bool on)
{
    m_includeSignature = on;
    safeNotify();
}

void SupplierInquiryVM::setIncludeStandardRequest(bool on)
{
    // The text stays in m_stdReqText when the choice is switched off, so switching it on again
    // brings it back.
    m_includeStdReq = on;
    safeNotify();
}

void SupplierInquiryVM::setIncludeAutoNote(bool on)
{
    m_includeAutoNote = on;
    safeNotify();
}

void SupplierInquiryVM::setChosen(const QString &address, bool on)
{
    if (on)
        m_chosen.insert(address);
    else
        m_chosen.remove(address);
    safeNotify();
}

QStringList SupplierInquiryVM::recipients() const
{
    // A QSet has no fixed order, so the list is sorted to give the same result on each call.
    QStringList out(m_chosen.begin(), m_chosen.end());
    std::sort(out.begin(), out.end()); // by UTF-16 code units: upper case first
    return out;
}

void SupplierInquiryVM::addManualRecipient()
{
    const QString t = tesmor::trim(m_manual);
    if (t.isEmpty())
        return;
    // A refused entry stays in m_manual for the user to correct; only an accepted one clears the
    // field and the earlier error. Adding an address that is already chosen changes nothing in the
    // set.
    if (const auto refusal = tesmor::limits::tooLong(tesmor::limits::inquiry::recipient, t)) {
        m_ops.setError(*refusal);
    } else if (tesmor::email::hasAt(t)) {
        m_chosen.insert(t);
        m_manual.clear();
        m_ops.setError(std::nullopt);
    } else {
        m_ops.setError(QStringLiteral("Unesite ispravan e-mail."));
    }
    safeNotify();
}

QCoro::Task<bool> SupplierInquiryVM::send()
{
    if (sending())
        co_return false;
    if (m_chosen.isEmpty()) {
        m_ops.setError(QStringLiteral("Odaberite barem jednog primatelja."));
        safeNotify();
        co_return false;
    }
    // A text past its field's limit is named before anything is sent.
    namespace typed = tesmor::limits::inquiry;
    // The first refusal wins, in the order subject, message, standard text. When the standard
    // request is off, an empty string is checked in its place, so an overlong unused text does not
    // stop the sending.
    for (const auto &[limit, text] : {std::pair{&typed::subject, m_subject}, std::pair{&typed::message, m_message},
                                      std::pair{&typed::standardText, m_includeStdReq ? m_stdReqText : QString()}})
        if (const auto refusal = tesmor::limits::tooLong(*limit, text)) {
            m_ops.setError(*refusal);
            safeNotify();
            co_return false;
        }
    StockApi::SupplierInquiry inquiry;
    inquiry.orderId = m_group.orderId;
    inquiry.recipients = recipients();
    inquiry.supplierId = m_group.supplierId;
    inquiry.supplierName = m_group.name;
    inquiry.subject = m_subject;
    inquiry.message = m_message;
    inquiry.replyTo = m_replyTo;
    inquiry.includeCompanySignature = m_includeSignature;
    inquiry.includeStandardRequest = m_includeStdReq;
    inquiry.standardRequestText = m_stdReqText;
    inquiry.includeAutoNote = m_includeAutoNote;
    StockApi &api = m_api;
    auto sent = std::make_shared<bool>(false);
    // The lambda owns a copy of the inquiry and does not use this object, so edits made during the
    // sending do not change the mail. The flag is set after the wait, so a request that throws
    // leaves it false.
    auto sending = [&api, inquiry, sent]() -> QCoro::Task<void> {
        QCoro::Task<void> request = api.sendSupplierInquiryEmail(inquiry);
        co_await std::move(request);
        *sent = true;
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška pri slanju: "), sending);
    co_await op;
    // The result comes from the shared flag and no member is read after the wait, as the dialog
    // may have closed by then.
    co_return *sent;
}

QString SupplierInquiryVM::sentMessage() const
{
    QStringList list(m_chosen.begin(), m_chosen.end());
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return QStringLiteral("Upit je poslan na %1 primatelja:\n\n").arg(tesmor::formatIntHr(list.size())) + list.join(u'\n');
}

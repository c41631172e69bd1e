/*
 * Holds the query of the offer list and runs the operations on single offers. Each filter setter
 * changes its member and then goes through reload(), which notifies and starts fetchPonude(); that
 * builds the request from the members. Flipping the acceptance and deleting follow one path: send
 * through m_ops, show a failure through the screen, otherwise log and load the list again. The
 * view model may be gone after any wait in these operations, so they test a guarded pointer before
 * touching members again.
 */
#include "ponude/vm/pregled_ponuda_vm.h"

#include "core/api/api_exception.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QDebug>
#include <QPointer>
#include <memory>
#include <stdexcept>

namespace {
const QString kNoId = QStringLiteral("ponuda nema ID.");
}

PregledPonudaVM::PregledPonudaVM(PonudaApi &api, UserActivityLogger *logger, PregledPonudaUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_logger(logger), m_ui(ui)
{
}

void PregledPonudaVM::reload()
{
    // Notified before the load so that the screen shows the changed filter without waiting for the
    // server.
    safeNotify();
    tesmor::fireAndForget(fetchPonude(), "offer list load");
}

void PregledPonudaVM::setCustomerText(const QString &text)
{
    m_customer = text;
    reload();
}

void PregledPonudaVM::setSupplierText(const QString &text)
{
    m_supplier = text;
    reload();
}

void PregledPonudaVM::toggleOnlyAccepted()
{
    m_onlyAccepted = !m_onlyAccepted;
    reload();
}

void PregledPonudaVM::setPeriod(QDate from, QDate to)
{
    // Keeps the stored period in order: 10 March to 5 March is stored as 5 March to 10 March, and
    // initialRange(), periodText() and the query rely on that.
    if (to < from)
        std::swap(from, to);
    m_period = std::make_pair(from, to);
    reload();
}

void PregledPonudaVM::setSortKey(const QString &key)
{
    m_sortKey = key;
    reload();
}

void PregledPonudaVM::clearFilters()
{
    // The members are reset directly because each setter would start a load of its own.
    m_customer.clear();
    m_supplier.clear();
    m_period.reset();
    m_onlyAccepted = false;
    reload();
}

std::pair<QDate, QDate> PregledPonudaVM::initialRange(QDate today) const
{
    if (m_period)
        return *m_period;
    // On 17 May this gives 1 May to 17 May; on the first of a month both ends are the same day.
    return {QDate(today.year(), today.month(), 1), today};
}

QString PregledPonudaVM::periodText() const
{
    if (!m_period)
        return QStringLiteral("Nije odabrano");
    return tesmor::formatDateHr(m_period->first) + QStringLiteral(" – ") + tesmor::formatDateHr(m_period->second);
}

QString PregledPonudaVM::validityText(const Ponuda &p)
{
    return QStringLiteral("Vrijedi %1 dana").arg(p.daniValjanja);
}

QString PregledPonudaVM::moneyText(double v) { return ponude::priceFormat(v) + QStringLiteral(" €"); }

QCoro::Task<void> PregledPonudaVM::fetchPonude()
{
    if (isDisposed())
        co_return;
    // The filter is a snapshot that the load captures by value, so typing on while a request runs
    // does not alter that request.
    PonudeFilter filter;
    filter.searchKupac = m_customer;
    filter.searchDobavljac = m_supplier;
    filter.samoPrihvacene = m_onlyAccepted;
    if (m_period) {
        filter.from = m_period->first;
        filter.to = m_period->second;
    }
    filter.sortBy = m_sortKey;
    auto load = [this, filter](VmOperations::Current current) -> QCoro::Task<void> {
        QList<Ponuda> answer = co_await m_api.fetchPonudeFiltered(filter);
        // An overtaken answer is dropped here even when it arrives after the newer one.
        if (current())
            m_offers = std::move(answer);
    };
    // A failed list keeps the last list; the screen says why (loadError) in
    // its place until the next filter change, "Osvježi" or "Pokušaj ponovno".
    VmOperations::Hooks hooks{.onFailure = {}, .atEnd = [this] { m_settled = true; }};
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), load, hooks);
    co_await op;
}

// The pointer leads into m_offers and is good only until the list is replaced. Use it at once and
// look the offer up again after every co_await. An offer without an id is never found.
Ponuda *PregledPonudaVM::findOffer(std::optional<qint64> id)
{
    if (!id)
        return nullptr;
    for (Ponuda &p : m_offers)
        if (p.id == id)
            return &p;
    return nullptr;
}

QCoro::Task<void> PregledPonudaVM::toggleAcceptance(Ponuda offer)
{
    // Becomes null when the view model is destroyed during a wait. `self` must be tested before
    // isDisposed(), which would otherwise be called on a dead object.
    QPointer<PregledPonudaVM> self(this);
    const bool before = offer.prihvacena;
    const bool after = !before;
    if (Ponuda *shown = findOffer(offer.id)) {
        shown->prihvacena = after;
        safeNotify();
    }
    // Taken as locals so that the lambda below captures what it needs and not `this`.
    PonudaApi &api = m_api;
    const std::optional<qint64> id = offer.id;
    // The flip shows at once; no busy state.
    QCoro::Task<std::optional<QString>> sending = m_ops.attempt(
        QStringLiteral("Ne mogu promijeniti status: "),
        [&api, id, after]() -> QCoro::Task<void> {
            // Thrown inside the attempt so that a missing id ends in the same failure branch as a
            // refused request. In that case findOffer() found nothing above, so no flip was shown.
            if (!id)
                throw std::runtime_error(kNoId.toStdString());
            co_await api.updatePonudaStatus(*id, after);
        },
        {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await sending;
    if (!self || isDisposed())
        co_return;
    if (failure) {
        // Looked up afresh because a reload may have replaced the list during the wait. The
        // remembered value is written back instead of negating the shown one, so a list that
        // already holds the old value stays right.
        if (Ponuda *shown = findOffer(offer.id)) {
            shown->prihvacena = before;
            safeNotify();
        }
        if (m_ui)
            m_ui->showError(*failure);
        co_return;
    }
    if (m_logger) {
        const QString details = after ? QStringLiteral("Označena kao prihvaćena (kupac: %1)").arg(offer.kupac)
                                      : QStringLiteral("Opozvano prihvaćanje (kupac: %1)").arg(offer.kupac);
        // Logged only once the server has accepted the change. This is another wait, hence the
        // second test of `self`.
        co_await m_logger->update(kModule, QStringLiteral("Ponuda ") + offer.brojPonude, details);
        if (!self || isDisposed())
            co_return;
    }
    // Needed beyond the flip itself: with the only-accepted filter on, an offer whose acceptance
    // was just revoked no longer belongs in the list.
    co_await fetchPonude();
}

QCoro::Task<void> PregledPonudaVM::deleteOffer(Ponuda offer)
{
    QPointer<PregledPonudaVM> self(this);
    // Without a screen nobody can be asked, so nothing is deleted.
    if (!m_ui)
        co_return;
    const QString message = QStringLiteral("Želite li izbrisati ponudu %1?\n\nOva radnja je nepovratna.").arg(offer.brojPonude);
    const std::optional<bool> answer = co_await m_ui->confirmDelete(QStringLiteral("Brisanje ponude"), message);
    // A dismissed question (no value) and a plain false both end here.
    if (!self || isDisposed() || answer != std::optional<bool>(true))
        co_return;
    PonudaApi &api = m_api;
    const std::optional<qint64> id = offer.id;
    // Unlike the acceptance flip, nothing is changed on screen in advance: the offer stays in the
    // list until the reload after a successful deletion.
    QCoro::Task<std::optional<QString>> deleting = m_ops.attempt(
        QString(),
        [&api, id]() -> QCoro::Task<void> {
            if (!id)
                throw std::runtime_error(kNoId.toStdString());
            co_await api.deletePonuda(*id);
        },
        {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await deleting;
    if (!self || isDisposed())
        co_return;
    if (failure) {
        // Nothing was deleted: no log entry and no reload, but the user learns why.
        if (m_ui)
            m_ui->showError(*failure);
        co_return;
    }
    if (m_logger) {
        co_await m_logger->delete_(kModule, QStringLiteral("Ponuda ") + offer.brojPonude,
                                   QStringLiteral("Izbrisana ponuda za kupca ") + offer.kupac);
        if (!self || isDisposed())
            co_return;
    }
    co_await fetchPonude();
}

QCoro::Task<std::optional<Ponuda>> PregledPonudaVM::loadForDetails(Ponuda offer)
{
    QPointer<PregledPonudaVM> self(this);
    PonudaApi &api = m_api;
    const std::optional<qint64> id = offer.id;
    // Shared between this coroutine and the lambda, which fills it, so the list lives as long as
    // either still holds it.
    auto items = std::make_shared<QList<PonudaStavka>>();
    QCoro::Task<std::optional<QString>> loading = m_ops.attempt(
        QString(),
        [&api, id, items]() -> QCoro::Task<void> {
            if (!id)
                throw std::runtime_error(kNoId.toStdString());
            *items = co_await api.fetchStavkeZaPonudu(*id);
        },
        {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await loading;
    if (!self || isDisposed())
        co_return std::nullopt;
    if (failure) {
        if (m_ui)
            m_ui->showError(*failure);
        co_return std::nullopt;
    }
    // Comes after the failure branch, so an offer whose items could not be loaded is not logged as
    // opened.
    if (m_logger) {
        co_await m_logger->access(kModule, QStringLiteral("Otvoreni detalji ponude %1 (%2)").arg(offer.brojPonude, offer.kupac));
        if (!self || isDisposed())
            co_return std::nullopt;
    }
    // The items go into this coroutine's own copy of the offer; the one in m_offers stays as it
    // was.
    offer.stavke = std::move(*items);
    co_return std::optional<Ponuda>(std::move(offer));
}

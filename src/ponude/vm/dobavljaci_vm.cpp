/*
 * Loads two supplier lists from the API, sorts them here and sends changes of the draft suppliers
 * to the server. setSource and chooseSort change the state, notify, and start fetch() without
 * waiting for it. fetch() asks for the list of the current source and puts the rows in place only
 * while its load is still the current one, so a late answer can't replace a newer one.
 */
#include "ponude/vm/dobavljaci_vm.h"

#include "core/offers/ponuda_api.h"
#include "utils/coro_utils.h"


using namespace ponude::catalogue;

DobavljaciVM::DobavljaciVM(PonudaApi &api, QObject *parent) : DebouncedListVM(parent), m_api(api) {}

int DobavljaciVM::shownCount() const
{
    return int(m_source == DobavljaciSource::draft ? m_draft.size() : m_primke.size());
}

bool DobavljaciVM::descending() const { return m_source == DobavljaciSource::draft ? m_draftDesc : m_primkeDesc; }

QCoro::Task<void> DobavljaciVM::fetch()
{
    if (isDisposed())
        co_return;
    const QString search = m_search;
    // The lambda is a coroutine, so its captures live in the lambda object, not in the running
    // task. As a local of fetch() it stays alive until the await below has ended.
    auto load = [this, search](VmOperations::Current current) -> QCoro::Task<void> {
        if (m_source == DobavljaciSource::primke) {
            QList<DobavljacPrijedlog> rows = co_await m_api.searchPrimkeSuppliers(search, kPrimkeLimit);
            if (!current())
                co_return;
            // Sorted by the fields as they stand when the answer arrives.
            sortPrimke(rows, m_primkeSort, m_primkeDesc);
            m_primke = std::move(rows);
        } else {
            QList<Dobavljac> list = co_await m_api.fetchDobavljaci(search);
            if (!current())
                co_return;
            sortDraft(list, m_draftSort, m_draftDesc);
            m_draft = std::move(list);
        }
    };
    QCoro::Task<void> op = runListLoad(load);
    co_await op;
}

QCoro::Task<std::optional<QString>> DobavljaciVM::saveDobavljac(std::optional<qint64> id, QStringList t)
{
    if (t.size() != 5)
        co_return std::nullopt;
    PonudaApi &api = m_api;
    auto save = [&api, id, t]() -> QCoro::Task<void> {
        // The dialog's order is naziv, kontakt, email, telefon, adresa; the call takes adresa,
        // email, id, kontakt, naziv, telefon.
        if (id)
            co_await api.updateDobavljac(t[4], t[2], *id, t[1], t[0], t[3]);
        else
            co_await api.insertDobavljac(t[4], t[2], t[1], t[0], t[3]);
    };
    QCoro::Task<std::optional<QString>> op = runChange(save);
    auto result = co_await op;
    co_return result;
}

QCoro::Task<std::optional<QString>> DobavljaciVM::deleteDobavljac(qint64 id)
{
    PonudaApi &api = m_api;
    QCoro::Task<std::optional<QString>> op =
        runChange([&api, id]() -> QCoro::Task<void> { co_await api.deleteDobavljac(id); });
    auto result = co_await op;
    co_return result;
}

void DobavljaciVM::setSource(DobavljaciSource s)
{
    m_source = s;
    safeNotify();
    tesmor::fireAndForget(fetch(), "dobavljaci: source");
}

void DobavljaciVM::chooseSort(const QString &key)
{
    const bool draft = m_source == DobavljaciSource::draft;
    if (key == u"toggle") {
        (draft ? m_draftDesc : m_primkeDesc) = !(draft ? m_draftDesc : m_primkeDesc);
    } else if (draft) {
        // A key that matches no option keeps the sort as it was; the list is reloaded all the
        // same.
        for (auto v : {DraftDobavljaciSortBy::naziv, DraftDobavljaciSortBy::kontakt, DraftDobavljaciSortBy::email})
            if (menuKey(v) == key)
                m_draftSort = v;
    } else {
        for (auto v : {PrimkeDobavljaciSortBy::naziv, PrimkeDobavljaciSortBy::mjesto, PrimkeDobavljaciSortBy::oib})
            if (menuKey(v) == key)
                m_primkeSort = v;
    }
    safeNotify();
    tesmor::fireAndForget(fetch(), "dobavljaci: sort");
}

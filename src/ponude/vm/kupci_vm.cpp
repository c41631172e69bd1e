/*
 * Fetches the customers matching the search text, sorts them and passes changes of single
 * customers on to the server. A change of sort key or direction goes through fetch() again, so the
 * rows are fetched anew and not just reordered.
 */
#include "ponude/vm/kupci_vm.h"

#include "core/offers/ponuda_api.h"
#include "utils/coro_utils.h"


using namespace ponude::catalogue;

KupciVM::KupciVM(PonudaApi &api, QObject *parent) : DebouncedListVM(parent), m_api(api) {}

QCoro::Task<void> KupciVM::fetch()
{
    if (isDisposed())
        co_return;
    // Copied at the start, so this request keeps its own text when the field changes while it
    // runs.
    const QString search = m_search;
    auto load = [this, search](VmOperations::Current current) -> QCoro::Task<void> {
        QList<Kupac> list = co_await m_api.fetchKupci(search);
        if (!current())
            co_return;
        // The key and direction are read when the answer arrives, so a change made during the
        // request already counts.
        sortKupci(list, m_sortKey, m_descending);
        m_kupci = std::move(list);
    };
    QCoro::Task<void> op = runListLoad(load);
    co_await op;
}

QCoro::Task<std::optional<QString>> KupciVM::saveKupac(std::optional<Kupac> kupac, QString naziv, QString adresa,
                                                       QString oib)
{
    // The request holds the API and copies of the texts, not this object.
    PonudaApi &api = m_api;
    auto save = [&api, kupac, naziv, adresa, oib]() -> QCoro::Task<void> {
        if (kupac)
            co_await api.updateKupac(adresa, kupac->id, naziv, oib, kupac);
        else
            co_await api.createKupac(adresa, naziv, oib);
    };
    QCoro::Task<std::optional<QString>> op = runChange(save);
    auto result = co_await op;
    co_return result;
}

QCoro::Task<std::optional<QString>> KupciVM::deleteKupac(qint64 id)
{
    PonudaApi &api = m_api;
    QCoro::Task<std::optional<QString>> op =
        runChange([&api, id]() -> QCoro::Task<void> { co_await api.deleteKupac(id); });
    auto result = co_await op;
    co_return result;
}

void KupciVM::setSortKey(KupciSortBy key)
{
    m_sortKey = key;
    tesmor::fireAndForget(fetch(), "kupci: sort");
}

void KupciVM::toggleDirection()
{
    m_descending = !m_descending;
    tesmor::fireAndForget(fetch(), "kupci: direction");
}

#include "ponude/vm/kupci_vm.h"

#include "core/api/api_exception.h"
#include "core/offers/ponuda_api.h"
#include "utils/coro_utils.h"


using namespace ponude::catalogue;

KupciVM::KupciVM(PonudaApi &api, QObject *parent) : DebouncedListVM(parent), m_api(api) {}

QCoro::Task<void> KupciVM::fetch()
{
    if (isDisposed())
        co_return;
    const std::function<bool()> current = beginLoad();
    PonudaApi &api = m_api;
    const QString search = m_search;
    try {
        QList<Kupac> list = co_await api.fetchKupci(search);
        if (!current())
            co_return;
        sortKupci(list, m_sortKey, m_descending);
        m_kupci = std::move(list);
        endLoad();
    } catch (const std::exception &e) {
        // The list and the loading state stay; the screen says what failed.
        if (current())
            emit loadFailed(exceptionText(e));
    }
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

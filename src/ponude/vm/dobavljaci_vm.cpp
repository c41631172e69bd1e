#include "ponude/vm/dobavljaci_vm.h"

#include "core/api/api_exception.h"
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
    const std::function<bool()> current = beginLoad();
    PonudaApi &api = m_api;
    const QString search = m_search;
    try {
        if (m_source == DobavljaciSource::primke) {
            QList<DobavljacPrijedlog> rows = co_await api.searchPrimkeSuppliers(search, kPrimkeLimit);
            if (!current())
                co_return;
            sortPrimke(rows, m_primkeSort, m_primkeDesc);
            m_primke = std::move(rows);
        } else {
            QList<Dobavljac> list = co_await api.fetchDobavljaci(search);
            if (!current())
                co_return;
            sortDraft(list, m_draftSort, m_draftDesc);
            m_draft = std::move(list);
        }
        endLoad();
    } catch (const std::exception &e) {
        if (current())
            emit loadFailed(exceptionText(e));
    }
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

#include "ponude/vm/artikli_cijene_vm.h"

#include "core/api/api_exception.h"
#include "core/stock/stock_api.h"
#include "core/stock/stock_models.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/catalogue_rules.h"
#include "utils/text_utils.h"

#include <QPointer>

using namespace ponude::catalogue;

ArtikliCijeneVM::ArtikliCijeneVM(PonudaApi &api, StockApi &stockApi, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_stockApi(stockApi)
{
}

bool ArtikliCijeneVM::canGoForward() const { return m_page < pageCount(m_total) && !m_loading; }

QString ArtikliCijeneVM::pagerText() const { return ponude::catalogue::pagerText(m_page, m_total); }

void ArtikliCijeneVM::setSelectedTab(int i)
{
    if (i == m_selectedTab)
        return;
    m_selectedTab = i;
    safeNotify();
}

QCoro::Task<void> ArtikliCijeneVM::fetch()
{
    if (isDisposed())
        co_return;
    QPointer<ArtikliCijeneVM> self(this);
    // Typing starts a load per keystroke: only the last one started may
    // replace the lists and end the loading state.
    const quint64 generation = ++m_generation;
    const auto current = [self, generation] { return self && !self->isDisposed() && self->m_generation == generation; };
    m_loading = true;
    m_error.reset();
    safeNotify();
    PonudaApi &api = m_api;
    StockApi &stock = m_stockApi;
    const QString q = tesmor::trim(m_search);
    const int page = m_page;
    try {
        // Both requests are in flight together.
        QCoro::Task<QList<ArtiklPredlozak>> templatesTask = api.fetchArtikliSaCijenama(q);
        const QString sortBy = QStringLiteral("naziv");
        const QString sortDir = QStringLiteral("asc");
        QCoro::Task<StockPage> stockTask = stock.fetchStockList(page, kRollupPageSize, q, sortBy, sortDir);
        QList<ArtiklPredlozak> templates = co_await std::move(templatesTask);
        StockPage stockPage = co_await std::move(stockTask);
        if (!current())
            co_return;
        ArtikliLists lists = mergeArtikli(templates, stockPage.items);
        m_templates = std::move(lists.templates);
        m_rollup = std::move(lists.rollup);
        m_total = stockPage.total;
        m_loading = false;
        safeNotify();
    } catch (const std::exception &e) {
        if (!current())
            co_return;
        m_templates.clear();
        m_rollup.clear();
        m_total = 0;
        m_loading = false;
        m_error = humanError(exceptionText(e));
        safeNotify();
        emit loadFailed(*m_error);
    }
}

QCoro::Task<void> ArtikliCijeneVM::fetchFromFirstPage()
{
    m_page = 1;
    co_await fetch();
}

QCoro::Task<void> ArtikliCijeneVM::previousPage()
{
    if (!canGoBack())
        co_return;
    --m_page;
    co_await fetch();
}

QCoro::Task<void> ArtikliCijeneVM::nextPage()
{
    if (!canGoForward())
        co_return;
    ++m_page;
    co_await fetch();
}

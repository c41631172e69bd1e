/*
 * Loads the offer templates and a stock page together and sends template changes to the server.
 * fetch() reads the search text and page from the members, so the paging methods set m_page first
 * and then call it. Loads run through m_ops, which drives loading() and error(); changes run
 * through m_changes with the busy state hidden and answer their failure as text. A change does not
 * reload the lists: the caller has to ask for that.
 */
#include "ponude/vm/artikli_cijene_vm.h"

#include "core/stock/stock_api.h"
#include "core/stock/stock_models.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/catalogue_rules.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <memory>


using namespace ponude::catalogue;

ArtikliCijeneVM::ArtikliCijeneVM(PonudaApi &api, StockApi &stockApi, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_stockApi(stockApi)
{
}

bool ArtikliCijeneVM::canGoForward() const { return m_page < pageCount(m_total) && !loading(); }

QString ArtikliCijeneVM::pagerText() const { return ponude::catalogue::pagerText(m_page, m_total); }

// Choosing the tab already shown notifies nobody.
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
    // Typing starts a load per keystroke: only the last one started may
    // replace the lists.
    const QString q = tesmor::trim(m_search);
    // Search text and page are copied before the first wait, so both requests of a load ask for
    // the same state even when the user types on.
    const int page = m_page;
    auto load = [this, q, page](VmOperations::Current current) -> QCoro::Task<void> {
        // Both requests are in flight together.
        QCoro::Task<QList<ArtiklPredlozak>> templatesTask = m_api.fetchArtikliSaCijenama(q);
        const QString sortBy = QStringLiteral("naziv");
        const QString sortDir = QStringLiteral("asc");
        QCoro::Task<StockPage> stockTask = m_stockApi.fetchStockList(page, kRollupPageSize, q, sortBy, sortDir);
        QList<ArtiklPredlozak> templates = co_await std::move(templatesTask);
        StockPage stockPage = co_await std::move(stockTask);
        // A newer load has started meanwhile: this answer is dropped whole, before any list is
        // touched.
        if (!current())
            co_return;
        ArtikliLists lists = mergeArtikli(templates, stockPage.items);
        m_templates = std::move(lists.templates);
        m_rollup = std::move(lists.rollup);
        // The total is the server's count of stock rows, not the length of m_rollup. The merge may
        // shorten the page, but the pager must still count by the server's pages.
        m_total = stockPage.total;
    };
    // A failed load empties both lists and the total, so no old rows stand beside the error. The
    // error is put into the user's words before loadFailed passes it on. m_settled ends the
    // initial loading state.
    VmOperations::Hooks hooks{.onFailure =
                                  [this] {
                                      m_templates.clear();
                                      m_rollup.clear();
                                      m_total = 0;
                                      m_ops.setError(humanError(m_ops.error().value_or(QString())));
                                      emit loadFailed(*m_ops.error());
                                  },
                              .atEnd = [this] { m_settled = true; }};
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), load, hooks);
    co_await op;
}

namespace {
// The user's words for a failure of a change.
std::optional<QString> changeFailure(const std::optional<QString> &failure)
{
    if (!failure)
        return std::nullopt;
    return QStringLiteral("Greška: ") + humanError(*failure);
}
} // namespace

// Two requests with a memory between them: m_created is set once the template exists and cleared
// only after its price row went in. If the price row throws, the next call finds m_created and
// creates no second template.
QCoro::Task<std::optional<QString>> ArtikliCijeneVM::addArtikl(QStringList t)
{
    if (t.size() != 9)
        co_return std::nullopt;
    QPointer<ArtikliCijeneVM> self(this);
    auto adding = [this, self, t]() -> QCoro::Task<void> {
        PonudaApi &api = m_api;
        qint64 id = 0;
        if (m_created) {
            id = m_created->id;
            // The user may have corrected code or name between the tries; the server is asked only
            // if one differs from what it last took.
            if (t[0] != m_created->sifra || t[1] != m_created->naziv) {
                co_await api.updateArtikl(id, t[1], t[0]);
                if (!self)
                    co_return;
                m_created->sifra = t[0];
                m_created->naziv = t[1];
            }
        } else {
            id = co_await api.insertArtikl(t[1], t[0]);
            if (!self)
                co_return;
            m_created = Created{id, t[0], t[1]};
        }
        const double nabavna = typedNumber(t[2], 0), rabat = typedNumber(t[3], 0), marza = typedNumber(t[4], 0),
                     kupcevRabat = typedNumber(t[5], 0), pdv = typedNumber(t[6], 25), vpc = typedNumber(t[7], 0),
                     mpc = typedNumber(t[8], 0);
        // The call's order is not the dialog's: nabavna is field 2 but the fifth argument. All
        // seven values are doubles, so a swapped pair would compile unnoticed.
        co_await api.insertArtiklCijena(id, kupcevRabat, marza, mpc, nabavna, pdv, rabat, vpc);
        if (self)
            m_created.reset();
    };
    QCoro::Task<std::optional<QString>> op = m_changes.attempt(QString(), adding, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    co_return changeFailure(failure);
}

QCoro::Task<std::optional<QString>> ArtikliCijeneVM::editArtikl(qint64 id, QString sifra, QString naziv)
{
    // The closure holds the API and its own copies, not `this`, so the request does not depend on
    // the view model staying alive. updateArtikl takes the name before the code, both as QString.
    PonudaApi &api = m_api;
    QCoro::Task<std::optional<QString>> op = m_changes.attempt(
        QString(), [&api, id, sifra, naziv]() -> QCoro::Task<void> { co_await api.updateArtikl(id, naziv, sifra); },
        {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    co_return changeFailure(failure);
}

QCoro::Task<std::optional<QString>> ArtikliCijeneVM::deleteArtikl(qint64 id)
{
    PonudaApi &api = m_api;
    QCoro::Task<std::optional<QString>> op = m_changes.attempt(
        QString(), [&api, id]() -> QCoro::Task<void> { co_await api.deleteArtikl(id); }, {},
        VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    co_return changeFailure(failure);
}

QCoro::Task<ArtikliCijeneVM::History> ArtikliCijeneVM::priceHistory(qint64 id)
{
    PonudaApi &api = m_api;
    // attempt() answers only the failure, so the rows come back through this shared list. After a
    // failure it is still empty and History carries the text.
    auto rows = std::make_shared<QList<CijenaZapis>>();
    QCoro::Task<std::optional<QString>> op = m_changes.attempt(
        QString(), [&api, id, rows]() -> QCoro::Task<void> { *rows = co_await api.fetchPovijestCijena(id); }, {},
        VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    co_return History{*rows, changeFailure(failure)};
}

QCoro::Task<void> ArtikliCijeneVM::fetchFromFirstPage()
{
    // A new search may have fewer pages than the one shown.
    m_page = 1;
    co_await fetch();
}

QCoro::Task<void> ArtikliCijeneVM::previousPage()
{
    // Refused during a load too, so quick clicks cannot move the page on before the current one
    // has arrived.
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

/*
 * Holds the state behind the receipt and supplier screens. Each load runs through VmOperations,
 * stores its answer only while it is still the newest, and marks the model settled at its end. A
 * receipt is searched in memory, whereas a supplier's search and paging go back to the server with
 * the current page and text.
 */
#include "features/primke/vm/primke_details_vms.h"
#include "utils/hr_format.h"

#include "features/primke/data/primke_api.h"
#include "features/primke/utils/primke_view_logic.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QPointer>

PrimkaDetailsVM::PrimkaDetailsVM(PrimkeApi &api, qint64 docNo, QString docDate, qint64 supplierId, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_docNo(docNo), m_docDate(std::move(docDate)), m_supplierId(supplierId)
{
}

QCoro::Task<void> PrimkaDetailsVM::load()
{
    auto body = [this](VmOperations::Current current) -> QCoro::Task<void> {
        PrimkaDocDetails d = co_await m_api.fetchDocDetails(m_docNo, m_docDate, m_supplierId);
        // An overtaken load drops its answer, so the details of the newer one stay.
        if (current())
            m_details = std::move(d);
    };
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), body, {.atEnd = [this] { m_settled = true; }});
    co_await op;
}

void PrimkaDetailsVM::setSearch(const QString &text)
{
    m_search = text;
    safeNotify();
}

std::vector<PrimkaLineDetails> PrimkaDetailsVM::visibleLines() const
{
    return m_details ? primke::filterLines(m_details->lines, m_search) : std::vector<PrimkaLineDetails>{};
}

// Sums all lines of the receipt; the search does not change it.
double PrimkaDetailsVM::totalValue() const { return m_details ? primke::totalValue(m_details->lines) : 0.0; }

QString PrimkaDetailsVM::title() const
{
    if (!m_details || !m_details->doc)
        return QStringLiteral("Primka");
    return QStringLiteral("Primka %1 \u2014 %2").arg(m_details->doc->docNo).arg(m_details->doc->supplier);
}

// ---------------------------------------------------------------- supplier

SupplierSkusVM::SupplierSkusVM(PrimkeApi &api, qint64 supplierId, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_supplierId(supplierId)
{
    setTimer(std::make_unique<QtOneShotTimer>());
}

SupplierSkusVM::~SupplierSkusVM() = default;

// The timer stops before the base class disposes, so no search fires into a closed model.
void SupplierSkusVM::dispose()
{
    if (m_timer)
        m_timer->stop();
    SafeChangeNotifier::dispose();
}

void SupplierSkusVM::setTimer(std::unique_ptr<OneShotTimer> t)
{
    m_timer = std::move(t);
    // A new search starts on page 1, since the old page number may lie beyond the new result.
    m_timer->onTimeout([this] {
        m_page = 1;
        tesmor::fireAndForget(load(), "supplier skus: search");
    });
}

QCoro::Task<void> SupplierSkusVM::load()
{
    // Overlapping loads (a search while paging): only the newest is shown.
    auto body = [this](VmOperations::Current current) -> QCoro::Task<void> {
        // Page and text are read when the request starts; later changes need a load of their own.
        SupplierDetailsResponse r = co_await m_api.fetchSupplierSkus(m_supplierId, m_page, tesmor::trim(m_search));
        if (current())
            m_answer = std::move(r);
    };
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), body, {.atEnd = [this] { m_settled = true; }});
    co_await op;
}

void SupplierSkusVM::onSearchChanged(const QString &text)
{
    m_search = text;
    // Restarting the wait turns a burst of typing into one request, 300 ms after the last change.
    m_timer->stop();
    m_timer->start(300);
}

void SupplierSkusVM::clearSearch()
{
    onSearchChanged(QString());
    m_page = 1;
    tesmor::fireAndForget(load(), "supplier skus: clear");
}

void SupplierSkusVM::previousPage()
{
    // hasPrevious and hasNext are false during a load, so quick repeated taps cannot skip pages.
    if (!hasPrevious())
        return;
    --m_page;
    tesmor::fireAndForget(load(), "supplier skus: previous");
}

void SupplierSkusVM::nextPage()
{
    if (!hasNext())
        return;
    ++m_page;
    tesmor::fireAndForget(load(), "supplier skus: next");
}

// The general title stands in until the first answer brings the supplier's name.
QString SupplierSkusVM::title() const { return m_answer ? m_answer->supplier.naziv : QStringLiteral("Dobavljač"); }

QString SupplierSkusVM::countText() const
{
    if (!m_answer)
        return {};
    return tesmor::articlesHr(m_answer->total) + QStringLiteral(" • Stranica ") + tesmor::formatIntHr(m_page);
}

/*
 * Holds the state behind one article's sales in a date range fixed at construction: totals, a
 * daily series and one page of sale lines. loadAll requests all three together and stores them in
 * one go, while sorting and paging change the request settings and reload the lines alone. Both
 * paths write m_lines and m_error, so each load checks that it is still current before it stores
 * anything. The texts are computed on request from whatever is stored at that moment.
 */
#include "features/sales/vm/product_details_vm.h"

#include "utils/hr_format.h"
#include "core/sales/sales_api.h"
#include "core/sales/sales_table_logic.h"

#include <QPointer>
#include <exception>

namespace {

// Awaits a started request and keeps its value or its failure, so that
// requests started together are all waited for even when one fails.
template <typename T> QCoro::Task<void> settle(QCoro::Task<T> &task, std::optional<T> &value, std::exception_ptr &error)
{
    try {
        value.emplace(co_await task);
    } catch (...) {
        // Kept instead of thrown, so the caller can first wait for its other requests and then
        // choose which failure to report. Afterwards exactly one of value and error is set.
        error = std::current_exception();
    }
}

} // namespace

const std::array<ProductDetailsVM::Column, 6> &ProductDetailsVM::columns()
{
    // The position here is the column number that headingText and sortByColumn take, and the cases
    // in cellText follow the same order, so a moved or added column must be changed there too.
    static const std::array<Column, 6> cols{{
        {QStringLiteral("Datum"), 110, QStringLiteral("date"), false},
        {QStringLiteral("Dok."), 120, QStringLiteral("docNo"), false},
        {QStringLiteral("Količina"), 110, QStringLiteral("qty"), true},
        {QStringLiteral("Prihod"), 130, QStringLiteral("revenue"), true},
        {QStringLiteral("Nabava"), 130, QStringLiteral("cost"), true},
        {QStringLiteral("Zarada"), 130, QStringLiteral("profit"), true},
    }};
    return cols;
}

ProductDetailsVM::ProductDetailsVM(SalesApi &api, QString sku, std::optional<QString> name,
                                   std::optional<QString> jmj, tesmor::DateRange range, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_sku(std::move(sku)), m_name(std::move(name)), m_jmj(std::move(jmj)),
      m_range(std::move(range))
{
}

QString ProductDetailsVM::from() const { return tesmor::yyyyMmDd(m_range.start.date()); }
QString ProductDetailsVM::to() const { return tesmor::yyyyMmDd(m_range.end.date()); }

QString ProductDetailsVM::title() const { return m_name && !m_name->isEmpty() ? *m_name : m_sku; }

QString ProductDetailsVM::unit() const
{
    // The unit from the loaded totals wins over the one given at construction, so the text can
    // change once loadAll has stored its result.
    if (m_stats && m_stats->jmj && !m_stats->jmj->isEmpty())
        return *m_stats->jmj;
    if (m_jmj)
        return *m_jmj;
    return QStringLiteral("KOM");
}

QString ProductDetailsVM::periodText() const
{
    return sales_table::hrDate(from()) + QStringLiteral(" – ") + sales_table::hrDate(to());
}

bool ProductDetailsVM::canPreviousPage() const { return m_page >= 2 && !linesLoading(); }

bool ProductDetailsVM::canNextPage() const
{
    const qint64 total = m_lines ? m_lines->total : 0;
    // Widened before multiplying so the product cannot overflow an int. With 50 lines a page, page
    // 2 of 100 lines is the last, since 100 < 100 is false. Before any lines are loaded the total
    // is 0 and there is no next page.
    return qint64(m_page) * kLinesPageSize < total && !linesLoading();
}

QString ProductDetailsVM::headingText(int column) const
{
    if (column < 0 || column >= int(columns().size()))
        return QString();
    const QString &heading = columns()[size_t(column)].heading;
    if (column != m_sortColumn)
        return heading;
    return heading + (m_sortAscending ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
}

QString ProductDetailsVM::pagerText() const
{
    // This is the page of the stored lines, not the requested m_page. The two differ from the
    // moment a page change starts until its lines arrive.
    const qint64 page = m_lines ? m_lines->page : 1;
    const qint64 total = m_lines ? m_lines->total : 0;
    return QStringLiteral("Stranica %1 • %2 linija").arg(tesmor::formatIntHr(page)).arg(tesmor::formatIntHr(total));
}

QString ProductDetailsVM::pillText() const
{
    const qint64 page = m_lines ? m_lines->page : 1;
    const qint64 total = m_lines ? m_lines->total : 0;
    return QStringLiteral("Str. %1 • %2").arg(tesmor::formatIntHr(page)).arg(tesmor::formatIntHr(total));
}

QString ProductDetailsVM::fmt(ProductChartMetric metric, double value) const
{
    if (metric == ProductChartMetric::qty)
        return tesmor::formatQtyHr(value) + QLatin1Char(' ') + unit();
    return tesmor::formatMoneyHrEur(value);
}

double ProductDetailsVM::lineProfit(const SaleRecord &line)
{
    // The profit amount comes first, then the margin amount; a line with neither counts as 0.
    return line.profitAmount.value_or(line.marginAmount.value_or(0));
}

QString ProductDetailsVM::cellText(const SaleRecord &line, int column)
{
    switch (column) {
    case 0: return sales_table::hrDate(line.date);
    case 1: return QString::number(line.docNo);
    case 2: return tesmor::formatQtyHr(line.quantity);
    case 3: return tesmor::formatMoneyHrEur(line.revenue.value_or(0));
    case 4: return tesmor::formatMoneyHrEur(line.costTotal.value_or(0));
    case 5: return tesmor::formatMoneyHrEur(lineProfit(line));
    default: return QString();
    }
}

QCoro::Task<void> ProductDetailsVM::loadAll()
{
    // The full load brings a lines page too: an older lines-only load must
    // not overwrite it, and its busy state ends here.
    const VmOperations::Current linesCurrent = m_linesOps.startLoad();
    m_error.reset();
    // A lambda coroutine reads its captures through the lambda object even after it has been
    // suspended, so that object must outlive the run.
    auto load = [this, linesCurrent](VmOperations::Current current) -> QCoro::Task<void> {
        const QString from = this->from(), to = this->to();
        // A QCoro task starts running when it is created, so all three requests are under way
        // before the first wait below.
        QCoro::Task<ProductStats> statsTask = m_api.fetchProductStats(m_sku, from, to);
        QCoro::Task<std::vector<ProductDailyPoint>> dailyTask = m_api.fetchProductDaily(m_sku, from, to);
        QCoro::Task<PagedSales> linesTask = m_api.fetchProductLines(m_sku, from, to, m_page, m_sortBy, m_sortDir);
        std::optional<ProductStats> stats;
        std::optional<std::vector<ProductDailyPoint>> daily;
        std::optional<PagedSales> lines;
        std::exception_ptr statsError, dailyError, linesError;
        co_await settle(statsTask, stats, statsError);
        co_await settle(dailyTask, daily, dailyError);
        co_await settle(linesTask, lines, linesError);
        if (!current())
            co_return; // closed, or a newer full load owns the state
        // The lines' failure counts only while no newer lines load replaced them.
        const bool linesShown = linesCurrent();
        // The first failure in the order totals, daily series, lines is raised, and then nothing
        // from this load is stored. If the user sorts meanwhile and this load's lines request
        // fails, linesShown is false and the totals and daily series are still stored. Past this
        // point both of those have values, as do the lines when linesShown is true.
        if (const std::exception_ptr error = statsError ? statsError
                                             : dailyError ? dailyError
                                             : linesShown ? linesError
                                                          : nullptr)
            std::rethrow_exception(error);
        m_stats = std::move(stats);
        m_daily = std::move(*daily);
        ++m_dataRevision;
        if (linesShown) {
            m_lines = std::move(lines);
            ++m_linesRevision;
        }
    };
    VmOperations::Hooks hooks{.onFailure = [this] { m_error = m_ops.error(); }, .atEnd = [this] { m_settled = true; }};
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), load, hooks);
    co_await op;
}

QCoro::Task<void> ProductDetailsVM::loadLinesOnly()
{
    m_error.reset();
    // Superseded by a newer sort, page or full load: dropped.
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        // Page and sort are read here, so callers must set them before starting the load.
        QCoro::Task<PagedSales> request = m_api.fetchProductLines(m_sku, from(), to(), m_page, m_sortBy, m_sortDir);
        PagedSales page = co_await std::move(request);
        if (!current())
            co_return;
        m_lines = std::move(page);
        // Only the lines revision moves, because the totals and daily series are untouched.
        ++m_linesRevision;
    };
    QCoro::Task<void> op = m_linesOps.runLoad(0, QString(), load, {.onFailure = [this] { m_error = m_linesOps.error(); }});
    co_await op;
}

QCoro::Task<void> ProductDetailsVM::sortByColumn(int column)
{
    if (column < 0 || column >= int(columns().size()))
        co_return;
    const QString &key = columns()[size_t(column)].sortKey;
    // Needs the previous sort key and direction, so it must run before m_sortBy and m_sortDir are
    // overwritten below.
    const QString dir = sales_table::nextSortDirection(key, m_sortBy, m_sortDir);
    m_sortColumn = column;
    m_sortAscending = dir == QLatin1String("asc");
    m_sortBy = key;
    m_sortDir = dir;
    // A new order puts other lines on each page, so the view starts again from the first.
    m_page = 1;
    co_await loadLinesOnly();
}

QCoro::Task<void> ProductDetailsVM::previousPage()
{
    if (!canPreviousPage())
        co_return;
    --m_page;
    co_await loadLinesOnly();
}

QCoro::Task<void> ProductDetailsVM::nextPage()
{
    if (!canNextPage())
        co_return;
    ++m_page;
    co_await loadLinesOnly();
}

void ProductDetailsVM::toggleChartMetric(ProductChartMetric metric)
{
    if (m_chartMetrics.contains(metric)) {
        if (m_chartMetrics.size() <= 1)
            return; // the chart always keeps one line
        m_chartMetrics.removeAll(metric);
    } else {
        // A metric switched off and on again goes to the end of the list, not back to its old
        // place.
        m_chartMetrics.append(metric);
    }
    safeNotify();
}

void ProductDetailsVM::setSummaryMetric(ProductChartMetric metric)
{
    if (metric == m_summaryMetric)
        return;
    m_summaryMetric = metric;
    safeNotify();
}

void ProductDetailsVM::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    safeNotify();
}

#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"
#include "utils/date_range.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class SalesApi;

// State of the article details screen: one article's totals, day series and
// sold lines over a fixed period. The full load fetches all three; a sort or
// page change of the lines reloads the lines only.
//
// Loads may overlap (a second refresh, quick sort taps): each kind carries a
// generation number and only the newest of its kind is applied, so a slow
// answer for an earlier sort never replaces the newer one.
class ProductDetailsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kLinesPageSize = 20;

    // One column of the lines table.
    struct Column
    {
        QString heading;
        int width;
        QString sortKey;
        bool numeric;
    };
    static const std::array<Column, 6> &columns();

    ProductDetailsVM(SalesApi &api, QString sku, std::optional<QString> name, std::optional<QString> jmj,
                     tesmor::DateRange range, QObject *parent = nullptr);

    // ---- inputs
    const QString &sku() const { return m_sku; }
    const tesmor::DateRange &range() const { return m_range; }
    // "yyyy-MM-dd" of the range's ends, as sent.
    QString from() const;
    QString to() const;
    // The name when given and not empty, else the code.
    QString title() const;
    // The unit of quantities: the stats' unit, else the caller's, else "KOM".
    QString unit() const;
    // "dd.MM.yyyy. – dd.MM.yyyy."
    QString periodText() const;

    // ---- full load
    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<ProductStats> &stats() const { return m_stats; }
    const std::vector<ProductDailyPoint> &daily() const { return m_daily; }
    // The trend chart's lines, in the order they were chosen.
    const QList<ProductChartMetric> &chartMetrics() const { return m_chartMetrics; }
    ProductChartMetric summaryMetric() const { return m_summaryMetric; }
    // Grows whenever a full load stores its results, so a view redraws its
    // chart only then.
    quint64 dataRevision() const { return m_dataRevision; }

    // ---- lines
    int page() const { return m_page; }
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }
    const QString &sortBy() const { return m_sortBy; }
    const QString &sortDir() const { return m_sortDir; }
    const std::optional<PagedSales> &lines() const { return m_lines; }
    bool linesLoading() const { return m_linesOps.busy(); }
    // Grows whenever another page is stored, so a view rebuilds its rows only then.
    quint64 linesRevision() const { return m_linesRevision; }
    bool canPreviousPage() const;
    bool canNextPage() const;
    // The heading with " ↑" / " ↓" on the sorted column.
    QString headingText(int column) const;
    // "Stranica 2 • 41 linija"
    QString pagerText() const;
    // "Str. 2 • 41"
    QString pillText() const;

    // ---- texts
    // A metric's value as shown: quantity with the unit, else money.
    QString fmt(ProductChartMetric metric, double value) const;
    // The text of a line's cell in column `column`.
    static QString cellText(const SaleRecord &line, int column);
    // A line's earnings: profit, else margin, else 0.
    static double lineProfit(const SaleRecord &line);

    // ---- operations
    // Stats, day series and the current lines page together.
    QCoro::Task<void> loadAll();
    // The current lines page with the current sort.
    QCoro::Task<void> loadLinesOnly();
    // A tap on heading `column`: that column, ascending unless it was
    // already; back to page 1.
    QCoro::Task<void> sortByColumn(int column);
    QCoro::Task<void> previousPage();
    QCoro::Task<void> nextPage();
    // Adds an unchosen metric at the end; removes a chosen one unless it is the last.
    void toggleChartMetric(ProductChartMetric metric);
    void setSummaryMetric(ProductChartMetric metric);
    void clearError();

private:
    SalesApi &m_api;
    QString m_sku;
    std::optional<QString> m_name;
    std::optional<QString> m_jmj;
    tesmor::DateRange m_range;

    // The full load and the lines-only loads (a sort or a page); the screen
    // shows one error, the last failure's.
    VmOperations m_ops{*this};
    VmOperations m_linesOps{*this};
    bool m_settled = false;
    std::optional<QString> m_error;
    std::optional<ProductStats> m_stats;
    std::vector<ProductDailyPoint> m_daily;
    QList<ProductChartMetric> m_chartMetrics{ProductChartMetric::profit, ProductChartMetric::revenue};
    ProductChartMetric m_summaryMetric = ProductChartMetric::qty;
    quint64 m_dataRevision = 0;

    int m_page = 1;
    int m_sortColumn = 0;
    bool m_sortAscending = false;
    QString m_sortBy = QStringLiteral("date");
    QString m_sortDir = QStringLiteral("desc");
    std::optional<PagedSales> m_lines;
    quint64 m_linesRevision = 0;

};

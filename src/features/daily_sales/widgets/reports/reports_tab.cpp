/*
 * Stacks the report widgets in one scrolling column and feeds them from the view model. The
 * constructor builds the column once, and sync() then pushes the current report into it. The
 * filter bar is refreshed on each sync() that has a view model, while the other widgets are
 * touched only when the report differs from the copy kept in m_shown.
 */
#include "features/daily_sales/widgets/reports/reports_tab.h"

#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/daily_sales/widgets/reports/best_day_card.h"
#include "features/daily_sales/widgets/reports/charts_grid.h"
#include "features/daily_sales/widgets/reports/daily_table.h"
#include "features/daily_sales/widgets/reports/kpi_strip.h"
#include "features/daily_sales/widgets/reports/report_filter_bar.h"

#include <QVBoxLayout>

ReportsTab::ReportsTab(DailySalesVM *vm, QWidget *parent) : QScrollArea(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("ReportsTab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ReportsContent"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_filter = new ReportFilterBar(vm);
    m_kpi = new KpiStrip(280, 96);
    m_charts = new ChartsGrid;
    m_table = new DailyTable(420);
    m_best = new BestDayCard;
    col->addWidget(m_filter);
    col->addWidget(m_kpi);
    col->addWidget(m_charts);
    col->addWidget(m_table);
    col->addWidget(m_best);
    // The stretch takes the spare height of a tall window, so the widgets above stay together at
    // the top.
    col->addStretch(1);
    // The scroll area takes ownership of content here, and Qt wants the content's layout set
    // before this call.
    setWidget(content);
    setStyleSheet(QStringLiteral("QScrollArea#ReportsTab, QWidget#ReportsContent { background: transparent; }"));
    sync();
}

namespace {
bool sameTrend(const TrendMetrics &a, const TrendMetrics &b)
{
    return a.momPct == b.momPct && a.yoyPct == b.yoyPct && a.momLabel == b.momLabel && a.yoyLabel == b.yoyLabel;
}

// Whether two reports draw the same: the view model notifies on every
// keystroke of the entry form, and the charts should not replay for those.
bool sameStats(const PeriodStats &a, const PeriodStats &b)
{
    // The comparison goes field by field, so a new field of the report that a widget draws must be
    // added here too; otherwise a change in it alone would not reach the screen.
    if (a.daily != b.daily || a.mp != b.mp || a.vp != b.vp || a.total != b.total || a.visitors != b.visitors ||
        a.averagePerActiveDay != b.averagePerActiveDay || a.bestDay != b.bestDay)
        return false;
    if (a.employeeTotals.rosvika != b.employeeTotals.rosvika || a.employeeTotals.melvira != b.employeeTotals.melvira ||
        a.employeeTotals.web != b.employeeTotals.web)
        return false;
    if (!sameTrend(a.mpTrend, b.mpTrend) || !sameTrend(a.vpTrend, b.vpTrend) || !sameTrend(a.totalTrend, b.totalTrend) ||
        !sameTrend(a.visitorsTrend, b.visitorsTrend))
        return false;
    // Past this test both reports have a comparison or neither has, which the two dereferences
    // below rely on.
    if (a.comparison.has_value() != b.comparison.has_value())
        return false;
    if (!a.comparison)
        return true;
    const PeriodComparisonStats &x = *a.comparison, &y = *b.comparison;
    if (x.currentLabel != y.currentLabel || x.previousLabel != y.previousLabel || x.segments.size() != y.segments.size() ||
        x.currentSales != y.currentSales || x.previousSales != y.previousSales ||
        x.currentVisitors != y.currentVisitors || x.previousVisitors != y.previousVisitors)
        return false;
    // The sizes were found equal above, so one index serves both lists. Order counts: the same
    // segments in another order are a difference.
    for (int i = 0; i < x.segments.size(); ++i) {
        const PeriodComparisonSegment &s = x.segments[i], &t = y.segments[i];
        if (s.label != t.label || s.currentSales != t.currentSales || s.previousSales != t.previousSales ||
            s.currentVisitors != t.currentVisitors || s.previousVisitors != t.previousVisitors ||
            s.currentLabel != t.currentLabel || s.previousLabel != t.previousLabel)
            return false;
    }
    return true;
}
} // namespace

void ReportsTab::sync()
{
    if (!m_vm)
        return;
    // Runs before the early return because the filter bar also follows the busy state and the
    // choices, which can change while the figures stay the same.
    m_filter->sync();
    const PeriodStats &s = m_vm->periodStats();
    // m_hasShown lets the first report through even if it equals the default-built m_shown;
    // without it the widgets would never get their first values.
    if (m_hasShown && sameStats(s, m_shown))
        return;
    m_shown = s;
    m_hasShown = true;
    m_kpi->setStats(s);
    m_charts->setStats(s);
    m_table->setStats(s);
    if (s.bestDay) {
        m_best->setBestDay(*s.bestDay);
        m_best->show();
    } else {
        m_best->hide();
    }
}

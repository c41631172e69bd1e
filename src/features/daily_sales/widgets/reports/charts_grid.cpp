/*
 * Builds the six report charts, wraps each in a titled card and arranges the cards in one or two
 * columns. setStats() hands the same period to every chart, while the layout depends on the width
 * alone. resizeEvent() compares the column count for the new width with m_columns and calls
 * relayout() only when it differs.
 */
#include "features/daily_sales/widgets/reports/charts_grid.h"

#include "features/daily_sales/widgets/reports/chart_card.h"
#include "features/daily_sales/widgets/reports/charts/employee_donut_chart.h"
#include "features/daily_sales/widgets/reports/charts/mp_vp_pie_chart.h"
#include "features/daily_sales/widgets/reports/charts/period_comparison_line_chart.h"
#include "features/daily_sales/widgets/reports/charts/period_visitors_comparison_chart.h"
#include "features/daily_sales/widgets/reports/charts/sales_bar_chart.h"
#include "features/daily_sales/widgets/reports/charts/trend_line_chart.h"

#include <QGridLayout>
#include <QResizeEvent>

ChartsGrid::ChartsGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    const int h = 350;
    // The position in this list ties a chart to its card below, so a new or moved chart needs the
    // same change in m_cards.
    m_charts << new SalesBarChart << new TrendLineChart << new PeriodComparisonLineChart
             << new PeriodVisitorsComparisonChart << new EmployeeDonutChart << new MpVpPieChart;
    m_cards << new ChartCard(QStringLiteral("Dnevna prodaja"), QStringLiteral("bar_chart"), m_charts[0], h,
                             QColor::fromRgba(0xFF1DE9B6))
            << new ChartCard(QStringLiteral("Trend prodaje i posjetitelja"), QStringLiteral("show_chart"), m_charts[1],
                             h, QColor::fromRgba(0xFF64B5F6))
            << new ChartCard(QStringLiteral("Usporedba s prethodnim periodom"), QStringLiteral("compare_arrows"),
                             m_charts[2], h, QColor::fromRgba(0xFF00E5FF))
            << new ChartCard(QStringLiteral("Posjetitelji vs prethodni period"), QStringLiteral("groups"),
                             m_charts[3], h, QColor::fromRgba(0xFFFFB74D))
            << new ChartCard(QStringLiteral("Prodaja po zaposlenicima"), QStringLiteral("pie_chart_outline"),
                             m_charts[4], h, QColor::fromRgba(0xFFB388FF))
            << new ChartCard(QStringLiteral("Maloprodaja vs Veleprodaja"), QStringLiteral("donut_large"),
                             m_charts[5], h, QColor::fromRgba(0xFFFFB74D));
    for (ChartCard *c : m_cards)
        c->setParent(this);
    relayout();
}

void ChartsGrid::setStats(const PeriodStats &stats)
{
    for (PeriodChart *c : m_charts)
        c->setStats(stats);
}

void ChartsGrid::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (columnsFor(e->size().width()) != m_columns)
        relayout();
}

void ChartsGrid::relayout()
{
    const int cols = columnsFor(width());
    m_columns = cols;
    // Takes the cards out of the layout without deleting them; otherwise adding them again would
    // leave their old cells in place.
    for (ChartCard *c : m_cards)
        m_grid->removeWidget(c);
    // Fills row by row: card 3 goes to row 1, column 1 with two columns, and to row 3, column 0
    // with one.
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / cols, i % cols);
    // With one column the second gets stretch 0, or it would claim half the width while empty.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < cols ? 1 : 0);
    // Extra height goes below the cards, never between them.
    for (int r = 0; r <= 6; ++r)
        m_grid->setRowStretch(r, 0);
    // Rounds up to the first row after the cards: (6 + 1) / 2 = 3 with two columns, 6 with one.
    // The loop above clears both, so no stretch is left from the former arrangement.
    m_grid->setRowStretch((int(m_cards.size()) + cols - 1) / cols, 1);
}

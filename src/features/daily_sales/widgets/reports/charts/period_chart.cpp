/*
 * Stores a new report, then restarts the reveal for it.
 */
#include "features/daily_sales/widgets/reports/charts/period_chart.h"

void PeriodChart::setStats(const PeriodStats &stats)
{
    m_stats = stats;
    restartReveal();
}

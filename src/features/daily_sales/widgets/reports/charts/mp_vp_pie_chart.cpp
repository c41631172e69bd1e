/*
 * Supplies two slices to the shared ring painting and replaces the ring with a message when their
 * sum is not positive.
 */
#include "features/daily_sales/widgets/reports/charts/mp_vp_pie_chart.h"

#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"

MpVpPieChart::MpVpPieChart(QWidget *parent) : ShareChartBase(36, 62, parent) {}

QList<ShareChartBase::Slice> MpVpPieChart::slices() const
{
    // A part of zero keeps its legend chip, while the base class draws no ring segment for it.
    return {
        {QStringLiteral("Maloprodaja: ") + tesmor::formatMoneyHrEur(m_stats.mp), m_stats.mp,
         TesmorTokens::shift1(this)},
        {QStringLiteral("Veleprodaja: ") + tesmor::formatMoneyHrEur(m_stats.vp), m_stats.vp,
         TesmorTokens::shift2(this)},
    };
}

QString MpVpPieChart::emptyText() const
{
    return m_stats.mp + m_stats.vp > 0 ? QString() : QStringLiteral("Nema podataka");
}

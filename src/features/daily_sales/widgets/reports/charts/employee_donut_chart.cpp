/*
 * Turns the seller totals of the stored report into slices, which the base class then lays out,
 * titles and paints.
 */
#include "features/daily_sales/widgets/reports/charts/employee_donut_chart.h"

#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"

EmployeeDonutChart::EmployeeDonutChart(QWidget *parent) : ShareChartBase(42, 60, parent) {}

QList<ShareChartBase::Slice> EmployeeDonutChart::slices() const
{
    const EmployeeTotals &t = m_stats.employeeTotals;
    const QList<std::pair<QString, double>> entries{
        {QStringLiteral("Rosvika"), t.rosvika}, {QStringLiteral("Melvira"), t.melvira}, {QStringLiteral("Web"), t.web}};
    const QList<QColor> palette{TesmorTokens::shift1(this), TesmorTokens::shift2(this),
                                TesmorTokens::iconBrandOrangeMuted(this)};
    QList<Slice> out;
    for (const auto &[name, value] : entries) {
        if (!(value > 0))
            continue;
        // The size is read before the append, so the first kept entry takes colour 0 even when an
        // earlier one was skipped. The palette needs at least as many colours as there are
        // entries.
        out << Slice{name + QStringLiteral(": ") + tesmor::formatMoneyHrEur(value), value, palette[out.size()]};
    }
    return out;
}

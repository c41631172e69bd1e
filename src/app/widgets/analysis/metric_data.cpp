/*
 * Maps a money metric to its theme token and returns the colour with a more transparent twin, both
 * resolved at the call, so a caller that stores them must ask again after a theme switch.
 */
#include "app/widgets/analysis/metric_data.h"
#include "app/theme/tesmor_tokens.h"

QList<QColor> metricGlow(const QWidget *context, FinanceMetric metric)
{
    QColor c;
    switch (metric) {
    case FinanceMetric::revenue: c = TesmorTokens::shift1(context); break;
    case FinanceMetric::profit: c = TesmorTokens::profit(context); break;
    case FinanceMetric::vat: c = TesmorTokens::vat(context); break;
    case FinanceMetric::base: c = TesmorTokens::base(context); break;
    case FinanceMetric::cost: c = TesmorTokens::cost(context); break;
    }
    QColor glow = c;
    glow.setAlpha(180);
    return {c, glow};
}

#pragma once
// The small value sets shared by the retail and wholesale analysis screens.
// Their text forms ("FinanceMetric.revenue") are part of the analysis cache keys.
#include "utils/date_range.h"

#include <QList>
#include <QString>
#include <array>

enum class FinanceMetric { revenue, profit, vat, base, cost };
enum class SalesViewMode { qty, finance };
enum class QuickRange { thisWeek, lastWeek, thisMonth, lastMonth, thisYear, lastYear };
enum class ActiveRangeFilter { all, thisWeek, lastWeek, thisMonth, lastMonth, thisYear, lastYear, custom };
enum class ProductChartMetric { qty, profit, revenue, cost, costUnit, mpcUnit };

// Every metric, in the order the controls offer them.
inline constexpr std::array<FinanceMetric, 5> kFinanceMetrics{FinanceMetric::revenue, FinanceMetric::profit,
                                                              FinanceMetric::vat, FinanceMetric::base,
                                                              FinanceMetric::cost};
inline constexpr std::array<ProductChartMetric, 6> kProductChartMetrics{
    ProductChartMetric::qty,  ProductChartMetric::profit,   ProductChartMetric::revenue,
    ProductChartMetric::cost, ProductChartMetric::costUnit, ProductChartMetric::mpcUnit};

QString label(FinanceMetric m);
// The metric's name in server requests ("revenue", ...).
QString serverName(FinanceMetric m);
// The measure a top list is asked for and holds: pieces in the quantity view,
// else the chosen metric. A view switch that changes it leaves the list blank
// until the list of the new measure comes.
QString topMeasure(SalesViewMode view, FinanceMetric metric);
// The analysis screens' view switch: the view, and into the money view its
// starting metrics (revenue on top, revenue and profit drawn). True when the
// top list's measure changed, so the list shown is of another unit.
bool switchView(SalesViewMode &view, FinanceMetric &topMetric, QList<FinanceMetric> &chartMetrics, SalesViewMode to);
QString label(ProductChartMetric m);

// "FinanceMetric.revenue", "SalesViewMode.qty", ...
QString textForm(FinanceMetric m);
QString textForm(SalesViewMode m);
QString textForm(QuickRange r);
QString textForm(ActiveRangeFilter f);
QString textForm(ProductChartMetric m);

// The days of a quick period as of `now`, counted in calendar days; the
// periods that have not ended run to `now` itself.
tesmor::DateRange quickRangeOf(QuickRange r, const QDateTime &now);

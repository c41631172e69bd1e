/*
 * Maps the analysis value sets to their texts and works out the quick date ranges. The name
 * overloads hold one spelling per value, which serverName and textForm share, so changing a
 * spelling alters server requests and cache keys together; SalesViewMode has no such overload and
 * is spelled out in its textForm. label gives the separate screen texts. switchView updates the
 * caller's state in place, using topMeasure to tell whether the top list still fits.
 */
#include "core/sales/sales_enums.h"

namespace {
const char *name(FinanceMetric m)
{
    // Without a default case, a compiler can warn when a new enumerator is not handled. The return
    // after the switch serves only values outside the enumeration.
    switch (m) {
    case FinanceMetric::revenue: return "revenue";
    case FinanceMetric::profit: return "profit";
    case FinanceMetric::vat: return "vat";
    case FinanceMetric::base: return "base";
    case FinanceMetric::cost: return "cost";
    }
    return "revenue";
}
const char *name(ProductChartMetric m)
{
    switch (m) {
    case ProductChartMetric::qty: return "qty";
    case ProductChartMetric::profit: return "profit";
    case ProductChartMetric::revenue: return "revenue";
    case ProductChartMetric::cost: return "cost";
    case ProductChartMetric::costUnit: return "costUnit";
    case ProductChartMetric::mpcUnit: return "mpcUnit";
    }
    return "qty";
}
const char *name(QuickRange r)
{
    switch (r) {
    case QuickRange::thisWeek: return "thisWeek";
    case QuickRange::lastWeek: return "lastWeek";
    case QuickRange::thisMonth: return "thisMonth";
    case QuickRange::lastMonth: return "lastMonth";
    case QuickRange::thisYear: return "thisYear";
    case QuickRange::lastYear: return "lastYear";
    }
    return "thisWeek";
}
const char *name(ActiveRangeFilter f)
{
    switch (f) {
    case ActiveRangeFilter::all: return "all";
    case ActiveRangeFilter::thisWeek: return "thisWeek";
    case ActiveRangeFilter::lastWeek: return "lastWeek";
    case ActiveRangeFilter::thisMonth: return "thisMonth";
    case ActiveRangeFilter::lastMonth: return "lastMonth";
    case ActiveRangeFilter::thisYear: return "thisYear";
    case ActiveRangeFilter::lastYear: return "lastYear";
    case ActiveRangeFilter::custom: return "custom";
    }
    return "all";
}
} // namespace

QString label(FinanceMetric m)
{
    switch (m) {
    case FinanceMetric::revenue: return QStringLiteral("Prihod");
    case FinanceMetric::profit: return QStringLiteral("Zarada");
    case FinanceMetric::vat: return QStringLiteral("PDV");
    case FinanceMetric::base: return QStringLiteral("Osnovica");
    case FinanceMetric::cost: return QStringLiteral("Nabava");
    }
    return {};
}

// fromLatin1 reads one byte per character, so the names have to stay plain ASCII.
QString serverName(FinanceMetric m) { return QString::fromLatin1(name(m)); }

QString topMeasure(SalesViewMode view, FinanceMetric metric)
{
    return view == SalesViewMode::qty ? QStringLiteral("quantity") : serverName(metric);
}

bool switchView(SalesViewMode &view, FinanceMetric &topMetric, QList<FinanceMetric> &chartMetrics, SalesViewMode to)
{
    // Must be read before the view and metric are overwritten. Going from quantity to money
    // compares "quantity" with "revenue" and gives true; choosing the money view again while
    // profit is on top also gives true, since the metric goes back to revenue.
    const QString shown = topMeasure(view, topMetric);
    view = to;
    // Switching to the quantity view leaves both metric choices untouched, as topMeasure ignores
    // the metric there.
    if (to == SalesViewMode::finance) {
        chartMetrics = {FinanceMetric::revenue, FinanceMetric::profit};
        topMetric = FinanceMetric::revenue;
    }
    return topMeasure(view, topMetric) != shown;
}

QString label(ProductChartMetric m)
{
    switch (m) {
    case ProductChartMetric::qty: return QStringLiteral("Količina");
    case ProductChartMetric::profit: return QStringLiteral("Zarada");
    case ProductChartMetric::revenue: return QStringLiteral("Prihod");
    case ProductChartMetric::cost: return QStringLiteral("Nabava");
    case ProductChartMetric::costUnit: return QStringLiteral("Nabavna/jed");
    case ProductChartMetric::mpcUnit: return QStringLiteral("MPC/jed");
    }
    return {};
}

QString textForm(FinanceMetric m) { return QStringLiteral("FinanceMetric.") + QLatin1String(name(m)); }
QString textForm(SalesViewMode m)
{
    return m == SalesViewMode::qty ? QStringLiteral("SalesViewMode.qty") : QStringLiteral("SalesViewMode.finance");
}
QString textForm(QuickRange r) { return QStringLiteral("QuickRange.") + QLatin1String(name(r)); }
QString textForm(ActiveRangeFilter f) { return QStringLiteral("ActiveRangeFilter.") + QLatin1String(name(f)); }
QString textForm(ProductChartMetric m) { return QStringLiteral("ProductChartMetric.") + QLatin1String(name(m)); }

// startOfDay yields local time, whereas `now` keeps its own time zone, so `now` should be a local
// time for both ends to agree.
tesmor::DateRange quickRangeOf(QuickRange r, const QDateTime &now)
{
    // Calendar days, never 86,400-second steps: a week that crosses a clock
    // change must still start on its Monday.
    const QDate today = now.date();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Monday goes back 0 days and a Sunday
    // 6.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (r) {
    case QuickRange::thisWeek:
        return {monday.startOfDay(), now};
    case QuickRange::lastWeek:
        // Finished periods end at the start of their last day, not at its last moment. Here that
        // is Monday + 6 - 7, the Sunday just before this week.
        return {monday.addDays(-7).startOfDay(), monday.addDays(6).addDays(-7).startOfDay()};
    case QuickRange::thisMonth:
        return {firstOfMonth.startOfDay(), now};
    case QuickRange::lastMonth: {
        // Counting from the first of the month avoids day clamping and month lengths: in January
        // this gives 1 December of the previous year, and the day before firstOfMonth is always
        // the last day of that month.
        const QDate first = firstOfMonth.addMonths(-1);
        return {first.startOfDay(), firstOfMonth.addDays(-1).startOfDay()};
    }
    case QuickRange::thisYear:
        return {QDate(today.year(), 1, 1).startOfDay(), now};
    case QuickRange::lastYear:
        return {QDate(today.year() - 1, 1, 1).startOfDay(), QDate(today.year() - 1, 12, 31).startOfDay()};
    }
    return {now, now};
}

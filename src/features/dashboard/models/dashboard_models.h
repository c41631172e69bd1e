#pragma once
// The dashboard's records, read from the server's answers. Numbers are read
// leniently (a number or a numeric text, else 0); a section that must be an
// object, or a member that must be a text, fails the whole answer when it
// holds another kind of value.
#include "utils/json_utils.h"

#include <QList>
#include <QString>
#include <optional>

// The web shop's synchronisation.
struct WcSyncState
{
    std::optional<QString> lastSyncUtc; // as the server wrote it, not trimmed
    bool ok = false;
    static WcSyncState fromJson(const Json &j);
    bool operator==(const WcSyncState &) const = default;
};

// Today's and this week's takings and visitors (MP retail, VP wholesale).
struct SalesSummary
{
    double todayTotal = 0;
    double weekMp = 0;
    double weekVp = 0;
    double weekTotal = 0;
    QString weekFrom; // "yyyy-MM-dd" expected
    QString weekTo;
    qint64 visitorsTodayJutro = 0;
    qint64 visitorsTodayPoslijepodne = 0;
    qint64 visitorsWeekJutro = 0;
    qint64 visitorsWeekPoslijepodne = 0;
    static SalesSummary fromJson(const Json &j);
    bool operator==(const SalesSummary &) const = default;
};

struct StockSummary
{
    qint64 itemsTotal = 0;
    qint64 suppliersTotal = 0;
    qint64 needTotalLines = 0;
    // The urgent articles of class A to order: the rows the quick order lists
    // with its critical-A preset.
    qint64 criticalA = 0;
    static StockSummary fromJson(const Json &j);
    bool operator==(const StockSummary &) const = default;
};

// The stock re-computation's state: checked for its shape, nothing kept.
struct RollupSummary
{
    static RollupSummary fromJson(const Json &j);
};

struct DashboardOverview
{
    WcSyncState wcSync;
    SalesSummary sales;
    StockSummary stock;
    static DashboardOverview fromJson(const Json &j);
    bool operator==(const DashboardOverview &) const = default;
};

// One of the best-selling articles.
struct TopItem
{
    QString sku;
    QString naziv;
    double value = 0; // euro
    static TopItem fromJson(const Json &j);
    bool operator==(const TopItem &) const = default;
};

// One reorder suggestion.
struct SuggestionPreview
{
    QString sku;
    QString naziv;
    std::optional<QString> classAbc;
    qint64 suggestedQty = 0;
    bool urgentFlag = false; // only a JSON true counts
    static SuggestionPreview fromJson(const Json &j);
    bool operator==(const SuggestionPreview &) const = default;
};

// One day of the week's sales.
struct WeekSalesPoint
{
    QString date; // "yyyy-MM-dd" expected
    double mp = 0;
    double vp = 0;
    double total = 0; // the server's, or mp + vp when it sent none
    static WeekSalesPoint fromJson(const Json &j);
    static WeekSalesPoint empty(const QString &date) { return {date, 0, 0, 0}; }
    bool operator==(const WeekSalesPoint &) const = default;
};

// One day of the week's visitors (morning, afternoon).
struct VisitorsWeekPoint
{
    QString date;
    qint64 jutro = 0;
    qint64 poslijepodne = 0;
    qint64 total = 0; // the server's, or jutro + poslijepodne when it sent none
    static VisitorsWeekPoint fromJson(const Json &j);
    static VisitorsWeekPoint empty(const QString &date) { return {date, 0, 0, 0}; }
    bool operator==(const VisitorsWeekPoint &) const = default;
};

using WeekSalesSeries = QList<WeekSalesPoint>;
using VisitorsWeekSeries = QList<VisitorsWeekPoint>;

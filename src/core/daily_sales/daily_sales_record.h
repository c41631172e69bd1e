#pragma once
// The records of the daily takings as the server gives them.
#include "core/daily_sales/daily_sales_enums.h"
#include "utils/json_utils.h"

#include <QString>

// One seller's day amounts in euro: retail (mp) and wholesale (vp).
struct SalesPair
{
    double mp = 0.0;
    double vp = 0.0;
    double total() const { return mp + vp; }
    bool operator==(const SalesPair &) const = default;
};

// A day's visitor counts; both 0 means no counted visitors.
struct Visitors
{
    static constexpr qint64 kMax = 999999;

    qint64 jutro = 0;
    qint64 poslijepodne = 0;

    qint64 total() const { return jutro + poslijepodne; }
    // New counts with `part` moved by `delta` and kept within 0 .. 999999.
    Visitors copyWithDelta(VisitorPart part, qint64 delta) const;
    bool operator==(const Visitors &) const = default;
};

// Retail, wholesale and their sum.
struct ShiftTotals
{
    double mp = 0.0;
    double vp = 0.0;
    double total = 0.0;
    bool operator==(const ShiftTotals &) const = default;
};

// Each day has one shift: firstShift and day are the record's totals,
// secondShift stays zero.
struct DailyTotals
{
    ShiftTotals firstShift;
    ShiftTotals secondShift;
    ShiftTotals day;
};

// Whether an upsert carries the record's visitor counts or leaves the
// counts the server has stored for the day as they are.
enum class VisitorCounts { sent, keptAsStored };

// The manual takings of one day.
struct DailySalesRecord
{
    QString date; // "yyyy-MM-dd"
    Shift shift = Shift::prva;
    SalesPair rosvika;
    SalesPair melvira;
    SalesPair web;
    Visitors visitors;
    QString savedAtUtc; // yyyy-MM-ddTHH:mm:ssZ, or empty

    const SalesPair &pair(Employee e) const;
    ShiftTotals totals() const;

    static DailySalesRecord fromJson(const Json &o);
    // The body of the upsert request; without "visitors" when the stored
    // counts are kept.
    Json toUpsertJson(VisitorCounts counts = VisitorCounts::sent) const;
    bool operator==(const DailySalesRecord &) const = default;
};

// One day of a system total: the QMR cash register (receipts) or wholesale
// (documents).
struct QmrDay
{
    QString date;
    double revenue = 0.0;
    qint64 count = 0;

    static QmrDay fromQmrJson(const Json &o);       // "ukupno", "broj_transakcija"
    static QmrDay fromWholesaleJson(const Json &o); // "revenue", "count"
    bool operator==(const QmrDay &) const = default;
};

namespace daily_sales {
// The lenient number readers of this API: null 0, numbers as they are
// (integers cut toward zero), texts read strictly ("3.9" is no integer,
// "12,5" no number), anything else 0.
qint64 asInt(const Json &v);
double asDouble(const Json &v);
} // namespace daily_sales

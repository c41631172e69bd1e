#pragma once
// The daily takings workbook: the sheets "manual_sales" (amounts per seller,
// rows of one date summed) and "visitors" (counts per date, a later row
// replacing an earlier one), read into the day records the server takes.
#include "core/daily_sales/daily_sales_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace tesmor {
struct XlsxCell;
}

namespace daily_workbook {

using tesmor::XlsxCell;

struct Parsed
{
    // One record per date, in the order each date first occurs in
    // "manual_sales", amounts summed, visitors from the visitors sheet.
    QList<DailySalesRecord> records;
    // The visitors sheet's dates in their first order.
    QList<QPair<QString, Visitors>> visitors;

    // Whether the visitors sheet has a row for `date`; a record of a day
    // without one is sent without counts, so the stored ones stay.
    bool hasVisitors(const QString &date) const;
};

using Clock = std::function<QDateTime()>;

// Reads and merges a workbook. Throws TesmorException with the text to show
// after "Import nije uspio: " (a sheet without its columns, no usable row,
// bytes that are no workbook). `now` gives the time of the import for rows
// without a readable saved-at time.
Parsed parse(const QByteArray &bytes, const Clock &now);

// ---- The rules, public for tests.
QString normHeader(const QString &name);
double cellToDouble(const XlsxCell &cell);
qint64 cellToInt(const XlsxCell &cell);
std::optional<QString> cellToDateIso(const XlsxCell &cell);
// A date text: only a real calendar date comes out.
std::optional<QString> normalizeDate(const QString &text);
// An instant "yyyy-MM-ddTHH:mm:ssZ"; nothing for an empty cell, the time of
// the import for a text that reads as no time.
std::optional<QString> cellToUtcDateTimeIso(const XlsxCell &cell, const Clock &now);
QString toIsoDateTimeUtc(const QDateTime &t);

// "promet (manual_sales): spremljeno …, neuspjelo …; posjetitelji (visitors):
// spremljeno …, neuspjelo …".
QString summary(int salesOk, int salesFail, int visitorsOk, int visitorsFail);

} // namespace daily_workbook

#pragma once
// Date keys and Croatian money and number texts.
#include "utils/typed_amount.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace tesmor {

// A calendar date from any year, month and day numbers, rolled over like a
// calendar: month 0 is December of the year before, month 13 January of the
// next, day 0 the last day of the month before. Invalid only outside QDate's range.
QDate makeDate(qint64 year, qint64 month, qint64 day);

// "yyyy-MM-dd" of the local date (year padded to four digits).
QString yyyyMmDd(const QDate &d);
QString yyyyMmDd(const QDateTime &moment);
// "yyyy-MM".
QString yyyyMm(const QDate &d);
QString yyyyMm(const QDateTime &moment);
// Three decimal parts split at "-", rolled over by the calendar (2025-02-30
// is March 2); none unless there are exactly three parts that all read.
std::optional<QDate> parseYyyyMmDd(QStringView text);
// A day typed as a person writes it: day, month and year apart by ".", "/",
// "-" or blanks ("5.3.2025", "05.03.2025.") or run together as six or eight
// digits ("050325", "05032025"); a two-digit year is in this century. None
// for anything else, and for a day the calendar has not (31.02.2025).
std::optional<QDate> parseTypedDate(QStringView text);
// The same local date at 23:59:59.999.
QDateTime endOfDayInclusive(const QDateTime &moment);

// A committed money cell: the typed amount (TypedAmount::value: "12.5" and
// "12,5" are 12.50, "1.234,5" is 1234.50) as a number text with a point and
// two decimals, or the empty text when it does not read.
QString normalizeMoneyToStorage(const TypedAmount &typed);
// A stored amount as a committed money cell holds it: "1234.50", no "-0.00".
QString moneyStorageText(double amount);
// The live reading while typing, by the same rule as the committed cell, so
// the totals shown while typing are the ones stored; 0 when it does not read.
double parseMoneyLoose(const TypedAmount &typed);

// Croatian number texts, one function per kind, the only way a figure
// reaches a user: counts 1.234.567, money
// 1.234,50 € (no-break space before €), quantities, percents 33,2 %, axis
// figures 200 tis., dates 16.12.2026. (formatDateHr, utils/date_range.h).
QString formatIntHr(qint64 n);
// The words after a count that agree with it, as Croatian counts: `one`
// after 1, 21, 101 (not 11), `few` after 2 to 4, 22 to 24 (not 12 to 14),
// `many` after the rest: countWordsHr(1, "radni dan", "radna dana",
// "radnih dana"). The words may go on with the verb that agrees too.
QString countWordsHr(qint64 n, const QString &one, const QString &few, const QString &many);
// The count and its words: countHr(1, "artikl", "artikla", "artikala") is
// "1 artikl", 2 gives "2 artikla", 5 "5 artikala", 1.001 "1.001 artikl".
QString countHr(qint64 n, const QString &one, const QString &few, const QString &many);
// The counts the screens name most.
QString articlesHr(qint64 n);  // 1 artikl, 2 artikla, 5 artikala
QString customersHr(qint64 n); // 1 kupac, 2 kupca, 5 kupaca
QString itemsHr(qint64 n);     // 1 stavka, 2 stavke, 5 stavki
// A real with exactly `decimals` decimals, grouped, decimal comma, rounded
// as formatMoneyHr rounds, no "-0" (12,5 with 1; 1.234,000 with 3); a value
// that is not finite shows 0.
QString formatDecimalHr(double x, int decimals);
// A percentage with `decimals` decimals and " %" after a no-break space:
// 33,2 %, -4 %.
QString formatPercentHr(double percent, int decimals = 1);
// A figure of a chart's axis, short: below a thousand whole (950, -12);
// then thousands ("tis.") and millions ("mil.") with one decimal, dropped
// when it is 0 (1,3 tis.; 200 tis.; -100 tis.; 2,5 mil.).
QString formatShortHr(double x);
QString formatMoneyHrEur(double x);
// The amount part of formatMoneyHrEur without the symbol: 1.234,50.
QString formatMoneyHr(double x);
// A quantity with its decimals, the one way every screen shows one: grouped
// thousands, a decimal comma and at most three decimals without trailing
// zeros, halves away from zero (18.005,25; 24,8; -2; 0,125); no "-0"; a
// value that is not finite shows 0.
QString formatQtyHr(double x);
// A figure as loaded, or "–" in its place while nothing was loaded (the load
// failed or runs): a figure never loaded would read as a 0 of the shop's.
QString loadedFigure(bool loaded, const QString &figure);

// "Pon", "Uto", "Sri", "Čet", "Pet", "Sub" or "Ned" of a date.
QString weekdayShortHr(const QDate &d);

// The save time of a record: UTC yyyy-MM-ddTHH:mm:ssZ.
QString utcStamp(const QDateTime &moment);

} // namespace tesmor

// Report periods, comparable ranges, date keys and money texts. Runs in the
// shop's time zone so that the daylight-saving weeks are real.
#include "features/daily_sales/models/period_range.h"
#include "core/daily_sales/daily_sales_record.h"
#include "utils/hr_format.h"
#include "features/daily_sales/utils/kpi_trend_ranges.h"

#include <QCoreApplication>
#include <QTest>
#include <ctime>

using namespace daily_sales;
using namespace tesmor;

namespace {
// Checks date and money helpers against tables of fixed inputs and expected results. Current time
// is never read from the clock: a row supplies it as now, so month ends, leap days and clock
// changes can be replayed at will. The previous-period test feeds the result of one function into
// the next, while the other tests call their helpers directly. The program sets the time zone
// itself before Qt starts, and the first test proves that this worked, since the rows around clock
// changes mean little without it.
QDate d(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }
// The text carries no offset, so it is read as local time and its instant depends on the zone set
// in main().
QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }
} // namespace

// Started by the main() at the end and not by a QTest macro, since the zone has to be set first.
class TstDailySalesPeriods : public QObject
{
    Q_OBJECT
private slots:
    // Guards the rest of the tests: if the zone were unknown and the system fell back to UTC, both
    // days would last 24 hours and the daylight-saving rows would pass without testing anything.
    void zoneIsZagreb()
    {
        // 2025-03-30 has 23 hours and 2025-10-26 has 25 in this zone.
        QCOMPARE(at("2025-03-30T00:00:00").secsTo(at("2025-03-31T00:00:00")), 23 * 3600);
        QCOMPARE(at("2025-10-26T00:00:00").secsTo(at("2025-10-27T00:00:00")), 25 * 3600);
    }

    // The month and year columns are filled on all rows but matter only for some periods. The week
    // across new year, for example, gets 2025-03 and 2025 and still follows now.
    void periodRange_data()
    {
        QTest::addColumn<ReportPeriod>("period");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDateTime wed = at("2025-03-12T10:00:00");
        const QString m = QStringLiteral("2025-03");
        // Weeks start on Monday: 12 March 2025 is a Wednesday, so the range begins on the 10th and
        // ends today, not on Sunday.
        QTest::newRow("week, Wednesday") << ReportPeriod::week << m << 2025 << wed << d("2025-03-10") << d("2025-03-12");
        QTest::newRow("month, 12th") << ReportPeriod::month << m << 2025 << wed << d("2025-03-01") << d("2025-03-12");
        // The multi-month periods are whole calendar months before the current one. From 12 March
        // 2025, three months are December, January and February; March itself is left out.
        QTest::newRow("3 months") << ReportPeriod::threeMonths << m << 2025 << wed << d("2024-12-01") << d("2025-02-28");
        QTest::newRow("6 months") << ReportPeriod::sixMonths << m << 2025 << wed << d("2024-09-01") << d("2025-02-28");
        QTest::newRow("12 months") << ReportPeriod::twelveMonths << m << 2025 << wed << d("2024-03-01") << d("2025-02-28");
        QTest::newRow("year, current") << ReportPeriod::year << m << 2025 << wed << d("2025-01-01") << d("2025-03-12");
        // A past year runs to 31 December, while the current year in the row above stops at today.
        QTest::newRow("year, past") << ReportPeriod::year << m << 2024 << wed << d("2024-01-01") << d("2024-12-31");
        // The end is still clamped to today, which puts it before the start. A range with from
        // after to is how an empty period is expressed.
        QTest::newRow("year, future is empty") << ReportPeriod::year << m << 2026 << wed << d("2026-01-01") << d("2025-03-12");
        // This period has a fixed start of 1 January 2020 and does not depend on the data.
        QTest::newRow("all") << ReportPeriod::all << m << 2025 << wed << d("2020-01-01") << d("2025-03-12");

        QTest::newRow("week, Monday") << ReportPeriod::week << m << 2025 << at("2025-03-10T00:00:00") << d("2025-03-10") << d("2025-03-10");
        QTest::newRow("week, Sunday late") << ReportPeriod::week << m << 2025 << at("2025-03-16T23:59:59") << d("2025-03-10") << d("2025-03-16");
        // 1 January 2026 is a Thursday, so its week begins in the old year.
        QTest::newRow("week across new year") << ReportPeriod::week << m << 2025 << at("2026-01-01T08:00:00") << d("2025-12-29") << d("2026-01-01");
        QTest::newRow("week, spring DST Sunday") << ReportPeriod::week << m << 2025 << at("2025-03-30T23:30:00") << d("2025-03-24") << d("2025-03-30");
        QTest::newRow("week after spring DST") << ReportPeriod::week << m << 2025 << at("2025-04-02T00:30:00") << d("2025-03-31") << d("2025-04-02");
        // Days must be counted on the calendar. Going back six times 24 hours from Sunday 23:59
        // crosses the 25-hour day and lands on Tuesday 21 October at 00:59, one day too late.
        QTest::newRow("week, autumn DST Sunday") << ReportPeriod::week << m << 2025 << at("2025-10-26T23:59:00") << d("2025-10-20") << d("2025-10-26");
        QTest::newRow("month with spring DST") << ReportPeriod::month << m << 2025 << at("2025-03-31T23:00:00") << d("2025-03-01") << d("2025-03-31");
        QTest::newRow("month with autumn DST") << ReportPeriod::month << m << 2025 << at("2025-10-31T12:00:00") << d("2025-10-01") << d("2025-10-31");
        QTest::newRow("month, 29 Feb") << ReportPeriod::month << m << 2024 << at("2024-02-29T12:00:00") << d("2024-02-01") << d("2024-02-29");
        QTest::newRow("3 months across year") << ReportPeriod::threeMonths << m << 2025 << at("2025-01-31T12:00:00") << d("2024-10-01") << d("2024-12-31");
        // Stepping back six months from the 31st must not pass through 31 September, which does
        // not exist. The start is the first of the month whatever day now is.
        QTest::newRow("6 months on 31st") << ReportPeriod::sixMonths << m << 2025 << at("2025-03-31T12:00:00") << d("2024-09-01") << d("2025-02-28");
        QTest::newRow("12 months on 29 Feb") << ReportPeriod::twelveMonths << m << 2024 << at("2024-02-29T12:00:00") << d("2023-02-01") << d("2024-01-31");

        QTest::newRow("custom month, leap Feb") << ReportPeriod::customMonth << QStringLiteral("2024-02") << 2025 << wed << d("2024-02-01") << d("2024-02-29");
        // Month 13 of 2025 is read as January 2026. The row uses a now in March 2026 so that the
        // clamp to today does not cut the month.
        QTest::newRow("custom month 13 rolls over") << ReportPeriod::customMonth << QStringLiteral("2025-13") << 2025 << at("2026-03-01T12:00:00") << d("2026-01-01") << d("2026-01-31");
        // The year 2024 is taken from the text and the missing month becomes March, the month of
        // now.
        QTest::newRow("custom month without dash") << ReportPeriod::customMonth << QStringLiteral("2024") << 2025 << wed << d("2024-03-01") << d("2024-03-31");
        // An unreadable year falls back to 2025 while the month 02 is still used.
        QTest::newRow("custom month, bad year") << ReportPeriod::customMonth << QStringLiteral("xx-02") << 2025 << wed << d("2025-02-01") << d("2025-02-28");
        QTest::newRow("custom month, current, clamped") << ReportPeriod::customMonth << m << 2025 << wed << d("2025-03-01") << d("2025-03-12");
        // 1 May to 12 March: a month that has not begun is empty, just like a future year.
        QTest::newRow("custom month in the future") << ReportPeriod::customMonth << QStringLiteral("2025-05") << 2025 << wed << d("2025-05-01") << d("2025-03-12");
    }
    void periodRange()
    {
        QFETCH(ReportPeriod, period);
        QFETCH(QString, month);
        QFETCH(int, year);
        QFETCH(QDateTime, now);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const PeriodRange r = PeriodRange::fromPeriod(period, month, year, now);
        QCOMPARE(r.from, from);
        QCOMPARE(r.to, to);
        // A range of one day, as in the Monday row, has from equal to to and is not empty.
        QCOMPARE(r.isEmpty(), from > to);
    }

    void previousComparable_data()
    {
        QTest::addColumn<ReportPeriod>("period");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDateTime wed = at("2025-03-12T10:00:00");
        const QString m = QStringLiteral("2025-03");
        // A week moves back by seven days and keeps its length: 10 to 12 March becomes 3 to 5
        // March.
        QTest::newRow("week") << ReportPeriod::week << m << 2025 << wed << d("2025-03-03") << d("2025-03-05");
        // A month so far is compared with the same days of the month before, 1 to 12 February, and
        // not with the whole of it.
        QTest::newRow("month") << ReportPeriod::month << m << 2025 << wed << d("2025-02-01") << d("2025-02-12");
        QTest::newRow("3 months") << ReportPeriod::threeMonths << m << 2025 << wed << d("2024-09-01") << d("2024-11-30");
        QTest::newRow("6 months") << ReportPeriod::sixMonths << m << 2025 << wed << d("2024-03-01") << d("2024-08-31");
        // The end has to be the last day of the month before the current range. Taking one year
        // off 28 February 2025 would give the 28th and lose 29 February 2024.
        QTest::newRow("12 months, leap end") << ReportPeriod::twelveMonths << m << 2025 << wed << d("2023-03-01") << d("2024-02-29");
        // A complete custom month is compared with the complete month before it, here across the
        // new year.
        QTest::newRow("custom January") << ReportPeriod::customMonth << QStringLiteral("2025-01") << 2025 << wed << d("2024-12-01") << d("2024-12-31");
        QTest::newRow("year, current") << ReportPeriod::year << m << 2025 << wed << d("2024-01-01") << d("2024-03-12");
        QTest::newRow("year, past") << ReportPeriod::year << m << 2024 << wed << d("2023-01-01") << d("2023-12-31");
        // 29 February has no match in 2023, so the end is clamped to the 28th and does not roll
        // over into March.
        QTest::newRow("year on 29 Feb") << ReportPeriod::year << m << 2024 << at("2024-02-29T09:00:00") << d("2023-01-01") << d("2023-02-28");
        // 30 March has no match in February either; the end becomes the 28th, or the 29th in the
        // leap year of the next row.
        QTest::newRow("month on 30 March") << ReportPeriod::month << m << 2025 << at("2025-03-30T09:00:00") << d("2025-02-01") << d("2025-02-28");
        QTest::newRow("month on 30 March, leap") << ReportPeriod::month << m << 2024 << at("2024-03-30T09:00:00") << d("2024-02-01") << d("2024-02-29");
        QTest::newRow("week after spring DST") << ReportPeriod::week << m << 2025 << at("2025-04-02T00:30:00") << d("2025-03-24") << d("2025-03-26");
        // Sunday 2 November closes the week from 27 October. Its predecessor ends on the 25-hour
        // Sunday, 26 October, and must still cover seven calendar days.
        QTest::newRow("week after autumn DST") << ReportPeriod::week << m << 2025 << at("2025-11-02T23:30:00") << d("2025-10-20") << d("2025-10-26");
    }
    void previousComparable()
    {
        QFETCH(ReportPeriod, period);
        QFETCH(QString, month);
        QFETCH(int, year);
        QFETCH(QDateTime, now);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The earlier range is worked out from the range already computed, not from now, so an
        // error in fromPeriod() also shows up here.
        const auto prev = previousComparablePeriod(period, PeriodRange::fromPeriod(period, month, year, now));
        // QVERIFY leaves the slot on failure, so prev is not dereferenced when it is empty.
        QVERIFY(prev.has_value());
        QCOMPARE(prev->from, from);
        QCOMPARE(prev->to, to);
    }
    // A period that covers everything has nothing before it to compare with, so the result is an
    // empty optional and not an empty range.
    void previousComparableOfAllIsNone()
    {
        const QDateTime now = at("2025-03-12T10:00:00");
        QVERIFY(!previousComparablePeriod(ReportPeriod::all,
                                          PeriodRange::fromPeriod(ReportPeriod::all, QString(), 2025, now)));
    }

    // The two ranges that run to date have no column for their end, because it is the date of now.
    void trendRanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("mtdFrom");
        QTest::addColumn<QDate>("pmFrom");
        QTest::addColumn<QDate>("pmTo");
        QTest::addColumn<QDate>("pyFrom");
        QTest::addColumn<QDate>("pyTo");
        QTest::newRow("12 March") << at("2025-03-12T10:00:00") << d("2025-03-01") << d("2025-02-01") << d("2025-02-12") << d("2024-01-01") << d("2024-03-12");
        QTest::newRow("31 March") << at("2025-03-31T23:59:00") << d("2025-03-01") << d("2025-02-01") << d("2025-02-28") << d("2024-01-01") << d("2024-03-31");
        QTest::newRow("31 March, leap") << at("2024-03-31T00:00:00") << d("2024-03-01") << d("2024-02-01") << d("2024-02-29") << d("2023-01-01") << d("2023-03-31");
        // Both clamps show here: the month before keeps day 29, since January has it, while the
        // year before has to stop at 28 February 2023.
        QTest::newRow("29 Feb") << at("2024-02-29T12:00:00") << d("2024-02-01") << d("2024-01-01") << d("2024-01-29") << d("2023-01-01") << d("2023-02-28");
        // The month before January is December of the previous year, so the year has to change
        // along with the month.
        QTest::newRow("January") << at("2025-01-10T12:00:00") << d("2025-01-01") << d("2024-12-01") << d("2024-12-10") << d("2024-01-01") << d("2024-01-10");
        // 02:30 occurs twice on this day. The ranges use only the date, so it does not matter
        // which of the two is meant.
        QTest::newRow("autumn DST day") << at("2025-10-26T02:30:00") << d("2025-10-01") << d("2025-09-01") << d("2025-09-26") << d("2024-01-01") << d("2024-10-26");
    }
    void trendRanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, mtdFrom);
        QFETCH(QDate, pmFrom);
        QFETCH(QDate, pmTo);
        QFETCH(QDate, pyFrom);
        QFETCH(QDate, pyTo);
        QCOMPARE(currentMonthToDate(now), (PeriodRange{mtdFrom, now.date()}));
        QCOMPARE(previousMonthComparable(now), (PeriodRange{pmFrom, pmTo}));
        QCOMPARE(currentYearToDate(now), (PeriodRange{QDate(now.date().year(), 1, 1), now.date()}));
        QCOMPARE(previousYearComparable(now), (PeriodRange{pyFrom, pyTo}));
    }

    // Two different rules are kept apart here: clampDayToMonth() holds a day inside its month,
    // while makeDate() lets it run over into the neighbouring one.
    void calendarHelpers()
    {
        QCOMPARE(endOfMonth(d("2024-02-10")), d("2024-02-29"));
        QCOMPARE(endOfMonth(d("2025-12-31")), d("2025-12-31"));
        QCOMPARE(clampDayToMonth(2023, 2, 31), 28);
        QCOMPARE(clampDayToMonth(2024, 2, 31), 29);
        // The clamp works at the lower end too: day 0 becomes 1.
        QCOMPARE(clampDayToMonth(2024, 4, 0), 1);
        // Month 0 is the month before January. QDate itself would treat such parts as an invalid
        // date.
        QCOMPARE(makeDate(2025, 0, 1), d("2024-12-01"));
        QCOMPARE(makeDate(2025, 13, 1), d("2026-01-01"));
        // Day 0 is the last day of the month before, which gives a month's end without knowing its
        // length.
        QCOMPARE(makeDate(2025, 3, 0), d("2025-02-28"));
        // Month 1 is January 2025 and -11 is twelve less, so the result is January 2024.
        QCOMPARE(makeDate(2025, -11, 1), d("2024-01-01"));
    }

    void parseDateKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: none
        QTest::newRow("plain") << QStringLiteral("2025-03-07") << d("2025-03-07");
        QTest::newRow("unpadded") << QStringLiteral("2025-3-7") << d("2025-03-07");
        // February 2025 has 28 days, so day 30 is two days past its end and becomes 2 March. Keys
        // roll over where typed dates are refused.
        QTest::newRow("rolls over") << QStringLiteral("2025-02-30") << d("2025-03-02");
        QTest::newRow("month 13") << QStringLiteral("2025-13-01") << d("2026-01-01");
        QTest::newRow("two parts") << QStringLiteral("2025-03") << QDate();
        QTest::newRow("slashes") << QStringLiteral("2025/03/07") << QDate();
        QTest::newRow("letters") << QStringLiteral("2025-xx-07") << QDate();
        QTest::newRow("four parts") << QStringLiteral("2025-03-07-1") << QDate();
        // The empty middle part makes the key invalid; it is not skipped and not read as 0.
        QTest::newRow("empty part") << QStringLiteral("2025--07") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }
    void parseDateKey()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        const auto got = parseYyyyMmDd(text);
        // An invalid expected date stands for no result, so this one comparison covers both the
        // accepted and the refused rows.
        QCOMPARE(got.has_value(), expected.isValid());
        if (got)
            QCOMPARE(*got, expected);
    }

    // A day as a person types it into a date field.
    void parseTypedDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("as shown") << "05.03.2025." << QDate(2025, 3, 5);
        QTest::newRow("short parts") << "5.3.2025" << QDate(2025, 3, 5);
        QTest::newRow("slashes, blanks") << " 5/3/2025 " << QDate(2025, 3, 5);
        QTest::newRow("eight digits") << "05032025" << QDate(2025, 3, 5);
        // Without separators the digits are split as day, month, year. Two digits of year mean
        // 2000 and up, so 25 is 2025.
        QTest::newRow("six digits") << "050325" << QDate(2025, 3, 5);
        QTest::newRow("two-digit year") << "5.3.25" << QDate(2025, 3, 5);
        // Typed dates do not roll over: 31 February is refused and not turned into 3 March, so a
        // slip of the finger cannot choose another day.
        QTest::newRow("no such day") << "31.02.2025" << QDate();
        QTest::newRow("month 13") << "01132025" << QDate();
        // The day must come first; the form used for stored keys is not accepted here.
        QTest::newRow("year first") << "2025-03-05" << QDate();
        QTest::newRow("five digits") << "05325" << QDate();
        QTest::newRow("words") << "danas" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void parseTypedDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        // The namespace is needed: inside the class, the slot of the same name hides the function.
        const auto got = tesmor::parseTypedDate(text);
        QCOMPARE(got.has_value(), expected.isValid());
        if (got)
            QCOMPARE(*got, expected);
    }

    void dateTexts()
    {
        QCOMPARE(yyyyMmDd(d("2025-03-07")), QStringLiteral("2025-03-07"));
        // The year is padded to four digits, which keeps the keys in date order when they are
        // sorted as text.
        QCOMPARE(yyyyMmDd(QDate(999, 1, 2)), QStringLiteral("0999-01-02"));
        QCOMPARE(yyyyMm(at("2025-11-30T23:59:59")), QStringLiteral("2025-11"));
        // The starting time lies before the clock change of that day. The end must still be
        // 23:59:59.999 on the same date, which adding a fixed number of hours would miss.
        const QDateTime eod = endOfDayInclusive(at("2025-03-30T01:15:00"));
        QCOMPARE(eod.date(), d("2025-03-30"));
        QCOMPARE(eod.time(), QTime(23, 59, 59, 999));
        // In winter the zone is one hour ahead of UTC, so 09:05:09 becomes 08:05:09. In summer it
        // is two, and the next check moves 00:30 to 22:30 of the day before.
        QCOMPARE(utcStamp(QDateTime(d("2025-03-07"), QTime(9, 5, 9))), QStringLiteral("2025-03-07T08:05:09Z"));
        QCOMPARE(utcStamp(QDateTime(d("2025-07-01"), QTime(0, 30, 0))), QStringLiteral("2025-06-30T22:30:00Z"));
    }

    // An empty output means that the text could not be read as an amount.
    void normalizeMoney_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A single dot before exactly three digits separates thousands, so "1.234" is 1234.00,
        // while "12.5" in the next row is a decimal.
        QTest::newRow("thousands dot") << QStringLiteral("1.234") << QStringLiteral("1234.00");
        QTest::newRow("one decimal after dot is decimal") << QStringLiteral("12.5") << QStringLiteral("12.50");
        QTest::newRow("two decimals after dot stay") << QStringLiteral("12.50") << QStringLiteral("12.50");
        QTest::newRow("comma decimal") << QStringLiteral("12,5") << QStringLiteral("12.50");
        // When both separators occur, the dots group and the comma starts the decimals.
        QTest::newRow("both separators") << QStringLiteral("1.234,5") << QStringLiteral("1234.50");
        QTest::newRow("both, grouped twice") << QStringLiteral("1.234.567,891") << QStringLiteral("1234567.89");
        // With two dots and only two digits at the end, neither reading fits, so the text is
        // refused.
        QTest::newRow("two dots, two decimals") << QStringLiteral("1.234.56") << QString();
        QTest::newRow("symbols and blanks") << QStringLiteral(" € 1 234,5 ") << QStringLiteral("1234.50");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("-3.00");
        QTest::newRow("letters only") << QStringLiteral("abc") << QString();
        QTest::newRow("lone minus") << QStringLiteral("-") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("inner minus") << QStringLiteral("1-2") << QString();
        // A half is rounded up: 0.125 becomes 0.13. Rounding to even would give 0.12.
        QTest::newRow("rounds") << QStringLiteral("0,125") << QStringLiteral("0.13");
        QTest::newRow("trailing dot") << QStringLiteral("12.") << QStringLiteral("12.00");
    }
    void normalizeMoney()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(normalizeMoneyToStorage(in), out);
    }

    // Unlike normalizeMoneyToStorage(), this reader has no way to report bad input: "1.2.3" gives
    // 0.0, the same as a blank field or a real zero.
    void parseMoneyLoose_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("dot decimal") << QStringLiteral("12.5") << 12.5;
        // The three-digit rule for dots is the same as for stored amounts, so a text means the
        // same amount to both functions.
        QTest::newRow("dot before three digits groups") << QStringLiteral("1.234") << 1234.0;
        QTest::newRow("both separators") << QStringLiteral("1.234,5") << 1234.5;
        QTest::newRow("comma") << QStringLiteral("12,5") << 12.5;
        QTest::newRow("trailing dot") << QStringLiteral("12.") << 12.0;
        QTest::newRow("trailing comma") << QStringLiteral("12,") << 12.0;
        QTest::newRow("lone minus") << QStringLiteral("-") << 0.0;
        QTest::newRow("lone dot") << QStringLiteral(".") << 0.0;
        QTest::newRow("blank") << QStringLiteral("  ") << 0.0;
        QTest::newRow("unreadable") << QStringLiteral("1.2.3") << 0.0;
        QTest::newRow("negative") << QStringLiteral("-7,25") << -7.25;
        QTest::newRow("with symbol") << QStringLiteral("99 €") << 99.0;
    }
    void parseMoneyLoose()
    {
        QFETCH(QString, in);
        QFETCH(double, out);
        // Qualified because the slot itself is called parseMoneyLoose and would be found first.
        QCOMPARE(tesmor::parseMoneyLoose(in), out);
    }

    void formatNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("money");
        // The no-break space keeps the amount and its symbol on one line; a plain space would fail
        // the comparison.
        const QString eur = QStringLiteral("\u00A0\u20AC");
        QTest::newRow("grouped") << 1234.5 << QStringLiteral("1.234,50") + eur;
        QTest::newRow("zero") << 0.0 << QStringLiteral("0,00") + eur;
        QTest::newRow("millions") << 1234567.891 << QStringLiteral("1.234.567,89") + eur;
        // Rounding has to come before grouping. 999.999 becomes 1000.00 and only then needs the
        // thousands dot.
        QTest::newRow("below a thousand") << 999.999 << QStringLiteral("1.000,00") + eur;
        QTest::newRow("negative, hyphen minus") << -1234.5 << QStringLiteral("-1.234,50") + eur;
        // The value rounds to zero, and the minus sign must go with it, or the text would be
        // "-0,00".
        QTest::newRow("tiny negative is zero") << -0.001 << QStringLiteral("0,00") + eur;
        // A value that is not a number is shown as zero, so no "nan" reaches the screen.
        QTest::newRow("not a number") << qQNaN() << QStringLiteral("0,00") + eur;
    }
    void formatNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, money);
        QCOMPARE(formatMoneyHrEur(value), money);
    }
    void formatInt()
    {
        QCOMPARE(formatIntHr(0), QStringLiteral("0"));
        QCOMPARE(formatIntHr(999), QStringLiteral("999"));
        QCOMPARE(formatIntHr(1000), QStringLiteral("1.000"));
        QCOMPARE(formatIntHr(1234567), QStringLiteral("1.234.567"));
        QCOMPARE(formatIntHr(-45678), QStringLiteral("-45.678"));
        // The smallest qint64 has no positive counterpart, so a formatter that simply negates the
        // value would overflow here.
        QCOMPARE(formatIntHr(std::numeric_limits<qint64>::min()), QStringLiteral("-9.223.372.036.854.775.808"));
    }

    void visitorsDelta_data()
    {
        QTest::addColumn<qint64>("jutro");
        QTest::addColumn<int>("part");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("newJutro");
        QTest::addColumn<qint64>("newPoslijepodne");
        QTest::newRow("morning up") << qint64(3) << int(VisitorPart::jutro) << qint64(1) << qint64(4) << qint64(7);
        QTest::newRow("afternoon down") << qint64(3) << int(VisitorPart::poslijepodne) << qint64(-1) << qint64(3) << qint64(6);
        // The count is held between 0 and 999999. One less than 0 stays 0, and 999999 plus 5 in
        // the next row stays 999999.
        QTest::newRow("not below zero") << qint64(0) << int(VisitorPart::jutro) << qint64(-1) << qint64(0) << qint64(7);
        QTest::newRow("not above 999999") << qint64(999999) << int(VisitorPart::jutro) << qint64(5) << qint64(999999) << qint64(7);
    }
    void visitorsDelta()
    {
        QFETCH(qint64, jutro);
        QFETCH(int, part);
        QFETCH(qint64, delta);
        QFETCH(qint64, newJutro);
        QFETCH(qint64, newPoslijepodne);
        // The afternoon always starts at 7, so the last column shows whether the other part was
        // left alone.
        const Visitors v{jutro, 7};
        const Visitors n = v.copyWithDelta(VisitorPart(part), delta);
        QCOMPARE(n.jutro, newJutro);
        QCOMPARE(n.poslijepodne, newPoslijepodne);
        QCOMPARE(v.jutro, jutro); // the original is untouched
    }
};

int main(int argc, char **argv)
{
    // Must come before the application object and any use of local time. tzset() makes the C
    // library read the variable again, so a zone already loaded is replaced.
    qputenv("TZ", "Europe/Zagreb");
    tzset();
    QCoreApplication app(argc, argv);
    TstDailySalesPeriods t;
    // qExec() returns 0 when all tests pass, so its result serves as the exit code.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_daily_sales_periods.moc"

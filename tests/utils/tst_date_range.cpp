/*
 * Checks how a pair of date-times is put in order and limited to the first and last allowed
 * moment, and how dates and ranges are written as Croatian text. The table rows run against one
 * fixed pair of limits, so each wanted value can be read off directly.
 */
#include "utils/date_range.h"

#include <QTest>

using tesmor::DateRange;

namespace {
// Without a time the result is midnight in local time, so the upper limit used below is the start
// of 31 December 2025, not its end.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}
} // namespace

class TstDateRange : public QObject
{
    Q_OBJECT
private slots:
    void normalise_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("wantStart");
        QTest::addColumn<QDateTime>("wantEnd");
        // Bounds of every row: 1 Jan 2020 .. 31 Dec 2025.
        QTest::newRow("inside stays") << at(2024, 3, 1) << at(2024, 3, 31) << at(2024, 3, 1) << at(2024, 3, 31);
        QTest::newRow("start before first") << at(2019, 6, 1) << at(2024, 3, 31) << at(2020, 1, 1) << at(2024, 3, 31);
        QTest::newRow("end after last") << at(2024, 3, 1) << at(2027, 1, 1) << at(2024, 3, 1) << at(2025, 12, 31);
        QTest::newRow("end first is put in order") << at(2024, 3, 31) << at(2024, 3, 1) << at(2024, 3, 1) << at(2024, 3, 31);
        // A range wholly outside the limits is not refused: both ends land on the nearer limit,
        // leaving a range of a single moment.
        QTest::newRow("wholly before first") << at(2018, 1, 1) << at(2019, 1, 1) << at(2020, 1, 1) << at(2020, 1, 1);
        QTest::newRow("wholly after last") << at(2030, 1, 1) << at(2031, 1, 1) << at(2025, 12, 31) << at(2025, 12, 31);
        QTest::newRow("reversed and clamped") << at(2026, 5, 1) << at(2019, 5, 1) << at(2020, 1, 1) << at(2025, 12, 31);
        QTest::newRow("single day") << at(2024, 2, 29) << at(2024, 2, 29) << at(2024, 2, 29) << at(2024, 2, 29);
        QTest::newRow("time of day kept") << at(2024, 3, 1, 9, 30) << at(2024, 3, 2, 17, 5) << at(2024, 3, 1, 9, 30) << at(2024, 3, 2, 17, 5);
        // The dates are equal, so only a comparison that includes the time of day finds 18:00
        // after 08:00 and swaps them.
        QTest::newRow("same day reversed by time") << at(2024, 3, 1, 18) << at(2024, 3, 1, 8) << at(2024, 3, 1, 8) << at(2024, 3, 1, 18);
    }
    void normalise()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, wantStart);
        QFETCH(QDateTime, wantEnd);
        const DateRange got = tesmor::normaliseDateRange({start, end}, at(2020, 1, 1), at(2025, 12, 31));
        QCOMPARE(got.start, wantStart);
        QCOMPARE(got.end, wantEnd);
        QVERIFY(got.start <= got.end);
    }

    void texts()
    {
        QCOMPARE(tesmor::formatDateHr(QDate(2025, 3, 5)), QStringLiteral("05.03.2025"));
        // An invalid date gives an empty text.
        QCOMPARE(tesmor::formatDateHr(QDate()), QString());
        QCOMPARE(tesmor::formatDateRangeHr({at(2024, 12, 30, 23, 59), at(2025, 1, 2)}),
                 QStringLiteral("30.12.2024  \u2192  02.01.2025"));
    }
};

QTEST_GUILESS_MAIN(TstDateRange)
#include "tst_date_range.moc"

// The dashboard's widget-free rules: day-by-day series (across the changes
// to and from summer time), the date and money texts, the status colours and
// the two charts' geometry.
#include "features/dashboard/utils/dashboard_chart_geometry.h"
#include "features/dashboard/utils/dashboard_format.h"

#include <QTest>
#include <ctime>

namespace dc = dashboard_chart;

namespace {

// The total is always mp + vp here, so sale("a", 50, 50) carries 100. A test that needs a total
// out of step with its parts has to build the point by hand, as salesBarsAndTicks does with {"a",
// 150, 80, 100}.
WeekSalesPoint sale(const char *date, double mp, double vp = 0) { return {date, mp, vp, mp + vp}; }

// Reduces a series to its dates, so one comparison checks which days are present, how many there
// are and their order.
QStringList datesOf(const WeekSalesSeries &s)
{
    QStringList out;
    for (const WeekSalesPoint &p : s)
        out << p.date;
    return out;
}

// Builds the expected dates with QDate, which counts calendar days and knows no clock or zone. The
// expectation therefore cannot itself slip by an hour at a summer time change.
QStringList days(const char *from, int n)
{
    QStringList out;
    const QDate d = QDate::fromString(QString::fromUtf8(from), Qt::ISODate);
    for (int i = 0; i < n; ++i)
        out << d.addDays(i).toString(Qt::ISODate);
    return out;
}

} // namespace

// Qt Test runs initTestCase first, then each private slot. A slot whose name has a twin ending in
// _data runs once for each row that twin adds. The checks call plain functions with literal input,
// so no test depends on what another one left behind.
class TstDashboardLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The shop's own zone, with its changes to and from summer time.
        qputenv("TZ", "Europe/Zagreb");
        // Makes the C library read TZ again. It has to happen before texts_data, which already
        // converts times to local time while it builds its rows.
        tzset();
    }

    void seriesAreFilledDayByDay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<WeekSalesSeries>("server");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QList<double>>("mp");

        // Two days with a hole between them. The second has a vp of 5, but the "mp" column expects
        // 20, the mp part alone and not the total of 25.
        const WeekSalesSeries two{sale("2025-03-03", 10), sale("2025-03-05", 20, 5)};
        QTest::newRow("two days of seven") << "2025-03-03" << "2025-03-09" << two << days("2025-03-03", 7)
                                           << QList<double>{10, 0, 20, 0, 0, 0, 0};
        // Days are matched by their exact text: "2025-03-03 00:00:00" is not "2025-03-03", so its
        // 9 is lost and that day shows zero.
        QTest::newRow("a time part matches no day")
            << "2025-03-03" << "2025-03-05" << WeekSalesSeries{sale("2025-03-03 00:00:00", 9), sale("2025-03-04", 4)}
            << days("2025-03-03", 3) << QList<double>{0, 4, 0};
        // The points are neither added up (3) nor is the first one kept (1).
        QTest::newRow("a repeated date takes the later point")
            << "2025-03-03" << "2025-03-04" << WeekSalesSeries{sale("2025-03-04", 1), sale("2025-03-04", 2)}
            << days("2025-03-03", 2) << QList<double>{0, 2};
        // A reversed range of valid dates gives an empty series. This differs from an unreadable
        // date, where the server's list comes back untouched.
        QTest::newRow("from after to") << "2025-03-09" << "2025-03-03" << two << QStringList{} << QList<double>{};
        QTest::newRow("empty from: the server's list") << "" << "2025-03-09" << two
                                                       << QStringList{"2025-03-03", "2025-03-05"}
                                                       << QList<double>{10, 20};
        QTest::newRow("time-part from: the server's list") << "2025-03-03T00:00:00" << "2025-03-09" << two
                                                           << QStringList{"2025-03-03", "2025-03-05"}
                                                           << QList<double>{10, 20};
        // The text has the right shape, but February has no 30th, so there is no day to start from
        // and nothing is filled.
        QTest::newRow("no calendar date") << "2025-02-30" << "2025-03-09" << two
                                          << QStringList{"2025-03-03", "2025-03-05"} << QList<double>{10, 20};
        // 30 March 2025 has 23 hours in this zone. From midnight on 29 March to midnight on 4
        // April is 143 hours, which whole 24-hour steps would count as 5 days instead of 6,
        // dropping 4 April.
        QTest::newRow("spring forward keeps the last day") << "2025-03-29" << "2025-04-04" << WeekSalesSeries{}
                                                           << days("2025-03-29", 7) << QList<double>(7, 0);
        // 26 October 2025 has 25 hours. Stepping 48 hours from midnight on the 25th lands on the
        // 26th at 23:00, so counting in hours would list the 26th twice.
        QTest::newRow("autumn back repeats no day") << "2025-10-25" << "2025-10-31" << WeekSalesSeries{}
                                                    << days("2025-10-25", 7) << QList<double>(7, 0);
        // Both ends belong to the range, so equal ends give one day. The point of 3 March lies
        // outside it and is left out.
        QTest::newRow("one day") << "2025-03-05" << "2025-03-05" << two << QStringList{"2025-03-05"}
                                 << QList<double>{20};
        // This range covers 434 days. Beyond the limit the gaps are not filled and the server's
        // two points are returned as they came.
        QTest::newRow("more than a year stays as sent") << "2024-01-01" << "2025-03-09" << two
                                                        << QStringList{"2025-03-03", "2025-03-05"}
                                                        << QList<double>{10, 20};
    }
    void seriesAreFilledDayByDay()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(WeekSalesSeries, server);
        QFETCH(QStringList, dates);
        QFETCH(QList<double>, mp);
        const WeekSalesSeries filled = dashboard::fillDailySalesSeries(from, server, to);
        // Dates are compared before values, so a shifted or missing day is reported as such and
        // not as a wrong amount.
        QCOMPARE(datesOf(filled), dates);
        QList<double> got;
        for (const WeekSalesPoint &p : filled)
            got << p.mp;
        QCOMPARE(got, mp);
        // A zero day is zero throughout.
        for (const WeekSalesPoint &p : filled)
            if (p.mp == 0)
                QCOMPARE(p, WeekSalesPoint::empty(p.date));
    }

    void visitorsAreFilledTheSameWay()
    {
        // The second point lies after the range and must vanish, while the first must come through
        // whole, with all its counts.
        const VisitorsWeekSeries server{{"2025-03-04", 3, 4, 7}, {"2025-03-20", 1, 1, 2}};
        const VisitorsWeekSeries filled = dashboard::fillDailyVisitorsSeries("2025-03-03", server, "2025-03-05");
        QCOMPARE(filled.size(), 3);
        QCOMPARE(filled[0], VisitorsWeekPoint::empty("2025-03-03"));
        QCOMPARE(filled[1], server[0]);
        QCOMPARE(filled[2], VisitorsWeekPoint::empty("2025-03-05"));
    }

    // The functions are called here, while the rows are built, and texts() only compares two
    // strings. That lets formatters with different signatures share one test body.
    void texts_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        using namespace dashboard;
        // Zagreb is one hour ahead of UTC in winter and two in summer, so the same 09:15Z gives
        // 10:15 here and 11:15 in the next row.
        QTest::newRow("UTC time in local time") << fmtUtcToHr("2025-03-03T09:15:00Z") << "03.03.2025. 10:15";
        QTest::newRow("summer time offset") << fmtUtcToHr("2025-07-01T09:15:00Z") << "01.07.2025. 11:15";
        // 09:15 at +02:00 is 07:15 UTC, which is 08:15 in Zagreb's winter time.
        QTest::newRow("an offset") << fmtUtcToHr("2025-03-03T09:15:00+02:00") << "03.03.2025. 08:15";
        QTest::newRow("no zone keeps its clock") << fmtUtcToHr("2025-03-03 10:15:00") << "03.03.2025. 10:15";
        QTest::newRow("blanks around") << fmtUtcToHr(" 2025-03-03 10:15:00\u00A0") << "03.03.2025. 10:15";
        QTest::newRow("empty") << fmtUtcToHr("") << QString::fromUtf8("—");
        QTest::newRow("blank") << fmtUtcToHr(" \t") << QString::fromUtf8("—");
        QTest::newRow("junk stays trimmed") << fmtUtcToHr("  jučer  ") << QString::fromUtf8("jučer");
        QTest::newRow("iso date") << fmtIsoHr("2025-03-03") << "03.03.2025.";
        // In local time this moment is already 00:30 on 4 March. The date is taken as written,
        // without the conversion fmtUtcToHr makes.
        QTest::newRow("iso date-time shows its own date") << fmtIsoHr("2025-03-03T23:30:00Z") << "03.03.2025.";
        QTest::newRow("iso no date") << fmtIsoHr("03.03.2025") << "03.03.2025";
        QTest::newRow("range") << fmtRangeHr("2025-03-03", "2025-03-09") << QString::fromUtf8("03.03.2025. → 09.03.2025.");
        // A missing start leaves its side empty; it does not become the dash that fmtUtcToHr gives
        // for empty text.
        QTest::newRow("range without start") << fmtRangeHr("", "2025-03-09") << QString::fromUtf8(" → 09.03.2025.");
        // Rounding half to even would give 1.234 here, and for -2.5 below it would give -2, so
        // these two rows pin the rule down on both sides of zero.
        QTest::newRow("money rounds half away") << moneyWhole(1234.5) << QString::fromUtf8("1.235\u00A0€");
        QTest::newRow("money below a half") << moneyWhole(1234.49) << QString::fromUtf8("1.234\u00A0€");
        QTest::newRow("negative money") << moneyWhole(-2.5) << QString::fromUtf8("-3\u00A0€");
        QTest::newRow("money not finite") << moneyWhole(qQNaN()) << QString::fromUtf8("0\u00A0€");
        QTest::newRow("count") << count(1234567) << "1.234.567";
        // The flag is false here and true in the rows below. The text follows the time alone; the
        // flag matters to syncDot.
        QTest::newRow("sync with time") << syncText({QStringLiteral("2025-03-03 10:15:00"), false})
                                        << "Sinkronizirano: 03.03.2025. 10:15";
        QTest::newRow("sync blank") << syncText({QStringLiteral("  "), true}) << QString::fromUtf8("Sinkronizirano: —");
        QTest::newRow("sync none") << syncText({std::nullopt, true}) << QString::fromUtf8("Sinkronizirano: —");
        QTest::newRow("sync junk") << syncText({QStringLiteral(" nikad "), true}) << "Sinkronizirano: nikad";
        QTest::newRow("badge") << badgeLetter("kabel") << "K";
        QTest::newRow("badge of č") << badgeLetter("čahura") << QString::fromUtf8("Č");
        QTest::newRow("badge empty") << badgeLetter("") << "A";
        QTest::newRow("weekday") << dc::weekdayLabel("2025-03-06") << QString::fromUtf8("Čet");
        QTest::newRow("weekday no date") << dc::weekdayLabel("x") << "x";
        QTest::newRow("day label") << dc::dayMonthLabel("2025-03-01") << "01.03.";
        QTest::newRow("day label no date") << dc::dayMonthLabel("2025-13-01") << "2025-13-01";
    }
    void texts()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    void syncDotAndSuggestionColour()
    {
        using dashboard::SyncDot;
        // Only wcSync is filled in, since the dot is tested against nothing else. The result is
        // wrapped in an optional because syncDot also accepts "no overview yet".
        auto overview = [](std::optional<QString> last, bool ok) {
            DashboardOverview o;
            o.wcSync = {std::move(last), ok};
            return std::optional<DashboardOverview>(o);
        };
        QCOMPARE(dashboard::syncDot(std::nullopt), SyncDot::grey);
        // A good sync is teal even when no time came with it. The time only decides between amber
        // and grey once the flag is false, and a blank time counts as none.
        QCOMPARE(dashboard::syncDot(overview(QString(), true)), SyncDot::teal);
        QCOMPARE(dashboard::syncDot(overview(QStringLiteral("2025-03-03 10:15:00"), false)), SyncDot::amber);
        QCOMPARE(dashboard::syncDot(overview(QStringLiteral(" "), false)), SyncDot::grey);
        QCOMPARE(dashboard::syncDot(overview(std::nullopt, false)), SyncDot::grey);

        QVERIFY(dashboard::isClassA(QStringLiteral("A")));
        QVERIFY(dashboard::isClassA(QStringLiteral("a")));
        // Case is ignored but blanks are not trimmed, unlike in the date texts.
        QVERIFY(!dashboard::isClassA(QStringLiteral(" A")));
        QVERIFY(!dashboard::isClassA(QStringLiteral("B")));
        QVERIFY(!dashboard::isClassA(std::nullopt));
    }

    // Each pair tests the last width of one layout and the first of the next, so a comparison
    // changed from "at least" to "more than" fails here.
    void layoutBreaks()
    {
        QCOMPARE(dashboard::responsiveColumns(979), 1);
        QCOMPARE(dashboard::responsiveColumns(980), 2);
        QCOMPARE(dashboard::wrapGridColumns(819), 1);
        QCOMPARE(dashboard::wrapGridColumns(820), 2);
        QCOMPARE(dashboard::wrapGridColumns(1199), 2);
        QCOMPARE(dashboard::wrapGridColumns(1200), 4);
    }

    void salesGeometry()
    {
        const QSizeF size(600, 220);
        const QRectF plot = dc::salesPlotRect(size);
        // The margins are 66 left, 12 top, 12 right and 34 bottom: 600 − 66 − 12 = 522 and 220 −
        // 12 − 34 = 174.
        QCOMPARE(plot, QRectF(66, 12, 522, 174));
        // The margins alone exceed this size (50 − 78 = −28), so width and height are held at 1
        // and later divisions never meet zero or a negative size.
        QCOMPARE(dc::salesPlotRect(QSizeF(50, 30)), QRectF(66, 12, 1, 1));

        const dc::Slots seven = dc::salesSlots(plot, 7);
        QCOMPARE(seven.barWidth, 44.0); // 0.62 × 74.57 capped
        // A slot is 522 / 7 = 74.571 wide and its centre lies half a slot in: 66 + 37.2857. The
        // literal is rounded, hence the tolerance.
        QVERIFY(qAbs(seven.centre(0) - 103.2857) < 1e-3);
        const dc::Slots one = dc::salesSlots(QRectF(66, 12, 71, 100), 1);
        QCOMPARE(one.barWidth, 44.0);
        QCOMPARE(one.centre(0), 66 + 35.5);
        // Slots of 20 would give bars of 12.4, so the lower limit of 18 applies.
        QCOMPARE(dc::salesSlots(QRectF(0, 0, 140, 10), 7).barWidth, 18.0);

        QCOMPARE(dc::salesTooltipLeft(0, 7, size), 8.0);
        QCOMPARE(dc::salesTooltipLeft(6, 7, size), 382.0);
        // Low in the plot the card goes above the pointer, its top 114 higher; at 100 it goes
        // below, its top 8 lower.
        QCOMPARE(dc::salesTooltipTop(plot, 150, size), 36.0);
        QCOMPARE(dc::salesTooltipTop(plot, 100, size), 108.0);
        // Too small for the card: the lower bound wins.
        QCOMPARE(dc::salesTooltipLeft(0, 1, QSizeF(200, 100)), 8.0);
        QCOMPARE(dc::salesTooltipTop(dc::salesPlotRect(QSizeF(200, 100)), 20, QSizeF(200, 100)), 8.0);
    }

    void salesBarsAndTicks()
    {
        const QRectF plot(66, 12, 522, 174);
        const dc::Slots s = dc::salesSlots(plot, 3);
        const dc::DayBars mpOnly = dc::salesDayBars(sale("a", 50), plot, s, 0, 100, 1);
        QVERIFY(mpOnly.mp && !mpOnly.vp);
        QCOMPARE(mpOnly.mpTopRadius, 7.0);
        QCOMPARE(mpOnly.mpBottomRadius, 7.0);
        // 50 of a maximum of 100 is half of the 174 high plot, so the bar starts 87 below the
        // plot's top.
        QCOMPARE(mpOnly.mp->top(), 12 + 87.0);
        const dc::DayBars vpOnly = dc::salesDayBars(sale("a", 0, 50), plot, s, 0, 100, 1);
        QVERIFY(!vpOnly.mp && vpOnly.vp);
        QCOMPARE(vpOnly.vpTopRadius, 7.0);
        // Without mp the vp bar stands on the floor, yet it keeps the small lower radius. An mp
        // bar alone is rounded by 7 at both ends.
        QCOMPARE(vpOnly.vpBottomRadius, 2.0);
        QCOMPARE(vpOnly.vp->bottom(), plot.bottom());
        const dc::DayBars both = dc::salesDayBars(sale("a", 50, 50), plot, s, 0, 100, 1);
        QCOMPARE(both.mpTopRadius, 2.0);
        QCOMPARE(both.vpBottomRadius, 2.0);
        QCOMPARE(both.vp->top(), plot.top());
        // The two parts share an edge, with no gap or overlap, and together fill the plot.
        QCOMPARE(both.vp->bottom(), both.mp->top());
        // Growing: half height half way; nothing at the start; above the
        // maximum held at the top; negative drawn as nothing.
        QCOMPARE(dc::salesDayBars(sale("a", 100), plot, s, 0, 100, 0.5).mp->height(), 87.0);
        QVERIFY(!dc::salesDayBars(sale("a", 100), plot, s, 0, 100, 0).mp);
        // Built by hand because sale() would set the total to 230.
        QCOMPARE(dc::salesDayBars({"a", 150, 80, 100}, plot, s, 0, 100, 1).stack.top(), plot.top());
        QVERIFY(!dc::salesDayBars(sale("a", -5), plot, s, 0, 100, 1).mp);

        QCOMPARE(dc::salesTick(1'500'000), QStringLiteral("1,5 mil."));
        QCOMPARE(dc::salesTick(6'172.8), QStringLiteral("6,2 tis."));
        QCOMPARE(dc::salesTick(1'000), QStringLiteral("1 tis."));
        QCOMPARE(dc::salesTick(425), QStringLiteral("425"));
        QCOMPARE(dc::salesTick(0.5), QStringLiteral("1"));
        const WeekSalesSeries zeros{sale("a", 0), sale("b", 0)};
        // The maximum never falls below 1, so scaling by it is possible for all-zero and empty
        // series.
        QCOMPARE(dc::salesMax(zeros), 1.0);
        QCOMPARE(dc::salesTick(dc::salesMax(zeros) / 2), QStringLiteral("1"));
        QCOMPARE(dc::salesMax({}), 1.0);
    }

    void salesHitTest()
    {
        const QSizeF size(600, 220);
        const WeekSalesSeries pts{sale("a", 100), sale("b", 0), sale("c", 50, 50)};
        const dc::Slots s = dc::salesSlots(dc::salesPlotRect(size), 3);
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(0), 150)), std::optional<int>(0));
        // The plot's top edge at 12 counts as inside, whereas the bottom edge at 186, tested
        // below, does not.
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(0), 12)), std::optional<int>(0)); // the full height
        // The bar reaches 22 to each side of its centre, so 30 is still in the slot but beside the
        // bar.
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(0) + 30, 150)), std::nullopt);   // the gap
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(1), 185)), std::nullopt);        // a zero stack
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(2), 150)), std::optional<int>(2));
        QCOMPARE(dc::salesHit(pts, size, QPointF(s.centre(0), 186)), std::nullopt);        // the bottom edge
        QCOMPARE(dc::salesHit({}, size, QPointF(100, 100)), std::nullopt);
        // Above a lower bar.
        const WeekSalesSeries low{sale("a", 100), sale("b", 10)};
        const dc::Slots s2 = dc::salesSlots(dc::salesPlotRect(size), 2);
        // 10 of 100 is 17.4 pixels, so this stack begins at about 168.6 and a pointer at 100 is
        // over empty plot.
        QCOMPARE(dc::salesHit(low, size, QPointF(s2.centre(1), 100)), std::nullopt);
    }

    void visitorsGeometry()
    {
        const QSizeF size(600, 180);
        const QRectF plot = dc::visitorsPlotRect(size);
        QCOMPARE(plot, QRectF(54, 12, 534, 138));
        // Days sit on the plot's edges, unlike the bars' slot centres: the first at 54, the last
        // at 54 + 534. A single day stays at the left, where dividing by n − 1 would divide by
        // zero.
        QCOMPARE(dc::visitorsX(plot, 0, 7), 54.0);
        QCOMPARE(dc::visitorsX(plot, 6, 7), 588.0);
        QCOMPARE(dc::visitorsX(plot, 0, 1), 54.0);
        QCOMPARE(dc::visitorsTick(0), QStringLiteral("0"));
        QCOMPARE(dc::visitorsTick(620), QStringLiteral("620"));
        QCOMPARE(dc::visitorsTick(1240), QStringLiteral("1,2 tis."));
        QCOMPARE(dc::visitorsTick(1200), QStringLiteral("1,2 tis."));
        QCOMPARE(dc::visitorsTick(2400), QStringLiteral("2,4 tis."));
        // The scale takes the sent total of 9, not the sum of the shifts, 7.
        QCOMPARE(dc::visitorsMax({{"a", 3, 4, 9}}), 9.0);
        QCOMPARE(dc::visitorsMax({{"a", 0, 0, 0}}), 1.0);

        // Halfway between two days the selection changes.
        QCOMPARE(dc::visitorsNearest(QPointF(54 + 534 * 0.49, 50), plot, 2), 0);
        QCOMPARE(dc::visitorsNearest(QPointF(54 + 534 * 0.5, 50), plot, 2), 1);
        QCOMPARE(dc::visitorsNearest(QPointF(500, 50), plot, 1), 0);
        // A pointer outside the plot selects the nearest end, never an index below zero.
        QCOMPARE(dc::visitorsNearest(QPointF(-50, 50), plot, 7), 0);

        QCOMPARE(dc::visitorsTooltipLeft(0, 7, size), 8.0);
        QCOMPARE(dc::visitorsTooltipLeft(6, 7, size), 372.0);
        // In the middle the card is centred on its day: 54 + 267 = 321, less half its width of
        // 110.
        QCOMPARE(dc::visitorsTooltipLeft(3, 7, size), 54 + 267.0 - 110);
        QCOMPARE(dc::visitorsTooltipTop(plot, 120, size), 12.0);  // above the pointer past 55 %
        QCOMPARE(dc::visitorsTooltipTop(plot, 50, size), 60.0);
        QCOMPARE(dc::visitorsTooltipTop(plot, 70, size), 74.0);   // held above the bottom
        QCOMPARE(dc::visitorsTooltipTop(plot, 90, size), 8.0);    // and below the top
    }

    void linesAreTrimmedByLength()
    {
        const QRectF plot(0, 0, 100, 100);
        QPainterPath line;
        line.moveTo(0, 100);
        line.lineTo(30, 60); // 50 long
        line.lineTo(80, 60); // 50 long
        QCOMPARE(dc::trimPath(line, 1), line);
        QVERIFY(dc::trimPath(line, 0).isEmpty());
        const QPainterPath half = dc::trimPath(line, 0.5);
        QCOMPARE(half.currentPosition(), QPointF(30, 60));
        // 75 of the 100 long: the whole first piece of 50, then 25 along the second, so x = 30 +
        // 25.
        QCOMPARE(dc::trimPath(line, 0.75).currentPosition(), QPointF(55, 60));
        const QPainterPath area = dc::areaUnder(line, plot, 0.75);
        // The area follows the trimmed line and closes down to the plot's bottom, so it is 55 wide
        // and reaches from 60 to 100.
        QCOMPARE(area.boundingRect(), QRectF(0, 60, 55, 40));
        QVERIFY(dc::areaUnder(line, plot, 0).isEmpty());
        QVERIFY(dc::trimPath(QPainterPath(), 0.5).isEmpty());

        // A series' path holds its values within 0..max; one day is a point.
        const VisitorsWeekSeries pts{{"a", 10, -3, 7}, {"b", 40, 5, 45}};
        // With a maximum of 20, the 40 is held at the top (y = 0), and the afternoon's −3 below is
        // held at the floor (y = 100).
        const QPainterPath am = dc::visitorsPath(pts, dc::Shift::morning, plot, 20);
        QCOMPARE(am.elementCount(), 2);
        QCOMPARE(QPointF(am.elementAt(1)), QPointF(100, 0));
        const QPainterPath pm = dc::visitorsPath(pts, dc::Shift::afternoon, plot, 20);
        QCOMPARE(QPointF(pm.elementAt(0)), QPointF(0, 100));
        const QPainterPath single = dc::visitorsPath({{"a", 5, 5, 10}}, dc::Shift::morning, plot, 10);
        QCOMPARE(single.elementCount(), 1);
        // One day yields a single point, so even fully grown its area has no width.
        QCOMPARE(dc::areaUnder(single, plot, 1).boundingRect().width(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TstDashboardLogic)
#include "tst_dashboard_logic.moc"

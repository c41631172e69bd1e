// The daily takings workbook: its cell rules as tables, and whole imports
// sent to the in-process server, with the bodies in the order they went.
#include "core/daily_sales/daily_sales_api.h"
#include "features/settings/vm/daily_sales_tools_vm.h"
#include "features/settings/vm/daily_sales_workbook.h"
#include "support/test_env.h"
#include "support/xlsx_fixtures.h"
#include "utils/xlsx_reader.h"

#include <QSignalSpy>
#include <QTest>

using tesmor::XlsxCell;
using tesmor::XlsxCellKind;

namespace {

// A fixed noon in UTC stands in for the current time, and kNowText is the same instant as the
// import writes it, so a saved-at value that falls back to the clock can be compared exactly.
const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
const QString kNowText = QStringLiteral("2024-06-01T12:00:00Z");

// The cell is text even when its content looks like a number or a date, which sends it through the
// parsing rules rather than the numeric path.
XlsxCell textCell(const QString &t) { return XlsxCell::ofText(t); }

QVariantList row(std::initializer_list<QVariant> cells) { return QVariantList(cells); }

// One run of the tools' import over a workbook, with canned answers.
struct ImportRun
{
    // Texts are kept in the order they were raised, without their kind, so tests can tell which
    // notice came first but not how it was styled.
    QStringList notices;
    // Stays unset when the import is refused before sending, which differs from a summary whose
    // counts are zero.
    std::optional<QString> result;
};

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with its _data twin by name, once per
// table row. The cell tables call the daily_workbook functions directly. The import tests build a
// workbook in memory, pass it through runImport to a local server, then check both the requests
// the server recorded and the notices the user would see.
class TstDailySalesWorkbook : public QObject
{
    Q_OBJECT

    ImportRun runImport(TestServer &server, const QByteArray &bytes, const QString &name = QStringLiteral("d.xlsx"))
    {
        // The locals are destroyed in reverse order, so the view model goes before the API and
        // client it works through, and run outlives the notify callback that holds a reference to
        // it.
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        ImportRun run;
        DailyToolsUi ui;
        // Replaces the file dialog with a coroutine that yields the given name and bytes without
        // waiting for anyone. Both are captured by value, so the callback does not depend on the
        // caller's arguments.
        ui.pickWorkbook = [bytes, name]() -> QCoro::Task<std::optional<QPair<QString, QByteArray>>> {
            co_return QPair<QString, QByteArray>{name, bytes};
        };
        ui.notify = [&run](const QString &text, ToolNotice) { run.notices << text; };
        DailySalesToolsVM vm(api, {}, ui);
        // Must be set before the import starts, otherwise rows without a readable saved_at would
        // carry the real time and no longer match kNowText.
        vm.setClock([] { return kNow; });
        await(vm.importFromXlsx());
        run.result = vm.importResult();
        // QVERIFY returns without a value on failure, which would not compile in a function
        // returning ImportRun, so it sits in a void lambda. A failure is still recorded, but
        // runImport carries on and returns its result.
        [&] { QVERIFY(!vm.importing()); }();
        return run;
    }

private slots:
    void headerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("norm");
        QTest::newRow("blank") << " Sale Date " << "sale_date";
        QTest::newRow("dash") << "manual-sales" << "manual_sales";
        QTest::newRow("upper") << "MANUAL_SALES" << "manual_sales";
        // A mixed run of spaces, dashes and underscores collapses into one underscore.
        QTest::newRow("runs") << "web  -_ mp" << "web_mp";
        // No separator is ever guessed, so this spelling stays different from sale_date.
        QTest::newRow("glued") << "saledate" << "saledate";
    }
    void headerNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, norm);
        QCOMPARE(daily_workbook::normHeader(name), norm);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("count");
        // When both separators occur, the last one is the decimal mark and the other is grouping:
        // here the point is dropped and the comma gives 1234.56, which rounds to 1235. The next
        // row is the mirror case.
        QTest::newRow("euro grouping comma") << QString::fromUtf8("1.234,56 €") << 1234.56 << qint64(1235);
        QTest::newRow("grouping point") << "1,234.56" << 1234.56 << qint64(1235);
        QTest::newRow("comma only") << "12,5" << 12.5 << qint64(13);
        // A lone point is a decimal mark even with three digits after it, so this is a little over
        // one and not 1234.
        QTest::newRow("point only") << "1.234" << 1.234 << qint64(1);
        QTest::newRow("letters") << "abc" << 0.0 << qint64(0);
        QTest::newRow("NaN") << "NaN" << 0.0 << qint64(0);
        QTest::newRow("Infinity") << "Infinity" << 0.0 << qint64(0);
        // The amount survives as a double, but it exceeds the range of qint64, so the count
        // becomes 0 instead of an undefined conversion.
        QTest::newRow("beyond integers") << "1e30" << 1e30 << qint64(0);
        // Halves round away from zero on both sides: 12.5 gives 13 and -2.5 gives -3.
        QTest::newRow("negative half") << "-2,5" << -2.5 << qint64(-3);
        QTest::newRow("no-break space") << QString::fromUtf8("1\u00a0000") << 1000.0 << qint64(1000);
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(qint64, count);
        // QCOMPARE allows doubles a small relative tolerance, which shrinks to nothing at zero, so
        // the rows expecting 0.0 need an exact zero.
        QCOMPARE(daily_workbook::cellToDouble(textCell(text)), amount);
        QCOMPARE(daily_workbook::cellToInt(textCell(text)), count);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date"); // empty: the row is skipped
        QTest::newRow("iso") << "2024-01-05" << "2024-01-05";
        QTest::newRow("iso with time") << "2024-01-05 08:30" << "2024-01-05";
        QTest::newRow("dotted day first") << "5.1.2024." << "2024-01-05";
        QTest::newRow("slashes day first") << "31/12/2023" << "2023-12-31";
        // The first part is read as the day without trying the other order, so 31 lands in the
        // month and the date is refused rather than swapped.
        QTest::newRow("month first is no day") << "12/31/2023" << "";
        QTest::newRow("31 February") << "31.02.2024" << "";
        QTest::newRow("month 13") << "2024-13-45" << "";
        QTest::newRow("letters") << "a.b.2024" << "";
        // Eight digits in a text cell are a year, month and day, not a spreadsheet serial number.
        QTest::newRow("compact keeps its day") << "20240105" << "2024-01-05";
        // In UTC this instant falls on 4 January at 22:30. The day as written wins, so takings do
        // not move to the previous day.
        QTest::newRow("iso with zone keeps its day") << "2024-01-05T00:30:00+02:00" << "2024-01-05";
        QTest::newRow("word") << "sutra" << "";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        const auto got = daily_workbook::cellToDateIso(textCell(text));
        QCOMPARE(got.value_or(QString()), date);
    }

    void serialsAndInstants()
    {
        // Numeric cells count days in the spreadsheet's 1900 date system, where 45292 is 1 January
        // 2024.
        QCOMPARE(daily_workbook::cellToDateIso(XlsxCell::ofInteger(45292)).value_or(QString()), QStringLiteral("2024-01-01"));
        const auto now = [] { return kNow; };
        // The fraction is the time of day, taken as UTC: 0.75 of 24 hours is 18:00.
        QCOMPARE(daily_workbook::cellToUtcDateTimeIso(XlsxCell::ofReal(45292.75), now).value_or(QString()),
                 QStringLiteral("2024-01-01T18:00:00Z"));
        // Text without a zone is taken as UTC, an offset is converted (10:00 at +02:00 becomes
        // 08:00Z), a bare date means midnight, and unreadable text falls back to the clock.
        const QList<QPair<QString, QString>> texts = {
            {"2024-01-05 10:00", "2024-01-05T10:00:00Z"},
            {"2024-01-05T10:00:00+02:00", "2024-01-05T08:00:00Z"},
            {"2024-01-05", "2024-01-05T00:00:00Z"},
            {"nije datum", kNowText},
        };
        for (const auto &[in, out] : texts)
            QCOMPARE(daily_workbook::cellToUtcDateTimeIso(textCell(in), now).value_or(QString()), out);
        // An empty cell yields no value at all, unlike unreadable text, which yields the current
        // time.
        QVERIFY(!daily_workbook::cellToUtcDateTimeIso(XlsxCell(), now));
    }

    // Several rows of a day summed, visitors looked up, formula cells (the
    // header too) by their cached values, the rightmost of two equal headers.
    void importSendsRecordsThenVisitors()
    {
        TestServer server;
        server.post("/public/daily_sales_upsert.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/daily_sales_visitors.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        // The sheet name and headers are deliberately loose spellings: "Manual Sales", "date" and
        // "popodne" must still be recognised. The 99.0 row has an unreadable date and must vanish,
        // and 6 January comes from a real date cell.
        const QByteArray book = fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("Manual Sales"),
             {row({"Sale Date", "rosvika_mp", "web_mp", "web_mp",
                   QVariant::fromValue(fixtures::Formula{"=\"melvira_vp\"", 0, "melvira_vp"}), "saved_at"}),
              row({"2024-01-05", 10.0, 1.0, 2.0, QVariant::fromValue(fixtures::Formula{"=2+3", 5}), "2024-01-05 10:00"}),
              row({"5.1.2024", "1.234,50", 7.0, 3.0, 0.0, QVariant()}),
              row({"12/31/2023", 99.0}),
              row({QDate(2024, 1, 6), 4.0})}},
            {QStringLiteral("visitors"),
             {row({"date", "jutro", "popodne"}), row({"2024-01-05", 2.5, -2.5}), row({"2024-01-07", 1, 2}),
              row({"2024-01-05", 3, 4})}},
        });
        const ImportRun run = runImport(server, book);

        const auto requests = server.requests();
        // Two sales days and two visitor days make four requests: the two rows of 5 January merge
        // into one, and the row with the unreadable date sends nothing.
        QCOMPARE(int(requests.size()), 4);
        QCOMPARE(requests[0].path, std::string("/public/daily_sales_upsert.php"));
        const Json first = Json::parse(requests[0].body);
        QCOMPARE(first["date"], "2024-01-05");
        QCOMPARE(first["shift"], "prva");
        // 10.0 from the first row plus "1.234,50" from the second, even though one cell is a
        // number and the other text.
        QCOMPARE(first["rosvika"]["maloprodaja"].get<double>(), 1244.5);
        QCOMPARE(first["web"]["maloprodaja"].get<double>(), 5.0); // the right-hand web_mp
        QCOMPARE(first["melvira"]["veleprodaja"].get<double>(), 5.0);
        QCOMPARE(first["visitors"]["jutro"], 3); // the later visitors row of the day
        QCOMPARE(first["visitors"]["poslijepodne"], 4);
        QCOMPARE(first["saved_at_utc"], kNowText.toStdString()); // the second row had none
        // A day without a visitors row is sent without counts: the server
        // keeps the ones it has.
        const Json second = Json::parse(requests[1].body);
        QCOMPARE(second["date"], "2024-01-06");
        QVERIFY2(!second.contains("visitors"), requests[1].body.c_str());
        // Columns the row leaves blank are sent as zero, whereas missing visitors are left out
        // altogether.
        QCOMPARE(second["web"]["maloprodaja"].get<double>(), 0.0);
        QCOMPARE(requests[2].path, std::string("/public/daily_sales_visitors.php"));
        // Visitor rows of the same day replace each other instead of adding up, so jutro is 3 and
        // not 5.5. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        QCOMPARE(Json::parse(requests[2].body), (Json{{"date", "2024-01-05"}, {"jutro", 3}, {"poslijepodne", 4}}));
        // A day with visitors but no takings gets no upsert, yet its counts still go out.
        QCOMPARE(Json::parse(requests[3].body)["date"], "2024-01-07");

        // The counts are of days sent, not of sheet rows: three readable sales rows give two
        // saved.
        const QString summary = QString::fromUtf8("promet (manual_sales): spremljeno 2, neuspjelo 0; posjetitelji (visitors): spremljeno 2, neuspjelo 0");
        QCOMPARE(run.result.value_or(QString()), summary);
        QCOMPARE(run.notices, QStringList{QStringLiteral("Import zavrsen: ") + summary});
    }

    void failedSendsAreCountedAndTheFirstNamed()
    {
        TestServer server;
        int upserts = 0;
        server.post("/public/daily_sales_upsert.php", [&upserts](const httplib::Request &, httplib::Response &res) {
            ++upserts;
            // Only the first day is refused, which shows that the import goes on to the next day
            // after a failure.
            if (upserts == 1)
                TestServer::json(res, Json{{"ok", false}, {"error", "Dan je zaključan"}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/daily_sales_visitors.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "Druga"}});
        });
        const QByteArray book = fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"), {row({"sale_date", "web_vp"}), row({"2024-01-05", 1}), row({"2024-01-06", 2})}},
            {QStringLiteral("visitors"), {row({"sale_date", "jutro", "poslijepodne"}), row({"2024-01-05", 1, 1})}},
        });
        const ImportRun run = runImport(server, book);
        const QString summary = QString::fromUtf8("promet (manual_sales): spremljeno 1, neuspjelo 1; posjetitelji (visitors): spremljeno 0, neuspjelo 1");
        QCOMPARE(run.result.value_or(QString()), summary);
        // Only the first error is spelled out, so "Druga" from the visitors request shows up in
        // the count alone.
        QCOMPARE(run.notices, (QStringList{QStringLiteral("Import djelomicno zavrsen: ") + summary,
                                           QStringLiteral("Prva greska: Dan je zaključan")}));
        QCOMPARE(int(server.requestCount()), 3);
    }

    void refusedWorkbooksSendNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no date column") << fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"), {row({"datum", "web_mp"}), row({"2024-01-05", 1})}}})
                                        << "Import nije uspio: Sheet \"manual_sales\" mora imati barem kolonu sale_date.";
        // The sales sheet here is valid, yet nothing may be sent: both sheets have to be checked
        // before the first request, or a refused workbook would be half imported.
        QTest::newRow("visitors without afternoon") << fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"), {row({"sale_date", "web_mp"}), row({"2024-01-05", 1})}},
            {QStringLiteral("visitors"), {row({"sale_date", "jutro"}), row({"2024-01-05", 1})}}})
                                                    << "Import nije uspio: Sheet \"visitors\" mora imati kolone sale_date, jutro i poslijepodne.";
        QTest::newRow("empty workbook") << fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("List1"), {row({"x"})}}})
                                        << "Import nije uspio: Nema valjanih redova. Provjeri sheetove \"manual_sales\" i \"visitors\".";
        // The headers pass, but every row is dropped for its date, which ends in the same notice
        // as having neither sheet.
        QTest::newRow("only unreadable dates") << fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"), {row({"sale_date"}), row({"31.02.2024"})}}})
                                               << "Import nije uspio: Nema valjanih redova. Provjeri sheetove \"manual_sales\" i \"visitors\".";
    }
    void refusedWorkbooksSendNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        TestServer server;
        const ImportRun run = runImport(server, bytes);
        QCOMPARE(run.notices, QStringList{notice});
        QVERIFY(!run.result);
        QCOMPARE(int(server.requestCount()), 0);
    }

    void legacyOrBrokenBytesFail()
    {
        TestServer server;
        const QByteArray legacy = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(512, '\0');
        const ImportRun run = runImport(server, legacy, QStringLiteral("stari.xls"));
        // Checked first because the next line indexes the list, and a failed QCOMPARE leaves the
        // test. Only the prefix is compared there, so the reader's own wording may change.
        QCOMPARE(run.notices.size(), 1);
        QVERIFY2(run.notices[0].startsWith(QStringLiteral("Import nije uspio: ")), qPrintable(run.notices[0]));
        QCOMPARE(int(server.requestCount()), 0);
    }

    void onlyVisitorsSheet()
    {
        TestServer server;
        server.post("/public/daily_sales_visitors.php", [](const httplib::Request &, httplib::Response &res) {
            // A numeric 1 counts as success just like true.
            TestServer::json(res, Json{{"ok", 1}});
        });
        const ImportRun run = runImport(server, fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("visitors"), {row({"sale_date", "jutro", "poslijepodne"}), row({"2024-01-05", 1, 1})}}}));
        // A missing sales sheet is no error as long as visitors has usable rows; it simply reports
        // zeros.
        QCOMPARE(run.result.value_or(QString()), QString::fromUtf8("promet (manual_sales): spremljeno 0, neuspjelo 0; posjetitelji (visitors): spremljeno 1, neuspjelo 0"));
    }
};

// Provides an application object without a GUI, enough for the event handling the import needs.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstDailySalesWorkbook)
#include "tst_daily_sales_workbook.moc"

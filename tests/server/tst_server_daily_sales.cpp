// The stand-in server's daily-sales endpoints as the view model uses them:
// the seeded year, saving a day, the change it announces, validation and the
// administrator-only wipe.
#include "core/daily_sales/daily_sales_api.h"
#include "utils/hr_format.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/settings/vm/daily_sales_tools_vm.h"
#include "core/realtime/cdc_realtime_client.h"
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/test_env.h"
#include "support/xlsx_fixtures.h"

#include <QSignalSpy>
#include <QTest>

using tesmor::yyyyMmDd;

// One server and its database serve all the slots below, so rows written by one test are there for
// the next. Qt Test runs the slots in the order they are declared, and that order matters: the
// wipe stands last because it empties the tables, and the first test needs the seeded year still
// in place.
class TstServerDailySales : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    QString base() const { return m_server.base(); }
    // The user name picks the rights a test runs with. The login is awaited before the client is
    // handed out, because the endpoints answer according to who is signed in.
    std::unique_ptr<ApiClient> signedIn(TestEnv &env, const char *user)
    {
        auto client = env.client(base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", user}, {"password", "demo-pass"}}));
        return client;
    }

private slots:
    // A failed check here makes Qt Test skip the test slots, so none of them runs against a server
    // that did not start.
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void viewModelOverTheStandInServer()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DailySalesApi api(*client);
        DailySalesVM vm(api);
        vm.setSaveIdleDelay(std::chrono::milliseconds(100));
        await(vm.init());
        QVERIFY2(!vm.error(), qPrintable(vm.error().value_or(QString())));
        // About a year of days without Sundays, minus the few left to the system totals.
        QVERIFY2(vm.records().size() > 250 && vm.records().size() < 320, qPrintable(QString::number(vm.records().size())));
        // The days left without a typed record still have a system total, so this map must hold
        // more days than the records do.
        QVERIFY(vm.qmrByDate().size() > vm.records().size());
        QVERIFY(!vm.wholesaleByDate().isEmpty());
        QCOMPARE(vm.recipients().size(), 2);
        QVERIFY(vm.availableMonths().size() >= 12);
        vm.setReportPeriod(ReportPeriod::twelveMonths);
        QVERIFY(vm.periodStats().total > 0);
        QVERIFY(vm.periodStats().comparison && vm.periodStats().comparison->segments.size() == 12);

        // The connection has to be up before the save, or the server's announcement of it could go
        // out with nobody listening.
        QTRY_VERIFY_WITH_TIMEOUT(vm._realtime()->isConnected(), 10000);
        QSignalSpy reloads(&vm, &DailySalesVM::realtimeReloadFinished);
        // The amount is typed with a decimal comma. The server must give it back as the number
        // 321.5, and after the reload the form shows it with two decimals, as 321.50.
        vm.onCommitValue(Employee::web, SalesType::maloprodaja, QStringLiteral("321,5"));
        await(vm.saveCurrent());
        QCOMPARE(vm.saveState(), SaveState::idle);
        QVERIFY(!vm.error());
        // Read back through the API and not from the form, so the check is on what the server
        // stored. A day has a single record, hence exactly one row.
        const auto day = await(api.getDailySalesDay(vm.dateKey()));
        QCOMPARE(day.size(), 1);
        QCOMPARE(day.first().web.mp, 321.5);
        // The server announces the save; the view model reloads the day from it.
        QVERIFY(reloads.wait(5000));
        QCOMPARE(vm.form().get(Employee::web, SalesType::maloprodaja), QStringLiteral("321.50"));

        // Another user's save of another day marks the reports stale.
        TestEnv other;
        auto otherClient = signedIn(other, "korisnik");
        DailySalesApi otherApi(*otherClient);
        DailySalesRecord r;
        // Three days back is not the day open on the form, so this save tests the stale mark and
        // not the reload checked above.
        r.date = yyyyMmDd(QDate::currentDate().addDays(-3));
        r.rosvika = {10, 1};
        await(otherApi.upsertDailySales(r));
        QTRY_VERIFY_WITH_TIMEOUT(vm._stale(), 5000);
        vm.dispose();
    }

    // The day's report as the entry tab sends it: the workbook is built and
    // uploaded without the login cookie, and the server takes it.
    void reportSendReachesTheServer()
    {
        TestEnv env;
        auto client = signedIn(env, "korisnik");
        DailySalesApi api(*client);
        DailySalesVM vm(api);
        await(vm.init());
        QCOMPARE(vm.recipients().size(), 2);
        QVERIFY(await(vm.sendEmailReport()));
        QVERIFY2(!vm.error(), qPrintable(vm.error().value_or(QString())));
        DemoDb db(m_server.dbPath().toStdString());
        const std::string key = vm.dateKey().toStdString();
        // Joining three columns into one text lets a single comparison cover the day, the file
        // name and the recipients. The newest id is taken because the log can hold earlier rows.
        const std::string logged = db.text("SELECT date || ' ' || attachment_name || ' ' || recipients_json FROM "
                                           "daily_sales_email_log ORDER BY id DESC LIMIT 1");
        QCOMPARE(QString::fromStdString(logged),
                 QString::fromStdString(key + " dnevna_prodaja_" + key +
                                        R"(.xlsx ["racunovodstvo@tesmor.local","voditelj@tesmor.local"])"));
        // More than 1000 bytes shows that a workbook with content arrived, not an empty
        // attachment.
        QVERIFY(db.number("SELECT attachment_size FROM daily_sales_email_log ORDER BY id DESC LIMIT 1") > 1000);
        vm.dispose();
    }

    // The settings' workbook import over the stand-in server: a day the
    // workbook has no visitors row for keeps its stored counts, in the day's
    // record and in the visitors table; a day with a row takes the row's.
    void workbookImportKeepsVisitorsItHasNoRowFor()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DailySalesApi api(*client);
        // Both days start with the same counts, 12 and 34, and both get a sales row in the
        // workbook. Only the second has a visitors row, so any difference between them afterwards
        // comes from that row alone.
        const QString kept = QStringLiteral("2031-03-04"), given = QStringLiteral("2031-03-05");
        for (const QString &date : {kept, given}) {
            DailySalesRecord r;
            r.date = date;
            r.visitors = {12, 34};
            await(api.upsertDailySales(r));
        }
        // Lets a row mix texts and numbers in one braced list. The first row of each sheet holds
        // the column names.
        const auto cells = [](std::initializer_list<QVariant> c) { return QVariantList(c); };
        const QByteArray book = fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"),
             {cells({"sale_date", "rosvika_mp"}), cells({kept, 150.0}), cells({given, 75.0})}},
            {QStringLiteral("visitors"), {cells({"sale_date", "jutro", "poslijepodne"}), cells({given, 5, 6})}},
        });
        QStringList notices;
        DailyToolsUi ui;
        // Takes the place of the file picker. The return type is spelled out because a coroutine's
        // cannot be deduced. The captured bytes live in the lambda and not in the coroutine's
        // frame, so the lambda must outlive the pick; ui stays in scope until the test ends.
        ui.pickWorkbook = [book]() -> QCoro::Task<std::optional<QPair<QString, QByteArray>>> {
            co_return QPair<QString, QByteArray>{QStringLiteral("prodaja.xlsx"), book};
        };
        ui.notify = [&notices](const QString &text, ToolNotice) { notices << text; };
        DailySalesToolsVM tools(api, {}, ui);
        await(tools.importFromXlsx());
        // Both days have a sales row, so 2 are saved there, and one has a visitors row, so 1. With
        // no notice at all, value(0) gives an empty string and the comparison fails without
        // reading past the list.
        QCOMPARE(notices.value(0), QString::fromUtf8("Import zavrsen: promet (manual_sales): spremljeno 2, neuspjelo 0; posjetitelji (visitors): spremljeno 1, neuspjelo 0"));

        const QList<DailySalesRecord> keptDay = await(api.getDailySalesDay(kept));
        QCOMPARE(keptDay.size(), 1);
        // The new takings prove that the import did write this day, so the counts below were kept
        // through a save and not because the day was skipped.
        QCOMPARE(keptDay.first().rosvika.mp, 150.0);
        QCOMPARE(keptDay.first().visitors, (Visitors{12, 34}));
        QCOMPARE(await(api.getVisitors(kept)), (Visitors{12, 34}));
        const QList<DailySalesRecord> givenDay = await(api.getDailySalesDay(given));
        QCOMPARE(givenDay.first().visitors, (Visitors{5, 6}));
        QCOMPARE(await(api.getVisitors(given)), (Visitors{5, 6}));

        // A day never counted is stored with none.
        DailySalesRecord fresh;
        fresh.date = QStringLiteral("2031-03-06");
        fresh.visitors = {7, 8};
        // The record carries 7 and 8, but this mode ignores them in favour of the stored counts.
        // Nothing is stored for this day, so the result is 0 and 0.
        await(api.upsertDailySales(fresh, VisitorCounts::keptAsStored));
        QCOMPARE(await(api.getDailySalesDay(fresh.date)).first().visitors, (Visitors{0, 0}));
    }

    void badInputIsRefused()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DailySalesApi api(*client);
        DailySalesRecord r;
        // The text has the shape of a date, but February has no 30th, so a check of the format
        // alone would let it through.
        r.date = QStringLiteral("2025-02-30");
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api.upsertDailySales(r)));
        // Text that is no date must be refused as an error, not answered with zero counts.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api.getVisitors(QStringLiteral("x' OR 1=1 --"))));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api.addEmailRecipient(QStringLiteral("bez-majmuna"))));
        await(api.addEmailRecipient(QStringLiteral("novi@tesmor.local")));
        QVERIFY(await(api.getEmailRecipients()).contains(QStringLiteral("novi@tesmor.local")));
        // Taking the address out again also restores the two seeded recipients, which the next
        // test counts.
        await(api.removeEmailRecipient(QStringLiteral("novi@tesmor.local")));
        QVERIFY(!await(api.getEmailRecipients()).contains(QStringLiteral("novi@tesmor.local")));
    }

    // The report's recipients are shared settings: a plain user who adds or
    // removes one on the entry tab is told why not, and the list stays.
    void aPlainUserCannotChangeTheRecipients()
    {
        TestEnv env;
        auto client = signedIn(env, "korisnik");
        DailySalesApi api(*client);
        const QStringList before = await(api.getEmailRecipients());
        QCOMPARE(before.size(), 2);
        DailySalesVM vm(api);
        vm.setRecipientText(QStringLiteral("outsider@example.com"));
        await(vm.addRecipient());
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        // The address removed is one that is on the list, so an unchanged list below means the
        // removal was refused, not that there was nothing to remove.
        await(vm.removeRecipient(before.front()));
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        QCOMPARE(await(api.getEmailRecipients()), before);
        vm.dispose();
    }

    // The report upload is the day's report: its workbook, under that day's
    // report name, of a report's size. Nothing else reaches the recipients.
    void onlyTheDaysReportIsMailed()
    {
        // The form is posted by hand because the view model would build the right name and
        // workbook itself, and the wrong ones could not be tried.
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        const std::string date = yyyyMmDd(QDate::currentDate()).toStdString();
        const std::string reportName = "dnevna_prodaja_" + date + ".xlsx";
        // The ZIP signature, the name of a workbook's main part and filler: 4 + 15 + 2000 = 2019
        // bytes. It is not a workbook that opens, yet the last case below expects it to be
        // accepted.
        const std::string workbook = std::string("PK\x03\x04", 4) + "xl/workbook.xml" + std::string(2000, 'w');
        struct Case
        {
            const char *name;
            std::string attachmentName, bytes;
            int status;
        };
        // Each refused case differs from the accepted last one in a single respect, so its refusal
        // can be put down to that. The oversized one is expected to answer 413, the others 400.
        const std::vector<Case> cases{
            {"another file's name", "racun.pdf.exe", workbook, 400},
            {"another day's report name", "dnevna_prodaja_2020-01-01.xlsx", workbook, 400},
            {"a zip archive that is no workbook", reportName, std::string("PK\x03\x04", 4) + std::string(2000, 'z'), 400},
            {"a workbook of more than a megabyte", reportName, workbook + std::string(1024 * 1024, 'w'), 413},
            {"the day's report", reportName, workbook, 200},
        };
        DemoDb db(m_server.dbPath().toStdString());
        for (const Case &k : cases) {
            // Counted anew for each case, since the log already holds rows from elsewhere. Only an
            // accepted upload may add one.
            const long long logged = db.number("SELECT COUNT(*) FROM daily_sales_email_log");
            // The upload's own file name differs from the attachment_name field. The accepted case
            // is logged under the field's name, so that field is the one that counts.
            const httplib::MultipartFormDataItems form{
                {"date", date, "", ""},
                {"recipients_json", R"(["voditelj@tesmor.local"])", "", ""},
                {"attachment_name", k.attachmentName, "", ""},
                {"attachment", k.bytes, "izvjestaj.xlsx", "application/octet-stream"}};
            const DemoAnswer a = answerOf(c->Post("/public/daily_sales_send_report_upload.php", form));
            const std::string what = std::string(k.name) + ": " + std::to_string(a.status) + " " + a.body.dump();
            QVERIFY2(a.status == k.status, what.c_str());
            QCOMPARE(db.number("SELECT COUNT(*) FROM daily_sales_email_log"), logged + (k.status == 200 ? 1 : 0));
        }
        QCOMPARE(db.text("SELECT attachment_name FROM daily_sales_email_log ORDER BY id DESC LIMIT 1"), reportName);
    }

    void onlyAnAdministratorWipes()
    {
        TestEnv env;
        auto manager = signedIn(env, "manager");
        // Tried before anything is counted: the check further down for more than 250 deleted
        // records also shows that this refused call removed nothing.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(DailySalesApi(*manager).clearDailySalesData(false)));

        TestEnv adminEnv;
        auto admin = signedIn(adminEnv, "admin");
        DailySalesApi api(*admin);
        // Each count is what the tables held (the report's runs included).
        std::vector<std::pair<QString, qint64>> before;
        {
            // The pairs are compared as a list, so they must stand in the order of the server's
            // answer. The inner block ends this database object before the wipe begins.
            DemoDb db(m_server.dbPath().toStdString());
            for (const auto &[key, table] : std::vector<std::pair<const char *, const char *>>{
                     {"records_deleted", "daily_sales"},
                     {"visitors_deleted", "daily_sales_visitors"},
                     {"email_log_deleted", "daily_sales_email_log"},
                     {"schedule_runs_deleted", "daily_sales_schedule_runs"}})
                before.emplace_back(QString::fromLatin1(key),
                                    qint64(db.number(std::string("SELECT COUNT(*) FROM ") + table)));
            before.emplace_back(QStringLiteral("qmr_daily_deleted"), 0); // QMR totals kept
        }
        // Without runs to begin with, finding none after the wipe would prove nothing.
        QVERIFY(before[3].second > 0);
        const auto counts = await(api.clearDailySalesData(false));
        QCOMPARE(counts, before);
        QVERIFY(counts.front().second > 250);
        DemoDb after(m_server.dbPath().toStdString());
        QCOMPARE(after.number("SELECT COUNT(*) FROM daily_sales_schedule_runs"), 0LL);
        const QDate t = QDate::currentDate();
        // 800 days back reaches well past the seeded year. The same range must come back empty for
        // typed sales and filled for the QMR totals, which the false argument keeps.
        QVERIFY(await(api.listDailySales(yyyyMmDd(t.addDays(-800)), yyyyMmDd(t))).isEmpty());
        QVERIFY(!await(api.listQmrDaily(yyyyMmDd(t.addDays(-800)), yyyyMmDd(t))).isEmpty());
    }
};

// Runs the tests with an event loop but no GUI, so no display is needed. The include after it
// brings in the meta-object code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TstServerDailySales)
#include "tst_server_daily_sales.moc"

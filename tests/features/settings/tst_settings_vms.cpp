// The settings pages' view models against the in-process server and a
// private preference file: the hub's loaders, the import-name saves, the
// schedule editor's save and leaving, the order recipients, the inquiry
// mail defaults and the data tools' wipe and report flow.
#include "core/daily_sales/daily_sales_api.h"
#include "core/preferences.h"
#include "core/sales/sales_api.h"
#include "core/stock/order_inquiry_prefs.h"
#include "core/stock/stock_api.h"
#include "features/settings/vm/daily_sales_tools_vm.h"
#include "features/settings/vm/order_mail_settings_vm.h"
#include "features/settings/vm/order_recipients_page_vm.h"
#include "features/settings/vm/schedule_editor_vm.h"
#include "features/settings/vm/settings_hub_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "utils/coro_utils.h"

#include <QTest>
#include <atomic>

namespace {

// A schedule as the server sends it: the flag is 0 or 1, and the times and recipients are JSON
// arrays packed into strings. Its two recipients, the 19:00 slot and the next run at 18:00 UTC are
// what the label and next-run checks below count on.
Json scheduleJson(const char *name, qint64 mask, bool active = true)
{
    return Json{{"id", 1},
                {"name", name},
                {"is_active", active ? 1 : 0},
                {"timezone", "Europe/Zagreb"},
                {"days_mask", mask},
                {"grace_minutes", 3},
                {"send_for", "today"},
                {"times_json", "[\"19:00\"]"},
                {"recipients_json", "[\"a@b.hr\",\"c@d.hr\"]"},
                {"next_run_at_utc", "2026-03-02 18:00:00"}};
}

// The third value is not a preference key but the prefix used when the stored one is blank;
// hubSummariesAndErrorLines expects it back. The order has to follow the members of
// PdfSummaryKeys.
PdfSummaryKeys pdfKeys()
{
    return {QStringLiteral("pdfFolderPath"), QStringLiteral("pdfFileNamePrefix"), QStringLiteral("servis_uređaja"),
            QStringLiteral("pdf_ponude_folder")};
}

// Timers the test moves by hand, kept so it can reach them.
struct Timers
{
    // Plain pointers that own nothing. They stay valid just as long as whoever received the timers
    // keeps them.
    QList<ManualOneShotTimer *> made;
    SettingsHubVM::TimerFactory factory()
    {
        // The returned function holds this object's address, so the Timers must outlive the view
        // model that calls it.
        return [this] {
            auto t = std::make_unique<ManualOneShotTimer>();
            // The address is noted before the move below, after which t is empty.
            made << t.get();
            return std::unique_ptr<OneShotTimer>(std::move(t));
        };
    }
    // Moves all the timers by the same time, as one clock would. Call it while the view model is
    // alive, since the pointers are not cleared when the timers go.
    void advance(int ms)
    {
        for (ManualOneShotTimer *t : made)
            t->advance(ms);
    }
};

} // namespace

// Drives the view models through real requests to an in-process server. Each slot sets up its
// handlers first, then the environment, the client, the API object and the view model, in that
// order, because each one refers to those before it and locals are destroyed in reverse. The slot
// then awaits a call, or starts it and polls, and compares the texts shown, the stored preferences
// and the requests received. Handlers run on the server's own threads, hence the atomics and
// latches they share with the test.
class TstSettingsVms : public QObject
{
    Q_OBJECT
private slots:
    void hubSummariesAndErrorLines()
    {
        TestServer server;
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"schedule", scheduleJson("  ", 31)}}}});
        });
        // The refusal comes with "ok" set to false in an ordinary reply, so the loader has to look
        // into the body and not just at the status.
        server.get("/public/order_recipients.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "Nema prava"}});
        });
        TestEnv env;
        // The blank entry is there to be left out of the count: three stored, two counted below.
        env.prefs->setStringList(order_inquiry::kReplyToKey, {"a@b.hr", "  ", "x@y.hr"});
        env.prefs->setString(QStringLiteral("pdfFileNamePrefix"), QStringLiteral("   "));
        env.prefs->setString(QStringLiteral("pdfFolderPath"), QStringLiteral(" /tmp/servis "));
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        StockApi stock(*client);
        SettingsHubVM vm(sales, stock, *env.prefs, pdfKeys());
        // Loading is already true before start(), so the tile opens with "Učitavam…" and not with
        // an empty summary.
        QVERIFY(vm.scheduleLoading());
        QCOMPARE(vm.navSubLabel(), QStringLiteral("Učitavam…"));
        // Before the mail settings are read the tile already reads its defaults.
        QCOMPARE(vm.mailNavSubLabel(), QStringLiteral("Reply-To: 0 • Predmet: —"));
        vm.start();
        // The two loaders run independently and may end in either order, so the checks wait for
        // both.
        QTRY_VERIFY(!vm.scheduleLoading() && !vm.recipientsLoading());
        // The served name is two blanks, which falls back to the standard name.
        QCOMPARE(vm.scheduleName(), QStringLiteral("Dnevna prodaja"));
        // Mask 31 gives "Pon–Pet", and the two packed recipients give "2 prim.".
        QCOMPARE(vm.navSubLabel(), QStringLiteral("Aktivno · Pon–Pet · 19:00 · 2 prim."));
        QCOMPARE(vm.recipientsError().value_or(QString()), QStringLiteral("Nema prava"));
        QCOMPARE(vm.replyToCount(), 2); // still shown beside the failed recipients
        // The stored prefix is blanks, so the default from pdfKeys takes its place; the folder on
        // the next line is trimmed.
        QCOMPARE(vm.pdfPrefix(), QStringLiteral("servis_uređaja"));
        QCOMPARE(vm.pdfFolder().value_or(QString()), QStringLiteral("/tmp/servis"));
        // Nothing was stored under this key, so there is no value at all, not an empty one.
        QVERIFY(!vm.ponudePdfFolder());
    }

    void hubScheduleMissingIsAFailedRead()
    {
        TestServer server;
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            // The reply claims success but carries no schedule. The loader must treat that as an
            // error and not show an empty schedule.
            TestServer::json(res, Json{{"ok", true}, {"data", nullptr}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        StockApi stock(*client);
        SettingsHubVM vm(sales, stock, *env.prefs, pdfKeys());
        // The await ends normally: the failure is kept in scheduleError and does not come out as
        // an exception.
        await(vm.loadScheduleSummary());
        QVERIFY(vm.scheduleError().value_or(QString()).contains(QStringLiteral("schedule missing")));
        // The tile shows a general line, while the cause stays in scheduleError.
        QCOMPARE(vm.navSubLabel(), QStringLiteral("Nije dostupno (klikni za detalje)"));
    }

    // A read started before an edit answers after a newer read: the newer wins.
    void hubStaleScheduleRunDoesNotOverwrite()
    {
        TestServer server;
        Latch latch = server.latch();
        std::atomic<int> calls{0};
        server.get("/public/daily_sales_schedule_get.php", [&calls, latch](const httplib::Request &, httplib::Response &res) {
            // The increment happens as the request arrives, so the first request is the one held
            // back, whichever answer is sent first.
            if (calls++ == 0) {
                latch.wait();
                TestServer::json(res, Json{{"data", {{"schedule", scheduleJson("Stari", 127)}}}});
            } else {
                TestServer::json(res, Json{{"data", {{"schedule", scheduleJson("Novi", 96)}}}});
            }
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        StockApi stock(*client);
        SettingsHubVM vm(sales, stock, *env.prefs, pdfKeys());
        // Not awaited, because its answer is held until the latch opens and the test would hang
        // here.
        tesmor::fireAndForget(vm.loadScheduleSummary(), "first");
        // Waits until the first request is inside the handler. Otherwise the second read could
        // arrive first and be the one that is held.
        QTRY_COMPARE(latch.held(), 1);
        await(vm.loadScheduleSummary());
        QCOMPARE(vm.scheduleName(), QStringLiteral("Novi"));
        latch.open();
        // The late answer has to reach the client, and the waiting coroutine has to run in
        // processEvents, before the checks. Without both steps the test would pass before the old
        // data had a chance to overwrite the new.
        QTRY_VERIFY(allAnswered(*client));
        QCoreApplication::processEvents();
        QCOMPARE(vm.scheduleName(), QStringLiteral("Novi"));
        QCOMPARE(vm.scheduleDays(), QStringLiteral("Vikend"));
        // The outdated run must not leave the loading flag set either.
        QVERIFY(!vm.scheduleLoading());
    }

    void importNamesDebouncedPerFieldAndWrittenOnClose()
    {
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        StockApi stock(*client);
        Timers timers;
        // A stored name, so that its removal at the end can be told from a key that was never
        // there.
        env.prefs->setString(QStringLiteral("primke_import_filename"), QStringLiteral("old.xlsx"));
        {
            // The view model lives in a block of its own so that its destructor, which writes what
            // is still pending, runs before the checks after the block.
            SettingsHubVM vm(sales, stock, *env.prefs, pdfKeys(), timers.factory());
            vm.loadImportFoldersSummary();
            using K = SettingsHubVM::ImportKind;
            vm.importFileNameTyped(K::sales, QStringLiteral("a"));
            timers.advance(200);
            // Typed 200 ms after the first text, this starts the 350 ms again. The wholesale name
            // goes in at the same moment and has its own wait.
            vm.importFileNameTyped(K::sales, QStringLiteral("  abc.xlsx "));
            vm.importFileNameTyped(K::wholesale, QStringLiteral("vp.xlsx"));
            QCOMPARE(vm.importFileName(K::sales).value_or(QString()), QStringLiteral("abc.xlsx")); // at once
            QVERIFY(!env.prefs->contains(QStringLiteral("sales_import_filename")));
            // 200 + 349 = 549 ms have passed since the first "a" and still nothing is stored,
            // which shows that the later text restarted the wait.
            timers.advance(349);
            QVERIFY(!env.prefs->contains(QStringLiteral("sales_import_filename")));
            // The 350th millisecond writes both fields, trimmed.
            timers.advance(1);
            QCOMPARE(env.prefs->getString(QStringLiteral("sales_import_filename")).value_or(QString()),
                     QStringLiteral("abc.xlsx"));
            QCOMPARE(env.prefs->getString(QStringLiteral("wholesale_import_filename")).value_or(QString()),
                     QStringLiteral("vp.xlsx"));
            vm.importFileNameTyped(K::primke, QStringLiteral("   "));
            vm.setImportFolder(K::primke, QStringLiteral("  "));   // a cancelled chooser changes nothing
            vm.setImportFolder(K::primke, QStringLiteral(" /srv/primke "));
            // Closed before the 350 ms passed: the pending blank name is written.
        }
        // A blank name is stored by removing the key, so "old.xlsx" is gone and no empty text
        // takes its place.
        QVERIFY(!env.prefs->contains(QStringLiteral("primke_import_filename")));
        // The preferences are opened anew, so the values below have to come from what was stored
        // and not from memory.
        env.restartPrefs();
        QCOMPARE(env.prefs->getString(QStringLiteral("primke_import_folder")).value_or(QString()),
                 QStringLiteral("/srv/primke"));
        QCOMPARE(env.prefs->getString(QStringLiteral("sales_import_filename")).value_or(QString()),
                 QStringLiteral("abc.xlsx"));
    }

    // Save success and failure, and leaving with "Spremi".
    void scheduleEditorSaveAndLeave()
    {
        TestServer server;
        // Lets the test switch the save from failing to working without replacing the handler, and
        // is atomic because the handler reads it on a server thread.
        std::atomic<bool> refuse{false};
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"data", {{"schedule", scheduleJson("Dnevna", 127, false)}}}});
        });
        server.post("/public/daily_sales_schedule_update.php", [&refuse](const httplib::Request &req, httplib::Response &res) {
            if (refuse) {
                TestServer::json(res, Json{{"ok", false}}, 500);
                return;
            }
            // The handler answers with what it was sent. The request names its lists "times" and
            // "recipients", so they are copied to the names used in a reply, and the next run,
            // which the server sets, is added.
            Json s = Json::parse(req.body);
            s["times_json"] = s["times"];
            s["recipients_json"] = s["recipients"];
            s["next_run_at_utc"] = "2026-03-02 18:00:00";
            TestServer::json(res, Json{{"data", {{"schedule", s}}}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        ScheduleEditorVM vm(sales);
        // load() returns something only on failure, so an empty result means success.
        QVERIFY(!await(vm.load()));
        QVERIFY(!vm.dirty());
        QVERIFY(!vm.controlsEnabled()); // paused
        vm.toggleDay(0);
        QCOMPARE(vm.edited()->daysMask, qint64(127)); // ignored while paused
        QCOMPARE(vm.nextRunText(), QStringLiteral("— (pauzirano)"));
        // The preset also makes the schedule active, which is what enables the controls; its mask
        // 31 is checked after the failed save.
        vm.applyPreset(schedule_edits::Preset::monFri19);
        QVERIFY(vm.controlsEnabled());
        // The address has no point after the @. A refused address is reported through the return
        // value and does not reach the recipients sent below.
        QVERIFY(!vm.addRecipient(QStringLiteral("nije@adresa")));
        QVERIFY(vm.addRecipient(QStringLiteral(" Novi@shop.hr ")));
        // The blanks are left in on purpose: the name is expected trimmed in the request and in
        // the view model after the save.
        vm.setName(QStringLiteral("  Izvještaj "));

        refuse = true;
        QStringList shown;
        std::function<void(const QString &)> note = [&shown](const QString &t) { shown << t; };
        const bool left = await(vm.saveBeforeLeaving(note));
        QVERIFY(!left); // the page stays with its edits
        QCOMPARE(shown.size(), 1);
        // Just the start of the message is compared, as further text may follow the status.
        QVERIFY2(shown[0].startsWith(QStringLiteral("Greška pri spremanju: Greška na poslužitelju (HTTP 500)")), qPrintable(shown[0]));
        // A failed save must keep both the edits and the unsaved mark, or leaving the page would
        // lose them silently.
        QVERIFY(vm.dirty());
        QCOMPARE(vm.edited()->daysMask, qint64(31));

        refuse = false;
        // The same edits are sent again without being entered anew.
        QVERIFY(await(vm.saveBeforeLeaving(note)));
        QVERIFY(!vm.dirty());
        const Json sent = Json::parse(server.lastRequest().body);
        QCOMPARE(sent["name"], "Izvještaj");
        QCOMPARE(sent["days_mask"], 31);
        QCOMPARE(sent["is_active"], 1);
        // The new address keeps its capital N, which sorts before the small letters, so it comes
        // first.
        QCOMPARE(sent["recipients"], (Json{"Novi@shop.hr", "a@b.hr", "c@d.hr"}));
        QCOMPARE(vm.name(), QStringLiteral("Izvještaj"));
        // The answer's next run is taken over: this text shows it in UTC, 18:00, and not as 19:00
        // local time.
        QVERIFY(vm.nextRunUtcText().value_or(QString()).endsWith(QStringLiteral("18:00 UTC")));
    }

    // "Spremi" while a save already runs waits for that save.
    void scheduleLeaveWaitsForRunningSave()
    {
        TestServer server;
        // Holds the save on the server, so that leaving can begin while it is still running.
        Latch latch = server.latch();
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"data", {{"schedule", scheduleJson("D", 127)}}}});
        });
        server.post("/public/daily_sales_schedule_update.php", [latch](const httplib::Request &, httplib::Response &res) {
            latch.wait();
            TestServer::json(res, Json{{"data", {{"schedule", scheduleJson("D", 1)}}}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        SalesApi sales(*client);
        ScheduleEditorVM vm(sales);
        await(vm.load());
        // Takes Sunday out, 127 - 64 = 63, so that there is something to save.
        vm.toggleDay(6);
        tesmor::fireAndForget(vm.save(), "running save");
        // Makes sure the save has reached the server before the leaving starts; otherwise the two
        // could begin in the other order.
        QTRY_COMPARE(latch.held(), 1);
        bool left = false;
        bool done = false;
        // The captures live in the lambda object and not in the coroutine, so it needs a name that
        // lasts until done is set. Calling a temporary lambda here would leave the references
        // dangling after the first suspension.
        auto leaving = [&]() -> QCoro::Task<void> {
            std::function<void(const QString &)> ignore = [](const QString &) {};
            left = co_await vm.saveBeforeLeaving(std::move(ignore));
            done = true;
        };
        tesmor::fireAndForget(leaving(), "leave");
        // Gives the leaving a chance to finish too early; done must still be false after it.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        latch.open();
        QTRY_VERIFY(done);
        // The running save's success counts as the answer to "may the page close".
        QVERIFY(left);
        // A third request would mean that leaving had sent a save of its own.
        QCOMPARE(int(server.requestCount()), 2); // one load, one save
    }

    void recipientsAddRemoveAndNoticeAfterFailedReload()
    {
        TestServer server;
        // Only the first list request succeeds. The reloads after an add or a removal fail, which
        // keeps the outcome of the change apart from that of the reload.
        std::atomic<int> gets{0};
        server.get("/public/order_recipients.php", [&gets](const httplib::Request &, httplib::Response &res) {
            if (gets++ == 0)
                TestServer::json(res, Json{{"ok", true}, {"data", {"z@shop.hr", "a@shop.hr"}}});
            else
                TestServer::json(res, Json{{"ok", false}, {"message", "Baza"}, {"extra", {{"detail", "lock"}}}});
        });
        server.post("/public/order_recipients.php", [](const httplib::Request &req, httplib::Response &res) {
            const Json b = Json::parse(req.body);
            if (b["email"] == "dupli@shop.hr")
                TestServer::json(res, Json{{"ok", false}, {"error", "Već postoji"}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        server.del("/public/order_recipients.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        StockApi stock(*client);
        OrderRecipientsPageVM vm(stock);
        await(vm.load());
        QCOMPARE(vm.addresses(), (QStringList{"z@shop.hr", "a@shop.hr"})); // the server's order

        using Kind = OrderRecipientsPageVM::Outcome::Kind;
        // Refused before anything is sent: the request at index 1 further down is the following
        // add, straight after the load at index 0.
        const auto invalid = await(vm.add(QStringLiteral("bez-majmuna")));
        QCOMPARE(invalid.kind, Kind::invalid);
        QCOMPARE(invalid.text, QStringLiteral("Neispravan email."));
        const auto added = await(vm.add(QStringLiteral("  Novi@Shop.hr ")));
        // The add itself succeeded, so the outcome is "done" although the reload after it failed.
        QCOMPARE(added.kind, Kind::done);
        QCOMPARE(added.text, QStringLiteral("Email dodan."));
        // The address is trimmed, but its case is left as typed.
        QCOMPARE(Json::parse(server.requests()[1].body)["email"], "Novi@Shop.hr");
        // The failed reload is shown in the page's error line, made of the server's message and
        // the detail in "extra".
        QCOMPARE(vm.error().value_or(QString()), QStringLiteral("Greška: Baza • lock"));
        const auto refused = await(vm.add(QStringLiteral("dupli@shop.hr")));
        QCOMPARE(refused.kind, Kind::failed);
        QCOMPARE(refused.text, QStringLiteral("Greška: Već postoji"));
        const auto removed = await(vm.remove(QStringLiteral("a@shop.hr")));
        QCOMPARE(removed.text, QStringLiteral("Email uklonjen."));
        // The reload follows the removal, so the DELETE is the last request but one.
        QCOMPARE(server.requests()[server.requests().size() - 2].method, std::string("DELETE"));
        QVERIFY(!vm.busy());
    }

    void mailSettingsStoreCleanListAndFlushOnClose()
    {
        TestEnv env;
        env.prefs->setStringList(order_inquiry::kReplyToKey,
                                 {" Zeta@Shop.hr", "bez", "", "ana@shop.hr", "zeta@shop.hr"});
        // Ownership passes to the view model below. The pointer is kept to move the time and must
        // not be used after the inner block ends.
        auto *timer = new ManualOneShotTimer;
        {
            OrderMailSettingsVM vm(*env.prefs, std::unique_ptr<OneShotTimer>(timer));
            vm.load();
            // Loading already cleans the stored list: the blank and the entry without an @ go, the
            // two spellings of Zeta merge, and the rest is sorted.
            QCOMPARE(vm.values().replyTo, (QStringList{"ana@shop.hr", "zeta@shop.hr"}));
            QCOMPARE(vm.values().subject, order_inquiry::kDefaultSubject);
            // No edit was made, yet the cleaned list and the default message are stored once the
            // 450 ms are over.
            timer->advance(450);
            QCOMPARE(env.prefs->getStringList(order_inquiry::kReplyToKey).value_or(QStringList()),
                     (QStringList{"ana@shop.hr", "zeta@shop.hr"}));
            QCOMPARE(env.prefs->getString(order_inquiry::kMessageKey).value_or(QString()),
                     order_inquiry::kDefaultMessage);

            for (const char *refused : {"   ", "neispravno@", "@shop.hr", "ana@shop", "ana shop@x.hr"})
                QVERIFY2(!vm.addReplyTo(QString::fromLatin1(refused)), refused);
            QVERIFY(vm.addReplyTo(QStringLiteral("  NOVI@Shop.HR ")));
            // An address that is already in the list is accepted and not refused; the list simply
            // stays as it was.
            QVERIFY(vm.addReplyTo(QStringLiteral("novi@shop.hr")));
            // The timer was not moved after the two adds, so the reply-to list is stored at once,
            // unlike the subject below.
            QCOMPARE(env.prefs->getStringList(order_inquiry::kReplyToKey).value_or(QStringList()),
                     (QStringList{"ana@shop.hr", "novi@shop.hr", "zeta@shop.hr"}));
            vm.setSubject(QString());
            // 100 ms is well short of the 450, so the timer has not fired and it is the closing
            // that must write the subject.
            timer->advance(100);
            // Closed 100 ms after the last keystroke: the edit is still stored.
        }
        env.restartPrefs();
        // The "missing" default tells an empty stored subject from a key that is not there; a
        // plain empty default would let both pass.
        QCOMPARE(env.prefs->getString(order_inquiry::kSubjectKey).value_or(QStringLiteral("missing")), QString());
        // An empty stored subject means the default one to the inquiry.
        QCOMPARE(order_inquiry::Defaults::read(*env.prefs).subject, QString());
    }

    // The two rows differ in the last item only: switching QMR off must drop that item and leave
    // the other four.
    void wipeWithAndWithoutQmr_data()
    {
        QTest::addColumn<bool>("qmr");
        QTest::addColumn<QString>("line");
        // What is wiped, in words, never the server's table names.
        QTest::newRow("with QMR") << true
                                  << QString::fromUtf8("Uključuje: dnevni promet, posjetitelje, zapis poslanih izvještaja, "
                                                       "zapis automatskih slanja, QMR dnevne podatke.");
        QTest::newRow("without QMR") << false
                                     << QString::fromUtf8("Uključuje: dnevni promet, posjetitelje, zapis poslanih "
                                                          "izvještaja, zapis automatskih slanja.");
    }
    void wipeWithAndWithoutQmr()
    {
        QFETCH(bool, qmr);
        QFETCH(QString, line);
        TestServer server;
        server.post("/public/daily_sales_clear.php", [](const httplib::Request &req, httplib::Response &res) {
            // get<bool> throws if the flag is absent or not a boolean, so the request has to carry
            // it in both rows.
            const bool q = Json::parse(req.body)["include_qmr"].get<bool>();
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"records_deleted", 5}, {"visitors_deleted", "2"},
                                                 {"email_log_deleted", 1}, {"schedule_runs_deleted", 3},
                                                 {"qmr_daily_deleted", q ? 9 : 0}}}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        QStringList notices;
        bool confirm = false;
        DailyToolsUi ui;
        // Reads confirm through a reference at the time of the call, so changing the variable
        // later changes the answer without setting the callback again.
        ui.confirmWipe = [&confirm]() -> QCoro::Task<bool> { co_return confirm; };
        ui.notify = [&notices](const QString &t, ToolNotice) { notices << t; };
        // The session factory is left empty, since wiping does not need a report session.
        DailySalesToolsVM vm(api, {}, ui);
        vm.setIncludeQmr(qmr);
        QCOMPARE(vm.wipeListLine(), line);
        await(vm.clearDailySalesData());
        // A declined question must stop before the request, as the wipe cannot be undone by a
        // later answer.
        QCOMPARE(int(server.requestCount()), 0); // not confirmed
        confirm = true;
        await(vm.clearDailySalesData());
        QCOMPARE(Json::parse(server.lastRequest().body), (Json{{"include_qmr", qmr}}));
        // The QMR count is shown even when QMR was left out, then as 0, unlike the list line,
        // which drops the item.
        QCOMPARE(vm.clearResult().value_or(QString()),
                 QString::fromUtf8("Obrisano: dnevni promet 5, posjetitelji 2, poslani izvještaji 1, automatska "
                                   "slanja 3, QMR dnevno %1")
                     .arg(qmr ? 9 : 0));
        // A single notice after two calls: the declined one said nothing.
        QCOMPARE(notices, QStringList{QStringLiteral("Brisanje zavrseno. Recipients su sacuvani.")});
    }

    void wipeRefusedShowsTheServersText()
    {
        TestServer server;
        server.post("/public/daily_sales_clear.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "Samo admin"}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        QStringList notices;
        DailyToolsUi ui;
        ui.confirmWipe = []() -> QCoro::Task<bool> { co_return true; };
        ui.notify = [&notices](const QString &t, ToolNotice) { notices << t; };
        DailySalesToolsVM vm(api, {}, ui);
        await(vm.clearDailySalesData());
        // The server's own text follows the general line, so the user sees why it was refused.
        QCOMPARE(notices, QStringList{QStringLiteral("Brisanje nije uspjelo: Samo admin")});
        // No result line may remain that looks like a finished wipe, and the busy flag must be
        // cleared after a failure too.
        QVERIFY(!vm.clearResult());
        QVERIFY(!vm.clearing());
    }

    // The report flow over a stand-in session: a failed refresh sends
    // nothing; no recipients warns; a confirmed send reports success.
    void reportFlow()
    {
        struct FakeSession : DailyReportSession
        {
            // Shared with the confirm callback, so that the calls of both end up in one list and
            // their order can be checked. The factory sets it before the session is handed over.
            QStringList *log;
            std::optional<QString> err;
            QStringList list;
            bool failRefresh = false;
            void setSelectedDate(const QDate &d) override { *log << QStringLiteral("date ") + d.toString(Qt::ISODate); }
            QCoro::Task<void> refresh() override
            {
                *log << QStringLiteral("refresh");
                // A failure is reported through error() and not thrown, and a good refresh clears
                // the earlier one. The flow therefore has to ask for the error after each refresh.
                err = failRefresh ? std::optional<QString>(QStringLiteral("Greška pri učitavanju: x")) : std::nullopt;
                co_return;
            }
            QStringList recipients() const override { return list; }
            QCoro::Task<void> sendEmailReport() override
            {
                *log << QStringLiteral("send");
                co_return;
            }
            std::optional<QString> error() const override { return err; }
        };
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        QStringList log;
        QStringList notices;
        // Set by the factory and owned by the view model; the test uses it to change the session
        // between flows.
        FakeSession *session = nullptr;
        DailyToolsUi ui;
        ui.pickReportDate = []() -> QCoro::Task<std::optional<QDate>> { co_return QDate(2024, 3, 5); };
        // Logs the recipients it was given, which proves that the question shows the list the
        // report goes to.
        ui.confirmReport = [&log](QDate, QStringList r) -> QCoro::Task<bool> {
            log << QStringLiteral("confirm ") + r.join(u',');
            co_return true;
        };
        ui.notify = [&notices](const QString &t, ToolNotice) { notices << t; };
        DailySalesToolsVM vm(api, [&] {
            auto s = std::make_unique<FakeSession>();
            s->log = &log;
            session = s.get();
            return std::unique_ptr<DailyReportSession>(std::move(s));
        }, ui);
        // The first flow makes the session, which has no recipients.
        await(vm.sendReport());
        QVERIFY(session);
        QCOMPARE(notices, QStringList{QStringLiteral("Nema primatelja u listi.")});
        // The flag is set on the existing session and works in the next flow, so the view model
        // must keep that session and not make another.
        session->failRefresh = true;
        await(vm.sendReport());
        // The list is still empty here, yet the notice is the load error: the error is looked at
        // before the recipients.
        QCOMPARE(notices.last(), QStringLiteral("Greška pri učitavanju: x"));
        QVERIFY(!log.contains(QStringLiteral("send")));
        session->failRefresh = false;
        session->list = {QStringLiteral("a@b.hr")};
        await(vm.sendReport());
        // The last four entries belong to this flow. The date must be set before the refresh,
        // which would otherwise load another day, and the question must come before the sending.
        QCOMPARE(log.mid(log.size() - 4),
                 (QStringList{"date 2024-03-05", "refresh", "confirm a@b.hr", "send"}));
        QCOMPARE(notices.last(), QStringLiteral("Poslano uspješno!"));
    }
};

QTEST_GUILESS_MAIN(TstSettingsVms)
#include "tst_settings_vms.moc"

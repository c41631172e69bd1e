// The returns list over real HTTP: the search waits 220 ms after the last
// key, only the newest answer is shown, a failed load keeps the list, the
// period, the delete (cancelled or confirmed) and printing a stored return
// again.
#include "core/fonts/fonts.h"
#include "povrat_robe/vm/pregled_povrata_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/povrat_fixture.h"

#include <poppler-qt6.h>

#include <QFileInfo>
#include <QTest>

namespace {

// Stands in for one entry of the server's list and, passed through PovratRow::fromJson, for a row
// the user acts on. The user and note are fixed because the tests vary only id, number and date;
// the reprint test looks for this user's name on the page.
Json row(int id, const char *broj, const char *datum)
{
    return Json{{"id", id}, {"broj_dokumenta", broj}, {"dobavljac_naziv", "Voltiš d.o.o."}, {"datum", datum},
                {"korisnik", "Ana Anić"}, {"napomena", ""}};
}

// Builds the view model against the base fixture's local server and replaces its dialogs with
// recorders. The recorders are shared pointers copied into the callbacks, so the view model and
// the test see the same lists. The view model is declared last and is therefore destroyed first,
// before anything it was given.
struct Fixture : PovratFixture
{
    std::shared_ptr<QStringList> errors = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> infos = std::make_shared<QStringList>();
    // False unless a test sets it, so a delete counts as cancelled by default.
    std::shared_ptr<bool> confirmAnswer = std::make_shared<bool>(false);
    ManualOneShotTimer *timer = nullptr;
    std::unique_ptr<PregledPovrataVM> vm;

    Fixture()
    {
        // Only the delete and the items get a default answer; a test that loads the list sets its
        // own. Setting a path again replaces the answer, as refusedDelete does.
        canned.answer("/povrat_robe_delete.php", Json{{"ok", true}});
        canned.answer("/povrat_robe_items.php",
                      Json{{"ok", true}, {"data", Json::array({Json{{"sifra", "K-1"}, {"naziv", "Kabel"}, {"kolicina", 2}}})}});
        PregledPovrataUi ui;
        // The answer is read through the pointer when the question is asked, so a test may set it
        // after construction. Title and text are joined with a bar so that one comparison covers
        // both.
        ui.confirm = [asked = asked, answer = confirmAnswer](QString title, QString message) -> QCoro::Task<bool> {
            asked->append(title + u'|' + message);
            co_return *answer;
        };
        ui.showError = [errs = errors](QString m) { errs->append(m); };
        ui.showWritten = [infos = infos](const WrittenFile &w) { infos->append(w.said); };
        vm = std::make_unique<PregledPovrataVM>(services(), ui);
        auto t = std::make_unique<ManualOneShotTimer>();
        // The plain pointer must be taken before the move, which leaves t empty. The view model
        // owns the timer from then on, so this pointer is good only as long as the view model is.
        timer = t.get();
        vm->setTimer(std::move(t));
    }
    // Numbers in the order shown. A row without a number gives an empty string rather than being
    // skipped, so the length still equals the row count.
    QStringList numbers() const
    {
        QStringList out;
        for (const PovratRow &r : vm->rows())
            out << r.brojDokumenta.value_or(QString());
        return out;
    }
};

} // namespace

// Each test builds its own Fixture, so no requests, answers or messages carry over between tests
// or data rows. A test acts on the view model, waits for the HTTP round trip, then checks both
// sides: what the server was asked and what the view model or its callbacks show.
class TstPregledPovrataVM : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the fonts are in place by the time a return is printed.
    void initTestCase() { tesmor::ensureFonts(); }

    // Three quick keys: one request, 220 ms after the last, with the last text.
    void debouncedSearch()
    {
        Fixture f;
        f.canned.answer("/povrat_robe_list.php", Json{{"ok", true}, {"data", Json::array({row(1, "PR-1/2026", "2026-01-02")})}});
        // Loading is already true before any request is made, so waiting for it to turn false
        // further down means waiting for the first answer.
        QVERIFY(f.vm->loading());
        // Keys fall at 0, 100 and 200 ms and the loop ends at 300. A wait counted from the first
        // key would run out at 220, inside the third step; counted from the last key it runs out
        // at 420.
        for (const char *text : {"v", "vo", "vol"}) {
            f.vm->onSearchChanged(QString::fromLatin1(text));
            f.timer->advance(100);
        }
        // Now at 419 ms, one short of the limit; the next step of 1 ms reaches it.
        f.timer->advance(119);
        QCOMPARE(f.server.requestCount(), size_t(0));
        f.timer->advance(1);
        QTRY_VERIFY(!f.vm->loading());
        const auto sent = f.requestsTo("/povrat_robe_list.php");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].target, std::string("/public/povrat_robe_list.php?q=vol"));
        QCOMPARE(f.numbers(), QStringList{QStringLiteral("PR-1/2026")});
    }

    // Two loads overlap and the older answers last: the newer one stays.
    void newestAnswerShown()
    {
        Fixture f;
        const Latch olderAnswer = f.server.latch();
        // A handler of its own is needed because the answer depends on the query. The old search
        // blocks here until the latch opens, while the server must still answer the new one.
        f.server.get("/public/povrat_robe_list.php", [olderAnswer](const httplib::Request &req, httplib::Response &res) {
            const bool old = req.get_param_value("q") == "old";
            if (old)
                olderAnswer.wait();
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({row(1, old ? "OLD" : "NEW", "2026-01-02")})}});
        });
        f.vm->setSearch(QStringLiteral("old"));
        auto older = f.vm->fetch();
        // The old request has to be held at the server before the search changes; otherwise the
        // two loads might not overlap in the intended order.
        QTRY_COMPARE(olderAnswer.held(), 1);
        f.vm->setSearch(QStringLiteral("new"));
        await(f.vm->fetch());
        olderAnswer.open();
        // Waiting for the older load lets its late answer be handled before the list is checked.
        // Without this the test could pass simply because that answer had not arrived yet.
        await(std::move(older));
        QCOMPARE(f.numbers(), QStringList{QStringLiteral("NEW")});
        QVERIFY(!f.vm->loading());
    }

    // A failed load ends the placeholder, keeps the last list and says why.
    void failedLoadKeepsList()
    {
        Fixture f;
        f.canned.answer("/povrat_robe_list.php", Json{{"ok", true}, {"data", Json::array({row(1, "PR-1/2026", "2026-01-02")})}});
        // A good load first, so there is a list to keep when the next one fails.
        await(f.vm->fetch());
        f.server.stop();
        // Bounds how long the load against the stopped server can take.
        f.client->setTimeout(std::chrono::milliseconds(2000));
        await(f.vm->fetch());
        QVERIFY(!f.vm->loading());
        QCOMPARE(f.numbers(), QStringList{QStringLiteral("PR-1/2026")});
        // Only the start of the message is compared, since the rest depends on how the connection
        // failed.
        QVERIFY(f.vm->error() && f.vm->error()->startsWith(QStringLiteral("Greška pri učitavanju: ")));
    }

    // The period's text, the picker's proposal, and the dates sent.
    void period()
    {
        Fixture f;
        f.canned.answer("/povrat_robe_list.php", Json{{"ok", true}, {"data", Json::array()}});
        QCOMPARE(f.vm->periodText(), QStringLiteral("Nije odabrano"));
        // With no period chosen, the proposal runs from the first of the given day's month to that
        // day.
        QCOMPARE(f.vm->initialPeriod(QDate(2026, 5, 17)), std::make_pair(QDate(2026, 5, 1), QDate(2026, 5, 17)));
        // Thirty days ahead, across the year's end: 16 days to 31 December and 14 more. One
        // calendar month would give 15 January instead.
        QCOMPARE(PregledPovrataVM::lastPickable(QDate(2026, 12, 15)), QDate(2027, 1, 14));
        // Setting the period starts a load by itself, with no fetch and no timer step. The text
        // shows the day first, while the query sends year, month, day.
        f.vm->setPeriod({QDate(2026, 2, 1), QDate(2026, 2, 28)});
        QCOMPARE(f.vm->periodText(), QStringLiteral("01.02.2026 – 28.02.2026"));
        QTRY_COMPARE(f.requestsTo("/povrat_robe_list.php").size(), size_t(1));
        QCOMPARE(f.requestsTo("/povrat_robe_list.php")[0].target,
                 std::string("/public/povrat_robe_list.php?from=2026-02-01&to=2026-02-28"));
        // Clearing loads again too, and the address then carries no query at all.
        f.vm->clearFilters();
        QCOMPARE(f.vm->periodText(), QStringLiteral("Nije odabrano"));
        QTRY_COMPARE(f.requestsTo("/povrat_robe_list.php").size(), size_t(2));
        QCOMPARE(f.requestsTo("/povrat_robe_list.php")[1].target, std::string("/public/povrat_robe_list.php"));
    }

    // "Odustani" sends nothing; "Obriši" deletes, logs and reloads.
    void deleteReturn_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void deleteReturn()
    {
        QFETCH(bool, confirmed);
        Fixture f;
        f.canned.answer("/povrat_robe_list.php", Json{{"ok", true}, {"data", Json::array()}});
        *f.confirmAnswer = confirmed;
        // Returns only once the question, the delete, the log entry and the reload are done, which
        // is why the counts below are compared without waiting.
        await(f.vm->remove(PovratRow::fromJson(row(4, "PR-4/2026", "2026-03-05"))));
        QCOMPARE(*f.asked, QStringList{QStringLiteral("Brisanje povrata|Želite li izbrisati dokument PR-4/2026?\n\n"
                                                      "Dobavljač: Voltiš d.o.o.\nDatum: 2026-03-05\n\n"
                                                      "Ova radnja je nepovratna.")});
        const auto deletes = f.requestsTo("/povrat_robe_delete.php");
        const auto loads = f.requestsTo("/povrat_robe_list.php");
        if (!confirmed) {
            // Zero requests of any kind, so neither a reload nor a log entry follows a cancelled
            // question.
            QCOMPARE(f.server.requestCount(), size_t(0));
            return;
        }
        QCOMPARE(deletes.size(), size_t(1));
        QCOMPARE(Json::parse(deletes[0].body), Json({{"id", 4}}));
        const QStringList logs = f.auditLines("delete");
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs[0].contains(QStringLiteral("Broj dokumenta: PR-4/2026, Dobavljač: Voltiš d.o.o., Datum: 2026-03-05")));
        QCOMPARE(loads.size(), size_t(1));
        QVERIFY(f.errors->isEmpty());
    }

    // A refused delete shows "Greška: " and the error's text (the server's), and logs nothing.
    void refusedDelete()
    {
        Fixture f;
        f.canned.answer("/povrat_robe_delete.php", Json{{"ok", false}, {"error", "Povrat ne postoji"}});
        *f.confirmAnswer = true;
        await(f.vm->remove(PovratRow::fromJson(row(4, "PR-4/2026", "2026-03-05"))));
        QCOMPARE(*f.errors, QStringList{QStringLiteral("Greška: Povrat ne postoji")});
        // Log entries are posted to this address, so no request here means nothing was logged.
        QVERIFY(f.requestsTo("/logs/create.php").empty());
    }

    // Printing again: the date is the row's, not today's; the file opens,
    // or the list says where it is when no viewer shows it.
    void reprint_data()
    {
        QTest::addColumn<bool>("viewerShows");
        QTest::newRow("shown") << true;
        QTest::newRow("no viewer") << false;
    }
    void reprint()
    {
        QFETCH(bool, viewerShows);
        Fixture f;
        *f.viewerShows = viewerShows;
        // The row's date lies in an earlier year, so a page stamped with the current day would not
        // match.
        await(f.vm->reprint(PovratRow::fromJson(row(4, "PR-4/2026", "2025-03-05"))));
        QVERIFY2(f.errors->isEmpty(), qPrintable(f.errors->join(u'\n')));
        // The attempt to open is recorded in both cases, even when no viewer takes the file.
        QCOMPARE(f.opened->size(), 1);
        // Shown or not, the file is named with its folder.
        const QString where = QStringLiteral("Datoteka „%1“ spremljena je u mapu %2.")
                                  .arg(QFileInfo(f.opened->first()).fileName(), QFileInfo(f.opened->first()).absolutePath());
        QCOMPARE(*f.infos, QStringList{viewerShows ? where : where + QStringLiteral(" Nijedan program je nije otvorio.")});
        QCOMPARE(QString::fromStdString(f.requestsTo("/povrat_robe_items.php").at(0).target),
                 QStringLiteral("/public/povrat_robe_items.php?id=4"));
        // Reads the written PDF back. The stored 2025-03-05 must appear as 05.03.2025, and the
        // quantity 2 with two decimals and a comma.
        auto doc = Poppler::Document::load(f.opened->first());
        QVERIFY(doc);
        const QString text = doc->page(0)->text(QRectF());
        QVERIFY(text.contains(QStringLiteral("Datum izrade: 05.03.2025")));
        QVERIFY(text.contains(QStringLiteral("Ana Anić")));
        QVERIFY(text.contains(QStringLiteral("2,00")));
    }

    // What cannot be printed says why.
    void reprintFailures_data()
    {
        QTest::addColumn<QString>("rowJson");
        QTest::addColumn<QString>("error");
        // The items key is only a mark for the test below, which then serves the quantity as the
        // text "2" instead of a number. The other rows keep the fixture's good items, so their
        // failure comes from the row itself.
        QTest::newRow("quantity as text")
            << R"({"id":4,"broj_dokumenta":"PR-4/2026","datum":"2025-03-05","items":"text"})" << "nije broj";
        QTest::newRow("date not a date") << R"({"id":4,"broj_dokumenta":"PR-4/2026","datum":"jučer"})" << "Datum povrata";
        QTest::newRow("number not a text") << R"({"id":4,"broj_dokumenta":4,"datum":"2025-03-05"})" << "broj dokumenta";
    }
    void reprintFailures()
    {
        QFETCH(QString, rowJson);
        QFETCH(QString, error);
        Fixture f;
        if (rowJson.contains(QStringLiteral("items")))
            f.canned.answer("/povrat_robe_items.php",
                            Json{{"ok", true}, {"data", Json::array({Json{{"naziv", "Kabel"}, {"kolicina", "2"}}})}});
        // Reading the row must not throw on a wrong type; the problem has to surface in reprint,
        // as one message.
        await(f.vm->reprint(PovratRow::fromJson(Json::parse(rowJson.toStdString()))));
        QCOMPARE(f.errors->size(), 1);
        QVERIFY2(f.errors->first().startsWith(QStringLiteral("Greška: ")) && f.errors->first().contains(error),
                 qPrintable(f.errors->first()));
        // A failed reprint hands nothing to the viewer.
        QVERIFY(f.opened->isEmpty());
    }
};

QTEST_MAIN(TstPregledPovrataVM)
#include "tst_pregled_povrata_vm.moc"

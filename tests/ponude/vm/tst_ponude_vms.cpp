// The offer list, details, item dialog and dashboard rules without widgets:
// the list's query and its newest-answer rule, the acceptance shown before
// the server answers, deletion only after a yes, the unlock and cell rules,
// the dialog's save button and calculator, and the dashboard's months,
// newest offers and overlapping years. Real HTTP to the in-process server.
#include "support/shown_text.h"
#include "db/user_activity_logger.h"
#include "ponude/utils/margin_calc_prefs.h"
#include "core/offers/ponuda_api.h"
#include "ponude/vm/ponude_dashboard_vm.h"
#include "ponude/vm/pregled_ponuda_vm.h"
#include "ponude/vm/pregled_stavki_logic.h"
#include "ponude/vm/stavka_dialog_logic.h"
#include "support/test_env.h"

#include <QTest>
#include <atomic>
#include <cmath>
#include <limits>

using namespace ponude;

namespace {

// The totals follow from the id, so offer 2 gets ukupno 200 and ukupni_ruc 20. The accepted flag
// goes out as the number 1 or 0, not as a JSON boolean.
Json offerRow(int id, const QString &broj, const QString &datum, bool accepted = false)
{
    return Json{{"id", id},           {"broj_ponude", tesmor::json::s(broj)},
                {"kupac", "Kupac d.o.o."}, {"datum", tesmor::json::s(datum)},
                {"ukupno", 100.0 * id}, {"ukupni_ruc", 10.0 * id},
                {"prihvacena", accepted ? 1 : 0}};
}

// One test's private world: a local server with canned answers and a client, API and logger aimed
// at it. The members are built in the order they are declared, and client needs env and server
// while api and logger need client and env->prefs, so that order must stay. The counters and
// switches are atomic because httplib runs its handlers on other threads than the one the test
// reads and sets them from.
struct Backend
{
    TestEnv env;
    TestServer server;
    // Holds back a handler that calls wait() until the test calls open(). held() tells how many
    // are waiting, which lets a test fix the order of answers without sleeping.
    Latch slowSearch = server.latch();
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    std::atomic<int> listRequests{0};
    std::atomic<int> logRequests{0};
    // 0 stores the status; else the status the refusal comes with.
    std::atomic<int> refuseStatus{0};
    std::atomic<bool> failList{false};

    Backend()
    {
        env.prefs->setInt(QStringLiteral("user_id"), 4);
        // The request is counted before the latch, so a held search already shows in listRequests.
        // Clearing the recorded requests does not reset this counter; tests that need both fresh
        // reset both.
        server.get("/public/ponude_list.php", [this](const httplib::Request &req, httplib::Response &res) {
            ++listRequests;
            // The search "sporo" answers when the test lets it.
            if (req.has_param("q") && req.get_param_value("q") == "sporo")
                slowSearch.wait();
            if (failList) {
                res.status = 500;
                return;
            }
            // The search text becomes part of the first offer's number: "brzo Elektro" comes back
            // as "P-brzo Elektro". That is how a test can tell which search the list on screen
            // belongs to.
            const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
            Json rows = Json::array();
            rows.push_back(offerRow(1, QString::fromStdString("P-" + q), "2026-03-05"));
            rows.push_back(offerRow(2, QStringLiteral("P-2"), "2026-03-06", true));
            TestServer::json(res, Json{{"ok", true}, {"data", rows}});
        });
        // Three kinds of answer: 0 accepts, 200 refuses inside a successful HTTP answer with ok
        // false, and another value refuses with that HTTP status and a JSON body. The client has
        // to find the server's sentence in both refusals.
        server.post("/public/ponude_status.php", [this](const httplib::Request &, httplib::Response &res) {
            if (refuseStatus == 0) {
                TestServer::json(res, Json{{"ok", true}});
            } else if (refuseStatus == 200) {
                TestServer::json(res, Json{{"ok", false}, {"error", "Ponuda je zaključana."}});
            } else {
                TestServer::json(res, Json{{"ok", false}, {"data", nullptr}, {"error", "Nemate ovlasti: ponuda je tuđa"}},
                                 refuseStatus);
            }
        });
        // Offer 2 is the one that cannot be deleted; the refusal comes as ok false, without an
        // HTTP error. A body without an id reads as 0 and is accepted.
        server.del("/public/ponude_delete.php", [](const httplib::Request &req, httplib::Response &res) {
            if (TestServer::bodyJson(req).value("id", 0) == 2)
                TestServer::json(res, Json{{"ok", false}, {"error", "Ponuda ima povezane dokumente."}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        // Offer 2 answers 404 with plain text, so the client meets an error body that is not JSON.
        // Other ids get a single item, number 11.
        server.get("/public/ponude_items.php", [](const httplib::Request &req, httplib::Response &res) {
            if (req.get_param_value("ponuda_id") == "2") {
                res.status = 404;
                res.set_content("nema", "text/plain");
                return;
            }
            TestServer::json(res, Json{{"ok", true},
                                       {"data", Json::array({Json{{"stavka_id", 11}, {"sifra", "K1"},
                                                                  {"naziv", "Kabel"}, {"kolicina", 3},
                                                                  {"nabavna", 100}, {"marza", 20}}})}});
        });
        server.post("/public/logs/create.php", [this](const httplib::Request &, httplib::Response &res) {
            ++logRequests;
            TestServer::json(res, Json{{"ok", true}});
        });
    }
    // Picks the recorded list requests in the order the server kept them, so back() is the latest
    // and the parameters can be checked, which the plain counter cannot offer.
    std::vector<RecordedRequest> listCalls() const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public/ponude_list.php")
                out.push_back(r);
        return out;
    }
};

// Canned answers of the list's questions.
struct FakeUi : PregledPonudaUi
{
    std::optional<bool> answer;
    int asked = 0;
    QStringList errors;
    // Waits for nothing, so the answer set before the call is ready as soon as the view model
    // awaits it. The count and the message are kept for the test to check afterwards.
    QCoro::Task<std::optional<bool>> confirmDelete(QString, QString message) override
    {
        ++asked;
        lastMessage = message;
        co_return std::optional<bool>(answer);
    }
    void showError(const QString &m) override { errors << m; }
    QString lastMessage;
};

std::string param(const RecordedRequest &r, const char *key)
{
    const auto it = r.params.find(key);
    return it == r.params.end() ? std::string("<none>") : it->second;
}

// Fields not set here, such as the tax and the quantity, keep the defaults of
// PonudaStavka::Values. Expected prices in the tests below rely on those defaults.
PonudaStavka item(double nabavna, double marza, double ruc = 0, QString naziv = QStringLiteral("Kabel"))
{
    PonudaStavka::Values v;
    v.nabavna = nabavna;
    v.marza = marza;
    v.ruc = ruc;
    return PonudaStavka(std::move(naziv), QStringLiteral("K1"), v);
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// test of the same name. Tests that talk to the server build their own backend, so no counter or
// switch carries over from one to the next.
class TstPonudeVms : public QObject
{
    Q_OBJECT
private slots:
    // ---- The list.
    void everyKeystrokeLoadsAndOnlyTheNewestAnswerShows()
    {
        Backend b;
        FakeUi ui;
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        await(vm.fetchPonude());
        // The first load is taken out of both the records and the counter, so the 3 expected below
        // stands for the three setter calls alone.
        b.server.clearRequests();
        b.listRequests = 0;
        vm.setCustomerText(QStringLiteral("sporo"));
        QTRY_COMPARE(b.slowSearch.held(), 1); // the slow search is on its way before the next keystroke
        vm.setCustomerText(QStringLiteral("brzo"));
        vm.setSupplierText(QStringLiteral(" Elektro "));
        QTRY_COMPARE(b.listRequests.load(), 3);
        // The spinner has to stop while the slow search is still held: loading follows the newest
        // request, not the number of requests still open.
        QTRY_VERIFY(!vm.loading());
        // The customer and supplier texts travel as one search with the outer blanks removed:
        // "brzo" and " Elektro " give "brzo Elektro".
        QCOMPARE(vm.offers().first().brojPonude, QStringLiteral("P-brzo Elektro"));
        // The slow first answer arrives last and changes nothing.
        b.slowSearch.open();
        // Waits until the client has received the late answer. Without this the next check could
        // pass merely because the answer had not arrived yet.
        QTRY_VERIFY(allAnswered(*b.client));
        QCOMPARE(vm.offers().first().brojPonude, QStringLiteral("P-brzo Elektro"));
        QVERIFY(!vm.loading());
    }

    // Four setters load four times, while clearing several filters at once must load only once.
    // The sort key is not a filter and stays.
    void clearFiltersKeepsTheSortAndLoadsOnce()
    {
        Backend b;
        FakeUi ui;
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        vm.setCustomerText(QStringLiteral("Kovač"));
        vm.toggleOnlyAccepted();
        vm.setPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31));
        vm.setSortKey(QStringLiteral("ukupno"));
        QTRY_VERIFY(!vm.loading());
        // Setters do not wait for their requests, so the four loads must reach the server before
        // the records are cleared. A late one would otherwise be counted as a load by
        // clearFilters.
        QTRY_COMPARE(b.listRequests.load(), 4);
        b.server.clearRequests();
        vm.clearFilters();
        QTRY_VERIFY(!vm.loading());
        // Lets a possible second request finish as well, so the count of one below is not read too
        // early.
        QTRY_VERIFY(allAnswered(*b.client));
        const auto calls = b.listCalls();
        QCOMPARE(calls.size(), size_t(1));
        const RecordedRequest &r = calls.front();
        QCOMPARE(param(r, "sort_by"), std::string("ukupno"));
        QCOMPARE(param(r, "samo_prihvacene"), std::string("0"));
        // Cleared filters are left out of the query altogether, while samo_prihvacene is still
        // sent, as "0".
        QVERIFY(!r.params.count("q") && !r.params.count("from") && !r.params.count("to"));
        QCOMPARE(vm.customerText(), QString());
        QCOMPARE(vm.periodText(), QStringLiteral("Nije odabrano"));
    }

    // A load that ends in HTTP 500 leaves the two offers on screen, ends the spinner and shows no
    // message. The last load proves that the view model still works after the failure.
    void failedLoadKeepsTheLastListAndStopsTheSpinner()
    {
        Backend b;
        FakeUi ui;
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        // loading() is true from construction, before a request has been made, so an empty list is
        // not mistaken for a finished one.
        QVERIFY(vm.loading()); // the spinner shows before the first answer
        await(vm.fetchPonude());
        QCOMPARE(vm.offers().size(), 2);
        b.failList = true;
        await(vm.fetchPonude());
        QVERIFY(!vm.loading());
        QCOMPARE(vm.offers().size(), 2);
        QVERIFY(ui.errors.isEmpty());
        b.failList = false;
        await(vm.fetchPonude());
        QCOMPARE(vm.offers().size(), 2);
    }

    void periodAndPicker()
    {
        Backend b;
        // Logger and dialogs may be null for the period functions and for a load that succeeds.
        PregledPonudaVM vm(b.api, nullptr, nullptr);
        QCOMPARE(vm.periodText(), QStringLiteral("Nije odabrano"));
        // With no period chosen, the picker proposes the first of the month up to the given day:
        // 18 March gives 1 to 18 March.
        QCOMPARE(vm.initialRange(QDate(2026, 3, 18)), std::make_pair(QDate(2026, 3, 1), QDate(2026, 3, 18)));
        // Thirty calendar days, also across the spring clock change.
        QCOMPARE(PregledPonudaVM::pickerLastDate(QDate(2026, 3, 10)), QDate(2026, 4, 9));
        QCOMPARE(PregledPonudaVM::pickerFirstDate(), QDate(2022, 1, 1));
        // The dates are given in reverse on purpose. Both the text and the query must put the
        // earlier one first, the text as dd.MM.yyyy and the query as yyyy-MM-dd.
        vm.setPeriod(QDate(2026, 3, 31), QDate(2026, 3, 1));
        QCOMPARE(vm.periodText(), QStringLiteral("01.03.2026 – 31.03.2026"));
        // Once a period is chosen it is proposed again, and the day passed in no longer matters.
        QCOMPARE(vm.initialRange(QDate(2026, 5, 1)), std::make_pair(QDate(2026, 3, 1), QDate(2026, 3, 31)));
        QTRY_VERIFY(!vm.loading());
        // setPeriod starts the only load in this test, so the last recorded call carries its
        // dates.
        const RecordedRequest r = b.listCalls().back();
        QCOMPARE(param(r, "from"), std::string("2026-03-01"));
        QCOMPARE(param(r, "to"), std::string("2026-03-31"));
    }

    // refuse takes the same values as Backend::refuseStatus, and shown is the whole message the
    // user must see: a fixed opening followed by the server's error text.
    void acceptanceShowsAtOnceAndARefusalRestoresIt_data()
    {
        QTest::addColumn<int>("refuse");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored") << 0 << QString();
        QTest::newRow("refused in the answer") << 200 << "Ne mogu promijeniti status: Ponuda je zaključana.";
        // A refused right reads as the server's sentence, not as a status line and a body.
        QTest::newRow("refused right") << 403 << "Ne mogu promijeniti status: Nemate ovlasti: ponuda je tuđa";
    }
    // Offer 2 starts out accepted, so the toggle withdraws the acceptance. The row must change
    // before the answer comes and change back if the server refuses.
    void acceptanceShowsAtOnceAndARefusalRestoresIt()
    {
        QFETCH(int, refuse);
        QFETCH(QString, shown);
        Backend b;
        FakeUi ui;
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        await(vm.fetchPonude());
        b.refuseStatus = refuse;
        b.listRequests = 0;
        // A copy, not a reference into the list: the row is about to flip, and the call must keep
        // the offer as it was.
        const Ponuda accepted = vm.offers()[1];
        QVERIFY(accepted.prihvacena);
        // The coroutine runs up to its first wait as soon as it is called, so the changed row can
        // be checked before the task is awaited.
        auto task = vm.toggleAcceptance(accepted);
        QVERIFY(!vm.offers()[1].prihvacena); // before the server answers
        await(std::move(task));
        // After a refusal the row is restored from what the view model holds: exactly one message,
        // no log entry and no reload.
        if (refuse) {
            QVERIFY(vm.offers()[1].prihvacena);
            QCOMPARE(ui.errors, QStringList{shown});
            QCOMPARE(b.logRequests.load(), 0);
            QCOMPARE(b.listRequests.load(), 0);
        } else {
            // The flag of the row is not checked here, because the reload brings back the server's
            // canned rows, in which offer 2 is still accepted.
            QVERIFY(ui.errors.isEmpty());
            // The counters are read without waiting, so the log entry and the reload must both
            // have reached the server by the time the task ends. Code that sends either one later
            // breaks these checks.
            QCOMPARE(b.logRequests.load(), 1);
            QCOMPARE(b.listRequests.load(), 1);
            // The loop would keep the result of the last log request, which is enough because
            // exactly one was counted above. The word "Opozvano" shows that the entry describes a
            // withdrawal.
            bool logged = false;
            for (const RecordedRequest &r : b.server.requests())
                if (r.path == "/public/logs/create.php")
                    logged = QString::fromStdString(r.body).contains(QStringLiteral("Opozvano"));
            QVERIFY(logged);
        }
    }

    // deletes counts requests sent and reloads counts lists fetched afterwards. They differ only
    // for the refused offer: the request goes out once, but nothing is reloaded.
    void deleteOnlyAfterYes_data()
    {
        QTest::addColumn<int>("answer"); // -1 dismissed, 0 no, 1 yes
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("error");
        QTest::newRow("dismissed") << -1 << 1 << 0 << 0 << QString();
        QTest::newRow("Odustani") << 0 << 1 << 0 << 0 << QString();
        QTest::newRow("Obriši") << 1 << 1 << 1 << 1 << QString();
        QTest::newRow("refused") << 1 << 2 << 1 << 0 << QStringLiteral("Ponuda ima povezane dokumente.");
    }
    // The question is asked once in every row, and a dismissed dialog counts the same as a no.
    // Only a true answer may send the delete request.
    void deleteOnlyAfterYes()
    {
        QFETCH(int, answer);
        QFETCH(int, id);
        QFETCH(int, deletes);
        QFETCH(int, reloads);
        QFETCH(QString, error);
        Backend b;
        FakeUi ui;
        // Turns the number in the table into the three states of the dialog: -1 becomes an empty
        // optional, 0 false and 1 true.
        ui.answer = answer < 0 ? std::nullopt : std::optional<bool>(answer == 1);
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        await(vm.fetchPonude());
        b.server.clearRequests();
        b.listRequests = 0;
        // The backend returns offers 1 and 2 in that order, so id - 1 is the position in the list.
        await(vm.deleteOffer(vm.offers()[id - 1]));
        QCOMPARE(ui.asked, 1);
        QVERIFY(ui.lastMessage.startsWith(QStringLiteral("Želite li izbrisati ponudu ")));
        QVERIFY(ui.lastMessage.endsWith(QStringLiteral("?\n\nOva radnja je nepovratna.")));
        int sent = 0;
        for (const RecordedRequest &r : b.server.requests())
            sent += r.path == "/public/ponude_delete.php";
        QCOMPARE(sent, deletes);
        QCOMPARE(b.listRequests.load(), reloads);
        QCOMPARE(b.logRequests.load(), reloads); // logged only when deleted
        QCOMPARE(ui.errors, error.isEmpty() ? QStringList() : QStringList{error});
    }

    // Three outcomes: the offer comes back with its items and the opening is logged, the server
    // refuses and the message carries its status, or the offer has no id and a message says so.
    // The last two return an empty optional.
    void detailsLoadItemsOrSayWhy()
    {
        Backend b;
        FakeUi ui;
        PregledPonudaVM vm(b.api, &b.logger, &ui);
        await(vm.fetchPonude());
        const std::optional<Ponuda> loaded = await(vm.loadForDetails(vm.offers()[0]));
        QVERIFY(loaded);
        QCOMPARE(loaded->stavke.size(), 1);
        QCOMPARE(loaded->stavke[0].id, std::optional<qint64>(11));
        QCOMPARE(b.logRequests.load(), 1);
        QVERIFY(!await(vm.loadForDetails(vm.offers()[1])));
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY(ui.errors[0].contains(QStringLiteral("404")));
        Ponuda noId;
        QVERIFY(!await(vm.loadForDetails(noId)));
        QCOMPARE(ui.errors.last(), QStringLiteral("ponuda nema ID."));
    }

    // ---- Details.
    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("admin") << "admin" << true << "Uređivanje omogućeno (Admin)";
        QTest::newRow("manager") << "manager" << true << "Uređivanje omogućeno (Manager)";
        QTest::newRow("capital A") << "Admin" << true << "";
        QTest::newRow("user") << "korisnik" << true << "";
        QTest::newRow("none stored") << "" << false << "";
    }
    // A role that was not stored is passed as an empty optional, so it takes its own path through
    // editRoleFrom.
    void roles()
    {
        QFETCH(QString, role);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        const EditRole r = editRoleFrom(stored ? std::optional<QString>(role) : std::nullopt);
        QCOMPARE(roleUnlockedMessage(r), message);
    }

    // The two sides are treated differently. Blanks around the stored code are dropped, so " 4821
    // " matches "4821", but the typed code must fit exactly. A stored value that is not four
    // digits is no code at all: "48210" does not match even itself.
    void editCode_data()
    {
        QTest::addColumn<QString>("envValue"); // "<none>": key missing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "4821" << "4821" << true;
        QTest::newRow("blank after it") << "4821" << "4821 " << false;
        QTest::newRow("blank before it") << "4821" << " 4821" << false;
        QTest::newRow("stored with blanks") << " 4821 " << "4821" << true;
        QTest::newRow("other code") << "4821" << "1234" << false;
        QTest::newRow("no key") << "<none>" << "" << false;
        QTest::newRow("empty value") << "" << "" << false;
        QTest::newRow("five digits") << "48210" << "48210" << false;
        QTest::newRow("not digits") << "48a1" << "48a1" << false;
    }
    void editCode()
    {
        QFETCH(QString, envValue);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QHash<QString, QString> env;
        // For the missing key nothing is inserted, so the lookup itself fails instead of finding a
        // value.
        if (envValue != QStringLiteral("<none>"))
            env.insert(kEditCodeEnvKey, envValue);
        QCOMPARE(editCodeMatches(typed, editCodeFromEnv(env)), matches);
    }

    // One text goes through two readers with different fallbacks. cellNumber takes a comma or a
    // point and gives 0 for what is not a finite number; validityDaysFrom wants a whole number
    // that fits an int and otherwise gives 30. So "12,5" is 12.5 in a cell but 30 days, and
    // 99999999999 is a valid cell but also 30 days.
    void cellsAndDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cell");
        QTest::addColumn<int>("days");
        QTest::newRow("comma") << "12,5" << 12.5 << 30;
        QTest::newRow("point") << "12.5" << 12.5 << 30;
        QTest::newRow("empty") << "" << 0.0 << 30;
        QTest::newRow("letters") << "abc" << 0.0 << 30;
        QTest::newRow("inf") << "inf" << 0.0 << 30;
        QTest::newRow("nan") << "nan" << 0.0 << 30;
        QTest::newRow("overflow") << "1e999" << 0.0 << 30;
        QTest::newRow("whole") << "45" << 45.0 << 45;
        QTest::newRow("negative") << "-3" << -3.0 << -3;
        QTest::newRow("beyond int") << "99999999999" << 99999999999.0 << 30;
    }
    void cellsAndDays()
    {
        QFETCH(QString, text);
        QFETCH(double, cell);
        QFETCH(int, days);
        QCOMPARE(cellNumber(text), cell);
        QCOMPARE(validityDaysFrom(text), days);
    }

    // Covers when an item counts as negative, which label the save button gets and how the totals
    // are built up.
    void negativesAndTotals()
    {
        PonudaStavka a = item(100, 20);
        a.onMarzaChanged(20);
        PonudaStavka b = item(10, -0.01);
        b.onMarzaChanged(-0.01);
        // NaN must not count as negative. Comparisons with NaN are false, so a test written as
        // "less than zero" has this result and one written as "not at least zero" would not.
        PonudaStavka nan = item(10, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
        QVERIFY(!isNegative(a));
        QVERIFY(isNegative(b));
        QVERIFY(!isNegative(nan));
        QVERIFY(hasNegative({a, b}));
        QVERIFY(!hasNegative({}));
        // The label for negative values wins over the one for a save in progress.
        QCOMPARE(saveButtonLabel(true, true), QStringLiteral("Ispravi negativne vrijednosti"));
        QCOMPARE(saveButtonLabel(false, true), QStringLiteral("Spremanje…"));
        QCOMPARE(saveButtonLabel(false, false), QStringLiteral("Spremi promjene"));
        // The RUC total is after the customer's discount.
        PonudaStavka::Values v;
        // Worked through: 100 less 10 % is 90, plus 20 % is 108, less the customer's 5 % is
        // 102.60, times 3 is 307.80, and with 25 % tax 384.75. The RUC is (102.60 - 90) * 3 =
        // 37.80; taken before the customer's discount it would be 54.
        v.nabavna = 100;
        v.rabat = 10;
        v.marza = 20;
        v.pdv = 25;
        v.kupcevRabat = 5;
        v.kolicina = 3;
        const PonudaTotals t = totalsOf({PonudaStavka(QStringLiteral("A"), QStringLiteral("A"), v)});
        QCOMPARE(t.bezPdv, 307.80);
        QCOMPARE(t.sPdv, 384.75);
        QVERIFY(std::abs(t.ruc - 37.8) < 1e-9);
        QCOMPARE(totalsOf({}).sPdv, 0.0);
    }

    // A name on the offer goes before the one passed in: with "Iva" on the offer, "Ana" is not
    // used. An offer without a name falls back to the passed one, and with neither the author is
    // blank.
    void pdfAuthorRule()
    {
        Ponuda p;
        QCOMPARE(pdfAuthor(p, QStringLiteral("Ana")), QStringLiteral("Ana"));
        QCOMPARE(pdfAuthor(p, std::nullopt), QString());
        p.createdByName = QStringLiteral("");
        QCOMPARE(pdfAuthor(p, QStringLiteral("Ana")), QString());
        p.createdByName = QStringLiteral("Iva");
        QCOMPARE(pdfAuthor(p, QStringLiteral("Ana")), QStringLiteral("Iva"));
    }

    // ---- The item dialog.
    void dialogSaveButton_data()
    {
        QTest::addColumn<QString>("naziv");
        QTest::addColumn<double>("kolicina");
        QTest::addColumn<double>("nabavna");
        QTest::addColumn<double>("marza");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QString>("label");
        QTest::newRow("just below 15 passes") << "Kabel" << 1.0 << 10.0 << 14.99995 << 15.0 << "Spremi stavku";
        QTest::newRow("14.9 of 15") << "Kabel" << 1.0 << 10.0 << 14.9 << 15.0 << "Marža ispod minimuma";
        QTest::newRow("no minimum") << "Kabel" << 1.0 << 10.0 << 1.0 << 0.0 << "Spremi stavku";
        QTest::newRow("blank name") << "   " << 1.0 << 10.0 << 20.0 << 0.0 << "Popuni obavezna polja";
        QTest::newRow("quantity 0") << "Kabel" << 0.0 << 10.0 << 20.0 << 0.0 << "Popuni obavezna polja";
        QTest::newRow("price 0") << "Kabel" << 1.0 << 0.0 << 20.0 << 0.0 << "Popuni obavezna polja";
        QTest::newRow("negative") << "Kabel" << 1.0 << 10.0 << -1.0 << 0.0 << "Ispravi negativne vrijednosti";
        QTest::newRow("negative under minimum") << "Kabel" << 1.0 << 10.0 << -1.0 << 5.0 << "Marža ispod minimuma";
    }
    void dialogSaveButton()
    {
        QFETCH(QString, naziv);
        QFETCH(double, kolicina);
        QFETCH(double, nabavna);
        QFETCH(double, marza);
        QFETCH(double, minimum);
        QFETCH(QString, label);
        // Works on a copy, as the dialog does, and enters quantity and margin through the change
        // handlers, so dependent values are recalculated before the check.
        PonudaStavka s = copyStavka(item(nabavna, 20, 0, naziv));
        s.onKolicinaChanged(kolicina);
        s.onMarzaChanged(marza);
        const StavkaDialogCheck c = checkStavka(s, minimum);
        QCOMPARE(c.label, label);
        // Saving is possible with one label only. The highlight is narrower than "not enabled":
        // missing required fields block saving without switching it on.
        QCOMPARE(c.enabled(), label == QStringLiteral("Spremi stavku"));
        QCOMPARE(c.highlight(), c.belowMinimum || c.negative);
    }

    // The copy keeps the id, so saving it still refers to the same stored item, and its text
    // fields are filled from the values. The price shown is 100 plus 20 % = 120, plus the default
    // 25 % tax = 150.
    void dialogCopyKeepsIdAndWritesTheTexts()
    {
        PonudaStavka s = item(100, 20);
        s.id = 77;
        s.onMarzaChanged(20);
        const PonudaStavka c = copyStavka(s);
        QCOMPARE(c.id, std::optional<qint64>(77));
        QCOMPARE(c.sifraController.text(), QStringLiteral("K1"));
        QCOMPARE(c.nazivController.text(), QStringLiteral("Kabel"));
        QCOMPARE(tesmor::test::shownText(c.mpcController.shown()), QStringLiteral("150,00"));
        // dialogNumber keeps the decimals as typed and returns an empty optional for unreadable or
        // overflowing text, where cellNumber would give 0.
        QCOMPARE(dialogNumber(QStringLiteral("14,99995")), std::optional<double>(14.99995));
        QVERIFY(!dialogNumber(QStringLiteral("abc")));
        QVERIFY(!dialogNumber(QStringLiteral("1e999")));
    }

    // The proposed price is the purchase price times the multiplier: 10 * 1.7460 = 17.46. Without
    // a customer discount the multiplier is 1.5714, and dividing that by 0.9 gives the 1.7460 of a
    // 10 % discount. At 100 % the divisor would be zero, so there is no result and both texts show
    // a dash.
    void calculator_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<bool>("canApply");
        QTest::newRow("defaults") << "10,00" << "1,7460" << "17,46 €" << true;
        QTest::newRow("discount 100") << "100" << "-" << "-" << false;
        QTest::newRow("discount typed as inf") << "inf" << "1,5714" << "15,71 €" << true; // read as 0
    }
    void calculator()
    {
        QFETCH(QString, discount);
        QFETCH(QString, multiplier);
        QFETCH(QString, proposed);
        QFETCH(bool, canApply);
        // Only the discount varies; the other inputs keep the defaults of MarginCalcTexts, on
        // which the expected multipliers depend.
        MarginCalcTexts t;
        t.customerDiscount = discount;
        const auto r = marginCalcResult(t);
        QCOMPARE(multiplierText(r), multiplier);
        QCOMPARE(proposedMpcText(r, 10), proposed);
        QCOMPARE(canApplyMpc(r, 10), canApply);
        // With a purchase price of 0 nothing can be applied, even when the multiplier itself is
        // valid.
        QVERIFY(!canApplyMpc(r, 0));
    }

    // Applying the price also writes the calculator's customer discount and tax into the item,
    // since the proposed price only holds together with them. Numbers and text fields must both
    // change, otherwise the dialog would show one thing and save another.
    void applyingTheProposedPrice()
    {
        PonudaStavka s = copyStavka(item(10, 20));
        applyMpc(s, MarginCalcTexts{});
        QCOMPARE(s.kupcevRabat, 10.0);
        QCOMPARE(tesmor::test::shownText(s.kupcevRabatController.shown()), QStringLiteral("10,00"));
        QCOMPARE(tesmor::test::shownText(s.pdvController.shown()), QStringLiteral("25,00"));
        QCOMPARE(tesmor::test::shownText(s.mpcController.shown()), QStringLiteral("17,46"));
        QCOMPARE(s.mpc(), 17.46);
    }

    // Inputs are stored as numbers, not as typed: "12,5" is saved as 12.5 and shown again as
    // "12,50", and unreadable text is saved as 0. Keys never saved load as the defaults.
    void calculatorInputsAreSharedThroughPreferences()
    {
        TestEnv env;
        const MarginCalcTexts initial = loadMarginCalcPrefs(*env.prefs);
        QCOMPARE(initial.customerDiscount, QStringLiteral("10,00"));
        QCOMPARE(initial.vat, QStringLiteral("25,00"));
        MarginCalcTexts t;
        t.customerDiscount = QStringLiteral("12,5");
        t.kickback = QStringLiteral("abc");
        saveMarginCalcPrefs(*env.prefs, t);
        QCOMPARE(env.prefs->getDouble(kCalcCustomerDiscountKey), std::optional<double>(12.5));
        QCOMPARE(env.prefs->getDouble(kCalcKickbackKey), std::optional<double>(0));
        // Reading after the restart shows that the values were stored and not just held by the
        // earlier preferences object.
        env.restartPrefs();
        const MarginCalcTexts back = loadMarginCalcPrefs(*env.prefs);
        QCOMPARE(back.customerDiscount, QStringLiteral("12,50"));
        QCOMPARE(back.kickback, QStringLiteral("0,00"));
        QCOMPARE(back.targetMargin, QStringLiteral("10,00"));
    }

    // ---- Dashboard.
    void monthRows_data()
    {
        QTest::addColumn<Json>("rows");
        QTest::addColumn<double>("march");
        QTest::addColumn<qint64>("marchCount");
        QTest::addColumn<bool>("fails");
        const Json march{{"mjesec", 3}, {"prihvacene_count", 2}, {"prihvacene_ukupno", 150.5}};
        QTest::newRow("march") << Json::array({march}) << 150.5 << qint64(2) << false;
        QTest::newRow("absent, 0 and 13 ignored")
            << Json::array({march, Json{{"prihvacene_ukupno", 9}}, Json{{"mjesec", 0}, {"prihvacene_ukupno", 9}},
                            Json{{"mjesec", 13}, {"prihvacene_ukupno", 9}}})
            << 150.5 << qint64(2) << false;
        QTest::newRow("value as text") << Json::array({Json{{"mjesec", 3}, {"prihvacene_ukupno", "150"}}}) << 0.0
                                       << qint64(0) << true;
        QTest::newRow("month as text") << Json::array({Json{{"mjesec", "3"}}}) << 0.0 << qint64(0) << true;
        QTest::newRow("counts missing") << Json::array({Json{{"mjesec", 3}}}) << 0.0 << qint64(0) << false;
    }
    void monthRows()
    {
        QFETCH(Json, rows);
        QFETCH(double, march);
        QFETCH(qint64, marchCount);
        QFETCH(bool, fails);
        // Parsing and building the series share one try block, so an exception from either counts
        // as the failure. A row that should fail but does not is caught by the check right after
        // monthSeries.
        try {
            QList<PrihvaceneMjesec> list;
            for (const Json &row : rows)
                list << PrihvaceneMjesec::fromJson(row);
            const QList<MonthPoint> m = monthSeries(list);
            QVERIFY(!fails);
            QCOMPARE(m.size(), 12);
            // Month numbers start at 1 and positions at 0, so March, month 3, is at index 2.
            QCOMPARE(m[2].value, march);
            QCOMPARE(m[2].count, marchCount);
            QCOMPARE(m[0].label, QStringLiteral("SIJ"));
            QCOMPARE(m[2].label, QStringLiteral("OŽU"));
            QCOMPARE(m[11].label, QStringLiteral("PRO"));
            // The series has twelve points even when the server sends a single row; the other
            // eleven must be 0.
            for (int i = 0; i < 12; ++i)
                if (i != 2)
                    QCOMPARE(m[i].value, 0.0);
        } catch (const std::exception &) {
            QVERIFY(fails);
        }
    }

    // Offers beyond the sixth newest are dropped, and a list shorter than six comes back whole.
    // The years are the given one and the three before it, newest first.
    void sixNewestAndFourYears()
    {
        QList<Ponuda> all;
        for (int i = 0; i < 10; ++i) {
            Ponuda p;
            p.brojPonude = QString::number(i);
            // Dates run across the order of insertion: offer 9 is October 2024, 4 is May 2024, 8
            // is September 2023 and 3 is April 2023. Only sorting by the full date gives 9, 4, 8,
            // 3, 7, 2.
            p.datum = QDateTime(QDate(2020 + i % 5, 1 + i, 3), QTime(9, 0));
            all << p;
        }
        const QList<Ponuda> six = newestOffers(all);
        QCOMPARE(six.size(), 6);
        QStringList order;
        for (const Ponuda &p : six)
            order << p.brojPonude;
        QCOMPARE(order, (QStringList{"9", "4", "8", "3", "7", "2"}));
        QCOMPARE(newestOffers(all.mid(0, 2)).size(), 2);
        QCOMPARE(yearsOffered(QDate(2026, 12, 15)), (QStringList{"2026", "2025", "2024", "2023"}));
    }

    // Only declared here, because the bodies use DashboardBackend, which is defined after the
    // class.
    void dashboardLoads();
    void dashboardKeepsTheNewestYear();
};

namespace {
// Answers the four requests of one dashboard load and counts them together in requests. As in
// Backend, the order of the members matters: the client is made from env and server.
struct DashboardBackend
{
    TestEnv env;
    TestServer server;
    Latch slowYear = server.latch();
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    std::atomic<bool> textValue{false};
    std::atomic<int> requests{0};
    DashboardBackend()
    {
        server.get("/public/ponude_dashboard_summary.php", [this](const httplib::Request &req, httplib::Response &res) {
            ++requests;
            // Only the summary of 2024 is held; the other three answers for that year come at
            // once. The load as a whole still has to wait for it.
            if (req.get_param_value("year") == "2024")
                slowYear.wait();
            // The number of offers names the year that was asked for: 2026 gives 6, 2025 gives 5
            // and 2024 gives 4. Tests use it to see whose answer is on screen.
            const int y = std::stoi(req.get_param_value("year"));
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"ukupno_ponuda", y - 2020},
                                         {"ukupna_vrijednost", 1000.0},
                                         {"ukupni_ruc", 100.0},
                                         {"ukupno_prihvacene", 0},
                                         {"ukupna_vrijednost_prihvacene", 0}}}});
        });
        server.get("/public/ponude_accepted_by_month.php", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            Json row{{"mjesec", 5}, {"prihvacene_count", 1}, {"prihvacene_ukupno", 250.0}};
            // Replaces the number with text, the case that PrihvaceneMjesec::fromJson refuses in
            // monthRows, so a load can be made to fail while the HTTP answers stay good.
            if (textValue)
                row["prihvacene_ukupno"] = "250";
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({row})}});
        });
        server.get("/public/ponude_dashboard_top_kupci.php", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({Json{{"kupac", ""}, {"ukupno", 250.0}}})}});
        });
        server.get("/public/ponude_list.php", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            Json rows = Json::array();
            // Ten offers on ten days, the newest last, so the dashboard has to sort them and cut
            // them to six. The day is padded to two digits, as in 2026-01-01, to keep the date in
            // ISO form.
            for (int i = 1; i <= 10; ++i)
                rows.push_back(offerRow(i, QStringLiteral("P-%1").arg(i), QStringLiteral("2026-01-%1").arg(i, 2, 10, QLatin1Char('0'))));
            TestServer::json(res, Json{{"ok", true}, {"data", rows}});
        });
    }
};
} // namespace

// Goes through a failed first load, a good one, a change of chart and a failed later load with the
// same view model. The order matters: the first failure must find nothing to keep, the last one
// must find figures.
void TstPonudeVms::dashboardLoads()
{
    DashboardBackend b;
    PonudeDashboardVM vm(b.api, QDate(2026, 12, 15));
    QStringList errors;
    vm.setErrorHandler([&](const QString &m) { errors << m; });
    // A failed first load leaves zeros and empty lists.
    b.textValue = true;
    await(vm.fetchDashboardData());
    QVERIFY(!vm.loading());
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("Greška pri dohvaćanju dashboarda: ")));
    // The summary request itself was answered with 6 offers, yet 0 is shown: figures are taken
    // over only when the whole load has succeeded, so one bad answer cannot leave a mix of old and
    // new.
    QCOMPARE(vm.summary().ukupnoPonuda, qint64(0));
    QVERIFY(vm.months().isEmpty());
    QVERIFY(vm.topKupci().isEmpty());
    QVERIFY(vm.latest().isEmpty());
    QCOMPARE(vm.kpiAll()[1].value, QStringLiteral("0,00 €"));
    QCOMPARE(vm.kpiAccepted()[3].value, QStringLiteral("0,00 €"));

    b.textValue = false;
    await(vm.fetchDashboardData());
    QCOMPARE(vm.summary().ukupnoPonuda, qint64(6));
    QCOMPARE(vm.kpiAll()[0].value, QStringLiteral("6"));
    // The average per offer: 1000 / 6 = 166.67.
    QCOMPARE(vm.kpiAll()[3].value, QStringLiteral("166,67 €"));
    QCOMPARE(vm.kpiAccepted()[3].value, QStringLiteral("0,00 €")); // no accepted offers: no division
    // The server sent month 5, which is at index 4.
    QCOMPARE(vm.months()[4].value, 250.0);
    QCOMPARE(vm.topKupci().first().first, QStringLiteral("Nepoznato"));
    QCOMPARE(vm.latest().size(), 6);
    QCOMPARE(vm.latest().first().brojPonude, QStringLiteral("P-10"));

    // "Promijeni graf" asks nothing: the next load makes its own four requests only.
    const int before = b.requests;
    vm.toggleChart();
    QVERIFY(vm.lineChart());
    await(vm.fetchDashboardData());
    QCOMPARE(b.requests.load(), before + 4);

    // A text value in the monthly rows fails the load and keeps the figures.
    b.textValue = true;
    await(vm.fetchDashboardData());
    // The second message in all: one from the first load, one from this one.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(vm.months()[4].value, 250.0);
    QCOMPARE(vm.summary().ukupnoPonuda, qint64(6));
}

// The year 2024 is asked for first but answered last. Its summary would show 4 offers, so the 5 of
// 2025 must still be there at the end.
void TstPonudeVms::dashboardKeepsTheNewestYear()
{
    DashboardBackend b;
    PonudeDashboardVM vm(b.api, QDate(2026, 12, 15));
    QCOMPARE(vm.year(), QStringLiteral("2026"));
    vm.setYear(QStringLiteral("2024")); // answers when let go
    // The request for 2024 must already be at the server when the year changes, otherwise the late
    // answer would not be tested.
    QTRY_COMPARE(b.slowYear.held(), 1);
    vm.setYear(QStringLiteral("2025"));
    QTRY_COMPARE(vm.summary().ukupnoPonuda, qint64(5));
    // Loading has ended although the summary of 2024 is still held, so an overtaken request does
    // not keep the spinner running.
    QVERIFY(!vm.loading());
    b.slowYear.open();
    // Makes sure the late answer has really reached the client before the figures are checked
    // again.
    QTRY_VERIFY(allAnswered(*b.client));
    QCOMPARE(vm.summary().ukupnoPonuda, qint64(5)); // the late 2024 answer changes nothing
    vm.setYear(QString()); // an empty choice is ignored
    QCOMPARE(vm.year(), QStringLiteral("2025"));
}

// Creates a QCoreApplication without a GUI: the network calls and the QTRY waits need an event
// loop, but no display. The moc file is included after it because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_GUILESS_MAIN(TstPonudeVms)
#include "tst_ponude_vms.moc"

// The stand-in server's offer endpoints as PonudaApi uses them: the seeded
// offers and settings, creating an offer with its number and totals,
// updating items, the catalogue, purchase e-mails and goods returns, and
// refusals of bad input.
#include "core/company/company_profile_api.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "ponude/vm/kupci_vm.h"
#include "ponude/vm/purchase_emails_vm.h"
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QTest>

// Exercises the offer, catalogue, customer and goods-return endpoints, partly through PonudaApi
// and the view models and partly with raw HTTP requests where the body must be malformed or
// oversized. All functions share one server and its database, so each group of documents is dated
// in a future year, where numbering starts at 1 and seeded rows do not interfere. Functions run in
// the order declared, and some expected numbers depend on that. DemoDb reads the stored rows
// directly when the API's answer alone would not prove what was saved.
class TstServerPonude : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        const Json me = await(client->postJson(QStringLiteral("/auth/login.php"),
                                               Json{{"username", "manager"}, {"password", "demo-pass"}}));
        // The tests hand these preferences to PonudaApi, so the user id in them has to match the
        // user who has just signed in.
        env.prefs->setInt(QStringLiteral("user_id"), 2);
        return client;
    }

    // Takes the server as a parameter because the editing-code test runs two of them. The user id
    // is looked up in that server's own database, since a user added during a test has no number
    // known beforehand. The user must exist before this is called.
    std::unique_ptr<ApiClient> signedInAs(TestEnv &env, const DemoServer &server, const char *user)
    {
        auto client = env.client(server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", user}, {"password", "demo-pass"}}));
        DemoDb db(server.dbPath().toStdString());
        env.prefs->setInt(QStringLiteral("user_id"), int(db.number("SELECT id FROM users WHERE username = ?", {user})));
        return client;
    }
    // An offer of one item (3 pieces) by `user`, with its items as stored.
    Ponuda offerBy(PonudaApi &api)
    {
        PonudaStavka::Values v;
        v.nabavna = 100;
        v.kolicina = 3;
        Ponuda p;
        p.kupac = QStringLiteral("Kupac šifre");
        p.datum = QDateTime(QDate(2031, 7, 1), QTime(9, 0));
        p.stavke = {PonudaStavka(QStringLiteral("Kabel"), QStringLiteral("K1"), v)};
        // insertPonuda fills in the id and number of the offer it is given, which is why p.id can
        // be read on the next line. The items are then fetched again because updateStavke needs
        // them as the server holds them, with their own ids.
        await(api.insertPonuda(p));
        p.stavke = await(api.fetchStavkeZaPonudu(*p.id));
        return p;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void seededData()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const QList<Ponuda> all = await(api.fetchPonudeFiltered());
        QVERIFY2(all.size() >= 35, qPrintable(QString::number(all.size())));
        // Compares only the two ends of the list, which must run from the newest offer to the
        // oldest.
        QVERIFY(all.first().datum >= all.last().datum);
        for (const Ponuda &p : all)
            QVERIFY(p.brojPonude.endsWith(QString::number(p.datum.date().year())));
        const QList<PonudaStavka> items = await(api.fetchStavkeZaPonudu(*all.first().id));
        QVERIFY(!items.isEmpty());
        double sum = 0;
        for (const PonudaStavka &s : items)
            sum += s.ukupno();
        // The tolerance of half a cent absorbs floating-point error in the sum but still catches a
        // difference of one cent.
        QVERIFY(std::fabs(sum - all.first().ukupno) < 0.005);

        const SettingsMap settings = await(api.fetchSafeSettings());
        QVERIFY(std::any_of(settings.begin(), settings.end(), [](const auto &p) {
            return p.first == QLatin1String("iban") && p.second.startsWith(QLatin1String("HR"));
        }));
        // A demo offer's payment barcode pays the account, and names the
        // payee, that the offer's company header shows.
        const auto setting = [&settings](const char *key) {
            for (const auto &[k, v] : settings)
                if (k == QLatin1String(key))
                    return v;
            return QString();
        };
        const Json profile = await(CompanyProfileApi(*client).fetchProfileRaw());
        QCOMPARE(setting("iban"), QString::fromStdString(profile["bank1_iban"].get<std::string>()));
        QCOMPARE(setting("primatelj"), QString::fromStdString(profile["name"].get<std::string>()));

        // Every offer's margin in the list is the one its items give.
        for (const Ponuda &p : all.mid(0, 10)) {
            // Limited to the first ten offers, because each one costs a separate request for its
            // items.
            const QList<PonudaStavka> its = await(api.fetchStavkeZaPonudu(*p.id));
            QVERIFY2(std::fabs(ponude::ukupniRuc(its) - p.ukupniRuc) < 0.005, qPrintable(p.brojPonude));
        }
        QCOMPARE(await(api.fetchMinimalnaMarza()), 5.0);
        QVERIFY(!await(api.searchDobavljaciCombined(QStringLiteral("elektro"))).isEmpty());
        QCOMPARE(await(api.searchStavkeBySifraCombined(QStringLiteral("01"))).size(), 15);
        QVERIFY(!await(api.fetchArtikliSaCijenama(QString())).isEmpty());
        QVERIFY(!await(api.fetchPovratiRobe(std::nullopt, QString(), std::nullopt)).isEmpty());
    }

    void createUpdateAndAccept()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        PonudaStavka::Values v;
        v.nabavna = 100;
        v.rabat = 10;
        v.marza = 20;
        v.kupcevRabat = 5;
        v.kolicina = 3;
        Ponuda p;
        p.kupac = QStringLiteral("Test kupac 3+1");
        p.datum = QDateTime(QDate(2031, 5, 6), QTime(9, 0));
        p.stavke = {PonudaStavka(QStringLiteral("Kabel"), QStringLiteral("K1"), v)};
        await(api.insertPonuda(p));
        // This needs the year 2031 to be unused so far. offerBy also dates its offers in 2031, and
        // given numbers are not reused, so a function that calls it must stay declared after this
        // one.
        QCOMPARE(p.brojPonude, QStringLiteral("1/2031"));
        // The copy carries the first offer's id and number. Inserting it must replace both,
        // otherwise the deletions at the end would hit the same offer twice.
        Ponuda second = p;
        await(api.insertPonuda(second));
        QCOMPARE(second.brojPonude, QStringLiteral("2/2031"));

        PonudeFilter f;
        // The plus sign is part of the test: in a query string an unescaped plus is read as a
        // blank, and the search would then find neither offer.
        f.searchKupac = QStringLiteral("3+1");
        f.from = QDate(2031, 1, 1);
        QList<Ponuda> found = await(api.fetchPonudeFiltered(f));
        QCOMPARE(found.size(), 2);
        // Per piece: 100 less 10 % is 90, plus 20 % is 108, less the customer's 5 % is 102.60.
        // Three pieces make 307.80, and 384.75 is that amount times 1.25.
        QCOMPARE(found[0].ukupno, 384.75);
        // The margin after the customer's discount: 3 × (108 × 0.95 − 90).
        QCOMPARE(ponude::round2(found[0].ukupniRuc), 37.80);

        QList<PonudaStavka> items = await(api.fetchStavkeZaPonudu(*p.id));
        // Changing the quantity recalculates the item. One piece comes to 102.60 × 1.25 = 128.25,
        // the total expected after the update.
        items[0].onKolicinaChanged(1);
        p.stavke = items;
        await(api.updateStavke(p));
        await(api.updatePonudaStatus(*p.id, true));
        // The same filter now asks for accepted offers only, so the second offer, which was never
        // accepted, drops out and one is left.
        f.samoPrihvacene = true;
        found = await(api.fetchPonudeFiltered(f));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].ukupno, 128.25);
        QVERIFY(found[0].prihvacena);

        // Any day stands for its whole month: the offers are dated 6 May and the question is asked
        // for 20 May. Both count towards the total, one of them as accepted.
        const PonudeMonthSummary month = await(api.fetchPrihvaceneOvajMjesec(QDate(2031, 5, 20)));
        QCOMPARE(month.totalCount, qint64(2));
        QCOMPARE(month.acceptedCount, qint64(1));

        // Another offer's item is refused, and nothing of the request is kept.
        Ponuda other = second;
        // These items carry the ids of the first offer's rows while the request names the second
        // offer. That mismatch is what the server answers with 409.
        other.stavke = items;
        other.stavke[0].onKolicinaChanged(50);
        QCOMPARE(apiFailureOf(api.updateStavke(other)).statusCode(), std::optional<int>(409));
        await(api.deletePonuda(*second.id));
        await(api.deletePonuda(*p.id));
        QVERIFY(await(api.fetchPonudeFiltered(f)).isEmpty());
    }

    void catalogueAndReturns()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const qint64 art = await(api.insertArtikl(QStringLiteral("Test artikl"), QStringLiteral("TST-1")));
        await(api.insertArtiklCijena(art, 0, 20, 135, 90, 25, 0, 108));
        QCOMPARE(await(api.fetchPovijestCijena(art)).size(), 1);
        // The code was stored in capitals and is searched for in small letters with its end
        // missing, so this covers both case folding and partial matches.
        const QList<ArtiklPrijedlog> hits = await(api.searchStavkeBySifraCombined(QStringLiteral("tst-")));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].source, std::optional<QString>("local"));
        await(api.deleteArtikl(art));

        const qint64 dob = await(api.ensureDobavljacExists(QStringLiteral("  Novi dobavljač  ")));
        // The first call created the supplier with blanks around its name. Getting the same id
        // back shows that the name is trimmed and compared without regard to case.
        QCOMPARE(await(api.ensureDobavljacExists(QStringLiteral("novi dobavljač"))), dob);
        // The quantity is text with a decimal comma, as a user types it. The endpoint itself
        // refuses text quantities, as returnQuantities shows, so the conversion to 2.5 has to
        // happen before the request is sent.
        const Json ret = await(api.insertPovratRobe(QDate(2031, 2, 3), dob, QString(),
                                                    {Json{{"sifra", "A1"}, {"naziv", "Artikl"}, {"kolicina", "2,5"}}}));
        const QString broj = tesmor::json::text(ret["broj_dokumenta"]);
        QCOMPARE(broj, QStringLiteral("PR-1/2031"));
        const QList<Json> stavke = await(api.fetchStavkeZaPovrat(tesmor::json::toInt(ret["id"])));
        QCOMPARE(stavke.size(), 1);
        QCOMPARE(stavke[0]["kolicina"], Json(2.5));
        await(api.deletePovratRobe(tesmor::json::toInt(ret["id"])));
        // Deleting the same return again must give 404 and not a silent success.
        QCOMPARE(apiFailureOf(api.deletePovratRobe(tesmor::json::toInt(ret["id"]))).statusCode(), std::optional<int>(404));

        // The blanks around the address must be gone when the list is read back, and the removal
        // below relies on the trimmed form.
        await(api.addPrimkeSupplierEmail(QStringLiteral(" nabava@x.hr "), QStringLiteral("999")));
        QCOMPARE(await(api.fetchPrimkeSupplierEmails(QStringLiteral("999"))), QStringList{QStringLiteral("nabava@x.hr")});
        QVERIFY(!failureOf(api.addPrimkeSupplierEmail(QStringLiteral("nije-adresa"), QStringLiteral("999"))).isEmpty());
        await(api.removePrimkeSupplierEmail(QStringLiteral("nabava@x.hr"), QStringLiteral("999")));
        QVERIFY(await(api.fetchPrimkeSupplierEmails(QStringLiteral("999"))).isEmpty());

        // The address comes first and the name second, which is easy to swap since both are
        // strings. The last call in this function leaves the name blank and must be refused.
        const qint64 kupac = await(api.createKupac(QStringLiteral("Ilica 1"), QStringLiteral("Kupac Š"), QString()));
        QCOMPARE(await(api.searchPrimatelji(QStringLiteral("kupac Š"))).size(), 1);
        await(api.deleteKupac(kupac));
        QVERIFY(!failureOf(api.createKupac(QString(), QStringLiteral("  "), QString())).isEmpty());
    }

    // A supplier's purchase addresses are shared settings: a plain user's
    // addition or removal in the addresses dialog is refused with the reason,
    // and the list stays.
    void purchaseEmailsAreTheManagers()
    {
        TestEnv env;
        auto manager = signedIn(env);
        PonudaApi managerApi(*manager, *env.prefs);
        await(managerApi.addPrimkeSupplierEmail(QStringLiteral("nabava@dobavljac.hr"), QStringLiteral("777")));
        // The second user needs a separate environment, because both clients are used in turn and
        // must keep their own session and preferences.
        TestEnv userEnv;
        auto korisnik = userEnv.client(m_server.base(), QStringLiteral("srv-token"));
        await(korisnik->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        PonudaApi api(*korisnik, *userEnv.prefs);
        PurchaseEmailsVM vm(api, QStringLiteral("777"));
        await(vm.load());
        QCOMPARE(vm.emails(), QStringList{QStringLiteral("nabava@dobavljac.hr")});
        QVERIFY(!await(vm.add(QStringLiteral("outsider@example.com"))));
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        QVERIFY(!await(vm.remove(QStringLiteral("nabava@dobavljac.hr"))));
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        // Reads the list through the manager's client, so it checks what the server holds and not
        // the copy kept in the view model.
        QCOMPARE(await(managerApi.fetchPrimkeSupplierEmails(QStringLiteral("777"))),
                 QStringList{QStringLiteral("nabava@dobavljac.hr")});
    }

    // The seeded returns: about twenty, newest first, one to twelve items,
    // numbered per year, each with its supplier's name and its author.
    void seededReturns()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const QList<Json> rows = await(api.fetchPovratiRobe(std::nullopt, QString(), std::nullopt));
        QVERIFY2(rows.size() >= 18, qPrintable(QString::number(rows.size())));
        // Dates are compared as text, which works because the year-month-day form sorts in date
        // order. This starting value sorts after every real date, so the first row passes; equal
        // dates are allowed too.
        QString previous = QStringLiteral("9999-99-99");
        for (const Json &r : rows) {
            const QString datum = tesmor::json::text(r["datum"]);
            QVERIFY(datum <= previous);
            previous = datum;
            // The year in the document number must be the year of the return's own date, so a
            // return dated in 2025 has to match "PR-", digits and "/2025".
            QVERIFY(QRegularExpression(QStringLiteral("^PR-\\d+/") + datum.left(4) + u'$')
                        .match(tesmor::json::text(r["broj_dokumenta"]))
                        .hasMatch());
            QVERIFY(!tesmor::json::text(r["dobavljac_naziv"]).isEmpty());
            QVERIFY(r.contains("korisnik"));
            const int count = int(await(api.fetchStavkeZaPovrat(tesmor::json::toInt(r["id"]))).size());
            QVERIFY2(count >= 1 && count <= 12, qPrintable(QString::number(count)));
        }
        // After the loop, previous holds the date of the last row, which is the oldest. The seeded
        // dates must therefore move along with the current date; fixed ones would fail this check
        // after about a year.
        const QDate oldest = QDate::fromString(previous, Qt::ISODate);
        QVERIFY(oldest.daysTo(QDate::currentDate()) < 370);
    }

    // A quantity must be a number above 0; a missing one is no longer read as 0.
    void returnQuantities_data()
    {
        // Items are given as raw JSON so that a missing quantity, a null and a quoted number stay
        // three different cases when they reach the server.
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("status");
        QTest::newRow("positive") << R"({"sifra":"A","naziv":"N","kolicina":2.5})" << 200;
        QTest::newRow("zero") << R"({"sifra":"A","naziv":"N","kolicina":0})" << 400;
        QTest::newRow("negative") << R"({"sifra":"A","naziv":"N","kolicina":-3})" << 400;
        QTest::newRow("missing") << R"({"sifra":"A","naziv":"N"})" << 400;
        QTest::newRow("null") << R"({"sifra":"A","naziv":"N","kolicina":null})" << 400;
        QTest::newRow("text") << R"({"sifra":"A","naziv":"N","kolicina":"2"})" << 400;
    }
    void returnQuantities()
    {
        QFETCH(QString, item);
        QFETCH(int, status);
        // A plain HTTP client is used because PonudaApi works with typed values and could alter
        // the quantity before the server sees it.
        auto c = m_server.http("manager");
        QVERIFY(c);
        const std::string body =
            R"({"dobavljac_id":1,"datum":"2032-01-05","napomena":"","stavke":[)" + item.toStdString() + "]}";
        const DemoAnswer a = answerOf(c->Post("/public/povrat_robe_insert.php", body, "application/json"));
        QCOMPARE(a.status, status);
        if (status == 200) {
            QVERIFY(a.body["data"]["broj_dokumenta"].get<std::string>().ends_with("/2032"));
            // The accepted return is deleted again so that it does not turn up in the lists other
            // functions read.
            const auto del = answerOf(c->Post("/public/povrat_robe_delete.php",
                                              Json{{"id", a.body["data"]["id"]}}.dump(), "application/json"));
            QCOMPARE(del.status, 200);
        } else {
            QCOMPARE(a.body["ok"], Json(false));
        }
    }

    // Refusals, the search and the period of the list.
    void returnRules()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const QList<Json> one{Json{{"sifra", "A1"}, {"naziv", "Artikl"}, {"kolicina", 1}}};
        QVERIFY(failureOf(api.insertPovratRobe(QDate(2033, 1, 1), 999999, QString(), one)).contains(u"Dobavljač"));
        // Supplier 1 exists, so here the empty list of items is the only reason for the refusal.
        QVERIFY(!failureOf(api.insertPovratRobe(QDate(2033, 1, 1), 1, QString(), {})).isEmpty());

        const qint64 dob = await(api.ensureDobavljacExists(QStringLiteral("Čolić i sinovi d.o.o.")));
        for (const char *spelling : {"čolić i sinovi d.o.o.", "ČOLIĆ I SINOVI D.O.O.", " Čolić i Sinovi d.o.o. "})
            QCOMPARE(await(api.ensureDobavljacExists(QString::fromUtf8(spelling))), dob);
        // Folding covers case and outer blanks but not diacritics: "Colic" and "Čolić" are two
        // different suppliers.
        QVERIFY(await(api.ensureDobavljacExists(QStringLiteral("Colic i sinovi d.o.o."))) != dob);

        const Json first = await(api.insertPovratRobe(QDate(2033, 3, 5), dob, QStringLiteral("Kutija zgnječena"), one));
        const Json second = await(api.insertPovratRobe(QDate(2033, 4, 9), dob, QString(), one));
        // The two refused returns above were dated in 2033 as well, so getting number 1 here also
        // shows that a refusal uses up no number.
        QCOMPARE(tesmor::json::text(first["broj_dokumenta"]), QStringLiteral("PR-1/2033"));
        QCOMPARE(tesmor::json::text(second["broj_dokumenta"]), QStringLiteral("PR-2/2033"));
        // Returns the document numbers in the server's order, so the comparisons below check
        // sorting and filtering together. The search text stands between the two dates, as it does
        // in fetchPovratiRobe.
        auto numbers = [&](std::optional<QDate> from, QString q, std::optional<QDate> to) {
            QStringList out;
            for (const Json &r : await(api.fetchPovratiRobe(from, q, to)))
                out << tesmor::json::text(r["broj_dokumenta"]);
            return out;
        };
        const QStringList both{QStringLiteral("PR-2/2033"), QStringLiteral("PR-1/2033")};
        QCOMPARE(numbers(QDate(2033, 1, 1), QString(), QDate(2033, 12, 31)), both);
        QCOMPARE(numbers(QDate(2033, 4, 1), QString(), std::nullopt), QStringList{QStringLiteral("PR-2/2033")});
        // One search field covers several columns: this word occurs only in the first return's
        // note, the next line searches by document number, and "sinovi" is found through the
        // supplier's name.
        QCOMPARE(numbers(std::nullopt, QStringLiteral("zgnječena"), std::nullopt), QStringList{QStringLiteral("PR-1/2033")});
        QCOMPARE(numbers(std::nullopt, QStringLiteral("PR-2/2033"), std::nullopt), QStringList{QStringLiteral("PR-2/2033")});
        QCOMPARE(numbers(QDate(2033, 1, 1), QStringLiteral("sinovi"), std::nullopt), both);
        for (const Json &r : {first, second})
            await(api.deletePovratRobe(tesmor::json::toInt(r["id"])));
    }

    void numbersOfDeletedDocumentsStayUnused_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("number"); // the answer's member
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("year");
        // Each route is stored as method and path with a blank between them, and send takes it
        // apart. The years 2034 and 2035 appear in no other function, so both series begin at 1.
        QTest::newRow("offer") << "POST /ponuda_create.php" << "DELETE /ponude_delete.php" << "broj_ponude" << ""
                               << "2034";
        QTest::newRow("return") << "POST /povrat_robe_insert.php" << "POST /povrat_robe_delete.php"
                                << "broj_dokumenta" << "PR-" << "2035";
    }
    // A number once given is never given again in its year, whether the
    // latest document or all of the year's were deleted; a database from
    // before the counters numbers on from its documents.
    void numbersOfDeletedDocumentsStayUnused()
    {
        QFETCH(QString, create);
        QFETCH(QString, remove);
        QFETCH(QString, number);
        QFETCH(QString, prefix);
        QFETCH(QString, year);
        const std::string y = year.toStdString();
        // One body serves both endpoints: the offer needs the customer and the return needs the
        // supplier, and each has to accept the field meant for the other.
        const Json body{{"kupac", "Brojač d.o.o."},
                        {"dobavljac_id", 1},
                        {"datum", y + "-03-04"},
                        {"napomena", ""},
                        {"stavke", Json::array({Json{{"sifra", "B1"}, {"naziv", "Brojač"}, {"kolicina", 1.0}}})}};
        // For "DELETE /ponude_delete.php" the part before the blank gives the method and the rest
        // gives the path "/public/ponude_delete.php". The DELETE request carries its id in a JSON
        // body, just as the POST one does.
        const auto send = [](httplib::Client &c, const QString &route, const Json &b) {
            const std::string method = route.section(u' ', 0, 0).toStdString();
            const std::string path = "/public" + route.section(u' ', 1).toStdString();
            return answerOf(method == "DELETE" ? c.Delete(path.c_str(), b.dump(), "application/json")
                                               : c.Post(path.c_str(), b.dump(), "application/json"));
        };
        struct Made
        {
            Json id;
            QString number;
        };
        const auto make = [&](httplib::Client &c) {
            const DemoAnswer a = send(c, create, body);
            return Made{a.body["data"]["id"], QString::fromStdString(a.body["data"][number.toStdString()].get<std::string>())};
        };
        const auto numbered = [&](int n) { return prefix + QString::number(n) + u'/' + year; };
        auto c = m_server.http("manager");
        QVERIFY(c);
        // Declarators are initialised from left to right, so first is certain to be created before
        // second.
        const Made first = make(*c), second = make(*c);
        QCOMPARE(first.number, numbered(1));
        QCOMPARE(second.number, numbered(2));
        QCOMPARE(send(*c, remove, Json{{"id", second.id}}).status, 200);
        const Made third = make(*c);
        // Taking the highest remaining number plus one would give 2 here, since only document 1 is
        // left. The expected 3 shows that the server remembers the number it gave to the deleted
        // one.
        QCOMPARE(third.number, numbered(3));
        for (const Made &m : {first, third})
            QCOMPARE(send(*c, remove, Json{{"id", m.id}}).status, 200);
        const Made fourth = make(*c);
        // No document of this year is left at this point, so numbering from the stored documents
        // would start again at 1.
        QCOMPARE(fourth.number, numbered(4));

        // The counters of an older database: none.
        m_server.stop();
        {
            // The server is stopped first, and the connection is closed before it starts again, so
            // the two never hold the file together. The second data row drops the same table
            // again, which works only because the restarted server has created it anew.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(m_server.dbPath().toUtf8().constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "DROP TABLE document_numbers", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        QVERIFY(m_server.start());
        // The client is fetched again because the previous one was made for the server run that
        // has ended.
        c = m_server.http("manager");
        // The fourth document still exists, so the rebuilt counter can start from its number 4 and
        // give 5.
        QCOMPARE(make(*c).number, numbered(5));
    }

    // An offer stored whose PDF then failed, saved again after an edit: its
    // content is replaced whole (customer, note, items and totals), its
    // number, date and author stay, and no second offer is stored.
    void aReplacedOfferKeepsItsNumber()
    {
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        const auto item = [](const char *sifra, double kolicina, double ukupno) {
            return Json{{"sifra", sifra}, {"naziv", "Kabel"}, {"kolicina", kolicina}, {"mpc", 2.5}, {"ukupno", ukupno}};
        };
        const Json first{{"kupac", "Prvi d.o.o."}, {"datum", "2033-04-04"}, {"napomena", "Stara"},
                         {"stavke", Json::array({item("S1", 1, 2.5), item("S2", 2, 5.0)})}};
        const DemoAnswer made = answerOf(c->Post("/public/ponuda_create.php", first.dump(), "application/json"));
        QCOMPARE(made.status, 200);
        const long long id = made.body["data"]["id"].get<long long>();
        const std::string broj = made.body["data"]["broj_ponude"].get<std::string>();
        DemoDb db(m_server.dbPath().toStdString());
        // Counted after the offer was created, so an unchanged count later means that the
        // replacement added no row.
        const long long offers = db.number("SELECT COUNT(*) FROM ponude");

        // The date differs on purpose: the stored offer must keep 2033-04-04 even though the
        // request says 2033-09-09.
        Json again{{"id", id}, {"kupac", "Drugi d.o.o."}, {"datum", "2033-09-09"}, {"napomena", "Nova"},
                   {"stavke", Json::array({item("S3", 4, 10.0)})}};
        const DemoAnswer replaced = answerOf(c->Post("/public/ponuda_replace.php", again.dump(), "application/json"));
        QCOMPARE(replaced.status, 200);
        QCOMPARE(replaced.body["data"]["broj_ponude"], Json(broj));
        QCOMPARE(db.number("SELECT COUNT(*) FROM ponude"), offers);
        const std::string sid = std::to_string(id);
        QCOMPARE(db.text("SELECT kupac || '|' || napomena || '|' || broj_ponude || '|' || substr(datum, 1, 10) FROM ponude "
                         "WHERE id = ?", {sid}),
                 "Drugi d.o.o.|Nova|" + broj + "|2033-04-04");
        // Finding S3 alone shows that the old items S1 and S2 were removed and not merely added
        // to.
        QCOMPARE(db.text("SELECT group_concat(sifra) FROM ponude_stavke WHERE ponuda_id = ?", {sid}), std::string("S3"));
        // The total is compared in whole cents to avoid comparing fractions: 4 pieces at 2.5 make
        // 10.00, or 1000.
        QCOMPARE(db.number("SELECT CAST(ukupno * 100 AS INTEGER) FROM ponude WHERE id = ?", {sid}), 1000LL);

        // A body that is no offer changes nothing.
        again["kupac"] = "";
        const DemoAnswer refused = answerOf(c->Post("/public/ponuda_replace.php", again.dump(), "application/json"));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.body["error"], Json("Kupac je obavezan"));
        QCOMPARE(db.text("SELECT kupac FROM ponude WHERE id = ?", {sid}), std::string("Drugi d.o.o."));
    }

    // An offer holds at most 1,000 items, as many as any shop writes: more
    // are refused in Croatian before anything is stored, on saving and on
    // changing the items.
    void itemsPerOfferAreCapped()
    {
        auto c = m_server.http("korisnik");
        // Each item counts 2.5 towards the total and has a code of its own, so the stored total
        // and row count follow directly from the number asked for.
        const auto offerWith = [](size_t items) {
            Json stavke = Json::array();
            for (size_t i = 0; i < items; ++i)
                stavke.push_back(Json{{"sifra", "S" + std::to_string(i)}, {"naziv", "Kabel"}, {"kolicina", 1}, {"mpc", 2.5}, {"ukupno", 2.5}});
            return Json{{"kupac", "Veliki kupac d.o.o."}, {"datum", "2025-06-01"}, {"stavke", stavke}};
        };
        DemoDb db(m_server.dbPath().toStdString());
        const long long before = db.number("SELECT COUNT(*) FROM ponude");
        const DemoAnswer tooMany =
            answerOf(c->Post("/public/ponuda_create.php", offerWith(1001).dump(), "application/json"));
        QCOMPARE(tooMany.status, 400);
        QCOMPARE(tooMany.body["error"], Json("Ponuda može imati najviše 1.000 stavki"));
        QCOMPARE(db.number("SELECT COUNT(*) FROM ponude"), before);
        // The limit itself must still be accepted: 1001 items are refused above, and exactly 1000
        // go through here.
        const DemoAnswer full = answerOf(c->Post("/public/ponuda_create.php", offerWith(1000).dump(), "application/json"));
        QCOMPARE(full.status, 200);
        const long long id = full.body["data"]["id"].get<long long>();
        QCOMPARE(db.number("SELECT COUNT(*) FROM ponude_stavke WHERE ponuda_id = ?", {std::to_string(id)}), 1000LL);
        // 1000 items at 2.5 make 2500.00, which is 250000 cents, so no item was lost from the
        // total.
        QCOMPARE(db.number("SELECT CAST(ukupno * 100 AS INTEGER) FROM ponude WHERE id = ?", {std::to_string(id)}), 250000LL);

        // All the entries name the same item id, whichever offer it belongs to. The answer
        // expected is still the one about the limit, so the entries must be counted before their
        // ids are looked at.
        Json changes = Json::array();
        for (int i = 0; i < 1001; ++i)
            changes.push_back(Json{{"stavka_id", 1}, {"kolicina", 1}});
        const DemoAnswer tooManyChanges = answerOf(c->Post(
            "/public/ponude_stavke_update.php", Json{{"ponuda_id", id}, {"stavke", changes}}.dump(), "application/json"));
        QCOMPARE(tooManyChanges.status, 400);
        QCOMPARE(tooManyChanges.body["error"], Json("Ponuda može imati najviše 1.000 stavki"));
    }

    // "Uredi kupca" edits the name, address and OIB: saving a new address
    // keeps the place, phone and e-mail the customer had.
    void editingACustomerKeepsWhatTheDialogDoesNotShow()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        // All six fields are filled in, because a field left empty here could not show whether the
        // edit had wiped it.
        const qint64 id = await(api.insertPrimatelj(NoviPrimatelj{.naziv = QStringLiteral("Elektro Uredi d.o.o."),
                                                                  .oib = QStringLiteral("12345678903"),
                                                                  .adresa = QStringLiteral("Ilica 1"),
                                                                  .mjesto = QStringLiteral("Zagreb"),
                                                                  .telefon = QStringLiteral("01 2345 678"),
                                                                  .email = QStringLiteral("uredi@example.com")}));
        KupciVM vm(api);
        // The search text has to be set before fetch(), which then loads the one customer whose
        // name contains it.
        vm.setSearch(QStringLiteral("Uredi"));
        await(vm.fetch());
        QCOMPARE(vm.kupci().size(), 1);
        // A copy, so it stays usable if saving makes the view model reload its list.
        const Kupac held = vm.kupci().first();
        QCOMPARE(held.id, id);
        // Only the address differs from what is held. Place, phone and e-mail are not among the
        // arguments, so they must survive the save without being passed. An empty result means
        // success; otherwise it holds the reason.
        const std::optional<QString> failure =
            await(vm.saveKupac(held, held.naziv, QStringLiteral("Vukovarska 2"), held.oib.value_or(QString())));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        DemoDb db(m_server.dbPath().toStdString());
        // If any one of these columns had become NULL, the joined string would be NULL as a whole,
        // so a single lost field is enough to fail the comparison.
        QCOMPARE(db.text("SELECT naziv || '|' || adresa || '|' || oib || '|' || mjesto || '|' || telefon || '|' || email "
                         "FROM ponude_kupci WHERE id = ?",
                         {std::to_string(id)}),
                 std::string("Elektro Uredi d.o.o.|Vukovarska 2|12345678903|Zagreb|01 2345 678|uredi@example.com"));
    }

    // Changing the items of an offer one did not write takes the editing code
    // that unlocked the details screen, unless one manages offers; the server
    // checks it, and a server without the code lets no such user change them.
    void anotherUsersOfferItemsNeedTheEditingCode()
    {
        DemoServer noCode;
        // The variable is removed before start(), so that this server comes up with no editing
        // code at all, while m_server has one.
        noCode.setEnv(QStringLiteral("TESMOR_PONUDE_EDIT_CODE"), std::nullopt);
        QVERIFY(noCode.start());
        struct Case
        {
            const char *name;
            DemoServer *server;
            const char *author, *editor;
            std::optional<QString> code;
            std::optional<int> refusal; // none: the change is stored
        };
        const QString right = QString::fromLatin1(DemoServer::kEditCode);
        // The code must match exactly: a trailing blank spoils it and an empty one counts as none.
        // Where the server has no code, even the right one is refused, but authors can still edit
        // their own offers.
        const std::vector<Case> cases{
            {"no code", &m_server, "admin", "korisnik", std::nullopt, 403},
            {"a wrong code", &m_server, "admin", "korisnik", QStringLiteral("1111"), 403},
            {"the code and a blank", &m_server, "admin", "korisnik", right + QStringLiteral(" "), 403},
            {"an empty code", &m_server, "admin", "korisnik", QString(), 403},
            {"the right code", &m_server, "admin", "korisnik", right, std::nullopt},
            {"the author needs none", &m_server, "korisnik", "korisnik", std::nullopt, std::nullopt},
            {"a manager needs none", &m_server, "admin", "manager", std::nullopt, std::nullopt},
            {"a server without the code", &noCode, "admin", "korisnik", right, 403},
            {"its author, without a code there", &noCode, "korisnik", "korisnik", std::nullopt, std::nullopt},
        };
        for (const Case &c : cases) {
            // Author and editor each get an environment of their own even when they are the same
            // user, so one session cannot lend its rights to the other. The first four rows refuse
            // korisnik on m_server, which stays below the ten wrong tries after which the server
            // blocks a user; more such rows would use up that margin.
            TestEnv authorEnv, editorEnv;
            auto authorClient = signedInAs(authorEnv, *c.server, c.author);
            auto editorClient = signedInAs(editorEnv, *c.server, c.editor);
            PonudaApi byAuthor(*authorClient, *authorEnv.prefs), byEditor(*editorClient, *editorEnv.prefs);
            Ponuda offer = offerBy(byAuthor);
            offer.stavke[0].onKolicinaChanged(1000);
            if (c.refusal) {
                const ApiException e = apiFailureOf(byEditor.updateStavke(offer, c.code));
                QVERIFY2(e.statusCode() == c.refusal, c.name);
                // A status of 403 alone could have another cause, so the message must also mention
                // the code.
                QVERIFY2(exceptionText(e).contains(QStringLiteral("šifr")), qPrintable(exceptionText(e)));
            } else {
                await(byEditor.updateStavke(offer, c.code));
            }
            // Read back through the author's client: the quantity is still 3 after a refusal and
            // 1000 after an accepted change.
            const QList<PonudaStavka> stored = await(byAuthor.fetchStavkeZaPonudu(*offer.id));
            QVERIFY2(stored[0].kolicina == (c.refusal ? 3 : 1000), c.name);
        }

        // Four digits are soon tried through: past ten wrong codes even the
        // right one waits.
        TestEnv env, guesserEnv;
        auto admin = signedInAs(env, m_server, "admin");
        PonudaApi byAdmin(*admin, *env.prefs);
        Ponuda offer = offerBy(byAdmin);
        // A new user has no wrong tries counted yet, so the limit is reached after exactly ten.
        // The account has to be created before signedInAs looks up its id and signs it in.
        QVERIFY(!m_server.newUserCookie("pogadjac").empty());
        auto guesser = signedInAs(guesserEnv, m_server, "pogadjac");
        PonudaApi byGuesser(*guesser, *guesserEnv.prefs);
        // The guesses run from 1000 to 1009. The right code must lie outside that range, or one of
        // these updates would succeed instead of giving 403.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(apiFailureOf(byGuesser.updateStavke(offer, QString::number(1000 + i))).statusCode(),
                     std::optional<int>(403));
        QCOMPARE(apiFailureOf(byGuesser.updateStavke(offer, right)).statusCode(), std::optional<int>(429));
        // Another user's tries are their own.
        TestEnv korisnikEnv;
        auto korisnik = signedInAs(korisnikEnv, m_server, "korisnik");
        // The same offer and the same code go through for korisnik, so the block applies to the
        // user and not to the offer. The temporary PonudaApi lives until the end of this full
        // statement and so outlasts the awaited call.
        await(PonudaApi(*korisnik, *korisnikEnv.prefs).updateStavke(offer, right));
    }

    // Lists sort by names as searches fold them: a Croatian capital sorts with
    // its small letter ("Čep" after "čelik"), on every list sorted by name.
    void listsSortByFoldedNames()
    {
        auto admin = m_server.http("admin");
        QVERIFY(admin);
        // The common first word lets the searches below pick out just these three rows, and being
        // equal in all of them it has no effect on the order.
        const std::string tag = "Sortiranje";
        for (const char *name : {"Čep", "čelik", "ČAVAO"}) {
            const std::string naziv = tag + " " + name;
            QCOMPARE(answerOf(admin->Post("/public/kupac_create.php", Json{{"naziv", naziv}}.dump(), "application/json")).status, 200);
            QCOMPARE(answerOf(admin->Post("/public/dobavljaci_create.php", Json{{"naziv", naziv}}.dump(), "application/json")).status, 200);
            // The articles all get the same code, so only their names can decide the order.
            QCOMPARE(answerOf(admin->Post("/public/artikl_create.php", Json{{"sifra", "S"}, {"naziv", naziv}}.dump(), "application/json")).status, 200);
        }
        // This is the reverse of the order in which they were created, so an unsorted list fails.
        // Sorting by bytes fails too: it puts the capital Č before the small one and gives ČAVAO,
        // Čep, čelik. With case folded, "čavao" comes before "čelik", and "čelik" before "čep"
        // because l precedes p.
        const std::vector<std::string> expected{tag + " ČAVAO", tag + " čelik", tag + " Čep"};
        for (const char *list : {"/public/kupci_list.php?q=Sortiranje", "/public/dobavljaci_search.php?q=Sortiranje",
                                 "/public/artikli_list.php?q=Sortiranje"}) {
            const DemoAnswer a = answerOf(admin->Get(list));
            QVERIFY2(a.status == 200, list);
            std::vector<std::string> names;
            // Some lists answer with the array itself and others with an object that holds it
            // under "items"; both forms are read here.
            const Json &rows = a.body["data"].is_array() ? a.body["data"] : a.body["data"]["items"];
            for (const Json &r : rows)
                names.push_back(r["naziv"].get<std::string>());
            QVERIFY2(names == expected, (std::string(list) + ": " + Json(names).dump()).c_str());
        }
    }

    // A sort key or search text never changes the SQL: odd input is a
    // plain value, and unknown sort keys fall back to the date.
    void oddInput()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        PonudeFilter f;
        f.sortBy = QStringLiteral("datum; DROP TABLE ponude");
        f.searchKupac = QStringLiteral("' OR 1=1 --");
        // The search text must be matched literally, and no customer has such a name. Were it read
        // as a condition, 1=1 would be true for every row and the list would not be empty.
        QVERIFY(await(api.fetchPonudeFiltered(f)).isEmpty());
        // Asking again without a filter shows that the table and its offers are still there after
        // the odd sort key.
        QVERIFY(!await(api.fetchPonudeFiltered()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstServerPonude)
#include "tst_server_ponude.moc"

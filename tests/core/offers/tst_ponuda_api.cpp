// PonudaApi over real HTTP to the in-process server: what each call sends,
// how answers are read, the combined searches and the refusal rule.
#include "core/offers/ponuda_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>
#include <map>
#include <mutex>

namespace {

// Member order matters here: the client is built from the server's base URL and the api from the
// client and the preferences, so each member must stand after the ones it uses. Destruction runs
// the other way, api first.
struct Fixture
{
    TestEnv env;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};

    // Answers every method on `path` with `body`; a later call replaces the
    // answer (the server keeps the first handler of a path).
    std::shared_ptr<std::map<std::string, Json>> answers = std::make_shared<std::map<std::string, Json>>();
    // httplib runs handlers on its own threads while the test thread may be replacing an answer,
    // so both sides take this lock. The map and the lock are shared pointers because they are
    // declared after the server and released before it, while its handlers still hold copies.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    void answer(const std::string &path, const Json &body)
    {
        std::lock_guard g(*lock);
        // Must be read before the assignment below, because operator[] creates the entry. Asked
        // afterwards, every path would look known and no handler would be registered.
        const bool known = answers->count(path) > 0;
        (*answers)[path] = body;
        if (known)
            return;
        // The handler looks the body up on each request instead of capturing it. That is how a
        // second answer() for the same path takes effect without registering again.
        auto h = [a = answers, l = lock, path](const httplib::Request &, httplib::Response &res) {
            std::lock_guard g(*l);
            TestServer::json(res, a->at(path));
        };
        // The same handler serves GET, POST and DELETE, so a test need not say which method a call
        // uses. Tests give the path without the /public prefix that the requests carry.
        server.get("/public" + path, h);
        server.post("/public" + path, h);
        server.del("/public" + path, h);
    }
    Json lastBody() const { return Json::parse(server.lastRequest().body); }
    // The query of the last request, decoded, in order.
    QList<QPair<QString, QString>> lastQuery() const
    {
        const std::string t = server.lastRequest().target;
        const auto q = t.find('?');
        if (q == std::string::npos)
            return {};
        QList<QPair<QString, QString>> out;
        auto decode = [](QByteArray part) {
            // The plus must become a blank before percent decoding. "3%2B1+Kabel" turns into
            // "3%2B1 Kabel" and then "3+1 Kabel"; the other way round, the typed plus would be
            // lost as a blank too.
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        for (const QByteArray &pair : QByteArray::fromStdString(t.substr(q + 1)).split('&')) {
            // Splits at the first '=', so a value may itself contain one.
            const qsizetype eq = pair.indexOf('=');
            out.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
        }
        return out;
    }
};

using Q = QList<QPair<QString, QString>>;
QPair<QString, QString> kv(const char *k, const QString &v) { return {QString::fromLatin1(k), v}; }

// Wraps the rows in the server's list answer, {"ok":true,"data":[...]}.
Json rows(const std::vector<Json> &r)
{
    // Starting from array() makes an empty input give "data":[] and not null, which is a different
    // shape to the code that reads it.
    Json data = Json::array();
    for (const Json &e : r)
        data.push_back(e);
    return Json{{"ok", true}, {"data", data}};
}

} // namespace

// Each test function builds its own Fixture, once per data row, so answers, counted requests and a
// stored user_id do not carry over. The rows that expect no stored user depend on this.
class TstPonudaApi : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs offerListQuery() once for each row added here. Together the rows show that search
    // text is trimmed, that q and sort_by are left out when blank, and that samo_prihvacene is
    // sent as 0 or 1 in either case.
    void offerListQuery_data()
    {
        QTest::addColumn<QString>("kupac");
        QTest::addColumn<QString>("dobavljac");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("expected"); // "&"-joined decoded pairs
        QTest::newRow("blank-padded customer") << "  Horvat  " << "" << false << ""
                                               << "q=Horvat&scope=sve&samo_prihvacene=0&desc=1&limit=200";
        QTest::newRow("both empty") << "" << " " << true << "ukupno"
                                    << "scope=sve&samo_prihvacene=1&desc=1&limit=200&sort_by=ukupno";
        // Two filled search fields become one q, customer first, joined by a single blank.
        QTest::newRow("both, 3+1 as typed") << "3+1" << "Kabel d.o.o." << false << ""
                                            << "q=3+1 Kabel d.o.o.&scope=sve&samo_prihvacene=0&desc=1&limit=200";
    }
    void offerListQuery()
    {
        QFETCH(QString, kupac);
        QFETCH(QString, dobavljac);
        QFETCH(bool, accepted);
        QFETCH(QString, sortBy);
        QFETCH(QString, expected);
        Fixture f;
        f.answer("/ponude_list.php", rows(std::vector<Json>{}));
        PonudeFilter filter;
        filter.searchKupac = kupac;
        filter.searchDobavljac = dobavljac;
        filter.samoPrihvacene = accepted;
        filter.sortBy = sortBy;
        QVERIFY(await(f.api.fetchPonudeFiltered(filter)).isEmpty());
        QStringList got;
        // Rebuilds the query in the form of the expected column, from decoded pairs, so the rows
        // above can be written in plain text.
        for (const auto &[k, v] : f.lastQuery())
            got << k + u'=' + v;
        QCOMPARE(got.join(u'&'), expected);
        // lastQuery() turns both '+' and %20 into a blank, so this row also looks at the raw
        // target: a typed plus must travel as %2B and a blank as '+'.
        if (kupac == QStringLiteral("3+1"))
            QVERIFY(f.server.lastRequest().target.find("q=3%2B1+Kabel") != std::string::npos);
    }

    void offerListDatesAndRows()
    {
        Fixture f;
        f.answer("/ponude_list.php", rows({Json{{"id", 7}, {"broj_ponude", "7/2026"}, {"datum", "2026-03-02"},
                                                {"ukupno", 10.5}, {"prihvacena", 1}}}));
        PonudeFilter filter;
        filter.from = QDate(2026, 3, 1);
        filter.to = QDate(2026, 3, 31);
        const QList<Ponuda> list = await(f.api.fetchPonudeFiltered(filter));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].brojPonude, QStringLiteral("7/2026"));
        QCOMPARE(list[0].ukupno, 10.5);
        // With no search text the query opens with scope, samo_prihvacene, desc and limit, so
        // mid(4) leaves just the dates. Both ends of the range go out as given, with no day added
        // to the last one.
        QCOMPARE(f.lastQuery().mid(4), (Q{kv("from", "2026-03-01"), kv("to", "2026-03-31")}));

        // The second row has no datum. The call has to fail as a whole instead of returning the
        // first row alone.
        f.answer("/ponude_list.php", rows({Json{{"id", 1}, {"datum", "2026-03-02"}}, Json{{"id", 2}}}));
        QVERIFY(!failureOf(f.api.fetchPonudeFiltered()).isEmpty()); // one bad row fails the list
    }

    void itemRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<qint64>("id"); // 0: absent
        QTest::addColumn<double>("kolicina");
        QTest::addColumn<double>("pdv");
        // Pins the defaults of a row without numbers: kolicina 0 and pdv 25.
        QTest::newRow("no id keys, no numbers") << R"({"sifra":"A"})" << qint64(0) << 0.0 << 25.0;
        QTest::newRow("id 0") << R"({"id":0,"kolicina":2,"pdv":13})" << qint64(0) << 2.0 << 13.0;
        // stavka_id takes precedence over id, so the result is 15 and not 3. An id may arrive as
        // text, unlike kolicina, which itemRowWithTextNumberFails() checks.
        QTest::newRow("stavka_id text 15") << R"({"stavka_id":"15","id":3})" << qint64(15) << 0.0 << 25.0;
        // A 0 counts as no id, and the search goes on to the next key, here item_id.
        QTest::newRow("later key when the first is 0") << R"({"stavka_id":0,"item_id":9})" << qint64(9) << 0.0 << 25.0;
    }
    void itemRows()
    {
        QFETCH(QString, row);
        QFETCH(qint64, id);
        QFETCH(double, kolicina);
        QFETCH(double, pdv);
        Fixture f;
        f.answer("/ponude_items.php", rows({Json::parse(row.toStdString())}));
        const QList<PonudaStavka> items = await(f.api.fetchStavkeZaPonudu(4));
        QCOMPARE(f.lastQuery(), (Q{kv("ponuda_id", "4")}));
        QCOMPARE(items.size(), 1);
        // An absent id is compared as 0, following the convention of the id column.
        QCOMPARE(items[0].id.value_or(0), id);
        QCOMPARE(items[0].kolicina, kolicina);
        QCOMPARE(items[0].pdv, pdv);
    }

    // Quantities must be JSON numbers. The text "2" is an error and is not converted, so a
    // malformed row cannot slip through as 0 or 2.
    void itemRowWithTextNumberFails()
    {
        Fixture f;
        f.answer("/ponude_items.php", rows({Json{{"kolicina", "2"}}}));
        QVERIFY(!failureOf(f.api.fetchStavkeZaPonudu(1)).isEmpty());
    }

    void createSendsKeysInOrder()
    {
        Fixture f;
        // insertPonuda() needs a stored user, which fills created_by_user_id and
        // last_modified_by_user_id. Without one the call fails before sending, as the "no user"
        // row of createFailures_data() shows.
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        // The answer holds an id but no offer number, which is why brojPonude is expected to stay
        // empty further down.
        f.answer("/ponuda_create.php", Json{{"ok", true}, {"data", {{"id", 57}}}});
        // These inputs lead to the figures checked at the end: 100 less 10% is 90, plus 20% is 108
        // (vpc), and the gain of 18 is ruc. Less the customer's 5% it is 102.6, and with 25% pdv
        // 128.25 (mpc).
        PonudaStavka::Values v;
        v.nabavna = 100;
        v.rabat = 10;
        v.marza = 20;
        v.kupcevRabat = 5;
        v.kolicina = 3;
        v.ruc = 18;
        Ponuda p;
        p.kupac = QStringLiteral("  Kupac  ");
        // The time of day is there to be dropped; the body must carry the bare date.
        p.datum = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        p.stavke = {PonudaStavka(QStringLiteral("Kabel"), QStringLiteral("K1"), v)};
        PonudaSupplierRef ref;
        ref.dobavljacId = 3;
        // The padded dobavljac_oib must arrive trimmed, while the blank dobavljac_mjesto must not
        // appear at all. The expected key list therefore ends with dobavljac_oib.
        ref.dobavljacOib = QStringLiteral(" 123 ");
        ref.dobavljacMjesto = QStringLiteral("  ");
        QCOMPARE(await(f.api.insertPonuda(p, ref)), qint64(57));
        // insertPonuda() also writes the new id into the offer passed to it, so the caller's
        // object is ready for a later update.
        QCOMPARE(*p.id, qint64(57));
        QVERIFY(p.brojPonude.isEmpty());
        const Json body = f.lastBody();
        QStringList keys;
        // This check relies on Json iterating keys in the order of the body text. A Json type that
        // sorts its keys would break the comparison, since the expected list is not alphabetical.
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys.join(u','), QStringLiteral("kupac,dobavljac,veza_dokument,datum,dani_valjanja,napomena,"
                                                 "created_by_user_id,last_modified_by_user_id,stavke,dobavljac_id,"
                                                 "dobavljac_oib"));
        QCOMPARE(body["kupac"], Json("Kupac"));
        QCOMPARE(body["datum"], Json("2026-03-05"));
        QCOMPARE(body["dobavljac_oib"], Json("123"));
        const Json &item = body["stavke"][0];
        QStringList itemKeys;
        for (auto it = item.begin(); it != item.end(); ++it)
            itemKeys << QString::fromStdString(it.key());
        // An item of a new offer carries no id key, in contrast to the items that updateStavke()
        // sends.
        QCOMPARE(itemKeys.join(u','), QStringLiteral("sifra,naziv,kolicina,nabavna,rabat,marza,kupcev_rabat,pdv,ruc,"
                                                     "neto,vpc,mpc,iznos,ukupno,ruc_ukupno,napomena"));
        QCOMPARE(item["vpc"].get<double>(), 108.0);
        QCOMPARE(item["mpc"].get<double>(), 128.25);
        // 102.6 x 3 = 307.8, and with 25% pdv 384.75. QCOMPARE on doubles allows for rounding, so
        // the products need not be exact to the last bit.
        QCOMPARE(item["iznos"].get<double>(), 307.8);
        QCOMPARE(item["ukupno"].get<double>(), 384.75);
    }

    void createFailures_data()
    {
        QTest::addColumn<int>("userId"); // 0: none stored
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no user") << 0 << R"({"ok":true,"data":{"id":1}})" << "user_id" << false;
        // Ids may come as text, but 0 is not an id. The request has gone out by then, so the
        // failure concerns the answer and not the input.
        QTest::newRow("id text 0") << 5 << R"({"ok":true,"data":{"id":"0"}})"
                                   << "Server nije vratio ispravan id za ponudu." << true;
        QTest::newRow("refused") << 5 << R"({"ok":false,"error":"Kupac je obavezan"})"
                                 << "Kupac je obavezan" << true;
        QTest::newRow("data a list") << 5 << R"({"ok":true,"data":[]})" << "Neispravan odgovor" << true;
    }
    void createFailures()
    {
        QFETCH(int, userId);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        QFETCH(bool, sent);
        Fixture f;
        // For 0 nothing is written, so the row tests a missing key and not a stored zero.
        if (userId)
            f.env.prefs->setInt(QStringLiteral("user_id"), userId);
        f.answer("/ponuda_create.php", Json::parse(answer.toStdString()));
        Ponuda p;
        p.datum = QDateTime::currentDateTime();
        const QString got = failureOf(f.api.insertPonuda(p));
        // Looks for a part of the message, since some rows name just a key word such as user_id.
        QVERIFY2(got.contains(error), qPrintable(got));
        QCOMPARE(f.server.requestCount(), size_t(sent ? 1 : 0));
        // After a failure the offer must still have no id, or it would look saved to its caller.
        QVERIFY(!p.id);
    }

    void updateStavke()
    {
        Fixture f;
        f.answer("/ponude_stavke_update.php", Json{{"ok", true}});
        Ponuda p;
        p.id = 9;
        p.daniValjanja = 15;
        p.napomena = QStringLiteral("  nap  ");
        PonudaStavka::Values v;
        v.id = 4;
        p.stavke = {PonudaStavka(QStringLiteral("A"), QStringLiteral("1"), v)};
        await(f.api.updateStavke(p)); // no user stored: its key is left out
        const Json body = f.lastBody();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Fixes both the keys and their order. With no user stored there is no user key, yet the
        // update goes through, unlike insertPonuda(), which refuses.
        QCOMPARE(keys.join(u','), QStringLiteral("ponuda_id,dani_valjanja,napomena,valjanost_dana,rok_valjanosti,"
                                                 "valjanost,stavke"));
        QCOMPARE(body["napomena"], Json("nap"));
        // The item's id travels under both names, id and stavka_id.
        QCOMPARE(body["stavke"][0]["id"], Json(4));
        QCOMPARE(body["stavke"][0]["stavka_id"], Json(4));
        QVERIFY(!body["stavke"][0].contains("sifra"));

        // The third item without an id: nothing is sent.
        f.server.clearRequests();
        // This item reuses v and so repeats id 4, which is not what gets refused. The next item
        // has no id, and the message counts from 1, so index 2 is reported as #3.
        p.stavke.append(PonudaStavka(QStringLiteral("B"), QStringLiteral("2"), v));
        p.stavke.append(PonudaStavka(QStringLiteral("C"), QStringLiteral("3")));
        QCOMPARE(failureOf(f.api.updateStavke(p)),
                 QStringLiteral("Stavka #3 nema ispravan ID za update ponude."));
        // Zero requests shows that all items are checked before anything is sent, so an offer
        // cannot end up partly updated because of a bad third item.
        QCOMPARE(f.server.requestCount(), size_t(0));
    }

    void updateStavkeAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // empty: an empty 2xx body
        QTest::addColumn<QString>("error");  // empty: success
        QTest::newRow("ok false, no error") << R"({"ok":false})" << "Greška (updateStavke)";
        QTest::newRow("ok false with error") << R"({"ok":false,"error":"Zaključana"})" << "Zaključana";
        // A missing ok counts as a refusal for this call, whereas insertArtikl() accepts an answer
        // without it, as newIds_data() shows.
        QTest::newRow("ok missing") << R"({"data":null})" << "Greška (updateStavke)";
        // A 2xx answer with no body at all is taken as done.
        QTest::newRow("empty body") << "" << "";
    }
    void updateStavkeAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        Fixture f;
        const std::string body = answer.toStdString();
        // Registered directly and not through answer(), because answer() sends a Json value and
        // could not produce an empty body.
        f.server.post("/public/ponude_stavke_update.php", [body](const httplib::Request &, httplib::Response &res) {
            res.set_content(body, "application/json");
        });
        Ponuda p;
        p.id = 1;
        // failureOf() gives an empty string when the call succeeds, which is what an empty error
        // column stands for.
        QCOMPARE(failureOf(f.api.updateStavke(p)), error);
    }

    // Every write fails with the server's refusal instead of reading as done.
    void refusedWrites_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("fallback");
        // paths, methods and the case numbers in refusedWrites() are tied by position: entry i of
        // each must mean the same call. Adding a write means extending all three, at the same
        // index. Adding and removing a supplier e-mail share one path, hence the repeated entry.
        const char *const paths[] = {"/ponude_status.php",       "/ponude_delete.php",      "/ponude_settings_save.php",
                                     "/kupac_create.php",        "/kupac_update.php",       "/kupac_delete.php",
                                     "/primatelji_create.php",   "/dobavljaci_create.php",  "/dobavljaci_update.php",
                                     "/dobavljaci_delete.php",   "/dobavljaci_ensure.php",  "/primke_supplier_emails.php",
                                     "/primke_supplier_emails.php", "/artikl_create.php",  "/artikl_update.php",
                                     "/artikl_delete.php",       "/artikl_price_add.php",   "/povrat_robe_insert.php",
                                     "/povrat_robe_delete.php"};
        const char *const methods[] = {"updatePonudaStatus", "deletePonuda",       "saveMultipleSettings",
                                       "createKupac",        "updateKupac",        "deleteKupac",
                                       "insertPrimatelj",    "insertDobavljac",    "updateDobavljac",
                                       "deleteDobavljac",    "ensureDobavljacExists", "addPrimkeSupplierEmail",
                                       "removePrimkeSupplierEmail", "insertArtikl", "updateArtikl",
                                       "deleteArtikl",       "insertArtiklCijena", "insertPovratRobe",
                                       "deletePovratRobe"};
        // The row number doubles as the switch value. The fallback names the method, for example
        // "Greška (createKupac)" for row 3.
        for (int i = 0; i < int(std::size(paths)); ++i)
            QTest::newRow(methods[i]) << QString::fromLatin1(paths[i]) << i
                                      << QStringLiteral("Greška (%1)").arg(QLatin1String(methods[i]));
    }
    void refusedWrites()
    {
        QFETCH(QString, path);
        QFETCH(int, call);
        QFETCH(QString, fallback);
        // A lambda coroutine keeps its captures in the lambda object, not in the coroutine frame,
        // so run must outlive the task it returns. The arguments are locals of the body and stay
        // alive across each co_await.
        auto run = [call](PonudaApi &api) -> QCoro::Task<void> {
            const QString t = QString::fromLatin1("x");
            const SettingsMap settings{{t, t}};
            const NoviPrimatelj empty;
            const QList<Json> noItems;
            const QDate day(2026, 1, 2);
            // A number without a case would finish without calling anything. The resulting empty
            // failure text then differs from the expected one, so a forgotten case shows up as a
            // failed row.
            switch (call) {
            case 0: co_await api.updatePonudaStatus(1, true); break;
            case 1: co_await api.deletePonuda(1); break;
            case 2: co_await api.saveMultipleSettings(settings); break;
            case 3: co_await api.createKupac(t, t, t); break;
            case 4: co_await api.updateKupac(t, 1, t, t); break;
            case 5: co_await api.deleteKupac(1); break;
            case 6: co_await api.insertPrimatelj(empty); break;
            case 7: co_await api.insertDobavljac(t, t, t, t, t); break;
            case 8: co_await api.updateDobavljac(t, t, 1, t, t, t); break;
            case 9: co_await api.deleteDobavljac(1); break;
            case 10: co_await api.ensureDobavljacExists(t); break;
            case 11: co_await api.addPrimkeSupplierEmail(t, t); break;
            case 12: co_await api.removePrimkeSupplierEmail(t, t); break;
            case 13: co_await api.insertArtikl(t, t); break;
            case 14: co_await api.updateArtikl(1, t, t); break;
            case 15: co_await api.deleteArtikl(1); break;
            case 16: co_await api.insertArtiklCijena(1, 0, 0, 0, 0, 0, 0, 0); break;
            case 17: co_await api.insertPovratRobe(day, 1, t, noItems); break;
            case 18: co_await api.deletePovratRobe(1); break;
            }
        };
        // The three answers give the order in which the message is chosen: error, then message,
        // then the fallback with the method name. The first also carries a usable id, which must
        // not turn ok false into success.
        for (const auto &[answer, expected] :
             {std::pair{Json{{"ok", false}, {"error", "Odbijeno"}, {"data", {{"id", 5}}}}, QStringLiteral("Odbijeno")},
              std::pair{Json{{"ok", false}, {"message", "Poruka"}}, QStringLiteral("Poruka")},
              std::pair{Json{{"ok", false}}, fallback}}) {
            // A new server for each answer, so the three refusals do not affect one another.
            Fixture f;
            f.answer(path.toStdString(), answer);
            QCOMPARE(failureOf(run(f.api)), expected);
        }
    }

    void newIds_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("id"); // -1: fails
        QTest::newRow("number") << R"({"ok":true,"data":{"id":12}})" << qint64(12);
        QTest::newRow("text") << R"({"data":{"id":"13"}})" << qint64(13);
        QTest::newRow("no data") << R"({"ok":true})" << qint64(-1);
        QTest::newRow("no id") << R"({"data":{}})" << qint64(-1);
        // A fractional id is refused and not cut down to 12.
        QTest::newRow("real id") << R"({"data":{"id":12.5}})" << qint64(-1);
    }
    void newIds()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, id);
        Fixture f;
        f.answer("/artikl_create.php", Json::parse(answer.toStdString()));
        if (id < 0) {
            QVERIFY(!failureOf(f.api.insertArtikl(QStringLiteral(" A "), QStringLiteral(" 1 "))).isEmpty());
        } else {
            QCOMPARE(await(f.api.insertArtikl(QStringLiteral(" A "), QStringLiteral(" 1 "))), id);
            // The first argument is naziv and the second sifra; both are trimmed, and the body
            // holds nothing else.
            QCOMPARE(f.lastBody(), (Json{{"sifra", "1"}, {"naziv", "A"}}));
        }
    }

    void settings()
    {
        Fixture f;
        f.answer("/ponude_settings_all.php", Json{{"data", {{"model", nullptr}, {"iban", "HR12"}, {"x", 5}}}});
        const SettingsMap s = await(f.api.fetchSafeSettings());
        // A null becomes an empty text and the number 5 becomes "5". Keys the server did not send,
        // primatelj and opis_placanja, are filled with defaults, and {BROJ} is left in place as it
        // stands.
        const SettingsMap expected{{"model", ""},
                                   {"iban", "HR12"},
                                   {"x", "5"},
                                   {"primatelj", ""},
                                   {"opis_placanja", QStringLiteral("Plaćanje po ponudi br. {BROJ}")}};
        QCOMPARE(s, expected);
    }

    void minimalnaMarza_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("value"); // NaN: fails
        QTest::newRow("text 7.5") << R"({"data":{"value":"7.5"}})" << 7.5;
        // Text with a decimal comma is not read as a number here and gives 0, whereas
        // insertPovratRobe() reads "2,5" as 2.5.
        QTest::newRow("text 7,5") << R"({"data":{"value":"7,5"}})" << 0.0;
        QTest::newRow("number 8") << R"({"data":{"value":8}})" << 8.0;
        QTest::newRow("missing value") << R"({"data":{}})" << 0.0;
        // NaN marks the failing row because 0 is a valid result, as the two rows above with 0.0
        // show.
        QTest::newRow("no data") << R"({"ok":true})" << std::nan("");
    }
    void minimalnaMarza()
    {
        QFETCH(QString, answer);
        QFETCH(double, value);
        Fixture f;
        f.answer("/ponude_settings_get.php", Json::parse(answer.toStdString()));
        // NaN does not compare equal to itself, so the marker has to be found with isnan().
        if (std::isnan(value)) {
            QVERIFY(!failureOf(f.api.fetchMinimalnaMarza()).isEmpty());
            return;
        }
        QCOMPARE(await(f.api.fetchMinimalnaMarza()), value);
        QCOMPARE(f.lastQuery(), (Q{kv("key", "minimalna_marza")}));
    }

    void summaries()
    {
        Fixture f;
        // A fractional count is cut, 4.9 to 4, and a missing one reads as 0. The next answer shows
        // the limit: a count given as text fails the call.
        f.answer("/ponude_dashboard_summary.php", Json{{"data", {{"ukupno_ponuda", 4.9}, {"ukupni_ruc", 12.5}}}});
        const PonudeDashboardSummary s = await(f.api.fetchDashboardSummary(2026));
        QCOMPARE(s.ukupnoPonuda, qint64(4));
        QCOMPARE(s.ukupniRuc, 12.5);
        QCOMPARE(s.ukupnoPrihvacene, qint64(0));
        f.answer("/ponude_dashboard_summary.php", Json{{"data", {{"ukupno_ponuda", "4"}}}});
        QVERIFY(!failureOf(f.api.fetchDashboardSummary(2026)).isEmpty());

        // A blank name becomes "Nepoznato", a padded one is trimmed, and a missing total reads as
        // 0. The row is kept in each case.
        f.answer("/ponude_dashboard_top_kupci.php",
                 rows({Json{{"kupac", "  "}, {"ukupno", 5}}, Json{{"kupac", " Ana "}}}));
        const auto top = await(f.api.fetchTopKupciPrihvacene(2025));
        // The limit of 5 is the call's own default, as the test passes just the year.
        QCOMPARE(f.lastQuery(), (Q{kv("year", "2025"), kv("limit", "5")}));
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0], (std::pair<QString, double>(QStringLiteral("Nepoznato"), 5.0)));
        QCOMPARE(top[1], (std::pair<QString, double>(QStringLiteral("Ana"), 0.0)));
    }

    // The month's range comes from calendar dates, so the 31st of a March in
    // which summer time starts on the 31st is still the last day.
    void monthSummaryRange_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("March 2024, summer time on the 31st") << QDate(2024, 3, 15) << "2024-03-01" << "2024-03-31";
        QTest::newRow("March 2024 on the 31st") << QDate(2024, 3, 31) << "2024-03-01" << "2024-03-31";
        QTest::newRow("leap February") << QDate(2028, 2, 1) << "2028-02-01" << "2028-02-29";
        QTest::newRow("December") << QDate(2026, 12, 31) << "2026-12-01" << "2026-12-31";
    }
    void monthSummaryRange()
    {
        QFETCH(QDate, today);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Fixture f;
        f.answer("/ponude_month_accepted_summary.php", Json{{"data", {{"total_count", 3}, {"accepted_sum", 10.5}}}});
        // The day is passed in, so the rows do not depend on the date on which the tests run.
        const PonudeMonthSummary s = await(f.api.fetchPrihvaceneOvajMjesec(today));
        QCOMPARE(f.lastQuery(), (Q{kv("from", from), kv("to", to)}));
        // The summary repeats the range that was asked for; the answer above does not contain it.
        QCOMPARE(s.from, from);
        QCOMPARE(s.to, to);
        QCOMPARE(s.totalCount, qint64(3));
        QCOMPARE(s.acceptedSum, 10.5);
    }

    void combinedArticles()
    {
        Fixture f;
        Json rollup = Json::array();
        // i % 17 gives the codes R0 to R16 and then R0 to R2 again, so 20 rows hold 17 different
        // codes. The limit of 15 then leaves R0 to R14, and no room for the local L1.
        for (int i = 0; i < 20; ++i)
            rollup.push_back(Json{{"sifra", "R" + std::to_string(i % 17)}, {"naziv", "x"}, {"source", "old"}});
        f.answer("/sku_rollup_search.php", Json{{"data", rollup}});
        f.answer("/artikli_search.php", rows({Json{{"sifra", "L1"}}}));
        QList<ArtiklPrijedlog> out = await(f.api.searchStavkeBySifraCombined(QStringLiteral(" r ")));
        QCOMPARE(out.size(), 15);
        // The source sent by the server, "old", is replaced by the search the row came from.
        QCOMPARE(out[0].source, std::optional<QString>("rollup"));
        QVERIFY(out[0].fromRollup());
        QCOMPARE(out[14].sifra, QStringLiteral("R14"));
        QCOMPARE(f.server.requestCount(), size_t(2)); // both requests are made
        QCOMPARE(f.lastQuery(), (Q{kv("q", "r"), kv("mode", "sifra"), kv("limit", "15")}));

        // Codes that differ in case and blanks are one; so are names without code.
        f.answer("/sku_rollup_search.php", rows({Json{{"sifra", "ab-12"}}, Json{{"naziv", "Kabel  PP-Y"}}}));
        f.answer("/artikli_search.php", rows({Json{{"sifra", " AB-12 "}, {"naziv", "dupe"}},
                                              Json{{"sifra", ""}, {"naziv", " kabel pp-y "}},
                                              Json{{"sifra", "Z"}}}));
        out = await(f.api.searchStavkeByNazivCombined(QStringLiteral("k")));
        // Five rows become three: ab-12, the cable without a code, and Z. The rollup rows come
        // first and win over their local doubles, keeping their own spelling. The two blanks
        // inside "Kabel  PP-Y" count as one when names are compared.
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].sifra, QStringLiteral("ab-12"));
        QCOMPARE(out[2].source, std::optional<QString>("local"));
        QVERIFY(!out[2].fromRollup());
    }

    void combinedSuppliers()
    {
        Fixture f;
        f.answer("/primke_suppliers.php", rows({Json{{"id", 1}, {"naziv", "Elko"}, {"oib", "111"}, {"mjesto", "Split"}},
                                                Json{{"id", 2}, {"naziv", "Elko 2"}, {"oib", " 111 "}}}));
        f.answer("/dobavljaci_search.php", rows({Json{{"id", 9}, {"naziv", "Elko"}, {"email", "e@e.hr"}}}));
        const QList<DobavljacPrijedlog> out = await(f.api.searchDobavljaciCombined(QStringLiteral("el")));
        // The two primke rows share an oib once " 111 " is trimmed, so the first one stays. The
        // local Elko has no oib and is kept beside it, although the name is the same.
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0], (DobavljacPrijedlog{1, "Elko", "111", "Split", {}, {}, QStringLiteral("primke")}));
        QVERIFY(out[0].isPrimke());
        QCOMPARE(out[1], (DobavljacPrijedlog{9, "Elko", {}, {}, "e@e.hr", {}, QStringLiteral("local")}));
        QVERIFY(!out[1].isPrimke());
        QCOMPARE(f.lastQuery(), (Q{kv("q", "el"), kv("limit", "15")}));
    }

    void defaultSupplierLimitAndEmails()
    {
        Fixture f;
        f.answer("/dobavljaci_search.php", rows(std::vector<Json>{}));
        await(f.api.searchDobavljaci(QStringLiteral("x")));
        // Called on its own, the supplier search asks for 10 rows, whereas the combined search
        // above asks for 15.
        QCOMPARE(f.lastQuery(), (Q{kv("q", "x"), kv("limit", "10")}));

        f.answer("/primke_supplier_emails.php", Json{{"data", {" a@b.hr ", "  ", 5}}});
        // Blank entries are dropped and the number is turned into text, but an address keeps its
        // padding.
        QCOMPARE(await(f.api.fetchPrimkeSupplierEmails(QStringLiteral("  "))), (QStringList{" a@b.hr ", "5"}));
        // A blank supplier leaves the parameter out altogether, so the target ends at the path
        // without a '?'.
        QCOMPARE(f.server.lastRequest().target, std::string("/public/primke_supplier_emails.php"));
    }

    void goodsReturnItems()
    {
        Fixture f;
        f.answer("/povrat_robe_insert.php", Json{{"ok", true}, {"data", {{"broj_dokumenta", "PR-1/2026"}}}});
        const Json data = await(f.api.insertPovratRobe(
            QDate(2026, 2, 3), 4, QStringLiteral(" nap "),
            {Json{{"sifra", " A "}, {"kolicina", "2,5"}}, Json{{"naziv", "B"}, {"kolicina", "abc"}}, Json{{"kolicina", 3}}}));
        QCOMPARE(data["broj_dokumenta"], Json("PR-1/2026"));
        const Json body = f.lastBody();
        QCOMPARE(body["datum"], Json("2026-02-03"));
        QCOMPARE(body["napomena"], Json("nap"));
        // Texts are trimmed, and a naziv the caller did not give is still sent, as an empty text.
        // The quantity accepts a decimal comma.
        QCOMPARE(body["stavke"][0], (Json{{"sifra", "A"}, {"naziv", ""}, {"kolicina", 2.5}}));
        // A quantity that cannot be read, "abc", is sent as 0; the call does not fail.
        QCOMPARE(body["stavke"][1]["kolicina"].get<double>(), 0.0);
        QCOMPARE(body["stavke"][2]["kolicina"], Json(3.0));

        f.answer("/povrat_robe_list.php", rows(std::vector<Json>{}));
        await(f.api.fetchPovratiRobe(QDate(2026, 1, 1), QStringLiteral("  "), std::nullopt));
        // The blank text and the nullopt add nothing to the query, so the date stands alone.
        QCOMPARE(f.lastQuery(), (Q{kv("from", "2026-01-01")}));
    }

    void wrongShapes()
    {
        Fixture f;
        // Here data is an object instead of a list, and in the next answer a list whose entries
        // are not objects. Both must fail and not pass as an empty list.
        f.answer("/kupci_list.php", Json{{"data", {{"id", 1}}}});
        QVERIFY(!failureOf(f.api.fetchKupci(QString())).isEmpty());
        f.answer("/kupci_list.php", Json{{"data", {1, 2}}});
        QVERIFY(!failureOf(f.api.fetchKupci(QString())).isEmpty());
        // The refusal rule of the writes does not apply to this read: ok false without data gives
        // an empty list, not an error.
        f.answer("/kupci_list.php", Json{{"ok", false}});
        QVERIFY(await(f.api.fetchKupci(QString())).isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, which supplies what the awaited network calls need to
// run. The .moc include below is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstPonudaApi)
#include "tst_ponuda_api.moc"

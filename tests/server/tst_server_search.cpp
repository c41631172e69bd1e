// Searches on the stand-in server fold letter case beyond ASCII, in every
// route that searches, with one folding: "VOLTIŠ" finds "Voltiš" and
// "čačić" or "cacic" finds "Čačić" wherever "voltiš" and "Čačić" would, and
// a name written with a combining accent is found as one written composed.
#include "support/demo_answer.h"
#include "support/demo_server.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFloat16>
#include <QTest>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

using Answer = DemoAnswer;

// Every byte but letters and digits percent-encoded.
std::string encoded(const std::string &text)
{
    // Works on UTF-8 bytes, not on letters, so one letter may give several escapes: "Š" is the
    // bytes C5 A0 and becomes "%C5%A0", while a space becomes "%20".
    std::string out;
    // The bytes are taken as unsigned because std::isalnum must not be given a negative value, and
    // "%02X" would print a negative char sign-extended, with more than two digits.
    for (unsigned char c : text) {
        // The bound escapes high bytes even under a locale that counts some of them as letters.
        if (std::isalnum(c) && c < 0x80) {
            out += char(c);
        } else {
            // Room for the percent sign, two hex digits and the closing null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Holds no leading "?" and no trailing "&", so the paths that use it add both. As a std::string it
// can be joined to a literal with +.
const std::string kRange = "from=2000-01-01&to=2100-01-01";

// "Márko" as a + U+0301, with a zero-width joiner after it.
const char *const kMarko = "Ma\u0301rko\u200D";

// The rows a search answered, whatever the route's envelope.
Json resultsOf(const Json &body)
{
    // {"data": {"rows": [...]}} gives the inner array, {"data": [...]} gives that list itself, and
    // a body without "data" counts as the data. Where rows are found, a text beside them in the
    // envelope cannot pass for a hit.
    const Json &data = body.contains("data") ? body["data"] : body;
    // contains() is asked first because the const operator[] of nlohmann::json must not be given a
    // missing key.
    for (const char *key : {"items", "rows"})
        if (data.is_object() && data.contains(key))
            return data[key];
    return data;
}

} // namespace

// Starts one server, puts records with known names into it, then sends one search per data row and
// looks for the stored spelling in the rows answered. The slots share the server, its clients and
// the ids kept from the setup, so the records must exist before the first search. Qt Test runs
// slots in the order they are declared, so the exclusion rule, which affects later imports, comes
// after the searches.
class TstServerSearch : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    // Declared after m_server and so destroyed before it. They are empty until initTestCase has
    // filled and checked them; the tests dereference them without asking again.
    std::unique_ptr<httplib::Client> m_korisnik, m_manager, m_admin;
    // Ids the server gave out during the setup: the first goes into the goods return, the second
    // replaces {OWN} in the search paths.
    long long m_supplierId = 0, m_ownId = 0;

    // Adds the "/public" prefix and sends the body as JSON text. It does not judge the answer, so
    // each caller compares the status itself.
    Answer post(httplib::Client &c, const std::string &path, const Json &body)
    {
        return answerOf(c.Post(("/public" + path).c_str(), body.dump(), "application/json"));
    }

private slots:
    // Records with the two names in every list that is searched; the
    // catalogue, the till lines and the delivery notes of the demo data
    // already hold "Voltiš", "Čahura" and "Čolić".
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the test functions, so no search runs
        // against a half-filled server.
        QVERIFY(m_server.start());
        m_korisnik = m_server.http("korisnik");
        m_manager = m_server.http("manager");
        m_admin = m_server.http("admin");
        QVERIFY(m_korisnik && m_manager && m_admin);
        httplib::Client &k = *m_korisnik;
        // One name holds both "Čačić" and "Voltiš", so this single record can answer all three
        // searches that `both` makes for a route.
        QCOMPARE(post(k, "/kupac_create.php", Json{{"naziv", "Čačić Voltiš obrt"}}).status, 200);
        QCOMPARE(post(k, "/kupac_create.php", Json{{"naziv", std::string("Elektro ") + kMarko + " d.o.o. Šibenik"}}).status,
                 200);
        // The id is kept because the goods return below names its supplier by id.
        const Answer supplier = post(k, "/dobavljaci_create.php", Json{{"naziv", "Čačić Voltiš d.o.o."}});
        QCOMPARE(supplier.status, 200);
        m_supplierId = supplier.body["data"]["id"].get<long long>();
        // The offer has no lines, so a search can reach it only through its own fields, here the
        // customer's name.
        QCOMPARE(post(k, "/ponuda_create.php",
                      Json{{"kupac", "Čačić Voltiš obrt"}, {"datum", "2025-05-05"}, {"stavke", Json::array()}})
                     .status,
                 200);
        QCOMPARE(post(k, "/artikl_create.php", Json{{"sifra", "ČV-77"}, {"naziv", "Kabel Čačić Voltiš"}}).status, 200);
        // Neither name appears in this request, whose line holds just "S" and "N". A goods return
        // found by "čačić" must therefore have been matched through the supplier behind
        // dobavljac_id.
        QCOMPARE(post(k, "/povrat_robe_insert.php",
                      Json{{"dobavljac_id", m_supplierId},
                           {"datum", "2025-05-05"},
                           {"stavke", {{{"sifra", "S"}, {"naziv", "N"}, {"kolicina", 1}}}}})
                     .status,
                 200);
        // The supplier_oib is also the handle by which the test later looks up this supplier's id
        // among the receipts.
        const Json receipt{{"doc_no", 771},          {"doc_date", "2025-05-05"}, {"supplier", "Čačić Voltiš d.o.o."},
                           {"supplier_oib", "77777777777"}, {"sku", "ČV-1"}, {"naziv", "Kabel Čačić Voltiš"},
                           {"kolicina", 2.0},        {"nabavna", 3.0},           {"mpc", 5.0}};
        // The one chunk is marked both first and last, so a single request carries the whole
        // upload. The digest is 64 equal characters, the length of a SHA-256 in hex.
        const Answer receipts = post(*m_manager, "/primke_upload_chunk.php",
                                     Json{{"file", {{"filename", "p.csv"}, {"sha256", std::string(64, 'c')}}},
                                          {"chunk", {{"is_first", true}, {"is_last", true}}},
                                          {"rows", {receipt}}});
        QVERIFY2(receipts.status == 200, receipts.body.dump().c_str());
        // This route is sent form fields and not JSON, so post() does not serve here. The names
        // stand in "action" as well, because the audit rows also search by that parameter alone.
        const Answer log = answerOf(k.Post("/public/logs/create.php",
                                           httplib::Params{{"module", "Ponude"},
                                                           {"action_type", "create"},
                                                           {"action", "Nova ponuda Čačić Voltiš"},
                                                           {"details", "Kupac Čačić Voltiš"}}));
        QCOMPARE(log.status, 200);
        // The id is looked up by user name in the admin's list; 0 means not found and stops the
        // setup at the check below.
        long long ownId = 0;
        const Answer users = answerOf(m_admin->Get("/public/users/list.php"));
        for (const Json &u : users.body["data"]["rows"])
            if (u["username"] == "korisnik")
                ownId = u["id"].get<long long>();
        QVERIFY(ownId > 0);
        // The two names lie in different fields, surname and maker, so the search has to cover
        // both to pass.
        QCOMPARE(post(k, "/servis_forms/create.php",
                      Json{{"created_by_user_id", ownId}, {"datum_predaje", "2025-05-05"}, {"ime", "Ivo"},
                           {"prezime", "Čačić"}, {"proizvodjac", "Voltiš"}, {"model", "B12"}})
                     .status,
                 200);
        QCOMPARE(post(k, "/servis_forms/create.php",
                      Json{{"created_by_user_id", ownId}, {"datum_predaje", "2025-05-05"}, {"ime", "Elektro"},
                           {"prezime", std::string(kMarko) + " d.o.o."}, {"proizvodjac", "Voltiš"}, {"model", "B12"}})
                     .status,
                 200);
        m_ownId = ownId;
    }
    void cleanupTestCase() { m_server.stop(); }

    void searchesFoldCroatianCapitals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path"); // {Q} stands for the search text
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("found"); // a text the answer then holds
        // Gives a route three rows. The expected text is spelled differently from the query in
        // each, so an answer that merely repeated the query would not pass.
        const auto both = [](const char *name, const char *user, const std::string &path) {
            QTest::newRow((std::string(name) + " VOLTIŠ").c_str())
                << QString(user) << QString::fromStdString(path) << QStringLiteral("VOLTIŠ") << QStringLiteral("Voltiš");
            QTest::newRow((std::string(name) + " čačić").c_str())
                << QString(user) << QString::fromStdString(path) << QStringLiteral("čačić") << QStringLiteral("Čačić");
            // Typed without its marks.
            QTest::newRow((std::string(name) + " cacic").c_str())
                << QString(user) << QString::fromStdString(path) << QStringLiteral("cacic") << QStringLiteral("Čačić");
        };
        both("offers", "korisnik", "/ponude_list.php?q={Q}");
        both("customers", "korisnik", "/kupci_list.php?q={Q}");
        both("offer recipients", "korisnik", "/primatelji_search.php?q={Q}");
        both("suppliers", "korisnik", "/dobavljaci_search1.php?q={Q}");
        both("supplier search", "korisnik", "/dobavljaci_search.php?q={Q}");
        both("article templates", "korisnik", "/artikli_list.php?q={Q}");
        both("article search", "korisnik", "/artikli_search.php?q={Q}");
        both("goods returns", "korisnik", "/povrat_robe_list.php?q={Q}");
        both("receipt suppliers", "korisnik", "/primke_suppliers.php?q={Q}");
        both("receipt supplier figures", "korisnik", "/primke_suppliers_summary.php?q={Q}");
        both("receipts", "korisnik", "/primke_docs_light.php?q={Q}");
        both("audit trail", "admin", "/logs/list.php?q={Q}");
        // The same log entry as in the row above, now reached through the action filter instead of
        // the general search.
        both("audit actions", "admin", "/logs/list.php?action={Q}");
        both("service forms", "korisnik", "/servis_forms/list.php?user_id={OWN}&q={Q}");
        // The demo data's own names.
        const auto row = [](const char *name, const char *user, const std::string &path, const char *query,
                            const char *found) {
            QTest::newRow(name) << QString(user) << QString::fromStdString(path) << QString::fromUtf8(query)
                                << QString::fromUtf8(found);
        };
        // "čv-7" is just the beginning of the stored "ČV-77", so this row checks a partial code
        // along with the letter case.
        row("article code", "korisnik", "/artikli_search.php?mode=sifra&q={Q}", "čv-7", "ČV-77");
        row("receipt articles", "korisnik", "/primke_supplier_skus.php?supplier_id={SUPPLIER}&q={Q}", "ČAČIĆ", "Čačić");
        row("stock VOLTIŠ", "korisnik", "/stock_list.php?q={Q}", "VOLTIŠ", "Voltiš");
        row("stock čahura", "korisnik", "/stock_list.php?q={Q}", "čahura", "Čahura");
        row("stock supplier", "korisnik", "/stock_list.php?supplier_q={Q}", "čvor", "Čvor elektro");
        row("catalogue VOLTIŠ", "korisnik", "/sku_rollup_search.php?q={Q}", "VOLTIŠ", "Voltiš");
        row("catalogue čahura", "korisnik", "/sku_rollup_search.php?q={Q}", "čahura", "Čahura");
        row("till lines VOLTIŠ", "korisnik", "/sales_list.php?" + kRange + "&q={Q}", "VOLTIŠ", "Voltiš");
        row("till lines čahura", "korisnik", "/sales_list.php?" + kRange + "&q={Q}", "čahura", "Čahura");
        row("delivery notes", "korisnik", "/wholesale_docs.php?" + kRange + "&q={Q}", "čolić", "Čolić");
        row("delivery note lines", "korisnik", "/wholesale_list.php?" + kRange + "&q={Q}", "ŠARIĆ", "Šarić");
        row("wholesale customers", "korisnik", "/wholesale_customers.php?" + kRange + "&q={Q}", "čolić", "Čolić");
        row("audit users", "admin", "/logs/list.php?user={Q}", "MENADŽER", "Menadžer");
        // A name written with a combining accent and a zero-width joiner,
        // found by its plain letters and by its composed accent.
        row("customers Marko", "korisnik", "/kupci_list.php?q={Q}", "Marko", kMarko);
        // The query has a composed capital "Á", the stored name "a" plus U+0301 and a joiner. The
        // row expects the name back in its stored form, so folding may serve the comparison but
        // must not rewrite the data.
        row("customers márko", "korisnik", "/kupci_list.php?q={Q}", "ELEKTRO MÁRKO", kMarko);
        row("service forms Marko", "korisnik", "/servis_forms/list.php?user_id={OWN}&q={Q}", "Marko", kMarko);
    }
    void searchesFoldCroatianCapitals()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, found);
        std::string p = path.toStdString();
        // Replaces the first occurrence and does nothing when the mark is absent, so it can be
        // called for paths that lack it.
        const auto put = [&p](const std::string &mark, const std::string &value) {
            if (const auto at = p.find(mark); at != std::string::npos)
                p.replace(at, mark.size(), value);
        };
        // Filling {Q} first cannot disturb the other marks, since encoded() escapes braces in the
        // search text.
        put("{Q}", encoded(query.toStdString()));
        put("{OWN}", std::to_string(m_ownId));
        // The receipts' supplier is the one the test's receipt added.
        if (p.find("{SUPPLIER}") != std::string::npos) {
            // Exactly one match is required, or element 0 might belong to another supplier.
            const Answer s = answerOf(m_korisnik->Get("/public/primke_suppliers.php?q=77777777777"));
            QVERIFY2(s.body["data"].size() == 1, s.body.dump().c_str());
            put("{SUPPLIER}", std::to_string(s.body["data"][0]["id"].get<long long>()));
        }
        // Any user but "admin" gets the korisnik client, so a data row for a further user needs a
        // branch here.
        httplib::Client &c = user == QStringLiteral("admin") ? *m_admin : *m_korisnik;
        const Answer a = answerOf(c.Get(("/public" + p).c_str()));
        QVERIFY2(a.status == 200, a.body.dump().c_str());
        // dump() leaves letters beyond ASCII as UTF-8 by default, so the expected text can be
        // sought in it directly. The failure message keeps 300 bytes of the body.
        QVERIFY2(resultsOf(a.body).dump().find(found.toStdString()) != std::string::npos,
                 (p + " -> " + a.body.dump().substr(0, 300)).c_str());
    }

    // An exclusion rule folds the same way: "ČAČIĆ" excludes the delivery
    // notes of "Čačić d.o.o.".
    void exclusionRulesFoldToo()
    {
        // The rule is stored before the import starts, so that it is in force when the line
        // arrives.
        const Answer rule = post(*m_manager, "/wholesale_exclusion_rules.php",
                                 Json{{"field_name", "customer_name"}, {"match_type", "contains"}, {"pattern", "ČAČIĆ"},
                                      {"reason", "Interno"}, {"active", true}, {"priority", 1}});
        QCOMPARE(rule.status, 200);
        const Answer start = post(*m_manager, "/wholesale_import_start.php",
                                  Json{{"filename", "v.csv"}, {"file_sha256", std::string(64, 'e')}});
        QCOMPARE(start.status, 200);
        // Only customerName contains the pattern once case is folded; the code "K-ČČ" does not, so
        // the exclusion rests on the field the rule names.
        const Json line{{"date", "2025-05-06"}, {"docNo", 9}, {"docNoLabel", "VP-9"}, {"sku", "S-1"},
                        {"customerCode", "K-ČČ"}, {"customerName", "Čačić d.o.o."}, {"quantity", 1.0}, {"revenue", 4.0}};
        // The lines refer to the import opened above by its id. An excluded line is no error: the
        // status stays 200 and the count shows the effect.
        const Answer chunk = post(*m_manager, "/wholesale_upsert_lines.php",
                                  Json{{"import_id", start.body["data"]["import_id"]}, {"records", {line}}});
        QCOMPARE(chunk.status, 200);
        QCOMPARE(chunk.body["data"]["inserted"], Json(0)); // kept none: the one line is excluded
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below belongs
// here because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstServerSearch)
#include "tst_server_search.moc"

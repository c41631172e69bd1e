// PrimkeApi over real HTTP: the strict envelope, blank answers, the exact
// requests, the reading rules of the records and their JSON round trips.
#include "features/primke/data/primke_api.h"
#include "support/failure_of.h"
#include "support/round_trip.h"
#include "support/test_env.h"

#include <QTest>
#include <functional>
#include <mutex>

namespace {

// One canned answer (a body text, possibly blank) for every path.
struct CannedServer
{
    TestServer server;
    // Guards body: the test thread writes it while the server's own threads read it to answer.
    std::mutex m;
    std::string body = "{}";

    // Answers GET and POST under /public/ alike, so a wrong path there still gets a good answer;
    // paths are checked through the recorded requests instead. The handlers hold `this`, so the
    // object has to stay where it was built, which the mutex ensures by making it neither copyable
    // nor movable.
    CannedServer()
    {
        auto reply = [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            res.set_content(body, "application/json");
        };
        server.http().Get(R"(/public/.*)", reply);
        server.http().Post(R"(/public/.*)", reply);
    }
    // Call it before the request it is meant for. The text stays in force for all later requests
    // until the next call, and goes out as UTF-8, so letters such as "č" arrive whole.
    void set(const QString &text)
    {
        std::lock_guard l(m);
        body = text.toStdString();
    }
};

// Every operation, run to its end: "" on success, else the error's text.
using Op = std::function<QString(PrimkeApi &)>;
// The operations return tasks of different types; reducing each to its error text lets them share
// the one signature of Op.
template <typename T> QString outcome(QCoro::Task<T> &&t) { return failureOf(std::move(t)); }

// Keyed by name so that a test row can carry the operation as plain text. The arguments are mere
// fillers, because the canned answer does not depend on them. A name not listed here makes at()
// throw in envelope().
const std::map<QString, Op> &operations()
{
    static const std::map<QString, Op> ops{
        {"fetchImports", [](PrimkeApi &a) { return outcome(a.fetchImports()); }},
        {"fetchSuppliers", [](PrimkeApi &a) { return outcome(a.fetchSuppliers()); }},
        {"fetchSuppliersSummary", [](PrimkeApi &a) { return outcome(a.fetchSuppliersSummary()); }},
        {"fetchStats", [](PrimkeApi &a) { return outcome(a.fetchStats()); }},
        {"fetchMeta", [](PrimkeApi &a) { return outcome(a.fetchMeta()); }},
        {"fetchDocs", [](PrimkeApi &a) { return outcome(a.fetchDocs(1, QString())); }},
        {"fetchDocDetails", [](PrimkeApi &a) { return outcome(a.fetchDocDetails(1, "2024-01-01", 1)); }},
        {"fetchSupplierSkus", [](PrimkeApi &a) { return outcome(a.fetchSupplierSkus(1, 1, QString())); }},
        {"deleteYear", [](PrimkeApi &a) { return outcome(a.deleteYear(2024)); }},
    };
    return ops;
}

using Call = std::function<void(PrimkeApi &)>;

} // namespace

// Runs PrimkeApi against a local server that gives one canned answer. A test sets the answer,
// calls the API, then checks either the result, the error text or the request the server recorded.
// The server, client and API are shared by all slots; the recorded requests are cleared before
// each run, the answer is not, so a test has to set its own. Members are destroyed in reverse
// order: the API goes before its client, and both before the server.
class TstPrimkeApi : public QObject
{
    Q_OBJECT
    CannedServer s;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<PrimkeApi> api;

private slots:
    // Runs once, before the first test. The client needs the server's address and the API needs
    // the client, hence the order.
    void initTestCase()
    {
        client = env.client(s.server.baseUrl());
        api = std::make_unique<PrimkeApi>(*client);
    }
    // Qt Test calls this before each data row too, so lastRequest() cannot return a request left
    // over from an earlier row.
    void init() { s.server.clearRequests(); }

    // What each operation makes of refusals, loose "ok" values and blank bodies.
    void envelope_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        const QString fetchFailed = "Fetch failed";
        for (const QString op : {"fetchImports", "fetchSuppliers", "fetchSuppliersSummary", "fetchStats", "fetchDocs",
                                 "fetchDocDetails", "fetchSupplierSkus"}) {
            const QByteArray n = op.toUtf8();
            QTest::newRow((n + ": ok false").constData()) << op << R"({"ok":false})" << fetchFailed;
            QTest::newRow((n + ": error text").constData()) << op << R"({"ok":false,"error":"X"})" << "X";
            // A null error counts as no error text: the general message is shown, not an empty one
            // or the word "null".
            QTest::newRow((n + ": error null").constData()) << op << R"({"ok":false,"error":null})" << fetchFailed;
            // Only the JSON value true means success. The text "true", the number 1 and a missing
            // "ok" are refusals even though "data" is there and well formed.
            QTest::newRow((n + ": ok as text").constData()) << op << R"({"ok":"true","data":[]})" << fetchFailed;
            QTest::newRow((n + ": ok as 1").constData()) << op << R"({"ok":1,"data":[]})" << fetchFailed;
            QTest::newRow((n + ": no ok").constData()) << op << R"({"data":[]})" << fetchFailed;
        }
        // The fallback text belongs to the operation: deleting has its own, the reading calls
        // above share "Fetch failed".
        QTest::newRow("deleteYear: ok false") << "deleteYear" << R"({"ok":false})" << "Delete failed";
        QTest::newRow("deleteYear: error") << "deleteYear" << R"({"ok":false,"error":"Zaključano"})"
                                           << "Zaključano";
        QTest::newRow("deleteYear: ok") << "deleteYear" << R"({"ok":true})" << "";
        // fetchMeta() is the exception to the strict envelope: a refusal with an error text still
        // ends without a failure.
        QTest::newRow("fetchMeta: refusal still reads") << "fetchMeta" << R"({"ok":false,"error":"X"})" << "";
        // A blank successful body is {"ok": true, "data": null}.
        for (const QString op : {"fetchImports", "fetchSuppliers", "fetchSuppliersSummary", "fetchStats", "fetchMeta",
                                 "fetchDocs", "fetchDocDetails", "deleteYear"})
            QTest::newRow((op.toUtf8() + ": blank").constData()) << op << "  " << "";
        // A blank body passes as ok, but this call also needs a supplier, so it is left out of the
        // loop above. The server's error text is added after the fixed message; here it is empty,
        // which leaves the closing blank.
        QTest::newRow("fetchSupplierSkus: blank") << "fetchSupplierSkus" << ""
                                                  << "API odgovor nema supplier (ok=true). ";
        // A supplier that is a list counts as missing, and the error text is shown although "ok"
        // is true.
        QTest::newRow("fetchSupplierSkus: no supplier, error")
            << "fetchSupplierSkus" << R"({"ok":true,"error":"nema ga","supplier":[1]})"
            << "API odgovor nema supplier (ok=true). nema ga";
        // Other kinds than the tables name fail the call.
        QTest::newRow("fetchImports: data object") << "fetchImports" << R"({"ok":true,"data":{"a":1}})"
                                                   << "Neispravan odgovor poslužitelja: \"data\" nije očekivanog oblika.";
        // One bad element fails the whole call; it is not skipped, which would hand back a list
        // that looks complete.
        QTest::newRow("fetchSuppliers: element no object") << "fetchSuppliers" << R"({"ok":true,"data":[{"id":1},2]})"
                                                           << "Neispravan odgovor poslužitelja: \"data\" nije očekivanog oblika.";
        // Stats are a single object, so an empty list is refused here, with a message that names
        // the expected kind.
        QTest::newRow("fetchStats: data list") << "fetchStats" << R"({"ok":true,"data":[]})"
                                               << "Neispravan odgovor poslužitelja: \"data\" nije objekt.";
        QTest::newRow("fetchDocs: items text") << "fetchDocs" << R"({"ok":true,"items":"x"})"
                                               << "Neispravan odgovor poslužitelja: \"items\" nije očekivanog oblika.";
        QTest::newRow("fetchDocDetails: lines object") << "fetchDocDetails" << R"({"ok":true,"lines":{}})"
                                                       << "Neispravan odgovor poslužitelja: \"lines\" nije očekivanog oblika.";
        // The outermost value is checked before any field is looked for, so this failure has a
        // message of its own.
        QTest::newRow("not an object") << "fetchImports" << "[1]" << "Neočekivan JSON format (nije objekt).";
    }
    void envelope()
    {
        QFETCH(QString, op);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        // The answer has to be in place before the operation runs, since the request is sent
        // within the next line.
        s.set(answer);
        QCOMPARE(operations().at(op)(*api), error);
    }

    void blankAnswersGiveEmptyResults()
    {
        s.set("");
        QVERIFY(await(api->fetchImports()).empty());
        QCOMPARE(await(api->fetchStats()), PrimkeStats{});
        // Page 3 is asked for, but a blank answer has to give a default-built page, whatever the
        // request said.
        const PagedPrimkeDocs page = await(api->fetchDocs(3, "x"));
        QCOMPARE(page, PagedPrimkeDocs{});
        const PrimkaDocDetails details = await(api->fetchDocDetails(1, "2024-01-01", 2));
        QVERIFY(!details.doc && details.lines.empty());
        QCOMPARE(await(api->fetchMeta()).fingerprint, QString());
    }

    void requests_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Call>("call");
        // Takes the lambda as a Call so that the column holds exactly that type. Streaming a bare
        // lambda into the row would store the lambda's own type, which does not match the column.
        auto row = [](const char *name, QString target, Call call) { QTest::newRow(name) << target << call; };
        row("imports", "/public/primke_imports.php?limit=60", [](PrimkeApi &a) { await(a.fetchImports()); });
        // An empty search is still sent as "q=", not left out.
        row("suppliers", "/public/primke_suppliers.php?q=&limit=200", [](PrimkeApi &a) { await(a.fetchSuppliers()); });
        row("summary", "/public/primke_suppliers_summary.php?q=&limit=200",
            [](PrimkeApi &a) { await(a.fetchSuppliersSummary()); });
        row("stats", "/public/primke_stats.php", [](PrimkeApi &a) { await(a.fetchStats()); });
        row("meta", "/public/primke_meta.php", [](PrimkeApi &a) { await(a.fetchMeta()); });
        // Query values are form-encoded, so a blank becomes "+". That is why a real plus, in the
        // next row, has to go out as %2B: otherwise the server would read it as a blank.
        row("docs: a b", "/public/primke_docs_light.php?q=a+b&page=2&pageSize=20&sort=doc_date&dir=desc",
            [](PrimkeApi &a) { await(a.fetchDocs(2, "a b")); });
        row("docs: plus", "/public/primke_docs_light.php?q=%2B&page=1&pageSize=20&sort=doc_date&dir=desc",
            [](PrimkeApi &a) { await(a.fetchDocs(1, "+")); });
        // Encoded by UTF-8 bytes: "č" is C4 8D.
        row("docs: č", "/public/primke_docs_light.php?q=%C4%8D&page=1&pageSize=20&sort=doc_date&dir=desc",
            [](PrimkeApi &a) { await(a.fetchDocs(1, QStringLiteral("č"))); });
        row("doc lines", "/public/primke_doc_lines.php?doc_no=17&doc_date=2024-03-05&supplier_id=9",
            [](PrimkeApi &a) { await(a.fetchDocDetails(17, "2024-03-05", 9)); });
        // The call takes supplier, page, then search text, while the address has the search text
        // second. The distinct numbers 4 and 2 would show a mix-up.
        row("supplier skus", "/public/primke_supplier_skus.php?supplier_id=4&q=kabel+3%2B1&page=2&pageSize=40",
            [](PrimkeApi &a) {
                // The answer in requests() has no supplier, so this call throws. The request has
                // been recorded by then, and it is all this row checks.
                try {
                    await(a.fetchSupplierSkus(4, 2, "kabel 3+1"));
                } catch (const std::exception &) {
                }
            });
    }
    void requests()
    {
        QFETCH(QString, target);
        QFETCH(Call, call);
        s.set(R"({"ok":true})");
        call(*api);
        const RecordedRequest r = s.server.lastRequest();
        QCOMPARE(QString::fromStdString(r.method), QStringLiteral("GET"));
        // The target is compared as one text with its query, so the order of the parameters and
        // their encoding count as well.
        QCOMPARE(QString::fromStdString(r.target), target);
    }

    void deleteYearPostsTheYear()
    {
        s.set(R"({"ok":true})");
        await(api->deleteYear(2023));
        const RecordedRequest r = s.server.lastRequest();
        QCOMPARE(QString::fromStdString(r.method), QStringLiteral("POST"));
        QCOMPARE(QString::fromStdString(r.path), QStringLiteral("/public/primke_year_delete.php"));
        // Both sides are compared as JSON values, so spacing does not matter but the kind does:
        // the year has to be a number, not "2023". The extra parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(Json::parse(r.body), (Json{{"year", 2023}}));
    }

    // The five reading rules of the receipts records on one table of values.
    void readers_data()
    {
        // One column per reading rule, so a row shows where the rules part ways on the same value.
        QTest::addColumn<QString>("value"); // JSON text
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asDoubleN"); // "-" for absent
        QTest::addColumn<double>("dbl");
        QTest::addColumn<bool>("asBool");
        QTest::newRow("number 12.7") << "12.7" << qint64(12) << 12.7 << "12.7" << 12.7 << true;
        // As text, 12.7 is no integer and gives 0, while the number 12.7 above is cut to 12.
        QTest::newRow("text 12.7") << R"("12.7")" << qint64(0) << 12.7 << "12.7" << 12.7 << false;
        QTest::newRow("text 42 in blanks") << R"(" 42 ")" << qint64(42) << 42.0 << "42" << 42.0 << false;
        // Only dbl() understands a decimal comma. To asDouble() the same text is no number and
        // gives 0, and the nullable reader reports it as absent.
        QTest::newRow("decimal comma") << R"("1,5")" << qint64(0) << 0.0 << "-" << 1.5 << false;
        QTest::newRow("grouped comma") << R"("1.234,56")" << qint64(0) << 0.0 << "-" << 1234.56 << false;
        QTest::newRow("point decimal") << R"("1.5")" << qint64(0) << 1.5 << "1.5" << 1.5 << false;
        QTest::newRow("DA in blanks") << R"(" DA ")" << qint64(0) << 0.0 << "-" << 0.0 << true;
        QTest::newRow("number 5") << "5" << qint64(5) << 5.0 << "5" << 5.0 << true;
        // A real zero reads "0" in the nullable column, while unreadable text reads "-": this is
        // the difference asDouble() cannot show.
        QTest::newRow("number 0") << "0" << qint64(0) << 0.0 << "0" << 0.0 << false;
        // A text is true by its word, not by its number: "2" is false here although the number 5
        // is true.
        QTest::newRow("text 2") << R"("2")" << qint64(2) << 2.0 << "2" << 2.0 << false;
        QTest::newRow("text -7") << R"("-7")" << qint64(-7) << -7.0 << "-7" << -7.0 << false;
        QTest::newRow("abc") << R"("abc")" << qint64(0) << 0.0 << "-" << 0.0 << false;
        QTest::newRow("nije") << R"("nije")" << qint64(0) << 0.0 << "-" << 0.0 << false;
        QTest::newRow("empty text") << R"("")" << qint64(0) << 0.0 << "-" << 0.0 << false;
        QTest::newRow("yes") << R"("Yes")" << qint64(0) << 0.0 << "-" << 0.0 << true;
        // A boolean is not turned into a number: true gives 0, not 1.
        QTest::newRow("boolean true") << "true" << qint64(0) << 0.0 << "-" << 0.0 << true;
        QTest::newRow("null") << "null" << qint64(0) << 0.0 << "-" << 0.0 << false;
        // The exponent form is read by the floating-point rules only; asInt() gives 0, not 1000.
        QTest::newRow("exponent") << R"("1e3")" << qint64(0) << 1000.0 << "1000" << 1000.0 << false;
    }
    void readers()
    {
        QFETCH(QString, value);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        QFETCH(QString, asDoubleN);
        QFETCH(double, dbl);
        QFETCH(bool, asBool);
        const Json v = Json::parse(value.toStdString());
        QCOMPARE(primke::asInt(v), asInt);
        QCOMPARE(primke::asDouble(v), asDouble);
        // An absent value is shown as "-" to keep it apart from a zero, which prints as "0".
        const auto n = PrimkaLineDetails::_asDoubleN(v);
        QCOMPARE(n ? QString::number(*n) : QStringLiteral("-"), asDoubleN);
        QCOMPARE(primke::dbl(v), dbl);
        QCOMPARE(primke::asBool(v), asBool);
        // The records read through the same rules.
        const Json rec = Json::parse("{\"id\":" + value.toStdString() + ",\"parsed_ok\":" + value.toStdString() +
                                     ",\"kolicina\":" + value.toStdString() + "}");
        QCOMPARE(PrimkeImport::fromJson(rec).id, asInt);
        QCOMPARE(PrimkeImport::fromJson(rec).parsedOk, asBool);
        QCOMPARE(PrimkaLineRow::fromJson(rec).kolicina, dbl);
        QCOMPARE(PrimkaLineDetails::fromJson(rec).kolicina, asDouble);
    }

    void recordDefaults()
    {
        QCOMPARE(PrimkeImport::fromJson(Json::object()).source, QStringLiteral("manual"));
        QCOMPARE(PrimkaLineRow::fromJson(Json::object()).lineValue, std::nullopt);
        // A missing line_value stays absent, but one that is there as empty text becomes 0.0.
        QCOMPARE(PrimkaLineRow::fromJson(Json{{"line_value", ""}}).lineValue, std::optional<double>(0.0));
        // The same unreadable text ends differently in one record: line_value becomes absent,
        // nabavna_cijena becomes 0.0.
        const PrimkaLineDetails d = PrimkaLineDetails::fromJson(Json{{"line_value", "abc"}, {"nabavna_cijena", "abc"}});
        QCOMPARE(d.lineValue, std::nullopt);
        QCOMPARE(d.nabavna, 0.0);
        // A "doc" that is not an object, here an empty list, is treated as no document and does
        // not fail.
        QVERIFY(!PrimkaDocDetails::fromJson(Json{{"doc", Json::array()}}).doc);
        QCOMPARE(PrimkeMeta::fromJson(Json{{"fingerprint", 12}}).fingerprint, QStringLiteral("12"));
    }

    void roundTrips_data()
    {
        addRoundTripColumns();
        PrimkeImport imp;
        imp.id = 7;
        imp.filename = "QMR_primka.xls";
        imp.note = "n";
        imp.parsedOk = true;
        imp.primkeCount = 3;
        imp.periodTo = "2024-12-31";
        // The importer was not set above, and the field is written as null instead of being left
        // out.
        QTest::newRow("import") << roundTripOf(imp) << "id" << "imported_by" << "null";
        QTest::newRow("import parsed") << roundTripOf(imp) << "id" << "parsed_ok" << "true";
        QTest::newRow("supplier") << roundTripOf(PrimkeSupplier{4, "Kabel d.o.o.", std::nullopt, "123"}) << "id"
                                  << "mjesto" << "null";
        // Filled by position, as are the other brace-built records here: if two fields of one type
        // swap places in the struct, these values move without a compile error.
        SupplierSummary sum{4, "Kabel", "Split", std::nullopt, 2, 10, 5, 3.0};
        // A real number has to keep its ".0" in the JSON text; written as 3 it would come back as
        // an integer.
        QTest::newRow("summary, 3.0 stays real") << roundTripOf(sum) << "id" << "nabavna_vrijednost" << "3.0";
        QTest::newRow("stats") << roundTripOf(PrimkeStats{2, 9, 10.5, 0}) << "total_primke" << "total_mpc_value"
                               << "0.0";
        PrimkaDocRow row{17, "2024-03-05", 9, "Kabel", std::nullopt, 3, 4.5, 12.25};
        QTest::newRow("doc row") << roundTripOf(row) << "doc_no" << "mjesto" << "null";
        // The total of 41 is independent of the two rows held, as a page carries only part of the
        // whole.
        PagedPrimkeDocs page{2, 20, 41, {row, row}};
        QTest::newRow("docs page") << roundTripOf(page) << "page" << "total" << "41";
        PrimkaLineRow line;
        line.docNo = 3;
        line.sku = "A1";
        line.kolicina = 2;
        line.lineValue = 1.5;
        QTest::newRow("line row") << roundTripOf(line) << "doc_no" << "kolicina" << "2.0";
    }
    // Fetches no columns itself; the shared helper does the checking on the columns that
    // addRoundTripColumns() declared.
    void roundTrips() { checkRoundTrip(); }
};

QTEST_GUILESS_MAIN(TstPrimkeApi)
#include "tst_primke_api.moc"

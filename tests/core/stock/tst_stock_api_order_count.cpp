/*
 * Tests one operation, fetchOrderAdminCount(), in depth: the query it sends, how it reads the
 * count, and how it fails. Each test starts its own server with a handler for the one path and
 * builds a client and a StockApi on it. Two kinds of failure are kept apart: an answer whose ok is
 * not true raises a TesmorException with the server's text, while an HTTP error status raises an
 * ApiException with that status.
 */
#include "core/stock/stock_api.h"
#include "support/await_throwing.h"
#include "support/test_env.h"

#include <QtTest>

class TstStockApiOrderCount : public QObject
{
    Q_OBJECT
private slots:
    void query_data();
    void query();
    void answers_data();
    void answers();
    void httpFailurePassesThrough();
};

void TstStockApiOrderCount::query_data()
{
    QTest::addColumn<QVariant>("since"); // invalid QVariant = absent
    QTest::addColumn<QString>("expectedTarget");

    QTest::newRow("absent") << QVariant() << "/public/order_count.php?status=submitted";
    // Blanks and tabs alone are treated like no argument at all, so no empty since key is sent.
    QTest::newRow("blank") << QVariant(QStringLiteral("  \t")) << "/public/order_count.php?status=submitted";
    QTest::newRow("trimmed") << QVariant(QStringLiteral(" 2026-03-05T14:07:09.123 "))
                             << "/public/order_count.php?status=submitted&since=2026-03-05T14%3A07%3A09.123";
}

void TstStockApiOrderCount::query()
{
    QFETCH(QVariant, since);
    QFETCH(QString, expectedTarget);
    TestServer server;
    server.get("/public/order_count.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", {{"count", 2}}}});
    });
    TestEnv env;
    auto api = env.client(server.baseUrl());
    StockApi stock(*api);
    std::optional<QString> arg;
    // The invalid QVariant leaves the optional empty, while the blank row passes a set optional
    // holding blanks. The two take different ways in and must give the same request.
    if (since.isValid())
        arg = since.toString();
    QCOMPARE(await(stock.fetchOrderAdminCount(arg)), 2);
    const RecordedRequest req = server.lastRequest();
    QCOMPARE(req.method, std::string("GET"));
    QCOMPARE(req.header("Authorization"), std::string("Bearer test-token"));
    // The colon may or may not be percent-encoded; compare the decoded query.
    QCOMPARE(QUrl::fromPercentEncoding(QByteArray::fromStdString(req.target)),
             QUrl::fromPercentEncoding(expectedTarget.toUtf8()));
    // Checks the parsed parameters too: the condition turns into 1 or 0, so since must appear once
    // or not at all.
    QCOMPARE(req.params.count("since"), size_t(since.isValid() && !since.toString().trimmed().isEmpty()));
}

void TstStockApiOrderCount::answers_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("count");  // when no error
    QTest::addColumn<QString>("error"); // empty = success

    QTest::newRow("number in data") << R"({"ok":true,"data":{"count":7}})" << 7 << "";
    // A JSON real is cut to 7, but two rows down the text "1.5" gives 0: text has to be a whole
    // number to count.
    QTest::newRow("real is cut") << R"({"ok":true,"data":{"count":7.9}})" << 7 << "";
    QTest::newRow("numeric text") << R"({"ok":true,"data":{"count":"12"}})" << 12 << "";
    QTest::newRow("real text is not an integer") << R"({"ok":true,"data":{"count":"1.5"}})" << 0 << "";
    QTest::newRow("other text") << R"({"ok":true,"data":{"count":"mnogo"}})" << 0 << "";
    QTest::newRow("boolean") << R"({"ok":true,"data":{"count":true}})" << 0 << "";
    QTest::newRow("absent") << R"({"ok":true,"data":{}})" << 0 << "";
    // Since data is null, the count is taken from the top level. The next row has an empty object
    // as data, which is used as it is and hides the outer 4.
    QTest::newRow("data not an object: top level") << R"({"ok":true,"data":null,"count":4})" << 4 << "";
    QTest::newRow("data object without count ignores top level") << R"({"ok":true,"data":{},"count":4})" << 0
                                                                 << "";
    // 1e20 does not fit an int and gives 0 instead of a wrapped or clamped number.
    QTest::newRow("huge count") << R"({"ok":true,"data":{"count":1e20}})" << 0 << "";
    QTest::newRow("ok 1 is not true") << R"({"ok":1,"data":{"count":3}})" << 0 << "Fetch failed";
    QTest::newRow("ok false with error") << R"({"ok":false,"error":"Baza nedostupna"})" << 0 << "Baza nedostupna";
    QTest::newRow("message when no error") << R"({"ok":false,"message":"Poruka"})" << 0 << "Poruka";
    // When both texts are present, error is shown and message is ignored.
    QTest::newRow("error before message") << R"({"ok":false,"error":"Greška","message":"Poruka"})" << 0
                                          << "Greška";
    QTest::newRow("detail appended") << R"({"ok":false,"error":"Greška","extra":{"detail":"SQL"}})" << 0
                                     << "Greška • SQL";
    QTest::newRow("blank detail left out") << R"({"ok":false,"error":"Greška","extra":{"detail":"  "}})" << 0
                                           << "Greška";
    QTest::newRow("fallback with detail") << R"({"ok":false,"extra":{"detail":"x"}})" << 0 << "Fetch failed • x";
    // An empty body is no failure, although it holds no ok at all.
    QTest::newRow("empty body: success without data") << "" << 0 << "";
}

void TstStockApiOrderCount::answers()
{
    QFETCH(QString, body);
    QFETCH(int, count);
    QFETCH(QString, error);
    TestServer server;
    // The handler refers to the local body, which is declared before the server and so is
    // destroyed after it.
    server.get("/public/order_count.php", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(body.toStdString(), "application/json");
    });
    TestEnv env;
    auto api = env.client(server.baseUrl());
    StockApi stock(*api);
    try {
        // The exception has to reach the handlers below, since its type is part of what is tested.
        // A row that expects an error but gets a number fails on the next line, and a success row
        // that throws fails on the comparison with its empty error text.
        const int n = awaitThrowing(stock.fetchOrderAdminCount());
        QVERIFY2(error.isEmpty(), "expected an error");
        QCOMPARE(n, count);
    } catch (const ApiException &e) {
        QFAIL(qPrintable(QStringLiteral("an envelope error must not be an ApiException: ") + e.toString()));
    } catch (const TesmorException &e) {
        QCOMPARE(e.message(), error);
        QCOMPARE(e.toString(), QStringLiteral("Exception: ") + error);
    }
}

void TstStockApiOrderCount::httpFailurePassesThrough()
{
    TestServer server;
    server.get("/public/order_count.php", [](const httplib::Request &, httplib::Response &res) {
        // The body is a well-formed error answer, but the status 403 decides: the caller must get
        // an ApiException with the code, not the exception that carries the text from the body.
        TestServer::json(res, Json{{"ok", false}, {"error", "Nemate ovlasti"}}, 403);
    });
    TestEnv env;
    auto api = env.client(server.baseUrl());
    StockApi stock(*api);
    try {
        awaitThrowing(stock.fetchOrderAdminCount());
        // Reached only if nothing was thrown; without this line the test would then pass
        // unnoticed.
        QFAIL("expected an ApiException");
    } catch (const ApiException &e) {
        QCOMPARE(e.statusCode(), std::optional<int>(403));
    }
}

QTEST_GUILESS_MAIN(TstStockApiOrderCount)
#include "tst_stock_api_order_count.moc"

/*
 * Checks an HTTP API client against a real server on the loopback interface. A networked test
 * registers handlers on a TestServer, takes a client for that server's base URL from a TestEnv,
 * and drives the request to its end with await. What the server received is then read back from
 * the server's log or from variables the handlers filled. Failures are caught as exception values,
 * so one test can check the fields callers branch on and another the Croatian text a user reads.
 * Handlers run on the server's threads, so the tests read captured values after await has
 * returned.
 */
#include "core/api/api_client.h"
#include "core/api/cookie_client.h"
#include "support/failure_of.h"
#include "support/test_server.h"
#include "support/test_env.h"

#include <QTemporaryFile>
#include <QPair>
#include <atomic>
#include <stdexcept>
#include <type_traits>
#include <QTest>

using namespace std::chrono_literals;


// Tests share no state: each builds its own server, environment and client, so a time limit, token
// or cookie set in one cannot reach another. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once for each row.
class TstApiClient : public QObject
{
    Q_OBJECT
    // "/public/x.php" answers with this status, body and content type.
    static void answerX(TestServer &srv, int status, const QByteArray &body, const QByteArray &contentType)
    {
        // The handler is called long after answerX has returned, so it holds copies of the three
        // values; references to the parameters would dangle. It answers alike however often it is
        // called, and two tests below rely on that by sending the same request twice.
        srv.get("/public/x.php", [status, body, contentType](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            res.set_content(body.toStdString(), contentType.toStdString());
        });
    }

private slots:
    void uri_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query"); // name, value, name, value...
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://h/public" << "/a.php" << QStringList{} << "https://h/public/a.php";
        QTest::newRow("base slash, path without") << "https://h/public/" << "a.php" << QStringList{}
                                                  << "https://h/public/a.php";
        QTest::newRow("two slashes lose one") << "https://h/public//" << "/a.php" << QStringList{}
                                              << "https://h/public//a.php";
        QTest::newRow("path query kept without map") << "https://h/p" << "/a.php?x=1" << QStringList{}
                                                     << "https://h/p/a.php?x=1";
        // A query given as pairs replaces the one written in the path; the two are not merged, so
        // x=1 is lost here. With no pairs, as in the row above, the path's own query stays.
        QTest::newRow("map replaces path query") << "https://h/p" << "/a.php?x=1" << QStringList{"y", "2"}
                                                 << "https://h/p/a.php?y=2";
        // A blank travels as a plus sign, so a plus the user typed has to go out as %2B. Left as
        // it is, "3+1 a" would be read by the server as "3 1 a".
        QTest::newRow("blank as plus, plus encoded") << "https://h/p" << "/s.php" << QStringList{"q", "3+1 a"}
                                                     << "https://h/p/s.php?q=3%2B1+a";
        // Letters are encoded byte by byte from their UTF-8 form: č gives %C4%8D and š gives
        // %C5%A1. The ampersand and the equals sign are encoded too; otherwise the server would
        // see a second parameter x with the value 1.
        QTest::newRow("utf8 and ampersand") << "https://h/p" << "/s.php" << QStringList{"q", "čaša&x=1"}
                                            << "https://h/p/s.php?q=%C4%8Da%C5%A1a%26x%3D1";
    }
    void uri()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        QFETCH(QString, expected);
        TestEnv env;
        auto client = env.client(base);
        TextPairs q;
        // The flat list is read in steps of two. The bound i + 1 < size keeps query[i + 1] in
        // range, so an empty list gives no pairs and a name without a value at the end would be
        // dropped.
        for (int i = 0; i + 1 < query.size(); i += 2)
            q.emplace_back(query[i], query[i + 1]);
        // The fully encoded form is compared because QUrl's other forms may show some escapes
        // decoded, which would hide the differences these rows are about.
        QCOMPARE(client->_uri(path, q).toString(QUrl::FullyEncoded), expected);
    }

    // Complements the uri rows, which fix the encoded text: here the server decodes the query, and
    // the value must come back unchanged with its plus, blank and non-ASCII letter.
    void queryReachesServerAsTyped()
    {
        TestServer srv;
        std::string seen;
        srv.get("/public/s.php", [&](const httplib::Request &req, httplib::Response &res) {
            seen = req.get_param_value("q");
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        await(client->getJson(QStringLiteral("/s.php"), {{QStringLiteral("q"), QStringLiteral("3+1 čep")}}));
        QCOMPARE(QString::fromStdString(seen), QStringLiteral("3+1 čep"));
    }

    // A request's whole numbers are handed over as they are and reach the
    // server as plain digits, never in the grouped form a user reads; a real
    // has no request form and does not compile.
    void wholeNumbersReachTheServerAsDigits()
    {
        // Checked while compiling: if TextPair gains a constructor that accepts a double or a
        // bool, this file no longer builds. Both types convert silently to integers in C++, so 2.5
        // could otherwise go out as 2 and true as 1.
        static_assert(!std::is_constructible_v<TextPair, QString, double>);
        static_assert(!std::is_constructible_v<TextPair, QString, bool>);
        TestServer srv;
        std::string id, page;
        srv.get("/public/s.php", [&](const httplib::Request &req, httplib::Response &res) {
            id = req.get_param_value("id");
            page = req.get_param_value("page");
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        // Too large for 32 bits (the unsigned maximum is 4294967295), so a cut to int anywhere on
        // the way would change the digits. The negative page number checks that the sign survives
        // as well.
        const qint64 largeId = 1234567890123;
        const int pageNumber = -2;
        await(client->getJson(QStringLiteral("/s.php"), {{QStringLiteral("id"), largeId}, {QStringLiteral("page"), pageNumber}}));
        QCOMPARE(id, std::string("1234567890123"));
        QCOMPARE(page, std::string("-2"));
    }

    void headersAndBodies()
    {
        TestServer srv;
        // The answer puts "b" before "a" on purpose: a JSON type that sorts its keys would give
        // them back in the other order, and the comparison of the dump below would fail.
        srv.post("/public/j.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"b", 2}, {"a", 1}});
        });
        srv.post("/public/f.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        srv.del("/public/d.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl(), QStringLiteral("tok"));

        Json got = await(client->postJson(QStringLiteral("/j.php"), Json{{"x", 3.0}, {"naziv", "Žarulja"}}));
        auto r = srv.lastRequest();
        QCOMPARE(r.header("Authorization"), std::string("Bearer tok"));
        QCOMPARE(r.header("Accept"), std::string("application/json"));
        QCOMPARE(r.header("Content-Type"), std::string("application/json"));
        QCOMPARE(QString::fromStdString(r.body), QStringLiteral("{\"x\":3.0,\"naziv\":\"Žarulja\"}"));
        // Objects keep the key order of the answer.
        QCOMPARE(QString::fromStdString(got.dump()), QStringLiteral("{\"ok\":true,\"b\":2,\"a\":1}"));

        // Form bodies encode a blank as %20, unlike the query string, where it becomes a plus. The
        // ampersand and equals sign inside the value are escaped so that they do not split it:
        // "x&y=ž" becomes x%26y%3D%C5%BE.
        await(client->postForm(QStringLiteral("/f.php"), {{QStringLiteral("a b"), QStringLiteral("x&y=ž")}}));
        r = srv.lastRequest();
        QCOMPARE(r.header("Content-Type"), std::string("application/x-www-form-urlencoded"));
        QCOMPARE(r.body, std::string("a%20b=x%26y%3D%C5%BE"));

        // A DELETE carries its JSON in the body, just as a POST does. The log entry has to be
        // fetched again after each call, because r is a copy of the request before it.
        await(client->deleteJson(QStringLiteral("/d.php"), Json{{"email", "a@b.hr"}}));
        r = srv.lastRequest();
        QCOMPARE(r.method, std::string("DELETE"));
        QCOMPARE(r.body, std::string("{\"email\":\"a@b.hr\"}"));
    }

    // With an empty token the header must be absent altogether, not sent as "Bearer" with nothing
    // after it. The 204 answer also shows that a missing body still gives callers an object to
    // read: ok is true and data is null.
    void emptyTokenSendsNoAuthorization()
    {
        TestServer srv;
        srv.get("/public/a.php", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
        TestEnv env;
        auto client = env.client(srv.baseUrl(), QString());
        const Json got = await(client->getJson(QStringLiteral("/a.php")));
        QVERIFY(!srv.lastRequest().hasHeader("Authorization"));
        QCOMPARE(QString::fromStdString(got.dump()), QStringLiteral("{\"ok\":true,\"data\":null}"));
    }

    // A row describes either a failure or a success: a non-empty expectedText means the call must
    // throw and its toString() must match, an empty one means it must return and the dump must
    // equal expectedOk. The other column is not looked at, so leave it empty.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expectedText"); // toString(), or "" for success
        QTest::addColumn<QString>("expectedOk");   // dump of the success result
        QTest::newRow("401 empty") << 401 << QByteArray() << QByteArray("text/plain") << "API 401: Unauthorized (401)\n(empty body)" << "";
        QTest::newRow("401 body") << 401 << QByteArray("nope") << QByteArray("text/plain") << "API 401: Unauthorized (401)\nnope" << "";
        QTest::newRow("500 body") << 500 << QByteArray("{\"ok\":false}") << QByteArray("application/json")
                                  << "API 500: GET /public/x.php HTTP error\n{\"ok\":false}" << "";
        // Three blanks are not an empty body, so the "(empty body)" marker does not appear; but
        // they hold nothing to read either, so the text ends after its first line without a
        // trailing line break.
        QTest::newRow("500 blank body hides line") << 500 << QByteArray("   ") << QByteArray("text/plain")
                                                   << "API 500: GET /public/x.php HTTP error" << "";
        // A well-formed JSON object does not turn a 400 into a result. The call throws, and the
        // object stays available in the exception for callers that want the server's reason.
        QTest::newRow("400 is an answer") << 400 << QByteArray("{\"ok\":false,\"error\":\"x\"}") << QByteArray("application/json")
                                          << "API 400: GET /public/x.php HTTP error\n{\"ok\":false,\"error\":\"x\"}" << "";
        QTest::newRow("404 empty") << 404 << QByteArray() << QByteArray("text/plain")
                                   << "API 404: GET /public/x.php HTTP error\n(empty body)" << "";
        // Valid JSON is not enough for success: the top level must be an object, since callers
        // look up keys in it. This failure's text has no "API" and status in front, unlike those
        // raised for an HTTP status.
        QTest::newRow("json list") << 200 << QByteArray("[1,2]") << QByteArray("application/json")
                                   << "Neočekivan JSON format (nije objekt)." << "";
        QTest::newRow("json string") << 200 << QByteArray("\"x\"") << QByteArray("application/json")
                                     << "Neočekivan JSON format (nije objekt)." << "";
        // A successful answer made up of white space is treated like one without a body and
        // becomes the same ok/null object, instead of failing in the JSON parser.
        QTest::newRow("blank 2xx") << 200 << QByteArray(" \r\n\t ") << QByteArray("application/json") << ""
                                   << "{\"ok\":true,\"data\":null}";
        // The object is handed over as the server wrote it: "ok" stays the number 1 and is not
        // turned into true. The status 201 shows that success is not limited to 200.
        QTest::newRow("object") << 201 << QByteArray("{\"ok\":1}") << QByteArray("application/json") << ""
                                << "{\"ok\":1}";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedOk);
        TestServer srv;
        answerX(srv, status, body, contentType);
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        if (expectedText.isEmpty()) {
            const Json got = await(client->getJson(QStringLiteral("/x.php")));
            QCOMPARE(QString::fromStdString(got.dump()), expectedOk);
            return;
        }
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/x.php")));
        QCOMPARE(e.toString(), expectedText);
        // Holding the failure as an ApiException by value loses its derived type, so the type is
        // checked by sending the request again and catching it directly. Both a normal return and
        // an exception of another type end up at the QFAIL.
        if (status == 401) {
            try {
                await(client->getJson(QStringLiteral("/x.php")));
            } catch (const UnauthorizedException &) {
                return;
            } catch (...) {
            }
            QFAIL("401 must raise UnauthorizedException");
        }
    }

    // What a user reads of a failed request (exceptionText, the text every
    // screen shows): the server's reason, never a status line and a raw body.
    void shownTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("shown");
        const QByteArray json("application/json; charset=utf-8");
        QTest::newRow("403 with the server's reason")
            << 403 << QByteArray(R"({"ok":false,"data":null,"error":"Nemate ovlasti: to smiju samo administrator i menadžer"})") << json
            << "Nemate ovlasti: to smiju samo administrator i menadžer";
        // The reason and extra.detail are joined with a bullet, so "Neispravna količina" and
        // "SKU-7" read as one line.
        QTest::newRow("400 reason with its detail")
            << 400 << QByteArray(R"({"ok":false,"error":"Neispravna količina","extra":{"detail":"SKU-7"}})") << json
            << "Neispravna količina • SKU-7";
        // An error of one blank counts as missing, and the text is taken from "message" instead.
        // Without that step the user would be shown an empty line.
        QTest::newRow("message when error is blank")
            << 409 << QByteArray(R"({"ok":false,"error":" ","message":"Uvoz je zamijenjen"})") << json << "Uvoz je zamijenjen";
        // For a 500 the server's text is kept but put behind a phrase that names a server fault
        // and the status, while the 400, 403 and 409 rows above show the reason alone.
        QTest::newRow("500 is a fault, not a refusal") << 500 << QByteArray(R"({"ok":false,"error":"db down"})") << json
                                                       << "Greška na poslužitelju (HTTP 500): db down";
        QTest::newRow("401 with a reason") << 401 << QByteArray(R"({"ok":false,"error":"Niste prijavljeni"})") << json
                                           << "Niste prijavljeni";
        // Without a usable reason a 403 falls back to a fixed sentence. The next row expects the
        // same sentence for an HTML page, whose markup must not reach the screen.
        QTest::newRow("403 without a reason") << 403 << QByteArray(R"({"ok":false})") << json << "Nemate pravo na ovu radnju.";
        QTest::newRow("403 as a web page") << 403 << QByteArray("<html>Forbidden</html>") << QByteArray("text/html")
                                           << "Nemate pravo na ovu radnju.";
        QTest::newRow("401 empty") << 401 << QByteArray() << QByteArray("text/plain")
                                   << "Niste prijavljeni ili je istekao token.";
        // Answers that say the request cannot be served now: what to do about it, not a fault's status line.
        const QString tooSlow = QStringLiteral("Veza s poslužiteljem je prespora: zahtjev nije stigao do poslužitelja na "
                                               "vrijeme. Provjerite mrežu i pokušajte ponovno.");
        // For a 408 the fixed advice wins even over a reason sent by the server, so this row and
        // the empty one share one expected text.
        QTest::newRow("408 with the server's text")
            << 408 << QByteArray(R"({"ok":false,"error":"Zahtjev nije stigao na vrijeme"})") << json << tooSlow;
        QTest::newRow("408 empty") << 408 << QByteArray() << QByteArray("text/plain") << tooSlow;
        QTest::newRow("503 busy database")
            << 503 << QByteArray(R"({"ok":false,"data":null,"error":"Baza je zauzeta, pokušajte ponovno."})") << json
            << "Greška na poslužitelju (HTTP 503): Baza je zauzeta, pokušajte ponovno.";
        QTest::newRow("507 full disk")
            << 507 << QByteArray(R"({"ok":false,"error":"Na poslužitelju nema mjesta za spremanje podataka."})") << json
            << "Greška na poslužitelju (HTTP 507): Na poslužitelju nema mjesta za spremanje podataka.";
        // An empty 507 has a sentence of its own, which also tells the user that nothing was
        // saved; with a reason from the server, as in the row above, the general server-fault form
        // is used.
        QTest::newRow("507 empty") << 507 << QByteArray() << QByteArray("text/plain")
                                   << "Na poslužitelju nema mjesta za spremanje podataka: ništa nije spremljeno.";
        // Nothing a user could read in the answer: the status in Croatian, never the request line.
        QTest::newRow("404 with a list") << 404 << QByteArray(R"(["error"])") << json
                                         << "Poslužitelj je odbio zahtjev (HTTP 404).";
    }
    void shownTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, shown);
        TestServer srv;
        answerX(srv, status, body, contentType);
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        QCOMPARE(failureOf(client->getJson(QStringLiteral("/x.php"))), shown);
        // The exception itself keeps the status and the whole body for those who read them.
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/x.php")));
        QCOMPARE(e.statusCode(), std::optional<int>(status));
        // An empty body is stored as the text "(empty body)", not as an empty string or a missing
        // value. Code that reads body() must expect that text before it tries to parse it.
        QCOMPARE(e.body(), std::optional<QString>(body.isEmpty() ? QStringLiteral("(empty body)") : QString::fromUtf8(body)));
    }

    void htmlPageIsCutAt800()
    {
        TestServer srv;
        // The page is 2013 characters long (6 + 2000 + 7), far over the limit of 800, so the cut
        // falls inside the run of x.
        const std::string page = "<html>" + std::string(2000, 'x') + "</html>";
        srv.get("/public/h.php", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content(page, "text/html");
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/h.php")));
        QVERIFY(e.message().startsWith(QStringLiteral("Ne mogu parsirati JSON: ")));
        // Section 1 onwards is everything after the first " | body=", which is the quoted part of
        // the page. It measures 801 characters: the 800 that are kept and the ellipsis that marks
        // the cut.
        const QString tail = e.message().section(QStringLiteral(" | body="), 1);
        QCOMPARE(tail.size(), 801);
        QVERIFY(tail.endsWith(QChar(0x2026)));
        QVERIFY(tail.startsWith(QStringLiteral("<html>xxx")));
        // The HTTP exchange itself succeeded, so a parse failure carries neither status nor body.
        // That tells it apart from time-outs and network errors, which carry the status 0.
        QVERIFY(!e.statusCode().has_value());
        QVERIFY(!e.body().has_value());
    }

    void charsetDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        const QString word = QStringLiteral("čćžšđ");
        // JSON without a charset is read as UTF-8, whereas other text without one is read as
        // Latin-1, as the "latin1 without charset" row shows.
        QTest::newRow("json utf8 default") << word.toUtf8() << QByteArray("application/json") << word;
        QTest::newRow("named utf8") << word.toUtf8() << QByteArray("text/plain; charset=UTF-8") << word;
        QTest::newRow("quoted charset") << word.toUtf8() << QByteArray("application/json; charset=\"utf-8\"") << word;
        // One byte for each of the five letters, where UTF-8 needs two. Decoding these as UTF-8 or
        // as Latin-1 would not give the expected word, so the row passes only if the named charset
        // is really used.
        QTest::newRow("windows-1250") << QByteArray("\xE8\xE6\x9E\x9A\xF0") << QByteArray("text/plain; charset=windows-1250") << word;
        QTest::newRow("latin1 without charset") << QByteArray("\xE9") << QByteArray("text/html") << QStringLiteral("é");
        // A charset nobody knows must not make the request fail; decoding goes on as if none had
        // been named.
        QTest::newRow("unknown charset is latin1") << QByteArray("\xE9") << QByteArray("text/plain; charset=x-nope") << QStringLiteral("é");
    }
    void charsetDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        QCOMPARE(ApiClient::_decodeBody(bytes, contentType), expected);
    }

    void timeoutCoversTheWholeExchange()
    {
        TestServer srv;
        const Latch never = srv.latch(); // answers only when the server stops
        auto slow = [never](const httplib::Request &, httplib::Response &res) {
            never.wait();
            TestServer::json(res, Json{{"ok", true}});
        };
        srv.get("/public/slow.php", slow);
        srv.post("/public/slow.php", slow);
        // The head arrives at once but the body trickles: still a time-out.
        srv.get("/public/trickle.php", [never](const httplib::Request &, httplib::Response &res) {
            // The provider is called again until done() is reported. The first call, at offset 0,
            // sends the 6 bytes of {"ok": and returns; the next one finds a larger offset and
            // waits on the latch, so the client has a head and part of a body but no end.
            res.set_chunked_content_provider("application/json", [never](size_t offset, httplib::DataSink &sink) {
                if (offset == 0) {
                    sink.write("{\"ok\":", 6);
                    return true;
                }
                never.wait();
                sink.write("true}", 5);
                sink.done();
                return true;
            });
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        client->setTimeout(200ms);
        ApiException e = apiFailureOf(client->getJson(QStringLiteral("/slow.php"), {{QStringLiteral("a"), QStringLiteral("1")}}));
        QCOMPARE(e.message(), QStringLiteral("GET timeout"));
        QCOMPARE(e.statusCode(), std::optional<int>(0));
        // When no HTTP status exists, body() holds the full URL of the request, query included,
        // instead of an answer.
        QCOMPARE(*e.body(), srv.baseUrl() + QStringLiteral("/slow.php?a=1"));
        e = apiFailureOf(client->getJson(QStringLiteral("/trickle.php")));
        QCOMPARE(e.message(), QStringLiteral("GET timeout"));
        // The message names the kind of request, so a form post reads "POST form timeout" and not
        // just "POST timeout". An empty form is still sent as a POST.
        e = apiFailureOf(client->postForm(QStringLiteral("/slow.php"), {}));
        QCOMPARE(e.message(), QStringLiteral("POST form timeout"));
    }

    void refusedConnectionIsNetworkError()
    {
        int port;
        {
            // The server lives just long enough to be given a port. Once the block ends nothing
            // listens there, so connecting is refused at once; a fixed port number could meet some
            // other program.
            TestServer gone;
            port = gone.port();
        }
        TestEnv env;
        auto client = env.client(QStringLiteral("http://127.0.0.1:%1/public").arg(port));
        ApiException e = apiFailureOf(client->postJson(QStringLiteral("/a.php"), Json::object()));
        QCOMPARE(e.message(), QStringLiteral("POST network error"));
        QCOMPARE(e.statusCode(), std::optional<int>(0));
        QVERIFY(e.body() && !e.body()->isEmpty());
        // What a screen shows: Croatian, without the toolkit's English detail.
        QCOMPARE(exceptionText(e), QStringLiteral("Poslužitelj nije dostupan. Veza je odbijena: provjerite radi li "
                                                  "poslužitelj i mreža pa pokušajte ponovno."));
        e = apiFailureOf(client->deleteJson(QStringLiteral("/a.php"), Json::object()));
        QCOMPARE(e.message(), QStringLiteral("DELETE network error"));
    }

    // Every failure a user reads is Croatian and names no class, the request
    // line or the URL: a server that is not there, does not answer in time,
    // cuts its answer off, fails or answers what is no JSON.
    void failuresReadInCroatian_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // The limit for this row is 300 ms, yet the text says 1 s: the time is shown in whole
        // seconds and must not read as 0 s.
        QTest::newRow("no answer in time") << "/never.php"
                                           << "Poslužitelj nije odgovorio na vrijeme (1 s). Provjerite mrežu pa "
                                              "pokušajte ponovno.";
        QTest::newRow("answer cut off") << "/cut.php"
                                        << "Veza s poslužiteljem prekinuta je prije kraja odgovora. Pokušajte ponovno.";
        QTest::newRow("server fault without one") << "/html.php" << "Greška na poslužitelju (HTTP 502).";
        QTest::newRow("no JSON") << "/text.php" << "Poslužitelj je poslao odgovor koji nije ispravan JSON.";
    }
    void failuresReadInCroatian()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        TestServer srv;
        const Latch never = srv.latch();
        srv.get("/public/never.php", [never](const httplib::Request &, httplib::Response &res) {
            never.wait();
            TestServer::json(res, Json{{"ok", true}});
        });
        srv.get("/public/cut.php", [](const httplib::Request &, httplib::Response &res) {
            // The head promises 1000 bytes, 8 are written, and returning false makes the server
            // drop the connection, so the client sees an answer that ends too early.
            res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write("{\"ok\":tr", 8);
                return false;
            });
        });
        srv.get("/public/html.php", [](const httplib::Request &, httplib::Response &res) {
            res.status = 502;
            res.set_content("<html><body>Bad Gateway</body></html>", "text/html");
        });
        srv.get("/public/text.php", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("Warning: something failed in /srv/www/x on line 3", "text/html");
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        // Just the row that waits for a time-out gets a short limit. The others keep a long one,
        // so that a loaded machine cannot turn their failure into a time-out with a different
        // text.
        client->setTimeout(path == QLatin1String("/never.php") ? 300ms : 120s);
        const QString text = failureOf(client->getJson(path));
        QCOMPARE(text, shown);
    }

    // Errors that put their class's name before their message ("Exception: ")
    // read without it, wherever it stands.
    void exceptionTextDropsClassNames_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("leading") << "Exception: Dobavljač ne postoji" << "Dobavljač ne postoji";
        QTest::newRow("named class") << "XlsXlsxConversionException: Datoteka nije pronađena"
                                     << "Datoteka nije pronađena";
        QTest::newRow("inside a text") << "Greška pri spremanju: Exception: Dobavljač ne postoji"
                                       << "Greška pri spremanju: Dobavljač ne postoji";
        // The class name must be followed directly by a colon to be removed. In "Exceptiona
        // ovdje:" letters and another word come between, so the sentence stays whole.
        QTest::newRow("a word that ends so stays") << "Nema Exceptiona ovdje: sve je u redu"
                                                   << "Nema Exceptiona ovdje: sve je u redu";
    }
    void exceptionTextDropsClassNames()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(exceptionText(TesmorException(message)), shown);
        // The same rule has to hold for standard exceptions, whose what() is a byte string: the
        // message goes in as UTF-8 and its Croatian letters must come out intact.
        QCOMPARE(exceptionText(std::runtime_error(message.toStdString())), shown);
    }

    void closedMidBodyIsClientError()
    {
        TestServer srv;
        srv.get("/public/cut.php", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write("{\"ok\":tr", 8);
                return false; // drop the connection with 992 bytes missing
            });
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/cut.php")));
        // A connection lost during the body is a "client error", while one that is refused is a
        // "network error". The status is 0 although a head had arrived, because the answer was
        // never complete.
        QCOMPARE(e.message(), QStringLiteral("GET client error"));
        QCOMPARE(e.statusCode(), std::optional<int>(0));
    }

    void plainHttpOnlyForLoopback()
    {
        TestEnv env;
        auto client = env.client(QStringLiteral("http://shop.example.com/public"));
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/a.php")));
        QCOMPARE(e.message(), QStringLiteral("GET client error"));
        QVERIFY(isLoopbackHost(QStringLiteral("localhost")));
        QVERIFY(isLoopbackHost(QStringLiteral("127.0.0.2")));
        QVERIFY(isLoopbackHost(QStringLiteral("::1")));
        QVERIFY(!isLoopbackHost(QStringLiteral("10.0.0.1")));
    }

    // Building a client with an empty base URL does not throw; the first request does, as an
    // ordinary ApiException with status 0. Only the start of the message is checked, so its exact
    // kind is left open.
    void emptyBaseUrlFailsAtFirstUse()
    {
        TestEnv env;
        auto client = env.client(QString());
        const ApiException e = apiFailureOf(client->getJson(QStringLiteral("/a.php")));
        QCOMPARE(e.statusCode(), std::optional<int>(0));
        QVERIFY(e.message().startsWith(QStringLiteral("GET ")));
    }

    void multipart()
    {
        TestServer srv;
        srv.post("/public/up.php", [](const httplib::Request &req, httplib::Response &res) {
            res.set_header("Set-Cookie", "sid=fromupload");
            TestServer::json(res, Json{{"ok", true}, {"files", req.files.size()}});
        });
        srv.post("/public/slowbody.php", [&](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink &sink) {
                if (offset == 0) {
                    sink.write("{\"ok\":", 6);
                    return true;
                }
                srv.sleepFor(2s); // twice the limit: this body must really take time
                sink.write("true}", 5);
                sink.done();
                return true;
            });
        });
        TestEnv env;
        // Puts a saved session into the preferences as a JSON object of cookie names and values.
        // The Cookie header checked below comes from here, and the upload's answer later replaces
        // the value.
        env.prefs->setString(QString::fromLatin1(CookieClient::kPrefKey), QStringLiteral("{\"sid\":\"abc\"}"));
        auto client = env.client(srv.baseUrl());
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("a;b\n1;2\n");
        // The client opens the file by its name, so the bytes still in this object's buffer have
        // to be written out first or the upload would miss them.
        file.flush();

        const Json got = await(client->postMultipart(QStringLiteral("/up.php"),
                                                     {{QStringLiteral("date"), QStringLiteral("2026-12-14")}},
                                                     {{QStringLiteral("file"), file.fileName()}},
                                                     {{QStringLiteral("v"), QStringLiteral("1")}}));
        QCOMPARE(got["files"].get<int>(), 2); // the text field and the file
        const auto r = srv.lastRequest();
        QCOMPARE(r.target, std::string("/public/up.php?v=1"));
        // The session goes with an upload like with every other request: the
        // server checks who may upload.
        QCOMPARE(r.header("Cookie"), std::string("sid=abc"));
        QCOMPARE(r.header("Authorization"), std::string("Bearer test-token"));
        QCOMPARE(r.files.find("date")->second.content, std::string("2026-12-14"));
        const auto &part = r.files.find("file")->second;
        QCOMPARE(part.content, std::string("a;b\n1;2\n"));
        QCOMPARE(part.content_type, std::string("application/octet-stream"));
        // Only the last part of the path goes to the server as the file name; the local directory
        // is not sent.
        QCOMPARE(QString::fromStdString(part.filename), QFileInfo(file.fileName()).fileName());
        // and a cookie its answer sets is kept like any other.
        QCOMPARE(*env.prefs->getString(QString::fromLatin1(CookieClient::kPrefKey)),
                 QStringLiteral("{\"sid\":\"fromupload\"}"));

        // The limit stops at the answer's head: a slow body is not cut off. The
        // limit leaves the head time to arrive on a loaded machine.
        client->setTimeout(1s);
        const Json slow = await(client->postMultipart(QStringLiteral("/slowbody.php"), {}, {{QStringLiteral("file"), file.fileName()}}));
        QCOMPARE(slow["ok"].get<bool>(), true);

        // A missing file fails before anything is sent.
        const size_t before = srv.requestCount();
        bool threw = false;
        try {
            await(client->postMultipart(QStringLiteral("/up.php"), {}, {{QStringLiteral("file"), QStringLiteral("/nonexistent/x.csv")}}));
        } catch (const TesmorException &e) {
            // A file that cannot be read is a local failure: it must be a TesmorException but not
            // an ApiException, which would suggest that a request had been made. The unchanged
            // request count confirms that none was.
            threw = !dynamic_cast<const ApiException *>(&e);
        }
        QVERIFY(threw);
        QCOMPARE(srv.requestCount(), before);
    }

    // An upload's time limit runs from the last bytes sent: a large file that
    // the server takes in slowly, but steadily, is not cut off, and its
    // progress is heard as it goes out.
    void uploadLimitRunsFromTheLastProgress()
    {
        TestServer srv;
        // Large beside what the sockets' buffers hold, so that the time the
        // client may hear nothing while the server works through them (their
        // size over the rate, about 0.2 s) stays far under the limit.
        constexpr qint64 kFileBytes = 48 * 1024 * 1024;
        // Written by the server's thread and read by the test's thread, hence atomic.
        std::atomic<qint64> received{0};
        // Registered on the httplib server itself to get a ContentReader: the handler then pulls
        // the body in piece by piece and can slow the sender down. An ordinary handler is called
        // after the whole body has been read.
        srv.http().Post("/public/steady.php", [&](const httplib::Request &, httplib::Response &res,
                                                    const httplib::ContentReader &reader) {
            qint64 sinceRest = 0;
            reader([](const httplib::MultipartFormData &) { return true; }, [&](const char *, size_t length) {
                received += qint64(length);
                sinceRest += qint64(length);
                // The handler rests for 50 ms once at least 1 MiB has come in since the last rest.
                // The count restarts at zero, so bytes beyond the MiB are not carried over.
                if (sinceRest >= 1024 * 1024) { // a slow line: the body must really take time
                    sinceRest = 0;
                    srv.sleepFor(50ms);
                }
                return true;
            });
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(QByteArray(kFileBytes, 'x'));
        file.flush();
        // Well under the whole upload (about 2.4 s: 48 pauses of 50 ms), well
        // over one pause and what the buffers hold (a loaded machine adds its
        // own).
        client->setTimeout(1200ms);
        QList<QPair<qint64, qint64>> heard;
        ApiClient::UploadProgress progress = [&heard](qint64 sent, qint64 total) { heard << qMakePair(sent, total); };
        Json got;
        try {
            got = await(client->postMultipart(QStringLiteral("/steady.php"), {},
                                              {{QStringLiteral("file"), file.fileName()}}, {}, progress));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(got["ok"], Json(true));
        QVERIFY(received.load() >= kFileBytes);
        // Two reports could be just the start and the end; more than two show that progress was
        // heard on the way. This check also makes sure the list is not empty before last() is
        // used.
        QVERIFY2(heard.size() > 2, qPrintable(QString::number(heard.size())));
        for (qsizetype i = 1; i < heard.size(); ++i)
            QVERIFY(heard[i].first >= heard[i - 1].first);
        QCOMPARE(heard.last().first, heard.last().second);
        // The total covers the whole multipart body, with its boundaries and part headers, so it
        // is larger than the file. A progress bar should therefore use the reported total and not
        // the file's size.
        QVERIFY(heard.last().second > kFileBytes);
    }

    void multipartFailures()
    {
        TestServer srv;
        const Latch never = srv.latch(); // answers only when the server stops
        srv.post("/public/slow.php", [never](const httplib::Request &, httplib::Response &res) {
            never.wait();
            TestServer::json(res, Json{{"ok", true}});
        });
        srv.post("/public/bad.php", [](const httplib::Request &, httplib::Response &res) {
            res.status = 422;
            res.set_content("{\"ok\":false,\"code\":\"E_SIZE\"}", "application/json");
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl());
        client->setTimeout(200ms);
        ApiException e = apiFailureOf(client->postMultipart(QStringLiteral("/slow.php"), {{QStringLiteral("a"), QStringLiteral("1")}}, {}));
        QCOMPARE(e.message(), QStringLiteral("POST multipart timeout"));
        client->setTimeout(120s); // the production limit: this one must not time out on a loaded machine
        e = apiFailureOf(client->postMultipart(QStringLiteral("/bad.php"), {{QStringLiteral("a"), QStringLiteral("1")}}, {}));
        QCOMPARE(e.message(), QStringLiteral("POST /public/bad.php HTTP error"));
        // Callers read the whole body as JSON to find the server's error code.
        QCOMPARE(*e.body(), QStringLiteral("{\"ok\":false,\"code\":\"E_SIZE\"}"));
    }

    void tokenStillSentAfterA401()
    {
        // A 401 answer must not change what the next request carries.
        TestServer srv;
        int calls = 0;
        // The first call answers 401 and later ones succeed. The plain counter is enough because
        // the second request is not sent until the first has been answered.
        srv.post("/public/a.php", [&](const httplib::Request &, httplib::Response &res) {
            if (calls++ == 0)
                TestServer::json(res, Json{{"ok", false}}, 401);
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(srv.baseUrl(), QStringLiteral("tok"));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, await(client->postJson(QStringLiteral("/a.php"), Json::object())));
        await(client->postJson(QStringLiteral("/a.php"), Json::object()));
        const auto reqs = srv.requests();
        // Checked before reqs[1] is read, which would be out of range if the second request had
        // never reached the server.
        QCOMPARE(reqs.size(), size_t(2));
        QCOMPARE(reqs[1].header("Authorization"), std::string("Bearer tok"));
    }

    // Reading the token must not use it up, since it is asked for again with later requests.
    void staticTokenTwice()
    {
        StaticTokenStore s(QStringLiteral("abc"));
        QCOMPARE(await(s.getToken()).value_or(QString()), QStringLiteral("abc"));
        QCOMPARE(await(s.getToken()).value_or(QString()), QStringLiteral("abc"));
    }

    void shortBody()
    {
        // The limit is inclusive: 800 characters pass untouched, and 801 are cut to 800 plus an
        // ellipsis. That result is again 801 long, so the length alone does not tell whether a
        // text was cut.
        QCOMPARE(ApiClient::_shortBody(QString(800, u'a')), QString(800, u'a'));
        QCOMPARE(ApiClient::_shortBody(QString(801, u'a')), QString(800, u'a') + QChar(0x2026));
    }
};

QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"

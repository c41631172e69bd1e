// The server client's downloads and streams, and what every request's
// transport guarantees: credentials only to the configured origin, sockets
// that do not wait for acknowledgements, one connection kept alive.
#include "core/api/answer_length.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_stream.h"
#include "core/api/api_transport.h"
#include "core/api/cookie_client.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <atomic>
#include <stop_token>

using namespace std::chrono_literals;

namespace {

const std::string kFile(200000, 'z');

// Answers each request's head with `sent` as it is, then closes.
void answerEveryRequestWith(QTcpServer &raw, const QByteArray &sent)
{
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&raw, sent] {
        while (QTcpSocket *socket = raw.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, sent] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write(sent);
                socket->disconnectFromHost(); // flushes what was written, then closes
            });
        }
    });
}

// The same routes on each server: files, feeds and their failures. "Never"
// is a latch that only the server's stop opens.
void serve(TestServer &srv, const Latch &hold, std::atomic<bool> &fed, const QString &otherFeed)
{
    const Latch never = srv.latch();
    const auto bytes = [](httplib::Response &res, const std::string &body) {
        res.set_content(body, "application/octet-stream");
    };
    const auto chunked = [](httplib::Response &res, std::vector<std::string> parts, std::function<void()> between = {}) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [parts, between, i = size_t(0)](size_t, httplib::DataSink &sink) mutable {
                                             if (i == parts.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             if (i > 0 && between)
                                                 between();
                                             const std::string &p = parts[i++];
                                             return sink.write(p.data(), p.size());
                                         });
    };
    srv.get("/files/ok", [=](const httplib::Request &, httplib::Response &res) { bytes(res, kFile); });
    srv.get("/files/chunked", [=](const httplib::Request &, httplib::Response &res) {
        chunked(res, {kFile.substr(0, 50000), kFile.substr(0, 50000), kFile.substr(0, 50000), kFile.substr(0, 50000)});
    });
    srv.get("/files/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("nema", "text/plain");
    });
    srv.get("/files/big", [=](const httplib::Request &, httplib::Response &res) { bytes(res, std::string(3000, 'b')); });
    srv.get("/files/bigchunked", [=](const httplib::Request &, httplib::Response &res) {
        chunked(res, {std::string(700, 'b'), std::string(700, 'b'), std::string(700, 'b')});
    });
    srv.get("/files/late", [never, bytes](const httplib::Request &, httplib::Response &res) {
        never.wait();
        bytes(res, "late");
    });
    srv.get("/files/stall", [never, chunked](const httplib::Request &, httplib::Response &res) {
        chunked(res, {"abc", "def"}, [never] { never.wait(); });
    });
    srv.get("/files/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/files/ok"); });
    srv.get("/files/cut", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
            sink.write("12345678", 8);
            return false; // the connection drops with 992 bytes missing
        });
    });
    // A feed that sends one line, waits for the test, sends another and ends.
    srv.get("/public/feed", [hold, &fed](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/event-stream", [hold, &fed, step = 0](size_t, httplib::DataSink &sink) mutable {
            if (step++ == 0)
                return sink.write("a\n", 2);
            hold.wait();
            if (sink.write("b\n", 2))
                sink.done();
            fed = true;
            return true;
        });
    });
    srv.get("/public/short", [](const httplib::Request &, httplib::Response &res) { res.set_content("x\n", "text/event-stream"); });
    srv.get("/public/down", [](const httplib::Request &, httplib::Response &res) {
        res.status = 503;
        res.set_content("servis ne radi", "text/plain");
    });
    srv.get("/public/late", [never](const httplib::Request &, httplib::Response &res) {
        never.wait();
        res.set_content("x\n", "text/event-stream");
    });
    srv.get("/public/away", [otherFeed](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(otherFeed.toStdString());
    });
}

struct Fixture
{
    TestServer server; // the configured origin
    TestServer other;  // another origin: same host, another port
    Latch hold = server.latch();
    std::atomic<bool> fed{false}; // the feed's last line went out
    TestEnv env;
    std::unique_ptr<ApiClient> api;

    Fixture()
    {
        serve(server, hold, fed, other.baseUrl() + QStringLiteral("/short"));
        serve(other, hold, fed, other.baseUrl() + QStringLiteral("/short"));
        env.prefs->setString(QString::fromLatin1(CookieClient::kPrefKey), QStringLiteral("{\"sid\":\"abc\"}"));
        api = env.client(server.baseUrl(), QStringLiteral("tok"));
    }
    ~Fixture()
    {
        hold.open();
        api.reset(); // its kept-alive connections close, so the servers stop at once
        other.stop();
        server.stop();
    }
    QUrl url(const char *path, bool own = true) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg((own ? server : other).port()).arg(QLatin1String(path)));
    }
    size_t requestsTo(const TestServer &srv, const std::string &path) const
    {
        size_t n = 0;
        for (const RecordedRequest &r : srv.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
};

struct Progress
{
    qint64 received;
    qint64 total;
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TstApiTransfers : public QObject
{
    Q_OBJECT
private slots:
    // A download writes the 2xx body as it comes, within a size and a
    // silence limit; everything else fails with nothing of it written.
    void download_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<qint64>("written"); // -1: fails
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        const qint64 whole = qint64(kFile.size());
        QTest::newRow("with its length") << "/files/ok" << qint64(-1) << whole << "" << 0;
        QTest::newRow("chunked") << "/files/chunked" << qint64(-1) << whole << "" << 0;
        QTest::newRow("exactly at the cap") << "/files/ok" << whole << whole << "" << 0;
        QTest::newRow("redirect followed") << "/files/moved" << qint64(-1) << whole << "" << 0;
        QTest::newRow("not found") << "/files/missing" << qint64(-1) << qint64(-1) << "GET /files/missing HTTP error" << 404;
        QTest::newRow("over the cap by its length") << "/files/big" << qint64(1000) << qint64(-1)
                                                    << "GET download client error" << 0;
        QTest::newRow("over the cap as it streams") << "/files/bigchunked" << qint64(1000) << qint64(-1)
                                                    << "GET download client error" << 0;
        QTest::newRow("no head within the limit") << "/files/late" << qint64(-1) << qint64(-1) << "GET download timeout" << 0;
        QTest::newRow("body stalls") << "/files/stall" << qint64(-1) << qint64(-1) << "GET download timeout" << 0;
        QTest::newRow("connection cut mid-body") << "/files/cut" << qint64(-1) << qint64(-1)
                                                 << "GET download client error" << 0;
    }
    void download()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(qint64, written);
        QFETCH(QString, message);
        QFETCH(int, status);
        Fixture f;
        QByteArray target;
        QBuffer buffer(&target);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        std::vector<Progress> progress;
        DownloadOptions options;
        options.maxBytes = maxBytes;
        // Short only where the limit is what fails: a loaded machine may be
        // silent longer than that in the others.
        if (message.endsWith(QLatin1String("timeout")))
            options.silenceLimit = 300ms;
        options.progress = [&progress](qint64 received, qint64 total) { progress.push_back({received, total}); };
        const QUrl url = f.url(path.toLatin1().constData());
        if (written >= 0) {
            QCOMPARE(await(f.api->download(url, &buffer, options)), written);
            QCOMPARE(target, QByteArray::fromStdString(kFile).left(written));
            QVERIFY(!progress.empty());
            QCOMPARE(progress.back().received, written);
            for (size_t i = 1; i < progress.size(); ++i)
                QVERIFY(progress[i].received >= progress[i - 1].received);
            // One request per address: a redirected one is not sent twice.
            const auto requests = f.server.requests();
            QCOMPARE(requests.size(), size_t(path == QLatin1String("/files/moved") ? 2 : 1));
            QCOMPARE(requests.front().path, path.toStdString());
            if (path == QLatin1String("/files/ok"))
                QVERIFY(std::all_of(progress.begin(), progress.end(), [&](const Progress &p) { return p.total == written; }));
            return;
        }
        const ApiException e = apiFailureOf(f.api->download(url, &buffer, options));
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode().value_or(-1), status);
        if (status == 404) {
            QCOMPARE(*e.body(), QStringLiteral("nema"));
            QVERIFY(target.isEmpty()); // an error page never lands in the file
            QVERIFY(progress.empty());
        }
        if (maxBytes >= 0)
            QVERIFY(target.size() <= maxBytes);
        if (message.endsWith(QLatin1String("timeout")))
            QCOMPARE(*e.body(), url.toString()); // the link without its query
    }

    void downloadRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain http to another machine") << "http://shop.example.com/setup.exe?token=s3cret"
                                                       << "GET download client error"
                                                       << "Nesiguran URL (http) dopušten je samo za lokalni poslužitelj: "
                                                          "http://shop.example.com/setup.exe";
        QTest::newRow("not http") << "file:///etc/hostname" << "GET download client error"
                                  << "Neispravan URL: file:///etc/hostname";
        QTest::newRow("no host") << "http:///logo.png" << "GET download client error" << "Neispravan URL: http:///logo.png";
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1/x").arg(freePort())
                                         << "GET download network error" << "";
    }
    void downloadRefusedBeforeSending()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QFETCH(QString, body);
        Fixture f;
        QByteArray target;
        QBuffer buffer(&target);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        const ApiException e = apiFailureOf(f.api->download(QUrl(url), &buffer));
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode(), std::optional<int>(0));
        if (!body.isEmpty())
            QCOMPARE(*e.body(), body); // the query (a token) never shows
        QVERIFY(target.isEmpty());
    }

    // An answer cut short of its declared length is a failure whatever the
    // timing. In the first rows the head, a piece of the body and the close
    // reach the client together, and the toolkit fails the answer itself. In
    // the 204 rows the toolkit finishes the answer as whole although the body
    // it declares never came (it reads none after a 204, as after a close met
    // between two reads): only the client's comparison of what came with the
    // declared length fails it, where the empty answer would otherwise pass
    // for an "ok" one and the download for an empty file. A chunked answer is
    // bound by its chunks, not by a length beside them.
    void aCutAnswerFails_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("message"); // empty: a whole answer
        QTest::addColumn<QByteArray>("whole"); // what a whole download writes
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        const QByteArray empty = "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\n";
        QTest::newRow("download, part of the body")
            << true << head + "Content-Length: 1000\r\n\r\n12345678" << "GET download client error" << QByteArray();
        QTest::newRow("download, no body") << true << head + "Content-Length: 1000\r\n\r\n"
                                           << "GET download client error" << QByteArray();
        QTest::newRow("JSON, no body") << false << json + "Content-Length: 40\r\n\r\n" << "GET client error"
                                       << QByteArray();
        QTest::newRow("JSON, part of an object")
            << false << json + "Content-Length: 40\r\n\r\n{\"ok\":true}" << "GET client error" << QByteArray();
        QTest::newRow("chunked beside a length: the chunks decide")
            << true << head + "Content-Length: 1000\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n0\r\n\r\n"
            << "" << QByteArray("12345678");
        QTest::newRow("204, JSON declared, none sent") << false << empty + "Content-Length: 40\r\n\r\n"
                                                       << "GET client error" << QByteArray();
        QTest::newRow("204, download declared, none sent")
            << true << empty + "Content-Length: 1000\r\n\r\n" << "GET download client error" << QByteArray();
        QTest::newRow("204, JSON, nothing declared") << false << empty + "Content-Length: 0\r\n\r\n" << ""
                                                     << QByteArray();
        QTest::newRow("204, download, no length") << true << empty + "\r\n" << "" << QByteArray();
    }
    void aCutAnswerFails()
    {
        QFETCH(bool, download);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        QFETCH(QByteArray, whole);
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        answerEveryRequestWith(raw, sent);
        TestEnv env;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort());
        auto api = env.client(base, QStringLiteral("tok"));
        QByteArray target;
        QBuffer buffer(&target);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        const QUrl file(base + QStringLiteral("/f"));
        if (message.isEmpty()) {
            if (download) {
                QCOMPARE(await(api->download(file, &buffer)), qint64(whole.size()));
                QCOMPARE(target, whole);
            } else {
                QCOMPARE(await(api->getJson(QStringLiteral("/x"))), (Json{{"ok", true}, {"data", nullptr}}));
            }
            return;
        }
        const ApiException e =
            download ? apiFailureOf(api->download(file, &buffer)) : apiFailureOf(api->getJson(QStringLiteral("/x")));
        QCOMPARE(e.message(), message);
        QVERIFY(exceptionText(e).contains(QStringLiteral("prekinuta")));
    }

    // The rule the client applies to an answer the toolkit finished without
    // an error, row by row.
    void cutShortJudgesTheDeclaredLength_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<bool>("cut");
        QTest::newRow("8 of 1000") << QByteArray("1000") << QByteArray() << false << qint64(8) << true;
        QTest::newRow("nothing of 40") << QByteArray("40") << QByteArray() << false << qint64(0) << true;
        QTest::newRow("one byte short") << QByteArray(" 40 ") << QByteArray() << false << qint64(39) << true;
        QTest::newRow("whole") << QByteArray("40") << QByteArray() << false << qint64(40) << false;
        QTest::newRow("more than declared") << QByteArray("40") << QByteArray() << false << qint64(41) << false;
        QTest::newRow("no length") << QByteArray() << QByteArray() << false << qint64(8) << false;
        QTest::newRow("a length that is no number") << QByteArray("8, 1000") << QByteArray() << false << qint64(8)
                                                    << false;
        QTest::newRow("chunked beside a length")
            << QByteArray("1000") << QByteArray("Chunked") << false << qint64(8) << false;
        QTest::newRow("compressed: the length counts other bytes")
            << QByteArray("1000") << QByteArray() << true << qint64(8) << false;
        QTest::newRow("a large download cut") << QByteArray("5000000000") << QByteArray() << false
                                              << qint64(4999999999) << true;
    }
    void cutShortJudgesTheDeclaredLength()
    {
        QFETCH(QByteArray, length);
        QFETCH(QByteArray, transfer);
        QFETCH(bool, compressed);
        QFETCH(qint64, received);
        QFETCH(bool, cut);
        QCOMPARE(api_answer::cutShort(length, transfer, compressed, received), cut);
    }

    // A file that cannot take the bytes ends the download with its own error.
    void downloadTargetFailure()
    {
        Fixture f;
        QTemporaryFile file;
        QVERIFY(file.open());
        file.close();
        QFile readOnly(file.fileName());
        QVERIFY(readOnly.open(QIODevice::ReadOnly)); // open, but not for writing
        bool threw = false;
        try {
            await(f.api->download(f.url("/files/ok"), &readOnly));
        } catch (const ApiException &) {
        } catch (const TesmorException &e) {
            threw = !e.message().isEmpty();
        }
        QVERIFY(threw);
    }

    // A stop abandons a download or a stream that waits for its answer.
    void stopAbandonsTheRequest_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("download") << false;
        QTest::newRow("stream") << true;
    }
    void stopAbandonsTheRequest()
    {
        QFETCH(bool, stream);
        Fixture f;
        std::stop_source stop;
        QByteArray target;
        QBuffer buffer(&target);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        const char *path = stream ? "/public/late" : "/files/late";
        std::optional<QCoro::Task<qint64>> download;
        std::optional<QCoro::Task<std::unique_ptr<ApiStream>>> open;
        if (stream)
            open.emplace(f.api->openStream(f.url(path), {}, stop.get_token()));
        else
            download.emplace(f.api->download(f.url(path), &buffer, {}, stop.get_token()));
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo(f.server, path), size_t(1), 5000);
        stop.request_stop();
        const ApiException e = stream ? apiFailureOf(std::move(*open)) : apiFailureOf(std::move(*download));
        QCOMPARE(e.message(), stream ? QStringLiteral("SSE aborted") : QStringLiteral("GET download aborted"));
        QCOMPARE(e.statusCode(), std::optional<int>(0));
    }

    // The body comes out as it arrives: the first line before the server
    // sends the second.
    void streamDeliversAsItArrives()
    {
        Fixture f;
        std::unique_ptr<ApiStream> stream = await(f.api->openStream(f.url("/public/feed")));
        QVERIFY(stream && stream->isOpen());
        QByteArray got;
        std::optional<QString> ended;
        connect(stream.get(), &ApiStream::received, this, [&got](const QByteArray &b) { got += b; });
        connect(stream.get(), &ApiStream::ended, this, [&ended](const QString &error) { ended = error; });
        QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("a\n"), 5000);
        QVERIFY(!ended);
        f.hold.open();
        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 5000);
        QCOMPARE(got, QByteArray("a\nb\n"));
        QCOMPARE(*ended, QString()); // closed by the server: no error
        QVERIFY(!stream->isOpen());
    }

    // A short answer may be whole before anyone listens: nothing of it is
    // lost, and the end comes after it.
    void bodyWaitsForItsReader()
    {
        Fixture f;
        std::unique_ptr<ApiStream> stream = await(f.api->openStream(f.url("/public/short")));
        QByteArray later;
        QBuffer buffer(&later);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        await(f.api->download(f.url("/files/ok"), &buffer)); // the event loop ran meanwhile
        QByteArray got;
        std::optional<QString> ended;
        connect(stream.get(), &ApiStream::received, this, [&](const QByteArray &b) {
            QVERIFY(!ended);
            got += b;
        });
        connect(stream.get(), &ApiStream::ended, this, [&ended](const QString &error) { ended = error; });
        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 5000);
        QCOMPARE(got, QByteArray("x\n"));
        QCOMPARE(*ended, QString());
    }

    // A stream closed by its reader says nothing more.
    void closedStreamIsSilent()
    {
        Fixture f;
        std::unique_ptr<ApiStream> stream = await(f.api->openStream(f.url("/public/feed")));
        QByteArray got;
        bool ended = false;
        connect(stream.get(), &ApiStream::received, this, [&got](const QByteArray &b) { got += b; });
        connect(stream.get(), &ApiStream::ended, this, [&ended] { ended = true; });
        QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("a\n"), 5000);
        stream->close();
        QVERIFY(!stream->isOpen());
        f.hold.open();
        // The server has sent its last line and ended, and a later request
        // on the same client has had its answer since.
        QTRY_VERIFY_WITH_TIMEOUT(f.fed.load(), 5000);
        QByteArray later;
        QBuffer buffer(&later);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        await(f.api->download(f.url("/files/ok"), &buffer));
        QCOMPARE(got, QByteArray("a\n"));
        QVERIFY(!ended);
    }

    void streamFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::newRow("status 503, its body kept") << "/public/down" << "GET /public/down HTTP error" << 503;
        QTest::newRow("no head within the limit") << "/public/late" << "SSE timeout" << 0;
        QTest::newRow("redirect to another origin refused") << "/public/away" << "SSE client error" << 0;
    }
    void streamFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(int, status);
        Fixture f;
        // Short only where the limit is what fails: a loaded machine may take
        // longer than that to answer the others.
        if (status == 0 && path == QLatin1String("/public/late"))
            f.api->setTimeout(300ms);
        const ApiException e = apiFailureOf(f.api->openStream(f.url(path.toLatin1().constData())));
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode().value_or(-1), status);
        if (status == 503)
            QCOMPARE(*e.body(), QStringLiteral("servis ne radi"));
        // The token never followed the redirect to the other origin.
        QCOMPARE(f.requestsTo(f.other, "/public/short"), size_t(0));
    }

    // The bearer token and the session cookie go only to the configured
    // origin, and only with the requests that carry them: a stream carries both
    // (the server keeps its change stream for signed-in users), a download
    // neither.
    void credentialsOnlyToTheConfiguredOrigin_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("authorization");
        QTest::addColumn<bool>("cookie");
        QTest::newRow("stream, configured origin") << true << true << true << true;
        QTest::newRow("stream, another origin") << true << false << false << false;
        QTest::newRow("download, configured origin") << false << true << false << false;
        QTest::newRow("download, another origin") << false << false << false << false;
    }
    void credentialsOnlyToTheConfiguredOrigin()
    {
        QFETCH(bool, stream);
        QFETCH(bool, own);
        QFETCH(bool, authorization);
        QFETCH(bool, cookie);
        Fixture f;
        if (stream) {
            const std::unique_ptr<ApiStream> s = await(f.api->openStream(f.url("/public/short", own)));
            QVERIFY(s);
        } else {
            QByteArray target;
            QBuffer buffer(&target);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QCOMPARE(await(f.api->download(f.url("/files/ok", own), &buffer)), qint64(kFile.size()));
        }
        const TestServer &reached = own ? f.server : f.other;
        QCOMPARE(reached.requestCount(), size_t(1));
        const RecordedRequest r = reached.lastRequest();
        QCOMPARE(r.hasHeader("Authorization"), authorization);
        if (authorization)
            QCOMPARE(r.header("Authorization"), std::string("Bearer tok"));
        QCOMPARE(r.hasHeader("Cookie"), cookie);
        if (cookie)
            QCOMPARE(r.header("Cookie"), std::string("sid=abc"));
    }

    // Every request's connection sends at once instead of waiting for the
    // server's acknowledgement, whatever the kind of request. Each request
    // below opens a connection of its own.
    void everyConnectionSendsWithoutDelay_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"json", "upload", "download", "stream"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void everyConnectionSendsWithoutDelay()
    {
        QFETCH(QString, kind);
        Fixture f;
        f.server.get("/public/small.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        f.server.post("/public/up.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        const auto port = quint16(f.server.port());
        QCOMPARE(api_transport::socketsTo(port).connected, 0);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("a;b\n");
        file.flush();
        QByteArray target;
        QBuffer buffer(&target);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        std::unique_ptr<ApiStream> stream;
        api_transport::SocketCount sockets;
        if (kind == QLatin1String("json")) {
            await(f.api->getJson(QStringLiteral("/small.php")));
        } else if (kind == QLatin1String("upload")) {
            await(f.api->postMultipart(QStringLiteral("/up.php"), {}, {{QStringLiteral("file"), file.fileName()}}));
        } else if (kind == QLatin1String("download")) {
            // A download closes its connection at its end: looked at while
            // the server holds back the rest of the body.
            DownloadOptions options;
            options.silenceLimit = 300ms;
            options.progress = [&sockets, port](qint64, qint64) {
                if (sockets.connected == 0)
                    sockets = api_transport::socketsTo(port);
            };
            QCOMPARE(apiFailureOf(f.api->download(f.url("/files/stall"), &buffer, options)).message(),
                     QStringLiteral("GET download timeout"));
        } else {
            stream = await(f.api->openStream(f.url("/public/feed"))); // still open
        }
        if (kind != QLatin1String("download"))
            sockets = api_transport::socketsTo(port);
        QCOMPARE(sockets.connected, 1);
        QCOMPARE(sockets.delayed, 0);
    }

    // Requests one after the other share one kept-alive connection.
    void oneConnectionForManyRequests()
    {
        Fixture f;
        f.server.post("/public/chunk.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        for (int i = 0; i < 20; ++i)
            await(f.api->postJsonText(QStringLiteral("/chunk.php"), QByteArray(300000, ' ') + "{}"));
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), size_t(20));
        for (const RecordedRequest &r : requests)
            QCOMPARE(r.remotePort, requests.front().remotePort);
    }
};

QTEST_GUILESS_MAIN(TstApiTransfers)
#include "tst_api_transfers.moc"

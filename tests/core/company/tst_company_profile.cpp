/*
 * Checks how a company profile is parsed, cached and fetched, and how its logo is downloaded,
 * converted and kept. Each test builds a Fixture with a local HTTP server, a preference store and
 * a temporary cache folder, so requests and files can be counted exactly. A profile goes from JSON
 * through CompanyProfile into the preferences, and its logo URL leads from there to the logo
 * bytes. The server puts its running hit count into the logo bodies, which lets a test tell a
 * fresh download from a cached copy. Rows of the data functions hold the input and the expected
 * result.
 */
#include "core/api/api_exception.h"
#include "core/company/company_logo_loader.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/pdf/company_header.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QTest>
#include <atomic>
#include <webp/encode.h>

using namespace std::chrono_literals;

namespace {

// A lossless WebP of a small two-colour picture, made with the WebP
// library, so the test does not depend on a Qt reader for the format.
QImage webpPicture()
{
    // The format must be RGBA8888, because the encoder below reads the bytes in the order R, G, B,
    // A.
    QImage img(12, 6, QImage::Format_RGBA8888);
    img.fill(QColor(0x1D, 0x4E, 0x89));
    // Columns 6 to 11 take the second colour. The pixel (9, 2) compared after the conversion lies
    // in this half, so a picture that came back in one colour would show.
    for (int x = 6; x < 12; ++x)
        for (int y = 0; y < 6; ++y)
            img.setPixelColor(x, y, QColor(0xF2, 0xA9, 0x00));
    return img;
}

// The encoder allocates the output itself. QByteArray copies those bytes, so the buffer can be
// released with WebPFree before the copy is returned.
QByteArray webpBytes()
{
    const QImage img = webpPicture();
    uint8_t *out = nullptr;
    // The stride is passed apart from the width, since a QImage line may be padded; here it is 12
    // pixels of 4 bytes, 48 bytes.
    const size_t size = WebPEncodeLosslessRGBA(img.constBits(), img.width(), img.height(), int(img.bytesPerLine()), &out);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// Members are built in the order they are declared and each later one needs earlier ones: the
// latch comes from the server, the client from env and the server's address, the profile API from
// the client, the store from that API and the preferences. Reordering them would use objects
// before they exist.
struct Fixture
{
    TestServer server;
    Latch never = server.latch(); // the "slow" logo answers only when the server stops
    TestEnv env;
    std::unique_ptr<ApiClient> api = env.client(server.baseUrl());
    CompanyProfileApi profileApi{*api};
    CompanyProfileStore store{profileApi, *env.prefs};
    QTemporaryDir cache;
    // The counters are atomic because httplib runs the handlers on its own threads while the test
    // reads the values on another.
    std::atomic<int> logoHits{0};
    std::atomic<int> flakyHits{0};

    Fixture()
    {
        // A temporary folder of its own lets a test look for exact files and for an empty folder
        // without traces of other tests.
        store.setCacheFolder(cache.path());
        // Logos: "/logo/<name>" on the same server, without any access check.
        server.get(R"(/logo/(\w+))", [this](const httplib::Request &req, httplib::Response &res) {
            // Counted before the name is examined, so failed answers and redirects count as well.
            ++logoHits;
            const std::string name = req.matches[1];
            if (name == "missing") {
                res.status = 404;
                res.set_content("no", "text/plain");
            } else if (name == "empty") {
                res.status = 200;
            } else if (name == "huge") {
                // 3000 bytes, three times the cap of 1000 that failedLogoDownloads sets.
                res.set_content(std::string(3000, 'x'), "image/png");
            } else if (name == "slow") {
                // Holds the answer back, so the time limit on the client's side has to end the
                // download.
                never.wait();
                res.set_content("late", "image/png");
            } else if (name == "flaky" && ++flakyHits == 1) {
                // Only the first request for this name gets the 503. On the second one the counter
                // is 2, the condition fails and the chain runs on to the last branch, which
                // answers "PNG-flaky-2" if no other logo was asked for.
                res.status = 503;
                res.set_content("later", "text/plain");
            } else if (name == "moved") {
                res.set_redirect("/logo/png");
            } else if (name == "webp") {
                const QByteArray webp = webpBytes();
                res.set_content(std::string(webp.constData(), size_t(webp.size())), "image/webp");
            } else {
                // Name and hit count make each body distinct: the first download of "png" gives
                // "PNG-png-1", a second one "PNG-png-2".
                res.set_content("PNG-" + name + "-" + std::to_string(logoHits.load()), "image/png");
            }
        });
    }
    QString logoUrl(const char *name) const { return server.baseUrl(QStringLiteral("/logo/")) + QLatin1String(name); }
    // The handler runs after this method has returned, so it captures the answer and the status by
    // value.
    void serveProfile(const Json &answer, int status = 200)
    {
        server.get("/public/company/profile_get.php",
                   [answer, status](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer, status); });
    }
};

} // namespace

class TstCompanyProfile : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank name") << R"({"name":"   "})" << "name" << "Tesmor";
        QTest::newRow("missing name") << R"({})" << "name" << "Tesmor";
        QTest::newRow("name trimmed") << R"({"name":" Tesmor d.o.o. "})" << "name" << "Tesmor d.o.o.";
        // Eleven digits do not fit into 32 bits, so a narrow integer on the way to text would
        // change the number.
        QTest::newRow("numeric oib as text") << R"({"oib":12345678901})" << "oib" << "12345678901";
        QTest::newRow("blank text is no value") << R"({"slogan":"  "})" << "slogan" << "<none>";
        QTest::newRow("title size 25 clamped") << R"({"h_title_size":25})" << "h_title_size" << "20";
        QTest::newRow("title size 9.5 rounds then clamps") << R"({"h_title_size":9.5})" << "h_title_size" << "10";
        QTest::newRow("title size text with blanks") << R"({"h_title_size":" 12 "})" << "h_title_size" << "12";
        QTest::newRow("title size not a number") << R"({"h_title_size":"velik"})" << "h_title_size" << "13";
        QTest::newRow("title size null") << R"({"h_title_size":null})" << "h_title_size" << "13";
        // Rounding gives -85, and the clamp then lifts that to the lower bound of 48.
        QTest::newRow("logo size -84.5 rounds away from zero, clamps") << R"({"h_logo_size":-84.5})"
                                                                      << "h_logo_size" << "48";
        QTest::newRow("line size 11.5 rounds up") << R"({"h_line_size":11.5})" << "h_line_size" << "12";
        QTest::newRow("weight 450") << R"({"h_title_weight":450})" << "h_title_weight" << "500";
        QTest::newRow("weight 700") << R"({"h_title_weight":700})" << "h_title_weight" << "600";
        QTest::newRow("weight 100") << R"({"h_title_weight":100})" << "h_title_weight" << "400";
        QTest::newRow("weight 500") << R"({"h_slogan_weight":"500"})" << "h_slogan_weight" << "500";
        QTest::newRow("weight missing") << R"({})" << "h_title_weight" << "600";
    }
    // Reads the field from the output of toJson, not from the struct, so one function covers text
    // and number fields. The JSON of a row must be valid, because the parse result is dereferenced
    // unchecked.
    void reading()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Json out = CompanyProfile::fromJson(*tesmor::json::parse(json)).toJson();
        const Json &v = tesmor::json::at(out, field.toLatin1().constData());
        // A null gets its own marker, so that it cannot pass for an empty string.
        QCOMPARE(v.is_null() ? QStringLiteral("<none>") : tesmor::json::text(v), expected);
    }

    // Two keys go in and all 22 must come out. The expected order is not alphabetical, so the Json
    // type has to keep the order of insertion.
    void toJsonWritesAllKeysInOrder()
    {
        const Json j = CompanyProfile::fromJson(Json{{"logo_url", "https://x/l.png"}, {"name", "A"}}).toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"name", "subtitle", "address", "oib", "phone", "email", "web1", "web2",
                                    "bank1_name", "bank1_iban", "bank2_name", "bank2_iban", "work_hours", "slogan",
                                    "logo_url", "h_title_size", "h_subtitle_size", "h_line_size", "h_slogan_size",
                                    "h_title_weight", "h_slogan_weight", "h_logo_size"}));
        // A text without a value is written as null and its key stays in the object.
        QVERIFY(j["subtitle"].is_null());
        QVERIFY(j["h_logo_size"].is_number_integer());
        // A round trip gives the same profile.
        const CompanyProfile p = CompanyProfile::fromJson(j);
        QCOMPARE(CompanyProfile::fromJson(p.toJson()), p);
    }

    void cacheKeepsTheLastLogoUrl()
    {
        Fixture f;
        // The blanks around the URL are there on purpose: the preference must hold the trimmed
        // form.
        await(f.store.setCachedProfile(CompanyProfile::fromJson(Json{{"logo_url", " https://cdn.example/a.png "}})));
        QCOMPARE(f.env.prefs->getString(CompanyProfileStore::kLogoUrlKey), std::optional<QString>("https://cdn.example/a.png"));
        // A profile without a logo leaves the remembered URL alone.
        await(f.store.setCachedProfile(CompanyProfile::fromJson(Json{{"name", "Bez loga"}})));
        QCOMPARE(f.env.prefs->getString(CompanyProfileStore::kLogoUrlKey), std::optional<QString>("https://cdn.example/a.png"));
        const auto cached = await(f.store.getCachedProfile());
        QVERIFY(cached);
        QCOMPARE(cached->name, QStringLiteral("Bez loga"));
        // The remembered URL lives under its own key and is not merged back into a profile that
        // has none.
        QVERIFY(!cached->logoUrl);
    }

    void brokenCacheIsAnError()
    {
        Fixture f;
        // Valid JSON, but an array where an object is needed. The store must throw here and not
        // report an empty cache.
        f.env.prefs->setString(CompanyProfileStore::kProfileKey, QStringLiteral("[1,2]"));
        QVERIFY_THROWS_EXCEPTION(TesmorException, await(f.store.getCachedProfile()));
    }

    void getOrFetch()
    {
        Fixture f;
        // The profile sits in "data" under "profile"; the request count below shows which of the
        // two calls went to the server.
        f.serveProfile(Json{{"ok", true}, {"data", {{"profile", {{"name", "Sa servera"}, {"logo_url", "https://l/1.png"}}}}}});
        // Nothing cached: fetched and cached.
        QCOMPARE(await(f.store.getOrFetchProfile()).name, QStringLiteral("Sa servera"));
        QCOMPARE(f.server.requestCount(), size_t(1));
        // Cached: no request.
        QCOMPARE(await(f.store.getOrFetchProfile()).name, QStringLiteral("Sa servera"));
        QCOMPARE(f.server.requestCount(), size_t(1));
    }

    void serverDownFallsBackToTheCache()
    {
        Fixture f;
        f.serveProfile(Json{{"ok", false}, {"error", "pao"}}, 500);
        // The argument true asks the server even when a profile is cached. With an empty cache
        // there is nothing to fall back on, so the server's error reaches the caller.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(f.store.getOrFetchProfile(true)));
        await(f.store.setCachedProfile(CompanyProfile::fromJson(Json{{"name", "Iz predmemorije"}})));
        QCOMPARE(await(f.store.getOrFetchProfile(true)).name, QStringLiteral("Iz predmemorije"));
        // Two requests prove that the second call also tried the server first and took the cached
        // profile only after the 500.
        QCOMPARE(f.server.requestCount(), size_t(2));
    }

    // All answers say "ok": true, so the error must come from the shape of the data and not from a
    // refused request.
    void missingProfile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("no data") << R"({"ok":true})";
        QTest::newRow("no profile") << R"({"ok":true,"data":{}})";
        QTest::newRow("profile not an object") << R"({"ok":true,"data":{"profile":"x"}})";
    }
    void missingProfile()
    {
        QFETCH(QString, answer);
        Fixture f;
        f.serveProfile(*tesmor::json::parse(answer));
        try {
            await(f.profileApi.fetchProfileRaw());
            QFAIL("no error");
        } catch (const TesmorException &e) {
            QCOMPARE(e.message(), QStringLiteral("Missing profile"));
        }
    }

    // What the login and main screens show: the logo of the cached (else the
    // server's) profile, tried a second time with a fresh download.
    void loadLogo_data()
    {
        // An "@" in a row stands for the logo address of the test server, which is known only once
        // the fixture exists.
        QTest::addColumn<QString>("cached");  // stored profile JSON, "" for none
        QTest::addColumn<QString>("served");  // the server's profile answer, "" for a 500
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("logoRequests");
        QTest::addColumn<int>("profileRequests");
        QTest::newRow("cached profile, URL with blanks") << R"({"logo_url":"  @png  "})" << "" << QByteArray("PNG-png-1")
                                                         << 1 << 0;
        QTest::newRow("nothing cached: the server's profile") << "" << R"({"logo_url":"@png"})"
                                                              << QByteArray("PNG-png-1") << 1 << 1;
        QTest::newRow("no logo URL: no logo request") << R"({"name":"A"})" << "" << QByteArray() << 0 << 0;
        QTest::newRow("blank logo URL") << R"({"logo_url":"   "})" << "" << QByteArray() << 0 << 0;
        // Logo request 1 gets the 503 and request 2 the picture, hence the 2 in the body and in
        // the count.
        QTest::newRow("first download fails, the retry succeeds") << R"({"logo_url":"@flaky"})" << ""
                                                                  << QByteArray("PNG-flaky-2") << 2 << 0;
        QTest::newRow("logo missing both times") << R"({"logo_url":"@missing"})" << "" << QByteArray() << 2 << 0;
        QTest::newRow("server fails, nothing cached") << "" << "" << QByteArray() << 0 << 1;
        // The server has a good profile here, yet neither it nor the logo is asked for: a cached
        // profile that cannot be read ends the attempt with empty bytes.
        QTest::newRow("broken cached profile") << "[1,2]" << R"({"logo_url":"@png"})" << QByteArray() << 0 << 0;
    }
    void loadLogo()
    {
        QFETCH(QString, cached);
        QFETCH(QString, served);
        QFETCH(QByteArray, expected);
        QFETCH(int, logoRequests);
        QFETCH(int, profileRequests);
        Fixture f;
        const QString logoBase = f.server.baseUrl(QStringLiteral("/logo/"));
        // QFETCH made local copies, so replacing the "@" leaves the row itself unchanged.
        cached.replace(QLatin1Char('@'), logoBase);
        served.replace(QLatin1Char('@'), logoBase);
        if (!cached.isEmpty())
            f.env.prefs->setString(CompanyProfileStore::kProfileKey, cached);
        if (served.isEmpty())
            f.serveProfile(Json{{"ok", false}, {"error", "pao"}}, 500);
        else
            f.serveProfile(Json{{"ok", true}, {"data", {{"profile", *tesmor::json::parse(served)}}}});
        // Failures come back as an empty array, never as an exception, in all rows above.
        QCOMPARE(await(loadCompanyLogo(f.store)), expected);
        QCOMPARE(f.logoHits.load(), logoRequests);
        // The server counts logo and profile requests together, so the logo requests are taken
        // off: with nothing cached, 2 in all less 1 logo leaves 1 for the profile.
        QCOMPARE(int(f.server.requestCount()) - logoRequests, profileRequests);
    }

    void uploadLogo()
    {
        Fixture f;
        // Shared with the handler's thread, therefore atomic. The test clears withData to get an
        // answer without a URL from the same route.
        std::atomic<bool> withData{true};
        std::atomic<bool> hadFile{false};
        f.server.post("/public/company/logo_upload.php", [&](const httplib::Request &req, httplib::Response &res) {
            // The upload must be a multipart form whose field "file" carries the bytes of the file
            // on disk.
            hadFile = req.has_file("file") && req.get_file_value("file").content == "PNG";
            TestServer::json(res, withData ? Json{{"ok", true}, {"data", {{"logo_url", " https://l/new.png "}}}}
                                           : Json{{"ok", true}});
        });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG");
        // Closing flushes the three bytes to the disk before the upload reads the file by its
        // path.
        file.close();
        QCOMPARE(await(f.profileApi.uploadLogoFile(path)), QStringLiteral("https://l/new.png"));
        QVERIFY(hadFile);
        withData = false;
        try {
            await(f.profileApi.uploadLogoFile(path));
            QFAIL("no error");
        } catch (const TesmorException &e) {
            QCOMPARE(e.message(), QStringLiteral("Missing logo_url"));
        }
    }

    void logoIsCachedPerUrl()
    {
        Fixture f;
        const QString url = f.logoUrl("png");
        const auto first = await(f.store.getLogoBytes(url));
        QCOMPARE(first, std::optional<QByteArray>("PNG-png-1"));
        // The file name is built from the SHA-1 of the URL's UTF-8 bytes. Changing this scheme
        // would leave logos already cached under the old names unfound.
        const QString expectedPath = QDir(f.cache.path()).filePath(
            "company_logo_" + QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex() + ".bin");
        QCOMPARE(f.store.logoCachePath(url), expectedPath);
        QVERIFY(QFileInfo::exists(expectedPath));
        // From the cache: no request.
        QCOMPARE(await(f.store.getLogoBytes(url)), first);
        QCOMPARE(f.logoHits.load(), 1);
        // Forced: downloaded again and replaced.
        QCOMPARE(await(f.store.getLogoBytes(url, true)), std::optional<QByteArray>("PNG-png-2"));
        QFile cached(expectedPath);
        QVERIFY(cached.open(QIODevice::ReadOnly));
        // The forced download must also replace the file, or the next unforced call would return
        // the older picture.
        QCOMPARE(cached.readAll(), QByteArray("PNG-png-2"));
        // Neither the token nor the session cookie goes with a logo download.
        const RecordedRequest r = f.server.lastRequest();
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("Cookie"));
        QCOMPARE(r.header("User-Agent"), std::string("TesmorApp/1.0"));
        QCOMPARE(r.header("Accept"), std::string("image/*"));
    }

    // A logo stored as WebP (before uploads were converted) reaches every
    // document as a PNG, downloaded or already cached, and the cache keeps
    // the PNG: no offer or return PDF fails on it.
    void webpLogoIsConvertedWhenRead()
    {
        Fixture f;
        const QString url = f.logoUrl("webp");
        const std::optional<QByteArray> got = await(f.store.getLogoBytes(url));
        QVERIFY(got && pdf::isDocumentLogo(*got));
        const QImage back = pdf::decodeLogo(got);
        QCOMPARE(back.size(), webpPicture().size());
        // The picture was encoded without loss, so the colour must match exactly.
        QCOMPARE(back.pixelColor(9, 2), webpPicture().pixelColor(9, 2));
        QFile cached(f.store.logoCachePath(url));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), *got);
        cached.close();

        // Cached as WebP earlier: converted on reading, once.
        const QString other = f.logoUrl("older");
        // The file is put in place before the store is asked. The server would answer this name
        // with "PNG-older-" text, so a download could not pass as a converted picture.
        QFile old(f.store.logoCachePath(other));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(webpBytes());
        old.close();
        const std::optional<QByteArray> fromCache = await(f.store.getLogoBytes(other));
        QVERIFY(fromCache && pdf::isDocumentLogo(*fromCache));
        QCOMPARE(f.logoHits.load(), 1); // from the cache, not downloaded
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), *fromCache);
        // The documents' own reader takes the WebP bytes too.
        QCOMPARE(pdf::decodeLogo(webpBytes()).size(), webpPicture().size());
    }

    void logoUrlFromThePreference()
    {
        Fixture f;
        // Without an argument the URL comes from the preference; while that is unset the result is
        // nullopt.
        QCOMPARE(await(f.store.getLogoBytes()), std::nullopt);
        f.env.prefs->setString(CompanyProfileStore::kLogoUrlKey, f.logoUrl("pref"));
        QCOMPARE(await(f.store.getLogoBytes()), std::optional<QByteArray>("PNG-pref-1"));
        // A blank argument is not replaced by the preference.
        QCOMPARE(await(f.store.getLogoBytes(QStringLiteral("  "))), std::nullopt);
    }

    // A row without a colon names a logo of the test server, one with a colon is a whole URL. The
    // names work through the handler's branches, the URLs fail without reaching it.
    void failedLogoDownloads_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("404") << "missing";
        QTest::newRow("empty body") << "empty";
        QTest::newRow("over the size cap") << "huge";
        QTest::newRow("over the time limit") << "slow";
        QTest::newRow("not http") << "file:///etc/hostname";
        QTest::newRow("no host") << "http:///logo.png";
        QTest::newRow("unreachable") << "http://127.0.0.1:1/logo.png";
    }
    void failedLogoDownloads()
    {
        QFETCH(QString, url);
        Fixture f;
        // Tight limits keep the test short: 1000 bytes against the 3000 of "huge", and half a
        // second for "slow".
        f.store.setLogoLimits(1000, 500ms);
        const QString full = url.contains(QLatin1Char(':')) ? url : f.logoUrl(url.toLatin1().constData());
        QCOMPARE(await(f.store.getLogoBytes(full)), std::nullopt);
        QVERIFY(!QFileInfo::exists(f.store.logoCachePath(full)));
        // The whole folder must be empty, so a partly written file under another name would fail
        // the test too.
        QVERIFY(QDir(f.cache.path()).isEmpty());
    }

    void redirectIsFollowed()
    {
        Fixture f;
        // The handler counts "moved" as hit 1 and the target "png" as hit 2, which is the number
        // in the body.
        QCOMPARE(await(f.store.getLogoBytes(f.logoUrl("moved"))), std::optional<QByteArray>("PNG-png-2"));
    }
};

// Runs with a QCoreApplication and needs no display; QImage works without one.
QTEST_GUILESS_MAIN(TstCompanyProfile)
#include "tst_company_profile.moc"

/*
 * Pins down how version records are read from JSON, how they are written back, and how installers
 * are uploaded. The parsing and body tests call static functions directly. The network tests start
 * a TestServer, point a client from TestEnv at it and await the service's calls, so a request
 * passes through real HTTP before its result is compared. Handlers share local variables with the
 * test body, guarded by a mutex, which lets one test change the server's answer between calls.
 */
#include "core/api/api_exception.h"
#include "db/app_info_service.h"
#include "support/test_env.h"
#include "utils/text_utils.h"

#include <QTest>

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TstAppInfoService : public QObject
{
    Q_OBJECT
private slots:
    void record_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("id number") << R"({"id":12})" << "id" << "12";
        QTest::newRow("id text") << R"({"id":"12"})" << "id" << "12";
        // The whole text must be a number: "12a" gives no id rather than 12.
        QTest::newRow("id 12a") << R"({"id":"12a"})" << "id" << "<none>";
        QTest::newRow("id missing") << R"({})" << "id" << "<none>";
        QTest::newRow("version missing") << R"({})" << "version" << "";
        QTest::newRow("version number") << R"({"version":2})" << "version" << "2";
        QTest::newRow("notes null") << R"({"release_notes":null})" << "release_notes" << "<none>";
        QTest::newRow("notes kept as sent") << R"({"release_notes":" novo "})" << "release_notes" << " novo ";
        QTest::newRow("date and time with a blank") << R"({"release_date":"2026-03-01 14:30:00"})" << "release_date"
                                                    << "2026-03-01T14:30:00";
        // A date without a time becomes midnight of that day.
        QTest::newRow("date only") << R"({"release_date":"2026-03-01"})" << "release_date" << "2026-03-01T00:00:00";
        QTest::newRow("date is a word") << R"({"release_date":"uskoro"})" << "release_date" << "<none>";
        QTest::newRow("sha kept") << R"({"win_sha256":"AB12"})" << "win_sha256" << "AB12";
    }
    void record()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The parse result is dereferenced unchecked, so a new row must hold valid JSON.
        const AppVersion v = AppVersion::fromJson(*tesmor::json::parse(json));
        // Turns an absent value into a visible marker, so that absent and empty text can't pass
        // for each other.
        auto opt = [](const std::optional<QString> &s) { return s.value_or(QStringLiteral("<none>")); };
        QString got;
        if (field == u"id")
            got = v.id ? QString::number(*v.id) : QStringLiteral("<none>");
        else if (field == u"version")
            got = v.version;
        else if (field == u"release_notes")
            got = opt(v.releaseNotes);
        else if (field == u"win_sha256")
            got = opt(v.winSha256);
        else if (field == u"release_date")
            got = v.releaseDate ? v.releaseDate->toString(Qt::ISODate) : QStringLiteral("<none>");
        QCOMPARE(got, expected);
        if (v.releaseDate)
            QCOMPARE(v.releaseDate->timeSpec(), Qt::LocalTime);
    }

    void latestAndList()
    {
        TestServer server;
        TestEnv env;
        auto api = env.client(server.baseUrl());
        AppInfoService svc(*api);
        // The handlers read latest and list anew on each request, so assigning to them changes the
        // next answer.
        Json latest = Json{{"ok", true}, {"data", nullptr}};
        Json list = Json{{"ok", true}, {"data", Json::object()}};
        std::mutex m;
        server.get("/public/versions/latest.php", [&](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, latest);
        });
        server.get("/public/versions/list.php", [&](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, list);
        });
        // Null data means there is no version and is not an error; an object without rows likewise
        // gives an empty list.
        QVERIFY(!await(svc.fetchLatestVersion()));
        QVERIFY(await(svc.fetchAllVersions()).isEmpty());
        {
            // The lock must end with this block. If it were still held during the awaits below,
            // the handler could not take it and no answer would come.
            std::lock_guard l(m);
            latest["data"] = Json{{"id", 3}, {"version", "1.2.0+5"}, {"is_update", true}};
            list["data"] = Json{{"rows", {{{"version", "1.2.0"}}, {{"version", "1.1.0"}}}}};
        }
        QCOMPARE(await(svc.fetchLatestVersion())->version, QStringLiteral("1.2.0+5"));
        const auto all = await(svc.fetchAllVersions());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[1].version, QStringLiteral("1.1.0"));
        {
            std::lock_guard l(m);
            // An array is neither null nor a version object, so this time the call must throw
            // instead of returning nothing.
            latest["data"] = Json::array();
        }
        QVERIFY_THROWS_EXCEPTION(ApiException, await(svc.fetchLatestVersion()));
    }

    void writeBodies()
    {
        AppVersionFields f;
        f.version = QStringLiteral("1.3.0");
        f.link = QStringLiteral("https://x/setup.exe");
        f.winSha256 = QStringLiteral("ab");
        // Comparing the text also fixes the key order, and shows that unset fields are sent as
        // null rather than left out.
        QCOMPARE(tesmor::json::dumpText(AppInfoService::versionBody(f)),
                 QStringLiteral(R"({"version":"1.3.0","release_notes":null,"instructions":null,"link":"https://x/setup.exe",)"
                                R"("apk_link":null,"win_sha256":"ab","apk_sha256":null})"));
        QVERIFY(tesmor::json::dumpText(AppInfoService::versionBody(f, 9)).startsWith(QStringLiteral(R"({"id":9,"version")")));
    }

    void platform_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("Windows") << " Windows " << "win";
        QTest::newRow("exe") << "EXE" << "win";
        QTest::newRow("android") << "Android" << "apk";
        // A name without a mapping is still trimmed and lower-cased: " Linux " gives "linux".
        QTest::newRow("other") << " Linux " << "linux";
    }
    void platform()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(AppInfoService::_normalizeInstallerPlatform(in), out);
    }

    void uploadInstaller_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("query");
        QTest::newRow("with version") << " 1.3.0 " << "platform=win&version=1.3.0";
        QTest::newRow("blank version") << "  " << "platform=win";
    }
    void uploadInstaller()
    {
        QFETCH(QString, version);
        QFETCH(QString, query);
        TestServer server;
        TestEnv env;
        auto api = env.client(server.baseUrl());
        AppInfoService svc(*api);
        std::mutex m;
        std::string fields;
        server.post("/public/versions/upload_installer.php", [&](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            for (const auto &[name, part] : req.files)
                fields += name + "=" + (part.filename.empty() ? part.content : "<file>") + ";";
            TestServer::json(res, Json{{"ok", true}, {"data", {{"download_url", "http://s/i.exe"}, {"sha256", "cd"}}}});
        });
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("setup.exe")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("MZ");
        // Closing flushes the bytes to disk before the upload reads the file by its name.
        file.close();
        const Json data = await(svc.uploadInstaller(file.fileName(), QStringLiteral(" Windows "), version));
        QCOMPARE(data["sha256"].get<std::string>(), "cd");
        const std::string target = server.lastRequest().target;
        // If the target has no '?', find gives npos and npos + 1 wraps to 0, so the whole target
        // is compared and the check fails.
        QCOMPARE(QString::fromStdString(target.substr(target.find('?') + 1)), query);
        std::lock_guard l(m);
        QCOMPARE(QString::fromStdString(fields).contains(QStringLiteral("file=<file>")), true);
        // The version part must be there exactly when the version isn't blank: present for " 1.3.0
        // ", absent for two blanks.
        QCOMPARE(QString::fromStdString(fields).contains(QStringLiteral("version=")), !tesmor::isBlank(version));
    }
};

// Supplies main with a QCoreApplication and no GUI; the .moc include below is needed because the
// Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TstAppInfoService)
#include "tst_app_info_service.moc"

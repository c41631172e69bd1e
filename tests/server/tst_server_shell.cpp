// The stand-in server's shell endpoints through the real client services:
// audit log, users, versions with installers, company profile and logo.
#include "admin/utils/admin_rules.h"
#include "core/company/company_logo_loader.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "support/demo_server.h"
#include "support/test_env.h"
#include "utils/sha256.h"

#include <QTest>

// Drives the client's own services against one shared server and checks both the answers and what
// a later read returns. signedIn gives a client with a session and stores the user in the
// preferences, which the activity logger is handed too. State carries over between slots: users
// that are added are deleted again, while log entries, the version and the logo stay, so search
// texts must be unique and the order of the two logo tests matters.
class TstServerShell : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    QString base() const { return m_server.base(); }
    std::unique_ptr<ApiClient> signedIn(TestEnv &env, const char *user)
    {
        // This helper signs in to the shared server; a test with a server of its own has to log in
        // by itself.
        auto client = env.client(base(), QStringLiteral("srv-token"));
        const Json answer = await(client->postJson(QStringLiteral("/auth/login.php"),
                                                   Json{{"username", user}, {"password", "demo-pass"}}));
        const Json &u = answer["data"]["user"];
        // The client code expects these three keys after a login. ownAccountAndKeptPassword reads
        // user_id back from here.
        env.prefs->setInt(QStringLiteral("user_id"), u["id"].get<qint64>());
        env.prefs->setString(QStringLiteral("username"), QString::fromStdString(u["username"].get<std::string>()));
        env.prefs->setString(QStringLiteral("ime_prezime"), QString::fromStdString(u["ime_prezime"].get<std::string>()));
        return client;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // The file is closed, and its bytes written out, when `f` goes out of scope, so the caller
        // gets the path of a finished file. A later call with the same name overwrites it.
        QFile f(m_server.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void auditEventReachesTheLog()
    {
        TestEnv env;
        auto client = signedIn(env, "admin");
        UserActivityLogger logger(*client, *env.prefs);
        await(logger.export_(QStringLiteral("Naljepnice"), QStringLiteral("Ispis naljepnica test"), QStringLiteral("3 lista"),
                             QStringLiteral("naljepnice")));
        // After a successful send nothing may be left under the queue key in the preferences.
        QVERIFY(!env.prefs->contains(QLatin1String(UserActivityLogger::kQueueKey)));
        UserService users(*client);
        UserLogQuery q;
        q.q = QStringLiteral("Ispis naljepnica test");
        const UserLogPage page = await(users.fetchUserLogsPage(q));
        // Exactly one hit, so no other test may log an action that contains this phrase.
        QCOMPARE(page.total, qint64(1));
        QCOMPARE(page.rows[0].imePrezime, QStringLiteral("Ana Admin"));
        QCOMPARE(page.rows[0].documentType, QStringLiteral("naljepnice"));
        const Json stats = await(users.fetchDashboardStats());
        // At least three, for admin, manager and korisnik. An exact count would depend on the
        // users other tests add.
        QVERIFY(stats["users"].get<qint64>() >= 3);
    }

    // The log search finds what was typed: "%" and "_" are letters, not patterns.
    void logSearchTakesWildcardsLiterally()
    {
        TestEnv env;
        auto client = signedIn(env, "admin");
        UserActivityLogger logger(*client, *env.prefs);
        // The texts come in pairs. Read as an SQL LIKE pattern, "50%" would also match "Popust 500
        // zbroj" and "A_1" would also match "Šifra AB1 traži", giving a total of 2 instead of 1.
        for (const char *action : {"Popust 50% zbroj", "Popust 500 zbroj", "Šifra A_1 traži", "Šifra AB1 traži"})
            await(logger.create(QStringLiteral("Pretraga"), QString::fromUtf8(action), QString(), std::nullopt));
        UserService users(*client);
        for (const char *typed : {"50%", "A_1"}) {
            UserLogQuery byText;
            byText.q = QString::fromUtf8(typed);
            UserLogQuery byAction;
            byAction.action = byText.q;
            // The same text goes once through the general search and once through the action
            // filter, as each has to treat the signs literally.
            for (const UserLogQuery &q : {byText, byAction}) {
                const UserLogPage page = await(users.fetchUserLogsPage(q));
                QCOMPARE(page.total, qint64(1));
                QVERIFY2(page.rows[0].action.contains(byText.q), qPrintable(page.rows[0].action));
            }
        }
        UserLogQuery byUser;
        // As a pattern a lone "%" would match every user; as a letter it matches none.
        byUser.user = QStringLiteral("%");
        QCOMPARE(await(users.fetchUserLogsPage(byUser)).total, qint64(0));
    }

    void plainUserIsRefusedAdministration()
    {
        TestEnv env;
        auto client = signedIn(env, "korisnik");
        UserService users(*client);
        try {
            await(users.fetchUsers());
            // Reached only if the call did not throw. Without it a server that let the user in
            // would pass unnoticed.
            QFAIL("no error");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(403));
            // What the user reads is the server's sentence, not a status line.
            QCOMPARE(exceptionText(e), QStringLiteral("Nemate ovlasti: to smiju samo administrator i menadžer"));
        }
    }

    void usersRoundTrip()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        UserService users(*client);
        // The new user's id is not taken from this call but found by name in the list fetched
        // next.
        await(users.addUser(QStringLiteral("test_korisnik"), QStringLiteral("lozinka"), QStringLiteral("Test Korisnik"),
                            QStringLiteral("user")));
        auto list = await(users.fetchUsers());
        auto it = std::find_if(list.begin(), list.end(), [](const User &u) { return u.username == u"test_korisnik"; });
        QVERIFY(it != list.end());
        QVERIFY(it->createdAt.has_value());
        // The empty text is the password, which leaves the old one in place. The role changes from
        // user to manager in the same call.
        await(users.updateUser(it->id, QStringLiteral("test_korisnik"), QStringLiteral("Novo Ime"), QString(),
                               QStringLiteral("manager")));
        await(users.deleteUser(it->id));
        // Assigning the new list invalidates `it`, so its id must have been used before this
        // point.
        list = await(users.fetchUsers());
        QVERIFY(std::none_of(list.begin(), list.end(), [](const User &u) { return u.username == u"test_korisnik"; }));
    }

    // Nobody deletes their own account; an edit that leaves the password
    // empty keeps the old one, so the user still signs in with it.
    void ownAccountAndKeptPassword()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        UserService users(*client);
        const qint64 me = env.prefs->getInt(QStringLiteral("user_id")).value_or(0);
        try {
            // The refusal is 400 and not 403: a manager may delete users, just not this one.
            await(users.deleteUser(me));
            QFAIL("no error");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(400));
        }
        await(users.addUser(QStringLiteral("stara_lozinka"), QStringLiteral("prva-lozinka"), QStringLiteral("S L"),
                            QStringLiteral("user")));
        const auto list = await(users.fetchUsers());
        const auto it =
            std::find_if(list.begin(), list.end(), [](const User &u) { return u.username == u"stara_lozinka"; });
        QVERIFY(it != list.end());
        await(users.updateUser(it->id, QStringLiteral("stara_lozinka"), QStringLiteral("Novo Ime"), QString(),
                               QStringLiteral("user")));
        // A second environment makes this a fresh login that does not lean on the manager's
        // session. signedIn cannot be used, since it sends the demo password.
        TestEnv other;
        auto again = other.client(base(), QStringLiteral("srv-token"));
        const Json answer = await(again->postJson(QStringLiteral("/auth/login.php"),
                                                  Json{{"username", "stara_lozinka"}, {"password", "prva-lozinka"}}));
        // The new name proves that the edit was stored, and the login itself that the old password
        // still holds.
        QCOMPARE(answer["data"]["user"]["ime_prezime"], Json("Novo Ime"));
        await(users.deleteUser(it->id));
    }

    void installerUploadPublishesItsDigest()
    {
        TestEnv env;
        auto client = signedIn(env, "admin");
        AppInfoService versions(*client);
        const QByteArray bytes("MZ-installer-bytes");
        // The upload comes first because its answer supplies the download address and digest that
        // the version record needs; insertVersion then publishes them.
        const Json data = await(versions.uploadInstaller(writeFile(QStringLiteral("setup.exe"), bytes),
                                                         QStringLiteral("Windows"), QStringLiteral("9.9.9")));
        // The digest is worked out here from the same bytes, so a file altered on its way to the
        // server would show.
        QCOMPARE(QString::fromStdString(data["sha256"].get<std::string>()), sha256Hex(bytes));
        AppVersionFields f;
        f.version = QStringLiteral("9.9.9");
        f.link = QString::fromStdString(data["download_url"].get<std::string>());
        f.winSha256 = QString::fromStdString(data["sha256"].get<std::string>());
        await(versions.insertVersion(f));
        const auto latest = await(versions.fetchLatestVersion());
        // Checked before the result is dereferenced below.
        QVERIFY(latest);
        QCOMPARE(latest->version, QStringLiteral("9.9.9"));
        QCOMPARE(latest->winSha256, f.winSha256);
        // No release date was set in the fields above, yet the version comes back with one.
        QVERIFY(latest->releaseDate.has_value());
    }

    // An installer over the upload limit is refused with the limit named,
    // whether the upload route reads it (just over the limit) or the server
    // refuses it on its headers (far over): the answer reaches the client,
    // which shows the too-large text.
    void installerOverTheLimitNamesIt_data()
    {
        QTest::addColumn<int>("bytes");
        // 1 MB is 1,048,576 bytes, so this file of 1,048,586 is ten over; the next row's has
        // 5,242,880.
        QTest::newRow("within the request's room") << 1024 * 1024 + 10;
        QTest::newRow("far over, refused unread") << 5 * 1024 * 1024;
    }
    void installerOverTheLimitNamesIt()
    {
        QFETCH(int, bytes);
        // A server of its own, so the 1 MB limit does not touch the other tests.
        DemoServer small;
        QVERIFY(small.start({QStringLiteral("--max-upload-mb"), QStringLiteral("1")}));
        TestEnv env;
        auto client = env.client(small.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "admin"}, {"password", "demo-pass"}}));
        QFile f(small.filePath(QStringLiteral("big.exe")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        // Closing writes out what is still buffered; otherwise the upload might read a shorter
        // file.
        f.close();
        AppInfoService versions(*client);
        try {
            await(versions.uploadInstaller(f.fileName(), QStringLiteral("win"), QStringLiteral("1.0")));
            QFAIL("no error");
        } catch (const ApiException &e) {
            QVERIFY2(e.statusCode() == std::optional<int>(413), qPrintable(e.toString()));
            // A missing body becomes an empty text, which Json::parse rejects with an exception,
            // so the test fails then too.
            const Json body = Json::parse(e.body().value_or(QString()).toStdString());
            QCOMPARE(body["upload_error_code"], Json(1));
            QCOMPARE(body["php_upload_max_filesize"], Json("1M"));
            // The file's size is shown with a decimal comma, hence the replacement of the point in
            // the expected text.
            QCOMPARE(admin::_uploadInstallerErrorMessage(e, bytes, QStringLiteral("win")),
                     QStringLiteral("Datoteka je prevelika za slanje (%1): poslužitelj prima instalacijske datoteke "
                                    "do 1 MB.")
                         .arg(admin::_humanFileSize(bytes).replace(u'.', u',')));
        }
        // The server still serves the client afterwards.
        const Json latest = await(client->getJson(QStringLiteral("/versions/latest.php")));
        QCOMPARE(latest["ok"], Json(true));
        small.stop();
    }

    // A new database has the demo company's logo, served where its URL says.
    void seededLogo()
    {
        TestEnv env;
        // There is no login here: the profile and logo must be readable without one.
        auto client = env.client(base(), QStringLiteral("srv-token"));
        CompanyProfileApi api(*client);
        CompanyProfileStore store(api, *env.prefs);
        // An empty cache folder means the logo has to come from the server and not from an earlier
        // run.
        QTemporaryDir cache;
        store.setCacheFolder(cache.path());
        const QByteArray logo = await(loadCompanyLogo(store));
        // These eight bytes are the PNG signature. The size check after it expects a real picture,
        // so this test must run before logoUploadAndCache, which replaces the logo with one of 15
        // bytes.
        QVERIFY(logo.startsWith("\x89PNG\r\n\x1a\n"));
        QVERIFY(logo.size() > 1000);
    }

    void logoUploadAndCache()
    {
        TestEnv env;
        auto client = signedIn(env, "admin");
        CompanyProfileApi api(*client);
        CompanyProfileStore store(api, *env.prefs);
        QTemporaryDir cache;
        store.setCacheFolder(cache.path());
        // The name ends in .png but the content is no picture, so the refusal must come from
        // looking at the bytes.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api.uploadLogoFile(writeFile("bad.png", "not an image"))));
        // The signature has 8 bytes and "-logo-" has 6; the length of 15 takes in the literal's
        // closing null as well. The upload must therefore keep a zero byte and not stop at it.
        const QByteArray png("\x89PNG\r\n\x1a\n-logo-", 15);
        const QString url = await(api.uploadLogoFile(writeFile(QStringLiteral("logo.png"), png)));
        // Fetched after the upload, so that the profile names the new logo.
        const CompanyProfile profile = await(store.getOrFetchProfile(true));
        QCOMPARE(profile.name, QStringLiteral("Tesmor d.o.o."));
        QCOMPARE(profile.logoUrl, std::optional<QString>(url));
        // The bytes are read through the store, which must follow the new address and return the
        // file unchanged.
        QCOMPARE(await(store.getLogoBytes()), std::optional<QByteArray>(png));
    }
};

// Starts an event loop application without a GUI, which is all that the network calls and the test
// slots need.
QTEST_GUILESS_MAIN(TstServerShell)
#include "tst_server_shell.moc"

/*
 * Checks what happens before the first window opens: the settings are read from a .env file, the
 * local sign-in is looked up, and the API services are built on request. The configuration tests
 * write a file into a temporary directory and look at the result, the error text or the warning it
 * leads to. The registry tests follow the list of created services to see what each request builds
 * and in which order. The last test runs the real program as a separate process.
 */
#include "app/bootstrap.h"
#include "app/di.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/stock/stock_api.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
// The file is closed when the function returns, so its text is on disk before the caller reads the
// path. It is written without text mode, so "\r\n" in a row stays as given. The directory must
// outlive the path, since it deletes its contents when it is destroyed.
QString writeEnv(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral(".env"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void config_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("baseUrl"); // "!" + error text when start-up must stop
        QTest::addColumn<QString>("token");
        QTest::newRow("both") << QByteArray("TESMOR_API_BASE_URL=https://s.hr/public\nTESMOR_API_TOKEN=abc\n")
                              << "https://s.hr/public" << "abc";
        // A missing key and an empty one differ: without the line the default address is used,
        // while "TESMOR_API_BASE_URL=" in the next row gives an empty address.
        QTest::newRow("no base url: default") << QByteArray("TESMOR_API_TOKEN=abc") << defaultApiBaseUrl() << "abc";
        QTest::newRow("empty base url stays empty") << QByteArray("TESMOR_API_BASE_URL=\nTESMOR_API_TOKEN=abc") << ""
                                                    << "abc";
        // The "\r" of a Windows line end is dropped, but the closing slash of the address is kept.
        QTest::newRow("base url unchanged") << QByteArray("TESMOR_API_BASE_URL=https://s.hr/public/\r\nTESMOR_API_TOKEN=t\r\n")
                                            << "https://s.hr/public/" << "t";
        // The comment line is skipped, "export " is not part of the key, and the quotes go while
        // the blank inside them stays.
        QTest::newRow("comments, export and quotes")
            << QByteArray("# deployment\nexport TESMOR_API_TOKEN=\"q t\"\n") << defaultApiBaseUrl() << "q t";
        QTest::newRow("token missing") << QByteArray("TESMOR_API_BASE_URL=https://s.hr") << "!Nedostaje TESMOR_API_TOKEN u .env" << "";
        // Blanks count as no token, so this stops with the same message as a file without the key.
        QTest::newRow("token blanks only") << QByteArray("TESMOR_API_TOKEN=   \t") << "!Nedostaje TESMOR_API_TOKEN u .env" << "";
        // The file has two line ends but no setting. It is reported as empty, not as lacking a
        // token.
        QTest::newRow("empty file") << QByteArray("\n\n") << "!Datoteka .env je prazna" << "";
    }
    void config()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, baseUrl);
        QFETCH(QString, token);
        QTemporaryDir dir;
        const QString path = writeEnv(dir, file);
        try {
            const AppBootstrapConfig cfg = await(bootstrapConfig(path));
            // Reached only if nothing was thrown. A row marked with "!" must not get this far.
            QVERIFY2(!baseUrl.startsWith(u'!'), "start-up should have stopped");
            QCOMPARE(cfg.baseUrl, baseUrl);
            QCOMPARE(cfg.apiToken, token);
        } catch (const TesmorException &e) {
            // An exception in a row without the mark is a failure, and its text is shown.
            QVERIFY2(baseUrl.startsWith(u'!'), qPrintable(e.toString()));
            // mid(1) takes off the mark. Only the beginning is compared, so the message may go on
            // after the expected text.
            QVERIFY2(e.toString().startsWith(baseUrl.mid(1)), qPrintable(e.toString()));
        }
    }

    // The token file open to other local users is reported, without the token.
    void envOpenToOthersIsReported_data()
    {
        // Qt keeps file permissions in four hex digits: owner, current user, group, others. 0x6640
        // is thus mode 0640, with the 6 for reading and writing given twice. Reading by the group
        // or by others is enough for a report.
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("reported");
        QTest::newRow("0644") << 0x6644 << true;
        QTest::newRow("0640") << 0x6640 << true;
        QTest::newRow("0604") << 0x6604 << true;
        QTest::newRow("0600") << 0x6600 << false;
    }
    void envOpenToOthersIsReported()
    {
        QFETCH(int, permissions);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        const QString path = writeEnv(dir, "TESMOR_API_TOKEN=s3cr3t-token\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(permissions)));
        // A message handler is a plain function pointer, so the lambda can't capture a local list.
        // The static one outlives a row and has to be cleared for the next.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
            if (type == QtWarningMsg)
                warnings << m;
        });
        const AppBootstrapConfig cfg = bootstrapConfigSync(path);
        // Put back before the checks, because a failing check returns from the function at once
        // and would leave this handler in place.
        qInstallMessageHandler(previous);
        QCOMPARE(cfg.apiToken, QStringLiteral("s3cr3t-token")); // start-up goes on
        QCOMPARE(warnings.size(), reported ? 1 : 0);
        if (reported) {
            QVERIFY2(warnings[0].contains(path) && warnings[0].contains(QStringLiteral("readable by other users")),
                     qPrintable(warnings[0]));
            // Looks for the first part of the token alone, so a shortened token in the message
            // would be found too.
            QVERIFY(!warnings[0].contains(QStringLiteral("s3cr3t")));
        }
    }

    // The directory is empty. A missing file is an error of its own kind and does not lead to the
    // default settings.
    void missingFileStops()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(TesmorException, bootstrapConfigSync(dir.filePath(QStringLiteral(".env"))));
    }

    // Only the presence of user_id counts. A user name alone is not enough, while the id 0 and
    // even a text in place of a number are.
    void signedInMeansUserIdExists()
    {
        TestEnv env;
        QCOMPARE(await(_isLoggedInLocal(*env.prefs)), false);
        env.prefs->setString(QStringLiteral("username"), QStringLiteral("ana"));
        QCOMPARE(await(_isLoggedInLocal(*env.prefs)), false);
        env.prefs->setInt(QStringLiteral("user_id"), 0);
        QCOMPARE(await(_isLoggedInLocal(*env.prefs)), true);
        env.prefs->setString(QStringLiteral("user_id"), QStringLiteral("x"));
        QCOMPARE(await(_isLoggedInLocal(*env.prefs)), true);
    }

    void registryBuildsLazilyInOrder()
    {
        TestEnv env;
        QCOMPARE(buildProviders().size(), 11);
        QCOMPARE(buildProviders().first(), QStringLiteral("ApiClient"));
        QCOMPARE(buildProviders().last(), QStringLiteral("DocParseApi"));
        AppServices services(*env.prefs, nullptr, QStringLiteral("http://127.0.0.1:1/public"), QStringLiteral("t"));
        // Building the registry creates no service; the first request does.
        QVERIFY(services.createdServices().isEmpty());
        services.companyProfileStore();
        // Asking for the store builds what it rests on first, so the list runs from the client
        // through the API to the store.
        QCOMPARE(services.createdServices(),
                 (QStringList{"ApiClient", "CompanyProfileApi", "CompanyProfileStore"}));
        ApiClient *first = &services.apiClient();
        // Each of these adds one entry to the three already there, since the client exists; that
        // makes the 5 checked below.
        services.authService();
        services.docParseApi();
        QCOMPARE(&services.apiClient(), first); // one client for the whole program
        QCOMPARE(services.createdServices().size(), 5);
        QCOMPARE(services.apiClient().baseUrl(), QStringLiteral("http://127.0.0.1:1/public"));
    }

    void registryOwnsTheFeatureApis()
    {
        // The feature APIs come after the eleven, each built once, on its
        // first request, over the one client.
        TestEnv env;
        AppServices services(*env.prefs, nullptr, QStringLiteral("http://127.0.0.1:1/public"), QStringLiteral("t"));
        StockApi *stock = &services.stockApi();
        QCOMPARE(services.createdServices(), (QStringList{"ApiClient", "StockApi"}));
        QCOMPARE(&services.stockApi(), stock);
        // The address is compared, not the contents: the stock API must refer to the registry's
        // own client and not to a second one set up alike.
        QCOMPARE(&stock->api(), &services.apiClient());
        services.salesApi();
        services.wholesaleApi();
        services.primkeApi();
        services.dashboardApi();
        services.servisApi();
        services.ponudaApi();
        // The repeated request must not add another entry to the list below.
        services.ponudaApi();
        QCOMPARE(services.createdServices(),
                 (QStringList{"ApiClient", "StockApi", "SalesApi", "WholesaleApi", "PrimkeApi", "DashboardApi",
                              "ServisApi", "PonudaApi"}));
        // These names appear among the created services but not in buildProviders(), whose list
        // stays at the eleven.
        for (const char *feature : {"SalesApi", "WholesaleApi", "PrimkeApi", "StockApi", "DashboardApi", "ServisApi"})
            QVERIFY2(!buildProviders().contains(QString::fromLatin1(feature)), feature);
    }

    void executableStopsWithoutToken()
    {
        // The real program, copied beside a .env without a token: it must stop
        // with the message before any window, with a failing exit code.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("tesmor"));
        // QFile::copy takes the permissions along, so the copy can be run.
        QVERIFY(QFile::copy(QStringLiteral(TESMOR_BINARY_DIR "/tesmor"), exe));
        writeEnv(dir, "TESMOR_API_BASE_URL=http://127.0.0.1:1/public\n");
        QProcess p;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display. The two
        // XDG directories lead into the temporary one, so a user's own settings are neither read
        // nor changed.
        pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        pe.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        pe.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        p.setProcessEnvironment(pe);
        p.start(exe, {});
        // No limit of its own: an instrumented build on a busy machine takes
        // long to start, and ctest's limit ends a program that never stops.
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Nedostaje TESMOR_API_TOKEN u .env")));
    }
};

// No window is made in this process, so an application object without a GUI is enough. The program
// that needs one runs as a child with its own platform setting.
QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"

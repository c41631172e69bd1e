/*
 * Drives the update check from the version comparison through the banner and dialog to downloading
 * and starting an installer, using real widgets in a shown window. Fixture hands the code under
 * test an UpdateServices whose fetch is scripted and whose audit and quit calls are only recorded,
 * so a test sets latest or fetchFails, awaits a call and then looks at the widgets and the
 * records. Downloads go over HTTP to a TestServer on the local machine. The theme and the current
 * dialog are shared by the whole process, so tests that change them put them back.
 */
#include "app_version_check.h"

#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

namespace {

// Lowercase hex, the form in which the tests publish winSha256.
QString sha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// isVisibleTo(root) asks whether a label would show if root were shown, so hidden labels are left
// out even while root itself is not on screen.
QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

// Takes hidden buttons too and keeps the order of findChildren(), which versionDialog() compares
// exactly.
QStringList buttonLabels(const QWidget *root)
{
    QStringList out;
    for (const NeuPrimaryButton *b : root->findChildren<NeuPrimaryButton *>())
        out << b->params().label;
    return out;
}

QStringList snackTexts(const QWidget *window)
{
    QStringList out;
    for (const NeuSnackBar *s : window->findChildren<NeuSnackBar *>())
        out << s->message();
    return out;
}

// One test's window, environment and recorded effects. env is declared first and so destroyed
// last, after the window and the API clients.
struct Fixture
{
    TestEnv env;
    QWidget window;
    // One "action | details" string for each audit call.
    QStringList audits;
    int quits = 0;
    // Without a value, the scripted server has nothing published.
    std::optional<PublishedVersion> latest;
    bool fetchFails = false;
    // UpdateServices holds a bare pointer to its client, so the clients of all services() calls
    // are kept here until the fixture goes.
    std::vector<std::unique_ptr<ApiClient>> apis;

    Fixture()
    {
        window.resize(1000, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // neuCurrentDialog() is not tied to a window, so a dialog left open would show up in the next
    // test. Pending deleteLater() calls are carried out here, while window and env still exist.
    ~Fixture()
    {
        if (QPointer<NeuModalOverlay> o = neuCurrentDialog(); o && !o->isFinished())
            o->finish(NeuModalOverlay::None);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The callbacks capture this, so the result must not be used after the fixture is gone. An
    // empty folder means "updates" inside the environment's directory.
    UpdateServices services(const QString &baseUrl = QString(), const QString &folder = QString())
    {
        UpdateServices s;
        s.prefs = env.prefs.get();
        apis.push_back(env.client(baseUrl, QStringLiteral("tok")));
        s.api = apis.back().get();
        s.downloadFolder = folder.isEmpty() ? env.dir.filePath(QStringLiteral("updates")) : folder;
        s.runningVersion = QStringLiteral("1.0.0+1");
        // An exception thrown in the coroutine is kept in its task and comes out where the task is
        // awaited, as a failed request would.
        s.fetchLatest = [this]() -> QCoro::Task<std::optional<PublishedVersion>> {
            if (fetchFails)
                throw ApiException(QStringLiteral("server down"), 500);
            co_return latest;
        };
        s.audit = [this](const QString &a, const QString &d) { audits << a + QStringLiteral(" | ") + d; };
        // Counted instead of obeyed, so the test process goes on after a successful update.
        s.quit = [this] { ++quits; };
        return s;
    }
};

} // namespace

// Each test builds its own environment and window; between them they share only process-wide state
// such as the theme set in initTestCase().
class TstAppVersionCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
    }

    // Versions are compared with the fixture's 1.0.0+1. A higher build alone is newer (1.0.0+2),
    // but a high build can't lift a lower version (0.9.9+50).
    void manualCheck_data()
    {
        QTest::addColumn<QString>("published"); // "" = nothing published
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("answer"); // -1 none, 0 false, 1 true
        QTest::newRow("newer") << "1.0.1" << false << 1;
        QTest::newRow("newer build") << "1.0.0+2" << false << 1;
        QTest::newRow("same") << "1.0.0+1" << false << 0;
        QTest::newRow("older") << "0.9.9+50" << false << 0;
        QTest::newRow("nothing published") << "" << false << -1;
        // A newer version is set here on purpose: a failed fetch must give no answer, not "up to
        // date".
        QTest::newRow("server failure") << "2.0.0" << true << -1;
    }
    void manualCheck()
    {
        QFETCH(QString, published);
        QFETCH(bool, fails);
        QFETCH(int, answer);
        Fixture f;
        if (!published.isEmpty())
            f.latest = PublishedVersion{published, {}, {}, QStringLiteral("https://x.test/s"), QStringLiteral("ab")};
        f.fetchFails = fails;
        const std::optional<bool> got = await(checkVersionAndShow(&f.window, f.services()));
        // Folds the optional into the table's numbers: no value is -1, false 0, true 1.
        QCOMPARE(got.has_value() ? int(*got) : -1, answer);
        // The dialog may open only for a newer version. This relies on the previous row's fixture
        // having closed its own.
        QCOMPARE(neuCurrentDialog() != nullptr, answer == 1);
    }

    // What the version dialog shows for what was published.
    void versionDialog_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("buttons");
        // In the order the buttons must have in the dialog.
        const QStringList both{QStringLiteral("Ažuriraj"), QStringLiteral("U redu")};
        QTest::newRow("everything") << "Brži uvoz.\nIspravke." << "Zatvori sve prozore." << "https://x.test/s"
                                    << QStringList{"Što je novo", "Upute za ažuriranje", "Napomena"} << both;
        // Notes of white space alone count as none, so their heading must be missing as well.
        QTest::newRow("blank notes and instructions") << " \n " << "" << "https://x.test/s"
                                                      << QStringList{"Napomena"} << both;
        QTest::newRow("no link: no update button") << "Ispravke." << "" << "   "
                                                   << QStringList{"Što je novo", "Napomena"} << QStringList{"U redu"};
    }
    void versionDialog()
    {
        QFETCH(QString, notes);
        QFETCH(QString, instructions);
        QFETCH(QString, link);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, buttons);
        Fixture f;
        const PublishedVersion v{QStringLiteral("2.1.0+7"), notes, instructions, link, QStringLiteral("ab")};
        NeuModalOverlay *o = showVersionDialog(&f.window, v, QStringLiteral("1.0.0+1"), f.services());
        QVERIFY(o);
        const QStringList texts = labelTexts(o);
        QVERIFY(texts.contains(QStringLiteral("Dostupna je verzija 2.1.0+7")));
        // Goes through all three headings, so one that should be absent is checked as strictly as
        // one that should be present.
        for (const QString &s : {QStringLiteral("Što je novo"), QStringLiteral("Upute za ažuriranje"), QStringLiteral("Napomena")})
            QCOMPARE(texts.contains(s), sections.contains(s));
        QCOMPARE(buttonLabels(o), buttons);
        const QWidget *body = o->findChild<QWidget *>(QStringLiteral("versionDialogBody"));
        QVERIFY(body && body->maximumHeight() >= 240 && body->maximumHeight() <= 620);
        // Only the fullest row is pictured, once in each theme.
        if (QTest::currentDataTag() == QLatin1String("everything")) {
            QVERIFY(texts.contains(notes));
            for (const bool dark : {false, true}) {
                // A dialog takes the theme it opens in.
                if (QPointer<NeuModalOverlay> old = neuCurrentDialog(); old && !old->isFinished())
                    old->finish(NeuModalOverlay::None);
                TesmorMaterialTheme::install(dark);
                showVersionDialog(&f.window, v, QStringLiteral("1.0.0+1"), f.services());
                // Lets the event loop run until the new dialog is up and the view has settled; an
                // earlier grab could catch it half drawn.
                QTRY_VERIFY(neuCurrentDialog() && viewSettled(&f.window));
                saveTestImage(f.window.grab().toImage(), QStringLiteral("version_dialog_%1").arg(dark ? "dark" : "light"));
            }
            // Later tests expect the light theme, among them the picture update_progress_light.
            TesmorMaterialTheme::install(false);
        }
    }

    // The automatic check puts up the banner whose action opens the dialog;
    // a failure or an old version shows nothing.
    void automaticCheck()
    {
        // The two silent cases come first because all three share one window: the single banner
        // counted at the end also shows that they left none.
        Fixture f;
        f.latest = PublishedVersion{QStringLiteral("0.9.0"), {}, {}, QStringLiteral("https://x.test/s"), {}};
        await(checkAppVersion(&f.window, f.services()));
        QVERIFY(f.window.findChildren<NeuTopBannerOverlay *>().isEmpty());
        // The exception from fetchLatest has to be absorbed inside checkAppVersion().
        f.fetchFails = true;
        await(checkAppVersion(&f.window, f.services()));
        QVERIFY(f.window.findChildren<NeuTopBannerOverlay *>().isEmpty());

        f.fetchFails = false;
        f.latest = PublishedVersion{QStringLiteral("1.2.0"), QStringLiteral("Novo."), {}, QStringLiteral("https://x.test/s"), {}};
        await(checkAppVersion(&f.window, f.services()));
        const auto banners = f.window.findChildren<NeuTopBannerOverlay *>();
        QCOMPARE(banners.size(), 1);
        // The automatic check must not open the dialog by itself, only through the banner's
        // button.
        QVERIFY(!neuCurrentDialog());
        QTest::mouseClick(banners.first()->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(neuCurrentDialog());
        QVERIFY(labelTexts(neuCurrentDialog()).contains(QStringLiteral("Dostupna je verzija 1.2.0")));
    }

    // The update as the user sees it, against a real server.
    void updateFlow_data()
    {
        QTest::addColumn<QString>("digest"); // "match", "wrong", ""
        QTest::addColumn<QString>("link");   // "" = the server's installer
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("quits");
        QTest::addColumn<bool>("runs");
        QTest::newRow("matching digest") << "match" << "" << "" << 1 << true;
        QTest::newRow("wrong digest") << "wrong" << "" << "Download nije validan (SHA256 mismatch)." << 0 << false;
        QTest::newRow("missing digest") << "" << "" << "Nema SHA256 za provjeru (Windows). Ažuriranje je blokirano." << 0 << false;
        // The link is a blank because an empty one stands for the server's installer in this
        // table.
        QTest::newRow("no link") << "match" << " " << "Nema dostupnog linka za ažuriranje." << 0 << false;
        // The digest would match, so the HTTP error is the only reason to fail.
        QTest::newRow("missing file") << "match" << "missing" << "Ne mogu preuzeti ažuriranje: HTTP 404" << 0 << false;
    }
    void updateFlow()
    {
        QFETCH(QString, digest);
        QFETCH(QString, link);
        QFETCH(QString, snack);
        QFETCH(int, quits);
        QFETCH(bool, runs);
        TestServer server; // outlives the client's kept-alive connection
        Fixture f;
        // The installer is a shell script that writes its arguments to this file. The redirection
        // creates the file even without arguments, so its existence proves that the script ran.
        const QString marker = f.env.dir.filePath(QStringLiteral("ran.txt"));
        const QByteArray script = "#!/bin/sh\necho \"$@\" > '" + marker.toUtf8() + "'\n";
        server.get("/files/setup", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content(script.toStdString(), "application/octet-stream");
        });
        PublishedVersion v;
        v.version = QStringLiteral("1.1.0");
        // No handler is registered for /files/nema, so the server answers 404. Any other text,
        // such as the blank link, is passed on unchanged.
        v.link = link.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/files/setup").arg(server.port())
            : link == QLatin1String("missing") ? QStringLiteral("http://127.0.0.1:%1/files/nema").arg(server.port())
                                               : link;
        // An empty digest matches neither branch and leaves winSha256 empty.
        if (digest == QLatin1String("match"))
            v.winSha256 = sha256(script);
        else if (digest == QLatin1String("wrong"))
            v.winSha256 = sha256("drugo");

        await(_startUpdateFlow(&f.window, v, f.services(server.baseUrl())));
        QCOMPARE(f.quits, quits);
        // The script may still be running when the flow returns, so its file gets up to five
        // seconds to appear.
        if (runs)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 5000);
        else
            QVERIFY(!QFileInfo::exists(marker));
        // The whole list is compared: exactly one message after a failure, none after a success.
        QCOMPARE(snackTexts(&f.window), snack.isEmpty() ? QStringList() : QStringList{snack});
        if (quits == 0) {
            // The progress dialog is gone after a failure.
            QTRY_VERIFY(f.window.findChildren<QProgressBar *>().isEmpty() || !neuCurrentDialog());
        }
        if (link == QLatin1String("missing"))
            QCOMPARE(f.audits.last(), QStringLiteral("Update neuspješan | Verzija: 1.1.0, Greška: HTTP 404"));
    }

    void progressDialogLooks()
    {
        TestServer server; // outlives the client's kept-alive connection
        Fixture f;
        // An answer that never comes keeps the dialog up for the picture.
        const Latch never = server.latch();
        server.get("/files/slow", [never](const httplib::Request &, httplib::Response &res) {
            never.wait();
            res.set_content("x", "application/octet-stream");
        });
        PublishedVersion v{QStringLiteral("1.1.0"), {}, {}, QStringLiteral("http://127.0.0.1:%1/files/slow").arg(server.port()), sha256("x")};
        // Not awaited yet, so the test can look at the dialog while the download hangs. The task
        // is kept and finished below, before v, the fixture and the server are destroyed.
        auto task = _startUpdateFlow(&f.window, v, f.services(server.baseUrl()));
        QTRY_VERIFY(!f.window.findChildren<QProgressBar *>().isEmpty());
        const QStringList texts = labelTexts(&f.window);
        QVERIFY(texts.contains(QStringLiteral("Preuzimam ažuriranje…")));
        QVERIFY(!texts.contains(QStringLiteral("0%"))); // no size yet: no percentage
        QTRY_VERIFY(viewSettled(&f.window));
        saveTestImage(f.window.grab().toImage(), QStringLiteral("update_progress_light"));
        // The pending request has to end first; otherwise waitFor() would wait for an answer that
        // never comes.
        server.stop();
        QCoro::waitFor(std::move(task));
    }

    // The services wired from the registry reach the registry's server.
    void registryServices()
    {
        // Does without Fixture, since its scripted services would replace the very wiring tested
        // here: UpdateServices::of() must fetch from the registry's base URL and read the version
        // out of the JSON.
        TestEnv env;
        TestServer server;
        server.get("/public/versions/latest.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"version", "9.0.0+3"}, {"release_notes", "Novo."}, {"link", "https://x.test/s"},
                                                 {"win_sha256", "ab"}}}});
        });
        AppServices registry(*env.prefs, nullptr, server.baseUrl(), QStringLiteral("tok"));
        QWidget window;
        window.resize(900, 700);
        window.show();
        const std::optional<bool> r = await(checkVersionAndShow(&window, UpdateServices::of(registry)));
        QCOMPARE(r, std::optional<bool>(true));
        QVERIFY(neuCurrentDialog());
        QVERIFY(labelTexts(neuCurrentDialog()).contains(QStringLiteral("Dostupna je verzija 9.0.0+3")));
        // No fixture cleans up here, and an open dialog would reach the next test through
        // neuCurrentDialog().
        neuCurrentDialog()->finish(NeuModalOverlay::None);
    }

    // The stored version has no build number, yet it must be accepted for the running 1.0.0+1; the
    // message and the audit then give the full running version.
    void postInstallOnce()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("pending_update_version_v1"), QStringLiteral("1.0.0"));
        await(checkPostInstallSuccess(&f.window, f.services()));
        QCOMPARE(snackTexts(&f.window), QStringList{QStringLiteral("Ažuriranje uspješno! (v1.0.0+1)")});
        QCOMPARE(f.audits, QStringList{QStringLiteral("Update uspješan | Verzija: 1.0.0+1")});
        // Clears the first message, so any text found after the second call would be new. That
        // call must stay silent, which means the first one has used up the pending version.
        qDeleteAll(f.window.findChildren<NeuSnackBar *>());
        await(checkPostInstallSuccess(&f.window, f.services()));
        QVERIFY(snackTexts(&f.window).isEmpty());
        QCOMPARE(f.audits.size(), 1);
    }
};

QTEST_MAIN(TstAppVersionCheck)
#include "tst_app_version_check.moc"

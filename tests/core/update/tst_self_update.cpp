/*
 * Checks the self-update from comparing version numbers to the message shown after a successful
 * install. The small text functions run on tables of input, while the update itself runs against a
 * local HTTP server: prepare() decides whether there is something to fetch, and its result goes
 * into run(), which downloads, compares the SHA-256 digest and starts the installer. In most cases
 * a counting launcher takes the place of a real process start. The pending version that run()
 * stores in the preferences is what postInstallConfirmation() later compares with the running
 * version.
 */
#include "core/update/self_update.h"
#include "core/update/version_text.h"

#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

namespace {

// One progress report from run(). The percentage is empty while the size of the download is
// unknown, which is not the same as 0.
struct Event
{
    QString status;
    std::optional<int> percent;
};

// Gives the digest as lower-case hex, the form in which the updater reports the one it computed.
QString sha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// A harmless stand-in for an installer: records its arguments in `marker`.
QByteArray installerScript(const QString &marker)
{
    // printf repeats its format for each argument, so the marker gets one argument per line and
    // can be split at line breaks later.
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.toUtf8() + "'\n";
}

} // namespace

class TstSelfUpdate : public QObject
{
    Q_OBJECT
private slots:
    void newerVersion_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // Pieces are compared as numbers: 10 is above 9, while as text "1.4.10" would sort before
        // "1.4.9".
        QTest::newRow("10 after 9 (not text order)") << "1.4.10" << "1.4.9" << true;
        QTest::newRow("missing piece counts as 0") << "1.4" << "1.4.0" << false;
        // The build decides only between equal bases. Here 2 against 1 in the first piece settles
        // it, and the 99 is not looked at.
        QTest::newRow("v prefix, build ignored across bases") << "v2.0.0" << "1.9.9+99" << true;
        QTest::newRow("higher build") << "1.4.2+38" << "1.4.2+37" << true;
        QTest::newRow("lower build") << "1.4.2+36" << "1.4.2+37" << false;
        // A missing build ranks as 0: it is below 37 here, and in the next row build 1 is above
        // it.
        QTest::newRow("no build against build") << "1.4.2" << "1.4.2+37" << false;
        QTest::newRow("build against no build") << "1.4.2+1" << "1.4.2" << true;
        QTest::newRow("fourth piece ignored") << "1.4.2.9" << "1.4.2" << false;
        // The x becomes 0, so this compares 1.0.0 with 1.0.0, and equal is not newer.
        QTest::newRow("letters count as 0") << "1.x.0" << "1.0.0" << false;
        QTest::newRow("older major") << "1.9.9" << "2.0.0" << false;
        QTest::newRow("same") << "1.0.0+1" << "1.0.0+1" << false;
        QTest::newRow("blanks around") << "  1.0.1 + 2 " << "1.0.1+1" << true;
        QTest::newRow("capital V") << "V1.2.0" << "v1.1.9" << true;
        QTest::newRow("bad build counts as 0") << "1.0.0+abc" << "1.0.0" << false;
        // An empty version ranks like 0.0.0: not newer than 1.0.0, but older than 0.0.1 in the
        // next row.
        QTest::newRow("empty against version") << "" << "1.0.0" << false;
        QTest::newRow("version against empty") << "0.0.1" << "" << true;
    }
    void newerVersion()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }

    void sameVersion_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // A build missing on either side matches whatever build the other has; two builds that are
        // both given must be equal.
        QTest::newRow("pending without build") << "1.4.2" << "1.4.2+37" << true;
        QTest::newRow("different builds") << "1.4.2+37" << "1.4.2+38" << false;
        QTest::newRow("v prefix, running without build") << "v1.4.2+37" << "1.4.2" << true;
        QTest::newRow("equal builds") << "1.4.2+37" << "1.4.2+37" << true;
        QTest::newRow("different base") << "1.4.3" << "1.4.2" << false;
        // This differs from isNewerVersion(), which fills the missing piece with 0. "1.4" and
        // "1.4.0" are therefore neither newer nor the same.
        QTest::newRow("base compared as text") << "1.4" << "1.4.0" << false;
    }
    void sameVersion()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(_isSameVersion(a, b), same);
    }

    void runningVersion()
    {
        // Both parts are trimmed before they are joined. A blank build leaves out the plus sign as
        // well, so the result does not end in "+".
        QCOMPARE(_fullPackageVersion(QStringLiteral(" 1.2.3 "), QStringLiteral(" 45 ")), QStringLiteral("1.2.3+45"));
        QCOMPARE(_fullPackageVersion(QStringLiteral("1.2.3"), QStringLiteral("  ")), QStringLiteral("1.2.3"));
        QVERIFY(_isSameVersion(runningAppVersion(), runningAppVersion()));
        // Ties the two ways of getting the running version together: cutting the build off the
        // full one must give the short one.
        QCOMPARE(_baseVersion(runningAppVersion()), runningAppVersionWithoutBuild());
    }

    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        const QString api = QStringLiteral("https://api.trgovina.test/public");
        // Only scheme, host and port have to match the API address. Its path "/public" does not
        // matter, as this link lies under "/files".
        QTest::newRow("own server gets the token") << "https://api.trgovina.test/files/setup.exe" << "t0k"
                                                  << "https://api.trgovina.test/files/setup.exe?token=t0k";
        // A token already in the link wins over the client's own and is not added a second time.
        QTest::newRow("existing token kept") << "https://api.trgovina.test/f?token=own&x=1" << "t0k"
                                             << "https://api.trgovina.test/f?token=own&x=1";
        QTest::newRow("other host gets none") << "https://cdn.example.test/setup.exe" << "t0k"
                                              << "https://cdn.example.test/setup.exe";
        // The port is part of the comparison, so another service on the same machine does not
        // receive the token. The http row below does the same for the scheme, where the token
        // would travel unencrypted.
        QTest::newRow("same host, other port gets none") << "https://api.trgovina.test:8443/setup.exe" << "t0k"
                                                         << "https://api.trgovina.test:8443/setup.exe";
        QTest::newRow("same host over http gets none") << "http://api.trgovina.test/setup.exe" << "t0k"
                                                       << "http://api.trgovina.test/setup.exe";
        // The token is trimmed and then percent-encoded. A raw ampersand would end the parameter
        // after "a+b", and a raw plus is read as a blank by many servers.
        QTest::newRow("token with plus and ampersand encoded") << "https://api.trgovina.test/f" << " a+b&c "
                                                               << "https://api.trgovina.test/f?token=a%2Bb%26c";
        QTest::newRow("blank token adds nothing") << "https://api.trgovina.test/f" << "  "
                                                  << "https://api.trgovina.test/f";
        // Only the value of dl changes; rlkey stays as it was and in its place.
        QTest::newRow("share link dl=0 becomes dl=1") << "https://www.dijeli.test/s/abc/setup.exe?rlkey=q&dl=0" << ""
                                                      << "https://www.dijeli.test/s/abc/setup.exe?rlkey=q&dl=1";
        // The rule for "dijeli.test" covers its subdomains too, here "dl" and above "www". The
        // token is given but not added, because this is not the API server.
        QTest::newRow("share link without dl") << "https://dl.dijeli.test/s/abc" << "t0k"
                                               << "https://dl.dijeli.test/s/abc?dl=1";
        QTest::newRow("short link host") << "https://kr.test/x" << "" << "https://kr.test/x?dl=1";
        QTest::newRow("blank") << "   " << "t0k" << "";
        // Text that has no scheme and host comes back unchanged, so it is up to later steps to
        // refuse it.
        QTest::newRow("not a URL kept") << "setup.exe" << "t0k" << "setup.exe";
        Q_UNUSED(api);
    }
    void normalizeUrl()
    {
        QFETCH(QString, link);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        const FileShareRules rules{QStringLiteral("dijeli.test"), QStringLiteral("kr.test")};
        QCOMPARE(_normalizeDownloadUrl(link, token, QStringLiteral("https://api.trgovina.test/public"), rules), expected);
    }

    void withoutToken()
    {
        // The token is taken out from between two other parameters, with its encoded value, and
        // the rest keeps its order.
        QCOMPARE(urlWithoutToken(QStringLiteral("https://a.test/f?x=1&token=s%2Bk&y=2")), QStringLiteral("https://a.test/f?x=1&y=2"));
        // When the token was the only parameter, the question mark goes too.
        QCOMPARE(urlWithoutToken(QStringLiteral("https://a.test/f?token=s")), QStringLiteral("https://a.test/f"));
    }

    void installerFileName_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "1.4.2+37" << "tesmor_update_1.4.2+37.exe";
        // Slashes become underscores, a double dot shrinks to one and leading dots go, so
        // "../../.config" ends as "_._.config" and can no longer name a parent folder.
        QTest::newRow("climbs out") << "../../.config/autostart/x" << "tesmor_update__._.config_autostart_x.exe";
        QTest::newRow("absolute path") << "/usr/bin/sh" << "tesmor_update__usr_bin_sh.exe";
        QTest::newRow("backslashes and blanks") << "..\\1 .0" << "tesmor_update__1_.0.exe";
        // Dots and dashes are stripped from the front until another character comes, which leaves
        // just "1".
        QTest::newRow("leading dash and dot") << "-.-1" << "tesmor_update_1.exe";
        // A blank version still gets a usable name through a fixed word.
        QTest::newRow("empty") << "  " << "tesmor_update_nepoznata.exe";
        QTest::newRow("control characters") << "1\n2\t2" << "tesmor_update_1_2_2.exe";
    }
    void installerFileName()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = SelfUpdater::installerPath(dir.path(), version);
        QCOMPARE(QFileInfo(path).fileName(), name);
        // Whatever the version text holds, the file must lie directly in the given folder. The
        // name check above would not notice a changed folder.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }

    // The whole update against a real server: which file runs, with which
    // switches, and what blocks it.
    void updateFlow_data()
    {
        // The words are resolved in updateFlow(), because the real digest depends on a script that
        // contains the temporary path and so differs from run to run.
        QTest::addColumn<QString>("digest"); // "match", "MATCH", "wrong", "" (missing), "blank"
        // Stored as int, so that the data column and the comparison need nothing beyond a built-in
        // type.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("matching digest") << "match" << int(SelfUpdater::Outcome::InstallerStarted) << true << true;
        QTest::newRow("matching digest in capitals") << "MATCH" << int(SelfUpdater::Outcome::InstallerStarted) << true << true;
        QTest::newRow("wrong digest") << "wrong" << int(SelfUpdater::Outcome::DigestMismatch) << false << true;
        // Without a digest the file could not be checked afterwards, so nothing is even requested
        // from the server.
        QTest::newRow("missing digest") << "" << int(SelfUpdater::Outcome::NoDigest) << false << false;
        QTest::newRow("blank digest") << "blank" << int(SelfUpdater::Outcome::NoDigest) << false << false;
    }
    void updateFlow()
    {
        QFETCH(QString, digest);
        QFETCH(int, outcome);
        QFETCH(bool, runs);
        QFETCH(bool, downloads);
        TestEnv env;
        TestServer server;
        QTemporaryDir work;
        const QString marker = work.filePath(QStringLiteral("ran.txt"));
        const QByteArray script = installerScript(marker);
        server.get("/files/setup", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content(script.toStdString(), "application/octet-stream");
        });

        UpdateSource src;
        src.version = QStringLiteral("2.0.0+5");
        // The blanks around the link are deliberate: the request must still work, and the audit
        // line further down shows the link without them.
        src.link = QStringLiteral(" http://127.0.0.1:%1/files/setup ").arg(server.port());
        if (digest == QLatin1String("match"))
            src.winSha256 = sha256(script);
        else if (digest == QLatin1String("MATCH"))
            src.winSha256 = QStringLiteral("  ") + sha256(script).toUpper();
        else if (digest == QLatin1String("wrong"))
            src.winSha256 = sha256("something else");
        else if (digest == QLatin1String("blank"))
            src.winSha256 = QStringLiteral("   ");

        // This folder does not exist yet; the updater has to create it before it can store the
        // download.
        const QString folder = work.filePath(QStringLiteral("private"));
        const auto api = env.client(server.baseUrl(), QStringLiteral("s3cret"));
        SelfUpdater updater(*env.prefs, *api, folder);
        int launches = 0;
        // Where the installer should run, no launcher is set and the script is really started. The
        // comma expression counts the call and then reports a successful start.
        if (!runs) // a launch would be counted here: the decision is made inside run()
            updater.setLauncher([&](const QString &, const QStringList &) { return ++launches, true; });
        QStringList audits;
        std::vector<Event> events;
        const SelfUpdater::Result prepared = await(updater.prepare(src));
        // run() is called even when prepare() has already said no. It must then hand back that
        // outcome without a request, an audit entry or a launch.
        const SelfUpdater::Result res = await(updater.run(
            src, prepared, [&](const QString &s, std::optional<int> p) { events.push_back({s, p}); },
            [&](const QString &a, const QString &d) { audits << a + QStringLiteral(" | ") + d; }));

        QCOMPARE(int(res.outcome), outcome);
        // Exactly one request per download, so prepare() itself does not contact the server.
        QCOMPARE(server.requestCount(), size_t(downloads ? 1 : 0));
        if (runs) {
            // Reads the marker anew on each call. The script runs as a process of its own, so the
            // file may be missing or still empty when run() has finished.
            const auto ranWith = [&] {
                QFile m(marker);
                return m.open(QIODevice::ReadOnly) ? QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                   : QStringList();
            };
            // Polls for up to five seconds until the recorded arguments equal the expected list,
            // in number and order.
            QTRY_COMPARE_WITH_TIMEOUT(ranWith(), SelfUpdater::installerArguments(), 5000);
            QCOMPARE(res.filePath, QDir(folder).filePath(QStringLiteral("tesmor_update_2.0.0+5.exe")));
            QCOMPARE(events.back().status, QStringLiteral("Pokrećem instalaciju…"));
            // The three entries are the start, the finished download and the launch, in that
            // order.
            QCOMPARE(audits.size(), 3);
            QVERIFY(audits[1].startsWith(QStringLiteral("Download uspješan | Verzija: 2.0.0+5, File: ")));
            QCOMPARE(audits[2], QStringLiteral("Pokretanje instalacije | Verzija: 2.0.0+5"));
        } else {
            QCOMPARE(launches, 0);
            QVERIFY(!QFileInfo::exists(marker));
        }
        if (downloads) {
            // The link is on the API server: the token rides along in the
            // request but never in what is logged.
            QCOMPARE(server.lastRequest().params.find("token")->second, std::string("s3cret"));
            QCOMPARE(audits.first(), QStringLiteral("Start update | Verzija: 2.0.0+5, URL: http://127.0.0.1:%1/files/setup").arg(server.port()));
            // The pending version is noted even when the digest turns out wrong. That does no harm
            // to the later message, which appears only once this very version is running.
            QCOMPARE(env.prefs->getString(QStringLiteral("pending_update_version_v1")), QStringLiteral("2.0.0+5"));
            QCOMPARE(events.front().status, QStringLiteral("Preuzimam ažuriranje…"));
            // Searched for anywhere in the list, because reports about the check and the launch
            // follow it.
            QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const Event &e) {
                return e.status == QStringLiteral("Preuzimanje završeno.") && e.percent == 100;
            }));
            // The result carries the computed digest in both the matching and the wrong case, so a
            // caller can show it.
            QCOMPARE(res.computed, sha256(script));
        } else {
            // A refusal in prepare() leaves no trace: no log entry and no pending version that a
            // later start could take for an update.
            QVERIFY(audits.isEmpty());
            QVERIFY(!env.prefs->contains(QStringLiteral("pending_update_version_v1")));
        }
        if (outcome == int(SelfUpdater::Outcome::DigestMismatch)) {
            QVERIFY(QFileInfo::exists(res.filePath)); // kept, never started
            // The entry names the expected digest first and the computed one second.
            QCOMPARE(audits.last(), QStringLiteral("SHA mismatch | Verzija: 2.0.0+5, očekivano: %1, dobiveno: %2")
                                        .arg(sha256("something else"), sha256(script)));
            QCOMPARE(events.back().status, QStringLiteral("Provjera integriteta nije uspjela."));
        }
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // %1: the server's port
        // No handler is registered for this path, so the 404 is the server's own answer.
        QTest::newRow("not found") << "/files/missing" << "HTTP 404";
        QTest::newRow("server error") << "/files/broken" << "HTTP 500";
        // The link carries the token (it is on the API server): the text does not.
        QTest::newRow("no data within the limit")
            << "/files/silent" << "Poslužitelj nije odgovorio na vrijeme (1 s). Provjerite mrežu pa pokušajte ponovno.";
    }
    void downloadFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        TestEnv env;
        TestServer server;
        server.get("/files/broken", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        // The handler waits on this latch, so the client sees an open connection on which no byte
        // arrives. It is captured by value because the handler runs on a server thread.
        const Latch never = server.latch();
        server.get("/files/silent", [never](const httplib::Request &, httplib::Response &res) {
            never.wait(); // until the server stops
            res.set_content("late", "application/octet-stream");
        });
        QTemporaryDir work;
        int launched = 0;
        const auto api = env.client(server.baseUrl(), QStringLiteral("s3cret"));
        SelfUpdater updater(*env.prefs, *api, work.path());
        // Short only where the limit is what fails: a loaded machine may take
        // longer than that to answer the others.
        if (path == QLatin1String("/files/silent"))
            updater.setTransferTimeout(std::chrono::milliseconds(300));
        updater.setLauncher([&](const QString &, const QStringList &) { return ++launched, true; });
        // The digest only has to be present, so that prepare() lets the download begin; with these
        // failures it is not compared.
        UpdateSource src{QStringLiteral("3.0.0"), QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path),
                         sha256("x")};
        // Both callbacks are left empty, so run() has to work without anyone listening to progress
        // or audit entries.
        const auto res = await(updater.run(src, await(updater.prepare(src)), {}, {}));
        QCOMPARE(int(res.outcome), int(SelfUpdater::Outcome::Failed));
        // For the silent server the limit is 300 ms but the text says 1 s, so short limits are not
        // shown as 0 s. arg() is applied only where a placeholder exists, as Qt warns otherwise.
        QCOMPARE(res.error, error.contains(QLatin1String("%1")) ? error.arg(server.port()) : error);
        // The url in the result still contains the token. Whoever logs or shows it has to pass it
        // through urlWithoutToken() first.
        QVERIFY(res.url.contains(QLatin1String("token=s3cret")));
        QCOMPARE(launched, 0);
        // A failed download leaves nothing under the installer's name, unlike a digest mismatch,
        // where the complete file is kept.
        QVERIFY(!QFileInfo::exists(SelfUpdater::installerPath(work.path(), QStringLiteral("3.0.0"))));
    }

    // A link to another host gets no token; plain http to a remote host is refused.
    void linkSafety()
    {
        TestEnv env;
        TestServer server;
        server.get("/files/setup", [](const httplib::Request &, httplib::Response &res) { res.set_content("bin", "application/octet-stream"); });
        QTemporaryDir work;
        int launched = 0;
        const auto api = env.client(server.baseUrl(), QStringLiteral("s3cret"));
        SelfUpdater updater(*env.prefs, *api, work.path());
        updater.setLauncher([&](const QString &, const QStringList &) { return ++launched, true; });

        UpdateSource other{QStringLiteral("3.0.0"), QStringLiteral("http://localhost:%1/files/setup").arg(server.port()), sha256("bin")};
        auto res = await(updater.run(other, await(updater.prepare(other)), {}, {}));
        QCOMPARE(int(res.outcome), int(SelfUpdater::Outcome::InstallerStarted));
        QCOMPARE(server.requestCount(), size_t(1));
        QVERIFY(server.lastRequest().params.count("token") == 0);
        // The client was given a token, so its absence has to be checked in the header as well as
        // in the query.
        QVERIFY(!server.lastRequest().hasHeader("Authorization"));
        QCOMPARE(launched, 1);

        UpdateSource remote{QStringLiteral("3.0.1"), QStringLiteral("http://updates.trgovina.test/setup"), sha256("bin")};
        res = await(updater.run(remote, await(updater.prepare(remote)), {}, {}));
        QCOMPARE(int(res.outcome), int(SelfUpdater::Outcome::Failed));
        QVERIFY2(res.error.contains(QStringLiteral("Nesiguran URL (http)")), qPrintable(res.error));
        // Still 1 from the first update: the refused link did not lead to a second launch.
        QCOMPARE(launched, 1);

        // The digest is fine here, so the blank link alone must make prepare() stop.
        UpdateSource noLink{QStringLiteral("3.0.2"), QStringLiteral("  "), sha256("bin")};
        QCOMPARE(int(await(updater.prepare(noLink)).outcome), int(SelfUpdater::Outcome::NoLink));
    }

    // Without a size the progress has no percentage (indeterminate bar).
    void progressWithoutSize()
    {
        TestEnv env;
        TestServer server;
        const std::string body(200000, 'z');
        server.get("/files/setup", [&](const httplib::Request &, httplib::Response &res) {
            // A chunked answer has no Content-Length, so the client can't work out a percentage.
            // The provider sends 200000 bytes as four pieces of 50000 and ends the body on the
            // fifth call.
            res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink &sink) {
                if (offset < body.size())
                    sink.write(body.data() + offset, std::min<size_t>(50000, body.size() - offset));
                else
                    sink.done();
                // Returning true tells the server to go on; false would break off the answer.
                return true;
            });
        });
        // Here the whole body is set at once, so the server sends its length along.
        server.get("/files/sized", [&](const httplib::Request &, httplib::Response &res) { res.set_content(body, "application/octet-stream"); });
        QTemporaryDir work;
        const auto api = env.client(server.baseUrl(), QString());
        SelfUpdater updater(*env.prefs, *api, work.path());
        updater.setLauncher([](const QString &, const QStringList &) { return true; });
        for (const bool sized : {false, true}) {
            std::vector<Event> events;
            UpdateSource src{QStringLiteral("4.0.0"),
                             QStringLiteral("http://127.0.0.1:%1/files/%2").arg(server.port()).arg(sized ? "sized" : "setup"),
                             sha256(QByteArray::fromStdString(body))};
            const auto res = await(updater.run(src, await(updater.prepare(src)),
                                               [&](const QString &s, std::optional<int> p) { events.push_back({s, p}); }, {}));
            QCOMPARE(int(res.outcome), int(SelfUpdater::Outcome::InstallerStarted));
            std::vector<Event> downloading;
            // Reports of the later steps are filtered out, since they would blur which percentages
            // belong to the transfer itself.
            std::copy_if(events.begin(), events.end(), std::back_inserter(downloading),
                         [](const Event &e) { return e.status == QStringLiteral("Preuzimam ažuriranje…"); });
            // At least two reports are needed: the unsized check below leaves out the last one and
            // would pass on an empty range.
            QVERIFY(downloading.size() >= 2);
            if (sized) {
                QCOMPARE(downloading.back().percent, std::optional<int>(100));
            } else {
                // Only the report of the finished transfer may know the size.
                QVERIFY(std::all_of(downloading.begin(), downloading.end() - 1, [](const Event &e) { return !e.percent; }));
            }
        }
    }

    void postInstall()
    {
        TestEnv env;
        Preferences &p = *env.prefs;
        // No update pending: only the last seen version is kept.
        QCOMPARE(postInstallConfirmation(p, QStringLiteral("1.0.0+1"), true), std::nullopt);
        // The version is remembered even though there is no message to show.
        QCOMPARE(p.getString(QStringLiteral("last_seen_version_v1")), QStringLiteral("1.0.0+1"));

        // Pending for another version: stays for a later start.
        p.setString(QStringLiteral("pending_update_version_v1"), QStringLiteral("1.1.0+2"));
        // The running version is still 1.0.0+1 while 1.1.0+2 is pending, as after an installer
        // that was cancelled.
        QCOMPARE(postInstallConfirmation(p, QStringLiteral("1.0.0+1"), true), std::nullopt);
        QVERIFY(p.contains(QStringLiteral("pending_update_version_v1")));

        // The screen went away: nothing shown, nothing forgotten.
        QCOMPARE(postInstallConfirmation(p, QStringLiteral("1.1.0+2"), false), std::nullopt);
        QVERIFY(p.contains(QStringLiteral("pending_update_version_v1")));

        // Confirmed once, across a restart, then never again.
        env.restartPrefs();
        // From here on the test goes through env.prefs, not p, because p was bound before the
        // restart.
        QCOMPARE(postInstallConfirmation(*env.prefs, QStringLiteral("1.1.0+2"), true),
                 QStringLiteral("Ažuriranje uspješno! (v1.1.0+2)"));
        env.restartPrefs();
        // Checked after another restart, so the removal of the pending entry must have reached the
        // disk.
        QVERIFY(!env.prefs->contains(QStringLiteral("pending_update_version_v1")));
        QCOMPARE(env.prefs->getString(QStringLiteral("last_seen_version_v1")), QStringLiteral("1.1.0+2"));
        // With the pending entry gone, the same version gives no second message.
        QCOMPARE(postInstallConfirmation(*env.prefs, QStringLiteral("1.1.0+2"), true), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstSelfUpdate)
#include "tst_self_update.moc"

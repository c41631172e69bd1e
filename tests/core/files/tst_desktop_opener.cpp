// The opener of written files as the user meets it: whether the file counts
// as shown follows how the desktop's opener ended, and the path reaches it as
// one argument, whatever characters it holds.
#include "core/files/desktop_opener.h"
#include "core/files/file_shown.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

// An opener is made from what answers whether a viewer took the file, and is
// called by showWrittenFile alone: a caller that opened the file by hand
// could say nothing of it.
template <typename Opener>
concept calledByHand = requires(Opener &o, QString path) { o(path); } ||
                       requires(const Opener &o, QString path) { o(path); };
const auto anOpener = [](QString) -> QCoro::Task<bool> { co_return true; };
static_assert(calledByHand<std::function<QCoro::Task<bool>(QString)>>, "the concept finds a call");
static_assert(!calledByHand<FileOpener>);
static_assert(std::is_constructible_v<FileOpener, decltype(anOpener)>);
static_assert(!std::is_constructible_v<FileOpener, int>);

} // namespace

class TstDesktopOpener : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // A fake desktop opener: a shell script of `body` in the private folder.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // "No viewer" only where the opener knows it: it never got as far as
    // starting a program.
    void shownUnlessKnownToHaveFailed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        QTest::newRow("viewer started") << QByteArray("exit 0") << true;
        // Refused before starting anything.
        QTest::newRow("usage error") << QByteArray("exit 1") << false;
        QTest::newRow("file not found") << QByteArray("exit 2") << false;
        // A viewer may have been started first: its error made the opener
        // try other ways and end with "no method" while the file is open.
        QTest::newRow("no method after a viewer") << QByteArray("echo 'no method available' >&2; exit 3") << true;
        QTest::newRow("action failed") << QByteArray("exit 4") << true;
        QTest::newRow("crashed") << QByteArray("kill -SEGV $$") << true;
    }
    void shownUnlessKnownToHaveFailed()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        const QString program = script(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), body);
        QVERIFY(!program.isEmpty());
        QCOMPARE(await(DesktopOpener(program).open(m_dir.filePath(QStringLiteral("a.xlsx")))), shown);
    }

    void missingOpenerIsNoViewer()
    {
        // Answered at once, not after the patience (here far beyond the test's time limit).
        for (const QString &program : {m_dir.filePath(QStringLiteral("not-there")), QStringLiteral("tesmor-no-such-opener")})
            QCOMPARE(await(DesktopOpener(program, std::chrono::hours(1)).open(QStringLiteral("/tmp/a.xlsx"))), false);
    }

    void pathIsOneArgumentNeverAShellLine()
    {
        const QString seen = m_dir.filePath(QStringLiteral("seen.txt"));
        const QString program =
            script(QStringLiteral("record"), "printf '%s|%s' \"$#\" \"$1\" > '" + seen.toUtf8() + "'");
        const QString path = m_dir.filePath(QStringLiteral("Analiza MP; touch pwned $(id).xlsx"));
        QVERIFY(await(DesktopOpener(program).open(path)));
        QFile f(seen);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("1|") + path);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
    }

    // Whatever the opener did (a viewer, none, an opener that hangs past its
    // patience, one that is not there or throws), the message names the file
    // and its folder; only an opener known to have failed adds that no
    // program opened it.
    void theMessageNamesTheFileWhateverTheOpenerDid_data()
    {
        QTest::addColumn<QByteArray>("body"); // the opener script; "-" none, "!" one that throws, "?" not there
        QTest::addColumn<bool>("known");      // the opener knows no viewer took it
        QTest::newRow("viewer started") << QByteArray("exit 0") << false;
        QTest::newRow("file not found") << QByteArray("exit 2") << true;
        QTest::newRow("no method, a viewer perhaps started") << QByteArray("exit 3") << false;
        QTest::newRow("opener crashed") << QByteArray("kill -SEGV $$") << false;
        QTest::newRow("opener hangs") << QByteArray("hang") << false;
        QTest::newRow("no opener program") << QByteArray("?") << true;
        QTest::newRow("no opener at all") << QByteArray("-") << true;
        QTest::newRow("opener throws") << QByteArray("!") << true;
    }
    void theMessageNamesTheFileWhateverTheOpenerDid()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, known);
        const QString release = m_dir.filePath(QStringLiteral("release-hang"));
        QFile::remove(release);
        FileOpener opener;
        if (body == "!")
            opener = [](QString) -> QCoro::Task<bool> {
                throw std::runtime_error("no desktop");
                co_return true;
            };
        else if (body == "?")
            opener = DesktopOpener(m_dir.filePath(QStringLiteral("not-there")), 100ms).asOpen();
        else if (body == "hang")
            opener = DesktopOpener(script(QStringLiteral("hangs"),
                                          "while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.02; done; exit 3"),
                                   100ms)
                         .asOpen();
        else if (body != "-")
            opener = DesktopOpener(script(QStringLiteral("opener_") + QString::number(QTest::currentDataTag()[0]), body))
                         .asOpen();
        QDir folder(m_dir.filePath(QStringLiteral("Izvještaji 2026")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString path = folder.filePath(QStringLiteral("Povrat PR-5 2026.pdf"));
        const WrittenFile written = await(showWrittenFile(opener, path));
        QCOMPARE(written.path, path);
        QCOMPARE(written.shown, !known);
        const QString where =
            QStringLiteral("Datoteka „Povrat PR-5 2026.pdf“ spremljena je u mapu %1.").arg(QDir::toNativeSeparators(folder.absolutePath()));
        QCOMPARE(written.said, known ? where + QStringLiteral(" Nijedan program je nije otvorio.") : where);
        QVERIFY(QFile(release).open(QIODevice::WriteOnly)); // a hanging opener ends
    }

    // An opener that stays until its viewer closes still shows the file; it
    // is left running, not killed.
    void openerStillRunningCountsAsShown()
    {
        const QString release = m_dir.filePath(QStringLiteral("release"));
        const QString done = m_dir.filePath(QStringLiteral("done"));
        const QString program = script(QStringLiteral("stays"), "while [ ! -e '" + release.toUtf8() +
                                                                     "' ]; do sleep 0.02; done; touch '" +
                                                                     done.toUtf8() + "'");
        QVERIFY(await(DesktopOpener(program, 100ms).open(QStringLiteral("/tmp/a.xlsx"))));
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        QTRY_VERIFY(QFile::exists(done));
    }
};

QTEST_GUILESS_MAIN(TstDesktopOpener)
#include "tst_desktop_opener.moc"

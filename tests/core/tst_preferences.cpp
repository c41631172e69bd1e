/*
 * Checks a typed key-value store kept in a JSON file, mostly by writing through one Preferences
 * object and reading the same path through a second one, so that a value held only in memory would
 * be noticed. Other cases look at the change signal, a batch whose write fails, files that are
 * damaged or hold odd entries, and the permission bits of the file and its folder. Each test works
 * in its own temporary folder, so the tests share no state and can run in any order.
 */
#include "core/preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

class TstPreferences : public QObject
{
    Q_OBJECT
private slots:
    void typedValuesSurviveARestart()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet; the first write has to create it.
        const QString path = dir.filePath(QStringLiteral("sub/preferences.json"));
        {
            // The block ends the first object's life before the file is opened again, which stands
            // for the restart.
            Preferences p(path);
            QVERIFY(p.setBool(QStringLiteral("b"), true));
            QVERIFY(p.setInt(QStringLiteral("i"), 3));
            QVERIFY(p.setDouble(QStringLiteral("d"), 3.0));
            QVERIFY(p.setString(QStringLiteral("s"), QStringLiteral("čaša \"x\"")));
            // The empty second element must come back as an element of its own; a list that
            // dropped it would have one entry instead of two.
            QVERIFY(p.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString()}));
            // JSON has no way to write NaN, so the setter refuses it and the key must not appear
            // afterwards.
            QVERIFY(!p.setDouble(QStringLiteral("nan"), qQNaN()));
        }
        Preferences p(path);
        QCOMPARE(p.getBool(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(p.getInt(QStringLiteral("i")), std::optional<qint64>(3));
        // The number 3.0 may look like an integer in JSON, so the type has to come from what was
        // stored beside the value.
        QCOMPARE(p.typeOf(QStringLiteral("d")), std::optional(Preferences::Type::Double));
        QCOMPARE(p.getDouble(QStringLiteral("d")), std::optional<double>(3.0));
        QCOMPARE(p.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("čaša \"x\"")));
        QCOMPARE(*p.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QString()}));
        QVERIFY(!p.contains(QStringLiteral("nan")));
        // A read with the wrong type answers nothing, like a missing key.
        QVERIFY(!p.getString(QStringLiteral("i")));
        // Reading is lenient in one direction only: an int can be read as a double, but a double
        // is not read as an int, even when it is whole like 3.0.
        QVERIFY(!p.getInt(QStringLiteral("d")));
        QCOMPARE(p.getDouble(QStringLiteral("i")), std::optional<double>(3.0));
    }

    void removeAndNotify()
    {
        QTemporaryDir dir;
        Preferences p(dir.filePath(QStringLiteral("p.json")));
        QSignalSpy spy(&p, &Preferences::changed);
        p.setString(QStringLiteral("a"), QStringLiteral("1"));
        p.setString(QStringLiteral("a"), QStringLiteral("1")); // unchanged: no write, no signal
        QCOMPARE(spy.count(), 1);
        p.setInt(QStringLiteral("b"), 2);
        // A key that does not exist in the list must not keep the others from being removed.
        p.removeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing")});
        QVERIFY(p.keys().isEmpty());
        // A fresh object reads the file, which shows that the removal was written and not just
        // made in memory.
        Preferences again(dir.filePath(QStringLiteral("p.json")));
        QVERIFY(again.keys().isEmpty());
    }

    // A batch is one write: after a failed write none of its values is
    // kept, in memory either, and nobody hears of a change.
    void batchWriteAllOrNone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("sub"));
        const QString path = QDir(folder).filePath(QStringLiteral("p.json"));
        Preferences p(path);
        using E = Preferences::Entry;
        QVERIFY(p.setAll({E::text(QStringLiteral("s"), QStringLiteral("a")), E::flag(QStringLiteral("b"), true)}));
        // Read through temporary objects while p is still alive: the batch is on disk as soon as
        // setAll() returns.
        QCOMPARE(Preferences(path).getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(Preferences(path).getBool(QStringLiteral("b")), std::optional<bool>(true));

        // The folder becomes a file: no write can succeed (not even as root).
        QVERIFY(QDir(folder).removeRecursively());
        // With a plain file under the folder's name, no path below it can be created. Permission
        // bits would not do here, because root ignores them.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The spy starts after the successful batch, so it counts signals of the failing one
        // alone.
        QSignalSpy spy(&p, &Preferences::changed);
        // The batch changes two known keys and adds a new one, so both kinds of change have to be
        // undone.
        QVERIFY(!p.setAll({E::text(QStringLiteral("s"), QStringLiteral("b")), E::flag(QStringLiteral("b"), false),
                           E::integer(QStringLiteral("new"), 7)}));
        QCOMPARE(p.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(p.getBool(QStringLiteral("b")), std::optional<bool>(true));
        QVERIFY(!p.contains(QStringLiteral("new")));
        QCOMPARE(spy.count(), 0);
    }

    // A stored file is read as far as it can be; a later write keeps what
    // was read and adds to it.
    void storedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("keys");
        // The text stops after a comma with no closing brace, so it is no JSON at all and even the
        // well-formed "ok" entry is lost.
        QTest::newRow("broken file starts empty")
            << QByteArray("{\"ok\":{\"t\":\"int\",\"v\":5},\"bad\":{\"t\":\"int\",\"v\":\"x\"},") << QStringList();
        // Here the JSON itself is valid: "bad" claims int but holds text, and "odd" is a bare
        // number without type and value. Both are left out and "ok" stays.
        QTest::newRow("entries of wrong shape are skipped")
            << QByteArray("{\"ok\":{\"t\":\"int\",\"v\":5},\"bad\":{\"t\":\"int\",\"v\":\"x\"},\"odd\":7}")
            << QStringList{QStringLiteral("ok")};
    }
    void storedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Preferences p(path);
        QCOMPARE(p.keys(), keys);
        QVERIFY(p.setInt(QStringLiteral("x"), 1));
        Preferences again(path);
        // The comparison includes the order: after the write the second row expects "ok" and then
        // "x", the first row just "x".
        QCOMPARE(again.keys(), keys + QStringList{QStringLiteral("x")});
        QCOMPARE(again.getInt(QStringLiteral("x")), std::optional<qint64>(1));
    }

    // The file holds the session cookie: no other local user may read it,
    // whether it is new or was left open by an earlier version.
    void onlyTheOwnerReadsTheFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("created by a write") << false;
        QTest::newRow("left open before") << true;
    }
    void onlyTheOwnerReadsTheFile()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("tesmor"));
        const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            // Qt's permission flags use one hex digit each for owner, current user, group and
            // others, so 0x7755 gives mode 0755 and 0x6644 below gives 0644.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"tesmor_http_cookies_v1\":{\"t\":\"string\",\"v\":\"{\\\"sid\\\":\\\"abc\\\"}\"}}");
            f.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
            // Makes sure the file really starts out readable by others; otherwise the later check
            // for 0600 would prove nothing.
            QCOMPARE(modeOf(path), 0644);
        }
        {
            Preferences p(path);
            if (existing) {
                // Opening alone closes it up, and nothing of it is lost.
                QCOMPARE(modeOf(folder), 0700);
                QCOMPARE(modeOf(path), 0600);
                QCOMPARE(p.getString(QStringLiteral("tesmor_http_cookies_v1")),
                         std::optional<QString>(QStringLiteral("{\"sid\":\"abc\"}")));
            }
            QVERIFY(p.setString(QStringLiteral("username"), QStringLiteral("ana")));
        }
        // Checked again after a write, since a write that replaces the file could bring back the
        // default mode.
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(path), 0600);
        Preferences again(path);
        QCOMPARE(again.getString(QStringLiteral("username")), std::optional<QString>(QStringLiteral("ana")));
        QCOMPARE(again.contains(QStringLiteral("tesmor_http_cookies_v1")), existing);
    }

private:
    // Gives the nine permission bits of a path, without the file type, or -1 when stat() fails,
    // which equals none of the expected modes.
    static int modeOf(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
};

QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"

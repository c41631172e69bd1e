#include "core/preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstPreferences : public QObject
{
    Q_OBJECT
private slots:
    void typedValuesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/preferences.json"));
        {
            Preferences p(path);
            QVERIFY(p.setBool(QStringLiteral("b"), true));
            QVERIFY(p.setInt(QStringLiteral("i"), 3));
            QVERIFY(p.setDouble(QStringLiteral("d"), 3.0));
            QVERIFY(p.setString(QStringLiteral("s"), QStringLiteral("čaša \"x\"")));
            QVERIFY(p.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString()}));
            QVERIFY(!p.setDouble(QStringLiteral("nan"), qQNaN()));
        }
        Preferences p(path);
        QCOMPARE(p.getBool(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(p.getInt(QStringLiteral("i")), std::optional<qint64>(3));
        QCOMPARE(p.typeOf(QStringLiteral("d")), std::optional(Preferences::Type::Double));
        QCOMPARE(p.getDouble(QStringLiteral("d")), std::optional<double>(3.0));
        QCOMPARE(p.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("čaša \"x\"")));
        QCOMPARE(*p.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QString()}));
        QVERIFY(!p.contains(QStringLiteral("nan")));
        // A read with the wrong type answers nothing, like a missing key.
        QVERIFY(!p.getString(QStringLiteral("i")));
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
        p.removeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing")});
        QVERIFY(p.keys().isEmpty());
        Preferences again(dir.filePath(QStringLiteral("p.json")));
        QVERIFY(again.keys().isEmpty());
    }

    void brokenFileStartsEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"ok\":{\"t\":\"int\",\"v\":5},\"bad\":{\"t\":\"int\",\"v\":\"x\"},");
        f.close();
        Preferences p(path);
        QVERIFY(p.keys().isEmpty());
        QVERIFY(p.setInt(QStringLiteral("x"), 1));
        Preferences again(path);
        QCOMPARE(again.getInt(QStringLiteral("x")), std::optional<qint64>(1));
    }

    void entriesOfWrongShapeAreSkipped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"ok\":{\"t\":\"int\",\"v\":5},\"bad\":{\"t\":\"int\",\"v\":\"x\"},\"odd\":7}");
        f.close();
        Preferences p(path);
        QCOMPARE(p.keys(), QStringList{QStringLiteral("ok")});
    }
};

QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"

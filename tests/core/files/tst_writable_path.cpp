#include "core/files/writable_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWritablePath : public QObject
{
    Q_OBJECT

    static void touch(const QString &path, const QByteArray &bytes = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void safeFilePart_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("slash and colon") << "PR/12:3" << "PR-12-3";
        QTest::newRow("year") << "PR-7/2025" << "PR-7-2025";
        QTest::newRow("every forbidden") << "a\\b/c:d*e?f\"g<h>i|j" << "a-b-c-d-e-f-g-h-i-j";
        QTest::newRow("letters kept") << QString::fromUtf8("čć đ.šž") << QString::fromUtf8("čć đ.šž");
    }
    void safeFilePart()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(_safeFilePart(in), out);
    }

    void withSuffixBeforeExt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("out");
        QTest::newRow("extension") << "/d/povrat_17.pdf" << "/d/povrat_17-2.pdf";
        QTest::newRow("no dot") << "/d/povrat" << "/d/povrat-2";
        QTest::newRow("dot first") << ".pdf" << ".pdf-2";
        QTest::newRow("last dot of the whole path") << "/d.x/a.tar.gz" << "/d.x/a.tar-2.gz";
    }
    void withSuffixBeforeExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, out);
        QCOMPARE(_withSuffixBeforeExt(path, 2), out);
    }

    // Folders stand where the first two names would go: they cannot be opened
    // for appending, even by root, so the third name is taken; a plain file is
    // overwritten in place.
    void pickWritableFilePath()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("povrat_17.pdf"));
        QCOMPARE(_pickWritableFilePath(base), base);
        touch(base, "old");
        QVERIFY(!_isFileLocked(base));
        QCOMPARE(_pickWritableFilePath(base), base);
        QFile f(base);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));

        QTemporaryDir locked;
        const QString p = locked.filePath(QStringLiteral("povrat_17.pdf"));
        QVERIFY(QDir().mkdir(p));
        QVERIFY(QDir().mkdir(locked.filePath(QStringLiteral("povrat_17-2.pdf"))));
        QVERIFY(_isFileLocked(p));
        QCOMPARE(_pickWritableFilePath(p), locked.filePath(QStringLiteral("povrat_17-3.pdf")));
    }

    void allLockedTakesTheClock()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("a.pdf"));
        QVERIFY(QDir().mkdir(p));
        for (int n = 2; n <= 50; ++n)
            QVERIFY(QDir().mkdir(_withSuffixBeforeExt(p, n)));
        QCOMPARE(_pickWritableFilePath(p, [] { return qint64(1700000000123); }),
                 dir.filePath(QStringLiteral("a-1700000000123.pdf")));
    }

    void firstFree()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("servis.pdf"));
        QCOMPARE(firstFreeFilePath(p), p);
        touch(p);
        QCOMPARE(firstFreeFilePath(p), dir.filePath(QStringLiteral("servis-2.pdf")));
        touch(dir.filePath(QStringLiteral("servis-2.pdf")));
        QCOMPARE(firstFreeFilePath(p), dir.filePath(QStringLiteral("servis-3.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestWritablePath)
#include "tst_writable_path.moc"

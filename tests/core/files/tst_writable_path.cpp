/*
 * Checks how names are made fit for the disk and how a free or writable path is chosen for a file
 * about to be written. The first tests feed tables of names to the text functions alone: forbidden
 * characters, the number put before the extension, and the byte limit. The later ones work in
 * temporary folders, where the files and folders already present decide which number is taken.
 * They put those entries in place between calls, so the order of steps inside a test matters, but
 * no test relies on another.
 */
#include "core/files/writable_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestWritablePath : public QObject
{
    Q_OBJECT

    static void touch(const QString &path, const QByteArray &bytes = "x")
    {
        // WriteOnly truncates, so touching an existing path replaces its content instead of adding
        // to it.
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
        // Nine forbidden characters stand between ten letters, and each becomes one hyphen.
        QTest::newRow("every forbidden") << "a\\b/c:d*e?f\"g<h>i|j" << "a-b-c-d-e-f-g-h-i-j";
        // Blanks, dots and letters outside ASCII are no reason for a replacement.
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
        // A dot in first place does not start an extension, so the number goes to the very end.
        QTest::newRow("dot first") << ".pdf" << ".pdf-2";
        QTest::newRow("last dot of the whole path") << "/d.x/a.tar.gz" << "/d.x/a.tar-2.gz";
        // A dot in a folder's name must not count; otherwise the number would land in the folder
        // part and point to another directory.
        QTest::newRow("dot only in the folder") << "/d.x/povrat" << "/d.x/povrat-2";
    }
    void withSuffixBeforeExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, out);
        QCOMPARE(_withSuffixBeforeExt(path, 2), out);
    }

    // Every written name fits the file system's 255 bytes: a long stem loses
    // its middle (whole characters, two-byte ones included), the start, the
    // end, the number and the extension stay; a name that fits is kept.
    void fitFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // "č" takes two bytes in UTF-8 and "p" one, so these are 400 and 200 bytes long though
        // both hold 200 letters.
        const QString c200(200, u'č'), p200(200, u'p');
        // Start and end are both the whole name, which pins the result completely for names that
        // fit.
        QTest::newRow("fits") << "servis_Ana_05032025.pdf" << "" << "servis_Ana_05032025.pdf" << "servis_Ana_05032025.pdf";
        QTest::newRow("fits with its number") << "povrat_17.pdf" << "-2" << "povrat_17-2.pdf" << "povrat_17-2.pdf";
        // 7 + 400 + 200 + 13 = 620 bytes, so the cut has to fall inside the two long parts.
        QTest::newRow("two long names") << "servis_" + c200 + p200 + "_05032025.pdf" << "" << "servis_ččč"
                                        << "ppp_05032025.pdf";
        // The number shares the same byte limit, so the stem must give up room for "-12" as well.
        QTest::newRow("two long names, numbered") << "servis_" + c200 + p200 + "_05032025.pdf" << "-12" << "servis_ččč"
                                                  << "ppp_05032025-12.pdf";
        QTest::newRow("no extension") << QString(300, u'a') << "-2" << "aaa" << "aaa-2";
        // Each emoji is a surrogate pair in UTF-16 and four bytes in UTF-8: 400 + 5 = 405 bytes. A
        // cut by UTF-16 unit could split a pair.
        QTest::newRow("four-byte letters") << QString::fromUtf8("😀").repeated(100) + ".xlsx" << ""
                                           << QString::fromUtf8("😀") << QString::fromUtf8("😀.xlsx");
    }
    void fitFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // The leading :: is needed because the test slot of the same name hides the free function
        // here.
        const QString fitted = ::fitFileName(name, suffix);
        QVERIFY2(fitted.toUtf8().size() <= kMaxFileNameBytes, qPrintable(fitted));
        QVERIFY2(fitted.startsWith(start) && fitted.endsWith(end), qPrintable(fitted));
        QVERIFY2(fitted.isValidUtf16(), qPrintable(fitted));
        // Measured in UTF-8 bytes, not QString length: 200 letters "č" would look short enough by
        // length but take 400 bytes.
        if (name.toUtf8().size() + suffix.toUtf8().size() > kMaxFileNameBytes) {
            QVERIFY(fitted.contains(QStringLiteral("…")));
            // Up to three bytes may stay unused, the most that is left when a whole four-byte
            // character no longer fits.
            QVERIFY2(fitted.toUtf8().size() > kMaxFileNameBytes - 4, qPrintable(fitted)); // the room is used
        } else {
            QCOMPARE(fitted.toUtf8().size(), name.toUtf8().size() + suffix.toUtf8().size());
        }
    }

    // A long name is written, and a second one beside it gets its number.
    void firstFreeFitsTheName()
    {
        QTemporaryDir dir;
        // 7 + 600 + 13 = 620 bytes, well over the limit before any number is added.
        const QString name = QStringLiteral("servis_") + QString(300, u'ž') + QStringLiteral("_05032025.pdf");
        const QString first = firstFreeFilePath(dir.filePath(name));
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        // Creating the file proves that the file system accepts the shortened name, and it also
        // occupies that name so that the next call has to move on to a number.
        touch(first);
        QVERIFY(QFileInfo(first).isFile());
        const QString second = firstFreeFilePath(dir.filePath(name));
        QVERIFY2(second.endsWith(QStringLiteral("_05032025-2.pdf")), qPrintable(second));
        touch(second);
        QVERIFY(QFileInfo(second).isFile());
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
        // An existing ordinary file does not count as locked, and its path is given back without a
        // number.
        QVERIFY(!_isFileLocked(base));
        QCOMPARE(_pickWritableFilePath(base), base);
        QFile f(base);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Neither the lock check nor the choice of path may change the file: its old content is
        // still there after both.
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
        // Together with a.pdf itself this blocks fifty names, the plain one and numbers 2 to 50.
        for (int n = 2; n <= 50; ++n)
            QVERIFY(QDir().mkdir(_withSuffixBeforeExt(p, n)));
        // The clock is passed in as a function, so the fallback name can be compared exactly; its
        // value takes the place of the number before the extension.
        QCOMPARE(_pickWritableFilePath(p, [] { return qint64(1700000000123); }),
                 dir.filePath(QStringLiteral("a-1700000000123.pdf")));
    }

    void firstFree()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("servis.pdf"));
        QCOMPARE(firstFreeFilePath(p), p);
        touch(p);
        // Unlike _pickWritableFilePath, which gives back an existing writable file, this one steps
        // past any file that is already there.
        QCOMPARE(firstFreeFilePath(p), dir.filePath(QStringLiteral("servis-2.pdf")));
        touch(dir.filePath(QStringLiteral("servis-2.pdf")));
        QCOMPARE(firstFreeFilePath(p), dir.filePath(QStringLiteral("servis-3.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestWritablePath)
#include "tst_writable_path.moc"

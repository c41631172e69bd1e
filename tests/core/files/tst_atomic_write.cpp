// A file that cannot be written says why in Croatian, never in the system's
// English, and leaves nothing behind.
#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

class TstAtomicWrite : public QObject
{
    Q_OBJECT
private slots:
    // Writes that really fail where the tests run (as any user, root too).
    void failedWritesReadInCroatian_data()
    {
        QTest::addColumn<QString>("relative"); // the file, under a fresh folder
        QTest::addColumn<QString>("prepare");  // a folder made first, if any
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << "nema/ponuda_1.pdf" << "" << "mapa %1 ne postoji.";
        QTest::newRow("a folder of the name") << "povrat_1.pdf" << "povrat_1.pdf" << "na tom mjestu je mapa istog imena.";
    }
    void failedWritesReadInCroatian()
    {
        QFETCH(QString, relative);
        QFETCH(QString, prepare);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (!prepare.isEmpty())
            QVERIFY(QDir(dir.path()).mkdir(prepare));
        const QString path = dir.filePath(relative);
        QString got;
        try {
            writeFileAtomically(path, QByteArray(1000, 'x'));
        } catch (const TesmorException &e) {
            got = e.message();
        }
        const QString expected = QStringLiteral("Nije moguće zapisati datoteku %1: ").arg(path) +
                                 (reason.contains(u'%') ? reason.arg(QFileInfo(path).absolutePath()) : reason);
        QCOMPARE(got, expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The system's reasons a test cannot bring about (root may write
    // anywhere, a disk is not filled for a test).
    void systemReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not permitted") << int(EPERM) << "nema dozvole";
        QTest::newRow("access denied") << int(EACCES) << "nema dozvole";
        QTest::newRow("read-only disk") << int(EROFS) << "disk je samo za čitanje";
        QTest::newRow("disk full") << int(ENOSPC) << "na disku nema dovoljno mjesta";
        QTest::newRow("unknown") << 0 << "zapisivanje nije uspjelo";
    }
    void systemReasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ponuda_1.pdf"));
        QCOMPARE(fileWriteFailureText(path, code),
                 QStringLiteral("Nije moguće zapisati datoteku %1: %2.").arg(path, reason));
    }
};

QTEST_GUILESS_MAIN(TstAtomicWrite)
#include "tst_atomic_write.moc"

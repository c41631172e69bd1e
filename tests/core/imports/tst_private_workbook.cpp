/*
 * Runs small BIFF8 workbooks through the import code's conversion to xlsx and checks both the
 * result and what is left on disk. Each test writes its source into its own QTemporaryDir, waits
 * for the conversion with blockingWait, then compares cells, file names or folder listings.
 * Leftovers are found in two ways: by asking for one known folder path after its owner is gone, or
 * by counting tesmor-import-* folders in the temp folder before and after. The counts hold only
 * while nothing else creates such folders there, which is why the class keeps its own temp folder.
 */
#include "core/imports/import_pipeline.h"
#include "core/imports/private_workbook.h"
#include "support/biff8_writer.h"
#include "support/private_temp.h"
#include "support/xlsx_test_reader.h"
#include "utils/coro_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestPrivateWorkbook : public QObject
{
    Q_OBJECT
    // The temporary folder of this test alone: the counts below must not see
    // the import folders other tests running at the same time make and remove.
    OwnTempFolder m_temp;

private slots:
    // A failure here makes Qt Test skip the remaining tests, so none of them counts folders in an
    // unusable temp folder.
    void initTestCase() { QVERIFY(m_temp.isValid()); }

    void convertsACopyAndLeavesNothingBehind()
    {
        QTemporaryDir userFolder;
        Biff8Writer book;
        const int sheet = book.addSheet(QStringLiteral("Primke"));
        book.setText(sheet, 0, 0, QStringLiteral("ŠIFRA"));
        book.setNumber(sheet, 1, 0, 42);
        const QString dropped = userFolder.filePath(QStringLiteral("primke 2024.xls"));
        QVERIFY(book.save(dropped));
        QFile::setPermissions(dropped, QFile::ReadOwner); // a read-only source

        // Declared outside the block because the paths must outlive pw: the folder is expected to
        // exist while pw does and to be gone once the block ends.
        QString privateFolder, workbook;
        {
            QStringList steps;
            const imports::PrivateWorkbook pw = tesmor::blockingWait(imports::convertInPrivateFolder(
                dropped, QStringLiteral("primke_17_primke 2024.xls"), [](const QString &) {},
                [&](int, const QString &text, ConversionStatus) { steps << text; }));
            privateFolder = pw.dir->path();
            workbook = pw.xlsxPath;
            // The copy takes the name passed as second argument, not the name of the dropped file.
            QCOMPARE(QFileInfo(pw.copyPath).fileName(), QStringLiteral("primke_17_primke 2024.xls"));
            QCOMPARE(QFileInfo(workbook).absolutePath(), QFileInfo(privateFolder).absoluteFilePath());
            const XlsxTestBook read = readXlsxForTest(workbook);
            QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
            // Rows and columns count from 0, so (0, 0) is the header cell and (1, 0) the 42
            // written below it.
            QCOMPARE(read.sheets.at(0).at(0, 0)->text, QStringLiteral("ŠIFRA"));
            QCOMPARE(read.sheets.at(0).at(1, 0)->number, 42.0);
            QVERIFY(!steps.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(privateFolder));
        // The user's folder holds only what the user put there.
        QCOMPARE(QDir(userFolder.path()).entryList(QDir::Files), QStringList{QStringLiteral("primke 2024.xls")});
    }

    void aNameCannotLeadOutOfTheFolder()
    {
        QTemporaryDir userFolder;
        Biff8Writer book;
        book.setNumber(book.addSheet(QStringLiteral("S")), 0, 0, 1);
        const QString dropped = userFolder.filePath(QStringLiteral("a.xls"));
        QVERIFY(book.save(dropped));
        const imports::PrivateWorkbook pw = tesmor::blockingWait(imports::convertInPrivateFolder(
            dropped, QStringLiteral("../../escape.xls"), [](const QString &) {}));
        // Of "../../escape.xls" only the last part may survive: the copy is escape.xls directly
        // inside the private folder, not two levels above it.
        QCOMPARE(QFileInfo(pw.copyPath).absolutePath(), QFileInfo(pw.dir->path()).absoluteFilePath());
        QCOMPARE(QFileInfo(pw.copyPath).fileName(), QStringLiteral("escape.xls"));
    }

    void aBrokenFileFailsAndLeavesNothing()
    {
        QTemporaryDir userFolder;
        const QString dropped = userFolder.filePath(QStringLiteral("broken.xls"));
        QFile f(dropped);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook at all");
        f.close();
        // Taken before the conversion, so the later comparison shows whether the failed run left a
        // folder of its own.
        const int before = QDir::temp().entryList({QStringLiteral("tesmor-import-*")}, QDir::Dirs).size();
        bool failed = false;
        try {
            tesmor::blockingWait(imports::convertInPrivateFolder(dropped, QStringLiteral("broken.xls"),
                                                                 [](const QString &) {}));
        } catch (const XlsXlsxConversionException &) {
            // Only this exception type counts as the expected failure; a normal return leaves the
            // flag false and the check below fails.
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(QDir::temp().entryList({QStringLiteral("tesmor-import-*")}, QDir::Dirs).size(), before);

        bool missing = false;
        try {
            // gone.xls is never created, so this covers a source that cannot be opened, reported
            // by the same exception type as unreadable content.
            tesmor::blockingWait(imports::convertInPrivateFolder(userFolder.filePath(QStringLiteral("gone.xls")),
                                                                 QStringLiteral("gone.xls"), [](const QString &) {}));
        } catch (const XlsXlsxConversionException &) {
            missing = true;
        }
        QVERIFY(missing);
    }

    void aLegacyWorkbookIsReadWithoutTrace()
    {
        QTemporaryDir userFolder;
        Biff8Writer book;
        const int sheet = book.addSheet(QStringLiteral("Cjenik"));
        book.setText(sheet, 0, 0, QStringLiteral("SIFRA"));
        book.setNumber(sheet, 1, 0, 4711);
        const QString chosen = userFolder.filePath(QStringLiteral("Cjenik.XLS"));
        QVERIFY(book.save(chosen));
        const int before = QDir::temp().entryList({QStringLiteral("tesmor-import-*")}, QDir::Dirs).size();
        const QByteArray bytes = tesmor::blockingWait(
            imports::readLegacyWorkbook(chosen, QStringLiteral("Cjenik.xls"), [](const QString &) {}));
        // An xlsx file is a ZIP archive, and those begin with the letters PK.
        QVERIFY(bytes.startsWith("PK"));
        // The reader takes a path, so the bytes go back to disk under a name that the
        // tesmor-import-* pattern does not match and the count ignores.
        const QString copy = QDir::temp().filePath(QStringLiteral("readback.xlsx"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const XlsxTestBook read = readXlsxForTest(copy);
        // Removed before the checks, since a failing QVERIFY2 returns from the test at once and
        // would leave the file behind.
        QFile::remove(copy);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.sheets.at(0).at(1, 0)->number, 4711.0);
        QCOMPARE(QDir::temp().entryList({QStringLiteral("tesmor-import-*")}, QDir::Dirs).size(), before);
        // The source keeps its upper-case extension, although the name passed to the import ends
        // in .xls.
        QCOMPARE(QDir(userFolder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Cjenik.XLS")});
    }
};

QTEST_GUILESS_MAIN(TestPrivateWorkbook)
#include "tst_private_workbook.moc"

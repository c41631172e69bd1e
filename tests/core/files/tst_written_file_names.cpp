// The names files are written under, built from what users type or the
// server sends (a customer's name, an offer's number, a supplier's name), as
// each kind of written file builds its name and writes it into a folder:
// whatever the typed text holds, the file a file manager lists shows the
// name as it is, never reordered by a right-to-left override nor split by a
// line break, its extension last.
#include "core/files/atomic_write.h"
#include "core/files/writable_path.h"
#include "features/zaliha_i_narudzbe/utils/order_exporter.h"
#include "ponude/utils/ponuda_pdf.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "servisni_obrazac/models/servis_form.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "utils/excel_export_helper.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// A text as a user may paste it: a company name copied from a web page
// with a right-to-left override around its middle word.
const QString kOverride = QString::fromUtf8("Elektro \u202Eodnarg\u202C d.o.o.");

// What a file manager would show other than written: C0 and C1 controls,
// format characters (every bidirectional mark, zero-width marks, the byte
// order mark), line and paragraph separators, lone surrogates.
bool holdsHiddenCharacter(const QString &name)
{
    for (const char32_t c : name.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return !name.isValidUtf16();
}

// Writes a file under `name` as the export or document does and answers the
// name the folder lists.
using Writer = std::function<QString(const QString &folder, const QString &typed)>;

QString writtenAs(const QString &path)
{
    writeFileAtomically(path, "%PDF-1.4\n");
    return QFileInfo(path).fileName();
}

} // namespace

class TstWrittenFileNames : public QObject
{
    Q_OBJECT
private slots:
    void visibleFileText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << kOverride << "Elektro odnarg d.o.o.";
        QTest::newRow("isolates and marks") << QString::fromUtf8("a\u2066b\u2069c\u200Fd\u200Ee\u061Cf")
                                            << "abcdef";
        QTest::newRow("zero-width and byte order marks") << QString::fromUtf8("\uFEFFKa\u200Bbel\u200D")
                                                         << "Kabel";
        QTest::newRow("line breaks and tab part words") << QString::fromUtf8("Ana\nMarić\tKovač\u2028d.o.o.")
                                                        << QString::fromUtf8("Ana Marić Kovač d.o.o.");
        QTest::newRow("other controls") << QString::fromUtf8("A\x01" "B\x7F" "C\u0085D") << "ABC D";
        QTest::newRow("lone surrogate") << QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y") << "xy";
        QTest::newRow("letters, symbols and emoji kept")
            << QString::fromUtf8("Žarulja Ø 20 mm 💡 №5 ½") << QString::fromUtf8("Žarulja Ø 20 mm 💡 №5 ½");
    }
    void visibleFileText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(::visibleFileText(typed), shown);
        QCOMPARE(fitFileName(typed + QStringLiteral(".pdf")), shown + QStringLiteral(".pdf"));
        QCOMPARE(_safeFilePart(typed), QString(shown).replace(u'/', u'-'));
    }

    // Every kind of written file whose name carries a typed text, built and
    // written as its writer does.
    void everyWrittenNameIsShownAsWritten_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("extension");
        QTest::newRow("service form PDF") << Writer([](const QString &folder, const QString &typed) {
            ServisForm form;
            form.ime = typed;
            form.prezime = QString::fromUtf8("Kovač");
            form.datumPredaje = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
            return writtenAs(firstFreeFilePath(QDir(folder).filePath(servis::fileName(servis::NameSettings{}, form))));
        }) << QString::fromUtf8("servis_uređaja_Elektro odnarg d.o.o.Kovač_17122026") << ".pdf";
        QTest::newRow("goods return PDF") << Writer([](const QString &folder, const QString &typed) {
            return writtenAs(firstFreeFilePath(QDir(folder).filePath(povrat_robe::povratFileName(typed))));
        }) << "povrat_Elektro odnarg d.o.o." << ".pdf";
        QTest::newRow("offer PDF") << Writer([](const QString &folder, const QString &typed) {
            return writtenAs(QDir(folder).filePath(fitFileName(ponude::pdfFileName(typed))));
        }) << "ponuda_Elektro odnarg d.o.o." << ".pdf";
        QTest::newRow("order file of a supplier") << Writer([](const QString &folder, const QString &typed) {
            const QStringList names =
                OrderExporter::supplierFileNames(7, {typed}, QStringLiteral("20261217_1000"), OrderExporter::Format::csv);
            return writtenAs(firstFreeFilePath(QDir(folder).filePath(names.value(0))));
        }) << "narudzba_7_Elektro_odnarg_d.o.o._20261217_1000" << ".csv";
        QTest::newRow("workbook export") << Writer([](const QString &folder, const QString &typed) {
            return QFileInfo(ExcelExportHelper::saveTo(folder, typed + QStringLiteral(".xlsx"), "PK")).fileName();
        }) << "Elektro odnarg d.o.o." << ".xlsx";
    }
    void everyWrittenNameIsShownAsWritten()
    {
        QFETCH(Writer, write);
        QFETCH(QString, start);
        QFETCH(QString, extension);
        QTemporaryDir folder;
        const QString name = write(folder.path(), kOverride);
        QVERIFY2(!holdsHiddenCharacter(name), qPrintable(name));
        QCOMPARE(name, start + extension);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TstWrittenFileNames)
#include "tst_written_file_names.moc"

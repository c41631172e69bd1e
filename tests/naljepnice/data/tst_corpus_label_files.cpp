// The shop's label files that faults were found in, read as the label
// maker's import reads them: every row the file holds, its code as written,
// its name letter for letter and its price exactly, or the row left out and
// named, never another number printed as a price.
#include "core/imports/import_pipeline.h"
#include "naljepnice/data/label_import_parser.h"
#include "support/corpus.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QTest>
#include <cmath>

using namespace naljepnice;

namespace {

// The rows of a label file as the import takes them: a legacy workbook
// converted first.
QList<LabelItem> readLabels(const QString &path, LabelFileNotes *notes)
{
    const QFileInfo info(path);
    if (info.suffix() == u"xls") {
        const QByteArray book = await(imports::readLegacyWorkbook(path, info.fileName(), {}));
        return _parseImportedRows(info.completeBaseName() + QStringLiteral(".xlsx"), book, notes);
    }
    return _parseImportedRows(info.fileName(), tesmor::test::corpusBytes(path), notes);
}

const LabelItem *row(const QList<LabelItem> &rows, const QString &sku)
{
    for (const LabelItem &r : rows)
        if (r.sku == sku)
            return &r;
    return nullptr;
}

QStringList namedCodes(const LabelFileNotes &notes)
{
    QStringList out;
    for (const auto &n : notes.named)
        out << n.name;
    return out;
}

} // namespace

class TstCorpusLabelFiles : public QObject
{
    Q_OBJECT
private slots:
    // Each row: the file, how many rows it gives, rows that must read as
    // "code|name|price" ("*" for a name not checked), and the codes that
    // must be left out and named.
    void labelFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QStringList>("rounded"); // named as rounded to cents
        QTest::newRow("cp1250, prices grouped") << "files4/labels_cp1250.csv" << 300
                                                << QStringList{QString::fromUtf8("95319|Utičnica šuko bijela|377.38"),
                                                               "EL-0000|Kabel PP-Y 3x1,5 mm2|809.78"}
                                                << QStringList() << QStringList();
        QTest::newRow("utf-8 with BOM, tabs") << "files4/labels_bom.tsv" << 121
                                              << QStringList{"EL-0000|Kabel PP-Y 3x1,5 mm2|809.78",
                                                             QString::fromUtf8("95319|Utičnica šuko bijela|377.38")}
                                              << QStringList() << QStringList();
        QTest::newRow("workbook of two sheets")
            << "files4/labels_two_sheets.xlsx" << 200
            << QStringList{"EL-0000|Kabel PP-Y 3x1,5 mm2|809.78", QString::fromUtf8("95319|Utičnica šuko bijela|377.38"),
                           QString::fromUtf8("80239|Sklopka izmjenična|121"),
                           QString::fromUtf8("76510|Produžni kabel 5m 3 utičnice|1457.1"),
                           QString::fromUtf8("86414|Žica H07V-K 1x2,5 plava|1576.68")}
            << QStringList() << QStringList();
        QTest::newRow("2,000 rows with symbols")
            << "files6/labels_2000.csv" << 2000
            << QStringList{QString::fromUtf8("7000000|Kabel Ø 20 mm halogen-free za vanjsku montažu crni podžbukna "
                                             "protupožarni za žbukanje toplo bijela 0|10458.81"),
                           QString::fromUtf8("7000001|Utičnica IP44 protupožarni 1|9.89"),
                           QString::fromUtf8("7000002|Prekidač protupožarni 2|0.46"), "7001413|*|3.19"}
            << QStringList() << QStringList();
        // Unambiguous spellings exactly; a price written as 0 is 0 (the
        // print asks about it); three decimals grouped are rounded to cents
        // and said; the rest are left out and named.
        QTest::newRow("odd prices")
            << "files6/labels_cudne_cijene.csv" << 10
            << QStringList{"ODD04|*|0", "ODD05|*|0", "ODD07|*|12345.68", "ODD08|*|7.8", "ODD09|*|7.8",
                           "ODD10|*|4.2",  "ODD11|*|4.2", "ODD14|*|1234567.89", "ODD16|*|1234.5", "ODD20|*|19.99"}
            << QStringList{"ODD01", "ODD02", "ODD03", "ODD06", "ODD12", "ODD13", "ODD15", "ODD17", "ODD18", "ODD19"}
            << QStringList{"ODD07"};
        QTest::newRow("legacy workbook") << "files6/labels_stari.xls" << 150
                                         << QStringList{"7000001|*|9.89", "7000002|*|0.46"} << QStringList()
                                         << QStringList();
        // A formula without its worked-out value is named as unread, never 0.
        QTest::newRow("workbook of numbers")
            << "files7/labels7/labels_brojevi.xlsx" << 10
            << QStringList{"457726|*|12.5", "00123|*|1234.5", "9001|*|0.3", "9002|*|20", "9003|*|0", "9005|*|7.8",
                           "9006|*|100", "9007|*|3.49", "9008|*|4.2", "9009|*|123456.78"}
            << QStringList{"9004", "9010", "9011", "9012"} << QStringList{"9002", "9003"};
        QTest::newRow("cp1250 with euro signs")
            << "files7/labels7/labels_cp1250.csv" << 6
            << QStringList{QString::fromUtf8("C001|Utičnica šuko bijela|12.5"), QString::fromUtf8("C002|Žarulja LED E27 9W|3.99"),
                           "C003|Kabel H07RN-F 3G2,5|2.15", QString::fromUtf8("C004|Čep za kanalicu|0.45"),
                           QString::fromUtf8("C005|Đurđica svjetiljka|1299"), QString::fromUtf8("C006|Grlo E14 – keramičko|1.1")}
            << QStringList() << QStringList();
    }
    void labelFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, rows);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, leftOut);
        QFETCH(QStringList, rounded);
        TESMOR_CORPUS_FILE(path, file);
        LabelFileNotes notes;
        const QList<LabelItem> read = readLabels(path, &notes);
        QCOMPARE(read.size(), rows);
        for (const QString &e : expected) {
            const QStringList parts = e.split(u'|');
            const LabelItem *r = row(read, parts[0]);
            QVERIFY2(r, qPrintable(QStringLiteral("no row %1").arg(parts[0])));
            if (parts[1] != u"*")
                QCOMPARE(r->naziv, parts[1]);
            QCOMPARE(r->mpc, parts[2].toDouble());
        }
        QStringList named = namedCodes(notes);
        named.sort();
        leftOut.sort();
        QCOMPARE(named, leftOut);
        QStringList roundedNamed;
        for (const auto &n : notes.rounded)
            roundedNamed << n.name;
        QCOMPARE(roundedNamed, rounded);
        // No code is written as a number's text ("457726.0"), and every
        // price is whole cents.
        for (const LabelItem &r : read) {
            QVERIFY2(!r.sku.endsWith(QStringLiteral(".0")), qPrintable(r.sku));
            QVERIFY2(std::fabs(r.mpc * 100 - std::round(r.mpc * 100)) < 1e-6, qPrintable(r.sku));
        }
    }

    // A legacy workbook holds the first rows of the large file: the same
    // codes (numbers and texts alike, as written) and the same prices.
    void legacyWorkbookMatchesItsText()
    {
        TESMOR_CORPUS_FILE(xls, "files6/labels_stari.xls");
        TESMOR_CORPUS_FILE(csv, "files6/labels_2000.csv");
        const QList<LabelItem> book = readLabels(xls, nullptr);
        const QList<LabelItem> text = readLabels(csv, nullptr);
        QCOMPARE(book.size(), 150);
        for (int i = 0; i < book.size(); ++i) {
            QCOMPARE(book[i].sku, text[i].sku);
            QCOMPARE(book[i].mpc, text[i].mpc);
        }
    }

    // Every price above 1.000 in the Windows-1250 file, grouped with a
    // point, reads as its thousands.
    void groupedPricesReadAsThousands()
    {
        TESMOR_CORPUS_FILE(path, "files4/labels_cp1250.csv");
        const QList<LabelItem> read = readLabels(path, nullptr);
        int thousands = 0;
        for (const LabelItem &r : read)
            thousands += r.mpc >= 1000;
        QCOMPARE(thousands, 182);
    }
};

QTEST_GUILESS_MAIN(TstCorpusLabelFiles)
#include "tst_corpus_label_files.moc"

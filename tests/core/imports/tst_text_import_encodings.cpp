// Every text import reads a spreadsheet's "Unicode text" (UTF-16 with its
// byte-order mark, tab-separated, CR LF) as it reads the same export in
// UTF-8, from bytes and from a file read in small blocks; and a file whose
// header lacks the columns an import needs says which headers it found.
// The table holds every text import: a source that opens an export reader
// and has no row here fails the enumeration test.
#include "core/imports/import_cell_readers.h"
#include "core/imports/skipped_rows.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/data/sales_file_parser.h"
#include "features/wholesale/data/wholesale_file_parser.h"
#include "naljepnice/data/label_import_parser.h"
#include "naljepnice/utils/label_items.h"
#include "support/planted_tree.h"
#include "utils/csv_reader.h"
#include "utils/json_utils.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class TextImport { retail, retailFile, wholesale, wholesaleFile, receipts, labels };

// The sources that open an export reader, each with the rows of the table
// that read through it.
const QStringList kReaderSources{
    QStringLiteral("src/features/sales/data/sales_file_parser.cpp"),
    QStringLiteral("src/features/wholesale/data/wholesale_file_parser.cpp"),
    QStringLiteral("src/features/primke/data/primke_file_parser.cpp"),
    QStringLiteral("src/naljepnice/data/label_import_parser.cpp"),
};

// One export each import reads: names with č, ć, đ, š, ž, a euro sign, a
// character outside the basic plane (a surrogate pair in UTF-16), a quoted
// name with a tab and doubled quotes in it.
const QString kSalesExport = QString::fromUtf8(
    "BROJ\tDATUM\tSIFRA\tSIFRA_ROBE\tNAZIV_ROBE_USLUGE\tNAZIV_DOBAVLJACA\tKOLICINA\tCIJENA\tUKUPNO\tIZNOS\r\n"
    "7\t05.03.2024\tK1\tA1\tUtičnica šuko bijela\tDobavljač d.o.o.\t2\t5,00\t10,00\t10,00\r\n"
    "8\t06.03.2024\tK2\tB2\tŽarulja 10 W 🔌 €\tĐuro i Ćiro d.o.o.\t1,5\t4,20\t6,30\t6,30\r\n"
    "9\t06.03.2024\tK2\tC3\t\"Kabel \"\"PP-Y\"\"\t3x1,5\"\tĐuro i Ćiro d.o.o.\t100\t0,85\t85,00\t85,00\r\n");
const QString kLabelExport = QString::fromUtf8(
    "SIFRA_ROBE\tNAZIV_ROBE_USLUGE\tJMJ\tCIJENA_S_PDV_OM\r\n"
    "A1\tUtičnica šuko bijela\tkom\t3,50\r\n"
    "B2\tŽarulja 10 W 🔌\tkom\t1.234,50\r\n"
    "C3\t\"Kabel \"\"PP-Y\"\"\t3x1,5\"\tm\t0,85\r\n");

QString exportFor(TextImport which) { return which == TextImport::labels ? kLabelExport : kSalesExport; }

QByteArray utf16(const QString &text, bool bigEndian)
{
    QStringEncoder encoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE,
                           QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

template <typename Records> QStringList digestOf(const Records &records)
{
    QStringList out;
    for (const auto &r : records)
        out << tesmor::json::dumpText(r.toJson());
    return out;
}

struct Parsed
{
    QStringList records;
    tesmor::imports::SkippedRows skipped;
};

// The import's own parse of `bytes`; a "file" row writes them to a file and
// reads it in blocks of a few bytes, cut anywhere (inside characters too).
Parsed parse(TextImport which, const QByteArray &bytes)
{
    Parsed p;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    if (which == TextImport::retailFile || which == TextImport::wholesaleFile) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the export");
    }
    const tesmor::csv::ExportFile file{path, 5};
    switch (which) {
    case TextImport::retail:
        p.records = digestOf(SalesFileParser::parseFileSync(bytes, QStringLiteral("promet.txt"), &p.skipped));
        break;
    case TextImport::retailFile:
        p.records = digestOf(SalesFileParser::parseCsv(file, &p.skipped));
        break;
    case TextImport::wholesale:
        p.records = digestOf(WholesaleFileParser::parseFileSync(bytes, QStringLiteral("vp.txt"), &p.skipped));
        break;
    case TextImport::wholesaleFile:
        p.records = digestOf(WholesaleFileParser::parseCsv(file, &p.skipped));
        break;
    case TextImport::receipts:
        p.records = digestOf(PrimkeFileParserIsolate::parseSync(bytes, QStringLiteral("primke.csv"), &p.skipped));
        break;
    case TextImport::labels: {
        naljepnice::LabelFileNotes notes;
        for (const LabelItem &item : naljepnice::_parseImportedRows(QStringLiteral("naljepnice.txt"), bytes, &notes))
            p.records << tesmor::json::dumpText(naljepnice::itemToJson(item));
        p.skipped = notes;
        break;
    }
    }
    return p;
}

void addImportRows()
{
    QTest::addColumn<int>("which");
    QTest::newRow("retail") << int(TextImport::retail);
    QTest::newRow("retail, from its file") << int(TextImport::retailFile);
    QTest::newRow("wholesale") << int(TextImport::wholesale);
    QTest::newRow("wholesale, from its file") << int(TextImport::wholesaleFile);
    QTest::newRow("goods receipts") << int(TextImport::receipts);
    QTest::newRow("labels") << int(TextImport::labels);
}

} // namespace

class TstTextImportEncodings : public QObject
{
    Q_OBJECT
private slots:
    void unicodeTextReadsAsUtf8_data() { addImportRows(); }
    void unicodeTextReadsAsUtf8()
    {
        QFETCH(int, which);
        const auto import = TextImport(which);
        const Parsed expected = parse(import, exportFor(import).toUtf8());
        // The receipts' exports know no quoting: the quoted name's tab moves
        // that line's columns, its quantity is a name, and the line is left
        // out and named.
        QCOMPARE(expected.records.size(), import == TextImport::receipts ? 2 : 3);
        QCOMPARE(expected.skipped.count, import == TextImport::receipts ? 1 : 0);
        QVERIFY(expected.records.join(u'\n').contains(QString::fromUtf8("Utičnica šuko")));
        for (const bool bigEndian : {false, true}) {
            const Parsed got = parse(import, utf16(exportFor(import), bigEndian));
            QCOMPARE(got.records, expected.records);
            QVERIFY(!got.skipped.headerRefused);
        }
    }

    // A header without the columns the import needs: the error the import
    // shows lists what the file's header holds.
    void unknownHeaderIsNamed_data() { addImportRows(); }
    void unknownHeaderIsNamed()
    {
        QFETCH(int, which);
        const QString text = QString::fromUtf8("Artikl\tOpis proizvoda\tKoličina\r\nx\ty\t1\r\n");
        for (const QByteArray &bytes : {text.toUtf8(), utf16(text, false)}) {
            const Parsed got = parse(TextImport(which), bytes);
            QVERIFY(got.records.isEmpty());
            QVERIFY(got.skipped.headerRefused);
            QCOMPARE(got.skipped.notes(), QString::fromUtf8("Pronađeni stupci: Artikl, Opis proizvoda, Količina."));
        }
    }

    // Every source that opens an export reader is a row of the tables above.
    void everyTextImportIsListed()
    {
        static const QRegularExpression opens(QStringLiteral("csv::ExportReader\\s+\\w+\\s*\\("));
        QStringList found;
        QDirIterator it(QDir(sourceRoot()).filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            if (QString::fromUtf8(f.readAll()).contains(opens))
                found << QDir(sourceRoot()).relativeFilePath(path);
        }
        found.sort();
        QStringList listed = kReaderSources;
        listed.sort();
        QCOMPARE(found, listed);
    }

    // The bytes a text import is told apart from a workbook by: a UTF-16
    // export is text, whatever its name.
    void unicodeTextIsText()
    {
        const QByteArray bytes = utf16(kLabelExport, false);
        QVERIFY(tesmor::imports::looksLikeText(bytes));
        QVERIFY(!tesmor::imports::isWorkbook(bytes, QStringLiteral("naljepnice.xls")));
        QVERIFY(!tesmor::imports::looksLikeText(utf16(QStringLiteral("a\u0001b"), false)));
    }
};

QTEST_GUILESS_MAIN(TstTextImportEncodings)
#include "tst_text_import_encodings.moc"

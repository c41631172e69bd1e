/*
 * Writes workbooks with ExcelExportHelper and reads them back out of the zip archive, so the
 * checks are about what the file holds and not about the helper's inner state. The bytes go
 * through zipEntry(), which unpacks one part, and Sheet, which turns the parts into cells by
 * reference. Further tests cover the CSV text of the same cell values, saving under a name already
 * taken, the failures that must throw, and the SHA-256 function.
 */
#include "core/api/api_exception.h"
#include "utils/excel_export_helper.h"
#include "utils/export_cells.h"
#include "utils/sha256.h"

#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <zip.h>

namespace {

// Returns the unpacked bytes of one archive entry. An archive that cannot be opened and an entry
// that is missing both give an empty array, so the caller sees a missing part as an empty one.
QByteArray zipEntry(const QByteArray &xlsx, const char *name)
{
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with its owner: libzip reads straight from xlsx, which has to
    // outlive the archive handle.
    zip_source_t *src = zip_source_buffer_create(xlsx.constData(), zip_uint64_t(xlsx.size()), 0, &err);
    zip_t *z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!z) {
        // An opened archive takes over the source and zip_close() releases it. Only when opening
        // fails does the source still belong to this function.
        if (src)
            zip_source_free(src);
        return {};
    }
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        // A count of 0 is the end of the entry and a negative one is an error; either ends the
        // loop, and what was read so far is kept.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

struct Cell
{
    QString type; // "n", "s", "b", "str", "inlineStr"
    QString value;
    // An index into the workbook's cell formats. 0 is the default format, and also what a cell
    // without the attribute gets.
    int style = 0;
};

// The cells of the first sheet by reference ("A1"), shared strings resolved.
struct Sheet
{
    // The map sorts its keys as text, column letter first: A1, A2, B1. The expected key lists
    // below are written in that order; with ten rows or more, A10 would come before A2.
    QMap<QString, Cell> cells;
    QStringList sheetNames;
    QByteArray styles;

    explicit Sheet(const QByteArray &xlsx)
    {
        QStringList shared;
        // Cells refer to shared strings by position, so the texts are collected in file order.
        // This relies on each shared string having a single text element; one split into several
        // runs would shift all indices after it.
        QXmlStreamReader ss(zipEntry(xlsx, "xl/sharedStrings.xml"));
        while (!ss.atEnd())
            if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == u"t")
                shared << ss.readElementText();
        QXmlStreamReader wb(zipEntry(xlsx, "xl/workbook.xml"));
        while (!wb.atEnd())
            if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet")
                sheetNames << wb.attributes().value(QLatin1String("name")).toString();
        styles = zipEntry(xlsx, "xl/styles.xml");

        QXmlStreamReader x(zipEntry(xlsx, "xl/worksheets/sheet1.xml"));
        QString ref;
        Cell cell;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement && x.name() == u"c") {
                ref = x.attributes().value(QLatin1String("r")).toString();
                // Starting from a fresh cell keeps the value of the previous one from leaking into
                // a cell that has none.
                cell = Cell{};
                // The type attribute is optional in the sheet format, and a cell without it is a
                // number.
                cell.type = x.attributes().hasAttribute(QLatin1String("t")) ? x.attributes().value(QLatin1String("t")).toString()
                                                               : QStringLiteral("n");
                cell.style = x.attributes().value(QLatin1String("s")).toInt();
            } else if (t == QXmlStreamReader::StartElement && x.name() == u"v") {
                cell.value = x.readElementText();
                // For this type the value read is an index into the shared strings; an index out
                // of range gives an empty text.
                if (cell.type == u"s")
                    cell.value = shared.value(cell.value.toInt());
            } else if (t == QXmlStreamReader::StartElement && x.name() == u"t" && cell.type == u"inlineStr") {
                cell.value = x.readElementText(); // a streamed workbook's texts
            } else if (t == QXmlStreamReader::EndElement && x.name() == u"c") {
                // Stored only at the closing tag, once the value has been read. A cell that has a
                // format but no value is stored too, with an empty value.
                cells.insert(ref, cell);
            }
        }
    }
};

} // namespace

class TstExcelExportHelper : public QObject
{
    Q_OBJECT
private slots:
    // The order files: one named sheet, no header styling.
    void namedTextSheet()
    {
        const Sheet s(ExcelExportHelper::encodeSheet(
            QStringLiteral("Narudzba"), {{QStringLiteral("SKU"), QStringLiteral("Kolicina")},
                                         {QStringLiteral("0101"), QStringLiteral("12.0")}}));
        QCOMPARE(s.sheetNames, QStringList{QStringLiteral("Narudzba")});
        QCOMPARE(s.cells.keys(), (QStringList{"A1", "A2", "B1", "B2"}));
        for (const Cell &c : s.cells) {
            QCOMPARE(c.type, QStringLiteral("s"));
            QCOMPARE(c.style, 0);
        }
        QCOMPARE(s.cells["B2"].value, QStringLiteral("12.0"));
        // The leading zero survives only because the cell is text; as a number it would become
        // 101.
        QCOMPARE(s.cells["A2"].value, QStringLiteral("0101"));
    }
    void headerOnly()
    {
        const Sheet s(ExcelExportHelper::encode({QStringLiteral("Datum"), QStringLiteral("Iznos €")}, {}));
        QCOMPARE(s.sheetNames, QStringList{QStringLiteral("Sheet1")});
        QCOMPARE(s.cells.keys(), (QStringList{"A1", "B1"}));
        QCOMPARE(s.cells["B1"].value, QStringLiteral("Iznos €"));
        QCOMPARE(s.cells["A1"].type, QStringLiteral("s"));
        // The header's style: bold on a solid grey fill.
        QVERIFY(s.cells["A1"].style > 0);
        QVERIFY(s.styles.contains("<b/>"));
        QVERIFY(s.styles.contains("FFE0E0E0"));
        QVERIFY(s.styles.contains("patternType=\"solid\""));
    }

    void values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number is numeric") << QVariant(5) << "n" << "5";
        // Too large for 32 bits, so a detour through int would damage it.
        QTest::newRow("64-bit whole number") << QVariant(qint64(123456789012)) << "n" << "123456789012";
        QTest::newRow("real keeps precision") << QVariant(1234.5678) << "n" << "1234.5678";
        QTest::newRow("negative") << QVariant(-0.25) << "n" << "-0.25";
        QTest::newRow("true is boolean") << QVariant(true) << "b" << "1";
        QTest::newRow("false is boolean") << QVariant(false) << "b" << "0";
        QTest::newRow("text") << QVariant(QStringLiteral("Čučak žica š")) << "s" << QStringLiteral("Čučak žica š");
        QTest::newRow("numeric text stays text") << QVariant(QStringLiteral("5")) << "s" << "5";
        // A plain QDate is written as ISO text. Only values made by export_cells::date() become
        // real date cells, as the "a stored day" row shows.
        QTest::newRow("date as its text") << QVariant(QDate(2026, 1, 5)) << "s" << "2026-01-05";
        // Money is a number in cents (1550.8799999999999 was written as it
        // came); a stored day is a date (its serial).
        QTest::newRow("money rounded to cents") << export_cells::money(172.32 * 9) << "n" << "1550.88";
        // The nearest double to 2.675 lies slightly below it, so the tiny addition puts the value
        // clearly above half a cent, and it rounds up.
        QTest::newRow("money half a cent up") << export_cells::money(2.675 + 1e-9) << "n" << "2.68";
        // Rounding -0.004 to cents gives zero with a minus sign; the cell must say "0" and not
        // "-0".
        QTest::newRow("negative money") << export_cells::money(-0.004) << "n" << "0";
        QTest::newRow("no money is empty") << export_cells::money(std::optional<double>()) << "" << "";
        // The serial counts days: 1 January 2026 is 46023, and 57 days later is 46080. The time of
        // day is dropped, otherwise the number would have a fraction.
        QTest::newRow("a stored day") << export_cells::date(QStringLiteral("2026-02-27 08:15:00")) << "n" << "46080";
        // A text that cannot be read as a day is kept as text, with the blanks around it removed.
        QTest::newRow("a stored text that is no day")
            << export_cells::date(QStringLiteral(" 27.2. ")) << "s" << QStringLiteral("27.2.");
        QTest::newRow("null is empty") << QVariant() << "" << "";
        // The sheet format has no number for NaN, so the cell stays empty.
        QTest::newRow("NaN is empty, file stays valid")
            << QVariant(std::numeric_limits<double>::quiet_NaN()) << "" << "";
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        QFETCH(QString, text);
        // The headers take row 1, so the value under test, second in the first data row, is in B2,
        // one column beyond the only header.
        const Sheet s(ExcelExportHelper::encode({QStringLiteral("A")}, {{QStringLiteral("x"), value}}));
        if (type.isEmpty()) {
            // An empty text leaves no value in the cell.
            QVERIFY(!s.cells.contains("B2") || s.cells["B2"].value.isEmpty());
        } else {
            QVERIFY(s.cells.contains("B2"));
            QCOMPARE(s.cells["B2"].type, type);
            QCOMPARE(s.cells["B2"].value, text);
            // Data cells carry no header style; money and days one of their own.
            const bool formatted = export_cells::moneyOf(value) || export_cells::dayOf(value);
            // Checked both ways: money and days must have a format of their own, and every other
            // value must have none.
            QCOMPARE(s.cells["B2"].style > 0, formatted);
        }
    }

    void raggedRows()
    {
        const ExcelExportHelper::Rows rows{{1, 2, 3}, {4}, {}, {QStringLiteral("a"), QStringLiteral("b")}};
        const Sheet s(ExcelExportHelper::encode({QStringLiteral("h1"), QStringLiteral("h2")}, rows));
        // An empty row writes no cells but keeps its place, so there is no A4 and the last row
        // stands in row 5. C2 shows that a row longer than the header is not cut.
        QCOMPARE(s.cells.keys(), (QStringList{"A1", "A2", "A3", "A5", "B1", "B2", "B5", "C2"}));
        QCOMPARE(s.cells["C2"].value, QStringLiteral("3"));
        QCOMPARE(s.cells["B5"].value, QStringLiteral("b"));
    }

    // The two number formats: money with two decimals, days as dates.
    void moneyAndDayFormats()
    {
        const Sheet s(ExcelExportHelper::encode({QStringLiteral("A")},
                                                {{export_cells::money(1.5), export_cells::date(QStringLiteral("2025-03-07"))}}));
        QVERIFY(s.styles.contains("formatCode=\"#,##0.00\""));
        QVERIFY(s.styles.contains("formatCode=\"dd.mm.yyyy\""));
        QVERIFY(s.cells["A2"].style != s.cells["B2"].style);
    }

    // The streamed workbook holds what encode() writes for the same rows,
    // given in pieces.
    void streamWritesWhatEncodeWrites()
    {
        const QStringList headers{QStringLiteral("Datum"), QStringLiteral("Iznos")};
        ExcelExportHelper::Rows rows;
        // The row for i stands in sheet row i + 2, as the header takes row 1 and counting starts
        // at 0. The last one, i = 2499, is in row 2501.
        for (int i = 0; i < 2500; ++i)
            rows << QVariantList{QStringLiteral("Redak %1").arg(i), export_cells::money(i * 1.1), i};
        ExcelExportHelper::Stream stream(headers);
        stream.append(rows.mid(0, 1000));
        // An empty piece must add no row and leave no gap; the count below stays at 2500, the
        // header not included.
        stream.append({});
        stream.append(rows.mid(1000));
        QCOMPARE(stream.rowCount(), qint64(2500));
        const Sheet streamed(stream.finish());
        const Sheet whole(ExcelExportHelper::encode(headers, rows));
        QCOMPARE(streamed.cells.size(), whole.cells.size());
        for (const QString ref : {"A1", "B1", "A2", "B2", "C2", "A1000", "B1001", "C2501", "B2501"}) {
            QCOMPARE(streamed.cells[ref].value, whole.cells[ref].value);
            // Only "number or not" is compared: the streamed workbook keeps its texts inside the
            // cells, while encode() puts them in the shared strings, so the type names differ by
            // design.
            QCOMPARE(streamed.cells[ref].type == QStringLiteral("n"), whole.cells[ref].type == QStringLiteral("n"));
        }
        // Row 2501 holds i = 2499, and 2499 × 1.1 = 2748.9. The fixed value guards against both
        // writers being wrong in the same way.
        QCOMPARE(streamed.cells["B2501"].value, QStringLiteral("2748.9"));
        // finish() can be called once; a second call must throw and not hand out another workbook.
        QVERIFY_THROWS_EXCEPTION(TesmorException, stream.finish());
    }

    void csvTexts_data()
    {
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QString>("text");
        QTest::newRow("money") << export_cells::money(172.32 * 9) << "1550.88";
        // Money always shows two decimals. The plain real number 4.0 in the quantity row shows
        // one, so the text depends on how the cell was made and not just on its value.
        QTest::newRow("whole money") << export_cells::money(3.0) << "3.00";
        QTest::newRow("no money") << export_cells::money(std::optional<double>()) << "";
        QTest::newRow("day") << export_cells::date(QStringLiteral("2025-03-07")) << "07.03.2025";
        QTest::newRow("no day") << export_cells::date(std::nullopt) << "";
        QTest::newRow("whole number") << QVariant(qint64(-3)) << "-3";
        QTest::newRow("quantity") << QVariant(4.0) << "4.0";
        // The semicolon comes back as it is: csvText() adds no quotes around a text that contains
        // a delimiter.
        QTest::newRow("text") << QVariant(QStringLiteral("Kabel; 3x1,5")) << "Kabel; 3x1,5";
        QTest::newRow("null") << QVariant() << "";
    }
    void csvTexts()
    {
        QFETCH(QVariant, cell);
        QFETCH(QString, text);
        QCOMPARE(export_cells::csvText(cell), text);
    }

    // A second export of the same name (the same minute, or one still open
    // in a spreadsheet program) never replaces the first: it is numbered,
    // and both keep their own rows.
    void aSecondSaveNeverReplacesTheFirst()
    {
        QTemporaryDir dir;
        const QString p1 = ExcelExportHelper::saveTo(dir.path(), QStringLiteral("izvoz.xlsx"),
                                                     ExcelExportHelper::encode({"prvi"}, {{1}}));
        const QString p2 = ExcelExportHelper::saveTo(dir.path(), QStringLiteral("izvoz.xlsx"),
                                                     ExcelExportHelper::encode({"drugi"}, {{2}, {3}}));
        QCOMPARE(p1, dir.filePath(QStringLiteral("izvoz.xlsx")));
        QCOMPARE(p2, dir.filePath(QStringLiteral("izvoz-2.xlsx")));
        const auto sheetOf = [](const QString &path) {
            // A file that cannot be opened gives an empty sheet, so the comparisons below fail
            // with a clear message.
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? Sheet(f.readAll()) : Sheet(QByteArray());
        };
        // The first file is read only after the second save, which shows that the save left it
        // alone.
        QCOMPARE(sheetOf(p1).cells["A1"].value, QStringLiteral("prvi"));
        const Sheet second = sheetOf(p2);
        QCOMPARE(second.cells["A1"].value, QStringLiteral("drugi"));
        QCOMPARE(second.cells["A3"].value, QStringLiteral("3"));
        // The full list also shows that saving leaves no extra file behind. "-" sorts before ".",
        // so the numbered name comes first.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("izvoz-2.xlsx"), QStringLiteral("izvoz.xlsx")}));
    }

    void saveIntoUnwritableFolderFails()
    {
        QTemporaryDir dir;
        // A plain file stands where the folder should be. This fails for any user, whereas a
        // folder without write permission would not stop an administrator.
        QFile blocker(dir.filePath(QStringLiteral("not_a_folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(TesmorException,
                                 ExcelExportHelper::saveTo(blocker.fileName(), QStringLiteral("a.xlsx"), "x"));
    }

    void tooLongTextIsAnErrorNotALostCell()
    {
        // A spreadsheet cell holds at most 32767 characters. The whole export must fail, since a
        // file with one text missing would look complete.
        const QString longText(40000, QLatin1Char('x'));
        QVERIFY_THROWS_EXCEPTION(TesmorException, ExcelExportHelper::encode({QStringLiteral("h")}, {{longText}}));
    }

    void sha256_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray()
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // The input has 56 bytes. Padding needs at least 9 more, which makes 65 and so spills over
        // the 64-byte block into a second one.
        QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                    << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
        // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own
        // after a long run of full ones.
        QTest::newRow("million a") << QByteArray(1000000, 'a')
                                   << "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    }
    void sha256()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, digest);
        QCOMPARE(sha256Hex(input), digest);
    }
};

QTEST_GUILESS_MAIN(TstExcelExportHelper)
#include "tst_excel_export_helper.moc"

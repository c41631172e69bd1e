#include "core/api/api_exception.h"
#include "core/imports/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/data/sales_file_parser.h"
#include "features/wholesale/data/wholesale_file_parser.h"
#include "utils/coro_utils.h"
#include "utils/xlsx_reader.h"
#include "support/xlsx_fixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

// What the three import parsers share: how they treat damaged files, bad
// cells, blank lines before the header and error cells.
namespace {

enum class Parser { Sales, Wholesale, Primke };

// One header and one line that each of the three parsers accepts.
const QByteArray kHeader = "BROJ;DATUM;SIFRA;SIFRA_ROBE;NAZIV_DOBAVLJACA;KOLICINA;CIJENA;UKUPNO;IZNOS";
const QByteArray kLine = "7;05.03.2024;K1;A1;Dobavljač;2;5;10;10";

size_t parseCount(Parser p, const QByteArray &bytes, const QString &name)
{
    switch (p) {
    case Parser::Sales:
        return SalesFileParser::parseFileSync(bytes, name).size();
    case Parser::Wholesale:
        return WholesaleFileParser::parseFileSync(bytes, name).size();
    case Parser::Primke:
        return PrimkeFileParserIsolate::parseSync(bytes, name).size();
    }
    return 0;
}

// The records' count and the rows the parser left out.
std::pair<size_t, tesmor::imports::SkippedRows> parseNoting(Parser p, const QByteArray &bytes, const QString &name)
{
    tesmor::imports::SkippedRows skipped;
    size_t count = 0;
    switch (p) {
    case Parser::Sales:
        count = SalesFileParser::parseFileSync(bytes, name, &skipped).size();
        break;
    case Parser::Wholesale:
        count = WholesaleFileParser::parseFileSync(bytes, name, &skipped).size();
        break;
    case Parser::Primke:
        count = PrimkeFileParserIsolate::parseSync(bytes, name, &skipped).size();
        break;
    }
    return {count, skipped};
}

QCoro::Task<size_t> parseInWorker(Parser p, QByteArray bytes, QString name)
{
    switch (p) {
    case Parser::Sales: {
        auto task = SalesFileParserIsolate::parse(std::move(bytes), std::move(name));
        co_return (co_await std::move(task)).size();
    }
    case Parser::Wholesale: {
        auto task = WholesaleFileParserIsolate::parse(std::move(bytes), std::move(name));
        co_return (co_await std::move(task)).size();
    }
    case Parser::Primke: {
        auto task = PrimkeFileParserIsolate::parse(std::move(bytes), std::move(name));
        co_return (co_await std::move(task)).size();
    }
    }
    co_return size_t(0);
}

void addParserRows(const char *what)
{
    QTest::newRow(qPrintable(QStringLiteral("sales: %1").arg(QLatin1String(what)))) << int(Parser::Sales);
    QTest::newRow(qPrintable(QStringLiteral("wholesale: %1").arg(QLatin1String(what)))) << int(Parser::Wholesale);
    QTest::newRow(qPrintable(QStringLiteral("goods receipt: %1").arg(QLatin1String(what)))) << int(Parser::Primke);
}

// A row per parser and format ("parser", "workbook").
void addParserAndFormatRows()
{
    QTest::addColumn<int>("parser");
    QTest::addColumn<bool>("workbook");
    for (Parser p : {Parser::Sales, Parser::Wholesale, Parser::Primke})
        for (bool book : {true, false})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(int(p)).arg(book ? "workbook" : "csv"))) << int(p) << book;
}

QByteArray inlineCell(const QByteArray &text) { return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>"; }

// A sheet with the shared header in its first row and the given rows of
// cell XML after it.
QByteArray sheetWith(const QList<QByteArray> &rows)
{
    QByteArray xml = "<row r=\"1\">";
    for (const QByteArray &h : kHeader.split(';'))
        xml += inlineCell(h);
    xml += "</row>";
    int r = 2;
    for (const QByteArray &cells : rows)
        xml += "<row r=\"" + QByteArray::number(r++) + "\">" + cells + "</row>";
    return fixtures::handWorkbook({{QStringLiteral("List1"), xml}});
}

// The shared line with its date cell (and any other) as given.
QByteArray lineCells(const QByteArray &dateCell, const QByteArray &amountCell = "<c><v>10</v></c>")
{
    return "<c><v>7</v></c>" + dateCell + inlineCell("K1") + inlineCell("A1") + inlineCell("Dobavljač")
         + "<c><v>2</v></c><c><v>5</v></c>" + amountCell + amountCell;
}

} // namespace

class TstImportFiles : public QObject
{
    Q_OBJECT
private slots:
    void damagedWorkbookIsAnError_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");

        QByteArray junk(4096, '\0');
        QRandomGenerator rng(7);
        for (char &c : junk)
            c = char(rng.bounded(256));
        const QByteArray book = sheetWith({lineCells("<c><v>45356</v></c>")});
        // A legacy compound document: the magic number and a zeroed header.
        const QByteArray legacy = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
        // Far more cells than a sheet may span: the reader stops at its limit.
        QByteArray overLimit = "<row r=\"1\">";
        for (const QByteArray &h : kHeader.split(';'))
            overLimit += inlineCell(h);
        overLimit += "</row>";
        for (int i = 0; i < 3100; ++i)
            overLimit += "<row r=\"" + QByteArray::number(i + 2) + "\"><c r=\"XFD" + QByteArray::number(i + 2)
                       + "\"><v>1</v></c></row>";
        const QByteArray bomb = fixtures::handWorkbook({{QStringLiteral("List1"), overLimit}});

        struct Case
        {
            const char *what;
            QByteArray bytes;
            const char *name;
            const char *says;
        };
        const Case cases[] = {
            {"random bytes", junk, "promet.xlsx", "XLSX"},
            {"truncated workbook", book.left(book.size() / 2), "promet.xlsx", "XLSX"},
            {"legacy xls", legacy, "promet.xls", ".xls"},
            {"over the reader's limits", bomb, "promet.xlsx", "ćelija"},
        };
        for (const Case &c : cases)
            for (Parser p : {Parser::Sales, Parser::Wholesale, Parser::Primke})
                QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(c.what)).arg(int(p))))
                    << int(p) << c.bytes << QString::fromLatin1(c.name) << QString::fromUtf8(c.says);
    }
    void damagedWorkbookIsAnError()
    {
        QFETCH(int, parser);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, says);
        QString message;
        try {
            parseCount(Parser(parser), bytes, name);
            QFAIL("read as an empty import");
        } catch (const tesmor::XlsxError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(says), qPrintable(message));
        // The worker hands the same text to the screen.
        try {
            tesmor::blockingWait(parseInWorker(Parser(parser), bytes, name));
            QFAIL("read as an empty import");
        } catch (const TesmorException &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // A workbook whose first sheet holds a note (a title, a remark) and whose
    // later sheet holds the export is read from the export's sheet; with no
    // sheet of the export, the refusal names the first sheet's header.
    void theExportIsReadFromTheSheetThatHoldsIt_data()
    {
        QTest::addColumn<int>("parser");
        addParserRows("note, then the export");
    }
    void theExportIsReadFromTheSheetThatHoldsIt()
    {
        QFETCH(int, parser);
        const QByteArray note = "<row r=\"1\">" + inlineCell("Izvoz veleprodaje, prosinac.") + "</row>";
        QByteArray data = "<row r=\"1\">";
        for (const QByteArray &h : kHeader.split(';'))
            data += inlineCell(h);
        data += "</row>";
        for (int r = 2; r <= 4; ++r)
            data += "<row r=\"" + QByteArray::number(r) + "\">" + lineCells("<c><v>45356</v></c>") + "</row>";
        const QByteArray book = fixtures::handWorkbook(
            {{QStringLiteral("Napomena"), note}, {QStringLiteral("Prazno"), QByteArray()}, {QStringLiteral("Podaci"), data}});
        const auto [count, skipped] = parseNoting(Parser(parser), book, QStringLiteral("izvoz.xlsx"));
        QCOMPARE(count, size_t(3));
        QVERIFY2(skipped.notes().isEmpty(), qPrintable(skipped.notes()));

        const QByteArray notesOnly =
            fixtures::handWorkbook({{QStringLiteral("Napomena"), note}, {QStringLiteral("Druga"), note}});
        const auto [none, refused] = parseNoting(Parser(parser), notesOnly, QStringLiteral("izvoz.xlsx"));
        QCOMPARE(none, size_t(0));
        QVERIFY2(refused.notes().contains(QStringLiteral("Izvoz veleprodaje, prosinac.")), qPrintable(refused.notes()));
    }

    void textUnderWorkbookNameIsStillRead_data()
    {
        QTest::addColumn<int>("parser");
        addParserRows("csv named xlsx");
    }
    void textUnderWorkbookNameIsStillRead()
    {
        QFETCH(int, parser);
        QCOMPARE(parseCount(Parser(parser), kHeader + "\r\n" + kLine + "\r\n", QStringLiteral("promet.xlsx")), size_t(1));
    }

    // The bytes tell a workbook, not the name it was saved under: a real
    // workbook called ".csv", ".txt" or nothing gives its rows, and text
    // that merely begins with "PK" is still text.
    void workbookUnderTextNameIsReadAsOne_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QList<QByteArray> lines;
        for (int i = 0; i < 200; ++i)
            lines << lineCells("<c><v>45356</v></c>");
        const QByteArray book = sheetWith(lines);
        const QByteArray pkText = "PK;" + kHeader + "\n1;" + kLine + "\n";
        const std::tuple<const char *, QByteArray, const char *, int> cases[] = {
            {"workbook as .csv", book, "promet.csv", 200},
            {"workbook as .CSV", book, "PROMET.CSV", 200},
            {"workbook without an ending", book, "promet", 200},
            {"text starting with PK as .csv", pkText, "promet.csv", 1},
        };
        for (const auto &[what, bytes, name, rows] : cases)
            for (Parser p : {Parser::Sales, Parser::Wholesale, Parser::Primke})
                QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(what)).arg(int(p))))
                    << int(p) << bytes << QString::fromLatin1(name) << rows;
    }
    void workbookUnderTextNameIsReadAsOne()
    {
        QFETCH(int, parser);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QCOMPARE(parseCount(Parser(parser), bytes, name), size_t(rows));
        // The path readers decide the same way from the file's first bytes.
        QVERIFY(tesmor::imports::isWorkbook(bytes, name) == (rows == 200));
    }

    void badDateCostsItsOwnRow_data()
    {
        QTest::addColumn<int>("parser");
        addParserRows("serial out of range in row 1500 of 2000");
    }
    void badDateCostsItsOwnRow()
    {
        QFETCH(int, parser);
        QList<QByteArray> rows;
        for (int i = 1; i <= 2000; ++i)
            rows << lineCells(i == 1500 ? "<c><v>1e12</v></c>" : "<c><v>45356</v></c>");
        QCOMPARE(parseCount(Parser(parser), sheetWith(rows), QStringLiteral("promet.xlsx")), size_t(1999));
    }

    // A line whose date cannot be read is left out, counted and named by its
    // row in the file (the header is row 1), in a workbook and in a CSV.
    void skippedRowsAreNamed_data()
    {
        addParserAndFormatRows();
    }
    void skippedRowsAreNamed()
    {
        QFETCH(int, parser);
        QFETCH(bool, workbook);
        QByteArray bytes;
        if (workbook) {
            QList<QByteArray> rows;
            // Rows 3 and 6 out of range (row 6 some 270,000 years on, a day no
            // four-digit year holds), row 8 not a date.
            for (int i = 2; i <= 10; ++i)
                rows << lineCells(i == 3   ? "<c><v>1e12</v></c>"
                                  : i == 6 ? "<c><v>99999999</v></c>"
                                  : i == 8 ? inlineCell("31.02.2024")
                                           : "<c><v>45356</v></c>");
            bytes = sheetWith(rows);
        } else {
            bytes = kHeader + "\n";
            for (int i = 2; i <= 10; ++i)
                bytes += (i == 3 ? QByteArray(kLine).replace("05.03.2024", "31.02.2024")
                          : i == 6 ? QByteArray(kLine).replace("05.03.2024", "xx")
                          : i == 8 ? QByteArray(kLine).replace("05.03.2024", "2024-13-01")
                                   : kLine) + "\n";
            bytes += "\n"; // a blank line is no skipped row
        }
        const auto [count, skipped] =
            parseNoting(Parser(parser), bytes, workbook ? QStringLiteral("a.xlsx") : QStringLiteral("a.csv"));
        QCOMPARE(count, size_t(6));
        QCOMPARE(skipped.count, 3);
        QCOMPARE(skipped.firstRows, (QList<int>{3, 6, 8}));
        QVERIFY(!skipped.reason.isEmpty());
        QVERIFY(skipped.summary().startsWith(QStringLiteral("Preskočeno redaka: 3 (")));
        QVERIFY(skipped.summary().contains(QStringLiteral("redci 3, 6, 8)")));
        // Nothing left out: nothing to tell.
        const auto [all, none] = parseNoting(Parser(parser), kHeader + "\n" + kLine + "\n", QStringLiteral("a.csv"));
        QCOMPARE(all, size_t(1));
        QVERIFY(!none.any());
        QVERIFY(none.summary().isEmpty());
    }

    // Every line a reader leaves out is counted and named, a quantity of 0
    // and a number that does not read among them; numbers grouped by a
    // blank, a no-break or a narrow no-break space read whole. A line of a
    // named document lost that way is noted against it. The receipts keep a
    // line of quantity 0 (a receipt line may carry only its value).
    void everyLeftOutLineIsNamed_data()
    {
        addParserAndFormatRows();
    }
    void everyLeftOutLineIsNamed()
    {
        QFETCH(int, parser);
        QFETCH(bool, workbook);
        // Rows 2 to 7 (the header is row 1), then a row of empty cells.
        const QList<QByteArray> quantities{"2", "0", "1\xC2\xA0" "234", "1\xE2\x80\xAF" "234,5", "12x", "2"};
        QByteArray bytes;
        if (workbook) {
            QList<QByteArray> rows;
            for (const QByteArray &q : quantities)
                rows << "<c><v>7</v></c><c><v>45356</v></c>" + inlineCell("K1") + inlineCell("A1") +
                            inlineCell("Dobavljač") + inlineCell(q) + "<c><v>5</v></c>" + inlineCell("1 234,50") +
                            inlineCell("1 234,50");
            rows << inlineCell("") + inlineCell(" ");
            bytes = sheetWith(rows);
        } else {
            bytes = kHeader + "\n";
            for (const QByteArray &q : quantities)
                bytes += "7;05.03.2024;K1;A1;Dobavljač;" + q + ";5;1 234,50;1 234,50\n";
            bytes += ";;;;;;;;\n";
        }
        tesmor::imports::SkippedRows skipped;
        QList<double> read;
        const QString name = workbook ? QStringLiteral("a.xlsx") : QStringLiteral("a.csv");
        switch (Parser(parser)) {
        case Parser::Sales:
            for (const SaleRecord &r : SalesFileParser::parseFileSync(bytes, name, &skipped)) {
                read << r.quantity;
                QCOMPARE(r.revenue, std::optional<double>(1234.5));
            }
            break;
        case Parser::Wholesale:
            for (const SaleRecord &r : WholesaleFileParser::parseFileSync(bytes, name, &skipped)) {
                read << r.quantity;
                QCOMPARE(r.revenue, std::optional<double>(1234.5));
            }
            break;
        case Parser::Primke:
            for (const PrimkaLineRow &r : PrimkeFileParserIsolate::parseSync(bytes, name, &skipped))
                read << r.kolicina;
            break;
        }
        if (Parser(parser) == Parser::Primke) {
            QCOMPARE(read, (QList<double>{2, 0, 1234, 1234.5, 2}));
            QCOMPARE(skipped.summary(), QStringLiteral("Preskočeno redaka: 1 (neispravan broj u stupcu KOLICINA; redak 6)."));
            return;
        }
        QCOMPARE(read, (QList<double>{2, 1234, 1234.5, 2}));
        QCOMPARE(skipped.summary(),
                 QStringLiteral("Preskočeno redaka: 2 (količina 0: 1; neispravan broj u stupcu KOLICINA: 1; redci 3, 6)."));
        const tesmor::imports::SkippedRows::DocumentKey document{QStringLiteral("2024-03-05"), QStringLiteral("7")};
        QCOMPARE(skipped.lostByDocument.value(document), 2);
        QCOMPARE(skipped.lostByDocument.size(), 1);
    }

    void skippedRowsSummary_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << QList<int>{4} << QStringLiteral("Datum nije ispravan")
                             << QStringLiteral("Preskočeno redaka: 1 (Datum nije ispravan; redak 4).");
        QTest::newRow("more than named") << 9 << QList<int>{2, 3, 5, 7, 11, 13} << QStringLiteral("Datum izvan raspona.")
                                         << QStringLiteral("Preskočeno redaka: 9 (Datum izvan raspona; redci 2, 3, 5, 7, 11 …).");
        // Rows left out for several reasons: each reason with its count.
        QTest::newRow("several reasons") << 3 << QList<int>{12, 13, 20} << QStringLiteral("količina 0")
                                         << QStringLiteral("Preskočeno redaka: 3 (količina 0: 1; drugo: 2; redci 12, 13, 20).");
        QTest::newRow("numbers unknown") << 2 << QList<int>{0, 0} << QString() << QStringLiteral("Preskočeno redaka: 2.");
    }
    void skippedRowsSummary()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, rows);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        tesmor::imports::SkippedRows s;
        const bool several = QByteArray(QTest::currentDataTag()) == "several reasons";
        for (int i = 0; i < count; ++i)
            s.add(i < rows.size() ? rows[i] : 0, i == 0 || !several ? reason : QStringLiteral("drugo"));
        QCOMPARE(s.summary(), text);
    }

    void blankLinesBeforeTheHeader_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QByteArray>("lead");
        for (Parser p : {Parser::Sales, Parser::Wholesale, Parser::Primke}) {
            QTest::newRow(qPrintable(QStringLiteral("empty line %1").arg(int(p)))) << int(p) << QByteArray("\r\n");
            QTest::newRow(qPrintable(QStringLiteral("blanks, tab and BOM %1").arg(int(p))))
                << int(p) << QByteArray("\xEF\xBB\xBF\n   \t\r\n\n");
            QTest::newRow(qPrintable(QStringLiteral("windows-1250 no-break space %1").arg(int(p))))
                << int(p) << QByteArray("\xA0\n");
        }
    }
    void blankLinesBeforeTheHeader()
    {
        QFETCH(int, parser);
        QFETCH(QByteArray, lead);
        QCOMPARE(parseCount(Parser(parser), lead + kHeader + "\n" + kLine + "\n", QStringLiteral("promet.csv")), size_t(1));
    }

    // An export is read whole into memory, large or small.
    void fileReadWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 1000;
        QTest::newRow("large, not a page multiple") << (5 << 20) + 4097;
    }
    void fileReadWhole()
    {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("izvoz.csv")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(size));
        out.close();
        QFile in(out.fileName());
        QVERIFY(in.open(QIODevice::ReadOnly));
        bool ok = false;
        const QByteArray read = tesmor::imports::readFileBytes(in, &ok);
        QVERIFY(ok);
        QVERIFY(read == bytes);
    }

    void errorCellReadsAsMissing()
    {
        const QByteArray book = sheetWith({lineCells("<c><v>45356</v></c>", "<c t=\"e\"><v>#DIV/0!</v></c>")});
        const auto sales = SalesFileParser::parseFileSync(book, QStringLiteral("promet.xlsx"));
        QCOMPARE(sales.size(), size_t(1));
        QVERIFY(!sales[0].revenue); // not 0
        // Wholesale computes a missing net amount: 2 × 5.
        const auto wholesale = WholesaleFileParser::parseFileSync(book, QStringLiteral("vp.xlsx"));
        QCOMPARE(wholesale.size(), size_t(1));
        QCOMPARE(wholesale[0].revenue, std::optional<double>(10));
        // An error where the text of a required cell should be drops the line.
        const QByteArray noSku = sheetWith({"<c><v>7</v></c><c><v>45356</v></c><c t=\"e\"><v>#N/A</v></c>"
                                            "<c t=\"e\"><v>#N/A</v></c>" + inlineCell("D") + "<c><v>2</v></c>"});
        QVERIFY(SalesFileParser::parseFileSync(noSku, QStringLiteral("promet.xlsx")).empty());
        QVERIFY(PrimkeFileParserIsolate::parseSync(noSku, QStringLiteral("primke.xlsx")).empty());
    }
};

QTEST_GUILESS_MAIN(TstImportFiles)
#include "tst_import_files.moc"

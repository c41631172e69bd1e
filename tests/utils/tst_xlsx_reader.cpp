/*
 * Checks an XLSX reader from the outside: workbooks are built in memory, read through XlsxReader,
 * and the rows, cell kinds, texts or XlsxError messages are compared with expected ones. Small
 * hand-written sheets pin down single cells and odd markup, while generated sheets of several
 * megabytes exercise the streaming read, its inflating thread and its limits. Helpers build the
 * input, count threads, or damage a compressed part at a chosen place. The tests share just the
 * constant style table, so they can run in any order. Sheets are addressed from 0, and row indexes
 * are one less than the r attribute in the XML.
 */
#include "utils/xlsx_reader.h"
#include "support/xlsx_fixtures.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <zip.h>

using namespace tesmor;
using fixtures::Formula;

namespace {

// Covers both steps that can throw, opening the workbook and reading the sheet. The reader dies on
// return, so the rows are handed back by value.
std::vector<XlsxRow> firstSheet(const QByteArray &bytes)
{
    XlsxReader r(bytes);
    return r.rows(0);
}

// A one-cell sheet whose cell is written by hand.
QByteArray oneCell(const QByteArray &cellXml, const QByteArray &sst = {}, const QByteArray &styles = {})
{
    // The cell always lands in row 1. In the cell XML, s counts into the cellXfs list of styles
    // and v of a t="s" cell counts into sst, both from 0.
    return fixtures::handWorkbook({{QStringLiteral("S"), "<row r=\"1\">" + cellXml + "</row>"}}, sst, styles);
}

// A cell's s attribute picks an entry of cellXfs: 0 is general, 1 is format 14, 2 is 22, 3 is 46,
// and 4 and 5 lead to the custom codes 164 and 165 declared above them. The lone xf in
// cellStyleXfs is a decoy: if it were counted too, the indexes would shift by one and s="5" would
// find the date format 164 instead of the money format.
const QByteArray kStyles =
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\\ &quot;kn&quot;\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
    "<xf numFmtId=\"46\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>";

// The threads of this process: a sheet is inflated on a thread of its own,
// which must be gone however the read ends.
int threadCount()
{
    // Linux lists one directory per live thread here, named by its id, so the number of entries is
    // the thread count. Tests compare a count from before a read with one from after it, never
    // with a fixed number, since the test process may have threads of its own.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Rows of an inline text, a real and a formula: several megabytes of XML
// for 60,000 rows, far more than is inflated ahead of the reader.
QByteArray bigSheet(int rows, int markupAfter = 0)
{
    // Row n carries three values that can be recomputed from n alone: a text ending in n, the real
    // n.5 and the cached formula result 2n+1. Row 1 thus gives 1.5 and 3. The text mixes a raw
    // letter, a named entity, a decimal and a hexadecimal reference and a CR LF, so it reads as
    // "Čep & čč", a line feed and n. largeSheetReadWhole depends on exactly these values.
    QByteArray sheet;
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        sheet += "<row r=\"" + n + "\" spans=\"1:3\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Čep &amp; &#269;&#x10D;\r\n" + n
               + "</t></is></c><c r=\"B" + n + "\" s=\"0\"><v>" + n + ".5</v></c><c r=\"C" + n
               + "\"><f>B" + n + "*2</f><v>" + QByteArray::number(2 * i + 1) + "</v></c></row>";
        // Rows count from 1, so the default of 0 matches none of them and the sheet stays free of
        // comments.
        if (i == markupAfter)
            sheet += "<!-- the scanner leaves comments to the XML parser -->";
    }
    return sheet;
}

// The inflated bytes of one part of a zip.
QByteArray inflatedPart(const QByteArray &zipBytes, const char *name)
{
    // Ownership decides the cleanup: once zip_open_from_source succeeds, the archive owns the
    // source and zip_discard releases both; if it fails, the source still belongs to the caller
    // and is freed here. The source points into zipBytes without copying (the 0 argument), which
    // is fine because the archive is closed before the function returns.
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &err);
    zip_t *z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    QByteArray out;
    if (zip_file_t *f = z ? zip_fopen(z, name, 0) : nullptr) {
        char buf[65536];
        // zip_fread gives 0 at the end and -1 on an error, and either ends the loop. A part that
        // is missing or can't be opened yields an empty array, which withDamagedDeflate catches by
        // comparing the size with keep.
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    if (z)
        zip_discard(z);
    else if (src)
        zip_source_free(src);
    return out;
}

// The zip with one deflated part's stream replaced by one of the same
// length: the part's first `keep` bytes in stored blocks, then a block of
// the reserved type, which the inflater refuses as damaged data. Empty when
// the part is not found or its stream is too short for that.
QByteArray withDamagedDeflate(QByteArray zipBytes, const char *name, qsizetype keep)
{
    const QByteArray inflated = inflatedPart(zipBytes, name);
    // In a zip, a local file header has 30 fixed bytes followed directly by the part's name, so
    // the header starts 30 bytes before the name. A name that isn't found gives -1 - 30 = -31,
    // caught as negative below. The signature check rejects a match that is not preceded by such a
    // header.
    const qsizetype header = zipBytes.indexOf(QByteArray(name)) - 30;
    if (inflated.size() < keep || header < 0 || !zipBytes.mid(header).startsWith("PK\x03\x04"))
        return {};
    const uchar *h = reinterpret_cast<const uchar *>(zipBytes.constData() + header);
    // Little-endian fields of the local header: flags at 6, method at 8, packed size at 18, and
    // the lengths of name and extra field at 26 and 28. The data begins after those two variable
    // fields. Method 8 is deflate; bit 3 of the flags means the sizes are not in this header, so
    // packed could not be relied on.
    const quint32 packed = qFromLittleEndian<quint32>(h + 18);
    const qsizetype data = header + 30 + qFromLittleEndian<quint16>(h + 26) + qFromLittleEndian<quint16>(h + 28);
    if (qFromLittleEndian<quint16>(h + 8) != 8 || (qFromLittleEndian<quint16>(h + 6) & 8))
        return {}; // not deflated, or its sizes come after the data
    QByteArray stream;
    // A stored block holds at most 65,535 bytes, so longer content is split. For keep = 1,500,000
    // that makes 22 full blocks and one of 58,230 bytes. Each costs five bytes before its data:
    // the type byte, then the length and its complement, low byte first. The inflater checks that
    // the two agree, so a wrong complement would bring the error too early.
    for (qsizetype at = 0; at < keep;) {
        const quint16 n = quint16(std::min<qsizetype>(0xFFFF, keep - at));
        stream += '\0'; // a stored block, not the last
        stream += char(n & 0xFF);
        stream += char(n >> 8);
        stream += char(~n & 0xFF);
        stream += char((~n >> 8) & 0xFF);
        stream += inflated.mid(at, n);
        at += n;
    }
    stream += char(0x07); // the last block, of type 3: reserved
    // The replacement may not outgrow the old stream, or the offsets and sizes recorded elsewhere
    // in the zip would no longer fit. Any shortfall is filled with zeros, which the inflater does
    // not get to because it stops at the reserved block.
    if (stream.size() > qsizetype(packed))
        return {};
    stream.append(qsizetype(packed) - stream.size(), '\0');
    return zipBytes.replace(data, qsizetype(packed), stream);
}

// Reads the first sheet to its failure: the indexes of the rows handed out
// before it, and the error's text (empty when the sheet read without one).
std::vector<int> rowsBeforeError(XlsxReader &r, QString &error)
{
    // Rows gathered before the throw survive because the vector lives outside the try block. Just
    // XlsxError is turned into text; another exception type passes through to the test. The
    // handler never stops the read, so an empty error means the sheet was read to its end.
    std::vector<int> seen;
    error.clear();
    try {
        r.readSheet(0, [&](const XlsxRow &row) {
            seen.push_back(row.index);
            return true;
        });
    } catch (const XlsxError &e) {
        error = e.message();
    }
    return seen;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per newRow and picks its
// values with QFETCH by column name and type. A renamed column must therefore be changed in both
// slots. A failed check returns from the slot at once.
class TstXlsxReader : public QObject
{
    Q_OBJECT
private slots:
    void cellKindsFromWrittenWorkbook()
    {
        // One row with nine values of different types, written by the fixture and read back in the
        // same order. B1 is 42, so the formula's cached result is given as 84.
        const QByteArray bytes = fixtures::writtenWorkbook({
            {QStringLiteral("Šifra č"), 42, 12.5, 25.0, true, QDate(2024, 3, 5), QDateTime(QDate(2024, 3, 5), QTime(10, 22)),
             QTime(8, 30, 15), QVariant::fromValue(Formula{QStringLiteral("=B1*2"), 84})},
        });
        QVERIFY(!bytes.isEmpty());
        const auto rows = firstSheet(bytes);
        QCOMPARE(rows.size(), size_t(1));
        const auto &c = rows[0].cells;
        QCOMPARE(c.size(), size_t(9));
        QCOMPARE(c[0].kind, XlsxCellKind::Text);
        QCOMPARE(c[0].text, QStringLiteral("Šifra č"));
        QCOMPARE(c[1].kind, XlsxCellKind::Integer);
        QCOMPARE(c[1].integer, 42);
        QCOMPARE(c[2].kind, XlsxCellKind::Real);
        QCOMPARE(c[2].number, 12.5);
        // A whole number stored without a fraction reads as an integer.
        QCOMPARE(c[3].kind, XlsxCellKind::Integer);
        QCOMPARE(c[4].kind, XlsxCellKind::Boolean);
        QVERIFY(c[4].boolean);
        QCOMPARE(c[5].kind, XlsxCellKind::Date);
        QCOMPARE(c[5].date(), QDate(2024, 3, 5));
        QCOMPARE(c[5].toString(), QStringLiteral("2024-03-05T00:00:00.000Z"));
        QCOMPARE(c[6].kind, XlsxCellKind::DateTime);
        // The sheet stores no time zone, so the reader's value is compared as UTC: the clock
        // reading 10:22 must come back unshifted on a machine in any zone.
        QCOMPARE(c[6].dateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 22), Qt::UTC));
        QCOMPARE(c[7].kind, XlsxCellKind::Time);
        QCOMPARE(c[7].toString(), QStringLiteral("08:30:15"));
        // A formula is read by its cached value, never by its text.
        QCOMPARE(c[8].kind, XlsxCellKind::Integer);
        QCOMPARE(c[8].integer, 84);
        QVERIFY(c[8].formula);
    }

    void handWrittenCells_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<XlsxCellKind>("kind");
        QTest::addColumn<QString>("text");
        const QByteArray sst = "<si><t>plain</t></si>"
                               "<si><r><rPr><b/></rPr><t>Bo</t></r><r><t xml:space=\"preserve\">ld run</t></r>"
                               "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
                               "<si><t>a_x000D_b</t></si>";
        QTest::newRow("shared") << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>") << XlsxCellKind::Text << "plain";
        QTest::newRow("shared rich text runs, phonetic skipped")
            << QByteArray("<c r=\"A1\" t=\"s\"><v>1</v></c>") << XlsxCellKind::Text << "Bold run";
        QTest::newRow("escaped control character")
            << QByteArray("<c r=\"A1\" t=\"s\"><v>2</v></c>") << XlsxCellKind::Text << "a\rb";
        // The shared table has entries 0 to 2, so index 9 names none. The cell becomes empty
        // instead of failing the whole sheet.
        QTest::newRow("shared index out of range is empty")
            << QByteArray("<c r=\"A1\" t=\"s\"><v>9</v></c>") << XlsxCellKind::Empty << "";
        QTest::newRow("inline") << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><t>unutra</t></is></c>")
                                << XlsxCellKind::Text << "unutra";
        QTest::newRow("inline rich")
            << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r></is></c>")
            << XlsxCellKind::Text << "ab";
        QTest::newRow("formula string result")
            << QByteArray("<c r=\"A1\" t=\"str\"><f>CONCAT(\"x\",\"y\")</f><v>xy</v></c>") << XlsxCellKind::Text << "xy";
        QTest::newRow("boolean false") << QByteArray("<c r=\"A1\" t=\"b\"><v>0</v></c>") << XlsxCellKind::Boolean << "false";
        QTest::newRow("error") << QByteArray("<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>") << XlsxCellKind::Error << "#DIV/0!";
        QTest::newRow("negative integer") << QByteArray("<c r=\"A1\"><v>-17</v></c>") << XlsxCellKind::Integer << "-17";
        QTest::newRow("real keeps its point") << QByteArray("<c r=\"A1\"><v>3.0</v></c>") << XlsxCellKind::Real << "3.0";
        QTest::newRow("exponent") << QByteArray("<c r=\"A1\"><v>1.5E-3</v></c>") << XlsxCellKind::Real << "0.0015";
        // The value is about 1.2e20, beyond the 9.2e18 that a signed 64-bit integer holds, so it
        // falls back to a double and loses its last digits. The next case goes one step further:
        // 1e999 exceeds a double as well, whose limit is about 1.8e308, and the digits are kept as
        // text.
        QTest::newRow("integer beyond 64 bits is a real")
            << QByteArray("<c r=\"A1\"><v>123456789012345678901</v></c>") << XlsxCellKind::Real << "1.2345678901234568e+20";
        QTest::newRow("overflowing number kept as text")
            << QByteArray("<c r=\"A1\"><v>1e999</v></c>") << XlsxCellKind::Text << "1e999";
        // A style without a value must not make a date out of nothing: s="1" is a date format, yet
        // the kind stays Empty.
        QTest::newRow("styled blank") << QByteArray("<c r=\"A1\" s=\"1\"/>") << XlsxCellKind::Empty << "";
        QTest::newRow("date style 14") << QByteArray("<c r=\"A1\" s=\"1\"><v>45292</v></c>") << XlsxCellKind::Date
                                       << "2024-01-01T00:00:00.000Z";
        // The whole part of a serial counts days and the fraction is the share of a day: 45292 is
        // 1 January 2024 and .75 of 24 hours is 18:00. In the custom date case, 45356 is 64 days
        // later, which is 5 March in a leap year.
        QTest::newRow("date-time style 22") << QByteArray("<c r=\"A1\" s=\"2\"><v>45292.75</v></c>")
                                            << XlsxCellKind::DateTime << "2024-01-01T18:00:00.000Z";
        QTest::newRow("time style 46") << QByteArray("<c r=\"A1\" s=\"3\"><v>0.5</v></c>") << XlsxCellKind::Time
                                       << "12:00:00";
        QTest::newRow("custom date format") << QByteArray("<c r=\"A1\" s=\"4\"><v>45356</v></c>") << XlsxCellKind::Date
                                            << "2024-03-05T00:00:00.000Z";
        // Same number as in the case above, but with the money format, so the difference in kind
        // comes from the format code alone.
        QTest::newRow("custom money format is no date")
            << QByteArray("<c r=\"A1\" s=\"5\"><v>45356</v></c>") << XlsxCellKind::Integer << "45356";
        QTest::newRow("ISO date cell") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-03-05</v></c>") << XlsxCellKind::Date
                                       << "2024-03-05T00:00:00.000Z";
        QTest::newRow("ISO date-time cell") << QByteArray("<c r=\"A1\" t=\"d\"><v>2024-03-05T06:00:00Z</v></c>")
                                            << XlsxCellKind::DateTime << "2024-03-05T06:00:00.000Z";
    }
    void handWrittenCells()
    {
        QFETCH(QByteArray, cell);
        QFETCH(XlsxCellKind, kind);
        QFETCH(QString, text);
        // Entry 1 is split into two runs that must be joined, with the blank-sensitive second run
        // kept as written, while the text under rPh must not be added. In entry 2, _x000D_ is the
        // escape for character 0x0D, a carriage return. The expected texts of the "shared" cases
        // follow from this table.
        const QByteArray sst = "<si><t>plain</t></si>"
                               "<si><r><rPr><b/></rPr><t>Bo</t></r><r><t xml:space=\"preserve\">ld run</t></r>"
                               "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
                               "<si><t>a_x000D_b</t></si>";
        const auto rows = firstSheet(oneCell(cell, sst, kStyles));
        QCOMPARE(rows.size(), size_t(1));
        // Blank cells at the end of a row may be left out of the vector, so a row holding just one
        // blank cell can have no cells at all. A default cell then stands in for it; it is a named
        // variable because c is a reference and needs an object that lives on.
        const XlsxCell empty;
        const XlsxCell &c = rows[0].cells.empty() ? empty : rows[0].cells[0];
        QCOMPARE(c.kind, kind);
        QCOMPARE(c.toString(), text);
    }

    // Decimals are read by a shortcut where their digits allow it: every
    // value must be the very double the standard conversion gives.
    void realsReadToTheLastBit()
    {
        // The values sit around the limits of exact arithmetic. 9007199254740993 is 2^53 + 1,
        // which a double can't hold: it lies halfway between two neighbours and must round to the
        // even one, 9007199254740992. Others have more digits than 64 bits hold, long runs of
        // zeros, a missing digit before or after the point, an exponent, blanks or a plus sign.
        const QList<QByteArray> texts = {
            "0.594", "0.8159999999999999", "-12.5", "0.1", "0.3", "123.456", "2.675", "4.35", "5.", ".5", "-0.0",
            "1.7976931348623157", "9007199254740992.5", "900719925474099.3", "9007199254740993.0",
            "1.0000000000000002", "1234567890123456789.5", "0.0000000000000000000001", "0.000000000000000000001",
            "1e5", "2.5E-3", "  7.25 ", "+3.5", "0000000000000000001.5", "99999999999999999999.9"};
        QByteArray row = "<row r=\"1\">";
        // Cells without an r attribute take the next column, so cell i of the row belongs to
        // texts[i].
        for (const QByteArray &t : texts)
            row += "<c><v>" + t + "</v></c>";
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), row + "</row>"}}));
        const auto rows = r.rows(0);
        QCOMPARE(rows.at(0).cells.size(), size_t(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed
            // for the expected value; the reader gets the text with them. The local t must stay
            // alive while b points into it.
            const QByteArray t = texts[i].trimmed();
            const char *b = t.constData() + (t.startsWith('+') ? 1 : 0);
            double expected = 0;
            std::from_chars(b, t.constData() + t.size(), expected);
            const XlsxCell &c = rows[0].cells[size_t(i)];
            QCOMPARE(c.kind, XlsxCellKind::Real);
            // Bits are compared, not values: QCOMPARE treats nearly equal doubles as equal, and
            // even == would take -0.0 for 0.0. The message prints 17 significant digits, enough to
            // tell any two doubles apart.
            QVERIFY2(std::memcmp(&c.number, &expected, sizeof expected) == 0,
                     qPrintable(QStringLiteral("%1: %2 != %3").arg(QString::fromLatin1(t)).arg(c.number, 0, 'g', 17)
                                    .arg(expected, 0, 'g', 17)));
        }
    }

    // Sheets are read by a scanner of their own that leaves to the XML
    // parser whatever it does not know, also after rows were handed out:
    // every row comes once, as the XML parser reads it.
    void unusualSheetMarkup_data()
    {
        // Expected rows are written as index, colon, then the cells joined by commas, each as
        // column letter, = and text. An empty cell leaves nothing between its commas: "1:,B=2" is
        // the second row with A empty and B holding 2.
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QStringList>("rows");
        // A plain first row for the cases where the odd markup comes later. It has been handed out
        // by then, so a restart that forgot this would show "0:A=1" twice.
        const QByteArray two = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
        QTest::newRow("entities in an inline string")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a &amp; b &lt;c&gt; &quot;d&apos;</t></is></c></row>")
            << QStringList{"0:A=a & b <c> \"d'"};
        QTest::newRow("character reference")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#269;&#x107;</t></is></c></row>")
            << QStringList{"0:A=čć"};
        // U+1F4A1 lies outside the 16-bit range and must become a surrogate pair in the QString.
        // &#0000382; is ž in spite of its leading zeros, and &#65; is a plain A.
        QTest::newRow("references to letters, beyond the first plane, in capitals and with zeros")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Vodi&#269; &#x1F4A1;</t></is></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>&#x10C;&#x0107;&#0000382;&#65;</t></is></c></row>")
            << QStringList{"0:A=Vodič \U0001F4A1,B=ČćžA"};
        QTest::newRow("reference longer than the scanner reads")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#x00000000010C;</t></is></c></row>")
            << QStringList{"0:A=Č"};
        QTest::newRow("CR LF inside a value reads as LF")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c></row>")
            << QStringList{"0:A=a\nb"};
        // XML turns a raw CR, or a raw CR LF pair, into one LF, but leaves characters written as
        // references alone. So "\r\r\n" becomes two line feeds, one for the lone CR and one for
        // the pair, while &#13;&#10; stays CR LF.
        QTest::newRow("lone CR reads as LF, a referenced CR stays")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\rb\r\r\nc&#13;&#10;d</t></is></c></row>")
            << QStringList{"0:A=a\nb\n\nc\r\nd"};
        // References count in numbers as well: &#49; is the digit 1, so the value is 12.5. The
        // text of the formula is decoded or skipped without reaching the cell.
        QTest::newRow("references in a value and a formula")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>&quot;&#269;&quot;</f><v>&#269;&#x0107;</v></c>"
                          "<c r=\"B1\" s=\"0\" t=\"n\"><v>&#49;2.5</v></c></row>")
            << QStringList{"0:A=čć,B=12.5"};
        // The empty C1 at the end does not show in the expected row, since blank cells there are
        // dropped; "00" is the same style index as 0.
        QTest::newRow("explicit number type and style indices")
            << QByteArray("<row r=\"1\" spans=\"1:3\"><c r=\"A1\" s=\"0\" t=\"n\"><v>7</v></c>"
                          "<c r=\"B1\" s=\"00\" t=\"n\"><v>-2.25</v></c><c r=\"C1\" t=\"n\"/></row>")
            << QStringList{"0:A=7,B=-2.25"};
        QTest::newRow("comment after a row") << two + "<!-- x --><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
                                             << QStringList{"0:A=1", "1:,B=2"};
        QTest::newRow("rich inline string after a row")
            << two + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t></r></is></c></row>"
            << QStringList{"0:A=1", "1:A=xy"};
        // Elements are recognised by their local name, so x:row, x:c and x:v read like row, c and
        // v.
        QTest::newRow("prefixed elements") << QByteArray("<x:row r=\"1\"><x:c r=\"A1\"><x:v>7</x:v></x:c></x:row>")
                                           << QStringList{"0:A=7"};
        QTest::newRow("formula with quotes, blanks between elements")
            << QByteArray("<row r=\"1\">\n <c r=\"A1\" t=\"str\">\n  <f>CONCAT(&quot;x&quot;)</f>\n  <v>x</v>\n </c>\n</row>\n")
            << QStringList{"0:A=x"};
        // A1 and B1 are blank but hold the places before C1, hence the two commas. Row 2 is
        // missing from the XML and is still handed out, empty, so that row 3 arrives with index 2.
        QTest::newRow("single quotes, blanks around =, empty forms")
            << QByteArray("<row r = '1' ><c r='A1' s = '0' /><c r='B1'><v/></c><c r='C1'><v>3</v></c></row><row r='3'/>")
            << QStringList{"0:,,C=3", "1:", "2:"};
        // plain letters: a byte lost between inflated chunks shows in the text
        const QByteArray longText = QByteArray("Zarulja 16 A, ").repeated(60'000);
        // 14 characters repeated 60,000 times make one value of 840,000 bytes, so it has to be put
        // together from many pieces. The row after it shows that reading goes on at the right
        // place.
        QTest::newRow("inline text spanning several inflated chunks")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + longText
                   + "</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
            << QStringList{"0:A=" + QString::fromLatin1(longText), "1:A=2"};
        QTest::newRow("Croatian letters and blanks kept")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> Žarulja đ </t></is></c></row>")
            << QStringList{"0:A= Žarulja đ "};
    }
    void unusualSheetMarkup()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QStringList, rows);
        QStringList seen;
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}));
        r.readSheet(0, [&](const XlsxRow &row) {
            QStringList cells;
            // Column letters are made by adding to 'A', which is enough for the cases here; a case
            // reaching past column Z would need another notation.
            for (size_t i = 0; i < row.cells.size(); ++i)
                cells << (row.cells[i].isEmpty() ? QString() : QChar(u'A' + int(i)) + u'=' + row.cells[i].toString());
            seen << QString::number(row.index) + u':' + cells.join(u',');
            return true;
        });
        // Comparing the whole list at once catches a row that is lost, doubled or out of order, as
        // well as a wrong cell.
        QCOMPARE(seen, rows);
    }

    // A sheet of several megabytes: its XML arrives in pieces, cut anywhere
    // (inside a value, a tag, an entity, a letter). Markup that the scanner
    // leaves to the XML parser deep in the sheet makes the parser read it
    // again from the start: every row still comes once, in order.
    void largeSheetReadWhole_data()
    {
        QTest::addColumn<int>("markupAfter");
        // 0 puts no comment into the sheet, see bigSheet. The other case places one with 10,000
        // rows still to come, when 50,000 have already gone to the handler.
        QTest::newRow("scanned whole") << 0;
        QTest::newRow("given back to the XML parser after 50,000 rows") << 50'000;
    }
    void largeSheetReadWhole()
    {
        QFETCH(int, markupAfter);
        const int rows = 60'000;
        const QByteArray sheet = bigSheet(rows, markupAfter);
        // Guards the premise of the test: if bigSheet ever produced less than 4 MiB, the sheet
        // might no longer arrive in enough pieces to matter.
        QVERIFY(sheet.size() > 4 << 20);
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}));
        int seen = 0;
        r.readSheet(0, [&](const XlsxRow &row) {
            // The expected values are rebuilt from the running count, the inverse of bigSheet: the
            // first row must have index 0, a text ending in 1, the real 1.5 and the integer 3. A
            // plain condition is used because QCOMPARE returns without a value, which a handler
            // returning bool can't do. Stopping at the first wrong row keeps one mistake from
            // printing thousands of warnings.
            const int i = ++seen;
            if (row.index != i - 1 || row.cells.size() != 3
                || row.cells[0].text != QStringLiteral("Čep & čč\n%1").arg(i)
                || row.cells[1].number != i + 0.5 || row.cells[2].integer != 2 * i + 1) {
                qWarning() << "row" << row.index << row.cells.size();
                return false;
            }
            return true;
        });
        QCOMPARE(seen, rows);
    }

    void brokenSheetAfterRowsFails_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        // Two sound rows come before each fault, and the test expects exactly their indexes, 0 and
        // 1. A new case must keep its fault behind them.
        const QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
        QTest::newRow("unclosed value") << rows + "<row r=\"3\"><c r=\"A3\"><v>3</c></row>";
        QTest::newRow("undefined entity") << rows + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>";
        QTest::newRow("control character") << rows + "<row r=\"3\"><c r=\"A3\"><v>\x01</v></c></row>";
        // XML allows just a lower-case x in a hexadecimal reference. The cases below name
        // characters that XML excludes even when written as references: NUL, a lone surrogate, a
        // number above 0x10FFFF and U+FFFE.
        QTest::newRow("reference with a capital X") << rows + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&#X10C;</t></is></c></row>";
        QTest::newRow("reference to NUL") << rows + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&#0;</t></is></c></row>";
        QTest::newRow("reference to a surrogate") << rows + "<row r=\"3\"><c r=\"A3\"><v>&#xD800;</v></c></row>";
        QTest::newRow("reference beyond Unicode") << rows + "<row r=\"3\"><c r=\"A3\"><v>&#x110000;</v></c></row>";
        QTest::newRow("reference to U+FFFE") << rows + "<row r=\"3\"><c r=\"A3\"><v>&#65534;</v></c></row>";
        QTest::newRow("reference without digits") << rows + "<row r=\"3\"><c r=\"A3\"><v>&#;</v></c></row>";
        QTest::newRow("reference with a letter") << rows + "<row r=\"3\"><c r=\"A3\"><v>&#12a;</v></c></row>";
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
        QTest::newRow("bad UTF-8") << rows + "<row r=\"3\"><c r=\"A3\"><v>\xC3\x28</v></c></row>";
        QTest::newRow("repeated attribute") << rows + "<row r=\"3\"><c r=\"A3\" r=\"B3\"><v>3</v></c></row>";
        // An attribute without a value is not well-formed. It stands after the closing sheetData
        // tag, so a reader that stopped looking once the rows were over would miss it.
        QTest::newRow("broken markup after the rows") << rows + "</sheetData><bad attr><sheetData>";
    }
    void brokenSheetAfterRowsFails()
    {
        QFETCH(QByteArray, sheet);
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}));
        QString error;
        const std::vector<int> seen = rowsBeforeError(r, error);
        // This Croatian phrase means invalid XML. It is required for each kind of fault, whichever
        // stage of the reading noticed it.
        QVERIFY2(error.contains(QStringLiteral("neispravan XML")), qPrintable(error));
        QCOMPARE(seen, (std::vector<int>{0, 1})); // the rows before the fault, once
    }

    void sparseCellsAndRowsArePlacedByReference()
    {
        // C is column index 2 and AA is the 27th column, index 26, so the first written row must
        // grow to 27 cells. In row 5, two cells without a reference fill A and B, E5 jumps over C
        // and D, and the last one continues at F, which makes six cells.
        const QByteArray sheet = "<row r=\"2\"><c r=\"C2\"><v>1</v></c><c r=\"AA2\"><v>2</v></c></row>"
                                 "<row r=\"5\"><c><v>3</v></c><c><v>4</v></c><c r=\"E5\"><v>5</v></c><c><v>6</v></c></row>";
        const auto rows = firstSheet(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}));
        // Gaps between rows are filled as well: rows 1, 3 and 4 do not occur in the XML but are
        // handed out empty, giving five rows in all.
        QCOMPARE(rows.size(), size_t(5));
        QVERIFY(rows[0].isEmpty());
        QCOMPARE(rows[1].index, 1);
        QCOMPARE(rows[1].cells.size(), size_t(27));
        QVERIFY(rows[1].cells[0].isEmpty());
        QCOMPARE(rows[1].cells[2].integer, 1);
        QCOMPARE(rows[1].cells[26].integer, 2);
        QVERIFY(rows[2].isEmpty() && rows[3].isEmpty());
        // cells without a reference follow the previous one
        const auto &r5 = rows[4].cells;
        QCOMPARE(r5.size(), size_t(6));
        QCOMPARE(r5[0].integer, 3);
        QCOMPARE(r5[1].integer, 4);
        QVERIFY(r5[2].isEmpty());
        QCOMPARE(r5[4].integer, 5);
        QCOMPARE(r5[5].integer, 6);
    }

    void sheetsInWorkbookOrder()
    {
        // Each sheet contains its own position as text, so a name paired with the wrong part is
        // noticed. With the files reversed, the order has to come from the workbook's list.
        const QByteArray bytes = fixtures::handWorkbook(
            {{QStringLiteral("Prvi"), "<row r=\"1\"><c t=\"inlineStr\"><is><t>1</t></is></c></row>"},
             {QStringLiteral("Drugi"), "<row r=\"1\"><c t=\"inlineStr\"><is><t>2</t></is></c></row>"},
             {QStringLiteral("Treći"), "<row r=\"1\"><c t=\"inlineStr\"><is><t>3</t></is></c></row>"}},
            {}, {}, /*reverseFiles*/ true);
        XlsxReader r(bytes);
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("Prvi"), QStringLiteral("Drugi"), QStringLiteral("Treći")}));
        QCOMPARE(r.rows(0)[0].cells[0].text, QStringLiteral("1"));
        QString third;
        r.readSheet(QStringLiteral("Treći"), [&](const XlsxRow &row) {
            third = row.cells[0].text;
            return true;
        });
        QCOMPARE(third, QStringLiteral("3"));
        // Unknown sheets fail with XlsxError rather than read as empty. With three sheets, 3 is
        // the first index past the end.
        QVERIFY_THROWS_EXCEPTION(XlsxError, r.readSheet(QStringLiteral("Nema"), [](const XlsxRow &) { return true; }));
        QVERIFY_THROWS_EXCEPTION(XlsxError, r.readSheet(3, [](const XlsxRow &) { return true; }));
    }

    // A handler that stops or throws ends the read there, also in a sheet
    // far larger than what is inflated ahead of it: no row after it, no
    // thread left behind, and the reader can read the sheet again.
    void handlerStopsEarly_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("stopAt");
        QTest::newRow("small sheet") << 100 << 3;
        // Stopping halfway leaves 30,000 rows unread, so the inflating thread still has work when
        // the handler quits and has to be ended before its time.
        QTest::newRow("sheet of several megabytes") << 60'000 << 30'000;
    }
    void handlerStopsEarly()
    {
        QFETCH(int, rows);
        QFETCH(int, stopAt);
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), bigSheet(rows)}}));
        // Taken after the reader is built and before the first read, so the later comparisons show
        // just what the reads leave behind.
        const int threads = threadCount();
        std::vector<int> seen;
        r.readSheet(0, [&](const XlsxRow &row) {
            seen.push_back(row.index);
            // The row on which the handler returns false has been counted already. With stopAt =
            // 3, the calls see indexes 0, 1 and 2, and the third one returns false.
            return int(seen.size()) < stopAt;
        });
        QCOMPARE(int(seen.size()), stopAt);
        QCOMPARE(seen.back(), stopAt - 1);
        QCOMPARE(threadCount(), threads);
        // a handler's own error comes out unchanged, not through the XML parser
        int last = -1;
        // Throws two rows beyond the last index that would follow the earlier stop, so this second
        // read must have begun anew and passed the old stopping point. The exact type is checked:
        // an exception wrapped into XlsxError would fail here.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                 r.readSheet(0, [&](const XlsxRow &row) -> bool {
                                     last = row.index;
                                     if (row.index == stopAt + 2)
                                         throw std::out_of_range("row");
                                     return true;
                                 }));
        // The index is stored before the throw, so a row delivered after it would raise last above
        // stopAt + 2.
        QCOMPARE(last, stopAt + 2);
        QCOMPARE(threadCount(), threads);
        // the reader stays usable
        QCOMPARE(r.rows(0).size(), size_t(rows));
        // By now the same reader has been stopped, thrown out of and read to the end, and none of
        // the three reads may leave a thread.
        QCOMPARE(threadCount(), threads);
    }

    void numberFormatClassification_data()
    {
        // The numbers returned by classifyFormatCode, as the cases show: 0 is no date, 1 a date, 2
        // a date with time, 3 a time.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::newRow("general") << "General" << 0;
        QTest::newRow("money with literal") << "#,##0.00\\ \"kn\"" << 0;
        QTest::newRow("scientific") << "0.00E+00" << 0;
        QTest::newRow("currency bracket") << "[$€-41A] #,##0.00" << 0;
        // Letters in quotes are literal text: the d in "dana" must not make this a date. The same
        // goes for brackets with a colour or currency, such as the d in [Red], whereas [h] does
        // count as a time.
        QTest::newRow("quoted letters only") << "0 \"dana\"" << 0;
        QTest::newRow("croatian date") << "dd.mm.yyyy." << 1;
        // The letter m is ambiguous: here it is a month, but next to hours or seconds, as in mm:ss
        // below, it means minutes.
        QTest::newRow("month name") << "mmm-yy" << 1;
        QTest::newRow("locale date") << "[$-41A]d. mmmm yyyy." << 1;
        QTest::newRow("date-time") << "dd.mm.yyyy hh:mm" << 2;
        QTest::newRow("time") << "hh:mm:ss" << 3;
        QTest::newRow("minutes seconds") << "mm:ss" << 3;
        QTest::newRow("am/pm time") << "h:mm AM/PM" << 3;
        QTest::newRow("elapsed hours") << "[h]:mm" << 3;
        QTest::newRow("coloured date") << "[Red]dd/mm/yyyy;@" << 1;
    }
    void numberFormatClassification()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(xlsx::classifyFormatCode(code), kind);
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("1 Jan 1900") << 1.0 << QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        // The 1900 system counts a 29 February 1900 that never existed, as serial 60. Serials 59
        // and 61 are therefore neighbouring days, and the conversion has to use a different offset
        // on each side of the gap.
        QTest::newRow("28 Feb 1900") << 59.0 << QDateTime(QDate(1900, 2, 28), QTime(0, 0), Qt::UTC);
        QTest::newRow("1 Mar 1900") << 61.0 << QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("epoch") << 25569.0 << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("with time") << 45292.75 << QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC);
        // 0.0000000001 of a day is about 9 microseconds, which must disappear in rounding instead
        // of spoiling the comparison with midnight.
        QTest::newRow("rounds to the millisecond") << 45292.0000000001 << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        // Serials that can't be turned into a date give an invalid QDateTime, not an error:
        // infinity here, and 200 million days, over half a million years, in the next case.
        QTest::newRow("not finite") << qInf() << QDateTime();
        QTest::newRow("out of range") << 2e8 << QDateTime();
    }
    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(QDateTime, expected);
        QCOMPARE(xlsx::serialToDateTime(serial), expected);
    }

    void date1904Workbook()
    {
        // With date1904 set, day 0 is 1 January 1904, so the value 0 has to give that date. The
        // cell needs s="1", which leads to format 14, to be read as a date at all. The id "x" has
        // nothing to point to.
        QByteArray bytes = fixtures::zipOf({
            {QStringLiteral("xl/workbook.xml"),
             "<workbook xmlns:r=\"r\"><workbookPr date1904=\"1\"/><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"x\"/></sheets></workbook>"},
            {QStringLiteral("xl/worksheets/sheet1.xml"),
             "<worksheet><sheetData><row r=\"1\"><c s=\"1\"><v>0</v></c></row></sheetData></worksheet>"},
            {QStringLiteral("xl/styles.xml"), "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        });
        // no relationship files at all: the default part names are used
        const auto rows = firstSheet(bytes);
        QCOMPARE(rows.at(0).cells.at(0).date(), QDate(1904, 1, 1));
    }

    // ---- hostile and broken files

    void brokenFilesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = oneCell("<c r=\"A1\"><v>1</v></c>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("BROJ;DATUM\n1;2\n");
        QTest::newRow("truncated zip") << good.left(good.size() / 2);
        // A zip ends with a directory end record of 22 bytes. Dropping 30 removes it together with
        // the tail of the directory itself.
        QTest::newRow("cut before the central directory") << good.left(good.size() - 30);
        QByteArray corrupted = good;
        // Starting at 60 spares the signature and the fixed fields of the first header, so the
        // bytes still look like a zip at the start. XOR with a nonzero value changes each byte it
        // touches.
        for (qsizetype i = 60; i < corrupted.size() / 2; i += 7)
            corrupted[i] = char(corrupted[i] ^ 0x5A);
        QTest::newRow("corrupted data") << corrupted;
        QTest::newRow("legacy compound document") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0');
        QTest::newRow("zip without workbook") << fixtures::zipOf({{QStringLiteral("a.txt"), "x"}});
        QTest::newRow("broken sheet XML") << fixtures::handWorkbook({{QStringLiteral("S"), "<row><c><v>1</c></row>"}});
        QTest::newRow("DTD refused") << fixtures::zipOf(
            {{QStringLiteral("xl/workbook.xml"),
              "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><workbook>&b;</workbook>"}});
        // A worksheet has at most 1,048,576 rows and 16,384 columns. ZZZZ in the next case would
        // be column 475,254. Filling the gap before such a cell must not even be tried.
        QTest::newRow("row number out of range")
            << fixtures::handWorkbook({{QStringLiteral("S"), "<row r=\"2000000\"><c><v>1</v></c></row>"}});
        QTest::newRow("column out of range")
            << fixtures::handWorkbook({{QStringLiteral("S"), "<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>"}});
        for (int seed = 1; seed <= 3; ++seed) {
            // Fixed seeds give the same junk on each run, so a failing case can be repeated by its
            // name. The second variant starts with the zip signature, to get past a check that
            // looks at the first bytes alone.
            QRandomGenerator rng{quint32(seed)};
            QByteArray junk(4096, '\0');
            for (char &ch : junk)
                ch = char(rng.bounded(256));
            QTest::newRow(qPrintable(QStringLiteral("random bytes %1").arg(seed))) << junk;
            QByteArray pkJunk = "PK\x03\x04" + junk;
            QTest::newRow(qPrintable(QStringLiteral("random after zip magic %1").arg(seed))) << pkJunk;
        }
    }
    void brokenFilesFailCleanly()
    {
        QFETCH(QByteArray, bytes);
        try {
            // The error may come from the constructor or from a later sheet, so both are inside
            // the try block and all sheets are read. An exception other than XlsxError is not
            // caught here and fails the test.
            XlsxReader r(bytes);
            for (int i = 0; i < r.sheetCount(); ++i)
                r.rows(i);
            QFAIL("no error");
        } catch (const XlsxError &e) {
            // The word fragments below leave out the first letter where its case may vary: "rror"
            // finds both "Error" and "error".
            QVERIFY(!e.message().isEmpty());
            // Croatian only: none of the archive library's English texts.
            for (const char *english : {"Not a zip", "archive", "rror", "failure", "nconsistent", "Invalid", "Premature",
                                        "ompression", "CRC", "No such"})
                QVERIFY2(!e.message().contains(QLatin1String(english)), qPrintable(e.message()));
        }
    }

    void zipBombStopsAtTheLimit_data()
    {
        QTest::addColumn<qint64>("maxPartBytes");
        QTest::addColumn<qint64>("maxTotalBytes");
        // Each case sets one limit to 16 MiB and leaves the other far above the 64 MiB the sheet
        // inflates to, 2 GiB or 1 GiB, so it is clear which of them stopped the read.
        QTest::newRow("one part's limit") << qint64(16 << 20) << qint64(2) * (1 << 30);
        QTest::newRow("all parts' limit") << (qint64(1) << 30) << qint64(16 << 20);
    }
    void zipBombStopsAtTheLimit()
    {
        QFETCH(qint64, maxPartBytes);
        QFETCH(qint64, maxTotalBytes);
        // 64 MiB of one repeated row compresses to a few hundred KiB.
        const QByteArray row = "<row><c><v>1</v></c></row>";
        QByteArray rows;
        rows.reserve(64 << 20);
        while (rows.size() < (64 << 20))
            rows += row;
        const QByteArray bytes = fixtures::handWorkbook({{QStringLiteral("S"), rows}});
        // Shows that the file itself is small, so the limit must be acting on inflated bytes and
        // not on the size of the input.
        QVERIFY(bytes.size() < 2 << 20);
        XlsxLimits limits;
        limits.maxPartBytes = maxPartBytes;
        limits.maxTotalBytes = maxTotalBytes;
        XlsxReader r(bytes, limits);
        const int threads = threadCount();
        qint64 seen = 0;
        try {
            r.readSheet(0, [&](const XlsxRow &) { ++seen; return true; });
            QFAIL("no error");
        } catch (const XlsxError &e) {
            // The text is the same for both limits: it names the part being inflated and the 16 MB
            // that were exceeded.
            QCOMPARE(e.message(),
                     QStringLiteral("XLSX datoteka je prevelika nakon raspakiranja (dio xl/worksheets/sheet1.xml premašuje 16 MB)."));
        }
        // Rows seen before the error prove that the limit acts during inflation, not after the
        // whole part is in memory. One row takes 26 bytes, so 16 MiB hold 645,277 of them, and no
        // more than that may have been handed out.
        QVERIFY(seen > 0);
        QVERIFY(seen < (16 << 20) / row.size() + 1);
        QCOMPARE(threadCount(), threads);
    }

    // A deflate stream damaged in the middle of a large sheet: the rows
    // before the damage come once, then the inflater's error.
    void damagedDeflateStreamMidSheet()
    {
        QByteArray sheet;
        // A fixed seed keeps the sheet, and so the place of the damage, the same on each run.
        QRandomGenerator rng{7};
        const int rows = 100'000;
        for (int i = 1; i <= rows; ++i) {
            // random letters, so that the compressed part stays megabytes long
            QByteArray text(32, Qt::Uninitialized);
            for (char &ch : text)
                ch = char('a' + rng.bounded(26));
            sheet += "<row r=\"" + QByteArray::number(i) + "\"><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        }
        // Random letters carry about 4.7 bits each, so 100,000 texts of 32 stay near 1.9 MB when
        // packed. That leaves room for 1,500,000 stored bytes and their block headers; with
        // repetitive text the helper would return an empty array, which the next check reports.
        const QByteArray bytes = withDamagedDeflate(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}),
                                                    "xl/worksheets/sheet1.xml", 1'500'000);
        QVERIFY(!bytes.isEmpty());
        XlsxReader r(bytes);
        const int threads = threadCount();
        QString error;
        const std::vector<int> seen = rowsBeforeError(r, error);
        // The message must blame the compressed data. The XML also ends in the middle of a row at
        // that point, but an XML error would hide the real cause.
        QCOMPARE(error, QStringLiteral("XLSX datoteka je oštećena: dio xl/worksheets/sheet1.xml se ne može "
                                       "raspakirati (sažeti podaci su oštećeni)."));
        // the rows whole in the first 1.5 MB, each once
        QVERIFY2(seen.size() > 15'000 && seen.size() < 25'000, qPrintable(QString::number(seen.size())));
        // A row takes about 90 bytes, so 1.5 MB hold nearly 16,800, inside the range checked
        // above. Index equal to position means none is missing, doubled or out of order.
        for (size_t i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], int(i));
        QCOMPARE(threadCount(), threads);
    }

    void cellLimit()
    {
        // A single far-right cell per row counts with the gap before it.
        QByteArray rows;
        // XFD is the last column, number 16,384. Counted with their gaps, 200 such rows make
        // 3,276,800 cells, and the total passes the limit of 1,000,000 in row 62. Counted as
        // written they would be a mere 200 and would pass, though each row's vector has to hold
        // all the blanks.
        for (int i = 1; i <= 200; ++i)
            rows += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"XFD" + QByteArray::number(i) + "\"><v>1</v></c></row>";
        XlsxLimits limits;
        limits.maxCells = 1'000'000;
        XlsxReader r(fixtures::handWorkbook({{QStringLiteral("S"), rows}}), limits);
        try {
            r.rows(0);
            QFAIL("no error");
        } catch (const XlsxError &e) {
            // Matches just the Croatian word for cells, enough to tell this limit from the size
            // limits, whose message speaks of MB.
            QVERIFY2(e.message().contains(QStringLiteral("ćelija")), qPrintable(e.message()));
        }
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstXlsxReader)
#include "tst_xlsx_reader.moc"

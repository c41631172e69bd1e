/*
 * Checks, on tables of inputs and expected results, how imported cell text, numbers, document
 * keys, Excel serials and CSV fields become the values the import works with. Qt Test pairs a slot
 * with the `_data()` slot of the same name and runs it once per row; QFETCH looks columns up by
 * name and type, so both must match what addColumn() declared. Some checks call the static
 * functions of PrimkeFileParserIsolate, others go straight to tesmor::imports, and numbers() puts
 * one input through both. The class has no fields, so rows and slots do not depend on each other's
 * order.
 */
#include "core/imports/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"

#include <QTest>

using P = PrimkeFileParserIsolate;
using namespace tesmor;

class TstImportNormalizers : public QObject
{
    Q_OBJECT
private slots:
    void normalizeDate_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out"); // null: nothing
        QTest::newRow("empty") << "" << QString();
        // The escape is a no-break space: it has to count as blank, or the cell would be taken for
        // unreadable text instead of nothing.
        QTest::newRow("blanks") << " \u00A0 " << QString();
        QTest::newRow("dotted") << "15.01.2024" << "2024-01-15";
        QTest::newRow("closing point") << "15.01.2024." << "2024-01-15";
        QTest::newRow("short parts") << "5.3.2024." << "2024-03-05";
        // Could be read either way round; the expected value fixes it as 1 February, not 2
        // January.
        QTest::newRow("slashes, day first") << "1/2/2024" << "2024-02-01";
        QTest::newRow("iso") << "2024-01-15" << "2024-01-15";
        QTest::newRow("iso date-time") << "2024-03-05 10:22:01" << "2024-03-05";
        QTest::newRow("padded with bom") << "\uFEFF 15.01.2024 " << "2024-01-15";
        // Dashes go with the year-first form only, and slashes (two rows down) with the day-first
        // form only. A mixed form gives nothing rather than a guess.
        QTest::newRow("dashes day first") << "15-01-2024" << QString();
        QTest::newRow("two-digit year") << "15.01.24" << QString();
        QTest::newRow("year first with slashes") << "2024/03/05" << QString();
        QTest::newRow("short iso") << "2024-3-5" << QString();
        // The last three parts alone, 2.3.2024, would make a good date, so the number of parts has
        // to be checked too.
        QTest::newRow("four parts") << "1.2.3.2024" << QString();
        // only real calendar days
        QTest::newRow("31 February") << "31.02.2024" << QString();
        QTest::newRow("29 February of a leap year") << "29.02.2024" << "2024-02-29";
        QTest::newRow("29 February of another year") << "29.02.2023" << QString();
        QTest::newRow("month 13") << "01.13.2024" << QString();
        QTest::newRow("day 0") << "0.1.2024" << QString();
        QTest::newRow("letters") << "a.b.cdef" << QString();
        // The time is cut off as in the row "iso date-time", but the day before it still has to
        // exist.
        QTest::newRow("iso with impossible day") << "2024-02-30 08:00" << QString();
        // As a number 005 is a valid day; it is the length of the part that rules it out.
        QTest::newRow("three-digit day") << "005.1.2024" << QString();
    }
    void normalizeDate()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto got = P::normalizeDate(in);
        // Compares presence first: QCOMPARE leaves the function on a mismatch. The test is
        // isNull(), not isEmpty(), because only a null expectation means "no result"; a non-null
        // empty one would demand a result.
        QCOMPARE(got.has_value(), !out.isNull());
        if (got)
            QCOMPARE(*got, out);
    }

    void toIsoDate()
    {
        QCOMPARE(P::toIsoDate(2024, 3, 7), QStringLiteral("2024-03-07"));
        // A year below 1000 is padded to four digits, so the text keeps its ten characters and
        // still sorts by date.
        QCOMPARE(P::toIsoDate(987, 12, 31), QStringLiteral("0987-12-31"));
    }

    // A number cell of every import is read by one rule: either notation,
    // blanks, no-break and narrow no-break spaces as group marks; a text that
    // is no number is told apart from a blank cell (its line is left out and
    // named, never read as 0). The cell's text and its plain bytes alike.
    void numbers_data()
    {
        // Two functions are checked on one input: "token" is what normalizeNumToken() makes of it,
        // "number" what cellNumber() reads. They need not agree, as the row "english grouping"
        // shows.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("number"); // "blank", "unreadable" or the value
        QTest::newRow("empty") << "" << "" << "blank";
        QTest::newRow("blanks only") << " \t" << "" << "blank";
        QTest::newRow("croatian") << "1.234,56" << "1234.56" << "1234.56";
        QTest::newRow("decimal comma") << "12,5" << "12.5" << "12.5";
        QTest::newRow("spaces") << " 1 234,50 " << "1234.50" << "1234.5";
        QTest::newRow("point alone is decimal") << "1.234" << "1.234" << "1.234";
        // The token only has its comma handled, giving 1.23456, while cellNumber() sees both
        // marks, takes the last one as decimal and reads 1234.56.
        QTest::newRow("english grouping") << "1,234.56" << "1.23456" << "1234.56";
        // The token keeps a no-break space, though a plain blank is dropped (" 1 234,50 " gives
        // 1234.50). Only cellNumber() treats it as a group mark.
        QTest::newRow("no-break space groups") << "1\u00A0234" << "1\u00A0234" << "1234";
        QTest::newRow("narrow no-break space groups") << "1\u202F234,5" << "1\u202F234.5" << "1234.5";
        QTest::newRow("euro sign") << "12,50 \u20AC" << "12.50\u20AC" << "12.5";
        QTest::newRow("leading zeros") << "00123" << "00123" << "123";
        QTest::newRow("negative half") << "-2,5" << "-2.5" << "-2.5";
        QTest::newRow("exponent") << "1e3" << "1e3" << "1000";
        QTest::newRow("letters") << "abc" << "abc" << "unreadable";
        QTest::newRow("a unit after") << "12 kom" << "12kom" << "unreadable";
        // Without a point to settle it, two commas are not taken for group marks, so 1,234,5 is no
        // number rather than 12345.
        QTest::newRow("two decimal commas") << "1,234,5" << "1.234.5" << "unreadable";
        // Too large for a double, where conversion would end in infinity; it must be reported as
        // unreadable, not passed on as a value.
        QTest::newRow("infinity never comes out") << "1e999" << "1e999" << "unreadable";
        QTest::newRow("nan never comes out") << "nan" << "nan" << "unreadable";
        QTest::newRow("decimal comma with zero") << "0,00" << "0.00" << "0";
    }
    void numbers()
    {
        QFETCH(QString, in);
        QFETCH(QString, token);
        QFETCH(QString, number);
        QCOMPARE(P::normalizeNumToken(in), token);
        // Turns the three possible states into one text for a single comparison. Twelve
        // significant digits in 'g' format drop trailing zeros, so 1234.50 shows as 1234.5 and
        // 0,00 as 0.
        const auto said = [](const tesmor::imports::CellNumber &n) {
            return n.isBlank() ? QStringLiteral("blank") : n.unreadable() ? QStringLiteral("unreadable") : QString::number(n.number, 'g', 12);
        };
        QCOMPARE(said(tesmor::imports::cellNumber(QStringView(in))), number);
        const QByteArray bytes = in.toUtf8();
        if (bytes.size() == in.size()) // plain ASCII: the byte reader agrees
            QCOMPARE(said(tesmor::imports::cellNumber(std::string_view(bytes.constData(), size_t(bytes.size())))), number);
    }

    // A document key by the one rule the server keeps too: blanks and every
    // C0 and C1 control character cut at both ends, letters upper-cased by
    // one table (ASCII, Latin-1, Latin Extended-A).
    void documentKeys_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("key");
        // QStringLiteral keeps the NUL because it takes the length from the literal; a QString
        // built from a plain char pointer would end before it, and the row would test nothing.
        QTest::newRow("blanks and NUL") << QStringLiteral(" vp-12\u0000") << QStringLiteral("VP-12");
        QTest::newRow("C1 controls") << QStringLiteral("\u0080VP-12\u009f\u0085") << QStringLiteral("VP-12");
        QTest::newRow("no-break spaces") << QStringLiteral("\u00a0vp-12\u202f") << QStringLiteral("VP-12");
        QTest::newRow("Croatian letters") << QStringLiteral("čvor-ćđšž") << QStringLiteral("ČVOR-ĆĐŠŽ");
        QTest::newRow("Latin-1 letters") << QStringLiteral("öl-é") << QStringLiteral("ÖL-É");
        // Full Unicode upper-casing would give STRASSE-ID. Letters without a capital in the table
        // stay as written, so the key keeps its length.
        QTest::newRow("no capital in the table") << QStringLiteral("straße-ıd") << QStringLiteral("STRAßE-ıD");
        QTest::newRow("a control inside stays") << QStringLiteral("a\u0085b") << QStringLiteral("A\u0085B");
        QTest::newRow("only controls") << QStringLiteral("\u0001\u0090 ") << QString();
    }
    void documentKeys()
    {
        QFETCH(QString, written);
        QFETCH(QString, key);
        QCOMPARE(tesmor::imports::documentKeyText(tesmor::imports::trimKey(written)), key);
        // Cutting the ends beforehand must make no difference: documentKeyText() does it itself,
        // so callers may pass either form.
        QCOMPARE(tesmor::imports::documentKeyText(written), key);
    }

    void serials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("iso");
        QTest::newRow("2024-01-01") << 45292.0 << "2024-01-01";
        QTest::newRow("evening stays on the day") << 45292.75 << "2024-01-01";
        // About nine microseconds before midnight, which is rounding noise in the stored fraction,
        // so it counts as the next day.
        QTest::newRow("rounds into the next day") << 45292.9999999999 << "2024-01-02";
        QTest::newRow("2024-03-05") << 45356.0 << "2024-03-05";
        // Noon, half a day before the epoch at 25569. Cutting -0.5 towards zero would give
        // 1970-01-01; the day has to be rounded down.
        QTest::newRow("before 1970") << 25568.5 << "1969-12-31";
        QTest::newRow("epoch") << 25569.0 << "1970-01-01";
        QTest::newRow("the last four-digit year") << 2958465.0 << "9999-12-31";
    }
    void serials()
    {
        QFETCH(double, serial);
        QFETCH(QString, iso);
        QCOMPARE(tesmor::imports::excelSerialToIso(serial), iso);
    }
    void serialOutOfRangeThrows()
    {
        QVERIFY_THROWS_EXCEPTION(TesmorException, tesmor::imports::excelSerialToIso(25569 + 100'000'001.0));
        // NaN compares false with any bound, so it needs its own row: a check for "too small or
        // too large" alone would let it pass.
        QVERIFY_THROWS_EXCEPTION(TesmorException, tesmor::imports::excelSerialToIso(qQNaN()));
        // Days no four-digit year holds: their text would not read as a date.
        for (double serial : {2958466.0, 99'999'999.0, -700'000.0})
            QVERIFY_THROWS_EXCEPTION(TesmorException, tesmor::imports::excelSerialToIso(serial));
    }

    // The pooled date column reads each cell as excelDateToIsoFast() does,
    // whatever came before it: the kept last cell must not answer for a
    // cell of another kind with the same serial (below 61 a date cell and a
    // plain number name different days), nor for a failing one.
    void dateCellPoolReadsAsTheCellReader()
    {
        // Fills both number fields whatever the kind, the integer cut to whole days (45292.75
        // gives 45292). A text cell holds the same date whatever its serial.
        auto cell = [](XlsxCellKind kind, double serial) {
            XlsxCell c;
            c.kind = kind;
            c.number = serial;
            c.integer = qint64(serial);
            if (kind == XlsxCellKind::Text)
                c.text = QStringLiteral("05.03.2024.");
            return c;
        };
        // The order matters: equal neighbours, then the same serial under another kind, then text,
        // empty and failing cells between date cells, so that a wrongly kept answer would show in
        // the next cell.
        const std::vector<XlsxCell> column = {
            cell(XlsxCellKind::Date, 45292), cell(XlsxCellKind::Date, 45292), cell(XlsxCellKind::DateTime, 45292.75),
            cell(XlsxCellKind::Real, 45292.75), cell(XlsxCellKind::Integer, 45292), cell(XlsxCellKind::Date, 60),
            cell(XlsxCellKind::Real, 60), cell(XlsxCellKind::Integer, 60), cell(XlsxCellKind::Text, 60),
            cell(XlsxCellKind::Date, 60), cell(XlsxCellKind::Empty, 60), cell(XlsxCellKind::Date, 60),
            cell(XlsxCellKind::Time, 0.5), cell(XlsxCellKind::Real, 1e12), cell(XlsxCellKind::Date, 1e12),
            cell(XlsxCellKind::Date, 45356),
        };
        // One pool for the whole column, made outside the loop, since what it keeps from one cell
        // to the next is under test.
        tesmor::imports::DateCellPool pool;
        for (size_t i = 0; i < column.size(); ++i) {
            XlsxRow row;
            row.cells = {XlsxCell(), column[i]};
            std::optional<QString> expected;
            bool expectedThrow = false;
            try {
                expected = tesmor::imports::excelDateToIsoFast(row, 1);
            } catch (const tesmor::imports::BadCellError &) {
                expectedThrow = true;
            }
            try {
                // A null pointer means no date. The plain reader may say that with no value or an
                // empty text, so the comparison below folds both into nullopt.
                const SharedText *got = pool.get(row, 1);
                QVERIFY2(!expectedThrow, qPrintable(QString::number(i)));
                QCOMPARE(got ? std::optional<QString>(got->str()) : std::nullopt,
                         expected && !expected->isEmpty() ? expected : std::nullopt);
            } catch (const tesmor::imports::BadCellError &) {
                QVERIFY2(expectedThrow, qPrintable(QString::number(i)));
            }
        }
    }

    void csvRules_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("date");
        QTest::newRow("dotted") << "15.01.2024" << "2024-01-15";
        QTest::newRow("dotted with time") << "5.1.2024 08:00" << "2024-01-05";
        QTest::newRow("iso") << "2024-01-15" << "2024-01-15";
        QTest::newRow("basic iso") << "20240115" << "2024-01-15";
        QTest::newRow("iso with blank before time") << "2024-01-15 08:30:00" << "2024-01-15";
        QTest::newRow("zulu") << "2024-01-15T08:30:00Z" << "2024-01-15";
        // Half past midnight at +02:00 is 22:30 UTC on the day before, hence the 14th.
        QTest::newRow("offset moves to utc") << "2024-01-15T00:30:00+02:00" << "2024-01-14";
        // csvDateIso() answers with an empty text where normalizeDate() gives no value.
        QTest::newRow("31 February is no date") << "31.02.2024" << "";
        QTest::newRow("day 0 is no date") << "00.01.2024" << "";
        QTest::newRow("month 13") << "2024/13" << "";
        QTest::newRow("empty") << "  " << "";
    }
    void csvRules()
    {
        QFETCH(QString, in);
        QFETCH(QString, date);
        QCOMPARE(P::csvDateIso(in), date);
    }

    void csvNumberAndHeader()
    {
        // Ends are trimmed, letters upper-cased, and the two blanks inside become one underscore.
        QCOMPARE(P::normHeader(QStringLiteral(" sifra  robe ")), QStringLiteral("SIFRA_ROBE"));
        // One of each is a tie, which goes to the comma; the semicolon needs a strict lead, as in
        // the next line with two against one.
        QCOMPARE(P::csvSeparator(QStringLiteral("a;b,c")), QChar(u','));
        QCOMPARE(P::csvSeparator(QStringLiteral("a;b;c,d")), QChar(u';'));
        // A spreadsheet's "Unicode text" is tab-separated; a tie keeps the old rule.
        QCOMPARE(P::csvSeparator(QStringLiteral("a\tb\tc;d")), QChar(u'\t'));
        QCOMPARE(P::csvSeparator(QStringLiteral("a\tb;c")), QChar(u';'));
    }
};

QTEST_GUILESS_MAIN(TstImportNormalizers)
#include "tst_import_normalizers.moc"

/*
 * Converts legacy .xls workbooks to .xlsx and reads the results back cell by cell. Biff8Writer
 * makes the sources, either XlsXlsxConverter::ensureXlsx or convertFile turns them into .xlsx, and
 * readXlsxForTest gives the cells that are compared with the expected ones. XlsxCellsWriter is
 * also tested alone, against libxlsxwriter for the same cells and at the limits of a sheet.
 * Further tests cover the choice between an existing .xlsx and a new conversion, and what failures
 * report and leave on disk. Recorder collects the progress and log callbacks of a run.
 */
#include "core/convert/xls_to_xlsx.h"
#include "core/convert/xlsx_cells_writer.h"

#include "support/biff8_writer.h"
#include "support/test_env.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cmath>
#include <xlsxwriter.h>

namespace {

// The three lists of progress data grow together, so index i in each belongs to the same report.
// The callbacks capture this, so a Recorder must stay in place and outlive the conversion it
// listens to.
struct Recorder
{
    QStringList log;
    QList<int> percents;
    QStringList texts;
    QList<ConversionStatus> statuses;

    XlsXlsxConverter::LogFn logFn()
    {
        return [this](const QString &l) { log << l; };
    }
    XlsXlsxConverter::ProgressFn progressFn()
    {
        // Each report adds one entry to all three lists and nothing to the log; log lines arrive
        // through logFn alone.
        return [this](int p, const QString &t, ConversionStatus s) {
            percents << p;
            texts << t;
            statuses << s;
        };
    }
};

// A file that cannot be opened reads as empty, so a comparison with known content fails for a
// missing file as well.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY in a helper records the failure but returns only from the helper; the calling
// test goes on. The file is closed when f goes out of scope, before a caller sets its time.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void setMtime(const QString &path, const QDateTime &t)
{
    QFile f(path);
    // Qt needs an open file to set its time. ReadWrite keeps the content, whereas WriteOnly would
    // truncate it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// Lists the files directly in the folder whose names carry the "__tmp_" mark. The tests expect
// none after a run, whether it succeeded or failed.
QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*__tmp_*")}, QDir::Files);
}

// What a fixture cell should read back as.
struct Expected
{
    // The kind decides which member counts: text for Text, number for Number and Date. A date is
    // held as its serial day number, because a sheet stores it as a number with a date format.
    enum Kind { Text, Number, Date } kind;
    QString text;
    double number = 0;
};

using ExpectedSheet = std::map<std::pair<int, int>, Expected>;

// The legacy export the shop gets: Croatian text (8-bit and 16-bit strings),
// integers, reals, money, dates in built-in and custom formats, date-times
// and times, with gaps. `extraRows` adds distinct texts so that the shared
// strings span several records and the stream leaves the small-stream area.
void buildFixture(Biff8Writer &w, int extraRows, std::vector<std::pair<QString, ExpectedSheet>> &expected)
{
    const int s0 = w.addSheet(QStringLiteral("Prodaja"));
    ExpectedSheet e0;
    // These helpers write a cell and note the expected value in one step, so the workbook and the
    // expectation cannot drift apart. Rows and columns count from 0.
    const auto text = [&](int s, ExpectedSheet &e, int r, int c, const QString &t) {
        w.setText(s, r, c, t);
        e[{r, c}] = {Expected::Text, t};
    };
    const auto num = [&](int s, ExpectedSheet &e, int r, int c, double v) {
        w.setNumber(s, r, c, v);
        e[{r, c}] = {Expected::Number, {}, v};
    };
    const auto date = [&](int s, ExpectedSheet &e, int r, int c, const QDate &d, Biff8Writer::DateStyle st) {
        // Only the style differs between built-in and custom dates; the expected serial number is
        // the same for both.
        w.setDate(s, r, c, d, st);
        e[{r, c}] = {Expected::Date, {}, Biff8Writer::serial(d)};
    };

    text(s0, e0, 0, 0, QStringLiteral("Naziv"));
    text(s0, e0, 0, 1, QStringLiteral("Količina"));
    text(s0, e0, 0, 2, QStringLiteral("Cijena"));
    text(s0, e0, 0, 3, QStringLiteral("Datum"));
    text(s0, e0, 1, 0, QStringLiteral("Čaša žuta"));
    num(s0, e0, 1, 1, 3);
    num(s0, e0, 1, 2, 12.5);
    date(s0, e0, 1, 3, QDate(2024, 2, 29), Biff8Writer::DateStyle::BuiltinDate);
    text(s0, e0, 2, 0, QStringLiteral("ŠEŠIR šešir ŽARULJA žarulja ĆĐ ćđ"));
    num(s0, e0, 2, 1, -7);
    // Three decimals, so the value is not a whole number of hundredths, as 12.5 in the row above
    // is.
    num(s0, e0, 2, 2, 1234567.891);
    date(s0, e0, 2, 3, QDate(1999, 12, 31), Biff8Writer::DateStyle::CustomDate);
    text(s0, e0, 3, 0, QStringLiteral("Café 50 °C")); // fits 8 bits
    num(s0, e0, 3, 1, 0);
    // Too large for a 32-bit integer, though it is a whole number.
    num(s0, e0, 3, 2, 1e10);
    // Serial 1, the first day of the 1900 date system. It lies before the 29 February 1900 that
    // this system counts although the day never existed, so a fixed offset taken from later dates
    // would be one day off here.
    date(s0, e0, 3, 3, QDate(1900, 1, 1), Biff8Writer::DateStyle::BuiltinDate);
    // row 4 left empty; a gap inside row 5
    text(s0, e0, 5, 0, QStringLiteral("Čaša žuta")); // repeated shared string
    // Money is expected as a plain number: its format must not be taken for a date format.
    w.setMoney(s0, 5, 2, 19.99);
    e0[{5, 2}] = {Expected::Number, {}, 19.99};
    {
        // Clocks on EU summer time skip 02:30 on this day. The expected serial is taken from the
        // date and time that dt itself reports, so both sides start from the same values.
        const QDateTime dt(QDate(2024, 3, 31), QTime(2, 30, 0));
        w.setDateTime(s0, 6, 3, dt);
        e0[{6, 3}] = {Expected::Date, {}, Biff8Writer::serial(dt.date(), dt.time())};
        w.setTime(s0, 7, 3, QTime(13, 45, 30));
        // A time without a date is a fraction of a day: 13:45:30 is 49,530,000 of 86,400,000
        // milliseconds, about 0.5733.
        e0[{7, 3}] = {Expected::Date, {}, QTime(13, 45, 30).msecsSinceStartOfDay() / 86400000.0};
    }
    expected.emplace_back(QStringLiteral("Prodaja"), e0);

    const int s1 = w.addSheet(QStringLiteral("Šifre žarulja"));
    ExpectedSheet e1;
    text(s1, e1, 0, 0, QStringLiteral("Šifra"));
    text(s1, e1, 0, 1, QStringLiteral("Opis"));
    for (int i = 0; i < extraRows; ++i) {
        // a sheet holds 65,536 rows: more go into the next two columns
        const int row = i % 60'000 + 1, col = i / 60'000 * 2;
        // For i = 0 this is row 1, column 0; i = 59,999 reaches row 60,000; i = 60,000 starts
        // again at row 1 in column 2. The text goes one column to the right of its number, so the
        // blocks do not overlap.
        num(s1, e1, row, col, 100000 + i);
        // The number in the text makes each one distinct. Repeated texts would share one entry and
        // the string table would stay small.
        text(s1, e1, row, col + 1, QStringLiteral("Utičnica šuko %1 – bijela, žičana").arg(i));
    }
    expected.emplace_back(QStringLiteral("Šifre žarulja"), e1);
}

// One cell given to a workbook writer: a text, or a number with its format
// (a code, or a built-in format's id).
struct CellOp
{
    // With text set, only string counts. Otherwise number counts, with code first and builtin only
    // when code is empty; both at their defaults mean the General format.
    int row, col;
    bool text;
    QString string;
    double number;
    QString code;
    int builtin;
};

// The value and format members are filled with neutral values, since the writers below do not look
// at them for a text.
CellOp textOp(int row, int col, const QString &t) { return {row, col, true, t, 0, {}, 0}; }
CellOp numberOp(int row, int col, double v, const QString &code = {}, int builtin = 0)
{
    return {row, col, false, {}, v, code, builtin};
}

// The same cells through the general workbook writer.
QString writeWithLibrary(const QString &path, const QString &sheet, const std::vector<CellOp> &ops)
{
    // The path goes through encodeName because the library opens the file by a name in the
    // platform's encoding.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    for (const CellOp &op : ops) {
        if (op.text) {
            // The return values of the cell calls are not looked at. A cell that the library
            // turned down would be missing from the file and show up in the comparison of cell
            // counts.
            worksheet_write_string(ws, op.row, lxw_col_t(op.col), op.string.toUtf8().constData(), nullptr);
            continue;
        }
        // A null format leaves the cell General.
        lxw_format *f = nullptr;
        if (!op.code.isEmpty()) {
            f = workbook_add_format(wb);
            format_set_num_format(f, op.code.toUtf8().constData());
        } else if (op.builtin != 0) {
            f = workbook_add_format(wb);
            // Takes the id of a built-in format directly, such as 4 in the operations of the test,
            // so no format code is involved.
            format_set_num_format_index(f, uint8_t(op.builtin));
        }
        worksheet_write_number(ws, op.row, lxw_col_t(op.col), op.number, f);
    }
    // Closing writes the file and frees the workbook, so wb must not be used afterwards. Success
    // is an empty string, the same convention as XlsxCellsWriter::save, and the tests compare both
    // with QString().
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("library failed");
}

QString writeWithCells(const QString &path, const QString &sheet, const std::vector<CellOp> &ops)
{
    // Starts without shared strings; each text is added as its cell is written, and the cell gets
    // the number that addString returns.
    XlsxCellsWriter w({});
    w.addSheet(sheet);
    for (const CellOp &op : ops) {
        // Strings and styles are registered first and cells refer to them by number, so the inner
        // call has to come before the cell itself.
        const auto refused = op.text ? w.text(quint32(op.row), quint16(op.col), w.addString(op.string.toStdString()))
                                     : w.number(quint32(op.row), quint16(op.col), op.number,
                                                w.numberStyle(op.code, op.builtin));
        // One refused cell ends the whole run, so no file missing a cell can reach the comparison.
        if (refused != XlsxCellsWriter::Refusal::None)
            return QStringLiteral("refused");
    }
    return w.save(path);
}

} // namespace

class TstXlsToXlsx : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("extraRows");
        QTest::newRow("small workbook") << 0;
        QTest::newRow("shared strings over several records") << 2500;
        // more FAT sectors than the header lists: the rest come from DIFAT sectors
        QTest::newRow("workbook stream of more than 7 MB") << 80'000;
    }

    // Runs the full path through ensureXlsx: build, convert, read back, then compare cells, source
    // file, leftovers and progress.
    void roundTrip()
    {
        QFETCH(int, extraRows);
        QTemporaryDir dir;
        Biff8Writer w;
        std::vector<std::pair<QString, ExpectedSheet>> expected;
        buildFixture(w, extraRows, expected);
        const QString xls = dir.filePath(QStringLiteral("Prodaja 2024.xls"));
        QVERIFY(w.save(xls));
        // Kept to show after the conversion that the source file was only read.
        const QByteArray original = readAll(xls);
        // The header of a compound file lists 109 FAT sectors, each with 128 entries for sectors
        // of 512 bytes: 7,143,424 bytes. Only a larger file needs DIFAT sectors, so this check
        // keeps the row from losing its purpose if the fixture shrinks.
        if (extraRows >= 80'000)
            QVERIFY(original.size() > 109 * 128 * 512);

        Recorder rec;
        const ConversionResult res =
            await(XlsXlsxConverter::ensureXlsx(xls, false, rec.logFn(), rec.progressFn()));
        // The result goes next to the source under the same base name, with the blank in the name
        // kept.
        QCOMPARE(res.path, dir.filePath(QStringLiteral("Prodaja 2024.xlsx")));
        QCOMPARE(readAll(xls), original);
        QVERIFY(leftovers(dir.path()).isEmpty());

        const XlsxTestBook book = readXlsxForTest(res.path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(int(book.sheets.size()), int(expected.size()));
        for (size_t s = 0; s < expected.size(); ++s) {
            const XlsxTestSheet &sheet = book.sheets[s];
            QCOMPARE(sheet.name, expected[s].first);
            // Equal counts together with the lookup of each expected cell below rule out extra
            // cells, such as blanks written into the gaps.
            QCOMPARE(sheet.cells.size(), expected[s].second.size());
            for (const auto &[rc, exp] : expected[s].second) {
                const XlsxTestCell *c = sheet.at(rc.first, rc.second);
                // Names the cell in a failure message, for example "Prodaja!1:3", with row and
                // column counted from 0.
                const QByteArray where = QStringLiteral("%1!%2:%3").arg(sheet.name).arg(rc.first).arg(rc.second).toUtf8();
                QVERIFY2(c, where.constData());
                switch (exp.kind) {
                case Expected::Text:
                    QVERIFY2(c->kind == XlsxTestCell::Text, where.constData());
                    QCOMPARE(c->text, exp.text);
                    break;
                case Expected::Number:
                    // Numbers and dates are both stored as numbers and differ only in their
                    // format, so each case also checks isDateFormat.
                    QVERIFY2(c->kind == XlsxTestCell::Number && !c->isDateFormat(), where.constData());
                    QCOMPARE(c->number, exp.number);
                    break;
                case Expected::Date:
                    QVERIFY2(c->kind == XlsxTestCell::Number && c->isDateFormat(), where.constData());
                    // A tolerance of 1e-9 day is less than a tenth of a millisecond, which leaves
                    // room for rounding of the day fraction but not for a shifted time.
                    QVERIFY2(qAbs(c->number - exp.number) < 1e-9, where.constData());
                    break;
                }
            }
        }

        // The steps in order, each also in the log.
        const QList<ConversionStatus> steps{ConversionStatus::checking,   ConversionStatus::checking,
                                            ConversionStatus::staging,    ConversionStatus::converting,
                                            ConversionStatus::converting, ConversionStatus::converting,
                                            ConversionStatus::finalizing, ConversionStatus::finalizing,
                                            ConversionStatus::cleanup,    ConversionStatus::completed};
        QCOMPARE(rec.statuses, steps);
        // Ten reports that match the steps above one by one; 50 appears twice because two reports
        // of the converting step share it.
        QCOMPARE(rec.percents, (QList<int>{0, 10, 20, 30, 50, 50, 70, 80, 90, 100}));
        // A log line is the percentage in brackets followed by the text of the report.
        QCOMPARE(rec.log.first(), QStringLiteral("[0%] Provjeravam datoteku..."));
        QVERIFY(rec.log.contains(QStringLiteral("[100%] Konverzija završena")));
    }

    // Money and other formatted numbers keep their number format; plain
    // numbers stay General and dates keep being dates. Small workbooks live
    // in the compound file's small-sector area, large ones in its regular
    // sectors: both are read.
    void numbersKeepTheirFormat_data()
    {
        QTest::addColumn<int>("extraRows");
        QTest::newRow("small workbook") << 0;
        QTest::newRow("large workbook") << 3000;
    }
    void numbersKeepTheirFormat()
    {
        QFETCH(int, extraRows);
        QTemporaryDir dir;
        // Each money style, a plain number and a date stand in one column of the first sheet, so a
        // format applied to a wrong cell would show at once.
        Biff8Writer w;
        const int s = w.addSheet(QStringLiteral("Blagajna"));
        w.setText(s, 0, 0, QStringLiteral("Iznos"));
        w.setMoney(s, 1, 0, 1234.5, Biff8Writer::MoneyStyle::Grouped);
        w.setMoney(s, 2, 0, 19.99, Biff8Writer::MoneyStyle::Plain);
        w.setMoney(s, 3, 0, 20, Biff8Writer::MoneyStyle::Plain); // a whole amount is stored as RK
        w.setMoney(s, 4, 0, -7.25, Biff8Writer::MoneyStyle::Currency);
        w.setNumber(s, 5, 0, 3.5);
        w.setDate(s, 6, 0, QDate(2024, 3, 1));
        for (int i = 0; i < extraRows; ++i) {
            // The extra rows start at 7, right below the date in row 6, and their money goes to
            // column 1. They only add bulk, so the checked cells are the same for both rows of
            // data.
            w.setText(s, 7 + i, 0, QStringLiteral("Utičnica šuko %1").arg(i));
            w.setMoney(s, 7 + i, 1, i + 0.5, Biff8Writer::MoneyStyle::Plain);
        }
        const int other = w.addSheet(QStringLiteral("Šifre"));
        // A second sheet with the currency style and a plain 5 beside it shows that formats are
        // found by cell on later sheets too.
        w.setMoney(other, 0, 0, 5, Biff8Writer::MoneyStyle::Currency);
        w.setNumber(other, 0, 1, 5);
        const QString xls = dir.filePath(QStringLiteral("blagajna.xls"));
        QVERIFY(w.save(xls));

        // convertFile runs directly and reports through ok and error, without the sibling check,
        // the callbacks and the exceptions of ensureXlsx.
        const XlsConversionOutcome out = XlsXlsxConverter::convertFile(xls, dir.filePath(QStringLiteral("b.xlsx")));
        QVERIFY2(out.ok, qPrintable(out.error));
        const XlsxTestBook book = readXlsxForTest(dir.filePath(QStringLiteral("b.xlsx")));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // In the format code the backslash makes the blank literal and the quotes do the same for
        // the euro sign. The next check ties this text to what the writer really uses.
        const QString currency = QStringLiteral("#,##0.00\\ \"€\"");
        QCOMPARE(Biff8Writer::moneyFormatCode(Biff8Writer::MoneyStyle::Currency), currency);
        const struct
        {
            int sheet, row, col;
            double number;
            // An empty format means General.
            QString format;
        } expected[] = {
            {0, 1, 0, 1234.5, QStringLiteral("#,##0.00")}, {0, 2, 0, 19.99, QStringLiteral("0.00")},
            {0, 3, 0, 20, QStringLiteral("0.00")},         {0, 4, 0, -7.25, currency},
            {0, 5, 0, 3.5, QString()},                     {1, 0, 0, 5, currency},
            {1, 0, 1, 5, QString()},
        };
        for (const auto &e : expected) {
            // at() on the list throws for a missing sheet, while at() on the sheet gives null for
            // a missing cell, which the next line checks.
            const XlsxTestCell *c = book.sheets.at(size_t(e.sheet)).at(e.row, e.col);
            QVERIFY(c && c->kind == XlsxTestCell::Number);
            QCOMPARE(c->number, e.number);
            QCOMPARE(c->numFormat, e.format);
        }
        const XlsxTestCell *date = book.sheets[0].at(6, 0);
        QVERIFY(date && date->isDateFormat());
        if (extraRows > 0) {
            // The last extra row has i = 2999, so it stands in row 3006 and holds 2999 + 0.5,
            // which is 3000 - 0.5.
            const XlsxTestCell *last = book.sheets[0].at(7 + extraRows - 1, 1);
            QVERIFY(last && last->numFormat == QStringLiteral("0.00") && last->number == extraRows - 0.5);
        }
    }

    // Workbooks the converter reads from their records and those it leaves
    // to the .xls library (here: because of a formula cell) come out alike,
    // cell by cell: values, texts, dates and number formats. Texts longer
    // than a record (which the library garbles) and runs of numbers in one
    // record are read too.
    void bothReadingPathsAgree()
    {
        QTemporaryDir dir;
        const QString longLatin = QString(5000, QLatin1Char('x')) + QStringLiteral(" kraj");
        // 9000 letters outside Latin-1 take two bytes each, 18,000 in all. A BIFF8 record holds at
        // most 8224 bytes of data, so this text spans at least three records.
        QString longWide;
        for (int i = 0; i < 9000; ++i)
            longWide += QChar(u"čćžšđ"[i % 5]);
        // Builds and converts one variant. It returns a value, so QVERIFY cannot be used inside; a
        // failure travels in the error member of the book and is checked by the caller.
        auto build = [&](bool withFormula) {
            Biff8Writer w;
            // Lets the writer put neighbouring numbers of a row into one record; the row of six
            // numbers below depends on it.
            w.setPackNumbers(true);
            std::vector<std::pair<QString, ExpectedSheet>> ignored;
            // The expectations are dropped because the two results are compared with each other
            // here.
            buildFixture(w, 1500, ignored);
            const int s = w.addSheet(QStringLiteral("Dodatno"));
            // The library reads a text spanning three or more records from
            // memory it did not fill, so its result (even its success) varies
            // from run to run: only our own reading path gets the long texts.
            if (!withFormula) {
                w.setText(s, 0, 0, longLatin);
                w.setText(s, 0, 1, longWide);
            }
            for (int c = 0; c < 6; ++c)
                w.setNumber(s, 1, c, 10 * c - 20); // one MULRK record
            // Money after the packed row shows that formats still belong to the right cells.
            w.setMoney(s, 2, 0, 12, Biff8Writer::MoneyStyle::Plain);
            w.setMoney(s, 2, 1, 13, Biff8Writer::MoneyStyle::Currency);
            if (withFormula)
                w.setFormulaMoney(s, 40, 0, 99.5);
            // The two variants use separate file names, so both pairs can lie in one folder.
            const QString xls = dir.filePath(withFormula ? QStringLiteral("f.xls") : QStringLiteral("p.xls"));
            const QString xlsx = dir.filePath(withFormula ? QStringLiteral("f.xlsx") : QStringLiteral("p.xlsx"));
            if (!w.save(xls))
                return XlsxTestBook{{}, QStringLiteral("cannot save")};
            const XlsConversionOutcome out = XlsXlsxConverter::convertFile(xls, xlsx);
            return out.ok ? readXlsxForTest(xlsx) : XlsxTestBook{{}, out.error};
        };
        const XlsxTestBook plain = build(false), library = build(true);
        QVERIFY2(plain.error.isEmpty(), qPrintable(plain.error));
        QVERIFY2(library.error.isEmpty(), qPrintable(library.error));
        // Two sheets from buildFixture and the added "Dodatno", which therefore has index 2.
        QCOMPARE(plain.sheets.size(), size_t(3));
        QCOMPARE(library.sheets.size(), plain.sheets.size());
        for (size_t i = 0; i < plain.sheets.size(); ++i) {
            const XlsxTestSheet &a = plain.sheets[i], &b = library.sheets[i];
            QCOMPARE(a.name, b.name);
            // This loop finds cells that the library path lost or changed; the loop after it finds
            // cells that only the library path has.
            for (const auto &[rc, cell] : a.cells) {
                if (i == 2 && rc.first == 0)
                    continue; // the long texts: the library cuts a text that spans three records
                const XlsxTestCell *other = b.at(rc.first, rc.second);
                const QByteArray where = QStringLiteral("%1!%2:%3").arg(a.name).arg(rc.first).arg(rc.second).toUtf8();
                QVERIFY2(other, where.constData());
                QVERIFY2(other->kind == cell.kind && other->text == cell.text && other->numFormat == cell.numFormat,
                         where.constData());
                // Numbers may differ by rounding on the two paths, so they are compared with a
                // tolerance, unlike kind, text and format.
                QVERIFY2(qAbs(other->number - cell.number) < 1e-9, where.constData());
            }
            // The one extra cell allowed is the formula at row 40, column 0 of the third sheet,
            // which only the second variant contains.
            for (const auto &[rc, cell] : b.cells)
                QVERIFY(a.at(rc.first, rc.second) || (i == 2 && rc == std::make_pair(40, 0)));
        }
        // Agreement alone would also hold if both paths were wrong in the same way, and the long
        // texts were left out above. So a few cells are checked against the values that were
        // written.
        const XlsxTestSheet &extra = plain.sheets[2];
        QCOMPARE(extra.at(0, 0)->text, longLatin);
        QCOMPARE(extra.at(0, 1)->text, longWide);
        // Column 5 holds 10 * 5 - 20 = 30 and column 0 holds -20: the two ends of the packed run.
        QCOMPARE(extra.at(1, 5)->number, 30.0);
        QCOMPARE(extra.at(1, 0)->number, -20.0);
        QCOMPARE(extra.at(2, 1)->numFormat, Biff8Writer::moneyFormatCode(Biff8Writer::MoneyStyle::Currency));
    }

    // The cells writer of plain workbooks gives what the general workbook
    // writer gives for the same cells: texts with blanks at their ends,
    // control characters, markup characters and Croatian letters; numbers
    // to its 16 digits; custom, built-in and date formats; cells given out
    // of order and cells given twice (the last value stays); far columns.
    void cellsWriterMatchesTheGeneralWriter()
    {
        const QString money = QStringLiteral("#,##0.00\\ \"€\"");
        // The order of the operations is part of the test. Of the 22, two go to cells already
        // written, (0, 0) and (2, 1), so 20 distinct cells remain. Column 702 is the first with
        // three letters, after 26 single letters and 676 pairs.
        const std::vector<CellOp> ops{
            textOp(0, 0, QStringLiteral("Čaša žuta")),
            textOp(0, 1, QStringLiteral(" razmak sprijeda")),
            textOp(0, 2, QStringLiteral("razmak straga\n")),
            textOp(0, 3, QStringLiteral("a\u0001b\rc\td & <x> \"q\" 'z'")),
            textOp(0, 4, QStringLiteral("Đurđica Šimić, Čakovec")),
            numberOp(2, 0, 0.1 + 0.2),
            numberOp(2, 1, 3460258.140000001, QStringLiteral("0.00")),
            numberOp(2, 2, 1e21, {}, 4),
            numberOp(2, 3, -7.25, money),
            numberOp(2, 4, 1e-310),
            numberOp(2, 5, 45292, QStringLiteral("dd.mm.yyyy")),
            numberOp(2, 6, 45292.5, QStringLiteral("dd.mm.yyyy hh:mm:ss")),
            numberOp(2, 7, -0.0),
            numberOp(2, 8, 123456789012345678.0, money),
            numberOp(1, 0, 5),                                          // a row before the last one
            textOp(0, 0, QStringLiteral("Zamijenjeno")),                // given twice: the last stays
            numberOp(2, 1, 12.5, QStringLiteral("0.00")),
            numberOp(2, 9, 99, QStringLiteral("0.00")),
            numberOp(3, 30, 1, QStringLiteral("0.00")),
            textOp(3, 702, QStringLiteral("daleko")),                   // column AAA
            numberOp(3, 16383, 7),                                      // the last column
            textOp(4, 0, QStringLiteral("Čaša žuta")),                  // a text used again
        };
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.xlsx")), theirs = dir.filePath(QStringLiteral("theirs.xlsx"));
        // The "&", "<" and ">" in the sheet name must be escaped in the workbook's XML and come
        // back unchanged.
        QCOMPARE(writeWithCells(ours, QStringLiteral("Promet & <1>"), ops), QString());
        QCOMPARE(writeWithLibrary(theirs, QStringLiteral("Promet & <1>"), ops), QString());
        const XlsxTestBook a = readXlsxForTest(ours), b = readXlsxForTest(theirs);
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        QCOMPARE(a.sheets.size(), size_t(1));
        QCOMPARE(a.sheets[0].name, b.sheets[0].name);
        // With equal counts it is enough to look up each cell of the library's file in the other
        // one.
        QCOMPARE(a.sheets[0].cells.size(), b.sheets[0].cells.size());
        for (const auto &[rc, cell] : b.sheets[0].cells) {
            const XlsxTestCell *mine = a.sheets[0].at(rc.first, rc.second);
            const QByteArray where = QStringLiteral("%1:%2").arg(rc.first).arg(rc.second).toUtf8();
            QVERIFY2(mine, where.constData());
            QVERIFY2(mine->kind == cell.kind && mine->text == cell.text && mine->numFormat == cell.numFormat,
                     where.constData());
            // Exact equality, because both files should hold the same digits for a number. The
            // second half lets two NaN values match, since a NaN never equals itself.
            QVERIFY2(mine->number == cell.number || (std::isnan(mine->number) && std::isnan(cell.number)),
                     where.constData());
        }
        // Checks some cells against the given values as well, above all the two written twice and
        // the row that came late.
        const XlsxTestSheet &sheet = a.sheets[0];
        QCOMPARE(sheet.at(0, 0)->text, QStringLiteral("Zamijenjeno"));
        QCOMPARE(sheet.at(2, 1)->number, 12.5);
        QCOMPARE(sheet.at(1, 0)->number, 5.0);
        QCOMPARE(sheet.at(2, 3)->numFormat, money);
        // 45292 is the serial number of 1 January 2024; without its date format it would read back
        // as a plain number.
        QVERIFY(sheet.at(2, 5)->isDateFormat());
        QCOMPARE(sheet.at(3, 702)->text, QStringLiteral("daleko"));
        QCOMPARE(sheet.at(4, 0)->text, QStringLiteral("Čaša žuta"));
    }

    // What no cell can hold is refused, not written cut or out of place.
    void cellsWriterRefuses_data()
    {
        QTest::addColumn<int>("col");        // -1: column A of the row past the last
        QTest::addColumn<int>("textLength"); // 0: a number cell
        QTest::addColumn<int>("refusal");
        using R = XlsxCellsWriter::Refusal;
        // The rows stand on both sides of each limit: 32,767 characters in a cell, 16,384 columns
        // and 1,048,576 rows. As indexes count from 0, column 16383 is the last one that fits.
        QTest::newRow("longest text") << 0 << 32767 << int(R::None);
        QTest::newRow("text one character too long") << 0 << 32768 << int(R::TooLong);
        QTest::newRow("number in the last column") << 16383 << 0 << int(R::None);
        QTest::newRow("number past the last column") << 16384 << 0 << int(R::OutOfRange);
        QTest::newRow("text past the last column") << 16384 << 5 << int(R::OutOfRange);
        QTest::newRow("number past the last row") << -1 << 0 << int(R::OutOfRange);
    }
    void cellsWriterRefuses()
    {
        QFETCH(int, col);
        QFETCH(int, textLength);
        QFETCH(int, refusal);
        XlsxCellsWriter w({});
        w.addSheet(QStringLiteral("List"));
        // two bytes a character: the limit counts characters, not bytes
        const quint32 row = col < 0 ? 1048576 : 0;
        // The row is chosen from the sign of col, so col may be raised to 0 only after that. The
        // other way round, the row past the end would never be tested.
        col = std::max(col, 0);
        // 32,767 times "ž" is 65,534 bytes of UTF-8 and must still be accepted. Column 16384 fits
        // into quint16, so the cast does not wrap it back into the sheet.
        const auto refused = textLength > 0
            ? w.text(row, quint16(col), w.addString(QString(textLength, QChar(u'ž')).toStdString()))
            : w.number(row, quint16(col), 1.5, 0);
        QCOMPARE(int(refused), refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.xlsx"));
        // A refusal does not spoil the writer: the workbook can still be saved and read.
        QCOMPARE(w.save(path), QString());
        const XlsxTestBook book = readXlsxForTest(path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // An accepted cell is there once, and a refused one leaves no cell at all, not even an
        // empty one.
        QCOMPARE(book.sheets.at(0).cells.size(), size_t(refusal == int(XlsxCellsWriter::Refusal::None) ? 1 : 0));
    }

    // A sheet large enough to be written in pieces side by side reads back
    // whole and in order; an empty workbook still gets its one sheet; a
    // file that cannot be written says so and leaves nothing.
    void cellsWriterWholeWorkbooks()
    {
        QTemporaryDir dir;
        {
            // The texts are handed over at construction and cells refer to them by position: 0 is
            // "Kabel", 1 is "Utičnica šuko".
            XlsxCellsWriter w({"Kabel", "Utičnica šuko"});
            w.addSheet(QStringLiteral("Prazan"));
            // The second argument equals the number of cells written below, 30,000 rows of 10
            // columns.
            w.addSheet(QStringLiteral("Veliki"), 30000 * 10);
            // The style is asked for once, outside the loop, and its number is used for all number
            // cells.
            const int money = w.numberStyle(QStringLiteral("0.00"), 0);
            // Columns 0, 3, 6 and 9 get texts alternating by row, the others a number made from
            // row and column: row 12, column 4 holds 124.25. The fraction .25 is exact in binary
            // and no two cells share a value, so a cell in the wrong place cannot go unnoticed.
            for (quint32 r = 0; r < 30000; ++r)
                for (quint16 c = 0; c < 10; ++c)
                    QVERIFY(c % 3 == 0 ? w.text(r, c, r % 2) == XlsxCellsWriter::Refusal::None
                                       : w.number(r, c, r * 10.0 + c + 0.25, money) == XlsxCellsWriter::Refusal::None);
            const QString path = dir.filePath(QStringLiteral("veliki.xlsx"));
            QCOMPARE(w.save(path), QString());
            const XlsxTestBook book = readXlsxForTest(path);
            QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
            QCOMPARE(book.sheets.size(), size_t(2));
            // The sheet without cells keeps its place before the large one.
            QVERIFY(book.sheets[0].cells.empty());
            const XlsxTestSheet &big = book.sheets[1];
            QCOMPARE(big.cells.size(), size_t(300000));
            for (int r = 0; r < 30000; ++r)
                for (int c = 0; c < 10; ++c) {
                    const XlsxTestCell *cell = big.at(r, c);
                    QVERIFY(cell);
                    if (c % 3 == 0)
                        QCOMPARE(cell->text, r % 2 ? QStringLiteral("Utičnica šuko") : QStringLiteral("Kabel"));
                    else
                        QVERIFY(cell->number == r * 10.0 + c + 0.25 && cell->numFormat == QStringLiteral("0.00"));
                }
        }
        {
            // No addSheet here: save has to supply the sheet itself, as a workbook must have at
            // least one.
            XlsxCellsWriter w({});
            const QString path = dir.filePath(QStringLiteral("prazno.xlsx"));
            QCOMPARE(w.save(path), QString());
            const XlsxTestBook book = readXlsxForTest(path);
            QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
            QCOMPARE(book.sheets.size(), size_t(1));
        }
        {
            XlsxCellsWriter w({});
            w.addSheet(QStringLiteral("List"));
            // The folder "nema" does not exist, so the file cannot be created.
            const QString path = dir.filePath(QStringLiteral("nema/mape.xlsx"));
            QVERIFY(!w.save(path).isEmpty());
            QVERIFY(!QFileInfo::exists(path));
        }
    }

    // Sheet names a workbook cannot take (a repeat in other letter case, a
    // forbidden character) give way to neutral ones; the data comes across.
    void sheetNamesAWorkbookRefuses()
    {
        QTemporaryDir dir;
        Biff8Writer w;
        // The second name repeats the first in capitals and the third contains brackets; the first
        // and the last are acceptable and must be kept.
        const QStringList names{QStringLiteral("Promet"), QStringLiteral("PROMET"), QStringLiteral("Zalihe [1]"),
                                QStringLiteral("Šifre žarulja")};
        for (const QString &n : names)
            w.setNumber(w.addSheet(n), 0, 0, 1);
        const QString xls = dir.filePath(QStringLiteral("listovi.xls"));
        QVERIFY(w.save(xls));
        const XlsConversionOutcome out = XlsXlsxConverter::convertFile(xls, dir.filePath(QStringLiteral("l.xlsx")));
        QVERIFY2(out.ok, qPrintable(out.error));
        const XlsxTestBook book = readXlsxForTest(dir.filePath(QStringLiteral("l.xlsx")));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QStringList got;
        for (const XlsxTestSheet &s : book.sheets) {
            got << s.name;
            // Each sheet holds a single 1, which shows that a renamed sheet still brings its data.
            QVERIFY(s.at(0, 0) && s.at(0, 0)->number == 1);
        }
        // The number in a neutral name is the position in the workbook counted from 1: the second
        // sheet becomes "List2" and the third "List3".
        QCOMPARE(got, (QStringList{QStringLiteral("Promet"), QStringLiteral("List2"), QStringLiteral("List3"),
                                   QStringLiteral("Šifre žarulja")}));
    }

    // Which file an import gets and whether a conversion runs.
    void siblingDecision_data()
    {
        QTest::addColumn<QString>("sibling"); // "", "newer", "same", "older"
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QString>("logLine"); // a line the log must hold ("" = none)
        QTest::newRow("no sibling") << "" << false << true << "";
        QTest::newRow("newer sibling reused") << "newer" << false << false << "";
        QTest::newRow("sibling of the same time reused") << "same" << false << false << "";
        QTest::newRow("older sibling replaced") << "older" << false << true << "XLS je noviji od XLSX → reconvertiram: ";
        QTest::newRow("forced over newer sibling") << "newer" << true << true << "forceReconvert=true → reconvertiram i prepisujem: ";
    }

    void siblingDecision()
    {
        QFETCH(QString, sibling);
        QFETCH(bool, force);
        QFETCH(bool, converts);
        QFETCH(QString, logLine);
        QTemporaryDir dir;
        Biff8Writer w;
        std::vector<std::pair<QString, ExpectedSheet>> expected;
        buildFixture(w, 0, expected);
        const QString xls = dir.filePath(QStringLiteral("izvoz.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("izvoz.xlsx"));
        QVERIFY(w.save(xls));
        // An hour back, so that a sibling 60 seconds newer still lies in the past.
        const QDateTime xlsTime = QDateTime::currentDateTime().addSecs(-3600);
        setMtime(xls, xlsTime);
        // Not a workbook on purpose: if these bytes are still there, the sibling was reused, and
        // if the file reads as a workbook, it was replaced.
        const QByteArray stale("not really a workbook");
        if (!sibling.isEmpty()) {
            writeFile(xlsx, stale);
            // "same" gives 0. Equal times count as up to date, so only a sibling that is really
            // older leads to a conversion.
            const int delta = sibling == QLatin1String("newer") ? 60 : sibling == QLatin1String("older") ? -60 : 0;
            setMtime(xlsx, xlsTime.addSecs(delta));
        }

        Recorder rec;
        const ConversionResult res = await(XlsXlsxConverter::ensureXlsx(xls, force, rec.logFn(), rec.progressFn()));
        QCOMPARE(res.path, xlsx);
        // Both outcomes return the same path, so only the last status tells reuse from conversion.
        QCOMPARE(rec.statuses.last(), converts ? ConversionStatus::completed : ConversionStatus::skipped);
        QCOMPARE(rec.statuses.contains(ConversionStatus::converting), converts);
        if (converts) {
            QVERIFY(readXlsxForTest(xlsx).error.isEmpty());
        } else {
            QCOMPARE(readAll(xlsx), stale);
            QCOMPARE(rec.texts.last(), QStringLiteral("XLSX je noviji ili isti od XLS"));
        }
        // The log line ends with the path of the sibling, which the row leaves out because the
        // folder is temporary.
        if (!logLine.isEmpty())
            QVERIFY(rec.log.contains(logLine + xlsx));
    }

    void xlsxPassesThrough()
    {
        QTemporaryDir dir;
        // The extension in capitals shows that letter case does not matter. Even with the force
        // argument set, the path comes back as given.
        const QString path = dir.filePath(QStringLiteral("Izvoz.XLSX"));
        writeFile(path, "x");
        Recorder rec;
        const ConversionResult res = await(XlsXlsxConverter::ensureXlsx(path, true, rec.logFn(), rec.progressFn()));
        QCOMPARE(res.path, path);
        // Two reports only: the check and the skip, which jumps to 100 percent.
        QCOMPARE(rec.statuses, (QList<ConversionStatus>{ConversionStatus::checking, ConversionStatus::skipped}));
        QCOMPARE(rec.percents, (QList<int>{0, 100}));
        QCOMPARE(rec.log, (QStringList{QStringLiteral("[0%] Provjeravam datoteku..."), QStringLiteral("[100%] Već je XLSX format")}));
    }

    void refusedBeforeConverting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message"); // "%1" = the full path
        QTest::newRow("missing file") << "nema.xls" << false << "Datoteka ne postoji: %1";
        QTest::newRow("csv") << "izvoz.csv" << true << "Nepodržana ekstenzija: \".csv\" (očekujem .xls ili .xlsx)";
        QTest::newRow("no extension") << "izvoz" << true << "Nepodržana ekstenzija: \"\" (očekujem .xls ili .xlsx)";
        QTest::newRow("folder named like a workbook") << "mapa.xls" << false << "Datoteka ne postoji: %1";
    }

    void refusedBeforeConverting()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (create)
            writeFile(path, "a;b\n");
        // The folder carries an accepted extension and does exist, so the test shows that existing
        // is not enough: it has to be a file.
        if (name == QLatin1String("mapa.xls"))
            QVERIFY(QDir(dir.path()).mkdir(name));
        Recorder rec;
        try {
            await(XlsXlsxConverter::ensureXlsx(path, false, rec.logFn(), rec.progressFn()));
            QFAIL("no error raised");
        } catch (const XlsXlsxConversionException &e) {
            // The path is filled in only where the message has a place for it, because
            // QString::arg warns when there is no marker.
            QCOMPARE(e.message(), message.contains(QLatin1String("%1")) ? message.arg(path) : message);
            QCOMPARE(e.toString(), QStringLiteral("XlsXlsxConversionException: ") + e.message());
        }
        // The refusal comes during the first step, and no failed status is reported for it.
        QCOMPARE(rec.statuses, QList<ConversionStatus>{ConversionStatus::checking});
        // Only files are counted, so the folder of the last row does not matter; where a file was
        // created, it must still be the only one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), create ? 1 : 0);
    }

    // A conversion that fails leaves the source as it was, no temporary file
    // and no (or the old) sibling, and reports the failure twice.
    void failedConversion_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("oldSibling");
        QTest::newRow("random bytes") << QByteArray("this is not a workbook at all") << false;
        QTest::newRow("renamed zip") << QByteArray("PK\x03\x04 rest of a zip") << true;
        // 700 bytes keep the 512-byte header of the compound file and cut off the sectors it
        // refers to, so the file looks right at first and fails further in.
        QTest::newRow("truncated compound file") << Biff8Writer().build().left(700) << false;
    }

    void failedConversion()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, oldSibling);
        QTemporaryDir dir;
        const QString xls = dir.filePath(QStringLiteral("los.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("los.xlsx"));
        writeFile(xls, content);
        if (oldSibling) {
            writeFile(xlsx, "old");
            // The old sibling must be older than the source. Otherwise it would be reused, no
            // conversion would run and nothing could fail.
            setMtime(xlsx, QDateTime::currentDateTime().addDays(-1));
        }
        Recorder rec;
        try {
            await(XlsXlsxConverter::ensureXlsx(xls, false, rec.logFn(), rec.progressFn()));
            QFAIL("no error raised");
        } catch (const XlsXlsxConversionException &e) {
            // The message is the same for all three kinds of broken content.
            QCOMPARE(e.message(), QStringLiteral("Konverzija nije uspjela (Excel COM)."));
        }
        QCOMPARE(readAll(xls), content);
        QCOMPARE(QFileInfo::exists(xlsx), oldSibling);
        // A sibling from before may be replaced only by a finished conversion, so a failed one
        // must leave its bytes alone.
        if (oldSibling)
            QCOMPARE(readAll(xlsx), QByteArray("old"));
        QVERIFY(leftovers(dir.path()).isEmpty());
        // The last of the reports repeats the exception's message after "Greška: " and sets the
        // percentage back to 0.
        QCOMPARE(rec.statuses.count(ConversionStatus::failed), 2);
        QCOMPARE(rec.texts.last(), QStringLiteral("Greška: Konverzija nije uspjela (Excel COM)."));
        QCOMPARE(rec.percents.last(), 0);
    }

    // The sibling cannot be removed (here: a folder of that name): the
    // converted result is thrown away, nothing else changes.
    void lockedSibling()
    {
        QTemporaryDir dir;
        Biff8Writer w;
        std::vector<std::pair<QString, ExpectedSheet>> expected;
        buildFixture(w, 0, expected);
        const QString xls = dir.filePath(QStringLiteral("zakljucan.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("zakljucan.xlsx"));
        QVERIFY(w.save(xls));
        // The folder is given a subfolder, because an empty one might be removable while this one
        // cannot be deleted in a single step.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("zakljucan.xlsx/unutra")));
        Recorder rec;
        try {
            // Forced, so the modification time of the folder has no part in the decision and the
            // conversion gets as far as the replacement.
            await(XlsXlsxConverter::ensureXlsx(xls, true, rec.logFn(), rec.progressFn()));
            QFAIL("no error raised");
        } catch (const XlsXlsxConversionException &e) {
            // This failure has its own message with the path of the sibling, unlike the general
            // one for content that cannot be converted.
            QCOMPARE(e.message(), QStringLiteral("Postojeći .xlsx je zaključan/otvoren pa ne mogu zamijeniti: ") + xlsx);
        }
        QVERIFY(QFileInfo(xlsx).isDir());
        QVERIFY(leftovers(dir.path()).isEmpty());
        // The log is searched by the start of the line only, so what follows the prefix is left
        // open.
        QVERIFY(std::any_of(rec.log.cbegin(), rec.log.cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Ne mogu obrisati postojeći .xlsx (možda je otvoren): "));
        }));
        QCOMPARE(rec.statuses.last(), ConversionStatus::failed);
    }

    // Past the time limit the conversion is abandoned and leaves no file,
    // even when the worker finishes later.
    void timeLimit()
    {
        QTemporaryDir dir;
        Biff8Writer w;
        const int s = w.addSheet(QStringLiteral("Veliki"));
        // 40,000 rows with three cells each give the conversion far more work than fits into the
        // limit of one millisecond. The 500 distinct texts repeat, so the rows make the size and
        // not the strings.
        for (int r = 0; r < 40000; ++r) {
            w.setNumber(s, r, 0, r);
            w.setText(s, r, 1, QStringLiteral("Kabel %1").arg(r % 500));
            w.setNumber(s, r, 2, r * 1.25);
        }
        const QString xls = dir.filePath(QStringLiteral("veliki.xls"));
        QVERIFY(w.save(xls));
        Recorder rec;
        try {
            await(XlsXlsxConverter::ensureXlsx(xls, false, rec.logFn(), rec.progressFn(), std::chrono::milliseconds(1)));
            QFAIL("no error raised");
        } catch (const XlsXlsxConversionException &e) {
            QCOMPARE(e.message(), QStringLiteral("Konverzija nije uspjela (Excel COM)."));
        }
        // The exception arrives while a worker may still be running. Waiting for the global pool
        // first makes the checks below see anything that a late worker leaves behind; without it
        // they could pass too early.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(leftovers(dir.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("veliki.xlsx"))));
        // The user sees the general message, and only the log says that the time limit was the
        // cause.
        QVERIFY(std::any_of(rec.log.cbegin(), rec.log.cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("XLS conversion error (time limit): "));
        }));
    }
};

// A QCoreApplication is enough, since the conversion and the readers need no window; its event
// loop serves the awaited calls.
QTEST_GUILESS_MAIN(TstXlsToXlsx)
#include "tst_xls_to_xlsx.moc"

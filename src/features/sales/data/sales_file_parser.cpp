/*
 * Turns the bytes of a sales export into SaleRecord rows, by one path for CSV text and another for
 * workbooks. On the CSV path readCsv maps the header to column indexes, refuses a file without
 * date, article and quantity columns, and hands the data lines to one CsvRowReader for each part,
 * all of them sharing CsvPools. On the workbook path readDataSheet first gives parseExcel the
 * header, where the column indexes are set, and then the rows that use them. Both paths finish
 * their checks before they append, so a rejected line leaves no half-filled record.
 */
#include "features/sales/data/sales_file_parser.h"
#include "core/imports/csv_parts.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cmath>

using tesmor::imports::trimView;

namespace {

const QString &kom() { return SaleRecord::defaultUnit(); }

QString kBadDate() { return QStringLiteral("Datum nije ispravan"); }
QString kNoArticle() { return QStringLiteral("bez šifre artikla"); }
QString kNoQuantity() { return tesmor::imports::SkippedRows::noQuantity(); }
QString kZeroQuantity() { return tesmor::imports::SkippedRows::zeroQuantity(); }
QString kNoDocument() { return QStringLiteral("bez broja dokumenta"); }
// A document number that is no whole number: the line is left out and told,
// never stored as a document without a number.
QString kBadDocNo() { return QStringLiteral("Broj dokumenta nije cijeli broj"); }

struct CsvColumns
{
    // An index of -1 means that the header has no such column. Otherwise it counts from 0 and fits
    // both the upper-cased header and the one kept as written.
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1;
    // The purchase, VAT and margin columns of a full till export, by the
    // workbook's names, so that a CSV of the same rows stores the same figures.
    int costUnit = -1, costTotal = -1, vatAmount = -1, baseAmount = -1, vatRate = -1, margin = -1, profit = -1,
        discountPercent = -1, discountAmount = -1;
    QStringList header; // as written, for naming a column whose cell does not read
    QString nameOf(int column) const { return column >= 0 && column < header.size() ? header[column] : QString(); }
};

// The order of `names` decides, not the order of the columns: for the header UKUPNO, IZNOS and the
// names IZNOS, UKUPNO the result is 1. The match is on the whole cell and case-sensitive, so the
// header must come from headerOf, which trims and upper-cases it.
int findFirst(const QStringList &header, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *n : names) {
        const int i = int(header.indexOf(QString::fromUtf16(n)));
        if (i >= 0)
            return i;
    }
    return -1;
}

CsvColumns csvColumns(const QStringList &header, bool quoted)
{
    CsvColumns c;
    c.docNo = findFirst(header, {u"BROJ", u"TBROJ"});
    c.date = findFirst(header, {u"DATUM", u"DATE"});
    c.sku = findFirst(header, {u"SIFRA_ROBE", u"ŠIFRA", u"SIFRA", u"SKU"});
    c.name = findFirst(header, {u"NAZIV_ROBE_USLUGE", u"NAZIV", u"ARTIKL", u"NAME"});
    c.jmj = findFirst(header, {u"JMJ"});
    c.qty = findFirst(header, {u"KOLICINA", u"KOLIČINA", u"QTY", u"QUANTITY"});
    // Matters when a file has several price or total columns. With both IZNOS and UKUPNO present,
    // a quoted file takes its revenue from IZNOS and an unquoted one from UKUPNO; NOVA_CIJENA is
    // looked for only in the unquoted case.
    if (quoted) {
        c.mpc = findFirst(header, {u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"IZNOS", u"IZNOS_S_PDV", u"SVEUKUPNO", u"UKUPNO"});
    } else {
        c.mpc = findFirst(header, {u"NOVA_CIJENA", u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"UKUPNO", u"SVEUKUPNO", u"IZNOS", u"IZNOS_S_PDV"});
    }
    c.costUnit = findFirst(header, {u"NABCIJENA"});
    c.costTotal = findFirst(header, {u"NAB_VRIJ"});
    c.vatAmount = findFirst(header, {u"PDV1", u"PDV_IZNOS", u"IZNOS_PDV_A"});
    c.baseAmount = findFirst(header, {u"OSNOVICA", u"OSNOVICA1"});
    c.vatRate = findFirst(header, {u"PDV_"});
    c.margin = findFirst(header, {u"IZNOS_MARZE"});
    c.profit = findFirst(header, {u"ZARADA"});
    // POPUST_ and POPUST are two different columns, percent and amount. Whole-cell matching keeps
    // them apart, so a prefix search in findFirst would mix them up.
    c.discountPercent = findFirst(header, {u"POPUST_"});
    c.discountAmount = findFirst(header, {u"POPUST"});
    return c;
}

// Builds records from CSV lines. Texts and dates are kept by the bytes they
// come from (a till export repeats its articles, units and days), numbers
// are read from the bytes: most fields are never decoded.
// The texts every reader of one file shares (a file may be read in parts).
struct CsvPools
{
    // Readers hold references to these pools and remember pointers to texts in them, so the pools
    // must outlive every reader. They are the locked kind because parts of one file may be read on
    // several threads.
    tesmor::imports::LockedTextPool skus, names, units, dates;
};

// One reader serves one part of a file. Its memos are its own and have no lock here, so threads
// must not share a reader; only the pools behind it are common.
class CsvRowReader
{
public:
    CsvRowReader(const CsvColumns &c, CsvPools &pools)
        : m_c(c), m_skus(pools.skus), m_names(pools.names), m_units(pools.units), m_dates(pools.dates),
          m_short(c.costUnit < 0 && c.costTotal < 0 && c.vatAmount < 0 && c.baseAmount < 0 && c.vatRate < 0 &&
                  c.margin < 0 && c.profit < 0 && c.discountPercent < 0 && c.discountAmount < 0)
    {
    }

    // Given to the article and unit pools, but not to the name pool. parseExcel uses it as well,
    // so both paths treat the case of codes alike.
    static QString upper(QStringView v) { return v.toString().toUpper(); }

    // `row`: the line's number in the file (0 when not known), for `skipped`.
    // Every line left out is noted there, with its document when the line
    // names one (a stored document this file replaces would lose it).
    void read(tesmor::csv::ExportReader &file, std::vector<SaleRecord> &out, int row = 0,
              tesmor::imports::SkippedRows *skipped = nullptr)
    {
        // Does nothing without a `skipped` list, so the same lines are left out whether or not the
        // caller wants the reasons.
        const auto skip = [&](const QString &why) {
            if (skipped)
                skipped->add(row, why);
        };
        // A null pointer stands for a blank article cell, which lets the memo remember blanks as
        // well as codes.
        const SharedText *sku = m_skuOf.get(file, m_c.sku, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            return t.isEmpty() ? nullptr : &m_skus.get(t, upper);
        });
        // A line whose cells are all blank is passed over without a note; one that has other
        // content but no article is noted.
        if (!sku) {
            if (!tesmor::imports::blankRecord(file))
                skip(kNoArticle());
            return;
        }
        // An unreadable date becomes an empty SharedText, so the memo keeps the failure too and a
        // run of lines with the same bad date is parsed once.
        const SharedText date = m_dateOf.get(file, m_c.date, [this](QStringView t) {
            const auto d = tesmor::imports::normalizeDate(trimView(t));
            return d ? m_dates.get(*d) : SharedText();
        });
        if (date.isEmpty())
            return skip(kBadDate());
        // An empty optional rejects the line, while 0 means a line without a document and is kept.
        // parseExcel is stricter and drops numbers below 1.
        const std::optional<qint64> docNo = m_docNoOf.get(file, m_c.docNo, tesmor::imports::documentNumber);
        if (!docNo)
            return skip(kBadDocNo());
        // A line of a numbered receipt is that receipt's.
        const auto skipFromDocument = [&](const QString &why) {
            if (!skipped)
                return;
            // With document number 0 there is no receipt to name, so the note carries just the row
            // and the reason. Otherwise date and number together identify the receipt that loses a
            // line.
            if (*docNo == 0)
                skipped->add(row, why);
            else
                skipped->addFromDocument(row, why, {date.str(), QString::number(*docNo)});
        };
        // Tested in the order unreadable, blank, zero, so that each gets its own reason. A
        // negative quantity such as -2 passes.
        const tesmor::imports::CellNumber qty = tesmor::imports::fieldNumber(file, m_c.qty);
        if (qty.unreadable())
            return skipFromDocument(tesmor::imports::unreadableNumberText(m_c.nameOf(m_c.qty)));
        if (qty.isBlank())
            return skipFromDocument(kNoQuantity());
        if (qty.number == 0)
            return skipFromDocument(kZeroQuantity());
        // The amounts: a cell that does not read leaves the line out.
        std::optional<double> amounts[11];
        // The positions are a contract with the assignments below: amounts[1] is the revenue,
        // amounts[4] the base and amounts[5] the VAT. A change of order here needs the same change
        // there.
        const int columns[11] = {m_c.mpc,        m_c.revenue,  m_c.costUnit,  m_c.costTotal,
                                 m_c.baseAmount, m_c.vatAmount, m_c.vatRate,  m_c.margin,
                                 m_c.profit,     m_c.discountPercent, m_c.discountAmount};
        // Price and revenue must stay in the first two places, because a short export reads those
        // two and stops.
        const int read = m_short ? 2 : 11;
        for (int i = 0; i < read; ++i) {
            const tesmor::imports::CellNumber n = tesmor::imports::fieldNumber(file, columns[i]);
            if (n.unreadable())
                return skipFromDocument(tesmor::imports::unreadableNumberText(m_c.nameOf(columns[i])));
            amounts[i] = n.value();
        }

        // Nothing after this line may reject the row, since the record is already in the list.
        SaleRecord &r = out.emplace_back(); // filled in place: a record is large
        r.date = date;
        r.quantity = qty.number;
        r.sku = *sku;
        r.docNo = *docNo;
        const SharedText *name = m_nameOf.get(file, m_c.name, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            return t.isEmpty() ? nullptr : &m_names.get(t);
        });
        // A line without a name shows its article code instead, sharing the same text.
        r.productName = name ? *name : r.sku;
        const SharedText *unit = m_unitOf.get(file, m_c.jmj, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            // The default unit, in whatever case, is treated like a blank cell: the record keeps
            // the unit it was created with and the pool is not asked.
            return t.isEmpty() || t.compare(kom(), Qt::CaseInsensitive) == 0 ? nullptr : &m_units.get(t, upper);
        });
        if (unit)
            r.jmj = *unit;
        r.mpc = amounts[0];
        r.revenue = amounts[1];
        if (m_short)
            return; // a short export: nothing more to read
        r.costUnit = amounts[2];
        r.costTotal = amounts[3];
        r.baseAmount = amounts[4];
        r.vatAmount = amounts[5];
        // The rate is stored whole: 12.5 becomes 13 and 25 stays 25.
        if (const auto rate = amounts[6])
            r.vatRate = qint64(std::llround(*rate)); // halves away from zero, as the workbook's cells
        r.marginAmount = amounts[7];
        r.profitAmount = amounts[8];
        r.discountPercent = amounts[9];
        r.discountAmount = amounts[10];
    }

private:
    CsvColumns m_c;
    tesmor::imports::LockedTextPool &m_skus, &m_names, &m_units, &m_dates;
    tesmor::imports::FieldMemo<const SharedText *> m_skuOf, m_nameOf, m_unitOf;
    // Lines of one day follow each other: the last date is enough; so are
    // the lines of one receipt.
    tesmor::imports::FieldMemo<SharedText> m_dateOf{1};
    tesmor::imports::FieldMemo<std::optional<qint64>> m_docNoOf{1};
    // An export with none of the purchase, VAT and margin columns.
    bool m_short;
};

// The document number is not required of a CSV, though parseExcel does insist on that column.
bool hasRequired(const CsvColumns &c) { return c.date >= 0 && c.sku >= 0 && c.qty >= 0; }

// The header's cells as written, for the error that names them.
QStringList writtenHeader(const std::vector<QStringView> &cells)
{
    QStringList h;
    for (QStringView c : cells)
        h << trimView(c).toString();
    return h;
}

// Keeps one entry for each cell, blank ones included, so that a position found here is also the
// column's index in the data lines.
QStringList headerOf(const std::vector<QStringView> &cells)
{
    QStringList h;
    h.reserve(qsizetype(cells.size()));
    for (QStringView c : cells)
        h << trimView(c).toString().toUpper();
    return h;
}

} // namespace

// The choice is made once. Bytes taken for a workbook are not tried as CSV afterwards, and an
// exception from parseExcel reaches the caller.
std::vector<SaleRecord> SalesFileParser::parseFileSync(const QByteArray &bytes, const QString &name,
                                                       tesmor::imports::SkippedRows *skipped)
{
    if (tesmor::imports::isWorkbook(bytes, name))
        return parseExcel(bytes, skipped);
    return parseCsv(bytes, skipped);
}

namespace {

// `input`: the bytes, or the file read in blocks.
template <typename Input>
std::vector<SaleRecord> readCsv(const Input &input, int parts, tesmor::imports::SkippedRows *skipped = nullptr)
{
    std::vector<SaleRecord> out;
    tesmor::csv::ExportReader file(input, tesmor::csv::detectDelimiter, true);
    // The first record is the header. Input that has none gives an empty list, with nothing noted
    // in `skipped`.
    if (!file.next())
        return out;
    // A file with quotes anywhere takes the other column preferences of the
    // quoted exports.
    CsvColumns cols = csvColumns(headerOf(file.cells()), file.containsQuote());
    // Taken while the header is still the current record, before the data lines are read.
    cols.header = writtenHeader(file.cells());
    if (!hasRequired(cols)) {
        if (skipped)
            skipped->refuseHeader(writtenHeader(file.cells()));
        return out;
    }
    tesmor::imports::reserveRecords(out, size_t(file.lineCount()));
    CsvPools pools;
    // Line numbers are known only when one reader reads from the top.
    tesmor::imports::SkippedRows *noted = parts == 1 ? skipped : nullptr;
    // Each part counts its rows from its own start, so a second part would report its first line
    // as row 2; that is why `noted` is null for several parts. It also keeps threads from writing
    // to one list.
    tesmor::imports::readInParts(file, parts, out, [&](tesmor::csv::ExportReader &part, const char *stop, std::vector<SaleRecord> &records) {
        CsvRowReader reader(cols, pools);
        int row = 1; // the header
        while (part.nextRawBefore(stop)) {
            // Counted before the empty-line test, so blank lines keep their number: after a header
            // and one blank line, the first sale is row 3.
            ++row;
            if (!part.isEmptyLine())
                reader.read(part, records, row, noted);
        }
    });
    return out;
}

} // namespace

std::vector<SaleRecord> SalesFileParser::parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    return readCsv(bytes, 1, skipped);
}

// Takes no `skipped` list, so reasons are not available here even with `parts` at 1.
std::vector<SaleRecord> SalesFileParser::parseCsv(const QByteArray &bytes, int parts)
{
    return readCsv(bytes, parts);
}

std::vector<SaleRecord> SalesFileParser::parseCsv(const tesmor::csv::ExportFile &file, tesmor::imports::SkippedRows *skipped)
{
    return readCsv(file, 1, skipped);
}

std::vector<SaleRecord> SalesFileParser::parseFileAt(const QString &path, const QString &name,
                                                     tesmor::imports::SkippedRows *skipped)
{
    // Both callbacks carry the same `skipped` pointer, and a null one merely switches the notes
    // off. The type of `f` selects the parseCsv overload that reads in blocks.
    return tesmor::imports::parseFileAt<SaleRecord>(
        path, name, &tesmor::imports::isWorkbook, [skipped](const QByteArray &b) { return parseExcel(b, skipped); },
        [skipped](const tesmor::csv::ExportFile &f) { return parseCsv(f, skipped); });
}

std::vector<SaleRecord> SalesFileParser::parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    std::vector<SaleRecord> out;
    QElapsedTimer timer;
    timer.start();
    // Set by the header callback and read by the row callback, both of which capture them by
    // reference. The header must therefore be accepted before a row arrives.
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1, costUnit = -1,
        costTotal = -1, vatAmount = -1, baseAmount = -1, vatRate = -1, margin = -1, profit = -1,
        discountPercent = -1, discountAmount = -1;
    // Plain pools without a lock: the row callback changes them and `out` directly, so rows have
    // to come one at a time.
    tesmor::imports::TextPool skus, names, units;
    tesmor::imports::DateCellPool dates;
    // Collects every reason for leaving a row out, not just bad dates. The caller's list is
    // touched only after the sheet has been read, so it stays as it was if reading throws.
    tesmor::imports::SkippedRows noDate;
    QHash<int, QString> headerNames;
    const auto headerName = [&headerNames](int column) { return headerNames.value(column); };
    const tesmor::imports::SheetRead read = tesmor::imports::readDataSheet(
        bytes,
        [&](const tesmor::imports::SheetHeader &h) {
            // The row count is the workbook's own claim, so the reservation is capped: a sheet
            // declaring 1,000,000 rows reserves 250,000. Further rows are still read and the
            // vector grows.
            tesmor::imports::reserveRecords(out, size_t(std::min(h.declaredRows, 250'000)));
            qDebug().noquote() << "[PARSE] workbook header read in" << timer.elapsed() << "ms";
            // The header maps names to indexes; this is the reverse, needed to name the column of
            // an unreadable cell.
            for (auto it = h.columns.begin(); it != h.columns.end(); ++it)
                headerNames[it.value()] = it.key();
            // The preferences follow those of an unquoted CSV, but the English names DATE, NAME,
            // QTY and QUANTITY are not accepted here.
            docNo = h.find({u"BROJ", u"TBROJ"});
            date = h.find({u"DATUM"});
            sku = h.find({u"SIFRA_ROBE", u"ŠIFRA", u"SIFRA", u"SKU"});
            name = h.find({u"NAZIV_ROBE_USLUGE", u"NAZIV", u"ARTIKL"});
            jmj = h.find({u"JMJ"});
            qty = h.find({u"KOLICINA", u"KOLIČINA"});
            mpc = h.find({u"NOVA_CIJENA", u"MPC", u"CIJENA_S_PDV_OM"});
            revenue = h.find({u"UKUPNO", u"SVEUKUPNO", u"IZNOS", u"IZNOS_S_PDV"});
            costUnit = h.find({u"NABCIJENA"});
            costTotal = h.find({u"NAB_VRIJ"});
            vatAmount = h.find({u"PDV1", u"PDV_IZNOS", u"IZNOS_PDV_A"});
            baseAmount = h.find({u"OSNOVICA", u"OSNOVICA1"});
            vatRate = h.find({u"PDV_"});
            margin = h.find({u"IZNOS_MARZE"});
            profit = h.find({u"ZARADA"});
            discountPercent = h.find({u"POPUST_"});
            discountAmount = h.find({u"POPUST"});
            return docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0;
        },
        [&](const tesmor::XlsxRow &row) {
            if (row.isEmpty())
                return;
            const int line = row.index + 1;
            const std::optional<qint64> number = tesmor::imports::readDocumentNumber(row, docNo);
            if (!number)
                return noDate.add(line, kBadDocNo());
            const auto code = tesmor::imports::readText(row, sku);
            // When both document number and article are missing, the document is the reason given.
            // Past this point the number is at least 1.
            if (*number < 1 || !code || code->isEmpty()) {
                // A row of empty cells is no line.
                if (!tesmor::imports::blankRow(row))
                    noDate.add(line, *number < 1 ? kNoDocument() : kNoArticle());
                return;
            }
            const qint64 no = *number;
            const SharedText *d = dates.get(row, date);
            if (!d)
                return noDate.add(line, kBadDate());
            // Unlike the CSV reader's version this needs no case for a missing number, as both
            // date and number are known by now.
            const auto skipFromDocument = [&](const QString &why) {
                noDate.addFromDocument(line, why, {d->str(), QString::number(no)});
            };
            const tesmor::imports::CellNumber q = tesmor::imports::readNum(row, qty);
            if (q.unreadable())
                return skipFromDocument(tesmor::imports::unreadableNumberText(headerName(qty)));
            if (q.isBlank())
                return skipFromDocument(kNoQuantity());
            if (q.number == 0)
                return skipFromDocument(kZeroQuantity());
            std::optional<double> amounts[11];
            // Same order as in CsvRowReader::read, and tied in the same way to the indexes used
            // below.
            const int columns[11] = {mpc,       revenue,   costUnit, costTotal, baseAmount,     vatAmount,
                                     vatRate,   margin,    profit,   discountPercent, discountAmount};
            for (int i = 0; i < 11; ++i) {
                const tesmor::imports::CellNumber n = tesmor::imports::readNum(row, columns[i]);
                if (n.unreadable())
                    return skipFromDocument(tesmor::imports::unreadableNumberText(headerName(columns[i])));
                amounts[i] = n.value();
            }
            SaleRecord &r = out.emplace_back(); // filled in place: a record is large
            r.docNo = no;
            r.sku = skus.get(*code, CsvRowReader::upper);
            r.quantity = q.number;
            r.date = *d;
            const auto n = tesmor::imports::readText(row, name);
            r.productName = n && !n->isEmpty() ? names.get(*n) : r.sku;
            const auto u = tesmor::imports::readText(row, jmj);
            if (u && !u->isEmpty() && u->compare(kom(), Qt::CaseInsensitive) != 0)
                r.jmj = units.get(*u, CsvRowReader::upper);
            r.mpc = amounts[0];
            r.revenue = amounts[1];
            r.costUnit = amounts[2];
            r.costTotal = amounts[3];
            r.baseAmount = amounts[4];
            r.vatAmount = amounts[5];
            if (amounts[6])
                r.vatRate = tesmor::roundHalfAway(*amounts[6]);
            r.marginAmount = amounts[7];
            r.profitAmount = amounts[8];
            r.discountPercent = amounts[9];
            r.discountAmount = amounts[10];
        });
    // Rows rejected here are joined by those the sheet reader itself reported as bad.
    if (skipped) {
        skipped->add(noDate);
        tesmor::imports::addBadRows(read, *skipped);
    }
    return out;
}

QCoro::Task<std::vector<SaleRecord>> SalesFileParserIsolate::parse(QByteArray bytes, QString name)
{
    // Bytes and name are moved into the task, so it does not depend on the caller's copies. No
    // `skipped` list is passed, so left-out lines go unreported on this route.
    return tesmor::imports::runInWorker<std::vector<SaleRecord>>(
        [bytes = std::move(bytes), name = std::move(name)] { return SalesFileParser::parseFileSync(bytes, name); });
}

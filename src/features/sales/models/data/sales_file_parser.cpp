/*
 * Reads a sales export into SaleRecord rows and drops lines it cannot use without giving a reason.
 * parseFileSync picks the path: parseCsv finds its columns in the header and feeds each line's
 * cells to a single CsvRowReader, while parseExcel sets its column indexes in a header callback
 * and builds records in a row callback. In both, a line needs an article, a quantity other than
 * zero and a readable date, and these are checked before a record is appended. The workbook path
 * also requires a document number and fills cost, VAT, margin and discount fields that the CSV
 * path does not read.
 */
#include "features/sales/models/data/sales_file_parser.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QElapsedTimer>

using namespace tesmor;
using imports::trimView;

namespace {

const QString &kom() { return SaleRecord::defaultUnit(); }

struct CsvColumns
{
    // An index of -1 marks a column missing from the header; the reader's `cell` helper turns it
    // into an empty cell.
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1;
};

// Returns the column of the first name that occurs, so earlier names win over earlier columns.
// Names are compared exactly, which relies on headerOf having trimmed and upper-cased the cells.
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
    // The two kinds of export rank the same columns differently: with both MPC and NOVA_CIJENA
    // present, a quoted file gives MPC and an unquoted one NOVA_CIJENA.
    if (quoted) {
        c.mpc = findFirst(header, {u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"IZNOS", u"IZNOS_S_PDV", u"SVEUKUPNO", u"UKUPNO"});
    } else {
        c.mpc = findFirst(header, {u"NOVA_CIJENA", u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"UKUPNO", u"SVEUKUPNO", u"IZNOS", u"IZNOS_S_PDV"});
    }
    return c;
}

// Builds records from CSV cells; remembers the last date so that the lines
// of one day share one date text.
class CsvRowReader
{
public:
    explicit CsvRowReader(const CsvColumns &c) : m_c(c) {}

    static QString upper(QStringView v) { return v.toString().toUpper(); }

    // Appends at most one record. All rejections come before emplace_back, so a dropped line
    // leaves `out` unchanged.
    template <typename Cells>
    void read(const Cells &cells, std::vector<SaleRecord> &out)
    {
        const auto n = qsizetype(cells.size());
        // A missing column and a line that is too short look the same: index 7 in a line of 5
        // cells gives an empty view, not an access past the end.
        auto cell = [&](int i) -> QStringView { return i >= 0 && i < n ? QStringView(cells[i]) : QStringView(); };
        const QStringView sku = trimView(cell(m_c.sku));
        if (sku.isEmpty())
            return;
        // Only a result of exactly 0 drops the line; negative quantities are kept.
        const double qty = imports::tryNumSmart(cell(m_c.qty));
        if (qty == 0)
            return;
        const QStringView rawDate = trimView(cell(m_c.date));
        // A null m_lastRawDate means that no date has been looked at yet. Lines that repeat the
        // previous date text skip the parsing and reuse m_lastDate.
        if (rawDate != m_lastRawDate || m_lastRawDate.isNull()) {
            const auto d = imports::normalizeDate(rawDate);
            // An own copy is kept because the view refers to the current line's cells. A blank
            // date is then turned from null into an empty string, so that it counts as seen and
            // the next blank one is not parsed again.
            m_lastRawDate = rawDate.toString();
            if (m_lastRawDate.isNull())
                m_lastRawDate = QLatin1String("");
            m_lastDate = d ? m_dates.get(*d) : SharedText();
        }
        // A date that failed to parse is remembered as empty, so following lines with the same
        // text are dropped here too.
        if (m_lastDate.isEmpty())
            return;

        SaleRecord &r = out.emplace_back(); // filled in place: a record is large
        r.date = m_lastDate;
        r.quantity = qty;
        r.sku = m_skus.get(sku, upper);
        const QStringView docNo = trimView(cell(m_c.docNo));
        // A line without a document number is kept with 0; parseExcel drops such rows.
        r.docNo = docNo.isEmpty() ? 0 : imports::parseIntSmart(docNo);
        const QStringView name = trimView(cell(m_c.name));
        r.productName = name.isEmpty() ? r.sku : m_names.get(name);
        const QStringView jmj = trimView(cell(m_c.jmj));
        if (!jmj.isEmpty() && jmj.compare(kom(), Qt::CaseInsensitive) != 0)
            r.jmj = m_units.get(jmj, upper);
        // A blank cell leaves the field unset, which keeps "no price given" apart from a price of
        // 0. Revenue below works the same way.
        const QStringView mpc = trimView(cell(m_c.mpc));
        if (!mpc.isEmpty())
            r.mpc = imports::tryNumSmart(mpc);
        const QStringView revenue = trimView(cell(m_c.revenue));
        if (!revenue.isEmpty())
            r.revenue = imports::tryNumSmart(revenue);
    }

private:
    CsvColumns m_c;
    imports::TextPool m_skus, m_names, m_units, m_dates;
    QString m_lastRawDate;
    SharedText m_lastDate;
};

// These are the columns without which read would reject every line.
bool hasRequired(const CsvColumns &c) { return c.date >= 0 && c.sku >= 0 && c.qty >= 0; }

QStringList headerOf(const std::vector<QStringView> &cells)
{
    QStringList h;
    h.reserve(qsizetype(cells.size()));
    for (QStringView c : cells)
        h << trimView(c).toString().toUpper();
    return h;
}

} // namespace

std::vector<SaleRecord> SalesFileParser::parseFileSync(const QByteArray &bytes, const QString &name)
{
    if (imports::isWorkbook(bytes, name))
        return parseExcel(bytes);
    return parseCsv(bytes);
}

std::vector<SaleRecord> SalesFileParser::parseCsv(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    csv::ExportReader file(bytes, csv::detectDelimiter, true);
    if (!file.next())
        return out;
    // A file with quotes anywhere takes the other column preferences of the
    // quoted exports.
    const CsvColumns cols = csvColumns(headerOf(file.cells()), file.bytes().contains('"'));
    if (!hasRequired(cols))
        return out;
    imports::reserveRecords(out, size_t(file.bytes().lineCount()));
    // Must list each column that CsvRowReader::read uses, so a new field there needs its index
    // here as well. It can be called only once the header has given the indexes.
    file.decodeOnly({cols.docNo, cols.date, cols.sku, cols.name, cols.jmj, cols.qty, cols.mpc, cols.revenue});
    CsvRowReader reader(cols);
    while (file.next())
        if (!file.isEmptyLine())
            reader.read(file.cells(), out);
    return out;
}

std::vector<SaleRecord> SalesFileParser::parseExcel(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    QElapsedTimer timer;
    timer.start();
    // Filled in by the header callback and used by the row callback; both capture them by
    // reference.
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1, costUnit = -1,
        costTotal = -1, vatAmount = -1, baseAmount = -1, vatRate = -1, margin = -1, profit = -1,
        discountPercent = -1, discountAmount = -1;
    imports::TextPool skus, names, units, dates;
    imports::readFirstSheet(
        bytes,
        [&](const imports::SheetHeader &h) {
            // Caps the reservation, since the declared count comes from the file: 400,000 declared
            // rows reserve 250,000, and the vector grows for the rest.
            imports::reserveRecords(out, size_t(std::min(h.declaredRows, 250'000)));
            qDebug().noquote() << "[PARSE] workbook header read in" << timer.elapsed() << "ms";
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
            // The sheet needs a document number column, which hasRequired does not ask of a CSV.
            return docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0;
        },
        [&](const XlsxRow &row) {
            if (row.isEmpty())
                return;
            // A number that cannot be read becomes 0 and is dropped by the same test as one below
            // 1.
            const qint64 no = imports::readInt(row, docNo).value_or(0);
            if (no < 1)
                return;
            const auto code = imports::readText(row, sku);
            if (!code || code->isEmpty())
                return;
            // Missing and unreadable quantities both turn into 0 and drop the row.
            const double q = imports::readNum(row, qty).value_or(0);
            if (q == 0)
                return;
            const auto d = imports::excelDateToIsoFast(row, date);
            if (!d || d->isEmpty())
                return;
            SaleRecord &r = out.emplace_back(); // filled in place: a record is large
            r.docNo = no;
            r.sku = skus.get(*code, CsvRowReader::upper);
            r.quantity = q;
            r.date = dates.get(*d);
            const auto n = imports::readText(row, name);
            // Without a name the article code is used, so the code has to be set first.
            r.productName = n && !n->isEmpty() ? names.get(*n) : r.sku;
            const auto u = imports::readText(row, jmj);
            if (u && !u->isEmpty() && u->compare(kom(), Qt::CaseInsensitive) != 0)
                r.jmj = units.get(*u, CsvRowReader::upper);
            // Amounts are optional: an empty result is stored as it is and does not drop the row.
            r.mpc = imports::readNum(row, mpc);
            r.revenue = imports::readNum(row, revenue);
            r.costUnit = imports::readNum(row, costUnit);
            r.costTotal = imports::readNum(row, costTotal);
            r.baseAmount = imports::readNum(row, baseAmount);
            r.vatAmount = imports::readNum(row, vatAmount);
            r.vatRate = imports::readInt(row, vatRate);
            r.marginAmount = imports::readNum(row, margin);
            r.profitAmount = imports::readNum(row, profit);
            r.discountPercent = imports::readNum(row, discountPercent);
            r.discountAmount = imports::readNum(row, discountAmount);
        });
    return out;
}

QCoro::Task<std::vector<SaleRecord>> SalesFileParserIsolate::parse(QByteArray bytes, QString name)
{
    // The task owns the bytes and the name by move, so they last as long as it runs.
    return imports::runInWorker<std::vector<SaleRecord>>(
        [bytes = std::move(bytes), name = std::move(name)] { return SalesFileParser::parseFileSync(bytes, name); });
}

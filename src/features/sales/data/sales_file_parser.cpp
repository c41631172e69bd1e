#include "features/sales/data/sales_file_parser.h"
#include "core/imports/csv_parts.h"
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
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1;
};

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
    if (quoted) {
        c.mpc = findFirst(header, {u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"IZNOS", u"IZNOS_S_PDV", u"SVEUKUPNO", u"UKUPNO"});
    } else {
        c.mpc = findFirst(header, {u"NOVA_CIJENA", u"MPC", u"CIJENA_S_PDV_OM"});
        c.revenue = findFirst(header, {u"UKUPNO", u"SVEUKUPNO", u"IZNOS", u"IZNOS_S_PDV"});
    }
    return c;
}

// Builds records from CSV lines. Texts and dates are kept by the bytes they
// come from (a till export repeats its articles, units and days), numbers
// are read from the bytes: most fields are never decoded.
// The texts every reader of one file shares (a file may be read in parts).
struct CsvPools
{
    imports::LockedTextPool skus, names, units, dates;
};

class CsvRowReader
{
public:
    CsvRowReader(const CsvColumns &c, CsvPools &pools)
        : m_c(c), m_skus(pools.skus), m_names(pools.names), m_units(pools.units), m_dates(pools.dates)
    {
    }

    static QString upper(QStringView v) { return v.toString().toUpper(); }

    void read(csv::ExportReader &file, std::vector<SaleRecord> &out)
    {
        const SharedText *sku = m_skuOf.get(file, m_c.sku, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            return t.isEmpty() ? nullptr : &m_skus.get(t, upper);
        });
        if (!sku)
            return;
        const double qty = imports::fieldNum(file, m_c.qty);
        if (qty == 0)
            return;
        const SharedText date = m_dateOf.get(file, m_c.date, [this](QStringView t) {
            const auto d = imports::normalizeDate(trimView(t));
            return d ? m_dates.get(*d) : SharedText();
        });
        if (date.isEmpty())
            return;

        SaleRecord &r = out.emplace_back(); // filled in place: a record is large
        r.date = date;
        r.quantity = qty;
        r.sku = *sku;
        r.docNo = imports::fieldInt(file, m_c.docNo);
        const SharedText *name = m_nameOf.get(file, m_c.name, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            return t.isEmpty() ? nullptr : &m_names.get(t);
        });
        r.productName = name ? *name : r.sku;
        const SharedText *unit = m_unitOf.get(file, m_c.jmj, [this](QStringView t) -> const SharedText * {
            t = trimView(t);
            return t.isEmpty() || t.compare(kom(), Qt::CaseInsensitive) == 0 ? nullptr : &m_units.get(t, upper);
        });
        if (unit)
            r.jmj = *unit;
        r.mpc = imports::fieldNumber(file, m_c.mpc);
        r.revenue = imports::fieldNumber(file, m_c.revenue);
    }

private:
    CsvColumns m_c;
    imports::LockedTextPool &m_skus, &m_names, &m_units, &m_dates;
    imports::FieldMemo<const SharedText *> m_skuOf, m_nameOf, m_unitOf;
    // Lines of one day follow each other: the last date is enough.
    imports::FieldMemo<SharedText> m_dateOf{1};
};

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
    return parseCsv(bytes, 1);
}

namespace {

// `input`: the bytes, or the file read in blocks.
template <typename Input>
std::vector<SaleRecord> readCsv(const Input &input, int parts)
{
    std::vector<SaleRecord> out;
    csv::ExportReader file(input, csv::detectDelimiter, true);
    if (!file.next())
        return out;
    // A file with quotes anywhere takes the other column preferences of the
    // quoted exports.
    const CsvColumns cols = csvColumns(headerOf(file.cells()), file.containsQuote());
    if (!hasRequired(cols))
        return out;
    imports::reserveRecords(out, size_t(file.lineCount()));
    CsvPools pools;
    imports::readInParts(file, parts, out, [&](csv::ExportReader &part, const char *stop, std::vector<SaleRecord> &records) {
        CsvRowReader reader(cols, pools);
        while (part.nextRawBefore(stop))
            if (!part.isEmptyLine())
                reader.read(part, records);
    });
    return out;
}

} // namespace

std::vector<SaleRecord> SalesFileParser::parseCsv(const QByteArray &bytes, int parts)
{
    return readCsv(bytes, parts);
}

std::vector<SaleRecord> SalesFileParser::parseCsv(const csv::ExportFile &file)
{
    return readCsv(file, 1);
}

std::vector<SaleRecord> SalesFileParser::parseFileAt(const QString &path, const QString &name)
{
    return imports::parseFileAt<SaleRecord>(path, name, &imports::isWorkbook, &parseExcel, &parseCsv);
}

std::vector<SaleRecord> SalesFileParser::parseExcel(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    QElapsedTimer timer;
    timer.start();
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1, costUnit = -1,
        costTotal = -1, vatAmount = -1, baseAmount = -1, vatRate = -1, margin = -1, profit = -1,
        discountPercent = -1, discountAmount = -1;
    imports::TextPool skus, names, units;
    imports::DateCellPool dates;
    imports::readFirstSheet(
        bytes,
        [&](const imports::SheetHeader &h) {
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
            return docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0;
        },
        [&](const XlsxRow &row) {
            if (row.isEmpty())
                return;
            const qint64 no = imports::readInt(row, docNo).value_or(0);
            if (no < 1)
                return;
            const auto code = imports::readText(row, sku);
            if (!code || code->isEmpty())
                return;
            const double q = imports::readNum(row, qty).value_or(0);
            if (q == 0)
                return;
            const SharedText *d = dates.get(row, date);
            if (!d)
                return;
            SaleRecord &r = out.emplace_back(); // filled in place: a record is large
            r.docNo = no;
            r.sku = skus.get(*code, CsvRowReader::upper);
            r.quantity = q;
            r.date = *d;
            const auto n = imports::readText(row, name);
            r.productName = n && !n->isEmpty() ? names.get(*n) : r.sku;
            const auto u = imports::readText(row, jmj);
            if (u && !u->isEmpty() && u->compare(kom(), Qt::CaseInsensitive) != 0)
                r.jmj = units.get(*u, CsvRowReader::upper);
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
    return imports::runInWorker<std::vector<SaleRecord>>(
        [bytes = std::move(bytes), name = std::move(name)] { return SalesFileParser::parseFileSync(bytes, name); });
}

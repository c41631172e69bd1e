#include "features/sales/models/data/sales_file_parser.h"
#include "features/primke/data/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"
#include "utils/csv_reader.h"
#include "utils/text_utils.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace tesmor;
using imports::trimView;

namespace {

const QString &kom()
{
    static const QString k = QStringLiteral("KOM");
    return k;
}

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

// Builds records from CSV cells; remembers the last date so that the lines
// of one day share one date text.
class CsvRowReader
{
public:
    explicit CsvRowReader(const CsvColumns &c) : m_c(c) {}

    template <typename Cells>
    void read(const Cells &cells, std::vector<SaleRecord> &out)
    {
        const auto n = qsizetype(cells.size());
        auto cell = [&](int i) -> QStringView { return i >= 0 && i < n ? QStringView(cells[i]) : QStringView(); };
        const QStringView sku = trimView(cell(m_c.sku));
        if (sku.isEmpty())
            return;
        const double qty = imports::tryNumSmart(cell(m_c.qty));
        if (qty == 0)
            return;
        const QStringView rawDate = trimView(cell(m_c.date));
        if (rawDate != m_lastRawDate || m_lastRawDate.isNull()) {
            const auto d = PrimkeFileParserIsolate::normalizeDate(rawDate);
            m_lastRawDate = rawDate.toString();
            if (m_lastRawDate.isNull())
                m_lastRawDate = QLatin1String("");
            m_lastDate = d.value_or(QString());
        }
        if (m_lastDate.isEmpty())
            return;

        SaleRecord &r = out.emplace_back(); // filled in place: a record is large
        r.date = m_lastDate;
        r.quantity = qty;
        r.sku = sku.toString().toUpper();
        const QStringView docNo = trimView(cell(m_c.docNo));
        r.docNo = docNo.isEmpty() ? 0 : imports::parseIntSmart(docNo);
        const QStringView name = trimView(cell(m_c.name));
        r.productName = name.isEmpty() ? r.sku : name.toString();
        const QStringView jmj = trimView(cell(m_c.jmj));
        if (!jmj.isEmpty() && jmj.compare(kom(), Qt::CaseInsensitive) != 0)
            r.jmj = jmj.toString().toUpper();
        else
            r.jmj = kom();
        const QStringView mpc = trimView(cell(m_c.mpc));
        if (!mpc.isEmpty())
            r.mpc = imports::tryNumSmart(mpc);
        const QStringView revenue = trimView(cell(m_c.revenue));
        if (!revenue.isEmpty())
            r.revenue = imports::tryNumSmart(revenue);
    }

private:
    CsvColumns m_c;
    QString m_lastRawDate;
    QString m_lastDate;
};

bool hasRequired(const CsvColumns &c) { return c.date >= 0 && c.sku >= 0 && c.qty >= 0; }

QStringList headerOf(const QStringList &cells)
{
    QStringList h;
    h.reserve(cells.size());
    for (const QString &c : cells)
        h << trim(c).toUpper();
    return h;
}

} // namespace

bool SalesFileParser::isWorkbook(const QByteArray &bytes, const QString &name)
{
    const QString lower = name.toLower();
    const bool zip = bytes.size() >= 2 && bytes.startsWith("PK");
    const bool cfb = bytes.size() >= 4 && bytes.startsWith("\xD0\xCF\x11\xE0");
    return (lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".xlsx"))) && (zip || cfb);
}

std::vector<SaleRecord> SalesFileParser::parseFileSync(const QByteArray &bytes, const QString &name)
{
    if (!isWorkbook(bytes, name))
        return parseCsv(bytes);
    try {
        return parseExcel(bytes);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[PARSE] EXCEL PARSE FAILED:" << exceptionText(e);
        return parseCsv(bytes);
    }
}

std::vector<SaleRecord> SalesFileParser::parseCsv(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    const QString text = csv::unifyLineEnds(csv::decode(bytes));
    const QChar delim = csv::detectDelimiter(csv::firstLine(text));

    if (text.contains(u'"')) {
        // Quoted path: the general reader, every cell as text.
        bool first = true;
        CsvColumns cols;
        std::optional<CsvRowReader> reader;
        csv::forEachRecord(text, delim, [&](const QStringList &rec) {
            if (first) {
                first = false;
                cols = csvColumns(headerOf(rec), true);
                if (!hasRequired(cols))
                    return false;
                reader.emplace(cols);
                return true;
            }
            if (!rec.isEmpty())
                reader->read(rec, out);
            return true;
        });
        return out;
    }

    // Plain path: lines split by hand, no quoting.
    const QStringView all(text);
    std::vector<QStringView> cells;
    qsizetype from = 0;
    qsizetype nl = all.indexOf(u'\n');
    if (nl < 0)
        return out; // fewer than 2 lines
    csv::splitSimple(all.left(nl), delim, cells);
    QStringList header;
    for (QStringView c : cells)
        header << trimView(c).toString().toUpper();
    const CsvColumns cols = csvColumns(header, false);
    if (!hasRequired(cols))
        return out;
    out.reserve(size_t(all.count(u'\n')));
    CsvRowReader reader(cols);
    from = nl + 1;
    while (from <= all.size()) {
        nl = all.indexOf(u'\n', from);
        const QStringView line = all.mid(from, (nl < 0 ? all.size() : nl) - from);
        from = nl < 0 ? all.size() + 1 : nl + 1;
        if (line.isEmpty())
            continue;
        csv::splitSimple(line, delim, cells);
        reader.read(cells, out);
    }
    return out;
}

std::vector<SaleRecord> SalesFileParser::parseExcel(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    QElapsedTimer timer;
    timer.start();
    int docNo = -1, date = -1, sku = -1, name = -1, jmj = -1, qty = -1, mpc = -1, revenue = -1, costUnit = -1,
        costTotal = -1, vatAmount = -1, baseAmount = -1, vatRate = -1, margin = -1, profit = -1,
        discountPercent = -1, discountAmount = -1;
    imports::readFirstSheet(
        bytes,
        [&](const imports::SheetHeader &h) {
            out.reserve(size_t(std::min(h.declaredRows, 250'000)));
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
            const auto d = imports::excelDateToIsoFast(row, date);
            if (!d || d->isEmpty())
                return;
            SaleRecord &r = out.emplace_back(); // filled in place: a record is large
            r.docNo = no;
            r.sku = code->toUpper();
            r.quantity = q;
            r.date = *d;
            const auto n = imports::readText(row, name);
            r.productName = n && !n->isEmpty() ? *n : r.sku;
            const auto u = imports::readText(row, jmj);
            r.jmj = !u || u->isEmpty() || u->compare(kom(), Qt::CaseInsensitive) == 0 ? kom() : u->toUpper();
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

SalesFileParserIsolate::Outcome SalesFileParserIsolate::parseInWorker(const QByteArray &bytes, const QString &name)
{
    Outcome o;
    try {
        o.records = std::make_shared<std::vector<SaleRecord>>(SalesFileParser::parseFileSync(bytes, name));
        o.ok = true;
    } catch (const std::exception &e) {
        o.error = exceptionText(e);
    } catch (...) {
    }
    return o;
}

QCoro::Task<std::vector<SaleRecord>> SalesFileParserIsolate::parse(QByteArray bytes, QString name)
{
    QFuture<Outcome> future = QtConcurrent::run(&SalesFileParserIsolate::parseInWorker, bytes, name);
    const Outcome o = co_await qCoro(future).waitForFinished();
    if (!o.ok || !o.records)
        throw TesmorException(o.error.isEmpty() ? QStringLiteral("Parse error") : o.error);
    co_return std::move(*o.records);
}

/*
 * Reads a wholesale export, CSV or workbook, into SaleRecord values, on a worker thread when asked
 * through WholesaleFileParserIsolate. There parse starts parseInWorker, which calls parseFileSync;
 * that picks parseExcel or parseCsv, and both hand their lines to emitLine. The header must come
 * first, as it sets the column positions by which the later rows are read. A line without a date,
 * customer, document or article, or with quantity 0, is left out without a note. Errors travel
 * from the worker back to parse as text and are thrown again there.
 */
#include "features/wholesale/models/data/wholesale_file_parser.h"
#include "features/primke/data/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/models/data/sales_file_parser.h"
#include "utils/csv_reader.h"
#include "utils/text_utils.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

using namespace tesmor;
using imports::trimView;

namespace {

// Column positions, with -1 for a column the header lacks. Without the five in complete() no line
// is read; the others may be missing.
struct Columns
{
    int customerCode = -1, customerName = -1, docNo = -1, date = -1, sku = -1, name = -1, opis = -1,
        qty = -1, price = -1, discount = -1, net = -1;
    bool complete() const { return customerCode >= 0 && docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0; }
};

// Both formats bring their own lookup but share these names. For CSV the first name in a list that
// the header has wins, so CIJENA is preferred to MPC when both are present.
template <typename Find>
Columns findColumns(Find find)
{
    Columns c;
    c.customerCode = find({u"SIFRA", u"SIFRA_KUPCA", u"ŠIFRA", u"KUPAC_SIFRA"});
    c.customerName = find({u"NAZIV_KUPCA", u"KUPAC", u"NAZIV"});
    c.docNo = find({u"BROJ", u"DOC_NO"});
    c.date = find({u"DATUM", u"DOC_DATE"});
    c.sku = find({u"SIFRA_ROBE", u"SIFRA_RO", u"ŠIFRA_ROBE", u"SKU"});
    c.name = find({u"NAZIV_ROBE", u"NAZIV_ROBE_USLUGE", u"NAZIV_RO", u"ARTIKL"});
    c.opis = find({u"OPIS"});
    c.qty = find({u"KOLICINA", u"KOLIČINA"});
    c.price = find({u"CIJENA", u"MPC"});
    c.discount = find({u"IZNOS_RABATA", u"IZNOS_R", u"RABAT_IZNOS"});
    c.net = find({u"IZNOS_BEZ_PDV", u"IZNOS_BE", u"IZNOS"});
    return c;
}

const QString &kom()
{
    // Made once; QString shares its data, so the records can refer to this one text instead of
    // each holding its own.
    static const QString k = QStringLiteral("KOM");
    return k;
}

// The line's values once read from either format; false drops the line.
struct Line
{
    QString date, customerCode, docText, sku, customerName, productName, opis;
    double qty = 0;
    std::optional<double> price;
    double discount = 0;
    std::optional<double> net;
};

// Both parsers ignore the result, so a line whose net is not finite simply gives no record.
// Without a net amount, price 20, quantity 2 and discount -4 give 20 * 2 - 4 = 36; a discount
// written as 4 gives 44.
bool emitLine(Line &l, std::vector<SaleRecord> &out)
{
    // The net amount of a line without one: price times quantity, plus the
    // discount with the sign the file gives it.
    const double net = l.net ? *l.net : l.price.value_or(0) * l.qty + l.discount;
    if (!std::isfinite(net))
        return false; // an absurd line must not reach the server as inf
    SaleRecord r;
    r.date = std::move(l.date);
    r.docNo = imports::parseIntSmart(l.docText);
    r.docNoLabel = l.docText;
    r.sku = std::move(l.sku);
    // The fallback is r.sku because l.sku has already been moved from.
    r.productName = l.productName.isEmpty() ? r.sku : std::move(l.productName);
    r.customerCode = l.customerCode;
    r.customerName = l.customerName.isEmpty() ? l.customerCode : std::move(l.customerName);
    if (!l.opis.isEmpty())
        r.opis = std::move(l.opis);
    r.jmj = kom();
    r.quantity = l.qty;
    r.mpc = l.price;
    r.revenue = net;
    r.baseAmount = net;
    r.discountAmount = l.discount;
    out.push_back(std::move(r));
    return true;
}

} // namespace

// A file taken for a workbook that parseExcel fails on is tried as CSV. Records read before the
// failure are lost with parseExcel's own list, so the two results never mix.
std::vector<SaleRecord> WholesaleFileParser::parseFileSync(const QByteArray &bytes, const QString &name)
{
    if (!SalesFileParser::isWorkbook(bytes, name))
        return parseCsv(bytes);
    try {
        return parseExcel(bytes);
    } catch (const std::exception &) {
        return parseCsv(bytes);
    }
}

std::vector<SaleRecord> WholesaleFileParser::parseCsv(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    // Line ends are made uniform before the first line is cut out, and the delimiter is judged
    // from that line alone.
    const QString text = csv::unifyLineEnds(csv::decode(bytes));
    const QChar delim = csv::detectDelimiter(csv::firstLine(text));
    bool first = true;
    Columns c;
    csv::forEachRecord(text, delim, [&](const QStringList &rec) {
        // The first record is the header. It returns false when a needed column is missing,
        // whereas a dropped data line returns true, so that one bad line does not end the reading.
        if (first) {
            first = false;
            QStringList header;
            for (const QString &h : rec)
                header << trim(h).toUpper();
            c = findColumns([&](std::initializer_list<const char16_t *> names) {
                for (const char16_t *n : names)
                    if (const int i = int(header.indexOf(QString::fromUtf16(n))); i >= 0)
                        return i;
                return -1;
            });
            return c.complete();
        }
        // A missing column (-1) and a record that is too short both give an empty text: with 5
        // fields, column 7 reads as blank.
        auto cell = [&](int i) { return i >= 0 && i < rec.size() ? trim(rec.at(i)) : QString(); };
        Line l;
        const auto date = PrimkeFileParserIsolate::normalizeDate(cell(c.date));
        if (!date)
            return true;
        l.date = *date;
        l.customerCode = cell(c.customerCode).toUpper();
        if (l.customerCode.isEmpty())
            return true;
        l.docText = cell(c.docNo);
        if (l.docText.isEmpty())
            return true;
        l.sku = cell(c.sku).toUpper();
        if (l.sku.isEmpty())
            return true;
        l.qty = imports::tryNumSmart(cell(c.qty));
        // Only 0 is dropped; a negative quantity goes through.
        if (l.qty == 0)
            return true;
        // A blank price or net must stay unset and not become 0: emitLine calculates the net only
        // when there is none.
        if (const QString p = cell(c.price); !p.isEmpty())
            l.price = imports::tryNumSmart(p);
        if (const QString d = cell(c.discount); !d.isEmpty())
            l.discount = imports::tryNumSmart(d);
        if (const QString n = cell(c.net); !n.isEmpty())
            l.net = imports::tryNumSmart(n);
        l.customerName = cell(c.customerName);
        l.productName = cell(c.name);
        l.opis = cell(c.opis);
        emitLine(l, out);
        return true;
    });
    return out;
}

std::vector<SaleRecord> WholesaleFileParser::parseExcel(const QByteArray &bytes)
{
    std::vector<SaleRecord> out;
    Columns c;
    imports::readFirstSheet(
        bytes,
        [&](const imports::SheetHeader &h) {
            // The declared row count is only a hint for reserving room, capped at 250,000; more
            // rows can still be added.
            out.reserve(size_t(std::min(h.declaredRows, 250'000)));
            c = findColumns([&](std::initializer_list<const char16_t *> names) { return h.find(names); });
            return c.complete();
        },
        [&](const XlsxRow &row) {
            if (row.isEmpty())
                return;
            auto text = [&](int col) { return imports::readText(row, col).value_or(QString()); };
            Line l;
            const auto date = imports::excelDateToIsoFast(row, c.date);
            if (!date || date->isEmpty())
                return;
            l.date = *date;
            l.customerCode = text(c.customerCode);
            if (l.customerCode.isEmpty())
                return;
            l.docText = text(c.docNo);
            if (l.docText.isEmpty())
                return;
            l.sku = text(c.sku).toUpper();
            if (l.sku.isEmpty())
                return;
            // A quantity without a value becomes 0 here and is dropped by the next test.
            l.qty = imports::readNum(row, c.qty).value_or(0);
            if (l.qty == 0)
                return;
            // Price and net may stay empty for emitLine to deal with, while a discount without a
            // value counts as 0.
            l.price = imports::readNum(row, c.price);
            l.discount = imports::readNum(row, c.discount).value_or(0);
            l.net = imports::readNum(row, c.net);
            l.customerName = text(c.customerName);
            l.productName = text(c.name);
            l.opis = text(c.opis);
            emitLine(l, out);
        });
    return out;
}

// Runs in the worker and turns exceptions into an Outcome, so that none has to cross the future.
// One not derived from std::exception leaves ok false and the error text empty.
WholesaleFileParserIsolate::Outcome WholesaleFileParserIsolate::parseInWorker(const QByteArray &bytes,
                                                                              const QString &name)
{
    Outcome o;
    try {
        // Held by pointer, so copying the Outcome does not copy the list of records.
        o.records = std::make_shared<std::vector<SaleRecord>>(WholesaleFileParser::parseFileSync(bytes, name));
        o.ok = true;
    } catch (const std::exception &e) {
        o.error = exceptionText(e);
    } catch (...) {
    }
    return o;
}

// This is a coroutine, so bytes and name are taken by value: references could outlive the caller's
// variables while it waits for the worker.
QCoro::Task<std::vector<SaleRecord>> WholesaleFileParserIsolate::parse(QByteArray bytes, QString name)
{
    QFuture<Outcome> future = QtConcurrent::run(&WholesaleFileParserIsolate::parseInWorker, bytes, name);
    const Outcome o = co_await qCoro(future).waitForFinished();
    // An empty error text, as the catch-all in parseInWorker leaves it, is replaced by a general
    // one.
    if (!o.ok || !o.records)
        throw TesmorException(o.error.isEmpty() ? QStringLiteral("Parse error") : o.error);
    // The Outcome is const but the list behind its pointer is not, so the records can be moved out
    // instead of copied.
    co_return std::move(*o.records);
}

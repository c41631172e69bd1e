#include "features/wholesale/data/wholesale_file_parser.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/text_utils.h"

#include <QStringList>
#include <cmath>

using tesmor::imports::trimView;

namespace {

struct Columns
{
    int customerCode = -1, customerName = -1, docNo = -1, date = -1, sku = -1, name = -1, opis = -1,
        qty = -1, price = -1, discount = -1, net = -1;
    bool complete() const { return customerCode >= 0 && docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0; }
};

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

QString upper(QStringView v) { return v.toString().toUpper(); }

QString badDate() { return QStringLiteral("Datum nije ispravan"); }

// The texts that repeat from line to line, kept once.
struct Texts
{
    tesmor::imports::TextPool codes, docs, skus, names, dates;
};

// The line's values once read from either format; false drops the line.
struct Line
{
    SharedText date, customerCode, docText, sku, customerName, productName, opis;
    double qty = 0;
    std::optional<double> price;
    double discount = 0;
    std::optional<double> net;
    std::optional<qint64> docNo; // the number of docText, when known already
};

bool emitLine(Line &l, std::vector<SaleRecord> &out)
{
    // The net amount of a line without one: price times quantity, plus the
    // discount with the sign the file gives it.
    const double net = l.net ? *l.net : l.price.value_or(0) * l.qty + l.discount;
    if (!std::isfinite(net))
        return false; // an absurd line must not reach the server as inf
    SaleRecord &r = out.emplace_back(); // filled in place: a record is large
    r.date = std::move(l.date);
    // The label is the note's key; its number only when the label is one.
    r.docNo = l.docNo ? *l.docNo : tesmor::imports::documentNumber(l.docText.str()).value_or(0);
    r.docNoLabel = l.docText;
    r.sku = std::move(l.sku);
    r.productName = l.productName.isEmpty() ? r.sku : std::move(l.productName);
    r.customerCode = l.customerCode;
    r.customerName = l.customerName.isEmpty() ? l.customerCode : std::move(l.customerName);
    if (!l.opis.isEmpty())
        r.opis = std::move(l.opis);
    r.quantity = l.qty;
    r.mpc = l.price;
    r.revenue = net;
    r.baseAmount = net;
    r.discountAmount = l.discount;
    return true;
}

} // namespace

std::vector<SaleRecord> WholesaleFileParser::parseFileSync(const QByteArray &bytes, const QString &name,
                                                           tesmor::imports::SkippedRows *skipped)
{
    if (tesmor::imports::isWorkbook(bytes, name))
        return parseExcel(bytes, skipped);
    return parseCsv(bytes, skipped);
}

namespace {

// `input`: the bytes, or the file read in blocks.
template <typename Input>
std::vector<SaleRecord> readCsv(const Input &input, tesmor::imports::SkippedRows *skipped)
{
    std::vector<SaleRecord> out;
    tesmor::csv::ExportReader file(input, tesmor::csv::detectDelimiter, true);
    if (!file.next())
        return out;
    QStringList header, written;
    for (QStringView h : file.cells()) {
        written << trimView(h).toString();
        header << written.back().toUpper();
    }
    const Columns c = findColumns([&](std::initializer_list<const char16_t *> names) {
        for (const char16_t *n : names)
            if (const int i = int(header.indexOf(QString::fromUtf16(n))); i >= 0)
                return i;
        return -1;
    });
    if (!c.complete()) {
        if (skipped)
            skipped->refuseHeader(written);
        return out;
    }
    tesmor::imports::reserveRecords(out, size_t(file.lineCount()));
    Texts texts;
    // The lines up to `stop` (the shape of a part of tesmor::imports::readInParts).
    auto readPart = [&](tesmor::csv::ExportReader &part, const char *stop, std::vector<SaleRecord> &records) {
        // What a line's fields become, kept by their bytes: a delivery note
        // repeats its customer, number and date on every line.
        struct Doc
        {
            const SharedText *text;
            qint64 number;
        };
        tesmor::imports::FieldMemo<const SharedText *> codes, skus, customerNames, productNames, opis;
        tesmor::imports::FieldMemo<Doc> docs;
        tesmor::imports::FieldMemo<std::optional<SharedText>> dates{1};
        auto pooled = [&](tesmor::imports::FieldMemo<const SharedText *> &memo, tesmor::imports::TextPool &pool, int column) {
            return *memo.get(part, column, [&](QStringView t) { return &pool.get(trimView(t)); });
        };
        auto pooledUpper = [&](tesmor::imports::FieldMemo<const SharedText *> &memo, tesmor::imports::TextPool &pool, int column) {
            return *memo.get(part, column, [&](QStringView t) { return &pool.get(trimView(t), upper); });
        };
        int row = 1; // the header
        while (part.nextRawBefore(stop)) {
            ++row;
            Line l;
            const std::optional<SharedText> date = dates.get(part, c.date, [&](QStringView t) {
                const auto d = tesmor::imports::normalizeDate(trimView(t));
                return d ? std::optional<SharedText>(texts.dates.get(*d)) : std::nullopt;
            });
            if (!date) {
                if (skipped && !trimView(part.text(c.date)).isEmpty())
                    skipped->add(row, badDate());
                continue;
            }
            l.date = *date;
            l.customerCode = pooledUpper(codes, texts.codes, c.customerCode);
            if (l.customerCode.isEmpty())
                continue;
            const Doc doc = docs.get(part, c.docNo, [&](QStringView t) {
                const SharedText &text = texts.docs.get(tesmor::imports::trimKey(t), upper);
                return Doc{&text, tesmor::imports::documentNumber(text.str()).value_or(0)};
            });
            l.docText = *doc.text;
            if (l.docText.isEmpty())
                continue;
            l.docNo = doc.number;
            l.sku = pooledUpper(skus, texts.skus, c.sku);
            if (l.sku.isEmpty())
                continue;
            l.qty = tesmor::imports::fieldNum(part, c.qty);
            if (l.qty == 0)
                continue;
            l.price = tesmor::imports::fieldNumber(part, c.price);
            if (const auto d = tesmor::imports::fieldNumber(part, c.discount))
                l.discount = *d;
            l.net = tesmor::imports::fieldNumber(part, c.net);
            l.customerName = pooled(customerNames, texts.names, c.customerName);
            l.productName = pooled(productNames, texts.names, c.name);
            l.opis = pooled(opis, texts.names, c.opis);
            emitLine(l, records);
        }
    };
    readPart(file, file.stopAtEnd(), out);
    return out;
}

} // namespace

std::vector<SaleRecord> WholesaleFileParser::parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    return readCsv(bytes, skipped);
}

std::vector<SaleRecord> WholesaleFileParser::parseCsv(const tesmor::csv::ExportFile &file, tesmor::imports::SkippedRows *skipped)
{
    return readCsv(file, skipped);
}

std::vector<SaleRecord> WholesaleFileParser::parseFileAt(const QString &path, const QString &name,
                                                         tesmor::imports::SkippedRows *skipped)
{
    return tesmor::imports::parseFileAt<SaleRecord>(
        path, name, &tesmor::imports::isWorkbook, [skipped](const QByteArray &b) { return parseExcel(b, skipped); },
        [skipped](const tesmor::csv::ExportFile &f) { return parseCsv(f, skipped); });
}

std::vector<SaleRecord> WholesaleFileParser::parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    std::vector<SaleRecord> out;
    Columns c;
    Texts texts;
    tesmor::imports::DateCellPool dates;
    tesmor::imports::SkippedRows noDate;
    const tesmor::imports::SheetRead read = tesmor::imports::readFirstSheet(
        bytes,
        [&](const tesmor::imports::SheetHeader &h) {
            tesmor::imports::reserveRecords(out, size_t(std::min(h.declaredRows, 250'000)));
            c = findColumns([&](std::initializer_list<const char16_t *> names) { return h.find(names); });
            return c.complete();
        },
        [&](const tesmor::XlsxRow &row) {
            if (row.isEmpty())
                return;
            auto text = [&](tesmor::imports::TextPool &pool, int col) {
                const auto t = tesmor::imports::readText(row, col);
                return t ? pool.get(*t) : SharedText();
            };
            Line l;
            const SharedText *date = dates.get(row, c.date);
            if (!date) {
                if (const auto written = tesmor::imports::readText(row, c.date); written && !written->isEmpty())
                    noDate.add(row.index + 1, badDate());
                return;
            }
            l.date = *date;
            // Upper case as the CSV path has it: one customer keeps one code
            // whichever format the export came in.
            const auto code = tesmor::imports::readText(row, c.customerCode);
            l.customerCode = code ? texts.codes.get(*code, upper) : SharedText();
            if (l.customerCode.isEmpty())
                return;
            // Blanks, control characters and letter case around a label do
            // not make another note (as the CSV path reads it).
            const auto label = tesmor::imports::readText(row, c.docNo);
            l.docText = label ? texts.docs.get(tesmor::imports::trimKey(*label), upper) : SharedText();
            if (l.docText.isEmpty())
                return;
            const auto sku = tesmor::imports::readText(row, c.sku);
            l.sku = sku ? texts.skus.get(*sku, upper) : SharedText();
            if (l.sku.isEmpty())
                return;
            l.qty = tesmor::imports::readNum(row, c.qty).value_or(0);
            if (l.qty == 0)
                return;
            l.price = tesmor::imports::readNum(row, c.price);
            l.discount = tesmor::imports::readNum(row, c.discount).value_or(0);
            l.net = tesmor::imports::readNum(row, c.net);
            l.customerName = text(texts.names, c.customerName);
            l.productName = text(texts.names, c.name);
            l.opis = text(texts.names, c.opis);
            emitLine(l, out);
        });
    if (skipped) {
        skipped->add(noDate);
        tesmor::imports::addBadRows(read, *skipped);
    }
    return out;
}

QCoro::Task<std::vector<SaleRecord>> WholesaleFileParserIsolate::parse(QByteArray bytes, QString name)
{
    return tesmor::imports::runInWorker<std::vector<SaleRecord>>(
        [bytes = std::move(bytes), name = std::move(name)] { return WholesaleFileParser::parseFileSync(bytes, name); });
}

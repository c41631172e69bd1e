/*
 * Turns the bytes of a wholesale export, CSV or workbook, into SaleRecord values and notes why
 * lines were left out. parseFileSync and parseFileAt choose the format; the CSV route runs through
 * readCsv, the workbook route through parseExcel. Both look the columns up in the header, give up
 * when a needed one is missing, and then check a line in the same order: date, customer, document,
 * article, quantity, amounts. A line that passes goes to emitLine, which settles the net amount
 * and fills the record. Repeated texts are pooled in Texts, so the records of one note can share
 * them.
 */
#include "features/wholesale/data/wholesale_file_parser.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/text_utils.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <cmath>

using tesmor::imports::trimView;

namespace {

// Positions of the columns in the header, -1 for one that was not found. The five that complete()
// asks for must be there; the name, OPIS, price, discount and net columns may be missing, and the
// readers then go on with -1 for them.
struct Columns
{
    int customerCode = -1, customerName = -1, docNo = -1, date = -1, sku = -1, name = -1, opis = -1,
        qty = -1, price = -1, discount = -1, net = -1;
    bool complete() const { return customerCode >= 0 && docNo >= 0 && date >= 0 && sku >= 0 && qty >= 0; }
};

// The caller supplies the lookup, so CSV and workbook headers share one list of names. For the CSV
// lookup the order within a list is the order of preference: a header with both IZNOS and
// IZNOS_BEZ_PDV takes the net from IZNOS_BEZ_PDV. Names must be in upper case here, as the CSV
// header is raised to upper case before the comparison.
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
QString noDate() { return QStringLiteral("bez datuma"); }
QString noCustomer() { return QStringLiteral("bez šifre kupca"); }
QString noDocument() { return QStringLiteral("bez broja dokumenta"); }
QString noArticle() { return QStringLiteral("bez šifre artikla"); }
QString noQuantity() { return tesmor::imports::SkippedRows::noQuantity(); }
QString zeroQuantity() { return tesmor::imports::SkippedRows::zeroQuantity(); }
QString amountOutOfRange() { return QStringLiteral("iznos izvan raspona"); }

// Why a line's quantity leaves it out, or nothing when it is kept.
std::optional<QString> quantityRefusal(const tesmor::imports::CellNumber &qty, const QString &column)
{
    // Tested before blank and zero, so that the reason names the column with the unreadable
    // number. By value only 0 is refused: a quantity of -2 passes and stays negative in the
    // record.
    if (qty.unreadable())
        return tesmor::imports::unreadableNumberText(column);
    if (qty.isBlank())
        return noQuantity();
    if (qty.number == 0)
        return zeroQuantity();
    return std::nullopt;
}

// The texts that repeat from line to line, kept once.
struct Texts
{
    // Customer names, product names and the OPIS text share the one names pool. The memos in
    // readCsv keep pointers to texts in these pools, so the pools must outlive the memos and a
    // text must stay in place once it is in.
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
    // The CSV path sets this, to 0 for a label that is no number; the workbook path leaves it
    // empty and emitLine works the number out from docText.
    std::optional<qint64> docNo; // the number of docText, when known already
};

// Appends one record, moving several texts out of the line. The finite check comes before any
// move, so after false the caller can still name the line's date and document in the skip note.
// With no net amount, price 10, quantity 3 and discount -5 give 10 * 3 - 5 = 25; with no price
// either, the net is just the discount.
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
    // The article code was moved into the record just above, so the fallback for a missing product
    // name has to read r.sku, not l.sku.
    r.productName = l.productName.isEmpty() ? r.sku : std::move(l.productName);
    // Copied, not moved: the next line may need the code again in place of a missing customer
    // name.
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

// An error thrown by parseExcel goes on to the caller; the bytes are not tried again as CSV.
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
    // Input without a first record gives an empty list and no entry in `skipped`.
    if (!file.next())
        return out;
    // Two copies of the header: upper case for the lookup, and as written for the messages about a
    // refused header or an unreadable number.
    QStringList header, written;
    for (QStringView h : file.cells()) {
        written << trimView(h).toString();
        header << written.back().toUpper();
    }
    const Columns c = findColumns([&](std::initializer_list<const char16_t *> names) {
        // The names are the outer loop, so the order of the list decides, not the order of the
        // columns: for the header NAZIV, KUPAC the customer name comes from KUPAC at index 1. Of
        // two columns with the same name the first is taken.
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
            // Points into texts.docs, not into the record being read, so it stays usable when the
            // reader moves on.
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
            // Upper case makes abc1 and ABC1 one customer or article code.
            return *memo.get(part, column, [&](QStringView t) { return &pool.get(trimView(t), upper); });
        };
        // A column outside the header, -1 included, gives an empty name.
        const auto nameOf = [&](int column) { return column >= 0 && column < written.size() ? written[column] : QString(); };
        int row = 1; // the header
        while (part.nextRawBefore(stop)) {
            // Counted before any check, so dropped records take a number too: the first record
            // after the header is row 2.
            ++row;
            const auto skip = [&](const QString &why) {
                if (skipped)
                    skipped->add(row, why);
            };
            Line l;
            // The memo holds an optional, so a field that is no date can be remembered as such.
            const std::optional<SharedText> date = dates.get(part, c.date, [&](QStringView t) {
                const auto d = tesmor::imports::normalizeDate(trimView(t));
                return d ? std::optional<SharedText>(texts.dates.get(*d)) : std::nullopt;
            });
            if (!date) {
                // A record with nothing in it is passed over without a note. Otherwise an empty
                // date cell gives noDate, and one with text that could not be read gives badDate.
                if (!tesmor::imports::blankRecord(part))
                    skip(trimView(part.text(c.date)).isEmpty() ? noDate() : badDate());
                continue;
            }
            l.date = *date;
            l.customerCode = pooledUpper(codes, texts.codes, c.customerCode);
            if (l.customerCode.isEmpty()) {
                skip(noCustomer());
                continue;
            }
            const Doc doc = docs.get(part, c.docNo, [&](QStringView t) {
                const SharedText &text = texts.docs.get(tesmor::imports::trimKey(t), tesmor::imports::documentKeyText);
                // The number is taken from the pooled key text, with 0 for a label that is no
                // number. Such a line is still kept, as only an empty label is refused below.
                return Doc{&text, tesmor::imports::documentNumber(text.str()).value_or(0)};
            });
            l.docText = *doc.text;
            if (l.docText.isEmpty()) {
                skip(noDocument());
                continue;
            }
            l.docNo = doc.number;
            l.sku = pooledUpper(skus, texts.skus, c.sku);
            if (l.sku.isEmpty()) {
                skip(noArticle());
                continue;
            }
            // A line of a delivery note is that note's.
            const auto skipFromDocument = [&](const QString &why) {
                // Date and document are known by now, so the note carries both and the lost line
                // can be traced to its delivery note. The checks above this point can only give a
                // row number.
                if (skipped)
                    skipped->addFromDocument(row, why, {l.date.str(), l.docText.str()});
            };
            const tesmor::imports::CellNumber qty = tesmor::imports::fieldNumber(part, c.qty);
            if (const auto why = quantityRefusal(qty, nameOf(c.qty))) {
                skipFromDocument(*why);
                continue;
            }
            l.qty = qty.number;
            const tesmor::imports::CellNumber price = tesmor::imports::fieldNumber(part, c.price),
                                              discount = tesmor::imports::fieldNumber(part, c.discount),
                                              net = tesmor::imports::fieldNumber(part, c.net);
            // One unreadable amount drops the whole line instead of counting as 0. The message
            // names a single column, in the order price, discount, net: with price and net both
            // unreadable it names price.
            if (price.unreadable() || discount.unreadable() || net.unreadable()) {
                skipFromDocument(tesmor::imports::unreadableNumberText(
                    nameOf(price.unreadable() ? c.price : discount.unreadable() ? c.discount : c.net)));
                continue;
            }
            // A blank discount counts as 0, but a blank price or net stays empty. emitLine depends
            // on that: a net written as 0 is kept, a blank one is calculated.
            l.price = price.value();
            l.discount = discount.valueOr(0);
            l.net = net.value();
            l.customerName = pooled(customerNames, texts.names, c.customerName);
            l.productName = pooled(productNames, texts.names, c.name);
            l.opis = pooled(opis, texts.names, c.opis);
            if (!emitLine(l, records))
                skipFromDocument(amountOutOfRange());
        }
    };
    // Everything after the header is read as one part. The row count starts anew in each call of
    // readPart, so its numbers fit only a part that begins right after the header.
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
    // The same test as in parseFileSync picks the format. Both callbacks report into the caller's
    // `skipped`, which may be null.
    return tesmor::imports::parseFileAt<SaleRecord>(
        path, name, &tesmor::imports::isWorkbook, [skipped](const QByteArray &b) { return parseExcel(b, skipped); },
        [skipped](const tesmor::csv::ExportFile &f) { return parseCsv(f, skipped); });
}

// readDataSheet drives two callbacks: the first takes the header, fills the columns and reserves
// room, the second checks a row and emits it. They share out, c and texts by reference, so the row
// callback relies on columns that the header callback has set.
std::vector<SaleRecord> WholesaleFileParser::parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    std::vector<SaleRecord> out;
    Columns c;
    Texts texts;
    tesmor::imports::DateCellPool dates;
    // Reasons are gathered here first, so the row callback need not test `skipped` for null, and
    // when readDataSheet throws, the caller's list has not been touched.
    tesmor::imports::SkippedRows left;
    QHash<int, QString> headerNames;
    const auto headerName = [&headerNames](int column) { return headerNames.value(column); };
    const tesmor::imports::SheetRead read = tesmor::imports::readDataSheet(
        bytes,
        [&](const tesmor::imports::SheetHeader &h) {
            // The header maps names to columns; this turns it round, so that a message about an
            // unreadable number can name its column.
            for (auto it = h.columns.begin(); it != h.columns.end(); ++it)
                headerNames[it.value()] = it.key();
            // The row count is the sheet's own declaration, so it is capped: 1,000,000 declared
            // rows ask for room for 250,000. The cap limits the reservation, not the number of
            // records.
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
            const int line = row.index + 1;
            const SharedText *date = dates.get(row, c.date);
            if (!date) {
                // A cell with text in it is a bad date and an empty one a missing date, but a row
                // that is blank throughout is passed over without a note.
                if (const auto written = tesmor::imports::readText(row, c.date); written && !written->isEmpty())
                    left.add(line, badDate());
                else if (!tesmor::imports::blankRow(row))
                    left.add(line, noDate());
                return;
            }
            l.date = *date;
            // Upper case as the CSV path has it: one customer keeps one code
            // whichever format the export came in.
            const auto code = tesmor::imports::readText(row, c.customerCode);
            // A cell without text gives an empty code, which the next test refuses, so missing and
            // empty cells end alike.
            l.customerCode = code ? texts.codes.get(*code, upper) : SharedText();
            if (l.customerCode.isEmpty())
                return left.add(line, noCustomer());
            // Blanks, control characters and letter case around a label do
            // not make another note (as the CSV path reads it).
            const auto label = tesmor::imports::readText(row, c.docNo);
            l.docText = label ? texts.docs.get(tesmor::imports::trimKey(*label), tesmor::imports::documentKeyText) : SharedText();
            if (l.docText.isEmpty())
                return left.add(line, noDocument());
            const auto sku = tesmor::imports::readText(row, c.sku);
            l.sku = sku ? texts.skus.get(*sku, upper) : SharedText();
            if (l.sku.isEmpty())
                return left.add(line, noArticle());
            const auto skipFromDocument = [&](const QString &why) {
                left.addFromDocument(line, why, {l.date.str(), l.docText.str()});
            };
            const tesmor::imports::CellNumber qty = tesmor::imports::readNum(row, c.qty);
            if (const auto why = quantityRefusal(qty, headerName(c.qty)))
                return skipFromDocument(*why);
            l.qty = qty.number;
            const tesmor::imports::CellNumber price = tesmor::imports::readNum(row, c.price),
                                              discount = tesmor::imports::readNum(row, c.discount),
                                              net = tesmor::imports::readNum(row, c.net);
            if (price.unreadable() || discount.unreadable() || net.unreadable())
                return skipFromDocument(tesmor::imports::unreadableNumberText(
                    headerName(price.unreadable() ? c.price : discount.unreadable() ? c.discount : c.net)));
            // Price and net keep their empty state, as in the CSV path, so that emitLine can tell
            // a missing net from a net of 0.
            l.price = price.value();
            l.discount = discount.valueOr(0);
            l.net = net.value();
            l.customerName = text(texts.names, c.customerName);
            l.productName = text(texts.names, c.name);
            l.opis = text(texts.names, c.opis);
            if (!emitLine(l, out))
                skipFromDocument(amountOutOfRange());
        });
    if (skipped) {
        skipped->add(left);
        tesmor::imports::addBadRows(read, *skipped);
    }
    return out;
}

// The bytes and name are moved into the closure, so the worker has its own and the caller need not
// keep them. No SkippedRows is passed, so on this route the reasons for dropped lines do not reach
// the caller.
QCoro::Task<std::vector<SaleRecord>> WholesaleFileParserIsolate::parse(QByteArray bytes, QString name)
{
    return tesmor::imports::runInWorker<std::vector<SaleRecord>>(
        [bytes = std::move(bytes), name = std::move(name)] { return WholesaleFileParser::parseFileSync(bytes, name); });
}

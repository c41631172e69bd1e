#include "naljepnice/data/label_import_parser.h"

#include "core/imports/import_cell_readers.h"
#include "naljepnice/utils/label_items.h"
#include "utils/csv_reader.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace tj = tesmor::json;

namespace naljepnice {

namespace {

// The columns looked for: the key of the raw row and the header aliases, in order.
struct ImportColumn
{
    const char *rawKey;
    QStringList aliases;
};

const std::vector<ImportColumn> &importColumns()
{
    static const std::vector<ImportColumn> columns = {
        {"SIFRA_ROBE", {QStringLiteral("sifra_robe"), QStringLiteral("sifra"), QStringLiteral("sku")}},
        {"NAZIV_ROBE_USLUGE", {QStringLiteral("naziv_robe_usluge"), QStringLiteral("naziv")}},
        {"JMJ", {QStringLiteral("jmj")}},
        {"CIJENA_S_PDV_OM",
         {QStringLiteral("cijena_s_pdv_om"), QStringLiteral("cijena"), QStringLiteral("mpc"),
          QStringLiteral("nova_cijena")}},
    };
    return columns;
}

// Positions of the found columns, by the order of importColumns(); none
// when neither code, name nor price is there (a unit alone is not enough).
std::optional<std::vector<std::optional<int>>> findColumns(const ImportHeaderMap &headers)
{
    std::vector<std::optional<int>> found;
    for (const ImportColumn &c : importColumns())
        found.push_back(_findImportHeader(headers, c.aliases));
    if (!found[0] && !found[1] && !found[3])
        return std::nullopt;
    return found;
}

// A workbook's price cell beyond its text (a text file's cells are neither).
struct PriceCell
{
    bool number = false;
    bool formulaWithoutValue = false;
};

// Reads the rows after a header: `cellText(column)` gives a cell's text or
// nullopt beyond the end of the row; kept rows go to `out`, rows left out
// for their price to `notes` as row `fileRow`, named by their code (or
// name). A row whose line stops before the price has a blank one.
template <typename CellText>
void takeRow(const std::vector<std::optional<int>> &columns, CellText cellText, QList<LabelItem> &out, int fileRow,
             LabelFileNotes *notes, PriceCell priceCell = {})
{
    ImportRawRow raw;
    const auto &wanted = importColumns();
    for (size_t c = 0; c < wanted.size(); ++c) {
        if (!columns[c])
            continue;
        std::optional<QString> text = cellText(*columns[c]);
        if (text)
            raw.insert(QString::fromLatin1(wanted[c].rawKey), *text);
    }
    LabelPrice price;
    if (columns[3])
        price = _readLabelPrice(raw.value(QString::fromLatin1(wanted[3].rawKey)), priceCell.number);
    if (columns[3] && priceCell.formulaWithoutValue) {
        // The file was written by a program that does not work formulas
        // out: there is a price, but no figure to print.
        price.value.reset();
        price.problem = QString::fromUtf8("Cijena je formula bez izračunate vrijednosti");
    }
    LabelItem row = _normalizeImportedItem(raw, int(out.size()), price.value.value_or(0.0));
    const QString code = tesmor::trim(row.sku);
    if (code.isEmpty() && tesmor::trim(row.naziv).isEmpty())
        return; // neither code nor name: its position goes to the next row
    if (columns[3] && !price.value) {
        if (notes)
            notes->addNamed(fileRow, code.isEmpty() ? tesmor::trim(row.naziv) : code, price.problem);
        return; // and so does the position of a row whose price is not usable
    }
    if (price.rounded && notes)
        notes->rounded.push_back({fileRow, code.isEmpty() ? tesmor::trim(row.naziv) : code,
                                  QString::fromUtf8("%1 zaokruženo na %2")
                                      .arg(tesmor::trim(raw.value(QString::fromLatin1(wanted[3].rawKey))),
                                           tesmor::formatDecimalHr(*price.value, 2))});
    out.push_back(std::move(row));
}

// A workbook's price cell as text the typed reader takes one way only: a
// real number with its decimal comma ("4,125", never the "4.125" that could
// group), anything else as any cell.
QString priceCellText(const tesmor::XlsxCell *cell)
{
    QString t = _excelCellToString(cell);
    if (cell && cell->kind == tesmor::XlsxCellKind::Real && !t.contains(u'e'))
        t.replace(u'.', u',');
    return t;
}

// What a workbook's price cell is beside its text: a number cell (a real or
// a whole number, stored as a number, not as typed text), or a formula the
// file holds no worked-out value of.
PriceCell priceCellOf(const std::vector<tesmor::XlsxCell> &cells, std::optional<int> column)
{
    if (!column || *column < 0 || size_t(*column) >= cells.size())
        return {};
    const tesmor::XlsxCell &cell = cells[size_t(*column)];
    return {cell.kind == tesmor::XlsxCellKind::Real || cell.kind == tesmor::XlsxCellKind::Integer,
            cell.formula && cell.kind == tesmor::XlsxCellKind::Empty};
}

// The shortest decimal text that reads back as `v`, with exponents below
// 1e-6 and from 1e21 on ("1e+21", "1e-7").
QString realText(double v)
{
    const double a = std::fabs(v);
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        QString t = QString::number(v, 'e', QLocale::FloatingPointShortest);
        // "1e-07" -> "1e-7"
        static const QRegularExpression zeros(QStringLiteral("e([+-])0+(\\d)"));
        t.replace(zeros, QStringLiteral("e\\1\\2"));
        return t;
    }
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

} // namespace

QChar _detectImportDelimiter(QStringView firstLine) { return tesmor::csv::detectDelimiter(firstLine); }

QString _normalizeImportHeader(const QString &header)
{
    QString t = tesmor::trim(header).toLower();
    t.replace(QChar(0x0161), u's'); // š
    t.replace(QChar(0x010D), u'c'); // č
    t.replace(QChar(0x0107), u'c'); // ć
    t.replace(QChar(0x017E), u'z'); // ž
    t.replace(QChar(0x0111), u'd'); // đ
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    t.replace(spaces, QStringLiteral("_"));
    t.replace(u'-', u'_');
    static const QRegularExpression underscores(QStringLiteral("_+"));
    t.replace(underscores, QStringLiteral("_"));
    while (t.startsWith(u'_'))
        t.remove(0, 1);
    while (t.endsWith(u'_'))
        t.chop(1);
    return t;
}

std::optional<int> _findImportHeader(const ImportHeaderMap &headers, const QStringList &aliases)
{
    for (const QString &alias : aliases) {
        const auto it = headers.constFind(_normalizeImportHeader(alias));
        if (it != headers.constEnd())
            return *it;
    }
    return std::nullopt;
}

QString _csvCellToString(const QStringView *field) { return field ? tesmor::trim(field->toString()) : QString(); }

QString _excelCellToString(const tesmor::XlsxCell *cell)
{
    if (!cell)
        return {};
    switch (cell->kind) {
    case tesmor::XlsxCellKind::Empty:
        return {};
    case tesmor::XlsxCellKind::Date:
    case tesmor::XlsxCellKind::DateTime: {
        const QDate d = cell->date();
        return d.isValid() ? tesmor::imports::toIsoDate(d.year(), d.month(), d.day()) : realText(cell->number);
    }
    case tesmor::XlsxCellKind::Time: {
        const QTime t = cell->time();
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : realText(cell->number);
    }
    case tesmor::XlsxCellKind::Integer:
        return QString::number(cell->integer);
    case tesmor::XlsxCellKind::Real:
        // "12.0" stored as a number is the integer 12; a code must not read "12.0".
        if (std::isfinite(cell->number) && std::trunc(cell->number) == cell->number && std::fabs(cell->number) < 1e15)
            return QString::number(qint64(cell->number));
        return realText(cell->number);
    case tesmor::XlsxCellKind::Boolean:
        return cell->boolean ? QStringLiteral("true") : QStringLiteral("false");
    case tesmor::XlsxCellKind::Text:
    case tesmor::XlsxCellKind::Error:
        return tesmor::trim(cell->text);
    }
    return {};
}

QString LabelFileNotes::text() const
{
    QStringList parts;
    if (any())
        parts << namedSummary();
    if (!rounded.isEmpty()) {
        parts << QString::fromUtf8("Cijene s više od dvije decimale zaokružene na cente: %1.")
                     .arg(tesmor::formatIntHr(rounded.size()));
        for (const NamedRow &r : rounded)
            parts << QStringLiteral("redak %1, %2: %3").arg(r.row).arg(r.name, r.why);
    }
    return parts.join(u'\n');
}

LabelPrice _readLabelPrice(const QString &text, bool numberCell)
{
    LabelPrice out;
    const QString written = tesmor::trim(text);
    if (written.isEmpty()) {
        out.problem = QStringLiteral("Cijena nije upisana");
        return out;
    }
    const tesmor::TypedPrice read = tesmor::readTypedPrice(written, tesmor::PointBeforeThree::refused);
    // A lone comma before exactly three digits ("12,345") is the comma of a
    // decimal number or the grouping of a number written the point way: a
    // shelf price is never guessed.
    static const QRegularExpression commaBeforeThree(QStringLiteral("^[^.,]*\\d,\\d{3}(?!\\d)[^.,]*$"));
    if (read.twoWays || (!numberCell && read.value && commaBeforeThree.match(written).hasMatch())) {
        out.problem = QString::fromUtf8("Cijena %1 čita se na dva načina (tisuće ili decimale)").arg(written);
        return out;
    }
    if (!read.value) {
        out.problem = QStringLiteral("Cijena nije broj (%1)").arg(written);
        return out;
    }
    if (*read.value < 0) {
        out.problem = QStringLiteral("Cijena je negativna (%1)").arg(written);
        return out;
    }
    out.value = priceInCents(*read.value, &out.rounded);
    return out;
}

double priceInCents(double value, bool *rounded)
{
    // A half cent as typed rounds up: "2,005" is 200.4999… cents as a double.
    const double cents = value * 100.0;
    const double whole = std::round(cents + std::fabs(cents) * 1e-12);
    // Lost cents are told however large the price: only a double's own last
    // bits (1e-9 of the figure) count as no rounding, so 12.345,678 is said
    // as 2,005 is.
    if (rounded)
        *rounded = std::fabs(cents - whole) > 1e-9 * std::max(1.0, std::fabs(cents));
    return whole / 100.0 + 0.0; // no -0
}

LabelItem _normalizeImportedItem(const ImportRawRow &raw, int position, double price)
{
    Json map = Json::object();
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it)
        map[tj::s(it.key())] = tj::s(it.value());
    LabelItem row = _normalizeItem(map);
    row.mpc = price;
    // A raw row never holds an id: it is always made from the content.
    row.importId = _importItemId(row, position);
    return row;
}

QList<LabelItem> _parseImportedRowsFromText(const QByteArray &bytes, LabelFileNotes *notes,
                                            const CancelFlag &cancel)
{
    QList<LabelItem> rows;
    // Not UTF-8: Windows-1250, the code page of the shop's Croatian files.
    tesmor::csv::ExportReader reader(bytes, &_detectImportDelimiter, true);
    if (!reader.next())
        return rows;
    ImportHeaderMap headers;
    QStringList written;
    const std::vector<QStringView> &header = reader.cells();
    for (size_t i = 0; i < header.size(); ++i) {
        written << _csvCellToString(&header[i]);
        const QString name = _normalizeImportHeader(written.back());
        if (!name.isEmpty())
            headers.insert(name, int(i));
    }
    const std::optional<std::vector<std::optional<int>>> columns = findColumns(headers);
    if (!columns) {
        if (notes)
            notes->refuseHeader(written);
        return rows;
    }
    int fileRow = 1; // the header
    while (!isCancelled(cancel) && reader.next()) {
        ++fileRow;
        const std::vector<QStringView> &cells = reader.cells();
        takeRow(
            *columns,
            [&cells](int column) -> std::optional<QString> {
                if (column < 0 || size_t(column) >= cells.size())
                    return std::nullopt;
                return _csvCellToString(&cells[size_t(column)]);
            },
            rows, fileRow, notes);
    }
    return rows;
}

QList<LabelItem> _parseImportedRowsFromExcel(const QByteArray &bytes, LabelFileNotes *notes,
                                             const CancelFlag &cancel)
{
    QList<LabelItem> rows;
    tesmor::imports::SkippedRows refused;
    bool anySheetRead = false;
    tesmor::XlsxReader book(bytes, kLabelFileLimits);
    for (int sheet = 0; sheet < book.sheetCount() && !isCancelled(cancel); ++sheet) {
        bool first = true;
        std::optional<std::vector<std::optional<int>>> columns;
        book.readSheet(sheet, [&](const tesmor::XlsxRow &row) {
            if (isCancelled(cancel))
                return false;
            if (first) {
                first = false;
                ImportHeaderMap headers;
                QStringList written;
                for (size_t i = 0; i < row.cells.size(); ++i) {
                    written << _excelCellToString(&row.cells[i]);
                    const QString name = _normalizeImportHeader(written.back());
                    if (!name.isEmpty())
                        headers.insert(name, int(i));
                }
                columns = findColumns(headers);
                if (!columns)
                    refused.refuseHeader(written); // named only when no sheet is read
                return columns.has_value(); // a sheet without the columns is skipped
            }
            takeRow(
                *columns,
                [&row, price = (*columns)[3]](int column) -> std::optional<QString> {
                    if (column < 0 || size_t(column) >= row.cells.size())
                        return std::nullopt;
                    const tesmor::XlsxCell *cell = &row.cells[size_t(column)];
                    return column == price ? priceCellText(cell) : _excelCellToString(cell);
                },
                rows, row.index + 1, notes, priceCellOf(row.cells, (*columns)[3]));
            return true;
        });
        anySheetRead = anySheetRead || columns.has_value();
    }
    if (!anySheetRead && notes)
        notes->add(refused);
    return rows;
}

QList<LabelItem> _parseImportedRows(const QString &fileName, const QByteArray &bytes,
                                    LabelFileNotes *notes, const CancelFlag &cancel)
{
    if (tesmor::imports::isWorkbook(bytes, fileName))
        return _parseImportedRowsFromExcel(bytes, notes, cancel);
    return _parseImportedRowsFromText(bytes, notes, cancel);
}

} // namespace naljepnice

#include "naljepnice/data/label_import_parser.h"

#include "core/imports/import_cell_readers.h"
#include "naljepnice/utils/label_items.h"
#include "utils/csv_reader.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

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

// Reads the rows after a header: `cellText(column)` gives a cell's text or
// nullopt beyond the end of the row; kept rows go to `out`, rows left out
// for their price to `skipped` as row `fileRow`.
template <typename CellText>
void takeRow(const std::vector<std::optional<int>> &columns, CellText cellText, QList<LabelItem> &out, int fileRow,
             tesmor::imports::SkippedRows *skipped)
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
    LabelItem row = _normalizeImportedItem(raw, int(out.size()));
    if (tesmor::trim(row.sku).isEmpty() && tesmor::trim(row.naziv).isEmpty())
        return; // neither code nor name: its position goes to the next row
    if (!_importedPrice(raw)) {
        if (skipped)
            skipped->add(fileRow, _badPriceReason());
        return; // and so does the position of a row whose price is no number
    }
    out.push_back(std::move(row));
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

QString _badPriceReason() { return QStringLiteral("Cijena nije broj"); }

std::optional<double> _importedPrice(const ImportRawRow &raw)
{
    return tesmor::parseLooseNumber(raw.value(QString::fromLatin1(importColumns()[3].rawKey)));
}

LabelItem _normalizeImportedItem(const ImportRawRow &raw, int position)
{
    Json map = Json::object();
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it)
        map[tj::s(it.key())] = tj::s(it.value());
    LabelItem row = _normalizeItem(map);
    row.mpc = _importedPrice(raw).value_or(0.0);
    // A raw row never holds an id: it is always made from the content.
    row.importId = _importItemId(row, position);
    return row;
}

QList<LabelItem> _parseImportedRowsFromText(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped,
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
        if (skipped)
            skipped->refuseHeader(written);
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
            rows, fileRow, skipped);
    }
    return rows;
}

QList<LabelItem> _parseImportedRowsFromExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped,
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
                [&row](int column) -> std::optional<QString> {
                    if (column < 0 || size_t(column) >= row.cells.size())
                        return std::nullopt;
                    return _excelCellToString(&row.cells[size_t(column)]);
                },
                rows, row.index + 1, skipped);
            return true;
        });
        anySheetRead = anySheetRead || columns.has_value();
    }
    if (!anySheetRead && skipped)
        skipped->add(refused);
    return rows;
}

QList<LabelItem> _parseImportedRows(const QString &fileName, const QByteArray &bytes,
                                    tesmor::imports::SkippedRows *skipped, const CancelFlag &cancel)
{
    if (tesmor::imports::isWorkbook(bytes, fileName))
        return _parseImportedRowsFromExcel(bytes, skipped, cancel);
    return _parseImportedRowsFromText(bytes, skipped, cancel);
}

} // namespace naljepnice

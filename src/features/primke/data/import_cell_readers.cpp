/*
 * Turns spreadsheet cells and loosely written numbers into text, numbers and ISO dates.
 * readFirstSheet() hands over the header map first and then the data rows; a caller looks up its
 * columns with SheetHeader::find() and passes them to the cell readers. Those take typed cells
 * directly and fall back to parsing text. Absent cells give nothing, whereas text that is present
 * but unreadable as a number gives 0.
 */
#include "features/primke/data/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QVarLengthArray>
#include <cmath>

namespace tesmor::imports {

QStringView trimView(QStringView t)
{
    qsizetype b = 0, e = t.size();
    while (b < e && isTrimSpace(t[b]))
        ++b;
    while (e > b && isTrimSpace(t[e - 1]))
        --e;
    // The result points into the caller's text and is valid only as long as that text is. Text
    // made up of spaces alone gives an empty view.
    return t.mid(b, e - b);
}

namespace {

// normalizeNumToken without a heap allocation (these run for every cell of
// every imported line).
QStringView normalizedNumber(QStringView t, QVarLengthArray<QChar, 64> &buf)
{
    t = trimView(t);
    buf.clear();
    bool comma = false, point = false;
    // Two passes, because the meaning of a point depends on whether a comma occurs anywhere. With
    // both present points are grouping: "1.234,50" becomes "1234.50". A point alone stays, so
    // "1.234" is read as 1.234.
    for (QChar c : t) {
        comma = comma || c == u',';
        point = point || c == u'.';
    }
    for (QChar c : t) {
        if (c == u' ' || (c == u'.' && comma && point))
            continue;
        buf.append(c == u',' ? QChar(u'.') : c);
    }
    // The view refers to `buf`, which the caller must keep unchanged while using it.
    return QStringView(buf.constData(), buf.size());
}

} // namespace

double tryNumSmart(QStringView text)
{
    const QStringView t = trimView(text);
    if (t.isEmpty())
        return 0;
    // A text with a comma never reads as a plain decimal; skip that attempt.
    if (!t.contains(u','))
        if (auto d = parseDecimal(t))
            return *d;
    QVarLengthArray<QChar, 64> buf;
    const QStringView norm = normalizedNumber(t, buf);
    if (norm.isEmpty())
        return 0;
    return parseDecimal(norm).value_or(0);
}

qint64 parseIntSmart(QStringView text)
{
    // Tried first so that large integers do not pass through a double, which is exact only up to
    // 2^53. "1.234,50" fails here, becomes 1234.5 and rounds to 1235.
    if (auto i = parseInteger(text))
        return *i;
    QVarLengthArray<QChar, 64> buf;
    if (auto d = parseDecimal(normalizedNumber(text, buf)))
        return roundHalfAway(*d).value_or(0);
    return 0;
}

QString excelSerialToIso(double serial)
{
    constexpr double kMsPerDay = 86'400'000.0;
    // The limit also keeps the milliseconds within range: 100,000,000 days are 8.64e15 ms, which
    // fits a qint64 and is still exact in a double.
    if (!std::isfinite(serial) || std::fabs(serial - 25569) > 100'000'000.0)
        throw TesmorException(QStringLiteral("Datum izvan dopuštenog raspona (serijski broj %1).").arg(serial));
    const qint64 ms = std::llround((serial - 25569) * kMsPerDay);
    // Division truncates toward zero, so days before 1970 need a step down. Serial 25567.75 is
    // -108,000,000 ms: the quotient is -1, the remainder is negative, and the day becomes -2,
    // which is 1969-12-30.
    qint64 days = ms / qint64(kMsPerDay);
    if (ms % qint64(kMsPerDay) < 0)
        --days;
    const QDate d = QDate(1970, 1, 1).addDays(days);
    return PrimkeFileParserIsolate::toIsoDate(d.year(), d.month(), d.day());
}

QString cellToString(const XlsxCell &cell)
{
    if (cell.kind == XlsxCellKind::Date || cell.kind == XlsxCellKind::DateTime) {
        const QDate d = cell.date();
        // An invalid date falls through to the cell's text form.
        if (d.isValid())
            return PrimkeFileParserIsolate::toIsoDate(d.year(), d.month(), d.day());
    }
    return cell.toString();
}

static const XlsxCell *cellAt(const XlsxRow &row, int column)
{
    const XlsxCell *c = row.cell(column);
    return c && !c->isEmpty() ? c : nullptr;
}

std::optional<QString> readText(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    // A cell that trims to nothing gives an empty text here, where readNum() and readInt() give no
    // value.
    return trim(c->kind == XlsxCellKind::Text ? c->text : c->toString());
}

std::optional<double> readNum(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    if (c->kind == XlsxCellKind::Integer)
        return double(c->integer);
    if (c->kind == XlsxCellKind::Real)
        return c->number;
    const QString t = trim(c->kind == XlsxCellKind::Text ? c->text : c->toString());
    if (t.isEmpty())
        return std::nullopt;
    return tryNumSmart(t);
}

std::optional<qint64> readInt(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    if (c->kind == XlsxCellKind::Integer)
        return c->integer;
    // 2.5 becomes 3 and -2.5 becomes -3; a number that cannot be rounded to an integer gives 0.
    if (c->kind == XlsxCellKind::Real)
        return roundHalfAway(c->number).value_or(0);
    const QString t = trim(c->kind == XlsxCellKind::Text ? c->text : c->toString());
    if (t.isEmpty())
        return std::nullopt;
    return parseIntSmart(t);
}

std::optional<QString> excelDateToIsoFast(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    switch (c->kind) {
    case XlsxCellKind::Date:
    case XlsxCellKind::DateTime: {
        const QDate d = c->date();
        // Unlike cellToString(), there is no fallback to text for an invalid date.
        if (!d.isValid())
            return std::nullopt;
        return PrimkeFileParserIsolate::toIsoDate(d.year(), d.month(), d.day());
    }
    case XlsxCellKind::Text:
        return PrimkeFileParserIsolate::normalizeDate(trim(c->text));
    case XlsxCellKind::Real:
        // Throws for a serial out of range, as do the other serial branches.
        return excelSerialToIso(c->number);
    case XlsxCellKind::Integer:
        return excelSerialToIso(double(c->integer));
    default: {
        QString t = trim(c->toString());
        if (t.isEmpty())
            return std::nullopt;
        // The comma is replaced in a copy, so normalizeDate() below still gets the text as it was.
        // "25570,5" is read as a serial and gives 1970-01-02.
        if (auto d = parseDecimal(QString(t).replace(u',', u'.')))
            return excelSerialToIso(*d);
        return PrimkeFileParserIsolate::normalizeDate(t);
    }
    }
}

int SheetHeader::find(std::initializer_list<const char16_t *> names) const
{
    // The order of `names` is their priority. They must be upper case, since the keys are stored
    // that way and compared exactly.
    for (const char16_t *n : names) {
        auto it = columns.constFind(QString::fromUtf16(n));
        if (it != columns.constEnd())
            return *it;
    }
    return -1;
}

bool readFirstSheet(const QByteArray &bytes, const std::function<bool(const SheetHeader &)> &onHeader,
                    const std::function<void(const XlsxRow &)> &onRow)
{
    XlsxReader reader(bytes);
    if (reader.sheetCount() == 0)
        return false;
    bool any = false;
    SheetHeader header;
    reader.readSheet(0, [&](const XlsxRow &row) {
        if (!any) {
            any = true;
            // Otherwise the hint stays 0, meaning that no data rows were declared.
            if (row.declaredRows > 1)
                header.declaredRows = row.declaredRows;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                // Blank header cells are skipped but still counted, so the stored index matches
                // the column in the data rows.
                const QString t = trim(cellToString(row.cells[i]));
                if (!t.isEmpty())
                    header.columns.insert(t.toUpper(), int(i));
            }
            return onHeader(header);
        }
        onRow(row);
        return true;
    });
    // Also true when `onHeader` stopped the reading.
    return any;
}

} // namespace tesmor::imports

/*
 * Turns order lines into table rows, CSV texts and CSV bytes. For a draft's attachments one column
 * table drives both forms: the chosen columns give rows of cells, csvRows turns cells into texts,
 * and attachmentCsvBytes joins these into the file. A submitted order takes two separate paths
 * under one header: exportRows builds cells for a sheet, exportCsvRows writes texts straight from
 * the lines. The row builders put the header first and keep the caller's line order, so any
 * sorting has to happen before the call.
 */
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/export_cells.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

namespace order_files {

QString numberText(double v) { return export_cells::realText(v); }

namespace {

// One attachment column: its header in each form and the function that reads its cell from a line.
// Keeping the three together means a column can be moved or dropped without its header and its
// values drifting apart.
struct Column
{
    QString sheetHeader;
    QString csvHeader; // empty: not in the CSV
    bool unit = false;
    std::function<QVariant(const OrderDraftLine &)> value;
};

QString opt(const std::optional<QString> &t) { return t.value_or(QString()); }

std::optional<double> lineTotal(const std::optional<double> &unitCost, qint64 qty)
{
    if (!unitCost)
        return std::nullopt;
    return *unitCost * double(qty);
}

// The order of this list is the column order in both forms. It is built on the first call and
// lives until the program ends, which attachmentRows relies on when it keeps pointers to the
// entries.
const QList<Column> &attachmentColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("Dobavljač"), QStringLiteral("Dobavljac"), false,
         [](const OrderDraftLine &l) { return QVariant(l.supplierName); }},
        {QStringLiteral("SKU"), QStringLiteral("SKU"), false, [](const OrderDraftLine &l) { return QVariant(l.sku); }},
        {QStringLiteral("Naziv"), QStringLiteral("Naziv"), false, [](const OrderDraftLine &l) { return QVariant(l.naziv); }},
        {QStringLiteral("JMJ"), QStringLiteral("JMJ"), true, [](const OrderDraftLine &l) { return QVariant(opt(l.jmj)); }},
        {QStringLiteral("Količina"), QStringLiteral("Kolicina"), false,
         [](const OrderDraftLine &l) { return QVariant(l.qty); }},
        {QStringLiteral("Nabavna"), QStringLiteral("Nabavna"), false,
         [](const OrderDraftLine &l) { return export_cells::money(l.unitCost); }},
        {QStringLiteral("Ukupno"), QStringLiteral("Ukupno"), false,
         [](const OrderDraftLine &l) { return export_cells::money(lineTotal(l.unitCost, l.qty)); }},
        {QStringLiteral("Zadnja primka"), QString(), false,
         [](const OrderDraftLine &l) { return export_cells::date(l.lastPrimkaDate); }},
        {QStringLiteral("Zadnja prodaja"), QStringLiteral("Zadnja prodaja"), false,
         [](const OrderDraftLine &l) { return export_cells::date(l.lastSaleDate); }},
        {QStringLiteral("Prodano 30d"), QStringLiteral("Prodano 30d"), false,
         [](const OrderDraftLine &l) { return QVariant(l.sold30d); }},
        {QStringLiteral("Prodano 365d"), QStringLiteral("Prodano 365d"), false,
         [](const OrderDraftLine &l) { return QVariant(l.sold365d); }},
    };
    return columns;
}

// Picks the columns first, then walks that same selection for the header and for the lines, so
// both have the same width. With the unit column the sheet has 11 columns and the CSV 10; without
// it 10 and 9. No lines leave just the header row.
ExcelExportHelper::Rows attachmentRows(const QList<OrderDraftLine> &lines, Columns columns, bool csv)
{
    QList<const Column *> used;
    // The loop variable has to stay a reference: its address is kept in the selection, and the
    // address of a copy would dangle after each pass.
    for (const Column &c : attachmentColumns())
        if ((!c.unit || columns == Columns::withUnit) && (!csv || !c.csvHeader.isEmpty()))
            used << &c;
    ExcelExportHelper::Rows rows;
    QVariantList header;
    for (const Column *c : used)
        header << (csv ? c->csvHeader : c->sheetHeader);
    rows << header;
    for (const OrderDraftLine &l : lines) {
        QVariantList row;
        for (const Column *c : used)
            row << c->value(l);
        rows << row;
    }
    return rows;
}

} // namespace

ExcelExportHelper::Rows attachmentSheetRows(const QList<OrderDraftLine> &lines, Columns columns)
{
    return attachmentRows(lines, columns, false);
}

QList<QStringList> attachmentCsvRows(const QList<OrderDraftLine> &lines, Columns columns)
{
    return csvRows(attachmentRows(lines, columns, true));
}

// Keeps the shape of the table, one text per cell, so an empty cell still holds its place and
// later columns do not shift.
QList<QStringList> csvRows(const ExcelExportHelper::Rows &rows)
{
    QList<QStringList> out;
    out.reserve(rows.size());
    for (const QVariantList &row : rows) {
        QStringList texts;
        texts.reserve(row.size());
        for (const QVariant &cell : row)
            texts << export_cells::csvText(cell);
        out << texts;
    }
    return out;
}

// Uses the same quoting mode as attachmentCsvBytes, so a field escaped alone reads exactly as it
// does inside the file.
QString csvEscape(const QString &text) { return stock_orders::csvField(text, stock_orders::CsvQuoting::lfOnly); }

QByteArray attachmentCsvBytes(const QList<QStringList> &rows)
{
    return stock_orders::csvBytes(rows, stock_orders::CsvQuoting::lfOnly);
}

namespace {

// Shared by exportRows and exportCsvRows. Both list their values by hand in this order, so a
// column added or moved here must be added or moved in both of them too.
QStringList exportHeader()
{
    return {QStringLiteral("Dobavljac"),      QStringLiteral("SKU"),          QStringLiteral("Naziv"),
            QStringLiteral("JMJ"),            QStringLiteral("Kolicina"),     QStringLiteral("Nabavna"),
            QStringLiteral("Ukupno"),         QStringLiteral("Zadnja primka"), QStringLiteral("Zadnja prodaja"),
            QStringLiteral("Prodano 30d"),    QStringLiteral("Prodano 365d")};
}

// A product's last binary digits (2.35 × 3 is 7.050000000000001) would
// show as a figure no price list holds; a millionth keeps every real price.
std::optional<double> withoutFloatNoise(const std::optional<double> &v)
{
    if (!v)
        return v;
    // 7.050000000000001 becomes 7050000 after scaling and rounding, then 7.05. An amount below
    // half a millionth becomes 0.
    return std::round(*v * 1e6) / 1e6;
}

// A missing name and one made of blanks both become "-", so the supplier column is not left empty;
// other names lose their outer blanks.
QString exportSupplier(const OrderAdminLine &l)
{
    return l.supplierName && !tesmor::isBlank(*l.supplierName) ? tesmor::trim(*l.supplierName) : QStringLiteral("-");
}

} // namespace

ExcelExportHelper::Rows exportRows(const QList<OrderAdminLine> &lines)
{
    QVariantList header;
    for (const QString &h : exportHeader())
        header << h;
    ExcelExportHelper::Rows rows{header};
    for (const OrderAdminLine &l : lines) {
        const QString supplier = exportSupplier(l);
        // The total goes in without withoutFloatNoise, because a money cell is rounded to cents
        // anyway.
        rows << QVariantList{supplier,
                             opt(l.sku),
                             opt(l.naziv),
                             opt(l.jmj),
                             l.qty,
                             export_cells::money(l.unitCost),
                             export_cells::money(lineTotal(l.unitCost, l.qty)),
                             export_cells::date(l.lastPrimkaDate),
                             export_cells::date(l.lastSaleDate),
                             l.sold30d,
                             l.sold365d};
    }
    return rows;
}

// Built from the lines and not from csvRows(exportRows(lines)), because those cells have already
// lost what lies beyond cents: 3 pieces at 0.125 total 0.375 here, which a money cell would round.
QList<QStringList> exportCsvRows(const QList<OrderAdminLine> &lines)
{
    QList<QStringList> rows{exportHeader()};
    // A missing price or total becomes an empty field, not "0".
    const auto number = [](const std::optional<double> &v) { return v ? numberText(*v) : QString(); };
    for (const OrderAdminLine &l : lines) {
        rows << QStringList{exportSupplier(l),
                            opt(l.sku),
                            opt(l.naziv),
                            opt(l.jmj),
                            QString::number(l.qty),
                            number(l.unitCost),
                            number(withoutFloatNoise(lineTotal(l.unitCost, l.qty))),
                            opt(l.lastPrimkaDate),
                            opt(l.lastSaleDate),
                            numberText(l.sold30d),
                            numberText(l.sold365d)};
    }
    return rows;
}

// "Alfa / Beta" becomes "Alfa _ Beta", then "Alfa___Beta", then "Alfa_Beta". Different names can
// end up equal, as "A:B" and "A B" both give "A_B", so a caller writing several files must tell
// them apart itself. An empty name stays empty.
QString safeFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*])"));
    // The Unicode option lets \s match blanks outside ASCII too, such as the no-break space.
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString s = name;
    s.replace(forbidden, QStringLiteral("_"));
    s.replace(blanks, QStringLiteral("_"));
    // Has to come last: the two replacements before it can leave underscores side by side.
    s.replace(underscores, QStringLiteral("_"));
    return s;
}

} // namespace order_files

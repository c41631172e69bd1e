/*
 * Computes what is shown and exported from a list of draft lines, without changing that list or
 * keeping state. sortedLines is the base of both groupedBySupplier and exportRows, so cards and
 * exported rows start from the same order. A group then goes to clipboardText, which adds the
 * totals of its lines. Rows of texts become a file through csvBytes, which sends each field
 * through csvField.
 */
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/number_text.h"
#include "utils/export_cells.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <algorithm>
#include <cmath>

namespace stock_orders {

qint64 totalQty(const QList<OrderDraftLine> &lines)
{
    qint64 n = 0;
    for (const auto &l : lines)
        n += l.qty;
    return n;
}

// Lines without a price add nothing, so the sum can cover fewer pieces than totalQty: 2 pieces at
// 5.0 and 3 without a price give 10.0 for 5 pieces.
double totalValue(const QList<OrderDraftLine> &lines)
{
    double v = 0;
    for (const auto &l : lines)
        if (l.unitCost)
            v += *l.unitCost * double(l.qty);
    return v;
}

QList<OrderDraftLine> sortedLines(const QList<OrderDraftLine> &lines)
{
    QList<OrderDraftLine> out = lines;
    // Stable, so lines with equal supplier and SKU keep the order they had in the draft.
    std::stable_sort(out.begin(), out.end(), [](const OrderDraftLine &a, const OrderDraftLine &b) {
        // Compares code units and not by Croatian collation, so a name starting with "č" comes
        // after one starting with "z".
        const int bySupplier = QString::compare(a.supplierName.toLower(), b.supplierName.toLower(), Qt::CaseSensitive);
        if (bySupplier != 0)
            return bySupplier < 0;
        return QString::compare(a.sku.toLower(), b.sku.toLower(), Qt::CaseSensitive) < 0;
    });
    return out;
}

QList<SupplierGroup> groupedBySupplier(const QList<OrderDraftLine> &lines)
{
    QList<SupplierGroup> groups;
    for (const OrderDraftLine &l : sortedLines(lines)) {
        // Groups by id and not by name: two ids with the same name stay two groups, while lines
        // without an id share one group whatever their names are.
        const qint64 key = l.supplierId.value_or(-1);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SupplierGroup &g) { return g.key == key; });
        if (it == groups.end()) {
            SupplierGroup g;
            g.key = key;
            g.title = tesmor::isBlank(l.supplierName) ? QStringLiteral("-") : tesmor::trim(l.supplierName);
            groups << g;
            // Appending may move the list's storage, so the iterator is taken anew before it is
            // used below.
            it = groups.end() - 1;
        }
        it->lines << l;
    }
    // The groups so far follow the raw names, while titles are trimmed and blank ones replaced by
    // "-", so they are sorted again. The key settles equal titles and keeps the order the same
    // from call to call.
    std::stable_sort(groups.begin(), groups.end(), [](const SupplierGroup &a, const SupplierGroup &b) {
        const int byTitle = QString::compare(a.title.toLower(), b.title.toLower(), Qt::CaseSensitive);
        return byTitle != 0 ? byTitle < 0 : a.key < b.key;
    });
    return groups;
}

// One tab-separated row per line: SKU, quantity, unit, name. The estimate at the end leaves out
// lines without a price, although their pieces are in the count above it.
QString clipboardText(const SupplierGroup &group, const stock_format::NumberFormat &money)
{
    QString out = QStringLiteral("Dobavljač: ") + group.title + u'\n' + QStringLiteral("---\n");
    for (const auto &l : group.lines) {
        const QString jmj = l.jmj && !tesmor::isBlank(*l.jmj) ? tesmor::trim(*l.jmj) : QStringLiteral("-");
        out += l.sku + u'\t' + QString::number(l.qty) + u'\t' + jmj + u'\t' + l.naziv + u'\n';
    }
    out += QStringLiteral("---\n");
    out += QStringLiteral("Ukupno kom: ") + QString::number(totalQty(group.lines)) + u'\n';
    out += QStringLiteral("Procjena: ") + money(totalValue(group.lines)) + u'\n';
    return out;
}

ExcelExportHelper::Rows exportRows(const QList<OrderDraftLine> &lines)
{
    ExcelExportHelper::Rows rows{{QStringLiteral("Dobavljac"), QStringLiteral("SKU"), QStringLiteral("Naziv"),
                                  QStringLiteral("JMJ"), QStringLiteral("Kolicina"), QStringLiteral("Nabavna"),
                                  QStringLiteral("Ukupno"), QStringLiteral("Zadnja primka")}};
    for (const auto &l : sortedLines(lines)) {
        // Stays empty without a price, so the total cell does not claim 0.
        const std::optional<double> total =
            l.unitCost ? std::optional<double>(*l.unitCost * double(l.qty)) : std::nullopt;
        rows << QVariantList{tesmor::isBlank(l.supplierName) ? QStringLiteral("-") : tesmor::trim(l.supplierName),
                             l.sku,
                             l.naziv,
                             l.jmj.value_or(QString()),
                             l.qty,
                             export_cells::money(l.unitCost),
                             export_cells::money(total),
                             export_cells::date(l.lastPrimkaDate)};
    }
    return rows;
}

// Inner quotes are doubled before the outer pair is added: a;"b" becomes "a;""b""". A field
// without special characters comes back unchanged, and an empty one stays empty without quotes.
QString csvField(const QString &f, CsvQuoting quoting)
{
    // A carriage return calls for quotes only in crOrLf mode; a line feed does so in both.
    const bool cr = quoting == CsvQuoting::crOrLf && f.contains(u'\r');
    if (!(f.contains(u';') || f.contains(u'"') || cr || f.contains(u'\n')))
        return f;
    QString q = f;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The line break is a separator and not an ending, so no rows give empty bytes and a single row
// has no break.
QByteArray csvBytes(const QList<QStringList> &rows, CsvQuoting quoting)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &f : row)
            fields << csvField(f, quoting);
        lines << fields.join(u';');
    }
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

std::optional<qint64> parseQty(const tesmor::TypedAmount &typed) { return typed.wholeCount(); }

// Ignores letter case. "draft", an empty text and any unknown status all end in the last look, the
// one of a draft.
StatusLook statusLook(const QString &status)
{
    const QString s = status.toLower();
    if (s == u"submitted")
        return {QStringLiteral("Poslano"), StatusTone::secondary};
    if (s == u"in_progress")
        return {QStringLiteral("U tijeku"), StatusTone::tertiary};
    if (s == u"accepted")
        return {QStringLiteral("Prihvaćena"), StatusTone::green};
    if (s == u"rejected")
        return {QStringLiteral("Odbijena"), StatusTone::red};
    return {QStringLiteral("Skica narudžbe"), StatusTone::primary};
}

} // namespace stock_orders

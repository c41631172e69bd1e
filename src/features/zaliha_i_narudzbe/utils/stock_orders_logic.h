#pragma once
// What the order draft tab computes from the draft: totals, the supplier
// cards, the clipboard text, the exported rows and their CSV form.
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/excel_export_helper.h"
#include "utils/typed_amount.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace stock_orders {

struct SupplierGroup
{
    qint64 key = -1; // the supplier id; -1 for lines without one
    QString title;
    QList<OrderDraftLine> lines;
};

qint64 totalQty(const QList<OrderDraftLine> &lines);
// unit cost × quantity over the lines with a price.
double totalValue(const QList<OrderDraftLine> &lines);

// By supplier name lower-cased (untrimmed), then SKU lower-cased, comparing
// UTF-16 code units.
QList<OrderDraftLine> sortedLines(const QList<OrderDraftLine> &lines);
// One group per supplier id (lines without one share the group -1), titled
// by the first line that opens it ("-" when that name is blank), ordered by
// title lower-cased, then key.
QList<SupplierGroup> groupedBySupplier(const QList<OrderDraftLine> &lines);

QString clipboardText(const SupplierGroup &group, const stock_format::NumberFormat &money = stock_format::money);

// Header and one row per line, in sorted order, as export_cells: the
// quantity a number, the price and the total money, the date a day.
ExcelExportHelper::Rows exportRows(const QList<OrderDraftLine> &lines);
// Which characters put a CSV field in quotes: ";", the double quote and both
// line-end characters, or (the order e-mail attachments) a carriage return
// alone does not.
enum class CsvQuoting { crOrLf, lfOnly };
// ";" between fields, CR LF between rows, none after the last; UTF-8 without BOM.
QByteArray csvBytes(const QList<QStringList> &rows, CsvQuoting quoting = CsvQuoting::crOrLf);
// One field as csvBytes writes it.
QString csvField(const QString &field, CsvQuoting quoting = CsvQuoting::crOrLf);

// A committed quantity: a whole count (TypedAmount::wholeCount), else none.
std::optional<qint64> parseQty(const tesmor::TypedAmount &typed);

// The status pill of the draft.
enum class StatusTone { primary, secondary, tertiary, green, red };
struct StatusLook
{
    QString label;
    StatusTone tone;
};
StatusLook statusLook(const QString &status);

} // namespace stock_orders

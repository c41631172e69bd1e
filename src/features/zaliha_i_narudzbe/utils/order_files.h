#pragma once
// The order files: the e-mail attachments of a sent draft and the exports of
// a submitted order. Both are one sheet "Narudzba" or a ";" separated CSV;
// their columns differ. Their cells are export_cells: quantities as numbers,
// prices and totals as money rounded to cents, dates as days; the order
// export's CSV writes its own texts (exportCsvRows).
#include "core/stock/stock_models.h"
#include "utils/excel_export_helper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace order_files {

// A real number as the order files' CSV writes it: export_cells::realText.
QString numberText(double v);

// The stock overview's attachments carry the unit column "JMJ"; the quick
// order screen's do not.
enum class Columns { withUnit, withoutUnit };

// Header and one row per line, in the given order: the XLSX attachment
// (eleven or ten columns) and the CSV attachment (without "Zadnja primka",
// ASCII headers, each cell as export_cells::csvText writes it).
ExcelExportHelper::Rows attachmentSheetRows(const QList<OrderDraftLine> &lines, Columns columns);
QList<QStringList> attachmentCsvRows(const QList<OrderDraftLine> &lines, Columns columns);
// A CSV field of an attachment: quoted when it holds ";", a double quote or a
// line feed; a carriage return alone is written as it is.
QString csvEscape(const QString &text);
QByteArray attachmentCsvBytes(const QList<QStringList> &rows);

// The eleven export columns of an administered order, one row per line.
ExcelExportHelper::Rows exportRows(const QList<OrderAdminLine> &lines);
// The same columns as the order export's CSV writes them: the quantity in
// digits, prices, the unrounded line total and the sold counts in the
// shortest text that reads back (18.5, 3.0), the dates as the server sent
// them, so the file reads back into what the order holds.
QList<QStringList> exportCsvRows(const QList<OrderAdminLine> &lines);
// Rows of cells as the CSV writer takes them: each cell's csvText.
QList<QStringList> csvRows(const ExcelExportHelper::Rows &rows);
// A supplier name as a part of a file name: < > : " / \ | ? * and each run of
// blanks become "_", runs of "_" one "_"; nothing else changes.
QString safeFileName(const QString &name);

} // namespace order_files

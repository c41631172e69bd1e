#pragma once
// The order files: the e-mail attachments of a sent draft and the exports of
// a submitted order. Both are one sheet "Narudzba" of text cells or a ";"
// separated CSV; their columns differ.
#include "core/stock/stock_models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace order_files {

// A real number as the order files write it: the shortest decimal text that
// reads back as the same double, always with a fractional part (3 as 3.0),
// in exponent form (1e+21, 1e-7) from 1e21 up and below 1e-6. Empty for a
// value that is not finite.
QString numberText(double v);

// The stock overview's attachments carry the unit column "JMJ"; the quick
// order screen's do not.
enum class Columns { withUnit, withoutUnit };

// Header and one row per line, in the given order: the XLSX attachment
// (eleven or ten columns) and the CSV attachment (without "Zadnja primka",
// ASCII headers).
QList<QStringList> attachmentSheetRows(const QList<OrderDraftLine> &lines, Columns columns);
QList<QStringList> attachmentCsvRows(const QList<OrderDraftLine> &lines, Columns columns);
// A CSV field of an attachment: quoted when it holds ";", a double quote or a
// line feed; a carriage return alone is written as it is.
QString csvEscape(const QString &text);
QByteArray attachmentCsvBytes(const QList<QStringList> &rows);

// The eleven export columns of an administered order, one row per line.
QList<QStringList> exportRows(const QList<OrderAdminLine> &lines);
// A supplier name as a part of a file name: < > : " / \ | ? * and each run of
// blanks become "_", runs of "_" one "_"; nothing else changes.
QString safeFileName(const QString &name);

} // namespace order_files

#pragma once
// Goods-receipt export files made on the spot: the accounting system's CSV
// (Windows-1250), an XLSX workbook and a legacy .xls with the same columns.
// Row i is document 100 + i / 10 of supplier i % 7 on a day of 2024.
#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace fixtures {

QByteArray primkeCsv1250(int rows);
// Workbook row r (0: the header) as the workbook writers take it.
void primkeRow(int r, QVariantList &cells);
// Written to `path` (libxlsxwriter writes files only); true on success.
bool writePrimkeXlsx(const QString &path, int rows);
QByteArray primkeXlsx(int rows);
QByteArray primkeXls(int rows);
// The supplier name of row i ("Čvor elektro d.o.o." and six more).
QString primkeSupplier(int i);

} // namespace fixtures

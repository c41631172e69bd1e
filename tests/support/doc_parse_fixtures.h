#pragma once
// Supplier offers as PDFs for the document reader's tests, benchmarks and
// the manual harness (bench_import_parsers --generate=DIR writes them too).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixtures {

// The offer of the supplier whose profile the demo server knows
// ("rasvjeta_plus"), and one of a supplier it does not know. Each string of
// the list is one printed line.
QStringList knownSupplierOfferLines();
QStringList unknownSupplierOfferLines();
// A PDF with one page per list, each line printed on its own.
QByteArray pdfOfPages(const QList<QStringList> &pages);
QByteArray knownSupplierOfferPdf();
QByteArray unknownSupplierOfferPdf();
// Writes `bytes` as `name` in `folder` (a failure ends the test program);
// answers the path.
QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes);
// `pages` pages of the known supplier's item rows, each page headed
// "Stranica N".
QByteArray longOfferPdf(int pages);

} // namespace fixtures

#pragma once
#include "core/sales/sale_models.h"
#include "utils/csv_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

// Reads an export of wholesale delivery notes (CSV or XLSX) into lines with
// their customer. A file whose columns are not recognised, or with no usable
// line, gives an empty list.
class WholesaleFileParser
{
public:
    WholesaleFileParser() = delete;

    static std::vector<SaleRecord> parseFileSync(const QByteArray &bytes, const QString &name);
    static std::vector<SaleRecord> parseCsv(const QByteArray &bytes);
    // The same records, the file read in blocks.
    static std::vector<SaleRecord> parseCsv(const tesmor::csv::ExportFile &file);
    // The file at `path` (named `name`): a workbook read whole, a CSV export
    // in blocks. Throws tesmor::csv::ReadError when it cannot be read.
    static std::vector<SaleRecord> parseFileAt(const QString &path, const QString &name);
    // Throws XlsxError when the workbook cannot be read; a line with a cell
    // that cannot be read is left out.
    static std::vector<SaleRecord> parseExcel(const QByteArray &bytes);
};

class WholesaleFileParserIsolate
{
public:
    WholesaleFileParserIsolate() = delete;

    // Parses in a worker thread; fails with TesmorException carrying the
    // reader's error text.
    static QCoro::Task<std::vector<SaleRecord>> parse(QByteArray bytes, QString name);
};

#pragma once
#include "core/imports/skipped_rows.h"
#include "core/sales/sale_models.h"
#include "utils/csv_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

// Reads an export of wholesale delivery notes (CSV or XLSX) into lines with
// their customer. A file whose columns are not recognised, or with no usable
// line, gives an empty list. A line whose date is written but cannot be read
// is left out and noted in `skipped` when given.
class WholesaleFileParser
{
public:
    WholesaleFileParser() = delete;

    static std::vector<SaleRecord> parseFileSync(const QByteArray &bytes, const QString &name,
                                                 tesmor::imports::SkippedRows *skipped = nullptr);
    static std::vector<SaleRecord> parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped = nullptr);
    // The same records, the file read in blocks.
    static std::vector<SaleRecord> parseCsv(const tesmor::csv::ExportFile &file,
                                            tesmor::imports::SkippedRows *skipped = nullptr);
    // The file at `path` (named `name`): a workbook read whole, a CSV export
    // in blocks. Throws tesmor::csv::ReadError when it cannot be read.
    static std::vector<SaleRecord> parseFileAt(const QString &path, const QString &name,
                                               tesmor::imports::SkippedRows *skipped = nullptr);
    // Throws XlsxError when the workbook cannot be read; a line with a cell
    // that cannot be read is left out.
    static std::vector<SaleRecord> parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped = nullptr);
};

class WholesaleFileParserIsolate
{
public:
    WholesaleFileParserIsolate() = delete;

    // Parses in a worker thread; fails with TesmorException carrying the
    // reader's error text.
    static QCoro::Task<std::vector<SaleRecord>> parse(QByteArray bytes, QString name);
};

#pragma once
#include "core/imports/skipped_rows.h"
#include "core/sales/sale_models.h"
#include "utils/csv_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

// Reads a cash-register sales export (CSV or XLSX) into sold lines. Lines
// without an article or a quantity are dropped; a sale whose date cannot be
// read is left out and noted in `skipped` when given. A file whose columns
// are not recognised gives an empty list and the caller decides what that
// means; a workbook that cannot be read throws.
class SalesFileParser
{
public:
    SalesFileParser() = delete;

    static std::vector<SaleRecord> parseFileSync(const QByteArray &bytes, const QString &name,
                                                 tesmor::imports::SkippedRows *skipped = nullptr);
    // The file at `path` (named `name`): a workbook read whole, a CSV export
    // in blocks. Throws tesmor::csv::ReadError when it cannot be read.
    static std::vector<SaleRecord> parseFileAt(const QString &path, const QString &name,
                                               tesmor::imports::SkippedRows *skipped = nullptr);

    // `parts` > 1 reads the export in that many parts on as many threads
    // (imports::readInParts); the records are the same. Skipped rows are
    // noted only when the export is read as one part (their numbers are
    // counted from the top).
    static std::vector<SaleRecord> parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped = nullptr);
    static std::vector<SaleRecord> parseCsv(const QByteArray &bytes, int parts);
    // The same records, the file read in blocks.
    static std::vector<SaleRecord> parseCsv(const tesmor::csv::ExportFile &file,
                                            tesmor::imports::SkippedRows *skipped = nullptr);
    // Throws XlsxError when the workbook cannot be read; a line with a cell
    // that cannot be read is left out.
    static std::vector<SaleRecord> parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped = nullptr);
};

// Runs the sales parser in a worker thread.
class SalesFileParserIsolate
{
public:
    SalesFileParserIsolate() = delete;

    // Fails with TesmorException carrying the reader's error text.
    static QCoro::Task<std::vector<SaleRecord>> parse(QByteArray bytes, QString name);
};

#pragma once
#include "features/sales/models/sale_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <vector>

// Reads a cash-register sales export (CSV or XLSX) into sold lines. Bad rows
// are dropped silently; a file whose columns are not recognised gives an
// empty list and the caller decides what that means.
class SalesFileParser
{
public:
    SalesFileParser() = delete;

    static std::vector<SaleRecord> parseFileSync(const QByteArray &bytes, const QString &name);

    // The workbook path is taken only for an ".xls"/".xlsx" name whose bytes
    // are a zip container or a legacy compound document.
    static bool isWorkbook(const QByteArray &bytes, const QString &name);

    static std::vector<SaleRecord> parseCsv(const QByteArray &bytes);
    // Throws when the workbook cannot be read (parseFileSync then falls back
    // to CSV).
    static std::vector<SaleRecord> parseExcel(const QByteArray &bytes);
};

// Runs the sales parser in a worker thread.
class SalesFileParserIsolate
{
public:
    SalesFileParserIsolate() = delete;

    struct Outcome
    {
        bool ok = false;
        std::shared_ptr<std::vector<SaleRecord>> records;
        QString error;
    };
    static Outcome parseInWorker(const QByteArray &bytes, const QString &name);
    // Fails with TesmorException when the CSV fallback itself fails.
    static QCoro::Task<std::vector<SaleRecord>> parse(QByteArray bytes, QString name);
};

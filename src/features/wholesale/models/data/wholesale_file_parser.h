#pragma once
#include "features/sales/models/sale_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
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
    // Throws when the workbook cannot be read.
    static std::vector<SaleRecord> parseExcel(const QByteArray &bytes);
};

class WholesaleFileParserIsolate
{
public:
    WholesaleFileParserIsolate() = delete;

    struct Outcome
    {
        bool ok = false;
        std::shared_ptr<std::vector<SaleRecord>> records;
        QString error;
    };
    static Outcome parseInWorker(const QByteArray &bytes, const QString &name);
    static QCoro::Task<std::vector<SaleRecord>> parse(QByteArray bytes, QString name);
};

#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>
#include <vector>

// The goods-receipt records read from the server's answers. Those the
// receipts screen keeps in its analysis cache also write themselves back in
// the server's own keys, so a cached entry reads like an answer.

namespace primke {
// The receipts' reading rules, under the names the records use.
inline qint64 asInt(const Json &v) { return tesmor::json::toInt(v, 0, false); }
inline double asDouble(const Json &v) { return tesmor::json::toDouble(v); }
inline std::optional<double> asDoubleN(const Json &v) { return tesmor::json::doubleOpt(v); }
inline double dbl(const Json &v) { return tesmor::json::toDoubleCommaAware(v); }
inline bool asBool(const Json &v) { return tesmor::json::toBool(v); }

// The object elements of `v` read by `read`. Missing or null gives an empty
// list; any other kind than a list, or an element that is not an object,
// throws (the answer is not what the records expect).
template <typename Row, typename Read> std::vector<Row> objectList(const Json &v, const char *what, Read read);
[[noreturn]] void badShape(const char *what);
} // namespace primke

struct PrimkeImport
{
    qint64 id = 0;
    QString filename;
    QString sha256;
    QString source = QStringLiteral("manual");
    std::optional<QString> note;
    std::optional<QString> importedBy;
    std::optional<QString> importedAt;
    bool parsedOk = false;
    qint64 primkeCount = 0;
    qint64 stavkeCount = 0;
    std::optional<QString> periodFrom;
    std::optional<QString> periodTo;
    // What the year this file's receipts end in holds across every file,
    // each receipt once: none from a server that does not say.
    std::optional<qint64> yearPrimkeCount;
    std::optional<qint64> yearStavkeCount;
    std::optional<QString> yearPeriodFrom;
    std::optional<QString> yearPeriodTo;
    // The rows of its file that were not stored: those the reader left out
    // and those the server skipped.
    qint64 skippedLines = 0;

    static PrimkeImport fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkeImport &) const = default;
};

struct PrimkeSupplier
{
    qint64 id = 0;
    QString naziv;
    std::optional<QString> mjesto;
    std::optional<QString> oib;

    static PrimkeSupplier fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkeSupplier &) const = default;
};

struct SupplierSummary
{
    qint64 id = 0;
    QString naziv;
    std::optional<QString> mjesto;
    std::optional<QString> oib;
    qint64 primki = 0;
    qint64 stavki = 0;
    qint64 uniqueSku = 0;
    double nabavnaVrijednost = 0;

    static SupplierSummary fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const SupplierSummary &) const = default;
};

struct PrimkeStats
{
    qint64 totalPrimke = 0;
    qint64 totalStavke = 0;
    double totalNabavnaValue = 0;
    double totalMpcValue = 0;

    static PrimkeStats fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkeStats &) const = default;
};

struct PrimkeMeta
{
    QString fingerprint;
    static PrimkeMeta fromJson(const Json &j);
};

struct PrimkaDocRow
{
    qint64 docNo = 0;
    QString docDate;
    qint64 supplierId = 0;
    QString supplier;
    std::optional<QString> mjesto;
    qint64 stavki = 0;
    double ukupnoKom = 0;
    double vrijednost = 0;

    static PrimkaDocRow fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkaDocRow &) const = default;
};

struct PagedPrimkeDocs
{
    qint64 page = 0;
    qint64 pageSize = 0;
    qint64 total = 0;
    std::vector<PrimkaDocRow> items;

    static PagedPrimkeDocs fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PagedPrimkeDocs &) const = default;
};

struct PrimkaDocHeader
{
    qint64 docNo = 0;
    QString docDate;
    QString supplier;
    std::optional<QString> mjesto;

    static PrimkaDocHeader fromJson(const Json &j);
    bool operator==(const PrimkaDocHeader &) const = default;
};

struct PrimkaLineDetails
{
    QString sku;
    std::optional<QString> naziv;
    std::optional<QString> jmj;
    double kolicina = 0;
    double nabavna = 0;
    double mpc = 0;
    std::optional<double> lineValue;

    // The sent line value, else quantity × purchase price.
    double value() const { return lineValue ? *lineValue : kolicina * nabavna; }

    static std::optional<double> _asDoubleN(const Json &v) { return primke::asDoubleN(v); }
    static PrimkaLineDetails fromJson(const Json &j);
    bool operator==(const PrimkaLineDetails &) const = default;
};

struct PrimkaDocDetails
{
    std::optional<PrimkaDocHeader> doc;
    std::vector<PrimkaLineDetails> lines;

    static PrimkaDocDetails fromJson(const Json &j);
};

struct SupplierSkuRow
{
    QString sku;
    std::optional<QString> naziv;
    std::optional<QString> jmj;
    qint64 primki = 0;
    double ukupnoKom = 0;
    double ukupnaVrijednost = 0;
    double avgNabavna = 0;
    std::optional<QString> lastDate;

    static SupplierSkuRow fromJson(const Json &j);
    bool operator==(const SupplierSkuRow &) const = default;
};

struct SupplierDetailsResponse
{
    PrimkeSupplier supplier;
    qint64 total = 0;
    std::vector<SupplierSkuRow> items;

    // Throws when the answer has no "supplier" object.
    static SupplierDetailsResponse fromJson(const Json &j);
};

struct PrimkeUploadResult
{
    qint64 fileId = 0;
    qint64 processed = 0;
    qint64 skipped = 0;   // rows the server could not store
    qint64 shortened = 0; // rows stored with a text cut to fit
    qint64 replacedDocuments = 0; // receipts of earlier imports the file replaced
    std::optional<QString> minDate;
    std::optional<QString> maxDate;

    static PrimkeUploadResult fromJson(const Json &j);
    bool operator==(const PrimkeUploadResult &) const = default;
};

template <typename Row, typename Read> std::vector<Row> primke::objectList(const Json &v, const char *what, Read read)
{
    std::vector<Row> out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        badShape(what);
    out.reserve(v.size());
    for (const Json &e : v) {
        if (!e.is_object())
            badShape(what);
        out.push_back(read(e));
    }
    return out;
}

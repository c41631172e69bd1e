#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// One goods-receipt line as the receipts file parser produces it and as the
// upload sends it.
struct PrimkaLineRow
{
    qint64 docNo = 0;
    QString docDate;  // "yyyy-MM-dd"
    QString supplier; // supplier name
    std::optional<QString> supplierOib;
    std::optional<QString> supplierMjesto;
    QString sku;
    std::optional<QString> naziv; // article name
    std::optional<QString> jmj;
    double kolicina = 0;
    double nabavna = 0;
    double mpc = 0;
    std::optional<double> lineValue;

    static PrimkaLineRow fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkaLineRow &) const = default;
};

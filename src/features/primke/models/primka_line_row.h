#pragma once
#include "utils/json_utils.h"
#include "utils/packed_optional.h"
#include "utils/shared_text.h"

#include <QString>
#include <optional>

// One goods-receipt line as the receipts file parser produces it and as the
// upload sends it. Texts are shared handles and the optional number is packed
// (96 bytes instead of 248), read like QString and std::optional.
struct PrimkaLineRow
{
    qint64 docNo = 0;
    SharedText docDate;  // "yyyy-MM-dd"
    SharedText supplier; // supplier name
    OptionalText supplierOib;
    OptionalText supplierMjesto;
    SharedText sku;
    OptionalText naziv; // article name
    OptionalText jmj;
    double kolicina = 0;
    double nabavna = 0;
    double mpc = 0;
    OptionalNumber lineValue;

    static PrimkaLineRow fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PrimkaLineRow &) const = default;
};

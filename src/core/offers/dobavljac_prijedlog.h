#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// A supplier as the suppliers' searches answer it: one of the goods-receipt
// suppliers, one of the offers' own, or a suggestion that names its source.
struct DobavljacPrijedlog
{
    std::optional<qint64> id; // a whole number as written (3 or "3"); 3.5 or "x" is none
    QString naziv;
    QString oib;
    QString mjesto;
    QString email;
    QString telefon;
    // "local" for the offers' own list, anything else a goods-receipt
    // supplier; none when the row does not say (an own one).
    std::optional<QString> source;

    bool isPrimke() const { return source && *source != QLatin1String("local"); }
    // Missing or null members read as empty texts; other values by their text form.
    static DobavljacPrijedlog fromJson(const Json &obj);
    bool operator==(const DobavljacPrijedlog &) const = default;
};

#pragma once
#include "utils/json_utils.h"

#include <optional>

// The accepted offers of one month, as the dashboard's monthly answer gives them.
struct PrihvaceneMjesec
{
    // 1..12; none when "mjesec" is missing, null, not finite or outside
    // 1..12 (such a row is left out and its figures are not read).
    std::optional<int> mjesec;
    qint64 count = 0;
    double value = 0;

    // "mjesec", "prihvacene_count" or "prihvacene_ukupno" of another kind
    // than a number fails the answer (tesmor::ReaderError).
    static PrihvaceneMjesec fromJson(const Json &obj);
    bool operator==(const PrihvaceneMjesec &) const = default;
};

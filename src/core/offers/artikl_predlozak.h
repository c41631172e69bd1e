#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// An offer article template with its newest prices, as the articles list answers it.
struct ArtiklPredlozak
{
    std::optional<qint64> id; // a whole number as written; without one the template cannot be edited
    QString sifra;            // "sifra", else "sku", by its text form
    QString naziv;
    double nabavna = 0; // a number, or a text with a decimal point or comma; else 0
    double rabat = 0;

    static ArtiklPredlozak fromJson(const Json &obj);
    bool operator==(const ArtiklPredlozak &) const = default;
};

// One price of an article's price history.
struct CijenaZapis
{
    QString datum; // as the server wrote it
    double nabavna = 0; // as ArtiklPredlozak's
    double rabat = 0;

    static CijenaZapis fromJson(const Json &obj);
    bool operator==(const CijenaZapis &) const = default;
};

#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// An article as the article searches answer it (the offers' own templates or
// the stock roll-up), with what the offer editor and the label maker take.
struct ArtiklPrijedlog
{
    QString sifra;
    QString naziv;
    // The offer editor's prices: a number, or a text holding one with a
    // decimal point; none otherwise (the editor's defaults apply).
    std::optional<double> cijena;
    std::optional<double> rabat;
    std::optional<double> pdv;
    std::optional<double> marza;
    // "local" for the own templates, anything else the roll-up; none when not said.
    std::optional<QString> source;
    // The label maker's reading of the same row, which also takes its
    // import files' column names: the code ("sku", "sifra", "SIFRA_ROBE"),
    // name ("naziv", "NAZIV_ROBE_USLUGE") and unit ("jmj", "JMJ") trimmed and
    // on one line (tesmor::oneLine), and the retail price ("mpc", "last_mpc", "CIJENA_S_PDV_OM", "CIJENA",
    // "cijena"; the first present one) with a decimal comma read as the
    // point, 0 when it does not read.
    struct ZaNaljepnicu
    {
        QString sku;
        QString naziv;
        QString jmj;
        double mpc = 0;
        // Also the reading of a row of the label maker's import files.
        static ZaNaljepnicu fromJson(const Json &obj);
        bool operator==(const ZaNaljepnicu &) const = default;
    };
    ZaNaljepnicu naljepnica;

    bool fromRollup() const { return source && *source != QLatin1String("local"); }
    static ArtiklPrijedlog fromJson(const Json &obj);
    bool operator==(const ArtiklPrijedlog &) const = default;
};

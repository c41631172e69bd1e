#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// The shop's identity as printed at the top of its documents.
struct CompanyProfile
{
    QString name = QStringLiteral("Tesmor");
    std::optional<QString> subtitle;
    std::optional<QString> address;
    std::optional<QString> oib;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> web1;
    std::optional<QString> web2;
    std::optional<QString> bank1Name;
    std::optional<QString> bank1Iban;
    std::optional<QString> bank2Name;
    std::optional<QString> bank2Iban;
    std::optional<QString> workHours;
    std::optional<QString> slogan;
    std::optional<QString> logoUrl; // absolute URL of the logo image
    int hTitleSize = 13;
    int hSubtitleSize = 9;
    int hLineSize = 8;
    int hSloganSize = 9;
    int hTitleWeight = 600;
    int hSloganWeight = 600;
    int hLogoSize = 84;

    // Lenient: never fails on an object (anything else gives the defaults).
    static CompanyProfile fromJson(const Json &obj);
    // All 22 keys; texts without a value as null.
    Json toJson() const;
    CompanyProfile copyWithLogoUrl(std::optional<QString> url) const;

    friend bool operator==(const CompanyProfile &, const CompanyProfile &) = default;

    // ---- reading rules, public for tests
    static std::optional<QString> _s(const Json &v);
    static int _toInt(const Json &v, int fallback);
};

/*
 * Converts the company profile between JSON and its struct, with the leniency all on the reading
 * side: fromJson() trims texts, fills in defaults and forces sizes and weights into their
 * permitted values, while toJson() writes the members as they stand. A profile built in code with
 * a title size of 30 therefore comes back with 20 after being written and read.
 */
#include "core/company/company_profile.h"

#include <algorithm>

namespace {

using tesmor::json::at;

// The fallback is clamped as well, so it has to lie within the bounds to survive. For h_title_size
// (fallback 13, bounds 10 and 20) a 25 becomes 20 and a 3 becomes 10.
int sizeIn(const Json &obj, const char *key, int fallback, int lo, int hi)
{
    return std::clamp(CompanyProfile::_toInt(at(obj, key), fallback), lo, hi);
}

// Rounds up to the next of three weights, with 600 as the ceiling: 350 gives 400, 450 gives 500,
// and both 501 and 900 give 600.
int weightIn(const Json &obj, const char *key)
{
    const int w = CompanyProfile::_toInt(at(obj, key), 600);
    if (w <= 400)
        return 400;
    if (w <= 500)
        return 500;
    return 600;
}

} // namespace

std::optional<QString> CompanyProfile::_s(const Json &v) { return tesmor::json::trimmedTextOpt(v); }

int CompanyProfile::_toInt(const Json &v, int fallback) { return tesmor::json::roundedInt(v, fallback); }

CompanyProfile CompanyProfile::fromJson(const Json &o)
{
    CompanyProfile p;
    p.name = _s(at(o, "name")).value_or(QStringLiteral("Tesmor"));
    p.subtitle = _s(at(o, "subtitle"));
    p.address = _s(at(o, "address"));
    p.oib = _s(at(o, "oib"));
    p.phone = _s(at(o, "phone"));
    p.email = _s(at(o, "email"));
    p.web1 = _s(at(o, "web1"));
    p.web2 = _s(at(o, "web2"));
    p.bank1Name = _s(at(o, "bank1_name"));
    p.bank1Iban = _s(at(o, "bank1_iban"));
    p.bank2Name = _s(at(o, "bank2_name"));
    p.bank2Iban = _s(at(o, "bank2_iban"));
    p.workHours = _s(at(o, "work_hours"));
    p.slogan = _s(at(o, "slogan"));
    p.logoUrl = _s(at(o, "logo_url"));
    // The fallbacks from here on repeat the member initialisers of the struct, so that values
    // which cannot be read end up like those of a default-constructed profile; change both
    // together.
    p.hTitleSize = sizeIn(o, "h_title_size", 13, 10, 20);
    p.hSubtitleSize = sizeIn(o, "h_subtitle_size", 9, 7, 14);
    p.hLineSize = sizeIn(o, "h_line_size", 8, 6, 12);
    p.hSloganSize = sizeIn(o, "h_slogan_size", 9, 7, 16);
    p.hTitleWeight = weightIn(o, "h_title_weight");
    p.hSloganWeight = weightIn(o, "h_slogan_weight");
    p.hLogoSize = sizeIn(o, "h_logo_size", 84, 48, 120);
    return p;
}

Json CompanyProfile::toJson() const
{
    Json j = Json::object();
    j["name"] = tesmor::json::s(name);
    j["subtitle"] = tesmor::json::textOrNull(subtitle);
    j["address"] = tesmor::json::textOrNull(address);
    j["oib"] = tesmor::json::textOrNull(oib);
    j["phone"] = tesmor::json::textOrNull(phone);
    j["email"] = tesmor::json::textOrNull(email);
    j["web1"] = tesmor::json::textOrNull(web1);
    j["web2"] = tesmor::json::textOrNull(web2);
    j["bank1_name"] = tesmor::json::textOrNull(bank1Name);
    j["bank1_iban"] = tesmor::json::textOrNull(bank1Iban);
    j["bank2_name"] = tesmor::json::textOrNull(bank2Name);
    j["bank2_iban"] = tesmor::json::textOrNull(bank2Iban);
    j["work_hours"] = tesmor::json::textOrNull(workHours);
    j["slogan"] = tesmor::json::textOrNull(slogan);
    j["logo_url"] = tesmor::json::textOrNull(logoUrl);
    j["h_title_size"] = hTitleSize;
    j["h_subtitle_size"] = hSubtitleSize;
    j["h_line_size"] = hLineSize;
    j["h_slogan_size"] = hSloganSize;
    j["h_title_weight"] = hTitleWeight;
    j["h_slogan_weight"] = hSloganWeight;
    j["h_logo_size"] = hLogoSize;
    return j;
}

CompanyProfile CompanyProfile::copyWithLogoUrl(std::optional<QString> url) const
{
    CompanyProfile p = *this;
    p.logoUrl = std::move(url);
    return p;
}

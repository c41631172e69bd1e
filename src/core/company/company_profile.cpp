#include "core/company/company_profile.h"
#include "utils/text_utils.h"

#include <algorithm>
#include <cmath>

namespace {

using tesmor::json::at;

int sizeIn(const Json &obj, const char *key, int fallback, int lo, int hi)
{
    return std::clamp(CompanyProfile::_toInt(at(obj, key), fallback), lo, hi);
}

int weightIn(const Json &obj, const char *key)
{
    const int w = CompanyProfile::_toInt(at(obj, key), 600);
    if (w <= 400)
        return 400;
    if (w <= 500)
        return 500;
    return 600;
}

Json textOrNull(const std::optional<QString> &v)
{
    return v ? Json(tesmor::json::s(*v)) : Json(nullptr);
}

} // namespace

std::optional<QString> CompanyProfile::_s(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    const QString t = tesmor::trim(v.is_structured() ? tesmor::json::dumpText(v) : tesmor::json::text(v));
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

int CompanyProfile::_toInt(const Json &v, int fallback)
{
    if (v.is_null())
        return fallback;
    if (v.is_number_integer() || v.is_number_unsigned()) {
        const auto i = tesmor::json::intOpt(v);
        return i ? int(std::clamp<qint64>(*i, INT_MIN, INT_MAX)) : fallback;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return fallback;
        return int(std::clamp(std::round(d), double(INT_MIN), double(INT_MAX))); // halves away from zero
    }
    const QString t = tesmor::trim(v.is_structured() ? QString() : tesmor::json::text(v));
    bool ok = false;
    const int i = t.toInt(&ok, 10);
    return ok ? i : fallback;
}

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
    j["subtitle"] = textOrNull(subtitle);
    j["address"] = textOrNull(address);
    j["oib"] = textOrNull(oib);
    j["phone"] = textOrNull(phone);
    j["email"] = textOrNull(email);
    j["web1"] = textOrNull(web1);
    j["web2"] = textOrNull(web2);
    j["bank1_name"] = textOrNull(bank1Name);
    j["bank1_iban"] = textOrNull(bank1Iban);
    j["bank2_name"] = textOrNull(bank2Name);
    j["bank2_iban"] = textOrNull(bank2Iban);
    j["work_hours"] = textOrNull(workHours);
    j["slogan"] = textOrNull(slogan);
    j["logo_url"] = textOrNull(logoUrl);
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

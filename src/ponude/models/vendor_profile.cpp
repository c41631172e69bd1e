/*
 * Reads a profile out of server JSON and digs the sample text out of the settings stored inside
 * it. fromJson() walks textKeys(), so that list decides which text members are kept and a key left
 * out of it is dropped on reading. The nested settings stay raw text in the map and are parsed
 * afresh at each call of storedTestSample().
 */
#include "ponude/models/vendor_profile.h"

#include "utils/text_utils.h"

#include <cmath>

namespace tj = tesmor::json;

const QStringList &VendorProfile::textKeys()
{
    static const QStringList keys{
        QStringLiteral("vendor_key"),         QStringLiteral("vendor_name"),
        QStringLiteral("detect_regex"),       QStringLiteral("doc_type_regex"),
        QStringLiteral("date_regex"),         QStringLiteral("items_header_regex"),
        QStringLiteral("items_end_regex"),    QStringLiteral("ignore_recap_line_regex"),
        QStringLiteral("uom_regex"),          QStringLiteral("item_row_regex"),
        QStringLiteral("number_regex"),       QStringLiteral("postprocess_json")};
    return keys;
}

bool VendorProfile::enabledFrom(const Json &v)
{
    if (v.is_null() || v.is_discarded())
        return true;
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number()) {
        const double d = v.get<double>();
        // 1.9 truncates to 1 and reads as on; 0.99 becomes 0 and 2.0 stays 2, so both read as off.
        return std::isfinite(d) && std::trunc(d) == 1.0;
    }
    if (v.is_string()) {
        const QString t = QString::fromStdString(v.get_ref<const std::string &>());
        return t.isEmpty() || t == QLatin1String("1") || t == QLatin1String("true");
    }
    return false;
}

VendorProfile VendorProfile::fromJson(const Json &obj)
{
    VendorProfile p;
    const Json &id = tj::at(obj, "id");
    if (!id.is_null())
        p.idJson = tj::dumpText(id);
    for (const QString &key : textKeys())
        p.texts.insert(key, tj::text(tj::at(obj, key.toUtf8().constData())));
    p.enabled = enabledFrom(tj::at(obj, "enabled"));
    return p;
}

QString VendorProfile::storedTestSample() const
{
    const QString raw = tesmor::trim(text(QStringLiteral("postprocess_json")));
    if (raw.isEmpty())
        return {};
    const auto decoded = tj::parse(raw);
    // Text that does not parse, or parses to an array or a bare value, counts as having no sample
    // and raises no error.
    if (!decoded || !decoded->is_object())
        return {};
    const Json &sample = tj::at(*decoded, "test_sample");
    return sample.is_string() ? QString::fromStdString(sample.get_ref<const std::string &>()) : QString();
}

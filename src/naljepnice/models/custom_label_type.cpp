/*
 * Holds label types as plain values and carries them to and from JSON. Text is parsed by
 * fromJsonText and handed to fromJson, which checks the kind of each field before the constructor
 * runs, so a bad entry throws LabelTypeError and no half-read type comes out. The free functions
 * put the built-in types ahead of custom ones, decode stored entries and look a type up by name.
 */
#include "naljepnice/models/custom_label_type.h"

#include "utils/json_utils.h"

#include <QHashFunctions>

namespace tj = tesmor::json;

CustomLabelType::CustomLabelType(QString name, double width, double height, double horizontalMargin,
                                 double verticalMargin)
    : m_name(std::move(name)), m_width(width), m_height(height), m_horizontalMargin(horizontalMargin),
      m_verticalMargin(verticalMargin)
{
}

bool CustomLabelType::operator==(const CustomLabelType &o) const
{
    // Plain double comparison: a NaN size is equal to nothing, itself included.
    return m_name == o.m_name && m_width == o.m_width && m_height == o.m_height &&
           m_horizontalMargin == o.m_horizontalMargin && m_verticalMargin == o.m_verticalMargin;
}

Json CustomLabelType::toJson() const
{
    Json j = Json::object();
    j["name"] = tj::s(m_name);
    // Stored as reals: nlohmann writes a double with its decimal point (38.0).
    j["width"] = m_width;
    j["height"] = m_height;
    j["horizontalMargin"] = m_horizontalMargin;
    j["verticalMargin"] = m_verticalMargin;
    return j;
}

QString CustomLabelType::toJsonText() const { return tj::dumpText(toJson()); }

// Whole numbers are accepted as well as reals: 38 and 38.0 both give the double 38.0. The key goes
// into the error text, so the message tells which size failed.
static double sizeOf(const Json &obj, const char *key)
{
    const Json *v = tj::find(obj, key);
    if (!v || !v->is_number())
        throw LabelTypeError(QStringLiteral("Tip naljepnice: \"%1\" nije broj.").arg(QLatin1String(key)));
    return v->get<double>();
}

CustomLabelType CustomLabelType::fromJson(const Json &obj)
{
    if (!obj.is_object())
        throw LabelTypeError(QStringLiteral("Tip naljepnice nije JSON objekt."));
    const Json *name = tj::find(obj, "name");
    if (!name || !name->is_string())
        throw LabelTypeError(QStringLiteral("Tip naljepnice: \"name\" nije tekst."));
    return CustomLabelType(tj::text(*name), sizeOf(obj, "width"), sizeOf(obj, "height"),
                           sizeOf(obj, "horizontalMargin"), sizeOf(obj, "verticalMargin"));
}

CustomLabelType CustomLabelType::fromJsonText(const QString &text)
{
    QString error;
    const std::optional<Json> parsed = tj::parse(text, &error);
    if (!parsed)
        throw LabelTypeError(QStringLiteral("Tip naljepnice nije valjan JSON: ") + error);
    return fromJson(*parsed);
}

CustomLabelType CustomLabelType::f01() { return {QStringLiteral("F-01"), 38, 21.2, 10, 10}; }
CustomLabelType CustomLabelType::f22() { return {QStringLiteral("F-22"), 52.5, 30, 0, 10}; }
QList<CustomLabelType> CustomLabelType::builtIns() { return {f01(), f22()}; }

size_t qHash(const CustomLabelType &t, size_t seed) noexcept
{
    // Must use the same fields as operator==, so that equal types hash alike. XOR cancels equal
    // values: the margins 10 and 10 of F-01 contribute nothing, and such collisions are left to
    // operator== to tell apart.
    return qHash(t.name(), seed) ^ qHash(t.width(), seed) ^ qHash(t.height(), seed) ^
           qHash(t.horizontalMargin(), seed) ^ qHash(t.verticalMargin(), seed);
}

namespace naljepnice {

QList<CustomLabelType> allLabelTypes(const QList<CustomLabelType> &custom)
{
    QList<CustomLabelType> all = CustomLabelType::builtIns();
    all += custom;
    return all;
}

QList<CustomLabelType> decodeLabelTypes(const QStringList &entries)
{
    QList<CustomLabelType> out;
    out.reserve(entries.size());
    for (const QString &e : entries)
        out.push_back(CustomLabelType::fromJsonText(e));
    return out;
}

const CustomLabelType *firstNamed(const QList<CustomLabelType> &types, const QString &name)
{
    // The result points into the caller's list, so it must not be used after that list is changed
    // or destroyed; keep the list from allLabelTypes in a variable before searching it.
    for (const CustomLabelType &t : types)
        if (t.name() == name)
            return &t;
    return nullptr;
}

} // namespace naljepnice

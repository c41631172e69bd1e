#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include "core/api/api_exception.h"

// A stored label type that does not read: not JSON, not an object, or a
// field missing or of another kind.
class LabelTypeError : public TesmorException
{
public:
    using TesmorException::TesmorException;
};

// One kind of self-adhesive label sheet: the size of a label and how far the
// grid stands from the sheet's left and top edges, in millimetres. Compared
// by value (name and all four sizes; a NaN size is never equal), so a type
// picked from one list finds itself in a list built anew.
class CustomLabelType
{
public:
    CustomLabelType() = default;
    CustomLabelType(QString name, double width, double height, double horizontalMargin, double verticalMargin);

    const QString &name() const { return m_name; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    double horizontalMargin() const { return m_horizontalMargin; }
    double verticalMargin() const { return m_verticalMargin; }

    bool operator==(const CustomLabelType &o) const;
    bool operator!=(const CustomLabelType &o) const { return !(*this == o); }

    // {"name", "width", "height", "horizontalMargin", "verticalMargin"}, the
    // sizes as reals (38 is written 38.0).
    nlohmann::ordered_json toJson() const;
    QString toJsonText() const;
    // "name" must be a text and each size a JSON number; anything else
    // throws LabelTypeError.
    static CustomLabelType fromJson(const nlohmann::ordered_json &obj);
    static CustomLabelType fromJsonText(const QString &text);

    // The two built-in sheets, never stored and never deleted.
    static CustomLabelType f01(); // 38 x 21.2 mm, margins 10 / 10
    static CustomLabelType f22(); // 52.5 x 30 mm, margins 0 / 10
    static QList<CustomLabelType> builtIns();

private:
    QString m_name;
    double m_width = 0;
    double m_height = 0;
    double m_horizontalMargin = 0;
    double m_verticalMargin = 0;
};

size_t qHash(const CustomLabelType &t, size_t seed = 0) noexcept;

namespace naljepnice {

// The built-in types followed by `custom`, in that order: a new list each time.
QList<CustomLabelType> allLabelTypes(const QList<CustomLabelType> &custom);

// The stored entries of "customLabelTypes", in order; the first entry that
// does not read throws LabelTypeError (the caller keeps what it had).
QList<CustomLabelType> decodeLabelTypes(const QStringList &entries);

// The first type of `types` named `name` (so a custom type that repeats a
// built-in name is never the one found); nullptr when none is.
const CustomLabelType *firstNamed(const QList<CustomLabelType> &types, const QString &name);

} // namespace naljepnice

#pragma once
#include <QString>

namespace tesmor {

// A form's refusal of what one of its fields holds (a field left empty, a
// text past its limit): what the user is told, and the field, by the key its
// form knows it by, that the screen points the user at (it takes the focus
// and is scrolled into view, pointAtField). A refusal that names no field
// has an empty key. A state says a field's refusal through its screen's
// `refuse`, never as a bare message, so the field is never left out of sight.
struct FieldRefusal
{
    QString text;
    QString field;
};

} // namespace tesmor

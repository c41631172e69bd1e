/*
 * Gives the qualified name of an input mode; anything but multipleRows reads as multiline.
 */
#include "naljepnice/models/label_input_mode.h"

QString toString(LabelInputMode m)
{
    return m == LabelInputMode::multipleRows ? QStringLiteral("LabelInputMode.multipleRows")
                                             : QStringLiteral("LabelInputMode.multiline");
}

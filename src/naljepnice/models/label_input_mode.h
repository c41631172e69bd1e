#pragma once
#include <QString>

// How the declaration maker takes its text: one block of lines, or eight
// rows with a font of their own each.
enum class LabelInputMode { multiline, multipleRows };

// "LabelInputMode.multiline", ...
QString toString(LabelInputMode m);

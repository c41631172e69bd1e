#pragma once
#include <QString>

namespace tesmor {

// True for every character that "trimmed" removes: the Unicode white space
// set plus U+FEFF, which QString::trimmed keeps (exports often start with a BOM).
bool isTrimSpace(QChar c);

// The one trimming rule of the application. Use it wherever input is trimmed.
QString trim(const QString &s);

// True when the text is empty after trim().
bool isBlank(const QString &s);

} // namespace tesmor

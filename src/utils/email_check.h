#pragma once
// The e-mail checks of the program's address fields, in one place.
#include <QString>
#include <QStringList>

namespace tesmor::email {

// A full address check: the trimmed text is one or more characters that are
// neither white space nor "@", an "@", such characters, a "." and such
// characters again. Case-sensitive, nothing more.
bool isValid(const QString &text);

// The light check of the fields that leave the rest to the server: the
// trimmed text is not empty and holds an "@".
bool hasAt(const QString &text);

// Addresses as a list of distinct addresses keeps them: each trimmed and
// lower-cased, those without "@" dropped, the first of equal ones kept, the
// rest sorted by character codes.
QStringList uniqSortedLower(const QStringList &list);

} // namespace tesmor::email

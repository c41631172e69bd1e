#pragma once
#include <QString>

// What the user reads when no viewer showed a file the program wrote or
// keeps: where the file is, so they can open it themselves.
QString whereFileIsText(const QString &path);

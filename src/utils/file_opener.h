#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// Shows a written file to the user and answers whether a viewer took it.
// The application's one is `desktopOpener()` (core/files/desktop_opener.h);
// tests give one of their own. Nothing else opens a file
// (scripts/check-openers).
using FileOpener = std::function<QCoro::Task<bool>(QString path)>;

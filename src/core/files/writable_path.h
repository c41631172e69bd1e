#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// File names of written documents (goods returns, service forms) and the
// choice of a path another program does not hold open.

// `text` with \ / : * ? " < > | each replaced by `replacement` ("-" unless
// given), so a document number such as "PR/12:3" can stand in a file name.
QString _safeFilePart(const QString &text, QChar replacement = QLatin1Char('-'));

// `path` with "-" and `n` inserted before the extension of its last part:
// ".../povrat_17.pdf" gives ".../povrat_17-2.pdf"; a path without a dot (or
// whose only dot is its first character) gets "-n" at its end.
QString _withSuffixBeforeExt(const QString &path, qint64 n);

// True when something exists at `path` and cannot be opened for appending (a
// viewer holding it locked, a folder standing there); the content is left
// untouched. False when nothing exists there.
bool _isFileLocked(const QString &path);

// The path to write: `path` itself unless what stands there is locked; then
// the first of `_withSuffixBeforeExt(path, 2 … 50)` that is free or not
// locked; when all are locked, the suffix is `nowMs()` (milliseconds since
// the epoch) without a further test.
QString _pickWritableFilePath(const QString &path, const std::function<qint64()> &nowMs = {});

// The first name at which nothing exists yet: `path` itself, else
// `_withSuffixBeforeExt(path, 2)`, 3, … — so two documents never share one
// file.
QString firstFreeFilePath(const QString &path);

#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// File names of written documents and exports, and the choice of a path
// another program does not hold open. Every name a file is written under
// passes through fitFileName (firstFreeFilePath and _pickWritableFilePath
// fit theirs): a name built from typed texts (a customer's names) can be
// longer than the file system takes.

// The longest file name the file systems the program writes to take, in
// bytes of its UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// `name` (a file name, no folder; visibleFileText of it) as it fits in kMaxFileNameBytes with
// `suffix` put before its extension: a name too long loses characters from
// the middle of its stem, marked by "…", so its start (the kind of document)
// and its end (a date, a document number), the suffix ("-2") and the
// extension stay. A name that fits is only given the suffix.
QString fitFileName(const QString &name, const QString &suffix = {});

// `text` as a file manager shows it, character for character: a line break
// or tab becomes a blank, and every other control character, every format
// character (the right-to-left override and the other bidirectional marks,
// which would show a name reordered, its extension included, zero-width
// marks) and a lone surrogate is left out. fitFileName and _safeFilePart
// apply it, so no written file's name holds one.
QString visibleFileText(const QString &text);

// `text` with \ / : * ? " < > | each replaced by `replacement` ("-" unless
// given), so a document number such as "PR/12:3" can stand in a file name,
// and without the characters visibleFileText leaves out.
QString _safeFilePart(const QString &text, QChar replacement = QLatin1Char('-'));

// `path` with "-" and `n` inserted before the extension of its last part:
// ".../povrat_17.pdf" gives ".../povrat_17-2.pdf"; a path without a dot (or
// whose only dot is its first character) gets "-n" at its end. The last part
// is fitted (fitFileName), the number kept.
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

// The first name at which nothing exists yet: `path` itself (its last part
// fitted), else `_withSuffixBeforeExt(path, 2)`, 3, … — so two documents or
// exports never share one file.
QString firstFreeFilePath(const QString &path);

#pragma once
// The client's side of the shared field limits (core/text/field_limits.h):
// how long a typed text is as the server counts it, and what the user is
// told about it.
#include "core/text/field_limits.h"

#include <QString>
#include <optional>

namespace tesmor::limits {

// The text's length as `f` counts it (characters, or an address's UTF-8 bytes).
qsizetype lengthOf(const FieldLimit &f, const QString &text);
// The refusal the server would give, before anything is sent: nullopt when
// the text fits.
std::optional<QString> tooLong(const FieldLimit &f, const QString &text);
// A multi-line field's counter: "1.234 / 20.000 znakova".
QString counterText(const FieldLimit &f, const QString &text);
// "Najviše 200 znakova.": a single-line field's note once the user reached it.
QString limitNote(const FieldLimit &f);
// What a single-line field says when a paste (or a key at the limit) would
// have taken it past its limit and `leftOut` characters were not taken:
// "100 znakova nije uneseno u polje „Naziv“: najviše 500 znakova."
QString leftOutText(const FieldLimit &f, qsizetype leftOut);
// What a name field says when an edit brought characters a name does not
// take (isDirectionControl) and `dropped` of them were left out:
// "1 znak nije unesen u polje „Naziv“: znakovi za smjer pisma nisu dopušteni."
QString droppedText(const FieldLimit &f, qsizetype dropped);
// `text` without the characters a name of `f` does not take (nothing for a
// field that holds no name); `cursor` moves with the text. Answers how many
// characters went.
qsizetype dropFromName(const FieldLimit &f, QString &text, int &cursor);
// `text` held to the characters of `f` (its maxChars, counted as the user
// counts them, whatever its unit): the characters past it are taken out
// just before `cursor` (where a paste ends), so the start of what was
// pasted stays; `cursor` moves with the text. Answers how many characters
// went.
qsizetype cutToLimit(const FieldLimit &f, QString &text, int &cursor);

// A text that goes into a mail's head (a subject, a name, a file name) on
// one line: every line break and other control character becomes a blank,
// and blanks that gather so are one.
QString headerLine(const QString &text);
// A file name as a mail's attachment carries it: the last part of a path
// (after "/" or "\\"), on one line, a quote written as an apostrophe and a
// semicolon as a comma (either would end the mail's "filename="); "" for
// nothing, "." or "..".
QString plainFileName(const QString &path);

} // namespace tesmor::limits

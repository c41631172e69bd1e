#pragma once

// A one-line field holds one line: a line break pasted or dropped into any
// of the application's one-line editors (the design system's fields and
// every plain line editor) becomes a blank there, as it is typed, so the
// form shows and stores what the user sees. Installed once for the
// application; calling it again does nothing. An editor that checks its
// text with a validator of its own (a number box) keeps that one.
void lineBreaksBecomeBlanks();

class QString;
// `text` with each line break (CR, LF, CR LF, the Unicode line and paragraph
// separators, vertical tab and form feed) a single blank.
QString oneLine(const QString &text);

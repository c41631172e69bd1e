#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace tesmor::csv {

enum class TextEncoding { Utf8, Windows1250 };

// The text of an exported file: UTF-8 when the bytes are valid UTF-8 (a
// leading byte-order mark dropped), else Windows-1250, the code page of the
// shop's Croatian exports (Latin-1 would turn č, ć, đ, š, ž into other letters).
QString decode(const QByteArray &bytes, TextEncoding *used = nullptr);

// Every "\r\n" and then every lone "\r" becomes "\n".
QString unifyLineEnds(QString text);

// The text up to the first "\n" (all of it when there is none).
QStringView firstLine(QStringView text);

// The sales exports' delimiter rule: tab when the line holds at least as many
// tabs as semicolons and as commas (also when it holds none of the three),
// else comma when it holds more commas than semicolons, else semicolon.
QChar detectDelimiter(QStringView firstLine);

// Splits at every delimiter, no quoting; empty cells count (a trailing one
// too); a line without the delimiter is one cell. Views point into `line`.
void splitSimple(QStringView line, QChar delimiter, std::vector<QStringView> &out);

// Quoted reading of a whole "\n"-separated text: a field that begins with a
// double quote runs to the closing quote ("" inside stands for one quote, and
// delimiters and line ends inside belong to the field); characters after the
// closing quote up to the delimiter are kept as written, a quote inside an
// unquoted field is an ordinary character, and an unclosed quote runs to the
// end of the text. An empty line is a record with one empty field; a final
// "\n" adds no record. `onRecord` returning false stops.
void forEachRecord(QStringView text, QChar delimiter,
                   const std::function<bool(const QStringList &)> &onRecord);
std::vector<QStringList> readRecords(QStringView text, QChar delimiter);

} // namespace tesmor::csv

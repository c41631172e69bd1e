#pragma once
// The JSON text of an upload chunk, written straight from the records: an
// import of half a million lines would otherwise build a JSON tree of every
// chunk only to print it. Every piece is written byte for byte as
// `tesmor::json::dump` writes the same value (numbers in the JSON library's
// own notation, "2.0" for a whole real, texts as UTF-8 with the same
// escapes), so a chunk's text equals the dump of the chunk's JSON value and
// the server reads exactly what a tree would have sent. The retail,
// wholesale and goods-receipt chunks are all written with these pieces.
#include "utils/packed_optional.h"
#include "utils/shared_text.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace chunk_text {

// A JSON string. A lone half of a surrogate pair (no text a parser makes
// holds one) is written as U+FFFD.
void appendString(QByteArray &out, QStringView s);
inline void appendString(QByteArray &out, const QString &s) { appendString(out, QStringView(s)); }
inline void appendString(QByteArray &out, const SharedText &s) { appendString(out, QStringView(s.str())); }
// A real: always with a decimal point or an exponent ("2.0"); a non-finite
// value is written 0.0, as `tesmor::json::finiteOr` keeps it out of a record.
void appendReal(QByteArray &out, double v);
void appendInt(QByteArray &out, qint64 v);
inline void appendBool(QByteArray &out, bool v) { v ? out.append("true", 4) : out.append("false", 5); }
inline void appendNull(QByteArray &out) { out.append("null", 4); }

// Optional members: the value, or null.
inline void appendString(QByteArray &out, const OptionalText &s)
{
    if (s)
        appendString(out, QStringView(*s));
    else
        appendNull(out);
}
inline void appendReal(QByteArray &out, const OptionalNumber &v)
{
    if (v)
        appendReal(out, *v);
    else
        appendNull(out);
}
inline void appendInt(QByteArray &out, const OptionalWhole &v)
{
    if (v)
        appendInt(out, *v);
    else
        appendNull(out);
}

} // namespace chunk_text

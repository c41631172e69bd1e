#pragma once
#include "core/sales/sale_models.h"

#include <QByteArray>
#include <QString>
#include <span>

// Writes the JSON text of one upload chunk straight from the lines: an
// import of half a million lines would otherwise build a JSON tree of every
// chunk only to print it. The text reads back as `body`.
namespace sale_chunk {

QByteArray write(const QString &filename, qint64 importId, std::span<const SaleRecord> records);

// The same chunk as a JSON value: "import_id" as a number, "filename", "records".
Json body(const QString &filename, qint64 importId, std::span<const SaleRecord> records);

// The pieces, public for tests: a JSON string and a number as written.
void appendString(QByteArray &out, const QString &s);
// Always with a decimal point or an exponent ("2.0"); a non-finite value is 0.0.
void appendReal(QByteArray &out, double v);

} // namespace sale_chunk

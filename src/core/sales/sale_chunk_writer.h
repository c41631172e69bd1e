#pragma once
#include "core/sales/sale_models.h"

#include <QByteArray>
#include <QString>
#include <span>

// One upload chunk of sales lines (retail and wholesale), written as JSON
// text straight from the lines with the shared chunk pieces
// (core/imports/chunk_text.h). The text is byte for byte the dump of `body`.
// `offset` is the place of the chunk's first line among the file's lines:
// the server tells chunks apart by it (two chunks may carry the same lines).
namespace sale_chunk {

QByteArray write(const QString &filename, qint64 importId, qint64 offset, std::span<const SaleRecord> records);

// The same chunk as a JSON value: "import_id" and "offset" as numbers, "filename", "records".
Json body(const QString &filename, qint64 importId, qint64 offset, std::span<const SaleRecord> records);

} // namespace sale_chunk

#pragma once
#include "core/sales/sale_models.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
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

// The documents a file's lines were left out of (`lost`: each document's day
// and number, or label when `byLabel`, to the lines left out of it), each
// with how many lines the file keeps of it, as the start of an upload names
// them ({"date", "document", "kept", "left_out"}): the server refuses a file
// that would shrink a stored document so. An empty list when none.
Json shortDocuments(std::span<const SaleRecord> rows, const QMap<QPair<QString, QString>, int> &lost, bool byLabel);

} // namespace sale_chunk

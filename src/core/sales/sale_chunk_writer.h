#pragma once
#include "core/sales/sale_models.h"

#include <QByteArray>
#include <QString>
#include <span>

// One upload chunk of sales lines (retail and wholesale), written as JSON
// text straight from the lines with the shared chunk pieces
// (core/imports/chunk_text.h). The text is byte for byte the dump of `body`.
namespace sale_chunk {

QByteArray write(const QString &filename, qint64 importId, std::span<const SaleRecord> records);

// The same chunk as a JSON value: "import_id" as a number, "filename", "records".
Json body(const QString &filename, qint64 importId, std::span<const SaleRecord> records);

} // namespace sale_chunk

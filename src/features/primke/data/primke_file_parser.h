#pragma once
#include "core/imports/skipped_rows.h"
#include "features/primke/models/primka_line_row.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>
#include <vector>

// Reads goods-receipt exports (CSV or XLSX) into receipt lines.
class PrimkeFileParserIsolate
{
public:
    PrimkeFileParserIsolate() = delete;

    // Parses in a worker thread. Fails with TesmorException carrying the
    // reader's error text ("Parse error" when there is none).
    static QCoro::Task<std::vector<PrimkaLineRow>> parse(QByteArray bytes, QString name);

    // The parse itself, on the calling thread: ".csv" names (any case) are
    // read as CSV, everything else as a workbook. Throws on an unreadable
    // workbook, or a date serial out of range on every line. Every receipt
    // line left out (no number, supplier or article, a date or an amount
    // that cannot be read) is noted in `skipped` when given.
    static std::vector<PrimkaLineRow> parseSync(const QByteArray &bytes, const QString &name,
                                                tesmor::imports::SkippedRows *skipped = nullptr);

    // ---- The shared import normalisers of core/imports/import_cell_readers.h
    // under the names the goods-receipt parser has always given them.
    static std::optional<QString> normalizeDate(QStringView text);
    static QString toIsoDate(int year, int month, int day);
    static QString normalizeNumToken(QStringView text);

    // ---- Rules of the CSV reading (public for tests).
    // Trimmed, upper-cased, inner runs of blanks as one "_".
    static QString normHeader(QStringView name);
    // "d.M.yyyy…" or an ISO 8601 date or date-time to "yyyy-MM-dd"; "" when
    // the text is no real date.
    static QString csvDateIso(QStringView text);
    // The separator: a tab when the header line holds more tabs than ";"
    // and "," (a spreadsheet's tab-separated "Unicode text"), else ";" when
    // it has more ";"-fields than ","-fields, else ",".
    static QChar csvSeparator(QStringView firstLine);
};

#pragma once
#include "features/primke/models/primka_line_row.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

// Reads goods-receipt exports (CSV or XLSX) into receipt lines, and holds the
// date and number normalisers that every import parser shares.
class PrimkeFileParserIsolate
{
public:
    PrimkeFileParserIsolate() = delete;

    // Parses in a worker thread. Fails with TesmorException carrying the
    // reader's error text ("Parse error" when there is none).
    static QCoro::Task<std::vector<PrimkaLineRow>> parse(QByteArray bytes, QString name);

    // What the worker hands back: the rows, or the failure's text.
    struct Outcome
    {
        bool ok = false;
        std::shared_ptr<std::vector<PrimkaLineRow>> rows;
        QString error;
    };
    static Outcome parseInWorker(const QByteArray &bytes, const QString &name);

    // The parse itself, on the calling thread: ".csv" names (any case) are
    // read as CSV, everything else as a workbook. Throws on an unreadable
    // workbook or a date serial out of range.
    static std::vector<PrimkaLineRow> parseSync(const QByteArray &bytes, const QString &name);

    // ---- Normalisers shared by the import parsers.

    // A date text to "yyyy-MM-dd": "yyyy-MM-dd…" (first ten characters),
    // "d.M.yyyy", "d.M.yyyy." or "d/M/yyyy", day first. Only real calendar
    // dates come out: 31.02.2024 or a letter in a part gives nothing.
    static std::optional<QString> normalizeDate(QStringView text);
    // Year, month and day, zero-padded to 4, 2 and 2 digits.
    static QString toIsoDate(int year, int month, int day);
    // A number text to one with "." as its only decimal mark: spaces (U+0020
    // only) removed; with both "," and "." the points are grouping; a lone
    // kind of mark "," becomes "."; "1.234" stays as it is.
    static QString normalizeNumToken(QStringView text);

    // ---- Rules of the CSV reading (public for tests).
    // Trimmed, upper-cased, inner runs of blanks as one "_".
    static QString normHeader(QStringView name);
    // "d.M.yyyy…" or an ISO 8601 date or date-time to "yyyy-MM-dd"; "" when
    // the text is no real date.
    static QString csvDateIso(QStringView text);
    // Decimal with "." or "," (points then being grouping); blanks and
    // no-break spaces removed; 0 when it is no number.
    static double csvNumber(QStringView text);
    // The separator: ";" when the header line has more ";"-fields than
    // ","-fields, else ",".
    static QChar csvSeparator(QStringView firstLine);
};

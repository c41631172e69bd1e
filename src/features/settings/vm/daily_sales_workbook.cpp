/*
 * Reads the sheets "manual_sales" and "visitors" of a workbook into the records and visitor counts
 * that the import sends. parse runs the two sheet readers, which find their columns by normalised
 * header and convert the cells with the cellTo functions, and then merges the sales rows by date.
 * Dates become "yyyy-MM-dd" text early on, and that text is the key that joins rows and sheets.
 * Unreadable amounts count as 0 and rows without a readable date are dropped, while a missing
 * required column or a workbook with no usable row throws. The clock is passed in and fills saved
 * times that are absent or unreadable.
 */
#include "features/settings/vm/daily_sales_workbook.h"

#include "core/api/api_exception.h"
#include "core/imports/import_cell_readers.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"
#include "utils/xlsx_reader.h"

#include <QHash>
#include <algorithm>
#include <QRegularExpression>
#include <cmath>

namespace daily_workbook {

using tesmor::XlsxCellKind;
using tesmor::XlsxReader;
using tesmor::XlsxRow;
namespace imports = tesmor::imports;

namespace {

// A failure of the import's own rules, shown as the program's other refusals.
[[noreturn]] void fail(const QString &message) { throw TesmorException(QStringLiteral("Exception: ") + message); }

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Padded to a fixed width so that equal days give equal text: 5 March 2024 is "2024-03-05"
// whichever cell form it came from.
QString isoDate(const QDate &d) { return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + u'-' + two(d.month()) + u'-' + two(d.day()); }

// The text form of any cell as the loose readers take it.
QString textOf(const XlsxCell &cell) { return cell.toString(); }

// A text amount that does not read counts as 0, as a blank one does.
double parseDoubleLoose(const QString &t) { return tesmor::parseLooseNumber(t).value_or(0.0); }

// Halves go away from zero, so 12.5 gives 13; a value that cannot be rounded gives 0.
qint64 roundOrZero(double v) { return tesmor::roundHalfAway(v).value_or(0); }

// A whole date "yyyy-MM-dd" from its parts, or nothing when it is no real day.
std::optional<QString> realDate(int y, int m, int d)
{
    // QDate does the calendar check, so 30 February or month 13 gives nothing instead of rolling
    // over.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return isoDate(date);
}

// Digits only, so the signs that toInt would accept are refused. A run too long for an int comes
// out as 0, which realDate then refuses as a day, month or year.
std::optional<int> number(const QString &part)
{
    const QString t = tesmor::trim(part);
    if (t.isEmpty() || !imports::allDigits(t))
        return std::nullopt;
    return t.toInt();
}

// Serials count days, and 25569 is the serial of 1970-01-01. 45292.5 is 19723.5 days after that,
// which is noon UTC on 2024-01-01. Rounding to whole milliseconds absorbs the error of the binary
// fraction.
QDateTime serialInstant(double serial)
{
    const double ms = std::round((serial - 25569.0) * 86400.0 * 1000.0);
    // Checked before the cast, because converting a double that is not finite or does not fit into
    // qint64 is undefined. The limit is 100 million days on either side of 1970; the invalid
    // result tells callers to fall back.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

// One sheet ready for lookup: headers maps the normalised name to the column index. found stays
// false for a sheet that is absent or has no rows at all, and is true for one with only a header
// row.
struct Sheet
{
    QHash<QString, int> headers;
    std::vector<XlsxRow> rows; // data rows, the header row left out
    bool found = false;
};

// Takes the first sheet whose normalised name is wanted. If that one has no rows the search ends
// there, and later sheets with the same name are not tried.
Sheet findSheet(XlsxReader &reader, const QStringList &wanted)
{
    QStringList norm;
    for (const QString &w : wanted)
        norm << normHeader(w);
    Sheet sheet;
    const QStringList names = reader.sheetNames();
    for (int i = 0; i < names.size(); ++i) {
        if (!norm.contains(normHeader(names[i])))
            continue;
        std::vector<XlsxRow> rows = reader.rows(i);
        if (rows.empty())
            return sheet;
        sheet.found = true;
        const XlsxRow &head = rows.front();
        for (size_t c = 0; c < head.cells.size(); ++c) {
            const QString name = normHeader(imports::cellToString(head.cells[c]));
            if (!name.isEmpty())
                sheet.headers[name] = int(c); // the rightmost of equal names wins
        }
        // head refers into rows, so the header row may be erased only after the headers have been
        // collected.
        rows.erase(rows.begin());
        sheet.rows = std::move(rows);
        return sheet;
    }
    return sheet;
}

// The order of names is the order of preference: with both "sale_date" and "date" present,
// "sale_date" is used. The result is -1 when none is there.
int col(const Sheet &s, const QStringList &names)
{
    for (const QString &n : names) {
        const auto it = s.headers.constFind(normHeader(n));
        if (it != s.headers.constEnd())
            return it.value();
    }
    return -1;
}

// The static cell lets a reference be returned for a cell the row does not have, and stays valid
// after the call.
const XlsxCell &cellAt(const XlsxRow &row, int column)
{
    static const XlsxCell empty;
    const XlsxCell *c = row.cell(column);
    return c ? *c : empty;
}

// One row as read, before merging; several may carry the same date. An absent savedAt is filled
// with the current time in parse.
struct ManualRow
{
    QString date;
    SalesPair rosvika, melvira, web;
    std::optional<QString> savedAt;
};

// The sheet may be missing, which gives no rows, but once it is there it needs a date column. The
// amount columns are optional.
QList<ManualRow> readManualSales(XlsxReader &reader, const Clock &now)
{
    const Sheet s = findSheet(reader, {QStringLiteral("manual_sales")});
    QList<ManualRow> out;
    if (!s.found)
        return out;
    const int dateCol = col(s, {QStringLiteral("sale_date"), QStringLiteral("date")});
    if (dateCol < 0)
        fail(QStringLiteral("Sheet \"manual_sales\" mora imati barem kolonu sale_date."));
    const int rMp = col(s, {QStringLiteral("rosvika_mp")});
    const int rVp = col(s, {QStringLiteral("rosvika_vp")});
    const int mMp = col(s, {QStringLiteral("melvira_mp")});
    const int mVp = col(s, {QStringLiteral("melvira_vp")});
    const int wMp = col(s, {QStringLiteral("web_mp")});
    const int wVp = col(s, {QStringLiteral("web_vp")});
    const int saved = col(s, {QStringLiteral("saved_at_utc"), QStringLiteral("saved_at")});
    for (const XlsxRow &row : s.rows) {
        if (row.isEmpty())
            continue;
        // A row whose date is blank or unreadable is skipped without a message, whatever amounts
        // it holds.
        const std::optional<QString> date = cellToDateIso(cellAt(row, dateCol));
        if (!date || date->isEmpty())
            continue;
        ManualRow r;
        r.date = *date;
        r.rosvika = {cellToDouble(cellAt(row, rMp)), cellToDouble(cellAt(row, rVp))};
        r.melvira = {cellToDouble(cellAt(row, mMp)), cellToDouble(cellAt(row, mVp))};
        r.web = {cellToDouble(cellAt(row, wMp)), cellToDouble(cellAt(row, wVp))};
        r.savedAt = cellToUtcDateTimeIso(cellAt(row, saved), now);
        out << r;
    }
    return out;
}

// The sheet is optional as a whole, but when present it needs all three columns; a missing one
// throws rather than sending zeros for it.
QList<QPair<QString, Visitors>> readVisitors(XlsxReader &reader)
{
    const Sheet s = findSheet(reader, {QStringLiteral("visitors")});
    QList<QPair<QString, Visitors>> out;
    if (!s.found)
        return out;
    const int dateCol = col(s, {QStringLiteral("sale_date"), QStringLiteral("date")});
    const int morning = col(s, {QStringLiteral("jutro")});
    const int afternoon = col(s, {QStringLiteral("poslijepodne"), QStringLiteral("popodne")});
    if (dateCol < 0 || morning < 0 || afternoon < 0)
        fail(QStringLiteral("Sheet \"visitors\" mora imati kolone sale_date, jutro i poslijepodne."));
    // Date to position in out. A repeated date overwrites its counts and keeps its first place:
    // rows for the 5th (10, 20), the 6th and the 5th again (7, 9) give the 5th with 7 and 9, then
    // the 6th.
    QHash<QString, qsizetype> at;
    for (const XlsxRow &row : s.rows) {
        if (row.isEmpty())
            continue;
        const std::optional<QString> date = cellToDateIso(cellAt(row, dateCol));
        if (!date || date->isEmpty())
            continue;
        // Negative counts are raised to 0.
        const Visitors v{std::max<qint64>(0, cellToInt(cellAt(row, morning))),
                         std::max<qint64>(0, cellToInt(cellAt(row, afternoon)))};
        const auto it = at.constFind(*date);
        if (it != at.constEnd()) {
            out[it.value()].second = v;
        } else {
            at.insert(*date, out.size());
            out.append({*date, v});
        }
    }
    return out;
}

} // namespace

// Makes headers and sheet names comparable despite case, blanks and dashes. " Sale - Date " goes
// through "sale - date" and "sale_-_date" to "sale___date" and ends as "sale_date"; runs are
// collapsed last because the dash step can create new ones.
QString normHeader(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString t = tesmor::trim(name).toLower();
    t.replace(blanks, QStringLiteral("_"));
    t.replace(u'-', u'_');
    t.replace(underscores, QStringLiteral("_"));
    return t;
}

double cellToDouble(const XlsxCell &cell)
{
    switch (cell.kind) {
    case XlsxCellKind::Empty:
        return 0;
    case XlsxCellKind::Integer:
        return double(cell.integer);
    case XlsxCellKind::Real:
        // A value that is not finite would spoil each sum it is added to, so it counts as 0.
        return std::isfinite(cell.number) ? cell.number : 0.0;
    default:
        return parseDoubleLoose(textOf(cell));
    }
}

// Whole numbers pass through without a detour over double, which would lose precision in very
// large ones. Fractions and texts are rounded.
qint64 cellToInt(const XlsxCell &cell)
{
    switch (cell.kind) {
    case XlsxCellKind::Empty:
        return 0;
    case XlsxCellKind::Integer:
        return cell.integer;
    case XlsxCellKind::Real:
        return roundOrZero(cell.number);
    default:
        return roundOrZero(parseDoubleLoose(textOf(cell)));
    }
}

// Tries the forms in a fixed order: ISO, then day first with slashes or dots, then eight digits,
// then an ISO date-time. Once a text has the shape of one of the first three, an impossible date
// in it gives nothing and no later form is tried.
std::optional<QString> normalizeDate(const QString &cell)
{
    QString t = tesmor::trim(cell);
    if (t.isEmpty())
        return std::nullopt;
    // The length check comes first so that at(4) and at(7) are in range, and the two dashes
    // guarantee three parts. Only ten characters are read, so "2024-03-05T23:30" gives
    // "2024-03-05" with no zone shift.
    if (t.size() >= 10 && t.at(4) == u'-' && t.at(7) == u'-') {
        const QStringList p = t.left(10).split(u'-');
        const auto y = number(p[0]), m = number(p[1]), d = number(p[2]);
        if (!y || !m || !d)
            return std::nullopt;
        return realDate(*y, *m, *d);
    }
    // Drops the closing dot of "5.3.2024.", which would otherwise split into four parts.
    while (t.endsWith(u'.'))
        t.chop(1);
    const QChar sep = t.contains(u'/') ? u'/' : (t.contains(u'.') ? u'.' : QChar());
    if (!sep.isNull()) {
        const QStringList p = t.split(sep);
        // Only a four-character year is taken here, so "5.3.24" is not guessed into a century and
        // goes on to the forms below.
        if (p.size() == 3 && tesmor::trim(p[2]).size() == 4) {
            // Day first, always; a month-first text is no real day and goes.
            const auto y = number(p[2]), m = number(p[1]), d = number(p[0]);
            if (!y || !m || !d)
                return std::nullopt;
            return realDate(*y, *m, *d);
        }
    }
    // The compact form, or an ISO date-time: the written calendar day.
    if (t.size() == 8 && imports::allDigits(t))
        return realDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    return isoDate(dt.date());
}

std::optional<QString> cellToDateIso(const XlsxCell &cell)
{
    switch (cell.kind) {
    case XlsxCellKind::Empty:
        return std::nullopt;
    case XlsxCellKind::Date:
    case XlsxCellKind::DateTime: {
        const QDate d = cell.date();
        return d.isValid() ? std::optional<QString>(isoDate(d)) : std::nullopt;
    }
    case XlsxCellKind::Integer:
    case XlsxCellKind::Real:
    case XlsxCellKind::Time: {
        // Integer cells hold their value in another field than the others. The time of day is lost
        // in the date: 45292.75 still gives "2024-01-01".
        const double serial = cell.kind == XlsxCellKind::Integer ? double(cell.integer) : cell.number;
        const QDateTime t = serialInstant(serial);
        return t.isValid() ? std::optional<QString>(isoDate(t.date())) : std::nullopt;
    }
    default:
        return normalizeDate(textOf(cell));
    }
}

// Fixed form in whole seconds; milliseconds are cut, not rounded.
QString toIsoDateTimeUtc(const QDateTime &t)
{
    const QDateTime u = t.toUTC();
    return isoDate(u.date()) + u'T' + two(u.time().hour()) + u':' + two(u.time().minute()) + u':'
         + two(u.time().second()) + u'Z';
}

// A blank cell gives nothing, while a filled one that cannot be read gives the current time, so a
// caller can tell the two apart. Dates without a time stand for midnight UTC.
std::optional<QString> cellToUtcDateTimeIso(const XlsxCell &cell, const Clock &now)
{
    switch (cell.kind) {
    case XlsxCellKind::Empty:
        return std::nullopt;
    case XlsxCellKind::DateTime: {
        const QDateTime t = cell.dateTime();
        return t.isValid() ? toIsoDateTimeUtc(t) : toIsoDateTimeUtc(now());
    }
    case XlsxCellKind::Date: {
        const QDate d = cell.date();
        return d.isValid() ? isoDate(d) + QStringLiteral("T00:00:00Z") : toIsoDateTimeUtc(now());
    }
    case XlsxCellKind::Integer:
    case XlsxCellKind::Real:
    case XlsxCellKind::Time: {
        const double serial = cell.kind == XlsxCellKind::Integer ? double(cell.integer) : cell.number;
        const QDateTime t = serialInstant(serial);
        return toIsoDateTimeUtc(t.isValid() ? t : now());
    }
    default:
        break;
    }
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d{2}:\\d{2})$"));
    QString t = tesmor::trim(textOf(cell));
    if (t.isEmpty())
        return toIsoDateTimeUtc(now());
    // Handled apart, because a bare date needs a time as well as a zone before it can be parsed.
    if (dateOnly.match(t).hasMatch()) {
        t += QStringLiteral("T00:00:00Z");
    } else {
        const qsizetype blank = t.indexOf(u' ');
        if (blank >= 0)
            t[blank] = u'T';
        // A text without a zone is taken as UTC: "2024-03-05 08:30:00" becomes
        // "2024-03-05T08:30:00Z". One ending in "+02:00" keeps its zone and comes out as
        // 06:30:00Z.
        if (!zoned.match(t).hasMatch())
            t += u'Z';
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    return toIsoDateTimeUtc(dt.isValid() ? dt : now());
}

QString summary(int salesOk, int salesFail, int visitorsOk, int visitorsFail)
{
    // The sheets by what they hold, with their names in the workbook.
    return QStringLiteral("promet (manual_sales): spremljeno %1, neuspjelo %2; posjetitelji (visitors): "
                          "spremljeno %3, neuspjelo %4")
        .arg(salesOk)
        .arg(salesFail)
        .arg(visitorsOk)
        .arg(visitorsFail);
}

// Compares the ISO text, so date has to be in the form that isoDate writes. True also for a day
// whose counts are both 0, which differs from a day without a row.
bool Parsed::hasVisitors(const QString &date) const
{
    return std::any_of(visitors.cbegin(), visitors.cend(), [&date](const auto &v) { return v.first == date; });
}

// Gives one record for each date in the sales sheet, in the order of first appearance, plus the
// visitor counts by date. Dates found only in the visitors sheet get no record and stay in
// visitors. One usable row in either sheet is enough; with none it throws.
Parsed parse(const QByteArray &bytes, const Clock &now)
{
    XlsxReader reader(bytes);
    Parsed out;
    out.visitors = readVisitors(reader);
    const QList<ManualRow> rows = readManualSales(reader, now);
    if (rows.isEmpty() && out.visitors.isEmpty())
        fail(QStringLiteral("Nema valjanih redova. Provjeri sheetove \"manual_sales\" i \"visitors\"."));

    // A lookup by date for the records below; a day without counts gets default Visitors, which
    // hasVisitors lets the sender recognise.
    QHash<QString, Visitors> visitorsOf;
    for (const auto &[date, v] : out.visitors)
        visitorsOf.insert(date, v);
    QHash<QString, qsizetype> at;
    for (const ManualRow &r : rows) {
        const QString saved = r.savedAt ? *r.savedAt : toIsoDateTimeUtc(now());
        const auto it = at.constFind(r.date);
        if (it == at.constEnd()) {
            DailySalesRecord rec;
            rec.date = r.date;
            // The rows are merged by date alone, so each day goes in under this one shift.
            rec.shift = Shift::prva;
            rec.rosvika = r.rosvika;
            rec.melvira = r.melvira;
            rec.web = r.web;
            rec.visitors = visitorsOf.value(r.date);
            rec.savedAtUtc = saved;
            at.insert(r.date, out.records.size());
            out.records << rec;
            continue;
        }
        // The reference into records holds because nothing is appended while it is in use.
        DailySalesRecord &rec = out.records[it.value()];
        // Rows of one date add up, with mp and vp kept apart: mp amounts of 100 and 50 give 150.
        auto add = [](SalesPair &sum, const SalesPair &p) {
            sum.mp += p.mp;
            sum.vp += p.vp;
        };
        add(rec.rosvika, r.rosvika);
        add(rec.melvira, r.melvira);
        add(rec.web, r.web);
        rec.visitors = visitorsOf.value(r.date);
        // The last row in the sheet sets the saved time, even when an earlier row has a later one.
        rec.savedAtUtc = saved;
    }
    return out;
}

} // namespace daily_workbook

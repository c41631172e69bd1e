/*
 * Turns loaded receipt data into what the screens show, with plain functions that keep no state.
 * isoDate underlies both the date texts and the choice of an import's year, and yearTiles builds
 * on that choice to fold many imports into one tile per year. Filters and sorts return new vectors
 * and leave the caller's rows in their order. The cache keys built here begin with "primke", the
 * prefix the import view model clears after an upload or a deletion.
 */
#include "features/primke/utils/primke_view_logic.h"
#include "core/text/search_query.h"

#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <map>

namespace primke {

namespace {
// Tries a plain date first, then a date-time. The day is taken as written, without conversion to
// local time: "2024-01-02T23:30:00Z" stays 2 January.
std::optional<QDate> isoDate(const QString &t)
{
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    QString dt = t;
    // In "2024-01-02 10:30:00" the space at index 10 becomes the T of the ISO form; the size check
    // keeps that index in range.
    if (dt.size() > 10 && dt[10] == u' ')
        dt[10] = u'T';
    const QDateTime m = QDateTime::fromString(dt, Qt::ISODateWithMs);
    if (m.isValid())
        return m.date();
    return std::nullopt;
}
} // namespace

QString hrDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("-");
    if (auto d = isoDate(*text))
        return d->toString(QStringLiteral("dd.MM.yyyy."));
    return *text;
}

std::optional<int> yearFromImport(const PrimkeImport &imp)
{
    // Presence decides, not content: a periodTo that is set but empty is not replaced by
    // periodFrom and yields no year.
    const std::optional<QString> s = imp.periodTo ? imp.periodTo : imp.periodFrom;
    if (!s || s->isEmpty())
        return std::nullopt;
    if (auto d = isoDate(*s))
        return d->year();
    // "2024/13" is not a date but still gives 2024, while "abcd" and "0000" give none.
    if (s->size() >= 4) {
        bool ok = false;
        const int y = s->left(4).toInt(&ok);
        if (ok && y > 0)
            return y;
    }
    return std::nullopt;
}

QString hrInt(qint64 n) { return tesmor::formatIntHr(n); }

// NaN and infinity are shown as zero.
QString hrEur(double x) { return tesmor::formatMoneyHrEur(std::isfinite(x) ? x : 0.0); }

QString normQ(const QString &text) { return tesmor::trim(text).toLower(); }

QString summaryKey(const QString &q) { return QStringLiteral("primke|v1|summary|q=") + q; }

// Search, page and page size are all part of the key, so a changed kDocsPageSize never meets pages
// cached at the old size.
QString docsKey(qint64 page, const QString &q)
{
    return QStringLiteral("primke|v1|docs|q=%1|page=%2|ps=%3|sort=doc_date|dir=desc").arg(q).arg(page).arg(kDocsPageSize);
}

qint64 pageCount(qint64 total, qint64 pageSize)
{
    if (pageSize <= 0)
        return 1;
    // Rounds up in whole numbers: 41 rows at 20 a page give (41 + 19) / 20 = 3, and 0 rows give 0,
    // which is raised to 1.
    return std::max<qint64>((total + pageSize - 1) / pageSize, 1);
}

double nabForSupplierId(const std::vector<SupplierSummary> &summary, qint64 id)
{
    for (const auto &s : summary)
        if (s.id == id)
            return s.nabavnaVrijednost;
    return 0;
}

std::vector<PrimkeSupplier> applySupplierFilter(const std::vector<PrimkeSupplier> &all, const QString &text,
                                                const std::vector<SupplierSummary> &summary)
{
    const tesmor::SearchQuery q(text);
    // The purchase value travels with its supplier, so the sort does not search the summary again
    // at each comparison.
    std::vector<std::pair<double, PrimkeSupplier>> kept;
    for (const auto &s : all) {
        if (q.foundIn({s.naziv, s.mjesto.value_or(QString()), s.oib.value_or(QString())}))
            kept.emplace_back(nabForSupplierId(summary, s.id), s);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.naziv.toLower() < b.second.naziv.toLower();
    });
    std::vector<PrimkeSupplier> out;
    out.reserve(kept.size());
    for (auto &k : kept)
        out.push_back(std::move(k.second));
    return out;
}

int supplierGridColumns(double w) { return w < 700 ? 2 : w < 1100 ? 3 : 4; }

double supplierTileWidth(double w)
{
    const int c = supplierGridColumns(w);
    // The columns share what is left after gaps of 8: at 1000 there are 3 columns and (1000 - 16)
    // / 3 = 328. At 300 the result of 146 is raised to 160.
    return std::clamp((w - (c - 1) * 8.0) / c, 160.0, 420.0);
}

bool isRealImport(const PrimkeImport &imp) { return !tesmor::trim(imp.filename).isEmpty() && imp.id > 0; }

YearTiles yearTiles(const std::vector<PrimkeImport> &imports)
{
    // Periods are compared as text, which for ISO dates is also their order in time.
    const auto period = [](const PrimkeImport &i) { return i.periodTo.value_or(i.periodFrom.value_or(QString())); };
    YearTiles out;
    std::map<int, PrimkeImport> byYear;
    std::map<int, qint64> skipped;
    for (const auto &imp : imports) {
        if (!isRealImport(imp))
            continue;
        // Set before the year is known, so a real import without a usable year still counts here,
        // though it gets no tile.
        out.anyReal = true;
        const auto y = yearFromImport(imp);
        if (!y)
            continue;
        // Summed over all real files of the year, not just the one that ends up standing for it.
        skipped[*y] += imp.skippedLines;
        auto it = byYear.find(*y);
        // The file with the latest period stands for the year; between equal periods the higher id
        // wins, so the order of the input does not matter.
        if (it == byYear.end())
            byYear.emplace(*y, imp);
        else if (period(imp) > period(it->second) || (period(imp) == period(it->second) && imp.id > it->second.id))
            it->second = imp;
    }
    out.found = int(byYear.size());
    // Walks the map backwards for the highest year first. `found` was taken before the cut, so
    // with 10 years it says 10 while 8 are shown.
    for (auto it = byYear.rbegin(); it != byYear.rend() && out.shown.size() < 8; ++it) {
        const PrimkeImport &imp = it->second;
        // The year's own figures are used only if both counts are present, and then the period
        // comes from the year as well, so one tile never mixes the two sources.
        const bool ofYear = imp.yearPrimkeCount && imp.yearStavkeCount;
        out.shown.push_back({it->first, imp, ofYear ? *imp.yearPrimkeCount : imp.primkeCount,
                             ofYear ? *imp.yearStavkeCount : imp.stavkeCount,
                             ofYear ? imp.yearPeriodFrom : imp.periodFrom, ofYear ? imp.yearPeriodTo : imp.periodTo,
                             skipped[it->first]});
    }
    return out;
}

QString yearContentsText(const YearTile &tile)
{
    QString out = QStringLiteral("Primki: %1, stavki: %2").arg(hrInt(tile.primke), hrInt(tile.stavke));
    if (tile.periodFrom && tile.periodTo)
        out += QStringLiteral(", od %1 do %2").arg(hrDate(tile.periodFrom), hrDate(tile.periodTo));
    // A text ending in a date already has its full stop from hrDate; one ending in a count gets it
    // here.
    return out.endsWith(u'.') ? out : out + u'.';
}

std::vector<PrimkaDocRow> sortedDocs(const std::vector<PrimkaDocRow> &rows, std::optional<int> column, bool ascending)
{
    std::vector<PrimkaDocRow> out = rows;
    if (!column)
        return out;
    // A column number outside the enum compares all rows as equal, which leaves them in their
    // given order.
    const auto cmp = [c = DocColumn(*column)](const PrimkaDocRow &a, const PrimkaDocRow &b) -> int {
        const auto three = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
        switch (c) {
        case DocColumn::DocNo: return three(a.docNo, b.docNo);
        case DocColumn::Supplier: return three(a.supplier.toLower(), b.supplier.toLower());
        case DocColumn::Mjesto:
            return three(a.mjesto.value_or(QString()).toLower(), b.mjesto.value_or(QString()).toLower());
        case DocColumn::Datum: return three(a.docDate, b.docDate);
        case DocColumn::Stavki: return three(a.stavki, b.stavki);
        case DocColumn::UkupnoKom: return three(a.ukupnoKom, b.ukupnoKom);
        case DocColumn::Vrijednost: return three(a.vrijednost, b.vrijednost);
        }
        return 0;
    };
    std::stable_sort(out.begin(), out.end(), [&](const PrimkaDocRow &a, const PrimkaDocRow &b) {
        // Descending swaps the arguments instead of reversing the result, so equal rows keep the
        // server's order both ways.
        return ascending ? cmp(a, b) < 0 : cmp(b, a) < 0;
    });
    return out;
}

QString docsPagerText(qint64 page, qint64 rowsOnPage, qint64 total, qint64 pageSize)
{
    const qint64 from = (page - 1) * pageSize + 1;
    // On page 3 with 7 rows this is 2 * 20 + 7 = 47; the clamp keeps it from passing the total.
    const qint64 to = std::clamp<qint64>((page - 1) * pageSize + rowsOnPage, 0, total);
    return QStringLiteral("Prikazano %1 \u2013 %2 od %3").arg(tesmor::formatIntHr(from), tesmor::formatIntHr(to), tesmor::formatIntHr(total));
}

std::vector<PrimkaLineDetails> filterLines(const std::vector<PrimkaLineDetails> &lines, const QString &query)
{
    const tesmor::SearchQuery q(query);
    if (q.isEmpty())
        return lines;
    std::vector<PrimkaLineDetails> out;
    for (const auto &l : lines)
        if (q.foundIn({l.sku, l.naziv.value_or(QString()), l.jmj.value_or(QString())}))
            out.push_back(l);
    return out;
}

double totalValue(const std::vector<PrimkaLineDetails> &lines)
{
    double sum = 0;
    for (const auto &l : lines)
        sum += l.value();
    return sum;
}

QString shownText(qint64 visible, qint64 total)
{
    return visible == total ? QStringLiteral("Prikazano: %1").arg(tesmor::formatIntHr(visible))
                            : QStringLiteral("Prikazano: %1 / %2").arg(tesmor::formatIntHr(visible), tesmor::formatIntHr(total));
}

} // namespace primke

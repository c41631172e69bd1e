#include "core/imports/skipped_rows.h"
#include "utils/hr_format.h"

#include <QStringList>
#include <algorithm>

namespace tesmor::imports {

namespace {

void addToReason(QList<SkippedRows::Reason> &reasons, const QString &why, int count)
{
    auto it = std::find_if(reasons.begin(), reasons.end(), [&](const SkippedRows::Reason &r) { return r.why == why; });
    if (it == reasons.end())
        it = reasons.insert(reasons.end(), SkippedRows::Reason{why, 0});
    it->count += count;
}

// "redak 3" or "redci 3, 7 …" of the first rows of `count` left out.
QString rowsText(const QList<int> &firstRows, int count)
{
    QStringList numbers;
    for (int row : firstRows)
        numbers << QString::number(row);
    QString rows = (firstRows.size() == 1 ? QStringLiteral("redak ") : QStringLiteral("redci ")) +
                   numbers.join(QStringLiteral(", "));
    if (count > firstRows.size())
        rows += QStringLiteral(" …");
    return rows;
}

QString withoutPoint(const QString &why) { return why.endsWith(u'.') ? why.chopped(1) : why; }

} // namespace

void SkippedRows::add(int row, const QString &why)
{
    if (count++ == 0)
        reason = why;
    if (row > 0 && firstRows.size() < kNamedRows)
        firstRows << row;
    addToReason(reasons, why, 1);
}

void SkippedRows::addFromDocument(int row, const QString &why, const DocumentKey &document)
{
    add(row, why);
    ++lostByDocument[document];
}

void SkippedRows::addNamed(int row, const QString &name, const QString &why)
{
    add(row, why);
    named.push_back({row, name, why});
}

void SkippedRows::refuseHeader(const QStringList &cells)
{
    if (headerRefused)
        return; // the first one refused (a workbook's first sheet) is named
    headerRefused = true;
    foundHeader = cells;
}

void SkippedRows::add(const SkippedRows &other)
{
    if (other.headerRefused)
        refuseHeader(other.foundHeader);
    if (!other.any())
        return;
    if (count == 0)
        reason = other.reason;
    count += other.count;
    for (int row : other.firstRows)
        if (firstRows.size() < kNamedRows)
            firstRows << row;
    named += other.named;
    if (other.reasons.isEmpty())
        addToReason(reasons, other.reason, other.count);
    for (const Reason &r : other.reasons)
        addToReason(reasons, r.why, r.count);
    for (auto it = other.lostByDocument.begin(); it != other.lostByDocument.end(); ++it)
        lostByDocument[it.key()] += it.value();
}

bool SkippedRows::onlyZeroQuantities() const
{
    return any() && !headerRefused && !reasons.isEmpty() && std::all_of(reasons.begin(), reasons.end(), [](const Reason &r) {
        return r.why == zeroQuantity() || r.why == noQuantity();
    });
}

QString SkippedRows::summary() const
{
    if (count == 0)
        return {};
    QString out = QStringLiteral("Preskočeno redaka: %1").arg(tesmor::formatIntHr(count));
    QStringList details;
    if (reasons.size() > 1)
        for (const Reason &r : reasons)
            details << withoutPoint(r.why) + QStringLiteral(": ") + tesmor::formatIntHr(r.count);
    else if (!reason.isEmpty())
        details << withoutPoint(reason);
    if (!firstRows.isEmpty())
        details << rowsText(firstRows, count);
    if (!details.isEmpty())
        out += QStringLiteral(" (") + details.join(QStringLiteral("; ")) + u')';
    return out + u'.';
}

QString SkippedRows::namedSummary() const
{
    if (named.isEmpty())
        return summary();
    QStringList lines{QStringLiteral("Preskočeno redaka: %1.").arg(tesmor::formatIntHr(count))};
    for (const NamedRow &r : named) {
        QString line = r.row > 0 ? QStringLiteral("redak %1").arg(r.row) : QStringLiteral("redak");
        if (!r.name.isEmpty())
            line += QStringLiteral(", ") + r.name;
        lines << line + QStringLiteral(": ") + r.why;
    }
    return lines.join(u'\n');
}

namespace {

// A header cell as the error names it: trimmed, one line, not too long.
QString headerCellText(const QString &cell)
{
    constexpr int kLongest = 40;
    QString t = cell.simplified();
    if (t.size() > kLongest)
        t = t.left(kLongest - 1) + QChar(0x2026);
    return t;
}

} // namespace

QString SkippedRows::notes() const
{
    QStringList parts;
    if (headerRefused) {
        constexpr int kNamedCells = 12;
        QStringList cells;
        int named = 0;
        for (const QString &c : foundHeader) {
            const QString t = headerCellText(c);
            if (t.isEmpty())
                continue;
            if (named++ == kNamedCells) {
                cells << QString(QChar(0x2026));
                break;
            }
            cells << t;
        }
        parts << (cells.isEmpty() ? QString::fromUtf8("Prvi redak datoteke nema naslova stupaca.")
                                  : QString::fromUtf8("Pronađeni stupci: ") + cells.join(QStringLiteral(", ")) + u'.');
    }
    if (any())
        parts << summary();
    return parts.join(u' ');
}

} // namespace tesmor::imports

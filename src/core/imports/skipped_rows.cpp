#include "core/imports/skipped_rows.h"
#include "utils/hr_format.h"

#include <QStringList>

namespace tesmor::imports {

void SkippedRows::add(int row, const QString &why)
{
    if (count++ == 0)
        reason = why;
    if (row > 0 && firstRows.size() < kNamedRows)
        firstRows << row;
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
}

QString SkippedRows::summary() const
{
    if (count == 0)
        return {};
    QString out = QStringLiteral("Preskočeno redaka: %1").arg(tesmor::formatIntHr(count));
    QStringList details;
    if (!reason.isEmpty())
        details << (reason.endsWith(u'.') ? reason.chopped(1) : reason);
    if (!firstRows.isEmpty()) {
        QStringList numbers;
        for (int row : firstRows)
            numbers << QString::number(row);
        QString rows = (firstRows.size() == 1 ? QStringLiteral("redak ") : QStringLiteral("redci ")) +
                       numbers.join(QStringLiteral(", "));
        if (count > firstRows.size())
            rows += QStringLiteral(" …");
        details << rows;
    }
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

#include "core/imports/skipped_rows.h"

#include <QStringList>

namespace tesmor::imports {

void SkippedRows::add(int row, const QString &why)
{
    if (count++ == 0)
        reason = why;
    if (row > 0 && firstRows.size() < kNamedRows)
        firstRows << row;
}

void SkippedRows::add(const SkippedRows &other)
{
    if (!other.any())
        return;
    if (count == 0)
        reason = other.reason;
    count += other.count;
    for (int row : other.firstRows)
        if (firstRows.size() < kNamedRows)
            firstRows << row;
}

QString SkippedRows::summary() const
{
    if (count == 0)
        return {};
    QString out = QStringLiteral("Preskočeno redaka: %1").arg(count);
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

} // namespace tesmor::imports

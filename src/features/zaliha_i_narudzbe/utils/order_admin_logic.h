#pragma once
// What the orders administration computes from submitted orders: the status
// vocabulary, the supplier groups of an order's lines, the audit texts and
// the dates as shown.
#include "core/stock/stock_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace order_admin {

// Lower-cased and trimmed; "sent" counts as "submitted". Also the value sent
// to the server.
QString normalizeStatus(const QString &status);

enum class StatusTone { primary, secondary, received, tertiary, accepted, rejected };
struct StatusInfo
{
    QString key;     // the normalised status
    QString label;   // pill and button
    QString caption; // count pill of the list header
    StatusTone tone;
};
// The six known statuses, in the order of the status buttons.
const QList<StatusInfo> &knownStatuses();
// The known status of a (raw) status text; none for any other text.
std::optional<StatusInfo> statusInfo(const QString &status);
// "Skica narudžbe" for an unknown status.
QString statusLabel(const QString &status);
StatusTone statusTone(const QString &status);
// The list items counted per known status, in the order of knownStatuses(),
// only statuses with a count above 0.
QList<std::pair<StatusInfo, int>> statusCounts(const QList<OrderAdminListItem> &items);

struct SupplierGroup
{
    QString name; // the trimmed supplier name, or "Nepoznati dobavljač"
    std::optional<qint64> supplierId; // of the first line with one above 0
    QList<OrderAdminLine> lines;
    qint64 totalQty() const;
    double totalValue() const; // the lines' lineValue, none counting as 0
};
// Groups in the order of their first lines, lines in the given order.
QList<SupplierGroup> groupBySupplier(const QList<OrderAdminLine> &lines);

// An ISO date-time (a blank between date and time allowed) or one of
// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"; zoned texts in
// local time.
std::optional<QDateTime> tryParseDateTime(const QString &text);
// "dd.MM.yyyy. HH:mm" for a text with a time ("T" or ":"), "dd.MM.yyyy."
// otherwise; a text that is no date as it is; `empty` for a blank one.
QString fmtHrDateSmart(const std::optional<QString> &text, const QString &empty = QStringLiteral("-"));
// "who • when", either alone, or empty.
QString auditValue(const std::optional<QString> &date, const std::optional<QString> &name,
                   const std::optional<QString> &username);
} // namespace order_admin

/*
 * Turns raw order data into what the administration shows: statuses, supplier groups, dates and
 * audit texts. Status lookups all go through normalizeStatus() and the one table in
 * knownStatuses(), so labels, tones and counts agree. Dates pass through tryParseDateTime(), and a
 * text it cannot read is shown unchanged. The functions keep no state beyond constant tables.
 */
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "utils/text_utils.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace order_admin {

// " Sent " becomes "sent" and then "submitted", so both spellings share one label and one count.
// Other texts, known or not, come back merely trimmed and lower-cased.
QString normalizeStatus(const QString &status)
{
    const QString s = tesmor::trim(status).toLower();
    return s == u"sent" ? QStringLiteral("submitted") : s;
}

const QList<StatusInfo> &knownStatuses()
{
    // The order matters: statusCounts() returns its entries in it. Keys must be in normalised
    // form, since the lookups compare them with normalised texts.
    static const QList<StatusInfo> statuses{
        {QStringLiteral("draft"), QStringLiteral("Skica"), QStringLiteral("Skice: "), StatusTone::primary},
        {QStringLiteral("submitted"), QStringLiteral("Poslano"), QStringLiteral("Poslano: "), StatusTone::secondary},
        {QStringLiteral("received"), QStringLiteral("Zaprimljeno"), QStringLiteral("Zaprimljeno: "), StatusTone::received},
        {QStringLiteral("in_progress"), QStringLiteral("U tijeku"), QStringLiteral("U tijeku: "), StatusTone::tertiary},
        {QStringLiteral("accepted"), QStringLiteral("Prihvaćena"), QStringLiteral("Prihvaćene: "), StatusTone::accepted},
        {QStringLiteral("rejected"), QStringLiteral("Odbijena"), QStringLiteral("Odbijene: "), StatusTone::rejected},
    };
    return statuses;
}

std::optional<StatusInfo> statusInfo(const QString &status)
{
    const QString key = normalizeStatus(status);
    for (const StatusInfo &s : knownStatuses())
        if (s.key == key)
            return s;
    return std::nullopt;
}

QString statusLabel(const QString &status)
{
    const auto s = statusInfo(status);
    return s ? s->label : QStringLiteral("Skica narudžbe");
}

// An unknown status gets the same tone as a draft.
StatusTone statusTone(const QString &status)
{
    const auto s = statusInfo(status);
    return s ? s->tone : StatusTone::primary;
}

// An item with an unknown status is counted nowhere, so the counts can add up to less than the
// number of items.
QList<std::pair<StatusInfo, int>> statusCounts(const QList<OrderAdminListItem> &items)
{
    QList<std::pair<StatusInfo, int>> out;
    for (const StatusInfo &s : knownStatuses()) {
        int n = 0;
        for (const OrderAdminListItem &i : items)
            n += normalizeStatus(i.status) == s.key;
        if (n > 0)
            out.append({s, n});
    }
    return out;
}

qint64 SupplierGroup::totalQty() const
{
    qint64 n = 0;
    for (const OrderAdminLine &l : lines)
        n += l.qty;
    return n;
}

double SupplierGroup::totalValue() const
{
    double v = 0;
    for (const OrderAdminLine &l : lines)
        v += l.lineValue.value_or(0);
    return v;
}

// Lines are grouped by trimmed name alone, not by supplier id: " Alfa" and "Alfa" meet in one
// group, while "alfa" starts another. Lines without a name share the fallback group.
QList<SupplierGroup> groupBySupplier(const QList<OrderAdminLine> &lines)
{
    QList<SupplierGroup> groups;
    for (const OrderAdminLine &l : lines) {
        const QString name = l.supplierName && !tesmor::isBlank(*l.supplierName) ? tesmor::trim(*l.supplierName)
                                                                                  : QStringLiteral("Nepoznati dobavljač");
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SupplierGroup &g) { return g.name == name; });
        if (it == groups.end()) {
            groups.append(SupplierGroup{name, std::nullopt, {}});
            // Appending may move the list's storage, so the iterator is taken anew before it is
            // used.
            it = groups.end() - 1;
        }
        it->lines << l;
        // The first id above 0 stays; later lines of the group do not replace it.
        if (!it->supplierId && l.supplierId && *l.supplierId > 0)
            it->supplierId = l.supplierId;
    }
    return groups;
}

std::optional<QDateTime> tryParseDateTime(const QString &text)
{
    const QString t = tesmor::trim(text);
    if (t.isEmpty())
        return std::nullopt;
    auto iso = [](const QString &s) -> std::optional<QDateTime> {
        // Checks the shape before Qt parses, so looser texts are refused. The shape says nothing
        // of the calendar: "2024-02-30" matches but is no valid date, and the validity checks
        // below turn it away.
        static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$)"));
        if (!shape.match(s).hasMatch())
            return std::nullopt;
        QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!d.isValid())
            d = QDateTime::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        return d.toLocalTime();
    };
    // Only the first blank becomes a "T": "2024-05-03 14:07" is tried as "2024-05-03T14:07".
    if (t.contains(u' ') && !t.contains(u'T')) {
        QString replaced = t;
        replaced[t.indexOf(u' ')] = u'T';
        if (auto d = iso(replaced))
            return d;
    }
    if (auto d = iso(t))
        return d;
    for (const QString &pattern : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                   QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(t, pattern);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

QString fmtHrDateSmart(const std::optional<QString> &text, const QString &empty)
{
    const QString t = tesmor::trim(text.value_or(QString()));
    if (t.isEmpty())
        return empty;
    const auto d = tryParseDateTime(t);
    if (!d)
        return t;
    // Decided by the text, not the parsed value, so "2024-05-03 00:00" keeps its time and gives
    // "03.05.2024. 00:00", while "2024-05-03" gives "03.05.2024.".
    const bool withTime = t.contains(u':') || t.contains(u'T');
    return d->toString(withTime ? QStringLiteral("dd.MM.yyyy. HH:mm") : QStringLiteral("dd.MM.yyyy."));
}

QString auditValue(const std::optional<QString> &date, const std::optional<QString> &name,
                   const std::optional<QString> &username)
{
    // A name that is not blank wins over the username. The date is asked for with an empty
    // fallback, as the default "-" would count as a date and be joined to the name.
    const QString who = name && !tesmor::isBlank(*name) ? tesmor::trim(*name) : tesmor::trim(username.value_or(QString()));
    const QString when = fmtHrDateSmart(date, QString());
    if (!who.isEmpty() && !when.isEmpty())
        return who + QStringLiteral(" • ") + when;
    return who.isEmpty() ? when : who;
}

} // namespace order_admin

/*
 * Converts label items between JSON and LabelItem and gives imported rows their ids. Both decoders
 * end in _decodeImportedItemsList, which normalises each object and then asks _importItemId for
 * its id.
 */
#include "naljepnice/utils/label_items.h"

#include "core/offers/artikl_prijedlog.h"
#include "utils/text_utils.h"

namespace tj = tesmor::json;

namespace naljepnice {

double _toDouble(const Json &value) { return tj::decimalNumber(value, 0.0, true); }

LabelItem _normalizeItem(const Json &map)
{
    const ArtiklPrijedlog::ZaNaljepnicu l = ArtiklPrijedlog::ZaNaljepnicu::fromJson(map);
    return LabelItem{l.sku, l.naziv, l.jmj, l.mpc, {}};
}

Json itemToJson(const LabelItem &item)
{
    Json j = Json::object();
    j["sku"] = tj::s(item.sku);
    j["naziv"] = tj::s(item.naziv);
    j["jmj"] = tj::s(item.jmj);
    j["mpc"] = item.mpc;
    if (!item.importId.isEmpty())
        j["__import_id"] = tj::s(item.importId);
    return j;
}

QList<LabelItem> _decodeImportedItemsList(const Json &values)
{
    QList<LabelItem> rows;
    if (!values.is_array())
        return rows;
    for (const Json &v : values) {
        if (!v.is_object())
            continue;
        LabelItem row = _normalizeItem(v);
        // The stored id must be on the row before _importItemId runs, as that is where it looks
        // for one to keep. The position counts kept rows, not input entries: for object, number,
        // object the positions are 0 and 1.
        row.importId = tj::text(tj::at(v, "__import_id"));
        row.importId = _importItemId(row, int(rows.size()));
        rows.push_back(std::move(row));
    }
    return rows;
}

QList<LabelItem> _decodeImportedItemsFromPrefs(const QStringList &entries)
{
    Json values = Json::array();
    for (const QString &e : entries) {
        std::optional<Json> parsed = tj::parse(e);
        if (parsed)
            values.push_back(std::move(*parsed));
    }
    return _decodeImportedItemsList(values);
}

quint32 importIdHash(const QString &text)
{
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    // Masking can leave 0, which is replaced by 1.
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1u : h;
}

QString _importItemId(const LabelItem &row, int position)
{
    const QString stored = tesmor::trim(row.importId);
    if (!stored.isEmpty())
        return stored;
    // The position is part of the key, so two rows of equal content get different ids; a made id
    // therefore changes if the row moves before the id is stored.
    const QString key = QStringList{tesmor::trim(row.sku), tesmor::trim(row.naziv), tesmor::trim(row.jmj),
                                    QString::number(row.mpc, 'f', 4), QString::number(position)}
                            .join(u'|');
    return QStringLiteral("imp_%1_%2").arg(importIdHash(key)).arg(position);
}

} // namespace naljepnice

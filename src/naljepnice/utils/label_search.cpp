#include "naljepnice/utils/label_search.h"

#include "naljepnice/utils/label_items.h"

#include <QSet>

namespace naljepnice {

QList<LabelItem> mergeSearchRows(const QList<Json> &byCode, const QList<Json> &byName)
{
    QList<LabelItem> out;
    QSet<QString> seen;
    for (const QList<Json> *rows : {&byCode, &byName}) {
        for (const Json &row : *rows) {
            LabelItem item = _normalizeItem(row);
            const QString key = !item.sku.isEmpty() ? QStringLiteral("sku:") + item.sku.toLower()
                                                    : QStringLiteral("naziv:") + item.naziv;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out.push_back(std::move(item));
        }
    }
    return out;
}

} // namespace naljepnice

/*
 * Joins two search results into one list of label items, code matches first, keeping the first row
 * of each article.
 */
#include "naljepnice/utils/label_search.h"

#include <QSet>

namespace naljepnice {

QList<LabelItem> mergeSearchRows(const QList<ArtiklPrijedlog> &byCode, const QList<ArtiklPrijedlog> &byName)
{
    QList<LabelItem> out;
    QSet<QString> seen;
    for (const QList<ArtiklPrijedlog> *rows : {&byCode, &byName}) {
        for (const ArtiklPrijedlog &row : *rows) {
            const ArtiklPrijedlog::ZaNaljepnicu &l = row.naljepnica;
            LabelItem item{l.sku, l.naziv, l.jmj, l.mpc, {}};
            // Codes match regardless of case, names exactly: "AB1" and "ab1" are one item. The
            // prefixes keep a code from matching an equal name.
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

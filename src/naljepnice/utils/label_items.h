#pragma once
// The label item's rules: reading a price, normalising an article from a
// search answer, a stored row or an imported line, the items' JSON form and
// the import id.
#include "naljepnice/models/label_item.h"
#include "utils/json_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace naljepnice {

// A number as it is; a text with every "," read as "." (so "12,5" is 12.5
// and "1.234,50" reads as nothing); 0 for anything that does not read.
double _toDouble(const Json &value);

// An item from any map: "sku" from "sku", "sifra" or "SIFRA_ROBE", "naziv"
// from "naziv" or "NAZIV_ROBE_USLUGE", "jmj" from "jmj" or "JMJ" (each the
// first key present, an empty text included, trimmed), "mpc" from "mpc",
// "last_mpc", "CIJENA_S_PDV_OM", "CIJENA" or "cijena" through _toDouble.
LabelItem _normalizeItem(const Json &map);

// {"sku", "naziv", "jmj", "mpc", "__import_id"} (the id only when the item has one).
Json itemToJson(const LabelItem &item);

// The rows of a stored list: each object normalised and given its stored
// id, or one made from its content and position; other values are skipped.
QList<LabelItem> _decodeImportedItemsList(const Json &values);
// Each stored text parsed on its own (a text that is no JSON is skipped),
// then read as _decodeImportedItemsList reads its values.
QList<LabelItem> _decodeImportedItemsFromPrefs(const QStringList &entries);

// The id of a row: its own "__import_id" trimmed when it is not blank, else
// "imp_" + the hash of "sku|naziv|jmj|mpc with four decimals|position" + "_"
// + position.
QString _importItemId(const LabelItem &row, int position);
// The 30-bit hash of the import id (one-at-a-time over the UTF-16 units,
// never 0).
quint32 importIdHash(const QString &text);

} // namespace naljepnice

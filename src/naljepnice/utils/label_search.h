#pragma once
#include "naljepnice/models/label_item.h"
#include "utils/json_utils.h"

#include <QList>

namespace naljepnice {

// The suggestions of one query: the code search's rows first, then the name
// search's, each normalised; an article is kept once, by its code (letter
// case ignored) or, without a code, by its exact name.
QList<LabelItem> mergeSearchRows(const QList<Json> &byCode, const QList<Json> &byName);

} // namespace naljepnice

#pragma once
#include "naljepnice/models/label_item.h"
#include "core/offers/artikl_prijedlog.h"

#include <QList>

namespace naljepnice {

// The suggestions of one query: the code search's rows first, then the name
// search's, each as the label maker reads it; an article is kept once, by its code (letter
// case ignored) or, without a code, by its exact name.
QList<LabelItem> mergeSearchRows(const QList<ArtiklPrijedlog> &byCode, const QList<ArtiklPrijedlog> &byName);

} // namespace naljepnice

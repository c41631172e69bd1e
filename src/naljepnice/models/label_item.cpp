/*
 * Picks an article's text by column key; keys match exactly, so "SKU" gives an empty text.
 */
#include "naljepnice/models/label_item.h"

#include "utils/json_utils.h"

QString LabelItem::columnText(QStringView key) const
{
    if (key == u"sku")
        return sku;
    if (key == u"naziv")
        return naziv;
    if (key == u"jmj")
        return jmj;
    if (key == u"mpc")
        return tesmor::json::literalText(Json(mpc)); // 12 gives "12.0"
    return {};
}

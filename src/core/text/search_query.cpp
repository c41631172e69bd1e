/*
 * Folds the typed text once, at construction, and every searched text on each call, then looks for
 * one inside the other as a plain byte substring.
 */
#include "core/text/search_query.h"

#include "core/text/search_fold.h"
#include "utils/text_utils.h"

namespace tesmor {

SearchQuery::SearchQuery(const QString &typed) : m_folded(text::searchFolded(tesmor::trim(typed).toStdString())) {}

bool SearchQuery::foundIn(const QString &text) const
{
    return isEmpty() || text::searchFolded(text.toStdString()).find(m_folded) != std::string::npos;
}

bool SearchQuery::foundIn(std::initializer_list<QString> texts) const
{
    // Needed for an empty list, where the loop would find nothing.
    if (isEmpty())
        return true;
    for (const QString &t : texts)
        if (foundIn(t))
            return true;
    return false;
}

} // namespace tesmor

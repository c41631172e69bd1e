/*
 * Keeps a list for the order and a set for quick lookup; every change updates both, so each id
 * stands in the list once and removeOne is enough.
 */
#include "naljepnice/models/import_id_set.h"

ImportIdSet::ImportIdSet(const QStringList &ids)
{
    for (const QString &id : ids)
        insert(id);
}

bool ImportIdSet::insert(const QString &id)
{
    if (m_set.contains(id))
        return false;
    m_set.insert(id);
    m_order.push_back(id);
    return true;
}

bool ImportIdSet::remove(const QString &id)
{
    if (!m_set.remove(id))
        return false;
    m_order.removeOne(id);
    return true;
}

void ImportIdSet::clear()
{
    m_set.clear();
    m_order.clear();
}

#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The import ids of the rows chosen for printing: a set that keeps the order
// in which ids were added (it is stored in that order).
class ImportIdSet
{
public:
    ImportIdSet() = default;
    explicit ImportIdSet(const QStringList &ids);

    bool contains(const QString &id) const { return m_set.contains(id); }
    // False when the id was there already.
    bool insert(const QString &id);
    bool remove(const QString &id);
    void clear();
    bool isEmpty() const { return m_order.isEmpty(); }
    qsizetype size() const { return m_order.size(); }
    const QStringList &toList() const { return m_order; }

    bool operator==(const ImportIdSet &o) const { return m_order == o.m_order; }

private:
    QStringList m_order;
    QSet<QString> m_set;
};

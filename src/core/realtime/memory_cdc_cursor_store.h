#pragma once
#include "core/realtime/cdc_cursor_store.h"

#include <QHash>

// Cursor store that lives only as long as the object: a new store starts empty.
class MemoryCdcCursorStore : public CdcCursorStore
{
public:
    QCoro::Task<std::optional<qint64>> getLastId(QString topic) override
    {
        const auto it = m_ids.constFind(topic);
        co_return it == m_ids.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    }
    QCoro::Task<void> setLastId(QString topic, qint64 id) override
    {
        m_ids.insert(topic, id);
        co_return;
    }

private:
    QHash<QString, qint64> m_ids;
};

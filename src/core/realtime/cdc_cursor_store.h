#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Remembers, per topic, the id of the last change seen.
class CdcCursorStore
{
public:
    virtual ~CdcCursorStore() = default;
    virtual QCoro::Task<std::optional<qint64>> getLastId(QString topic) = 0;
    virtual QCoro::Task<void> setLastId(QString topic, qint64 id) = 0;
};

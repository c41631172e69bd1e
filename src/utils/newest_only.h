#pragma once
#include "utils/text_utils.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace tesmor {

// One suggestion search of one field (a type-ahead list): a blank query asks
// nothing and forgets the list; an answer is kept in `kept` (and given) only
// while its query is still the field's newest, so a slower, older answer never
// replaces newer hits. `owner` guards `generation` and `kept`, which it owns:
// nothing is touched once it is gone. `search` gets the trimmed query.
template <typename T, typename Search>
QCoro::Task<std::optional<QList<T>>> newestOnly(QPointer<QObject> owner, QString text, quint64 &generation,
                                                QList<T> &kept, Search search)
{
    const quint64 gen = ++generation;
    const QString q = tesmor::trim(text);
    if (q.isEmpty()) {
        kept.clear();
        co_return QList<T>();
    }
    QList<T> found = co_await search(q);
    if (!owner || gen != generation)
        co_return std::nullopt;
    kept = found;
    co_return found;
}

} // namespace tesmor

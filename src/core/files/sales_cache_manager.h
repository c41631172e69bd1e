#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Analysis results kept on disk, one JSON file per key, so a screen can show
// its last results at once. It stores any object and knows nothing of sales:
// each screen picks its own key namespace and judges validity itself.
// Files live in "tesmor_sales_cache_v1" of the application data folder; all
// file work runs off the UI thread.
class SalesCacheManager
{
public:
    // `folder` replaces the default cache folder (tests).
    explicit SalesCacheManager(QString folder = QString());

    // Replaces the key's file (atomically) and completes once it is on disk.
    QCoro::Task<void> save(QString key, Json entry);
    // Nothing when absent, unreadable or not a JSON object; never throws.
    QCoro::Task<std::optional<Json>> load(QString key);
    // Deletes the whole folder (every screen's entries).
    QCoro::Task<void> clearAll();
    // Deletes the files of the namespace `prefix` (made safe, not cut at "|").
    QCoro::Task<void> clearByPrefix(QString prefix);

    const QString &folder() const { return m_folder; }

    // A list of records as an entry keeps it: each one's toJson, in order.
    template <typename List> static Json listJson(const List &items)
    {
        Json out = Json::array();
        for (const auto &i : items)
            out.push_back(i.toJson());
        return out;
    }

    static QString defaultFolder();
    static QString _namespaceFromKey(const QString &key);
    static QString _safeNs(const QString &ns);
    static QString _hash(const QString &key);
    QString _fileForKey(const QString &key) const;

private:
    QString m_folder;
};

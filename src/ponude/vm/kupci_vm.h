#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "ponude/models/kupac.h"
#include "ponude/utils/catalogue_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class OneShotTimer;
class PonudaApi;

// The customer list: loaded from the server for the search text (320 ms
// after the last change of the field), sorted here when it arrives.
class KupciVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 320;

    explicit KupciVM(PonudaApi &api, QObject *parent = nullptr);
    ~KupciVM() override;
    void dispose() override;
    void setTimer(std::unique_ptr<OneShotTimer> t);

    // Loads and sorts; only the newest of overlapping loads is applied.
    QCoro::Task<void> fetch();
    // Every change of the field's value, a move of the cursor too.
    void onSearchChanged(const QString &text);
    void setSearch(const QString &text) { m_search = text; }
    void setSortKey(ponude::catalogue::KupciSortBy key);
    void toggleDirection();

    bool loading() const { return m_loading; }
    const QList<Kupac> &kupci() const { return m_kupci; }
    const QString &search() const { return m_search; }
    ponude::catalogue::KupciSortBy sortKey() const { return m_sortKey; }
    bool descending() const { return m_descending; }
    bool debouncePending() const;

signals:
    // A load failed; the list and the loading state stay as they were.
    void loadFailed(const QString &text);

private:
    PonudaApi &m_api;
    std::unique_ptr<OneShotTimer> m_timer;
    QString m_search;
    QList<Kupac> m_kupci;
    bool m_loading = true;
    ponude::catalogue::KupciSortBy m_sortKey = ponude::catalogue::KupciSortBy::naziv;
    bool m_descending = false;
    quint64 m_generation = 0;
};

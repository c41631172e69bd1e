#pragma once
#include "core/api/state/safe_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class OneShotTimer;

// A list loaded from the server for a search text: every change of the
// search field (a move of the cursor too) restarts a delay (320 ms unless the
// view model gives its own) after which `fetch` runs; closing stops a pending delay. Loads that overlap carry a
// generation number so that only the newest applies.
class DebouncedListVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 320;

    explicit DebouncedListVM(QObject *parent = nullptr, int debounceMs = kDebounceMs);
    ~DebouncedListVM() override;
    void dispose() override;
    void setTimer(std::unique_ptr<OneShotTimer> t);

    virtual QCoro::Task<void> fetch() = 0;
    void onSearchChanged(const QString &text);
    void setSearch(const QString &text) { m_search = text; }
    const QString &search() const { return m_search; }
    bool loading() const { return m_loading; }
    bool debouncePending() const;

signals:
    // A load failed; the list and the loading state stay as they were.
    void loadFailed(const QString &text);

protected:
    // Starts a load: loading on (one notification). The check it gives tells,
    // after each wait, whether this load is still the newest and the model
    // still there to take its answer.
    std::function<bool()> beginLoad();
    // The newest load took its answer: loading off (one notification).
    void endLoad();

    QString m_search;
    bool m_loading = true;
    quint64 m_generation = 0;

private:
    std::unique_ptr<OneShotTimer> m_timer;
    int m_debounceMs;
};

#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OneShotTimer;

// A list loaded from the server for a search text: every change of the
// search field (a move of the cursor too) restarts a delay (320 ms unless the
// view model gives its own) after which `fetch` runs; a move of the cursor
// with the text as last searched and no delay running starts none; closing stops a pending
// delay. Of loads that overlap only the newest applies. The list shows loading
// until its first load ends; a failed load keeps the list it had and says why
// (loadError, until the next load starts, which the screen shows in the
// list's place: listShows; and loadFailed).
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
    bool loading() const { return m_ops.busy() || !m_answered; }
    bool debouncePending() const;
    // Why the newest load failed, until the next one starts.
    const std::optional<QString> &loadError() const { return m_ops.error(); }

signals:
    // A load failed; the list and the loading state stay as they were.
    void loadFailed(const QString &text);

protected:
    // One load of the list: `body` applies its answer only while its check
    // says it is still the newest load and the model still there.
    // `prefix` goes before a failure's text.
    QCoro::Task<void> runListLoad(std::function<QCoro::Task<void>(VmOperations::Current)> body,
                                  QString prefix = QString());
    // A change of one entry (a save, a delete): the failure's text ("Greška: "
    // and why), nothing once the server took it. The list shows no busy state.
    QCoro::Task<std::optional<QString>> runChange(std::function<QCoro::Task<void>()> send);

    QString m_search;

private:
    std::unique_ptr<OneShotTimer> m_timer;
    VmOperations m_ops{*this};
    VmOperations m_changes{*this};
    bool m_answered = false; // a load has ended
    int m_debounceMs;
};

#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SafeChangeNotifier;

// What the user-visible operations of one view model share: busy while any of
// them runs (a count, so that one ending does not clear the busy state of
// another still running), the error text of the last failure with its
// operation's prefix, and the generation of the newest load of each kind, so
// that an answer a newer load has superseded is dropped. A kind of load is
// busy while its newest load, if a busy one, runs: a superseded load still
// waiting for its answer keeps nothing disabled. Nothing is applied and
// nobody is notified once the owning view model is gone or disposed.
//
// A view model holds one as a member, built over itself, and reads busy() and
// error() through its own getters.
class VmOperations
{
public:
    // True while the load it was handed to is the newest of its kind and the
    // view model still lives; steps call it after each await.
    using Current = std::function<bool()>;

    struct Hooks
    {
        std::function<void()> onFailure; // after the error text is set
        std::function<void()> atEnd;     // before busy ends, failed or not
    };

    explicit VmOperations(SafeChangeNotifier &owner);

    bool busy() const { return m_busy > 0 || !m_busyLoads.isEmpty(); }
    const std::optional<QString> &error() const { return m_error; }
    // For failures found outside an operation ("nothing to send"); the caller notifies.
    void setError(std::optional<QString> text) { m_error = std::move(text); }
    // Takes the error away while it still reads `text` (set outside an
    // operation, not yet replaced); true when it did (the caller notifies).
    bool dropError(const QString &text)
    {
        if (m_error != text)
            return false;
        m_error.reset();
        return true;
    }

    // One operation: the error cleared, busy, notify; then `body`. A failure
    // becomes `errorPrefix` and the exception's text. At the end, unless the
    // owner is gone or disposed: `atEnd`, busy ends, notify. `body` checks its
    // own QPointer after each await and may return early.
    QCoro::Task<void> run(QString errorPrefix, std::function<QCoro::Task<void>()> body, Hooks hooks = {});

    // An operation that is a load of `kind`: `body` gets its Current check and
    // applies only while it is true; the failure of a superseded load is
    // dropped. The kind is busy until this load ends or is superseded.
    QCoro::Task<void> runLoad(int kind, QString errorPrefix, std::function<QCoro::Task<void>(Current)> body,
                              Hooks hooks = {});
    // The same for a load whose Current was taken with startLoad(kind) before
    // it became an operation (a cache read that shows no busy state went
    // first). A load already superseded shows no busy state.
    QCoro::Task<void> runLoad(int kind, Current current, QString errorPrefix,
                              std::function<QCoro::Task<void>(Current)> body, Hooks hooks = {});

    // A load that shows no busy state (a page or a sort of a list already on
    // screen): otherwise as runLoad, the error cleared at its start and the
    // newest load's failure shown.
    QCoro::Task<void> runQuietLoad(int kind, QString errorPrefix, std::function<QCoro::Task<void>(Current)> body,
                                   Hooks hooks = {});
    QCoro::Task<void> runQuietLoad(Current current, QString errorPrefix,
                                   std::function<QCoro::Task<void>(Current)> body, Hooks hooks = {});

    // An operation whose failure the caller shows itself (a snack, a line in
    // its dialog): busy as for run unless `busy` is hidden (a change the
    // screen already shows, such as a ticked box), the error text left alone;
    // answers the failure's text with `errorPrefix`, nothing after a success.
    // The caller checks its own QPointer after awaiting it.
    enum class Busy { shown, hidden };
    QCoro::Task<std::optional<QString>> attempt(QString errorPrefix, std::function<QCoro::Task<void>()> body,
                                                Hooks hooks = {}, Busy busy = Busy::shown);

    // A load of `kind` starts without being an operation of its own (it shows
    // no busy state): every earlier load of that kind stops being current and
    // no longer keeps the kind busy (the caller notifies).
    Current startLoad(int kind = 0);

private:
    // Whose busy state an operation holds: none, its own count, or its kind's
    // (held by the newest busy load of the kind).
    struct Claim
    {
        enum class Of { nothing, operation, load } of = Of::operation;
        int kind = 0;
        quint64 generation = 0;
    };

    static bool ownerLives(const QPointer<SafeChangeNotifier> &owner);
    static std::function<QCoro::Task<void>()> asLoad(Current current,
                                                     std::function<QCoro::Task<void>(Current)> body);
    void raise(const Claim &claim);
    void lower(const Claim &claim);
    // `failure` set: the failure goes there instead of into the error text.
    QCoro::Task<void> perform(Claim claim, QString errorPrefix, std::function<QCoro::Task<void>()> body, Hooks hooks,
                              std::shared_ptr<std::optional<QString>> failure = {});

    SafeChangeNotifier &m_owner;
    int m_busy = 0;
    QHash<int, quint64> m_busyLoads; // kind -> the generation holding its busy state
    std::optional<QString> m_error;
    QHash<int, quint64> m_newest;
};

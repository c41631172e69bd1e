#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class SafeChangeNotifier;

// What the user-visible operations of one view model share: busy while any of
// them runs (a count, so that one ending does not clear the busy state of
// another still running), the error text of the last failure with its
// operation's prefix, and the generation of the newest load of each kind, so
// that an answer a newer load has superseded is dropped. Nothing is applied
// and nobody is notified once the owning view model is gone or disposed.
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

    bool busy() const { return m_busy > 0; }
    const std::optional<QString> &error() const { return m_error; }
    // For failures found outside an operation ("nothing to send"); the caller notifies.
    void setError(std::optional<QString> text) { m_error = std::move(text); }

    // One operation: the error cleared, busy, notify; then `body`. A failure
    // becomes `errorPrefix` and the exception's text. At the end, unless the
    // owner is gone or disposed: `atEnd`, busy ends, notify. `body` checks its
    // own QPointer after each await and may return early.
    QCoro::Task<void> run(QString errorPrefix, std::function<QCoro::Task<void>()> body, Hooks hooks = {});

    // An operation that is a load of `kind`: `body` gets its Current check and
    // applies only while it is true; the failure of a superseded load is
    // dropped. Busy still ends when the superseded load ends.
    QCoro::Task<void> runLoad(int kind, QString errorPrefix, std::function<QCoro::Task<void>(Current)> body,
                              Hooks hooks = {});

    // A load of `kind` starts without being an operation of its own (it shows
    // no busy state): every earlier load of that kind stops being current.
    Current startLoad(int kind = 0);

private:
    static bool ownerLives(const QPointer<SafeChangeNotifier> &owner);

    SafeChangeNotifier &m_owner;
    int m_busy = 0;
    std::optional<QString> m_error;
    QHash<int, quint64> m_newest;
};

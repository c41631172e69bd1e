/*
 * Runs coroutines for a view model and keeps its busy state, error text and load generations in
 * step with them. The ways to run one differ in the claim they hold and in where a failure goes;
 * all end in perform(), which raises the claim, awaits the body and lowers the claim again. Loads
 * also take a generation from startLoad() and pass through asLoad(), which silences superseded
 * failures. The owner may be destroyed during an await, so a QPointer is checked before members
 * are touched again.
 */
#include "core/api/state/vm_operations.h"

#include "core/api/api_exception.h"
#include "core/api/state/safe_change_notifier.h"

VmOperations::VmOperations(SafeChangeNotifier &owner) : m_owner(owner) {}

bool VmOperations::ownerLives(const QPointer<SafeChangeNotifier> &owner)
{
    // The helper is a member of its owner: once the owner is gone, so is `this`.
    return owner && !owner->isDisposed();
}

void VmOperations::raise(const Claim &claim)
{
    switch (claim.of) {
    case Claim::Of::nothing: break;
    case Claim::Of::operation: ++m_busy; break;
    case Claim::Of::load: m_busyLoads.insert(claim.kind, claim.generation); break;
    }
}

// With busy loads 1 and 2 of one kind running, the end of load 1 finds generation 2 in the map and
// leaves it there. If a quiet load superseded load 1, the entry is gone and value() gives 0, which
// matches no load, since generations start at 1.
void VmOperations::lower(const Claim &claim)
{
    switch (claim.of) {
    case Claim::Of::nothing: break;
    case Claim::Of::operation: --m_busy; break;
    case Claim::Of::load:
        // A newer busy load of the kind holds it now: that one ends it.
        if (m_busyLoads.value(claim.kind) == claim.generation)
            m_busyLoads.remove(claim.kind);
        break;
    }
}

QCoro::Task<void> VmOperations::run(QString errorPrefix, std::function<QCoro::Task<void>()> body, Hooks hooks)
{
    QCoro::Task<void> op = perform(Claim{}, std::move(errorPrefix), std::move(body), std::move(hooks));
    co_await op;
}

QCoro::Task<void> VmOperations::perform(Claim claim, QString errorPrefix, std::function<QCoro::Task<void>()> body,
                                        Hooks hooks, std::shared_ptr<std::optional<QString>> failure)
{
    // Taken before the await, because afterwards `this` and m_owner cannot be read to find out
    // whether they still exist.
    QPointer<SafeChangeNotifier> owner(&m_owner);
    if (!failure)
        m_error.reset();
    raise(claim);
    m_owner.safeNotify();
    try {
        QCoro::Task<void> running = body();
        co_await running;
    } catch (const std::exception &e) {
        const QString text = errorPrefix + exceptionText(e);
        // The shared cell outlives the owner, so the text reaches the caller of attempt() even
        // when the view model is gone.
        if (failure)
            *failure = text;
        if (ownerLives(owner)) {
            if (!failure)
                m_error = text;
            if (hooks.onFailure)
                hooks.onFailure();
        }
    }
    if (!ownerLives(owner))
        co_return;
    // A superseded load gets here as well, its exception swallowed by asLoad(), so `atEnd` runs
    // for it too while the owner lives.
    if (hooks.atEnd)
        hooks.atEnd();
    lower(claim);
    m_owner.safeNotify();
}

QCoro::Task<std::optional<QString>> VmOperations::attempt(QString errorPrefix, std::function<QCoro::Task<void>()> body,
                                                          Hooks hooks, Busy busy)
{
    // Shared, since the owner (and so `this`) may be gone when the body ends.
    auto failure = std::make_shared<std::optional<QString>>();
    const Claim claim{.of = busy == Busy::shown ? Claim::Of::operation : Claim::Of::nothing};
    QCoro::Task<void> op = perform(claim, std::move(errorPrefix), std::move(body), std::move(hooks), failure);
    co_await op;
    co_return *failure;
}

std::function<QCoro::Task<void>()> VmOperations::asLoad(Current current,
                                                        std::function<QCoro::Task<void>(Current)> body)
{
    // The coroutine reads `body` and `current` from this closure, so the closure must outlive it;
    // perform() holds it in its own frame until the await is over.
    return [body = std::move(body), current = std::move(current)]() -> QCoro::Task<void> {
        try {
            QCoro::Task<void> steps = body(current);
            co_await steps;
        } catch (...) {
            if (current())
                throw; // the failure of a superseded load is nobody's concern
        }
    };
}

QCoro::Task<void> VmOperations::runLoad(int kind, QString errorPrefix,
                                        std::function<QCoro::Task<void>(Current)> body, Hooks hooks)
{
    QCoro::Task<void> op =
        runLoad(kind, startLoad(kind), std::move(errorPrefix), std::move(body), std::move(hooks));
    co_await op;
}

QCoro::Task<void> VmOperations::runLoad(int kind, Current current, QString errorPrefix,
                                        std::function<QCoro::Task<void>(Current)> body, Hooks hooks)
{
    // Still current, the load is the newest of its kind: its generation is the kind's newest.
    const Claim claim = current() ? Claim{.of = Claim::Of::load, .kind = kind, .generation = m_newest.value(kind)}
                                  : Claim{.of = Claim::Of::nothing};
    QCoro::Task<void> op =
        perform(claim, std::move(errorPrefix), asLoad(std::move(current), std::move(body)), std::move(hooks));
    co_await op;
}

QCoro::Task<void> VmOperations::runQuietLoad(int kind, QString errorPrefix,
                                             std::function<QCoro::Task<void>(Current)> body, Hooks hooks)
{
    QCoro::Task<void> op = runQuietLoad(startLoad(kind), std::move(errorPrefix), std::move(body), std::move(hooks));
    co_await op;
}

QCoro::Task<void> VmOperations::runQuietLoad(Current current, QString errorPrefix,
                                             std::function<QCoro::Task<void>(Current)> body, Hooks hooks)
{
    QCoro::Task<void> op = perform(Claim{.of = Claim::Of::nothing}, std::move(errorPrefix),
                                   asLoad(std::move(current), std::move(body)), std::move(hooks));
    co_await op;
}

VmOperations::Current VmOperations::startLoad(int kind)
{
    // Drops the busy entry of the load being superseded, so a quiet successor leaves the kind idle
    // at once; a busy one puts in its own entry when perform() raises its claim.
    m_busyLoads.remove(kind);
    const quint64 generation = ++m_newest[kind];
    QPointer<SafeChangeNotifier> owner(&m_owner);
    // The owner is tested first: once it is destroyed, m_newest is gone with it and must not be
    // read.
    return [this, owner, kind, generation] { return ownerLives(owner) && m_newest.value(kind) == generation; };
}

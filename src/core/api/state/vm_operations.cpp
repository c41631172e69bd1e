#include "core/api/state/vm_operations.h"

#include "core/api/api_exception.h"
#include "core/api/state/safe_change_notifier.h"

VmOperations::VmOperations(SafeChangeNotifier &owner) : m_owner(owner) {}

bool VmOperations::ownerLives(const QPointer<SafeChangeNotifier> &owner)
{
    // The helper is a member of its owner: once the owner is gone, so is `this`.
    return owner && !owner->isDisposed();
}

QCoro::Task<void> VmOperations::run(QString errorPrefix, std::function<QCoro::Task<void>()> body, Hooks hooks)
{
    QPointer<SafeChangeNotifier> owner(&m_owner);
    m_error.reset();
    ++m_busy;
    m_owner.safeNotify();
    try {
        QCoro::Task<void> running = body();
        co_await running;
    } catch (const std::exception &e) {
        if (ownerLives(owner)) {
            m_error = errorPrefix + exceptionText(e);
            if (hooks.onFailure)
                hooks.onFailure();
        }
    }
    if (!ownerLives(owner))
        co_return;
    if (hooks.atEnd)
        hooks.atEnd();
    --m_busy;
    m_owner.safeNotify();
}

QCoro::Task<void> VmOperations::runLoad(int kind, QString errorPrefix,
                                        std::function<QCoro::Task<void>(Current)> body, Hooks hooks)
{
    const Current current = startLoad(kind);
    auto load = [body = std::move(body), current]() -> QCoro::Task<void> {
        try {
            QCoro::Task<void> steps = body(current);
            co_await steps;
        } catch (...) {
            if (current())
                throw; // the failure of a superseded load is nobody's concern
        }
    };
    QCoro::Task<void> op = run(std::move(errorPrefix), load, std::move(hooks));
    co_await op;
}

VmOperations::Current VmOperations::startLoad(int kind)
{
    const quint64 generation = ++m_newest[kind];
    QPointer<SafeChangeNotifier> owner(&m_owner);
    return [this, owner, kind, generation] { return ownerLives(owner) && m_newest.value(kind) == generation; };
}

#include "utils/coro_timer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>

namespace tesmor {

void SleepFor::await_suspend(std::coroutine_handle<> waiter) const
{
    // No context object: the waiting frame cannot go while it is suspended,
    // and the single-shot timer deletes itself after it fired.
    QTimer::singleShot(m_duration, Qt::PreciseTimer, [waiter] { waiter.resume(); });
}

void NextTimeout::await_suspend(std::coroutine_handle<> waiter) const
{
    struct Links
    {
        QMetaObject::Connection timeout;
        QMetaObject::Connection destroyed;
    };
    auto links = std::make_shared<Links>();
    const auto resume = [links, waiter] {
        QObject::disconnect(links->timeout);
        QObject::disconnect(links->destroyed);
        // Posted, so the timer's signal has returned before the waiter runs on.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    links->timeout = QObject::connect(m_timer.data(), &QTimer::timeout, resume);
    links->destroyed = QObject::connect(m_timer.data(), &QObject::destroyed, resume);
}

} // namespace tesmor

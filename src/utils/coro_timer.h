#pragma once
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>

namespace tesmor {

// The one way a coroutine waits for time to pass or for a timer. QCoro's own
// timer awaiters (QCoro::sleepFor, qCoro(timer).waitForTimeout(), and
// qCoro(timer, &QTimer::timeout)) take the signal's private tag as an
// argument, which a queued signal hands over as a null reference: the
// sanitizer build fails on it. Their headers do not compile here (see
// src/qcorotimer.h and src/qcorosignal.h); these connect a lambda that takes
// no argument.

// `co_await tesmor::sleepFor(250ms);` resumes from the event loop once the
// time has passed, never earlier: a precise timer (Qt makes a timer of 2 s or
// more coarse, and a coarse one may fire 5 % early).
class SleepFor
{
public:
    explicit SleepFor(std::chrono::milliseconds duration) : m_duration(duration) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_duration;
};

inline SleepFor sleepFor(std::chrono::milliseconds duration)
{
    return SleepFor{duration};
}

// `co_await tesmor::nextTimeout(timer);` waits until the timer next times
// out, whoever starts it, or until it is destroyed. The waiter resumes from
// the event loop, never inside the timer's own signal, so it may destroy the
// timer. A timer already gone resumes at once.
class NextTimeout
{
public:
    explicit NextTimeout(QTimer &timer) : m_timer(&timer) {}
    bool await_ready() const noexcept { return m_timer.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}

private:
    QPointer<QTimer> m_timer;
};

inline NextTimeout nextTimeout(QTimer &timer)
{
    return NextTimeout{timer};
}

} // namespace tesmor

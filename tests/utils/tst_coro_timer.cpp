// Waiting for time and for timers in a coroutine: the one helper, and the
// library's way that binds a signal's private tag, which does not compile.
#include "utils/coro_timer.h"
#include "utils/coro_utils.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

class Relay : public QObject
{
    Q_OBJECT
signals:
    void said(int value);
};

template <typename O, typename S>
concept AwaitableWithQCoro = requires(O *object, S signal) { qCoro(object, signal); };

// A signal with Qt's private tag is refused at compile time (QCoro would hand
// the tag to a queued call as a null reference); every other signal is awaited.
static_assert(!AwaitableWithQCoro<QTimer, decltype(&QTimer::timeout)>);
static_assert(!AwaitableWithQCoro<QObject, decltype(&QObject::objectNameChanged)>);
static_assert(AwaitableWithQCoro<QObject, decltype(&QObject::destroyed)>);
static_assert(AwaitableWithQCoro<Relay, decltype(&Relay::said)>);

} // namespace

class TstCoroTimer : public QObject
{
    Q_OBJECT

private slots:
    // The waiter runs on after the timer's signal has returned, so it may
    // destroy the timer it waited for (a gate in the waiter's own frame).
    void nextTimeoutLetsTheWaiterDestroyTheTimer()
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QTimer *gate = timer.get();
        bool resumed = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await tesmor::nextTimeout(*gate);
            timer.reset();
            resumed = true;
        };
        tesmor::fireAndForget(waiter(), "timer waiter");
        QCoreApplication::processEvents();
        QVERIFY(!resumed); // nobody started the timer yet
        gate->start(0);
        QTRY_VERIFY(resumed);
        QVERIFY(!timer);
    }

    // A timer destroyed before it times out lets its waiter go; one already
    // gone is not waited for.
    void nextTimeoutEndsWithTheTimer()
    {
        auto timer = std::make_unique<QTimer>();
        bool resumed = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await tesmor::nextTimeout(*timer);
            resumed = true;
        };
        tesmor::fireAndForget(waiter(), "timer waiter");
        timer.reset();
        QTRY_VERIFY(resumed);

        auto gone = std::make_unique<QTimer>();
        tesmor::NextTimeout awaiter = tesmor::nextTimeout(*gone);
        gone.reset();
        QVERIFY(awaiter.await_ready());
    }

    // A pause resumes from the event loop, once each waiter's time is up,
    // the shorter first.
    void sleepForResumesInTurn()
    {
        QStringList order;
        auto sleeper = [&](int ms, QString name) -> QCoro::Task<void> {
            co_await tesmor::sleepFor(std::chrono::milliseconds(ms));
            order << name;
        };
        tesmor::fireAndForget(sleeper(40, QStringLiteral("long")), "sleeper");
        tesmor::fireAndForget(sleeper(0, QStringLiteral("short")), "sleeper");
        QVERIFY(order.isEmpty()); // never on the spot
        QTRY_COMPARE(order, (QStringList{QStringLiteral("short"), QStringLiteral("long")}));
    }
};

QTEST_GUILESS_MAIN(TstCoroTimer)
#include "tst_coro_timer.moc"

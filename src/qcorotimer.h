// Stands before QCoro's header of the same name (src/ is searched before the
// library's folders, also for its own <QCoro/QCoroTimer>, which includes
// "qcorotimer.h"): QCoro's timer awaiters take QTimer's private tag as an
// argument, which a queued timeout hands over as a null reference (undefined
// behaviour the sanitizer build stops on).
#error "Await time with tesmor::sleepFor and a timer with tesmor::nextTimeout (utils/coro_timer.h), not with QCoro's timer header"

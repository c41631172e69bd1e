// Stands before QCoro's header of the same name: it would bring in QCoro's
// timer awaiters (see src/qcorotimer.h) and its signal header past the guard
// of src/qcorosignal.h.
#error "Include the QCoro piece you use (<QCoro/QCoroTask>, <QCoro/QCoroSignal>, <QCoro/QCoroFuture>, ...); time and timers through utils/coro_timer.h"

/*
 * Turns edits of the search text into delayed list loads and remembers when the first load has
 * ended. An accepted edit restarts the one-shot timer, whose timeout starts the subclass's
 * fetch(). Loads run through m_ops and entry changes through m_changes, so saving or deleting a
 * row neither makes the list busy nor clears its load error.
 */
#include "core/api/state/debounced_list_vm.h"

#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"


DebouncedListVM::DebouncedListVM(QObject *parent, int debounceMs) : SafeChangeNotifier(parent), m_debounceMs(debounceMs)
{
    setTimer(std::make_unique<QtOneShotTimer>());
}

DebouncedListVM::~DebouncedListVM() = default;

void DebouncedListVM::dispose()
{
    if (m_timer)
        m_timer->stop();
    SafeChangeNotifier::dispose();
}

void DebouncedListVM::setTimer(std::unique_ptr<OneShotTimer> t)
{
    m_timer = std::move(t);
    m_timer->onTimeout([this] {
        if (!isDisposed())
            tesmor::fireAndForget(fetch(), "list: search");
    });
}

bool DebouncedListVM::debouncePending() const { return m_timer && m_timer->isActive(); }

void DebouncedListVM::onSearchChanged(const QString &text)
{
    // The cursor moved (Tab into the field selects its text) with nothing
    // typed since the last load: the list stays, and the keyboard's place in
    // it with it.
    if (text == m_search && !debouncePending())
        return;
    m_search = text;
    m_timer->stop();
    m_timer->start(m_debounceMs);
    safeNotify();
}

QCoro::Task<void> DebouncedListVM::runListLoad(std::function<QCoro::Task<void>(VmOperations::Current)> body,
                                               QString prefix)
{
    // Sets m_answered only when `body` returns normally and the load is still current; an
    // exception skips that line, which is why the failure hook below sets it too.
    auto load = [this, body = std::move(body)](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<void> steps = body(current);
        co_await steps;
        if (current())
            m_answered = true;
    };
    // The error text is stored before this hook runs, so the signal can carry it. Busy has not
    // ended yet: a directly connected slot still sees loading() true.
    VmOperations::Hooks hooks{.onFailure = [this] {
        m_answered = true;
        emit loadFailed(m_ops.error().value_or(QString()));
    }};
    QCoro::Task<void> op = m_ops.runLoad(0, prefix, load, hooks);
    co_await op;
}

QCoro::Task<std::optional<QString>> DebouncedListVM::runChange(std::function<QCoro::Task<void>()> send)
{
    QCoro::Task<std::optional<QString>> op =
        m_changes.attempt(QStringLiteral("Greška: "), std::move(send), {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    co_return failure;
}

#include "core/api/state/debounced_list_vm.h"

#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"

#include <QPointer>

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
    m_search = text;
    m_timer->stop();
    m_timer->start(m_debounceMs);
    safeNotify();
}

std::function<bool()> DebouncedListVM::beginLoad()
{
    QPointer<DebouncedListVM> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    safeNotify();
    return [self, generation] { return self && !self->isDisposed() && self->m_generation == generation; };
}

void DebouncedListVM::endLoad()
{
    m_loading = false;
    safeNotify();
}

#include "ponude/vm/kupci_vm.h"

#include "core/api/api_exception.h"
#include "ponude/data/ponuda_api.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"

#include <QPointer>

using namespace ponude::catalogue;

KupciVM::KupciVM(PonudaApi &api, QObject *parent) : SafeChangeNotifier(parent), m_api(api)
{
    setTimer(std::make_unique<QtOneShotTimer>());
}

KupciVM::~KupciVM() = default;

void KupciVM::dispose()
{
    if (m_timer)
        m_timer->stop();
    SafeChangeNotifier::dispose();
}

void KupciVM::setTimer(std::unique_ptr<OneShotTimer> t)
{
    m_timer = std::move(t);
    m_timer->onTimeout([this] {
        if (!isDisposed())
            tesmor::fireAndForget(fetch(), "kupci: search");
    });
}

bool KupciVM::debouncePending() const { return m_timer && m_timer->isActive(); }

QCoro::Task<void> KupciVM::fetch()
{
    if (isDisposed())
        co_return;
    QPointer<KupciVM> self(this);
    const quint64 generation = ++m_generation;
    const auto current = [self, generation] { return self && !self->isDisposed() && self->m_generation == generation; };
    m_loading = true;
    safeNotify();
    PonudaApi &api = m_api;
    const QString search = m_search;
    try {
        QList<Kupac> list = co_await api.fetchKupci(search);
        if (!current())
            co_return;
        sortKupci(list, m_sortKey, m_descending);
        m_kupci = std::move(list);
        m_loading = false;
        safeNotify();
    } catch (const std::exception &e) {
        // The list and the loading state stay; the screen says what failed.
        if (current())
            emit loadFailed(exceptionText(e));
    }
}

void KupciVM::onSearchChanged(const QString &text)
{
    m_search = text;
    m_timer->stop();
    m_timer->start(kDebounceMs);
    safeNotify();
}

void KupciVM::setSortKey(KupciSortBy key)
{
    m_sortKey = key;
    tesmor::fireAndForget(fetch(), "kupci: sort");
}

void KupciVM::toggleDirection()
{
    m_descending = !m_descending;
    tesmor::fireAndForget(fetch(), "kupci: direction");
}

#include "features/daily_sales/screens/daily_sales_screen.h"
#include "app/widgets/leave_guard.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "features/daily_sales/screens/daily_sales_view.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/neu_error_strip.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

using tesmor::withAlpha;


// ---------------------------------------------------------------- screen

DailySalesScreen::DailySalesScreen(DailySalesApi &api, OrdersPageFactory ordersPage, UserRights rights, QWidget *parent)
    : QWidget(parent), m_ordersPage(std::move(ordersPage))
{
    setObjectName(QStringLiteral("DailySalesScreen"));
    m_vm = new DailySalesVM(api, this);
    m_vm->setMayEditRecipients(rights.isManager());
    m_pages = new QStackedLayout(this);
    // Another rail entry, signing out or closing the window asks before typed
    // takings go; "Spremi" stores them first. The takings' cells are built
    // with the registration.
    QPointer<DailySalesVM> vm(m_vm);
    const leave_guard::GuardedPage form = leave_guard::guardPage(
        this, {.hasUnsavedWork = [vm] { return vm && vm->hasUnsavedWork(); },
               .message = [] { return QStringLiteral("Upisani iznosi dnevne prodaje nisu spremljeni."); },
               .save = [vm]() -> QCoro::Task<bool> {
                   if (!vm)
                       co_return true;
                   const bool stored = co_await vm->storeCurrent();
                   co_return stored;
               }});
    QPointer<DailySalesScreen> self(this);
    m_view = new DailySalesView(form, m_vm, [self] {
        if (self)
            self->openOrders();
    });
    m_pages->addWidget(m_view);
    tesmor::fireAndForget(m_vm->init(), "daily sales: init");
}

DailySalesScreen::~DailySalesScreen()
{
    // The view model goes with the screen; late answers then notify nobody.
    if (m_vm)
        m_vm->dispose();
}

void DailySalesScreen::openOrders()
{
    if (m_orders) {
        m_pages->setCurrentWidget(m_orders);
        return;
    }
    if (!m_ordersPage)
        return;
    QPointer<DailySalesScreen> self(this);
    QWidget *orders = m_ordersPage([self] {
        if (self)
            self->closeOrders();
    });
    if (!orders)
        return;
    m_orders = orders;
    m_pages->addWidget(m_orders);
    m_pages->setCurrentWidget(m_orders);
}

void DailySalesScreen::closeOrders()
{
    if (!m_orders)
        return;
    m_pages->setCurrentWidget(m_view);
    m_pages->removeWidget(m_orders);
    m_orders->deleteLater();
    m_orders = nullptr;
}

#pragma once
#include "db/user_rights.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class DailySalesApi;
class DailySalesVM;
class DailySalesView;
class DsText;
class QStackedLayout;

// The daily sales screen, opened by default. It makes its view model over
// the given DailySalesApi, starts its first load at once and disposes it
// when the screen goes away. The orders button opens the quick order screen
// over it; that screen's back button returns here.
class DailySalesScreen : public QWidget
{
    Q_OBJECT
public:
    // The quick order screen belongs to another feature: the shell makes it.
    // The page it returns calls `onBack` when the user leaves it.
    using OrdersPageFactory = std::function<QWidget *(std::function<void()> onBack)>;

    DailySalesScreen(DailySalesApi &api, OrdersPageFactory ordersPage, UserRights rights, QWidget *parent = nullptr);
    ~DailySalesScreen() override;

    DailySalesVM *viewModel() const { return m_vm; }
    DailySalesView *view() const { return m_view; }
    QWidget *ordersPage() const { return m_orders; }
    void openOrders();
    void closeOrders();

private:
    OrdersPageFactory m_ordersPage;
    DailySalesVM *m_vm = nullptr;
    DailySalesView *m_view = nullptr;
    QStackedLayout *m_pages = nullptr;
    QPointer<QWidget> m_orders;
};

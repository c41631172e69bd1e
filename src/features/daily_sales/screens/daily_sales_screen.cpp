#include "features/daily_sales/screens/daily_sales_screen.h"

#include "app/di.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "features/daily_sales/screens/daily_sales_view.h"
#include "features/daily_sales/screens/stock_lite_order_placeholder.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/daily_sales/widgets/daily_widgets.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

using tesmor::withAlpha;

// ---------------------------------------------------------------- error strip

NeuErrorStrip::NeuErrorStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NeuErrorStrip"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor red = QColor::fromRgba(0xFFFF5252);
    row->addWidget(dsIconTile(QStringLiteral("error_outline"), 34, 20, fixedColor(red), [red](const QWidget *w) {
        return dsStyle(w, 3, 0.85, 0.18, 12, neuBase(w), withAlpha(red, 120));
    }));
    m_text = new DsText(QString(), 13, 500, onSurface(230, 220));
    m_text->setMaxLines(2);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    row->addWidget(new DsIcon(QStringLiteral("info_outline"), 20, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(dsSurface(body, QMargins(12, 10, 12, 10), [](const QWidget *w) {
        NeuStyle s = TesmorNeuPlus::style(w, NeuState::raised, 16);
        s.setCorner(16);
        s.depth = 3.2;
        return s;
    }));
}

void NeuErrorStrip::setMessage(const QString &message) { m_text->setText(message); }
QString NeuErrorStrip::message() const { return m_text->text(); }

// ---------------------------------------------------------------- screen

DailySalesScreen::DailySalesScreen(QWidget *parent) : QWidget(parent)
{
    AppServices *services = AppServices::current();
    Q_ASSERT(services);
    build(services->dailySalesApi());
}

DailySalesScreen::DailySalesScreen(DailySalesApi &api, QWidget *parent) : QWidget(parent) { build(api); }

void DailySalesScreen::build(DailySalesApi &api)
{
    setObjectName(QStringLiteral("DailySalesScreen"));
    m_vm = new DailySalesVM(api, this);
    m_pages = new QStackedLayout(this);
    QPointer<DailySalesScreen> self(this);
    m_view = new DailySalesView(m_vm, [self] {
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
    QPointer<DailySalesScreen> self(this);
    m_orders = createStockLiteOrderPage([self] {
        if (self)
            self->closeOrders();
    });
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

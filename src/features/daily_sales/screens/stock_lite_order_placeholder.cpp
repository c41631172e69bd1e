/*
 * Builds the page that stands in for the quick order screen: a card with a back button and the
 * title, and below it an icon with a notice that the order is not available yet. The page holds no
 * state; its one outlet is the `onBack` callback, which is handed to the button.
 */
#include "features/daily_sales/screens/stock_lite_order_placeholder.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QWidget *createStockLiteOrderPage(std::function<void()> onBack, QWidget *parent)
{
    // The page belongs to `parent`; the widgets made below without a parent get one when a layout
    // or the card takes them in.
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("StockLiteOrderScreen"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 12, 16, 14);
    col->setSpacing(12);
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    DsNeuButton::Look back;
    back.icon = QStringLiteral("arrow_back");
    back.fixedSize = QSize(44, 44);
    back.depths = {0, -3, 4.5, 4};
    auto *backButton = new DsNeuButton(back);
    backButton->setObjectName(QStringLiteral("BackButton"));
    backButton->setToolTip(QStringLiteral("Natrag"));
    // `onBack` is moved into the button, so it must not be used after this line.
    backButton->setAction(std::move(onBack));
    row->addWidget(backButton);
    row->addWidget(new DsText(QStringLiteral("Narudžbe (Lite)"), 18, 600, onSurface(235, 225)), 1);
    col->addWidget(dsCard(bar, nullptr, 10));
    auto *body = new QWidget;
    auto *bcol = new QVBoxLayout(body);
    // The equal stretches above and below keep the icon and the notice vertically centred at any
    // window height.
    bcol->addStretch(1);
    bcol->addWidget(new DsIcon(QStringLiteral("shopping_cart_checkout"), 42, onSurface(150, 135)), 0, Qt::AlignHCenter);
    auto *t = new DsText(QStringLiteral("Brza narudžba još nije dostupna."), 14.5, 600, onSurface(220, 210));
    t->setAlignment(Qt::AlignCenter);
    bcol->addWidget(t);
    bcol->addStretch(1);
    col->addWidget(body, 1);
    return page;
}

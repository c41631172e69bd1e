#include "features/sales/screens/product_details_screen.h"

#include "app/widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ProductDetailsScreen::ProductDetailsScreen(SalesApi &api, QString sku, std::optional<QString> name,
                                           std::optional<QString> jmj, tesmor::DateRange range, QWidget *parent)
    : QWidget(parent), m_api(api), m_sku(std::move(sku)), m_name(std::move(name)), m_jmj(std::move(jmj)),
      m_range(range)
{
    auto *col = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(PageStack::backButton(this));
    head->addWidget(new QLabel(m_name.value_or(m_sku), this), 1);
    col->addLayout(head);
    col->addStretch(1);
}

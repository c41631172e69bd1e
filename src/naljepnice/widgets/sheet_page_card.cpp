#include "naljepnice/widgets/sheet_page_card.h"

#include "app/widgets/neu_card.h"
#include "naljepnice/utils/sheet_geometry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

SheetPageArea::SheetPageArea(Painter painter, QWidget *parent) : QWidget(parent), m_painter(std::move(painter))
{
    setFixedSize(sizeHint());
}

void SheetPageArea::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

QSize SheetPageArea::sizeHint() const
{
    return {int(std::ceil(naljepnice::kPageWidthPx)), int(std::ceil(naljepnice::kPageHeightPx))};
}

void SheetPageArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    std::visit([&p](const auto &painter) { painter.paintPageArea(p); }, m_painter);
}

QWidget *sheetPageCard(SheetPageArea *page, QWidget *parent)
{
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(page);
    h->addStretch(1);
    return new NeuCard(inner, NeuCard::Params{QMargins(12, 12, 12, 12), std::nullopt, 0, 18}, parent);
}

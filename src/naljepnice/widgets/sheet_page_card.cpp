#include "naljepnice/widgets/sheet_page_card.h"

#include "app/widgets/neu_card.h"
#include "naljepnice/utils/sheet_geometry.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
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

SheetPageList::SheetPageList(QWidget *parent) : QWidget(parent), m_cards(new QVBoxLayout(this))
{
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
}

void SheetPageList::sync(const QList<quint64> &keys, const std::function<SheetPageArea::Painter(int)> &painterAt)
{
    if (keys != m_keys) {
        m_keys = keys;
        while (m_areas.size() > keys.size()) {
            m_areas.removeLast();
            QLayoutItem *item = m_cards->takeAt(m_cards->count() - 1);
            delete item->widget(); // the card, with its page
            delete item;
        }
        while (m_areas.size() < keys.size()) {
            auto *area = new SheetPageArea(painterAt(int(m_areas.size())));
            m_areas.push_back(area);
            m_cards->addWidget(sheetPageCard(area));
        }
    }
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas[i]->setPainter(painterAt(i));
}

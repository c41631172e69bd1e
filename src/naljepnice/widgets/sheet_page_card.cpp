/*
 * Shows the pages of a label sheet as a column of cards and keeps widgets only for those near the
 * visible part. sync takes the page keys and a painter factory, sets the height for all pages and
 * hands the built cards fresh painters; placeCards then works out the range in view and creates,
 * deletes and positions cards. Scrolling, resizing, moving and showing lead back to placeCards
 * too. The list fixes its own height, so the scroll range also covers pages that have no widget
 * yet.
 */
#include "naljepnice/widgets/sheet_page_card.h"

#include "app/widgets/neu_card.h"
#include "naljepnice/utils/sheet_geometry.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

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
    // Rounded up so that the last part of a pixel fits: 594.3 x 840.51 becomes 595 x 841.
    return {int(std::ceil(naljepnice::kPageWidthPx)), int(std::ceil(naljepnice::kPageHeightPx))};
}

void SheetPageArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Both painter types offer paintPageArea, so one generic lambda serves either alternative of
    // the variant.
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

namespace {
constexpr int kCardGap = 12;
}

SheetPageList::SheetPageList(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    // As wide as a card, built or not.
    const std::unique_ptr<QWidget> card(sheetPageCard(new SheetPageArea(LabelPreviewPainter{})));
    setMinimumWidth(card->minimumSizeHint().width());
}

// Measured once on a throwaway card and kept; 0 stands for not measured yet.
int SheetPageList::cardHeight() const
{
    if (m_cardHeight == 0) {
        // Every card is the same page in the same frame.
        const std::unique_ptr<QWidget> card(sheetPageCard(new SheetPageArea(LabelPreviewPainter{})));
        m_cardHeight = card->sizeHint().height();
    }
    return m_cardHeight;
}

QRect SheetPageList::pageRect(int page) const
{
    // With cards 865 high, for example, page 2 starts at 2 * (865 + 12) = 1754.
    return QRect(0, page * (cardHeight() + kCardGap), width(), cardHeight());
}

void SheetPageList::sync(const QList<quint64> &keys, const std::function<SheetPageArea::Painter(int)> &painterAt)
{
    // Kept even when the keys are unchanged: cards built later by scrolling ask it for their
    // painter, so what it captures must outlive this call.
    m_painterAt = painterAt;
    if (keys != m_keys) {
        m_keys = keys;
        for (QWidget *card : std::as_const(m_built))
            delete card; // with its page
        m_built.clear();
        m_builtAreas.clear();
        m_areas.clear();
        const int n = int(keys.size());
        // One gap fewer than cards: 3 pages take 3 cards and 2 gaps. Changing the height can send
        // a resize event at once, which runs placeCards, so the keys, the factory and the emptied
        // maps must be in place before it.
        setFixedHeight(n == 0 ? 0 : n * cardHeight() + (n - 1) * kCardGap);
    }
    for (auto it = m_builtAreas.cbegin(); it != m_builtAreas.cend(); ++it)
        it.value()->setPainter(painterAt(it.key()));
    placeCards();
}

void SheetPageList::placeCards()
{
    // The scroll area the list stands in now (the maker moves its panels
    // between layouts as the window's width changes).
    QWidget *viewport = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            viewport = area->viewport();
            break;
        }
    // The filter and the scroll connection move only when the list stands in another scroll area;
    // the old ones are undone first, so the former area no longer drives the list.
    if (viewport != m_viewport) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        disconnect(m_scrolled);
        m_viewport = viewport;
        if (viewport) {
            viewport->installEventFilter(this);
            // A scroll moves the widget inside the viewport, which tells the
            // list nothing: the bar's value does.
            auto *area = static_cast<QAbstractScrollArea *>(viewport->parentWidget());
            m_scrolled = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCards(); });
        }
    }
    const int n = pageCount();
    // Outside a scroll area only page 0 is built. An empty list gives last = -1, so the loop below
    // builds nothing.
    int first = 0, last = std::min(n, 1) - 1;
    if (viewport && n > 0) {
        const QRect seen(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        const int step = cardHeight() + kCardGap;
        // With a step of 877 and 1000 to 1799 in view, the top lies in page 1 and the bottom in
        // page 2; one more on each side makes pages 0 to 3, cut to those that exist.
        first = std::clamp(seen.top() / step - 1, 0, n - 1);
        last = std::clamp(seen.bottom() / step + 1, 0, n - 1);
    }
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it.key() < first || it.key() > last) {
            m_builtAreas.remove(it.key());
            delete it.value();
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    for (int page = first; page <= last && m_painterAt; ++page) {
        if (!m_built.contains(page)) {
            auto *area = new SheetPageArea(m_painterAt(page));
            QWidget *card = sheetPageCard(area, this);
            m_built.insert(page, card);
            m_builtAreas.insert(page, area);
            card->show();
        }
        // Cards built earlier are placed again too, because their width follows the list's.
        m_built[page]->setGeometry(pageRect(page));
    }
    // A QMap gives its values in key order, which here is page order.
    m_areas = m_builtAreas.values();
}

void SheetPageList::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeCards();
}

void SheetPageList::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    // What is in view depends on where the list stands inside the viewport, so a move counts like
    // a scroll.
    placeCards();
}

void SheetPageList::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    placeCards();
}

bool SheetPageList::eventFilter(QObject *watched, QEvent *e)
{
    // A taller window shows more cards.
    if (watched == m_viewport && e->type() == QEvent::Resize)
        placeCards();
    return QWidget::eventFilter(watched, e);
}

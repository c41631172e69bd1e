/*
 * Paints catalogue cards in a QListView and turns clicks and keys into the tapped and
 * menuRequested signals. The delegate takes the cards straight from the list rather than through
 * model roles, and shares the small geometry helpers with the list's hit tests, so what is drawn
 * is also what reacts. The list keeps its own hovered row and keyboard stop, which the delegate
 * reads while painting; a change to them shows only after a viewport update. Heights come from
 * cardHeight, apart from the painting code, so a change to the spacing in one must be repeated in
 * the other.
 */
#include "ponude/widgets/catalogue_card_list.h"

#include "app/widgets/press_tracker.h"
#include "utils/work_group.h"
#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

using namespace tesmor::ui;

namespace {
constexpr int kMarginX = 16;  // list insets left and right
constexpr int kGapY = 6;      // margin above and below each card
constexpr int kPad = 14;      // inside the card
constexpr int kIconBox = 40;
constexpr int kMenuSize = 36;
constexpr int kChipHeight = 28;
constexpr int kChipMinWidth = 200;

// One column for each full 200 pixels, held between 1 and 3: a width of 150 gives 1, 450 gives 2
// and 900 gives 3.
int chipColumns(int inner) { return std::max(1, std::min(3, inner / kChipMinWidth)); }

// The row's rectangle includes the margins around the card. A point can therefore lie in a row and
// still miss its card, which is why the mouse handlers test cardRect after indexAt.
QRect faceOf(const QRect &rowRect) { return rowRect.adjusted(kMarginX, kGapY, -kMarginX, -kGapY); }

QRect menuOf(const QRect &face)
{
    // The button reaches 4 pixels into the right padding and 2 into the top one, which brings the
    // smaller icon drawn inside it closer to the card's corner.
    return QRect(face.right() - kPad - kMenuSize + 4, face.top() + kPad - 2, kMenuSize, kMenuSize);
}

QColor roleColor(const QWidget *w, CatalogueCard::Item::Role r)
{
    switch (r) {
    case CatalogueCard::Item::Role::secondary: return secondary(w);
    case CatalogueCard::Item::Role::accent: return TesmorTokens::accent(w);
    case CatalogueCard::Item::Role::plain: return onSurface(w, 225, 215);
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case CatalogueCard::Item::Role::muted: break;
    }
    return onSurface(w, 160, 150);
}
} // namespace

// ---------------------------------------------------------------- model

void CatalogueCardModel::setCards(QList<CatalogueCard> cards)
{
    // The reset makes the view drop its old indexes and lay out again; replacing the list without
    // it would leave the view with a stale row count.
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

int CatalogueCardModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

QVariant CatalogueCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    // The delegate does not use these roles; the title is given here so that assistive tools can
    // read a card that is otherwise only painted.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_cards[index.row()].title;
    return {};
}

// ---------------------------------------------------------------- delegate

class CatalogueCardDelegate : public QStyledItemDelegate
{
public:
    explicit CatalogueCardDelegate(CatalogueCardList *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const auto &cards = m_list->cards();
        const auto kind = index.row() < cards.size() ? cards[index.row()].kind : CatalogueCard::Kind::kupac;
        return QSize(m_list->viewport()->width(), m_list->cardHeight(kind));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const auto &cards = m_list->cards();
        if (index.row() >= cards.size())
            return;
        const CatalogueCard &c = cards[index.row()];
        const QWidget *w = m_list;
        const bool hover = m_list->m_hover == index.row();
        const QRect face = faceOf(opt.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);

        // The card: raised (depth 2), pressed in (−5) under the mouse.
        NeuStyle s;
        s.color = TesmorNeuTheme::of(w).baseColor;
        s.border = {true, TesmorTokens::stroke(w), 1};
        s.setCorner(16);
        s.depth = hover ? -5 : 2;
        s.intensity = 0.75;
        s.surfaceIntensity = 0.15;
        NeuPaint::surface(*p, QRectF(face), s, dark(w));

        const QColor accent = TesmorTokens::accent(w);
        // Icon box.
        const QRectF box(face.left() + kPad, face.top() + kPad, kIconBox, kIconBox);
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, 12, 12);
        p->fillPath(boxPath, TesmorTokens::tint(w, accent, 40, 28));
        drawIcon(*p, box.adjusted(9, 9, -9, -9), c.icon, 22, accent);

        const double left = box.right() + 12;
        // With a menu the text ends 10 pixels before the button: 14 + 42 = 56 are kept free at the
        // right, and the button starts 46 from the edge.
        const double right = face.right() - kPad - (c.menu ? kMenuSize + 6 : 0);
        double y = face.top() + kPad - 2;
        const QFont titleFont = typeface(15.8, 600);
        drawElided(*p, QRectF(left, y, right - left, 22), c.title, titleFont, onSurface(w, 240, 230));
        y += 24;

        // Detail items flow left to right, wrapping at the card's edge.
        const QFont small = typeface(12.8, 500);
        double x = left;
        for (const auto &item : c.items) {
            const double iconW = item.icon.isEmpty() ? 0 : 18;
            // Capped at what a whole line can hold, so a very long text is elided instead of
            // running under the menu button.
            const double tw = std::min(textWidth(item.text, small) + 2, right - left - iconW);
            // The test on x keeps the first item from leaving an empty line above it, even with
            // breakBefore. Example with left 0 and right 300: after an item 180 wide x is 194, so
            // one of 120 would end at 314 and moves to the next line.
            if (x > left && (c.stacked || item.breakBefore || x + iconW + tw > right)) {
                x = left;
                y += 20;
            }
            const QColor col = roleColor(w, item.role);
            if (!item.icon.isEmpty())
                drawIcon(*p, QRectF(x, y + 2, 14, 14), item.icon, 14, col);
            drawElided(*p, QRectF(x + iconW, y, tw, 18), item.text, small, col);
            x += iconW + tw + 14;
        }
        // y still stands at the top of the last item line, so one more step is needed to get below
        // it.
        if (!c.items.isEmpty())
            y += 20;

        if (!c.chips.isEmpty()) {
            y += 4;
            const int inner = int(face.right() - kPad - left);
            const int cols = chipColumns(inner);
            // The width left after the 8-pixel gaps is shared equally: 450 gives 2 columns of 221.
            // The chip with index 3 then lands in the second column of the second row.
            const double cw = (inner - (cols - 1) * 8.0) / cols;
            const QFont chipFont = typeface(12, 600);
            for (int k = 0; k < c.chips.size(); ++k) {
                const QRectF r(left + (k % cols) * (cw + 8), y + (k / cols) * (kChipHeight + 6), cw, kChipHeight);
                QPainterPath chip;
                chip.addRoundedRect(r, 10, 10);
                p->fillPath(chip, TesmorTokens::tint(w, accent, 26, 18));
                drawElided(*p, r.adjusted(10, 0, -8, 0), c.chips[k], chipFont, onSurface(w, 225, 215));
            }
        }

        if (c.menu)
            drawIcon(*p, QRectF(menuOf(face)).adjusted(6, 6, -6, -6), QStringLiteral("more_vert"), 24,
                     onSurface(w, 190, 170));

        // The keyboard's stop: a ring round the card or round its "⋮".
        if (m_list->hasFocus() && m_list->m_current == index.row()) {
            p->setBrush(Qt::NoBrush);
            // The pen is centred on its path, so the inset of 1.5 keeps the 2-pixel ring inside
            // the card, and the radius 14.5 is the card's corner of 16 less that inset.
            p->setPen(QPen(accent, 2));
            if (m_list->m_onMenu && c.menu)
                p->drawRoundedRect(QRectF(menuOf(face)).adjusted(1, 1, -1, -1), 10, 10);
            else
                p->drawRoundedRect(QRectF(face).adjusted(1.5, 1.5, -1.5, -1.5), 14.5, 14.5);
        }
        p->restore();
    }

private:
    CatalogueCardList *m_list;
};

// ---------------------------------------------------------------- list

CatalogueCardList::CatalogueCardList(QWidget *parent) : QListView(parent), m_model(new CatalogueCardModel(this))
{
    setModel(m_model);
    setItemDelegate(new CatalogueCardDelegate(this));
    // Without tracking, move events come only while a button is held and the hover look would not
    // follow the mouse.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view measures one row and uses that height for all, so the cards of a list need kinds of
    // equal height.
    setUniformItemSizes(true);
    // An empty list takes no focus; refreshFocusPolicy switches this on once there are cards.
    setFocusPolicy(Qt::NoFocus);
    // Otherwise the base class would treat Tab as a key for moving inside the view, and the focus
    // could not leave after the last stop.
    setTabKeyNavigation(false);
    drawsOwnFocus(this);
    setViewportMargins(0, 2, 0, 10);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void CatalogueCardList::setCards(QList<CatalogueCard> cards)
{
    // The row under the mouse may now be a different card, or none; the next mouse move finds it
    // again.
    m_hover = -1;
    m_model->setCards(std::move(cards));
    const auto all = stops();
    if (all.isEmpty()) {
        // Cards only to read: the arrows still move from card to card.
        m_current = m_model->cards().isEmpty() ? -1 : std::clamp(m_current, 0, int(m_model->cards().size()) - 1);
        m_onMenu = false;
    } else if (m_current >= int(m_model->cards().size()) || m_current < 0) {
        m_current = all.first().first;
        m_onMenu = all.first().second;
    } else {
        // The same place, on a part the card has.
        const CatalogueCard &c = m_model->cards()[m_current];
        // A stop on the menu stays there if the new card has a menu. If the card has none but can
        // be tapped, the stop falls back to the card itself.
        m_onMenu = (m_onMenu && c.menu) || !c.tappable;
    }
    refreshFocusPolicy();
}

void CatalogueCardList::refreshFocusPolicy()
{
    // A list with cards is one stop of the keyboard: its cards that open and
    // their menus are stops of their own; cards only to read are gone through
    // with the arrows.
    const bool any = !m_model->cards().isEmpty();
    setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
    // Changing the policy does not take away focus the list already has.
    if (!any && hasFocus())
        clearFocus();
}

QList<std::pair<int, bool>> CatalogueCardList::stops() const
{
    // Cards in row order, each card before its own menu; this is the order Tab follows. A tappable
    // card with a menu followed by a card with only a menu gives (0, false), (0, true), (1, true).
    QList<std::pair<int, bool>> out;
    const auto &all = m_model->cards();
    for (int row = 0; row < all.size(); ++row) {
        if (all[row].tappable)
            out.append({row, false});
        if (all[row].menu)
            out.append({row, true});
    }
    return out;
}

void CatalogueCardList::setStop(int row, bool onMenu)
{
    m_current = row;
    m_onMenu = onMenu;
    if (row >= 0)
        scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
    // The stop is not Qt's current index, so nothing else repaints the ring when it moves.
    viewport()->update();
}

bool CatalogueCardList::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        const auto all = stops();
        const qsizetype at = all.indexOf(std::pair<int, bool>(m_current, m_onMenu));
        // When the current place is not a stop, Tab starts at the first and Shift+Tab at the last.
        // With 3 stops, Tab from index 2 gives 3, which is out of range, so the base class moves
        // the focus out of the list.
        const qsizetype to = at < 0 ? (next ? 0 : all.size() - 1) : at + (next ? 1 : -1);
        if (to >= 0 && to < all.size()) {
            setStop(all[to].first, all[to].second);
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

void CatalogueCardList::focusInEvent(QFocusEvent *e)
{
    QListView::focusInEvent(e);
    const auto all = stops();
    // Cards only to read have no stops, but the ring still has to show where the arrows start
    // from.
    if (all.isEmpty()) {
        if (m_current >= 0)
            setStop(m_current, false);
        return;
    }
    // Tab comes in at the first stop, Shift+Tab at the last; otherwise the
    // focus comes back where it was.
    if (e->reason() == Qt::TabFocusReason)
        setStop(all.first().first, all.first().second);
    else if (e->reason() == Qt::BacktabFocusReason)
        setStop(all.last().first, all.last().second);
    else if (!all.contains(std::pair<int, bool>(m_current, m_onMenu)))
        setStop(all.first().first, all.first().second);
    viewport()->update();
}

void CatalogueCardList::focusOutEvent(QFocusEvent *e)
{
    QListView::focusOutEvent(e);
    viewport()->update();
}

void CatalogueCardList::openCurrentMenu()
{
    if (m_current < 0 || m_current >= cards().size() || !cards()[m_current].menu)
        return;
    // Moving the stop first also scrolls the card into view, so the button position that
    // requestMenu works out is the one on screen.
    setStop(m_current, true);
    requestMenu(m_current);
}

void CatalogueCardList::requestMenu(int row)
{
    if (!m_menuWork)
        m_menuWork = std::make_shared<tesmor::WorkGroup>();
    // While work from an earlier menu is still running, the request is dropped, whether it came by
    // mouse or by key.
    if (PressTracker::guardOn() && m_menuWork->busy())
        return;
    const QRect b = menuButtonRect(row);
    // Has to live until the emit returns: directly connected slots run inside the emit, and what
    // they start is to count towards this group.
    const tesmor::WorkGroup::Scope scope(m_menuWork);
    emit menuRequested(row, viewport()->mapToGlobal(QPoint(b.right(), b.bottom() + 4)));
}

void CatalogueCardList::keyPressEvent(QKeyEvent *e)
{
    const auto &all = cards();
    if (m_current < 0 || m_current >= all.size()) {
        QListView::keyPressEvent(e);
        return;
    }
    // Keys of the number pad carry a modifier of their own and still count as pressed alone.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    // Another card that has a stop, `step` cards away (clamped).
    const bool reading = stops().isEmpty();
    const auto moveBy = [this, &all, reading](int step) {
        const int target = std::clamp(m_current + step, 0, int(all.size()) - 1);
        const int dir = step < 0 ? -1 : 1;
        // From the target the search goes on in the same direction past cards without a stop: from
        // row 2 a step of 4 tries row 6, then 7 and so on. If none is found, the stop stays where
        // it was.
        for (int row = target; row >= 0 && row < all.size(); row += dir)
            if (all[row].tappable || all[row].menu || reading) {
                setStop(row, (m_onMenu && all[row].menu) || !all[row].tappable);
                return;
            }
    };
    // Whole cards that fit in the view, at least 1: a height of 600 with cards of 104 gives 5.
    const int page = std::max(1, viewport()->height() / std::max(1, cardHeight(all[m_current].kind)));
    // Must come before the test for modifiers, since Shift+F10 would otherwise go to the base
    // class.
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        openCurrentMenu();
        return;
    }
    if (!plain) {
        QListView::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Down: moveBy(1); return;
    case Qt::Key_Up: moveBy(-1); return;
    case Qt::Key_PageDown: moveBy(page); return;
    case Qt::Key_PageUp: moveBy(-page); return;
    case Qt::Key_Home: moveBy(-int(all.size())); return;
    case Qt::Key_End: moveBy(int(all.size())); return;
    // Left and Right end here even when the card lacks the other part, so QListView does not move
    // its own current index.
    case Qt::Key_Right:
        if (all[m_current].menu)
            setStop(m_current, true);
        return;
    case Qt::Key_Left:
        if (all[m_current].tappable)
            setStop(m_current, false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_onMenu)
            openCurrentMenu();
        else if (all[m_current].tappable)
            emit tapped(m_current);
        return;
    default: QListView::keyPressEvent(e);
    }
}

void CatalogueCardList::contextMenuEvent(QContextMenuEvent *e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        openCurrentMenu();
        e->accept();
        return;
    }
    QListView::contextMenuEvent(e);
}

int CatalogueCardList::cardHeight(CatalogueCard::Kind kind) const
{
    // These heights allow for a fixed amount of content: the title with two lines of items for
    // kupac, dobavljac and predlozak, which makes 104, and one line for primkeDobavljac. Items
    // beyond that do not make the card taller.
    switch (kind) {
    case CatalogueCard::Kind::kupac: return 2 * kGapY + 2 * kPad + 24 + 2 * 20;
    case CatalogueCard::Kind::dobavljac: return 2 * kGapY + 2 * kPad + 24 + 2 * 20;
    case CatalogueCard::Kind::primkeDobavljac: return 2 * kGapY + 2 * kPad + 24 + 20 + 4;
    case CatalogueCard::Kind::predlozak: return 2 * kGapY + 2 * kPad + 24 + 2 * 20;
    case CatalogueCard::Kind::rollup: {
        const int inner = viewport()->width() - 2 * kMarginX - 2 * kPad - kIconBox - 12;
        // Rounds up the rows needed for six chips. A viewport 700 wide leaves 588 inside, so 2
        // columns and 3 rows, and the height is 88 + 3 * 34 = 190.
        const int rows = (6 + chipColumns(inner) - 1) / chipColumns(inner);
        return 2 * kGapY + 2 * kPad + 24 + 20 + 4 + rows * (kChipHeight + 6);
    }
    }
    // Every kind returns above, so only a value outside the enum gets here.
    return 80;
}

QRect CatalogueCardList::cardRect(int row) const { return faceOf(visualRect(m_model->index(row))); }

QRect CatalogueCardList::menuButtonRect(int row) const { return menuOf(cardRect(row)); }

void CatalogueCardList::mouseMoveEvent(QMouseEvent *e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    const int row = i.isValid() && cardRect(i.row()).contains(e->position().toPoint()) ? i.row() : -1;
    // Repaints only when the row changes, not on every move within one card.
    if (row != m_hover) {
        m_hover = row;
        viewport()->update();
    }
    // A tappable card shows the hand all over; one with only a menu shows it just over the button.
    const bool pointing = row >= 0 && (cards()[row].tappable ||
                                       (cards()[row].menu && menuButtonRect(row).contains(e->position().toPoint())));
    viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CatalogueCardList::leaveEvent(QEvent *e)
{
    // No more moves arrive once the mouse is outside, so the last card would otherwise stay
    // pressed in.
    m_hover = -1;
    viewport()->update();
    QListView::leaveEvent(e);
}

void CatalogueCardList::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const QModelIndex i = indexAt(pos);
    // A press only remembers where it began; the release decides. The base handler is not called,
    // which keeps QListView from handling the press as its own.
    m_pressRow = i.isValid() && cardRect(i.row()).contains(pos) ? i.row() : -1;
    m_pressOnMenu = m_pressRow >= 0 && cards()[m_pressRow].menu && menuButtonRect(m_pressRow).contains(pos);
    e->accept();
}

void CatalogueCardList::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const int row = m_pressRow;
    const bool onMenu = m_pressOnMenu;
    // Cleared before any signal goes out, so a handler that runs during the emit finds no press
    // pending.
    m_pressRow = -1;
    // The cards can be replaced between press and release, so the remembered row is checked
    // against the present list.
    if (row < 0 || row >= cards().size() || e->button() != Qt::LeftButton)
        return;
    // Press and release must hit the same part: a press on the menu button released elsewhere on
    // the card neither opens the menu nor taps the card.
    if (onMenu && menuButtonRect(row).contains(pos)) {
        requestMenu(row);
    } else if (!onMenu && cards()[row].tappable && cardRect(row).contains(pos)) {
        emit tapped(row);
    }
}

void CatalogueCardList::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    // Roll-up cards grow a row of chips when narrow: heights follow the width.
    doItemsLayout();
}

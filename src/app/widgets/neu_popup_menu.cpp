/*
 * Shows one pop-up list at a time and reports the picked value through a callback. Opening closes
 * the previous menu, sizes the new one from its entries, fits it into the anchor's window and
 * marks the first entry that can be picked. Mouse and arrow keys then move the same mark, and a
 * release or Enter passes its index on to choose(), which closes the menu and leaves the callback
 * to the event loop. An entry with an empty value is a divider, and measuring, hit testing and
 * painting all walk the rows with the same heights.
 */
#include "app/widgets/neu_popup_menu.h"

#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/tesmor_paint_util.h"
#include "utils/work_group.h"

#include <QContextMenuEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <algorithm>

using namespace tesmor::ui;

namespace {
constexpr int kItemHeight = 48;
constexpr int kDividerHeight = 9;
constexpr int kPad = 6;
// Weak, because a closed menu deletes itself: the pointer then turns null without anyone resetting
// it.
QPointer<NeuPopupMenu> g_current;
} // namespace

bool isMenuKey(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier) ||
           (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
}

namespace {
// Catches the menu keys that reach a card: on the card, or passed on to it by
// a control inside it that does not use them.
class MenuKeys : public QObject
{
public:
    // The card is the parent, so the filter lives exactly as long as the card it watches.
    MenuKeys(QWidget *card, std::function<void()> open) : QObject(card), m_open(std::move(open))
    {
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        const bool key = e->type() == QEvent::KeyPress && isMenuKey(static_cast<QKeyEvent *>(e));
        // The same wish can arrive as a context menu event instead of a key press. Only the
        // keyboard reason counts, so a right click passes through untouched.
        const bool menu = e->type() == QEvent::ContextMenu &&
                          static_cast<QContextMenuEvent *>(e)->reason() == QContextMenuEvent::Keyboard;
        if (!key && !menu)
            return false;
        if (m_open)
            m_open();
        // Returning true ends delivery to the card; accepting also keeps the event from travelling
        // on to the card's parent.
        e->accept();
        return true;
    }

private:
    std::function<void()> m_open;
};
} // namespace

void openMenuOnKeys(QWidget *card, std::function<void()> open)
{
    if (card)
        new MenuKeys(card, std::move(open));
}

// The anchor's window becomes the parent, so the menu goes down with it. The current work group is
// taken here because choose() runs its callback later, outside the press that opened the menu.
NeuPopupMenu::NeuPopupMenu(QWidget *anchor, QList<Item> items, std::function<void(const QString &)> onChosen)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_anchor(anchor), m_items(std::move(items)), m_onChosen(std::move(onChosen)),
      m_work(tesmor::WorkGroup::current())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves would arrive only while a button is held, and the mark would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("NeuPopupMenu"));
    // The anchor's theme decides the colours.
    if (anchor)
        setPalette(anchor->palette());
}

NeuPopupMenu *NeuPopupMenu::open(QWidget *anchor, QPoint globalPos, QList<Item> items,
                                 std::function<void(const QString &)> onChosen)
{
    if (g_current)
        g_current->close();
    auto *m = new NeuPopupMenu(anchor, std::move(items), std::move(onChosen));
    const QSize s = m->sizeHint();
    const QRect area = openingArea(anchor);
    const QPoint pos = area.isEmpty() ? globalPos : placeInside(globalPos, s, area);
    m->resize(s);
    // Without a compositor the translucent corners would show black: the
    // window itself takes the rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(s)), 14, 14);
    m->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m->move(pos);
    m->show();
    m->setFocus();
    // The first entry is chosen already, however the menu was opened (a
    // click on "⋮" too): Enter picks what the user sees marked, and the
    // arrows go on from there.
    for (int k = 0; k < m->m_items.size(); ++k)
        if (!m->m_items[k].value.isEmpty()) {
            m->m_hover = k;
            break;
        }
    g_current = m;
    return m;
}

NeuPopupMenu *NeuPopupMenu::openBelow(QWidget *button, QList<Item> items, std::function<void(const QString &)> onChosen)
{
    // The menu's width is known only after open() has sized it, so it opens at the button's right
    // corner first and is then moved left by its width. With the corner at x 500 and a menu 200
    // wide, the left edge goes to 300 and the right edges line up.
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height() + 4));
    auto *m = open(button, corner, std::move(items), std::move(onChosen));
    const QPoint under = corner - QPoint(m->width(), 0);
    const QRect area = openingArea(button);
    m->move(area.isEmpty() ? under : placeInside(under, m->size(), area));
    return m;
}

QPoint NeuPopupMenu::placeInside(QPoint at, QSize size, const QRect &area)
{
    // Works on one axis, with `end` just past the last pixel. In an area from 0 to 800, a length
    // of 200 wanted at 700 would reach 900, so it flips to 500. In an area from 0 to 300, wanted
    // at 150, flipping would give -50, so it is pushed back to 100 instead.
    const auto place = [](int want, int length, int low, int end) {
        if (want + length > end && want - length >= low)
            want -= length; // flipped to the other side of the point
        // The inner max keeps the upper bound from falling below `low` when the menu is longer
        // than the area, which std::clamp does not allow; the menu then starts at `low`.
        return std::clamp(want, low, std::max(low, end - length));
    };
    // left() + width() rather than right(), which in QRect is one pixel less.
    return {place(at.x(), size.width(), area.left(), area.left() + area.width()),
            place(at.y(), size.height(), area.top(), area.top() + area.height())};
}

QRect NeuPopupMenu::openingArea(const QWidget *anchor)
{
    if (!anchor)
        return {};
    const QWidget *win = anchor->window();
    const QRect window(win->mapToGlobal(QPoint(0, 0)), win->size());
    const QScreen *screen = anchor->screen();
    if (!screen)
        return window;
    const QRect free = screen->availableGeometry();
    const QRect both = window & free;
    return both.isEmpty() ? free : both;
}

NeuPopupMenu *NeuPopupMenu::current() { return g_current; }

QStringList NeuPopupMenu::labels() const
{
    // Dividers are left out, so positions in this list are not indexes into m_items.
    QStringList out;
    for (const Item &i : m_items)
        if (!i.value.isEmpty())
            out << i.label;
    return out;
}

QSize NeuPopupMenu::sizeHint() const
{
    int h = 2 * kPad;
    double w = 160;
    const QFont f = typeface(14, 500);
    for (const Item &i : m_items) {
        // An entry, a divider and an entry come to 12 + 48 + 9 + 48 = 117.
        h += i.value.isEmpty() ? kDividerHeight : kItemHeight;
        // 16 to the icon, 20 for it, a gap of 12, the text and 24 behind it. paintEvent() reaches
        // the same text start of 48 as kPad + 42.
        w = std::max(w, 16 + 20 + 12 + textWidth(i.label, f) + 24);
    }
    return QSize(int(std::ceil(w)), h);
}

QRect NeuPopupMenu::itemRect(const QString &value) const
{
    // Walks the rows from the top as paintEvent() does. The first entry with the value wins when
    // several share it; an unknown or empty value gives an empty rectangle.
    int y = kPad;
    for (const Item &i : m_items) {
        const int h = i.value.isEmpty() ? kDividerHeight : kItemHeight;
        if (!i.value.isEmpty() && i.value == value)
            return QRect(kPad, y, width() - 2 * kPad, h);
        y += h;
    }
    return {};
}

// Gives the index of the entry under the point, or -1 over a divider, the top and bottom padding
// or outside. The side padding counts as part of the row. With an entry, a divider and an entry, y
// 6 to 53 is index 0, 54 to 62 is -1 and 63 to 110 is index 2.
int NeuPopupMenu::itemAt(QPoint p) const
{
    int y = kPad;
    for (int k = 0; k < m_items.size(); ++k) {
        const int h = m_items[k].value.isEmpty() ? kDividerHeight : kItemHeight;
        if (p.y() >= y && p.y() < y + h && p.x() >= 0 && p.x() < width())
            return m_items[k].value.isEmpty() ? -1 : k;
        y += h;
    }
    return -1;
}

void NeuPopupMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The anchor can be destroyed while the menu is still up; the menu's own palette, copied from
    // it at the start, then serves.
    const QWidget *theme = m_anchor ? m_anchor.data() : this;
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(face, 14, 14);
    p.fillPath(path, TesmorNeuTheme::of(theme).baseColor);
    p.setPen(QPen(TesmorTokens::stroke(theme), 1));
    p.drawPath(path);
    const QFont f = typeface(14, 500);
    int y = kPad;
    for (int k = 0; k < m_items.size(); ++k) {
        const Item &i = m_items[k];
        if (i.value.isEmpty()) {
            p.setPen(QPen(TesmorTokens::stroke(theme), 1));
            p.drawLine(QPointF(kPad + 8, y + kDividerHeight / 2.0), QPointF(width() - kPad - 8, y + kDividerHeight / 2.0));
            y += kDividerHeight;
            continue;
        }
        const QRectF r(kPad, y, width() - 2 * kPad, kItemHeight);
        if (k == m_hover) {
            QPainterPath h;
            h.addRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
            p.fillPath(h, TesmorTokens::tint(theme, TesmorTokens::accent(theme), 40, 28));
        }
        const QColor text = i.color.value_or(onSurface(theme, 235, 225));
        drawIcon(p, QRectF(r.left() + 10, r.center().y() - 10, 20, 20), i.icon, 20,
                 i.color.value_or(TesmorTokens::accent(theme)));
        drawElided(p, QRectF(r.left() + 42, r.top(), r.width() - 50, r.height()), i.label, f, text);
        y += kItemHeight;
    }
}

void NeuPopupMenu::mouseMoveEvent(QMouseEvent *e)
{
    const int k = itemAt(e->position().toPoint());
    // Repaints only when the pointer crosses into another row, not on each move.
    if (k != m_hover) {
        m_hover = k;
        update();
    }
}

void NeuPopupMenu::leaveEvent(QEvent *)
{
    // With no entry marked, Enter and Space do nothing until the mouse or an arrow key marks one
    // again.
    m_hover = -1;
    update();
}

void NeuPopupMenu::mouseReleaseEvent(QMouseEvent *e)
{
    // A release outside closes the menu without a value, while one on a divider or the padding
    // leaves it open.
    if (!rect().contains(e->position().toPoint())) {
        close();
        return;
    }
    const int k = itemAt(e->position().toPoint());
    if (k >= 0)
        choose(k);
}

void NeuPopupMenu::keyPressEvent(QKeyEvent *e)
{
    // Goes round the list and passes over dividers, trying each row at most once so that the loop
    // ends whatever the list holds.
    auto step = [this](int dir) {
        int k = m_hover;
        for (int n = 0; n < m_items.size(); ++n) {
            // Adding the size keeps the remainder from going negative: with 4 rows, one step up
            // from row 0 gives (0 - 1 + 4) % 4 = 3.
            k = (k + dir + int(m_items.size())) % int(m_items.size());
            if (!m_items[k].value.isEmpty())
                break;
        }
        m_hover = k;
        update();
    };
    switch (e->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Down: step(1); return;
    case Qt::Key_Up: step(-1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_hover >= 0)
            choose(m_hover);
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void NeuPopupMenu::choose(int index)
{
    // Value, callback and anchor are copied out before close(), since closing leads to the menu's
    // deletion and the delayed call must not touch it.
    const QString value = m_items[index].value;
    auto cb = m_onChosen;
    QPointer<QWidget> anchor = m_anchor;
    close();
    // The choice acts once the menu has gone, and only while its screen lives;
    // what it starts belongs to the press that opened the menu (its control
    // stays inert until that work ends).
    QTimer::singleShot(0, qApp, [cb, value, anchor, work = m_work] {
        tesmor::WorkGroup::Scope scope(work);
        const OpenedFrom from(anchor, work);
        if (cb && anchor)
            cb(value);
    });
}

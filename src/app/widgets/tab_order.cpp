#include "app/widgets/tab_order.h"

#include "app/widgets/app_filter.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/pressable_parts.h"
#include "app/widgets/tesmor_pressable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <algorithm>

void placeInTabOrderAfter(QWidget *after, QWidget *w)
{
    if (!after || !w || after == w || after->window() != w->window())
        return;
    const Qt::FocusPolicy afterPolicy = after->focusPolicy();
    const Qt::FocusPolicy wPolicy = w->focusPolicy();
    // The toolkit hands a policy on to the focus proxy: theirs are put back.
    QWidget *afterProxy = after->focusProxy();
    QWidget *wProxy = w->focusProxy();
    const Qt::FocusPolicy afterProxyPolicy = afterProxy ? afterProxy->focusPolicy() : Qt::NoFocus;
    const Qt::FocusPolicy wProxyPolicy = wProxy ? wProxy->focusPolicy() : Qt::NoFocus;
    after->setFocusPolicy(Qt::TabFocus);
    w->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(after, w);
    after->setFocusPolicy(afterPolicy);
    w->setFocusPolicy(wPolicy);
    if (afterProxy)
        afterProxy->setFocusPolicy(afterProxyPolicy);
    if (wProxy)
        wProxy->setFocusPolicy(wProxyPolicy);
}

namespace {

// A stop Tab reaches, or one of the application's pressables that reaches
// it once it has an action (an inactive one takes no focus until then, and
// must then stand in its place already).
// A larger face handing its focus to a control beside it (not inside it) is
// a stop of its own to the toolkit, which tabs from it to the control: it
// stands right before that control, or Tab comes back to the control from
// wherever the face was made.
bool isTabStop(const QWidget *w)
{
    if (const QWidget *proxy = w->focusProxy())
        return !w->isAncestorOf(proxy) && proxy->isVisibleTo(w->parentWidget()) &&
               (proxy->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    if (qobject_cast<const TesmorPressable *>(w) || qobject_cast<const NeuTapSurface *>(w) ||
        qobject_cast<const PressableParts *>(w))
        return true;
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

void collectWidget(QWidget *w, QList<QWidget *> &out);

void collectLayout(QLayout *layout, QList<QWidget *> &out, QSet<QWidget *> &placed)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            placed.insert(w);
            collectWidget(w, out);
        } else if (QLayout *inner = item->layout()) {
            collectLayout(inner, out, placed);
        }
    }
}

// The stops inside `w`: its layout's widgets in their places, then the
// children outside a layout (a scroll area's page, a bar placed over a body, a
// floating part) in reading order, top to bottom and left to right: their
// order among the children is the order they are stacked in, which a raise
// changes.
void collectInside(QWidget *w, QList<QWidget *> &out)
{
    QSet<QWidget *> placed;
    if (QLayout *l = w->layout())
        collectLayout(l, out, placed);
    QList<QWidget *> free;
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !placed.contains(c))
            free << c;
    std::stable_sort(free.begin(), free.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QWidget *c : free)
        collectWidget(c, out);
}

void collectWidget(QWidget *w, QList<QWidget *> &out)
{
    if (w->isWindow())
        return;
    if (isTabStop(w))
        out << w;
    collectInside(w, out);
}

} // namespace

QList<QWidget *> layoutTabOrder(QWidget *root)
{
    QList<QWidget *> out;
    if (root)
        collectInside(root, out);
    return out;
}

bool orderTabsByLayout(QWidget *root)
{
    if (!root)
        return false;
    const QList<QWidget *> order = layoutTabOrder(root);
    if (order.isEmpty())
        return false;
    const QSet<QWidget *> stops(order.cbegin(), order.cend());
    // The order holds when, from `root` on, the window's chain meets the
    // stops in that order and no other control Tab would stop at comes
    // before the last of them.
    bool holds = true;
    qsizetype met = 0;
    for (QWidget *n = root->nextInFocusChain(); n && n != root && met < order.size(); n = n->nextInFocusChain()) {
        if (stops.contains(n)) {
            if (n != order[met]) {
                holds = false;
                break;
            }
            ++met;
        } else if ((n->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !n->focusProxy() && n->isVisible()) {
            holds = false;
            break;
        }
    }
    if (holds && met == order.size())
        return false;
    // The first stop comes right after `root`, where the part of the chain
    // `root` holds starts: a stop made anew (at the chain's end) does not
    // pull the others after it.
    placeInTabOrderAfter(root, order.first());
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        placeInTabOrderAfter(order[i], order[i + 1]);
    return true;
}

namespace {

// The parts of windows marked with orderTabsOnTab.
QList<QPointer<QWidget>> &tabRoots()
{
    static QList<QPointer<QWidget>> roots;
    return roots;
}

// Before Tab or Shift+Tab moves the focus in a window, the parts of it
// marked with orderTabsOnTab take their layouts' order.
class TabFollowsLayout : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || !obj->isWidgetType() || obj != QApplication::focusWidget())
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) ||
            (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        QWidget *window = static_cast<QWidget *>(obj)->window();
        tabRoots().removeAll(nullptr);
        for (const QPointer<QWidget> &root : std::as_const(tabRoots()))
            if (root && root->window() == window && root->isVisible())
                orderTabsByLayout(root);
        return false;
    }
};

} // namespace

void tabFollowsLayout() { installAppFilterOnce<TabFollowsLayout>(); }

void orderTabsOnTab(QWidget *root)
{
    if (!root || tabRoots().contains(root))
        return;
    tabRoots() << root;
    tabFollowsLayout();
}

#include "app/widgets/tab_order.h"

#include <QLayout>
#include <QSet>
#include <QWidget>

void placeInTabOrderAfter(QWidget *after, QWidget *w)
{
    if (!after || !w || after == w || after->window() != w->window())
        return;
    const Qt::FocusPolicy afterPolicy = after->focusPolicy();
    const Qt::FocusPolicy wPolicy = w->focusPolicy();
    after->setFocusPolicy(Qt::TabFocus);
    w->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(after, w);
    after->setFocusPolicy(afterPolicy);
    w->setFocusPolicy(wPolicy);
}

namespace {

bool isTabStop(const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy(); }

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
// children outside a layout (a scroll area's page, a floating part).
void collectInside(QWidget *w, QList<QWidget *> &out)
{
    QSet<QWidget *> placed;
    if (QLayout *l = w->layout())
        collectLayout(l, out, placed);
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !placed.contains(c))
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
    const QList<QWidget *> order = layoutTabOrder(root);
    const QSet<QWidget *> stops(order.cbegin(), order.cend());
    // The stop that Tab reaches after `w` now.
    const auto nextStop = [&stops](QWidget *w) {
        for (QWidget *n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
            if (stops.contains(n))
                return n;
        return static_cast<QWidget *>(nullptr);
    };
    bool changed = false;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        if (nextStop(order[i]) != order[i + 1]) {
            QWidget::setTabOrder(order[i], order[i + 1]);
            changed = true;
        }
    return changed;
}

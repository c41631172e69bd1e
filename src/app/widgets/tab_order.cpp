#include "app/widgets/tab_order.h"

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

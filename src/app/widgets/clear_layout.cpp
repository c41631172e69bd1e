#include "app/widgets/clear_layout.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

namespace {

void clearItems(QLayout *layout, QWidget *owner)
{
    // Widgets go later: the one whose click started the rebuild is still
    // inside its own event handler.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hiding the focused widget would hand the focus to the next one
            // in the chain, and a scroll area scrolls to wherever that is (a
            // chip of a rebuilt card threw the page to its top). The owner
            // holds it meanwhile; a rebuild may give it to the new control.
            QWidget *focus = QApplication::focusWidget();
            if (owner && focus && (w == focus || w->isAncestorOf(focus)))
                owner->setFocus(Qt::OtherFocusReason);
            w->hide();
            w->deleteLater();
        }
        else if (QLayout *l = item->layout()) {
            clearItems(l, owner);
        }
        delete item; // a nested layout is this same item
    }
}

} // namespace

void clearLayout(QLayout *layout) { clearItems(layout, layout->parentWidget()); }

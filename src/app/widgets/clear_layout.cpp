#include "app/widgets/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout *layout)
{
    // Widgets go later: the one whose click started the rebuild is still
    // inside its own event handler.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        else if (QLayout *l = item->layout()) {
            clearLayout(l);
        }
        delete item; // a nested layout is this same item
    }
}

#include "app/widgets/focus_in_view.h"

#include "app/widgets/app_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>

namespace {

class FocusInView : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (e->type() != QEvent::FocusIn || !obj->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason ||
            reason == Qt::ActiveWindowFocusReason)
            return false;
        auto *w = static_cast<QWidget *>(obj);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(p);
            // Only an area whose scrolled page holds the widget (not one of
            // its own scroll bars).
            if (area && area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 16, 24);
        }
        return false;
    }
};

} // namespace

void followFocusInScrollAreas() { installAppFilterOnce<FocusInView>(); }

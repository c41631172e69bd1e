/*
 * Switches pages at once and then fades the new one in from transparent, through an opacity effect
 * that lives only as long as the animation.
 */
#include "app/widgets/fade_stack.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>

FadeStack::FadeStack(int durationMs, QWidget *parent) : QStackedWidget(parent), m_duration(durationMs) {}

void FadeStack::show(QWidget *page)
{
    if (indexOf(page) < 0)
        addWidget(page);
    if (currentWidget() == page)
        return;
    setCurrentWidget(page);
    // A stack not on screen changes page without an effect, as nobody would see the fade.
    if (!isVisible())
        return;
    auto *eff = new QGraphicsOpacityEffect(page);
    eff->setOpacity(0.0);
    page->setGraphicsEffect(eff);
    auto *a = new QPropertyAnimation(eff, "opacity", page);
    a->setDuration(m_duration);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> p(page);
    connect(a, &QPropertyAnimation::finished, page, [p] {
        // Removing the effect also deletes it, and the page paints directly again.
        if (p)
            p->setGraphicsEffect(nullptr);
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

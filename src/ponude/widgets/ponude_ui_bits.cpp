/*
 * Switches stacked pages with a fade and wraps a page in a transparent scroll area.
 */
#include "ponude/widgets/ponude_ui_bits.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedLayout>

namespace ponude_ui {

void fadeToPage(QStackedLayout *pages, int index, int ms)
{
    if (index == pages->currentIndex())
        return;
    pages->setCurrentIndex(index);
    QWidget *shown = pages->currentWidget();
    // On a hidden stack the page is switched without a fade.
    if (!shown || !shown->isVisible())
        return;
    auto *fx = new QGraphicsOpacityEffect(shown);
    shown->setGraphicsEffect(fx);
    auto *anim = new QPropertyAnimation(fx, "opacity", shown);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Dropping the effect also deletes it, so the page paints directly again once it is opaque.
    QObject::connect(anim, &QPropertyAnimation::finished, shown, [shown] { shown->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The scroll area takes ownership of the content but has no parent itself, so the caller must
// place it.
QScrollArea *plainScroll(QWidget *content, const char *objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(objectName));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

} // namespace ponude_ui

/*
 * Fills a frameless scroll area with a fixed column of placeholder cards, built once in the
 * constructor; cards() finds them again through the widget tree.
 */
#include "app/widgets/tesmor_list_skeleton.h"

#include "app/widgets/tesmor_skeleton_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

TesmorListSkeleton::TesmorListSkeleton(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(16, 8, 16, 16);
    // The gap gives up a shadow margin for each of the two facing cards and stops at 0: a margin
    // of 4 leaves 12 - 8 = 4, one of 8 leaves 0.
    l->setSpacing(12 - 2 * TesmorSkeletonCard::shadowMargin() > 0 ? 12 - 2 * TesmorSkeletonCard::shadowMargin() : 0);
    for (int i = 0; i < count; ++i)
        l->addWidget(new TesmorSkeletonCard(itemHeight));
    l->addStretch(1);
    m_area->setWidget(list);
    outer->addWidget(m_area);
}

QList<TesmorSkeletonCard *> TesmorListSkeleton::cards() const
{
    return m_area->widget()->findChildren<TesmorSkeletonCard *>();
}

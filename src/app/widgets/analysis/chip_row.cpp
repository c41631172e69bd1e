/*
 * Puts the given widgets in one row inside a frameless, transparent scroll area whose height is
 * fixed once, from the size hints the widgets have at the call.
 */
#include "app/widgets/analysis/chip_row.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

// The returned area has no parent, so the caller has to place it; the area owns the content, and
// the content owns the chips.
QScrollArea *horizontalChipRow(const QList<QWidget *> &chips, int spacing)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    int h = 0;
    for (QWidget *c : chips) {
        row->addWidget(c, 0, Qt::AlignVCenter);
        h = std::max(h, c->sizeHint().height());
    }
    row->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(content);
    // setWidget makes the content fill its background; it lies on the card instead.
    content->setAutoFillBackground(false);
    // The bar's height is reserved even while it is hidden, so its appearance does not cut into
    // the chips. Chips 30 high and a bar of 10 give 42.
    scroll->setFixedHeight(h + scroll->horizontalScrollBar()->sizeHint().height() + 2);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return scroll;
}

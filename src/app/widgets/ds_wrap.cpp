/*
 * Flows the child widgets into lines, starting a new one when the next child would pass the width.
 * place() both measures and moves: heightForWidth runs it without applying, while adding a child,
 * centring, resizing and a layout request run it to set geometry at the current width. Sizes are
 * read from the children on every run, so no cached layout can go stale.
 */
#include "app/widgets/ds_wrap.h"

#include <QEvent>
#include <QResizeEvent>

DsWrap::DsWrap(int spacing, int runSpacing, QWidget *parent) : QWidget(parent), m_spacing(spacing), m_run(runSpacing)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void DsWrap::addWidget(QWidget *w)
{
    w->setParent(this);
    w->show();
    m_items << w;
    updateGeometry();
    place(width(), true);
}

void DsWrap::clear()
{
    // Deletes the widgets at once, so pointers taken earlier from items() dangle.
    qDeleteAll(m_items);
    m_items.clear();
    updateGeometry();
}

void DsWrap::setCentered(bool c)
{
    m_centered = c;
    place(width(), true);
}

int DsWrap::place(int width, bool apply) const
{
    // Split into lines first, then place each line.
    QList<QList<QWidget *>> lines;
    QList<int> lineW, lineH;
    int x = 0;
    for (QWidget *w : m_items) {
        // isHidden() is also true for a child not shown yet; the attribute narrows the skip to one
        // hidden explicitly, which then takes no room.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(QSize(std::max(width, 1), QWIDGETSIZE_MAX));
        // With width 100 and spacing 10, children 40, 40 and 30 wide give 40, then 90, then 130,
        // so the third starts a new line.
        if (lines.isEmpty() || (x > 0 && x + m_spacing + s.width() > width)) {
            lines << QList<QWidget *>{};
            lineW << 0;
            lineH << 0;
            x = 0;
        }
        x += (x > 0 ? m_spacing : 0) + s.width();
        lines.last() << w;
        lineW.last() = x;
        lineH.last() = std::max(lineH.last(), s.height());
    }
    int y = 0;
    for (int l = 0; l < lines.size(); ++l) {
        int lx = m_centered ? std::max(0, (width - lineW[l]) / 2) : 0;
        for (QWidget *w : lines[l]) {
            const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(QSize(std::max(width, 1), QWIDGETSIZE_MAX));
            if (apply)
                w->setGeometry(lx, y + (lineH[l] - s.height()) / 2, s.width(), s.height());
            lx += s.width() + m_spacing;
        }
        y += lineH[l] + (l + 1 < lines.size() ? m_run : 0);
    }
    return y;
}

int DsWrap::heightForWidth(int w) const { return place(w, false); }

QSize DsWrap::sizeHint() const
{
    int w = 0;
    for (QWidget *c : m_items)
        w += c->sizeHint().expandedTo(c->minimumSize()).width() + m_spacing;
    // Takes off the spacing after the last child; with no children that would go negative, hence
    // the 0.
    return QSize(std::max(0, w - m_spacing), heightForWidth(std::max(width(), 200)));
}

QSize DsWrap::minimumSizeHint() const
{
    int w = 0;
    for (QWidget *c : m_items)
        w = std::max(w, std::min(c->sizeHint().width(), 200));
    return QSize(w, 0);
}

void DsWrap::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place(width(), true);
}

bool DsWrap::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(e);
}

/*
 * Places the child widgets in rows whose column count depends on the available width. One routine
 * walks the rows and returns the total height. The size queries run it as a dry run, while resize
 * and layout-request events run it again and move the children. Whatever may change the height is
 * followed by updateGeometry(), so the surrounding layout asks for the size again.
 */
#include "features/dashboard/widgets/dashboard_grid.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kGap = 12;

int heightAt(const QWidget *w, int width)
{
    // A negative answer counts as no answer, and the size hint's height is used instead.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    return h >= 0 ? h : w->sizeHint().height();
}
} // namespace

DashboardGrid::DashboardGrid(std::function<int(double)> columns, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns))
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void DashboardGrid::addWidget(QWidget *w, double weight)
{
    w->setParent(this);
    m_items << w;
    m_weights << weight;
    w->show();
    updateGeometry();
}

void DashboardGrid::setTrailingGap(bool on)
{
    m_trailing = on;
    updateGeometry();
}

int DashboardGrid::columnsNow() const { return std::max(1, m_columns(width())); }

int DashboardGrid::place(int width, bool apply) const
{
    // At least one column, since the loop below advances by this count and would not end with 0.
    const int cols = std::max(1, m_columns(width));
    int y = 0;
    for (int start = 0; start < m_items.size(); start += cols) {
        const int end = std::min<int>(int(m_items.size()), start + cols);
        double weights = 0;
        for (int i = start; i < end; ++i)
            weights += m_weights[i];
        const double free = std::max(0, width - kGap * (end - start - 1));
        double x = 0;
        int rowHeight = 0;
        for (int i = start; i < end; ++i) {
            // At width 400 two children of weight 1 share 388 px: each gets 194 and the second
            // starts at x = 206. The lower bound of 1e-9 avoids dividing by zero when a row's
            // weights add up to 0.
            const int w = int(std::floor(free * m_weights[i] / std::max(weights, 1e-9)));
            const int h = heightAt(m_items[i], w);
            if (apply)
                m_items[i]->setGeometry(int(std::round(x)), y, w, h);
            rowHeight = std::max(rowHeight, h);
            x += w + kGap;
        }
        y += rowHeight;
        if (end < m_items.size() || m_trailing)
            y += kGap;
    }
    return y;
}

int DashboardGrid::heightForWidth(int w) const { return place(w, false); }

QSize DashboardGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, place(w, false));
}

QSize DashboardGrid::minimumSizeHint() const { return QSize(0, 0); }

void DashboardGrid::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place(width(), true);
    // Rows move from side by side to stacked: the page's height changes.
    updateGeometry();
}

bool DashboardGrid::event(QEvent *e)
{
    // Qt posts this when a child's size hint changes; the grid has to place its children itself.
    if (e->type() == QEvent::LayoutRequest) {
        place(width(), true);
        updateGeometry();
    }
    return QWidget::event(e);
}

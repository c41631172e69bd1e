/*
 * Draws a titled frame around a table body supplied by the caller, and a header row that sizes
 * itself from its column widths. rebuild() throws the whole inner tree away and makes it anew from
 * the stored params: title, surface with either the nested scroll areas or the empty widget, then
 * the footer. The caller's widgets are detached first so that they survive this. Scroll bars need
 * two passes: the first build leaves them off, and a zero-delay timer starts a second build that
 * turns them on.
 */
#include "app/widgets/tesmor_table_frame.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// Measuring, cutting and painting the labels all use this one font; a different font in one place
// would make labelTextLeft() and sizeHint() disagree with what is drawn.
QFont headFont() { return typeface(12, 600, 0.15); }
// Each depth feeds both the shadow drawn and the margin kept free for it, so the two stay in step.
constexpr double kHeaderDepth = 4;
constexpr double kFrameDepth = 3.2;

// The frame's title: an icon tile bordered in the accent and the title text.
class SectionTitle : public QWidget
{
public:
    SectionTitle(QString title, QString icon, QColor accent)
        : m_title(std::move(title)), m_icon(std::move(icon)), m_accent(accent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The extent is for depth 2.8, the same depth paintEvent() gives the tile; changing just
        // one of them would cut the shadow or shift the tile. The 100 is a nominal text width, as
        // the title is elided to the real one.
        const int e = NeuPaint::shadowExtent(2.8);
        return QSize(36 + 10 + 100, 36 + 2 * e);
    }
    // Down to the bare tile width, so a long title never keeps the frame from shrinking.
    QSize minimumSizeHint() const override { return QSize(36, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dk = dark(this);
        const int e = NeuPaint::shadowExtent(2.8);
        const QRectF tile(e, e, 36, 36);
        const QColor fill = over(withAlpha(QColor(Qt::black), dk ? 55 : 35), baseColor(this));
        NeuPaint::surface(p, tile, surfaceStyle(fill, 2.8, 0.85, 0.18, 14, withAlpha(m_accent, dk ? 155 : 135), 1.1), dk);
        drawIcon(p, tile, m_icon, 18, onSurface(this, 235, 225));
        drawElided(p, QRectF(tile.right() + 10, 0, width() - tile.right() - 10, height()), m_title,
                   typeface(13.6, 600, 0.2), onSurface(this, 235, 230));
    }

private:
    QString m_title, m_icon;
    QColor m_accent;
};
} // namespace

// ---------------------------------------------------------------------------

TesmorTableHeaderRow::TesmorTableHeaderRow(const QList<TesmorTableColumn> &columns, QMargins cellPadding,
                                           double corner, QWidget *parent)
    : QWidget(parent), m_cols(columns), m_pad(cellPadding), m_corner(corner)
{
    // Fixed in both directions, because a stretched row would no longer match the column widths.
    // The resize gives the row its real geometry even without a layout, so labelRect() works
    // before it is shown.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

int TesmorTableHeaderRow::shadowMargin() { return NeuPaint::shadowExtent(kHeaderDepth); }

QSize TesmorTableHeaderRow::sizeHint() const
{
    double w = 0;
    for (const auto &c : m_cols)
        w += c.width;
    const double h = m_pad.top() + QFontMetricsF(headFont()).height() + m_pad.bottom();
    const int m = shadowMargin();
    // Rounded up so that fractional widths are not cut: columns of 100, 80.5 and 60 need 241 plus
    // the shadow margin on both sides.
    return QSize(int(std::ceil(w)) + 2 * m, int(std::ceil(h)) + 2 * m);
}

QRectF TesmorTableHeaderRow::faceRect() const
{
    const int m = shadowMargin();
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

QRectF TesmorTableHeaderRow::labelRect(int i) const
{
    // Adds up the widths before column i, then takes the padding off. With widths 100 and 80 and a
    // side padding of 10, column 1 starts 110 right of the face and is 60 wide. The index must be
    // a valid column.
    const QRectF f = faceRect();
    double x = f.left();
    for (int k = 0; k < i; ++k)
        x += m_cols.at(k).width;
    return QRectF(x + m_pad.left(), f.top() + m_pad.top(), m_cols.at(i).width - m_pad.left() - m_pad.right(),
                  f.height() - m_pad.top() - m_pad.bottom());
}

QString TesmorTableHeaderRow::shownLabel(int i) const
{
    return QFontMetricsF(headFont()).elidedText(m_cols.at(i).label, Qt::ElideRight, labelRect(i).width());
}

double TesmorTableHeaderRow::labelTextLeft(int i) const
{
    const QRectF r = labelRect(i);
    if (!m_cols.at(i).numeric)
        return r.left();
    // Right-aligned text starts its own width before the right edge, measured after cutting: an
    // edge at 170 and a text 42 wide give 128.
    return r.right() - QFontMetricsF(headFont()).horizontalAdvance(shownLabel(i));
}

void TesmorTableHeaderRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    NeuPaint::surface(p, faceRect(),
                      surfaceStyle(baseColor(this), kHeaderDepth, 0.85, 0.18, m_corner, TesmorTokens::stroke(this), 1),
                      dark(this));
    const QColor c = onSurface(this, 190, 175);
    for (int i = 0; i < m_cols.size(); ++i) {
        const Qt::Alignment a = (m_cols.at(i).numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        drawElided(p, labelRect(i), m_cols.at(i).label, headFont(), c, a);
    }
}

// ---------------------------------------------------------------------------

TesmorTableFrame::TesmorTableFrame(const TesmorTableFrameParams &p, QWidget *parent) : QWidget(parent), m_p(p)
{
    rebuild();
}

void TesmorTableFrame::setParams(const TesmorTableFrameParams &p)
{
    // Widgets shown under the old params and not passed again are deleted with the old tree, so a
    // caller must hand in once more whatever it wants to keep.
    m_p = p;
    rebuild();
}

bool TesmorTableFrame::scrollBarsShown() const
{
    // Asks for the policy, not for visibility. In the empty state there are no areas, so the
    // answer is false.
    return m_hArea && m_vArea && m_hArea->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
           m_vArea->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

QWidget *TesmorTableFrame::_scrollBody()
{
    // Outer area scrolls sideways over a box at least minWidth wide; inside it
    // the inner area scrolls the rows, so header and rows move together sideways.
    m_hArea = new QScrollArea;
    m_hArea->setObjectName(QStringLiteral("tableHorizontal"));
    m_hArea->setFrameShape(QFrame::NoFrame);
    m_hArea->setWidgetResizable(true);
    m_hArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_vArea = new QScrollArea;
    m_vArea->setObjectName(QStringLiteral("tableVertical"));
    m_vArea->setFrameShape(QFrame::NoFrame);
    m_vArea->setWidgetResizable(true);
    m_vArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The resizable outer area stretches this one to its viewport but not below the minimum. With
    // minWidth 812.5, a viewport narrower than 813 scrolls sideways and a wider one is filled.
    m_vArea->setMinimumWidth(int(std::ceil(m_p.minWidth)));
    for (QScrollArea *a : {m_hArea.data(), m_vArea.data()}) {
        a->setAutoFillBackground(false);
        a->viewport()->setAutoFillBackground(false);
    }
    // Bars only once the first frame is drawn and the scroll views of an
    // earlier build exist; rebuild() schedules the build that adds them.
    const bool bars = m_firstFrameDone && m_hadScrollViews;
    m_hArea->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_vArea->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // setWidget() takes ownership and switches on the background fill of what it gets, so the fill
    // is cleared only after both calls.
    if (m_p.body)
        m_vArea->setWidget(m_p.body);
    m_hArea->setWidget(m_vArea);
    // QScrollArea fills what it holds; the rows lie on the frame's own surface.
    if (m_p.body)
        m_p.body->setAutoFillBackground(false);
    m_vArea->setAutoFillBackground(false);
    return m_hArea;
}

void TesmorTableFrame::rebuild()
{
    // The body, empty state and footer belong to the caller's params; keep them
    // alive across the rebuild by taking them out of the old tree first.
    m_hadScrollViews = m_hArea && m_vArea;
    // A widget that loses its parent also leaves its layout, so the deletions below cannot reach
    // it. It has no owner until it is added again.
    for (QWidget *w : {m_p.body, m_p.empty, m_p.footer})
        if (w)
            w->setParent(nullptr);
    if (auto *old = layout()) {
        QLayoutItem *it;
        while ((it = old->takeAt(0))) {
            // Spacer items have no widget, and deleting null does nothing.
            delete it->widget();
            delete it;
        }
        // A widget holds just one layout; the new one could not be installed while this one
        // exists.
        delete old;
    }
    m_hArea = nullptr;
    m_vArea = nullptr;

    const int e = NeuPaint::shadowExtent(kFrameDepth);
    auto *col = new QVBoxLayout(this);
    // The shadow is painted inside this widget, so the content moves in by its extent too: an
    // extent of 8 with a padding of 14 gives 22.
    col->setContentsMargins(m_p.padding + QMargins(e, e, e, e));
    col->setSpacing(0);
    m_title = new SectionTitle(m_p.title, m_p.icon, m_p.accent);
    col->addWidget(m_title);
    col->addSpacing(10);

    m_area = new NeuSurface;
    m_area->setStyleFunction([](const QWidget *w) {
        return surfaceStyle(baseColor(w), kFrameDepth, 0.85, 0.18, TesmorNeuTheme::of(w).corner, QColor(0, 0, 0, 0), 0);
    });
    m_stack = new QWidget;
    auto *sl = new QVBoxLayout(m_stack);
    sl->setContentsMargins(0, 0, 0, 0);
    if (m_p.isEmpty) {
        if (m_p.empty)
            sl->addWidget(m_p.empty);
    } else {
        sl->addWidget(_scrollBody());
    }
    m_area->setChild(m_stack);
    // The stretch gives spare height to the table; title and footer keep their own.
    col->addWidget(m_area, 1);
    if (m_p.footer) {
        col->addSpacing(10);
        col->addWidget(m_p.footer);
    }
    // The bars wait for the first frame and for scroll views to exist.
    if (!m_p.isEmpty && !scrollBarsShown() && !m_rebuildScheduled) {
        // Several setParams() calls before the event loop runs share one timer. The build it
        // starts finds earlier scroll views, turns the bars on and so schedules nothing more.
        m_rebuildScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before rebuild(), which may have to schedule again. The state is tested anew
            // because setParams() may have switched to the empty state meanwhile.
            m_rebuildScheduled = false;
            m_firstFrameDone = true;
            if (!m_p.isEmpty && !scrollBarsShown())
                rebuild();
        });
    } else if (m_p.isEmpty && !m_firstFrameDone) {
        // An empty table needs no second build, just the mark. When rows arrive later, their first
        // build still has no earlier scroll views and schedules the one with bars.
        QTimer::singleShot(0, this, [this] { m_firstFrameDone = true; });
    }
}

void TesmorTableFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The same extent as in the layout margins of rebuild(), so the face ends where the padding
    // begins.
    const int e = NeuPaint::shadowExtent(kFrameDepth);
    NeuPaint::surface(p, QRectF(rect()).adjusted(e, e, -e, -e),
                      surfaceStyle(baseColor(this), kFrameDepth, 0.85, 0.18, 18, TesmorTokens::stroke(this), 1),
                      dark(this));
}

bool TesmorTableFrame::event(QEvent *e) { return QWidget::event(e); }

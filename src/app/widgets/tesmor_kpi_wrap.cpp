/*
 * Shows key figures as tiles that flow into rows, or skeleton tiles while loading. The wrap
 * derives a shared tile width from a given width or the window's, and rebuild() throws the tiles
 * away and makes new ones whenever the items, options, loading state or that width change. A tile
 * therefore keeps its item and size for life, and a pointer to one does not outlive a rebuild.
 * layoutTiles() serves both for placing the tiles and for answering heightForWidth(), so the two
 * agree. Within a tile, the height, the trailing widget's place and the painting repeat the same
 * measures and have to be changed together.
 */
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/kpi_metrics.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QPainter>

using namespace tesmor::ui;
namespace kpi = tesmor::kpi;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// The depth draws the card's shadow and also sets the margin kept free for it, through
// shadowMargin().
constexpr double kCardDepth = 6;
constexpr double kIconTile = 40;
constexpr double kRailW = 10;
constexpr double kRailH = 38;

QFont titleFont() { return typeface(12.2, 600, 0.15); }
QFont valueFont() { return typeface(16.5, 600, 0.2); }
} // namespace

// ---------------------------------------------------------------------------

TesmorKpiTileView::TesmorKpiTileView(std::optional<TesmorKpiItem> item, double width, std::optional<double> height,
                                     const QMargins &padding, double defaultStrength, QWidget *parent)
    : TesmorPressable(parent), m_item(std::move(item)), m_width(width), m_height(height), m_padding(padding),
      m_defaultStrength(defaultStrength)
{
    setObjectName(m_item ? QStringLiteral("kpiTile") : QStringLiteral("kpiSkeleton"));
    if (tappable()) {
        setAccessibleName(m_item->title);
        // Tab reaches it; a click presses it without taking the keyboard there.
        setTakesFocus(true, false);
        setOnPressed(m_item->onTap);
    }
    // The trailing widget must exist before the size is taken, since textColumnHeight() counts its
    // height. The factory runs once per tile, so a rebuild asks it for a new widget, and it may
    // return null.
    if (m_item && m_item->trailing) {
        m_trailing = m_item->trailing();
        if (m_trailing)
            m_trailing->setParent(this);
    }
    const int m = shadowMargin();
    resize(int(std::round(m_width)) + 2 * m, int(std::ceil(faceHeight())) + 2 * m);
    placeTrailing();
}

int TesmorKpiTileView::shadowMargin() { return NeuPaint::shadowExtent(kCardDepth); }

QRectF TesmorKpiTileView::faceRect() const
{
    // The face keeps its fractional width although the widget is sized in whole pixels. The wrap
    // lays out by this face, so rounding does not add up along a row.
    const int m = shadowMargin();
    return QRectF(m, m, m_width, faceHeight());
}

double TesmorKpiTileView::strength() const
{
    const double own = m_item && m_item->strength ? *m_item->strength : m_defaultStrength;
    return kpi::strength(&own, m_defaultStrength);
}

double TesmorKpiTileView::railDepth() const { return kpi::railDepth(strength(), tappable()); }

double TesmorKpiTileView::textColumnHeight(double width) const
{
    // A skeleton's column is its two bars and the gap between them, 34 in all, matching what
    // paintEvent() draws.
    if (!m_item)
        return 10 + 10 + 14;
    const double title = wrappedHeight(m_item->title, titleFont(), width, 2, 1.05);
    double valueRow = lineHeightPx(valueFont(), 1.0);
    if (m_trailing)
        valueRow = std::max<double>(valueRow, m_trailing->sizeHint().height());
    return title + 8 + valueRow;
}

double TesmorKpiTileView::faceHeight() const
{
    // A fixed height wins even when the content needs more.
    if (m_height)
        return *m_height;
    // What is left for the texts after the icon tile, the rail and their gaps of 12 and 10. A tile
    // 200 wide with 12 padding on each side leaves 200 - 24 - 40 - 12 - 10 - 10 = 104.
    const double textW = m_width - m_padding.left() - m_padding.right() - kIconTile - 12 - 10 - kRailW;
    // The icon tile makes 40 the least content height. A very narrow tile is measured at width 1,
    // so the text measure does not get a zero or negative width.
    const double content = std::max({kIconTile, kRailH, textColumnHeight(std::max(1.0, textW))});
    return content + m_padding.top() + m_padding.bottom();
}

QSize TesmorKpiTileView::sizeHint() const
{
    const int m = shadowMargin();
    return QSize(int(std::round(m_width)) + 2 * m, int(std::ceil(faceHeight())) + 2 * m);
}

QRectF TesmorKpiTileView::contentRect() const
{
    return faceRect().adjusted(m_padding.left(), m_padding.top(), -m_padding.right(), -m_padding.bottom());
}

void TesmorKpiTileView::placeTrailing()
{
    if (!m_trailing)
        return;
    // Repeats the text geometry of paintEvent(): the widget ends at the text column's right edge
    // and is centred in the value row, below the title and its gap of 8.
    const QRectF c = contentRect();
    const double textX = c.left() + kIconTile + 12;
    const double textW = c.width() - kIconTile - 12 - 10 - kRailW;
    const double colH = textColumnHeight(textW);
    const double top = c.top() + (c.height() - colH) / 2;
    const double titleH = wrappedHeight(m_item->title, titleFont(), textW, 2, 1.05);
    const QSize ts = m_trailing->sizeHint();
    const double rowH = std::max<double>(lineHeightPx(valueFont(), 1.0), ts.height());
    const double y = top + titleH + 8 + (rowH - ts.height()) / 2;
    m_trailing->setGeometry(int(std::round(textX + textW - ts.width())), int(std::round(y)), ts.width(), ts.height());
}

void TesmorKpiTileView::resizeEvent(QResizeEvent *) { placeTrailing(); }

void TesmorKpiTileView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dk = dark(this);
    const QColor base = baseColor(this);
    const QColor stroke = TesmorTokens::stroke(this);
    const QRectF face = faceRect();
    const QRectF c = contentRect();

    if (!m_item) {
        NeuPaint::surface(p, face, surfaceStyle(base, kCardDepth, 0.85, 0.18, 18, stroke, 1), dk);
        const QColor faintStroke = withAlpha(stroke, dk ? 90 : 80);
        const QRectF icon(c.left(), c.top() + (c.height() - kIconTile) / 2, kIconTile, kIconTile);
        NeuPaint::surface(p, icon, surfaceStyle(TesmorTokens::surface2(this), 2.5, 0.85, 0.18, 14, faintStroke, 1), dk);
        const double textX = icon.right() + 12;
        const double textW = c.right() - kRailW - 10 - textX;
        const double colH = 10 + 10 + 14;
        // Without a fixed height the content is 40 high and the bars 34, so they start at the top
        // and leave 6 below; with one they are centred.
        const double top = m_height ? c.top() + (c.height() - colH) / 2 : c.top();
        p.setPen(Qt::NoPen);
        p.setBrush(onSurface(this, 28, 20));
        p.drawRoundedRect(QRectF(textX, top, std::min(160.0, textW), 10), 8, 8);
        p.drawRoundedRect(QRectF(textX, top + 20, std::min(90.0, textW), 14), 8, 8);
        const QRectF rail(c.right() - kRailW, c.top() + (c.height() - kRailH) / 2, kRailW, kRailH);
        p.setBrush(onSurface(this, 20, 16));
        p.setPen(QPen(faintStroke, 1));
        // Half a pixel inwards keeps the 1 px outline inside the rail.
        p.drawRoundedRect(rail.adjusted(0.5, 0.5, -0.5, -0.5), kRailW / 2, kRailW / 2);
        return;
    }

    const TesmorKpiItem &it = *m_item;
    const double s = strength();
    const QColor C = it.color;
    const QColor fill = over(withAlpha(C, kpi::cardTintAlpha(s, dk)), base);
    NeuPaint::surface(p, face, surfaceStyle(fill, kCardDepth, 0.85, 0.18, 18, stroke, 1), dk);
    // The pressed tint goes on before the icon, rail and texts, so it does not colour them.
    if (isPressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(C, 22));
        p.drawRoundedRect(face, 18, 18);
    }

    // Icon tile.
    const QRectF icon(c.left(), c.top() + (c.height() - kIconTile) / 2, kIconTile, kIconTile);
    const QColor iconFill = over(withAlpha(QColor(Qt::black), dk ? 55 : 35), base);
    NeuPaint::surface(p, icon, surfaceStyle(iconFill, 2.5, 0.85, 0.18, 14, withAlpha(C, dk ? 140 : 120), 1), dk);
    drawIcon(p, icon, it.icon, 20, onSurface(this, 235, 225));

    // Rail.
    const QRectF rail(c.right() - kRailW, c.top() + (c.height() - kRailH) / 2, kRailW, kRailH);
    const QColor railFill = over(withAlpha(C, kpi::railFillAlpha(s, dk)), base);
    NeuStyle rs = surfaceStyle(railFill, railDepth(), 0.9, 0.22, 999, withAlpha(C, kpi::railBorderAlpha(s, dk)), 1.2);
    // Half the rail's width, 5, makes its ends semicircles.
    rs.setCorner(kRailW / 2);
    NeuPaint::surface(p, rail, rs, dk);

    // Texts.
    const double textX = icon.right() + 12;
    const double textW = rail.left() - 10 - textX;
    const double colH = textColumnHeight(textW);
    const double top = m_height ? c.top() + (c.height() - colH) / 2 : c.top() + (c.height() - colH) / 2;
    const double titleH =
        drawWrapped(p, QRectF(textX, top, textW, colH), it.title, titleFont(), onSurface(this, 175, 160), 2, 1.05);
    // The value gives up the trailing widget's width and a gap of 8, so the two do not overlap:
    // 104 with a widget 30 wide leaves 66.
    double valueW = textW;
    if (m_trailing)
        valueW -= 8 + m_trailing->sizeHint().width();
    double rowH = lineHeightPx(valueFont(), 1.0);
    if (m_trailing)
        rowH = std::max<double>(rowH, m_trailing->sizeHint().height());
    drawElided(p, QRectF(textX, top + titleH + 8, std::max(0.0, valueW), rowH), it.value, valueFont(),
               onSurface(this, 235, 230));
}

// ---------------------------------------------------------------------------

TesmorKpiWrap::TesmorKpiWrap(QWidget *parent) : QWidget(parent)
{
    // Parent layouts ask heightForWidth() only when the size policy says so; without this the
    // height would not follow the number of rows.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void TesmorKpiWrap::setItems(const QList<TesmorKpiItem> &items)
{
    // Items set while loading are kept and appear once loading ends.
    m_items = items;
    rebuild();
}

void TesmorKpiWrap::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    rebuild();
}

void TesmorKpiWrap::setOptions(const TesmorKpiWrapOptions &o)
{
    // Replaces all options, including a width stored earlier by fitWidth().
    m_opt = o;
    rebuild();
}

void TesmorKpiWrap::fitWidth(double layoutWidth)
{
    // One pixel less: tiles are placed and sized at whole pixels, and their
    // rounding must not push the last shadow past the edge.
    const double faces = std::max(0.0, layoutWidth - 2 * TesmorKpiTileView::shadowMargin() - 1);
    // A change under half a pixel is ignored, so repeated layout passes do not rebuild the tiles.
    // Once a width is stored here, resizeEvent() no longer follows the window.
    if (m_opt.maxWidth && std::abs(*m_opt.maxWidth - faces) < 0.5)
        return;
    m_opt.maxWidth = faces;
    rebuild();
}

double TesmorKpiWrap::_tileW(int n, double w) const
{
    return kpi::tileWidth(n, w, m_opt.spacing, m_opt.minTileWidth, m_opt.maxTileWidth);
}

double TesmorKpiWrap::givenWidth() const
{
    if (m_opt.maxWidth)
        return *m_opt.maxWidth;
    // The window's width counts rather than the wrap's own, so the tile width does not depend on
    // the layout it feeds. A wrap without a parent is its own window.
    const QWidget *win = window();
    return win ? win->width() : width();
}

int TesmorKpiWrap::columnCount() const { return kpi::columns(kpi::availableWidth(givenWidth())); }

double TesmorKpiWrap::tileWidth() const { return _tileW(columnCount(), kpi::availableWidth(givenWidth())); }

void TesmorKpiWrap::rebuild()
{
    // A tile the keyboard is on hands its place to the new tile there; the
    // wrap holds the focus meanwhile, so it does not jump down the page.
    int focusedAt = -1;
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i]->hasFocus()) {
            focusedAt = i;
            setFocus(Qt::OtherFocusReason);
        }
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const double t = tileWidth();
    // Outside loading the count must not exceed the number of items, because the loop indexes
    // m_items with it.
    const int count = kpi::tileCount(m_loading, int(m_items.size()));
    for (int i = 0; i < count; ++i) {
        TesmorKpiTileView *tile;
        if (m_loading) {
            tile = new TesmorKpiTileView(std::nullopt, t, m_opt.tileHeight, m_opt.tilePadding, m_opt.strength, this);
        } else {
            const TesmorKpiItem &it = m_items.at(i);
            const double w = kpi::itemWidth(it.width ? &*it.width : nullptr, t);
            // The item's own height comes first, then the common one; with neither, the tile
            // measures its content.
            const std::optional<double> h = it.height ? it.height : m_opt.tileHeight;
            tile = new TesmorKpiTileView(it, w, h, m_opt.tilePadding, m_opt.strength, this);
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles << tile;
    }
    layoutTiles(width(), true);
    // The new tiles can change the size hint and the height for a width, so the parent layout has
    // to ask again.
    updateGeometry();
    // If there are now fewer tiles, or the new one takes no focus, the focus stays on the wrap.
    if (focusedAt >= 0 && focusedAt < m_tiles.size() && m_tiles[focusedAt]->focusPolicy() != Qt::NoFocus)
        m_tiles[focusedAt]->setFocus(Qt::OtherFocusReason);
}

int TesmorKpiWrap::layoutTiles(int width, bool apply) const
{
    // Faces are placed in the wrap's width less a shadow margin on each side.
    const int m = TesmorKpiTileView::shadowMargin();
    const double avail = std::max(0, width - 2 * m);
    double x = 0, y = 0, lineH = 0;
    bool lineEmpty = true;
    for (TesmorKpiTileView *tile : m_tiles) {
        const QRectF f = tile->faceRect();
        // A tile that does not fit starts a new row, unless its row is empty: a tile wider than
        // the wrap is still placed, alone. With 320 available, faces of 150 and spacing 12, the
        // second ends at 312 and stays; the third would start at 324 and moves down. The half
        // pixel absorbs fractions in the widths.
        if (!lineEmpty && x + f.width() > avail + 0.5) {
            x = 0;
            y += lineH + m_opt.runSpacing;
            lineH = 0;
            lineEmpty = true;
        }
        // The position is that of the whole tile, whose own margin moves the face in by m.
        // Neighbouring tiles therefore overlap in their shadow margins, and the spacing is
        // measured between faces.
        if (apply)
            tile->move(int(std::round(x)), int(std::round(y)));
        x += f.width() + m_opt.spacing;
        // The tallest face in a row decides where the next row starts.
        lineH = std::max(lineH, f.height());
        lineEmpty = false;
    }
    return m_tiles.isEmpty() ? 0 : int(std::ceil(y + lineH)) + 2 * m;
}

int TesmorKpiWrap::heightForWidth(int w) const { return layoutTiles(w, false); }

QSize TesmorKpiWrap::sizeHint() const
{
    const int m = TesmorKpiTileView::shadowMargin();
    const double given = kpi::availableWidth(givenWidth());
    const int n = kpi::columns(given);
    // n tiles have n - 1 gaps: three of 150 with spacing 12 make 474, plus the shadow margins.
    // Items with a width of their own are not counted in this.
    const int w = int(std::ceil(n * _tileW(n, given) + (n - 1) * m_opt.spacing)) + 2 * m;
    return QSize(w, heightForWidth(w));
}

// Lets a parent make the wrap narrower than its hint; the tiles then flow into more rows.
QSize TesmorKpiWrap::minimumSizeHint() const { return QSize(0, 0); }

void TesmorKpiWrap::resizeEvent(QResizeEvent *)
{
    // The tile width follows the window when no width is given.
    if (!m_tiles.isEmpty() && !m_opt.maxWidth && !m_loading) {
        const double t = tileWidth();
        // The first item without a width of its own shows which shared width the tiles were built
        // with. If every item sets its width, there is nothing to compare and the tiles are just
        // placed again.
        const TesmorKpiTileView *first = nullptr;
        for (int i = 0; i < m_tiles.size() && !first; ++i)
            if (!m_items.at(i).width)
                first = m_tiles.at(i);
        if (first && std::abs(first->faceRect().width() - t) > 0.01) {
            // rebuild() places the new tiles itself, so there is nothing left to do here.
            rebuild();
            return;
        }
    } else if (m_loading && !m_tiles.isEmpty() && !m_opt.maxWidth &&
               std::abs(m_tiles.first()->faceRect().width() - tileWidth()) > 0.01) {
        rebuild();
        return;
    }
    layoutTiles(width(), true);
}

bool TesmorKpiWrap::event(QEvent *e)
{
    // A new parent can mean another window, and with it another width to derive the tiles from.
    if (e->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(e);
}

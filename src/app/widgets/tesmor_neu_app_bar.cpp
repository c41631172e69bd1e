/*
 * Paints a screen's title bar and the tab strip that can sit below it. The bar builds its row once
 * from its parameters, and its fixed height is the row plus the strip's preferred height. The
 * strip splits its width evenly into tabs and keeps only the index it was last given: a press goes
 * out through onSelected, and the highlight moves when setCurrentIndex is called. The bar paints
 * its own face without depth, while paintShadow lets the host draw glow and shadow outside the
 * bar's rectangle, before the bar itself.
 */
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_text.h"

#include <QPainterPath>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr int kRowHeight = 56;
const NeuCorners kBarCorners{0, 0, 20, 20};

// Shared by the face and the shadow so that their corners and intensity match; each caller then
// switches off the part it doesn't want. The absolute value keeps the depth from going negative,
// whatever sign the theme uses.
NeuStyle barStyle(const QWidget *w)
{
    const NeuThemeData t = TesmorNeuTheme::of(w);
    NeuStyle s;
    s.color = t.baseColor;
    s.border = {true, TesmorTokens::stroke(w), 1};
    s.corners = kBarCorners;
    s.depth = std::abs(t.depth);
    s.intensity = std::clamp(t.intensity, 0.0, 1.0);
    s.surfaceIntensity = s.intensity;
    return s;
}
} // namespace

TesmorNeuTabBar::TesmorNeuTabBar(Params p, QWidget *parent) : PressableParts(parent), m_p(std::move(p))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(preferredHeight());
    partsChanged();
}

void TesmorNeuTabBar::partPressed(int i)
{
    // Calling the copy keeps the closure alive even if the call replaces m_p or deletes the strip,
    // so no member may be touched after it.
    auto f = m_p.onSelected; // the caller may rebuild the strip
    f(i);
}

int TesmorNeuTabBar::preferredHeight() const
{
    return int(std::ceil(m_p.stripHeight)) + m_p.padding.top() + m_p.padding.bottom();
}

QSize TesmorNeuTabBar::sizeHint() const { return QSize(400, preferredHeight()); }

void TesmorNeuTabBar::setCurrentIndex(int i)
{
    // Only stores and repaints, without calling onSelected, so a caller can set the index from its
    // own handler without a loop. An index outside the list simply highlights no tab.
    m_p.currentIndex = i;
    update();
}

QRectF TesmorNeuTabBar::stripRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(m_p.padding));
}

QRectF TesmorNeuTabBar::tabRect(int i) const
{
    const QRectF s = stripRect();
    // At least 1, so an empty strip doesn't divide by zero. With three tabs in a 300 wide strip
    // each is 100 wide and tab 2 starts 200 from the strip's left edge.
    const int n = std::max<qsizetype>(1, m_p.tabs.size());
    const double w = s.width() / n;
    return QRectF(s.left() + i * w, s.top(), w, s.height());
}

void TesmorNeuTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const NeuThemeData t = TesmorNeuTheme::of(this);
    const QColor A = m_p.accent.value_or(TesmorTokens::accent(this));
    const QRectF strip = stripRect();
    // Drawn before the surface, which then covers the part of the glow that lies under the strip.
    NeuPaint::boxShadow(p, strip, NeuCorners::all(16), withAlpha(A, dark ? 50 : 40), QPointF(0, 14), 24);
    NeuStyle s;
    s.color = t.baseColor;
    s.border = {true, TesmorTokens::stroke(this), 1};
    s.setCorner(16);
    s.depth = std::abs(t.depth);
    s.intensity = std::clamp(t.intensity, 0.0, 1.0);
    NeuPaint::surface(p, strip, s, dark);
    const QColor labelBase = dark ? argb(0xFFFFFFFF) : argb(0xFF000000);
    for (int i = 0; i < m_p.tabs.size(); ++i) {
        const QRectF r = tabRect(i);
        const bool sel = i == m_p.currentIndex;
        const QPainterPath shape = NeuPaint::shapePath(r, NeuCorners::all(14));
        if (sel) {
            NeuPaint::boxShadow(p, r, NeuCorners::all(14), withAlpha(A, dark ? 70 : 85), QPointF(0, 10), 16);
            p.fillPath(shape, over(withAlpha(A, dark ? 36 : 44), t.baseColor));
            p.setPen(QPen(withAlpha(A, dark ? 150 : 170), 1.1));
            // Half the 1.1 pen width is 0.55; insetting by that much keeps the stroke inside the
            // tab, and the radius shrinks with it from 14 to 13.45.
            p.drawPath(NeuPaint::shapePath(r.adjusted(0.55, 0.55, -0.55, -0.55), NeuCorners::all(13.45)));
        }
        // The press tint wins over the hover tint, and hover shows only when there is a handler to
        // call.
        if (i == pressedPart())
            p.fillPath(shape, withAlpha(A, 22));
        else if (i == hoveredPart() && m_p.onSelected)
            p.fillPath(shape, withAlpha(argb(0xFFFFFFFF), dark ? 10 : 14));
        const QColor c = withAlpha(labelBase, sel ? 235 : 170);
        const QFont f = TesmorMaterialTheme::font(12.5, sel ? 600 : 500, 0.15);
        const QFontMetricsF fm(f);
        const Tab &tab = m_p.tabs[i];
        const double iconW = tab.icon.isEmpty() ? 0 : 18 + 6;
        // Leaves 8 free on each side: a 100 wide tab with an icon gives the text 100 - 16 - 24 =
        // 60. The lower bound of 0 covers tabs narrower than that.
        const QString text = fm.elidedText(tab.label, Qt::ElideRight, std::max(0.0, r.width() - 16 - iconW));
        const double w = iconW + fm.horizontalAdvance(text);
        // Icon and elided text are centred as one group, so the width is measured after eliding.
        double x = r.center().x() - w / 2;
        if (!tab.icon.isEmpty()) {
            TesmorIcons::paint(p, QRectF(x, r.center().y() - 9, 18, 18), tab.icon, c, 18);
            x += iconW;
        }
        p.setFont(f);
        p.setPen(c);
        // The 2 extra units are slack, so that rounding in the measured width doesn't clip the
        // last glyph.
        p.drawText(QRectF(x, r.top(), w - iconW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// ---------------------------------------------------------------------------

TesmorNeuAppBar::TesmorNeuAppBar(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_row = new QWidget(this);
    m_row->setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(6);
    if (m_p.showBack) {
        std::function<void()> back = m_p.onBack;
        if (!back)
            back = [this] {
                // The navigator's pop: close the screen's own window when it is
                // a pushed (top-level) screen; the main window is never closed.
                QWidget *w = window();
                // Having a parent widget is what tells a pushed window from the main one. A bar
                // that is itself the window is left alone too.
                if (w && w != this && w->parentWidget())
                    w->close();
            };
        const NeuThemeData t = TesmorNeuTheme::of(this);
        m_back = new NeuSoftButton({.icon = TesmorIcon::arrowBack, .iconSize = 20, .fg = t.appBar.iconColor,
                                    .padding = QMargins(10, 10, 10, 10), .corner = 14, .depth = 0,
                                    .strokeBorder = true, .onPressed = back});
        row->addWidget(m_back, 0, Qt::AlignVCenter);
    } else {
        row->addSpacing(6);
    }
    // The icon and title, centred in the free width.
    auto *group = new QWidget(m_row);
    auto *gl = new QHBoxLayout(group);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    // This stretch and the one after the title share the spare width equally, which centres the
    // pair within the group, not within the whole bar: buttons on one side shift it.
    gl->addStretch(1);
    m_iconBox = new NeuIconBox({.icon = m_p.icon, .size = 40, .iconSize = 24, .corner = 12,
                                .shape = NeuShape::concave, .borderWidth = 0});
    gl->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    gl->addSpacing(10);
    auto *title = new DsText(m_p.title, {20, 700, QColor(), 0, 1.5}, DsText::Box::padded);
    title->setDepth(std::abs(TesmorNeuTheme::of(this).depth));
    title->setSurfaceIntensity(0.25);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    gl->addWidget(title, 0, Qt::AlignVCenter);
    gl->addStretch(1);
    row->addWidget(group, 1);
    // Adding the actions to the layout makes them children of the row, so they are destroyed with
    // the bar.
    for (QWidget *a : m_p.actions)
        row->addWidget(a, 0, Qt::AlignVCenter);
    m_help = new HelpActionButton(m_p.helpKey.isEmpty() ? m_p.title : m_p.helpKey, m_p.title, true);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    col->addWidget(m_row);
    if (m_p.bottom)
        col->addWidget(m_p.bottom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measured once, here: a strip 44 high with no padding gives 56 + 44 = 100. The strip fixes
    // its own height in its constructor, so the two agree.
    setFixedHeight(preferredHeight());
}

int TesmorNeuAppBar::preferredHeight() const
{
    return kRowHeight + (m_p.bottom ? m_p.bottom->preferredHeight() : 0);
}

QSize TesmorNeuAppBar::sizeHint() const { return QSize(600, preferredHeight()); }
QSize TesmorNeuAppBar::minimumSizeHint() const { return QSize(200, preferredHeight()); }

QColor TesmorNeuAppBar::glowColor() const
{
    const bool dark = TesmorTokens::isDark(this);
    return withAlpha(m_p.accent.value_or(TesmorTokens::accent(this)), dark ? 55 : 45);
}

void TesmorNeuAppBar::paintShadow(QPainter &p, const QPoint &offset) const
{
    const bool dark = TesmorTokens::isDark(this);
    // The painter belongs to the host, so offset moves the bar's rectangle into the host's
    // coordinates.
    const QRectF face = QRectF(rect()).translated(offset);
    NeuPaint::boxShadow(p, face, kBarCorners, glowColor(), QPointF(0, 12), dark ? 24 : 20);
    NeuStyle s = barStyle(this);
    // With a transparent fill and no border, the surface call is left to add the soft shadow over
    // the glow; the face comes later from paintEvent.
    s.color = QColor(0, 0, 0, 0);
    s.border.enabled = false;
    NeuPaint::surface(p, face, s, dark);
}

void TesmorNeuAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    NeuStyle s = barStyle(this);
    s.depth = 0; // the shadow is painted under the bar by its host
    NeuPaint::surface(p, QRectF(rect()), s, TesmorTokens::isDark(this));
}

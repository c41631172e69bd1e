/*
 * Draws and runs a navigation rail of collapsible groups of entries. GroupedRail keeps the rows,
 * the selected key, the callbacks and the accordion state; new state, a header tap or an entry tap
 * ends in rebuild, which makes the headers and entry buttons anew and swaps them in. Because these
 * widgets do not survive a change, rebuild hands the new ones the look last shown, and their
 * animations start from there. A tap runs its handler from the event loop, since the handler may
 * replace the very button that was pressed.
 */
#include "nav_rail_widget.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tab_order.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The two numbers are alphas, the dark theme's first. The colour pairs below are written this way:
// 230, 210 means 230 on dark and 210 on light.
QColor aPair(const QWidget *w, const QColor &c, int dark, int light)
{
    return tesmor::withAlpha(c, TesmorTokens::isDark(w) ? dark : light);
}
QColor baseColor(const QWidget *w) { return TesmorNeuTheme::of(w).baseColor; }

// Left bar with rounded left corners.
void leftBar(QPainter &p, const QRectF &face, double width, double radius, const QColor &color)
{
    if (width <= 0)
        return;
    const QRectF bar(face.left(), face.top() + 6, width, face.height() - 12);
    QPainterPath clip;
    clip.addRoundedRect(face, radius, radius);
    p.save();
    // The bar itself is a plain rectangle; clipping it to the face's outline gives it the round
    // corners. The save and restore around it keep the clip off whatever is drawn next.
    p.setClipPath(clip);
    p.fillRect(bar, color);
    p.restore();
}

// A value that moves from `from` to `to` over 160 ms (ease-out), calling
// `step` with each value; nothing runs when the two are equal.
void animate160(QWidget *owner, double from, double to, std::function<void(double)> step)
{
    // The start value is set at once, even when nothing will move, so the field it feeds is right
    // before the first paint.
    step(from);
    if (from == to)
        return;
    auto *anim = new QVariantAnimation(owner);
    anim->setDuration(160);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(from);
    anim->setEndValue(to);
    // The owner is both the animation's parent and the connection's context. A button deleted
    // half-way takes the animation along, and `step`, which writes to the button's fields, is not
    // called after that.
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [owner, step](const QVariant &v) {
        step(v.toDouble());
        owner->update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Alpha is mixed along with the colour, so a glow can fade in from full transparency.
QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(lerp(a.redF(), b.redF(), t), lerp(a.greenF(), b.greenF(), t),
                            lerp(a.blueF(), b.blueF(), t), lerp(a.alphaF(), b.alphaF(), t));
}

constexpr int kItemExtent = 8;   // room for the raised shadow
constexpr int kHeaderShadow = 6; // a header's room for its shadow, each side

} // namespace

// ---------------------------------------------------------------------------

NavItemButton::NavItemButton(const RailEntry &entry, bool selected, int badge, std::function<void()> onTap,
                             QWidget *parent, std::optional<bool> wasSelected)
    : TesmorPressable(parent), m_entry(entry), m_selected(selected), m_badge(badge), m_onTap(std::move(onTap))
{
    setMouseTracking(true);
    // Opening an entry runs from the event loop: the next press waits for
    // nothing of this one's.
    setEachPressCounts(true);
    if (m_entry.enabled && m_onTap)
        setOnPressed([this] { tap(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(m_entry.label);
    // The depth starts at its target without moving: after a rebuild only the bar is animated.
    m_depth = targetDepth();
    // `wasSelected` is the state shown before a rebuild. An entry newly selected grows its bar
    // from 0 to 4, one that lost the selection shrinks it from 4 to 0. Without a former state both
    // ends are equal and nothing moves.
    animate160(this, wasSelected.value_or(selected) ? 4 : 0, selected ? 4 : 0, [this](double v) { m_bar = v; });
}

// 68 high: 4 above and 12 below the face for the shadow, and 11 on each side of the 30 px icon
// box. paintEvent takes the same 4, 12 and 11 off again, so the numbers must change together.
QSize NavItemButton::sizeHint() const { return {220, 4 + 11 + 30 + 11 + 12}; }

// A selected entry stays at -6 whether hovered or not; the others stand at 6 and go to 8 under the
// pointer, a disabled one excepted.
double NavItemButton::targetDepth() const { return m_selected ? -6 : (m_entry.enabled && m_hovered ? 8 : 6); }

void NavItemButton::setHovered(bool hovered)
{
    if (!m_entry.enabled || hovered == m_hovered)
        return;
    m_hovered = hovered;
    // The surface rises or settles over 100 ms.
    if (!m_depthAnim) {
        m_depthAnim = new QVariantAnimation(this);
        m_depthAnim->setDuration(100);
        m_depthAnim->setEasingCurve(QEasingCurve::Linear);
        connect(m_depthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_depth = v.toDouble();
            update();
        });
    }
    // Restarted from the depth reached so far, so a pointer that leaves half-way turns the
    // movement round without a jump.
    m_depthAnim->stop();
    m_depthAnim->setStartValue(m_depth);
    m_depthAnim->setEndValue(targetDepth());
    m_depthAnim->start();
}

void NavItemButton::onViewState()
{
    // setHovered does nothing when the hover is unchanged, so the repaint for other changes of
    // state is asked for separately.
    setHovered(TesmorPressable::isHovered());
    update();
}

void NavItemButton::tap()
{
    if (!m_entry.enabled || !m_onTap)
        return;
    auto tap = m_onTap; // the tap may rebuild the rail and delete this button
    // The timer has no context object, so the copy runs even when the button is deleted before its
    // turn comes.
    QTimer::singleShot(0, [tap] { tap(); });
}

namespace {
// The ring every soft control draws while it has the keyboard.
void focusRing(QPainter &p, const QWidget *w, const QRectF &face, double corner)
{
    if (!w->hasFocus())
        return;
    p.setPen(QPen(tesmor::withAlpha(TesmorTokens::accent(w), 190), 1.6));
    p.setBrush(Qt::NoBrush);
    // The ring lies 1.5 inside the face, and its corner radius shrinks by the same 1.5 so that the
    // two curves stay parallel.
    p.drawPath(NeuPaint::shapePath(face.adjusted(1.5, 1.5, -1.5, -1.5), NeuCorners::all(corner - 1.5)));
}
} // namespace

void NavItemButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor accent = TesmorTokens::accent(this);
    const QColor on = tesmor::ui::onSurface(this, 255);

    const QRectF face = QRectF(rect()).adjusted(kItemExtent, 4, -kItemExtent, -12);
    NeuStyle st;
    st.color = baseColor(this);
    st.depth = m_depth;
    st.intensity = 0.8;
    st.surfaceIntensity = 0.4;
    st.border = NeuBorder{true, TesmorTokens::stroke(this), 1};
    st.setCorner(12);
    NeuPaint::surface(p, face, st, dark);
    focusRing(p, this, face, 12);
    leftBar(p, face, m_bar, 12, aPair(this, accent, 230, 210));

    // Icon box (30, raised, corner 12) with an 18 px glyph.
    const QRectF inner = face.adjusted(12, 11, -12, -11);
    const QRectF box(inner.left(), inner.center().y() - 15, 30, 30);
    NeuStyle bs;
    bs.color = baseColor(this);
    bs.depth = 3;
    bs.intensity = 0.8;
    bs.setCorner(12);
    bs.border = NeuBorder{false, QColor(), 0};
    NeuPaint::surface(p, box, bs, dark);
    // An entry without an icon gets a ring glyph. The selected icon, where there is one, wins over
    // both while the entry is selected.
    QString icon = m_entry.icon.isEmpty() ? QStringLiteral("radio_button_unchecked") : m_entry.icon;
    if (m_selected && !m_entry.selectedIcon.isEmpty())
        icon = m_entry.selectedIcon;
    const QColor iconColor = !m_entry.enabled ? tesmor::withAlpha(on, 110)
                             : m_selected     ? accent
                                              : TesmorTokens::iconBrandBlue(this);
    TesmorIcons::paint(p, box, icon, iconColor, 18);

    // `right` is the edge still free; the chevron and then the badge push it to the left, and the
    // label is elided to what remains. At a width of 220 the inner area runs from 20 to 200. A
    // selected entry with a badge text 8 wide has `right` go from 200 to 178 for the chevron and
    // to 142 for the badge, which leaves the label 82 from x = 60.
    double right = inner.right();
    if (m_selected) {
        const QRectF chev(right - 22, inner.center().y() - 11, 22, 22);
        TesmorIcons::paint(p, chev, QStringLiteral("chevron_right"), aPair(this, on, 170, 150), 22);
        right -= 22;
    }
    // An empty text means no badge is drawn, and its room goes to the label.
    const QString badge = rail::badgeText(m_badge);
    if (!badge.isEmpty()) {
        const QFont bf = TesmorMaterialTheme::font(11, 700);
        const double tw = QFontMetricsF(bf).horizontalAdvance(badge);
        const QRectF pill(right - 6 - (tw + 16), inner.center().y() - 10, tw + 16, 20);
        p.setPen(QPen(aPair(this, accent, 140, 120), 1));
        p.setBrush(TesmorTokens::tint(this, accent, 16, 12));
        p.drawRoundedRect(pill, 10, 10);
        p.setFont(bf);
        p.setPen(aPair(this, accent, 230, 220));
        p.drawText(pill, Qt::AlignCenter, badge);
        right = pill.left() - 6;
    }
    const QRectF labelRect(box.right() + 10, inner.top(), right - box.right() - 10, inner.height());
    const QFont lf = TesmorMaterialTheme::font(13, m_selected ? 600 : 500);
    p.setFont(lf);
    const int alpha = !m_entry.enabled ? 120 : m_selected ? 235 : 200;
    p.setPen(tesmor::withAlpha(on, alpha));
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(lf).elidedText(m_entry.label, Qt::ElideRight, labelRect.width()));
}

// ---------------------------------------------------------------------------

RailGroupHeader::RailGroupHeader(const QString &title, bool expanded, bool active, std::function<void()> onTap,
                                 QWidget *parent, std::optional<Look> was)
    : TesmorPressable(parent), m_title(title), m_expanded(expanded), m_active(active), m_onTap(std::move(onTap))
{
    setEachPressCounts(true);
    if (m_onTap)
        setOnPressed([this] { tap(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a former look the header counts as unchanged and m_progress stays at 1, the end of
    // the movement. After a change it runs from 0 to 1, and the bar's width and the dot are mixed
    // from m_was to the present look by it.
    m_was = was.value_or(look());
    animate160(this, m_was == look() ? 1.0 : 0.0, 1.0, [this](double v) { m_progress = v; });
}

RailGroupHeader::Look RailGroupHeader::look() const
{
    // Active comes before expanded, so a closed group still shows that the selected entry is in
    // it.
    return m_active ? Look::active : (m_expanded ? Look::expanded : Look::collapsed);
}

namespace {
double barFor(RailGroupHeader::Look l)
{
    return l == RailGroupHeader::Look::active ? 4 : (l == RailGroupHeader::Look::expanded ? 2 : 0);
}

// The dot of one look: colour, glow colour, glow offset and blur.
struct DotLook
{
    QColor color, glow;
    double offset, blur;
};

DotLook dotFor(const QWidget *w, RailGroupHeader::Look l)
{
    const QColor accent = TesmorTokens::accent(w);
    switch (l) {
    case RailGroupHeader::Look::active:
        return {aPair(w, accent, 230, 210), aPair(w, accent, 90, 70), 6, 12};
    case RailGroupHeader::Look::expanded:
        return {aPair(w, accent, 170, 150), aPair(w, accent, 60, 45), 4, 10};
    case RailGroupHeader::Look::collapsed:
        break;
    }
    // The collapsed glow is the accent at alpha 0 rather than some other colour, so blending from
    // or to it changes the transparency alone.
    return {aPair(w, tesmor::ui::onSurface(w, 255), 70, 60), tesmor::withAlpha(accent, 0), 4, 10};
}
} // namespace

// Half-way from collapsed to active this is lerp(0, 4, 0.5) = 2.
double RailGroupHeader::barWidth() const { return lerp(barFor(m_was), barFor(look()), m_progress); }

// 52 high: a face of 40 with the shadow's room above and below, which paintEvent takes off again.
QSize RailGroupHeader::sizeHint() const { return {220, 10 + 20 + 10 + 2 * kHeaderShadow}; }

void RailGroupHeader::tap()
{
    if (!m_onTap)
        return;
    // Copied because the rebuild that a header's tap sets off replaces the header itself.
    auto tap = m_onTap;
    QTimer::singleShot(0, [tap] { tap(); });
}

void RailGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor accent = TesmorTokens::accent(this);
    const QColor on = tesmor::ui::onSurface(this, 255);
    const QColor base = baseColor(this);

    const QRectF face = QRectF(rect()).adjusted(kHeaderShadow, kHeaderShadow, -kHeaderShadow, -kHeaderShadow);
    NeuStyle st;
    // Depth, fill, border and chevron take the new look at once; only the bar and the dot follow
    // m_progress.
    st.depth = m_active ? -3.5 : (m_expanded ? -2 : 2);
    st.color = m_active     ? tesmor::over(aPair(this, accent, 16, 12), base)
               : m_expanded ? tesmor::over(aPair(this, accent, 10, 8), base)
                            : base;
    st.intensity = 0.85;
    st.surfaceIntensity = 0.18;
    st.border = NeuBorder{true,
                          m_active     ? aPair(this, accent, 110, 85)
                          : m_expanded ? aPair(this, accent, 70, 55)
                                       : TesmorTokens::stroke(this),
                          1};
    st.setCorner(14);
    NeuPaint::surface(p, face, st, dark);
    focusRing(p, this, face, 14);
    // The bar keeps the colour of the look that has it while it shrinks away.
    const Look barLook = look() == Look::collapsed ? m_was : look();
    leftBar(p, face, barWidth(), 14,
            barLook == Look::active ? aPair(this, accent, 230, 210) : aPair(this, accent, 170, 150));

    const QRectF inner = face.adjusted(12, 10, -12, -10);
    const QRectF chev(inner.right() - 20, inner.center().y() - 10, 20, 20);
    const QColor chevColor = m_active     ? aPair(this, accent, 230, 210)
                             : m_expanded ? aPair(this, accent, 170, 150)
                                          : aPair(this, on, 150, 135);
    TesmorIcons::paint(p, chev, m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                       chevColor, 20);
    // Placed from the right: the chevron, a gap of 10, the dot of 8, another gap of 8, and the
    // title gets the rest. At a width of 220 the dot stands at 164 to 172 and the title has 18 to
    // 156.
    const QRectF dot(chev.left() - 10 - 8, inner.center().y() - 4, 8, 8);
    const DotLook from = dotFor(this, m_was), to = dotFor(this, look());
    const QColor glow = blend(from.glow, to.glow, m_progress);
    // A collapsed header at rest has a fully transparent glow, so its shadow is not drawn at all.
    if (glow.alpha() > 0)
        NeuPaint::boxShadow(p, dot, NeuCorners::all(4), glow, QPointF(0, lerp(from.offset, to.offset, m_progress)),
                            lerp(from.blur, to.blur, m_progress));
    p.setPen(Qt::NoPen);
    p.setBrush(blend(from.color, to.color, m_progress));
    p.drawEllipse(dot);

    QFont f = TesmorMaterialTheme::font(11.5, 600, 0.9);
    p.setFont(f);
    p.setPen(aPair(this, on, 190, 170));
    const QRectF textRect(inner.left(), inner.top(), dot.left() - 8 - inner.left(), inner.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_title.toUpper(), Qt::ElideRight, textRect.width()));
}

// ---------------------------------------------------------------------------

namespace {
// The framed column of an open group's entries.
class GroupFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = TesmorTokens::accent(this);
        const QColor fill = tesmor::over(aPair(this, accent, 10, 8), baseColor(this));
        p.setPen(QPen(aPair(this, accent, 55, 45), 1));
        p.setBrush(fill);
        // The half pixels put the 1 px outline on pixel centres. The further 4 on the left match
        // the left margin that rebuild gives the entries inside the frame.
        p.drawRoundedRect(QRectF(rect()).adjusted(4.5, 0.5, -0.5, -0.5), 12, 12);
    }
};
} // namespace

GroupedRail::GroupedRail(QWidget *parent) : QScrollArea(parent)
{
    // The content takes the viewport's width, so long labels are elided instead of scrolled
    // sideways; only the height scrolls.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops at the headers and entries, not at the rail around them.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;}"
        "QScrollBar:vertical{width:6px;background:transparent;margin:4px 1px 4px 0;}"
        "QScrollBar::handle:vertical{background:rgba(128,128,128,90);border-radius:2px;min-height:30px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
}

void GroupedRail::setState(const QList<RailEntry> &rows, const QString &selectedKey, BadgeFor badgeFor,
                           OnSelect onSelect, bool searching)
{
    // The first call has no former rows to compare with, so the open groups are worked out from
    // the selection alone.
    if (!m_initialised) {
        m_accordion.initExpandedForSelected(rows, selectedKey);
        m_initialised = true;
    } else if (searching != m_searching) {
        // Starting or ending a search changes what is open even when it
        // leaves the same rows (a letter every label holds).
        m_accordion.update({}, QString(), rows, selectedKey, searching);
    } else {
        m_accordion.update(m_rows, m_selected, rows, selectedKey, searching);
    }
    // Stored only now, because the accordion above is handed the former rows and selection beside
    // the new ones. They must all be in place before rebuild, which reads them from the members.
    m_searching = searching;
    m_rows = rows;
    m_selected = selectedKey;
    m_badgeFor = std::move(badgeFor);
    m_onSelect = std::move(onSelect);
    rebuild();
}

void GroupedRail::tapHeader(const QString &groupKey)
{
    m_accordion.toggle(groupKey);
    rebuild();
}

void GroupedRail::changeEvent(QEvent *e)
{
    QScrollArea::changeEvent(e);
    // The headers, entries and frames read their colours while painting, so a new palette needs a
    // repaint and no rebuild. There is no content before the first rebuild.
    if (e->type() == QEvent::PaletteChange && m_content)
        m_content->update();
}

// Searched under m_content, so the buttons of a replaced content that still waits for its deletion
// are not among them.
QList<NavItemButton *> GroupedRail::itemButtons() const
{
    return m_content ? m_content->findChildren<NavItemButton *>() : QList<NavItemButton *>{};
}

QList<RailGroupHeader *> GroupedRail::headers() const
{
    return m_content ? m_content->findChildren<RailGroupHeader *>() : QList<RailGroupHeader *>{};
}

// Counts only entries that have a button, which are those of open groups. With one hit that entry
// is opened, with several the first takes the focus and the choice is left to the user.
GroupedRail::SearchHit GroupedRail::openSingleHit()
{
    QList<NavItemButton *> hits;
    // Entries that take no focus are left out, so they do not keep a single usable hit from being
    // opened.
    for (NavItemButton *b : itemButtons())
        if (b->focusPolicy() != Qt::NoFocus)
            hits << b;
    if (hits.isEmpty())
        return SearchHit::None;
    if (hits.size() == 1) {
        // Return is sent to the button rather than its handler being called, so opening goes the
        // same way as a key press by the user. tap puts the handler off to the event loop: the
        // button still exists when sendEvent returns, and the entry opens after this method has
        // answered.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(hits.front(), &enter);
        return SearchHit::Opened;
    }
    hits.front()->setFocus(Qt::TabFocusReason);
    return SearchHit::Focused;
}

// Builds a complete new content, swaps it for the old one and then puts back Tab order, focus and
// scroll position. Focus and scroll have to be read before the swap, which loses both.
void GroupedRail::rebuild()
{
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    // The keyboard stays on the header or entry it was on.
    QString focusedHeader, focusedEntry;
    // The title or key is remembered and not the widget, which is about to be replaced. An entry
    // whose group is closed by now finds no match, and the focus is not set.
    if (QWidget *fw = QApplication::focusWidget(); fw && m_content && m_content->isAncestorOf(fw)) {
        if (auto *h = qobject_cast<RailGroupHeader *>(fw))
            focusedHeader = h->title();
        else if (auto *b = qobject_cast<NavItemButton *>(fw))
            focusedEntry = b->entry().key;
    }
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    // Headers keep kHeaderShadow of room for their shadow on every side; the
    // insets and gaps below are measured between the visible faces.
    col->setContentsMargins(14 - kHeaderShadow, 10 - kHeaderShadow, 14 - kHeaderShadow, 22);
    col->setSpacing(0);

    const QList<RailGroup> groups = rail::buildGroups(m_rows);
    QHash<QString, RailGroupHeader::Look> looks;
    bool any = false;
    for (const RailGroup &g : groups)
        any = any || !g.items.isEmpty();
    // Groups without entries are skipped further down, so the rail counts as empty when not one
    // group has an entry.
    m_noResults = !any;
    if (!any) {
        auto *none = new QLabel(QStringLiteral("Nema rezultata"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(TesmorMaterialTheme::font(12.5));
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, tesmor::withAlpha(tesmor::ui::onSurface(this, 255), 160));
        none->setPalette(pal);
        col->addStretch();
        col->addWidget(none);
        col->addStretch();
    }
    for (const RailGroup &g : groups) {
        if (g.items.isEmpty())
            continue;
        bool active = false;
        for (const RailEntry &e : g.items)
            active = active || e.key == m_selected;
        const bool expanded = m_accordion.isExpanded(g.key);
        // A copy for the lambdas below, which live on after `groups` is gone.
        const QString key = g.key;
        auto *header = new RailGroupHeader(g.title, expanded, active, [this, key] { tapHeader(key); }, nullptr,
                                           m_shownLooks.contains(key) ? std::optional(m_shownLooks[key])
                                                                      : std::nullopt);
        // Gathered in a map of its own, so a group that is not shown this time is forgotten and
        // later comes back without an animation.
        looks.insert(key, header->look());
        col->addWidget(header);
        // The 6 a header keeps below its face and the 2 added here make the 8 that show. Between
        // two closed headers the gap adds up to 6 + 2 + 4 + 6 = 18.
        col->addSpacing(8 - kHeaderShadow);
        if (expanded) {
            auto *frame = new GroupFrame;
            auto *fc = new QVBoxLayout(frame);
            fc->setContentsMargins(4, 2, 0, 2);
            fc->setSpacing(0);
            for (const RailEntry &e : g.items) {
                const QString ek = e.key;
                const int badge = m_badgeFor ? m_badgeFor(ek) : 0;
                // On the first build no entry is given a former state, so the selected one shows
                // its full bar at once instead of growing it.
                fc->addWidget(new NavItemButton(
                    e, e.key == m_selected, badge,
                    [this, ek, key] {
                        // The rail shows the tapped group as the open one before the owner hears
                        // of the tap. This runs from a copy held by the timer in tap, so the
                        // rebuild may drop the button it came from.
                        m_accordion.openOnly(key);
                        rebuild();
                        // The owner answers with new state, which replaces m_onSelect:
                        // call a copy so the running function is not destroyed.
                        const OnSelect select = m_onSelect;
                        if (select)
                            select(ek);
                    },
                    nullptr, m_shownOnce ? std::optional(e.key == m_shownSelected) : std::nullopt));
            }
            col->addWidget(frame);
        }
        col->addSpacing(10 - kHeaderShadow);
    }
    if (any)
        col->addStretch();
    m_shownLooks = looks;
    m_shownSelected = m_selected;
    m_shownOnce = true;
    // setWidget deletes the widget it replaces on the spot. Taking the old content out first lets
    // it go through deleteLater below instead, as one of its widgets may still be handling the
    // event that led here.
    QWidget *old = takeWidget();
    setWidget(content);
    // setWidget makes the content paint the window colour: keep the well's
    // soft surface (and its rounded corners) visible behind the groups.
    content->setAutoFillBackground(false);
    m_content = content;
    // The new headers and entries follow the search field in the Tab order,
    // where the rail stands, not at the window's end.
    QWidget *prev = this;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        // Each widget goes right behind the one placed before it, so Tab walks the rail in the
        // order in which headers and entries were added.
        placeInTabOrderAfter(prev, w);
        prev = w;
    }
    QWidget *refocus = nullptr;
    for (RailGroupHeader *h : content->findChildren<RailGroupHeader *>())
        if (!focusedHeader.isEmpty() && h->title() == focusedHeader)
            refocus = h;
    for (NavItemButton *b : content->findChildren<NavItemButton *>())
        if (!focusedEntry.isEmpty() && b->entry().key == focusedEntry)
            refocus = b;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Set only after the new content is in place and the old one, which held the focus, has been
    // taken out.
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    // The bar keeps the value within its range, so a position beyond the end of the content is cut
    // to the last one possible.
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scroll);
}

/*
 * Draws the building blocks of the daily sales screens: text, icons, bars, pills, relief surfaces,
 * a button and a row that wraps. Colours are passed as functions of the widget and run at paint
 * time, so a repaint picks up the current theme. A change that can alter a widget's size goes
 * through updateGeometry(), which makes the parent layout ask for the hints again. The surface
 * helpers build on one another: cards, insets and icon tiles go through dsSurface, and the card
 * header joins a tile with a title. The button funnels its state changes through refreshState(),
 * which steers the painted depth.
 */
#include "features/daily_sales/widgets/daily_widgets.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QEvent>
#include <QBoxLayout>
#include <QLayout>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QResizeEvent>
#include <QPainter>
#include <QTextLayout>

using tesmor::withAlpha;

// The alphas are captured by value because the returned function outlives this call.
// onSurface(235, 225) gives the text colour at alpha 235 in the dark theme and 225 in the light
// one.
ColorFn onSurface(int aDark, int aLight)
{
    return [aDark, aLight](const QWidget *w) {
        return withAlpha(TesmorTokens::text(w), TesmorTokens::isDark(w) ? aDark : aLight);
    };
}

// Keeps the hue the same in both themes; just the alpha follows the theme of the widget being
// painted.
ColorFn fixedColor(QColor c, int aDark, int aLight)
{
    return [c, aDark, aLight](const QWidget *w) { return withAlpha(c, TesmorTokens::isDark(w) ? aDark : aLight); };
}

// ---------------------------------------------------------------- DsText

DsText::DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent)
    : QWidget(parent), m_text(text), m_size(size), m_weight(weight), m_color(std::move(color))
{
    // The height is fixed to the hint, so spare vertical room in a layout goes to other items.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An unchanged text returns early, which spares the parent a new layout pass when a view refreshes
// with the same data.
void DsText::setText(const QString &t)
{
    if (t == m_text)
        return;
    m_text = t;
    updateGeometry();
    update();
}

void DsText::setColor(ColorFn c)
{
    m_color = std::move(c);
    update();
}

void DsText::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

// A value of 1 means one elided line, a larger value wraps up to that many lines, and 0 or less
// wraps without a limit. Height depends on width just when wrapping, so the size policy flag has
// to change together with the count.
void DsText::setMaxLines(int n)
{
    m_maxLines = n;
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(n != 1);
    setSizePolicy(sp);
    updateGeometry();
}

void DsText::setLetterSpacing(double px)
{
    m_spacing = px;
    updateGeometry();
    update();
}

// Hides QWidget::font(), so measuring and painting in this class both use the size, weight and
// spacing stored here. Using the widget's own font in one of them would make the hints disagree
// with the drawn text.
QFont DsText::font() const { return TesmorMaterialTheme::font(m_size, m_weight, m_spacing); }

QSize DsText::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Rounding up and adding 2 px keeps a fractional text width from being elided at its own
    // preferred size.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 2, int(std::ceil(fm.height())));
}

// Lets a layout squeeze the text down to 24 px, or to its full width if that is less; the painter
// then elides or wraps it.
QSize DsText::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(std::min(sizeHint().width(), 24), int(std::ceil(fm.height())));
}

// Measures the wrapped text in a box too tall to limit it, then turns the height into a line
// count. With a line spacing of 20 and a measured height of 60 there are 3 lines; a limit of 2
// gives 40 px. Empty text still counts as one line.
int DsText::heightForWidth(int w) const
{
    const QFontMetricsF fm(font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, m_text);
    const int lines = std::max(1, int(std::ceil(r.height() / fm.lineSpacing())));
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    return int(std::ceil(shown * fm.lineSpacing()));
}

void DsText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = font();
    p.setFont(f);
    // An empty colour function falls back to the theme's text colour.
    p.setPen(m_color ? m_color(this) : TesmorTokens::text(this));
    const QFontMetricsF fm(f);
    if (m_maxLines == 1) {
        p.drawText(rect(), int(m_align), fm.elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    // Several lines: lay out word-wrapped and cut the last allowed line.
    QTextLayout layout(m_text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line is read, since it decides where the line breaks
        // and so what textLength() returns.
        line.setLineWidth(width());
        lines << m_text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (m_maxLines > 0 && lines.size() > m_maxLines) {
        QString last = m_text.mid(m_text.indexOf(lines[m_maxLines - 1]));
        lines = lines.mid(0, m_maxLines);
        lines.last() = fm.elidedText(last.simplified(), Qt::ElideRight, width());
    }
    // Centres the block unless it is aligned to the top: two lines of 20 px in a height of 60
    // start at y = 10.
    double y = (height() - lines.size() * fm.lineSpacing()) / 2;
    if (m_align & Qt::AlignTop)
        y = 0;
    for (const QString &l : lines) {
        // Only the horizontal part of the alignment applies here, because y already holds the
        // vertical placement of the whole block.
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()), int((m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                   l.trimmed());
        y += fm.lineSpacing();
    }
}

// ---------------------------------------------------------------- DsIcon

DsIcon::DsIcon(const QString &name, double size, ColorFn color, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(std::move(color))
{
    // A fractional size is rounded up for the widget but kept for drawing: 17.5 gives an 18 px
    // square with a 17.5 px icon in it.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void DsIcon::setIcon(const QString &name)
{
    m_name = name;
    update();
}

void DsIcon::setColor(ColorFn c)
{
    m_color = std::move(c);
    update();
}

QSize DsIcon::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void DsIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TesmorIcons::paint(p, QRectF(rect()), m_name, m_color ? m_color(this) : TesmorTokens::text(this), m_size);
}

// ---------------------------------------------------------------- DsBar

DsBar::DsBar(QSize size, ColorFn color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
{
    setFixedSize(size);
}

// The radius is half the shorter side, so the ends are full half circles: an 8 by 26 bar gets a
// radius of 4. The colour function is called unchecked and must not be empty.
void DsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color(this));
    const double r = std::min(width(), height()) / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
}

// ---------------------------------------------------------------- surfaces

QColor neuBase(const QWidget *w) { return TesmorNeuTheme::of(w).baseColor; }

NeuStyle dsStyle(const QWidget *w, double depth, double intensity, double surfaceIntensity, double corner,
                 const QColor &fill, const QColor &border, double borderWidth)
{
    // The widget is not read here; the caller resolves the theme colours first and passes them in.
    Q_UNUSED(w);
    NeuStyle s;
    s.depth = depth;
    s.intensity = intensity;
    s.surfaceIntensity = surfaceIntensity;
    s.setCorner(corner);
    s.color = fill;
    // A fully transparent border also gets width 0, so it takes up no line around the surface.
    s.border = {true, border, border.alpha() > 0 ? borderWidth : 0.0};
    s.shape = NeuShape::flat;
    return s;
}

// The style function is stored in the surface and called again later, so whatever it captures must
// be held by value. It also runs once here with the parent, before the surface exists, so it has
// to accept a null widget if the parent is null.
NeuSurface *dsSurface(QWidget *child, const QMargins &padding, std::function<NeuStyle(const QWidget *)> style,
                      QWidget *parent)
{
    // This call has to come before the std::move below, which leaves style empty.
    auto *s = new NeuSurface(style(parent), parent);
    s->setStyleFunction(std::move(style));
    s->setPadding(padding);
    if (child)
        s->setChild(child);
    return s;
}

NeuSurface *dsIconTile(const QString &icon, double box, double iconSize, ColorFn iconColor,
                       std::function<NeuStyle(const QWidget *)> style, QWidget *parent)
{
    // The holder gives the tile its size while the icon inside keeps its own, so a 16 px icon sits
    // centred in a 30 px box.
    auto *holder = new QWidget;
    auto *lay = new QHBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DsIcon(icon, iconSize, std::move(iconColor)), 0, Qt::AlignCenter);
    holder->setFixedSize(int(box), int(box));
    auto *s = dsSurface(holder, {}, std::move(style), parent);
    s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return s;
}

// ---------------------------------------------------------------- NeuPill

NeuPill::NeuPill(const QString &text, const QString &icon, ColorFn color, QWidget *parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text sets the pill's width, so the layout is told as well as the painter.
void NeuPill::set(const QString &text, const QString &icon, ColorFn color)
{
    m_text = text;
    m_icon = icon;
    m_color = std::move(color);
    updateGeometry();
    update();
}

QSize NeuPill::sizeHint() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(12.5, 600));
    // Adds a left margin of 12, the 16 px icon, a gap of 6, the text and a right margin of 12. A
    // text 50 px wide gives 96 px. The painter repeats these numbers, so both must change
    // together.
    return QSize(int(std::ceil(12 + 16 + 6 + fm.horizontalAdvance(m_text) + 12)), 30);
}

void NeuPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor c = m_color(this);
    // The half pixel inset puts the 1 px outline on pixel centres, where it stays sharp and is not
    // cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(QPen(withAlpha(c, dark ? 80 : 60), 1));
    p.setBrush(TesmorTokens::tint(this, c, 16, 12));
    p.drawRoundedRect(r, radius, radius);
    // A faint inner shadow along the top edge: the capsule sits slightly sunk.
    QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + 6));
    g.setColorAt(0, QColor(0, 0, 0, dark ? 50 : 22));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    // Without a pen the second pass adds just the shadow; the outline from the first pass is not
    // drawn twice.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    TesmorIcons::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_icon, c, 16);
    p.setFont(TesmorMaterialTheme::font(12.5, 600));
    p.setPen(TesmorTokens::text(this));
    // The text starts at 34, which is 12 + 16 + 6. In a pill 96 px wide the box is 56 px, leaving
    // 6 px to spare for a 50 px text.
    p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// Takes items out until the layout is empty and goes down into nested layouts; spacers are just
// deleted. The layout itself stays usable for the rebuild, and it must not be null.
void clearLayout(QLayout *layout)
{
    // Widgets go later: the one whose click started the rebuild is still
    // inside its own event handler.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so hiding keeps the old widget from showing among
            // the new ones until then.
            w->hide();
            w->deleteLater();
        }
        else if (QLayout *l = item->layout()) {
            clearLayout(l);
        }
        delete item; // a nested layout is this same item
    }
}

// ---------------------------------------------------------------- DsWrap

DsWrap::DsWrap(int spacing, int runSpacing, QWidget *parent) : QWidget(parent), m_spacing(spacing), m_run(runSpacing)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how many lines the given width needs, so layouts must ask
    // heightForWidth().
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Takes the widget as a child, and clear() deletes it later. It is shown explicitly because a
// child added to a visible parent stays hidden otherwise.
void DsWrap::addWidget(QWidget *w)
{
    w->setParent(this);
    w->show();
    m_items << w;
    updateGeometry();
    place(width(), true);
}

// Deletes the items at once, unlike clearLayout, so it must not run from inside an event handler
// of one of them.
void DsWrap::clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    updateGeometry();
}

void DsWrap::setCentered(bool c)
{
    m_centered = c;
    place(width(), true);
}

// Does both measuring and placing, so the reported height matches the real arrangement; with apply
// false no widget is moved. With width 100, spacing 8 and items 40, 40 and 30 wide, the first two
// fill 88 px and the third would reach 126, so it starts a second line. Line heights of 20 and a
// run spacing of 6 then give 46. No items give 0.
int DsWrap::place(int width, bool apply) const
{
    // Split into lines first, then place each line.
    QList<QList<QWidget *>> lines;
    QList<int> lineW, lineH;
    int x = 0;
    for (QWidget *w : m_items) {
        // Skips an item that was hidden by an explicit call. One that has merely not been shown
        // yet still counts, so measuring works before the first show.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        // An item wider than the row is cut to the row's width; the lower bound of 1 guards
        // against a zero or negative width.
        const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(QSize(std::max(width, 1), QWIDGETSIZE_MAX));
        // The test x > 0 lets the first item of a line in whatever its width, so an oversized item
        // does not leave an empty line before it.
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
            // Must be the same size rule as in the first pass, or the items would not match the
            // widths and heights summed there.
            const QSize s = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(QSize(std::max(width, 1), QWIDGETSIZE_MAX));
            if (apply)
                w->setGeometry(lx, y + (lineH[l] - s.height()) / 2, s.width(), s.height());
            lx += s.width() + m_spacing;
        }
        // The run spacing goes between lines only, not after the last one.
        y += lineH[l] + (l + 1 < lines.size() ? m_run : 0);
    }
    return y;
}

int DsWrap::heightForWidth(int w) const { return place(w, false); }

// The preferred width puts the items on one line. The height is worked out for the current width
// but at least 200 px, since a widget that has not been laid out yet could be very narrow and
// report far too many lines.
QSize DsWrap::sizeHint() const
{
    int w = 0;
    for (QWidget *c : m_items)
        w += c->sizeHint().expandedTo(c->minimumSize()).width() + m_spacing;
    return QSize(std::max(0, w - m_spacing), heightForWidth(std::max(width(), 200)));
}

// Asks for the widest item, capped at 200 px, so the row can shrink and wrap. The minimum height
// of 0 leaves the height to heightForWidth().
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

// Qt posts LayoutRequest here when a child's size hint changes, as this widget has no QLayout to
// handle it. A pill that gets a longer text thus makes the row flow again.
bool DsWrap::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place(width(), true);
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- DsNeuButton

DsNeuButton::DsNeuButton(Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_anim(new QVariantAnimation(this)), m_spin(new QTimer(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    m_anim->setDuration(100);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_depth = v.toDouble();
        update();
    });
    m_spin->setInterval(30);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // A step of 12 degrees each 30 ms makes 30 steps, so one turn takes 900 ms.
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    if (!m_look.fixedSize.isEmpty())
        setFixedSize(m_look.fixedSize);
    // Sets the depth directly so that a new button starts in its resting state without an
    // animation.
    m_depth = targetDepth();
    refreshState();
}

void DsNeuButton::setLook(Look look)
{
    m_look = std::move(look);
    updateGeometry();
    refreshState();
}

void DsNeuButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // A press begun under the old action is dropped if the button is no longer active, so the
    // following release does nothing.
    if (!isActive())
        m_pressed = false;
    refreshState();
}

// Repeated calls with the same value return early, so a running spinner keeps its rhythm.
void DsNeuButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    refreshState();
}

void DsNeuButton::setLabel(const QString &label)
{
    if (m_look.label == label)
        return;
    m_look.label = label;
    updateGeometry();
    update();
}

// The order is the priority: inactive wins over a press, and a press wins over hovering, which
// normally holds at the same time.
double DsNeuButton::targetDepth() const
{
    if (!isActive())
        return m_look.depths.inactive;
    if (m_pressed)
        return m_look.depths.pressed;
    if (m_hovered)
        return m_look.depths.hovered;
    return m_look.depths.idle;
}

void DsNeuButton::refreshState()
{
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const double to = targetDepth();
    if (std::abs(to - m_depth) > 1e-9 && isVisible()) {
        m_anim->stop();
        // Starting from the depth now on screen lets a change in mid-animation go on without a
        // jump.
        m_anim->setStartValue(m_depth);
        m_anim->setEndValue(to);
        m_anim->start();
    } else {
        m_depth = to;
    }
    update();
}

QSize DsNeuButton::sizeHint() const
{
    if (!m_look.fixedSize.isEmpty())
        return m_look.fixedSize;
    const QFontMetricsF fm(TesmorMaterialTheme::font(m_look.labelSize, 600));
    // The extra 6 px are the 3 px on each side that the painter leaves around the face. Side
    // paddings of 12, an icon of 18 and a label 40 px wide give 12 + 12 + 6 + 18 + 8 + 40 = 96.
    double w = m_look.padding.left() + m_look.padding.right() + 6;
    if (!m_look.icon.isEmpty())
        w += m_look.iconSize;
    if (!m_look.label.isEmpty())
        w += (m_look.icon.isEmpty() ? 0 : 8) + fm.horizontalAdvance(m_look.label);
    const double h = std::max(m_look.iconSize, fm.height()) + m_look.padding.top() + m_look.padding.bottom() + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void DsNeuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const bool dark = TesmorTokens::isDark(this);
    if (!active)
        p.setOpacity(0.55);
    NeuStyle s;
    s.depth = m_depth;
    s.intensity = m_look.intensity;
    s.surfaceIntensity = m_look.surfaceIntensity;
    s.setCorner(m_look.corner);
    s.color = m_look.fill ? m_look.fill(this, active) : neuBase(this);
    const QColor border = m_look.border ? m_look.border(this, active) : TesmorTokens::stroke(this);
    s.border = {true, border, 1.0};
    // The 3 px rim leaves room for the relief's shadows inside the widget, since painting outside
    // it is clipped.
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    NeuPaint::surface(p, face, s, dark);

    const QFont f = TesmorMaterialTheme::font(m_look.labelSize, 600);
    const QFontMetricsF fm(f);
    const bool hasIcon = !m_look.icon.isEmpty() || m_loading;
    double contentW = 0;
    if (hasIcon)
        contentW += m_look.iconSize;
    if (!m_look.label.isEmpty())
        contentW += (hasIcon ? 8 : 0) + fm.horizontalAdvance(m_look.label);
    // Icon, gap and label are centred as one block. In a button 96 px wide with an 18 px icon and
    // a 40 px label, the block is 66 px, so it starts at 48 - 33 = 15 and the label at 41.
    double x = face.center().x() - contentW / 2;
    const double cy = face.center().y();
    const QColor iconColor = m_look.iconColor ? m_look.iconColor(this, active) : TesmorTokens::accent(this);
    if (m_loading) {
        const QColor sc = m_look.spinnerColor.isValid() ? m_look.spinnerColor : iconColor;
        // The 16 px ring is inset by 1.1, half the pen width, so the stroke stays within its
        // square.
        const QRectF arc(x + (m_look.iconSize - 16) / 2 + 1.1, cy - 8 + 1.1, 16 - 2.2, 16 - 2.2);
        p.setPen(QPen(sc, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counterclockwise. The negative start therefore
        // turns the spinner clockwise, and the span of 270 leaves a quarter open.
        p.drawArc(arc, -m_spinAngle * 16, 270 * 16);
    } else if (!m_look.icon.isEmpty()) {
        TesmorIcons::paint(p, QRectF(x, cy - m_look.iconSize / 2, m_look.iconSize, m_look.iconSize), m_look.icon,
                           iconColor, m_look.iconSize);
    }
    if (hasIcon)
        x += m_look.iconSize + 8;
    if (!m_look.label.isEmpty()) {
        p.setFont(f);
        p.setPen(m_look.labelColor ? m_look.labelColor(this, active)
                                   : withAlpha(TesmorTokens::text(this), dark ? 235 : 230));
        p.drawText(QRectF(x, face.top(), face.right() - x, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_look.label);
    }
}

void DsNeuButton::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    refreshState();
    QWidget::enterEvent(e);
}

void DsNeuButton::leaveEvent(QEvent *e)
{
    m_hovered = false;
    // The press goes together with the hover, so the button does not stay sunk once the pointer
    // has left.
    m_pressed = false;
    refreshState();
    QWidget::leaveEvent(e);
}

void DsNeuButton::mousePressEvent(QMouseEvent *e)
{
    if (isActive() && e->button() == Qt::LeftButton) {
        m_pressed = true;
        refreshState();
    }
    // Accepted even when inactive, so a click on a disabled button does not reach the widget
    // behind it.
    e->accept();
}

void DsNeuButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Remembered before the reset, because the check below needs it while refreshState() needs the
    // press already gone.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    refreshState();
    e->accept();
    // Letting go outside the button cancels the click, and a release without a press here is
    // ignored.
    if (wasPressed && isActive() && rect().contains(e->position().toPoint())) {
        emit tapped();
        // The action may rebuild (and delete) this button: call a copy.
        auto action = m_action;
        action();
    }
}

// Runs the action straight away, without the pressed look and without emitting tapped(). Other
// keys go on to QWidget, so the parent can handle them.
void DsNeuButton::keyPressEvent(QKeyEvent *e)
{
    if (isActive() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // A copy for the same reason as on a mouse release: the action may delete this button
        // while it runs.
        auto action = m_action;
        action();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- cards

NeuSurface *dsCard(QWidget *body, QWidget *parent, int padding)
{
    return dsSurface(body, QMargins(padding, padding, padding, padding),
                     [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 18); }, parent);
}

NeuSurface *dsInset(QWidget *body, const QMargins &padding, double corner, QWidget *parent)
{
    // The corner is captured by value because the surface keeps calling this function after
    // dsInset has returned.
    return dsSurface(body, padding, [corner](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::inset, corner); },
                     parent);
}

QWidget *dsCardHeader(const QString &icon, const QString &title, ColorFn color, QWidget *parent)
{
    // The colour function is used twice, for the icon and for the tile's border, so each use holds
    // its own copy.
    auto *row = new QWidget(parent);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    lay->addWidget(dsIconTile(icon, 30, 16, color, [color](const QWidget *w) {
        const bool dark = TesmorTokens::isDark(w);
        return dsStyle(w, 2.6, 0.85, 0.18, 10, neuBase(w), withAlpha(color(w), dark ? 150 : 130));
    }));
    auto *t = new DsText(title, 16, 600, onSurface(235, 225));
    t->setObjectName(QStringLiteral("CardTitle"));
    // The title takes the remaining width, which keeps the icon tile at the left edge.
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lay->addWidget(t, 1);
    return row;
}

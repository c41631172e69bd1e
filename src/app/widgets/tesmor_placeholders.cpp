/*
 * Paints what a screen shows in place of its content: pulsing skeleton cards while a list loads, a
 * framed message when there is nothing to list, and an overlay that covers its parent during an
 * upload. The skeleton card runs a looping animation whose value is eased into tint strengths at
 * each paint. The overlay is driven through setState(), which fits it to the parent, takes a
 * blurred picture of what lies below and starts its animations when it appears. Its card geometry
 * is computed in cardRect() and must agree with the steps in paintEvent().
 */
#include "app/widgets/tesmor_placeholders.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "utils/text_utils.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// The standard ease-in-out curve (cubic 0.42, 0, 0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}
} // namespace

// Maps the animation value to two strengths: 0 gives 10 and 16, 1 gives 18 and 28, and 0.5, the
// middle of the symmetric curve, gives 14 and 22. Values outside 0 to 1 are clamped first.
TesmorSkeletonShades TesmorSkeletonShades::at(double v)
{
    const double t = easeInOut().valueForProgress(std::clamp(v, 0.0, 1.0));
    return {int(std::round(10 + 8 * t)), int(std::round(16 + 12 * t))};
}

TesmorSkeletonCard::TesmorSkeletonCard(double height, QMargins padding, double corner, double titleBarWidth,
                                       double titleBarHeight, QString icon, QWidget *parent)
    : QWidget(parent), m_height(height), m_padding(padding), m_corner(corner), m_titleBarWidth(titleBarWidth),
      m_titleBarHeight(titleBarHeight), m_icon(std::move(icon)), m_c(new QVariantAnimation(this))
{
    m_c->setStartValue(0.0);
    m_c->setEndValue(1.0);
    m_c->setDuration(1100);
    m_c->setLoopCount(-1);
    // Forward and back: 0 → 1 over 1100 ms, then 1 → 0 over 1100 ms.
    m_c->setDuration(2200);
    // The peak lies at half time and the end value is 0 again, so the endless loop restarts
    // without a jump. At 550 ms and at 1650 ms the value is 0.5; the easing is applied later, in
    // shades().
    m_c->setKeyValueAt(0.5, 1.0);
    m_c->setEndValue(0.0);
    connect(m_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_c->start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The given height is that of the visible face, so the shadow room is added above and below
    // it.
    setFixedHeight(int(std::ceil(m_height)) + 2 * shadowMargin());
}

// The animation is a child and is deleted only in the base destructor; stopping it here keeps it
// from signalling a card that is being torn down.
TesmorSkeletonCard::~TesmorSkeletonCard() { m_c->stop(); }

// Static, so it asks the theme without a widget. The list needs the margin for its spacing before
// any card exists.
int TesmorSkeletonCard::shadowMargin() { return NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth); }

QSize TesmorSkeletonCard::sizeHint() const { return QSize(420, int(std::ceil(m_height)) + 2 * shadowMargin()); }

// The panel starts 54 below the top padding (tile 42, gap 12), so 82 leaves 28 for the top and
// bottom padding together. A card of 82 or less has no panel.
double TesmorSkeletonCard::innerPanelHeight() const { return std::max(0.0, m_height - 82); }

double TesmorSkeletonCard::barScale() const
{
    // Two bars of 10 and a gap of 10, with 12 padding: 30 high, 240 wide.
    const double h = std::max(0.0, innerPanelHeight() - 24);
    const double w = std::max(0.0, double(width() - 2 * shadowMargin() - m_padding.left() - m_padding.right() - 24));
    // The tighter direction decides, and bars are not enlarged beyond 1. A card 121 high has a
    // panel of 39, which leaves 15 inside and gives a scale of 0.5 if the width allows it.
    return std::min({1.0, h / 30.0, w / 240.0});
}

TesmorSkeletonShades TesmorSkeletonCard::shades() const { return TesmorSkeletonShades::at(m_c->currentValue().toDouble()); }

void TesmorSkeletonCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dk = dark(this);
    const int m = shadowMargin();
    const QRectF face = QRectF(rect()).adjusted(m, m, -m, -m);
    NeuPaint::surface(p, face, TesmorNeuPlus::style(this, NeuState::raised, m_corner), dk);
    const QRectF c = face.adjusted(m_padding.left(), m_padding.top(), -m_padding.right(), -m_padding.bottom());
    const TesmorSkeletonShades sh = shades();
    const QColor barFill = TesmorTokens::tint(this, scheme(this).onSurface, sh.tint, sh.tint);
    const QPen barPen(withAlpha(TesmorTokens::stroke(this), dk ? 90 : 80), 1);
    auto bar = [&](const QRectF &r, double radius) {
        p.setPen(barPen);
        p.setBrush(barFill);
        // Capping the radius at half the shorter side lets callers pass 999 for a pill: the 44 by
        // 26 badge gets 13.
        const double rr = std::min(radius, std::min(r.width(), r.height()) / 2);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rr, rr);
    };
    // Head: icon tile, title bar, badge.
    const QRectF tile(c.left(), c.top(), 42, 42);
    NeuPaint::surface(p, tile, TesmorNeuPlus::style(this, NeuState::raised, 14), dk);
    drawIcon(p, tile, m_icon, 22, withAlpha(secondary(this), dk ? 230 : 210));
    const QRectF badge(c.right() - 44, tile.center().y() - 13, 44, 26);
    const double titleW = std::min(m_titleBarWidth, std::max(0.0, badge.left() - 10 - (tile.right() + 12)));
    // The title bar spans from 12 after the tile to 10 before the badge, and shrinks to nothing on
    // a card too narrow for both.
    bar(QRectF(tile.right() + 12, tile.center().y() - m_titleBarHeight / 2, std::max(0.0, badge.left() - 10 - tile.right() - 12),
               m_titleBarHeight),
        10);
    Q_UNUSED(titleW);
    bar(badge, 999);
    // Inner panel with its sheen and two bars at the bottom left.
    const double ph = innerPanelHeight();
    // A card too low for a panel ends after its head row.
    if (ph <= 0)
        return;
    const QRectF panel(c.left(), tile.bottom() + 12, c.width(), ph);
    NeuPaint::surface(p, panel, TesmorNeuPlus::style(this, NeuState::inset, 16), dk);
    QLinearGradient g(panel.topLeft(), panel.bottomRight());
    // Only this first stop follows the animation, so the sheen pulses from the top left corner,
    // fades out at 55 percent and leaves a faint constant tint at the opposite corner.
    g.setColorAt(0, over(withAlpha(scheme(this).onSurface, sh.shimmer), TesmorTokens::tint(this, secondary(this), 10, 8)));
    g.setColorAt(0.55, Qt::transparent);
    g.setColorAt(1, withAlpha(scheme(this).onSurface, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(panel, 16, 16);
    const double s = barScale();
    if (s > 0) {
        const double left = panel.left() + 12, bottom = panel.bottom() - 12;
        // The upper bar starts 30 units above the bottom and the lower one 10, both 10 high, which
        // leaves a gap of 10. At a scale of 0.5 they are 120 and 90 wide and 5 high.
        bar(QRectF(left, bottom - 30 * s, 240 * s, 10 * s), 8 * s);
        bar(QRectF(left, bottom - 10 * s, 180 * s, 10 * s), 8 * s);
    }
}

// ---------------------------------------------------------------------------

TesmorListSkeleton::TesmorListSkeleton(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea;
    m_area->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, so the cards stretch with it and only vertical
    // scrolling is needed for their fixed heights.
    m_area->setWidgetResizable(true);
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(16, 8, 16, 16);
    // Two neighbouring cards already keep their faces two shadow margins apart, so that much is
    // taken off the wanted 12. A margin of 4 leaves a spacing of 4; from 6 upwards it is 0, as a
    // layout spacing must not go negative.
    l->setSpacing(12 - 2 * TesmorSkeletonCard::shadowMargin() > 0 ? 12 - 2 * TesmorSkeletonCard::shadowMargin() : 0);
    for (int i = 0; i < count; ++i)
        l->addWidget(new TesmorSkeletonCard(itemHeight));
    // Takes up the spare height, so that a short list stays at the top.
    l->addStretch(1);
    m_area->setWidget(list);
    outer->addWidget(m_area);
}

QList<TesmorSkeletonCard *> TesmorListSkeleton::cards() const
{
    return m_area->widget()->findChildren<TesmorSkeletonCard *>();
}

// ---------------------------------------------------------------------------

namespace {
// A centred, wrapping label whose colour is computed from the theme at a fixed alpha. The result
// is stored in its own palette, so it has to be computed again when the theme switches.
class Text : public QLabel
{
public:
    Text(const QString &t, double px, int weight, double lh, int alpha) : QLabel(t), m_alpha(alpha)
    {
        setFont(typeface(px, weight));
        setAlignment(Qt::AlignHCenter);
        setWordWrap(true);
        Q_UNUSED(lh);
        recolour();
    }
    void recolour()
    {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, onSurface(this, m_alpha));
        setPalette(pal);
    }

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::PaletteChange) {
            // Our own setPalette also lands here; recolour only on theme switches.
            const QColor want = onSurface(this, m_alpha);
            if (palette().color(QPalette::WindowText) != want)
                recolour();
        }
        QLabel::changeEvent(e);
    }

private:
    int m_alpha;
};

class Disc : public QWidget
{
public:
    explicit Disc(QString icon) : m_icon(std::move(icon))
    {
        const int e = NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth);
        // The face is 50 across, the icon of 26 with 12 on each side, and the shadow room comes on
        // top. paintEvent() takes off the same extent to find the face again.
        setFixedSize(26 + 24 + 2 * e, 26 + 24 + 2 * e);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int e = NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth);
        const QRectF face = QRectF(rect()).adjusted(e, e, -e, -e);
        NeuPaint::surface(p, face, TesmorNeuPlus::style(this, NeuState::inset, 999), dark(this));
        drawIcon(p, face, m_icon, 26, withAlpha(TesmorTokens::accent(this), 220));
    }

private:
    QString m_icon;
};
} // namespace

TesmorEmptyState::TesmorEmptyState(const TesmorEmptyStateParams &p, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto *col = new QWidget;
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(22, 20, 22, 20);
    l->setSpacing(0);
    l->addWidget(new Disc(p.icon), 0, Qt::AlignHCenter);
    l->addSpacing(12);
    l->addWidget(new Text(p.title, 16, 600, 0, 235));
    // A blank message adds neither the label nor the gap above it.
    if (!tesmor::isBlank(p.message)) {
        l->addSpacing(8);
        m_message = new Text(p.message, 13.5, 400, 1.3, 160);
        l->addWidget(m_message);
    }
    // The button needs both a label and an action; with only one of them it is left out.
    if (p.actionLabel && p.onAction) {
        l->addSpacing(14);
        NeuPrimaryButton::Params bp;
        bp.label = *p.actionLabel;
        bp.onPressed = p.onAction;
        bp.icon = QStringLiteral("refresh");
        m_button = new NeuPrimaryButton(bp);
        l->addWidget(m_button);
    }
    auto *frame = TesmorNeuPlus::frame(col, this, QMargins(), NeuState::raised, 18);
    // The frame includes its shadow room, so both sides are added to keep the visible face at 520
    // at most.
    frame->setMaximumWidth(520 + 2 * frame->shadowExtent());
    outer->addWidget(frame, 0, Qt::AlignCenter);
}

// ---------------------------------------------------------------------------

NeuUploadOverlay::NeuUploadOverlay(QWidget *parent)
    : QWidget(parent), m_enter(new QVariantAnimation(this)), m_spinner(new QVariantAnimation(this))
{
    m_enter->setDuration(260);
    m_enter->setEasingCurve(QEasingCurve::OutCubic);
    m_enter->setStartValue(0.0);
    m_enter->setEndValue(1.0);
    connect(m_enter, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_entrance = v.toDouble();
        update();
    });
    m_spinner->setDuration(1000);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(1.0);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_spin = v.toDouble();
        // A turn of the spinner changes only the card, so the blurred backdrop around it is not
        // repainted on each tick. The aligned rectangle rounds outwards and covers partly touched
        // pixels.
        update(cardRect().toAlignedRect());
    });
    setFocusPolicy(Qt::StrongFocus);
    // The overlay is not in a layout, so it watches its parent for size changes.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

QString NeuUploadOverlay::percentText(std::optional<double> progress)
{
    if (!progress)
        return {};
    // Rounds half up on the clamped fraction: 0.125 gives 13%, and 1.7 gives 100%. No progress at
    // all gives an empty text, while a value that is not finite shows 0%.
    return QString::number(int(std::floor(fraction(progress) * 100 + 0.5))) + QStringLiteral("%");
}

double NeuUploadOverlay::fraction(std::optional<double> progress)
{
    // Checked before the clamp, because std::clamp would hand a NaN straight through.
    if (!progress || !std::isfinite(*progress))
        return 0;
    return std::clamp(*progress, 0.0, 1.0);
}

// May be called again and again while visible: message and progress are replaced, but the backdrop
// and both animations are started only on the change from hidden to shown.
void NeuUploadOverlay::setState(bool visible, const QString &message, std::optional<double> progress)
{
    const bool appearing = visible && !m_visible;
    m_visible = visible;
    m_message = message;
    m_progress = progress;
    if (!visible) {
        m_enter->stop();
        m_spinner->stop();
        hide();
        return;
    }
    fitParent();
    if (appearing) {
        // Taken before show(), so the overlay is not part of its own backdrop. The entrance is
        // then set back to 0, as the last run left it at its final value.
        grabBackdrop();
        m_entrance = 0;
        m_enter->start();
        m_spinner->start();
        show();
        raise();
        setFocus();
    }
    update();
}

void NeuUploadOverlay::fitParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

void NeuUploadOverlay::grabBackdrop()
{
    // What lies below, blurred (sigma 6) once when the overlay appears.
    QWidget *p = parentWidget();
    // A parent without an area leaves a null image, and paintEvent() then draws only the dark
    // veil.
    if (!p || p->size().isEmpty()) {
        m_backdrop = QImage();
        return;
    }
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    QImage img = p->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    NeuPaint::blur(img, 6);
    m_backdrop = img;
    if (wasVisible)
        show();
}

bool NeuUploadOverlay::eventFilter(QObject *o, QEvent *e)
{
    // Sizes missed while hidden do not matter, since setState() fits the overlay again when it is
    // shown. The backdrop is not taken anew on a resize; it is stretched to the new size.
    if (o == parentWidget() && e->type() == QEvent::Resize && m_visible)
        fitParent();
    return QWidget::eventFilter(o, e);
}

QRectF NeuUploadOverlay::cardRect() const
{
    const QFont mf = typeface(13.5, 600);
    const double textW = QFontMetricsF(mf).horizontalAdvance(m_message);
    // The message is not wrapped, so a long one widens the card. With a short one the card is 280
    // plus 36 of side padding, 316 in all.
    const double colW = std::max({280.0, textW, m_progress ? 260.0 : 0.0});
    // The parts are the well of 42, a gap of 12 and the message line; progress adds a gap of 10,
    // the percent line, another gap of 10 and the bar of 12. A change here needs the same change
    // in paintEvent().
    double h = 22 + 20 + 12 + QFontMetricsF(mf).height() * 1.15;
    if (m_progress)
        h += 10 + QFontMetricsF(typeface(12.5, 400)).height() + 10 + 12;
    const double w = colW + 36, hh = h + 32;
    return QRectF((width() - w) / 2, (height() - hh) / 2, w, hh);
}

QRectF NeuUploadOverlay::barRect() const
{
    const QRectF c = cardRect();
    // Placed from the card's bottom edge, 16 of padding above it, which meets the gap under the
    // percent line only while cardRect() adds up the same parts.
    return QRectF(c.center().x() - 130, c.bottom() - 16 - 12, 260, 12);
}

void NeuUploadOverlay::paintEvent(QPaintEvent *)
{
    if (!m_visible)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_backdrop.isNull())
        p.drawImage(rect(), m_backdrop);
    // Backdrop and veil are drawn at full strength from the first frame; the entrance opacity set
    // below applies to the card alone.
    p.fillRect(rect(), withAlpha(QColor(Qt::black), 110));

    const bool dk = dark(this);
    const QRectF card = cardRect();
    p.save();
    p.setOpacity(m_entrance);
    const double scale = 0.98 + 0.02 * m_entrance;
    // Moving the origin to the card's centre and back makes it grow from 98 to 100 percent in
    // place, without drifting towards a corner.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    NeuPlusOptions o;
    o.color = withAlpha(scheme(this).surface, dk ? 28 : 230);
    NeuPaint::surface(p, card, TesmorNeuPlus::style(this, NeuState::raised, 20, o), dk);
    // Spinner well.
    const QRectF well(card.center().x() - 21, card.top() + 16, 42, 42);
    NeuPaint::surface(p, well, TesmorNeuPlus::style(this, NeuState::inset, 999), dk);
    const QRectF spin = well.adjusted(10, 10, -10, -10);
    p.setPen(QPen(TesmorTokens::accent(this), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negative start turns the arc
    // clockwise: at 0.25 it is -1440, a quarter turn. The inset of 1.3 is half the pen width and
    // keeps the stroke inside its square.
    p.drawArc(spin.adjusted(1.3, 1.3, -1.3, -1.3), int(-m_spin * 360 * 16), 270 * 16);
    // Message.
    const QFont mf = typeface(13.5, 600);
    const double mh = QFontMetricsF(mf).height() * 1.15;
    QRectF text(card.left() + 18, well.bottom() + 12, card.width() - 36, mh);
    p.setFont(mf);
    p.setPen(onSurface(this, 230));
    p.drawText(text, Qt::AlignCenter, m_message);
    if (m_progress) {
        const QFont pf = typeface(12.5, 400);
        const QRectF pct(card.left(), text.bottom() + 10, card.width(), QFontMetricsF(pf).height());
        p.setFont(pf);
        p.setPen(onSurface(this, 170));
        p.drawText(pct, Qt::AlignCenter, percentText(m_progress));
        const QRectF bar = barRect();
        NeuPaint::surface(p, bar, TesmorNeuPlus::style(this, NeuState::inset, 14), dk);
        QPainterPath clip;
        clip.addRoundedRect(bar, 6, 6);
        // The fills are plain rectangles, and the clip gives them rounded ends. At a fraction of
        // 0.5 the second one is 130 wide. The restore() below drops the clip along with the scale
        // and opacity.
        p.setClipPath(clip);
        p.fillRect(bar, onSurface(this, dk ? 16 : 10));
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * fraction(m_progress), bar.height()),
                   withAlpha(TesmorTokens::accent(this), 180));
    }
    p.restore();
}

// Everything aimed at the screen below is swallowed while shown.
void NeuUploadOverlay::mousePressEvent(QMouseEvent *e) { e->accept(); }
// Qt hands an ignored wheel or key event on to the parent widget, which here is the screen being
// covered; accepting it ends it at the overlay.
void NeuUploadOverlay::wheelEvent(QWheelEvent *e) { e->accept(); }
void NeuUploadOverlay::keyPressEvent(QKeyEvent *e) { e->accept(); }

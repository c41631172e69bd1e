/*
 * Paints a small icon-and-label button by hand, works out its colours and sizes it round a fixed
 * face height. The base reports hover, press and focus through onViewState(), which eases m_scale
 * towards its target; the animation's steps ask for repaints, and paintEvent() reads the state
 * afresh and takes its colours from look(). A loading button counts as inactive, shows a turning
 * arc in place of icon and label, and is repainted by a timer of its own.
 */
#include "app/widgets/tesmor_primary_button.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/text_utils.h"

#include <QTime>
#include <QPainterPath>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

QString toString(TesmorButtonVariant v)
{
    switch (v) {
    case TesmorButtonVariant::solid: return QStringLiteral("TesmorButtonVariant.solid");
    case TesmorButtonVariant::tonal: return QStringLiteral("TesmorButtonVariant.tonal");
    // Leaves the switch for the return below, so a value outside the enumerators still yields a
    // string.
    case TesmorButtonVariant::glass: break;
    }
    return QStringLiteral("TesmorButtonVariant.glass");
}

namespace {
// Room around the 34-high face for the shadows (which Qt would clip).
const QMargins kRoom(10, 6, 10, 18);
// Shared by sizeHint() and paintEvent(): measuring with another font than the one drawn would cut
// labels short.
QFont captionFont() { return TesmorMaterialTheme::font(12.5, 500, 0.2); }
} // namespace

double TesmorPrimaryButton::relativeLuminance(const QColor &c)
{
    // Undoes the sRGB gamma of one 0..1 channel before the weighted sum, which runs from 0 for
    // black to 1 for white. Alpha plays no part. The default colour (229, 79, 18) gives about
    // 0.22.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor TesmorPrimaryButton::_fgFor(const QColor &c)
{
    // The default orange, at about 0.22, gets the white caption; pure yellow, at about 0.93, the
    // black one.
    return relativeLuminance(c) > 0.55 ? withAlpha(argb(0xFF000000), 235) : withAlpha(argb(0xFFFFFFFF), 245);
}

TesmorPrimaryButton::Look TesmorPrimaryButton::look(TesmorButtonVariant v, bool enabled, const QColor &C, bool hovered,
                                                    bool dark)
{
    const QColor white = argb(0xFFFFFFFF), black = argb(0xFF000000);
    QColor top, bottom, border;
    // Tested before the variant, so all three variants share one inactive fill and border.
    if (!enabled) {
        top = withAlpha(white, 10);
        bottom = withAlpha(white, 6);
        border = withAlpha(white, 38);
    } else if (v == TesmorButtonVariant::solid) {
        top = withAlpha(C, 245);
        bottom = withAlpha(C, 165);
        border = withAlpha(white, 95);
    } else if (v == TesmorButtonVariant::tonal) {
        top = over(withAlpha(C, 60), withAlpha(white, 14));
        bottom = over(withAlpha(C, 35), withAlpha(black, 40));
        border = withAlpha(C, 150);
    } else {
        top = withAlpha(white, 14);
        bottom = withAlpha(black, 55);
        border = withAlpha(white, 70);
    }
    const int h = hovered ? 1 : 0;
    auto raise = [](QColor c, int by) {
        // The clamp keeps alpha in range: a hovered solid top reaches exactly 255 (245 + 10).
        c.setAlpha(std::clamp(c.alpha() + by, 0, 255));
        return c;
    };
    Look l;
    l.top = raise(top, 10 * h);
    l.bottom = raise(bottom, 8 * h);
    l.border = raise(border, 25 * h);
    l.borderWidth = enabled ? 1.1 : 1.0;
    const bool solidOn = v == TesmorButtonVariant::solid && enabled;
    // The see-through looks take the colour of what lies under them: on a
    // light page a white caption would all but vanish.
    const QColor seeThroughCaption = dark ? withAlpha(white, 240) : argb(0xF0202124);
    l.caption = solidOn ? _fgFor(C) : seeThroughCaption;
    // On a light page the see-through looks are a pale tint of the colour:
    // the icon takes a darker shade of it to stand out from that tint.
    l.icon = solidOn ? l.caption : dark ? withAlpha(C, 235) : withAlpha(C.darker(200), 245);
    return l;
}

TesmorPrimaryButton::TesmorPrimaryButton(Params p, QWidget *parent) : TesmorPressable(parent), m_p(std::move(p))
{
    if (!tesmor::isBlank(m_p.tooltip))
        setToolTip(m_p.tooltip);
    m_scaleAnim = new QVariantAnimation(this);
    m_scaleAnim->setDuration(120);
    m_scaleAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scaleAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toDouble();
        update();
    });
    // Must come after m_scaleAnim is made, since onViewState() uses it unchecked. It also
    // refreshes the active state now that blocked() can see m_p.loading; the base constructor ran
    // too early for that.
    setOnPressed(m_p.onPressed);
    if (m_p.loading) {
        m_spin = new QTimer(this);
        m_spin->setInterval(16);
        connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_spin->start();
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(height + kRoom.top() + kRoom.bottom());
}

QRectF TesmorPrimaryButton::faceRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(kRoom)); }

QSize TesmorPrimaryButton::sizeHint() const
{
    const QFontMetricsF fm(captionFont());
    // Icon 16, gap 7, then the label; the 24 added below is the 12 of padding on either side in
    // paintEvent(). A label 60.3 wide gives 84 + 24 + 20 = 128.
    const double content = m_p.loading ? 16 : 16 + 7 + fm.horizontalAdvance(m_p.label);
    return QSize(int(std::ceil(content)) + 24 + kRoom.left() + kRoom.right(), height + kRoom.top() + kRoom.bottom());
}

QSize TesmorPrimaryButton::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

void TesmorPrimaryButton::onViewState()
{
    const double target = isActive() && isPressed() ? 0.98 : 1.0;
    // A running animation with the same target is left alone, so a focus or hover change does not
    // restart its easing. Otherwise it starts from the current m_scale, so a release halfway
    // through a press does not jump.
    if (m_scaleAnim->endValue().toDouble() != target || m_scaleAnim->state() != QAbstractAnimation::Running) {
        m_scaleAnim->stop();
        m_scaleAnim->setStartValue(m_scale);
        m_scaleAnim->setEndValue(target);
        m_scaleAnim->start();
    }
    update();
}

void TesmorPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isActive();
    const bool h = isHovered();
    const QColor C = m_p.color;
    const Look l = look(m_p.variant, enabled, C, h, TesmorTokens::isDark(this));
    const QRectF face = faceRect();
    // Scales about the face's centre. Only the drawing shrinks; faceRect() and the widget's size
    // stay the same.
    p.translate(face.center());
    p.scale(m_scale, m_scale);
    p.translate(-face.center());
    const NeuCorners corners = NeuCorners::all(12);
    const QPainterPath shape = NeuPaint::shapePath(face, corners);
    if (enabled) {
        // The shadows lie under the face, inside its rounded clip: they shade
        // the see-through fill and never spread round the button as a blurred
        // glow. Blurs are halved as the shadows always were.
        p.save();
        p.setClipPath(shape);
        NeuPaint::boxShadow(p, face, corners, withAlpha(argb(0xFF000000), 70), QPointF(0, 10), 14 * 0.5);
        const int ca = m_p.variant == TesmorButtonVariant::glass ? 70 + 30 * h : 85 + 40 * h;
        NeuPaint::boxShadow(p, face, corners, withAlpha(C, ca), QPointF(0, 10), (18 + 6 * h) * 0.5, 0.6 + 0.4 * h);
        p.restore();
    }
    QLinearGradient g(face.topLeft(), face.bottomRight());
    g.setColorAt(0, l.top);
    g.setColorAt(1, l.bottom);
    p.fillPath(shape, g);
    if (enabled && isPressed())
        p.fillPath(shape, withAlpha(C, 55)); // splash
    else if (enabled && h)
        p.fillPath(shape, withAlpha(argb(0xFFFFFFFF), 10)); // highlight
    // A pen straddles its path, so insetting by half its width keeps the border inside the face;
    // the radius shrinks equally (1.1 wide: inset 0.55, radius 11.45).
    const double bw = l.borderWidth;
    p.setPen(QPen(l.border, bw));
    p.drawPath(NeuPaint::shapePath(face.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), NeuCorners::all(12 - bw / 2)));
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(argb(0xFFFFFFFF), 160), 1.2, Qt::DotLine));
        p.drawPath(NeuPaint::shapePath(face.adjusted(3, 3, -3, -3), NeuCorners::all(9)));
    }
    const QRectF in = face.adjusted(12, 8, -12, -8);
    if (m_p.loading) {
        // Loading makes the button inactive, so l.caption is here the see-through caption, not the
        // _fgFor() colour.
        const QColor sc = m_p.variant == TesmorButtonVariant::solid ? l.caption : C;
        const QRectF sr(in.center().x() - 8, in.center().y() - 8, 16, 16);
        // The angle comes from the clock, so late timer ticks do not slow it: one degree per 3 ms,
        // a turn in 1080 ms. A day holds a whole number of turns, so midnight brings no jump.
        const int phase = int((QTime::currentTime().msecsSinceStartOfDay() / 3) % 360);
        p.setPen(QPen(sc, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise; the negative start makes the
        // arc turn clockwise.
        p.drawArc(sr.adjusted(1.1, 1.1, -1.1, -1.1), -phase * 16, 270 * 16);
        return;
    }
    const QFont f = captionFont();
    const QFontMetricsF fm(f);
    // 23 is icon plus gap. At the minimum width of 60 the inner width is 16, and the clamp turns
    // -7 into 0.
    const QString text = fm.elidedText(m_p.label, Qt::ElideRight, std::max(0.0, in.width() - 23));
    const double w = 16 + 7 + fm.horizontalAdvance(text);
    // Centres icon and text as one group, but never starts left of the padding.
    double x = std::max(in.left(), in.center().x() - w / 2);
    TesmorIcons::paint(p, QRectF(x, in.center().y() - 8, 16, 16), m_p.icon, l.icon, 16);
    x += 23;
    const QRectF tr(x, face.top(), in.right() - x + 1, face.height());
    p.setFont(f);
    // The caption's soft text shadow.
    p.setPen(withAlpha(argb(0xFF000000), 110 / 3));
    p.drawText(tr.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(l.caption);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, text);
}

/*
 * Sizes and paints a push button whose face changes depth with its state, with an icon and a label
 * centred on it. The geometry starts from faceRect(), the widget less a fixed shadow margin:
 * shownLabel() cuts the label to the padded face, contentRect() centres the result, and
 * paintEvent() draws from there. Hover, press and focus are read at paint time, so they change the
 * picture but not the layout. Label and size changes go through updateTooltip(), which keeps a cut
 * label readable in full.
 */
#include "app/widgets/neu_soft_button.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/text_utils.h"

#include <QPainterPath>
#include <QPainter>

using tesmor::withAlpha;

namespace {
// Extra depth on hover. shadowExtent() reserves room for it in advance, so hovering neither moves
// nor resizes the face.
constexpr double kHoverLift = 1.5;
}

NeuSoftButton::NeuSoftButton(Params p, QWidget *parent) : TesmorPressable(parent), m_p(std::move(p))
{
    if (!tesmor::isBlank(m_p.tooltip))
        setToolTip(m_p.tooltip);
    setOnPressed(m_p.onPressed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NeuSoftButton::setLabel(const QString &label)
{
    if (label == m_p.label)
        return;
    m_p.label = label;
    // Measured against the present width; if the new size hint leads to a resize, resizeEvent()
    // decides again.
    updateTooltip();
    updateGeometry();
    update();
}

void NeuSoftButton::resizeEvent(QResizeEvent *e)
{
    TesmorPressable::resizeEvent(e);
    updateTooltip();
}

void NeuSoftButton::updateTooltip()
{
    // Touched only when the label is cut or whole again: a tooltip set from
    // outside stays while the label fits.
    const bool cut = !m_p.label.isEmpty() && shownLabel() != m_p.label;
    // Returns early only when the label was whole and still is. While it stays cut the tooltip is
    // rebuilt, since the label itself may have changed.
    if (cut == m_labelCut && !cut)
        return;
    m_labelCut = cut;
    QStringList lines;
    if (cut)
        lines << m_p.label;
    if (!tesmor::isBlank(m_p.tooltip))
        lines << m_p.tooltip;
    setToolTip(lines.join(QLatin1Char('\n')));
}

QString NeuSoftButton::shownLabel() const
{
    if (m_p.label.isEmpty())
        return m_p.label;
    const QFontMetricsF fm(TesmorMaterialTheme::font(m_p.labelSize, m_p.labelWeight, m_p.letterSpacing));
    const QRectF in = faceRect().marginsRemoved(QMarginsF(m_p.padding));
    // With an 18 px icon and a gap of 8, a padded face 100 wide leaves 74 for the text. The result
    // is negative when icon and gap alone are wider than the face, hence the clamp to 0 below.
    const double room = in.width() - (m_p.icon.isEmpty() ? 0 : m_p.iconSize + m_p.gap);
    if (fm.horizontalAdvance(m_p.label) <= room)
        return m_p.label;
    return fm.elidedText(m_p.label, Qt::ElideRight, std::max(0.0, room));
}

QRectF NeuSoftButton::contentRect() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(m_p.labelSize, m_p.labelWeight, m_p.letterSpacing));
    const QRectF in = faceRect().marginsRemoved(QMarginsF(m_p.padding));
    const QString label = shownLabel();
    double w = 0, h = 0;
    if (!m_p.icon.isEmpty()) {
        w += m_p.iconSize;
        h = m_p.iconSize;
    }
    if (!label.isEmpty()) {
        w += (w > 0 ? m_p.gap : 0) + fm.horizontalAdvance(label);
        h = std::max(h, fm.height());
    }
    // Centred while it fits; from the start when even the cut label fills it.
    const double x = std::max(in.left(), in.center().x() - w / 2);
    return QRectF(x, in.center().y() - h / 2, w, h);
}

// At depth 0 this gives ceil(0.75 + 1.5) = 3 px a side. The sign is dropped, so a sunk button
// reserves as much as a raised one.
int NeuSoftButton::shadowExtent() const { return NeuPaint::shadowExtent(std::abs(m_p.depth) + kHoverLift); }

QRectF NeuSoftButton::faceRect() const
{
    const int e = shadowExtent();
    return QRectF(rect()).adjusted(e, e, -e, -e);
}

// Measures the whole label, not the cut one, so that the layout is asked for enough room to show
// it in full. Rounding up keeps a fractional text width from being cut. A bare 18 px icon with the
// default padding and depth asks for 18 + 24 + 6 = 48 by 18 + 20 + 6 = 44.
QSize NeuSoftButton::sizeHint() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(m_p.labelSize, m_p.labelWeight, m_p.letterSpacing));
    double w = 0, h = 0;
    if (!m_p.icon.isEmpty()) {
        w += m_p.iconSize;
        h = m_p.iconSize;
    }
    if (!m_p.label.isEmpty()) {
        w += (w > 0 ? m_p.gap : 0) + fm.horizontalAdvance(m_p.label);
        h = std::max(h, fm.height());
    }
    const int e = shadowExtent();
    return QSize(int(std::ceil(w)) + m_p.padding.left() + m_p.padding.right() + 2 * e,
                 int(std::ceil(h)) + m_p.padding.top() + m_p.padding.bottom() + 2 * e);
}

void NeuSoftButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isActive())
        p.setOpacity(inactiveOpacity);
    const bool dark = TesmorTokens::isDark(this);
    const NeuThemeData theme = TesmorNeuTheme::of(this);
    NeuStyle s;
    s.color = m_p.fill.value_or(theme.baseColor);
    if (m_p.border)
        s.border = *m_p.border;
    else if (m_p.strokeBorder)
        s.border = {true, TesmorTokens::stroke(this), 1};
    else
        s.border = {true, QColor(0, 0, 0, 0), 0};
    s.setCorner(m_p.corner);
    // Depth 0 becomes 1.5 on hover and -0.9 when pressed, so a flat button responds too. Pressed
    // is tested before hovered because both can hold at once.
    double depth = m_p.depth;
    if (!isActive())
        depth = 0; // inactive controls lie flat
    else if (isPressed())
        depth = -std::max(std::abs(m_p.depth), kHoverLift) * 0.6;
    else if (isHovered())
        depth = std::abs(m_p.depth) + kHoverLift;
    s.depth = depth;
    s.intensity = m_p.intensity >= 0 ? m_p.intensity : std::clamp(theme.intensity, 0.0, 1.0);
    s.surfaceIntensity = m_p.surfaceIntensity;
    s.shadowLightColor = m_p.shadowLight;
    s.shadowDarkColor = m_p.shadowDark;
    const QRectF face = faceRect();
    NeuPaint::surface(p, face, s, dark);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(TesmorTokens::accent(this), 170), 1.4));
        // The ring's corner shrinks by the same 1.5 as its rectangle, which keeps it parallel to
        // the face's edge.
        p.drawPath(NeuPaint::shapePath(face.adjusted(1.5, 1.5, -1.5, -1.5), NeuCorners::all(std::max(0.0, m_p.corner - 1.5))));
    }
    const QColor fg = m_p.fg.value_or(
        withAlpha(TesmorMaterialTheme::scheme(dark).onSurface, dark ? m_p.fgAlphaDark : m_p.fgAlphaLight));
    const QFont f = TesmorMaterialTheme::font(m_p.labelSize, m_p.labelWeight, m_p.letterSpacing);
    const QRectF in = face.marginsRemoved(QMarginsF(m_p.padding));
    double x = contentRect().left();
    if (!m_p.icon.isEmpty()) {
        TesmorIcons::paint(p, QRectF(x, in.center().y() - m_p.iconSize / 2, m_p.iconSize, m_p.iconSize), m_p.icon, fg,
                           m_p.iconSize);
        x += m_p.iconSize + m_p.gap;
    }
    if (const QString label = shownLabel(); !label.isEmpty()) {
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(x, face.top(), face.right() - x, face.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

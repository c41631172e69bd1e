/*
 * Paints a square icon tile and sizes its widget to fit. The constructor stores the params first,
 * since the fixed widget size is computed from them, and they do not change afterwards. tileRect()
 * and sizeHint() both build on shadowExtent(), so the drawn tile and the room around it agree.
 */
#include "app/widgets/neu_icon_box.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/text_utils.h"

#include <QPainter>
#include <QPainterPath>

using tesmor::withAlpha;

namespace {
constexpr double kRaisedDepth = 4;
}

NeuIconBox::NeuIconBox(Params p, QWidget *parent) : TesmorPressable(parent), m_p(std::move(p))
{
    if (!tesmor::isBlank(m_p.tooltip))
        setToolTip(m_p.tooltip);
    setOnPressed(m_p.onTap);
    // With a tooltip the tile must still receive the mouse, because Qt sends tooltip events only
    // to widgets that do.
    if (!m_p.onTap) {
        // Not a control without a tap: no hand cursor, no focus, but no
        // inactive look either.
        setAttribute(Qt::WA_TransparentForMouseEvents, m_p.tooltip.isEmpty());
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

int NeuIconBox::shadowExtent() const { return m_p.tinted ? 0 : NeuPaint::shadowExtent(kRaisedDepth); }

QRectF NeuIconBox::tileRect() const
{
    const int e = shadowExtent();
    return QRectF(e, e, m_p.size, m_p.size);
}

QSize NeuIconBox::sizeHint() const
{
    // A fractional size is rounded up: a tinted tile of 39.5 gets a 40 px widget.
    const int s = int(std::ceil(m_p.size)) + 2 * shadowExtent();
    return QSize(s, s);
}

void NeuIconBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor tint = m_p.tintColor.value_or(TesmorMaterialTheme::scheme(dark).secondary);
    const QColor iconColor = m_p.iconColor.value_or(TesmorTokens::accent(this));
    const QColor border = m_p.borderColor.value_or(TesmorTokens::stroke(this));
    const QRectF tile = tileRect();
    const QPainterPath shape = NeuPaint::shapePath(tile, NeuCorners::all(m_p.corner));
    if (m_p.tinted) {
        p.fillPath(shape, TesmorTokens::tint(this, tint, 18, 14));
        if (m_p.borderWidth > 0 && border.alpha() > 0) {
            // A pen is centred on its path, so the path moves in by half the border: at width 2
            // and corner 12 it is inset by 1 with radius 11, and the stroke stays inside the tile.
            const double bw = m_p.borderWidth;
            p.setPen(QPen(border, bw));
            p.drawPath(NeuPaint::shapePath(tile.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2),
                                           NeuCorners::all(std::max(0.0, m_p.corner - bw / 2))));
        }
    } else {
        const NeuThemeData theme = TesmorNeuTheme::of(this);
        NeuStyle s;
        s.shape = m_p.shape;
        s.color = TesmorTokens::surface2(this);
        s.border = {true, border, m_p.borderWidth};
        s.setCorner(m_p.corner);
        s.depth = kRaisedDepth;
        s.intensity = std::clamp(theme.intensity, 0.0, 1.0);
        s.surfaceIntensity = s.intensity;
        NeuPaint::surface(p, tile, s, dark);
    }
    // Drawn before the icon so the wash does not veil it; a press outranks hover and focus.
    if (isActive() && (isHovered() || isPressed() || hasFocus()))
        p.fillPath(shape, withAlpha(iconColor, isPressed() ? 40 : 18));
    NeuPaint::embossedIcon(p, tile, m_p.icon, m_p.iconSize, iconColor, 2, 0.25, dark);
}

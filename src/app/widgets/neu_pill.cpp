/*
 * Draws the capsule from a text, an icon name and a colour function that is called again at each
 * paint, so a colour that depends on the widget stays current. Measuring and painting share one
 * font and one set of offsets, so a change to either must be made in both.
 */
#include "app/widgets/neu_pill.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <cmath>

using tesmor::withAlpha;

NeuPill::NeuPill(const QString &text, const QString &icon, ColorFn color, QWidget *parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NeuPill::set(const QString &text, const QString &icon, ColorFn color)
{
    m_text = text;
    m_icon = icon;
    m_color = std::move(color);
    // The fixed size policy makes sizeHint() the size a layout gives, so a longer text needs the
    // layout told, not only a repaint.
    updateGeometry();
    update();
}

QSize NeuPill::sizeHint() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(12.5, 600));
    // 12 margin, 16 icon, 6 gap, the text, 12 margin: a text 50 wide gives 96. paintEvent() starts
    // the text at 34, the sum of the first three.
    return QSize(int(std::ceil(12 + 16 + 6 + fm.horizontalAdvance(m_text) + 12)), 30);
}

void NeuPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor c = m_color(this);
    // Half a pixel in on each side keeps the 1 px outline whole inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(QPen(withAlpha(c, dark ? 80 : 60), 1));
    p.setBrush(TesmorTokens::tint(this, c, 16, 12));
    p.drawRoundedRect(r, radius, radius);
    // A faint inner shadow along the top edge: the capsule sits slightly sunk.
    QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + 6));
    g.setColorAt(0, QColor(0, 0, 0, dark ? 50 : 22));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    TesmorIcons::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_icon, c, 16);
    p.setFont(TesmorMaterialTheme::font(12.5, 600));
    p.setPen(TesmorTokens::text(this));
    p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

/*
 * Wraps content in a NeuSurface and adds what surrounds it. NeuCard paints its glow on itself,
 * behind the surface child, and reserves room for it once, at construction, through its layout
 * margins. Both cards give their surface a style function besides the first style, so that colours
 * can be worked out anew from the theme.
 */
#include "app/widgets/neu_card.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr double kGlowOffset = 10;

NeuStyle cardStyle(const QWidget *w, double corner)
{
    NeuStyle s;
    s.color = TesmorNeuTheme::of(w).baseColor;
    s.border = {true, TesmorTokens::stroke(w), 1};
    s.setCorner(corner);
    s.depth = 3.2;
    s.intensity = 0.85;
    s.surfaceIntensity = 0.18;
    return s;
}
} // namespace

NeuCard::NeuCard(QWidget *child, Params p, QWidget *parent) : QWidget(parent), m_p(p)
{
    m_surface = new NeuSurface(cardStyle(this, p.corner), this);
    const double corner = p.corner;
    // Captures the corner by value and not the card, so the function does not depend on the card's
    // lifetime.
    m_surface->setStyleFunction([corner](const QWidget *self) { return cardStyle(self, corner); });
    m_surface->setPadding(p.padding);
    m_surface->setChild(child);
    auto *l = new QVBoxLayout(this);
    l->setSpacing(0);
    QMargins m;
    if (const auto g = glow()) {
        // Room for the glow beyond the surface's own shadow room.
        const int e = NeuPaint::boxShadowExtent(g->blur);
        const int se = m_surface->shadowExtent();
        // The glow is shifted down by 10, so it needs less room above and more below. With e = 40
        // and se = 12 the margins are 28 at the sides, 18 above and 38 below; where the surface's
        // own shadow room is enough, the margin is 0.
        m = QMargins(std::max(0, e - se), std::max(0, e - int(kGlowOffset) - se), std::max(0, e - se),
                     std::max(0, e + int(kGlowOffset) - se));
    }
    l->setContentsMargins(m);
    l->addWidget(m_surface);
}

std::optional<NeuCard::Glow> NeuCard::glow() const
{
    const double s = std::clamp(m_p.glowStrength, 0.0, 1.2);
    // A colour alone gives no glow, since the strength defaults to 0. Strength 0.5 gives alpha 25
    // and blur 11.
    if (!m_p.glowColor || s <= 0)
        return std::nullopt;
    return Glow{withAlpha(*m_p.glowColor, int(50 * s)), 22 * s};
}

void NeuCard::paintEvent(QPaintEvent *)
{
    const auto g = glow();
    if (!g)
        return;
    QPainter p(this);
    // `faceRect` is in the surface's coordinates; adding its position brings the face into the
    // card's own.
    const QRectF face = m_surface->faceRect().translated(m_surface->pos());
    NeuPaint::boxShadow(p, face, NeuCorners::all(m_p.corner), g->color, QPointF(0, kGlowOffset), g->blur);
}

void NeuCard::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

NeuRowCard::NeuRowCard(QWidget *child, QWidget *parent) : QWidget(parent)
{
    // Captures nothing, so the same lambda can give the first style here and be kept by the
    // surface for later ones.
    auto style = [](const QWidget *self) {
        const bool dark = TesmorTokens::isDark(self);
        const QColor err = TesmorMaterialTheme::scheme(dark).error;
        NeuPlusOptions o;
        o.border = NeuBorder{true, withAlpha(err, dark ? 120 : 150), 1};
        o.color = over(withAlpha(err, dark ? 12 : 10), TesmorNeuTheme::of(self).baseColor);
        return TesmorNeuPlus::style(self, NeuState::raised, 12, o);
    };
    m_surface = new NeuSurface(style(this), this);
    m_surface->setStyleFunction(style);
    m_surface->setPadding(QMargins(12, 10, 12, 10));
    m_surface->setChild(child);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_surface);
}

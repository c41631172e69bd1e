/*
 * Turns the current theme values into the styles that soft-shadow surfaces are drawn with. style
 * combines the theme for a widget with a surface state and optional overrides, and frame wraps a
 * child in a surface that can recompute that same style later. The NeuStyles helpers cover cards,
 * popups and section titles, which follow their own rules for depth and corner.
 */
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/neu_surface.h"

using tesmor::argb;
using tesmor::over;

double TesmorNeuPlus::_corner(const QWidget *, double corner)
{
    if (const ThemeController *c = TesmorNeuTheme::controller()) {
        const double r = c->corner();
        // NaN is tested first because std::clamp would return it unchanged. A corner of 40 becomes
        // 32.
        return std::isnan(r) ? 8.0 : std::clamp(r, 8.0, 32.0);
    }
    return corner;
}

NeuStyle TesmorNeuPlus::style(const QWidget *w, NeuState state, double corner, const NeuPlusOptions &o)
{
    const NeuThemeData theme = TesmorNeuTheme::of(w);
    // Only the magnitude comes from the theme; the state decides the sign below. A theme depth of
    // 8 gives 8 when raised, -8 when inset and 0 when flat or disabled.
    const double d = std::abs(std::clamp(theme.depth, -20.0, 20.0));
    NeuStyle s;
    s.setCorner(_corner(w, corner));
    if (!o.enabled || state == NeuState::flat)
        s.depth = 0;
    else
        s.depth = state == NeuState::inset ? -d : d;
    // An explicit border wins over the state's. Disabling removes the depth but not the border, so
    // a disabled raised surface still shows its outline.
    if (o.border)
        s.border = *o.border;
    else if (state == NeuState::flat)
        s.border = {true, QColor(0, 0, 0, 0), 0};
    else
        s.border = {true, TesmorTokens::stroke(w), state == NeuState::inset ? 0.8 : 1.0};
    const double i = std::clamp(theme.intensity, 0.0, 1.0);
    s.intensity = i;
    s.surfaceIntensity = state == NeuState::inset ? i * 0.85 : theme.intensity;
    s.color = o.color.value_or(theme.baseColor);
    s.shape = NeuShape::flat;
    return s;
}

NeuSurface *TesmorNeuPlus::frame(QWidget *child, const QWidget *w, const QMargins &padding, NeuState state,
                                 double corner, const NeuPlusOptions &o, QWidget *parent)
{
    auto *f = new NeuSurface(style(w ? w : parent, state, corner, o), parent);
    // Captures state, corner and options by value, so the function stays valid after frame
    // returns. It takes the theme from the surface itself rather than from w.
    f->setStyleFunction([state, corner, o](const QWidget *self) { return style(self, state, corner, o); });
    f->setPadding(padding);
    if (child)
        f->setChild(child);
    return f;
}

NeuStyle NeuStyles::card(const QWidget *w, const QColor &borderColor, const QColor &fill, double borderWidth,
                         double depth, double corner)
{
    const NeuThemeData theme = TesmorNeuTheme::of(w);
    NeuStyle s;
    s.shape = NeuShape::flat;
    // Corner and depth are used as passed, without the controller's corner; only the shadow
    // strength follows the theme.
    s.setCorner(corner);
    s.border = {true, borderColor, borderWidth};
    s.color = fill;
    s.depth = depth;
    s.intensity = std::clamp(theme.intensity, 0.0, 1.0);
    s.surfaceIntensity = s.intensity;
    return s;
}

NeuStyle NeuStyles::popup(const QWidget *w, std::optional<QColor> accent)
{
    const NeuThemeData theme = TesmorNeuTheme::of(w);
    const bool dark = TesmorTokens::isDark(w);
    const QColor a = accent.value_or(TesmorTokens::accent(w));
    const double ti = std::clamp(theme.intensity, 0.0, 1.0);
    NeuStyle s;
    // Keeps a popup visibly lifted whatever the theme: depth 0 still gives 2, and depth 16 gives
    // 13.6, cut to 10.
    s.depth = std::clamp(0.85 * std::abs(theme.depth), 2.0, 10.0);
    // A faint tint over the base colour, black at alpha 28 in dark and white at alpha 14 in light,
    // sets the popup off from surfaces in the plain base colour.
    s.color = over(dark ? argb(0x1C000000) : argb(0x0EFFFFFF), theme.baseColor);
    s.intensity = std::clamp(ti * (dark ? 0.9 : 1.0), 0.1, 1.0);
    s.surfaceIntensity = std::clamp(ti * 0.9, 0.1, 1.0);
    s.setCorner(14);
    s.border = {true, over(tesmor::withAlpha(a, dark ? 38 : 30), TesmorTokens::stroke(w)), 1.1};
    return s;
}

TesmorTextStyle NeuStyles::sectionTitle(const QWidget *w)
{
    const bool dark = TesmorTokens::isDark(w);
    TesmorTextStyle t{17.5, 600, tesmor::withAlpha(TesmorMaterialTheme::scheme(dark).onSurface, dark ? 235 : 220), 0.25};
    return t;
}

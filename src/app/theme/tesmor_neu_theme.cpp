/*
 * Derives the complete soft-shadow theme from four adjustable parameters: depth, intensity, corner
 * and stroke alpha. lightFrom and darkFrom limit the parameters, set their own colours and then
 * share finishTheme for everything computed from these. of picks one of the two by whether the
 * widget counts as dark, using the registered controller. The theme is computed anew at each call,
 * so a changed controller value shows up the next time of is called.
 */
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/theme_controller.h"

using tesmor::argb;
using tesmor::withAlpha;

QString toString(NeuState s)
{
    switch (s) {
    case NeuState::raised: return QStringLiteral("NeuState.raised");
    case NeuState::inset: return QStringLiteral("NeuState.inset");
    case NeuState::flat: break;
    }
    // Reached for flat and also for a value outside the enumeration, so a string is returned in
    // every case.
    return QStringLiteral("NeuState.flat");
}

NeuParams NeuParams::from(const ThemeController *c)
{
    NeuParams p;
    // Without a controller the defaults of NeuParams stand.
    if (c) {
        p.depth = c->depth();
        p.intensity = c->intensity();
        p.corner = c->corner();
        p.strokeAlpha = c->strokeAlpha();
    }
    return p;
}

namespace {
// NaN would slip through std::clamp; treat it as the lower bound.
double clampD(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

NeuStyle buttonBase(const QColor &fill, const QColor &border, double corner, double depth, double intensity)
{
    NeuStyle s;
    s.color = fill;
    s.depth = depth;
    s.intensity = intensity;
    s.surfaceIntensity = intensity;
    s.border = {true, border, 1.0};
    s.setCorner(corner);
    return s;
}
// What tells the light and the dark theme's texts, borders and bars apart.
struct Finish
{
    QColor text;
    QColor stroke; // borders are this colour at the stroke alpha
    int titleMedium, bodyMedium, bodySmall, icon; // text alphas
    int buttonBorder;                             // alpha of the button border
    double appBarDepth;                           // app-bar buttons' share of the depth
};

// The text styles, borders, buttons and app bar from the colours already set.
void finishTheme(NeuThemeData &t, const Finish &f)
{
    // Reads strokeAlpha, baseColor, corner, depth and intensity from t, so the caller must have
    // set and limited them before.
    const QColor T = f.text;
    t.defaultTextColor = T;
    // The width of 0 means this border draws nothing by itself; it only carries the stroke colour
    // and alpha.
    t.border = {true, withAlpha(f.stroke, t.strokeAlpha), 0};
    t.titleLarge = {18, 600, T};
    t.titleMedium = {16, 600, withAlpha(T, f.titleMedium)};
    t.bodyMedium = {14.5, 600, withAlpha(T, f.bodyMedium)};
    t.bodySmall = {12.5, 600, withAlpha(T, f.bodySmall)};
    t.iconSize = 20;
    t.iconColor = withAlpha(T, f.icon);
    t.buttonStyle = buttonBase(t.baseColor, withAlpha(f.stroke, f.buttonBorder), t.corner, t.depth, t.intensity);
    t.appBar.background = t.baseColor;
    t.appBar.iconSize = 20;
    t.appBar.iconColor = withAlpha(T, 230);
    t.appBar.title = {18, 600, T};
    t.appBar.buttonStyle = t.buttonStyle;
    // The app bar starts from a copy of the finished button style and then overrides two values,
    // so this must come after the copy. Its corner is 2 smaller within 8 to 28: 14 gives 12, 8
    // stays 8 and 32 gives 28.
    t.appBar.buttonStyle.setCorner(std::clamp(t.corner - 2, 8.0, 28.0));
    // The share applies to the depth already limited by the caller. At the largest depth, light
    // gives 0.7 * 16 = 11.2 and dark 0.55 * 11.2 = 6.16.
    t.appBar.buttonStyle.depth = std::clamp(f.appBarDepth * t.depth, 0.0, 12.0);
}
} // namespace

NeuThemeData TesmorNeuTheme::lightFrom(const NeuParams &p)
{
    NeuThemeData t;
    t.dark = false;
    // Out-of-range settings are cut, not rejected: a depth of 20 becomes 16, a negative one or NaN
    // becomes 0.
    t.depth = clampD(p.depth, 0, 16);
    t.intensity = clampD(p.intensity, 0.1, 1.0);
    t.corner = clampD(p.corner, 8, 32);
    t.strokeAlpha = std::clamp(p.strokeAlpha, 6, 22);
    t.baseColor = argb(0xFFE6ECF5);
    t.accentColor = argb(0xFFE54F12);
    t.variantColor = argb(0xFFEEF3FA);
    t.disabledColor = argb(0xFFD9DEE8);
    t.shadowLightColor = argb(0xFFFFFFFF);
    t.shadowDarkColor = argb(0xFFB8C3D6);
    t.shadowLightColorEmboss = argb(0xFFFFFFFF);
    t.shadowDarkColorEmboss = argb(0xFF9EABC0);
    // Designated initialisers must follow the order in which Finish declares its fields.
    finishTheme(t, {.text = argb(0xFF0C1628), .stroke = argb(0xFF000000), .titleMedium = 230, .bodyMedium = 220,
                    .bodySmall = 170, .icon = 220, .buttonBorder = 18, .appBarDepth = 0.7});
    return t;
}

NeuThemeData TesmorNeuTheme::darkFrom(const NeuParams &p)
{
    NeuThemeData t;
    t.dark = true;
    // The input is limited before it is scaled, so dark depth runs from 0 to 11.2 and the same
    // setting looks shallower than in light.
    t.depth = std::clamp(0.7 * clampD(p.depth, 0, 16), 0.0, 16.0);
    // Here the outer clamp matters at the low end: 0.1 * 0.85 = 0.085 is raised back to 0.1.
    t.intensity = std::clamp(0.85 * clampD(p.intensity, 0.1, 1.0), 0.1, 1.0);
    t.corner = clampD(p.corner, 8, 32);
    // The range is higher than the light theme's 6 to 22, so one setting can give two alphas: 30
    // stays 30 here but becomes 22 in light.
    t.strokeAlpha = std::clamp(p.strokeAlpha, 10, 36);
    t.baseColor = argb(0xFF141C33);
    t.accentColor = argb(0xFFE54F12);
    t.variantColor = argb(0xFF1A2540);
    t.disabledColor = argb(0xFF1B2234);
    t.shadowLightColor = argb(0xFF2A3A63);
    t.shadowDarkColor = argb(0xFF05070D);
    t.shadowLightColorEmboss = argb(0xFF2A3A63);
    t.shadowDarkColorEmboss = argb(0xFF05070D);
    finishTheme(t, {.text = argb(0xFFEAF1FF), .stroke = argb(0xFFFFFFFF), .titleMedium = 235, .bodyMedium = 230,
                    .bodySmall = 175, .icon = 230, .buttonBorder = 24, .appBarDepth = 0.55});
    return t;
}

namespace {
ThemeController *g_controller = nullptr;
} // namespace

ThemeController *TesmorNeuTheme::controller() { return g_controller; }

// Stores the bare pointer without taking ownership. Whoever registers a controller must pass
// nullptr before destroying it, since of and TesmorNeuPlus::_corner read through this pointer.
void TesmorNeuTheme::setController(ThemeController *controller) { g_controller = controller; }

NeuThemeData TesmorNeuTheme::of(const QWidget *w)
{
    const ThemeController *c = controller();
    return TesmorTokens::isDark(w) ? darkFrom(c) : lightFrom(c);
}

/*
 * Picks colours by asking the application palette whether the scheme is dark and answering from a
 * dark and light pair of literals, from another token with a new alpha, or from the material
 * scheme. Nothing is cached: a caller that asks again while painting follows a scheme switch,
 * while one that stores the returned QColor keeps the colour of the moment it asked. The widget
 * argument is passed through to isDark, which ignores it.
 */
#include "app/theme/tesmor_tokens.h"
#include "app/theme/tesmor_material_theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// The order is dark first, light second, both as 0xAARRGGBB; swapping them compiles without a
// word. For stroke, 0x14FFFFFF is white at alpha 20 on dark and 0x12000000 is black at alpha 18 on
// light.
inline QColor pick(const QWidget *w, quint32 dark, quint32 light)
{
    return argb(TesmorTokens::isDark(w) ? dark : light);
}
} // namespace

bool TesmorTokens::isDark(const QWidget *w)
{
    // The scheme is application-wide: a widget's own palette may lag behind a
    // switch until it is shown again, the application's never does.
    Q_UNUSED(w);
    return TesmorMaterialTheme::isDarkPalette(QGuiApplication::palette());
}

QColor TesmorTokens::bg(const QWidget *w) { return pick(w, 0xFF0B1020, 0xFFF2F5FA); }
QColor TesmorTokens::surface(const QWidget *w) { return pick(w, 0xFF141C33, 0xFFE6ECF5); }
QColor TesmorTokens::surface2(const QWidget *w) { return pick(w, 0xFF1A2540, 0xFFEEF3FA); }
QColor TesmorTokens::text(const QWidget *w) { return pick(w, 0xFFEAF1FF, 0xFF0C1628); }
// Derived from text, so a change of the text colour moves the muted text, the neutral borders and
// iconPrimary with it.
QColor TesmorTokens::textMuted(const QWidget *w) { return withAlpha(text(w), isDark(w) ? 165 : 150); }
QColor TesmorTokens::stroke(const QWidget *w) { return pick(w, 0x14FFFFFF, 0x12000000); }
QColor TesmorTokens::neutralBorder(const QWidget *w, int aDark, int aLight)
{
    return withAlpha(text(w), isDark(w) ? aDark : aLight);
}
QColor TesmorTokens::pillBorder(const QWidget *w) { return neutralBorder(w, 22, 14); }
QColor TesmorTokens::pillAccentBorder(const QWidget *w, const QColor &c) { return withAlpha(c, isDark(w) ? 120 : 110); }
QColor TesmorTokens::tint(const QWidget *w, const QColor &c, int aDark, int aLight)
{
    // A fully transparent colour asks for no wash at all.
    if (c.alpha() == 0)
        return surface(w);
    // The wash is mixed into the surface colour here, not left to the painter, so the result fits
    // where the surroundings are surface(w). With the default alphas the wash is 16 of 255, about
    // 6 percent, on dark and 12, about 5 percent, on light.
    return over(withAlpha(c, isDark(w) ? aDark : aLight), surface(w));
}
QColor TesmorTokens::accent(const QWidget *w) { return TesmorMaterialTheme::scheme(isDark(w)).secondary; }
QColor TesmorTokens::iconDanger(const QWidget *w) { return TesmorMaterialTheme::scheme(isDark(w)).error; }
QColor TesmorTokens::iconPrimary(const QWidget *w) { return withAlpha(text(w), isDark(w) ? 235 : 220); }
QColor TesmorTokens::brandBlueUi(const QWidget *w) { return pick(w, 0xFF6EA8FF, 0xFF2D6FE8); }
QColor TesmorTokens::brandBlueUiStrong(const QWidget *w) { return pick(w, 0xFF8BBCFF, 0xFF1F5FDB); }
QColor TesmorTokens::iconBrandBlue(const QWidget *w) { return withAlpha(brandBlueUi(w), isDark(w) ? 220 : 210); }
QColor TesmorTokens::iconBrandBlueStrong(const QWidget *w)
{
    return withAlpha(brandBlueUiStrong(w), isDark(w) ? 240 : 235);
}
// The orange itself is one literal for both themes; only the wash strength and the surface under
// it differ.
QColor TesmorTokens::brandOrangeTint(const QWidget *w) { return tint(w, argb(brandOrange), 18, 14); }
QColor TesmorTokens::iconBrandOrange(const QWidget *w) { return withAlpha(argb(brandOrange), isDark(w) ? 215 : 190); }
QColor TesmorTokens::iconBrandOrangeStrong(const QWidget *w)
{
    return withAlpha(argb(brandOrange), isDark(w) ? 240 : 230);
}
QColor TesmorTokens::iconBrandOrangeMuted(const QWidget *w)
{
    return withAlpha(argb(brandOrange), isDark(w) ? 155 : 135);
}
QColor TesmorTokens::base(const QWidget *w) { return pick(w, 0xFF9BBEFF, 0xFF1558B5); }
QColor TesmorTokens::shift1(const QWidget *w) { return pick(w, 0xFF49F3FF, 0xFF0A6E78); }
QColor TesmorTokens::shift2(const QWidget *w) { return pick(w, 0xFFC2A5FF, 0xFF5A3FB8); }
QColor TesmorTokens::profit(const QWidget *w) { return pick(w, 0xFF7CFFB5, 0xFF1F7A3B); }
QColor TesmorTokens::vat(const QWidget *w) { return pick(w, 0xFFFF9AA0, 0xFFB3262D); }
QColor TesmorTokens::cost(const QWidget *w) { return pick(w, 0xFFC8A8FF, 0xFF6E2AA6); }

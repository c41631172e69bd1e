/*
 * Builds colour functions that look up the theme of the widget they are handed on every call, so a
 * painter can keep one and still follow a theme switch at its next repaint.
 */
#include "app/widgets/ds_color.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"

using tesmor::withAlpha;

ColorFn onSurface(int aDark, int aLight)
{
    // Both alphas are captured, as the theme is known only once a widget comes in: onSurface(235,
    // 225) uses 235 on dark and 225 on light.
    return [aDark, aLight](const QWidget *w) {
        return withAlpha(TesmorTokens::text(w), TesmorTokens::isDark(w) ? aDark : aLight);
    };
}

ColorFn fixedColor(QColor c, int aDark, int aLight)
{
    return [c, aDark, aLight](const QWidget *w) { return withAlpha(c, TesmorTokens::isDark(w) ? aDark : aLight); };
}

ColorFn textAlpha(int alpha) { return onSurface(alpha, alpha); }

ColorFn plainText()
{
    return [](const QWidget *w) { return TesmorTokens::text(w); };
}

ColorFn mutedTextColor()
{
    return [](const QWidget *w) { return TesmorTokens::textMuted(w); };
}

ColorFn accentColor()
{
    return [](const QWidget *w) { return TesmorTokens::accent(w); };
}

ColorFn errorColor()
{
    return [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; };
}

#include "app/widgets/ds_color.h"

#include "app/theme/tesmor_tokens.h"

using tesmor::withAlpha;

ColorFn onSurface(int aDark, int aLight)
{
    return [aDark, aLight](const QWidget *w) {
        return withAlpha(TesmorTokens::text(w), TesmorTokens::isDark(w) ? aDark : aLight);
    };
}

ColorFn fixedColor(QColor c, int aDark, int aLight)
{
    return [c, aDark, aLight](const QWidget *w) { return withAlpha(c, TesmorTokens::isDark(w) ? aDark : aLight); };
}

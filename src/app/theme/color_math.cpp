/*
 * Replaces a colour's alpha and blends one translucent colour over another.
 */
#include "app/theme/color_math.h"

#include <algorithm>

namespace tesmor {
QColor withAlpha(const QColor &c, int alpha)
{
    QColor r = c.toRgb();
    r.setAlpha(std::clamp(alpha, 0, 255));
    return r;
}

QColor over(const QColor &top, const QColor &bottom)
{
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    const double a = ta + ba * (1.0 - ta);
    // Both layers are fully transparent; leaving here avoids a division by zero below.
    if (a <= 0.0)
        return QColor(0, 0, 0, 0);
    // Each layer counts by its visible share, divided by the total alpha because QColor is not
    // premultiplied: white at alpha 128 over opaque black gives a = 1 and an opaque grey of 128.
    auto ch = [&](double t, double b) { return (t * ta + b * ba * (1.0 - ta)) / a; };
    QColor r;
    r.setRgbF(float(ch(top.redF(), bottom.redF())), float(ch(top.greenF(), bottom.greenF())),
              float(ch(top.blueF(), bottom.blueF())), float(a));
    // Back to 8-bit channels so that equal inputs compare equal.
    return QColor::fromRgba(r.rgba());
}
} // namespace tesmor

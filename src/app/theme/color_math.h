#pragma once
#include <QColor>

// Helpers for the ARGB arithmetic the design system is written in.
namespace tesmor {
// The colour with its alpha byte replaced (red, green and blue unchanged).
QColor withAlpha(const QColor &c, int alpha);
// Source-over composition of `top` onto `bottom`.
QColor over(const QColor &top, const QColor &bottom);
inline QColor argb(quint32 v) { return QColor::fromRgba(v); }
} // namespace tesmor

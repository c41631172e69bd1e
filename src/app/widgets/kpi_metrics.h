#pragma once
#include <QtGlobal>
#include <algorithm>
#include <cmath>

// The arithmetic behind the KPI tiles, kept apart from painting so that the
// column rules and the colour strengths can be checked on their own.
namespace tesmor::kpi {

// Rounds to the nearest whole number, halves away from zero.
inline int roundAway(double v) { return int(std::round(v)); }

// The width the wrap lays out in: the caller's or the window's, held within 320..2000.
inline double availableWidth(double w) { return std::clamp(w, 320.0, 2000.0); }

// 4 columns from 1120, 3 from 820, else 2 (for an already clamped width).
inline int columns(double w) { return w >= 1120.0 ? 4 : (w >= 820.0 ? 3 : 2); }

// Equal share of `w` for `n` columns, held within the tile bounds.
inline double tileWidth(int n, double w, double spacing, double minTile, double maxTile)
{
    return std::clamp((w - spacing * (n - 1)) / n, minTile, maxTile);
}

// Width of one tile: the item's own width (held within 140..2000) or the wrap's.
inline double itemWidth(const double *own, double wrapTile)
{
    return own ? std::clamp(*own, 140.0, 2000.0) : wrapTile;
}

// How many tiles are drawn: placeholders while loading (4 when nothing is known yet).
inline int tileCount(bool loading, int items) { return loading && items == 0 ? 4 : items; }

inline double strength(const double *own, double fallback) { return std::clamp(own ? *own : fallback, 0.0, 1.5); }

// Alpha of the card tint laid over the base colour.
inline int cardTintAlpha(double s, bool dark) { return std::clamp(roundAway((dark ? 16 : 12) * s), 0, 40); }

inline int railFillAlpha(double s, bool dark)
{
    const double a = dark ? 18 : 14;
    return std::clamp(roundAway(a + a * s), 12, 42);
}

inline int railBorderAlpha(double s, bool dark)
{
    return std::clamp(roundAway((dark ? 140 : 120) + 60 * s), 120, 210);
}

// A raised rail says "tap me"; a sunk one marks a figure that only informs.
inline double railDepth(double s, bool tappable)
{
    if (tappable)
        return std::clamp(s / 1.5 * 5 + 2.5, 2.5, 8.0);
    return -std::clamp(s / 1.5 * 3.5 + 2, 1.5, 6.0);
}

} // namespace tesmor::kpi

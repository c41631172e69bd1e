#pragma once
#include <QColor>
#include <QString>
#include <optional>

// The three surface states of a soft-shadow control, in this order.
enum class NeuState { raised, inset, flat };
QString toString(NeuState s); // "NeuState.raised", ...

// How the face of a soft-shadow surface is shaded.
enum class NeuShape { flat, concave, convex };

struct NeuBorder
{
    bool enabled = true;
    QColor color = QColor(0, 0, 0, 0);
    double width = 0; // 0 draws nothing
    bool operator==(const NeuBorder &) const = default;
};

struct NeuCorners
{
    double topLeft = 14, topRight = 14, bottomRight = 14, bottomLeft = 14;
    static NeuCorners all(double r) { return {r, r, r, r}; }
    bool uniform() const { return topLeft == topRight && topLeft == bottomRight && topLeft == bottomLeft; }
    bool operator==(const NeuCorners &) const = default;
};

// Everything a soft-shadow surface is drawn from. The light always comes from
// the top left; depth > 0 lifts the surface, < 0 sinks it, 0 draws no shadow.
struct NeuStyle
{
    QColor color = QColor(0xE6, 0xEC, 0xF5); // fill
    double depth = 0;
    double intensity = 0.65;        // strength of the shadows, 0..1
    double surfaceIntensity = 0.25; // strength of the face shading (concave/convex), 0..1
    NeuBorder border;
    NeuShape shape = NeuShape::flat;
    NeuCorners corners;
    std::optional<QColor> shadowLightColor; // replaces the theme's light shadow
    std::optional<QColor> shadowDarkColor;  // replaces the theme's dark shadow

    double corner() const { return corners.topLeft; }
    NeuStyle &setCorner(double r)
    {
        corners = NeuCorners::all(r);
        return *this;
    }
    bool operator==(const NeuStyle &) const = default;
};

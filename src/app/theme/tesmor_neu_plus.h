#pragma once
#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"

#include <QMargins>
#include <optional>

class QWidget;
class NeuSurface;

struct NeuPlusOptions
{
    std::optional<NeuBorder> border; // replaces the state's default border
    std::optional<QColor> color;     // replaces the theme's base colour
    bool enabled = true;             // false: no depth
};

// Turns a surface state into a soft-shadow style so that every control takes
// its depth, intensity and corner from one place.
class TesmorNeuPlus
{
public:
    static NeuStyle style(const QWidget *w, NeuState state, double corner, const NeuPlusOptions &o = {});
    // A NeuSurface holding `child` with the given inner padding and the style
    // above; the child is reparented into it.
    static NeuSurface *frame(QWidget *child, const QWidget *w, const QMargins &padding, NeuState state,
                             double corner, const NeuPlusOptions &o = {}, QWidget *parent = nullptr);
    // The corner that style and frame really use: the registered controller's
    // (clamped like the theme's) whenever there is one, else the one passed.
    static double _corner(const QWidget *w, double corner);
};

class NeuStyles
{
public:
    static NeuStyle card(const QWidget *w, const QColor &borderColor, const QColor &fill, double borderWidth,
                         double depth, double corner);
    static NeuStyle popup(const QWidget *w, std::optional<QColor> accent = std::nullopt);
    static TesmorTextStyle sectionTitle(const QWidget *w);
};

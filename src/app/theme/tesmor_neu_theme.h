#pragma once
#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"

class QWidget;
class ThemeController;

// The four soft-shadow parameters as stored (unclamped).
struct NeuParams
{
    double depth = 6.0;
    double intensity = 0.65;
    double corner = 14.0;
    int strokeAlpha = 18;
    static NeuParams from(const ThemeController *c);
};

// The light or dark theme of the soft-shadow controls, with the parameters
// already clamped.
struct NeuThemeData
{
    bool dark = false;
    QColor baseColor, accentColor, variantColor, disabledColor;
    QColor shadowLightColor, shadowDarkColor;
    QColor shadowLightColorEmboss, shadowDarkColorEmboss;
    QColor defaultTextColor;
    double depth = 6;     // D
    double intensity = 0.65; // I
    double corner = 14;   // R
    int strokeAlpha = 18; // S
    NeuBorder border;     // theme border (alpha S, width 0)
    TesmorTextStyle titleLarge, titleMedium, bodyMedium, bodySmall;
    double iconSize = 20;
    QColor iconColor;
    NeuStyle buttonStyle;
    struct AppBar
    {
        QColor background;
        double iconSize = 20;
        QColor iconColor;
        TesmorTextStyle title;
        NeuStyle buttonStyle;
    } appBar;
};

class TesmorNeuTheme
{
public:
    static NeuThemeData lightFrom(const ThemeController *c) { return lightFrom(NeuParams::from(c)); }
    static NeuThemeData darkFrom(const ThemeController *c) { return darkFrom(NeuParams::from(c)); }
    static NeuThemeData lightFrom(const NeuParams &p);
    static NeuThemeData darkFrom(const NeuParams &p);

    // The theme in force for a view: dark or light as the active scheme is,
    // built from the installed controller (defaults without one).
    static NeuThemeData of(const QWidget *w);

    // The controller the design system paints with: installed by the
    // application root (and by tests), nullptr when none is.
    static ThemeController *controller();
    static void setController(ThemeController *controller);
};

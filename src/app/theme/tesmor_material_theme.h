#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// The roles of the application's colour scheme that the controls read. The
// remaining roles were generated once from the brand blue seed (tonal-spot
// scheme) and are written here as constants; primary, secondary, surface and
// background carry the brand values.
struct TesmorColorScheme
{
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceContainerHighest;
    QColor background, onBackground;
    QColor outline, outlineVariant, inverseSurface, onInverseSurface;
};

// A text style in logical pixels, as the controls describe their type.
struct TesmorTextStyle
{
    double size = 14;
    int weight = 400;
    QColor color;
    double letterSpacing = 0;
    double lineHeight = 0; // multiple of the size; 0 = the font's own
    QFont font() const;
};

// The toolkit theme (palette, font, text styles, input fields) in light and
// dark. The installed palette is what TesmorTokens::isDark reads.
class TesmorMaterialTheme
{
public:
    struct Theme
    {
        bool dark = false;
        TesmorColorScheme scheme;
        QPalette palette;
        QColor scaffoldBackground;
        TesmorTextStyle titleLarge, titleMedium, bodyMedium, bodySmall;
        // Style sheet for a plain QLineEdit/QPlainTextEdit that wants the
        // theme's filled, outlined input look.
        QString inputStyleSheet;
    };

    static Theme light();
    static Theme dark();
    static const TesmorColorScheme &scheme(bool dark);

    // Installs the palette (and the "Kanit" family) application-wide; every
    // widget repaints with the new tokens.
    static void install(bool dark);
    static bool isDarkPalette(const QPalette &p);
    // Whether the platform (not our installed palette) is dark: the
    // application palette as it was before the first install.
    static bool platformIsDark();

    // "Kanit" at a size in logical pixels (fractions kept), weight 100..900
    // and letter spacing in pixels.
    static QFont font(double px, int weight = 400, double letterSpacing = 0);
    static QString fontFamily() { return QStringLiteral("Kanit"); }
    // Adds the bundled "Kanit" faces once (start-up already does this; tests
    // and benchmarks call it themselves).
    static void ensureFonts();
};

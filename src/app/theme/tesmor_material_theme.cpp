/*
 * Builds the light and dark Qt themes (colour scheme, palette, text styles, input style sheet) and
 * installs the palette and font family on the application. light and dark assemble a fresh Theme
 * through build at each call, while the two colour schemes are made once and shared. install has
 * platformIsDark sample the platform's palette first, because that palette can no longer be read
 * from the application once it has been replaced.
 */
#include "app/theme/tesmor_material_theme.h"
#include "core/fonts/fonts.h"
#include "app/theme/color_math.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

using tesmor::argb;
using tesmor::withAlpha;

namespace {
TesmorColorScheme makeScheme(bool dark)
{
    TesmorColorScheme s;
    s.dark = dark;
    // Primary and secondary are the same in both schemes; the roles below differ, so a role added
    // to one branch needs its counterpart in the other, or it stays an invalid QColor there.
    s.primary = argb(0xFF083E95);
    s.secondary = argb(0xFFE54F12);
    if (!dark) {
        s.onPrimary = argb(0xFFFFFFFF);
        s.primaryContainer = argb(0xFFDAE2FF);
        s.onPrimaryContainer = argb(0xFF304578);
        s.onSecondary = argb(0xFFFFFFFF);
        s.secondaryContainer = argb(0xFFDCE2F9);
        s.onSecondaryContainer = argb(0xFF404659);
        s.tertiary = argb(0xFF735572);
        s.onTertiary = argb(0xFFFFFFFF);
        s.error = argb(0xFFBA1A1A);
        s.onError = argb(0xFFFFFFFF);
        s.errorContainer = argb(0xFFFFDAD6);
        s.onErrorContainer = argb(0xFF93000A);
        s.surface = argb(0xFFE6ECF5);
        s.onSurface = argb(0xFF1A1B21);
        s.onSurfaceVariant = argb(0xFF44464F);
        s.surfaceContainerHighest = argb(0xFFE2E2E9);
        s.background = argb(0xFFF2F5FA);
        s.onBackground = argb(0xFF1A1B21);
        s.outline = argb(0xFF757780);
        s.outlineVariant = argb(0xFFC5C6D0);
        s.inverseSurface = argb(0xFF2F3036);
        s.onInverseSurface = argb(0xFFF1F0F7);
    } else {
        s.onPrimary = argb(0xFF172E60);
        s.primaryContainer = argb(0xFF304578);
        s.onPrimaryContainer = argb(0xFFDAE2FF);
        s.onSecondary = argb(0xFF2A3042);
        s.secondaryContainer = argb(0xFF404659);
        s.onSecondaryContainer = argb(0xFFDCE2F9);
        s.tertiary = argb(0xFFE0BBDD);
        s.onTertiary = argb(0xFF412742);
        s.error = argb(0xFFFFB4AB);
        s.onError = argb(0xFF690005);
        s.errorContainer = argb(0xFF93000A);
        s.onErrorContainer = argb(0xFFFFDAD6);
        s.surface = argb(0xFF141C33);
        s.onSurface = argb(0xFFE2E2E9);
        s.onSurfaceVariant = argb(0xFFC5C6D0);
        s.surfaceContainerHighest = argb(0xFF33343A);
        s.background = argb(0xFF0B1020);
        s.onBackground = argb(0xFFE2E2E9);
        s.outline = argb(0xFF8F9099);
        s.outlineVariant = argb(0xFF44464F);
        s.inverseSurface = argb(0xFFE2E2E9);
        s.onInverseSurface = argb(0xFF2F3036);
    }
    return s;
}

QString colorCss(const QColor &c)
{
    // Qt style sheets accept alpha as an integer from 0 to 255, so 0x14FFFFFF becomes
    // rgba(255,255,255,20).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

TesmorMaterialTheme::Theme build(bool dark)
{
    TesmorMaterialTheme::Theme t;
    t.dark = dark;
    t.scheme = TesmorMaterialTheme::scheme(dark);
    // T is the base text colour; softer texts are the same colour at a lower alpha, so they blend
    // with whatever lies beneath them.
    const QColor T = argb(dark ? 0xFFEAF1FF : 0xFF0C1628);
    const QColor bg = argb(dark ? 0xFF0B1020 : 0xFFF2F5FA);
    const QColor surface = argb(dark ? 0xFF141C33 : 0xFFE6ECF5);
    const QColor surface2 = argb(dark ? 0xFF1A2540 : 0xFFEEF3FA);
    t.scaffoldBackground = bg;
    t.titleLarge = {20, 600, T};
    t.titleMedium = {16, 600, T};
    t.bodyMedium = {14, 500, T};
    t.bodySmall = {12.5, 500, withAlpha(T, 210)};

    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled widgets differ only in the three roles that use this text colour (WindowText,
        // Text, ButtonText), which drop to alpha 110. Fills, highlight and tooltip colours are the
        // same in all three groups.
        const bool dis = group == QPalette::Disabled;
        const QColor text = dis ? withAlpha(T, 110) : T;
        p.setColor(group, QPalette::Window, bg);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, surface2);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, t.scheme.error);
        p.setColor(group, QPalette::Highlight, t.scheme.primary);
        p.setColor(group, QPalette::HighlightedText, argb(0xFFFFFFFF));
        p.setColor(group, QPalette::ToolTipBase, surface2);
        p.setColor(group, QPalette::ToolTipText, T);
        p.setColor(group, QPalette::PlaceholderText, withAlpha(T, dark ? 150 : 140));
        p.setColor(group, QPalette::Link, argb(dark ? 0xFF6EA8FF : 0xFF2D6FE8));
        // The bevel roles are derived from the two surface colours, going from the brightest
        // (Light) down to Dark, so that natively drawn frames follow a change of the surfaces.
        // Shadow alone is fixed to black.
        p.setColor(group, QPalette::Light, surface2.lighter(110));
        p.setColor(group, QPalette::Midlight, surface2);
        p.setColor(group, QPalette::Mid, surface.darker(115));
        p.setColor(group, QPalette::Dark, surface.darker(140));
        p.setColor(group, QPalette::Shadow, argb(0xFF000000));
    }
    t.palette = p;

    const QColor hint = withAlpha(T, dark ? 150 : 140);
    const QColor border = argb(dark ? 0x14FFFFFF : 0x12000000);
    const QColor focus = withAlpha(argb(0xFF083E95), dark ? 190 : 180);
    // The four-argument arg call fills %1 to %4 in order: fill, text, border, focus border. On
    // focus only the border's width and colour change.
    t.inputStyleSheet = QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2; padding: 14px;"
                                       " border: 1px solid %3; border-radius: 14px; font-weight: 500; }"
                                       " QLineEdit:focus, QPlainTextEdit:focus { border: 1.2px solid %4; }")
                            .arg(colorCss(surface), colorCss(T), colorCss(border), colorCss(focus));
    Q_UNUSED(hint);
    return t;
}
} // namespace

// Carries size, weight and letter spacing only. A QFont holds neither colour nor line height, so
// whoever draws the text has to apply those two.
QFont TesmorTextStyle::font() const { return TesmorMaterialTheme::font(size, weight, letterSpacing); }

const TesmorColorScheme &TesmorMaterialTheme::scheme(bool dark)
{
    // Built on first use and kept from then on, which is why a reference can be returned and held
    // by callers.
    static const TesmorColorScheme l = makeScheme(false);
    static const TesmorColorScheme d = makeScheme(true);
    return dark ? d : l;
}

TesmorMaterialTheme::Theme TesmorMaterialTheme::light() { return build(false); }
TesmorMaterialTheme::Theme TesmorMaterialTheme::dark() { return build(true); }

bool TesmorMaterialTheme::isDarkPalette(const QPalette &p)
{
    // Judges by the HSL lightness of the active window colour, on a scale of 0 to 255. The
    // palettes built here lie far from the threshold: 0xFFF2F5FA has about 246, 0xFF0B1020 about
    // 21.
    return p.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

namespace {
// -1 until sampled, then 0 for light or 1 for dark. The first sample is kept for the life of the
// process, so later changes of the platform's palette are not picked up.
int g_platformDark = -1;
}

bool TesmorMaterialTheme::platformIsDark()
{
    if (g_platformDark < 0) {
        // No palette to read yet: answer light, but leave the value unsampled so that a later call
        // can still read the real one.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return false;
        g_platformDark = isDarkPalette(QGuiApplication::palette()) ? 1 : 0;
    }
    return g_platformDark == 1;
}

void TesmorMaterialTheme::install(bool dark)
{
    // Needs a full QApplication, since the palette and font are set for widgets; without one the
    // call does nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    platformIsDark(); // remember the platform's choice before it is replaced
    QApplication::setPalette(build(dark).palette);
    QFont f = QApplication::font();
    // Only the family is replaced, so the application font keeps its size and weight. Skipping the
    // call when the family already matches spares the widgets a needless font change on each theme
    // switch.
    if (f.family() != fontFamily()) {
        f.setFamily(fontFamily());
        QApplication::setFont(f);
    }
}

// For example, 14 px becomes 10.5 pt and 12.5 px becomes 9.375 pt; a size of zero or less ends up
// at 1 pt, because Qt rejects point sizes that are not positive.
QFont TesmorMaterialTheme::font(double px, int weight, double letterSpacing)
{
    QFont f(fontFamily());
    // Sizes are logical pixels; point sizes keep the fraction (96 dpi logical).
    f.setPointSizeF(std::max(1.0, px * 0.75));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The tesmor:: qualifier is essential: unqualified, the name would find this member itself and
// recurse without end.
void TesmorMaterialTheme::ensureFonts() { tesmor::ensureFonts(); }

/*
 * Holds the theme mode and the soft-shadow parameters in memory and announces changes through
 * changed(). Until load() has run the getters answer the defaults of the header. Neither coroutine
 * awaits anything, and a QCoro task starts at once, so both have finished their work when the call
 * returns.
 */
#include "app/theme/theme_controller.h"
#include "app/theme/tesmor_material_theme.h"
#include "core/preferences.h"

#include <QGuiApplication>
#include <QPalette>

ThemeController::ThemeController(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

QString ThemeController::modeText(ThemeModeSetting m)
{
    switch (m) {
    case ThemeModeSetting::light: return QStringLiteral("light");
    case ThemeModeSetting::dark: return QStringLiteral("dark");
    case ThemeModeSetting::system: break;
    }
    return QStringLiteral("system");
}

QCoro::Task<void> ThemeController::load()
{
    const QString mode = m_prefs.getString(QStringLiteral("theme_mode")).value_or(QStringLiteral("system"));
    // A missing value or an unknown text falls to system, so a damaged preference still gives a
    // valid mode.
    m_mode = mode == u"light" ? ThemeModeSetting::light
             : mode == u"dark" ? ThemeModeSetting::dark
                               : ThemeModeSetting::system;
    m_depth = m_prefs.getDouble(QStringLiteral("neu_depth")).value_or(6.0);
    m_intensity = m_prefs.getDouble(QStringLiteral("neu_intensity")).value_or(0.65);
    m_corner = m_prefs.getDouble(QStringLiteral("neu_corner")).value_or(14.0);
    m_strokeAlpha = int(m_prefs.getInt(QStringLiteral("neu_stroke_alpha")).value_or(18));
    // Emitted once after all five values are set, so a listener never sees a half-loaded mix.
    emit changed();
    co_return;
}

QCoro::Task<void> ThemeController::setMode(ThemeModeSetting mode)
{
    m_mode = mode;
    // Directly connected listeners run before the preference is written: they must read mode(),
    // not the stored text. The signal also goes out when the mode stays the same.
    emit changed();
    m_prefs.setString(QStringLiteral("theme_mode"), modeText(mode));
    co_return;
}

bool ThemeController::isDarkEffective() const
{
    if (m_mode == ThemeModeSetting::dark)
        return true;
    if (m_mode == ThemeModeSetting::light)
        return false;
    // Qt 6.4 has no colour-scheme hint: the platform palette tells (as it
    // was before the application installed its own).
    return TesmorMaterialTheme::platformIsDark();
}

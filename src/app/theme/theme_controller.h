#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

class Preferences;

enum class ThemeModeSetting { light, dark, system };

// Theme mode and the soft-shadow parameters, kept in preferences. Only
// "theme_mode" is ever written; the others are read once and clamped by the themes.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    explicit ThemeController(Preferences &prefs, QObject *parent = nullptr);

    ThemeModeSetting mode() const { return m_mode; }
    double depth() const { return m_depth; }
    double intensity() const { return m_intensity; }
    double corner() const { return m_corner; }
    int strokeAlpha() const { return m_strokeAlpha; }

    QCoro::Task<void> load();
    QCoro::Task<void> setMode(ThemeModeSetting mode);

    // Dark when the mode is dark, or system and the platform is dark.
    bool isDarkEffective() const;

    static QString modeText(ThemeModeSetting m);

signals:
    void changed();

private:
    Preferences &m_prefs;
    ThemeModeSetting m_mode = ThemeModeSetting::system;
    double m_depth = 6.0;
    double m_intensity = 0.65;
    double m_corner = 14.0;
    int m_strokeAlpha = 18;
};

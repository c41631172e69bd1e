#pragma once
#include <QMainWindow>
#include <QPointer>

class ThemeController;

// The application root: the one main window titled "Tesmor" whose central
// widget is the current home screen (main screen or login screen).
class TesmorApp : public QMainWindow
{
    Q_OBJECT
public:
    explicit TesmorApp(ThemeController *theme, QWidget *parent = nullptr);

    // Replaces the home screen; the previous one is deleted.
    void setHome(QWidget *home);
    QWidget *home() const { return m_home; }

    static TesmorApp *instance();

private:
    void applyTheme();

    ThemeController *m_theme;
    QPointer<QWidget> m_home;
};

// The first screen: the main screen for a signed-in user, else the login screen.
QWidget *createHomeScreen(bool loggedIn);

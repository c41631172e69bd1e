#pragma once
#include "app/root/home_navigator.h"

#include <QMainWindow>
#include <QPointer>

class AppServices;
class LoginScreen;
class ThemeController;

// The application root: the one main window titled "Tesmor" whose central
// widget is the current home screen (main screen or login screen). It builds
// the home screens over the installed registry (AppServices::current()) and
// installs the theme controller the design system paints with.
class TesmorApp : public QMainWindow, public HomeNavigator
{
    Q_OBJECT
public:
    explicit TesmorApp(ThemeController *theme, QWidget *parent = nullptr);
    ~TesmorApp() override;

    // Replaces the home screen; the previous one is deleted.
    void setHome(QWidget *home);
    QWidget *home() const { return m_home; }

    bool replaceHome(QWidget *from, QWidget *to) override;
    void showMainScreen(QWidget *from) override;
    void showLoginScreen(QWidget *from) override;

    // The root window while it exists, nullptr before and after.
    static TesmorApp *instance();

private:
    void applyTheme();

    ThemeController *m_theme;
    QPointer<QWidget> m_home;
};

// The first screen: the main screen for a signed-in user, else the login screen.
QWidget *createHomeScreen(AppServices &services, bool loggedIn);
// The login screen over the registry's services.
LoginScreen *createLoginScreen(AppServices &services);

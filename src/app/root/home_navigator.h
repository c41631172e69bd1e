#pragma once

class QWidget;

// How a home screen hands the window over to the next one. The application
// root implements it, so the login and main screens need not know each other.
// Every step acts only while `from` is the window's home screen: a screen that
// was replaced meanwhile (an answer that came late) changes nothing.
class HomeNavigator
{
public:
    // The navigator of the root window that shows `screen`; nullptr when the
    // screen is not inside one.
    static HomeNavigator *of(const QWidget *screen);

    // `to` becomes the home screen in place of `from`; false (and `to` left
    // to its owner) when `from` is no longer home.
    virtual bool replaceHome(QWidget *from, QWidget *to) = 0;
    // After a sign-in: the main screen, behind the login transition.
    virtual void showMainScreen(QWidget *from) = 0;
    // After a sign-out: the login screen.
    virtual void showLoginScreen(QWidget *from) = 0;

protected:
    ~HomeNavigator() = default;
};

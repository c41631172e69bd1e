/*
 * Sets up the application's main window, swaps the screen shown as its central widget and colours
 * its palette from the theme controller. The constructor applies the theme once itself, and each
 * later change signal runs applyTheme again; a null controller gives the light colours.
 */
#include "app/tesmor_app.h"
#include "app/theme/theme_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

namespace {
TesmorApp *g_app = nullptr;
}

TesmorApp::TesmorApp(ThemeController *theme, QWidget *parent) : QMainWindow(parent), m_theme(theme)
{
    g_app = this;
    setWindowTitle(QStringLiteral("Tesmor"));
    setLocale(QLocale(QLocale::Croatian, QLocale::Croatia));
    if (m_theme)
        connect(m_theme, &ThemeController::changed, this, &TesmorApp::applyTheme);
    applyTheme();
}

TesmorApp *TesmorApp::instance() { return g_app; }

void TesmorApp::setHome(QWidget *home)
{
    // takeCentralWidget hands the old screen to this method, which must then dispose of it.
    // deleteLater rather than delete lets a screen trigger its own replacement and still return
    // from its handler.
    QWidget *old = takeCentralWidget();
    setCentralWidget(home);
    m_home = home;
    if (old)
        old->deleteLater();
}

void TesmorApp::applyTheme()
{
    const bool dark = m_theme && m_theme->isDarkEffective();
    QPalette p = palette();
    p.setColor(QPalette::Window, dark ? QColor(0xFF0B1020) : QColor(0xFFF2F5FA));
    p.setColor(QPalette::WindowText, dark ? QColor(0xFFEAF1FF) : QColor(0xFF0C1628));
    setPalette(p);
}

QWidget *createHomeScreen(bool loggedIn)
{
    auto *w = new QLabel(loggedIn ? QStringLiteral("Tesmor") : QStringLiteral("Prijava"));
    w->setAlignment(Qt::AlignCenter);
    return w;
}

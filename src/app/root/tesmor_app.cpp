#include "app/root/tesmor_app.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/one_line_text.h"
#include "app/widgets/wheel_guard.h"
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/neu_overlay.h"
#include "glavni.h"
#include "login/login_screen.h"
#include "login/login_transition.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>

namespace {
TesmorApp *g_app = nullptr;
}

TesmorApp::TesmorApp(ThemeController *theme, QWidget *parent) : QMainWindow(parent), m_theme(theme)
{
    g_app = this;
    setNeuOverlayMainWindow(this);
    installKeyboardFocusRules();
    wheelOnlyForFocusedControls();
    lineBreaksBecomeBlanks();
    TesmorNeuTheme::setController(m_theme);
    setWindowTitle(QStringLiteral("Tesmor"));
    setLocale(QLocale(QLocale::Croatian, QLocale::Croatia));
    if (m_theme)
        connect(m_theme, &ThemeController::changed, this, &TesmorApp::applyTheme);
    applyTheme();
}

TesmorApp::~TesmorApp()
{
    // Whoever asks after the window has gone must get nothing, not the
    // address of a window that no longer exists.
    if (g_app == this)
        g_app = nullptr;
    if (TesmorNeuTheme::controller() == m_theme)
        TesmorNeuTheme::setController(nullptr);
}

TesmorApp *TesmorApp::instance() { return g_app; }

void TesmorApp::setHome(QWidget *home)
{
    QWidget *old = takeCentralWidget();
    setCentralWidget(home);
    m_home = home;
    if (old)
        old->deleteLater();
}

bool TesmorApp::replaceHome(QWidget *from, QWidget *to)
{
    if (!from || m_home != from)
        return false;
    to->show();
    setHome(to);
    // The control that had the keyboard went with the home it replaces (the
    // password field of the sign-in): the new home takes it on its first
    // control outside the rail (a sign-in is an outcome, and the rail's
    // first control stands one Tab from sign-out), else no key reaches
    // anything and Shift+Tab starts at the window's last control. Once the
    // layout has shown the new home (it does so from the event loop).
    QMetaObject::invokeMethod(
        this,
        [this, home = QPointer<QWidget>(to)] {
            if (!home || home != m_home || !isActiveWindow() || (focusWidget() && home->isAncestorOf(focusWidget())))
                return;
            if (QWidget *first = firstControlGivenIn(home))
                first->setFocus(Qt::TabFocusReason);
            else
                focusNextPrevChild(true);
        },
        Qt::QueuedConnection);
    return true;
}

void TesmorApp::showMainScreen(QWidget *from)
{
    AppServices *services = AppServices::current();
    if (!from || m_home != from || !services)
        return;
    setHome(new LoginTransition(new MainScreen(*services), size()));
}

void TesmorApp::showLoginScreen(QWidget *from)
{
    AppServices *services = AppServices::current();
    if (!from || m_home != from || !services)
        return;
    setHome(createLoginScreen(*services));
}

void TesmorApp::applyTheme()
{
    TesmorMaterialTheme::install(m_theme && m_theme->isDarkEffective());
}

QWidget *createHomeScreen(AppServices &services, bool loggedIn)
{
    if (loggedIn)
        return new MainScreen(services);
    return createLoginScreen(services);
}

LoginScreen *createLoginScreen(AppServices &services)
{
    return new LoginScreen(services.authService(), services.supportApi(), services.companyProfileStore(),
                           UpdateServices::of(services));
}

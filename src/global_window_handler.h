#pragma once
#include "core/shell/window_persist.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class AuthService;
class Preferences;

// The application-wide window: where the close handler opens its dialogs.
class GlobalWindowHandler
{
public:
    // The root window ("navigator"); null before the first view exists.
    static QWidget *navigator();
    static void setNavigator(QWidget *window);

    // "Zatvaranje aplikacije" for the signed-in `userName`: true when the user
    // chose to sign out and close.
    static QCoro::Task<bool> showConfirmDialog(QWidget *context, QString userName);

    // The sign-out progress dialog over `context`; stays until the window goes.
    static void showLogoutDialog(QWidget *context);

    // Asks the pages with unsaved work of the main screen shown in `context`
    // whether they may go; true when there is none or all let go.
    static QCoro::Task<bool> askPagesToLeave(QWidget *context);

    // Waits `duration` on the event loop (the pauses of the close flow).
    static QCoro::Task<void> pause(std::chrono::milliseconds duration);
};

// The pieces of the close flow that need a screen; tests replace them.
struct CloseFlowHooks
{
    std::function<QWidget *()> context = [] { return GlobalWindowHandler::navigator(); };
    std::function<bool(QWidget *)> isMounted = [](QWidget *w) { return w && w->isVisible(); };
    // Unsaved work is asked about before the question to sign out and close.
    std::function<QCoro::Task<bool>(QWidget *)> mayLeave = &GlobalWindowHandler::askPagesToLeave;
    std::function<QCoro::Task<bool>(QWidget *, QString userName)> confirm = &GlobalWindowHandler::showConfirmDialog;
    std::function<void(QWidget *)> showLogoutDialog = &GlobalWindowHandler::showLogoutDialog;
    // The pause after signing out and the fade before the window goes.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause = &GlobalWindowHandler::pause;
};

// Listens to the window: saves its bounds and turns the close button into a
// controlled shutdown. A signed-in user confirms, is signed out within a time
// limit and the window fades away; nobody signed in leaves at once.
class AppWindowHandler : public QObject
{
    Q_OBJECT
public:
    using Hooks = CloseFlowHooks;

    AppWindowHandler(WindowPersist &persist, WindowBackend &window, Preferences &prefs,
                     std::function<AuthService *()> auth, CloseFlowHooks hooks = CloseFlowHooks(), QObject *parent = nullptr);

    bool isClosing() const { return m_closing; }

    std::chrono::milliseconds logoutLimit{3000};
    std::chrono::milliseconds shutdownPause{450};
    std::chrono::milliseconds fadeDelay{200};

    void onWindowMove();
    void onWindowResize();
    void onWindowMaximize();
    void onWindowUnmaximize();
    void onWindowClose();

signals:
    // The flow went back to normal after a cancel or a vanished view.
    void closeCancelled();

private:
    QCoro::Task<void> confirmAndClose(QPointer<QWidget> context);
    QCoro::Task<void> fadeOutAndClose();
    void forceClose();
    void instantExit();

    WindowPersist &m_persist;
    WindowBackend &m_window;
    Preferences &m_prefs;
    std::function<AuthService *()> m_auth;
    Hooks m_hooks;
    bool m_closing = false;
};

// The real window behind WindowBackend, and the bridge of its events to an
// AppWindowHandler. Closing is refused while prevent-close is on.
class QtWindowBackend : public QObject, public WindowBackend
{
    Q_OBJECT
public:
    explicit QtWindowBackend(QWidget *window, QObject *parent = nullptr);

    void setHandler(AppWindowHandler *handler) { m_handler = handler; }

    bool isMaximized() const override;
    QRectF bounds() const override;
    void setBounds(const QRectF &bounds) override;
    void setSize(const QSizeF &size) override;
    QRectF availableArea(const QRectF &near) const override;
    QMarginsF frameMargins() const override;
    void maximize() override;
    void setPreventClose(bool on) override { m_preventClose = on; }
    void hide() override;
    void destroy() override;
    void exitProcess(int code) override;

    // Once the window is ready: out of full screen, not minimised, titled; shown and focused.
    void showWhenReady(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<AppWindowHandler> m_handler;
    bool m_preventClose = false;
    bool m_destroying = false;
    bool m_frameFitted = false;
    void fitFrameOnce();
};

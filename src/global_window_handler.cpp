/*
 * Carries a window close from the native event to the end of the event loop, and passes geometry
 * changes on to be saved. The backend filters the window's events and hands moves, resizes and
 * maximize changes to the handler, which forwards them to the persist object. A close event is
 * swallowed and becomes a coroutine instead: pages are asked, the user confirms, logout runs under
 * a time limit, then the window is hidden and destroyed. The shared m_closing flag allows one
 * attempt at a time and is cleared when an attempt is cancelled.
 */
#include "global_window_handler.h"
#include "app/widgets/neu_overlay.h"

#include "glavni.h"

#include "core/preferences.h"
#include "db/auth_service.h"
#include "utils/coro_timer.h"
#include "utils/coro_utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

using namespace std::chrono_literals;

namespace {
// Goes back to null by itself when the window is deleted, so navigator() can return null but not a
// dangling pointer.
QPointer<QWidget> g_navigator;

// One line: the prefix and the error right after it (qDebug's own spacing
// would put a second blank between them).
void logError(const char *prefix, const char *error)
{
    qDebug().noquote() << QString::fromUtf8(prefix) + QString::fromUtf8(error);
}
}

QWidget *GlobalWindowHandler::navigator() { return g_navigator; }
void GlobalWindowHandler::setNavigator(QWidget *window) { g_navigator = window; }

QCoro::Task<void> GlobalWindowHandler::pause(std::chrono::milliseconds duration)
{
    co_await tesmor::sleepFor(duration);
}

// ---------------------------------------------------------------------------

AppWindowHandler::AppWindowHandler(WindowPersist &persist, WindowBackend &window, Preferences &prefs,
                                   std::function<AuthService *()> auth, Hooks hooks, QObject *parent)
    : QObject(parent), m_persist(persist), m_window(window), m_prefs(prefs), m_auth(std::move(auth)),
      m_hooks(std::move(hooks))
{
}

void AppWindowHandler::onWindowMove() { m_persist.scheduleSave(); }
void AppWindowHandler::onWindowResize() { m_persist.scheduleSave(); }
void AppWindowHandler::onWindowMaximize() { m_persist.onMaximizeChanged(); }
void AppWindowHandler::onWindowUnmaximize() { m_persist.onMaximizeChanged(); }

// Picks one of four ways out: no context destroys the window at once, no stored user_id exits
// without a question, an unmounted context cancels, and anything else starts the confirmation.
void AppWindowHandler::onWindowClose()
{
    // A second close request while the question or logout is still running is dropped here.
    if (m_closing)
        return;
    m_closing = true;
    m_persist.scheduleSave(true);

    QWidget *context = m_hooks.context ? m_hooks.context() : nullptr;
    if (!context) {
        forceClose();
        return;
    }
    if (!m_prefs.contains(QStringLiteral("user_id"))) {
        instantExit();
        return;
    }
    if (!m_hooks.isMounted || !m_hooks.isMounted(context)) {
        // Cleared before the signal, so that a slot which closes the window again is not turned
        // away by the guard above.
        m_closing = false;
        emit closeCancelled();
        return;
    }
    tesmor::fireAndForget(confirmAndClose(QPointer<QWidget>(context)), "close confirmation");
}

QCoro::Task<void> AppWindowHandler::confirmAndClose(QPointer<QWidget> context)
{
    // This object can be deleted while the coroutine is suspended, so self is checked before
    // members are used again.
    QPointer<AppWindowHandler> self(this);
    // Stays false if asking throws, so a failed question keeps the window open instead of signing
    // the user out.
    bool confirmed = false;
    try {
        // Closing signs out: pages with unsaved work are asked first, as for
        // the logout button.
        bool leave = true;
        if (m_hooks.mayLeave)
            leave = co_await m_hooks.mayLeave(context);
        if (!self)
            co_return;
        if (leave) {
            const QString name =
                m_prefs.getString(QStringLiteral("ime_prezime")).value_or(QStringLiteral("Nepoznati korisnik"));
            confirmed = co_await m_hooks.confirm(context, name);
        }
    } catch (...) {
        tesmor::logCaught("close confirmation failed");
    }
    if (!self)
        co_return;
    if (!confirmed) {
        m_closing = false;
        emit closeCancelled();
        co_return;
    }
    if (m_hooks.showLogoutDialog && context)
        m_hooks.showLogoutDialog(context);

    // Neither a timeout nor an exception stops the close: both are logged and control still
    // reaches fadeOutAndClose(). An exception from logout also skips the shutdown pause.
    try {
        AuthService *auth = m_auth ? m_auth() : nullptr;
        if (auth) {
            const bool inTime = co_await auth->logoutWithin(logoutLimit);
            if (!inTime)
                qDebug().noquote() << QString::fromUtf8("⚠️ Logout timeout");
        }
        co_await m_hooks.pause(shutdownPause);
    } catch (const std::exception &e) {
        logError("❌ Error during shutdown: ", e.what());
    } catch (...) {
        logError("❌ Error during shutdown: ", "unknown error");
    }
    if (!self)
        co_return;
    co_await fadeOutAndClose();
}

// Hides the window first, so the delay passes out of sight, then destroys it. If a step throws,
// instantExit() is the fallback.
QCoro::Task<void> AppWindowHandler::fadeOutAndClose()
{
    QPointer<AppWindowHandler> self(this);
    try {
        m_window.hide();
        co_await m_hooks.pause(fadeDelay);
        if (!self)
            co_return;
        m_window.destroy();
    } catch (const std::exception &e) {
        logError("❌ Fade-out close error: ", e.what());
        if (self)
            instantExit();
    } catch (...) {
        logError("❌ Fade-out close error: ", "unknown error");
        if (self)
            instantExit();
    }
}

void AppWindowHandler::forceClose()
{
    try {
        m_window.destroy();
    } catch (const std::exception &e) {
        logError("❌ Force close error: ", e.what());
        instantExit();
    } catch (...) {
        logError("❌ Force close error: ", "unknown error");
        instantExit();
    }
}

void AppWindowHandler::instantExit()
{
    try {
        m_window.setPreventClose(false);
    } catch (...) {
        tesmor::logCaught("close guard not lifted");
    }
    // Has to come before the exit, or a save still waiting would be lost.
    m_persist.flushPendingSave();
    m_window.exitProcess(0);
}

// ---------------------------------------------------------------------------

QtWindowBackend::QtWindowBackend(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (m_window)
        m_window->installEventFilter(this);
}

bool QtWindowBackend::isMaximized() const { return m_window && m_window->isMaximized(); }

// While maximized this gives the rectangle the window will return to, so the full-screen size is
// not reported as its normal one.
QRectF QtWindowBackend::bounds() const
{
    if (!m_window)
        return {};
    // normalGeometry is empty until the window has been shown once.
    const QRect normal = m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry();
    return QRectF(normal.isEmpty() ? m_window->geometry() : normal);
}

void QtWindowBackend::setBounds(const QRectF &b)
{
    if (m_window)
        m_window->setGeometry(b.toRect());
}

void QtWindowBackend::setSize(const QSizeF &size)
{
    if (m_window)
        m_window->resize(size.toSize());
}

QCoro::Task<bool> GlobalWindowHandler::askPagesToLeave(QWidget *context)
{
    // An open dialog's typed work goes with the window too: the dialogs ask
    // first, the one on top first.
    QList<QPointer<NeuModalOverlay>> layers;
    // Prepending reverses the child order: children A, B are asked as B, A. The pointers are
    // guarded because a dialog can be deleted while another one's answer is awaited.
    if (context)
        for (NeuModalOverlay *layer : context->window()->findChildren<NeuModalOverlay *>(Qt::FindDirectChildrenOnly))
            if (!layer->isFinished())
                layers.prepend(layer);
    for (const QPointer<NeuModalOverlay> &layer : layers) {
        if (!layer)
            continue;
        const bool leave = co_await layer->askToLeave();
        // The first refusal ends the round; the remaining dialogs and the main screen are not
        // asked.
        if (!leave)
            co_return false;
    }
    MainScreen *main = context ? context->findChild<MainScreen *>() : nullptr;
    if (!main)
        co_return true;
    co_return co_await main->_mayCloseShownEntry();
}

QRectF QtWindowBackend::availableArea(const QRectF &near) const
{
    // The centre decides the screen, then the top-left corner, then the primary screen. On a
    // single 1920x1080 screen, a 400x300 window at (1800, 100) has its centre at (2000, 250),
    // outside it, but its corner still finds the screen.
    QScreen *screen = near.isEmpty() ? nullptr : QGuiApplication::screenAt(near.center().toPoint());
    if (!screen && !near.isEmpty())
        screen = QGuiApplication::screenAt(near.topLeft().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

QMarginsF QtWindowBackend::frameMargins() const
{
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    return handle ? QMarginsF(handle->frameMargins()) : QMarginsF();
}

void QtWindowBackend::fitFrameOnce()
{
    // The window system tells the frame only once the window is shown: the
    // first time it is known, the whole window is brought inside the screen.
    if (m_frameFitted || !m_window || !m_window->isVisible() || m_window->isMaximized())
        return;
    const QMarginsF frame = frameMargins();
    // Null margins count as not known yet; the flag stays unset, so the next move event tries
    // again.
    if (frame.isNull())
        return;
    // Set before setGeometry(), whose move event comes back into this method through the event
    // filter.
    m_frameFitted = true;
    const QRectF now(m_window->geometry());
    const QRectF fitted = WindowPersist::fitIntoArea(now, availableArea(now), frame);
    if (fitted.toRect() != now.toRect())
        m_window->setGeometry(fitted.toRect());
}

void QtWindowBackend::maximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void QtWindowBackend::hide()
{
    if (m_window)
        m_window->hide();
}

void QtWindowBackend::destroy()
{
    // Must be set before close(), otherwise the event filter would block this close too and report
    // it as a new request.
    m_destroying = true;
    if (m_window)
        m_window->close();
    exitProcess(0);
}

void QtWindowBackend::exitProcess(int code) { QCoreApplication::exit(code); }

void QtWindowBackend::showWhenReady(const QString &title)
{
    if (!m_window)
        return;
    Qt::WindowStates st = m_window->windowState();
    // The maximized bit is left alone, so an earlier maximize() survives showing.
    st &= ~(Qt::WindowFullScreen | Qt::WindowMinimized);
    m_window->setWindowState(st);
    m_window->setWindowTitle(title);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool QtWindowBackend::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        fitFrameOnce();
        // Geometry set before the window is visible does not schedule a save.
        if (m_handler && m_window->isVisible())
            m_handler->onWindowMove();
        break;
    case QEvent::Resize:
        if (m_handler && m_window->isVisible())
            m_handler->onWindowResize();
        break;
    case QEvent::WindowStateChange: {
        auto *e = static_cast<QWindowStateChangeEvent *>(event);
        const bool was = e->oldState() & Qt::WindowMaximized;
        const bool now = m_window->windowState() & Qt::WindowMaximized;
        // Minimizing also raises this event; from a normal window both flags are false, so nothing
        // is forwarded.
        if (m_handler && was != now)
            now ? m_handler->onWindowMaximize() : m_handler->onWindowUnmaximize();
        break;
    }
    case QEvent::Close:
        if (m_preventClose && !m_destroying) {
            // ignore() keeps the window open, and returning true keeps the event from the widget
            // itself.
            event->ignore();
            if (m_handler)
                m_handler->onWindowClose();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

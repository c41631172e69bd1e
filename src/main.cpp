#include "app/bootstrap.h"
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/file_chooser.h"
#include "core/api/api_exception.h"
#include "core/fonts/fonts.h"
#include "core/preferences.h"
#include "core/shell/chooser_folders.h"
#include "core/shell/toolkit_translations.h"
#include "global_window_handler.h"
#include "utils/coro_utils.h"
#include "core/shell/window_persist.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QTimer>

static void loadFonts()
{
    tesmor::ensureFonts();
    QApplication::setFont(QFont(QStringLiteral("Kanit"), 10));
}

int main(int argc, char *argv[])
{
    // 1. The toolkit first: preferences, resources and the window need it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesmor"));
    QApplication::setOrganizationName(QStringLiteral("tesmor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tesmor"));
    QApplication::setApplicationVersion(QStringLiteral(TESMOR_VERSION));
    QLocale::setDefault(QLocale(QLocale::Croatian, QLocale::Croatia));
    // The toolkit's own dialogs (file chooser, print dialog) in Croatian too.
    tesmor::shell::installToolkitTranslations(app, QLocale(QLocale::Croatian, QLocale::Croatia));
    loadFonts();

    Preferences prefs(Preferences::defaultFilePath());
    // File choosers open where the user last chose for the same purpose.
    ChooserFolders chooserFolders(prefs);
    tesmor::chooser::setFolders(&chooserFolders);

    // 2. The theme before anything is drawn.
    ThemeController theme(prefs);
    tesmor::blockingWait(theme.load());

    // 3. Configuration; a missing token stops start-up before any window.
    AppBootstrapConfig cfg;
    try {
        cfg = tesmor::blockingWait(bootstrapConfig(findEnvFile()));
    } catch (const std::exception &e) {
        qCritical().noquote() << exceptionText(e);
        return 1;
    }

    // 4. Signed in when "user_id" is stored.
    const bool loggedIn = tesmor::blockingWait(_isLoggedInLocal(prefs));

    // 5. The registry and the root window, before the window set-up: the
    // set-up wraps the root window, and its close handler signs out through
    // the registry.
    AppServices services(prefs, &theme, cfg.baseUrl, cfg.apiToken);
    AppServices::setCurrent(&services);

    // 6. The window: closing goes to the close handler, the saved bounds come
    // back, and the window shows once the first view is in place.
    TesmorApp root(&theme);
    GlobalWindowHandler::setNavigator(&root);
    QApplication::setQuitOnLastWindowClosed(false);
    QtWindowBackend window(&root);
    window.setPreventClose(true);
    WindowPersist persist(window, prefs);
    AppWindowHandler handler(persist, window, prefs, [&services] { return &services.authService(); });
    window.setHandler(&handler);
    tesmor::blockingWait(persist.restoreOrDefault());
    QTimer::singleShot(0, &root, [&window] { window.showWhenReady(QStringLiteral("Tesmor")); });

    // 7. The home screen.
    root.setHome(createHomeScreen(services, loggedIn));

    const int rc = app.exec();
    persist.flushPendingSave();
    AppServices::setCurrent(nullptr);
    tesmor::chooser::setFolders(nullptr);
    return rc;
}

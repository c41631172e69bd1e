#include "app/bootstrap.h"
#include "app/di.h"
#include "app/tesmor_app.h"
#include "app/theme/theme_controller.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "utils/coro_utils.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>

static void loadFonts()
{
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString &f : dir.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(f));
    QApplication::setFont(QFont(QStringLiteral("Kanit"), 10));
}

int main(int argc, char *argv[])
{
    // 1. The toolkit first: preferences, resources and the window need it.
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QApplication::setApplicationName(QStringLiteral("tesmor"));
    QApplication::setOrganizationName(QStringLiteral("tesmor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tesmor"));
    QApplication::setApplicationVersion(QStringLiteral(TESMOR_VERSION));
    QLocale::setDefault(QLocale(QLocale::Croatian, QLocale::Croatia));
    loadFonts();

    Preferences prefs(Preferences::defaultFilePath());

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

    // 6. The registry and the root view.
    AppServices services(prefs, &theme, cfg.baseUrl, cfg.apiToken);
    AppServices::setCurrent(&services);

    // 5. The window.
    TesmorApp root(&theme);
    root.resize(1100, 1200);
    root.setHome(createHomeScreen(loggedIn));
    root.show();
    root.activateWindow();

    const int rc = app.exec();
    AppServices::setCurrent(nullptr);
    return rc;
}

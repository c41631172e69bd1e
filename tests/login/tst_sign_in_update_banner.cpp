/*
 * Drives one sign-in from typed keys to the finished banner, with a local HTTP server giving the
 * login and version answers. The services get that server's address, the login screen is built on
 * them, and a click on its button must lead to the main screen, one version request and a fully
 * shown banner. The geometry checks come last because they need the banner at rest. The services
 * are made current before any widget exists and cleared after the window is gone.
 */
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "core/company/company_profile_store.h"
#include "glavni.h"
#include "login/login_button.h"
#include "login/login_screen.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QtTest>

// Signing in through the login screen of a fresh run, against a server that
// publishes a newer version: the update banner must come up over the main
// screen, as it does on a start with a stored session.
class TstSignInUpdateBanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    void bannerAfterTheFirstSignIn()
    {
        TestServer server;
        // Atomic because httplib runs its handlers on its own threads while the test reads the
        // count on the GUI thread.
        std::atomic<int> versionChecks{0};
        server.post("/public/auth/login.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"user", {{"id", 4}, {"username", "ana"}, {"role", "user"}}}}}});
        });
        server.get("/public/versions/latest.php", [&](const httplib::Request &, httplib::Response &res) {
            ++versionChecks;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 9}, {"version", "99.0.0"}}}});
        });
        TestEnv env;
        ThemeController theme(*env.prefs);
        AppServices services(*env.prefs, &theme, server.baseUrl(), QStringLiteral("test-token"));
        AppServices::setCurrent(&services);
        services.companyProfileStore().setCacheFolder(env.dir.filePath(QStringLiteral("cache")));
        {
            // The inner scope destroys the window and its screens while the services are still
            // alive and current.
            TesmorApp app(&theme);
            TesmorMaterialTheme::install(false);
            app.resize(1280, 860);
            auto *login = createLoginScreen(services);
            app.setHome(login);
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));

            QLineEdit *user = login->userField()->lineEdit();
            QTest::mouseClick(user, Qt::LeftButton, {}, user->rect().center());
            QTest::keyClicks(user, QStringLiteral("ana"));
            QLineEdit *pass = login->passwordField()->lineEdit();
            QTest::mouseClick(pass, Qt::LeftButton, {}, pass->rect().center());
            QTest::keyClicks(pass, QStringLiteral("tajna"));
            LoginButton *button = login->loginButton();
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

            // The login answer arrives through the event loop, so the home widget is polled for up
            // to five seconds.
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MainScreen *>(app.home()), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(versionChecks.load(), 1, 5000);
            NeuTopBannerOverlay *banner = nullptr;
            // The lookup sits inside the polled condition, so it is repeated until a banner exists
            // and its progress has reached 1.0. A single lookup before the wait could keep a null
            // pointer.
            QTRY_VERIFY_WITH_TIMEOUT((banner = app.findChild<NeuTopBannerOverlay *>()) && banner->progress() >= 1.0, 5000);
            QVERIFY(banner->isVisible());
            // What the user sees at the banner's middle is the banner, not
            // the main screen over it.
            const QPoint middle = banner->mapTo(&app, banner->cardRect().center().toPoint());
            // childAt gives the topmost visible child at that point, or null. Null fails the next
            // check too, since no widget is an ancestor of it.
            QWidget *seen = app.childAt(middle);
            QVERIFY2(seen == banner || banner->isAncestorOf(seen),
                     qPrintable(QStringLiteral("under the banner's middle: %1")
                                    .arg(seen ? QString::fromLatin1(seen->metaObject()->className()) : QString())));
            // It leaves free what a user needs while it shows: the rail with
            // the name and sign-out, and the shown screen's top bar.
            const QRect card(banner->mapTo(&app, banner->cardRect().topLeft().toPoint()),
                             banner->cardRect().size().toSize());
            QList<QWidget *> keptFree{app.findChild<QWidget *>(QLatin1String(kNeuSnackKeepClear)),
                                      app.findChild<QWidget *>(QStringLiteral("logoutButton"))};
            for (TesmorNeuAppBar *bar : app.findChildren<TesmorNeuAppBar *>())
                keptFree << bar;
            for (TesmorTopBar *bar : app.findChildren<TesmorTopBar *>())
                keptFree << bar;
            // Both lookups by object name must have found a widget, because the loop below uses
            // each pointer unchecked.
            QVERIFY(keptFree[0] && keptFree[1]);
            for (QWidget *w : keptFree) {
                // Bars on screens that are not shown are found as well, and their position says
                // nothing about what the user sees.
                if (!w->isVisible())
                    continue;
                // Mapped into the window's coordinates like the card, otherwise the two rectangles
                // could not be compared.
                const QRect r(w->mapTo(&app, QPoint(0, 0)), w->size());
                QVERIFY2(!card.intersects(r), qPrintable(QStringLiteral("the banner covers %1").arg(
                                                  QString::fromLatin1(w->metaObject()->className()))));
            }
        }
        AppServices::setCurrent(nullptr);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TstSignInUpdateBanner)
#include "tst_sign_in_update_banner.moc"

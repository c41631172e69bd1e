/*
 * Runs the main window and the login screen against an HTTP server inside the test process and
 * checks what a user would see and what is stored or sent, from signing in and moving through the
 * rail to leaving unsaved work and importing files. A test builds a Shell, which writes the
 * preferences, then makes the services and the window over its Backend; main() puts a MainScreen
 * into that window. Preferences, server answers and extra routes have to be in place before the
 * step that reads them. Answers, layout and animations arrive through the event loop, so the tests
 * wait for them before they click or judge.
 */
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/company_logo_view.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "core/company/company_profile_store.h"
#include "core/preferences.h"
#include "glavni.h"
#include "global_window_handler.h"
#include "apk_qr_dialog.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "support_dialog.h"
#include "login/login_screen.h"
#include "login/login_transition.h"
#include "nav_rail_widget.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/page_stack.h"
#include "ponude/widgets/neu_ponuda_card.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/tesmor_soft_background.h"
#include "features/daily_sales/screens/daily_sales_header_bar.h"
#include "features/daily_sales/screens/daily_sales_screen.h"
#include "features/daily_sales/screens/daily_sales_view.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "features/settings/vm/schedule_editor_vm.h"
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/tesmor_primary_button.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/screens/ponuda_settings_screen.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "servisni_obrazac/screens/servis_form_screen.h"
#include "app/widgets/type_ahead_field.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "core/shell/nav_rail.h"
#include "support/turned_jpeg.h"
#include "screen_table.h"
#include "core/imports/import_pipeline.h"
#include "core/imports/import_screen.h"
#include "core/shell/app_notices.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"
#include "support/widgets/chooser_answer.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <mutex>
#include <QSet>
#include <QBuffer>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The stand-in server of these tests: one user per role, an order count.
struct Backend
{
    // The routes registered on it below capture this object, so the server has to be stopped
    // before the counters and strings declared after it are destroyed; ~Shell does that.
    TestServer server;
    // Atomic because the HTTP library runs the handlers on its own threads while the test reads
    // the counters on the GUI thread. The count is the badge's figure: the tests that wait for a
    // badge of 7 rely on this default.
    std::atomic<int> orderCount{7};
    std::atomic<int> orderRequests{0};
    // The company profile names a logo when one is set (before the screens open).
    std::string logoBytes;
    // Counts downloads of the picture itself, which is how companyLogo() tells a logo read from
    // the file cache from one fetched a second time.
    std::atomic<int> logoRequests{0};
    // The newest published version ("data" of /versions/latest.php), set
    // before the screen asks; a status other than 200 fails the request.
    Json latestVersion;
    int latestStatus = 200;

    // Registers the routes that many tests share. A test that needs another route, such as a
    // schedule, an import or a save, adds it to the same server after the Shell is built and
    // before the screen asks for it.
    Backend()
    {
        // The address of the logo is put together at request time from the server's own base
        // address, and is left out while logoBytes is empty. An empty string therefore means a
        // company without a logo, not one whose logo is an empty file.
        server.get("/public/company/profile_get.php", [this](const httplib::Request &, httplib::Response &res) {
            Json profile{{"name", "Tesmor d.o.o."}};
            if (!logoBytes.empty())
                profile["logo_url"] = server.baseUrl(QStringLiteral("/logo.png")).toStdString();
            TestServer::json(res, Json{{"ok", true}, {"data", {{"profile", profile}}}});
        });
        server.get("/logo.png", [this](const httplib::Request &, httplib::Response &res) {
            ++logoRequests;
            res.set_content(logoBytes, "image/png");
        });
        // Two names can sign in: one becomes an administrator with id 1, the other a plain user
        // with id 3; anything else gets 401. The password is compared just as it was sent, so a
        // sign-in typed with blanks around it succeeds only when the client trims them first.
        server.post("/public/auth/login.php", [](const httplib::Request &req, httplib::Response &res) {
            const Json b = TestServer::bodyJson(req);
            const std::string user = b.value("username", "");
            const std::string pass = b.value("password", "");
            if (pass != "tajna" || (user != "admin" && user != "korisnik")) {
                TestServer::json(res, Json{{"ok", false}, {"error", "Pogrešno"}}, 401);
                return;
            }
            res.set_header("Set-Cookie", "TESMORSESSID=abc123; Path=/; HttpOnly");
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"user",
                                          {{"id", user == "admin" ? 1 : 3},
                                           {"username", user},
                                           {"ime_prezime", user == "admin" ? "Ana Admin" : "Iva Korisnik"},
                                           {"role", user == "admin" ? "admin" : "user"}}}}}});
        });
        // The status goes out as the HTTP status and also decides `ok`, so a test that sets 500
        // gets a failed request and a body that says so. A null latestVersion is sent as `data:
        // null`, which stands for no published version.
        server.get("/public/versions/latest.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", latestStatus == 200}, {"data", latestVersion}}, latestStatus);
        });
        // Two offers for the offer list's cards.
        server.get("/public/ponude_list.php", [](const httplib::Request &, httplib::Response &res) {
            // The request is not looked at, so the same two offers come back whatever filter or
            // page the list asks for.
            Json rows = Json::array();
            for (int id : {1, 2})
                rows.push_back(Json{{"id", id},
                                    {"broj_ponude", std::to_string(id) + "/2026"},
                                    {"kupac", "Građevinar Kovač d.o.o."},
                                    {"datum", "2026-03-05"},
                                    {"ukupno", 384.75},
                                    {"ukupni_ruc", 37.8},
                                    {"prihvacena", 0},
                                    {"created_by_name", "Iva Korisnik"}});
            TestServer::json(res, Json{{"ok", true}, {"data", rows}});
        });
        // The first loads of the screens whose work the leave question keeps
        // (a page whose first load failed shows its failure, not its form).
        for (const char *list : {"/public/daily_sales_list.php", "/public/daily_sales_day.php",
                                 "/public/daily_sales_qmr_daily.php", "/public/wholesale_daily.php",
                                 "/public/daily_sales_recipients.php"})
            server.get(list, [](const httplib::Request &, httplib::Response &res) {
                TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
            });
        // Kept apart from the lists above because `data` is an empty object here, not an empty
        // array.
        for (const char *object : {"/public/daily_sales_visitors.php", "/public/ponude_settings_all.php"})
            server.get(object, [](const httplib::Request &, httplib::Response &res) {
                TestServer::json(res, Json{{"ok", true}, {"data", Json::object()}});
            });
        server.post("/public/auth/logout.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        // The request is counted before its token is checked, so a refused one counts as well and
        // a count of 0 means that nobody asked at all. The token has to match the one that Shell
        // hands to AppServices; otherwise the badge would get 401 and no figure.
        server.get("/public/order_count.php", [this](const httplib::Request &req, httplib::Response &res) {
            ++orderRequests;
            if (req.get_header_value("Authorization") != "Bearer test-token") {
                TestServer::json(res, Json{{"ok", false}, {"error", "Unauthorized"}}, 401);
                return;
            }
            TestServer::json(res, Json{{"ok", true}, {"data", {{"count", orderCount.load()}}}});
        });
    }
};

// One running application with its own server, preferences and services. The members are declared
// in the order they depend on each other: the theme reads the preferences, the services take the
// preferences, the theme and the server's address, and the window takes the theme.
struct Shell
{
    Backend backend;
    TestEnv env;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<TesmorApp> app;

    // An empty role leaves the preferences without a signed-in user, as the login tests need; an
    // empty lastScreen leaves no remembered screen. Both are written before anything is built from
    // the preferences. Shell("user", "stock"), for example, makes main() open the stock overview.
    explicit Shell(const QString &role = QString(), const QString &lastScreen = QString())
    {
        if (!role.isEmpty()) {
            env.prefs->setInt(QStringLiteral("user_id"), 5);
            env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
            env.prefs->setString(QStringLiteral("role"), role);
        }
        if (!lastScreen.isEmpty())
            env.prefs->setString(QStringLiteral("last_screen"), lastScreen);
        theme = std::make_unique<ThemeController>(*env.prefs);
        services = std::make_unique<AppServices>(*env.prefs, theme.get(), backend.server.baseUrl(),
                                                 QStringLiteral("test-token"));
        // The registry is also reachable through a global pointer, so one Shell at a time may be
        // in use: the destructor of an earlier one would set the pointer to null under a later
        // one.
        AppServices::setCurrent(services.get());
        // Puts the file cache into the folder of this test environment, so that a downloaded logo
        // lands among the test's own files.
        services->companyProfileStore().setCacheFolder(env.dir.filePath(QStringLiteral("cache")));
        app = std::make_unique<TesmorApp>(theme.get());
        // Wide enough for the layout with a fixed rail. The tests of the drawer shrink the window
        // to 900 or less, below the limit of 980 at which the layout turns narrow.
        app->resize(1280, 900);
    }
    // Takes things down against the order of building: the window first, since its screens use the
    // services, then the global pointer, so that nobody finds a registry that is about to go, then
    // the services, and last the server they send requests to.
    ~Shell()
    {
        app.reset();
        AppServices::setCurrent(nullptr);
        services.reset();
        backend.server.stop();
    }
    // Builds the main screen from the preferences as they stand now, so a test that changes the
    // name or the role has to do it before this call. The pointer is to be used only while the
    // screen is the window's home; signing out puts a login screen there instead.
    MainScreen *main()
    {
        auto *m = new MainScreen(*services);
        app->setHome(m);
        app->show();
        return m;
    }
};

// Encodes a picture of one colour in memory. The logo tests look at its proportions alone, so the
// size given here is what decides the expected badge and login sizes.
std::string pngOf(QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor(0xEF, 0x6C, 0x00));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

// The object name of the shown screen, or an empty string when none is shown, so that a comparison
// fails with a readable text instead of touching a null pointer.
QString screenName(MainScreen *m) { return m->shownScreen() ? m->shownScreen()->objectName() : QString(); }

// The rail's entry of `key` (in an open group), or nullptr.
NavItemButton *railButton(MainScreen *m, const QString &key)
{
    // An entry whose button exists but is not visible counts as not found. The tests use that to
    // tell an open group from a closed one, by waiting for a button or by checking that there is
    // none.
    for (NavItemButton *b : m->rail()->itemButtons())
        if (b->entry().key == key && b->isVisible())
            return b;
    return nullptr;
}

// Leaves the shown entry as the user does: another rail entry ("rail") or
// the logout button ("signout"), clicked where they are.
void leaveBy(MainScreen *m, const QString &how, const QString &otherKey)
{
    // A `how` other than "rail" means the logout button; otherKey is then ignored. A rail entry
    // has to be in an open group to be clicked, which is why callers take its key from a visible
    // button or choose a neighbour of the shown entry.
    QWidget *target = how == QLatin1String("rail") ? static_cast<QWidget *>(railButton(m, otherKey))
                                                    : m->findChild<QWidget *>(QStringLiteral("logoutButton"));
    QVERIFY(target && target->isVisible());
    userClickCentre(target, QRectF(target->rect()));
}

// A visible rail entry other than `key`, where the user clicks to leave.
QString anotherRailKey(MainScreen *m, const QString &key)
{
    // Since the entry has to be visible, the choice depends on which groups are open at the moment
    // of the call. An empty answer means there is nowhere to click, and the callers are to check
    // for it or ask for a key they know to be shown.
    for (NavItemButton *b : m->rail()->itemButtons())
        if (b->isVisible() && b->entry().key != key && !b->entry().key.isEmpty())
            return b->entry().key;
    return QString();
}

// Puts work into the shown screen of `key` as a user does; answers the field
// typed into, and in `typed` its text.
QLineEdit *makeWork(MainScreen *m, const QString &key, QString *typed)
{
    // Chooses what to type by the class of the shown screen, and by the key for the daily sales. A
    // null answer means that the screen was not ready in time, or that this helper has no way of
    // putting work into it; a new screen with typed work needs a branch here.
    QWidget *shown = m->shownScreen();
    if (auto *ret = qobject_cast<PovratRobeScreen *>(shown)) {
        userType(ret->dobavljacField()->field()->editor(), QStringLiteral("Kabel-Trade d.o.o."));
        userType(ret->nazivField()->field()->editor(), QStringLiteral("Kabel PP-Y 3×1,5"));
        userType(ret->kolicinaField()->editor(), QStringLiteral("2"));
        // The button that adds is built anew once an item can be added.
        const bool ready = QTest::qWaitFor([ret] {
            // All three have to hold at once: the button is visible, it has an action, and the
            // view no longer moves. A click sent earlier could hit a button without an action, or
            // one that is replaced before the release.
            return ret->addButton() && ret->addButton()->isVisible() && ret->addButton()->params().onPressed &&
                   viewSettled(ret->window());
        });
        if (!ready)
            return nullptr;
        // Fetched again after the wait, because the button seen before it may have been replaced
        // by the one that can be pressed.
        NeuPrimaryButton *add = ret->addButton();
        userClickCentre(add, add->faceRect());
        // One item in the list is what the leave question later reports as "Stavke povrata (1)",
        // so the helper does not return before the item is there.
        if (!QTest::qWaitFor([ret] { return ret->state()->stavke().size() == 1; }))
            return nullptr;
        *typed = QStringLiteral("Kabel-Trade d.o.o.");
        // The supplier is handed back, not one of the item's own fields: the caller compares this
        // editor's text with `typed` after the user has chosen to stay.
        return ret->dobavljacField()->field()->lineEdit();
    }
    if (qobject_cast<ServisFormScreen *>(shown)) {
        auto *name = shown->findChild<NeuField *>(QStringLiteral("ime"));
        userType(name->editor(), QStringLiteral("Đurđa"));
        *typed = QStringLiteral("Đurđa");
        return name->lineEdit();
    }
    if (auto *offer = qobject_cast<NovaPonudaScreen *>(shown)) {
        userType(offer->vezaField()->editor(), QStringLiteral("NAR-17"));
        *typed = QStringLiteral("NAR-17");
        return offer->vezaField()->lineEdit();
    }
    if (auto *profile = qobject_cast<PonudaSettingsScreen *>(shown)) {
        // The company name comes from the server's profile. Typing before it has arrived and the
        // field is enabled would be lost or overwritten, so the wait looks for the very name the
        // Backend sends.
        const bool loaded = QTest::qWaitFor([profile] {
            return !profile->companyFields().isEmpty() &&
                   profile->companyFields().first()->text() == QStringLiteral("Tesmor d.o.o.") &&
                   profile->companyFields().first()->lineEdit()->isEnabled();
        });
        if (!loaded)
            return nullptr;
        // Has to differ from the loaded name, or there would be no change to ask about.
        userType(profile->companyFields().first()->editor(), QStringLiteral("Tesmor elektro d.o.o."));
        *typed = QStringLiteral("Tesmor elektro d.o.o.");
        return profile->companyFields().first()->lineEdit();
    }
    if (key == QLatin1String("daily")) {
        // The cell is found by its object name, so renaming the employee or sales type keys that
        // make up this name ends here with a null answer.
        QWidget *cell = shown->findChild<QWidget *>(QStringLiteral("MoneyCell_Employee.rosvika_SalesType.maloprodaja"));
        auto *edit = cell ? cell->findChild<QLineEdit *>() : nullptr;
        if (!edit)
            return nullptr;
        userType(edit, QStringLiteral("1250,40"));
        *typed = QStringLiteral("1.250,40"); // as the cell shows it once the focus has left
        return edit;
    }
    return nullptr;
}


// A spreadsheet's "Unicode text" export of `csv` (';' between cells): tabs,
// UTF-16 little-endian with its byte-order mark, as the spreadsheet saves it.
QByteArray unicodeTextOf(const QByteArray &csv)
{
    // Each semicolon becomes a tab, so a cell must not contain one of its own.
    const QString text = QString::fromUtf8(csv).replace(u';', u'\t');
    QByteArray out("\xFF\xFE", 2);
    // Copies the string's 16-bit units as they lie in memory, two bytes each, which is
    // little-endian on a little-endian machine and so fits the mark in front. "A;B" becomes FF FE
    // 41 00 09 00 42 00, eight bytes.
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return out;
}

// One small export of the kind each import screen reads.
QByteArray exportFor(const QString &key)
{
    // Each export is a header line and one data row. A key that is neither of the two named ones
    // gets the last kind, so a further import screen needs a branch here and in
    // firstImportRoute().
    if (key == u"analysis")
        return "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n91;07.02.2024;SH-1;Artikl;kom;1;10,00;10,00\n";
    if (key == u"wholesale_analysis")
        return "Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata\n"
               "K1;Kupac;vp-91;07.02.2024;SH-1;Artikl;1;10;0\n";
    return "BROJ;DATUM;NAZIV_DOBAVLJACA;MJESTO;PDV_ID_BR_OIB;SIFRA_ROBE;NAZIV_ROBE_USLUGE;JMJ;KOLICINA;NABCIJENA;MPC\n"
           "12;07.02.2024;Dobavljač d.o.o.;Zagreb;12345678901;SH-1;Artikl;kom;2;5,00;7,00\n";
}

// The route whose refusal ends an import of each screen before anything is stored.
const char *firstImportRoute(const QString &key)
{
    // Tests put a refusing handler on this route: the first request of an import is then also its
    // last, and the count of requests or the refusal's text can be checked without serving the
    // rest of an import.
    if (key == u"analysis")
        return "/public/sales_import_start.php";
    if (key == u"wholesale_analysis")
        return "/public/wholesale_import_start.php";
    return "/public/primke_upload_chunk.php";
}

// The shown import screen's "Odaberi datoteku" once the shell's screen is
// shown, loaded and settled; nullptr when it is not there in time.
TesmorPrimaryButton *pickButtonOnceSettled(Shell &shell, MainScreen *m)
{
    // Looks the button up anew at each call, since the screen may rebuild its controls while its
    // first answers come in.
    const auto pick = [m]() -> TesmorPrimaryButton * {
        for (auto *b : m->shownScreen()->findChildren<TesmorPrimaryButton *>())
            if (b->params().label == QStringLiteral("Odaberi datoteku") && b->isVisible())
                return b;
        return nullptr;
    };
    // The order matters: the window has to be on screen, then the screen laid out, then its
    // requests answered and the layout quiet once more, because an answer can move things. The
    // first step that times out ends the chain with nullptr.
    if (!QTest::qWaitForWindowExposed(shell.app.get()) ||
        !QTest::qWaitFor([&] { return m->shownScreen() && viewSettled(shell.app.get()); }) ||
        !QTest::qWaitFor([&] { return allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()); }) ||
        !QTest::qWaitFor([&] { return pick() != nullptr; }))
        return nullptr;
    return pick();
}

// A file `name` of `bytes` in `dir`; empty when it cannot be written.
QString writtenFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // A short write counts as a failure too. The file is closed when the function returns, so the
    // chooser and the reader get a complete file.
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

// The keys of the import screens of the table.
QStringList importScreenKeys()
{
    // The screens are recognised by their type, not by a list of keys, so a new import screen in
    // the table is picked up by itself and shows as a difference where a test compares the keys.
    QStringList keys;
    for (const ScreenRow &row : screenTable()) {
        // A fresh Shell for each row keeps one screen's services away from the next. The screen is
        // declared after it and therefore goes first, while the services it was built with still
        // exist.
        Shell probe(QStringLiteral("user"));
        std::unique_ptr<QWidget> screen(makeScreen(row.key, *probe.services, {}));
        // A plain dynamic_cast, as ImportScreen is asked for as a C++ interface and not through
        // Qt's meta-object.
        if (dynamic_cast<imports::ImportScreen *>(screen.get()))
            keys << row.key;
    }
    return keys;
}

} // namespace

// Each test builds its own Shell, so sign-in, preferences and requests do not carry over. The
// installed theme does: it is global, and a test that turns it dark has to install the light one
// again before it ends. Slots ending in _data supply the rows for the slot of the same name.
class TstShellScreens : public QObject
{
    Q_OBJECT
private slots:
    // The fonts are loaded before the first test because widths, heights and line breaks are
    // measured throughout.
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }
    void startScreen_data();
    void startScreen();
    void selectionIsRemembered();
    void railPerRole_data();
    void railPerRole();
    void searchKeepsTheShownScreen();
    void searchOpensTheGroupsOfItsHits_data();
    void searchOpensTheGroupsOfItsHits();
    void narrowLayoutKeepsTheShownScreen();
    void logoutReturnsToLogin();
    void loginValidation_data();
    void loginValidation();
    void loginWrongCredentials();
    void loginSaysWhenTheServerCannotBeReached();
    void loginHandsOverToMainScreen();
    void resetMailLink();
    void companyLogo_data();
    void companyLogo();
    void logoBox_data();
    void logoBox();
    void cardWidth_data();
    void cardWidth();
    void screenshots();
    void everyRailEntryOpensItsScreen_data();
    void everyRailEntryOpensItsScreen();
    void screenTableFollowsTheRail();
    void dailyOrdersOpenTheQuickOrderScreen();
    void rootIsForgottenWhenTheWindowGoes();
    void signOutOutsideTheWindowChangesNothing();
    void supportFromTheDrawerClosesIt();
    void escapeClosesTheDrawer();
    void apkQrDialog_data();
    void apkQrDialog();
    void searchClearButton();
    void railFromTheKeyboard();
    void screenBarComesFirstInTheTabOrder();
    void railSearchShowsEveryLabelWhole();
    void longNameKeepsLogoutInView();
    void mainScreenshots();
    void loginFieldsTakeClicksAcrossTheirFace();
    void loginLiesOnTheSoftBackground();
    void resetDialogGrowsForItsMessage();
    void menuButtonCoversNoContent_data();
    void menuButtonCoversNoContent();
    void leavingAsksThePagesWithUnsavedWork_data();
    void leavingAsksThePagesWithUnsavedWork();
    void leavingTheScheduleEditorThroughTheRail_data();
    void leavingTheScheduleEditorThroughTheRail();
    void leavingAScreenWithWorkAsks_data();
    void leavingAScreenWithWorkAsks();
    void spremiFromTheQuestionStoresThenLeaves();
    void importsLeftBehindAreToldOverTheNextScreen();
    void importDeletionIsOfferedToRolesThatMayDelete();
    void unfinishedImportsAreTakenBackFromEveryImportScreen();
    void everyImportChooserOffersTextExports();
    void everyImportScreenShowsTheServersRefusal();
    void closingTheWindowAsksAnOpenDialog();
};

void TstShellScreens::startScreen_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("lastScreen");
    QTest::addColumn<QString>("screen");
    // Whether this role is to ask for the number of orders: true for administrators and managers,
    // whatever screen they start on.
    QTest::addColumn<bool>("badgeAsked");

    QTest::newRow("first start") << "user" << "" << "DailySalesScreen" << false;
    QTest::newRow("stale key") << "user" << "stari_ekran" << "DailySalesScreen" << false;
    // A remembered key that belongs to an entry not offered as a screen falls back to the daily
    // sales, like a key that no longer exists or one the role may not open.
    QTest::newRow("hidden reader") << "admin" << "ponude_parser" << "DailySalesScreen" << true;
    QTest::newRow("stock") << "user" << "stock" << "StockOverviewScreen" << false;
    QTest::newRow("orders for admin") << "admin" << "admin_orders" << "StockOrdersAdminScreen" << true;
    QTest::newRow("orders for manager") << "manager" << "admin_orders" << "StockOrdersAdminScreen" << true;
    QTest::newRow("orders for user") << "user" << "admin_orders" << "DailySalesScreen" << false;
    // An empty role does not mean signed out in this table: the test stores a user id without a
    // role, and such a user gets no more than a plain user does.
    QTest::newRow("admin users for missing role") << "" << "admin_users" << "DailySalesScreen" << false;
    // "Admin" is not "admin": the role is compared letter by letter, so this user has neither the
    // screen nor the badge.
    QTest::newRow("role is case-sensitive") << "Admin" << "admin_logs" << "DailySalesScreen" << false;
}

// Starts the main screen with a given role and remembered key and checks three things together:
// which screen opens, that opening did not rewrite the remembered key, and whether the orders
// badge is asked for. The last two hold for the fallback rows as well, so a stale key is still
// stored afterwards.
void TstShellScreens::startScreen()
{
    QFETCH(QString, role);
    QFETCH(QString, lastScreen);
    QFETCH(QString, screen);
    QFETCH(bool, badgeAsked);
    Shell shell(role.isEmpty() ? QString() : role, lastScreen);
    // Shell writes no user at all for an empty role, so the signed-in user without a role is put
    // together here, before main() reads the preferences.
    if (role.isEmpty()) {
        shell.env.prefs->setInt(QStringLiteral("user_id"), 9);
        shell.env.prefs->remove(QStringLiteral("role"));
    }
    MainScreen *m = shell.main();
    QCOMPARE(screenName(m), screen);
    // The stored key stays as it was until the user picks a row.
    QCOMPARE(shell.env.prefs->getString(QStringLiteral("last_screen")).value_or(QString()), lastScreen);
    if (badgeAsked) {
        QTRY_VERIFY(shell.backend.orderRequests.load() >= 1);
        QVERIFY(m->badgeTimerActive());
        // Starting on the orders screen counts as having seen the orders: the moment is stored in
        // ISO form with milliseconds, and the badge has to stay at 0 although the server reports
        // 7. On another screen the same role shows the 7.
        if (lastScreen == QLatin1String("admin_orders")) {
            QVERIFY(shell.env.prefs->contains(QStringLiteral("admin_orders_last_seen")));
            const QString seen = *shell.env.prefs->getString(QStringLiteral("admin_orders_last_seen"));
            QVERIFY2(QDateTime::fromString(seen, Qt::ISODateWithMs).isValid(), qPrintable(seen));
            // The start's refresh asked with the old moment; its answer must not
            // bring back a badge for orders the user is looking at.
            QTRY_VERIFY(allAnswered(shell.services->apiClient()));
            QCOMPARE(m->ordersBadge(), 0);
        } else {
            QTRY_COMPARE(m->ordersBadge(), 7);
        }
    } else {
        // Waiting for the answers first gives the zero below its meaning; without it the request
        // might simply not have been sent yet.
        QTRY_VERIFY(allAnswered(shell.services->apiClient()));
        QCOMPARE(shell.backend.orderRequests.load(), 0);
        QVERIFY(!m->badgeTimerActive());
        QCOMPARE(m->ordersBadge(), 0);
    }
}

void TstShellScreens::selectionIsRemembered()
{
    Shell shell(QStringLiteral("admin"));
    MainScreen *m = shell.main();
    // The badge has to show 7 before the selection, or the 0 checked afterwards would prove
    // nothing.
    QTRY_COMPARE(m->ordersBadge(), 7);
    // The moment is the selection's, however long the machine took: between
    // these two readings of the clock (milliseconds are kept).
    const QDateTime before = QDateTime::currentDateTime();
    await(m->_selectScreen(QStringLiteral("admin_orders"), false));
    QCOMPARE(screenName(m), QStringLiteral("StockOrdersAdminScreen"));
    QCOMPARE(m->ordersBadge(), 0);
    // Unlike the fallback at a start, a selection writes the key at once, so the next start would
    // open this screen.
    QCOMPARE(*shell.env.prefs->getString(QStringLiteral("last_screen")), QStringLiteral("admin_orders"));
    const QString seen = *shell.env.prefs->getString(QStringLiteral("admin_orders_last_seen"));
    const QDateTime seenAt = QDateTime::fromString(seen, Qt::ISODateWithMs);
    QVERIFY2(seenAt >= before && seenAt <= QDateTime::currentDateTime(), qPrintable(seen));

    // Choosing a rail entry by pointer selects and remembers it.
    NavItemButton *stock = nullptr;
    for (NavItemButton *b : m->rail()->itemButtons())
        if (b->entry().key == QLatin1String("stock"))
            stock = b;
    QVERIFY(stock);
    QTest::mouseClick(stock, Qt::LeftButton);
    QTRY_COMPARE(screenName(m), QStringLiteral("StockOverviewScreen"));
    QCOMPARE(*shell.env.prefs->getString(QStringLiteral("last_screen")), QStringLiteral("stock"));
}

void TstShellScreens::railPerRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("headers");
    QTest::addColumn<int>("entries");
    // The six groups of a plain user hold 20 entries. Administrators and managers have one group
    // more and five entries more: the orders, and the pages for the overview, the users, the logs
    // and the versions, which makes 25.
    QTest::newRow("user") << "user" << 6 << 20;
    QTest::newRow("admin") << "admin" << 7 << 25;
    // A manager is offered "Verzije" too, and sees it under its restriction.
    QTest::newRow("manager") << "manager" << 7 << 25;
}

void TstShellScreens::railPerRole()
{
    QFETCH(QString, role);
    QFETCH(int, headers);
    QFETCH(int, entries);
    // The headers are counted straight away, but entries exist as buttons only in open groups, so
    // the total is added up group by group.
    Shell shell(role);
    MainScreen *m = shell.main();
    QCOMPARE(m->rail()->headers().size(), headers);
    // Only the selected entry's group is open: open each group in turn to count.
    int seen = 0;
    for (const RailGroup &g : rail::buildGroups(m->_railEntries())) {
        // A tap toggles. On a closed group the first tap opens it; on the group that was already
        // open it closes it, and the second tap opens it again. Either way just this group's
        // buttons are counted in the step, so none is counted twice.
        m->rail()->tapHeader(g.key);
        if (!m->rail()->accordion().isExpanded(g.key))
            m->rail()->tapHeader(g.key);
        seen += m->rail()->itemButtons().size();
    }
    QCOMPARE(seen, entries);
}

// Filtering the rail must not touch the page beside it. The screen is compared by pointer, so a
// rebuilt screen of the same class would fail as well.
void TstShellScreens::searchKeepsTheShownScreen()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("ret_list"));
    MainScreen *m = shell.main();
    QWidget *before = m->shownScreen();
    m->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(m->searchField()->lineEdit(), QStringLiteral("pregled"));
    QCOMPARE(m->searchText(), QStringLiteral("pregled"));
    // Three of a plain user's six groups contain a hit; the headers of the others are taken away.
    QCOMPARE(m->rail()->headers().size(), 3);
    QCOMPARE(m->shownScreen(), before);
    // The letters are added to the word already there, giving "pregledzzz", which fits no entry.
    QTest::keyClicks(m->searchField()->lineEdit(), QStringLiteral("zzz"));
    QVERIFY(m->rail()->showsNoResults());
    QCOMPARE(m->shownScreen(), before);
}

// The rail from the keyboard alone: Enter on a search's one hit opens it; Tab
// from the search goes down the headers and entries (also after the rail was
// rebuilt), Enter on a closed header opens its group, and Enter or Space on an
// entry opens its screen.
void TstShellScreens::railFromTheKeyboard()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("daily"));
    MainScreen *m = shell.main();
    // The field's editor may be made anew when its clear button comes or goes.
    auto intoSearch = [m] {
        // Clicks into the search as a user would and waits for the focus. The editor is fetched at
        // each call and not kept between calls.
        QLineEdit *search = m->searchField()->lineEdit();
        userClickCentre(search, QRectF(search->rect()));
        QTRY_VERIFY(search->hasFocus());
    };
    intoSearch();
    userTypeFocused(m, QStringLiteral("Primke"));
    // The hit has to be shown before Enter is pressed; the rail filters as the text changes, and
    // Enter on a list not yet filtered could open something else.
    QTRY_VERIFY(railButton(m, QStringLiteral("primke")));
    userKey(m, Qt::Key_Return);
    QTRY_COMPARE(m->selectedKey(), QStringLiteral("primke"));
    // The screen the search opened takes the keyboard on its first control:
    // Tab and typing go on into what the user now sees.
    QTRY_VERIFY2(m->shownStack() && m->shownStack()->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QStringLiteral("focus on %1").arg(QApplication::focusWidget()
                                                                   ? QString::fromUtf8(QApplication::focusWidget()->metaObject()->className())
                                                                   : QStringLiteral("nothing"))));
    QCOMPARE(QApplication::focusWidget(), PageStack::firstControl(m->shownStack()->top()));

    // Presses Tab until the focused widget fits, looking before each press, so it also succeeds
    // without a press when the focus is already there. Tab goes round in a circle; 30 presses
    // bound the search, so that an unreachable target ends in a failure and not in an endless
    // loop.
    auto tabTo = [&](auto found) {
        for (int i = 0; i < 30; ++i) {
            if (found(QApplication::focusWidget()))
                return true;
            userKey(m, Qt::Key_Tab);
        }
        return false;
    };
    auto header = [](const QString &title) {
        return [title](QWidget *w) {
            // Titles are compared in capitals, so the test does not depend on how the header's own
            // text is written.
            auto *h = qobject_cast<RailGroupHeader *>(w);
            return h && h->title().toUpper() == title;
        };
    };
    auto entry = [](const QString &key) {
        return [key](QWidget *w) {
            auto *b = qobject_cast<NavItemButton *>(w);
            return b && b->entry().key == key;
        };
    };
    // The search for "Primke" left one group in the rail; clearing it brings the other headers
    // back, and only then can Tab reach "SERVIS".
    m->searchField()->lineEdit()->clear();
    intoSearch();
    QVERIFY2(tabTo(header(QStringLiteral("SERVIS"))), "Tab never reaches the header \"Servis\"");
    userKey(m, Qt::Key_Return);
    QTRY_VERIFY(railButton(m, QStringLiteral("pregled_servisa")));
    QVERIFY2(tabTo(entry(QStringLiteral("pregled_servisa"))), "Tab never reaches \"pregled_servisa\"");
    userKey(m, Qt::Key_Return);
    QTRY_COMPARE(m->selectedKey(), QStringLiteral("pregled_servisa"));

    // The second way round uses Space in place of Enter, on a header and on an entry, after the
    // rail has been rebuilt by the selection before.
    intoSearch();
    QVERIFY2(tabTo(header(QStringLiteral("PRODAJA I SKLADIŠTE"))), "Tab never reaches the first header");
    userKey(m, Qt::Key_Space);
    QTRY_VERIFY(railButton(m, QStringLiteral("stock")));
    QVERIFY2(tabTo(entry(QStringLiteral("stock"))), "Tab never reaches \"stock\"");
    userKey(m, Qt::Key_Space);
    QTRY_COMPARE(m->selectedKey(), QStringLiteral("stock"));
}

// Checks the order of the keyboard from bar to filter to list on the offers screen, whose cards
// arrive from the server after the rest of the page was built.
void TstShellScreens::screenBarComesFirstInTheTabOrder()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("ponude_list"));
    MainScreen *m = shell.main();
    QCOMPARE(screenName(m), QStringLiteral("PregledPonudaScreen"));
    QTRY_VERIFY(allAnswered(shell.services->apiClient()));
    auto *customer = m->shownScreen()->findChild<NeuField *>(QStringLiteral("customerSearch"));
    QVERIFY(customer);
    QLineEdit *edit = customer->lineEdit();
    userClickCentre(edit, QRectF(edit->rect()));
    QTRY_VERIFY(edit->hasFocus());
    // The focused widget is usually a button deep inside the bar, so the test walks up through its
    // parents until it meets the bar or runs out.
    auto inBar = [](QWidget *w) {
        for (; w; w = w->parentWidget())
            if (qobject_cast<TesmorNeuAppBar *>(w))
                return true;
        return false;
    };
    // Shift+Tab from the first filter goes up the page, to the bar's actions
    // above it; Tab from there comes back down to the filter.
    userKey(m, Qt::Key_Tab, Qt::ShiftModifier);
    QWidget *up = QApplication::focusWidget();
    QVERIFY2(inBar(up), qPrintable(QStringLiteral("Shift+Tab went to %1")
                                       .arg(up ? QString::fromUtf8(up->metaObject()->className()) : QStringLiteral("nothing"))));
    userKey(m, Qt::Key_Tab);
    QTRY_VERIFY(edit->hasFocus());
    // Down from the filters Tab goes on to the first card of the list, which
    // came after the screen was shown, not out of the screen.
    QTRY_VERIFY(m->shownScreen()->findChild<NeuPonudaCard *>());
    auto inCard = [](QWidget *w) {
        for (; w; w = w->parentWidget())
            if (qobject_cast<NeuPonudaCard *>(w))
                return true;
        return false;
    };
    // Eight presses bound the way from the filters to the first card, and each press is checked by
    // itself: leaving the screen and coming back round would otherwise pass unnoticed.
    for (int i = 0; i < 8 && !inCard(QApplication::focusWidget()); ++i) {
        userKey(m, Qt::Key_Tab);
        QVERIFY2(m->shownScreen()->isAncestorOf(QApplication::focusWidget()), "Tab left the screen before a card");
    }
    QVERIFY(inCard(QApplication::focusWidget()));
}

void TstShellScreens::searchOpensTheGroupsOfItsHits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("in another group") << QStringLiteral("Postavke") << QStringList{QStringLiteral("settings")};
    QTest::newRow("in four groups") << QStringLiteral("pregled")
                                    << QStringList{QStringLiteral("ret_list"), QStringLiteral("ponude_main"),
                                                   QStringLiteral("ponude_list"), QStringLiteral("pregled_servisa")};
    // One letter gives hits in the shown screen's own group and in others, so the group that was
    // open already and those opened by the search have to be open together.
    QTest::newRow("in the shown screen's group and others")
        << QStringLiteral("a") << QStringList{QStringLiteral("daily"), QStringLiteral("ret_new"),
                                              QStringLiteral("labels"), QStringLiteral("settings")};
}

// A hit is shown, not hidden under a closed header; once the search is
// cleared only the shown screen's group is open again.
void TstShellScreens::searchOpensTheGroupsOfItsHits()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, hits);
    Shell shell(QStringLiteral("user"), QStringLiteral("daily"));
    MainScreen *m = shell.main();
    m->searchField()->lineEdit()->setFocus();
    QTest::keyClicks(m->searchField()->lineEdit(), typed);
    for (const QString &key : hits)
        QTRY_VERIFY2(railButton(m, key), qPrintable(key));
    m->searchField()->lineEdit()->clear();
    // This wait comes first on purpose: once the shown screen's entry is back the rail has been
    // rebuilt, and the two absences checked next are those of the cleared search.
    QTRY_VERIFY(railButton(m, QStringLiteral("daily")));
    QVERIFY(!railButton(m, QStringLiteral("settings")));
    QVERIFY(!railButton(m, QStringLiteral("ret_list")));
}

// Narrowing the window changes where the rail stands, not the page: the screen is the same object
// afterwards, so whatever the user had typed there survives. A selection made from the open drawer
// closes it, and widening the window keeps the screen chosen meanwhile.
void TstShellScreens::narrowLayoutKeepsTheShownScreen()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("primke"));
    MainScreen *m = shell.main();
    QWidget *before = m->shownScreen();
    QVERIFY(!m->isNarrow());
    // 900 is below the limit of 980 pixels, the 1300 used further down is above it.
    shell.app->resize(900, 800);
    QTRY_VERIFY(m->isNarrow());
    QCOMPARE(m->shownScreen(), before);
    m->_openDrawer();
    QVERIFY(m->drawerOpen());
    saveTestShot(shell.app.get(), QStringLiteral("main_drawer_light"));
    // The second argument is true where the choice is made in the drawer; the other tests, which
    // select beside a fixed rail, pass false.
    await(m->_selectScreen(QStringLiteral("labels"), true));
    QVERIFY(!m->drawerOpen());
    QCOMPARE(screenName(m), QStringLiteral("LabelPreviewScreen"));
    shell.app->resize(1300, 800);
    QTRY_VERIFY(!m->isNarrow());
    QCOMPARE(screenName(m), QStringLiteral("LabelPreviewScreen"));
}

// Signing out has to do two things: put the login screen into the window, and remove what
// identifies the user from the preferences, so that the next start does not find a half signed-in
// user.
void TstShellScreens::logoutReturnsToLogin()
{
    Shell shell(QStringLiteral("manager"));
    MainScreen *m = shell.main();
    // Waits until the periodic badge request is running, so that the sign-out happens with a timer
    // active. After it `m` is no longer the home and is not used again.
    QTRY_VERIFY(m->badgeTimerActive());
    await(m->_logout());
    QVERIFY(qobject_cast<LoginScreen *>(shell.app->home()));
    for (const char *key : {"user_id", "username", "ime_prezime", "role"})
        QVERIFY2(!shell.env.prefs->contains(QString::fromLatin1(key)), key);
}

void TstShellScreens::loginValidation_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusOnPassword");
    QTest::newRow("both empty") << "" << "" << "Unesi korisničko ime i lozinku" << false;
    // A name of blanks counts as no name, so this gives the message for both fields and not the
    // one for the password alone.
    QTest::newRow("blank user, empty password") << "   " << "" << "Unesi korisničko ime i lozinku" << false;
    QTest::newRow("user empty") << "" << "x" << "Unesi korisničko ime" << false;
    QTest::newRow("password empty") << "ana" << "" << "Unesi lozinku" << true;
}

// An incomplete sign-in is stopped on the client: the message names what is missing, the focus
// goes to the first field to fill in, and nothing reaches the login route.
void TstShellScreens::loginValidation()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, message);
    QFETCH(bool, focusOnPassword);
    Shell shell;
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    // A widget reports focus only in the active window, so the focus checks below need more than a
    // window that is merely shown.
    QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
    login->userField()->setText(user);
    login->passwordField()->setText(pass);
    await(login->_login());
    QCOMPARE(login->message(), message);
    // Other requests may well have arrived, such as the one for the company profile, so the
    // recorded ones are searched for the login route instead of being counted.
    for (const RecordedRequest &r : shell.backend.server.requests())
        QVERIFY2(r.path != "/public/auth/login.php", "a login that failed validation reached the server");
    // The password field is expected only when the password alone is missing; with both missing
    // the name comes first.
    QWidget *expected = focusOnPassword ? login->passwordField()->lineEdit() : login->userField()->lineEdit();
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    // Escape clears the message.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(login->message(), QString());
}

// After a refusal the screen has to be ready for another try: no longer busy, the focus in the
// password field and its text selected, so that the next key replaces the wrong password. No user
// may have been stored.
void TstShellScreens::loginWrongCredentials()
{
    Shell shell;
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
    login->userField()->setText(QStringLiteral(" admin "));
    login->passwordField()->setText(QStringLiteral("kriva"));
    await(login->_login());
    // The text is the login screen's own; the server's answer carried a different one.
    QCOMPARE(login->message(), QStringLiteral("Neispravno korisničko ime ili lozinka"));
    QVERIFY(!login->isBusy());
    QTRY_COMPARE(QApplication::focusWidget(), login->passwordField()->lineEdit());
    QCOMPARE(login->passwordField()->lineEdit()->selectedText(), QStringLiteral("kriva"));
    const Json sent = Json::parse(shell.backend.server.lastRequest().body.empty()
                                      ? std::string("{}")
                                      : shell.backend.server.lastRequest().body);
    (void)sent;
    saveTestShot(shell.app.get(), QStringLiteral("login_error_light"));
    // Typing removes the message.
    QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("a"));
    QCOMPARE(login->message(), QString());
    QVERIFY(!shell.env.prefs->contains(QStringLiteral("user_id")));
}

// A server that cannot be reached is no wrong password: the message says
// so, and the password stays as typed, not selected for typing again.
void TstShellScreens::loginSaysWhenTheServerCannotBeReached()
{
    Shell shell;
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    // Stopped once the screen is up, so that the sign-in is what meets the dead server.
    shell.backend.server.stop();
    login->userField()->setText(QStringLiteral("admin"));
    login->passwordField()->setText(QStringLiteral("tajna"));
    await(login->_login());
    QVERIFY2(login->message().startsWith(QStringLiteral("Poslužitelj nije dostupan")), qPrintable(login->message()));
    QVERIFY(!login->isBusy());
    // A wrong password is selected for retyping, as in loginWrongCredentials(); here it was never
    // judged, so nothing is selected.
    QCOMPARE(login->passwordField()->lineEdit()->selectedText(), QString());
    QVERIFY(!shell.env.prefs->contains(QStringLiteral("user_id")));
}

// Follows a successful sign-in to its end: the login screen gives way to a transition, and that in
// turn to the main screen, which knows the name, the role and the id from the server's answer.
void TstShellScreens::loginHandsOverToMainScreen()
{
    Shell shell;
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    login->userField()->setText(QStringLiteral("admin"));
    login->passwordField()->setText(QStringLiteral("  tajna  ")); // trimmed before sending
    await(login->_login());
    QCOMPARE(login->message(), QString());
    QTRY_VERIFY(qobject_cast<LoginTransition *>(shell.app->home()));
    // The transition is an animation, so the main screen gets a longer wait of three seconds. It
    // is then fetched from the window, since the hand-over created it and not this test.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MainScreen *>(shell.app->home()), 3000);
    auto *m = qobject_cast<MainScreen *>(shell.app->home());
    QVERIFY(m->isAdmin());
    QCOMPARE(m->userName(), QStringLiteral("Ana Admin"));
    // The keyboard lands on the shown screen, not in the rail a Tab from sign-out.
    QTRY_VERIFY(QApplication::focusWidget() && m->shownScreen()->isAncestorOf(QApplication::focusWidget()));
    // The badge request after the login carries the token and the new session cookie.
    QTRY_COMPARE(m->ordersBadge(), 7);
    QCOMPARE(*shell.env.prefs->getInt(QStringLiteral("user_id")), qint64(1));
}

// Checks the link in its encoded form, since that is what the mail program gets. The dash, the
// line breaks and the letters with accents have to be percent-encoded: a line break in the body is
// the pair %0D%0A, and "č" is the two bytes C4 8D.
void TstShellScreens::resetMailLink()
{
    const QUrl url = LoginScreen::resetMailUrl(QStringLiteral("ana marić"));
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    const QString encoded = QString::fromUtf8(url.toEncoded());
    QVERIFY2(encoded.contains(QStringLiteral("subject=Tesmor%20%E2%80%94%20zahtjev%20za%20reset%20lozinke")),
             qPrintable(encoded));
    QVERIFY2(encoded.contains(QStringLiteral("body=Pozdrav%2C%0D%0A%0D%0AMolim%20reset%20lozinke%20za%20korisni%C4%8Dko"
                                             "%20ime%3A%20ana%20mari%C4%87%0D%0A%0D%0AHvala.")),
             qPrintable(encoded));
    // A name cannot add its own mail fields.
    const QString sneaky = QString::fromUtf8(LoginScreen::resetMailUrl(QStringLiteral("x&cc=a@b.c")).toEncoded());
    // A bare ampersand would start a new field of the link, so the one in the name has to appear
    // encoded within the body.
    QVERIFY(!sneaky.contains(QStringLiteral("&cc=")));
}

void TstShellScreens::cardWidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("card");
    // The rows stand on the edges: 980 still counts as wide and gives 520, and 520 still counts as
    // medium and gives 460.
    QTest::newRow("wide") << 1280 << 520;
    QTest::newRow("at 980") << 980 << 520;
    QTest::newRow("medium") << 700 << 460;
    QTest::newRow("at 520") << 520 << 460;
    // Below 520 the card leaves 32 pixels of the window free: 400 - 32 = 368. For 340 that would
    // be 308, which is raised to 320; 352 is where the two meet.
    QTest::newRow("small") << 400 << 368;
    QTest::newRow("below 352 stays 320") << 340 << 320;
}

void TstShellScreens::cardWidth()
{
    QFETCH(int, window);
    QFETCH(int, card);
    QCOMPARE(LoginScreen::cardWidthFor(window), card);
}

void TstShellScreens::companyLogo_data()
{
    QTest::addColumn<QByteArray>("logo"); // "" for none in the profile
    QTest::addColumn<QSize>("mainBadge");  // empty: the placeholder box
    QTest::addColumn<QSize>("loginLogo");  // empty: no logo on the login card
    QTest::newRow("no logo") << QByteArray() << QSize() << QSize();
    // The badge scales the logo to a side of 80 at most, 200 × 50 becoming 80 × 20. The login has
    // room for it as it is, so there it keeps its size.
    QTest::newRow("small wide logo") << QByteArray::fromStdString(pngOf({200, 50})) << QSize(80, 20) << QSize(200, 50);
    // Too big for both places: in the login's box of 420 × 220 the width decides, 1000 × 500 times
    // 0.42 giving 420 × 210.
    QTest::newRow("large logo") << QByteArray::fromStdString(pngOf({1000, 500})) << QSize(80, 40) << QSize(420, 210);
    // Here the height decides: 220 / 600 of the width 300 gives 110, and in the badge 80 / 600 of
    // it gives 40.
    QTest::newRow("tall logo") << QByteArray::fromStdString(pngOf({300, 600})) << QSize(40, 80) << QSize(110, 220);
    QTest::newRow("a 1 × 1 placeholder is no logo") << QByteArray::fromStdString(pngOf({1, 1})) << QSize() << QSize();
    // Stored as 200 × 50 but shown turned, so it is treated as 50 × 200: 20 × 80 in the badge, and
    // unscaled on the login card.
    QTest::newRow("logo turned by its EXIF data")
        << turnedJpegOf({200, 50}) << QSize(20, 80) << QSize(50, 200);
    QTest::newRow("bytes that are no image") << QByteArray("GIF89a-but-not-really") << QSize() << QSize();
}

// Shows the same logo in two places, the badge of the main screen and the login card, and counts
// the downloads. A logo that cannot be used leaves the placeholder box in the badge and nothing on
// the login card.
void TstShellScreens::companyLogo()
{
    QFETCH(QByteArray, logo);
    QFETCH(QSize, mainBadge);
    QFETCH(QSize, loginLogo);
    Shell shell(QStringLiteral("admin"));
    shell.backend.logoBytes = logo.toStdString();

    MainScreen *m = shell.main();
    if (logo.isEmpty()) {
        // Without a logo nothing changes that could be waited for, so the load is run here and
        // awaited; the zero requests are then the result of a finished load.
        await(m->_loadCompanyLogo());
        QCOMPARE(shell.backend.logoRequests.load(), 0);
    } else {
        // The main screen keeps the bytes as they came, also when they turn out to be no usable
        // picture; what to show is decided by the badge.
        QTRY_COMPARE(m->companyLogo(), logo);
    }
    if (mainBadge.isEmpty()) {
        QVERIFY(qobject_cast<NeuIconBox *>(m->brandBadge()));
    } else {
        auto *badge = qobject_cast<CompanyLogoView *>(m->brandBadge());
        QVERIFY(badge);
        // The wished size is right as soon as the badge exists, the actual size only after the
        // layout has run, hence the wait for the second.
        QCOMPARE(badge->sizeHint(), mainBadge);
        QTRY_COMPARE(badge->size(), mainBadge);
    }

    // The login screen reads the same profile, and the logo from the file cache.
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    await(login->_loadCompanyLogo());
    // isHidden() asks for the view's own flag, whatever the state of the window around it.
    QCOMPARE(!login->logoView()->isHidden(), !loginLogo.isEmpty());
    if (!loginLogo.isEmpty())
        QTRY_COMPARE(login->logoView()->sizeHint(), loginLogo); // once the screen has the window's width
    // Still one download after both screens have shown the logo: the login took it from the cache
    // folder. Without a logo in the profile there was none.
    QCOMPARE(shell.backend.logoRequests.load(), logo.isEmpty() ? 0 : 1);
    QTRY_VERIFY(viewSettled(shell.app.get())); // the card settles around the logo
    if (!loginLogo.isEmpty())
        saveTestShot(shell.app.get(), QStringLiteral("login_logo_") + QString::number(loginLogo.width()));
}

void TstShellScreens::logoBox_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QSize>("box");
    QTest::newRow("wide") << 1280 << QSize(420, 220);
    QTest::newRow("at 700") << 700 << QSize(420, 220);
    // Below 700 the box is 130 high and as wide as 70 % of the window, kept between 170 and 300:
    // 699 gives 489 and is cut to 300, 400 gives 280, 300 gives 210, and 200 gives 140, which is
    // raised to 170.
    QTest::newRow("compact: 70 % capped at 300") << 699 << QSize(300, 130);
    QTest::newRow("compact: 70 % of 400") << 400 << QSize(280, 130);
    QTest::newRow("compact: 70 % of 300") << 300 << QSize(210, 130);
    QTest::newRow("compact: at least 170") << 200 << QSize(170, 130);
}

void TstShellScreens::logoBox()
{
    QFETCH(int, window);
    QFETCH(QSize, box);
    QCOMPARE(LoginScreen::logoBoxFor(window), box);
}

// Takes pictures of the main screen, the login and the reset dialog in both modes, and checks on
// the way that closing the reset dialog without an answer sends no request and leaves no message
// on the login screen.
void TstShellScreens::screenshots()
{
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        Shell shell(QStringLiteral("admin"));
        // After the Shell, because its theme controller installs the stored mode and would undo an
        // earlier choice.
        TesmorMaterialTheme::install(dark);
        MainScreen *m = shell.main();
        QTRY_COMPARE(m->ordersBadge(), 7);
        await(m->_selectScreen(QStringLiteral("stock"), false));
        QTRY_VERIFY(allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_admin") + suffix);
        auto *login = createLoginScreen(*shell.services);
        shell.app->setHome(login);
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("login") + suffix);
        login->userField()->setText(QStringLiteral("ana"));
        login->_showForgotPasswordDialog();
        QTRY_VERIFY(neuCurrentDialog());
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("login_reset") + suffix);
        // The number is taken with the dialog open and compared after it has closed and everything
        // is answered, so a request sent by the closing itself would show.
        const int requests = int(shell.backend.server.requestCount());
        neuCurrentDialog()->finish(NeuModalOverlay::None);
        QTRY_VERIFY(!neuCurrentDialog());
        QTRY_VERIFY(allAnswered(shell.services->apiClient()));
        QCOMPARE(int(shell.backend.server.requestCount()), requests); // closing without an answer sends nothing
        QCOMPARE(login->message(), QString());
    }
    // The theme is global; the tests that follow expect the light one.
    TesmorMaterialTheme::install(false);
}

void TstShellScreens::everyRailEntryOpensItsScreen_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("api");   // the registry's API the screen was built with

    // The rail key is also the name of the row, so a failure names the entry at once and each key
    // may appear once.
    auto own = [](const char *role, const char *key, const char *screen, const char *api) {
        QTest::newRow(key) << QString::fromLatin1(role) << QString::fromLatin1(key) << QString::fromLatin1(screen)
                           << QString::fromLatin1(api);
    };
    own("user", "dashboard", "SalesStockDashboardScreen", "DashboardApi");
    own("user", "daily", "DailySalesScreen", "DailySalesApi");
    own("user", "analysis", "SalesAnalysisScreen", "SalesApi");
    own("user", "wholesale_analysis", "WholesaleAnalysisScreen", "WholesaleApi");
    own("user", "primke", "PrimkeImportScreen", "PrimkeApi");
    own("user", "stock", "StockOverviewScreen", "StockApi");
    own("manager", "admin_orders", "StockOrdersAdminScreen", "StockApi");
    own("user", "ret_new", "PovratRobeScreen", "PonudaApi");
    own("user", "ret_list", "PregledPovrataScreen", "PonudaApi");
    own("user", "ponude_main", "PonudeDashboard", "PonudaApi");
    own("user", "ponude_new", "NovaPonudaScreen", "PonudaApi");
    own("user", "ponude_list", "PregledPonudaScreen", "PonudaApi");
    own("user", "ponude_items", "ArtikliCijeneScreen", "StockApi");
    own("user", "ponude_customers", "KupciScreen", "PonudaApi");
    own("user", "ponude_suppliers", "DobavljaciScreen", "PonudaApi");
    own("user", "labels", "LabelPreviewScreen", "PonudaApi");
    // An empty name means that no service is expected for this screen; the test then leaves that
    // check out.
    own("user", "deklaracije", "CustomLabelPreviewScreen", "");
    own("user", "servisni_obrazac", "ServisFormScreen", "ServisApi");
    own("user", "pregled_servisa", "PregledServisDokumenataScreen", "ServisApi");
    own("user", "settings", "SettingsScreen", "SalesApi");
    own("user", "settings_ponude", "PonudaSettingsScreen", "CompanyProfileApi");
    own("admin", "admin_dash", "DashboardTab", "UserService");
    own("admin", "admin_users", "UsersTab", "UserService");
    own("manager", "admin_logs", "LogsTab", "UserService");
    own("admin", "admin_versions", "VersionAdminScreen", "AppInfoService");
}

// Every entry of the rail opens its screen from the screen table, built with
// the registry's APIs.
void TstShellScreens::everyRailEntryOpensItsScreen()
{
    QFETCH(QString, role);
    QFETCH(QString, key);
    QFETCH(QString, screen);
    QFETCH(QString, api);
    Shell shell(role);
    MainScreen *m = shell.main();
    // The checks stand in a lambda because they run twice, after the first opening and after
    // coming back.
    const auto check = [&](QWidget *shown) {
        QVERIFY(shown);
        QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), screen);
    };
    await(m->_selectScreen(key, false));
    check(m->shownScreen());
    // A failed check inside the lambda returns from the lambda only, so the test has to stop here
    // by itself before it goes on with a missing or wrong screen.
    if (QTest::currentTestFailed())
        return;
    if (!api.isEmpty())
        QVERIFY(shell.services->createdServices().contains(api));

    // Coming back builds the screen again.
    const QString other = key == QLatin1String("daily") ? QStringLiteral("stock") : QStringLiteral("daily");
    await(m->_selectScreen(other, false));
    await(m->_selectScreen(key, false));
    check(m->shownScreen());

    // The orders badge of an administrator or manager asks through the
    // registry's one StockApi; nothing builds a second object of any API.
    if (role != QLatin1String("user")) {
        QTRY_VERIFY(shell.backend.orderRequests.load() > 0);
        QVERIFY(shell.services->createdServices().contains(QStringLiteral("StockApi")));
    }
    const QStringList created = shell.services->createdServices();
    // A set drops repeated names, so equal sizes mean that no service was created twice.
    QCOMPARE(QSet<QString>(created.begin(), created.end()).size(), created.size());
}

// The table has one row per screen key of the rail, in the rail's order; the
// hidden document reader is no screen of its own.
void TstShellScreens::screenTableFollowsTheRail()
{
    // Lists are compared, not sets: a missing row, a surplus one and a changed order all fail, and
    // the message shows the first index that differs.
    QStringList railKeys = rail::screenKeys();
    railKeys.removeAll(QStringLiteral("ponude_parser"));
    QStringList tableKeys;
    for (const ScreenRow &row : screenTable())
        tableKeys << row.key;
    QCOMPARE(tableKeys, railKeys);
}

void TstShellScreens::rootIsForgottenWhenTheWindowGoes()
{
    Shell shell;
    QWidget *window = shell.app.get();
    QCOMPARE(TesmorApp::instance(), shell.app.get());
    QCOMPARE(neuOverlayHost(nullptr), window); // feedback without a context goes to the main window
    shell.app.reset();
    // Whoever asks afterwards gets nothing rather than the gone window (the
    // pointers are compared only: a failing QCOMPARE would print, and so
    // touch, the window that is gone).
    QVERIFY(TesmorApp::instance() == nullptr);
    QVERIFY(neuOverlayHost(nullptr) != window);
    QVERIFY(neuOverlayHost(nullptr) == QApplication::activeWindow());
}

void TstShellScreens::signOutOutsideTheWindowChangesNothing()
{
    // A main screen that is no longer the window's home (its sign-out answer
    // came late) hands nothing over.
    Shell shell(QStringLiteral("user"));
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    // Never set as the window's home. It stands on the stack after the Shell, so it is destroyed
    // while the services it uses still exist.
    MainScreen stray(*shell.services);
    await(stray._logout());
    // The login that was there before the late answer has to be the very same object, not a fresh
    // login screen.
    QCOMPARE(shell.app->home(), static_cast<QWidget *>(login));
    QVERIFY(!shell.env.prefs->contains(QStringLiteral("user_id"))); // the sign-out itself went through
}

// Escape has to work from where the focus lies after the drawer has opened. If the focus stayed on
// the page behind it, the key would go to that page and the drawer would remain open.
void TstShellScreens::escapeClosesTheDrawer()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("primke"));
    MainScreen *m = shell.main();
    QWidget *before = m->shownScreen();
    shell.app->show();
    QVERIFY(QTest::qWaitForWindowActive(shell.app.get()));
    shell.app->resize(900, 800);
    QTRY_VERIFY(m->isNarrow());
    // Twice, so that a drawer closed by Escape is shown to open again and to take the focus as it
    // did the first time.
    for (int round = 0; round < 2; ++round) {
        m->_openDrawer();
        QVERIFY(m->drawerOpen());
        // The key goes where the user's focus is: inside the drawer, not behind it.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(!before->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!m->drawerOpen());
        QCOMPARE(m->shownScreen(), before);
    }
}

// The support dialog must not open underneath or beside an open drawer: the drawer is closed at
// once, in the same call, while the dialog may take a moment to come.
void TstShellScreens::supportFromTheDrawerClosesIt()
{
    Shell shell(QStringLiteral("user"));
    MainScreen *m = shell.main();
    shell.app->resize(900, 800);
    QTRY_VERIFY(m->isNarrow());
    m->_openDrawer();
    QVERIFY(m->drawerOpen());
    NeuSoftButton *support = nullptr;
    for (NeuSoftButton *b : m->findChildren<NeuSoftButton *>())
        if (b->params().label == QStringLiteral("Podrška"))
            support = b;
    QVERIFY(support);
    // Calls the button's action directly: the test is about what it does, not about whether the
    // pointer can reach it.
    support->params().onPressed();
    QVERIFY(!m->drawerOpen());
    QTRY_VERIFY(shell.app->findChild<SupportDialog *>());
    QVERIFY(shell.app->findChild<SupportDialog *>()->isVisible());
    // Closes the dialog so that the Shell is not taken down with a question still open.
    shell.app->findChild<NeuModalOverlay *>()->finish(NeuModalOverlay::None);
}

void TstShellScreens::apkQrDialog_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("apkLink"); // "-" for no link in the record
    QTest::addColumn<QString>("shown");   // the dialog's link; empty for none
    QTest::addColumn<QString>("snack");

    // The version is older than any build, so the start-up check stays quiet.
    QTest::newRow("file-sharing link downloads")
        << 200 << " https://www.dropbox.com/scl/fi/k2j4h5g6f7d8s9a0/tesmor-1.4.2.apk?rlkey=q8w7e6r5t4y3u2i1o0p9&dl=0 "
        << "https://www.dropbox.com/scl/fi/k2j4h5g6f7d8s9a0/tesmor-1.4.2.apk?rlkey=q8w7e6r5t4y3u2i1o0p9&dl=1" << "";
    QTest::newRow("other host as published") << 200 << "https://example.org/t.apk?dl=0"
                                             << "https://example.org/t.apk?dl=0" << "";
    QTest::newRow("no link") << 200 << "-" << "" << "APK link nije postavljen.";
    QTest::newRow("blank link") << 200 << "   " << "" << "APK link nije postavljen.";
    // The text "null" is this table's own sign for a record that does not exist; the test turns it
    // into a JSON null.
    QTest::newRow("no version") << 200 << "null" << "" << "APK link nije postavljen.";
    // A failed request is not the same as a missing link: neither the dialog nor the warning about
    // the link may appear.
    QTest::newRow("server failure shows nothing") << 500 << "-" << "" << "";
}

void TstShellScreens::apkQrDialog()
{
    QFETCH(int, status);
    QFETCH(QString, apkLink);
    QFETCH(QString, shown);
    QFETCH(QString, snack);
    Shell shell(QStringLiteral("user"));
    // The answers are set before main(), because the main screen already asks for the newest
    // version when it starts.
    shell.backend.latestStatus = status;
    if (apkLink == QLatin1String("null")) {
        shell.backend.latestVersion = nullptr;
    } else {
        shell.backend.latestVersion = Json{{"id", 1}, {"version", "0.0.1"}};
        if (apkLink != QLatin1String("-"))
            shell.backend.latestVersion["apk_link"] = apkLink.toStdString();
    }
    MainScreen *m = shell.main();
    await(m->_showApkQrDialog());
    QTRY_VERIFY(viewSettled(shell.app.get()));

    auto *qr = shell.app->findChild<QrCodeView *>();
    // The dialog has to be there exactly when a link is expected, so this one comparison covers
    // the rows with a link and those without.
    QCOMPARE(qr != nullptr, !shown.isEmpty());
    if (qr) {
        QVERIFY(!qr->modules().isEmpty());
        QCOMPARE(qr->size(), QSize(220, 220));
        bool linkShown = false;
        for (QLabel *l : shell.app->findChildren<QLabel *>())
            linkShown = linkShown || l->text() == shown;
        QVERIFY2(linkShown, qPrintable(shown));
        // The first five letters of the row's name tell the pictures apart: "file-" and "other".
        // Another row with a link needs a name that begins differently.
        saveTestShot(shell.app.get(), QStringLiteral("main_apk_qr_") + QString::fromLatin1(QTest::currentDataTag()).left(5));
        shell.app->findChild<NeuModalOverlay *>()->finish(NeuModalOverlay::None);
    }
    auto *bar = shell.app->findChild<NeuSnackBar *>();
    // No snack bar counts as an empty message, so a row without an expected text fails if one
    // turns up.
    QCOMPARE(bar ? bar->message() : QString(), snack);
    // No link to show is a thing the user asked for and cannot have: a
    // warning, not a piece of information.
    if (bar)
        QVERIFY(bar->type() == NeuSnackType::warning);
}

// The clear button exists only while there is something to filter by. Pressing it brings all six
// groups back, and the shown screen is left alone throughout.
void TstShellScreens::searchClearButton()
{
    Shell shell(QStringLiteral("user"));
    MainScreen *m = shell.main();
    QWidget *before = m->shownScreen();
    QLineEdit *edit = m->searchField()->lineEdit();
    edit->setFocus();
    // Blanks filter nothing and offer nothing to clear.
    QTest::keyClicks(edit, QStringLiteral("   "));
    QVERIFY(!m->searchField()->params().suffix);
    QCOMPARE(m->rail()->headers().size(), 6);
    // The text is now three blanks and the word, and still finds the three groups that the word
    // alone finds: blanks in front do not count.
    QTest::keyClicks(edit, QStringLiteral("pregled"));
    QCOMPARE(m->rail()->headers().size(), 3);
    // Taken from the field after the typing, since the button did not exist before.
    QWidget *clear = m->searchField()->params().suffix;
    QVERIFY(clear);
    QTRY_VERIFY_WITH_TIMEOUT(clear->isVisible(), 1000);
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(edit->text(), QString());
    QCOMPARE(m->searchText(), QString());
    QCOMPARE(m->rail()->headers().size(), 6);
    QVERIFY(!m->searchField()->params().suffix);
    QCOMPARE(m->shownScreen(), before);
    // Text set from code filters as typing does.
    m->searchField()->setText(QStringLiteral("Zalihe"));
    QCOMPARE(m->rail()->headers().size(), 1);
}

// Every rail label typed whole into the rail's search shows whole there,
// beside the clear button ("Izrada deklaracija" lost its first letter).
void TstShellScreens::railSearchShowsEveryLabelWhole()
{
    Shell shell(QStringLiteral("admin"));
    MainScreen *m = shell.main();
    QTRY_VERIFY(viewSettled(shell.app.get()));
    // Taken once before the loop; the failure text reads from it what the field really contains.
    QLineEdit *edit = m->searchField()->lineEdit();
    const QList<RailEntry> rows = rail::table(true);
    QVERIFY(!rows.isEmpty());
    for (const RailEntry &row : rows) {
        // Headings are not entries, and hidden rows have no button in the rail, so neither has to
        // fit.
        if (row.isHeader || !row.visible)
            continue;
        userType(edit, row.label);
        // The clear button takes width from the text, so the measurement is worth something only
        // once it is there.
        QTRY_VERIFY2(m->searchField()->params().suffix && m->searchField()->params().suffix->isVisible(),
                     qPrintable(row.label + QStringLiteral(": no clear button, the field reads \"") + edit->text() +
                                QStringLiteral("\"")));
        // Asks the style for the area of the text, as the line edit does when it paints, then
        // takes off the text margins and four pixels more. A text wider than that is scrolled by
        // the line edit, which hides its beginning, so the comparison is made on the width and not
        // on the text.
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = edit->rect();
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        const int room = contents.width() - edit->textMargins().left() - edit->textMargins().right() - 4;
        const int needs = edit->fontMetrics().horizontalAdvance(row.label);
        QVERIFY2(needs <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, the field has %3")
                                                .arg(row.label).arg(needs).arg(room)));
    }
    edit->clear();
}

// A name too long for the panel has to give way itself: it may neither widen the panel nor push
// the logout button out of it.
void TstShellScreens::longNameKeepsLogoutInView()
{
    Shell shell(QStringLiteral("user"));
    // Replaces the name that Shell stored, before the main screen reads it.
    shell.env.prefs->setString(QStringLiteral("ime_prezime"),
                               QStringLiteral("Ana-Marija Kovačević-Horvatinčić Zrinski Frankopan"));
    MainScreen *m = shell.main();
    QTRY_VERIFY(viewSettled(shell.app.get()));
    auto *logout = m->findChild<QWidget *>(QStringLiteral("logoutButton"));
    QVERIFY(logout && logout->isVisible());
    QWidget *panel = m->findChild<QWidget *>(QStringLiteral("navPanel"));
    QVERIFY(panel);
    // Button and panel have different parents, so the button's corner is first expressed in the
    // panel's coordinates; a button partly outside fails too.
    const QRect inPanel(logout->mapTo(panel, QPoint(0, 0)), logout->size());
    QVERIFY2(panel->rect().contains(inPanel), "the logout button is pushed out of the panel");
    QCOMPARE(panel->width(), MainScreen::kPanelWidth);
}

void TstShellScreens::mainScreenshots()
{
    SHOTS_GALLERY_ONLY();
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        Shell shell(QStringLiteral("manager"));
        // A long name with a hyphen, so that the pictures show how the panel deals with one.
        shell.env.prefs->setString(QStringLiteral("ime_prezime"),
                                   QStringLiteral("Ana-Marija Kovačević-Horvatinčić"));
        TesmorMaterialTheme::install(dark);
        MainScreen *m = shell.main();
        QTRY_COMPARE(m->ordersBadge(), 7);
        QTRY_VERIFY(allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_daily") + suffix);
        m->searchField()->setText(QStringLiteral("pregled"));
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_search") + suffix);
        // The search is emptied before the window is narrowed; the drawer is then pictured with
        // the whole rail.
        m->searchField()->setText(QString());
        shell.app->resize(900, 760);
        QTRY_VERIFY(m->isNarrow());
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_narrow") + suffix);
        m->_openDrawer();
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_drawer") + suffix);
        // A theme switch while the screen is open recolours the panel.
        TesmorMaterialTheme::install(!dark);
        QTRY_VERIFY(viewSettled(shell.app.get()));
        saveTestShot(shell.app.get(), QStringLiteral("main_drawer_switched") + suffix);
    }
    TesmorMaterialTheme::install(false);
}

namespace {
// Shows the login and hands it back once the window is on screen, active and no longer moving; the
// tests that use it click and look at focus, which needs all three. A null answer means that one
// of the waits ran out, and the callers check for it.
LoginScreen *showLogin(Shell &shell)
{
    auto *login = createLoginScreen(*shell.services);
    shell.app->setHome(login);
    shell.app->show();
    if (!QTest::qWaitForWindowExposed(shell.app.get()))
        return nullptr;
    shell.app->activateWindow();
    if (!QTest::qWaitForWindowActive(shell.app.get()))
        return nullptr;
    if (!QTest::qWaitFor([&shell] { return viewSettled(shell.app.get()); }))
        return nullptr;
    return login;
}

void typeInto(QWidget *w, const QString &text)
{
    // One key press that carries the whole text and no key code, delivered straight to the widget.
    // It shows where typed text ends up without depending on the keyboard of the machine.
    // sendEvent() returns after the event was handled, so the event may live on the stack.
    QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &ev);
}
} // namespace

// A click anywhere on a field's face, at the height of its text too, puts
// the caret there, and what is typed next lands in that field.
void TstShellScreens::loginFieldsTakeClicksAcrossTheirFace()
{
    Shell shell;
    LoginScreen *login = showLogin(shell);
    QVERIFY(login);
    TesmorNeuTextField *user = login->userField();
    TesmorNeuTextField *pass = login->passwordField();
    for (TesmorNeuTextField *field : {user, pass}) {
        TesmorNeuTextField *other = field == user ? pass : user;
        const QRectF face = field->faceRect();
        // Three heights: just below the top edge, through the middle, where the text stands, and
        // just above the bottom edge. The face is larger than the editor within it, so the outer
        // two may miss the editor itself.
        for (const double y : {face.top() + 6, face.center().y(), face.bottom() - 4}) {
            // The focus is put into the other field before each click; otherwise the second and
            // third click would pass because of the first.
            other->lineEdit()->setFocus();
            QTRY_VERIFY(other->lineEdit()->hasFocus());
            userClick(field, QPointF(face.center().x(), y));
            QTRY_VERIFY2(field->lineEdit()->hasFocus(),
                         qPrintable(QStringLiteral("%1 field, %2 below the face's top")
                                        .arg(field == user ? "user" : "password")
                                        .arg(y - face.top())));
        }
    }
    userClickCentre(user, user->faceRect());
    QTRY_VERIFY(user->lineEdit()->hasFocus());
    // The text goes to whatever has the focus, not to the field by name, so the two checks below
    // show that it arrived in one field and left the other empty.
    typeInto(QApplication::focusWidget(), QStringLiteral("ana"));
    QCOMPARE(user->text(), QStringLiteral("ana"));
    QCOMPARE(pass->text(), QString());
}

// Beside the card the login shows the same soft background as the main
// screen, not a flat window colour.
void TstShellScreens::loginLiesOnTheSoftBackground()
{
    for (const bool dark : {false, true}) {
        Shell shell;
        TesmorMaterialTheme::install(dark); // after the theme controller, which installs the stored mode
        LoginScreen *login = showLogin(shell);
        QVERIFY(login);
        // Without the veil a focused field lays over the screen.
        QTRY_VERIFY(login->userField()->lineEdit()->hasFocus());
        // Moves the focus from the field to the screen itself, then waits until the veil has faded
        // to nothing; any rest of it would tint the pixels compared below.
        login->setFocus();
        QTRY_COMPARE(login->veilAlpha(), 0);
        // Both pictures are in the same format, so their pixels can be compared directly. The
        // reference is drawn by the background's own painter over the same area and with the same
        // smaller side as its measure.
        const QImage shot = login->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QImage ref(login->size(), QImage::Format_ARGB32);
        ref.fill(Qt::transparent);
        {
            QPainter p(&ref);
            TesmorSoftBackground::paint(p, ref.rect(), dark, std::min(login->width(), login->height()));
        }
        // Left of the card, at mid-height, and near the bottom left corner.
        for (const QPoint at : {QPoint(10, login->height() / 2), QPoint(30, login->height() - 30)}) {
            // The largest difference of the three channels counts, and up to 3 of 255 is accepted
            // for rounding while painting; a flat window colour has to differ by more than that to
            // be noticed.
            const QColor seen = shot.pixelColor(at), expected = ref.pixelColor(at);
            const int diff = std::max({std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()),
                                       std::abs(seen.blue() - expected.blue())});
            QVERIFY2(diff <= 3, qPrintable(QStringLiteral("%1 mode at %2,%3: %4, background %5")
                                               .arg(dark ? "dark" : "light")
                                               .arg(at.x())
                                               .arg(at.y())
                                               .arg(seen.name(), expected.name())));
        }
    }
    TesmorMaterialTheme::install(false);
}

// Sent empty, the reset dialog shows "Unesi korisničko ime" under the field:
// both keep their full height, the dialog grows instead.
void TstShellScreens::resetDialogGrowsForItsMessage()
{
    Shell shell;
    LoginScreen *login = showLogin(shell);
    QVERIFY(login);
    login->_showForgotPasswordDialog();
    QTRY_VERIFY(neuCurrentDialog());
    NeuModalOverlay *overlay = neuCurrentDialog();
    TesmorNeuTextField *field = overlay->findChild<TesmorNeuTextField *>();
    QVERIFY(field);
    NeuSoftButton *send = nullptr;
    for (NeuSoftButton *b : overlay->findChildren<NeuSoftButton *>())
        if (b->params().label == QStringLiteral("Pošalji zahtjev"))
            send = b;
    QVERIFY(send);
    // The heights are measured after the entrance animation has ended, so that a later growth
    // comes from the message and not from the opening.
    QTRY_COMPARE(overlay->entranceProgress(), 1.0);
    // The dialog may open with the name from the login already filled in; it has to be empty for
    // the message to appear.
    field->setText(QString());
    const int fieldH = field->height();
    const int cardH = overlay->card()->height();
    userClickCentre(send, QRectF(send->rect()));
    QLabel *message = nullptr;
    for (QLabel *l : overlay->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Unesi korisničko ime"))
            message = l;
    QVERIFY(message);
    QTRY_VERIFY(message->isVisible());
    // The card has to grow while the field keeps its height. If the card stayed as it was, the
    // message could only fit by squeezing what is already there.
    QTRY_VERIFY2(overlay->card()->height() > cardH, qPrintable(QStringLiteral("%1").arg(overlay->card()->height())));
    QCOMPARE(field->height(), fieldH);
    // A label lower than its own wished height would cut its text off.
    QVERIFY2(message->height() >= message->sizeHint().height(),
             qPrintable(QStringLiteral("%1 < %2").arg(message->height()).arg(message->sizeHint().height())));
    overlay->finish(NeuModalOverlay::None);
}

void TstShellScreens::menuButtonCoversNoContent_data()
{
    QTest::addColumn<int>("width");
    // Both widths are below the limit of 980, so the button is shown in each; one lies close to
    // the limit, the other well below.
    QTest::newRow("960") << 960;
    QTest::newRow("700") << 700;
}

// Below 980 pixels the floating "Meni" button sits above the screen, not
// over the start of its header.
void TstShellScreens::menuButtonCoversNoContent()
{
    QFETCH(int, width);
    Shell shell(QStringLiteral("manager"));
    MainScreen *m = shell.main();
    shell.app->resize(width, 800);
    QTRY_VERIFY(m->isNarrow());
    // The daily sales are what a start without a remembered screen opens, and its header is the
    // one checked at the end.
    QTRY_VERIFY(qobject_cast<DailySalesScreen *>(m->shownScreen()));
    QWidget *menu = nullptr;
    for (NeuSoftButton *b : m->findChildren<NeuSoftButton *>())
        if (b->params().label == QStringLiteral("Meni"))
            menu = b;
    QVERIFY(menu && menu->isVisible());
    QTRY_VERIFY(viewSettled(shell.app.get()));
    const QRect button = menu->geometry();
    // The screen's rectangle is brought into the main screen's coordinates, so that it can be set
    // against the button's.
    const QRect screen(m->shownScreen()->mapTo(m, QPoint()), m->shownScreen()->size());
    QVERIFY2(!button.intersects(screen), qPrintable(QStringLiteral("button %1,%2 %3x%4, screen from y %5")
                                                      .arg(button.x())
                                                      .arg(button.y())
                                                      .arg(button.width())
                                                      .arg(button.height())
                                                      .arg(screen.y())));
    // The header's title of the compact layout is whole and in view.
    auto *daily = qobject_cast<DailySalesScreen *>(m->shownScreen());
    DailySalesHeaderBar *header = daily->view()->header();
    const QRect headerRect(header->mapTo(m, QPoint()), header->size());
    QVERIFY(!headerRect.intersects(button));
}

// The daily sales' orders button opens the quick order screen that the shell
// builds over the registry's one StockApi, unfiltered; its back button
// returns to the daily sales.
void TstShellScreens::dailyOrdersOpenTheQuickOrderScreen()
{
    Shell shell(QStringLiteral("user"));
    MainScreen *m = shell.main();
    QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
    await(m->_selectScreen(QStringLiteral("daily"), false));
    auto *daily = qobject_cast<DailySalesScreen *>(m->shownScreen());
    QVERIFY(daily);
    // The orders button belongs to the page as it looks after its first load, so the test waits
    // for the load before it looks for the button.
    QTRY_VERIFY_WITH_TIMEOUT(!daily->viewModel()->loading(), 10000);
    DsNeuButton *orders = daily->view()->header()->ordersButton();
    QTRY_VERIFY(orders->isVisible());
    userClickCentre(orders, orders->rect());
    QTRY_VERIFY(daily->ordersPage() && daily->ordersPage()->isVisible());
    auto *lite = qobject_cast<StockLiteOrderScreen *>(daily->ordersPage());
    QVERIFY(lite);
    QVERIFY(!lite->vm().onlyCriticalA() && !lite->vm().onlyReorder() && !lite->vm().onlyUrgent());
    // A plain user has no badge that would ask for orders, yet the page needs the same service as
    // the stock screens; one entry in the list shows that it was taken from the registry.
    const QStringList created = shell.services->createdServices();
    QCOMPARE(created.count(QStringLiteral("StockApi")), 1);

    QWidget *back = lite->appBar()->backButton();
    QVERIFY(back);
    userClickCentre(back, back->rect());
    // The page has to be gone, not just hidden: a new press on the button would otherwise meet an
    // old page.
    QTRY_VERIFY(!daily->ordersPage());
    QTRY_VERIFY(daily->view()->isVisible());
}

QTEST_MAIN(TstShellScreens)
#include "tst_shell_screens.moc"

// A page with unsaved work is asked before its entry goes, however the user
// leaves it: the page on top first, then the entry's own screen; one that
// keeps its page keeps the entry shown and remembered.
void TstShellScreens::leavingAsksThePagesWithUnsavedWork_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("topAnswer");  // -1 no check, 0 keeps, 1 lets go
    QTest::addColumn<int>("rootAnswer"); // the same for the entry's own screen
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("topStays");

    // The order of the names is checked too: the page on top is asked before the screen below it.
    const QStringList both{QStringLiteral("top"), QStringLiteral("root")};
    for (const char *how : {"rail", "signout"}) {
        const QString h = QString::fromLatin1(how);
        // Once the page on top refuses, the screen below is not asked at all, so "top" is the one
        // question expected.
        QTest::addRow("%s, the page keeps", how) << h << 0 << -1 << QStringList{QStringLiteral("top")} << false << true;
        QTest::addRow("%s, the page lets go", how) << h << 1 << -1 << QStringList{QStringLiteral("top")} << true << false;
        // The page on top has agreed and is gone by the time the screen below refuses. The user
        // stays on the entry, but without that page, hence neither left nor topStays.
        QTest::addRow("%s, the screen below keeps", how) << h << 1 << 0 << both << false << false;
        QTest::addRow("%s, both let go", how) << h << 1 << 1 << both << true << false;
        QTest::addRow("%s, only the screen asks", how) << h << -1 << 1 << QStringList{QStringLiteral("root")} << true
                                                       << false;
    }
    // Closing the window signs out too: the close flow asks the same pages.
    QTest::newRow("window, the page keeps") << "window" << 0 << -1 << QStringList{QStringLiteral("top")} << false
                                            << true;
    QTest::newRow("window, both let go") << "window" << 1 << 1 << both << true << false;
}

// Puts a page over the settings screen, gives one or both of them a check that notes its name and
// answers as the row says, then leaves by the row's way. Compared are the questions asked and
// their order, what is shown and remembered afterwards, and whether the pushed page still exists.
void TstShellScreens::leavingAsksThePagesWithUnsavedWork()
{
    QFETCH(QString, how);
    QFETCH(int, topAnswer);
    QFETCH(int, rootAnswer);
    QFETCH(QStringList, asked);
    QFETCH(bool, left);
    QFETCH(bool, topStays);
    Shell shell(QStringLiteral("user"), QStringLiteral("settings"));
    MainScreen *m = shell.main();
    QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
    PageStack *stack = m->shownStack();
    QVERIFY(stack);
    QStringList questions;
    // Makes a check that notes its name each time it is asked and agrees only for the answer 1.
    // For -1 no check is set at all, so such a page goes without being asked and leaves no trace
    // in `questions`.
    const auto check = [&questions](QString name, int answer) -> PageStack::LeaveCheck {
        return [&questions, name, answer]() -> QCoro::Task<bool> {
            questions << name;
            co_return answer == 1;
        };
    };
    if (rootAnswer >= 0)
        PageStack::setLeaveCheck(stack->root(), check(QStringLiteral("root"), rootAnswer));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("editedPage"));
    if (topAnswer >= 0)
        PageStack::setLeaveCheck(page, check(QStringLiteral("top"), topAnswer));
    stack->push(page);
    // These pointers turn null when their widgets are deleted, which is how the test sees whether
    // the pushed page was closed.
    QPointer<QWidget> top(page);
    QPointer<QWidget> root(stack->root());

    // Here only the asking is tested: the function answers whether the window may close, and
    // nothing signs out or changes the entry, so the checks for the rail and the logout button do
    // not apply.
    if (how == QLatin1String("window")) {
        QCOMPARE(await(GlobalWindowHandler::askPagesToLeave(shell.app.get())), left);
        QCOMPARE(questions, asked);
        QTRY_COMPARE(bool(top), topStays);
        return;
    }
    leaveBy(m, how, QStringLiteral("settings_ponude"));
    if (left) {
        if (how == QLatin1String("rail")) {
            QTRY_COMPARE(screenName(m), QStringLiteral("PonudaSettingsScreen"));
            QCOMPARE(*shell.env.prefs->getString(QStringLiteral("last_screen")), QStringLiteral("settings_ponude"));
        } else {
            QTRY_VERIFY(qobject_cast<LoginScreen *>(shell.app->home()));
        }
    } else {
        QTRY_COMPARE(questions.size(), asked.size());
        QCOMPARE(questions, asked);
        // An answer to a sign-out sent by mistake could still replace the home; with everything
        // answered, what is shown now is final.
        QTRY_VERIFY(allAnswered(shell.services->apiClient()));
        QCOMPARE(shell.app->home(), static_cast<QWidget *>(m));
        QCOMPARE(m->shownScreen(), root.data());
        QCOMPARE(m->selectedKey(), QStringLiteral("settings"));
        QCOMPARE(*shell.env.prefs->getString(QStringLiteral("last_screen")), QStringLiteral("settings"));
        QVERIFY(shell.env.prefs->contains(QStringLiteral("user_id")));
        QTRY_COMPARE(bool(top), topStays);
        // If the page refused it is still on top; if the screen below refused, that screen is.
        QCOMPARE(stack->top(), topStays ? top.data() : root.data());
        // Asked again on the next try: the question is not a one-off.
        questions.clear();
        leaveBy(m, how, QStringLiteral("settings_ponude"));
        QTRY_VERIFY(!questions.isEmpty());
        return;
    }
    // For the ways that left, the questions are compared after the new screen is there, so a
    // question asked late on the way is included.
    QCOMPARE(questions, asked);
}

// The schedule editor showing "Nespremljeno", left through the rail: its own
// question comes first, and its answer decides.
void TstShellScreens::leavingTheScheduleEditorThroughTheRail_data()
{
    QTest::addColumn<int>("answer"); // 0 Odustani, 1 Odbaci
    QTest::addColumn<bool>("left");
    QTest::newRow("Odustani") << 0 << false;
    QTest::newRow("Odbaci") << 1 << true;
}

// Pushes the schedule editor over the settings screen, changes one day and leaves through the
// rail. "Odustani" has to bring the user back to the same editor with the change still unsaved;
// "Odbaci" goes on to the chosen entry.
void TstShellScreens::leavingTheScheduleEditorThroughTheRail()
{
    QFETCH(int, answer);
    QFETCH(bool, left);
    Shell shell(QStringLiteral("user"), QStringLiteral("settings"));
    // Registered before main() and before the editor is made, since the editor loads its schedule
    // on its own.
    shell.backend.server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true},
                                   {"data",
                                    {{"schedule",
                                      {{"id", 1}, {"name", "Dnevna"}, {"is_active", 1}, {"days_mask", 31},
                                       {"grace_minutes", 3}, {"send_for", "today"}, {"times_json", "[\"19:00\"]"},
                                       {"recipients_json", "[\"a@b.hr\"]"}}}}}});
    });
    MainScreen *m = shell.main();
    QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
    auto *editor = new DailySalesScheduleScreen(shell.services->salesApi());
    m->shownStack()->push(editor);
    // The schedule has to be loaded first: there is nothing to change before that, and the loaded
    // state is what a change is measured against.
    QTRY_VERIFY(editor->vm().edited().has_value());
    editor->vm().toggleDay(6);
    QVERIFY(editor->vm().dirty());

    leaveBy(m, QStringLiteral("rail"), QStringLiteral("settings_ponude"));
    answerLeaveQuestion(answer == 1 ? QStringLiteral("leaveDiscard") : QStringLiteral("leaveStay"));
    // A failed check inside the helper ends the helper, not the test, so without this the test
    // would go on as if the question had been answered.
    if (QTest::currentTestFailed())
        return;
    if (left) {
        QTRY_COMPARE(screenName(m), QStringLiteral("PonudaSettingsScreen"));
    } else {
        QTRY_VERIFY(allAnswered(shell.services->apiClient()));
        QCOMPARE(m->shownStack()->top(), static_cast<QWidget *>(editor));
        QVERIFY(editor->vm().dirty());
        QCOMPARE(m->selectedKey(), QStringLiteral("settings"));
    }
}

// Every screen of the rail that holds typed work asks, with work in it,
// before another rail entry or signing out takes it away: "Odustani" keeps
// the entry shown with the work as it was (and asks again next time),
// "Odbaci" goes; untouched, it goes without a question.
void TstShellScreens::leavingAScreenWithWorkAsks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer"); // "", leaveStay, leaveDiscard
    QTest::addColumn<QString>("says");   // what the question says of the work
    const struct
    {
        // Each text is a part of the question that names this screen's kind of work, so a general
        // question without that part fails.
        const char *key, *role, *says;
    } screens[] = {{"ret_new", "user", "Stavke povrata (1)"},
                   {"servisni_obrazac", "user", "Servisni obrazac nije spremljen"},
                   {"ponude_new", "user", "Ponuda nije spremljena"},
                   {"daily", "user", "dnevne prodaje nisu spremljeni"},
                   {"settings_ponude", "admin", "Profil tvrtke"}};
    // Five screens, two ways out and three cases for each, the two answers and the untouched
    // screen: 30 rows.
    for (const auto &sc : screens)
        for (const char *how : {"rail", "signout"}) {
            for (const char *answer : {"leaveStay", "leaveDiscard"})
                QTest::addRow("%s, %s, %s", sc.key, how, answer)
                    << QString::fromLatin1(sc.key) << QString::fromLatin1(sc.role) << QString::fromLatin1(how)
                    << QString::fromLatin1(answer) << QString::fromUtf8(sc.says);
            QTest::addRow("%s, %s, untouched", sc.key, how) << QString::fromLatin1(sc.key) << QString::fromLatin1(sc.role)
                                                            << QString::fromLatin1(how) << QString() << QString();
        }
}

// Opens the screen by remembering its key, puts work into it with makeWork() unless the row is an
// untouched one, leaves, and answers the question. What follows depends on the answer: gone with
// the screen deleted, or everything as before, down to the text in the field.
void TstShellScreens::leavingAScreenWithWorkAsks()
{
    QFETCH(QString, key);
    QFETCH(QString, role);
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(QString, says);
    Shell shell(role, key);
    MainScreen *m = shell.main();
    QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
    QTRY_COMPARE(m->selectedKey(), key);
    QTRY_VERIFY(m->shownScreen() && viewSettled(shell.app.get()));
    // A guarded pointer, because discarding has to delete the screen and the test waits for just
    // that; the field is held the same way, since a rebuild might take it.
    QPointer<QWidget> screen(m->shownScreen());
    QString typed;
    QPointer<QLineEdit> field;
    if (!answer.isEmpty()) {
        // Typed once the screen's first loads are in and laid out: a field an
        // answer fills or rebuilds meanwhile would not keep the typing.
        QTRY_VERIFY(allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()));
        field = makeWork(m, key, &typed);
        QVERIFY2(field, "no work could be typed");
    }
    // Chosen after the work was typed, from the entries visible at this moment, and used for both
    // attempts to leave.
    const QString other = anotherRailKey(m, key);
    QVERIFY(!other.isEmpty());
    leaveBy(m, how, other);
    // Nothing was typed, so the way has to be free. The absence of a question is checked after the
    // new screen or the login is there, when a question would have had to appear already.
    if (answer.isEmpty()) {
        if (how == QLatin1String("rail"))
            QTRY_COMPARE(m->selectedKey(), other);
        else
            QTRY_VERIFY(qobject_cast<LoginScreen *>(shell.app->home()));
        QVERIFY(!shownLeaveQuestion());
        return;
    }
    QString message;
    answerLeaveQuestion(answer, &message);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(message.contains(says), qPrintable(message));
    if (answer == QLatin1String("leaveDiscard")) {
        if (how == QLatin1String("rail"))
            QTRY_COMPARE(m->selectedKey(), other);
        else
            QTRY_VERIFY(qobject_cast<LoginScreen *>(shell.app->home()));
        QTRY_VERIFY(!screen);
        return;
    }
    // Gives a late answer the chance to move the user away before the test states that nothing has
    // moved.
    QTRY_VERIFY(allAnswered(shell.services->apiClient()));
    QCOMPARE(shell.app->home(), static_cast<QWidget *>(m));
    QCOMPARE(m->selectedKey(), key);
    // The same object, not a new screen of the same kind, which would have come up empty.
    QCOMPARE(m->shownScreen(), screen.data());
    QVERIFY(field);
    QCOMPARE(field->text(), typed);
    QVERIFY(shell.env.prefs->contains(QStringLiteral("user_id")));
    // Asked again on the next try.
    leaveBy(m, how, other);
    answerLeaveQuestion(QStringLiteral("leaveStay"));
}

// "Spremi" in the question (where the page offers it) stores the work and
// then goes; a save the server refuses keeps the page with its work.
// Every screen of the table that runs imports hands its outcome, once the
// user has left it, to the application's notices; the main screen shows them
// over whatever screen is there. A screen with an import flow the shell
// cannot reach fails.
void TstShellScreens::importsLeftBehindAreToldOverTheNextScreen()
{
    Shell shell(QStringLiteral("admin"));
    MainScreen *m = shell.main();
    QStringList importing;
    for (const ScreenRow &row : screenTable()) {
        std::unique_ptr<QWidget> screen(makeScreen(row.key, *shell.services, {}));
        auto *importer = dynamic_cast<imports::ImportScreen *>(screen.get());
        QVERIFY2(importer || screen->findChildren<imports::ImportFlow *>().isEmpty(), qPrintable(row.key));
        if (!importer)
            continue;
        // The flow has to be set up to report its outcome when its screen is not shown; without it
        // an import left running would end unnoticed.
        QVERIFY2(importer->importFlow().reportsAway(), qPrintable(row.key));
        importing << row.key;
    }
    // The three keys in the table's order. A further import screen has to be added here and gets
    // the checks above by itself.
    QCOMPARE(importing, (QStringList{"analysis", "wholesale_analysis", "primke"}));

    const QString told = QStringLiteral("Uvoz „VP_2025.xlsx“: Uspješno učitano: 200.000 zapisa");
    shell.services->notices().say(told, false, 3000);
    NeuSnackBar *snack = nullptr;
    // The snack bar is looked up at each try and kept in `snack`, so the checks below use the one
    // that was really found visible.
    QTRY_VERIFY((snack = m->window()->findChild<NeuSnackBar *>()) && snack->isVisible());
    QCOMPARE(snack->message(), told);
    QVERIFY(snack->type() == NeuSnackType::success);
    // The second argument marks an error: false above gives a success, true here an error. The
    // wait looks at the type, since the first notice may still be on screen.
    shell.services->notices().say(QStringLiteral("Uvoz „a.csv“: Greška: Disk je pun"), true, 3000);
    QTRY_VERIFY((snack = m->window()->findChild<NeuSnackBar *>()) && snack->type() == NeuSnackType::error);
}

// Every import screen of the table offers the deletion of an import only to
// the roles the server admits to it (administrators and managers): a plain
// user is not shown a button that is refused when pressed.
void TstShellScreens::importDeletionIsOfferedToRolesThatMayDelete()
{
    for (const QString &role : {QStringLiteral("user"), QStringLiteral("manager"), QStringLiteral("admin")}) {
        Shell shell(role);
        QStringList importing;
        for (const ScreenRow &row : screenTable()) {
            std::unique_ptr<QWidget> screen(makeScreen(row.key, *shell.services, {}));
            auto *importer = dynamic_cast<imports::ImportScreen *>(screen.get());
            if (!importer)
                continue;
            importing << row.key;
            // One comparison for both directions: the plain user must not be offered the deletion,
            // the other two must be.
            QVERIFY2(importer->importFlow().mayDeleteImports() == (role != u"user"),
                     qPrintable(role + u' ' + row.key));
        }
        // Without an import screen in the table the loop would check nothing and pass.
        QVERIFY(!importing.isEmpty());
    }
}

// On every import screen of the table a user presses "Nedovršeni uvozi":
// the imports the server lists as unfinished, every page of them, are named
// in a question (file, who, lines waiting), and confirming takes each back
// through the screen's own route; the user is told how many went.
void TstShellScreens::unfinishedImportsAreTakenBackFromEveryImportScreen()
{
    QStringList importing;
    for (const ScreenRow &row : screenTable()) {
        {
            // The probe only finds out whether this row is an import screen. Its block ends before
            // the second Shell is made, because the registry of services is global and the probe's
            // destructor clears it.
            Shell probe(QStringLiteral("user"));
            std::unique_ptr<QWidget> screen(makeScreen(row.key, *probe.services, {}));
            if (!dynamic_cast<imports::ImportScreen *>(screen.get()))
                continue;
        }
        importing << row.key;
        Shell shell(QStringLiteral("user"), row.key);
        // Two pages of one import each: the second is named and taken back too.
        const std::vector<Json> pages{Json{{"id", 41},
                                           {"doc_name", "veliki_promet.csv"},
                                           {"uploaded_at_utc", "2026-12-17 02:00:00"},
                                           {"staged_lines", 60000},
                                           {"username", "korisnik"}},
                                      Json{{"id", 42},
                                           {"doc_name", "drugi_promet.csv"},
                                           {"uploaded_at_utc", "2026-12-17 03:00:00"},
                                           {"staged_lines", 5},
                                           {"username", "manager"}}};
        // All three routes get the same answer; which of them is asked is up to the screen under
        // test.
        for (const char *route : {"/public/sales_import_unfinished.php", "/public/wholesale_import_unfinished.php",
                                  "/public/primke_uploads_unfinished.php"})
            shell.backend.server.get(route, [pages](const httplib::Request &req, httplib::Response &res) {
                // Pages count from 1. A missing or unreadable parameter gives 0 and is raised to
                // 1; a page past the second gets an empty list. With a page size of 1 and a total
                // of 2, a client that stops after the first page misses the second import.
                const size_t page = size_t(std::max(1, std::atoi(req.get_param_value("page").c_str())));
                const Json items = page <= pages.size() ? Json::array({pages[page - 1]}) : Json::array();
                TestServer::json(res, Json{{"ok", true},
                                           {"data",
                                            {{"items", items}, {"page", page}, {"pageSize", 1}, {"total", pages.size()}}}});
            });
        // The handlers run on the server's threads, so they add to the list under a lock.
        std::mutex guard;
        QStringList discarded;
        for (const char *route : {"/public/sales_import_discard.php", "/public/wholesale_import_discard.php",
                                  "/public/primke_upload_discard.php"})
            shell.backend.server.del(route, [&guard, &discarded, route](const httplib::Request &req,
                                                                        httplib::Response &res) {
                std::lock_guard lock(guard);
                // Notes the route together with the request's body, which carries the id of the
                // import taken back.
                discarded << QString::fromLatin1(route) + u' ' + QString::fromStdString(req.body);
                TestServer::json(res, Json{{"ok", true}, {"data", {{"deleted", 41}}}});
            });
        MainScreen *m = shell.main();
        QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
        QTRY_VERIFY(m->shownScreen() && viewSettled(shell.app.get()));
        QTRY_VERIFY(allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()));
        NeuIconAction *button = nullptr;
        for (auto *a : m->shownScreen()->findChildren<NeuIconAction *>())
            if (a->toolTip() == QString::fromUtf8("Nedovršeni uvozi") && a->isVisible())
                button = a;
        QVERIFY2(button, qPrintable(row.key));
        QTest::mouseClick(button, Qt::LeftButton);
        NeuModalOverlay *question = nullptr;
        // The inner brackets mark the assignment as intended: the dialog found by the wait is the
        // one examined below.
        QTRY_VERIFY((question = neuCurrentDialog()));
        QString said;
        // The question's text may be spread over two kinds of labels, so both are gathered into
        // one string before it is searched.
        for (auto *l : question->findChildren<QLabel *>())
            said += l->text() + u'\n';
        for (auto *t : question->findChildren<DsText *>())
            said += t->text() + u'\n';
        QVERIFY2(said.contains(QString::fromUtf8("„veliki_promet.csv“, korisnik")), qPrintable(said));
        // 60000 lines are told with a dot between the thousands, as numbers are written on these
        // screens.
        QVERIFY2(said.contains(QString::fromUtf8("redaka na čekanju: 60.000")), qPrintable(said));
        QVERIFY2(said.contains(QString::fromUtf8("„drugi_promet.csv“, manager")), qPrintable(said));
        QTRY_VERIFY(viewSettled(shell.app.get()));
        NeuPrimaryButton *confirm = nullptr;
        for (auto *b : question->findChildren<NeuPrimaryButton *>())
            if (b->params().label == QString::fromUtf8("Obriši nedovršene"))
                confirm = b;
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        NeuSnackBar *snack = nullptr;
        QTRY_VERIFY((snack = m->window()->findChild<NeuSnackBar *>()) &&
                    snack->message().startsWith(QString::fromUtf8("Obrisano nedovršenih uvoza: ")));
        // The figure is the number of imports taken back, 2, and not the 41 that the server
        // reports as deleted with each answer.
        QCOMPARE(snack->message(), QString::fromUtf8("Obrisano nedovršenih uvoza: 2."));
        QCOMPARE(discarded.size(), 2);
        // The imports go in the order in which they were listed, the one from the first page
        // before the one from the second.
        QVERIFY2(discarded[0].contains(u"41") && discarded[1].contains(u"42"), qPrintable(discarded.join(u'|')));
    }
    QCOMPARE(importing, (QStringList{"analysis", "wholesale_analysis", "primke"}));
}

// Every import screen's chooser offers the files its reader reads, a
// spreadsheet's "Unicode text" export (.txt) among them, and a chosen one
// is read and sent.
void TstShellScreens::everyImportChooserOffersTextExports()
{
    const QStringList keys = importScreenKeys();
    QCOMPARE(keys, (QStringList{"analysis", "wholesale_analysis", "primke"}));
    for (const QString &key : keys) {
        Shell shell(QStringLiteral("user"), key);
        std::atomic<int> asked{0};
        // The refusal ends the import after its first request, so one request is both the proof
        // that the file was read and the end of the story.
        shell.backend.server.post(firstImportRoute(key), [&asked](const httplib::Request &, httplib::Response &res) {
            ++asked;
            TestServer::json(res, Json{{"ok", false}, {"error", "Odbijeno u testu."}}, 409);
        });
        QTemporaryDir files;
        // The same rows as the plain export, but in UTF-16 with tabs, under the ending .txt: a
        // reader that knew only semicolons and single bytes would find no columns in it.
        const QString txt = writtenFile(files, QStringLiteral("izvoz.txt"), unicodeTextOf(exportFor(key)));
        QVERIFY(!txt.isEmpty());
        MainScreen *m = shell.main();
        TesmorPrimaryButton *pick = pickButtonOnceSettled(shell, m);
        QVERIFY2(pick, qPrintable(key));
        QStringList filters;
        // Set up before the click, because the chooser opens as a result of it. The callback notes
        // the filters offered, then the file is chosen.
        answerNextChooser([&filters](QFileDialog *d) { filters = d->nameFilters(); }, txt);
        userClickCentre(pick, QRectF(pick->rect()));
        QTRY_VERIFY2(!filters.isEmpty(), qPrintable(key));
        QVERIFY2(filters.join(u' ').contains(QStringLiteral("*.txt")), qPrintable(key + QStringLiteral(": ") + filters.join(u' ')));
        for (const char *ending : {"*.csv", "*.xlsx", "*.xls"})
            QVERIFY2(filters.join(u' ').contains(QLatin1String(ending)), qPrintable(key));
        // The export was read: its rows went to the server.
        QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 1, 20000);
    }
}

// A file the server refuses to store is shown on every import screen that
// started it, like a success: in a snack bar over the screen, in the
// server's words, whatever the page shows where the user looks.
void TstShellScreens::everyImportScreenShowsTheServersRefusal()
{
    const QString refusal =
        QString::fromUtf8("Ova datoteka je već uvezena 12.12.2026. i nije ponovno spremljena.");
    for (const QString &key : importScreenKeys()) {
        Shell shell(QStringLiteral("user"), key);
        // Refused with 403 and a sentence of its own, so the test can tell whether the user reads
        // the server's words or a general message.
        shell.backend.server.post(firstImportRoute(key), [&refusal](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", refusal.toStdString()}}, 403);
        });
        QTemporaryDir files;
        const QString csv = writtenFile(files, QStringLiteral("kopija.csv"), exportFor(key));
        QVERIFY(!csv.isEmpty());
        MainScreen *m = shell.main();
        TesmorPrimaryButton *pick = pickButtonOnceSettled(shell, m);
        QVERIFY2(pick, qPrintable(key));
        answerNextChooser([](QFileDialog *) {}, csv);
        userClickCentre(pick, QRectF(pick->rect()));
        NeuSnackBar *snack = nullptr;
        // Waits for the very text, not for any snack bar, since another notice may be on screen
        // first.
        QTRY_VERIFY2_WITH_TIMEOUT((snack = m->window()->findChild<NeuSnackBar *>()) && snack->isVisible() &&
                                      snack->message() == refusal,
                                  qPrintable(key), 20000);
        QVERIFY(snack->type() == NeuSnackType::error);
        // In the screen's error too, in the theme's error colour (it read
        // lavender in the dark theme, as body text).
        DsText *said = nullptr;
        // Searches again at each try and remembers the text it found; the page may rebuild its
        // error card between two tries, so an earlier find would not do.
        QTRY_VERIFY2_WITH_TIMEOUT(([&] {
                                      for (DsText *t : m->shownScreen()->findChildren<DsText *>())
                                          if (t->isVisible() && t->text().contains(refusal))
                                              return (said = t) != nullptr;
                                      return false;
                                  }()),
                                  qPrintable(key), 20000);
        // The colour is taken from the scheme that applies to the text itself, light or dark, so
        // the check holds in both modes.
        QCOMPARE(said->color(), TesmorMaterialTheme::scheme(TesmorTokens::isDark(said)).error);
    }
}

// Runs the question's save answer twice, first with a server that refuses and then with one that
// stores. One request to save has to go out in each case; the entry changes only when the save was
// accepted.
void TstShellScreens::spremiFromTheQuestionStoresThenLeaves()
{
    for (const bool refused : {true, false}) {
        Shell shell(QStringLiteral("user"), QStringLiteral("daily"));
        std::atomic<int> upserts{0};
        shell.backend.server.post("/public/daily_sales_upsert.php",
                                  [&upserts, refused](const httplib::Request &, httplib::Response &res) {
                                      ++upserts;
                                      // The refusal is an `ok: false` in the body, without an
                                      // error status, so leaving has to depend on what the answer
                                      // says and not on its having arrived.
                                      if (refused)
                                          TestServer::json(res, Json{{"ok", false}, {"error", "Zaključano"}});
                                      else
                                          TestServer::json(res, Json{{"ok", true}});
                                  });
        MainScreen *m = shell.main();
        QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
        QTRY_VERIFY(m->shownScreen() && viewSettled(shell.app.get()));
        QTRY_VERIFY(allAnswered(shell.services->apiClient()) && viewSettled(shell.app.get()));
        QString typed;
        QVERIFY(makeWork(m, QStringLiteral("daily"), &typed));
        const QString other = anotherRailKey(m, QStringLiteral("daily"));
        leaveBy(m, QStringLiteral("rail"), other);
        answerLeaveQuestion(QStringLiteral("leaveSave"));
        QTRY_COMPARE(upserts.load(), 1);
        if (refused) {
            // The refusal has to be in before the test states that the daily sales are still
            // shown; until then they would be shown in either case.
            QTRY_VERIFY(allAnswered(shell.services->apiClient()));
            QCOMPARE(m->selectedKey(), QStringLiteral("daily"));
        } else {
            QTRY_COMPARE(m->selectedKey(), other);
        }
    }
}

// Closing the window signs out: a dialog open over the main screen with
// typed work is asked first, as the pages are.
void TstShellScreens::closingTheWindowAsksAnOpenDialog()
{
    Shell shell(QStringLiteral("user"), QStringLiteral("ponude_customers"));
    MainScreen *m = shell.main();
    QVERIFY(QTest::qWaitForWindowExposed(shell.app.get()));
    QTRY_VERIFY(m->shownScreen() && viewSettled(shell.app.get()));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    auto *name = new NeuField(NeuFieldParams{.label = QStringLiteral("Naziv")});
    col->addWidget(name);
    // The save action does nothing and finishes at once; this test is about the typed work, not
    // about storing it.
    std::shared_ptr<CatalogueFormDialog> dialog = openCatalogueFormDialog(
        m->shownScreen(), QStringLiteral("Dodaj kupca"), QStringLiteral("person_add"), body, 520,
        []() -> QCoro::Task<void> { co_return; });
    QTRY_VERIFY(viewSettled(shell.app.get()));
    // Untouched, it lets the window go without a question.
    QVERIFY(await(GlobalWindowHandler::askPagesToLeave(shell.app.get())));
    QVERIFY(!shownLeaveQuestion());
    userType(name->editor(), QStringLiteral("Građevinar Kovač"));
    for (const QString &answer : {QStringLiteral("leaveStay"), QStringLiteral("leaveDiscard")}) {
        // The asking is started but not awaited yet: it stops at the question, which has to be
        // answered before there is a result. The task cannot be copied, so it is moved into
        // await().
        QCoro::Task<bool> asking = GlobalWindowHandler::askPagesToLeave(shell.app.get());
        answerLeaveQuestion(answer);
        QCOMPARE(await(std::move(asking)), answer == QLatin1String("leaveDiscard"));
        // The dialog stays open with its text after either answer: askPagesToLeave() only finds
        // out whether the window may close, and closing is the caller's part. The second round can
        // therefore ask about the same work.
        QVERIFY(dialog->isOpen());
        QCOMPARE(name->text(), QStringLiteral("Građevinar Kovač"));
    }
}

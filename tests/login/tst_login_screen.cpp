/*
 * Drives the login screen as a user would, over a test server that accepts only one name and
 * password, and checks layout, focus, messages and the number of requests sent. Every test builds
 * its own LoginFixture, which sets up server, preferences, services and window in that order and
 * shows the screen as the app's home. A test steers the server's next answer through the fixture's
 * atomics, and can hold that answer at a latch to look at the busy state. Focus, layout and
 * answers arrive through the event loop, so tests poll with the QTRY_ macros or await the login
 * before comparing.
 */
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "core/company/company_profile_store.h"
#include "core/preferences.h"
#include "support_dialog.h"
#include "login/login_button.h"
#include "login/login_screen.h"
#include "shell_settings.h"
#include "support/manual_one_shot_timer.h"
#include "support/widgets/user_input.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A window with the login screen over a stand-in server whose login answer
// can be held back.
struct LoginFixture
{
    // Comes before `loginGate`, which is built from it: members are initialised in the order they
    // are declared.
    TestServer server;
    std::atomic<bool> holdLogin{false}; // the login answers once `loginGate` opens
    Latch loginGate = server.latch();
    // Counted on arrival, before the gate and before the answer is chosen, so held and refused
    // logins are included.
    std::atomic<int> loginRequests{0};
    // A wrong password's wait before the name's next try, as the server
    // names it (0: none named); `tooSoon` answers the next try as one made
    // before that wait was over.
    std::atomic<int> waitMs{0};
    std::atomic<bool> tooSoon{false};
    // Declared ahead of the theme and the services, which are built on its preferences; members
    // are destroyed in reverse, so the preferences outlast both.
    TestEnv env;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<TesmorApp> app;
    LoginScreen *login = nullptr;

    explicit LoginFixture(QSize window = QSize(1280, 900), bool dark = false)
    {
        // The routes are in place before the services learn the server's address, so even the
        // first request finds its handler.
        server.get("/public/company/profile_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"profile", {{"name", "Tesmor d.o.o."}}}}}});
        });
        // Runs on the server's own thread while the test goes on, which is why the state it shares
        // with the test is atomic or a latch.
        server.post("/public/auth/login.php", [this](const httplib::Request &req, httplib::Response &res) {
            ++loginRequests;
            // Read once per request: one that already waits is let go by the latch, not by setting
            // the flag back.
            if (holdLogin)
                loginGate.wait();
            const Json b = TestServer::bodyJson(req);
            // Looked at after the gate, so a test can still change it while a login is held. It
            // comes ahead of the password check: while it is set, even the right password gets
            // 429.
            if (tooSoon) {
                TestServer::json(res,
                                 Json{{"ok", false},
                                      {"data", {{"retry_after_ms", waitMs.load()}}},
                                      {"error", "Nakon pogrešne lozinke sljedeća je prijava za ovo korisničko ime "
                                                "moguća za 3 s."}},
                                 429);
                return;
            }
            // A missing key reads as an empty string, so an incomplete body is refused as a wrong
            // password.
            if (b.value("username", "") != "ana" || b.value("password", "") != "tajna") {
                // The wait travels as a number in `retry_after_ms`; with 0 the answer has no
                // `data` at all. The error texts differ on purpose from what the tests expect on
                // screen, which shows that the screen words its own messages.
                if (waitMs > 0)
                    TestServer::json(res,
                                     Json{{"ok", false},
                                          {"data", {{"retry_after_ms", waitMs.load()}}},
                                          {"error", "Pogrešno korisničko ime ili lozinka. Sljedeći pokušaj moguć je "
                                                    "za 2 s."}},
                                     401);
                else
                    TestServer::json(res, Json{{"ok", false}, {"error", "Pogrešno"}}, 401);
                return;
            }
            TestServer::json(res, Json{{"ok", true}, {"data", {{"user", {{"id", 4}, {"username", "ana"}}}}}});
        });
        theme = std::make_unique<ThemeController>(*env.prefs);
        services = std::make_unique<AppServices>(*env.prefs, theme.get(), server.baseUrl(),
                                                 QStringLiteral("test-token"));
        // The current services are one static setting for the whole process, so two fixtures must
        // not be alive at once. It is set before the app and the screen are built.
        AppServices::setCurrent(services.get());
        // Keeps the company profile's cache inside this fixture's own folder, so one test does not
        // read what another stored.
        services->companyProfileStore().setCacheFolder(env.dir.filePath(QStringLiteral("cache")));
        app = std::make_unique<TesmorApp>(theme.get());
        // Also static: each fixture installs its own choice, so a dark one does not colour the
        // next.
        TesmorMaterialTheme::install(dark);
        // Sized before it is shown, so the first layout already has the width under test.
        app->resize(window);
        login = createLoginScreen(*services);
        app->setHome(login);
        app->show();
    }
    ~LoginFixture()
    {
        // The window goes first, while the services it was built on still exist. The current
        // pointer is cleared before they are deleted, so it never points at a dead object. The
        // server stops before any member is destroyed, because its login handler uses this
        // fixture's fields.
        app.reset();
        AppServices::setCurrent(nullptr);
        services.reset();
        server.stop();
    }
};

// The face of a widget in the card's coordinates.
QRectF faceInCard(QWidget *card, QWidget *w, const QRectF &face)
{
    // A face is given in its own widget's coordinates, so faces of different widgets compare only
    // after this shift: a face starting at 6 in a widget placed at 16 starts at 22 in the card.
    // `card` must be an ancestor of `w`, as mapTo requires.
    return face.translated(w->mapTo(card, QPoint(0, 0)));
}

// One pixel of play for fractional face edges: 22.0 and 22.8 are near, 22.0 and 23.5 are not.
bool near(double a, double b) { return std::abs(a - b) <= 1.0; }

} // namespace

// Qt Test calls the private slots by itself: initTestCase once at the start, then the tests in the
// order declared here. A slot ending in `_data` supplies the rows for the test of the same name,
// which then runs once per row.
class TstLoginScreen : public QObject
{
    Q_OBJECT
private slots:
    // Fonts are loaded once, ahead of any layout, since text measures depend on them.
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }
    void fieldsLineUpWithButton_data();
    void fieldsLineUpWithButton();
    void opensWithUserNameFocused();
    void footer_data();
    void footer();
    void keyboardOnTheScreen();
    void enterInTheFields();
    void tipAndVeilFollowTheForm();
    void pressOutsideFieldsDropsFocus();
    void busyWhileTheServerThinks();
    void blankPasswordIsSentEmpty();
    void aRefusalSelectsThePasswordAndCountsTheWait();
    void unreachableServerEndsTheLogin();
    void supportLinkOpensSupportDialog();
    void resetDialogAsksForUserName();
    void screenshots();
};

void TstLoginScreen::fieldsLineUpWithButton_data()
{
    // The face does not simply scale with the window: 1280 gives 520 and 600 gives 460, while at
    // 400 only 32 are left beside a face of 368.
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("face"); // the card's face width
    QTest::newRow("wide") << 1280 << 520;
    QTest::newRow("compact") << 600 << 460;
    QTest::newRow("narrow") << 400 << 368;
}

void TstLoginScreen::fieldsLineUpWithButton()
{
    QFETCH(int, window);
    QFETCH(int, face);
    LoginFixture f(QSize(window, 820));
    // Exposed is enough here: the test needs a laid-out window but no keyboard focus.
    QVERIFY(QTest::qWaitForWindowExposed(f.app.get()));
    auto *card = static_cast<NeuSurface *>(f.login->card());
    // Polled until the layout has settled; the faces read below rely on that. The cast drops
    // fractions, so 520.6 passes as 520.
    QTRY_COMPARE(int(card->faceRect().width()), face);

    LoginButton *button = f.login->loginButton();
    const QRectF buttonFace = faceInCard(card, button, button->faceRect());
    const QRectF userFace =
        faceInCard(card, f.login->userField()->surface(), f.login->userField()->surface()->faceRect());
    const QRectF passFace =
        faceInCard(card, f.login->passwordField()->surface(), f.login->passwordField()->surface()->faceRect());
    // One column: the faces of both fields and of the button share both edges,
    // 22 inside the card's face.
    QVERIFY(near(buttonFace.left(), card->faceRect().left() + 22));
    // With 22 off at each side, a card face of 520 leaves 476 for the button, and one of 368
    // leaves 324.
    QVERIFY(near(buttonFace.right(), card->faceRect().right() - 22));
    for (const QRectF &r : {userFace, passFace}) {
        // Built before the checks, so a failure prints the edges of both faces.
        const QString where = QStringLiteral("field %1..%2, button %3..%4")
                                  .arg(r.left())
                                  .arg(r.right())
                                  .arg(buttonFace.left())
                                  .arg(buttonFace.right());
        QVERIFY2(near(r.left(), buttonFace.left()), qPrintable(where));
        QVERIFY2(near(r.right(), buttonFace.right()), qPrintable(where));
    }
    // The password field lies below the user field, and the button below both.
    QVERIFY(passFace.top() > userFace.bottom());
    // QRectF's bottom is top plus height, so the strict comparison demands a gap: faces that
    // merely touch fail.
    QVERIFY(buttonFace.top() > passFace.bottom());
}

void TstLoginScreen::opensWithUserNameFocused()
{
    LoginFixture f;
    // Active, not just exposed: without an active window QApplication has no focus widget and the
    // checks below could not pass.
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    // The user name has the focus: typing goes there at once.
    QTRY_COMPARE(QApplication::focusWidget(), f.login->userField()->lineEdit());
    QTRY_COMPARE(f.login->veilAlpha(), 26); // 255 × 0.10 while a field has the focus
    QVERIFY(f.login->tipShown());
    QVERIFY(!f.login->capsHintShown());
    QCOMPARE(f.login->loginButton()->label(), QStringLiteral("Prijavi se"));
    QVERIFY(!f.login->loginButton()->showsProgress());
    // No field is named here, so the text arriving in the user-name field proves where the focus
    // is.
    userTypeFocused(f.login, QStringLiteral("ana"));
    QCOMPARE(f.login->userField()->text(), QStringLiteral("ana"));
}

void TstLoginScreen::footer_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("footer");
    const QString owner = ShellSettings::ownerLine();
    // Without a version the "v" goes too, but both spaces before the bullet stay.
    QTest::newRow("version unknown") << "" << QStringLiteral("Tesmor  • ") + owner;
    QTest::newRow("version") << "1.4.2" << QStringLiteral("Tesmor v1.4.2 • ") + owner;
    // The text from the plus sign on is dropped, so this row expects the same footer as the one
    // above.
    QTest::newRow("build number left out") << "1.4.2+17" << QStringLiteral("Tesmor v1.4.2 • ") + owner;
}

void TstLoginScreen::footer()
{
    QFETCH(QString, version);
    QFETCH(QString, footer);
    const QString before = QApplication::applicationVersion();
    // The version belongs to the whole application, so it is set before the screen is built and
    // put back afterwards.
    QApplication::setApplicationVersion(version);
    {
        // The inner block destroys the window before the old version returns.
        LoginFixture f;
        QCOMPARE(f.login->footerText(), footer);
    }
    QApplication::setApplicationVersion(before);
}

void TstLoginScreen::keyboardOnTheScreen()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    QTRY_COMPARE(QApplication::focusWidget(), f.login->userField()->lineEdit());
    // Moves the focus off the fields, so the key press reaches the screen itself and not a field's
    // own submit.
    f.login->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.login));
    // Enter anywhere signs in: here it meets the empty form.
    QTest::keyClick(f.login, Qt::Key_Return);
    // Compared without polling: the empty form is caught inside the key press, with no server
    // involved.
    QCOMPARE(f.login->message(), QStringLiteral("Unesi korisničko ime i lozinku"));
    QTRY_COMPARE(QApplication::focusWidget(), f.login->userField()->lineEdit());
    // The key goes to the focused field, yet it is the screen's message that disappears.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(f.login->message(), QString());
    // The numpad's Enter too, from the screen itself.
    f.login->setFocus();
    QTest::keyClick(f.login, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.login->message(), QStringLiteral("Unesi korisničko ime i lozinku"));
    // Neither try with an empty form reached the server.
    QCOMPARE(f.loginRequests.load(), 0);
}

void TstLoginScreen::enterInTheFields()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    QLineEdit *user = f.login->userField()->lineEdit();
    QLineEdit *pass = f.login->passwordField()->lineEdit();
    user->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), user);
    QTest::keyClicks(user, QStringLiteral("ana"));
    // Enter signs in from the user-name field too: the password is missing.
    QTest::keyClick(user, Qt::Key_Return);
    QCOMPARE(f.login->message(), QStringLiteral("Unesi lozinku"));
    QTRY_COMPARE(QApplication::focusWidget(), pass);
    // From the password field, the field's submit and the screen's Enter
    // together make one request.
    QTest::keyClicks(pass, QStringLiteral("kriva"));
    // Typing has already removed "Unesi lozinku", so the message awaited below can only come from
    // the new login.
    QCOMPARE(f.login->message(), QString());
    QTest::keyClick(pass, Qt::Key_Return);
    // Both conditions are needed: not being busy is also true before a login starts, and the
    // message shows that its answer was handled.
    QTRY_VERIFY_WITH_TIMEOUT(!f.login->isBusy() && !f.login->message().isEmpty(), 5000);
    QCOMPARE(f.login->message(), QStringLiteral("Neispravno korisničko ime ili lozinka"));
    // One request in all: the Enter without a password sent none, and the Enter in the password
    // field was not sent twice.
    QCOMPARE(f.loginRequests.load(), 1);
}

void TstLoginScreen::tipAndVeilFollowTheForm()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    QVERIFY(f.login->tipShown());
    // A blank user name still counts as empty for the tip.
    f.login->userField()->lineEdit()->setFocus();
    QTest::keyClicks(f.login->userField()->lineEdit(), QStringLiteral("  "));
    QVERIFY(f.login->tipShown());
    // A field with focus lays a light veil over the background: 255 × 0.10.
    QTRY_COMPARE(f.login->veilAlpha(), 26);
    // The field now holds "  ana"; with something besides spaces in it the tip goes.
    QTest::keyClicks(f.login->userField()->lineEdit(), QStringLiteral("ana"));
    QVERIFY(!f.login->tipShown());
    f.login->userField()->lineEdit()->clear();
    // One space is enough here, unlike in the user name.
    QTest::keyClicks(f.login->passwordField()->lineEdit(), QStringLiteral(" "));
    QVERIFY(!f.login->tipShown()); // the password counts as typed
    f.login->passwordField()->lineEdit()->clear();
    // Both fields are empty again, which alone would bring the tip back, so only the message can
    // be what hides it.
    await(f.login->_login()); // a message hides the tip
    QVERIFY(!f.login->message().isEmpty());
    QVERIFY(!f.login->tipShown());
}

void TstLoginScreen::pressOutsideFieldsDropsFocus()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    f.login->passwordField()->lineEdit()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f.login->passwordField()->lineEdit());
    QTRY_COMPARE(f.login->veilAlpha(), 26);
    // A press on the background beside the card, then one on the card's title area.
    QTest::mouseClick(f.login, Qt::LeftButton, {}, QPoint(20, f.login->height() / 2));
    QTRY_VERIFY(QApplication::focusWidget() != f.login->passwordField()->lineEdit());
    QTRY_COMPARE(f.login->veilAlpha(), 0);
    f.login->userField()->lineEdit()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f.login->userField()->lineEdit());
    QWidget *card = f.login->card();
    // Thirty pixels below the card's top edge, halfway across.
    const QPoint inCard = card->mapTo(f.login, QPoint(card->width() / 2, 30));
    // QTest delivers a click straight to the widget it is given. Looking up the child under the
    // point sends the press where a real one would land, so it has to find its way from there to
    // the screen's handling.
    QWidget *hit = f.login->childAt(inCard);
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(f.login, inCard));
    QTRY_VERIFY(QApplication::focusWidget() != f.login->userField()->lineEdit());
}

void TstLoginScreen::busyWhileTheServerThinks()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    // Set before the login starts, as the handler reads it when the request arrives.
    f.holdLogin = true; // the busy screen stays until the test lets the answer go
    f.login->userField()->setText(QStringLiteral("ana"));
    f.login->passwordField()->setText(QStringLiteral("kriva"));
    // Not awaited: the call returns with the screen already busy, so the checks below need no
    // polling.
    f.login->_login(); // runs on while the server holds its answer
    QVERIFY(f.login->isBusy());
    LoginButton *button = f.login->loginButton();
    QCOMPARE(button->label(), QStringLiteral("Provjeravam..."));
    QVERIFY(button->showsProgress());
    QVERIFY(!button->isActive());
    QVERIFY(!f.login->userField()->isEnabled());
    QVERIFY(!f.login->passwordField()->isEnabled());
    QVERIFY(!f.login->tipShown());
    QTRY_VERIFY(button->currentDepth() < 0); // held down
    // The request now waits inside the handler, so no answer can end the busy state during the
    // checks that follow.
    QTRY_COMPARE(f.loginGate.held(), 1);
    // A full-window layer takes every press.
    QWidget *shield = f.login->busyShield();
    QVERIFY(shield);
    QCOMPARE(shield->geometry(), f.login->rect());
    const QPoint middle = button->mapTo(f.login, button->rect().center());
    // childAt gives the topmost child at a point, so getting the shield at the button's centre
    // proves that it covers the button.
    QCOMPARE(f.login->childAt(middle), shield);
    // 255 × 0.14 is 35.7, rounded to 36; with a focused field 255 × 0.24 is 61.2, rounded to 61.
    // Either may hold here, since the test does not fix where the focus is.
    QCOMPARE(f.login->veilAlpha() == 36 || f.login->veilAlpha() == 61, true); // 255 × 0.14 (+ 0.10 with focus)
    // A second login meanwhile (Enter, the button) does nothing.
    QTest::keyClick(f.login, Qt::Key_Return);
    button->click();
    // Must return at once: a second request would wait at the closed gate, and this await with it.
    await(f.login->_login());
    QVERIFY(f.login->isBusy());

    f.loginGate.open();
    QTRY_VERIFY(!f.login->isBusy());
    QCOMPARE(f.loginRequests.load(), 1);
    QCOMPARE(f.login->message(), QStringLiteral("Neispravno korisničko ime ili lozinka"));
    QCOMPARE(button->label(), QStringLiteral("Prijavi se"));
    QVERIFY(button->isActive());
    QTRY_VERIFY(!f.login->busyShield());
    QVERIFY(f.login->userField()->isEnabled());
    // A disabled widget cannot take the focus, so this comes only once the fields are enabled
    // again. The selection lets the next typed password replace the old one.
    QTRY_COMPARE(QApplication::focusWidget(), f.login->passwordField()->lineEdit());
    QCOMPARE(f.login->passwordField()->lineEdit()->selectedText(), QStringLiteral("kriva"));
}

// A wrong password typed and sent from the keyboard: the password is
// selected, so the next one replaces it, and the wait the server named is
// shown and counts down while the user types; a try before it is over is
// refused the same way, its password selected too.
void TstLoginScreen::aRefusalSelectsThePasswordAndCountsTheWait()
{
    LoginFixture f;
    f.waitMs = 2000;
    auto timer = std::make_unique<ManualOneShotTimer>();
    // Kept before the timer is moved into the screen, so the test can still turn the clock. Time
    // passes for the countdown only through `advance`, which makes each second exact.
    ManualOneShotTimer *clock = timer.get();
    f.login->setWaitTimer(std::move(timer));
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    QLineEdit *user = f.login->userField()->lineEdit();
    QLineEdit *pass = f.login->passwordField()->lineEdit();
    auto *pill = f.login->findChild<QWidget *>(QStringLiteral("errorPill"));
    QVERIFY(pill);
    // What the error pill shows, while it shows.
    const auto shown = [&f, pill] { return pill->isVisibleTo(f.login) ? f.login->shownMessage() : QString(); };
    user->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), user);
    userTypeFocused(f.login, QStringLiteral("ana"));
    userKey(f.login, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), pass);
    userTypeFocused(f.login, QStringLiteral("krivo4"));
    userKey(f.login, Qt::Key_Return);
    QTRY_VERIFY(!f.login->isBusy() && !f.login->message().isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), pass);
    QCOMPARE(pass->selectedText(), QStringLiteral("krivo4"));
    // Two lines: the reason, then the wait, with the server's 2000 ms shown as 2 s.
    QCOMPARE(shown(), QString::fromUtf8("Neispravno korisničko ime ili lozinka\nSljedeći pokušaj moguć je za 2 s"));
    userTypeFocused(f.login, QStringLiteral("krivo5"));
    // Not "krivo4krivo5": the typing replaced the selection.
    QCOMPARE(pass->text(), QStringLiteral("krivo5"));
    // Typing removes the reason but not the wait, which still applies to the next try.
    QCOMPARE(shown(), QString::fromUtf8("Sljedeći pokušaj moguć je za 2 s"));
    clock->advance(1000);
    QCOMPARE(shown(), QString::fromUtf8("Sljedeći pokušaj moguć je za 1 s"));
    clock->advance(1000);
    // 2000 ms less two steps of 1000 leaves nothing to wait for, so the pill is hidden.
    QCOMPARE(shown(), QString());

    // The screen's countdown is over, so it sends the next try; the server then refuses it as too
    // early and names a new wait of 3000 ms.
    f.tooSoon = true;
    f.waitMs = 3000;
    userKey(f.login, Qt::Key_Return);
    QTRY_VERIFY(!f.login->isBusy() && !f.login->message().isEmpty());
    QCOMPARE(shown(), QString::fromUtf8("Prijava za ovo korisničko ime još nije moguća.\nSljedeći pokušaj moguć je za 3 s"));
    QTRY_COMPARE(QApplication::focusWidget(), pass);
    QCOMPARE(pass->selectedText(), QStringLiteral("krivo5"));
    // The first refusal and the early try, one request each.
    QCOMPARE(f.loginRequests.load(), 2);
}

void TstLoginScreen::blankPasswordIsSentEmpty()
{
    LoginFixture f;
    // Spaces around the name are trimmed off before sending. The password of three spaces is not
    // stopped as missing, as an empty field is, but goes out as an empty string.
    f.login->userField()->setText(QStringLiteral(" ana "));
    f.login->passwordField()->setText(QStringLiteral("   "));
    await(f.login->_login());
    QCOMPARE(f.loginRequests.load(), 1);
    // The default "?" tells a key that was not sent from one sent empty, which matters for the
    // password below.
    const Json sent = Json::parse(f.server.lastRequest().body);
    QCOMPARE(sent.value("username", "?"), std::string("ana"));
    QCOMPARE(sent.value("password", "?"), std::string(""));
    QCOMPARE(f.login->message(), QStringLiteral("Neispravno korisničko ime ili lozinka"));
}

// A server that cannot be reached ends the login and says so (it is no
// wrong password): not signed in, the form usable again.
void TstLoginScreen::unreachableServerEndsTheLogin()
{
    LoginFixture f;
    // Stopped after the services took its address, so the login has nowhere to connect. The name
    // and password are the accepted ones, leaving the connection as the only cause of failure. The
    // fixture's destructor stops the server again, so a second stop must be allowed.
    f.server.stop();
    f.login->userField()->setText(QStringLiteral("ana"));
    f.login->passwordField()->setText(QStringLiteral("tajna"));
    await(f.login->_login());
    QVERIFY2(f.login->message().startsWith(QString::fromUtf8("Poslužitelj nije dostupan")),
             qPrintable(f.login->message()));
    QVERIFY(!f.login->isBusy());
    QVERIFY(!f.login->busyShield());
    QVERIFY(f.login->loginButton()->isActive());
    // No user id was stored and the login screen is still the app's home: nothing of a sign-in
    // took place.
    QVERIFY(!f.env.prefs->contains(QStringLiteral("user_id")));
    QCOMPARE(f.app->home(), static_cast<QWidget *>(f.login));
}

void TstLoginScreen::supportLinkOpensSupportDialog()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    QPushButton *link = f.login->supportLink();
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("Podrška: ") + ShellSettings::supportEmail());
    QTest::mouseClick(link, Qt::LeftButton);
    QTRY_VERIFY(SupportDialog::current());
    // Nobody is signed in: the dialog starts from the fixed name.
    QCOMPARE(SupportDialog::current()->userField()->text(), ShellSettings::loginSupportUserName());
    QTest::mouseClick(SupportDialog::current()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!SupportDialog::current());
}

void TstLoginScreen::resetDialogAsksForUserName()
{
    LoginFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.app.get()));
    f.login->userField()->setText(QStringLiteral("   "));
    f.login->_showForgotPasswordDialog();
    QTRY_VERIFY(neuCurrentDialog());
    NeuModalOverlay *overlay = neuCurrentDialog();
    // Exactly one field, so `first()` below is the user name.
    const auto fields = overlay->findChildren<TesmorNeuTextField *>();
    QCOMPARE(fields.size(), 1);
    QLineEdit *edit = fields.first()->lineEdit();
    QCOMPARE(edit->text(), QString()); // the login form's name, trimmed
    // Looks for a visible label with exactly this text and gives an empty string if there is none.
    // It holds the plain overlay pointer, so it may be called only while the dialog lives.
    auto shownMessage = [overlay]() -> QString {
        for (QLabel *l : overlay->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == QStringLiteral("Unesi korisničko ime"))
                return l->text();
        return QString();
    };
    // Submitting a blank name keeps the dialog open with its own message.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("  "));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(shownMessage(), QStringLiteral("Unesi korisničko ime"));
    // The same overlay, not a new dialog opened in its place.
    QCOMPARE(neuCurrentDialog(), overlay);
    // The complaint belongs to the dialog; the screen behind it stays without a message.
    QCOMPARE(f.login->message(), QString());
    // Typing removes it.
    QTest::keyClicks(edit, QStringLiteral("a"));
    QCOMPARE(shownMessage(), QString());
    overlay->finish(NeuModalOverlay::None);
    QTRY_VERIFY(!neuCurrentDialog());
    QCOMPARE(f.login->message(), QString());
}

void TstLoginScreen::screenshots()
{
    // Pictures for a person to look at; what they show is asserted by the tests above.
    SHOTS_GALLERY_ONLY();
    // Two themes by three sizes make six fixtures with four pictures each, 24 in all, named like
    // "login_640_dark_busy".
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(1280, 900), QSize(640, 820), QSize(340, 700)}) {
            const QString name = QStringLiteral("login_%1_%2").arg(size.width()).arg(dark ? "dark" : "light");
            LoginFixture f(size, dark);
            QVERIFY(QTest::qWaitForWindowExposed(f.app.get()));
            // Waits for the view to come to rest, so the picture does not catch it halfway through
            // a change.
            QTRY_VERIFY(viewSettled(f.app.get()));
            saveTestShot(f.app.get(), name);
            f.login->userField()->lineEdit()->setFocus();
            f.login->userField()->setText(QStringLiteral("ana"));
            // Only the name is filled in, so the login ends at the missing password and its
            // message is on screen for the "_error" picture.
            await(f.login->_login());
            QTRY_VERIFY(viewSettled(f.app.get()));
            saveTestShot(f.app.get(), name + QStringLiteral("_error"));
            f.holdLogin = true;
            f.login->passwordField()->setText(QStringLiteral("kriva")); // stays on this screen
            f.login->_login();
            // With the request held at the gate, the busy look lasts for both pictures.
            QTRY_COMPARE(f.loginGate.held(), 1);
            QTRY_VERIFY(viewSettled(f.app.get()));
            saveTestShot(f.app.get(), name + QStringLiteral("_busy"));
            saveTestShot(f.login->loginButton(), name + QStringLiteral("_busy_button"));
            // Lets the login finish before the fixture, whose fields the handler uses, is torn
            // down.
            f.loginGate.open();
            QTRY_VERIFY(!f.login->isBusy());
        }
    }
    // The last fixture installed the dark theme, so the light one is put back.
    TesmorMaterialTheme::install(false);
}

// Creates the QApplication and runs the slots. The .moc include has to follow because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TstLoginScreen)
#include "tst_login_screen.moc"

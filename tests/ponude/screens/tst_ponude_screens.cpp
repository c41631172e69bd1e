// The offer list, details and dashboard as a user meets them, against the
// in-process server: unlocking by role or code, typed cells and validity,
// the item dialog's minimum margin and calculator, a save that reloads the
// list while going back does not, a refused acceptance, and a dashboard
// whose first load fails.
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/field_limit_note.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/page_stack.h"
#include "core/files/file_shown.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "core/company/company_profile_store.h"
#include "ponude/utils/margin_calc_prefs.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "ponude/screens/ponude_dashboard.h"
#include "ponude/screens/pregled_ponuda_screen.h"
#include "ponude/screens/pregled_stavki_screen.h"
#include "ponude/vm/ponude_dashboard_vm.h"
#include "ponude/widgets/ponude_month_chart.h"
#include "ponude/widgets/stavka_editor_dialog.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"

#include <QPointer>
#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QWheelEvent>
#include <QScrollBar>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <QVBoxLayout>
#include <atomic>

namespace {

// The code given to the details screen through `setEditCode`. It has to differ from the "1111"
// that the keyboard test types as the wrong code.
const QString kCode = QStringLiteral("4821");

// One offer as the list request returns it. The amounts agree with the item served below: 100 less
// 10 % is 90, plus 20 % is 108, less 5 % is 102.60; three of them make 307.80, and 25 % on top
// gives 384.75. The 37.8 is 3 × (102.60 − 90).
Json offerRow(int id, bool accepted)
{
    return Json{{"id", id},
                {"broj_ponude", tesmor::json::s(QStringLiteral("%1/2026").arg(id))},
                {"kupac", "Građevinar Kovač d.o.o."},
                {"datum", "2026-03-05"},
                {"ukupno", 384.75},
                {"ukupni_ruc", 37.8},
                {"prihvacena", accepted ? 1 : 0},
                {"created_by_name", "Iva Korisnik"},
                {"created_by_user_id", 4}};
}

// Everything one test needs: preferences, a server with canned answers, the services pointed at it
// and the window. The request counters and the two switches are atomic because the server's
// handlers run on other threads than the test that reads and sets them. Construct it first, then
// build a screen from its factory methods and hand that to `show()`.
struct Fixture
{
    TestEnv env;
    TestServer server;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> window;
    std::atomic<int> listRequests{0};
    std::atomic<int> updateRequests{0};
    std::atomic<int> logRequests{0};
    // The switches are read at each request, so a test can flip them while the server runs and the
    // next answer changes.
    std::atomic<bool> refuseStatus{false};
    std::atomic<bool> textInMonths{false};

    // The offers' author, user 4, is the signed-in user unless `userId` says otherwise.
    explicit Fixture(const QString &role, qint64 userId = 4)
    {
        env.prefs->setInt(QStringLiteral("user_id"), userId);
        // An empty role leaves the key out altogether, which is how a test gets a user without a
        // stored role.
        if (!role.isEmpty())
            env.prefs->setString(QStringLiteral("role"), role);
        server.get("/public/ponude_list.php", [this](const httplib::Request &, httplib::Response &res) {
            ++listRequests;
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({offerRow(1, true), offerRow(2, false)})}});
        });
        // The answer ignores which offer is asked for, so both offers in the list open with this
        // same item.
        server.get("/public/ponude_items.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data", Json::array({Json{{"stavka_id", 11},
                                                                  {"sifra", "K1"},
                                                                  {"naziv", "Kabel PP-Y 3x1,5"},
                                                                  {"kolicina", 3},
                                                                  {"nabavna", 100},
                                                                  {"rabat", 10},
                                                                  {"marza", 20},
                                                                  {"ruc", 18},
                                                                  {"kupcev_rabat", 5},
                                                                  {"pdv", 25}}})}});
        });
        // The minimum margin arrives as the text "15"; the details screen shows it as the number
        // 15.0, which the item dialog test waits for.
        server.get("/public/ponude_settings_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"value", "15"}}}});
        });
        server.post("/public/ponude_stavke_update.php", [this](const httplib::Request &, httplib::Response &res) {
            ++updateRequests;
            TestServer::json(res, Json{{"ok", true}});
        });
        // A refusal is an ordinary JSON answer with `ok` false. Its `error` text ends up in the
        // message the user sees.
        server.post("/public/ponude_status.php", [this](const httplib::Request &, httplib::Response &res) {
            if (refuseStatus)
                TestServer::json(res, Json{{"ok", false}, {"error", "Ponuda je zaključana."}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/logs/create.php", [this](const httplib::Request &, httplib::Response &res) {
            ++logRequests;
            TestServer::json(res, Json{{"ok", true}});
        });
        server.get("/public/ponude_dashboard_summary.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"ukupno_ponuda", 2}, {"ukupna_vrijednost", 769.5}}}});
        });
        server.get("/public/ponude_accepted_by_month.php", [this](const httplib::Request &, httplib::Response &res) {
            // The row is built anew for each request, so the text put in by `textInMonths` does
            // not stay once the switch is off again.
            Json row{{"mjesec", 3}, {"prihvacene_count", 1}, {"prihvacene_ukupno", 384.75}};
            // A text with a decimal comma where a number belongs; this is what makes the
            // dashboard's load fail.
            if (textInMonths)
                row["prihvacene_ukupno"] = "384,75";
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({row})}});
        });
        server.get("/public/ponude_dashboard_top_kupci.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({Json{{"kupac", "Kovač"}, {"ukupno", 384.75}}})}});
        });
        server.get("/public/ponude_settings_all.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"iban", "HR1723600001101234565"}}}});
        });
        server.get("/public/company/profile_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"profile", {{"name", "Tesmor d.o.o."}}}}}});
        });
        // The theme comes first because the services take a pointer to it, and the server's
        // handlers are registered by the time its address is passed on.
        theme = std::make_unique<ThemeController>(*env.prefs);
        services = std::make_unique<AppServices>(*env.prefs, theme.get(), server.baseUrl(), QStringLiteral("test-token"));
        TesmorNeuTheme::setController(theme.get()); // as the application root does
        services->companyProfileStore().setCacheFolder(env.dir.filePath(QStringLiteral("cache")));
        TesmorMaterialTheme::install(false);
    }
    ~Fixture()
    {
        // The order matters. The window goes first, since its screens were built on objects from
        // the services. The global theme controller is cleared while the theme still exists, so it
        // is not left pointing at a dead one. The server stops last, before the members are
        // destroyed: its handlers write to counters declared after it, which would otherwise go
        // before it does.
        window.reset();
        TesmorNeuTheme::setController(nullptr);
        services.reset();
        server.stop();
    }

    // The offer screens as the application builds them.
    PregledPonudaScreen *offerList()
    {
        // Returned without a parent; the test passes it to `show()` or pushes it on a page stack.
        return new PregledPonudaScreen(services->ponudaApi(), services->userActivityLogger(), *env.prefs,
                                       services->companyProfileStore());
    }
    PregledStavkiScreen *details(Ponuda offer, std::optional<QString> creator)
    {
        return new PregledStavkiScreen(services->ponudaApi(), *env.prefs, services->companyProfileStore(),
                                       std::move(offer), std::move(creator));
    }
    PonudeDashboard *dashboard()
    {
        return new PonudeDashboard(services->ponudaApi(), *env.prefs, services->companyProfileStore());
    }

    // `root` at the bottom of a page stack in a shown window.
    PageStack *show(QWidget *root, QSize size = QSize(1400, 900))
    {
        // A second call would destroy the window of the first, along with the widgets inside it.
        window = std::make_unique<QWidget>();
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        auto *stack = new PageStack(root);
        l->addWidget(stack);
        window->resize(size);
        window->show();
        setNeuOverlayMainWindow(window.get());
        // QVERIFY contains a bare `return;` and so does not compile in a function that returns a
        // value; an unexposed window is therefore only logged here.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return stack;
    }

    // Text of a visible snack bar, searched from the last one found backwards, so an older bar
    // still on the screen does not hide a newer message. With none visible it returns an empty
    // text, which lets QTRY_COMPARE keep polling. `show()` must have run, as it creates `window`.
    QString snack() const
    {
        const auto bars = window->findChildren<NeuSnackBar *>();
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            if ((*it)->isVisible())
                return (*it)->message();
        return QString();
    }
};

// The same offer and item as the server's first row, built in memory so the details screen can be
// tested without going through the list. `daniValjanja` is left at its default, which the validity
// tests rely on being 30.
Ponuda offerWithItem()
{
    PonudaStavka::Values v;
    v.id = 11;
    v.nabavna = 100;
    v.rabat = 10;
    v.marza = 20;
    v.ruc = 18;
    v.pdv = 25;
    v.kupcevRabat = 5;
    v.kolicina = 3;
    Ponuda p;
    p.id = 1;
    p.brojPonude = QStringLiteral("1/2026");
    p.kupac = QStringLiteral("Građevinar Kovač d.o.o.");
    p.datum = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    p.stavke << PonudaStavka(QStringLiteral("Kabel PP-Y 3x1,5"), QStringLiteral("K1"), v);
    return p;
}

// Clicks `w` once it has its place: a control that was just rebuilt or
// shown is clicked after the layout pass that places it and after the
// animations that move it, whatever the machine's speed. QTest stamps each
// click 500 ms after the last one, so two clicks never make a double click.
void clickPlaced(QPointer<QWidget> p)
{
    // The QPointer turns null if the control is deleted during the wait, so the condition fails
    // instead of touching freed memory. The control's middle must also lie inside the window;
    // anything scrolled out beyond the window's edge has to be brought into view by the caller
    // first, or this times out.
    QTRY_VERIFY(p && p->isVisible() && viewSettled(p->window()) &&
                p->window()->rect().contains(p->mapTo(p->window(), p->rect().center())));
    userClickCentre(p, QRectF(QPointF(0, 0), QSizeF(p->size())));
    QCoreApplication::processEvents();
}

void click(QWidget *w)
{
    // A null here usually means a `findChild` by name found nothing. The failure is recorded and
    // this helper returns, but the test itself continues.
    QVERIFY(w);
    clickPlaced(QPointer<QWidget>(w));
}

// A screen's control found by its name once the view has settled: the
// details screen builds its buttons again whenever its state changes, so a
// pointer taken earlier may be gone by the time of the click.
void clickNamed(QWidget *root, const char *name)
{
    QPointer<QWidget> r(root);
    const auto find = [r, name]() -> QWidget * {
        return r ? r->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    };
    // `find()` looks the control up again at every poll, so a button rebuilt in the meantime is
    // still found, and the click gets the latest one.
    QTRY_VERIFY(r && viewSettled(r->window()) && find() && find()->isVisible());
    clickPlaced(find());
}

// Replaces the text of a line edit as a user does: select all, then type.
void typeInto(QLineEdit *e, const QString &text)
{
    click(e);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty text sends no keys and would leave the selection in place, so emptying the
    // field takes a Backspace.
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        QTest::keyClicks(e, text);
    QCoreApplication::processEvents();
}

QLineEdit *editorOf(NeuField *f) { return f->lineEdit(); }

} // namespace

// Each test makes its own `Fixture`, so the counters start at zero and no preference carries over.
// Actions go through real clicks and keys; results are read from the screens' accessors, the
// fixture's counters and the requests the server recorded. What depends on a request, an animation
// or a rebuilt view is polled with the QTRY macros, while plain comparisons state what must
// already hold at that point.
class TstPonudeScreens : public QObject
{
    Q_OBJECT
private slots:
    void unlocking_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("message"); // empty: the code is asked
        QTest::newRow("admin") << "admin" << "Uređivanje omogućeno (Admin)";
        QTest::newRow("manager") << "manager" << "Uređivanje omogućeno (Manager)";
        // Roles are matched by their exact spelling: "Admin" with a capital is treated like no
        // role and leads to the code dialog.
        QTest::newRow("Admin is no role") << "Admin" << "";
        QTest::newRow("no role stored") << "" << "";
    }
    void unlocking()
    {
        QFETCH(QString, role);
        QFETCH(QString, message);
        Fixture f(role);
        auto *screen = f.details(offerWithItem(), std::nullopt);
        // The code is set before the lock is clicked, since that click is what starts the
        // unlocking.
        screen->setEditCode(kCode);
        f.show(screen);
        QVERIFY(!screen->unlocked());
        QVERIFY(!screen->daysField()->isVisible());
        click(screen->lockButton());
        // The save carries the code the user typed, which the server asks of
        // anyone who did not write the offer; a role sends none.
        const auto savedCode = [&f]() -> Json {
            // Takes the first save that was recorded, which is enough because each row saves once.
            // A body without `sifra_uredivanja` gives a JSON null, meaning that no code was sent;
            // the text "no request" keeps that apart from a save that never arrived.
            for (const RecordedRequest &r : f.server.requests())
                if (r.path == "/public/ponude_stavke_update.php")
                    return Json::parse(r.body).value("sifra_uredivanja", Json());
            return Json("no request");
        };
        if (!message.isEmpty()) {
            QTRY_VERIFY(screen->unlocked());
            QCOMPARE(f.snack(), message);
            // A known role unlocks straight away, without the code dialog.
            QVERIFY(!screen->openDialog());
            click(screen->saveButton());
            QTRY_COMPARE(f.updateRequests.load(), 1);
            QCOMPARE(savedCode(), Json());
            // The role rows end here; what follows is for the rows where the code is asked.
            return;
        }
        QTRY_VERIFY(screen->openDialog());
        QVERIFY(!screen->unlocked());
        auto *field = screen->openDialog()->findChild<NeuField *>(QStringLiteral("codeField"));
        QVERIFY(field);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        // The code and a blank is wrong; each try says so and the dialog stays.
        for (int i = 0; i < 3; ++i) {
            // The typed text is compared without trimming, so even the right code fails when a
            // blank follows it.
            typeInto(editorOf(field), kCode + QStringLiteral(" "));
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            QTRY_COMPARE(f.snack(), QStringLiteral("Pogrešna šifra"));
            QVERIFY(screen->openDialog());
            QVERIFY(!screen->unlocked());
        }
        typeInto(editorOf(field), kCode);
        // The right code goes in through the button, the wrong ones went in with Enter, so both
        // ways of confirming are used.
        click(screen->openDialog()->findChild<QWidget *>(QStringLiteral("confirmCode")));
        QTRY_VERIFY(screen->unlocked());
        QCOMPARE(f.snack(), QStringLiteral("Uređivanje omogućeno (PIN)"));
        QTRY_VERIFY(!screen->openDialog());
        QVERIFY(screen->daysField()->isVisible());
        click(screen->saveButton());
        QTRY_COMPARE(f.updateRequests.load(), 1);
        QCOMPARE(savedCode(), Json(kCode.toStdString()));
    }

    // After a wrong code the keyboard stays in the code field, its text
    // selected: typing again replaces it and Enter tries the new code,
    // whether the wrong one was sent with Enter or with "Otključaj".
    void wrongCodeKeepsTheKeyboardInTheField_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Enter") << false;
        QTest::newRow("Otključaj") << true;
    }
    void wrongCodeKeepsTheKeyboardInTheField()
    {
        QFETCH(bool, byButton);
        // "korisnik" is neither "admin" nor "manager", so the lock leads to the code dialog.
        Fixture f(QStringLiteral("korisnik"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        screen->setEditCode(kCode);
        f.show(screen);
        click(screen->lockButton());
        QTRY_VERIFY(screen->openDialog());
        auto *field = screen->openDialog()->findChild<NeuField *>(QStringLiteral("codeField"));
        QVERIFY(field);
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        // Keys go to the window, which hands them to whatever has the focus.
        QWindow *window = f.window->windowHandle();
        // The characters are sent as Latin-1 key codes, which is enough for the digits used here.
        // The keys go to the main window and still reach the dialog's field, so this works only
        // while the dialog lives inside that window.
        const auto typeAtFocus = [window](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(window, c.toLatin1());
        };
        typeAtFocus(QStringLiteral("1111"));
        if (byButton)
            click(screen->openDialog()->findChild<QWidget *>(QStringLiteral("confirmCode")));
        else
            QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(f.snack(), QStringLiteral("Pogrešna šifra"));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        typeAtFocus(kCode);
        // Shows that the wrong text was selected: had the cursor merely stayed in the field, the
        // new digits would have been added to "1111".
        QCOMPARE(field->text(), kCode);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(screen->unlocked());
        QTRY_VERIFY(!screen->openDialog());
    }

    void withoutACodeOnlyRolesUnlock()
    {
        Fixture f(QStringLiteral("korisnik"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        // With no code set, nothing typed may unlock. The empty text is the telling case, because
        // a comparison that treated a missing code as an empty one would let it through.
        screen->setEditCode(std::nullopt);
        f.show(screen);
        click(screen->lockButton());
        QTRY_VERIFY(screen->openDialog());
        auto *field = screen->openDialog()->findChild<NeuField *>(QStringLiteral("codeField"));
        typeInto(editorOf(field), QString());
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(f.snack(), QStringLiteral("Pogrešna šifra"));
        QVERIFY(!screen->unlocked());
        click(screen->openDialog()->findChild<QWidget *>(QStringLiteral("cancelCode")));
        QTRY_VERIFY(!screen->openDialog());
        QVERIFY(!screen->unlocked());
    }

    // The same text is typed into the quantity cell and into the days field, which read it
    // differently. "12,5" is a quantity of 12.5, but not a whole number of days, so the days stay
    // at 30; an empty text or letters make the quantity 0 and also leave the days alone. "45" is
    // taken by both.
    void typedCellsAndValidity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kolicina");
        QTest::addColumn<int>("days");
        QTest::newRow("comma") << "12,5" << 12.5 << 30;
        QTest::newRow("point") << "12.5" << 12.5 << 30;
        QTest::newRow("empty") << "" << 0.0 << 30;
        QTest::newRow("letters") << "abc" << 0.0 << 30;
        QTest::newRow("whole") << "45" << 45.0 << 45;
    }
    void typedCellsAndValidity()
    {
        QFETCH(QString, typed);
        QFETCH(double, kolicina);
        QFETCH(int, days);
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        f.show(screen);
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        PregledStavkiRow *row = screen->rows().first();
        QLineEdit *cell = row->cell(PregledStavkiRow::kolicina);
        typeInto(cell, typed);
        // The offer changes while the user types; no save or change of focus comes in between.
        QCOMPARE(screen->offer().stavke[0].kolicina, kolicina);
        QCOMPARE(cell->text(), typed); // the typed cell keeps its text
        // The row's total has to follow the new quantity, so the expected text is computed from
        // the updated offer and not written out as a number.
        QCOMPARE(row->mpcTotalText(), ponude::priceFormat(screen->offer().stavke[0].ukupno()));
        typeInto(editorOf(screen->daysField()), typed);
        QCOMPARE(screen->offer().daniValjanja, days);
    }

    // The details at 1366 × 768 (the screen beside the rail): while a cell
    // far to the right is edited, the table scrolls sideways but the item's
    // Šifra and Naziv, and their headings, stay in view at its left, and the
    // cell is not hidden under them; the columns stay under their headings.
    void editedCellsKeepTheItemNamed()
    {
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        // The window is 1366 − 275 = 1091 wide, the room left for the screen once the rail has
        // taken its share.
        f.show(screen, QSize(1366 - 275, 768));
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("itemTableScroll"));
        QVERIFY(scroll);
        QWidget *viewport = scroll->viewport();
        PregledStavkiRow *row = screen->rows().first();
        // A widget's rectangle in the viewport's coordinates, so a left edge below 0 or a right
        // edge past the width means it is scrolled out.
        const auto inView = [viewport](const QWidget *w) {
            return QRect(w->mapTo(viewport, QPoint(0, 0)), w->size());
        };
        // Finds a heading by its text, or returns null when there is none. Both returns are cast
        // to `QWidget *` because the lambda's return type is deduced and the two must match.
        const auto headingOf = [scroll](const QString &title) {
            for (QLabel *l : scroll->widget()->findChildren<QLabel *>())
                if (l->text() == title)
                    return static_cast<QWidget *>(l);
            return static_cast<QWidget *>(nullptr);
        };
        // Every column under its heading.
        QCOMPARE(inView(row->cell(PregledStavkiRow::kolicina)).left(), inView(headingOf(QStringLiteral("Količina"))).left());
        QCOMPARE(inView(row->findChild<QWidget *>(QStringLiteral("nazivCell"))).left(),
                 inView(headingOf(QStringLiteral("Naziv"))).left());
        // The table is wider than its place: the last cell needs scrolling.
        QLineEdit *last = row->cell(PregledStavkiRow::mpc);
        // The precondition of the rest: if the table fitted its place, nothing would need to
        // scroll and the later checks would prove nothing.
        QVERIFY(inView(last).right() > viewport->width());
        click(row->cell(PregledStavkiRow::kolicina));
        // Seven Tabs lead from the quantity cell to the last one, each sent to whichever widget
        // has the focus by then. A cell added to or removed from that stretch changes the number
        // needed.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(last));
        QTRY_VERIFY(scroll->horizontalScrollBar()->value() > 0);
        QTRY_VERIFY(viewport->rect().contains(inView(last)));
        const int leadRight = row->lead()->leadWidth();
        // Being inside the viewport is not enough, since the names are held in place over its left
        // part. A cell starting left of `leadRight` would lie in the viewport and still be
        // covered.
        QVERIFY2(inView(last).left() >= leadRight,
                 qPrintable(QStringLiteral("the cell at %1 under the names to %2").arg(inView(last).left()).arg(leadRight)));
        for (QWidget *named : {row->findChild<QWidget *>(QStringLiteral("sifraCell")),
                               row->findChild<QWidget *>(QStringLiteral("nazivCell")), headingOf(QStringLiteral("Šifra")),
                               headingOf(QStringLiteral("Naziv"))}) {
            // `findChild` and `headingOf` both return null when they find nothing, so this comes
            // before the rectangle is taken.
            QVERIFY(named);
            QVERIFY2(viewport->rect().contains(inView(named)),
                     qPrintable(QStringLiteral("%1 out of view").arg(named->objectName())));
        }
        // Typing there still reaches the item, the names in view.
        typeInto(last, QStringLiteral("99,00"));
        QVERIFY(viewport->rect().contains(inView(row->findChild<QWidget *>(QStringLiteral("sifraCell")))));
        saveTestShot(f.window.get(), QStringLiteral("offer_details_scrolled_1366"));
    }

    void aNegativeMarginBlocksSaveAndPdf()
    {
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        f.show(screen);
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        // A margin only just below zero, so that the test catches a check that lets small negative
        // values pass.
        typeInto(screen->rows().first()->cell(PregledStavkiRow::marza), QStringLiteral("-0,01"));
        QVERIFY(screen->rows().first()->negativeTint());
        QTRY_COMPARE(screen->saveButton()->params().label, QStringLiteral("Ispravi negativne vrijednosti"));
        // A button without an `onPressed` handler is a disabled one, and here saving and the PDF
        // are both blocked. The label is polled first, so by now the buttons have been brought up
        // to date.
        QVERIFY(!screen->saveButton()->params().onPressed);
        QVERIFY(!screen->pdfButton()->params().onPressed);
        QVERIFY(screen->totalTexts()[2].startsWith(QStringLiteral("-")));
    }

    // The minimum is 15 and the dialog opens with 20. 14,99995 falls short by 0,00005 and must
    // still pass, while 14,9 falls short by 0,1 and must not. Letters are no number, so the 20
    // stays and saving remains possible.
    void itemDialog_data()
    {
        QTest::addColumn<QString>("marza");
        QTest::addColumn<QString>("label");
        QTest::newRow("14,99995 of 15") << "14,99995" << "Spremi stavku";
        QTest::newRow("14,9 of 15") << "14,9" << "Marža ispod minimuma";
        QTest::newRow("letters keep the margin") << "abc" << "Spremi stavku";
    }
    void itemDialog()
    {
        QFETCH(QString, marza);
        QFETCH(QString, label);
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        f.show(screen, QSize(1400, 1200));
        // The minimum comes from the server after the screen is shown. Opening the dialog before
        // it arrives would test against some other limit.
        QTRY_COMPARE(screen->minimalnaMarza(), 15.0);
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        click(screen->rows().first()->editButton());
        QTRY_VERIFY(screen->itemDialog());
        StavkaEditorDialog *d = screen->itemDialog();
        QCOMPARE(d->saveButton()->params().label, QStringLiteral("Spremi stavku")); // 20 % is above 15
        typeInto(editorOf(d->numberField(QStringLiteral("Marža (%)"))->field()), marza);
        QCOMPARE(d->saveButton()->params().label, label);
        // The label and the handler have to change together: a button that reads "Marža ispod
        // minimuma" must not be clickable.
        QCOMPARE(bool(d->saveButton()->params().onPressed), label == QStringLiteral("Spremi stavku"));
        if (marza == QStringLiteral("abc"))
            QCOMPARE(d->item().marza, 20.0);

        // A discount of 100 gives the calculator no result.
        typeInto(editorOf(d->calcField(0)->field()), QStringLiteral("100"));
        // Without a result both figures show a dash and the apply button loses its handler, so an
        // undefined margin cannot be carried over into the item.
        QCOMPARE(d->multiplierShown(), QStringLiteral("-"));
        QCOMPARE(d->proposedShown(), QStringLiteral("-"));
        QVERIFY(!d->applyButton()->params().onPressed);
        QVERIFY(d->calcField(0)->statusColor().isValid());

        // "Odustani" leaves the row as it was, asking first when the item
        // changed (the calculator's inputs are stored and do not count).
        const double before = screen->offer().stavke[0].marza;
        // The dialog's content scrolls, and `click` waits for a control whose middle is inside the
        // window, so the button is brought into view first.
        auto *scroll = d->findChild<QScrollArea *>();
        scroll->ensureWidgetVisible(d->cancelButton());
        QCoreApplication::processEvents();
        click(d->cancelButton());
        // With "abc" the margin stayed at 20 and the item is unchanged, so no question appears and
        // there is none to answer. The calculator's 100 was typed in that row too, yet does not
        // count as a change.
        if (marza != QStringLiteral("abc"))
            answerLeaveQuestion(QStringLiteral("leaveDiscard"));
        QTRY_VERIFY(!screen->openDialog());
        QVERIFY(!shownLeaveQuestion());
        QCOMPARE(screen->offer().stavke[0].marza, before);
        // The calculator's inputs were stored for the editor and the next dialog.
        QCOMPARE(f.env.prefs->getDouble(ponude::kCalcCustomerDiscountKey), std::optional<double>(100));
    }

    // A figure typed into the item dialog reads in the form of the others
    // once the dialog saved it: "8" is 8,00 in the row, "1.5" is 1,50.
    void itemDialogSavesFiguresInTheirForm()
    {
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        f.show(screen, QSize(1400, 1200));
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        click(screen->rows().first()->editButton());
        QTRY_VERIFY(screen->itemDialog());
        StavkaEditorDialog *d = screen->itemDialog();
        // The dialog's number fields are looked up by their label, unit included, so a changed
        // label breaks these lookups.
        typeInto(editorOf(d->numberField(QString::fromUtf8("Kupčev rabat (%)"))->field()), QStringLiteral("8"));
        typeInto(editorOf(d->numberField(QString::fromUtf8("Rabat (%)"))->field()), QStringLiteral("1.5"));
        auto *scroll = d->findChild<QScrollArea *>();
        scroll->ensureWidgetVisible(d->saveButton());
        QCoreApplication::processEvents();
        click(d->saveButton());
        QTRY_VERIFY(!screen->openDialog());
        QCOMPARE(screen->offer().stavke[0].kupcevRabat, 8.0);
        // A figure typed straight into a row's cell keeps the text as typed, but one that comes
        // from the dialog is written out with two decimals. Polled because the row is brought up
        // to date after the dialog has closed.
        QTRY_COMPARE(screen->rows().first()->cell(PregledStavkiRow::kupcevRabat)->text(), QStringLiteral("8,00"));
        QCOMPARE(screen->rows().first()->cell(PregledStavkiRow::rabat)->text(), QStringLiteral("1,50"));
    }

    // The texts of an unlocked offer's details, as a user pastes them: an
    // item's note cell, the offer's note and the item dialog's fields, one
    // line or several, keep what fits of their limits and say below them how
    // many characters were left out of which field.
    void offerDetailsSayTheirLimits()
    {
        Fixture f(QStringLiteral("admin"));
        auto *screen = f.details(offerWithItem(), std::nullopt);
        f.show(screen, QSize(1400, 1200));
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        const auto paste = [](QWidget *editor, const QString &text) { userPaste(editor, text); };
        QLineEdit *noteCell = screen->rows().first()->noteCell();
        // Checked before the note is used below, as `of` is dereferenced there without a further
        // test.
        QVERIFY(FieldLimitNote::of(noteCell));
        paste(noteCell, QString(2100, QChar(u'n')));
        QCOMPARE(noteCell->text().size(), 2000);
        // The offer holds the shortened text as well, so what would be saved matches what the cell
        // shows.
        QCOMPARE(screen->offer().stavke[0].napomena.size(), 2000);
        QVERIFY(FieldLimitNote::of(noteCell)->isVisible());
        QCOMPARE(FieldLimitNote::of(noteCell)->text(),
                 QString::fromUtf8("100 znakova nije uneseno u polje „Opis / specifikacija artikla“: "
                                   "najviše 2.000 znakova."));

        // One character too many, which calls for the singular form of the message. "č" takes two
        // bytes in UTF-8, so 5000 of them are kept only if the limit counts characters and not
        // bytes.
        paste(screen->noteField()->editor(), QString(5001, QChar(u'č')));
        QCOMPARE(screen->noteField()->text(), QString(5000, QChar(u'č')));
        QCOMPARE(screen->noteField()->limitText(),
                 QString::fromUtf8("1 znak nije unesen u polje „Napomena dokumenta“: najviše 5.000 znakova."));
        // The text was cut to exactly its limit, and a full field is not over it.
        QVERIFY(!screen->noteField()->overLimit());

        // Back up to the item, once the notes under the fields are laid out.
        for (QWidget *p = screen->rows().first()->editButton()->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                // Climbs from the button to the nearest scroll area around it and stops there. The
                // notes that have just appeared push the layout about, so scrolling before the
                // view has settled would aim at an old position.
                QTRY_VERIFY(viewSettled(screen));
                area->ensureWidgetVisible(screen->rows().first()->editButton(), 20, 20);
                break;
            }
        QCoreApplication::processEvents();
        click(screen->rows().first()->editButton());
        QTRY_VERIFY(screen->itemDialog());
        StavkaEditorDialog *d = screen->itemDialog();
        // The limits are compared by address: each field must use the shared limit object itself,
        // not another one with an equal number.
        QCOMPARE(d->codeField()->params().limit, &tesmor::limits::offer::sifra);
        QCOMPARE(d->nameField()->params().limit, &tesmor::limits::offer::naziv);
        QCOMPARE(d->noteField()->params().limit, &tesmor::limits::offer::opis);
        paste(d->nameField()->editor(), QString(600, QChar(u'k')));
        QCOMPARE(d->nameField()->text().size(), 500);
        QCOMPARE(d->nameField()->limitText(),
                 QString::fromUtf8("100 znakova nije uneseno u polje „Naziv artikla“: najviše 500 znakova."));
        paste(d->noteField()->editor(), QString(2001, QChar(u'ž')));
        QCOMPARE(d->noteField()->text(), QString(2000, QChar(u'ž')));
        QCOMPARE(d->noteField()->limitText(),
                 QString::fromUtf8("1 znak nije unesen u polje „Opis / specifikacija artikla“: najviše 2.000 znakova."));
        QVERIFY(!d->noteField()->overLimit());
        // Pasting and cutting happen on the screen alone; nothing is sent until the user saves.
        QCOMPARE(f.updateRequests.load(), 0);
    }

    // Locked, "Generiraj PDF" writes and opens the offer; unlocked it saves
    // and closes instead, making no PDF.
    void pdfWhenLockedSaveWhenUnlocked()
    {
        Fixture f(QStringLiteral("admin"));
        QTemporaryDir out;
        // The folder is stored beforehand and the chooser below answers as if cancelled, so the
        // PDF has no other folder to come from.
        f.env.prefs->setString(QStringLiteral("pdf_ponude_folder"), out.path());
        // Shared with the opener, which gets a copy of the pointer and can add to the list
        // whenever it runs.
        auto opened = std::make_shared<QStringList>();
        ponude::PdfUiHooks hooks;
        hooks.opener = [opened](QString path) -> QCoro::Task<bool> {
            opened->append(path);
            co_return true;
        };
        hooks.chooser = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // An empty page at the bottom of the stack, so that the details screen has something to go
        // back to and the depth falls from 2 to 1 when it closes.
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *screen = f.details(offerWithItem(), QStringLiteral("Ana Anić"));
        // The hooks are set before the screen is pushed, so no click can reach a real folder
        // dialog or viewer.
        screen->setPdfHooks(hooks);
        stack->push(screen);
        clickNamed(screen, "pdfButton");
        QTRY_COMPARE(opened->size(), 1);
        QVERIFY(QFileInfo(opened->first()).isFile());
        QCOMPARE(QFileInfo(opened->first()).dir().absolutePath(), QDir(out.path()).absolutePath());
        QCOMPARE(f.updateRequests.load(), 0);
        // The written file is named with its folder, though a viewer took it.
        NeuSnackBar *snack = nullptr;
        // The search is part of the polled condition, so `snack` holds the bar that ended the
        // wait. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((snack = root->window()->findChild<NeuSnackBar *>()));
        QCOMPARE(snack->message(), writtenFileText(opened->first(), true));

        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        clickNamed(screen, "pdfButton");
        // The same button now saves and closes, so the wait is for the page to leave the stack.
        // The list of opened files staying at one entry shows that no second PDF was made.
        QTRY_COMPARE(stack->depth(), 1);
        QCOMPARE(f.updateRequests.load(), 1);
        QCOMPARE(opened->size(), 1);
    }

    // Unlocked edits not saved are asked about before the details go back;
    // unlocked but unchanged, they go without a question.
    void unlockedEditsAskBeforeTheyGo()
    {
        Fixture f(QStringLiteral("admin"));
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *screen = f.details(offerWithItem(), std::nullopt);
        // Turns null when the screen is deleted, which is how the end of the test tells that the
        // page is really gone.
        QPointer<PregledStavkiScreen> page(screen);
        stack->push(screen);
        click(screen->lockButton());
        QTRY_VERIFY(screen->unlocked());
        // Unlocking by itself is no edit.
        QVERIFY(!screen->hasUnsavedWork());
        userType(screen->daysField()->editor(), QStringLiteral("45"));
        QVERIFY(screen->hasUnsavedWork());
        // The pop does not finish while the question is open, so its task is kept and awaited
        // after the answer. Awaiting it here would wait for an answer that has not been given yet.
        QCoro::Task<bool> leaving = stack->pop();
        answerLeaveQuestion(QStringLiteral("leaveStay"));
        // False means the page stayed, and the typed 45 must have survived the question.
        QCOMPARE(await(std::move(leaving)), false);
        QCOMPARE(screen->daysField()->text(), QStringLiteral("45"));
        // Typing the first value again makes the work count as saved: the screen compares its
        // present values with those it started from and does not just remember that something was
        // typed.
        userType(screen->daysField()->editor(), QString::number(offerWithItem().daniValjanja));
        QVERIFY(await(stack->pop()));
        QTRY_VERIFY(!page);
        QVERIFY(!shownLeaveQuestion());
    }

    void savingReloadsTheListAndGoingBackDoesNot()
    {
        Fixture f(QStringLiteral("admin"));
        auto *list = f.offerList();
        PageStack *stack = f.show(list);
        QTRY_COMPARE(list->cards().size(), 2);
        QTRY_COMPARE(list->contentIndex(), 2);
        // A baseline, so the checks below count only the list requests made after the first load.
        const int loads = f.listRequests;

        click(list->cards().first()->face());
        QTRY_COMPARE(stack->depth(), 2);
        auto *details = qobject_cast<PregledStavkiScreen *>(stack->top());
        QVERIFY(details);
        // The list's rows carry no items, so this one was fetched from the server when the card
        // was clicked.
        QCOMPARE(details->offer().stavke.size(), 1);
        QTest::keyClick(details, Qt::Key_Escape);
        QTRY_COMPARE(stack->depth(), 1);
        // Waits until each request has been answered; a reload started by going back would
        // otherwise be counted too late to be noticed.
        QTRY_VERIFY(allAnswered(f.services->apiClient()));
        QCOMPARE(f.listRequests.load(), loads);
        QCOMPARE(f.updateRequests.load(), 0);

        click(list->cards().first()->face());
        QTRY_COMPARE(stack->depth(), 2);
        // Opening the card again creates a new page, so the earlier pointer must not be used any
        // more.
        details = qobject_cast<PregledStavkiScreen *>(stack->top());
        click(details->lockButton());
        QTRY_VERIFY(details->unlocked());
        typeInto(details->rows().first()->cell(PregledStavkiRow::kolicina), QStringLiteral("4"));
        click(details->saveButton());
        QTRY_COMPARE(stack->depth(), 1);
        QCOMPARE(f.updateRequests.load(), 1);
        // Exactly one further load: the save refreshes the list once. The request goes out after
        // the page has closed, hence the polling.
        QTRY_COMPARE(f.listRequests.load(), loads + 1);
        const Json body = Json::parse(f.server.requests().back().path == "/public/ponude_stavke_update.php"
                                          ? f.server.requests().back().body
                                          : std::string("{}"));
        Q_UNUSED(body);
    }

    void aRefusedAcceptanceTurnsBack()
    {
        // The role alone would not allow this, but the default user 4 is the author of the offers,
        // so the menu offers to revoke the acceptance.
        Fixture f(QStringLiteral("korisnik"));
        f.refuseStatus = true;
        auto *list = f.offerList();
        f.show(list);
        QTRY_COMPARE(list->cards().size(), 2);
        QCOMPARE(list->cards().first()->statusIcon(), QStringLiteral("verified"));
        QTRY_COMPARE(f.logRequests.load(), 1); // the screen's opening
        const int loads = f.listRequests;
        click(list->cards().first()->menuButton());
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QMenu *menu = list->openMenu();
        QAction *revoke = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("Opozovi prihvaćanje"))
                revoke = a;
        QVERIFY(revoke);
        // A menu entry is not a widget of its own, so the click goes to the menu at the middle of
        // that entry's rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(revoke).center());
        QTRY_COMPARE(f.snack(), QStringLiteral("Ne mogu promijeniti status: Ponuda je zaključana."));
        QTRY_COMPARE(list->cards().first()->statusIcon(), QStringLiteral("verified"));
        // Still just the opening: a change the server refused is not logged, nor does it reload
        // the list.
        QCOMPARE(f.logRequests.load(), 1);
        QCOMPARE(f.listRequests.load(), loads);
    }

    // A card's menu offers accepting and deleting only to who may do them:
    // the offer's author, an administrator and a manager. Anyone else is
    // offered the PDF alone, never a question the server then refuses.
    void cardMenuOffersWhatTheUserMay_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QStringList>("entries");
        // The first card is offer 1, which is accepted, so its menu offers to revoke and not to
        // accept. The order counts, because the lists are compared entry by entry.
        const QStringList all{QStringLiteral("Otvori PDF"), QStringLiteral("Opozovi prihvaćanje"),
                              QStringLiteral("Obriši")};
        // The served rows name user 4 as their author; user 9 therefore stands for somebody else.
        QTest::newRow("a plain user's own offer") << QStringLiteral("user") << qint64(4) << all;
        QTest::newRow("a plain user, another's offer") << QStringLiteral("user") << qint64(9)
                                                       << QStringList{QStringLiteral("Otvori PDF")};
        QTest::newRow("a manager, another's offer") << QStringLiteral("manager") << qint64(9) << all;
        QTest::newRow("an administrator, another's offer") << QStringLiteral("admin") << qint64(9) << all;
        QTest::newRow("no known role, another's offer") << QString() << qint64(9)
                                                        << QStringList{QStringLiteral("Otvori PDF")};
    }
    void cardMenuOffersWhatTheUserMay()
    {
        QFETCH(QString, role);
        QFETCH(qint64, userId);
        QFETCH(QStringList, entries);
        Fixture f(role, userId);
        auto *list = f.offerList();
        f.show(list);
        QTRY_COMPARE(list->cards().size(), 2);
        click(list->cards().first()->menuButton());
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QStringList shown;
        // Separators are actions too, with no text of interest, and would upset the comparison.
        for (QAction *a : list->openMenu()->actions())
            if (!a->isSeparator())
                shown << a->text();
        QCOMPARE(shown, entries);
        // Opened with a click, it starts on its first entry: Enter opens the PDF.
        QVERIFY(list->openMenu()->activeAction());
        QCOMPARE(list->openMenu()->activeAction()->text(), QStringLiteral("Otvori PDF"));
        list->openMenu()->close();
    }

    void narrowFilterBarTakesThreeRows()
    {
        // Braces are needed here: `Fixture f(QString());` would declare a function and not create
        // a fixture.
        Fixture f{QString()};
        auto *list = f.offerList();
        f.show(list, QSize(800, 700));
        QTRY_VERIFY(!list->filterBarInOneRow());
        // Heights are taken in the list's own coordinates, so controls with different parents can
        // be compared.
        const auto top = [list](QWidget *w) { return w->mapTo(list, QPoint()).y(); };
        QVERIFY(top(list->customerField()) < top(list->acceptedChip()));
        QVERIFY(top(list->acceptedChip()) < top(list->clearButton()));
        QCOMPARE(top(list->customerField()), top(list->supplierField()));
        // The same screen is widened in place, so the bar has to rearrange itself without being
        // built anew.
        f.window->resize(1400, 800);
        QTRY_VERIFY(list->filterBarInOneRow());
    }

    void dashboardFirstLoadFails()
    {
        Fixture f{QString()};
        // Set before the dashboard is made, so that its very first load already meets the wrong
        // value.
        f.textInMonths = true;
        auto *dash = f.dashboard();
        f.show(dash);
        QTRY_VERIFY(!dash->vm()->loading());
        // Only the start of the message is compared; the rest is the detail of the error.
        QTRY_VERIFY(f.snack().startsWith(QStringLiteral("Greška pri dohvaćanju dashboarda: ")));
        QCOMPARE(dash->chart()->emptyText(), QStringLiteral("Nema podataka za graf."));
        // One bad answer leaves the whole dashboard empty: the customers, the latest offers and
        // the summary were served correctly, yet none of them is shown, and the first figure reads
        // 0 although the server sent 2.
        QVERIFY(dash->topTexts().isEmpty());
        QVERIFY(dash->latestRows().isEmpty());
        QCOMPARE(dash->vm()->kpiAll()[0].value, QStringLiteral("0"));
        QCOMPARE(dash->tilesAll()->tiles().size(), 4);

        // "Promijeni graf" changes the chart and asks nothing.
        const size_t asked = f.server.requestCount();
        click(dash->chartToggle());
        QVERIFY(dash->vm()->lineChart());
        QVERIFY(dash->chart()->lineChart());
        QCOMPARE(dash->chartToggle()->icon(), QStringLiteral("show_chart"));
        // A request started by the switch would have been answered and counted by now, which gives
        // the comparison below its meaning.
        QTRY_VERIFY(allAnswered(f.services->apiClient()));
        QCOMPARE(f.server.requestCount(), asked);

        f.textInMonths = false;
        click(dash->refreshButton());
        QTRY_COMPARE(dash->latestRows().size(), 2);
        // The server sends March alone and the chart fills in the other months itself.
        QCOMPARE(dash->chart()->months().size(), 12);
        // Months are indexed from 0, so March, sent as 3, is at 2 and shows its one offer. Index 0
        // is January, a filled-in month with none.
        QCOMPARE(dash->chart()->tooltipFor(2)[2][0].text, QStringLiteral("1 ponuda"));
        QCOMPARE(dash->chart()->tooltipFor(0)[2][0].text, QStringLiteral("0 ponuda"));
        QCOMPARE(dash->topTexts().size(), 1);
    }
};

// The test class is declared in a .cpp file, so the moc output is included after it; without that
// the code behind Q_OBJECT would be missing when linking.
QTEST_MAIN(TstPonudeScreens)
#include "tst_ponude_screens.moc"

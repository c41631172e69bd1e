// The settings pages as a user meets them: the hub's summaries, error lines
// and editors on the page stack, the theme tiles, the schedule editor's
// leaving dialog and held-press removals, the busy captions while the
// server works, the mail switches and the typed wipe confirmation.
#include "db/user_rights.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/page_stack.h"
#include "core/daily_sales/daily_sales_api.h"
#include "core/preferences.h"
#include "core/sales/sales_api.h"
#include "core/stock/order_inquiry_prefs.h"
#include "core/stock/stock_api.h"
#include "features/settings/screens/daily_sales_data_tools_screen.h"
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "features/settings/screens/order_mail_settings_screen.h"
#include "features/settings/screens/order_recipients_screen.h"
#include "features/settings/screens/settings_screen.h"
#include "features/settings/widgets/long_press_chip.h"
#include "features/settings/widgets/settings_tiles.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/xlsx_fixtures.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>

namespace {

// The data tools' wipe is the administrator's.
const UserRights kAdmin(true, false, 1);

// One schedule as the server sends it; mask bit n stands for day n counted from Monday, so 31 = 1
// + 2 + 4 + 8 + 16 is Monday to Friday and 96 = 32 + 64 the weekend. Times and recipients are
// strings that hold JSON themselves, not nested arrays.
Json schedule(qint64 mask)
{
    return Json{{"id", 1},           {"name", "Dnevna"},      {"is_active", 1},
                {"days_mask", mask}, {"grace_minutes", 3},    {"send_for", "today"},
                {"times_json", "[\"19:00\"]"}, {"recipients_json", "[\"a@b.hr\",\"c@d.hr\"]"},
                {"next_run_at_utc", "2026-03-02 18:00:00"}};
}

// Scrolled into view, as the user would before pressing it.
void scrollTo(QWidget *w)
{
    // Goes through the whole chain of parents instead of stopping at the first scroll area, so a
    // widget inside nested areas is brought into view in each of them.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(w, 0, 40);
            // Lets the scrolling and its layout take effect before the caller works out where to
            // click.
            QCoreApplication::processEvents();
        }
}

// Scrolls first, then clicks the centre of the whole widget and handles what the click posted. A
// failed QVERIFY leaves this helper and not the test that called it, so the test goes on to its
// next check.
void click(QWidget *w)
{
    QVERIFY(w && w->isVisible());
    scrollTo(w);
    userClickCentre(w, QRectF(QPointF(0, 0), QSizeF(w->size())));
    QCoreApplication::processEvents();
}

// The members are destroyed in reverse order of their declaration: the window goes with its pages
// before the APIs, the client, the environment and the server those pages refer to. A new member
// that refers to another belongs after it.
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    SalesApi sales{*client};
    StockApi stock{*client};
    DailySalesApi daily{*client};
    ThemeController theme{*env.prefs};
    std::unique_ptr<QWidget> window;
    // Counted in the server's handler and read by the test, which run on different threads, hence
    // atomic.
    std::atomic<int> recipientReads{0};

    Fixture()
    {
        // The schedule read in these tests unless a page saves another: Monday to Friday, one time
        // and two recipients.
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"schedule", schedule(31)}}}});
        });
        server.get("/public/order_recipients.php", [this](const httplib::Request &, httplib::Response &res) {
            // The old value is compared, so the first read alone is refused and later ones bring
            // one address. A test thus meets the error line first and the count after the next
            // read.
            if (recipientReads++ == 0)
                TestServer::json(res, Json{{"ok", false}, {"error", "Nema veze s bazom"}});
            else
                TestServer::json(res, Json{{"ok", true}, {"data", {"x@y.hr"}}});
        });
    }

    // The hub's services over this fixture's server and preferences.
    SettingsServices services()
    {
        // The services refer to the fixture's own objects, so the fixture must outlive a hub built
        // from them. Designated initializers have to follow the order of the struct's fields.
        return SettingsServices{.sales = sales,
                                .stock = stock,
                                .dailySales = daily,
                                .prefs = *env.prefs,
                                .theme = theme,
                                .reportSessions = {},
                                .pdfSettingsPage = {},
                                .pdfPonudePage = {},
                                .pdfKeys = {"pdfFolderPath", "pdfFileNamePrefix", "servis_uređaja", "pdf_ponude_folder"}};
    }

    // Puts root at the bottom of a new page stack inside a visible window and returns the stack.
    // The window owns the stack through its layout, so resetting the window also destroys the
    // pages.
    PageStack *show(QWidget *root)
    {
        window = std::make_unique<QWidget>();
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        auto *stack = new PageStack(root);
        l->addWidget(stack);
        window->resize(1200, 900);
        window->show();
        // Set for each test's new window; snack bars and the wipe's dialog are looked up among
        // this window's children.
        setNeuOverlayMainWindow(window.get());
        // QVERIFY cannot be used here, as it returns without a value from a function that has to
        // return the stack.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return stack;
    }

    // Goes through the bars from the last one backwards and skips hidden ones, so an earlier
    // message still in the window does not hide the latest. It needs a window, so show() must have
    // run.
    QString snack() const
    {
        const auto bars = window->findChildren<NeuSnackBar *>();
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            if ((*it)->isVisible())
                return (*it)->message();
        return QString();
    }
};

// The shown text under `page` that starts with `prefix`, empty for none.
QString shownTextStarting(QWidget *page, const QString &prefix)
{
    // Pages rebuild their forms, and labels of an older form can still be among the children;
    // asking for visible ones avoids reading a stale text.
    for (DsText *t : page->findChildren<DsText *>())
        if (t->isVisible() && t->text().startsWith(prefix))
            return t->text();
    return QString();
}

// The shown chip of the schedule's recipient `address`, nullptr for none.
LongPressChip *shownChip(QWidget *page, const QString &address)
{
    // Chips are found by object name and then by label, and looked up again after a change: a chip
    // kept from before may belong to a form already replaced.
    for (auto *c : page->findChildren<LongPressChip *>(QStringLiteral("recipientChip")))
        if (c->params().label == address && c->isVisible())
            return c;
    return nullptr;
}

} // namespace

// Each slot makes its own Fixture, with its own server, preferences and window, so no stored
// setting or request count passes from one test to the next.
class TstSettingsScreens : public QObject
{
    Q_OBJECT
private slots:
    // Follows one hub through its life: the first reads, the theme, a folder and a file name, an
    // editor pushed and popped, and the closing. The steps build on each other, as the failed
    // first read and the name not yet stored are both picked up later.
    void hubSummariesThemeAndEditors()
    {
        Fixture f;
        QList<ManualOneShotTimer *> timers;
        SettingsServices s = f.services();
        // Answers the folder question at once with a fixed path, so no system dialog opens.
        s.chooser = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/srv/uvoz"); };
        // Gives the hub timers the test controls. They are not fired here, so the typed file name
        // stays unsaved until the hub goes. The list holds plain pointers, as the timers belong to
        // whoever asked for them.
        s.timers = [&timers] {
            auto t = std::make_unique<ManualOneShotTimer>();
            timers << t.get();
            return std::unique_ptr<OneShotTimer>(std::move(t));
        };
        auto *hub = new SettingsScreen(std::move(s));
        PageStack *stack = f.show(hub);
        // Worked out from the fixture's schedule: mask 31 becomes Pon–Pet, followed by its one
        // time and the count of its two recipients.
        QTRY_COMPARE(hub->tile(QStringLiteral("Postavke automatskog izvještavanja"))->subtitle(),
                     QStringLiteral("Aktivno · Pon–Pet · 19:00 · 2 prim."));
        QTRY_COMPARE(hub->recipientsLineText(), QStringLiteral("Ne mogu učitati: Nema veze s bazom"));
        // A subject that has not been set shows a dash rather than an empty value.
        QCOMPARE(hub->row(QStringLiteral("orders.Predmet"))->value(), QStringLiteral("—"));

        // Theme: the three tiles, each pressed sets its mode.
        const QList<ThemeModeSetting> modes = {ThemeModeSetting::system, ThemeModeSetting::light, ThemeModeSetting::dark};
        // The same index picks the tile and the expected mode, so the list of modes must keep the
        // order of the tiles on the page.
        for (int i : {2, 1, 0}) {
            click(hub->themeTile(i));
            QTRY_COMPARE(f.theme.mode(), modes[i]);
        }

        // An import folder and a file name, shown at once and stored.
        click(hub->tile(QStringLiteral("Folder za uvoz prodaje")));
        QTRY_COMPARE(hub->row(QStringLiteral("import.Prodaja"))->value(), QStringLiteral("/srv/uvoz"));
        QCOMPARE(f.env.prefs->getString(QStringLiteral("sales_import_folder")).value_or(QString()),
                 QStringLiteral("/srv/uvoz"));
        NeuField *name = hub->nameField(SettingsHubVM::ImportKind::sales);
        click(name->lineEdit());
        // Typed with a blank at either end: the summary row shows the trimmed name at once.
        QTest::keyClicks(name->lineEdit(), QStringLiteral(" promet.xlsx "));
        QCOMPARE(hub->row(QStringLiteral("import.Prodaja dat."))->value(), QStringLiteral("promet.xlsx"));
        // The key is still missing although the row shows the name, so showing and storing are
        // separate steps; this makes the check after the closing meaningful.
        QVERIFY(!f.env.prefs->contains(QStringLiteral("sales_import_filename")));

        // The recipients editor on the page stack; going back reads the count again.
        click(hub->tile(QStringLiteral("Uredi primatelje narudžbi")));
        QTRY_VERIFY(qobject_cast<OrderRecipientsScreen *>(stack->top()));
        // The editor sends a read of its own. It must be over before the count is taken, or that
        // read could be mistaken for the one made on going back.
        QTRY_VERIFY(allAnswered(*f.client));
        const int reads = f.recipientReads.load();
        QVERIFY(await(stack->pop()));
        // Exactly one more read than before: the return refreshes the summary once.
        QTRY_COMPARE(f.recipientReads.load(), reads + 1);
        QTRY_COMPARE(hub->recipientsLineText(), QStringLiteral("1"));

        // Closing the hub writes the name still waiting for its pause.
        f.window.reset();
        // The window's reset destroyed the hub with the name still pending, so the write has to
        // happen on its way out. The preferences belong to the fixture's environment and can still
        // be read.
        QCOMPARE(f.env.prefs->getString(QStringLiteral("sales_import_filename")).value_or(QString()),
                 QStringLiteral("promet.xlsx"));
    }

    // An address refused on Enter leaves the focus in the field, so it is
    // corrected where it was typed; the next key goes on typing there.
    void refusedRecipientKeepsTheFocus()
    {
        // Three ways on from a refused address are tried in one field: the focus after Enter,
        // typing on, and the add button used from the keyboard. The text must come through each
        // unharmed.
        Fixture f;
        auto *page = new OrderRecipientsScreen(f.stock, UserRights(false, true, 1));
        f.show(page);
        QTRY_VERIFY(allAnswered(*f.client));
        auto *field = page->findChild<NeuField *>();
        QVERIFY(field);
        userType(field->lineEdit(), QStringLiteral("nije-adresa"));
        userKey(field->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!f.snack().isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field->lineEdit()));
        // The new letter must be appended. Had the refusal selected the text, this key would have
        // replaced it; had it moved the caret, the x would stand elsewhere.
        userTypeFocused(field->lineEdit(), QStringLiteral("x"));
        QCOMPARE(field->text(), QStringLiteral("nije-adresax"));
        // The add button reached by Tab and pressed: the field takes the
        // focus back.
        userKey(field->lineEdit(), Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != field->lineEdit());
        // By now the focus is on the button, so the space presses it. That the text is unchanged
        // below also shows that the space was not typed into the field.
        userKey(field->lineEdit(), Qt::Key_Space);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field->lineEdit()));
        QCOMPARE(field->text(), QStringLiteral("nije-adresax"));
    }

    // A role the server refuses a change of the schedule to sees the
    // editor read-only with the reason, as the company profile shows; it is
    // never let edit until "Spremi" is refused.
    void scheduleIsReadOnlyForARoleThatMayNotChangeIt_data()
    {
        // The row without a role expects the same as "user": a missing role must not be taken as a
        // right to edit.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayEdit");
        QTest::newRow("korisnik") << "user" << false;
        QTest::newRow("no role stored") << "" << false;
        QTest::newRow("manager") << "manager" << true;
        QTest::newRow("admin") << "admin" << true;
    }
    void scheduleIsReadOnlyForARoleThatMayNotChangeIt()
    {
        QFETCH(QString, role);
        QFETCH(bool, mayEdit);
        Fixture f;
        // The key is left unset for the empty role, so that row tests a missing preference and not
        // one that holds an empty text. It is stored before the hub is built.
        if (!role.isEmpty())
            f.env.prefs->setString(QStringLiteral("role"), role);
        auto *hub = new SettingsScreen(f.services());
        PageStack *stack = f.show(hub);
        click(hub->tile(QStringLiteral("Postavke automatskog izvještavanja")));
        DailySalesScheduleScreen *page = nullptr;
        // The assignment sits inside the macro on purpose: it is repeated at each try until the
        // top page is the schedule screen, and page is then set for the lines below. The extra
        // brackets mark it as an assignment.
        QTRY_VERIFY((page = qobject_cast<DailySalesScheduleScreen *>(stack->top())));
        // The form is built from the schedule the server sends, so nothing can be checked on it
        // before that has arrived.
        QTRY_VERIFY(page->vm().edited().has_value());
        auto *note = page->findChild<QWidget *>(QStringLiteral("scheduleRightsNote"));
        QVERIFY(note);
        // The note is there for each role and just its visibility differs, which is why it can be
        // required before this comparison.
        QTRY_COMPARE(note->isVisible(), !mayEdit);
        // The form is built again on every change: the chip shown now.
        const auto shownPreset = [page]() -> QWidget * {
            for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("preset")))
                if (w->isVisible())
                    return w;
            return nullptr;
        };
        QWidget *preset = nullptr;
        QTRY_VERIFY((preset = shownPreset()));
        QCOMPARE(preset->isEnabled(), mayEdit);
        // Pressed in the read-only case as well: a chip that merely looked disabled would change
        // the schedule and make it dirty.
        click(preset);
        QCOMPARE(page->vm().dirty(), mayEdit);
        // The press above made the schedule dirty for a role that may edit, so the button is
        // enabled there; for the others it stays off and its tooltip gives the reason.
        QCOMPARE(page->saveButton()->isEnabled(), mayEdit);
        if (!mayEdit)
            QVERIFY(page->saveButton()->toolTip().contains(QStringLiteral("samo administrator i menadžer")));
    }

    // Each row says whether the page is left and how many saves reach the server. The two "Spremi"
    // rows both post once; a refused save keeps the page open, so the edit is not lost.
    void scheduleLeavingDialog_data()
    {
        QTest::addColumn<int>("answer"); // 0 Odustani, 1 Odbaci, 2 Spremi
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("saves");
        QTest::newRow("Odustani") << 0 << false << false << 0;
        QTest::newRow("Odbaci") << 1 << false << true << 0;
        QTest::newRow("Spremi") << 2 << false << true << 1;
        QTest::newRow("Spremi, failing") << 2 << true << false << 1;
    }
    // The leaving question is raised by the page stack's pop, so the test answers it in mid-pop
    // and then looks at three things: the pop's result, the requests sent and, after a failure,
    // the edit itself.
    void scheduleLeavingDialog()
    {
        QFETCH(int, answer);
        QFETCH(bool, failing);
        QFETCH(bool, gone);
        QFETCH(int, saves);
        Fixture f;
        std::atomic<int> posted{0};
        f.server.post("/public/daily_sales_schedule_update.php", [&](const httplib::Request &, httplib::Response &res) {
            ++posted;
            if (failing)
                TestServer::json(res, Json{{"error", "nope"}}, 500);
            else
                TestServer::json(res, Json{{"data", {{"schedule", schedule(96)}}}});
        });
        // A plain page lies beneath, so that the schedule has something to go back to when it is
        // popped.
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new DailySalesScheduleScreen(f.sales);
        stack->push(page);
        QTRY_VERIFY(page->vm().edited().has_value());
        // Day 6 is bit 64, which mask 31 lacks, so this adds Sunday: 31 + 64 = 95. Without an
        // unsaved change there would be nothing to ask about on leaving.
        page->vm().toggleDay(6);
        QVERIFY(page->vm().dirty());
        // The task is kept and not awaited yet: it finishes when the question is answered, and
        // waiting for it here would block the test before it can give the answer.
        QCoro::Task<bool> leaving = stack->pop();
        const QString buttons[] = {QStringLiteral("leaveStay"), QStringLiteral("leaveDiscard"),
                                   QStringLiteral("leaveSave")};
        answerLeaveQuestion(buttons[answer]);
        // A check that fails inside the helper ends just the helper. Going on would wait for a
        // task whose question may still be open.
        if (QTest::currentTestFailed())
            return;
        const bool left = await(std::move(leaving));
        QCOMPARE(left, gone);
        QCOMPARE(posted.load(), saves);
        if (failing) {
            QVERIFY(f.snack().startsWith(QStringLiteral("Greška pri spremanju: ")));
            // The refused save must leave the edited mask in place: 95, not the 31 last read from
            // the server.
            QCOMPARE(page->vm().edited()->daysMask, qint64(31 | 64)); // the edit is kept
            QCOMPARE(stack->top(), page);
        }
    }

    // While the server works on a save, an import or a wipe, its button says
    // so and takes no press; the answer brings the button's own caption back.
    void busyCaptionsWhileTheServerWorks()
    {
        // The replies are held back by a latch, so each busy state lasts until the test has looked
        // at it and does not depend on timing. The schedule page is done first, then import and
        // wipe side by side.
        Fixture f;
        // The handlers hold copies of this latch, and copies work on one shared state: held() here
        // counts the requests that wait in them.
        const Latch latch = f.server.latch();
        f.server.post("/public/daily_sales_schedule_update.php", [latch](const httplib::Request &, httplib::Response &res) {
            latch.wait();
            TestServer::json(res, Json{{"data", {{"schedule", schedule(96)}}}});
        });
        f.server.post("/public/daily_sales_upsert.php", [latch](const httplib::Request &, httplib::Response &res) {
            latch.wait();
            TestServer::json(res, Json{{"ok", true}});
        });
        f.server.post("/public/daily_sales_clear.php", [latch](const httplib::Request &, httplib::Response &res) {
            latch.wait();
            TestServer::json(res, Json{{"ok", true}, {"data", Json::object()}});
        });
        auto *root = new QWidget;
        PageStack *stack = f.show(root);

        auto *schedulePage = new DailySalesScheduleScreen(f.sales);
        stack->push(schedulePage);
        QTRY_VERIFY(schedulePage->vm().edited().has_value());
        schedulePage->vm().toggleDay(6);
        NeuSoftButton *save = schedulePage->saveButton();
        QCOMPARE(save->params().label, QStringLiteral("Spremi"));
        click(save);
        // One held request means the save has reached the server and has no answer yet, so the
        // busy caption can be read without a race.
        QTRY_COMPARE(latch.held(), 1);
        QCOMPARE(save->params().label, QStringLiteral("Spremam..."));
        QVERIFY(!save->isActive()); // inert while the work of its press runs
        latch.open();
        QTRY_COMPARE(save->params().label, QStringLiteral("Spremi"));
        // The answer carries mask 96 while the edit was 95, and the page still counts as
        // unchanged: after a save the server's version is the one compared with.
        QVERIFY(!schedulePage->vm().dirty());
        // Closed again, so that the import and the wipe are held as the save was. The pop that
        // follows raises no question, because the page is no longer dirty.
        latch.close();
        QVERIFY(await(stack->pop()));

        // A heading row and one line of data on the manual_sales sheet, and no visitors sheet.
        // That gives the result checked at the end: 1 saved for the one, 0 for the other.
        const QByteArray book = fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
            {QStringLiteral("manual_sales"),
             {QVariantList{QStringLiteral("sale_date"), QStringLiteral("web_mp")},
              QVariantList{QStringLiteral("2024-01-05"), 12.5}}}});
        // The file choice and the wipe's question are answered by these callbacks, so neither
        // opens a dialog that the test would have to work through.
        DailyToolsUi ui;
        ui.pickWorkbook = [book]() -> QCoro::Task<std::optional<QPair<QString, QByteArray>>> {
            co_return QPair<QString, QByteArray>{QStringLiteral("dan.xlsx"), book};
        };
        ui.confirmWipe = []() -> QCoro::Task<bool> { co_return true; };
        auto *tools = new DailySalesDataToolsScreen(f.daily, {}, kAdmin, std::move(ui));
        stack->push(tools);
        QTRY_VERIFY(tools->isVisible());
        NeuPrimaryButton *import = tools->importButton();
        NeuPrimaryButton *wipe = tools->wipeButton();
        click(import);
        QTRY_COMPARE(latch.held(), 1);
        QCOMPARE(import->shownLabel(), QStringLiteral("Importiram..."));
        QVERIFY(!import->isActive());
        // Pressed while the import is still held: the two actions do not block each other, and the
        // latch then counts two waiting requests.
        click(wipe);
        QTRY_COMPARE(latch.held(), 2);
        QCOMPARE(wipe->shownLabel(), QStringLiteral("Brisem..."));
        QVERIFY(!wipe->isActive());
        QCOMPARE(import->shownLabel(), QStringLiteral("Importiram...")); // each keeps its own
        // Releases both requests at once; they may be answered in either order, so each caption is
        // awaited separately.
        latch.open();
        QTRY_COMPARE(import->shownLabel(), QStringLiteral("Odaberi XLSX i import"));
        QTRY_COMPARE(wipe->shownLabel(), QStringLiteral("Obrisi Daily Sales podatke"));
        QVERIFY(import->isActive());
        QVERIFY(wipe->isActive());
        QCOMPARE(tools->vm().importResult().value_or(QString()),
                 QString::fromUtf8("promet (manual_sales): spremljeno 1, neuspjelo 0; posjetitelji (visitors): spremljeno 0, neuspjelo 0"));
    }

    // Every move of the grace slider is the grace, not only a drag: a click
    // on its track and an arrow key each change the stored figure, the
    // "Trenutno" line follows, and "Spremi" sends what the slider shows.
    void graceFollowsEveryMoveOfItsSlider()
    {
        Fixture f;
        // Starts at -1, which no slider position here gives, so a request that was not sent cannot
        // pass for a grace of 0.
        std::atomic<int> sentGrace{-1};
        f.server.post("/public/daily_sales_schedule_update.php", [&sentGrace](const httplib::Request &req,
                                                                               httplib::Response &res) {
            sentGrace = Json::parse(req.body)["grace_minutes"].get<int>();
            TestServer::json(res, Json{{"data", {{"schedule", schedule(31)}}}});
        });
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new DailySalesScheduleScreen(f.sales);
        stack->push(page);
        QTRY_VERIFY(page->vm().edited().has_value());
        // Searches for the line at each call, as a change of the grace rebuilds the page and an
        // older label would keep the old figure.
        auto shownNow = [page] { return shownTextStarting(page, QStringLiteral("Trenutno: ")); };
        QCOMPARE(shownNow(), QStringLiteral("Trenutno: 3 min"));
        NeuSlider *slider = page->graceSlider();
        QTRY_VERIFY(slider->isVisible());
        QCOMPARE(slider->value(), 3);
        scrollTo(slider);
        userClick(slider, QPointF(slider->width() - 4, slider->height() / 2.0)); // on the track, right of the handle
        QCoreApplication::processEvents();
        const int clicked = slider->value();
        // The exact value depends on the slider's width, so the test asks for more than 3 and uses
        // the value found as the base for the checks that follow.
        QVERIFY(clicked > 3);
        // The model, the text and the dirty flag are checked after a single click, with no drag,
        // because a form that listened to dragging alone would miss this move.
        QCOMPARE(page->vm().edited()->graceMinutes, qint64(clicked));
        QCOMPARE(shownNow(), QStringLiteral("Trenutno: %1 min").arg(clicked));
        QVERIFY(page->vm().dirty());

        QCOMPARE(QApplication::focusWidget(), slider); // the click gave it the keys
        // Sent to whatever has the focus, as a real key would be. The key takes one off, so a
        // click that gave 58 would lead to 57 in the slider, the model and the line.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(slider->value(), clicked - 1);
        QCOMPARE(page->vm().edited()->graceMinutes, qint64(clicked - 1));
        QCOMPARE(shownNow(), QStringLiteral("Trenutno: %1 min").arg(clicked - 1));
        QCOMPARE(QApplication::focusWidget(), slider); // the page's rebuild leaves it in place

        click(page->saveButton());
        // Compared with the value after the key, not the one after the click, so a save that sent
        // an earlier figure would fail.
        QTRY_COMPARE(sentGrace.load(), clicked - 1);
    }

    // The report of a day goes out once however often "Odaberi datum i
    // pošalji" is pressed: the button is busy while the send runs, a press
    // then starts nothing, and the success is said once.
    void aReportIsSentOncePerFlow()
    {
        // A report session that builds no workbook: it mails a file made by the test, but through
        // the real DailySalesApi, so the request goes to the test's server and can be held there.
        struct MailingSession : DailyReportSession
        {
            DailySalesApi *api = nullptr;
            QString file;
            // Kept from setSelectedDate and sent in ISO form with the mail, so the date has to be
            // set before the sending starts.
            QDate day;
            void setSelectedDate(const QDate &d) override { day = d; }
            QCoro::Task<void> refresh() override { co_return; }
            QStringList recipients() const override { return {QStringLiteral("a@b.hr")}; }
            QCoro::Task<void> sendEmailReport() override
            {
                co_await api->sendDailySalesEmailWithAttachment(file, QStringLiteral("dnevna_prodaja.xlsx"),
                                                                day.toString(Qt::ISODate), recipients());
            }
            // Reports no failure; the flow is then expected to end with the success notice.
            std::optional<QString> error() const override { return std::nullopt; }
        };
        Fixture f;
        const Latch latch = f.server.latch();
        std::atomic<int> mails{0};
        f.server.post("/public/daily_sales_send_report_upload.php",
                      [&mails, latch](const httplib::Request &, httplib::Response &res) {
                          // Counted before the wait, so a second request would show in the count
                          // even while it was held back.
                          ++mails;
                          latch.wait();
                          TestServer::json(res, Json{{"ok", true}});
                      });
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.xlsx"));
        {
            // The inner block closes the file, and with that writes it out, before the upload
            // reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write("PK") == 2);
        }
        DailyToolsUi ui;
        // The date and the confirmation are answered at once, so one press of the button leads
        // straight to the send.
        ui.pickReportDate = []() -> QCoro::Task<std::optional<QDate>> { co_return QDate(2024, 3, 5); };
        ui.confirmReport = [](QDate, QStringList) -> QCoro::Task<bool> { co_return true; };
        QStringList notices;
        ui.notify = [&notices](const QString &t, ToolNotice) { notices << t; };
        // Makes a new session for each flow. A second flow started by mistake would thus have a
        // session of its own and could send a second mail, which the count would reveal.
        auto sessions = [&f, file] {
            auto session = std::make_unique<MailingSession>();
            session->api = &f.daily;
            session->file = file;
            return std::unique_ptr<DailyReportSession>(std::move(session));
        };
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new DailySalesDataToolsScreen(f.daily, sessions, kAdmin, std::move(ui));
        stack->push(page);
        NeuPrimaryButton *send = page->reportButton();
        QTRY_VERIFY(send->isVisible());
        QCOMPARE(send->shownLabel(), QString::fromUtf8("Odaberi datum i pošalji"));
        click(send);
        QTRY_COMPARE(latch.held(), 1);
        QCOMPARE(send->shownLabel(), QString::fromUtf8("Šaljem..."));
        QVERIFY(!send->isActive());
        // The button is inactive, so this press must start nothing. It comes before the latch
        // opens, while the first send is certain to be still running.
        click(send); // a second press while the first send runs
        latch.open();
        QTRY_COMPARE(send->shownLabel(), QString::fromUtf8("Odaberi datum i pošalji"));
        // Waits until no request is open. Otherwise a second mail on its way could arrive after
        // the count was compared.
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(mails.load(), 1);
        // The whole list is compared, so a notice said twice fails as well as a missing one.
        QCOMPARE(notices, QStringList{QString::fromUtf8("Poslano uspješno!")});
        QVERIFY(send->isActive());
    }

    // A recipient goes by a press held on its chip (or Delete on it), after
    // the confirmation; a tap, or a press that moves away, removes nothing.
    void recipientRemovedByAHeldPress()
    {
        Fixture f;
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new DailySalesScheduleScreen(f.sales);
        stack->push(page);
        QTRY_VERIFY(page->vm().edited().has_value());
        // Both helpers read the page afresh, as confirming a removal replaces the chips and
        // changes the list in the model.
        auto chipFor = [page](const QString &address) { return shownChip(page, address); };
        auto recipients = [page] { return page->vm().edited()->recipients; };
        LongPressChip *chip = nullptr;
        QTRY_VERIFY((chip = chipFor(QStringLiteral("a@b.hr")))); // shown once the page has come in
        scrollTo(chip);
        // In the chip's own coordinates, so it remains right if the page scrolls between the
        // presses.
        const QPoint centre = chip->faceRect().center().toPoint();

        click(chip); // a tap alone
        QVERIFY(!neuCurrentDialog());
        // The list is unchanged and in its order, and the chip has not been rebuilt, so the same
        // pointer serves for the next two presses.
        QCOMPARE(recipients(), (QStringList{QStringLiteral("a@b.hr"), QStringLiteral("c@d.hr")}));

        // Pressed, then moved further than a drag: the hold is off.
        QTest::mousePress(chip, Qt::LeftButton, {}, centre);
        QVERIFY(chip->holding());
        // Four pixels beyond the distance at which Qt takes a movement for a drag. A smaller move
        // would count as an unsteady hand and leave the hold running.
        QTest::mouseMove(chip, centre + QPoint(QApplication::startDragDistance() + 4, 0));
        QVERIFY(!chip->holding());
        QTest::mouseRelease(chip, Qt::LeftButton, {}, centre);
        // The release back at the centre must not revive the hold or count as a tap that opens the
        // question.
        QVERIFY(!neuCurrentDialog());

        // Held still: the confirmation opens while the button is still down.
        QTest::mousePress(chip, Qt::LeftButton, {}, centre);
        // Nothing but time passes between the press and this wait; the dialog has to come from the
        // hold itself, before the button is let go.
        QTRY_VERIFY(neuCurrentDialog());
        QTest::mouseRelease(chip, Qt::LeftButton, {}, centre);
        // The release arrives when the dialog already covers the page. The chip must still drop
        // its pressed look, or it would stay down behind the question.
        QVERIFY(!chip->isPressed());
        QPointer<NeuModalOverlay> dialog = neuCurrentDialog();
        dialog->finish(NeuModalOverlay::True);
        // Confirming removes the address from the edited schedule. The chips are built again after
        // this, so the old pointer is not used any more.
        QTRY_COMPARE(recipients(), QStringList{QStringLiteral("c@d.hr")});
        QVERIFY(page->vm().dirty());

        // Delete on the focused chip asks too; declining keeps the address.
        LongPressChip *other = nullptr;
        QTRY_VERIFY((other = chipFor(QStringLiteral("c@d.hr")))); // the rebuilt list
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Delete);
        QTRY_VERIFY(neuCurrentDialog());
        neuCurrentDialog()->finish(NeuModalOverlay::False);
        // The dialog is gone before the list is read, so a removal that wrongly followed the
        // refusal would have had its chance to happen.
        QTRY_VERIFY(!neuCurrentDialog());
        QCOMPARE(recipients(), QStringList{QStringLiteral("c@d.hr")});
    }

    // An address as long as the limit allows, added by typing it and Enter:
    // its chip fits the row, keeps the delete icon and the start of the
    // address in view, and names the whole address on hover; the heading
    // counts with the noun that agrees ("1 primatelj", "3 primatelja").
    void aLongRecipientFitsItsRow()
    {
        // Starts with the two recipients of the fixture, adds a third and takes the first two
        // away, so the heading passes through 2, 3 and 1 and the long chip is measured in between.
        Fixture f;
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new DailySalesScheduleScreen(f.sales);
        stack->push(page);
        QTRY_VERIFY(page->vm().edited().has_value());
        auto heading = [page] { return shownTextStarting(page, QStringLiteral("Primatelji · ")); };
        QTRY_COMPARE(heading(), QStringLiteral("Primatelji · 2 primatelja"));
        QLineEdit *email = nullptr;
        // The page has more than one input field, so the right one is picked by its label.
        for (auto *field : page->findChildren<NeuField *>())
            if (field->params().label == QStringLiteral("Dodaj email"))
                email = field->lineEdit();
        QVERIFY(email);
        // 246 characters: four runs of 60, an @, two dots and ".hr". The domain is split by dots
        // because a single label may not be longer than 63 characters.
        const QString address = QString(60, u'a') + u'@' + QString(60, u'b') + u'.' + QString(60, u'c') + u'.'
            + QString(60, u'd') + QStringLiteral(".hr");
        email->setFocus();
        QTest::keyClicks(email, address);
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_COMPARE(page->vm().edited()->recipients.size(), 3);
        QTRY_COMPARE(heading(), QStringLiteral("Primatelji · 3 primatelja"));
        LongPressChip *chip = nullptr;
        QTRY_VERIFY((chip = shownChip(page, address)));
        QWidget *row = chip->parentWidget();
        // The row's width is the limit. A chip sized by its full text would be far wider and push
        // its delete icon out of sight.
        QVERIFY2(chip->width() <= row->width(), qPrintable(QStringLiteral("chip %1 px in a row of %2 px")
                                                               .arg(chip->width())
                                                               .arg(row->width())));
        const QRectF content = chip->contentRect(), face = chip->faceRect();
        // The width can be right while the drawing still runs over the edge, so what is drawn is
        // compared with the face, with half a pixel allowed for rounding.
        QVERIFY2(face.adjusted(-0.5, -0.5, 0.5, 0.5).contains(content),
                 qPrintable(QStringLiteral("drawn at %1..%2 on a face of %3..%4")
                                .arg(content.left())
                                .arg(content.right())
                                .arg(face.left())
                                .arg(face.right())));
        // The address is cut at its end: the first letters stay, an ellipsis closes the label, and
        // the tooltip has the part that is missing.
        QVERIFY(chip->shownLabel().startsWith(QStringLiteral("aaaa")));
        QVERIFY(chip->shownLabel().endsWith(QChar(0x2026)));
        QVERIFY(chip->toolTip().contains(address));

        // Two taken away leave one, counted in the singular.
        for (const QString &gone : {QStringLiteral("a@b.hr"), QStringLiteral("c@d.hr")}) {
            // Looked up in each turn, as the first removal rebuilds the chips and a pointer to the
            // second taken earlier could be stale.
            LongPressChip *c = nullptr;
            QTRY_VERIFY((c = shownChip(page, gone)));
            c->setFocus();
            QTest::keyClick(c, Qt::Key_Delete);
            QTRY_VERIFY(neuCurrentDialog());
            neuCurrentDialog()->finish(NeuModalOverlay::True);
            // Waits for the model to drop the address, so the next turn starts from the shorter
            // list.
            QTRY_VERIFY(!page->vm().edited()->recipients.contains(gone));
        }
        QTRY_COMPARE(heading(), QStringLiteral("Primatelji · 1 primatelj"));
    }

    // The mail settings' switches: a click on the switch or on its row's
    // label flips it and stores the flag at once.
    void mailSwitchesStoreAtOnce()
    {
        Fixture f;
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        auto *page = new OrderMailSettingsScreen(*f.env.prefs, std::make_unique<ManualOneShotTimer>());
        stack->push(page);
        QTRY_VERIFY(page->isVisible());
        const QList<NeuSwitch *> switches = page->switches();
        QCOMPARE(switches.size(), 3);
        // Nothing has been stored yet, so on is the default for the three switches, and the clicks
        // below turn two of them off.
        for (NeuSwitch *sw : switches)
            QVERIFY(sw->isOn());
        click(switches.at(0));
        // The stored value has to be there and be false; an optional without a value would mean
        // that the click had not been written.
        QCOMPARE(f.env.prefs->getBool(order_inquiry::kIncludeSignatureKey), std::optional<bool>(false));
        // The switch's parent is taken as its row, and a point 20 px from the left edge lies on
        // the label, away from the switch itself.
        QWidget *autoNoteRow = switches.at(2)->parentWidget();
        userClick(autoNoteRow, QPointF(20, autoNoteRow->height() / 2.0)); // on the label
        QCoreApplication::processEvents();
        QVERIFY(!switches.at(2)->isOn());
        QCOMPARE(f.env.prefs->getBool(order_inquiry::kIncludeAutoNoteKey), std::optional<bool>(false));
    }

    void wipeNeedsTheTypedWord()
    {
        // Goes from the tick box through the typed word to the server's answer. The box is
        // unticked first, as its state is sent with the wipe.
        Fixture f;
        std::atomic<int> wipes{0};
        f.server.post("/public/daily_sales_clear.php", [&wipes](const httplib::Request &req, httplib::Response &res) {
            ++wipes;
            // The count for QMR in the answer depends on the flag in the request: 2 if it was sent
            // as true, 0 otherwise. The "QMR dnevno 0" in the result thus proves that the unticked
            // box reached the server.
            const bool qmr = Json::parse(req.body)["include_qmr"].get<bool>();
            TestServer::json(res, Json{{"ok", true}, {"data", {{"records_deleted", 3}, {"qmr_daily_deleted", qmr ? 2 : 0}}}});
        });
        auto *root = new QWidget;
        PageStack *stack = f.show(root);
        // No callbacks are handed over, so the page asks with its own dialog, the one with the
        // field for the word.
        auto *page = new DailySalesDataToolsScreen(f.daily, {}, kAdmin);
        stack->push(page);
        QTRY_VERIFY(page->isVisible());
        userClick(page->qmrBox(), QPointF(8, page->qmrBox()->height() / 2.0)); // on its box
        QCoreApplication::processEvents();
        QVERIFY(!page->vm().includeQmr());
        click(page->wipeButton());
        // The dialog is looked up in the window, not in the page, and awaited, as it opens in the
        // course of the click's handling.
        QTRY_VERIFY(f.window->findChild<QLineEdit *>(QStringLiteral("wipeConfirmField")));
        auto *field = f.window->findChild<QLineEdit *>(QStringLiteral("wipeConfirmField"));
        auto *confirm = f.window->findChild<NeuPrimaryButton *>(QStringLiteral("wipeConfirmButton"));
        QTRY_VERIFY(field->isVisible());
        // Drawn as it acts: inactive (faded, no hand cursor) until the word is typed.
        QVERIFY(!confirm->isActive());
        // With the háček the word does not match, so the button stays off; the form without it is
        // accepted below even with blanks round it.
        field->setText(QString::fromUtf8("obriši"));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!confirm->isActive());
        field->setText(QStringLiteral("  obrisi "));
        // Enabled and active are asked separately, since the button must both take the press and
        // look as if it does.
        QVERIFY(confirm->isEnabled());
        QVERIFY(confirm->isActive());
        click(confirm);
        // The answer names two counts. 3 goes to the daily sales, and the kinds that it leaves out
        // are shown as 0 instead of being dropped from the line.
        QTRY_COMPARE(page->vm().clearResult().value_or(QString()),
                     QString::fromUtf8("Obrisano: dnevni promet 3, posjetitelji 0, poslani izvještaji 0, automatska "
                                       "slanja 0, QMR dnevno 0"));
        QCOMPARE(wipes.load(), 1);
        QCOMPARE(f.snack(), QStringLiteral("Brisanje zavrseno. Recipients su sacuvani."));
    }
};

// Supplies main() and the QApplication. The moc output follows it because the test class with its
// Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TstSettingsScreens)
#include "tst_settings_screens.moc"

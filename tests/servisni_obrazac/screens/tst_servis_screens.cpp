// The service screens as a user works them: the intake form filled and
// saved (its layout at two widths), the documents list with its cards and
// the "Nema korisnika" panel, the details' "—" rules, and the PDF settings
// with their live preview, saving and the folder chooser.
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/screens/pdf_settings_screen.h"
#include "servisni_obrazac/screens/pregled_servis_dokumenata_screen.h"
#include "servisni_obrazac/screens/servis_dokument_detalji_screen.h"
#include "servisni_obrazac/screens/servis_form_screen.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "servisni_obrazac/widgets/neu_servis_doc_card.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"
#include "utils/live_pointer.h"

#include <QSet>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <mutex>

using namespace servis;

namespace {

// Presses the middle of the widget and then runs the pending events, so what the press set off
// directly can be checked on the next line. A null or hidden widget fails the test and skips the
// press, but QVERIFY returns only from this helper: the calling test goes on to its next line.
void click(QWidget *w)
{
    QVERIFY(w && w->isVisible());
    userClickCentre(w, QRectF(QPointF(0, 0), QSizeF(w->size())));
    QCoreApplication::processEvents();
}

// Replaces the field's text, since everything in it is selected before the first key. The edit is
// left unfinished: a test that needs the value taken over, as with dates, must send Tab
// afterwards. The text is read as Latin-1, so letters such as "č" cannot be passed here.
void type(NeuField *f, const char *text)
{
    f->lineEdit()->setFocus();
    f->lineEdit()->selectAll();
    QTest::keyClicks(f->lineEdit(), QString::fromLatin1(text));
}

// The service endpoints behind one test server. Creation, PDF data and log calls get fixed
// answers, while the list and the single record answer with whatever the test has put in `list`
// and `one`. The tests here set those two before they make a client, so no request can meet a
// half-written value.
struct Server
{
    TestServer server;
    std::mutex m;
    // A successful reply without rows, so a test that leaves it alone gets the empty list.
    Json list = Json{{"ok", true}, {"data", {{"rows", Json::array()}}}};
    Json one = Json{{"ok", true}, {"data", Json::object()}};
    // Creations wait here while it is closed.
    Latch createGate = server.latch();
    Server()
    {
        // Opened at once, so creations pass straight through unless a test closes the gate itself.
        createGate.open();
        server.post("/public/servis_forms/create.php", [this](const httplib::Request &, httplib::Response &res) {
            // The wait comes before the reply is written, which keeps the form in its saving state
            // for as long as the test holds the gate closed.
            createGate.wait();
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 41}}}});
        });
        for (const char *path : {"/public/servis_forms/update_pdf_meta.php", "/public/logs/create.php"})
            server.post(path, [](const httplib::Request &, httplib::Response &res) {
                TestServer::json(res, Json{{"ok", true}});
            });
        server.get("/public/servis_forms/list.php", [this](const httplib::Request &, httplib::Response &res) {
            // The reply is copied out under the lock; the single record below is read in the same
            // way.
            std::lock_guard l(m);
            TestServer::json(res, list);
        });
        server.get("/public/servis_forms/get.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, one);
        });
    }
};

// A service form against the test server, tall enough for every field to
// be on screen.
struct ShownForm
{
    // The order of these members matters. The client needs the server's address and the
    // environment, and the screen holds on to the api, the preferences and the logger. Members are
    // destroyed in reverse, so the screen goes first, while all that it uses still stands.
    Server s;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(s.server.baseUrl());
    ServisApi api{*client};
    UserActivityLogger logger{*client, *env.prefs};
    ServisFormScreen screen{api, *env.prefs, logger};
    // Kept for the test to verify, because a QVERIFY in the constructor would return only from the
    // constructor and let the test body go on.
    bool exposed = false;
    ShownForm()
    {
        screen.resize(1366, 1400);
        screen.show();
        exposed = QTest::qWaitForWindowExposed(&screen);
    }
};

// A widget with a line of its own whose finished edit it takes, as the
// service form's date fields do.
class LineOwner : public QWidget
{
public:
    // The connection's context is the line, so the slot can still run while the line is being
    // deleted as a child, after the owner's own destructor body. The live pointer is captured by
    // value and asked at that moment; capturing a bare `this` could not tell a whole owner from a
    // half-destroyed one.
    LineOwner()
    {
        line = new QLineEdit(this);
        tesmor::LivePointer<LineOwner> self(this);
        connect(line, &QLineEdit::editingFinished, line, [self] { ownerWhole.push_back(bool(self)); });
    }
    QLineEdit *line;
    // Outlives the owner: for each finished edit, whether the owner was whole.
    inline static std::vector<bool> ownerWhole;
};

// Finds a text by its object name, which on the details page is a kind and a label, such as
// "value:E-mail" or "text:Napomena". It gives null if there is no such object or if it is not a
// DsText.
DsText *textNamed(QWidget *root, const QString &name)
{
    return root->findChild<DsText *>(name);
}

} // namespace

// Each test builds its own server where it needs one, its own environment and its own screen, so
// the tests do not lean on each other's order. Slots ending in `_data` supply the rows for the
// test of the same name.
class TstServisScreens : public QObject
{
    Q_OBJECT
private slots:
    // The keyboard's rules, as the application's window installs them.
    void initTestCase() { installKeyboardFocusRules(); }

    // Follows one form from stored preferences through typing, saving and opening the PDF, and
    // then narrows the window. The checks build on each other: the file name at the end comes from
    // the names typed at the start.
    void formIsFilledAndSaved()
    {
        Server s;
        TestEnv env;
        QTemporaryDir pdfDir;
        // The user, the PDF folder and the place of sale are stored before the screen is built;
        // the place of sale must then turn up in its field without being typed.
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        env.prefs->setString(kFolderKey, pdfDir.path());
        env.prefs->setString(keys::prodajnoMjesto, QStringLiteral("Poslovnica Centar"));
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        QStringList opened;
        // Takes the place of the real opener: it only notes the path and reports success, so no
        // PDF viewer starts during the test.
        ServisFormScreen screen(api, *env.prefs, logger, {}, [&opened](QString p) -> QCoro::Task<bool> {
            opened << p;
            co_return true;
        });
        screen.resize(1240, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.field(keys::prodajnoMjesto)->text(), QStringLiteral("Poslovnica Centar"));
        QVERIFY(screen.twoColumns());
        QCOMPARE(screen.handOverDateField()->text(), ServisFormState::dateFieldText(QDateTime::currentDateTime()));

        type(screen.field(keys::ime), "Ana");
        type(screen.field(keys::prezime), "Kos");
        type(screen.field(keys::proizvodjac), "Alati Jug");
        // The purchase date stays hidden until the warranty switch is on, so the field can be
        // typed into only after the click below.
        QVERIFY(!screen.purchaseDateField()->isVisible());
        click(screen.warrantySwitch());
        QVERIFY(screen.state()->jamstvo());
        QVERIFY(screen.purchaseDateField()->isVisible());
        // Digits without dots are read as day, month and year: "01052024" becomes 1 May 2024.
        type(screen.purchaseDateField(), "01052024");
        // Typing alone does not finish the edit. Tab takes the focus away, and only then is the
        // date stored.
        userKey(&screen, Qt::Key_Tab);
        QTRY_COMPARE(screen.state()->datumKupnje().value_or(QDateTime()).date(), QDate(2024, 5, 1));
        click(screen.damageChips().at(0));
        // The chip's label is itself the stored value, so the first chip puts "KABEL" in the list.
        QCOMPARE(screen.state()->ostecenja(), QStringList{QStringLiteral("KABEL")});
        QVERIFY(screen.damageChips().at(0)->params().selected);
        QCOMPARE(screen.damageChips().at(0)->params().icon, QStringLiteral("check"));
        saveTestShot(&screen, QStringLiteral("servis_form_1240"));

        // While it saves the button turns its ring beside "Spremam PDF…".
        s.createGate.close();
        click(screen.saveButton());
        // Once the server holds the creation, the save is certainly under way and cannot end, so
        // the busy look can be checked and pictured without a race.
        QTRY_COMPARE(s.createGate.held(), 1);
        QVERIFY(screen.saveButton()->showsBusy());
        QCOMPARE(screen.saveButton()->shownLabel(), QStringLiteral("Spremam PDF…"));
        saveTestShot(screen.saveButton(), QStringLiteral("servis_form_busy_button"));
        s.createGate.open();
        // Prefix, first and last name run together, then the day: on 5 March 2025 this is
        // "servis_uređaja_AnaKos_05032025.pdf". The manufacturer typed above is absent, because
        // that part of the name is off by default.
        const QString name = QStringLiteral("servis_uređaja_AnaKos_%1.pdf")
                                 .arg(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
        // Comparing the whole list also proves that the file was opened just once, and from the
        // folder set in the preferences.
        QTRY_COMPARE(opened, QStringList{QDir(pdfDir.path()).filePath(name)});
        // The opener being called does not yet mean that the save has ended, so that is waited for
        // before the button's resting label is checked.
        QTRY_VERIFY(!screen.state()->busy());
        QVERIFY(!screen.saveButton()->isBusy());
        QCOMPARE(screen.saveButton()->shownLabel(), QStringLiteral("Generiraj i spremi PDF"));
        // Saving must leave the remembered place of sale as it was, ready for the next form.
        QCOMPARE(env.prefs->getString(keys::prodajnoMjesto), std::optional<QString>(QStringLiteral("Poslovnica Centar")));

        // Narrow: one column, paired fields stacked.
        screen.resize(820, 900);
        QTRY_VERIFY(!screen.twoColumns());
        saveTestShot(&screen, QStringLiteral("servis_form_820"));
    }

    // The purchase date opens its calendar wherever a user presses the field
    // (its text, its icon, the margin around the text, a double click), as
    // the hand-over date does; the day picked is stored, and the field then
    // takes typed digits.
    void thePurchaseDateOpensWhereverPressed_data()
    {
        // Two fields times four places to press gives eight rows, named like "Datum kupnje, icon".
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<QString>("where");
        for (const bool purchase : {true, false})
            for (const char *where : {"text", "icon", "margin", "double click"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2")
                                             .arg(purchase ? QStringLiteral("Datum kupnje") : QStringLiteral("Datum predaje"),
                                                  QString::fromLatin1(where))))
                    << purchase << QString::fromLatin1(where);
    }
    void thePurchaseDateOpensWhereverPressed()
    {
        QFETCH(bool, purchase);
        QFETCH(QString, where);
        ShownForm form;
        QVERIFY(form.exposed);
        ServisFormScreen &screen = form.screen;
        // The warranty is switched on for the hand-over rows too, so both fields are on screen and
        // the layout is the same in all eight rows.
        click(screen.warrantySwitch());
        QTRY_VERIFY(screen.purchaseDateField()->isVisible());
        // The points below are worked out from the widgets' places, so the layout has to be at
        // rest before they are taken.
        QTRY_VERIFY(viewSettled(&screen));
        NeuField *field = purchase ? screen.purchaseDateField() : screen.handOverDateField();
        QLineEdit *line = field->lineEdit();
        const QPoint text = line->mapTo(field, line->rect().center());
        // All three points share the height of the text's middle. The icon lies 24 px left of
        // where the line starts, so a line starting at x = 44 is pressed at x = 20. The margin is
        // 6 px inside the field's right edge, and a double click uses the text's centre.
        const QPoint at = where == QLatin1String("icon")     ? QPoint(line->mapTo(field, QPoint(0, 0)).x() - 24, text.y())
                          : where == QLatin1String("margin") ? QPoint(field->width() - 6, text.y())
                                                             : text;
        // The point has to lie on some child of the field, so a changed layout fails here with the
        // row's place named, not later as a calendar that did not open.
        QVERIFY2(field->childAt(at), qPrintable(where));
        if (where == QLatin1String("double click"))
            QTest::mouseDClick(screen.windowHandle(), Qt::LeftButton, {}, field->mapTo(&screen, at));
        else
            userClick(field, at);
        QTRY_VERIFY(tesmorCurrentDatePicker());
        TesmorDatePickerCard *card = tesmorCurrentDatePicker();
        // The day the calendar opened with is read from it, not assumed, and the expected result
        // is counted from there.
        const QDate shown = card->calendar()->selectedDate();
        // Reads the stored day of whichever field this row is about. A purchase date not yet set
        // gives an invalid date, which simply compares unequal while QTRY_COMPARE waits.
        const auto stored = [&] {
            return purchase ? screen.state()->datumKupnje().value_or(QDateTime()).date()
                            : screen.state()->datumPredaje().date();
        };
        QDate picked = shown;
        if (where == QLatin1String("double click")) {
            // The second press lands on the layer: the day shown is confirmed.
            QTRY_VERIFY(viewSettled(card));
            userClickCentre(card->confirmButton(), QRectF(card->confirmButton()->rect()));
        } else {
            // The calendar has the keys: two days back, Enter.
            QTRY_VERIFY(card->calendar()->hasFocus() || card->calendar()->isAncestorOf(QApplication::focusWidget()));
            // The focus widget is looked up anew for each key, as the focus may sit on the
            // calendar or on a child of it. From 5 March, two steps left and Enter pick 3 March.
            for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Return})
                QTest::keyClick(QApplication::focusWidget(), key);
            picked = shown.addDays(-2);
        }
        QTRY_COMPARE(stored(), picked);
        // The field writes the day with a closing dot, as in "03.03.2025.".
        QCOMPARE(line->text(), picked.toString(QStringLiteral("dd.MM.yyyy.")));
        // Back in the field, typed digits are the day.
        QTRY_VERIFY(!tesmorCurrentDatePicker());
        // The typing below goes to whatever has the focus, so the line must have it back from the
        // closed calendar first.
        QTRY_VERIFY(line->hasFocus());
        // Without the selection the digits would be added to the date already in the line.
        line->selectAll();
        userTypeFocused(&screen, QStringLiteral("05032025"));
        userKey(&screen, Qt::Key_Tab);
        QTRY_COMPARE(stored(), QDate(2025, 3, 5));
    }

    // In warranty the day of purchase is asked for before anything is stored.
    void aWarrantyWithoutItsPurchaseDateIsRefused()
    {
        ShownForm form;
        QVERIFY(form.exposed);
        ServisFormScreen &screen = form.screen;
        // With a user set, a missing user cannot be what stops the save.
        form.env.prefs->setInt(QStringLiteral("user_id"), 7);
        type(screen.field(keys::ime), "Ana");
        click(screen.warrantySwitch());
        QTRY_VERIFY(screen.purchaseDateField()->isVisible());
        click(screen.saveButton());
        QTRY_VERIFY(screen.window()->findChild<NeuSnackBar *>());
        QCOMPARE(screen.window()->findChild<NeuSnackBar *>()->message(),
                 QStringLiteral("Uređaj je u garanciji: upiši datum kupnje prije spremanja."));
        // The record of requests is read only when nothing is under way any more; otherwise a
        // creation still on its path could be missed.
        QTRY_VERIFY(allAnswered(*form.client));
        // Two endpoints end in "create.php", and the activity log may well have been called. So
        // "/public/logs/create.php" passes, while "/public/servis_forms/create.php" fails and is
        // named in the message.
        for (const RecordedRequest &r : form.s.server.requests())
            QVERIFY2(r.path.find("create.php") == std::string::npos || r.path.find("logs") != std::string::npos,
                     r.path.c_str());
        // The form is usable again after the refusal and still holds the name, so the user only
        // has to add the date.
        QVERIFY(!screen.state()->busy());
        QCOMPARE(screen.state()->text(keys::ime), QStringLiteral("Ana"));
    }

    // The form by keyboard: the purchase date takes typed digits (a day that
    // does not read gives way to the stored one), and Tab reaches every chip,
    // which shows the focus and toggles with Space.
    void formByKeyboard()
    {
        Server s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        ServisFormScreen screen(api, *env.prefs, logger);
        screen.resize(1366, 768);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The switch is worked by focus and Space here, so no mouse press takes part in revealing
        // the purchase date.
        screen.warrantySwitch()->setFocus(Qt::TabFocusReason);
        userKey(&screen, Qt::Key_Space);
        QTRY_VERIFY(screen.purchaseDateField()->isVisible());
        QLineEdit *purchase = screen.purchaseDateField()->lineEdit();
        purchase->setFocus(Qt::TabFocusReason);
        purchase->selectAll();
        userTypeFocused(&screen, QStringLiteral("05032025"));
        userKey(&screen, Qt::Key_Tab);
        QTRY_COMPARE(screen.state()->datumKupnje().value_or(QDateTime()).date(), QDate(2025, 3, 5));
        QCOMPARE(purchase->text(), QStringLiteral("05.03.2025."));
        purchase->setFocus(Qt::TabFocusReason);
        purchase->selectAll();
        // February has no 31st, so this text gives no date. Leaving the line must put the earlier
        // "05.03.2025." back and keep the stored day untouched.
        userTypeFocused(&screen, QStringLiteral("31.02.2025"));
        userKey(&screen, Qt::Key_Tab);
        QTRY_COMPARE(purchase->text(), QStringLiteral("05.03.2025."));
        QCOMPARE(screen.state()->datumKupnje().value_or(QDateTime()).date(), QDate(2025, 3, 5));

        QList<TesmorMetricChip *> chips = screen.damageChips() + screen.accessoryChips();
        // A set, so a chip passed twice while the focus goes round counts once.
        QSet<QWidget *> reached;
        screen.field(keys::serijskiBroj)->lineEdit()->setFocus(Qt::TabFocusReason);
        // The bound of 60 presses ends the loop when some chip cannot be reached by Tab; the
        // comparison after the loop then fails instead of the test running on forever.
        for (int i = 0; i < 60 && reached.size() < chips.size(); ++i) {
            userKey(&screen, Qt::Key_Tab);
            if (auto *chip = qobject_cast<TesmorMetricChip *>(QApplication::focusWidget())) {
                reached.insert(chip);
                // The ring: the accent colour along the face's top edge, as
                // the window shows it (the application's ring lies above the chip).
                QTRY_VERIFY(viewSettled(&screen));
                const QRectF face = chip->faceRect();
                // The sample starts 4 px above the middle of the face's top edge and is one pixel
                // wide and six high. With the edge at y = 10 it covers y = 6 to 11, so the ring is
                // found whether it lies just outside the edge or on it.
                const QPoint top = chip->mapTo(&screen, QPoint(int(face.center().x()), int(face.top()) - 4));
                // The picture is taken of the screen and not of the chip, since a grab of the chip
                // alone would leave out a ring drawn by another widget.
                const QImage shot = screen.grab(QRect(top, QSize(1, 6))).toImage();
                const QColor accent = TesmorTokens::accent(chip);
                bool ringed = false;
                QString seen;
                for (int y = 0; y < shot.height(); ++y) {
                    const QColor edge = shot.pixelColor(0, y);
                    seen += edge.name() + u' ';
                    // One pixel close to the accent is enough: less than 20 degrees of hue away
                    // and clearly coloured. The saturation limit keeps out greys, whose hue says
                    // nothing, and allows for edges blended with the background.
                    ringed = ringed || (std::abs(edge.hue() - accent.hue()) < 20 && edge.saturation() > 80);
                }
                // On failure the message names the chip and lists the six colours that were found.
                QVERIFY2(ringed, qPrintable(chip->objectName() + QStringLiteral(": ") + seen));
            }
        }
        QCOMPARE(reached.size(), chips.size());
        chips.first()->setFocus(Qt::TabFocusReason);
        userKey(&screen, Qt::Key_Space);
        // The first chip in the joined list is a damage chip, so its label must be the only entry
        // among the damages.
        QTRY_COMPARE(screen.state()->ostecenja(), QStringList{chips.first()->params().label});
    }

    // A screen deleted while one of its lines has the focus and a finished
    // edit: the focus leaves while its children go, after its own destructor,
    // and no slot runs on what is left of it. The service form's typed date
    // (run under the sanitizers, a slot reached there reads freed members).
    void closingWithATypedDateRunsNoSlotOfTheGoneScreen()
    {
        {
            LineOwner::ownerWhole.clear();
            auto owner = std::make_unique<LineOwner>();
            owner->resize(300, 80);
            owner->show();
            QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
            QLineEdit *line = owner->line;
            line->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(line->hasFocus());
            // No Tab follows, so the edit is still open when the owner is deleted and can finish
            // only as the focus leaves.
            userTypeFocused(owner.get(), QStringLiteral("05032025"));
            owner.reset();
            // The edit finished as the focus left, and found no owner.
            QCOMPARE(LineOwner::ownerWhole, std::vector<bool>{false});
        }
        Server s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        auto screen = std::make_unique<ServisFormScreen>(api, *env.prefs, logger);
        screen->resize(1366, 768);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        screen->warrantySwitch()->setFocus(Qt::TabFocusReason);
        userKey(screen.get(), Qt::Key_Space);
        QTRY_VERIFY(screen->purchaseDateField()->isVisible());
        QLineEdit *purchase = screen->purchaseDateField()->lineEdit();
        purchase->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(purchase->hasFocus());
        userTypeFocused(screen.get(), QStringLiteral("05032025"));
        // The form goes with a typed and unfinished date in its focused line. The api, the logger
        // and the preferences are declared earlier and outlive it.
        screen.reset();
        // Gives calls that were queued during the deletion their chance to run while the test is
        // still here to notice them.
        QCoreApplication::processEvents();
    }

    // The content index tells which view is up: in these tests 1 is the empty list, 2 the cards
    // and 3 the panel for no user. The first part has a user and two documents; the second has the
    // same server but fresh preferences with no user in them.
    void listShowsCardsOrTheNoUserPanel()
    {
        Server s;
        QTemporaryDir pdfDir;
        Json rows = Json::array();
        for (int id : {1, 2}) {
            ServisForm f;
            f.id = id;
            f.proizvodjac = QStringLiteral("Alati");
            f.model = QString::number(id);
            f.datumPredaje = QDateTime(QDate(2025, 3, id), QTime(0, 0));
            // The row is made from the form's own creation body, so it has the field names the app
            // sends; the id and the PDF path are added by hand. Only document 1 gets a path,
            // document 2 gets null.
            Json j = f.toCreateBody(7);
            j["id"] = id;
            j["pdf_rel_path"] = id == 1 ? Json(QDir(pdfDir.path()).filePath(QStringLiteral("a.pdf")).toStdString())
                                        : Json(nullptr);
            rows.push_back(j);
        }
        s.list = Json{{"ok", true}, {"data", {{"rows", rows}}}};
        {
            TestEnv env;
            env.prefs->setInt(QStringLiteral("user_id"), 7);
            auto client = env.client(s.server.baseUrl());
            ServisApi api(*client);
            UserActivityLogger logger(*client, *env.prefs);
            PregledServisDokumenataScreen screen(api, *env.prefs, logger, [](QString) -> QCoro::Task<bool> { co_return true; });
            screen.resize(1200, 800);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            QTRY_COMPARE(screen.contentIndex(), 2);
            QCOMPARE(screen.cards().size(), 2);
            // The server sends 1 and then 2, dated 1 and 2 March, and the screen has to turn them
            // round.
            QCOMPARE(screen.cards().at(0)->form().id, qint64(2)); // newest first
            // The second card is document 1. An entry with nothing to show is a dash, not an empty
            // text.
            QCOMPARE(screen.cards().at(1)->infoTexts(),
                     (QStringList{QStringLiteral("01.03.2025"), QStringLiteral("—"), QStringLiteral("Van garancije")}));
            saveTestShot(&screen, QStringLiteral("servis_list_1200"));
            // The filter keeps documents that have a PDF, so of the two only document 1 is left.
            click(screen.pdfChip());
            QTRY_COMPARE(screen.cards().size(), 1);
            QVERIFY(screen.pdfChip()->params().selected);
        }
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        // The first part has made requests to the same server. They are cleared so that the count
        // at the end belongs to the screen without a user.
        s.server.clearRequests();
        PregledServisDokumenataScreen screen(api, *env.prefs, logger);
        screen.resize(700, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.contentIndex(), 3);
        click(screen.refreshButton());
        QCOMPARE(screen.contentIndex(), 3);
        // Neither opening the screen nor pressing refresh may ask the server for anything when
        // there is no user to ask for.
        QCOMPARE(s.server.requestCount(), size_t(0));
        saveTestShot(&screen, QStringLiteral("servis_list_no_user_700"));
    }

    // The filter bar's controls never lie over each other, whatever the
    // width: "Samo u garanciji" went under the period at 1366 (the screen
    // 1091 px wide), where one row was taken from a fixed 980 px.
    void filterBarControlsNeverOverlap_data()
    {
        QTest::addColumn<int>("width");
        for (int w : {700, 825, 980, 1000, 1091, 1150, 1325})
            QTest::addRow("%d", w) << w;
    }
    void filterBarControlsNeverOverlap()
    {
        QFETCH(int, width);
        Server s;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        PregledServisDokumenataScreen screen(api, *env.prefs, logger);
        screen.resize(width, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Index 0 is the view before any answer has come. Measuring starts after it has gone, so
        // the bar is checked in its lasting layout.
        QTRY_VERIFY(screen.contentIndex() != 0);
        QTRY_VERIFY(viewSettled(&screen));
        auto *pill = screen.findChild<QWidget *>(QStringLiteral("periodPill"));
        QVERIFY(pill && pill->isVisible());
        const QList<QWidget *> controls{screen.searchField(), screen.pdfChip(), screen.warrantyChip(), pill};
        // Places are mapped to the screen's coordinates, because rectangles relative to different
        // parents could not be compared.
        const auto place = [&screen](QWidget *w) { return QRect(w->mapTo(&screen, QPoint(0, 0)), w->size()); };
        // Every pair is compared once, six for the four controls. Each control must also lie
        // wholly inside the screen, or a bar that pushed one out past the edge would pass as free
        // of overlaps.
        for (int i = 0; i < controls.size(); ++i) {
            QVERIFY(screen.rect().contains(place(controls[i])));
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!place(controls[i]).intersects(place(controls[j])),
                         qPrintable(QStringLiteral("%1 over %2 at %3 px")
                                        .arg(controls[i]->objectName(), controls[j]->objectName())
                                        .arg(width)));
        }
    }

    // The empty list's panel is as wide as its texts want (at most 520 px),
    // so neither its title nor its hint is cut.
    void emptyListPanelShowsItsTexts()
    {
        Server s;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        PregledServisDokumenataScreen screen(api, *env.prefs, logger);
        screen.resize(1600, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.contentIndex(), 1);
        QTRY_VERIFY(viewSettled(&screen));
        const auto panels = screen.findChildren<TesmorEmptyState *>();
        // The screen may hold more than one such panel, and only the one in view has been laid out
        // for this case.
        const auto shown = std::find_if(panels.begin(), panels.end(), [](QWidget *w) { return w->isVisible(); });
        QVERIFY(shown != panels.end());
        const auto *face = (*shown)->findChild<NeuSurface *>();
        QVERIFY(face);
        // The surface's width includes room for its shadow on both sides. With a shadow extent of
        // 12 px, for example, the widget may be 544 px wide and its face still 520.
        QVERIFY(face->width() <= 520 + 2 * face->shadowExtent());
        for (QLabel *text : (*shown)->findChildren<QLabel *>()) {
            // One line each at this width, the whole text in view.
            QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(text->text()),
                     qPrintable(text->text() + QStringLiteral(": ") + QString::number(text->width())));
            // The height is checked against what the text needs at the width it was given, so a
            // line cut off at the bottom is caught too.
            QVERIFY(text->height() >= text->heightForWidth(text->width()));
        }
        saveTestShot(&screen, QStringLiteral("servis_list_empty_1600"));
    }

    // The record mixes values that are present, blank and left out. Blank and missing ones must
    // both end as a dash, text is shown trimmed, and a warranty that is not mentioned reads "Ne".
    void detailsDashRules()
    {
        Server s;
        s.one = Json{{"ok", true},
                     {"data",
                      {{"id", 5},
                       {"datum_predaje", "2025-03-05"},
                       {"email", "a@b.hr"},
                       {"napomena", "   "},
                       {"opis_kvara", " Ne pali se "},
                       {"oprema", {"PUNJAČ", "BATERIJA"}},
                       {"pdf_rel_path", "  "}}}};
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        ServisDokumentDetaljiScreen screen(api, *env.prefs, 7, 5, [](QString) -> QCoro::Task<bool> { co_return true; });
        screen.resize(900, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.contentIndex(), 2);
        QWidget *page = screen.recordPage();
        QCOMPARE(textNamed(page, QStringLiteral("detailsTitle"))->text(), QStringLiteral("Servisni obrazac"));
        QVERIFY(!screen.openPdfButton()); // a path of blanks is no PDF
        // The details write the day with a closing dot, "05.03.2025.", unlike the cards of the
        // list, which show "01.03.2025".
        QCOMPARE(textNamed(page, QStringLiteral("value:Datum predaje"))->text(), QStringLiteral("05.03.2025."));
        QCOMPARE(textNamed(page, QStringLiteral("value:E-mail"))->text(), QStringLiteral("a@b.hr"));
        QCOMPARE(textNamed(page, QStringLiteral("value:Datum kupnje"))->text(), QStringLiteral("—"));
        QCOMPARE(textNamed(page, QStringLiteral("value:Garancija"))->text(), QStringLiteral("Ne"));
        // Without damages the object of this name is itself the text with the dash. With entries,
        // as for "Oprema" below, it is a container holding the chips.
        QCOMPARE(textNamed(page, QStringLiteral("chips:Oštećenja"))->text(), QStringLiteral("—"));
        QCOMPARE(textNamed(page, QStringLiteral("text:Napomena"))->text(), QStringLiteral("—"));
        QCOMPARE(textNamed(page, QStringLiteral("text:Opis kvara"))->text(), QStringLiteral("Ne pali se"));
        QStringList chips;
        for (auto *c : page->findChild<QWidget *>(QStringLiteral("chips:Oprema"))->findChildren<TesmorMetricChip *>())
            chips << c->params().label;
        // The accessories arrive as PUNJAČ, BATERIJA and are expected the other way round, so the
        // page does not simply keep the order of the reply.
        QCOMPARE(chips, (QStringList{QStringLiteral("BATERIJA"), QStringLiteral("PUNJAČ")}));
        saveTestShot(&screen, QStringLiteral("servis_details_900"));
    }

    void pdfSettingsPreviewAndSave()
    {
        TestEnv env;
        // Empty at first, which is what a cancelled chooser returns. The chooser below reads it by
        // reference, so the test sets the next answer just by assigning it.
        std::optional<QString> answer;
        int asked = 0;
        FolderChooser chooser = [&](QString) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return answer;
        };
        PdfSettingsScreen screen(*env.prefs, chooser);
        screen.resize(900, 1100); // the whole page without scrolling
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        QCOMPARE(screen.folderText(), QStringLiteral("Nije odabran folder"));
        QCOMPARE(screen.prefixField()->text(), QStringLiteral("servis_uređaja"));
        QList<bool> on;
        for (NeuSwitch *sw : screen.switches())
            on << sw->isOn();
        // What saving stores further down shows two of the positions: index 1 is the manufacturer,
        // off by default, and index 4 is the date, on by default.
        QCOMPARE(on, (QList<bool>{true, false, false, false, true}));
        // The preview uses sample words where a form's data will stand: on 5 March 2025 it reads
        // "servis_uređaja_ImePrezime_05032025.pdf".
        QCOMPARE(screen.previewText(), QStringLiteral("servis_uređaja_ImePrezime_") + today + QStringLiteral(".pdf"));
        saveTestShot(&screen, QStringLiteral("servis_pdf_settings_900"));

        // Every keystroke and switch shows at once, before anything is saved,
        // as the name the file will get ("/" cannot stand in a file name).
        type(screen.prefixField(), "a/b");
        QCOMPARE(screen.previewText(), QStringLiteral("a_b_ImePrezime_") + today + QStringLiteral(".pdf"));
        // The date goes off and the manufacturer comes on, so the preview loses its last part and
        // gains "Proizvodjac".
        click(screen.switches().at(4));
        click(screen.switches().at(1));
        QCOMPARE(screen.previewText(), QStringLiteral("a_b_ImePrezime_Proizvodjac.pdf"));
        // The preview has followed every change by now, yet the preferences must still be without
        // the prefix.
        QVERIFY(!env.prefs->contains(kPrefixKey));
        click(screen.saveButton());
        // The prefix is stored as typed, with its slash; "a_b" exists only in the name built from
        // it.
        QCOMPARE(env.prefs->getString(kPrefixKey), std::optional<QString>(QStringLiteral("a/b")));
        QCOMPARE(env.prefs->getBool(kIncludeDatumKey), std::optional<bool>(false));
        QCOMPARE(env.prefs->getBool(kIncludeProizvodjacKey), std::optional<bool>(true));

        // A cancelled chooser and a folder of blanks change nothing; a folder is stored trimmed.
        await(screen._selectFolder());
        answer = QStringLiteral("   ");
        await(screen._selectFolder());
        QVERIFY(!env.prefs->contains(kFolderKey));
        answer = QStringLiteral(" /tmp/servis ");
        click(screen.chooseButton());
        // The button only starts the choosing, so the stored folder is waited for here.
        QTRY_COMPARE(env.prefs->getString(kFolderKey), std::optional<QString>(QStringLiteral("/tmp/servis")));
        QCOMPARE(screen.folderText(), QStringLiteral("/tmp/servis"));
        // Two direct calls and one press: the cancelled and the blank answer did not make the
        // screen ask again.
        QCOMPARE(asked, 3);
    }

    // Name settings changed and not saved are asked about before the page
    // goes back; "Spremi" in the question stores them and goes; saved or
    // untouched, it goes without a question.
    void pdfSettingsAskBeforeTheyGo_data()
    {
        // The answer names the button to press in the question. "gone" is whether the page leaves,
        // and "stored" whether the changed setting reaches the preferences.
        QTest::addColumn<QString>("answer"); // "": nothing changed
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("stored");
        QTest::newRow("untouched") << QString() << true << false;
        QTest::newRow("Odustani") << "leaveStay" << false << false;
        // Discarding and saving both let the page go; they differ only in what is left in the
        // preferences.
        QTest::newRow("Odbaci") << "leaveDiscard" << true << false;
        QTest::newRow("Spremi") << "leaveSave" << true << true;
    }
    void pdfSettingsAskBeforeTheyGo()
    {
        QFETCH(QString, answer);
        QFETCH(bool, gone);
        QFETCH(bool, stored);
        TestEnv env;
        PageStack stack(new QWidget);
        stack.resize(900, 1100);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *screen = new PdfSettingsScreen(*env.prefs, {});
        // Turns null when the page is deleted, which makes it possible to check later that the
        // page is really gone and not just out of view.
        QPointer<QWidget> page(screen);
        stack.push(screen);
        QTRY_VERIFY(viewSettled(&stack));
        // One changed switch is enough to make the settings unsaved; the "untouched" row skips it
        // and must see no question.
        if (!answer.isEmpty())
            click(screen->switches().at(1));
        // The task is kept and not awaited yet. With a question open, leaving cannot end before it
        // is answered, so awaiting here would never come to the answer below.
        QCoro::Task<bool> leaving = stack.pop();
        if (!answer.isEmpty())
            answerLeaveQuestion(answer);
        QCOMPARE(await(std::move(leaving)), gone);
        // The deletion may follow a little after the result, so it is waited for. For "Odustani"
        // the page must still exist.
        QTRY_COMPARE(page.isNull(), gone);
        // The switch is off by default and was clicked once, so saving stores true. In the other
        // rows the key must be absent altogether, not stored as false.
        QCOMPARE(env.prefs->getBool(kIncludeProizvodjacKey), stored ? std::optional<bool>(true) : std::nullopt);
    }
};

// Makes the application object that widgets need and runs the slots. The include after it brings
// in the moc output for the class, which is needed because a class with Q_OBJECT is declared in a
// source file.
QTEST_MAIN(TstServisScreens)
#include "tst_servis_screens.moc"

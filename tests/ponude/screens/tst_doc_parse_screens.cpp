/*
 * Plays a user in the document-reading screens and checks what they show and what they send to a
 * local test server with canned answers. Tests of the preview and teach screens build a Fixture,
 * set the parse answer and status, and then pick a PDF, which makes the screen post it and rebuild
 * from the answer. The two profile tests set up server, client and page stack themselves, since
 * they open another screen. The work is asynchronous, so a test waits for a state, lets the view
 * settle, and only then clicks. A check that nothing was sent waits first until the client's
 * requests are answered.
 */
#include "app/widgets/page_stack.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_preview_screen.h"
#include "ponude/screens/doc_parse_profiles_screen.h"
#include "ponude/screens/doc_parse_teach_screen.h"
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/doc_parse_preview_vm.h"
#include "ponude/vm/doc_parse_teach_vm.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "core/text/field_limits.h"
#include "support/doc_parse_fixtures.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

namespace {
// The world of one preview test: server, client, stores and the screen in its page stack. A test
// sets parseAnswer and parseStatus before pick(), then reads the results from screen, or from
// teachPage() when the wizard is on top.
struct Fixture
{
    // Members are built from top to bottom and destroyed the other way round, so the order
    // matters. The client needs the server's address, the APIs hold the client, and the page
    // stack, made last in the constructor, goes before the objects its screen refers to.
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    DocParseApi api{*client};
    PonudaApi ponude{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    // Read by the server's handler at each parse request, not copied when it is registered. A test
    // may therefore fill it in after the fixture is built, and change it between two picks.
    Json parseAnswer;
    int parseStatus = 200;
    QString nextFile;
    std::unique_ptr<PageStack> stack;
    // Set once in the constructor and passed to the stack as its first page. The fixture itself
    // never deletes it.
    DocParsePreviewScreen *screen = nullptr;

    Fixture()
    {
        // Set before the screen is built, so the preference is in place from the screen's first
        // moment.
        env.prefs->setInt(QStringLiteral("user_id"), 3);
        server.post("/public/doc_parse/parse.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, parseAnswer, parseStatus);
        });
        // An empty list of profiles. The rows sit inside "data" here, while the supplier search
        // below answers with "data" as the array itself.
        server.get("/public/doc_parse/list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        });
        server.get("/public/dobavljaci_search.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
        });
        DocParsePreviewScreen::Platform platform;
        // Takes the place of the file dialog, which a test could not operate. It returns a path
        // each time, so a user closing the dialog without a choice is not covered here.
        platform.choosePdf = [this]() -> QCoro::Task<std::optional<QString>> { co_return nextFile; };
        screen = new DocParsePreviewScreen(api, ponude, profiles, *env.prefs, platform);
        stack = std::make_unique<PageStack>(screen);
        stack->resize(1200, 900);
        stack->show();
    }
    // Writes the PDF into the test's own directory and returns the path to pick. The name is the
    // only thing that varies: "a.pdf" and "b.pdf" have the same content, so tests that pick both
    // show that a new pick counts as a new document even with equal bytes.
    QString pdf(const char *name)
    {
        return fixtures::writtenFile(env.dir.path(), QString::fromLatin1(name), fixtures::knownSupplierOfferPdf());
    }
    void pick(const char *name)
    {
        nextFile = pdf(name);
        // The button takes a press only while it has an onPressed handler. Without this wait, a
        // second pick could click while the button is still idle and the file would never be read.
        QTRY_VERIFY(screen->pickButton()->isVisible() && screen->pickButton()->params().onPressed);
        userClickCentre(screen->pickButton(), screen->pickButton()->faceRect());
    }
    // Gives null while another page is on top, so waiting for it to be non-null is waiting for the
    // wizard to open. It looks at the stack anew on each call.
    DocParseTeachScreen *teachPage() const { return qobject_cast<DocParseTeachScreen *>(stack->top()); }
};
} // namespace

// Each private slot is one test, run by Qt Test in the order written. There is no init or cleanup
// slot: a test builds what it needs as locals, and these end with it.
class TstDocParseScreens : public QObject
{
    Q_OBJECT
private slots:
    // The wizard opens by itself once per file and again for a new one;
    // leaving it keeps the result with the manual card.
    void theWizardOpensOncePerFile()
    {
        Fixture f;
        // The status and the NO_PROFILE code together stand for a document that no stored profile
        // can read. They stay set for the whole test, so the later readings fail the same way.
        f.parseStatus = 404;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PROFILE"}, {"error", "Nema profila."}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.teachPage());
        // The server's answer carries no supplier, so this key has to come from the picked
        // document itself.
        QCOMPARE(f.teachPage()->field(QStringLiteral("vendor_key"))->text(), QStringLiteral("rasvjeta_plus_d_o_o"));
        f.stack->popNow();
        // The reading must be over before the page is judged. Only then does a depth of 1 show
        // that the wizard stayed closed after the user left it.
        QTRY_VERIFY(!f.screen->vm()->busy());
        QTRY_VERIFY(f.screen->content() && f.screen->content()->findChild<QWidget *>(QStringLiteral("manualVendorCard")));
        QCOMPARE(f.stack->depth(), 1);
        // The same file with a chosen profile that also fails: no wizard.
        f.screen->vm()->setSelectedVendorKey(QStringLiteral("x"));
        // Awaited to its end, so the depth check below runs after the second failure has been
        // handled and not while the request is still on its way.
        QCoro::Task<void> again = f.screen->vm()->reparseWithVendor();
        await(std::move(again));
        QCOMPARE(f.stack->depth(), 1);
        f.pick("b.pdf");
        QTRY_VERIFY(f.teachPage());
        f.stack->popNow();
    }

    // A parsed document: its items in the table, a corrected price kept.
    void itemsAreEditedInPlace()
    {
        Fixture f;
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.9},
                             {"doc", {{"doc_no", "1"}, {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"},
                                                                                    {"unit_price", 2.5}}})}}}};
        f.pick("a.pdf");
        // The table appears only after the answer has arrived and the page has been rebuilt, so
        // both its presence and its row count are waited for.
        QTRY_VERIFY(f.screen->itemsTable() && f.screen->itemsTable()->rowCount() == 1);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        // Column 4 holds the unit price as a line edit placed in the cell, not as table item text,
        // so it is reached through cellWidget().
        auto *price = qobject_cast<QLineEdit *>(f.screen->itemsTable()->cellWidget(0, 4));
        QVERIFY(price);
        QCOMPARE(price->text(), QStringLiteral("2,50")); // a price reads with its cents
        // The selection makes the typed text replace "2,50". Without it the keys would be added to
        // the old price.
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("3,75"));
        // The typed decimal comma becomes 3.75 in the view model as the keys arrive. The test
        // neither leaves the field nor presses a button first, so the edit must not depend on
        // either.
        QCOMPARE(f.screen->vm()->result()->doc->items[0].unitPrice, std::optional<double>(3.75));
        QVERIFY(f.screen->saveButton()->isVisible());
        saveTestShot(f.stack.get(), QStringLiteral("doc_parse_preview"));
    }

    // The lines of the item region the reading left out are listed in the
    // status card, under the warnings, for the user to find in the document.
    void unreadLinesAreListed()
    {
        Fixture f;
        const QString pak = QStringLiteral("7 50007 Vezica kabelska pak 1 25,00 10,85 10,85 0,00 0,00 10,85");
        // The answer is a success that is incomplete: one item was read and one line was left
        // over. The count in the heading checked below, "(1)", matches the length of unread_lines.
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.5},
                             {"warnings", Json::array({"Nepročitanih redaka među stavkama: 1."})},
                             {"unread_lines", Json::array({tesmor::json::s(pak)})},
                             {"doc", {{"doc_no", "1"}, {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}}})}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->content() && f.screen->content()->findChild<QWidget *>(QStringLiteral("unreadHeading")));
        // The labels are compared as whole texts, so the line must be shown unaltered in a label
        // of its own. Joined with bars, the same list tells in a failure message what was on the
        // page.
        QStringList shown;
        for (const DsText *t : f.screen->content()->findChildren<DsText *>())
            shown << t->text();
        QVERIFY2(shown.contains(pak), qPrintable(shown.join(u'|')));
        QVERIFY(shown.contains(QString::fromUtf8("Nepročitani redci stavki (1)")));
        QTRY_VERIFY(viewSettled(f.stack.get()));
        saveTestShot(f.stack.get(), QStringLiteral("doc_parse_unread_lines"));
    }

    // The user clicks into the supplier's heading row in the raw text and
    // takes it as the items header.
    void theMarkedLineBecomesTheItemsHeader()
    {
        Fixture f;
        f.parseStatus = 404;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PROFILE"}, {"error", "Nema profila."}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.teachPage());
        DocParseTeachScreen *teach = f.teachPage();
        // The button of the wizard's first step. Pressing it leads to the step with the raw text,
        // which is why the text's visibility is waited for next.
        auto *next = teach->findChild<NeuSoftButton *>(QStringLiteral("next0"));
        QTRY_VERIFY(viewSettled(f.stack.get()));
        userClickCentre(next, next->faceRect());
        auto *raw = teach->findChild<QPlainTextEdit *>(QStringLiteral("rawText"));
        QTRY_VERIFY(raw && raw->isVisible());
        QTRY_VERIFY(viewSettled(f.stack.get()));
        auto *field = teach->field(QStringLiteral("items_header_regex"));
        // The document's own heading row is found at the start.
        QVERIFY2(field->text().contains(QString::fromUtf8("Šifra\\s+Naziv")), qPrintable(field->text()));
        // Emptied so that the comparison further down can only pass through the button. The
        // pattern found at the start would otherwise already be in the field.
        field->setText(QString());
        // The first line of the raw text that contains "Cijena". If the word is not found, the
        // block is invalid and the test stops at the next check.
        const QTextBlock heading = raw->document()->find(QStringLiteral("Cijena")).block();
        QVERIFY(heading.isValid());
        QTextCursor at(heading);
        // Three characters into the line, so the click lands inside its text and not on its edge.
        at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        raw->ensureCursorVisible();
        // cursorRect() answers in the viewport's coordinates, so the click goes to the viewport
        // and not to the edit itself. A real click moves the edit's own cursor, while the cursor
        // "at" is only a measure of the place.
        userClick(raw->viewport(), raw->cursorRect(at).center());
        auto *mark = teach->findChild<NeuSoftButton *>(QStringLiteral("headerFromMarked"));
        userClickCentre(mark, mark->faceRect());
        // The expected pattern comes from the rule function, applied to the trimmed line. The test
        // thus checks that the right line is taken and not how the pattern is written.
        const QString pattern = ponude::docparse::itemsHeaderPatternOf(heading.text().trimmed());
        QTRY_COMPARE(field->text(), pattern);
        // The field and the view model must agree, since setting the text on screen alone would
        // leave the wizard's data without the header.
        QCOMPARE(teach->vm()->field(QStringLiteral("items_header_regex")), pattern);
        f.stack->popNow();
    }

    // One document, one draft: once stored, "Spremi draft" says so and takes
    // no second press until another document is read.
    void aDraftIsStoredOnce()
    {
        Fixture f;
        // Counts the requests that reach the server, which is the proof of a stored draft. The
        // button's label alone would not show a second one.
        int creates = 0;
        f.server.post("/public/ponuda_create.php", [&creates](const httplib::Request &, httplib::Response &res) {
            ++creates;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", creates}, {"broj_ponude", "1-2026"}}}});
        });
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"doc_no", "117"}, {"date", "2026-03-03"}, {"vendor", {{"name", "V"}}},
                                      {"customer", {{"name", "K"}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 2},
                                                                  {"unit_price", 1.5}}})}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->saveButton()->isVisible() && f.screen->saveButton()->params().onPressed);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        userClickCentre(f.screen->saveButton(), f.screen->saveButton()->faceRect());
        QTRY_COMPARE(f.screen->saveButton()->params().label, QStringLiteral("Draft spremljen"));
        QCOMPARE(creates, 1);
        // The stored state takes the handler away, so the click that follows has nothing to call.
        QVERIFY(!f.screen->saveButton()->params().onPressed);
        userClickCentre(f.screen->saveButton(), f.screen->saveButton()->faceRect());
        // A request sent by the second click would be answered by now and counted. Comparing at
        // once could pass before it arrived.
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(creates, 1);
        // Another document can be stored again.
        f.pick("b.pdf");
        // The same button must return to its first label and take presses again, so the stored
        // state belongs to the document and not to the screen.
        QTRY_COMPARE(f.screen->saveButton()->params().label, QStringLiteral("Spremi draft"));
        QVERIFY(f.screen->saveButton()->params().onPressed);
    }

    // The keyboard that stored the draft stays in the bar it pressed: the
    // button, made anew as "Draft spremljen" and no stop, hands it to its
    // neighbour there, not down into the reading's "Download raw_text".
    void aStoredDraftKeepsTheKeyboardInItsBar()
    {
        // Installed before the screen exists, so the focus rules apply from its first widget on.
        installKeyboardFocusRules();
        Fixture f;
        f.server.post("/public/ponuda_create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 1}, {"broj_ponude", "1-2026"}}}});
        });
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"doc_no", "118"}, {"date", "2026-03-03"}, {"vendor", {{"name", "V"}}},
                                      {"customer", {{"name", "K"}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 2},
                                                                  {"unit_price", 1.5}}})}}}};
        f.stack->activateWindow();
        // Qt reports a focus widget only for the active window. Without this wait the focus checks
        // could fail for a reason that has nothing to do with the screen.
        QVERIFY(QTest::qWaitForWindowActive(f.stack.get()));
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->saveButton()->isVisible() && f.screen->saveButton()->params().onPressed);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        // Taken before the press, because the button is replaced when the draft is stored. The
        // last check asks for the focus inside this same bar.
        QWidget *bar = f.screen->saveButton()->parentWidget();
        f.screen->saveButton()->setFocus(Qt::TabFocusReason);
        // The press comes from the keyboard, since a mouse click would not test where a keyboard
        // user is left.
        userKey(f.screen->saveButton(), Qt::Key_Space);
        QTRY_COMPARE(f.screen->saveButton()->params().label, QStringLiteral("Draft spremljen"));
        // Both are needed: the answer triggers the rebuild, and the focus is only final once the
        // rebuilt view has settled.
        QTRY_VERIFY(allAnswered(*f.client) && viewSettled(f.stack.get()));
        // Names the focus holder for the failure message: a soft button by its label, another
        // widget by its class, and "nothing" when there is none.
        const auto where = [] {
            auto *b = qobject_cast<NeuSoftButton *>(QApplication::focusWidget());
            return b ? b->params().label : QString::fromUtf8(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        };
        QTRY_VERIFY2(QApplication::focusWidget() && bar->isAncestorOf(QApplication::focusWidget()), qPrintable(where()));
    }

    // A reading without items is no success: the status says "Ne" and why,
    // another profile may be chosen, and "Spremi draft" stores nothing.
    void anEmptyReadingStoresNoDraft()
    {
        Fixture f;
        int creates = 0;
        f.server.post("/public/ponuda_create.php", [&creates](const httplib::Request &, httplib::Response &res) {
            ++creates;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", creates}, {"broj_ponude", "16-2026"}}}});
        });
        // The server says ok and even gives a confidence, but the item list is empty. The screen
        // has to judge by the items and not by the ok flag.
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.4},
                             {"doc", {{"doc_no", "16"}, {"vendor", {{"name", "V"}}}, {"customer", {{"name", "K"}}},
                                      {"items", Json::array()}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->content() && f.screen->content()->findChild<QWidget *>(QStringLiteral("manualVendorCard")));
        QStringList shown;
        for (const DsText *t : f.screen->content()->findChildren<DsText *>())
            shown << t->text();
        // Both halves count: "Ne" must be there and "Da" must not, so a page that showed the two
        // together would fail.
        QVERIFY2(shown.contains(QStringLiteral("Ne")) && !shown.contains(QStringLiteral("Da")), qPrintable(shown.join(u'|')));
        // The button still takes a press here. The refusal happens after the click, so the click
        // below is a real attempt and the count of zero means something.
        QTRY_VERIFY(f.screen->saveButton()->isVisible() && f.screen->saveButton()->params().onPressed);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        userClickCentre(f.screen->saveButton(), f.screen->saveButton()->faceRect());
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(creates, 0);
        QCOMPARE(f.screen->saveButton()->params().label, QStringLiteral("Spremi draft"));
        saveTestShot(f.stack.get(), QStringLiteral("doc_parse_empty_reading"));
    }

    // Where the draft's total with VAT will differ from the document's (a
    // price with VAT per piece rounded before 1.500 pieces), it is said beside
    // the document's totals.
    void theDraftsTotalIsSaidBesideTheDocuments()
    {
        Fixture f;
        // The price without VAT is 1234.57 / 1500, about 0.82305, and with 25 % VAT about 1.02881.
        // Rounded to 1.03 and taken 1500 times, that is 1545.00, while the document's own total is
        // 1234.57 + 308.64 = 1543.21.
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"doc_no", "9"},
                                      {"totals", {{"vat_base", 1234.57}, {"vat_amount", 308.64}, {"grand_total", 1543.21}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 1500},
                                                                  {"unit_price", 1234.57 / 1500}, {"vat_rate", 25},
                                                                  {"line_total", 1234.57}}})}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->content() && f.screen->content()->findChild<DsText *>(QStringLiteral("draftTotalsNote")));
        const QString note = f.screen->content()->findChild<DsText *>(QStringLiteral("draftTotalsNote"))->text();
        // The note must give both totals in Croatian form, with a dot for thousands, a decimal
        // comma and a no-break space before the euro sign. An ordinary space would not match.
        QVERIFY2(note.contains(QString::fromUtf8("1.545,00\u00A0€")) && note.contains(QString::fromUtf8("1.543,21\u00A0€")),
                 qPrintable(note));
        QTRY_VERIFY(viewSettled(f.stack.get()));
        saveTestShot(f.stack.get(), QStringLiteral("doc_parse_draft_totals"));
    }

    // A document that names no number and no customer: "Spremi draft" asks
    // for them in a small form, refuses it empty, and stores the draft with
    // what was typed; the supplier the document names is not asked for.
    void aMissingNumberAndCustomerAreTyped()
    {
        Fixture f;
        // Stays null until a draft is posted and then holds the body of the request. It therefore
        // shows both whether something was sent and what.
        Json created;
        f.server.post("/public/ponuda_create.php", [&created](const httplib::Request &req, httplib::Response &res) {
            created = Json::parse(req.body);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 5}, {"broj_ponude", "5-2026"}}}});
        });
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"vendor", {{"name", "Voltmarket Istok d.o.o."}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 3},
                                                                  {"unit_price", 627.5}, {"line_total", 1882.49}}})}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->saveButton()->isVisible() && f.screen->saveButton()->params().onPressed);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        userClickCentre(f.screen->saveButton(), f.screen->saveButton()->faceRect());
        NeuModalOverlay *layer = nullptr;
        // The form is looked for under the window, not under the screen. The search is repeated on
        // each try because the overlay does not exist until the click has been handled.
        QTRY_VERIFY((layer = f.stack->window()->findChild<NeuModalOverlay *>()) && layer->isVisible());
        QTRY_VERIFY(viewSettled(layer));
        // The fields are found by object names that equal their Croatian labels, so renaming a
        // label in the form can break this lookup.
        auto *number = layer->findChild<NeuField *>(QStringLiteral("Broj ponude"));
        auto *customer = layer->findChild<NeuField *>(QStringLiteral("Kupac"));
        QVERIFY(number && customer);
        QVERIFY(!layer->findChild<NeuField *>(QString::fromUtf8("Dobavljač")));
        // Chosen by label among the visible primary buttons of the form. With no match it stays
        // null and the check after the loop ends the test.
        NeuPrimaryButton *confirm = nullptr;
        for (auto *b : layer->findChildren<NeuPrimaryButton *>())
            if (b->isVisible() && b->params().label == QStringLiteral("Spremi draft"))
                confirm = b;
        QVERIFY(confirm);
        // Pressed with both fields still empty. The form has to stay open and say what is missing,
        // and created must still be null afterwards.
        userClickCentre(confirm, QRectF(confirm->rect()));
        QTRY_VERIFY(layer->findChildren<DsText *>().end() !=
                    std::find_if(layer->findChildren<DsText *>().begin(), layer->findChildren<DsText *>().end(),
                                 [](DsText *t) { return t->isVisible() && t->text() == QStringLiteral("Upiši broj ponude i kupca."); }));
        QVERIFY(created.is_null());
        userType(number->lineEdit(), QStringLiteral("2026-PO-00871"));
        userType(customer->lineEdit(), QString::fromUtf8("Tesmor d.o.o."));
        userClickCentre(confirm, QRectF(confirm->rect()));
        QTRY_COMPARE(f.screen->saveButton()->params().label, QStringLiteral("Draft spremljen"));
        // The typed number travels as "veza_dokument", the reference to the supplier's document.
        // The draft's own number, "broj_ponude", comes back from the server.
        QCOMPARE(created.value("veza_dokument", std::string()), std::string("2026-PO-00871"));
        QCOMPARE(created.value("kupac", std::string()), std::string("Tesmor d.o.o."));
        QCOMPARE(created.value("dobavljac", std::string()), std::string("Voltmarket Istok d.o.o."));
        // The price the document prints: 3 pieces at 627,50 are 1.882,50,
        // where the supplier printed 1.882,49.
        QCOMPARE(created["stavke"][0].value("iznos", 0.0), 1882.5);
        // What was typed is also written back into the reading, so the page and the stored draft
        // name the same number.
        QCOMPARE(f.screen->vm()->result()->doc->docNo, std::optional<QString>(QStringLiteral("2026-PO-00871")));
    }

    // A change rebuilds the page where the user is reading it, not at its top.
    void aChangeKeepsTheReadingPlace()
    {
        Fixture f;
        Json items = Json::array();
        // Sixty rows, with codes 1000 to 1059, make the page much taller than the window, which is
        // also lowered to 600 below.
        for (int i = 0; i < 60; ++i)
            items.push_back(Json{{"code", std::to_string(1000 + i)}, {"name", "Kabel " + std::to_string(i)},
                                 {"qty", 1}, {"unit_price", 2.5}});
        f.parseAnswer = Json{{"ok", true},
                             {"warnings", Json::array({"Zbroj stavki ne odgovara ukupnom iznosu.", "Nema OIB-a."})},
                             {"doc", {{"doc_no", "1"}, {"items", items}}}};
        f.stack->resize(1200, 600);
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->itemsTable() && f.screen->itemsTable()->rowCount() == 60);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        auto *area = f.screen->findChild<QScrollArea *>();
        QVERIFY(area);
        // A scroll bar cuts a value down to its maximum. With more than 400 available, 300 is a
        // real place in the middle, and the page can change a little in height without moving it.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 400);
        area->verticalScrollBar()->setValue(300);
        // Index 1 is the second warning. Marking it as resolved is the change that rebuilds the
        // page.
        f.screen->vm()->setWarningResolved(1, true);
        // One check box per warning, the second now ticked, shows that the rebuild has happened.
        // Reading the scroll bar earlier could pass on the old page.
        QTRY_VERIFY(f.screen->content()->findChildren<QCheckBox *>().size() == 2
                    && f.screen->content()->findChildren<QCheckBox *>().at(1)->isChecked());
        QTRY_VERIFY(viewSettled(f.stack.get()));
        QTRY_COMPARE(area->verticalScrollBar()->value(), 300);
    }

    // A save that ends after its editor was cancelled leaves the editor
    // opened meanwhile open, with what is typed in it.
    void aLateSaveClosesOnlyItsOwnEditor()
    {
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DocParseApi api(*client);
        // Holds the save's answer back until the test opens it. The handler works with its own
        // copy, and the test relies on that copy and this one being the same latch.
        Latch latch = server.latch();
        server.get("/public/doc_parse/list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        });
        server.post("/public/doc_parse/upsert.php", [latch](const httplib::Request &, httplib::Response &res) {
            latch.wait();
            TestServer::json(res, Json{{"ok", true}});
        });
        auto *screen = new DocParseProfilesScreen(api, *env.prefs);
        PageStack stack(screen);
        stack.resize(1200, 900);
        stack.show();
        // The first list has to be in before the editor opens, because the request count near the
        // end starts from it.
        QTRY_VERIFY(allAnswered(*client));
        // "Novi profil" as the user presses it; the editor it opens.
        const auto pressNew = [&] { userClickCentre(screen->newButton(), QRectF(screen->newButton()->rect())); };
        QTRY_VERIFY(screen->newButton()->isEnabled());
        pressNew();
        QTRY_VERIFY(screen->openDialog() && screen->openDialog()->isOpen());
        QTRY_VERIFY(viewSettled(&stack));
        // A shared pointer of its own keeps the first editor alive after the screen has moved on.
        // The later comparison with the new editor is then between two living objects, and
        // isOpen() can still be asked.
        const std::shared_ptr<CatalogueFormDialog> first = screen->openDialog();
        auto *key = first->overlay->findChild<NeuField *>(QStringLiteral("vendor_key"));
        QVERIFY(key);
        // The key and the row pattern are both filled in so that the save is sent at all; the wait
        // on the latch below confirms that it was.
        key->setText(QStringLiteral("prvi"));
        auto *rowPattern = first->overlay->findChild<NeuField *>(QStringLiteral("item_row_regex"));
        QVERIFY(rowPattern);
        rowPattern->setText(QStringLiteral("(?P<name>.+)"));
        auto *save = qobject_cast<NeuPrimaryButton *>(first->saveButton.data());
        userClickCentre(save, save->faceRect());
        // One held request means that the save has reached the server and is waiting there.
        // Cancelling sooner could stop it before it was sent.
        QTRY_COMPARE(latch.held(), 1);
        auto *cancel = qobject_cast<NeuSoftButton *>(first->cancelButton.data());
        userClickCentre(cancel, cancel->faceRect());
        // Its save has not answered: what was typed is asked about first.
        answerLeaveQuestion(QStringLiteral("leaveDiscard"));
        QTRY_VERIFY(!first->isOpen());
        QTRY_VERIFY(screen->newButton()->isEnabled());
        pressNew();
        QTRY_VERIFY(screen->openDialog() != first && screen->openDialog()->isOpen());
        QTRY_VERIFY(viewSettled(&stack));
        const std::shared_ptr<CatalogueFormDialog> second = screen->openDialog();
        // The first editor's save is answered only now, with the second editor open. This is the
        // moment at which a careless handler would close the wrong one.
        latch.open();
        QTRY_VERIFY(allAnswered(*client));
        QTRY_COMPARE(server.requestCount(), size_t(3)); // the list, the save, the list again
        // The repeated list request has been counted but perhaps not yet answered. Its answer may
        // rebuild the screen too, so the second editor is checked only after it.
        QTRY_VERIFY(allAnswered(*client));
        QVERIFY(second->isOpen());
        second->close();
    }

    // A profile's texts as a user pastes them: a line stops at its limit and
    // says it; a pattern box past it names it in red, and "Spremi" refuses
    // it by the field and limit with nothing sent; a test text that would
    // carry the post-processing text past its limit is named too. Within
    // the limits, it saves.
    void aProfileSaysItsLimitsBeforeSaving()
    {
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DocParseApi api(*client);
        // The handler counts here while the test reads from its own side, so the counter is
        // atomic.
        std::atomic<int> saves{0};
        server.get("/public/doc_parse/list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        });
        server.post("/public/doc_parse/upsert.php", [&saves](const httplib::Request &, httplib::Response &res) {
            ++saves;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 1}}}});
        });
        auto *screen = new DocParseProfilesScreen(api, *env.prefs);
        PageStack stack(screen);
        stack.resize(1200, 900);
        stack.show();
        QTRY_VERIFY(allAnswered(*client));
        QTRY_VERIFY(screen->newButton()->isEnabled());
        userClickCentre(screen->newButton(), QRectF(screen->newButton()->rect()));
        QTRY_VERIFY(screen->openDialog() && screen->openDialog()->isOpen());
        QTRY_VERIFY(viewSettled(&stack));
        const std::shared_ptr<CatalogueFormDialog> dialog = screen->openDialog();
        const auto field = [&](const char *name) { return dialog->overlay->findChild<NeuField *>(QString::fromLatin1(name)); };
        // Pastes into the field's inner editor, the way a user does, so the limit is applied to
        // the input. Setting the text from code could take another path.
        const auto paste = [](NeuField *f, const QString &text) { userPaste(f->editor(), text); };
        // Every field of the profile holds its limit; the test box is no field of it.
        for (const auto *limit : tesmor::limits::vendorProfile::kProfile) {
            NeuField *f = field(std::string(limit->member).c_str());
            QVERIFY2(f && f->params().limit == limit, std::string(limit->member).c_str());
        }
        // 4100 characters against a limit of 4000: the first 4000 stay, and the message counts the
        // 100 that were left out.
        paste(field("vendor_key"), QString(4100, QChar(u'k')));
        QCOMPARE(field("vendor_key")->text().size(), 4000);
        QCOMPARE(field("vendor_key")->limitText(),
                 QString::fromUtf8("100 znakova nije uneseno u polje „vendor_key“: najviše 4.000 znakova."));
        paste(field("vendor_key"), QStringLiteral("dobavljac"));
        paste(field("item_row_regex"), QStringLiteral("(?P<name>.+)"));

        const auto save = [&] {
            auto *button = qobject_cast<NeuPrimaryButton *>(dialog->saveButton.data());
            userClickCentre(button, button->faceRect());
        };
        // Looks for a visible label with exactly this text, so a message that is hidden or worded
        // differently does not count.
        const auto said = [&](const QString &text) {
            for (const DsText *t : dialog->overlay->findChildren<DsText *>())
                if (t->text() == text && t->isVisible())
                    return true;
            return false;
        };
        const QString refusal = QString::fromUtf8("postprocess_json je predug: najviše 4.000 znakova.");
        // Several lines keep what fits as one line does.
        paste(field("postprocess_json"), QString(4001, QChar(u'č')));
        QCOMPARE(field("postprocess_json")->text(), QString(4000, QChar(u'č')));
        QCOMPARE(field("postprocess_json")->limitText(),
                 QString::fromUtf8("1 znak nije unesen u polje „postprocess_json“: najviše 4.000 znakova."));
        // The paste was cut to the limit, so the field ends exactly at 4000, which is still
        // allowed.
        QVERIFY(!field("postprocess_json")->overLimit());

        // Its own text fits; the test text saved with it does not.
        paste(field("postprocess_json"), QStringLiteral("{}"));
        QTRY_VERIFY(!field("postprocess_json")->overLimit());
        // Two characters of "{}" and 4000 of test text each fit alone, but the text stored from
        // both must pass 4000. The refusal therefore carries an extra sentence about the test box.
        paste(dialog->overlay->findChild<NeuField *>(QStringLiteral("testBox")), QString(4000, QChar(u't')));
        save();
        QTRY_VERIFY(said(refusal + QString::fromUtf8(" S njim se sprema i tekst iz Test boxa: skrati jedno od njih.")));
        // Lets a request that might have slipped out be answered and counted before the zero is
        // believed.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(saves.load(), 0);

        paste(dialog->overlay->findChild<NeuField *>(QStringLiteral("testBox")), QStringLiteral("1 Kabel KOM 2"));
        save();
        // The first save that reaches the server, so the refused attempt was not sent later
        // either. The editor closes by itself once the answer is in.
        QTRY_COMPARE(saves.load(), 1);
        QTRY_VERIFY(!dialog->isOpen());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots above.
// The moc file is included after it because the class with Q_OBJECT is declared in a source file
// and not in a header.
QTEST_MAIN(TstDocParseScreens)
#include "tst_doc_parse_screens.moc"

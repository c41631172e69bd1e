// The offer editor as a user drives it, against the in-process server:
// finding articles by code, typing an item, the minimum, Enter in "Marža (%)",
// the calculator, re-pricing in the table, removing, picking a supplier from
// the list and saving; pictures in light and dark, wide and narrow.
#include "core/files/file_shown.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_total_editor.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/widgets/type_ahead_field.h"
#include "app/widgets/neu_type_ahead_popup.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/fonts/fonts.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "core/text/field_limits.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/utils/ponuda_item_tooltip.h"
#include "ponude/utils/ponuda_pdf.h"
#include "ponude/widgets/neu_ponuda_animated_table.h"
#include "support/canned_answers.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <set>
#include <QToolTip>

namespace {

const QString eur = QString::fromUtf8(" €");

// Each test builds its own Fixture, so server, preferences, PDF folder and form start fresh. The
// declaration order matters: C++ builds members top to bottom and destroys them in reverse, so
// `server` exists before `client` asks for its address, and `screen` goes before the services it
// was given.
struct Fixture
{
    TestEnv env;
    QTemporaryDir pdfDir;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    // Shared with the file opener handed to the screen, which captures its own pointer to the
    // list. A path can therefore be recorded without the lambda referring to the fixture itself.
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    std::unique_ptr<NovaPonudaScreen> screen;
    CannedAnswers canned{server};

    // Order matters here: preferences and server answers come first, then the screen, because the
    // screen asks for its settings on its own once it is made. `minimum` is the lowest allowed
    // margin in percent, as the settings answer delivers it; the default size of 1300 is wide
    // enough for two columns.
    explicit Fixture(double minimum = 5, QSize size = QSize(1300, 900))
    {
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
        // The PDF folder preference points into `pdfDir`, which QTemporaryDir removes together
        // with the fixture.
        env.prefs->setString(QString::fromLatin1(ponude::kPdfFolderKey), pdfDir.path());
        answer("/ponude_settings_get.php", Json{{"ok", true}, {"data", Json{{"value", minimum}}}});
        answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "Tesmor d.o.o."}}}}}});
        answer("/ponuda_create.php", Json{{"ok", true}, {"data", Json{{"id", 57}, {"broj_ponude", "57-2026"}}}});
        answer("/logs/create.php", Json{{"ok", true}});
        // The first article carries every figure (purchase 100, discount 10, margin 20, VAT 25) so
        // picking it fills the whole entry card; the second has only a price. The answer is the
        // same whatever is typed, so a search for "102" and one for "1020" list both.
        answer("/sku_rollup_search.php",
               Json{{"ok", true},
                    {"data", Json::array({Json{{"sifra", "1020"}, {"naziv", "Kabel PP-Y 3x1,5"}, {"cijena", 100},
                                               {"rabat", 10}, {"marza", 20}, {"pdv", 25}},
                                          Json{{"sifra", "1021"}, {"naziv", "Kabel PP-Y 3x2,5"}, {"cijena", 1.1}}})}});
        answer("/artikli_search.php", Json{{"ok", true}, {"data", Json::array()}});
        // Suppliers come from two sources. This one has id 12 and the one below id 3, so the saved
        // offer shows which source the picked name came from.
        answer("/primke_suppliers.php",
               Json{{"ok", true},
                    {"data", Json::array({Json{{"id", 12}, {"naziv", "Elektro Sever"}, {"oib", "12345678901"},
                                               {"mjesto", "Zagreb"}}})}});
        answer("/dobavljaci_search.php",
               Json{{"ok", true}, {"data", Json::array({Json{{"id", 3}, {"naziv", "Elektro Jug"}}})}});
        auto files = opened;
        // Stands in for opening the finished PDF: it notes the path and reports success, so no
        // outside viewer starts and the test can check what would have been opened.
        NovaPonudaServices s{api, *env.prefs, logger, profiles, {}, [files](QString p) -> QCoro::Task<bool> {
                                 files->append(p);
                                 co_return true;
                             }};
        screen = std::make_unique<NovaPonudaScreen>(s);
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // A click gives the keyboard only to a control of the active window;
        // a loaded machine activates the new window after it is exposed.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        // The minimum arrives from the server after the screen is shown. Waiting for it keeps a
        // test from typing a margin while another limit still holds.
        QTRY_COMPARE(screen->state()->minimalnaMarza(), minimum);
    }
    void answer(const std::string &path, const Json &body) { canned.answer(path, body); }
    // Takes the path as `answer` does, without the "/public" that the recorded requests carry. The
    // result is a copy and is empty when nothing was sent, which is how the refusal tests prove
    // that no offer was created.
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public" + path)
                out.push_back(r);
        return out;
    }
    // Scrolls `w` into view, clicks into it and types `text` over what it held.
    void type(QWidget *editor, const QString &text)
    {
        // The field has to be inside the viewport before the click, since the click is aimed at
        // its place on the screen. The events are run so that the scrolled position is in effect
        // first.
        screen->scrollArea()->ensureWidgetVisible(editor, 20, 60);
        QApplication::processEvents();
        userClickCentre(editor, QRectF(editor->rect()));
        QTRY_VERIFY(editor->hasFocus());
        // Select all and delete, so the new text replaces the old value instead of joining it:
        // typing 3 into a quantity of "1,00" must give 3. The text then arrives key by key, and
        // the form recalculates and searches as it would for a user.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }
    QWidget *editorOf(PonudaItemField f) const { return screen->itemField(f)->field()->editor(); }
    void typeItem(PonudaItemField f, const QString &text) { type(editorOf(f), text); }
    void click(QWidget *w)
    {
        screen->scrollArea()->ensureWidgetVisible(w, 20, 60);
        QApplication::processEvents();
        userClickCentre(w, QRectF(w->rect()));
        // Lets work queued by the click run before the caller looks at the result. Anything that
        // waits for the server or an animation still needs a QTRY check.
        QApplication::processEvents();
    }
    QString snack() const
    {
        auto *bar = screen->findChild<NeuSnackBar *>();
        // No snack bar gives an empty string, the same as a bar without a message, so comparing
        // with "" means that the user was told nothing.
        return bar ? bar->message() : QString();
    }
    // Item A: 3 × purchase 100, discount 10 %, margin 20 %, VAT 25 %, customer discount 5 %.
    void typeItemA()
    {
        // Worked through: 100 less 10 % is 90, plus 20 % is 108, with VAT 135, less 5 % for the
        // customer 128,25 per piece. VAT is not typed here, so the form's own value is used. The
        // item stays in the entry card until the caller clicks the add button.
        type(screen->nazivField()->field()->editor(), QStringLiteral("A"));
        typeItem(PonudaItemField::kolicina, QStringLiteral("3"));
        typeItem(PonudaItemField::nabavna, QStringLiteral("100"));
        typeItem(PonudaItemField::rabat, QStringLiteral("10"));
        typeItem(PonudaItemField::marza, QStringLiteral("20"));
        typeItem(PonudaItemField::kupcevRabat, QStringLiteral("5"));
    }
    // Quantity and both discounts keep the values of an empty card, so the price is simply
    // purchase × (1 + margin) × (1 + VAT): 8 with 25 % and 0 % gives 10,00. The row may appear a
    // moment later, hence callers wait for the row count.
    void addTyped(const QString &naziv, const QString &nabavna, const QString &marza, const QString &pdv)
    {
        type(screen->nazivField()->field()->editor(), naziv);
        typeItem(PonudaItemField::nabavna, nabavna);
        typeItem(PonudaItemField::marza, marza);
        typeItem(PonudaItemField::pdv, pdv);
        click(screen->addButton());
    }
    QStringList mpcColumn() const
    {
        QStringList out;
        // Column 3 is the price per piece with VAT, after the customer's discount, formatted as
        // the table shows it.
        for (auto *row : screen->table()->rows())
            out << row->cellTexts()[3];
        return out;
    }
};

} // namespace

class TstNovaPonudaScreen : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests. Test mode moves the standard paths away from the user's real
    // settings and data, and the fonts must be loaded before anything is measured, as the table
    // test compares text widths with cell widths.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        tesmor::ensureFonts();
        // As the application's window installs it.
        followFocusInScrollAreas();
    }

    // The editor's texts the server stores, each held to its limit of the
    // shared table while typing (the figures are read as numbers).
    void everyStoredTextHasItsLimit()
    {
        Fixture f;
        namespace o = tesmor::limits::offer;
        // Limits are compared by address, not by value: a field counts only if it points at the
        // very entry of the shared table. Two fields with the same number of characters therefore
        // cannot stand in for each other.
        std::set<const tesmor::limits::FieldLimit *> found;
        for (const NeuField *field : f.screen->findChildren<NeuField *>())
            if (field->params().limit)
                found.insert(field->params().limit);
        for (const auto *limit : {&o::kupac, &o::dobavljac, &o::veza, &o::napomena, &o::sifra, &o::naziv, &o::opis})
            QVERIFY2(found.count(limit), std::string(limit->label).c_str());
        // Several lines keep what fits of a paste as one line does, and say
        // which field lost how many characters.
        for (NeuField *field : {f.screen->opisField(), f.screen->napomenaField()}) {
            const auto *limit = field->params().limit;
            // Three characters more than fit: the field must keep exactly `maxChars` of them and
            // the message must count the 3 that were dropped.
            userPaste(field->editor(), QString(limit->maxChars + 3, QChar(u'o')));
            QCOMPARE(field->text(), QString(limit->maxChars, QChar(u'o')));
            QCOMPARE(field->limitText(), QString::fromUtf8("3 znaka nisu unesena u polje „") +
                                             QString::fromUtf8(limit->label.data(), qsizetype(limit->label.size())) +
                                             QString::fromUtf8("“: najviše ") +
                                             QString::fromStdString(tesmor::limits::groupedCount(limit->maxChars)) +
                                             QStringLiteral(" znakova."));
        }
    }

    void itemFoundByCodeAndAdded()
    {
        Fixture f;
        // The four totals are net, VAT, gross and the earnings (RUC), in that order; an empty
        // offer shows zero in each, and the table's card stays hidden until there is an item.
        QCOMPARE(f.screen->totalTexts(), QStringList(4, QStringLiteral("0,00") + eur));
        QVERIFY(!f.screen->tableCard()->isVisible());
        // Typing a code opens the list after the pause; Enter takes the first hit.
        QLineEdit *code = f.screen->sifraField()->field()->lineEdit();
        f.type(code, QStringLiteral("102"));
        // The list comes after a typing pause and a server round trip, so it is waited for. Enter
        // pressed before that would have no hit to take.
        QTRY_COMPARE(f.screen->sifraField()->shownTitles(), (QStringList{"1020", "1021"}));
        QTest::keyClick(code, Qt::Key_Return);
        // Taking a hit fills the card and moves on to the quantity, the first figure an article
        // cannot supply.
        QTRY_VERIFY(f.editorOf(PonudaItemField::kolicina)->hasFocus());
        QCOMPARE(f.screen->nazivField()->text(), QStringLiteral("Kabel PP-Y 3x1,5"));
        QCOMPARE(f.screen->itemField(PonudaItemField::nabavna)->text(), QStringLiteral("100,00"));
        QCOMPARE(f.screen->itemField(PonudaItemField::pdv)->text(), QStringLiteral("25,00"));
        QVERIFY(!f.screen->sifraField()->listShown());
        f.typeItem(PonudaItemField::kolicina, QStringLiteral("3"));
        f.typeItem(PonudaItemField::kupcevRabat, QStringLiteral("5"));
        // 100 less 10 % is 90, plus 20 % is 108, less the customer's 5 % is 102,60 net, and with
        // VAT 128,25. The earnings are (102,60 − 90) × 3 = 37,80, so the customer's discount comes
        // out of the margin.
        QCOMPARE(f.screen->itemFigure(QStringLiteral("MPC (po kom)")), QStringLiteral("128,25") + eur);
        QCOMPARE(f.screen->itemFigure(QStringLiteral("RUC ukupno")), QStringLiteral("37,80") + eur);
        QCOMPARE(f.screen->addButton()->params().label, QStringLiteral("Dodaj u tablicu"));
        f.click(f.screen->addButton());
        QTRY_VERIFY(f.screen->tableCard()->isVisible());
        // The pressed button goes; the focus must not fall into the table's
        // total editor, whose focus loss would re-price every item.
        QApplication::processEvents();
        QVERIFY(!f.screen->table()->adjuster()->totalEditor()->lineEdit()->hasFocus());
        // The margin after the customer's discount, as the offer list shows it.
        QCOMPARE(f.screen->totalTexts(), (QStringList{QStringLiteral("307,80") + eur, QStringLiteral("76,95") + eur,
                                                     QStringLiteral("384,75") + eur, QStringLiteral("37,80") + eur}));
        QCOMPARE(f.screen->table()->rows().size(), 1);
        // After code, name and quantity come the price per piece with VAT, the row's share of the
        // price sum (a single row is 100 %), the net price before the customer's discount (108)
        // and the net amount after it.
        QCOMPARE(f.screen->table()->rows()[0]->cellTexts(),
                 (QStringList{"1020", "Kabel PP-Y 3x1,5", "3,00", "128,25", "100,0\u00A0%", "108,00", "307,80"}));
        // The entry card is empty again.
        QCOMPARE(f.screen->nazivField()->text(), QString());
        // A cleared card is not blank throughout: the quantity returns to 1, while the missing
        // name keeps the add button off.
        QCOMPARE(f.screen->itemField(PonudaItemField::kolicina)->text(), QStringLiteral("1,00"));
        QCOMPARE(f.screen->addButton()->params().label, QStringLiteral("Popuni obavezna polja"));
    }

    void minimumAndTheAddButton_data()
    {
        QTest::addColumn<QString>("marza");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("dot");
        // The button and the dot judge the margin differently. 9,99995 is below 10 and blocks the
        // button, but it is too close for the dot to appear; 9,9 sets off both. A margin equal to
        // the minimum is accepted.
        QTest::newRow("a hair below") << "9,99995" << "Marža ispod minimuma (10,0\u00A0%)" << false;
        QTest::newRow("equal") << "10" << "Dodaj u tablicu" << false;
        QTest::newRow("below") << "9,9" << "Marža ispod minimuma (10,0\u00A0%)" << true;
    }
    void minimumAndTheAddButton()
    {
        QFETCH(QString, marza);
        QFETCH(QString, label);
        QFETCH(bool, dot);
        Fixture f(10);
        f.type(f.screen->nazivField()->field()->editor(), QStringLiteral("Kabel"));
        f.typeItem(PonudaItemField::nabavna, QStringLiteral("10"));
        f.typeItem(PonudaItemField::marza, marza);
        NeuPrimaryButton *add = f.screen->addButton();
        QCOMPARE(add->params().label, label);
        // The button counts as off when it has no `onPressed` callback, so label, callback and
        // highlight have to change together.
        QCOMPARE(bool(add->params().onPressed), label == QLatin1String("Dodaj u tablicu"));
        QCOMPARE(add->params().highlight, label != QLatin1String("Dodaj u tablicu"));
        QCOMPARE(f.screen->itemField(PonudaItemField::marza)->dotOpacity() > 0, dot);
        // The click is made in every case: on a blocked button it must leave the item list empty,
        // not just look disabled.
        f.click(add);
        QCOMPARE(f.screen->state()->stavke().size(), size_t(label == QLatin1String("Dodaj u tablicu") ? 1 : 0));
    }

    // An item written with the keyboard alone: Tab from the last field reaches
    // "Dodaj u tablicu" once it turns on (it is made anew then), and Enter adds
    // the item; the same holds for "Spremi ponudu" after it.
    void tabAndEnterReachTheButtons()
    {
        Fixture f;
        f.type(f.screen->nazivField()->field()->editor(), QStringLiteral("Kabel"));
        f.typeItem(PonudaItemField::nabavna, QStringLiteral("10"));
        f.typeItem(PonudaItemField::marza, QStringLiteral("20"));
        f.typeItem(PonudaItemField::kupcevRabat, QStringLiteral("5"));
        QCOMPARE(f.screen->addButton()->params().label, QStringLiteral("Dodaj u tablicu"));
        // Tab goes on from the last field in the screen's order: the add button
        // comes before the save button below it.
        auto tabTo = [&](QWidget *target, QWidget *notBefore) {
            // Stops at the target, at `notBefore`, or after 40 Tabs, whichever comes first.
            // Reaching `notBefore` first means that the target was skipped; the bound keeps a
            // broken Tab chain from looping forever.
            for (int i = 0; i < 40 && !target->hasFocus() && !notBefore->hasFocus(); ++i)
                userKey(f.screen.get(), Qt::Key_Tab);
            return target->hasFocus();
        };
        QVERIFY2(tabTo(f.screen->addButton(), f.screen->saveButton()), "Tab skips \"Dodaj u tablicu\"");
        userKey(f.screen.get(), Qt::Key_Return);
        QTRY_COMPARE(f.screen->state()->stavke().size(), size_t(1));
        // By now the entry card is empty and the add button is off again, so Tab has to pass it by
        // on the way to the save button. Stopping on it counts as a failure.
        QVERIFY2(tabTo(f.screen->saveButton(), f.screen->addButton()), "Tab never reaches the save button");
    }

    // Tab follows what the user sees: from "Napomena dokumenta" the next stop
    // is "Dodaj u tablicu" right under it (not the help buttons of the cards
    // further down); after an add by Enter the focus is back on "Šifra
    // artikla" for the next item, three times over.
    void tabFromTheNoteReachesAddAndAnAddStartsTheNextItem()
    {
        Fixture f;
        // Three rounds, because the button is made anew as it turns on and off: a Tab order that
        // is right for the first button could be lost for its successor.
        for (int item = 1; item <= 3; ++item) {
            f.type(f.screen->nazivField()->field()->editor(), QStringLiteral("Kabel %1").arg(item));
            f.typeItem(PonudaItemField::nabavna, QStringLiteral("10"));
            f.typeItem(PonudaItemField::marza, QStringLiteral("20"));
            QCOMPARE(f.screen->addButton()->params().label, QStringLiteral("Dodaj u tablicu"));
            f.type(f.screen->napomenaField()->editor(), QStringLiteral("Napomena"));
            // Exactly one Tab, unlike the loop in the test above, so any stop between the note and
            // the button fails the test.
            userKey(f.screen.get(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.screen->addButton()));
            userKey(f.screen.get(), Qt::Key_Return);
            QTRY_COMPARE(f.screen->state()->stavke().size(), size_t(item));
            QTRY_COMPARE(QApplication::focusWidget(), f.screen->sifraField()->field()->editor());
        }
    }

    // In a low window the field an Enter moves to is scrolled into sight, so
    // the user sees what he types: Enter on a code's hit goes to Količina.
    void enterMovesToAFieldInView()
    {
        // At 170 pixels the window shows only a small strip of the form, so the quantity field
        // cannot be counted on to be visible unless the screen scrolls to it.
        Fixture f(5, QSize(1100, 170));
        QLineEdit *code = f.screen->sifraField()->field()->lineEdit();
        f.type(code, QStringLiteral("102"));
        QTRY_COMPARE(f.screen->sifraField()->shownTitles(), (QStringList{"1020", "1021"}));
        // The code field at the top of the view, as after scrolling to it.
        QScrollBar *bar = f.screen->scrollArea()->verticalScrollBar();
        // Puts the code field 8 pixels below the top edge, which fixes the starting position so
        // that the result does not depend on where typing had left the view.
        bar->setValue(code->mapTo(f.screen->scrollArea()->widget(), QPoint(0, 0)).y() - 8);
        QTest::keyClick(code, Qt::Key_Return);
        QWidget *target = f.editorOf(PonudaItemField::kolicina);
        QTRY_VERIFY(target->hasFocus());
        QWidget *viewport = f.screen->scrollArea()->viewport();
        // The field's rectangle in viewport coordinates. `contains` asks for the whole of it, so a
        // field cut off at the edge fails although it has the focus.
        const QRect shown(target->mapTo(viewport, QPoint(0, 0)), target->size());
        QVERIFY2(viewport->rect().contains(shown), qPrintable(QStringLiteral("field at %1..%2, view 0..%3")
                                                                  .arg(shown.top())
                                                                  .arg(shown.bottom())
                                                                  .arg(viewport->height())));
    }

    void enterInMargin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("ruc");
        // The purchase price is 10. A margin of 3 is raised to the minimum of 5, so the earnings
        // read 0,50 and the user is told.
        QTest::newRow("below the minimum") << "3" << "Minimalna dopuštena marža je 5,0\u00A0%." << "5,0" << "0,50";
        // Unreadable text is left as typed and gives no message, and the earnings stay at 1,00,
        // which is 10 % of the purchase price. Enter moves on to the next field in both cases.
        QTest::newRow("not a number") << "abc" << "" << "abc" << "1,00";
    }
    void enterInMargin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QFETCH(QString, ruc);
        Fixture f(5);
        f.typeItem(PonudaItemField::nabavna, QStringLiteral("10"));
        f.typeItem(PonudaItemField::marza, typed);
        QTest::keyClick(f.editorOf(PonudaItemField::marza), Qt::Key_Return);
        QTRY_VERIFY(f.editorOf(PonudaItemField::ruc)->hasFocus());
        QCOMPARE(f.snack(), message);
        QCOMPARE(f.screen->itemField(PonudaItemField::marza)->text(), shown);
        QCOMPARE(f.screen->itemField(PonudaItemField::ruc)->text(), ruc);
    }

    void applyTheCalculator()
    {
        Fixture f;
        // Without a purchase price there is nothing to multiply, so the calculator has no price to
        // hand over.
        QVERIFY(!f.screen->applyCalculatorButton()->isEnabled());
        f.typeItem(PonudaItemField::nabavna, QStringLiteral("10"));
        // The suggested price is the purchase price times the multiplier: 10 × 1,7460 = 17,46.
        QCOMPARE(f.screen->calcFigure(QStringLiteral("Multiplikator")), QStringLiteral("1,7460"));
        QCOMPARE(f.screen->calcFigure(QStringLiteral("Predloženi MPC")), QStringLiteral("17,46") + eur);
        f.click(f.screen->applyCalculatorButton());
        // Applying writes three fields, not only the price: the customer's discount and the VAT
        // that the multiplier was worked out with go along, or the item would arrive at a
        // different net price.
        QCOMPARE(f.screen->itemField(PonudaItemField::mpc)->text(), QStringLiteral("17,46"));
        QCOMPARE(f.screen->itemField(PonudaItemField::kupcevRabat)->text(), QStringLiteral("10,00"));
        QCOMPARE(f.screen->itemField(PonudaItemField::pdv)->text(), QStringLiteral("25,00"));
        // A discount of 100 %: "-" in the pill, the button off.
        f.type(f.screen->calcField(PonudaCalcField::customerDiscount)->field()->editor(), QStringLiteral("100"));
        QCOMPARE(f.screen->calcFigure(QStringLiteral("Multiplikator")), QStringLiteral("-"));
        QVERIFY(!f.screen->applyCalculatorButton()->isEnabled());
        QVERIFY(f.screen->calcField(PonudaCalcField::vat)->dotOpacity() > 0);
    }

    void repricingInTheTable()
    {
        Fixture f(5);
        // With VAT at 0 the prices are round: 8 + 25 % = 10 and 24 + 25 % = 30, a sum of 40.
        f.addTyped(QStringLiteral("X"), QStringLiteral("8"), QStringLiteral("25"), QStringLiteral("0"));
        f.addTyped(QStringLiteral("Y"), QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("0"));
        QTRY_COMPARE(f.screen->table()->rows().size(), 2);
        QCOMPARE(f.mpcColumn(), (QStringList{"10,00", "30,00"}));

        // "Ručno": a new total of 80.
        NeuTotalEditor *total = f.screen->table()->adjuster()->totalEditor();
        QVERIFY(total);
        f.type(total->lineEdit(), QStringLiteral("80"));
        QTest::keyClick(total->lineEdit(), Qt::Key_Return);
        // 80 instead of 40 doubles every price, so the shares below stay at a quarter and three
        // quarters.
        QCOMPARE(f.mpcColumn(), (QStringList{"20,00", "60,00"}));
        QCOMPARE(f.screen->table()->rows()[0]->cellTexts()[4], QStringLiteral("25,0\u00A0%"));
        QCOMPARE(f.screen->table()->rows()[1]->cellTexts()[4], QStringLiteral("75,0\u00A0%"));
        QCOMPARE(f.screen->table()->sumText(), QStringLiteral("Zbroj MPC: 80,00") + eur);

        // Reset, then "%": 10 once even with Enter and leaving the field.
        f.click(f.screen->table()->resetButton());
        // Reset returns to the prices the items had when added, not to those of the step before.
        QCOMPARE(f.mpcColumn(), (QStringList{"10,00", "30,00"}));
        TesmorSegmentedPill *modes = f.screen->table()->adjuster()->selector();
        f.screen->scrollArea()->ensureWidgetVisible(modes, 20, 60);
        QApplication::processEvents();
        userClickCentre(modes, modes->segmentRect(1));
        // The percent editor exists only after the mode has been switched, so it is waited for
        // before being used.
        QTRY_VERIFY(f.screen->table()->adjuster()->percentEditor());
        QLineEdit *percent = f.screen->table()->adjuster()->percentEditor()->lineEdit();
        f.type(percent, QStringLiteral("10"));
        QTest::keyClick(percent, Qt::Key_Return);
        QCOMPARE(percent->text(), QStringLiteral("10,00"));
        f.click(f.screen->itemField(PonudaItemField::kolicina)->field()->editor()); // leaves the field
        // Enter and leaving the field both commit the value. Applied twice it would give 12,10 and
        // 36,30; 11,00 and 33,00 show that it counted once.
        QCOMPARE(f.mpcColumn(), (QStringList{"11,00", "33,00"}));
        f.type(percent, QStringLiteral("10"));
        QTest::keyClick(percent, Qt::Key_Return);
        // Typing 10 again does count, and on the current prices: 11 × 1,1 = 12,10 and 33 × 1,1 =
        // 36,30. The same text is a new change once it has been typed anew.
        QCOMPARE(f.mpcColumn(), (QStringList{"12,10", "36,30"}));
        // −100 % would bring every price to zero. It is refused: the text stays for correction and
        // no price moves.
        f.type(percent, QStringLiteral("-100"));
        QTest::keyClick(percent, Qt::Key_Return);
        QCOMPARE(f.snack(), QStringLiteral("Neispravan postotak. Dozvoljeno je vise od -100%."));
        QCOMPARE(percent->text(), QStringLiteral("-100"));
        QCOMPARE(f.mpcColumn(), (QStringList{"12,10", "36,30"}));

        // Removing X brings Y back to its price when added.
        ponuda_table::NeuRow *x = f.screen->table()->rows()[0];
        f.click(x->deleteButton());
        // The row leaves `rows()` at once, while its picture stays behind until the animation
        // ends; `removingRows` counts those. Code that walks `rows()` never meets an item that is
        // already gone.
        QCOMPARE(f.screen->table()->rows().size(), 1);
        // Y stood at 36,30 after two changes of 10 %; taking X out drops them and gives Y its
        // 30,00 back.
        QCOMPARE(f.mpcColumn(), QStringList{"30,00"});
        QCOMPARE(f.screen->table()->removingRows(), 1);
        QTRY_COMPARE(f.screen->table()->removingRows(), 0);
        QCOMPARE(f.screen->totalTexts()[2], QStringLiteral("30,00") + eur);
    }

    // Passing through the table's total boxes with Tab, or through an item's
    // "MPC (€)", changes no figure: the shown total is rounded to the cent,
    // and taking it back would re-price every item.
    void tabbingThroughTheTotalsChangesNothing()
    {
        Fixture f(5);
        // Purchase prices with four decimals make the rounding visible. X comes to 669,9188375 and
        // Y to 4,5832875 with VAT, together 674,502125, while the box shows cents. Committing the
        // shown 674,50 would scale both items slightly.
        f.addTyped(QStringLiteral("X"), QStringLiteral("487,2137"), QStringLiteral("10"), QStringLiteral("25"));
        f.addTyped(QStringLiteral("Y"), QStringLiteral("3,3333"), QStringLiteral("10"), QStringLiteral("25"));
        QTRY_COMPARE(f.screen->table()->rows().size(), 2);
        const auto figures = [&f] {
            QStringList out;
            // 17 significant digits tell any two different doubles apart, so even a change far
            // below a cent, which the table's texts would hide, makes the comparison fail.
            for (const auto &s : f.screen->state()->stavke())
                out << QString::number(s->marza, 'g', 17) << QString::number(s->mpc(), 'g', 17)
                    << QString::number(s->iznos(), 'g', 17) << QString::number(s->ruc, 'g', 17);
            return out;
        };
        const QStringList before = figures();
        const QStringList totals = f.screen->totalTexts();
        // Enters the box and leaves it by Tab without typing. The wait for the focus to go
        // matters, as losing it is the moment at which a box commits its value.
        const auto passThrough = [&f](QWidget *editor) {
            f.click(editor);
            QTRY_VERIFY(editor->hasFocus());
            QTest::keyClick(editor, Qt::Key_Tab);
            QTRY_VERIFY(!editor->hasFocus());
        };
        passThrough(f.screen->table()->adjuster()->totalEditor()->lineEdit());
        QCOMPARE(figures(), before);
        // This is the price box of the entry card, which is empty by now; passing through it must
        // not reach the items already in the table.
        passThrough(f.editorOf(PonudaItemField::mpc));
        QCOMPARE(figures(), before);
        TesmorSegmentedPill *modes = f.screen->table()->adjuster()->selector();
        f.screen->scrollArea()->ensureWidgetVisible(modes, 20, 60);
        QApplication::processEvents();
        userClickCentre(modes, modes->segmentRect(1));
        QTRY_VERIFY(f.screen->table()->adjuster()->percentEditor());
        passThrough(f.screen->table()->adjuster()->percentEditor()->lineEdit());
        QCOMPARE(figures(), before);
        QCOMPARE(f.screen->totalTexts(), totals);
    }

    void rowTooltipAndWarning()
    {
        Fixture f(5);
        f.addTyped(QStringLiteral("X"), QStringLiteral("8"), QStringLiteral("25"), QStringLiteral("0"));
        QTRY_COMPARE(f.screen->table()->rows().size(), 1);
        ponuda_table::NeuRow *row = f.screen->table()->rows()[0];
        QVERIFY(!row->warning());
        f.screen->scrollArea()->ensureWidgetVisible(row);
        QApplication::processEvents();
        // The move is sent to the native window in window coordinates, so hover and tooltip are
        // triggered along Qt's usual route. The point is the middle of the row's width, 20 pixels
        // below its top edge.
        QTest::mouseMove(row->window()->windowHandle(), row->mapTo(row->window(), QPoint(row->width() / 2, 20)));
        QTRY_VERIFY(row->hovered());
        QTRY_VERIFY(QToolTip::isVisible());
        // The built message ends with a line break that the shown tooltip does not have, so one is
        // added before comparing.
        QCOMPARE(QToolTip::text() + QLatin1Char('\n'), ponude::_buildTooltipMessage(*row->stavka()));
        // Halving the prices puts the row below the purchase price.
        QVERIFY(f.screen->state()->_recalculateAllByPercent(-50));
        QVERIFY(row->warning());
        QCOMPARE(f.screen->saveButton()->params().label, QStringLiteral("Ispravi marže ispod minimuma"));
        QVERIFY(!f.screen->saveButton()->params().onPressed);
    }

    void pickSupplierAndSave()
    {
        Fixture f;
        f.type(f.screen->kupacField()->field()->editor(), QStringLiteral("Kupac d.o.o."));
        QLineEdit *supplier = f.screen->dobavljacField()->field()->lineEdit();
        f.type(supplier, QStringLiteral("Elek"));
        // Both sources are merged into one list with the "primke" supplier first, so index 0 below
        // is the one with id 12.
        QTRY_COMPARE(f.screen->dobavljacField()->shownTitles(), (QStringList{"Elektro Sever", "Elektro Jug"}));
        QWidget *first = f.screen->dobavljacField()->suggestionWidget(0);
        userClickCentre(first, QRectF(first->rect()));
        QTRY_VERIFY(f.screen->vezaField()->editor()->hasFocus());
        QCOMPARE(f.screen->dobavljacField()->text(), QStringLiteral("Elektro Sever"));
        QVERIFY(!f.screen->dobavljacField()->listShown());
        // Typed straight away, without a click, since picking the supplier has already moved the
        // focus here.
        QTest::keyClicks(f.screen->vezaField()->editor(), QStringLiteral("NAR-7"));
        QTest::keyClick(f.screen->vezaField()->editor(), Qt::Key_Return);
        QTRY_VERIFY(f.screen->sifraField()->field()->editor()->hasFocus());
        f.typeItemA();
        f.click(f.screen->addButton());
        f.type(f.screen->napomenaField()->editor(), QStringLiteral("Isporuka u petak, placanje unaprijed."));
        f.click(f.screen->saveButton());
        // The path is recorded only after the offer was saved and the PDF written, so this wait
        // covers the whole chain. The file check below shows that the path leads to a real file.
        QTRY_COMPARE(f.opened->size(), 1);
        QTRY_COMPARE(f.snack(), QStringLiteral("Ponuda je uspješno spremljena. ") + writtenFileText(f.opened->first(), true));
        QVERIFY(QFile::exists(f.opened->first()));
        const auto creates = f.requestsTo("/ponuda_create.php");
        // Exactly one request, so a single click cannot create the offer twice.
        QCOMPARE(creates.size(), size_t(1));
        const Json body = Json::parse(creates[0].body);
        // The id is sent along with its source. An id alone would be ambiguous, as the two
        // supplier lists number their entries separately.
        QCOMPARE(body["primke_supplier_id"], Json(12));
        QCOMPARE(body["dobavljac_source"], Json("primke"));
        QCOMPARE(body["veza_dokument"], Json("NAR-7"));
        QCOMPARE(body["napomena"], Json("Isporuka u petak, placanje unaprijed."));
        // The form is empty for the next offer, its note too.
        QTRY_COMPARE(f.screen->kupacField()->text(), QString());
        QCOMPARE(f.screen->dobavljacField()->text(), QString());
        QCOMPARE(f.screen->vezaField()->text(), QString());
        QCOMPARE(f.screen->napomenaField()->text(), QString());
        QVERIFY(!f.screen->tableCard()->isVisible());
        QCOMPARE(f.screen->saveButton()->params().label, QStringLiteral("Spremi i otvori PDF"));
    }

    void saveChecksShowTheFirstProblem()
    {
        Fixture f;
        // Everything is empty here, yet only the customer is named: the checks stop at the first
        // problem, and nothing is sent.
        f.click(f.screen->saveButton());
        QTRY_COMPARE(f.snack(), QStringLiteral("Unesite kupca."));
        QVERIFY(f.requestsTo("/ponuda_create.php").empty());
    }

    // A save refused for a field left empty points at that field, wherever
    // the form is scrolled: it takes the focus and comes whole into view,
    // the next one after it is filled.
    void aRefusalPointsAtItsField()
    {
        Fixture f(5, QSize(1000, 520));
        const auto wholeInView = [&f](QWidget *w) {
            QWidget *viewport = f.screen->scrollArea()->viewport();
            const QRect at(w->mapTo(viewport, QPoint(0, 0)), w->size());
            return viewport->rect().contains(at);
        };
        f.type(f.screen->kupacField()->field()->editor(), QStringLiteral("Kupac d.o.o."));
        // Closes the suggestion list that typing opened, so that it cannot get in the way of the
        // scrolling and the click that follow.
        QTest::keyClick(f.screen->kupacField()->field()->editor(), Qt::Key_Escape);
        QWidget *supplier = f.screen->dobavljacField()->field()->editor();
        // The form scrolled down to its save, the supplier far above.
        QScrollBar *bar = f.screen->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        // Makes sure that the supplier really is out of view beforehand; otherwise the check after
        // the refusal would pass without any scrolling.
        QVERIFY(!wholeInView(supplier));
        f.click(f.screen->saveButton());
        QTRY_COMPARE(f.snack(), QStringLiteral("Unesite dobavljača."));
        QTRY_VERIFY(supplier->hasFocus());
        QTRY_VERIFY(wholeInView(supplier));

        // The name is typed and not picked from the list, which is enough for the supplier check:
        // the next refusal is about the linked document.
        QTest::keyClicks(supplier, QStringLiteral("Elektro Sever"));
        QTest::keyClick(supplier, Qt::Key_Escape);
        f.click(f.screen->saveButton());
        QWidget *link = f.screen->vezaField()->editor();
        QTRY_VERIFY(link->hasFocus());
        QTRY_VERIFY(wholeInView(link));
        QVERIFY(f.requestsTo("/ponuda_create.php").empty());
    }

    void searchFailureShowsInTheList()
    {
        Fixture f;
        f.answer("/primatelji_search.php", Json::array()); // not an object: a bad answer
        // The broken answer must reach the user as a message in the list, not as an empty result
        // that looks like "no such customer".
        f.type(f.screen->kupacField()->field()->editor(), QStringLiteral("Ku"));
        QTRY_COMPARE(f.screen->kupacField()->shows(), QStringLiteral("error"));
        QVERIFY(f.screen->kupacField()->shownMessage().startsWith(QStringLiteral("Error: ")));
        // A failed search does not hold up the form: Enter still moves on, and the typed text is
        // kept as the customer's name.
        QTest::keyClick(f.screen->kupacField()->field()->editor(), Qt::Key_Return);
        QTRY_VERIFY(f.screen->dobavljacField()->field()->editor()->hasFocus());
        QCOMPARE(f.screen->kupacField()->text(), QStringLiteral("Ku"));
    }

    // Every figure and every heading of the item table reads whole at any
    // window width, in one column or two: a long item list with quantities
    // of 100,00 and amounts in the thousands.
    void tableFiguresReadWhole()
    {
        Fixture f(10, QSize(1600, 900));
        // The items go in through the screen's state instead of the keyboard. Twelve items are
        // needed and only their layout is under test.
        NovaPonudaScreenState &st = *f.screen->state();
        const auto add = [&st](const QString &sifra, const QString &naziv, const QString &nabavna) {
            st.setSifra(sifra);
            st.setNaziv(naziv);
            st.editItemField(PonudaItemField::kolicina, QStringLiteral("100"));
            st.editItemField(PonudaItemField::nabavna, nabavna);
            st.editItemField(PonudaItemField::marza, QStringLiteral("25"));
            st._dodajStavkuUTablicu();
        };
        add(QStringLiteral("1020"), QStringLiteral("Kabel PP-Y 3x1,5 mm² bijeli, kolut 100 m"), QStringLiteral("9,35"));
        add(QStringLiteral("1021"), QStringLiteral("Sklopka FID 40A/0,03A 4P"), QStringLiteral("1234,56"));
        for (int i = 0; i < 10; ++i)
            add(QStringLiteral("20%1").arg(i), QStringLiteral("Utičnica s poklopcem %1").arg(i), QStringLiteral("88,20"));
        QTRY_COMPARE(f.screen->table()->rows().size(), 12);

        const QFontMetricsF headFm(ponuda_table::headerFont());
        const QFontMetricsF cellFm(ponuda_table::cellFont());
        const QStringList labels = ponuda_table::headerLabels();
        // The widths lie on both sides of the switch to two columns at 1200. 1210 is the tight
        // case just above it, where the table has to share the window with the second column.
        for (const int width : {620, 700, 1000, 1210, 1600, 1920}) {
            f.screen->resize(width, 900);
            QTRY_VERIFY(viewSettled(f.screen.get()));
            QCOMPARE(f.screen->twoColumns(), width >= 1200);
            NeuPonudaAnimatedTable *table = f.screen->table();
            const QList<QRectF> heads = table->headerCellRects();
            for (int c = 0; c < 7; ++c)
                QVERIFY2(headFm.horizontalAdvance(labels[c]) <= heads[c].width(),
                         qPrintable(QStringLiteral("%1 px: heading %2 in %3 px").arg(width).arg(labels[c]).arg(heads[c].width())));
            for (ponuda_table::NeuRow *row : table->rows()) {
                const QList<QRectF> cells = row->cellRects();
                const QStringList texts = row->cellTexts();
                // The code and the figures; a long name may end in "…".
                for (int c : {0, 2, 3, 4, 5, 6})
                    QVERIFY2(cellFm.horizontalAdvance(texts[c]) <= cells[c].width(),
                             qPrintable(QStringLiteral("%1 px: \"%2\" in %3 px").arg(width).arg(texts[c]).arg(cells[c].width())));
                // The name is the column that gives way, but it must keep some width. The next
                // check keeps the last figure from running under the delete button.
                QVERIFY(cells[1].width() > 0);
                QVERIFY(cells.last().right() <= row->deleteButton()->geometry().left());
            }
        }
        // 1234,56 + 25 % is 1543,20, and 100 pieces make 154.320,00, the widest amount in the
        // table.
        QCOMPARE(f.screen->table()->rows()[1]->cellTexts()[6], QStringLiteral("154.320,00"));

        // The row of the largest figures leaving: its figures stay whole while it goes.
        f.screen->resize(700, 900);
        QTRY_VERIFY(viewSettled(f.screen.get()));
        NeuPonudaAnimatedTable *table = f.screen->table();
        // A minute of animation keeps the leaving row alive while it is measured; at its usual
        // speed it could be gone before the checks ran.
        table->removeRowAnimated(1, table->rows()[1]->stavka(), 60000);
        auto *leaving = table->findChild<ponuda_table::RemovedRow *>();
        QVERIFY(leaving);
        // Until it has been laid out at the width of the other rows, its cells would give
        // meaningless measurements.
        QTRY_COMPARE(leaving->width(), table->rows()[0]->width());
        const QList<QRectF> cells = leaving->cellRects();
        const QStringList texts = leaving->cellTexts();
        QCOMPARE(texts.last(), QStringLiteral("154.320,00"));
        for (int c : {0, 2, 3, 4})
            QVERIFY2(cellFm.horizontalAdvance(texts[c]) <= cells[c].width(),
                     qPrintable(QStringLiteral("leaving: \"%1\" in %2 px").arg(texts[c]).arg(cells[c].width())));
    }

    void pictures()
    {
        for (const bool dark : {false, true}) {
            for (const QSize size : {QSize(1400, 1000), QSize(800, 1000)}) {
                // The theme is installed before the fixture, so the screen is built in the right
                // colours from the start.
                TesmorMaterialTheme::install(dark);
                Fixture f(10, size);
                QCOMPARE(f.screen->twoColumns(), size.width() >= 1200);
                f.type(f.screen->kupacField()->field()->editor(), QStringLiteral("Kupac d.o.o."));
                f.addTyped(QStringLiteral("Kabel PP-Y 3x1,5"), QStringLiteral("8"), QStringLiteral("25"),
                           QStringLiteral("25"));
                f.addTyped(QStringLiteral("Sklopka FID 40A"), QStringLiteral("24"), QStringLiteral("30"),
                           QStringLiteral("25"));
                QTRY_COMPARE(f.screen->table()->rows().size(), 2);
                // X falls from 12,50 to 10,00, which is its purchase price of 8 plus VAT, a margin
                // of 0 %. Y falls from 39,00 to 31,20, or 24,96 net against 24, a margin of 4 %.
                // Both are under 10, so the pictures show the warnings.
                f.screen->state()->_recalculateAllByPercent(-20); // the rows fall under the minimum
                QVERIFY(f.screen->table()->rows()[0]->warning());
                QTRY_VERIFY(viewSettled(f.screen.get()));
                // In one column the table lies below the entry card, so the narrow picture is
                // scrolled down to it; the scroll bar limits 900 to its own maximum.
                f.screen->scrollArea()->verticalScrollBar()->setValue(size.width() >= 1200 ? 0 : 900);
                QApplication::processEvents();
                saveTestShot(f.screen.get(), QStringLiteral("nova_ponuda_%1_%2")
                                                 .arg(size.width())
                                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
        // The theme belongs to the whole application, not to the fixture, so it is set back to
        // light for whatever runs next.
        TesmorMaterialTheme::install(false);
    }
};

QTEST_MAIN(TstNovaPonudaScreen)
#include "tst_nova_ponuda_screen.moc"

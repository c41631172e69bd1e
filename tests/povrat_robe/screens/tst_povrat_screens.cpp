// The goods-return form and the returns list as a user drives them, against
// the in-process server: quantities typed and shown, the add button, the
// Enter chain, both layouts at the 980 px break, an item removed, the list's
// cards and its delete confirmation; pictures in light and dark.
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/fade_stack.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_type_ahead_popup.h"
#include "app/widgets/type_ahead_field.h"
#include "core/fonts/fonts.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "povrat_robe/screens/pregled_povrata_screen.h"
#include "support/povrat_fixture.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace {

struct Services : PovratFixture
{
    Services()
    {
        canned.answer("/sku_rollup_search.php",
                      Json{{"ok", true}, {"data", Json::array({Json{{"sifra", "1020"}, {"naziv", "Kabel PP-Y 3x1,5"}}})}});
        canned.answer("/artikli_search.php", Json{{"ok", true}, {"data", Json::array()}});
        canned.answer("/primke_suppliers.php", Json{{"ok", true}, {"data", Json::array()}});
        canned.answer("/dobavljaci_search.php", Json{{"ok", true}, {"data", Json::array()}});
        canned.answer("/povrat_robe_list.php",
                      Json{{"ok", true},
                           {"data", Json::array({Json{{"id", 4}, {"broj_dokumenta", "PR-4/2026"},
                                                      {"dobavljac_naziv", "Voltiš d.o.o."}, {"datum", "2025-03-05"},
                                                      {"napomena", "  "}}})}});
    }
    PovratServices povrat() { return services(); }
};

void type(QWidget *editor, const QString &text)
{
    editor->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

} // namespace

class TstPovratScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        tesmor::ensureFonts();
        TesmorMaterialTheme::ensureFonts();
    }

    // A typed quantity: shown in the row as the Croatian format, or the
    // add button stays off and Enter says why.
    void quantities_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: not added
        QTest::newRow("2,5") << "2,5" << "2,50";
        QTest::newRow("1234") << "1234" << "1.234,00";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("-3") << "-3" << "";
        QTest::newRow("letters") << "abc" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("1.234,5 grouped") << "1.234,5" << "1.234,50";
    }
    void quantities()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(1200, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        type(screen.nazivField()->field()->editor(), QStringLiteral("Kabel"));
        type(screen.kolicinaField()->editor(), typed);
        QTRY_COMPARE(screen.addButton()->isActive(), !shown.isEmpty());
        QTest::keyClick(screen.kolicinaField()->editor(), Qt::Key_Return);
        if (shown.isEmpty()) {
            QVERIFY(screen.rowTexts().isEmpty());
            auto *bar = screen.window()->findChild<NeuSnackBar *>();
            QVERIFY(bar);
            QCOMPARE(bar->message(), QStringLiteral("Unesite naziv i količinu (količina > 0)."));
        } else {
            QCOMPARE(screen.rowTexts(), QStringList{QStringLiteral("Kabel|Šifra: —|") + shown});
            // Enter adds and gives the focus back to the code field.
            QTRY_VERIFY(screen.sifraField()->field()->editor()->hasFocus());
        }
    }

    // A save refused for the missing supplier points at the supplier's field:
    // it takes the focus and comes into view from the bottom of the form.
    void aRefusalPointsAtItsField()
    {
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(900, 560);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        type(screen.nazivField()->field()->editor(), QStringLiteral("Kabel"));
        type(screen.kolicinaField()->editor(), QStringLiteral("2"));
        QTest::keyClick(screen.kolicinaField()->editor(), Qt::Key_Return);
        QTRY_COMPARE(screen.rowTexts().size(), 1);
        QWidget *save = screen.saveButton();
        for (QWidget *p = save->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                area->ensureWidgetVisible(save);
                break;
            }
        QApplication::processEvents();
        QWidget *supplier = screen.dobavljacField()->field()->editor();
        QVERIFY(supplier->visibleRegion().isEmpty());
        userClickCentre(save, QRectF(save->rect()));
        QTRY_VERIFY(screen.window()->findChild<NeuSnackBar *>());
        QCOMPARE(screen.window()->findChild<NeuSnackBar *>()->message(), QStringLiteral("Unesite dobavljača."));
        QTRY_VERIFY(supplier->hasFocus());
        QTRY_VERIFY(!supplier->visibleRegion().isEmpty());
    }

    // Enter in the code field without hits moves to the name, then to the quantity.
    void enterChain()
    {
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(1200, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QWidget *sifra = screen.sifraField()->field()->editor();
        sifra->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(sifra->hasFocus());
        QTest::keyClick(sifra, Qt::Key_Return);
        QTRY_VERIFY(screen.nazivField()->field()->editor()->hasFocus());
        QTest::keyClick(screen.nazivField()->field()->editor(), Qt::Key_Return);
        QTRY_VERIFY(screen.kolicinaField()->editor()->hasFocus());
    }

    // The supplier's suggestions by keyboard: an empty field opens no list
    // when it takes the focus; a typed name opens it; Down moves in it (not
    // the page), Escape closes it before anything else takes the key, and
    // Enter on the entry the arrows reached picks it and closes the list.
    // Near the window's bottom the list opens above the field, inside it.
    void supplierSuggestionsByKeys()
    {
        Services s;
        s.canned.answer("/dobavljaci_search.php",
                        Json{{"ok", true},
                             {"data", Json::array({Json{{"id", 1}, {"naziv", "Voltiš d.o.o."}},
                                                   Json{{"id", 2}, {"naziv", "Volt Split"}},
                                                   Json{{"id", 3}, {"naziv", "Voltaža"}}})}});
        PovratRobeScreen screen(s.povrat());
        screen.resize(1200, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        TypeAheadField *field = screen.dobavljacField();
        QWidget *editor = field->field()->editor();
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        QTRY_VERIFY(allAnswered(*s.client));
        QCOMPARE(field->shows(), QStringLiteral("closed"));

        QTest::keyClicks(editor, QStringLiteral("Volt"));
        QTRY_COMPARE(field->shows(), QStringLiteral("list"));
        QTRY_COMPARE(field->shownTitles().size(), 3);
        userKey(editor, Qt::Key_Escape);
        QCOMPARE(field->shows(), QStringLiteral("closed"));
        QVERIFY(editor->hasFocus());

        // Down on a typed field with no list searches at once.
        userKey(editor, Qt::Key_Down);
        QTRY_COMPARE(field->shownTitles().size(), 3);
        const QString second = field->shownTitles().value(1);
        userKey(editor, Qt::Key_Down);
        userKey(editor, Qt::Key_Down);
        QCOMPARE(field->currentIndex(), 1);
        userKey(editor, Qt::Key_Return);
        QCOMPARE(field->shows(), QStringLiteral("closed"));
        QCOMPARE(field->text(), second);

        // Low in the window the list opens upwards and stays inside it.
        screen.resize(1200, 330);
        QTRY_VERIFY(viewSettled(&screen));
        editor->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Volt"));
        QTRY_COMPARE(field->shownTitles().size(), 3);
        QWidget *list = field->popup();
        const QRect inWindow(list->mapTo(&screen, QPoint(0, 0)), list->size());
        QVERIFY2(screen.rect().contains(inWindow), qPrintable(QStringLiteral("list at %1,%2 %3x%4")
                                                                  .arg(inWindow.x()).arg(inWindow.y())
                                                                  .arg(inWindow.width()).arg(inWindow.height())));
    }

    // 980 and more: two columns with the empty-list text; 979: one column
    // without it. Removing the only item brings the text back.
    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("dark");
        QTest::newRow("980 light") << 980 << true << false;
        QTest::newRow("979 dark") << 979 << false << true;
        QTest::newRow("1600 dark") << 1600 << true << true;
        QTest::newRow("700 light") << 700 << false << false;
    }
    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(bool, dark);
        TesmorMaterialTheme::install(dark);
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(width, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.wide(), wide);
        QCOMPARE(screen.showsEmptyText(), wide);
        QVERIFY(!screen.showsItemsCard());
        screen.state()->setNaziv(QStringLiteral("Kabel PP-Y 3x1,5"));
        screen.state()->setKolicina(QStringLiteral("2,5"));
        QVERIFY(screen.state()->dodajStavku());
        screen.state()->setNaziv(QStringLiteral("Utičnica"));
        screen.state()->setSifra(QStringLiteral("U-7"));
        screen.state()->setKolicina(QStringLiteral("1234"));
        QVERIFY(screen.state()->dodajStavku());
        QTRY_VERIFY(screen.showsItemsCard());
        QVERIFY(!screen.showsEmptyText());
        QCOMPARE(screen.rowTexts(), (QStringList{QStringLiteral("Kabel PP-Y 3x1,5|Šifra: —|2,50"),
                                                 QStringLiteral("Utičnica|Šifra: U-7|1.234,00")}));
        // Both rows have grown in before the picture.
        QWidget *list = screen.findChild<QWidget *>(QStringLiteral("stavkeList"));
        QTRY_VERIFY(list->height() > 90);
        // The floating save button covers no action of the page, wherever
        // the page is scrolled: they end left of its lane.
        const int fabLeft = screen.floatingSave()->mapTo(&screen, QPoint(0, 0)).x();
        for (QWidget *action : {static_cast<QWidget *>(screen.addButton()), static_cast<QWidget *>(screen.saveButton())})
            QVERIFY2(action->mapTo(&screen, QPoint(action->width(), 0)).x() < fabLeft,
                     qPrintable(action->objectName()));
        saveTestShot(&screen, QStringLiteral("povrat_robe_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        screen.state()->obrisiStavku(1);
        screen.state()->obrisiStavku(0);
        QTRY_VERIFY(!screen.showsItemsCard());
        QCOMPARE(screen.showsEmptyText(), wide);
        TesmorMaterialTheme::install(false);
    }

    // At the width the main screen leaves it on 1280 × 720 the return's code
    // shows whole and the header's title is not cut.
    void codeAndHeaderWholeBesideTheRail()
    {
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(1004, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.wide());
        QTRY_VERIFY(viewSettled(&screen));
        QLineEdit *code = nullptr;
        for (QLineEdit *e : screen.findChildren<QLineEdit *>())
            if (e->isVisible() && e->parentWidget() && e->window() == &screen && !code
                && e->mapTo(&screen, QPoint(0, 0)).x() > screen.width() / 3)
                code = e; // the first field of the item entry, right of the header column
        QVERIFY(code);
        code->setText(QStringLiteral("PV-12345"));
        QVERIFY2(code->fontMetrics().horizontalAdvance(code->text()) + 8 <= code->width(),
                 qPrintable(QString::number(code->width())));
        DsText *title = nullptr;
        for (DsText *t : screen.findChildren<DsText *>())
            if (t->text() == QStringLiteral("Podaci o povratu robe"))
                title = t;
        QVERIFY(title);
        QCOMPARE(title->shownLines(title->width()).join(u' '), title->text());
    }

    // The list: one card in the server's order with its lines and its menu,
    // which offers deleting only to a manager (the server's rule).
    void returnsList_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("entries");
        const QStringList all{QStringLiteral("Otvori PDF"), QStringLiteral("Obriši")};
        QTest::newRow("1600 light, manager") << 1600 << false << QStringLiteral("manager") << all;
        QTest::newRow("700 dark, administrator") << 700 << true << QStringLiteral("admin") << all;
        QTest::newRow("1600 light, plain user") << 1600 << false << QStringLiteral("user")
                                                << QStringList{QStringLiteral("Otvori PDF")};
    }
    void returnsList()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QStringList, entries);
        TesmorMaterialTheme::install(dark);
        Services s;
        s.env.prefs->setString(QStringLiteral("role"), role);
        PregledPovrataScreen screen(s.povrat());
        screen.resize(width, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.shows(), QStringLiteral("list"));
        QCOMPARE(screen.oneRow(), width >= 980);
        QCOMPARE(screen.cards().size(), 1);
        const QString texts = [&] {
            QStringList out;
            for (auto *t : screen.cards().first()->findChildren<DsText *>())
                out << t->text();
            return out.join(u'|');
        }();
        QVERIFY2(texts.contains(QStringLiteral("Dokument PR-4/2026")), qPrintable(texts));
        QVERIFY(texts.contains(QStringLiteral("Datum: 05.03.2025")));
        QVERIFY(texts.contains(QStringLiteral("Izdao: Nepoznato")));
        QVERIFY(!texts.contains(QStringLiteral("Napomena")));
        QCOMPARE(screen.periodPillText(), QStringLiteral("Nije odabrano"));
        // The list has faded in before the picture.
        QTRY_VERIFY(!screen.findChild<FadeStack *>()->currentWidget()->graphicsEffect());
        saveTestShot(&screen, QStringLiteral("pregled_povrata_%1_%2_%3").arg(width).arg(dark ? "dark" : "light", role));

        QWidget *menuButton = screen.cardMenuButton(0);
        userClickCentre(menuButton, QRectF(menuButton->rect()));
        QTRY_VERIFY(NeuPopupMenu::current());
        NeuPopupMenu *menu = NeuPopupMenu::current();
        QCOMPARE(menu->labels(), entries);
        TesmorMaterialTheme::install(false);
    }

    // A note of two lines shows both on the card, neither cut off; a longer
    // one keeps to three, the last carrying the rest.
    void notesOnCards_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two lines") << "Oštećena ambalaža\nVraćeno kurirom" << QStringList{"Napomena: Oštećena ambalaža", "Vraćeno kurirom"};
        QTest::newRow("many lines") << "1\n2\n3\n4\n5" << QStringList{"Napomena: 1", "2", "3 4 5"};
    }
    void notesOnCards()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, lines);
        Services s;
        s.canned.answer("/povrat_robe_list.php",
                        Json{{"ok", true},
                             {"data", Json::array({Json{{"id", 4}, {"broj_dokumenta", "PR-4/2026"},
                                                        {"dobavljac_naziv", "Voltiš d.o.o."}, {"datum", "2025-03-05"},
                                                        {"napomena", note.toStdString()}}})}});
        PregledPovrataScreen screen(s.povrat());
        screen.resize(1200, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.cards().size(), 1);
        QTRY_VERIFY(viewSettled(&screen));
        DsText *shown = nullptr;
        for (auto *t : screen.cards().first()->findChildren<DsText *>())
            if (t->text().startsWith(QStringLiteral("Napomena: ")))
                shown = t;
        QVERIFY(shown);
        QCOMPARE(shown->shownLines(shown->width()), lines);
        QVERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(shown->height()).arg(shown->heightForWidth(shown->width()))));
        // The card holds the whole text.
        const QRect inCard(shown->mapTo(screen.cards().first(), QPoint()), shown->size());
        QVERIFY(screen.cards().first()->rect().contains(inCard));
    }

    // The clear buttons of the form's search fields show only while their
    // field holds text.
    void clearButtonsOnlyWithText()
    {
        Services s;
        PovratRobeScreen screen(s.povrat());
        screen.resize(1200, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const std::pair<const char *, TypeAheadField *> fields[] = {{"clearSupplier", screen.dobavljacField()},
                                                                    {"clearSifra", screen.sifraField()},
                                                                    {"clearNaziv", screen.nazivField()}};
        for (const auto &[name, field] : fields) {
            QWidget *clear = screen.findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY(clear);
            QVERIFY2(!clear->isVisible(), name);
            type(field->field()->editor(), QStringLiteral("Ka"));
            QTRY_VERIFY2(clear->isVisible(), name);
            userClickCentre(clear, QRectF(clear->rect()));
            QTRY_COMPARE(field->text(), QString());
            QTRY_VERIFY2(!clear->isVisible(), name);
        }
    }
};

QTEST_MAIN(TstPovratScreens)
#include "tst_povrat_screens.moc"

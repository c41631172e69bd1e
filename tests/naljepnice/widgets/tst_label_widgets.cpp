// The label maker's own widgets, used as a person would: the search field
// with its suggestions, the price override dialog, the import dialog and a
// page card.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/type_ahead_field.h"
#include "core/fonts/fonts.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/label_items.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/vm/label_maker_ui.h"
#include "naljepnice/vm/label_preview_state.h"
#include "naljepnice/widgets/label_import_dialog.h"
#include "naljepnice/widgets/label_search_field.h"
#include "naljepnice/widgets/price_override_dialog.h"
#include "naljepnice/widgets/sheet_maker_widget_ui.h"
#include "naljepnice/widgets/sheet_page_card.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/widgets/colour_checks.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPagedPaintDevice>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>
#include <QVBoxLayout>

namespace tj = tesmor::json;

namespace {

// The screen's side, with the real dialogs over `window`.
struct DialogUi : LabelMakerUi
{
    // Stays null until the Fixture's constructor sets it, so a dialog may be asked for from then
    // on.
    QWidget *window = nullptr;
    QStringList snacks;
    // Keeps the texts in the order shown and drops the kind, so a test can compare the whole list,
    // or check that it is empty when nothing was said.
    void showSnack(const QString &message, LabelSnackKind) override { snacks << message; }
    // Answers at once with a null device, so a caller gets no printer and no dialog opens.
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openPrintDialog(int) override
    {
        co_return std::shared_ptr<QPagedPaintDevice>();
    }
    QCoro::Task<void> openLabelTypeEditor() override { co_return; }
    // Title and prefill come in by value because a coroutine can outlive the caller's temporaries:
    // the copies live in its frame while the dialog waits for an answer.
    QCoro::Task<PriceOverrideAnswer> askPriceOverride(QString title, QString prefill) override
    {
        // The task starts running when it is called, so the dialog is already up when this line is
        // done. That is what lets a test call neuCurrentDialog() right after starting the state's
        // method.
        QCoro::Task<PriceOverrideAnswer> shown = showPriceOverrideDialog(window, title, prefill);
        PriceOverrideAnswer a = co_await std::move(shown);
        co_return a;
    }
    // The dialog works on the caller's state through a reference, so that state has to live until
    // the task has finished.
    QCoro::Task<bool> showImportSelectionDialog(LabelImportDialogState &dialog) override
    {
        QCoro::Task<bool> shown = showLabelImportDialog(window, dialog);
        const bool apply = co_await std::move(shown);
        co_return apply;
    }
    // Empty until chooseFile() names a file. pickImportFile() hands out a copy, so the same answer
    // holds for a later import too.
    std::optional<QString> chosenFile;
    QCoro::Task<std::optional<QString>> pickImportFile() override { co_return std::optional<QString>(chosenFile); }
};

// Everything a test needs, built afresh for each one: settings, a local server with its client, a
// cache directory, a shown window and the label maker's state. The members are built in the order
// they stand here, and later ones hold references to earlier ones, so that order matters.
struct Fixture
{
    TestEnv env;
    QTemporaryDir cacheDir;
    TestServer server;
    // Needs both `env` and the server's address, so it comes after them. `api` and `logger` then
    // borrow it by reference and must not outlive it.
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    DialogUi ui;
    QWidget window;
    // Last, because it takes the services, the cache path and a pointer to `ui`. Being last it is
    // also destroyed first, while what it refers to still exists.
    LabelPreviewScreenState state{LabelMakerServices{api, *env.prefs, logger, cacheDir.path()}, &ui};

    // Shows the window before a test acts on it: clicks, keyboard focus and grabbed pictures need
    // a real, exposed window.
    Fixture()
    {
        window.resize(1100, 800);
        window.setLayout(new QVBoxLayout);
        // Both settings have to come before the first dialog: `ui` passes this window on as the
        // parent, and the overlays are told separately which window is the main one.
        ui.window = &window;
        setNeuOverlayMainWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Replaces the editor's text as a person would: click, wait for the focus, select all, delete,
    // type. Without the select and delete, "abc" typed over a prefilled "12,50" would be mixed
    // into it instead of standing alone.
    void type(QWidget *editor, const QString &text)
    {
        userClickCentre(editor, QRectF(editor->rect()));
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }
    // `bytes` as the file `name` in `dir`, the one the file chooser answers.
    void chooseFile(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
    {
        // `dir` removes its files when it is destroyed, so the caller has to keep it until the
        // import has read the file.
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        // A short write counts as a failure too. The program stops here, since a test going on
        // with half a file would fail later with a misleading message.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // The file is closed, and so fully written, when `file` goes out of scope at the end of
        // this method, before the test can press the import button.
        ui.chosenFile = path;
    }
    // Handles the pending events after the click, so that layout and repaint work it posted is
    // done before the next check. `w` must not be null, as its rect is read at once.
    void click(QWidget *w)
    {
        userClickCentre(w, QRectF(w->rect()));
        QApplication::processEvents();
    }
    // The codes in the order the state holds them, so comparing with a list checks the order of
    // adding as well as what was added.
    QStringList itemSkus() const
    {
        QStringList out;
        for (const LabelItem &i : state.items())
            out << i.sku;
        return out;
    }
};

} // namespace

// The private slots are the test cases. They share no Fixture, so items, overrides and stored
// settings do not pass from one to the next; the installed theme is process-wide and does.
class TstLabelWidgets : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the theme and fonts are in place before
    // the first widget is made.
    void initTestCase()
    {
        // Sends the standard locations to test directories, away from the settings and files of
        // the person running the tests.
        QStandardPaths::setTestModeEnabled(true);
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        tesmor::ensureFonts();
    }

    // Follows a search from typing to the added label. Time stands still on a manual timer, so the
    // test decides when the pause after typing is over.
    void searchFieldSuggestsAndAdds()
    {
        Fixture f;
        f.server.get("/public/sku_rollup_search.php", [](const httplib::Request &req, httplib::Response &res) {
            // The two kinds of search get different rows, so the list can hold both K1 and K2 only
            // if both were asked for and their answers joined.
            const bool code = req.get_param_value("mode") == "sifra";
            // K1 has an empty unit and a price with decimals, K2 a unit and a whole number, so
            // both shapes of row have to be read.
            Json rows = code ? Json::array({Json{{"sku", "K1"}, {"naziv", "Kabel PP"}, {"jmj", ""}, {"mpc", 1234.5}}})
                             : Json::array({Json{{"sku", "K2"}, {"naziv", "Kabel NYM"}, {"jmj", "m"}, {"mpc", 2}}});
            TestServer::json(res, Json{{"ok", true}, {"data", rows}});
        });
        auto *field = new LabelSearchField(f.state);
        auto timer = std::make_unique<ManualOneShotTimer>();
        // Taken before the timer is moved into the field, which owns it from then on; the pointer
        // is good for as long as the field keeps that timer.
        ManualOneShotTimer *clock = timer.get();
        field->setDebounceTimer(std::move(timer));
        auto *column = static_cast<QVBoxLayout *>(f.window.layout());
        column->addWidget(field);
        column->addStretch(1); // the field at the top, its list below it
        QApplication::processEvents();
        QWidget *editor = field->typeAhead()->field()->editor();
        f.type(editor, QStringLiteral("kab"));
        QVERIFY(f.server.requestCount() == 0); // waits for the pause
        clock->advance(300);
        // The answer comes over HTTP through the event loop, so this has to be waited for even
        // though the clock has already been moved.
        QTRY_COMPARE(field->typeAhead()->shows(), QStringLiteral("list"));
        // The row found by code stands before the one found by the other search.
        QCOMPARE(field->typeAhead()->shownTitles(), (QStringList{"K1  Kabel PP", "K2  Kabel NYM"}));
        saveTestShot(&f.window, QStringLiteral("label_search_list"));
        // Index 1 is the second row, K2. Taking a suggestion adds its article and empties the
        // field, ready for the next search.
        userClickCentre(field->typeAhead()->suggestionWidget(1), QRectF(field->typeAhead()->suggestionWidget(1)->rect()));
        QTRY_COMPARE(f.itemSkus(), QStringList{"K2"});
        QTRY_COMPARE(field->typeAhead()->text(), QString());

        // Enter adds the first row of the last search.
        f.type(editor, QStringLiteral("kabel"));
        clock->advance(300);
        QTRY_COMPARE(field->typeAhead()->shows(), QStringLiteral("list"));
        QTest::keyClick(editor, Qt::Key_Return);
        // K1 goes after K2, which was added by the click above: new labels are put at the end.
        QTRY_COMPARE(f.itemSkus(), (QStringList{"K2", "K1"}));
        QTRY_VERIFY(!field->typeAhead()->listShown());
    }

    // "Spremi" with the price as it opened, or typed again as the same
    // price, stores no override: the label goes on following the article.
    void savingThePriceUnchangedStoresNothing()
    {
        Fixture f;
        // A price with exactly two decimals, so its shown text reads back as the same number and
        // no rounding can pass for a change.
        f.state._addItem(LabelItem{QStringLiteral("15096"), QStringLiteral("Kabel"), QStringLiteral("m"), 88.87, {}});
        // The empty text means the field is left as it opened. "88.87" has a decimal point and
        // "88,870" a third decimal that is zero; both read as 88.87, so the comparison has to be
        // of numbers and not of texts.
        for (const QString &typed : {QString(), QStringLiteral("88.87"), QStringLiteral("88,870")}) {
            // Opens the dialog and comes back while it waits. The task is kept so that it can be
            // awaited after the button is pressed.
            auto running = f.state._showPriceOverrideDialog(f.state.items().first());
            // A guarded pointer, because the overlay can be deleted once the dialog closes; it
            // then becomes null instead of dangling.
            QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
            QVERIFY(overlay);
            if (!typed.isEmpty())
                f.type(overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"))->editor(), typed);
            f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
            await(std::move(running));
            QVERIFY2(f.state.priceOverrides().isEmpty(), qPrintable(typed));
            // The stored setting is checked besides the one in memory, as an override written
            // there would come back on the next start. A key that was not stored counts as an
            // empty text.
            QVERIFY(!f.env.prefs->getString(QStringLiteral("label_price_overrides")).value_or(QString()).contains(
                QStringLiteral("15096")));
        }
    }

    // Goes through one article's override from refused texts to accepted, rounded, removed and
    // cancelled ones. The steps build on each other: each new dialog opens on the price left by
    // the one before.
    void overrideDialogTakesOnlyAPrice()
    {
        Fixture f;
        f.state._addItem(LabelItem{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 12.5, {}});
        auto running = f.state._showPriceOverrideDialog(f.state.items().first());
        QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
        QVERIFY(overlay);
        auto *field = overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"));
        QVERIFY(field);
        // The article's 12.5 is shown with a decimal comma and two decimals, the form the user is
        // expected to type.
        QCOMPARE(field->text(), QStringLiteral("12,50"));
        saveTestShot(&f.window, QStringLiteral("label_price_override"));
        // A text that is no price, or reads two ways, stays in the open
        // dialog, which says why.
        auto *problem = overlay->findChild<DsText *>(QStringLiteral("priceOverrideProblem"));
        // The line for the reason is there from the start but hidden, so the same pointer can be
        // checked after each refused save.
        QVERIFY(problem && !problem->isVisible());
        f.type(field->editor(), QStringLiteral("abc"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        QVERIFY(overlay && !overlay->isFinished());
        QTRY_VERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(QString::fromUtf8("nije cijena")), qPrintable(problem->text()));
        // A point before three digits may group thousands (1234) or mark decimals (1.234). The two
        // are a thousandfold apart, so the dialog asks instead of choosing.
        f.type(field->editor(), QStringLiteral("1.234"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        QVERIFY(overlay && !overlay->isFinished());
        QVERIFY2(problem->text().contains(QString::fromUtf8("na dva načina (1.234,00 ili 1,234)")), qPrintable(problem->text()));
        saveTestShot(&f.window, QStringLiteral("label_price_override_two_ways"));
        // A shelf price below zero is refused in Croatian.
        f.type(field->editor(), QStringLiteral("-5"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        QVERIFY(overlay && !overlay->isFinished());
        QVERIFY2(problem->text().startsWith(QString::fromUtf8("Cijena ne može biti negativna")), qPrintable(problem->text()));
        // Three refused saves have left no trace in the state.
        QVERIFY(f.state.priceOverrides().isEmpty());
        // A point before two digits is the decimal point.
        f.type(field->editor(), QStringLiteral("13.50"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        await(std::move(running));
        QCOMPARE(f.state.priceOverrides().value(QStringLiteral("A1")), 13.5);
        // The price has to reach the laid-out page too: the item there carries 13.5 in place of
        // the article's own 12.5.
        QCOMPARE(f.state.pages().first().first()->mpc, 13.5);
        // Goes the way the card does, from the column's text through formatPrice(), which brings
        // back the comma, two decimals and the currency.
        QCOMPARE(f.state._previewPageCard(0).formatPrice(f.state.pages().first().first()->columnText(u"mpc")),
                 QStringLiteral("13,50 EUR"));

        auto grouped = f.state._showPriceOverrideDialog(f.state.items().first());
        overlay = neuCurrentDialog();
        // With both signs present there is one reading: the point groups and the comma marks the
        // decimals, giving 1234.5.
        f.type(overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"))->editor(), QStringLiteral("1.234,50"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        await(std::move(grouped));
        QCOMPARE(f.state.priceOverrides().value(QStringLiteral("A1")), 1234.5);
        // The prices saved so far were exact to the cent, so nothing was rounded and nothing had
        // to be said.
        QVERIFY(f.ui.snacks.isEmpty());

        // More than two decimals: whole cents, as an imported price, and
        // said as the import says it.
        auto rounding = f.state._showPriceOverrideDialog(f.state.items().first());
        overlay = neuCurrentDialog();
        // Reads as 12345.678, which rounds to 12345.68. The message quotes the text as typed next
        // to the price that was stored.
        f.type(overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"))->editor(), QStringLiteral("12.345,678"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("saveOverride")));
        await(std::move(rounding));
        QCOMPARE(f.state.priceOverrides().value(QStringLiteral("A1")), 12345.68);
        QCOMPARE(f.ui.snacks, QStringList{QString::fromUtf8("Cijena „12.345,678“ zaokružena je na 12.345,68.")});
        QCOMPARE(f.state._previewPageCard(0).formatPrice(f.state.pages().first().first()->columnText(u"mpc")),
                 QStringLiteral("12.345,68 EUR"));

        // "Makni prepisivanje cijene" removes it; a press outside cancels,
        // asking first when a price was typed ("Odustani" keeps it typed).
        auto removing = f.state._showPriceOverrideDialog(f.state.items().first());
        overlay = neuCurrentDialog();
        // The dialog now opens on the override and not on the article's 12.5, grouped and in a
        // form that can be saved again.
        QCOMPARE(overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"))->text(), QStringLiteral("12.345,68"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("removeOverride")));
        await(std::move(removing));
        QVERIFY(f.state.priceOverrides().isEmpty());

        auto cancelling = f.state._showPriceOverrideDialog(f.state.items().first());
        overlay = neuCurrentDialog();
        NeuField *typed = overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"));
        f.type(typed->editor(), QStringLiteral("5"));
        // A point by the overlay's corner, outside the dialog's card, so the press lands on the
        // backdrop.
        userClick(overlay, QPointF(4, 4));
        answerLeaveQuestion(QStringLiteral("leaveStay"));
        QVERIFY(overlay && !overlay->isFinished());
        QCOMPARE(typed->text(), QStringLiteral("5"));
        // The cancel button asks as well, because the typed "5" is still there. Discarding it this
        // time closes the dialog.
        f.click(overlay->findChild<QWidget *>(QStringLiteral("cancelOverride")));
        answerLeaveQuestion(QStringLiteral("leaveDiscard"));
        await(std::move(cancelling));
        QVERIFY(f.state.priceOverrides().isEmpty());
        // Untouched, it closes without a question.
        auto untouched = f.state._showPriceOverrideDialog(f.state.items().first());
        overlay = neuCurrentDialog();
        userClick(overlay, QPointF(4, 4));
        await(std::move(untouched));
        // The price was not touched, so there was nothing to lose and no question to answer.
        QVERIFY(!shownLeaveQuestion());
    }

    // Starts from rows imported earlier: they are written to the cache file and read back by
    // _loadSettings(), so no file has to be chosen. The choice is then changed by mouse, under a
    // filter, and applied.
    void importDialogChoosesRows()
    {
        Fixture f;
        QList<LabelItem> rows;
        Json stored = Json::array();
        for (int i = 0; i < 30; ++i) {
            // Odd rows have the unit KOM and even ones m, which gives the filter below exactly
            // half of the thirty. The price is 2.5 times the number, so U1 costs 2.50.
            LabelItem r{QStringLiteral("U%1").arg(i), QStringLiteral("Uvezeni artikl %1").arg(i),
                        i % 2 ? QStringLiteral("KOM") : QStringLiteral("m"), 2.5 * i, {}};
            // The id is made from the row and its position, so the other fields have to be filled
            // in first.
            r.importId = naljepnice::_importItemId(r, i);
            stored.push_back(naljepnice::itemToJson(r));
            rows << r;
        }
        QFile cache(f.state._importCacheFile());
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(tj::dump(stored));
        // Closing writes out what is still buffered; _loadSettings() opens the same path next.
        cache.close();
        await(f.state._loadSettings());

        auto running = f.state._showImportSelectionDialog();
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QApplication::processEvents();
        // No choice has been stored yet, and then all imported rows start ticked.
        QCOMPARE(dialog->counter()->text(), QString::fromUtf8("Uvezeno: 30  -  Označeno za preview: 30"));
        QCOMPARE(dialog->model()->rowCount(), 30);
        QCOMPARE(dialog->model()->index(1).data(LabelImportRowsModel::SubtitleRole).toString(),
                 QString::fromUtf8("JMJ: KOM  |  MPC: 2,50 €"));

        f.click(dialog->clearAllButton());
        QCOMPARE(dialog->counter()->text(), QString::fromUtf8("Uvezeno: 30  -  Označeno za preview: 0"));
        QListView *list = dialog->list();
        // visualRect() answers in the viewport's coordinates, so the click has to go to the
        // viewport and not to the list itself.
        const QRect second = list->visualRect(dialog->model()->index(1));
        userClick(list->viewport(), QPointF(second.center()));
        QApplication::processEvents();
        QCOMPARE(dialog->model()->index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        f.type(dialog->filterField()->editor(), QStringLiteral("kom"));
        // The lower-case "kom" finds the unit KOM, so case does not matter and the unit is
        // searched too. The 15 odd rows are left: U1, U3, U5 and so on.
        QTRY_COMPARE(dialog->model()->rowCount(), 15);
        saveTestShot(&f.window, QStringLiteral("label_import_dialog"));
        // Rows now count within the filtered list. The click takes away the tick that U1 was given
        // before the filter.
        const QRect first = list->visualRect(dialog->model()->index(0)); // U1, ticked
        userClick(list->viewport(), QPointF(first.center()));
        QApplication::processEvents();
        const QRect third = list->visualRect(dialog->model()->index(2)); // U5
        userClick(list->viewport(), QPointF(third.center()));
        QApplication::processEvents();
        // The counter goes over all thirty rows and not just the fifteen shown: U1 is off and U5
        // is on, which makes 1.
        QCOMPARE(dialog->counter()->text(), QString::fromUtf8("Uvezeno: 30  -  Označeno za preview: 1"));
        f.click(dialog->applyButton());
        await(std::move(running));
        QCOMPARE(f.state.selectedImportIds().toList(), QStringList{rows[5].importId});
        // The choice is stored as well as held in the state, so it survives a restart.
        QCOMPARE(f.env.prefs->getStringList(LabelPreviewScreenState::kImportSelectedKey), QStringList{rows[5].importId});
    }

    // A shop's export with grouped prices and odd spellings: every price
    // reads, the currency after the number too, more than two decimals are
    // rounded and said; a blank, a negative and a price that is no number
    // are named by line and code and counted in the dialog before anything
    // is applied, and never reach a label.
    void importDialogNamesRowsLeftOut()
    {
        Fixture f;
        QTemporaryDir dir;
        // The text is encoded as windows-1250, where Š, č and Ž are single bytes and not UTF-8.
        // The import has to recognise that, or the header's "ŠIFRA" and the names would not read.
        // Fields are parted by semicolons, so the comma in "3x1,5" belongs to the name.
        f.chooseFile(dir, QStringLiteral("cjenik.csv"), QStringEncoder("windows-1250")(QString::fromUtf8(
            "ŠIFRA;NAZIV ROBE USLUGE;JMJ;CIJENA S PDV-OM\r\n"
            "K1;Kabel PP-Y 3x1,5;m;1.457,10\r\nK2;Utičnica šuko;kom;12,50\r\nK3;Razvodna kutija;kom;n/a\r\n"
            "K4;Žarulja;kom;2.100,00\r\nK5;Sklopka;kom;\r\nK6;Uvodnica;kom;-3,50\r\nK7;Tipkalo;kom;4,20 EUR\r\n"
            "K8;Vijak;kom;0,1251\r\n")));
        auto running = f.state._showImportSelectionDialog();
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QApplication::processEvents();
        QVERIFY(!dialog->skippedLine()->isVisible());
        f.click(dialog->importButton());
        // Eight rows are in the file and K3, K5 and K6 are left out, so five remain.
        QTRY_COMPARE(dialog->model()->rowCount(), 5);
        QTRY_VERIFY(dialog->skippedLine()->isVisible());
        QCOMPARE(dialog->skippedLine()->text(), QString::fromUtf8("Preskočeno redaka: 3.\n"
                                                                  "redak 4, K3: Cijena nije broj (n/a)\n"
                                                                  "redak 6, K5: Cijena nije upisana\n"
                                                                  "redak 7, K6: Cijena je negativna (-3,50)\n"
                                                                  "Cijene s više od dvije decimale zaokružene na "
                                                                  "cente: 1.\n"
                                                                  "redak 9, K8: 0,1251 zaokruženo na 0,13"));
        QCOMPARE(dialog->model()->index(0).data(LabelImportRowsModel::SubtitleRole).toString(),
                 QString::fromUtf8("JMJ: m  |  MPC: 1.457,10 €"));
        saveTestShot(&f.window, QStringLiteral("label_import_dialog_skipped"));
        f.click(dialog->applyButton());
        await(std::move(running));
        QList<double> prices;
        for (const LabelItem &i : f.state.importedItems())
            prices << i.mpc;
        // Read from the state after applying, in file order without the skipped rows. "4,20 EUR"
        // has become 4.2 and K8 carries its rounded price.
        QCOMPARE(prices, (QList<double>{1457.1, 12.5, 2100, 4.2, 0.13}));
    }

    // A spreadsheet's "Unicode text" (UTF-16 with its byte-order mark,
    // tab-separated) whose name cell holds a line break: its rows read as
    // the UTF-8 file's, and the wrapped name is one line that leaves the
    // "JMJ | MPC" line under it alone: its row paints as the row of the
    // same name written on one line.
    void unicodeTextWithAWrappedNameImports()
    {
        Fixture f;
        QTemporaryDir dir;
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        // The same article is written twice, once with a quoted line break inside the name and
        // once on one line. The second row is the pattern the first is compared with.
        f.chooseFile(dir, QStringLiteral("naljepnice.txt"),
                     utf16(QString::fromUtf8("SIFRA_ROBE\tNAZIV_ROBE_USLUGE\tJMJ\tCIJENA_S_PDV_OM\r\n"
                                             "K7\t\"Kabel za\r\nvanjsku montažu\"\tm\t599,77\r\n"
                                             "K7\tKabel za vanjsku montažu\tm\t599,77\r\n")));
        auto running = f.state._showImportSelectionDialog();
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QApplication::processEvents();
        f.click(dialog->importButton());
        // The quoted break does not end the row, and the repeated code does not drop one: two
        // rows, not three or one.
        QTRY_COMPARE(dialog->model()->rowCount(), 2);
        // The carriage return and line feed together become one space.
        QCOMPARE(dialog->model()->index(0).data(Qt::DisplayRole).toString(),
                 QString::fromUtf8("K7  Kabel za vanjsku montažu"));
        QCOMPARE(dialog->model()->index(0).data(LabelImportRowsModel::SubtitleRole).toString(),
                 QString::fromUtf8("JMJ: m  |  MPC: 599,77 €"));
        QListView *list = dialog->list();
        // Waits until the view has stopped changing; a grab in the middle of a change could make
        // equal rows look different.
        QTRY_VERIFY(viewSettled(&f.window));
        const QRect first = list->visualRect(dialog->model()->index(0));
        const QRect second = list->visualRect(dialog->model()->index(1));
        // A name still painted on two lines could make its row taller, so the sizes are compared
        // before the pixels.
        QCOMPARE(first.size(), second.size());
        const QImage shown = list->viewport()->grab().toImage();
        QCOMPARE(shown.copy(first), shown.copy(second));
        saveTestShot(&f.window, QStringLiteral("label_import_dialog_unicode_text"));
        f.click(dialog->cancelButton());
        answerLeaveQuestion(QStringLiteral("leaveDiscard")); // the rows read would go
        await(std::move(running));
    }

    // The rows by the keyboard alone: Tab reaches the list on its first row,
    // Down moves on and Space ticks the row it is on, Return unticks it
    // again instead of applying the dialog, and the row shows the focus.
    void importDialogRowsByKeyboard()
    {
        Fixture f;
        QList<LabelItem> rows;
        // The ids come from an empty item and the row number, so the number is what keeps them
        // apart.
        for (int i = 0; i < 4; ++i)
            rows << LabelItem{QStringLiteral("R%1").arg(i), QStringLiteral("Artikl %1").arg(i), QStringLiteral("kom"), 3,
                              naljepnice::_importItemId({}, i)};
        // Row 3 starts ticked and is not touched afterwards; it shows that the keys change the row
        // they are on and leave the others.
        LabelImportDialogState state(rows, ImportIdSet({rows[3].importId}), {}, {});
        auto running = showLabelImportDialog(&f.window, state);
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QListView *list = dialog->list();
        QTRY_VERIFY(viewSettled(&f.window));
        // Other controls come before the list in the tab order. The loop stops after 20 presses,
        // so a list that cannot be reached fails the check below instead of hanging the test.
        for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i)
            userKey(&f.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        const auto ticked = [dialog](int row) {
            return dialog->model()->index(row).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        QTRY_VERIFY(viewSettled(&f.window));
        const QRect first = list->visualRect(dialog->model()->index(0));
        // Taken while row 0 has the focus, to be compared with the same row once the focus has
        // moved down.
        const QImage focused = list->viewport()->grab(first).toImage();
        userKey(&f.window, Qt::Key_Down);
        QTRY_VERIFY(viewSettled(&f.window));
        QVERIFY2(list->viewport()->grab(first).toImage() != focused, "the first row looks the same without the focus");
        userKey(&f.window, Qt::Key_Space);
        QVERIFY(!ticked(0));
        QVERIFY(ticked(1));
        userKey(&f.window, Qt::Key_Return);
        QVERIFY(!ticked(1));
        QVERIFY(currentLabelImportDialog()); // still open: Return was the row's
        userKey(&f.window, Qt::Key_Down);
        // The keypad's Enter is a separate key in Qt, so it needs its own check; it ticks row 2
        // just as Return acted on row 1.
        userKey(&f.window, Qt::Key_Enter);
        QVERIFY(ticked(2));
        f.click(dialog->applyButton());
        QVERIFY(await(std::move(running)));
        // The choice keeps the order of ticking: row 3 was there from the start and row 2 came
        // later, so it is not sorted by row.
        QCOMPARE(state.choice().toList(), (QStringList{rows[3].importId, rows[2].importId}));
    }

    // With nothing imported the dialog says what to do, and there is nothing to tick or untick.
    // Cancelling closes it without a leave question, as no rows were read.
    void importDialogWithoutRows()
    {
        Fixture f;
        auto running = f.state._showImportSelectionDialog();
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QApplication::processEvents();
        QVERIFY(dialog->emptyText()->isVisible());
        QCOMPARE(dialog->emptyText()->text(), QStringLiteral("Nema uvezenih stavki. Klikni \"Uvezi datoteku\"."));
        QVERIFY(!dialog->checkAllButton()->isActive());
        QVERIFY(!dialog->clearAllButton()->isActive());
        f.click(dialog->cancelButton());
        await(std::move(running));
        QVERIFY(!f.env.prefs->contains(LabelPreviewScreenState::kInputModeKey)); // nothing applied or stored
    }

    // Checks both dialogs in the dark theme in a window 700 wide instead of 1100. The theme goes
    // in before the Fixture, so its widgets are built with the dark colours.
    void dialogsReadInTheDarkAndNarrow()
    {
        TesmorMaterialTheme::install(true);
        Fixture f;
        f.window.resize(700, 800);
        QApplication::processEvents();
        QList<LabelItem> rows;
        for (int i = 0; i < 8; ++i)
            rows << LabelItem{QStringLiteral("D%1").arg(i), QStringLiteral("Dugi naziv uvezenog artikla broj %1").arg(i),
                              QStringLiteral("kom"), 3, naljepnice::_importItemId({}, i)};
        // Row 0 is ticked and row 1 is not, which gives the contrast check below one of each kind.
        LabelImportDialogState state(rows, ImportIdSet({rows[0].importId}), {}, {});
        auto running = showLabelImportDialog(&f.window, state);
        LabelImportDialog *dialog = currentLabelImportDialog();
        QVERIFY(dialog);
        QApplication::processEvents();
        // The card keeps 10 pixels from the window's edges.
        const QRect card(dialog->parentWidget()->mapTo(&f.window, QPoint(0, 0)), dialog->parentWidget()->size());
        // At a width of 700 the right limit is 700 - 10 = 690.
        QVERIFY2(card.left() >= 10 && card.right() <= 690, qPrintable(QStringLiteral("%1..%2").arg(card.left()).arg(card.right())));
        QVERIFY(dialog->applyButton()->isVisible());
        saveTestShot(&f.window, QStringLiteral("label_import_dialog_dark_narrow"));
        // Row titles are readable on both kinds of row.
        QListView *list = dialog->list();
        const QImage shot = list->viewport()->grab().toImage();
        for (int row : {0, 1}) {
            const QRect r = list->visualRect(dialog->model()->index(row));
            // The background is taken from the painted picture, near the row's right end at half
            // height, so it includes whatever tint a ticked row gets.
            const QColor background = shot.pixelColor(r.right() - 30, r.center().y());
            // 4.5 to 1 is the usual minimum contrast for normal-sized text in the web
            // accessibility guidelines.
            QVERIFY2(contrastRatio(TesmorTokens::text(list), background) >= 4.5, qPrintable(background.name()));
        }
        // The choice is as it was when the dialog opened, so it closes without a question and its
        // task gives false.
        f.click(dialog->cancelButton());
        QCOMPARE(await(std::move(running)), false);

        f.state._addItem(LabelItem{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 12.5, {}});
        auto asking = f.state._showPriceOverrideDialog(f.state.items().first());
        QApplication::processEvents();
        saveTestShot(&f.window, QStringLiteral("label_price_override_dark_narrow"));
        QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
        QTest::keyClick(overlay->findChild<NeuField *>(QStringLiteral("priceOverrideField"))->editor(), Qt::Key_Return);
        await(std::move(asking)); // Enter saves the price shown: it closes and stores nothing
        QVERIFY(f.state.priceOverrides().isEmpty());
        // The theme is shared by the whole process, so the light one set in initTestCase() is put
        // back for the slots that follow.
        TesmorMaterialTheme::install(false);
    }

    // Uses the screen's real SheetMakerWidgetUi in place of DialogUi, so a message from the state
    // has to turn up as a snack bar in the window.
    void snacksOfTheStateShowOnTheScreen()
    {
        Fixture f;
        bool editorOpened = false;
        SheetMakerWidgetUi ui(&f.window, [&editorOpened]() -> QCoro::Task<void> {
            editorOpened = true;
            co_return;
        });
        // A second state, bound to the real interface; the Fixture's own one talks to DialogUi. It
        // is declared after `ui`, so it is gone before the object it points to.
        LabelPreviewScreenState state{LabelMakerServices{f.api, *f.env.prefs, f.logger, f.cacheDir.path()}, &ui};
        state._addItem(LabelItem{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 1, {}});
        // The code A1 is already in the list, so this add is refused with a warning instead of
        // making a second label.
        state._addItem(LabelItem{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 1, {}});
        QApplication::processEvents();
        auto *bar = f.window.findChild<NeuSnackBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->message(), QString::fromUtf8("Artikal je već dodan."));
        QVERIFY(bar->type() == NeuSnackType::warning);
        // The state passes the request to its interface, which runs the callback given above; the
        // flag shows that it got there.
        await(state._openLabelTypeEditor());
        QVERIFY(editorOpened);
    }

    void pageCardShowsThePage()
    {
        Fixture f;
        // Three columns, without the unit, are chosen before the item is added and the card is
        // made.
        f.state.setSelectedColumns({QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("mpc")});
        f.state._addItem(LabelItem{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 12.5, {}});
        auto *page = new SheetPageArea(f.state._previewPageCard(0));
        QWidget *card = sheetPageCard(page);
        f.window.layout()->addWidget(card);
        f.window.resize(700, 1000);
        QApplication::processEvents();
        // The page keeps its own size and is not stretched to the 700 by 1000 window.
        QCOMPARE(page->size(), QSize(595, 841));
        const QImage shot = page->grab().toImage();
        saveTestImage(shot, QStringLiteral("label_page_card"));
        // Half way across and 200 pixels above the bottom edge, far from the one label at the top
        // left, so bare paper is expected here: opaque as well as nearly white.
        QCOMPARE(qAlpha(shot.pixel(shot.width() / 2, shot.height() - 200)) > 240, true);
        QCOMPARE(qGray(shot.pixel(shot.width() / 2, shot.height() - 200)) > 240, true); // white page
        int dark = 0;
        // Counts the dark pixels in the first label's area, 106 wide and 59 high. More than 30 out
        // of 6254 shows that text was painted, without depending on the exact shapes of the
        // letters.
        for (int y = 29; y < 88; ++y)
            for (int x = 29; x < 135; ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        QVERIFY(dark > 30); // the first label's text
    }
};

// Makes the QApplication that widgets need and runs the slots. The generated .moc is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TstLabelWidgets)
#include "tst_label_widgets.moc"

// The label maker's items over real HTTP: the roll-up search (blank queries,
// order and de-duplication, stale answers, failures), adding and removing
// lines, price overrides, the input modes and the stored import.
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/label_items.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/vm/label_maker_ui.h"
#include "naljepnice/vm/label_preview_state.h"
#include "support/biff8_writer.h"
#include "support/test_env.h"
#include "utils/json_utils.h"
#include "utils/typed_amount.h"

#include <QDir>
#include <QFile>
#include <QPagedPaintDevice>
#include <QTest>
#include <deque>

namespace tj = tesmor::json;

namespace {

// Plays the user for the label maker: it records what is shown or asked and answers from what a
// test has prepared. The answers come back at once, without an open window. Left unprepared, the
// price dialog returns a default answer, the import dialog is not applied and no file is chosen.
struct RecordingUi : LabelMakerUi
{
    QList<QPair<QString, LabelSnackKind>> snacks;
    // Taken from the front, one per price dialog, in the order the dialogs open.
    std::deque<PriceOverrideAnswer> overrideAnswers;
    QStringList overrideTitles, overridePrefills;
    // Acts on the open dialog as a user would, by filtering, ticking or importing. Its result says
    // whether the choice is applied.
    std::function<bool(LabelImportDialogState &)> importDialog;
    std::optional<QString> chosenFile;

    void showSnack(const QString &message, LabelSnackKind kind) override { snacks.append({message, kind}); }
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openPrintDialog(int) override
    {
        co_return std::shared_ptr<QPagedPaintDevice>();
    }
    QCoro::Task<void> openLabelTypeEditor() override { co_return; }
    QCoro::Task<PriceOverrideAnswer> askPriceOverride(QString title, QString prefill) override
    {
        // Recorded before the answer is looked up, so the number of titles is the number of
        // dialogs opened, cancelled ones included.
        overrideTitles << title;
        overridePrefills << prefill;
        // With no answer queued the default one is returned, which the state takes as a cancel.
        PriceOverrideAnswer a;
        if (!overrideAnswers.empty()) {
            a = overrideAnswers.front();
            overrideAnswers.pop_front();
        }
        co_return a;
    }
    QCoro::Task<bool> showImportSelectionDialog(LabelImportDialogState &dialog) override
    {
        co_return importDialog ? importDialog(dialog) : false;
    }
    QCoro::Task<std::optional<QString>> pickImportFile() override { co_return std::optional<QString>(chosenFile); }

    // The messages of one kind in the order they were shown, so a test can count errors without
    // being upset by warnings.
    QStringList texts(LabelSnackKind kind) const
    {
        QStringList out;
        for (const auto &s : snacks)
            if (s.second == kind)
                out << s.first;
        return out;
    }
};

// A row in the form the roll-up search answers, under its plain keys. searchRowsAreNormalised
// builds its own rows to try the other spellings.
Json row(const std::string &sku, const std::string &naziv, double mpc = 1)
{
    return Json{{"sku", sku}, {"naziv", naziv}, {"jmj", "kom"}, {"mpc", mpc}};
}

// A label maker state with a real client, a test server, its own preferences and its own cache
// folder. The state is declared last because it takes references to the services and the address
// of the UI, which must be built before it and outlive it.
struct Fixture
{
    TestEnv env;
    QTemporaryDir cacheDir;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    RecordingUi ui;
    std::unique_ptr<LabelPreviewScreenState> state = make();

    // Without a folder the fixture's own is used, so a second call sees the preferences and cache
    // file of the first, like a restart of the program. Nothing is loaded here; a test that needs
    // the stored settings calls _loadSettings itself.
    std::unique_ptr<LabelPreviewScreenState> make(QString cacheFolder = {})
    {
        if (cacheFolder.isEmpty())
            cacheFolder = cacheDir.path();
        return std::make_unique<LabelPreviewScreenState>(LabelMakerServices{api, *env.prefs, logger, cacheFolder}, &ui);
    }
    // The roll-up answers `byCode` for mode "sifra" and `byName` for "naziv".
    void answerSearch(Json byCode, Json byName)
    {
        // The answers are captured by copy because the handler runs later, when this method has
        // long returned.
        server.get("/public/sku_rollup_search.php", [byCode, byName](const httplib::Request &req, httplib::Response &res) {
            const bool code = req.get_param_value("mode") == "sifra";
            TestServer::json(res, Json{{"ok", true}, {"data", code ? byCode : byName}});
        });
    }
    QStringList searchSkus()
    {
        QStringList out;
        for (const LabelItem &i : state->searchResults())
            out << i.sku;
        return out;
    }
    // Offers an item directly, as if picked from the suggestions, without a search. The import id
    // stays empty.
    void add(const QString &sku, const QString &naziv, double mpc = 1)
    {
        state->_addItem(LabelItem{sku, naziv, QStringLiteral("kom"), mpc, {}});
    }
    QStringList itemSkus() const
    {
        QStringList out;
        for (const LabelItem &i : state->items())
            out << i.sku;
        return out;
    }
    // Gives I0, I1, I2 and so on, priced 2 + i, so I1 costs 3 and I2 costs 4. Tests tell an
    // imported price from an override by these numbers.
    QList<LabelItem> importedRows(int n)
    {
        QList<LabelItem> rows;
        for (int i = 0; i < n; ++i) {
            LabelItem r{QStringLiteral("I%1").arg(i), QStringLiteral("Uvezeni %1").arg(i), QStringLiteral("KOM"), 2.0 + i, {}};
            // Set last, because the id is worked out from the finished row and its position.
            r.importId = naljepnice::_importItemId(r, i);
            rows << r;
        }
        return rows;
    }
    // Stores `rows` as the imported rows of an earlier run and loads them.
    void storeRows(const QList<LabelItem> &rows)
    {
        Json stored = Json::array();
        for (const LabelItem &r : rows)
            stored.push_back(naljepnice::itemToJson(r));
        // Written where a state made with the default folder looks for it; a state made with
        // another folder would not see these rows.
        QFile f(QDir(cacheDir.path()).filePath(LabelPreviewScreenState::kImportCacheName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(tj::dump(stored));
        // Closed before loading, since rows still in the write buffer would be missing from what
        // the state reads.
        f.close();
        await(state->_loadSettings());
    }
    // Stores `rows`, then applies the codes `chosen` through the import dialog.
    void applyImport(const QList<LabelItem> &rows, const QStringList &chosen)
    {
        storeRows(rows);
        // Captures copies, because the function stays in the UI after this helper has returned.
        ui.importDialog = [rows, chosen](LabelImportDialogState &d) {
            // A dialog opened with nothing chosen ticks all rows, so they are cleared before the
            // wanted ones are set.
            d.clearAll();
            for (int i = 0; i < rows.size(); ++i)
                if (chosen.contains(rows[i].sku))
                    d.setChosen(i, true);
            return true;
        };
        await(state->_showImportSelectionDialog());
    }
};

} // namespace

// Each test builds its own Fixture where it needs a state, so lines, overrides and stored files do
// not pass from one test to the next. Methods of the state that are tasks are run to their end
// with await; the others take effect at once.
class TstLabelItems : public QObject
{
    Q_OBJECT
private slots:
    void blankQuerySendsNothing()
    {
        Fixture f;
        f.answerSearch(Json::array({row("A1", "Kabel")}), Json::array());
        // A search with a result comes first, so that there are rows for the blank query to clear.
        QVERIFY(await(f.state->_searchRollup(QStringLiteral("kab"))));
        QCOMPARE(f.searchSkus(), QStringList{"A1"});
        const size_t sent = f.server.requestCount();
        // Space, tab and a no-break space: the last one has to count as blank too.
        const auto blank = await(f.state->_searchRollup(QStringLiteral(" \t\u00A0")));
        // A blank query gives an empty list, not a missing one. A missing answer means that a
        // newer search took over, as in staleAnswerIsNotShown.
        QVERIFY(blank && blank->isEmpty());
        QCOMPARE(f.server.requestCount(), sent);
        QVERIFY(f.state->searchResults().isEmpty());
        QVERIFY(!f.state->_onSearchSubmitted()); // Enter then only closes the list
    }

    void searchAsksByNameThenCodeAndMergesCodeFirst()
    {
        Fixture f;
        f.answerSearch(Json::array({row("ab1", "Kabel 3x1.5"), row("C3", "Cijev"), row("", "Bez koda")}),
                       Json::array({row("AB1", "Kabel (naziv)"), row("D4", "Dozna"), row("", "Bez koda"),
                                    row("", "bez koda")}));
        const auto found = await(f.state->_searchRollup(QStringLiteral("  kab ")));
        QVERIFY(found);
        // The three rows of the code search come first. From the name search AB1 is dropped, as
        // codes match here whatever their case; D4 is new; "Bez koda" has no code and a name
        // already listed, so it is dropped; "bez koda" differs in case and stays. Three and two
        // make five.
        QCOMPARE(f.searchSkus(), (QStringList{"ab1", "C3", "", "D4", ""}));
        QCOMPARE(f.state->searchResults()[0].naziv, QStringLiteral("Kabel 3x1.5")); // the code search's row stays
        QCOMPARE(f.state->searchResults()[4].naziv, QStringLiteral("bez koda"));   // names differ in case
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), size_t(2));
        // The name search is sent first although its rows come last in the result, so the order of
        // merging must not be taken from the order of the requests.
        QCOMPARE(requests[0].params.find("mode")->second, std::string("naziv"));
        QCOMPARE(requests[1].params.find("mode")->second, std::string("sifra"));
        // The blanks around "  kab " are not sent.
        QCOMPARE(requests[0].params.find("q")->second, std::string("kab"));
        QCOMPARE(requests[0].params.find("limit")->second, std::string("15"));
    }

    void searchRowsAreNormalised()
    {
        Fixture f;
        // Each row spells its keys differently: the code as "sifra", the unit as "JMJ", the price
        // as "last_mpc" or "cijena". The third name holds a line feed and a Unicode line
        // separator, each of which becomes a space.
        f.answerSearch(Json::array({Json{{"sifra", " 77 "}, {"naziv", " Utičnica "}, {"JMJ", "kom"}, {"last_mpc", "12,5"}},
                                    Json{{"sku", ""}, {"sifra", "X"}, {"naziv", "Prazan kod"}, {"mpc", nullptr}, {"cijena", 3}},
                                    Json{{"sifra", "K9"}, {"naziv", "Kabel za\nvanjsku\u2028montažu"}, {"jmj", "m"}}}),
                       Json::array());
        await(f.state->_searchRollup(QStringLiteral("u")));
        const auto &r = f.state->searchResults();
        // The blanks around code and name are dropped, and the price sent as the text "12,5" is
        // read with its decimal comma.
        QCOMPARE(r[0], (LabelItem{QStringLiteral("77"), QString::fromUtf8("Utičnica"), QStringLiteral("kom"), 12.5, {}}));
        QCOMPARE(r[1].sku, QString()); // a present empty code hides the others
        QCOMPARE(r[1].mpc, 3.0);       // null counts as missing
        // A name wrapped in the catalogue prints with spaces, not glued.
        QCOMPARE(r[2].naziv, QString::fromUtf8("Kabel za vanjsku montažu"));
    }

    void staleAnswerIsNotShown()
    {
        Fixture f;
        // Holds back the answer to the older query until the newer one is finished, so the order
        // of arrival does not depend on timing.
        const Latch olderHeld = f.server.latch();
        f.server.get("/public/sku_rollup_search.php", [olderHeld](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.get_param_value("q");
            if (q == "ka")
                olderHeld.wait();
            // The code carries the query, so the result shows which search it came from.
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({row(q + "-1", "Kabel " + q)})}});
        });
        // Not awaited: a QCoro task starts running when it is called and goes on to its first
        // wait, so this search stays under way while the next one starts.
        auto older = f.state->_searchRollup(QStringLiteral("ka"));
        // Waits until the server really holds the older request. Without this the newer search
        // could start before the older one was on its way.
        QTRY_COMPARE(olderHeld.held(), 1);
        auto newer = f.state->_searchRollup(QStringLiteral("kabel"));
        const auto newerAnswer = await(std::move(newer));
        // Opened only now, when the newer rows are already shown, so the older answer is sure to
        // arrive last.
        olderHeld.open();
        const auto olderAnswer = await(std::move(older));
        QVERIFY(newerAnswer);
        // No value tells the caller that its search was overtaken, which is different from a
        // search that found nothing.
        QVERIFY(!olderAnswer);
        QCOMPARE(f.searchSkus(), QStringList{"kabel-1"});
        // Enter takes the first suggestion, so the late answer must not have changed the rows or
        // the wrong article would be added.
        QVERIFY(f.state->_onSearchSubmitted());
        QCOMPARE(f.itemSkus(), QStringList{"kabel-1"});
    }

    void failedSearchShowsItsErrorAndKeepsTheLastRows()
    {
        Fixture f;
        // Turns the same handler from a good answer to an HTTP 500 between the two searches.
        bool fail = false;
        f.server.get("/public/sku_rollup_search.php", [&fail](const httplib::Request &, httplib::Response &res) {
            if (fail)
                TestServer::json(res, Json{{"ok", false}}, 500);
            else
                TestServer::json(res, Json{{"ok", true}, {"data", Json::array({row("A1", "Kabel")})}});
        });
        await(f.state->_searchRollup(QStringLiteral("kab")));
        fail = true;
        const auto answer = await(f.state->_searchRollup(QStringLiteral("kabel")));
        // A failure returns an empty list, not a missing one, because no newer search took its
        // place. The suggestions already on screen are left alone.
        QVERIFY(answer && answer->isEmpty());
        QCOMPARE(f.searchSkus(), QStringList{"A1"});
        const QStringList errors = f.ui.texts(LabelSnackKind::error);
        // One message for the whole search, although a search asks both by name and by code.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QString::fromUtf8("Greška pri pretraživanju: Greška na poslužitelju (HTTP 500)")), qPrintable(errors[0]));
    }

    void addingKeepsOneLinePerArticle()
    {
        Fixture f;
        f.add(QStringLiteral("ab1"), QStringLiteral("Kabel"));
        f.add(QStringLiteral(" ab1 "), QStringLiteral("Drugi naziv"));  // same code: refused
        f.add(QStringLiteral("AB1"), QStringLiteral("Kabel"));          // codes compare case-sensitively
        f.add(QString(), QStringLiteral("Bez koda"));
        f.add(QStringLiteral(" "), QStringLiteral(" Bez koda "));       // no code, listed name: refused
        f.add(QString(), QString());                                    // neither: ignored, no message
        // Of the six adds three stay. Two are refused with a warning, and the one with neither
        // code nor name is dropped without a word.
        QCOMPARE(f.itemSkus(), (QStringList{"ab1", "AB1", ""}));
        QCOMPARE(f.ui.texts(LabelSnackKind::warning),
                 (QStringList{QString::fromUtf8("Artikal je već dodan."), QString::fromUtf8("Artikal je već dodan.")}));
        // In search mode the shown items and the search lines hold the same rows.
        QCOMPARE(f.state->searchItems(), f.state->items());
        // The sheet follows an add at once, without a separate call to rebuild it.
        QCOMPARE(f.state->pages().first().first()->sku, QStringLiteral("ab1"));

        f.state->setSearchText(QStringLiteral("kab"));
        f.add(QStringLiteral("ab1"), QStringLiteral("x"));
        QCOMPARE(f.state->searchText(), QStringLiteral("kab")); // a refused add keeps the text
        f.add(QStringLiteral("Z9"), QStringLiteral("Novi"));
        // An accepted add clears the text, ready for the next search.
        QCOMPARE(f.state->searchText(), QString());
    }

    void removingAndReordering()
    {
        Fixture f;
        f.add(QStringLiteral("A"), QStringLiteral("Prvi"));
        f.add(QString(), QStringLiteral("Drugi"));
        f.add(QStringLiteral("C"), QStringLiteral("Treći"));
        // The target counts places before the row is taken out: 3 means after the third row, so A
        // ends at index 2 once the others have moved up.
        f.state->_onReorder(0, 3); // dragged below the third row
        QCOMPARE(f.itemSkus(), (QStringList{"", "C", "A"}));
        // The labels on the sheet have to move along with the list.
        QCOMPARE(f.state->pages().first()[2]->sku, QStringLiteral("A"));
        // Moving up needs no such shift: the row lands at the given index itself.
        f.state->_onReorder(2, 0);
        QCOMPARE(f.itemSkus(), (QStringList{"A", "", "C"}));
        f.state->_removeItemAt(1);
        QCOMPARE(f.itemSkus(), (QStringList{"A", "C"}));
        QCOMPARE(f.state->searchItems(), f.state->items());
        // An index past the end is ignored and leaves the two rows as they are.
        f.state->_removeItemAt(7);
        QCOMPARE(f.itemSkus().size(), 2);
    }

    void overrideInputs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("value");
        // What the dialog says under the field when it keeps the text.
        QTest::addColumn<QString>("problem");
        // Parts of the messages only; the test looks for them inside the full sentence.
        const QString notAPrice = QString::fromUtf8("nije cijena");
        const QString negative = QString::fromUtf8("Cijena ne može biti negativna");
        QTest::newRow("decimal comma") << "12,50" << std::optional<double>(12.5) << "";
        QTest::newRow("grouped") << "1.234,50" << std::optional<double>(1234.5) << "";
        // A lone point followed by one or two digits is the decimal point, so this is 12.5.
        QTest::newRow("a point before two digits is decimal") << "12.50" << std::optional<double>(12.5) << "";
        QTest::newRow("a point before one digit is decimal") << "12.5" << std::optional<double>(12.5) << "";
        // "1.234" could be 1234 or 1.234. A wrong guess would print a price a thousand times off,
        // so the text is refused and the user is told why.
        QTest::newRow("a point before three digits reads two ways")
            << "1.234" << std::optional<double>() << QString::fromUtf8("na dva načina");
        // A number cannot have two decimal points, so here they can only group thousands.
        QTest::newRow("points between threes group") << "1.234.567" << std::optional<double>(1234567) << "";
        QTest::newRow("letters") << "abc" << std::optional<double>() << notAPrice;
        QTest::newRow("empty") << "  " << std::optional<double>() << QString::fromUtf8("Upiši cijenu.");
        QTest::newRow("negative") << "-5" << std::optional<double>() << negative;
        QTest::newRow("negative with decimals") << "-0,01" << std::optional<double>() << negative;
        QTest::newRow("zero") << "0" << std::optional<double>(0) << "";
        // Minus zero is not below zero, so the rule against negative prices does not catch it.
        QTest::newRow("negative zero") << "-0" << std::optional<double>(0) << "";
    }
    void overrideInputs()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, value);
        QFETCH(QString, problem);
        // The parsed value and the message below have to agree: text that gives no price must have
        // a reason, and text that gives one must have none.
        QCOMPARE(LabelPreviewScreenState::parseOverrideInput(text), value);
        const QString said = LabelPreviewScreenState::overrideInputProblem(text);
        // The empty case is checked apart, because contains() is true for an empty text and would
        // let an unexpected message pass.
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
    }

    void overridesChangeLabelsNotItems()
    {
        Fixture f;
        // The blanks around the code matter: the override is kept under "A1", and the item must
        // still find it.
        f.add(QStringLiteral(" A1 "), QStringLiteral("Kabel"), 12.5);
        f.add(QString(), QStringLiteral("Bez koda"), 3);
        const LabelItem a1 = f.state->items()[0];
        f.ui.overrideAnswers = {{PriceOverrideAnswer::set, 9.99}};
        await(f.state->_showPriceOverrideDialog(a1));
        QCOMPARE(f.ui.overrideTitles, QStringList{"Prepisivanje cijene (A1)"});
        // The first dialog starts from the item's own price, written with two decimals.
        QCOMPARE(f.ui.overridePrefills, QStringList{"12,50"});
        QCOMPARE(f.state->priceOverrides().value(QStringLiteral("A1")), 9.99);
        // The price that goes on the label: the override when there is one, otherwise the item's
        // own.
        QCOMPARE(f.state->_effectiveMpc(a1), 9.99);
        QCOMPARE(f.state->items()[0].mpc, 12.5); // the item itself keeps its price
        QCOMPARE(f.state->pages().first()[0]->mpc, 9.99);

        // The next dialog starts from the override; a cancel changes nothing.
        await(f.state->_showPriceOverrideDialog(a1));
        // The queue of answers is empty by now, so this dialog ended as a cancel and the override
        // is still there.
        QCOMPARE(f.ui.overridePrefills.last(), QStringLiteral("9,99"));
        QCOMPARE(f.state->priceOverrides().size(), 1);

        f.ui.overrideAnswers = {{PriceOverrideAnswer::remove, 0}, {PriceOverrideAnswer::remove, 0}};
        await(f.state->_showPriceOverrideDialog(a1));
        await(f.state->_showPriceOverrideDialog(a1)); // removing what is not there just closes
        QVERIFY(f.state->priceOverrides().isEmpty());
        QCOMPARE(f.state->pages().first()[0]->mpc, 12.5);

        // An override is kept by code, and this item has none, so the user gets a warning instead
        // of a dialog.
        await(f.state->_showPriceOverrideDialog(f.state->items()[1]));
        QCOMPARE(f.ui.texts(LabelSnackKind::warning), QStringList{QString::fromUtf8("Prepravak cijene traži SKU.")});
        // One dialog set the price, one was cancelled and two removed it, which makes four. The
        // item without a code added none.
        QCOMPARE(f.ui.overrideTitles.size(), 4);
        // The first text is in the form a user reads, and reads back as the
        // dialog reads it (a lone point before three digits is refused there).
        const QString prefill = LabelPreviewScreenState::overridePrefill(1234.5);
        QCOMPARE(prefill, QStringLiteral("1.234,50"));
        QCOMPARE(tesmor::readTypedPrice(prefill, tesmor::PointBeforeThree::refused).value, std::optional<double>(1234.5));
    }

    void overrideReachesImportedRowsWithTheCode()
    {
        Fixture f;
        const QList<LabelItem> rows = f.importedRows(3);
        f.applyImport(rows, {"I1", "I2"}); // loads the stored settings, overrides included
        // The same code as an imported row but another price, 5 instead of 3, so the test can tell
        // which one a label uses.
        f.add(QStringLiteral("I1"), QStringLiteral("Trazeni"), 5);
        f.ui.overrideAnswers = {{PriceOverrideAnswer::set, 1}};
        // Set on the search line; since overrides go by code, the imported row I1 takes it as
        // well.
        await(f.state->_showPriceOverrideDialog(f.state->items()[0]));
        await(f.state->_switchInputMode(QStringLiteral("import")));
        QCOMPARE(f.itemSkus(), (QStringList{"I1", "I2"}));
        // I1 shows the override in place of its own 3, and I2 keeps its own 2 + 2 = 4.
        QCOMPARE(f.state->pages().first()[0]->mpc, 1.0);
        QCOMPARE(f.state->pages().first()[1]->mpc, 4.0);
        // In import mode a chosen suggestion does nothing.
        f.add(QStringLiteral("Z"), QStringLiteral("Z"));
        QCOMPARE(f.itemSkus(), (QStringList{"I1", "I2"}));
    }

    void modesSwapTheItemsAndAreStored()
    {
        Fixture f;
        f.add(QStringLiteral("S1"), QStringLiteral("Trazeni"));
        // An unknown mode is ignored, and asking for the mode already in use does nothing either.
        await(f.state->_switchInputMode(QStringLiteral("nesto")));
        await(f.state->_switchInputMode(QStringLiteral("search")));
        QVERIFY(!f.env.prefs->contains(LabelPreviewScreenState::kInputModeKey)); // nothing written

        await(f.state->_switchInputMode(QStringLiteral("import")));
        // The two modes keep separate lists: nothing has been imported, so this one is empty,
        // while S1 waits in the other.
        QVERIFY(f.state->items().isEmpty());
        QCOMPARE(f.env.prefs->getString(LabelPreviewScreenState::kInputModeKey), QStringLiteral("import"));
        // With no items there is still one page, so code that takes the first page finds one.
        QCOMPARE(f.state->pages().size(), 1); // an empty sheet

        await(f.state->_switchInputMode(QStringLiteral("search")));
        QCOMPARE(f.itemSkus(), QStringList{"S1"});
        QCOMPARE(f.env.prefs->getString(LabelPreviewScreenState::kInputModeKey), QStringLiteral("search"));
    }

    void importModeChoosesAllRowsWhenNoneIsChosen()
    {
        Fixture f;
        const QList<LabelItem> rows = f.importedRows(3);
        // An empty choice made in the dialog is kept as it is; all rows are filled in only on
        // entering import mode.
        f.applyImport(rows, {}); // an empty choice is applied and stored
        QVERIFY(f.state->selectedImportIds().isEmpty());
        // The key exists and holds an empty list. A key that was not written would give no value
        // and fail here.
        QCOMPARE(f.env.prefs->getStringList(LabelPreviewScreenState::kImportSelectedKey), QStringList());
        await(f.state->_switchInputMode(QStringLiteral("import")));
        QCOMPARE(f.itemSkus(), (QStringList{"I0", "I1", "I2"}));
        // The rows chosen by the switch are stored too, not just shown.
        QCOMPARE(f.env.prefs->getStringList(LabelPreviewScreenState::kImportSelectedKey)->size(), 3);

        // A restart in import mode with no chosen id chooses all rows again.
        f.env.prefs->setStringList(LabelPreviewScreenState::kImportSelectedKey, {});
        // A second state over the same preferences and cache folder, as after a restart.
        auto again = f.make();
        await(again->_loadSettings());
        QCOMPARE(again->inputMode(), QStringLiteral("import"));
        QCOMPARE(again->items().size(), 3);
        // The ids are read back with the rows. If they changed between runs, a stored choice would
        // match nothing.
        QCOMPARE(again->items()[0].importId, rows[0].importId);
    }

    void storedModeMustBeExactlyImport()
    {
        Fixture f;
        // The stored text is compared with its case, so "Import" does not count and the state
        // stays in search mode.
        f.env.prefs->setString(LabelPreviewScreenState::kInputModeKey, QStringLiteral("Import"));
        await(f.state->_loadSettings());
        QCOMPARE(f.state->inputMode(), QStringLiteral("search"));
    }

    void importedRowsGoToTheCacheFile()
    {
        Fixture f;
        // A value already under the preference, to show that saving to the file clears it away.
        f.env.prefs->setStringList(LabelPreviewScreenState::kImportItemsKey, {QStringLiteral("{}")});
        const QList<LabelItem> rows = f.importedRows(2);
        f.applyImport(rows, {"I1"});
        QFile file(f.state->_importCacheFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json stored = *tj::parse(file.readAll());
        QCOMPARE(stored.size(), size_t(2));
        // The id goes into the file with its row, since the stored choice refers to it.
        QCOMPARE(QString::fromStdString(stored[1]["__import_id"].get<std::string>()), rows[1].importId);
        // The price is stored as a number, not as a text with a decimal comma.
        QVERIFY(stored[0]["mpc"].is_number());
        QVERIFY(!f.env.prefs->contains(LabelPreviewScreenState::kImportItemsKey)); // removed after the file
        // Only ids are stored for the choice, and only of the chosen row; the rows themselves are
        // in the file.
        QCOMPARE(f.env.prefs->getStringList(LabelPreviewScreenState::kImportSelectedKey), QStringList{rows[1].importId});
        // Rows that are already stored lie under this name, so a changed name would no longer find
        // them.
        QCOMPARE(file.fileName().endsWith(QStringLiteral("/labels_import_items_v2.json")), true);
    }

    void unwritableCacheFolderFallsBackToThePreference()
    {
        Fixture f;
        QTemporaryDir dir;
        // A plain file in the place of a folder makes each write below it fail, whatever rights
        // the user has.
        const QString blocker = QDir(dir.path()).filePath(QStringLiteral("datoteka"));
        QFile b(blocker);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.close();
        // The cache "folder" is a file: nothing can be written under it.
        f.state = f.make(QDir(blocker).filePath(QStringLiteral("mapa")));
        const QList<LabelItem> rows = f.importedRows(2);
        // The preference holds one JSON text per row, where the cache file holds a single array.
        f.env.prefs->setStringList(LabelPreviewScreenState::kImportItemsKey,
                                   {tj::dumpText(naljepnice::itemToJson(rows[0])), tj::dumpText(naljepnice::itemToJson(rows[1]))});
        await(f.state->_loadSettings());
        QCOMPARE(f.state->importedItems().size(), 2); // read from the preference
        // The failed write is reported by the result, so the caller can still keep the rows
        // elsewhere.
        QVERIFY(!await(f.state->_persistImportedItemsToStorage()));
        // With no file written the rows must stay in the preference. Clearing it here would lose
        // the only copy.
        await(f.state->_persistInputModeAndImportState());
        const QStringList kept = f.env.prefs->getStringList(LabelPreviewScreenState::kImportItemsKey).value_or(QStringList());
        QCOMPARE(kept.size(), 2);
        QCOMPARE(naljepnice::_decodeImportedItemsFromPrefs(kept), rows);
    }

    void storedRowsAreReadBack_data()
    {
        QTest::addColumn<QByteArray>("file"); // "-" for no file
        QTest::addColumn<QStringList>("preference");
        QTest::addColumn<QStringList>("expectedSkus");
        const QString a = QStringLiteral("{\"sku\":\"P1\",\"naziv\":\"Iz postavki\",\"jmj\":\"m\",\"mpc\":2,\"__import_id\":\"imp_1_0\"}");
        // The second row gives its code under the import header SIFRA_ROBE, which is read as well.
        // The number 5 is no row and is skipped without spoiling the others.
        QTest::newRow("file wins") << QByteArray("[{\"sku\":\"F1\"},{\"SIFRA_ROBE\":\"F2\"},5]") << QStringList{a}
                                   << QStringList{"F1", "F2"};
        // A blank file means that there are no rows, so it must not bring back those of the
        // preference. A missing or broken file does fall back to it.
        QTest::newRow("blank file: no rows, preference ignored") << QByteArray(" \n ") << QStringList{a} << QStringList{};
        QTest::newRow("no file: the preference") << QByteArray("-") << QStringList{a} << QStringList{"P1"};
        // Valid JSON of the wrong shape is treated like a file that does not parse.
        QTest::newRow("not an array: the preference") << QByteArray("{\"a\":1}") << QStringList{a} << QStringList{"P1"};
        QTest::newRow("broken file: the preference") << QByteArray("[{") << QStringList{a} << QStringList{"P1"};
        // Entries of the preference are read one by one, so a broken one costs only itself.
        QTest::newRow("broken preference entry skipped") << QByteArray("-")
                                                         << QStringList{QStringLiteral("{nije json"), a}
                                                         << QStringList{"P1"};
    }
    void storedRowsAreReadBack()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, preference);
        QFETCH(QStringList, expectedSkus);
        Fixture f;
        // For "-" no file is created at all. In the other rows the file is closed at the end of
        // this block, before the state reads it.
        if (file != "-") {
            QFile out(f.state->_importCacheFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        f.env.prefs->setStringList(LabelPreviewScreenState::kImportItemsKey, preference);
        const QList<LabelItem> rows = await(f.state->_loadImportedItemsFromStorage());
        QStringList got;
        for (const LabelItem &r : rows)
            got << r.sku;
        QCOMPARE(got, expectedSkus);
    }

    void storedRowWithABlankIdGetsOneFromItsContent()
    {
        // The first row has no id and the second has one made of blanks; both have to get a real
        // one, or a choice could not name them.
        const QList<LabelItem> rows = naljepnice::_decodeImportedItemsFromPrefs(
            {QStringLiteral("{\"sku\":\"x\"}"),
             QStringLiteral("{\"sku\":\"A1\",\"naziv\":\"Kabel\",\"jmj\":\"m\",\"mpc\":1.5,\"__import_id\":\"  \"}")});
        // Built from the row's content and its position, 1, so the same stored list gives the same
        // id each time it is read.
        QCOMPARE(rows[1].importId, naljepnice::_importItemId(LabelItem{"A1", "Kabel", "m", 1.5, {}}, 1));
        // The id ends with the row's position.
        QVERIFY(rows[0].importId.endsWith(QStringLiteral("_0")));
    }

    // The file being read stops when its dialog goes: "Odustani", or the
    // screen behind it closing (a read once ran on for minutes).
    void aDialogThatGoesStopsItsRead_data()
    {
        QTest::addColumn<bool>("disposed");
        QTest::newRow("closed") << true;
        QTest::newRow("destroyed") << false;
    }
    void aDialogThatGoesStopsItsRead()
    {
        QFETCH(bool, disposed);
        // Keeps the flag given to the reader. It is shared with the dialog, so it can still be
        // asked after the dialog is destroyed.
        CancelFlag seen;
        // A coroutine lambda finds its captures in the lambda object, not in its own frame, so
        // that object has to live until the read is finished. The local variable here sees to
        // that.
        LabelImportDialogState::PickRows pick = [&seen](CancelFlag cancel) -> QCoro::Task<ImportedRows> {
            seen = cancel;
            co_return ImportedRows();
        };
        auto d = std::make_unique<LabelImportDialogState>(QList<LabelItem>(), ImportIdSet(), pick,
                                                          LabelImportDialogState::Snack());
        await(d->importFile());
        // There must be a flag, and it must not be set yet; otherwise the check at the end would
        // prove nothing about closing.
        QVERIFY(seen && !isCancelled(seen));
        // Two ways out: dispose() while the object lives on, and the destructor alone. Each has to
        // stop the read without help from the other.
        if (disposed)
            d->dispose();
        else
            d.reset();
        QVERIFY(isCancelled(seen));
    }

    void importDialogWorksOnCopies()
    {
        Fixture f;
        const QList<LabelItem> rows = f.importedRows(4);
        // Needs neither a reader nor a snack function, as this test imports nothing and lets
        // nothing fail.
        LabelImportDialogState d(rows, ImportIdSet(), {}, {});
        QCOMPARE(d.choice().size(), 4); // nothing chosen at opening: all
        QCOMPARE(d.counterText(), QString::fromUtf8("Uvezeno: 4  -  Označeno za preview: 4"));
        d.clearAll();
        // The blanks around the filter are ignored, otherwise " kom " would have to occur with
        // both of them.
        d.setFilter(QStringLiteral(" kom "));
        QCOMPARE(d.visibleRows().size(), 4); // the unit KOM, case ignored
        // The fields are joined with a blank before matching: "Uvezeni 2" and "KOM" give "uvezeni
        // 2 kom", which contains "zeni 2 k".
        d.setFilter(QStringLiteral("zeni 2 k")); // across the end of one field and the next
        // The result holds indexes into all the rows, not the rows themselves.
        QCOMPARE(d.visibleRows(), QList<int>{2});
        d.checkAll(); // hidden rows too
        QCOMPARE(d.choice().size(), 4);
        // The index counts all rows, not the visible ones: the filter shows a single row, and 2
        // still means the third one.
        d.toggle(2);
        QVERIFY(!d.isChosen(2));
        QCOMPARE(d.counterText(), QString::fromUtf8("Uvezeno: 4  -  Označeno za preview: 3"));
        d.setFilter(QStringLiteral("nema toga"));
        QVERIFY(d.visibleRows().isEmpty());
    }

    void importingAFileReplacesTheRows()
    {
        Fixture f;
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("oznake.csv"));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Semicolons part the columns, which leaves the comma free as the decimal sign in "2,5".
        csv.write("SIFRA_ROBE;NAZIV_ROBE_USLUGE;JMJ;CIJENA_S_PDV_OM\nN1;Novi;kom;2,5\nN2;Drugi;m;3\n");
        csv.close();
        f.ui.chosenFile = path;
        f.storeRows(f.importedRows(3));
        // No row matches this filter, yet it has to remain after the import: a new file changes
        // the rows, not what the user typed.
        f.ui.importDialog = [](LabelImportDialogState &d) {
            d.setFilter(QStringLiteral("stari"));
            await(d.importFile());
            return d.filter() == QLatin1String("stari"); // the filter stays
        };
        await(f.state->_showImportSelectionDialog());
        // The three earlier rows are replaced, not added to; otherwise there would be five.
        QCOMPARE(f.state->importedItems().size(), 2);
        QCOMPARE(f.state->importedItems()[0].sku, QStringLiteral("N1"));
        QCOMPARE(f.state->selectedImportIds().size(), 2); // all new rows chosen
        QCOMPARE(f.state->importedItems()[0].mpc, 2.5);
    }

    void importFailuresAreShownAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" for no file at all
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The file can be read but has none of the expected columns, so the message lists the
        // headers it did find and the user can see what to rename.
        QTest::newRow("no usable rows, the headers found named")
            << QByteArray("Opis;Kolicina\nx;1\n") << "oznake.csv"
            << QString::fromUtf8("Uvoz nije uspio: Nisam nasao valjane retke. Ocekivani stupci su "
                                 "npr. SIFRA_ROBE, NAZIV_ROBE_USLUGE, JMJ, CIJENA_S_PDV_OM/CIJENA. "
                                 "Pronađeni stupci: Opis, Kolicina.");
        QTest::newRow("unreadable file") << QByteArray("-") << "nema.csv"
                                         << "Uvoz nije uspio: Ne mogu procitati odabranu datoteku.";
        // Plain text under a workbook's ending. Only the start of the message is compared, as the
        // reason that follows is left open here.
        QTest::newRow("legacy workbook that is not one") << QByteArray("nije xls") << "OZNAKE.XLS"
                                                         << "Uvoz nije uspio: ";
    }
    void importFailuresAreShownAndChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Fixture f;
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(name);
        // Without this file the path leads nowhere, which is the unreadable case.
        if (content != "-") {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        f.ui.chosenFile = path;
        const QList<LabelItem> rows = f.importedRows(2);
        // Wired by hand to the state's reader and to the recording UI, so the dialog can be
        // examined after the failure.
        LabelImportDialogState d(rows, ImportIdSet(), [&f](CancelFlag cancel) { return f.state->_pickImportedRows(cancel); },
                                 [&f](const QString &t, LabelSnackKind k) { f.ui.showSnack(t, k); });
        await(d.importFile());
        // A failed import must leave the earlier rows in place and the dialog ready for another
        // try.
        QCOMPARE(d.rows(), rows);
        QVERIFY(!d.busy());
        const QStringList errors = f.ui.texts(LabelSnackKind::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(message), qPrintable(errors[0]));
    }

    void cancelledChooserChangesNothing()
    {
        Fixture f;
        f.ui.chosenFile.reset();
        // A closed file chooser gives an empty result, just as a file without rows might, but it
        // is no failure and is not reported as one.
        QVERIFY(await(f.state->_pickImportedRows()).rows.isEmpty());
        LabelImportDialogState d(f.importedRows(1), ImportIdSet(), [&f](CancelFlag cancel) { return f.state->_pickImportedRows(cancel); }, {});
        await(d.importFile());
        // The empty result must not be taken for a new, empty list: the row imported before stays.
        QCOMPARE(d.rows().size(), 1);
        QVERIFY(f.ui.snacks.isEmpty());
    }

    // A legacy workbook is converted whatever it is called: one saved under a
    // text name was read as text and gave no rows.
    void legacyWorkbookIsConvertedPrivately_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("named .XLS") << QStringLiteral("Cjenik.XLS");
        QTest::newRow("named .csv") << QStringLiteral("Cjenik.csv");
        QTest::newRow("no ending") << QStringLiteral("Cjenik");
    }
    void legacyWorkbookIsConvertedPrivately()
    {
        QFETCH(QString, name);
        Fixture f;
        // Builds a real legacy workbook in memory. The three names get the same bytes, so only the
        // content can show what kind of file it is.
        Biff8Writer xls;
        const int sheet = xls.addSheet(QStringLiteral("List1"));
        xls.setText(sheet, 0, 0, QStringLiteral("SIFRA_ROBE"));
        xls.setText(sheet, 0, 1, QStringLiteral("NAZIV_ROBE_USLUGE"));
        xls.setText(sheet, 0, 2, QStringLiteral("CIJENA"));
        // The code is a number cell, as in many price lists. It has to arrive as the text "4711",
        // without a decimal part.
        xls.setNumber(sheet, 1, 0, 4711);
        xls.setText(sheet, 1, 1, QString::fromUtf8("Sklopka"));
        xls.setNumber(sheet, 1, 2, 7.25);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(xls.build());
        out.close();
        f.ui.chosenFile = path;
        const QList<LabelItem> rows = await(f.state->_pickImportedRows()).rows;
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sku, QStringLiteral("4711"));
        // A price from a number cell comes through as it is, with no decimal sign to interpret.
        QCOMPARE(rows[0].mpc, 7.25);
        // Nothing written beside the user's file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    }
};

// Runs the tests with a QCoreApplication and no GUI; its event loop carries the HTTP answers that
// the awaits wait for.
QTEST_GUILESS_MAIN(TstLabelItems)
#include "tst_label_items.moc"

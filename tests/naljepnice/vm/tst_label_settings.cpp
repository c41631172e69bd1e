// What both makers keep between runs: the label maker's settings (defaults,
// old column keys, font weights, a value of another kind, what a save
// writes, every change stored as it is made), the declaration maker's
// (weights, alignments, values of another kind, every change stored), the
// stored skip count reduced to one sheet, and the column list.
#include "support/shown_text.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/label_items.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/vm/custom_label_preview_state.h"
#include "naljepnice/vm/label_preview_state.h"
#include "support/test_env.h"
#include "utils/json_utils.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace tj = tesmor::json;

namespace {

// Where each maker keeps its skip count on a type.
QString labelSkipKey(const CustomLabelType &type = CustomLabelType::f01())
{
    // The key carries the label type as well as the maker, so a count saved on one type never
    // shows up on another, and the two makers can hold different counts for the same type.
    return naljepnice::skipCountKey(QStringLiteral("labels"), type);
}
QString declarationSkipKey(const CustomLabelType &type = CustomLabelType::f01())
{
    // The same type with another prefix gives a separate entry: storingAChangeLeavesTheRestAlone
    // keeps 40 under the labels key and 41 under this one side by side.
    return naljepnice::skipCountKey(QStringLiteral("declarations"), type);
}

// Everything one test needs to open either maker. Members are built in the order declared, and
// that order matters: client takes its address from server, while api and logger hold references
// to the client and the preferences. The makers returned by the open functions refer to these
// members, so a maker must not outlive its fixture.
struct Fixture
{
    TestEnv env;
    QTemporaryDir cacheDir;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};

    // Looks the preferences up through env on each call, so a call made after env.restartPrefs()
    // gets the object then in use.
    Preferences &prefs() { return *env.prefs; }
    // A label maker as it opens: settings and types loaded (in either order).
    std::unique_ptr<LabelPreviewScreenState> openLabels(bool typesFirst = false)
    {
        // The maker gets no parent (nullptr), so the returned unique_ptr is its only owner and a
        // reset() ends it, as leaving the screen would. Constructing it loads nothing; both loads
        // are awaited below, so a caller gets a maker that is ready to compare.
        auto s = std::make_unique<LabelPreviewScreenState>(LabelMakerServices{api, *env.prefs, logger, cacheDir.path()},
                                                           nullptr);
        // The skip count can only be brought within a sheet when both the count and the label type
        // are known, and these come from different loads. The flag lets a test show that the
        // outcome is the same whichever load finishes first.
        if (typesFirst)
            await(s->_loadCustomLabelTypes());
        await(s->_loadSettings());
        if (!typesFirst)
            await(s->_loadCustomLabelTypes());
        return s;
    }
    std::unique_ptr<CustomLabelPreviewScreenState> openDeclarations()
    {
        // Loads in one fixed order, types before settings, while openLabels goes the other way
        // unless told otherwise. This maker needs neither the API nor the cache folder.
        auto s = std::make_unique<CustomLabelPreviewScreenState>(DeclarationMakerServices{*env.prefs, logger}, nullptr);
        await(s->_loadCustomLabelTypes());
        await(s->_loadSettings());
        return s;
    }
};

// Gives one "column=size/weight" entry per selected column, in print order, such as "sku=8/400
// mpc=11.25/400". It walks the selected list, not the stored fonts, so a column selected twice is
// listed twice and fonts of an unticked column are left out.
QString weightsOf(const LabelPreviewScreenState &s)
{
    QStringList out;
    for (const QString &c : s.selectedColumns())
        out << QStringLiteral("%1=%2/%3").arg(c).arg(s.fontSizeOf(c)).arg(s.fontWeightOf(c));
    return out.join(u' ');
}

// The loaded settings in one line, to compare what a load kept.
QString summary(const LabelPreviewScreenState &s)
{
    // The order is line spacing, vertical offset, columns, fonts, currency, repeat, skip, grid,
    // and every expected text below depends on it. The label type is not part of it, so tests that
    // care about the type compare its name separately.
    return QStringList{QString::number(s.lineSpacing()), QString::number(s.verticalOffset()),
                       s.selectedColumns().join(u','), weightsOf(s), s.currencySuffix(), tesmor::test::shownText(s.repeatText()),
                       tesmor::test::shownText(s.skipText()),
                       gridOptionName(s.gridOption())}
        .join(u'|');
}

CustomLabelType named(const QString &name, double w, double h, double mh, double mv) { return {name, w, h, mh, mv}; }

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own Fixture inside the function, so every data row
// also starts from a new one and rows do not build on each other.
class TstLabelSettings : public QObject
{
    Q_OBJECT
private slots:
    void labelMakerFirstRun()
    {
        Fixture f;
        auto s = f.openLabels();
        // With nothing stored, these are the defaults that the other tests lean on: a setting that
        // falls back in a later test falls back to the value seen here.
        QCOMPARE(summary(*s), QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid"));
        QVERIFY(s->selectedLabelType());
        QCOMPARE(s->selectedLabelType()->name(), QStringLiteral("F-01"));
        // One page is there even though no item has been picked.
        QCOMPARE(s->pages().size(), 1);
    }

    void labelMakerReadsStoredValues_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("weights"); // "fontWeightPerColumn"
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("expected"); // columns | fonts | grid
        // Old keys are translated while loading: SIFRA_ROBE becomes sku and CIJENA becomes mpc.
        // Only these two columns come out, so the four defaults are not mixed into a list that has
        // valid keys.
        QTest::newRow("old column keys") << QStringList{"SIFRA_ROBE", "CIJENA"} << QString("{}") << QString("noGrid")
                                         << QString("sku,mpc|sku=8/400 mpc=8/400|noGrid");
        // Matching is case sensitive: "Naziv" is not accepted although "naziv" is a column. With
        // no key left the maker takes all four defaults instead of opening with no columns, and
        // the grid still loads as stored.
        QTest::newRow("no valid key: the four")
            << QStringList{"kod", "Naziv"} << QString("{}") << QString("thickGrid")
            << QString("sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|thickGrid");
        // Weights 900 and 700 are kept, while 800 is not in the table and becomes 400. The weight
        // keys are translated like the column keys, which is how CIJENA sets the weight of mpc. A
        // grid name that is not known gives thinGrid.
        QTest::newRow("weights by the table")
            << QStringList{"sku", "naziv", "mpc"} << QString(R"({"sku":900,"NAZIV_ROBE_USLUGE":800,"CIJENA":700})")
            << QString("Podebljano") << QString("sku,naziv,mpc|sku=8/900 naziv=8/400 mpc=8/700|thinGrid");
        // Both keys end up as jmj and the doubled entry is kept, not merged. Fonts are held per
        // column key, not per position, so the two entries share one weight, here the 600.
        QTest::newRow("a key twice after translation")
            << QStringList{"JMJ", "jmj"} << QString(R"({"jmj":300,"JMJ":600})") << QString("thinGrid")
            << QString("jmj,jmj|jmj=8/600 jmj=8/600|thinGrid");
    }
    void labelMakerReadsStoredValues()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, weights);
        QFETCH(QString, grid);
        QFETCH(QString, expected);
        Fixture f;
        // The values have to be stored before openLabels, because the maker reads them during the
        // load awaited there.
        f.prefs().setStringList(QStringLiteral("selectedColumns"), columns);
        f.prefs().setString(QStringLiteral("fontWeightPerColumn"), weights);
        f.prefs().setString(QStringLiteral("selectedGridOption"), grid);
        auto s = f.openLabels();
        QCOMPARE(QStringList({s->selectedColumns().join(u','), weightsOf(*s), gridOptionName(s->gridOption())}).join(u'|'),
                 expected);
    }

    // A value of another kind keeps only its own setting at the default:
    // the others load, the imported rows are taken over and the pages are
    // built, so the next save or mode switch writes nothing empty over them.
    void labelMakerKeepsWhatReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("overrides");
        // The text "0.4" is not parsed into a number, so the spacing goes back to 0.7 while the
        // offset of -3 and all the rest still load.
        QTest::newRow("line spacing of another kind")
            << "lineSpacing" << "0.4" << QString::fromUtf8("0.7|-3|jmj,sku|jmj=12/400 sku=8/600|€|3|0|thinGrid") << 1;
        // Without a readable object both columns get size 8, so jmj loses its 12. The weights sit
        // under another key and sku keeps its 600.
        QTest::newRow("sizes not an object")
            << "fontSizePerColumn" << "[1]" << QString::fromUtf8("0.4|-3|jmj,sku|jmj=8/400 sku=8/600|€|3|0|thinGrid") << 1;
        // Here only the faulty entry is dropped: sku goes to 8 and jmj keeps 12. The declaration
        // maker is stricter and gives up the whole object, see declarationValuesOfAnotherKind.
        QTest::newRow("a size given as text") << "fontSizePerColumn" << R"({"sku":"9","jmj":12})"
                                              << QString::fromUtf8("0.4|-3|jmj,sku|jmj=12/400 sku=8/600|€|3|0|thinGrid")
                                              << 1;
        QTest::newRow("a weight with a fraction")
            << "fontWeightPerColumn" << R"({"sku":400.5})"
            << QString::fromUtf8("0.4|-3|jmj,sku|jmj=12/400 sku=8/400|€|3|0|thinGrid") << 1;
        // Only the price overrides are lost, which the summary does not show; the override count
        // of 0 in place of 1 is what tells this row apart.
        QTest::newRow("overrides not JSON")
            << "label_price_overrides" << "{" << QString::fromUtf8("0.4|-3|jmj,sku|jmj=12/400 sku=8/600|€|3|0|thinGrid") << 0;
    }
    void labelMakerKeepsWhatReads()
    {
        QFETCH(QString, key);
        QFETCH(QString, bad);
        QFETCH(QString, expected);
        QFETCH(int, overrides);
        Fixture f;
        Preferences &p = f.prefs();
        // Each value stored here differs from its default (0.7, 2, four columns, size 8, weight
        // 400, EUR, repeat 1, search mode), so any setting that fails to load is visible in the
        // result. Skip and grid are not stored and show their defaults in every row.
        p.setDouble(QStringLiteral("lineSpacing"), 0.4);
        p.setDouble(QStringLiteral("verticalOffset"), -3);
        p.setStringList(QStringLiteral("selectedColumns"), {QStringLiteral("jmj"), QStringLiteral("sku")});
        p.setString(QStringLiteral("fontSizePerColumn"), QStringLiteral(R"({"jmj":12})"));
        p.setString(QStringLiteral("fontWeightPerColumn"), QStringLiteral(R"({"sku":600})"));
        p.setString(QStringLiteral("label_price_overrides"), QStringLiteral(R"({"A1":3})"));
        p.setString(QStringLiteral("selectedCurrencySuffix"), QString::fromUtf8("€"));
        p.setInt(QStringLiteral("repeatCount"), 3);
        p.setString(QStringLiteral("labels_input_mode_v1"), QStringLiteral("import"));
        const QList<LabelItem> imported{{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 12.5, {}},
                                        {QStringLiteral("B2"), QStringLiteral("Cijev"), QStringLiteral("m"), 3, {}}};
        Json stored = Json::array();
        for (LabelItem row : imported) {
            // The id is made from the row and its position. The array's size before the push is
            // that position, so A1 gets 0 and B2 gets 1. It must be set before itemToJson, or the
            // cache would hold rows without it.
            row.importId = naljepnice::_importItemId(row, int(stored.size()));
            stored.push_back(naljepnice::itemToJson(row));
        }
        // The imported rows live in a file in the cache folder, not in the preferences. The name
        // comes from the maker's own constant so that its load finds this file.
        QFile cache(QDir(f.cacheDir.path()).filePath(LabelPreviewScreenState::kImportCacheName));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(tj::dump(stored));
        // Closing flushes the rows to disk; the maker reads the file by itself and could otherwise
        // find it incomplete.
        cache.close();
        // Written last, so it replaces the good value stored above under the same key and leaves
        // the others as they are.
        p.setString(key, bad); // a text where a real is stored, or text that does not read
        // Built by hand instead of through openLabels so that only the settings are loaded. The
        // page checked below therefore has to come from _loadSettings alone, with no help from the
        // label types.
        auto s = std::make_unique<LabelPreviewScreenState>(
            LabelMakerServices{f.api, p, f.logger, f.cacheDir.path()}, nullptr);
        await(s->_loadSettings());
        QCOMPARE(summary(*s), expected);
        // Counted on its own because the summary leaves overrides out. The stored object has one
        // entry, A1.
        QCOMPARE(s->priceOverrides().size(), overrides);
        QCOMPARE(s->importedItems().size(), 2);
        QCOMPARE(s->items().size(), 2); // the mode and the rows came through
        QCOMPARE(s->pages().size(), 1);
        // The next mode switch stores the rows it has, not an empty list.
        await(s->_switchInputMode(QStringLiteral("search")));
        // The stored mode is now search, yet the imported rows are still loaded, so going back to
        // import would find them.
        auto reopened = f.openLabels();
        QCOMPARE(reopened->importedItems().size(), 2);
    }

    void labelMakerSaveWritesEverySetting()
    {
        Fixture f;
        auto s = f.openLabels();
        s->setLineSpacing(0.35);
        s->setVerticalOffset(-1.5);
        s->toggleColumn(QStringLiteral("naziv"), false);
        // The 800 must not reach the preferences: the stored object below has "sku":400.
        s->setFontWeightFor(QStringLiteral("sku"), 800); // no weight of the table: written as 400
        s->setFontSizeFor(QStringLiteral("mpc"), 11.25);
        s->setCurrencySuffix(QString::fromUtf8("€"));
        s->setGridOption(GridOption::noGrid);
        // Text that is no number counts as one repeat, and 1 is what gets stored below.
        s->setRepeatText(QStringLiteral("abc"));
        // The type has to be chosen before the skip text is typed, since the count is stored under
        // the key of the type selected at that moment.
        s->selectLabelType(CustomLabelType::f22());
        // The spaces around the number are ignored and 7 is stored.
        s->setSkipText(QStringLiteral(" 7 "));
        await(s->_saveSettings());
        Preferences &p = f.prefs();
        // Only the three columns still ticked are written: naziv is gone from both objects. Sizes
        // are stored as reals, hence "8.0", and weights as whole numbers. The texts are compared
        // exactly, so a change in number format or key order fails here too.
        QCOMPARE(p.getString(QStringLiteral("fontSizePerColumn")), QStringLiteral(R"({"jmj":8.0,"mpc":11.25,"sku":8.0})"));
        QCOMPARE(p.getString(QStringLiteral("fontWeightPerColumn")), QStringLiteral(R"({"jmj":400,"mpc":400,"sku":400})"));
        QCOMPARE(p.getInt(QStringLiteral("repeatCount")), qint64(1));
        QCOMPARE(p.getInt(labelSkipKey(CustomLabelType::f22())), qint64(7));
        // F-01 was selected when the maker opened, but its key must stay absent: neither the
        // setters nor the save may write the count of F-22 under it.
        QCOMPARE(p.getInt(labelSkipKey()), std::nullopt);
        QCOMPARE(p.getString(QStringLiteral("selectedLabelTypeName")), QStringLiteral("F-22"));
        QCOMPARE(p.getString(QStringLiteral("labels_input_mode_v1")), QStringLiteral("search"));

        // After the restart the preferences are taken from f.env again. The reference p was bound
        // before it and is not used any more.
        f.env.restartPrefs();
        auto again = std::make_unique<LabelPreviewScreenState>(
            LabelMakerServices{f.api, *f.env.prefs, f.logger, f.cacheDir.path()}, nullptr);
        await(again->_loadSettings());
        await(again->_loadCustomLabelTypes());
        // The same values come back from storage, including the fallbacks: weight 400 for sku and
        // repeat 1. Seven is within one F-22 sheet, so the skip is not reduced.
        QCOMPARE(summary(*again), QStringLiteral("0.35|-1.5|sku,jmj,mpc|sku=8/400 jmj=8/400 mpc=11.25/400|€|1|7|noGrid"));
        QCOMPARE(again->selectedLabelType()->name(), QStringLiteral("F-22"));
    }

    // Every change is stored as it is made: leaving the maker (another rail
    // entry, signing out) keeps it without a print or the font dialog.
    void labelChangesAreKeptOnReopen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected"); // the reopened summary
        const QString base = QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid");
        // The copy is needed because replace() changes the string in place and base is used again
        // below. Its first three characters are the spacing "0.7".
        QTest::newRow("line spacing") << "spacing" << QString(base).replace(0, 3, QStringLiteral("0.35"));
        QTest::newRow("vertical offset") << "offset" << QStringLiteral("0.7|-1.5|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid");
        QTest::newRow("column unticked") << "untick" << QStringLiteral("0.7|2|sku,jmj,mpc|sku=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid");
        QTest::newRow("column moved") << "move" << QStringLiteral("0.7|2|naziv,sku,jmj,mpc|naziv=8/400 sku=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid");
        QTest::newRow("font size") << "size" << QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=11.25/400|EUR|1|0|thinGrid");
        QTest::newRow("font weight") << "weight" << QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/700 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|0|thinGrid");
        QTest::newRow("currency") << "currency" << QString::fromUtf8("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|€|1|0|thinGrid");
        QTest::newRow("grid") << "grid" << QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|0|noGrid");
        QTest::newRow("repeat") << "repeat" << QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|4|0|thinGrid");
        QTest::newRow("skip") << "skip" << QStringLiteral("0.7|2|sku,naziv,jmj,mpc|sku=8/400 naziv=8/400 jmj=8/400 mpc=8/400|EUR|1|7|thinGrid");
        // The summary stays at its defaults because it does not name the type; the change is
        // checked by the type's name at the end of the test.
        QTest::newRow("label type") << "type" << base;
    }
    void labelChangesAreKeptOnReopen()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        Fixture f;
        auto s = f.openLabels();
        if (change == u"spacing")
            s->setLineSpacing(0.35);
        else if (change == u"offset")
            s->setVerticalOffset(-1.5);
        else if (change == u"untick")
            s->toggleColumn(QStringLiteral("naziv"), false);
        else if (change == u"move")
            s->moveColumn(QStringLiteral("naziv"), -1);
        else if (change == u"size")
            s->setFontSizeFor(QStringLiteral("mpc"), 11.25);
        else if (change == u"weight")
            s->setFontWeightFor(QStringLiteral("sku"), 700);
        else if (change == u"currency")
            s->setCurrencySuffix(QString::fromUtf8("€"));
        else if (change == u"grid")
            s->setGridOption(GridOption::noGrid);
        else if (change == u"repeat")
            s->setRepeatText(QStringLiteral("4"));
        else if (change == u"skip")
            s->setSkipText(QStringLiteral("7"));
        else if (change == u"type")
            s->selectLabelType(CustomLabelType::f22());
        // The maker goes away without _saveSettings being called, so only what the setter itself
        // stored can be found by the next one.
        s.reset();
        f.env.restartPrefs();
        auto reopened = f.openLabels();
        QCOMPARE(summary(*reopened), expected);
        // Checked for every row, which also shows that no other change disturbs the selected type.
        QCOMPARE(reopened->selectedLabelType()->name(), change == u"type" ? QStringLiteral("F-22") : QStringLiteral("F-01"));
    }

    // Items picked by search stay when the maker is left (for the
    // declaration maker) and opened again, also after a restart; an item
    // removed stays removed, and a list picked while the settings were
    // still loading replaces the stored one only once they are in.
    void pickedItemsAreKeptOnReopen()
    {
        Fixture f;
        auto s = f.openLabels();
        const LabelItem kabel{QStringLiteral("A1"), QStringLiteral("Kabel PP-Y"), QStringLiteral("m"), 1.5, {}};
        const LabelItem cijev{QStringLiteral("B2"), QStringLiteral("Cijev"), QStringLiteral("kom"), 4.2, {}};
        const LabelItem vijak{QStringLiteral("C3"), QStringLiteral("Vijak"), QStringLiteral("kom"), 0.13, {}};
        s->_addItem(kabel);
        s->_addItem(cijev);
        s->_addItem(vijak);
        // Index 1 is cijev, so kabel and vijak remain, in the order they were added.
        s->_removeItemAt(1);
        s.reset();
        auto d = f.openDeclarations(); // the other maker, on its own
        // Storing a change in this maker must leave the label maker's picked items alone.
        d->setRepeatText(QStringLiteral("3"));
        d.reset();
        auto back = f.openLabels();
        QCOMPARE(back->items(), (QList<LabelItem>{kabel, vijak}));
        // With a skip of 0 and a repeat of 1 the items fill the page from cell 0, so cell 1 holds
        // the second one, vijak. The isEmpty() test comes first because first() may not be called
        // on an empty list.
        QVERIFY(!back->pages().isEmpty() && back->pages().first().value(1) == LabelCell(vijak));
        back.reset();
        f.env.restartPrefs();
        QCOMPARE(f.openLabels()->items(), (QList<LabelItem>{kabel, vijak}));

        // Opened by hand so that an item can be added before any load has run.
        auto early = std::make_unique<LabelPreviewScreenState>(
            LabelMakerServices{f.api, *f.env.prefs, f.logger, f.cacheDir.path()}, nullptr);
        early->_addItem(cijev);
        // The stored list still has kabel and vijak: adding before the load must not overwrite it.
        QCOMPARE(f.prefs().getStringList(LabelPreviewScreenState::kSearchItemsKey)->size(), 2);
        // Once loading finishes, the list in memory wins over the stored one and is stored in its
        // place. That is why the next maker opens with cijev alone.
        await(early->_loadSettings());
        QCOMPARE(early->items(), QList<LabelItem>{cijev});
        early.reset();
        QCOMPARE(f.openLabels()->items(), QList<LabelItem>{cijev});
    }

    // The labels a print used stay stored: a later change of another
    // setting does not put the typed skip count back. A change made before
    // the stored settings are in writes nothing over them.
    void storingAChangeLeavesTheRestAlone()
    {
        Fixture f;
        auto s = f.openLabels();
        // Written directly while the maker is open, so the maker still holds 0. If changing the
        // spacing stored every setting, this 40 would be overwritten with that 0.
        f.prefs().setInt(labelSkipKey(), 40); // as a print leaves it
        f.prefs().setInt(declarationSkipKey(), 41);
        s->setLineSpacing(0.5);
        QCOMPARE(f.prefs().getInt(labelSkipKey()), qint64(40));
        auto d = f.openDeclarations();
        d->setRepeatText(QStringLiteral("3"));
        QCOMPARE(f.prefs().getInt(declarationSkipKey()), qint64(41));

        f.prefs().setString(QStringLiteral("selectedCurrencySuffix"), QStringLiteral("kn"));
        auto early = std::make_unique<LabelPreviewScreenState>(
            LabelMakerServices{f.api, *f.env.prefs, f.logger, f.cacheDir.path()}, nullptr);
        // Both setters run before the load. Nothing is stored, and the load then puts the stored
        // currency over the early one, so "USD" is lost. Picked items behave the other way round,
        // see pickedItemsAreKeptOnReopen.
        early->setCurrencySuffix(QStringLiteral("USD"));
        early->setRepeatText(QStringLiteral("9"));
        QCOMPARE(f.prefs().getString(QStringLiteral("selectedCurrencySuffix")), QStringLiteral("kn"));
        await(early->_loadSettings());
        QCOMPARE(early->currencySuffix(), QStringLiteral("kn"));
        auto earlyDeclarations = std::make_unique<CustomLabelPreviewScreenState>(
            DeclarationMakerServices{*f.env.prefs, f.logger}, nullptr);
        earlyDeclarations->setMultilineText(QStringLiteral("prije učitavanja"));
        QCOMPARE(f.prefs().getString(QStringLiteral("custom_label_multilineText")), QString());
    }

    void storedSkipOpensWithinOneSheet_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("type"); // the saved label type
        QTest::addColumn<bool>("typesFirst");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("declarations");
        // F-01 has 65 labels on a sheet, so 70 leaves 70 - 65 = 5.
        QTest::newRow("70 on F-01") << qint64(70) << "F-01" << false << "5" << "5";
        // A full sheet leaves nothing to skip, so the result is 0 and not 65.
        QTest::newRow("65 on F-01") << qint64(65) << "F-01" << false << "0" << "0";
        // A negative count wraps upwards: -3 + 65 = 62. A bare C++ remainder would give -3.
        QTest::newRow("-3 on F-01") << qint64(-3) << "F-01" << false << "62" << "62";
        QTest::newRow("types loaded first") << qint64(70) << "F-01" << true << "5" << "5";
        // An F-22 sheet holds 36 labels, so 70 - 36 = 34. Each maker reduces by the sheet of its
        // own type.
        QTest::newRow("70 on F-22") << qint64(70) << "F-22" << false << "34" << "5"; // the declarations open on F-01
        // With no label on the sheet there is nothing to divide by, so the count stays as stored.
        QTest::newRow("no label fits: kept") << qint64(70) << "Plakat" << false << "70" << "5";
        QTest::newRow("within a sheet") << qint64(12) << "F-22" << true << "12" << "12";
    }
    void storedSkipOpensWithinOneSheet()
    {
        QFETCH(qint64, stored);
        QFETCH(QString, type);
        QFETCH(bool, typesFirst);
        QFETCH(QString, labels);
        QFETCH(QString, declarations);
        Fixture f;
        const CustomLabelType plakat = named(QStringLiteral("Plakat"), 100, 300, 0, 0);
        // Any name other than the two built-in ones stands for plakat, whose height of 300 leaves
        // no room for a label on the sheet.
        const CustomLabelType saved = type == u"F-01" ? CustomLabelType::f01()
                                      : type == u"F-22" ? CustomLabelType::f22()
                                                        : plakat;
        // The label maker reads its count under the saved type, so the key must be made from that
        // type. The declaration maker opens on F-01 in every row and its count goes under that
        // key.
        f.prefs().setInt(labelSkipKey(saved), stored);
        f.prefs().setInt(declarationSkipKey(), stored);
        f.prefs().setString(QStringLiteral("selectedLabelTypeName"), type);
        // The custom type is stored as JSON text in the list of types, so that the saved name
        // "Plakat" can be matched to a type once the types are loaded.
        f.prefs().setStringList(QStringLiteral("customLabelTypes"), {plakat.toJsonText()});
        auto l = f.openLabels(typesFirst);
        QCOMPARE(l->selectedLabelType()->name(), type);
        QCOMPARE(tesmor::test::shownText(l->skipText()), labels);
        auto d = f.openDeclarations();
        QCOMPARE(tesmor::test::shownText(d->skipText()), declarations);
        // What the label maker shows is what it will print from.
        const int skip = labels.toInt();
        // This is 0 for Plakat, and the check below is then left out to avoid dividing by zero.
        // For 70 on F-01 the count shown is 5, so 5 / 65 + 1 = 1 page; pages still built from the
        // stored 70 would give 2.
        const int perPage = l->_calculateLabelsPerPage();
        if (perPage > 0)
            QCOMPARE(l->pages().size(), skip / perPage + 1);
    }

    void columnListRows()
    {
        Fixture f;
        auto s = f.openLabels();
        s->setSelectedColumns({QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("mpc")});
        // The list shows the printed columns first, in print order, and the unticked ones after
        // them.
        QCOMPARE(s->columnOrder(), (QStringList{"sku", "naziv", "mpc", "jmj"}));
        // Up and down where a neighbour is; nothing for a column not printed.
        QCOMPARE(s->canMoveColumn(QStringLiteral("sku"), -1), false);
        QCOMPARE(s->canMoveColumn(QStringLiteral("sku"), 1), true);
        QCOMPARE(s->canMoveColumn(QStringLiteral("mpc"), 1), false);
        QCOMPARE(s->canMoveColumn(QStringLiteral("jmj"), -1), false);
        QCOMPARE(s->canMoveColumn(QStringLiteral("jmj"), 1), false);

        s->setFontSizeFor(QStringLiteral("naziv"), 14);
        s->setFontWeightFor(QStringLiteral("naziv"), 600);
        // Unticking forgets the column's fonts, and ticking it again puts it at the end. So naziv
        // returns last with 8/400 instead of 14/600 in second place.
        s->toggleColumn(QStringLiteral("naziv"), false);
        s->toggleColumn(QStringLiteral("naziv"), true);
        QCOMPARE(weightsOf(*s), QStringLiteral("sku=8/400 mpc=8/400 naziv=8/400"));
        s->moveColumn(QStringLiteral("sku"), 1);
        QCOMPARE(s->selectedColumns(), (QStringList{"mpc", "sku", "naziv"}));
        QCOMPARE(s->pages().size(), 1); // none of this rebuilt or dropped the page

        // A key stored twice: both rows act on its first entry.
        s->setSelectedColumns({QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("sku")});
        // The first sku changes places with naziv, giving naziv, sku, sku.
        s->moveColumn(QStringLiteral("sku"), 1);
        QCOMPARE(s->selectedColumns(), (QStringList{"naziv", "sku", "sku"}));
        // Unticking removes a single entry, not all with that key, so one sku is still printed.
        s->toggleColumn(QStringLiteral("sku"), false);
        QCOMPARE(s->selectedColumns(), (QStringList{"naziv", "sku"}));
    }

    void declarationMakerFirstOpen()
    {
        Fixture f;
        auto d = f.openDeclarations();
        // Loading alone is not relied on to build this maker's pages; they are asked for here
        // before pages() is read further down.
        d->_ensurePages();
        QVERIFY(d->inputMode() == LabelInputMode::multiline);
        QCOMPARE(d->multilineText(), QString());
        QCOMPARE(d->multilineFontSize(), 8.0);
        QCOMPARE(d->multilineFontWeight(), 400);
        QCOMPARE(d->multilineAlignment(), Qt::Alignment(Qt::AlignHCenter));
        QCOMPARE(tesmor::test::shownText(d->repeatText()), QStringLiteral("1"));
        QCOMPARE(tesmor::test::shownText(d->skipText()), QStringLiteral("0"));
        QCOMPARE(d->selectedLabelType()->name(), QStringLiteral("F-01"));
        QCOMPARE(d->lineSpacing(), 0.7);
        QCOMPARE(d->verticalOffset(), 2.0);
        // With nothing stored, the rows get default entries, as row8 shows. A stored object
        // replaces these entirely, see the row1 check in declarationWeightsAndAlignments.
        QCOMPARE(d->fontSizePerRow().value(QStringLiteral("row8")), 8.0);
        QCOMPARE(d->pages().size(), 1);
        QCOMPARE(d->_calculateLabelsPerPage(), 65);
        // An empty declaration prints nothing on its label: the sheet's 65 stay.
        QCOMPARE(d->_calculateRemainingLabels(), 65);
        // Spaces and line breaks alone count as an empty declaration, so no label is used.
        d->setMultilineText(QStringLiteral(" \n "));
        QCOMPARE(d->_calculateRemainingLabels(), 65);
        d->setMultilineText(QStringLiteral("Uvoznik: Tesmor"));
        QCOMPARE(d->_calculateRemainingLabels(), 64); // the one declaration counted
    }

    void declarationWeightsAndAlignments_data()
    {
        QTest::addColumn<qint64>("storedWeight");
        QTest::addColumn<QString>("storedAlign");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("savedAlign");
        // Weights go down to the hundred below and are held between 300 and 600: 450 gives 400,
        // 700 gives 600 and 250 gives 300. Only "start", "center" and "end" are known as
        // alignments; "left", "right" and "justify" become centred and are saved as "center".
        QTest::newRow("450, left") << qint64(450) << "left" << 400 << int(Qt::AlignHCenter) << "center";
        QTest::newRow("550, end") << qint64(550) << "end" << 500 << int(Qt::AlignRight) << "end";
        QTest::newRow("700, start") << qint64(700) << "start" << 600 << int(Qt::AlignLeft) << "start";
        QTest::newRow("250, justify") << qint64(250) << "justify" << 300 << int(Qt::AlignHCenter) << "center";
        QTest::newRow("300, center") << qint64(300) << "center" << 300 << int(Qt::AlignHCenter) << "center";
        QTest::newRow("499, right") << qint64(499) << "right" << 400 << int(Qt::AlignHCenter) << "center";
    }
    void declarationWeightsAndAlignments()
    {
        QFETCH(qint64, storedWeight);
        QFETCH(QString, storedAlign);
        QFETCH(int, weight);
        QFETCH(int, align);
        QFETCH(QString, savedAlign);
        Fixture f;
        Preferences &p = f.prefs();
        p.setInt(QStringLiteral("custom_label_multilineFontWeight"), storedWeight);
        p.setString(QStringLiteral("custom_label_multilineAlignment"), storedAlign);
        Json rows = Json::object();
        // The row with 499 shows the difference: 499.9 cut to 499 gives 400, while rounding it to
        // 500 would give 500.
        rows["row3"] = double(storedWeight) + 0.9; // a fraction is dropped
        p.setString(QStringLiteral("custom_label_fontWeightPerRow"), tj::dumpText(rows));
        Json aligns = Json::object();
        aligns["row3"] = tj::s(storedAlign);
        p.setString(QStringLiteral("custom_label_horizontalAlignmentPerRow"), tj::dumpText(aligns));
        auto d = f.openDeclarations();
        QCOMPARE(d->multilineFontWeight(), weight);
        QCOMPARE(int(d->multilineAlignment()), align);
        QCOMPARE(d->fontWeightPerRow().value(QStringLiteral("row3")), weight);
        QCOMPARE(int(d->horizontalAlignmentPerRow().value(QStringLiteral("row3"))), align);
        QVERIFY(!d->fontWeightPerRow().contains(QStringLiteral("row1"))); // exactly the stored object
        // The save writes the corrected values back over the stored ones: a stored 450 becomes 400
        // and "left" becomes "center". The row object holds row3 alone, with a whole number for
        // its weight.
        await(d->_saveSettings());
        QCOMPARE(p.getInt(QStringLiteral("custom_label_multilineFontWeight")), qint64(weight));
        QCOMPARE(p.getString(QStringLiteral("custom_label_multilineAlignment")), savedAlign);
        QCOMPARE(p.getString(QStringLiteral("custom_label_fontWeightPerRow")),
                 QStringLiteral(R"({"row3":%1})").arg(weight));
    }

    // Only this screen writes its keys: a value of another kind, or a text
    // that is no object of numbers, takes the field's default.
    void declarationValuesOfAnotherKind()
    {
        Fixture f;
        Preferences &p = f.prefs();
        p.setString(QStringLiteral("custom_label_lineSpacing"), QStringLiteral("1.2"));
        // A proper real between two values of the wrong kind: it has to load although the one
        // before it did not.
        p.setDouble(QStringLiteral("custom_label_verticalOffset"), -4);
        // The text "9" for row2 discards the whole object, so row1 falls back to 8 although its
        // own 12 is a number.
        p.setString(QStringLiteral("custom_label_fontSizePerRow"), QStringLiteral(R"({"row1":12,"row2":"9"})"));
        // An array is not an object of rows, so the weights keep their defaults and row1 has 400.
        p.setString(QStringLiteral("custom_label_fontWeightPerRow"), QStringLiteral("[600]"));
        p.setInt(QStringLiteral("custom_label_row2Text"), 5);
        p.setString(QStringLiteral("custom_label_row4Text"), QStringLiteral("Sastav: 100 % pamuk"));
        // Even a real with no fraction is of the wrong kind for a count, so the repeat is 1 and
        // not 3.
        p.setDouble(QStringLiteral("custom_label_repeatCount"), 3.0);
        auto d = f.openDeclarations();
        QCOMPARE(d->lineSpacing(), 0.7);
        QCOMPARE(d->verticalOffset(), -4.0);
        QCOMPARE(d->fontSizePerRow().value(QStringLiteral("row1")), 8.0);
        QCOMPARE(d->fontWeightPerRow().value(QStringLiteral("row1")), 400);
        QCOMPARE(d->rowText(QStringLiteral("row2")), QString());
        QCOMPARE(d->rowText(QStringLiteral("row4")), QStringLiteral("Sastav: 100 % pamuk"));
        QCOMPARE(tesmor::test::shownText(d->repeatText()), QStringLiteral("1"));
    }

    // What a save writes reads back the same, and so does every change made
    // without one (each is stored as it is made, the declaration's texts
    // too): leaving the maker keeps it.
    void declarationSaveRoundTrip_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("written by a save") << true;
        QTest::newRow("stored as each change is made") << false;
    }
    void declarationSaveRoundTrip()
    {
        QFETCH(bool, saved);
        Fixture f;
        auto d = f.openDeclarations();
        // Texts and fonts of both modes are set while the rows mode is active, since the settings
        // of the mode not shown have to be kept as well.
        d->setInputMode(LabelInputMode::multipleRows);
        d->setRowText(QStringLiteral("row1"), QStringLiteral("Proizvođač: Tesmor"));
        d->setRowFontSize(QStringLiteral("row1"), 12.5);
        d->setRowFontWeight(QStringLiteral("row2"), 600);
        d->setRowAlignment(QStringLiteral("row8"), Qt::AlignRight);
        d->setMultilineText(QStringLiteral("a\nb"));
        d->setMultilineFontSize(15);
        d->setMultilineFontWeight(500);
        d->setMultilineAlignment(Qt::AlignLeft);
        d->setLineSpacing(1.3);
        d->setVerticalOffset(-2);
        d->setRepeatText(QStringLiteral("12"));
        // Text that is no number counts as a skip of 0. The check below expects that 0 in storage
        // in both data rows, so the setter has to store it without a save.
        d->setSkipText(QStringLiteral("x"));
        if (saved)
            await(d->_saveSettings());
        QCOMPARE(f.prefs().getInt(declarationSkipKey()), qint64(0));
        d.reset();
        f.env.restartPrefs();
        // Only the settings are loaded here; the values compared below do not depend on the label
        // types.
        auto again = std::make_unique<CustomLabelPreviewScreenState>(
            DeclarationMakerServices{*f.env.prefs, f.logger}, nullptr);
        await(again->_loadSettings());
        QVERIFY(again->inputMode() == LabelInputMode::multiline); // the mode is not kept
        QCOMPARE(again->rowText(QStringLiteral("row1")), QString::fromUtf8("Proizvođač: Tesmor"));
        QCOMPARE(again->fontSizePerRow().value(QStringLiteral("row1")), 12.5);
        QCOMPARE(again->fontWeightPerRow().value(QStringLiteral("row2")), 600);
        QCOMPARE(int(again->horizontalAlignmentPerRow().value(QStringLiteral("row8"))), int(Qt::AlignRight));
        QCOMPARE(again->multilineText(), QStringLiteral("a\nb"));
        QCOMPARE(again->multilineFontSize(), 15.0);
        QCOMPARE(again->multilineFontWeight(), 500);
        QCOMPARE(int(again->multilineAlignment()), int(Qt::AlignLeft));
        QCOMPARE(again->lineSpacing(), 1.3);
        QCOMPARE(again->verticalOffset(), -2.0);
        QCOMPARE(tesmor::test::shownText(again->repeatText()), QStringLiteral("12"));
    }
};

// Runs the tests under a QCoreApplication, so nothing here may need a window or another GUI
// object. The moc file is included after it because a class with Q_OBJECT defined in a .cpp file
// needs its generated code in the same file.
QTEST_GUILESS_MAIN(TstLabelSettings)
#include "tst_label_settings.moc"

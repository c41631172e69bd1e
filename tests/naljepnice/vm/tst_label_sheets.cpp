// The sheet geometry as both makers use it, and the pages cut from their
// labels: skipped cells, repeats, price overrides, filler and empty sheets.
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/vm/custom_label_preview_state.h"
#include "naljepnice/vm/label_preview_state.h"
#include "support/test_env.h"

#include <QTest>
#include <cmath>

using naljepnice::sheetGrid;

namespace {

// The test bench for both makers. Members are built in the order they are declared, and later ones
// take earlier ones: the client needs the server's address, the api and logger need the client,
// and the two screen states come last. Reordering them would hand a constructor an object that
// does not exist yet.
struct Makers
{
    TestEnv env;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    LabelPreviewScreenState labels{LabelMakerServices{api, *env.prefs, logger, {}}, nullptr};
    CustomLabelPreviewScreenState declarations{DeclarationMakerServices{*env.prefs, logger}, nullptr};

    // Gives both makers the same type, so that their counts for one sheet can be set side by side.
    void useType(const CustomLabelType &t)
    {
        labels.selectLabelType(t);
        declarations.selectLabelType(t);
    }
    // Adds n items to the label maker alone, with codes S0, S1 and so on, which the page rows look
    // for. It clears nothing first, so a second call would start again at S0 behind the items
    // already there.
    void setItems(int n)
    {
        for (int i = 0; i < n; ++i)
            labels._addItem(LabelItem{QStringLiteral("S%1").arg(i), QStringLiteral("Artikl %1").arg(i),
                                      QStringLiteral("kom"), 1.5, {}});
    }
};

// The cells of a label page as text: "-" empty, else the code.
QString cellsOf(const LabelPage &page)
{
    // A cell without a label tests false and must not be read for its code. A page of three
    // skipped cells and one label gives "- - - S0".
    QStringList out;
    for (const LabelCell &c : page)
        out << (c ? c->sku : QStringLiteral("-"));
    return out.join(u' ');
}

// The tolerance is absolute because sums such as 28.3 + 12 * 59.996 need not land exactly on the
// written decimal, and because some cells start at x = 0, where a relative comparison has nothing
// to scale by.
bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner ending in _data runs once per
// row of that partner, and QFETCH reads the row's columns by name and type. Tests that need the
// makers build a fresh Makers inside the slot, so no selection or count carries over from one row
// to the next.
class TstLabelSheets : public QObject
{
    Q_OBJECT
private slots:
    void geometryOfBothMakers_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("labelsPerPage");
        QTest::addColumn<int>("declarationsPerPage");
        QTest::addColumn<int>("plainFloor"); // what floor without tolerance would give
        QTest::newRow("F-01") << CustomLabelType::f01() << 5 << 13 << 65 << 65 << 65;
        QTest::newRow("F-22") << CustomLabelType::f22() << 4 << 9 << 36 << 36 << 36;
        // The rows divide evenly: (297 - 2 * 15.15) / 38.1 is 7 on paper but falls just short of
        // it in doubles. A bare floor gives 6 rows and 3 * 6 = 18 labels instead of 21.
        QTest::newRow("63.5 x 38.1") << CustomLabelType(QStringLiteral("a"), 63.5, 38.1, 7.25, 15.15) << 3 << 7 << 21
                                     << 21 << 18;
        QTest::newRow("99.1 x 38.1") << CustomLabelType(QStringLiteral("b"), 99.1, 38.1, 4.65, 15.15) << 2 << 7 << 14
                                     << 14 << 12;
        // Here the columns are the exact fit: (210 - 2 * 1.4) / 29.6 is 7 on paper, while a bare
        // floor gives 6, so 6 * 13 = 78 instead of 91.
        QTest::newRow("29.6 x 21.2") << CustomLabelType(QStringLiteral("c"), 29.6, 21.2, 1.4, 10) << 7 << 13 << 91
                                     << 91 << 78;
        // Two columns fit but no row, since 300 is more than the sheet's 297. The makers part
        // here: the label maker counts 0 per page, the declaration maker still counts 1.
        QTest::newRow("100 x 300") << CustomLabelType(QStringLiteral("d"), 100, 300, 0, 0) << 2 << 0 << 0 << 1 << 0;
        // Both counts come out negative: (210 - 400) / 38 and (297 - 400) / 21.2 both floor to -5.
        // Their product, 25, would pass for a real sheet, so labelsPerPage must look at the signs
        // and give 0.
        QTest::newRow("margins past the middle")
            << CustomLabelType(QStringLiteral("e"), 38, 21.2, 200, 200) << -5 << -5 << 0 << 1 << 0;
        // A zero width would divide to infinity. The grid has to answer 0 columns, while the rows
        // are still worked out as usual.
        QTest::newRow("width 0") << CustomLabelType(QStringLiteral("f"), 0, 21.2, 10, 10) << 0 << 13 << 0 << 1 << 0;
        // A type stored before such sizes were refused: the grid stops at
        // the columns and rows of the smallest label a type may have.
        QTest::newRow("0.1 x 0.1: bounded") << CustomLabelType(QStringLiteral("g"), 0.1, 0.1, 0, 0) << 70 << 99
                                            << 6930 << 6930 << 6237000;
        // Unbounded, this would be 5525 columns by 14008 rows, the 77394200 of the last column.
        // The bounds of 70 and 99 equal 210 / 3 and 297 / 3.
        QTest::newRow("sizes in metres: bounded")
            << CustomLabelType(QStringLiteral("h"), 0.038, 0.0212, 0.01, 0.01) << 70 << 99 << 6930 << 6930 << 77394200;
    }
    void geometryOfBothMakers()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, labelsPerPage);
        QFETCH(int, declarationsPerPage);
        QFETCH(int, plainFloor);
        const naljepnice::SheetGrid grid = sheetGrid(type);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.rows, rows);
        QCOMPARE(grid.labelsPerPage(), labelsPerPage);
        // The count is worked out again here without any tolerance. It does not test the grid; it
        // proves that the rows meant to show the rounding loss really do lose a column or row.
        const double plainColumns = std::floor((210 - 2 * type.horizontalMargin()) / type.width());
        const double plainRows = std::floor((297 - 2 * type.verticalMargin()) / type.height());
        // Infinity must be ruled out before the cast to int, which is undefined for it, and both
        // factors must be positive or two negative counts would multiply to a positive one.
        const bool fits = std::isfinite(plainColumns) && plainColumns > 0 && plainRows > 0;
        const int plain = fits ? int(plainColumns * plainRows) : 0;
        QCOMPARE(plain, plainFloor);

        Makers m;
        m.useType(type);
        // The same type goes through both makers: they agree whenever a label fits, and differ
        // only as 0 against 1 when none does.
        QCOMPARE(m.labels._calculateLabelsPerPage(), labelsPerPage);
        QCOMPARE(m.declarations._calculateLabelsPerPage(), declarationsPerPage);
        // No label fits: the label maker has no page; the painter draws no cell.
        if (labelsPerPage == 0)
            QVERIFY(m.labels.pages().isEmpty());
    }

    void cellRectangles_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRectF>("cell");
        // Cells are measured at 2.83 pixels per millimetre: 38 * 2.83 = 107.54 and 21.2 * 2.83 =
        // 59.996.
        const QSizeF f01(107.54, 59.996);
        QTest::newRow("F-01 cell 0") << CustomLabelType::f01() << 0 << QRectF(QPointF(28.3, 28.3), f01);
        // Cells run along the row first. With 5 columns, index 5 is back at the left margin, one
        // label height lower: 28.3 + 59.996 = 88.296.
        QTest::newRow("F-01 cell 5") << CustomLabelType::f01() << 5 << QRectF(QPointF(28.3, 88.296), f01);
        // The last cell of the sheet is column 4, row 12: x is 28.3 + 4 * 107.54 and y is 28.3 +
        // 12 * 59.996.
        QTest::newRow("F-01 cell 64") << CustomLabelType::f01() << 64 << QRectF(QPointF(458.46, 748.252), f01);
        QTest::newRow("F-22 cell 0") << CustomLabelType::f22() << 0 << QRectF(0, 28.3, 148.575, 84.9);
        // With 4 columns, index 35 is column 3, row 8: 3 * 148.575 = 445.725 and 28.3 + 8 * 84.9 =
        // 707.5.
        QTest::newRow("F-22 cell 35") << CustomLabelType::f22() << 35 << QRectF(445.725, 707.5, 148.575, 84.9);
    }
    void cellRectangles()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(int, index);
        QFETCH(QRectF, cell);
        const QRectF got = sheetGrid(type).cell(index);
        QVERIFY2(near(got.x(), cell.x()) && near(got.y(), cell.y()) && near(got.width(), cell.width()) &&
                     near(got.height(), cell.height()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        // The page must use the same scale as the cells, 210 * 2.83 by 297 * 2.83, or the cells
        // would drift against the sheet.
        QVERIFY(near(naljepnice::kPageWidthPx, 594.3) && near(naljepnice::kPageHeightPx, 840.51));
    }

    void countsFromFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "2" << 1 << 2;
        QTest::newRow("blanks and sign") << " +3 " << 1 << 3;
        // A negative number is a valid count at this stage and comes back as it is. Treating it as
        // none is left to the code that places the cells.
        QTest::newRow("negative") << "-5" << 0 << -5;
        QTest::newRow("letters") << "abc" << 1 << 1;
        // The point is not followed by a group of three, so the fallback is used. With a fallback
        // of 0, a result cut down to 2 would be noticed.
        QTest::newRow("decimal") << "2.5" << 0 << 0;
        // Counts read as every typed count does: points group threes, a
        // decimal mark makes no count.
        QTest::newRow("grouped by points") << "1.234" << 1 << 1234;
        QTest::newRow("decimal comma") << "2,0" << 1 << 1;
        QTest::newRow("empty") << "" << 1 << 1;
        // Too large a number is held at INT_MAX instead of wrapping or using the fallback, so it
        // stays large enough to be refused later on.
        QTest::newRow("beyond int") << "99999999999" << 1 << INT_MAX;
    }
    void countsFromFields()
    {
        QFETCH(QString, text);
        QFETCH(int, fallback);
        QFETCH(int, expected);
        QCOMPARE(naljepnice::wholeCount(text, fallback), expected);
    }

    void labelPages_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QList<int>>("pageSizes");
        QTest::addColumn<QString>("firstCells"); // the first seven cells of page 1
        // With neither a skip nor a label to place, the preview shows one whole sheet of empty
        // cells instead of no page.
        QTest::newRow("no items: one sheet of empty cells") << 0 << "1" << "0" << QList<int>{65} << "- - - - - - -";
        // 3 skipped cells and 2 * 2 labels make 7. The last page ends with its last label and is
        // not filled up to 65; repeats of one item stand next to each other.
        QTest::newRow("skip 3, repeat 2, two items") << 2 << "2" << "3" << QList<int>{7} << "- - - S0 S0 S1 S1";
        QTest::newRow("70 labels: 65 and 5") << 70 << "1" << "0" << QList<int>{65, 5} << "S0 S1 S2 S3 S4 S5 S6";
        // A skip of a whole sheet or more is refused: no page, as no print.
        QTest::newRow("skip a whole sheet") << 1 << "1" << "65" << QList<int>{} << "";
        QTest::newRow("repeat of letters counts 1") << 1 << "abc" << "0" << QList<int>{1} << "S0";
        QTest::newRow("repeat 0: an empty sheet") << 3 << "0" << "0" << QList<int>{65} << "- - - - - - -";
        QTest::newRow("negative skip: none") << 1 << "1" << "-4" << QList<int>{1} << "S0";
        // A negative repeat counts as 0, but the two skipped cells remain and make a page of two.
        // The whole empty sheet appears only when there are no cells at all, as in the repeat 0
        // row.
        QTest::newRow("negative repeat: nothing placed") << 2 << "-2" << "2" << QList<int>{2} << "- -";
    }
    void labelPages()
    {
        QFETCH(int, items);
        QFETCH(QString, repeat);
        QFETCH(QString, skip);
        QFETCH(QList<int>, pageSizes);
        QFETCH(QString, firstCells);
        Makers m;
        m.setItems(items);
        m.labels.setRepeatText(repeat);
        m.labels.setSkipText(skip);
        QList<int> sizes;
        for (const LabelPage &p : m.labels.pages())
            sizes << int(p.size());
        QCOMPARE(sizes, pageSizes);
        // A refused count leaves no page to take first() from. mid() copes with pages shorter than
        // seven cells, which is why some rows expect fewer.
        if (!pageSizes.isEmpty())
            QCOMPARE(cellsOf(m.labels.pages().first().mid(0, 7)), firstCells);
        // Keys and pages are parallel lists, also when both are empty.
        QCOMPARE(m.labels.pageKeys().size(), m.labels.pages().size());
    }

    void pagesGetNewKeysOnEveryRebuild()
    {
        Makers m;
        const QList<quint64> before = m.labels.pageKeys();
        // Nothing has changed since the first keys were read, so the content is the same and only
        // the rebuild itself can account for a new key.
        m.labels._rebuildPages();
        const QList<quint64> after = m.labels.pageKeys();
        QCOMPARE(after.size(), 1);
        QVERIFY(!before.contains(after.first()));
    }

    void remainingLabels_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<int>("remaining");
        // The skipped cells count, as in the declaration maker; past one
        // sheet the last sheet's free cells; never below 0. None (-1) while
        // a count is refused: no figure is read from a refused count.
        QTest::newRow("F-01, 10 x 2, skip 5") << CustomLabelType::f01() << 10 << "2" << "5" << 40;
        // Letters make the repeat 1, so 5 + 10 cells are used and 65 - 15 = 50 are left.
        QTest::newRow("F-01, 10 x abc, skip 5") << CustomLabelType::f01() << 10 << "abc" << "5" << 50;
        // 70 labels leave 70 % 65 = 5 on the second sheet, so 60 cells are free there.
        QTest::newRow("F-01, 70 x 1: 5 on the second sheet") << CustomLabelType::f01() << 70 << "1" << "0" << 60;
        // A used count that is a whole multiple of the sheet means full, so 0 is left. The next
        // row, with no cell used, must give 65 although its remainder is also 0.
        QTest::newRow("F-01, 60 x 1, skip 5: the sheet is full") << CustomLabelType::f01() << 60 << "1" << "5" << 0;
        QTest::newRow("F-01, nothing placed") << CustomLabelType::f01() << 0 << "1" << "0" << 65;
        QTest::newRow("F-01, skip only") << CustomLabelType::f01() << 0 << "1" << "7" << 58;
        QTest::newRow("F-01, skip 70 refused") << CustomLabelType::f01() << 3 << "1" << "70" << -1;
        QTest::newRow("F-01, skip 65 refused") << CustomLabelType::f01() << 3 << "1" << "65" << -1;
        // 64 is the largest skip that is accepted; it leaves one cell on the sheet.
        QTest::newRow("F-01, skip 64") << CustomLabelType::f01() << 0 << "1" << "64" << 1;
        // 2 * 50,001 = 100,002 labels, past the 100,000 that the next row still allows.
        QTest::newRow("F-01, 2 x 50,001 refused") << CustomLabelType::f01() << 2 << "50001" << "0" << -1;
        // 100000 % 65 is 30, so 35 cells are free on the last sheet.
        QTest::newRow("F-01, 2 x 50,000: the most a print holds") << CustomLabelType::f01() << 2 << "50000" << "0"
                                                                   << 65 - 100000 % 65;
        QTest::newRow("F-01, negative skip counts none") << CustomLabelType::f01() << 1 << "1" << "-4" << 64;
        QTest::newRow("F-22, 10 x 1, skip 5") << CustomLabelType::f22() << 10 << "1" << "5" << 21;
        // Nothing fits, so there is no sheet to divide by. The answer is 0 and not "none", because
        // no count was refused.
        QTest::newRow("no label fits the sheet")
            << CustomLabelType(QStringLiteral("Ogromna"), 5000, 5000, 0, 0) << 6 << "1" << "0" << 0;
    }
    void remainingLabels()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(int, items);
        QFETCH(QString, repeat);
        QFETCH(QString, skip);
        QFETCH(int, remaining);
        Makers m;
        m.useType(type);
        m.setItems(items);
        m.labels.setRepeatText(repeat);
        m.labels.setSkipText(skip);
        // An empty optional means a refused count. As a real figure is never below 0, -1 can stand
        // for it in the table.
        QCOMPARE(m.labels._calculateRemainingLabels().value_or(-1), remaining);
    }

    void declarationPages_data()
    {
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QList<int>>("filledCells"); // per page, the cells that hold the declaration
        QTest::addColumn<int>("remaining"); // as the label maker counts: skipped cells and every repeat; -1 refused
        QTest::newRow("skip 0, repeat 1") << "1" << "0" << QList<int>{1} << 64;
        // 100 declarations fill one sheet and put 35 on the next: 2 * 65 - 100 = 30 are left.
        QTest::newRow("repeat 100: 65 and 35") << "100" << "0" << QList<int>{65, 35} << 30;
        // A skip past the sheet is refused, the preview as the print.
        QTest::newRow("skip 70: no page") << "1" << "70" << QList<int>{} << -1;
        // Unlike the label maker, this one shows no empty sheet when nothing is placed, though it
        // still counts all 65 cells as free.
        QTest::newRow("repeat 0: no page") << "0" << "0" << QList<int>{} << 65;
        QTest::newRow("skip 3, repeat 0: no page") << "0" << "3" << QList<int>{} << 62;
        QTest::newRow("negative repeat: no page") << "-2" << "0" << QList<int>{} << 65;
        // The two fields fall back differently: an unreadable repeat counts 1, an unreadable skip
        // 0.
        QTest::newRow("letters count 1 and 0") << "abc" << "x" << QList<int>{1} << 64;
        // Ten skipped cells and one declaration use 11, so 65 - 11 = 54.
        QTest::newRow("skip 10") << "1" << "10" << QList<int>{1} << 54;
        QTest::newRow("skip 80: no page") << "1" << "80" << QList<int>{} << -1;
        QTest::newRow("repeat 100,001: no page") << "100001" << "0" << QList<int>{} << -1;
        QTest::newRow("skip -5") << "1" << "-5" << QList<int>{1} << 64;
    }
    void declarationPages()
    {
        QFETCH(QString, repeat);
        QFETCH(QString, skip);
        QFETCH(QList<int>, filledCells);
        QFETCH(int, remaining);
        Makers m;
        CustomLabelPreviewScreenState &d = m.declarations;
        d.setMultilineText(QStringLiteral("Uvoznik: Tesmor\nZemlja podrijetla: EU"));
        d.setRepeatText(repeat);
        d.setSkipText(skip);
        // The setters only mark the pages as out of date. _ensurePages() does the building and
        // clears the mark, so it must run before pages() is read.
        QVERIFY(d.isDirty());
        d._ensurePages();
        QVERIFY(!d.isDirty());
        QList<int> filled;
        for (const DeclarationPage &p : d.pages()) {
            QCOMPARE(p.size() <= 65, true);
            // Skipped and filler cells are empty maps, so counting the non-empty ones gives the
            // declarations placed, whatever the size of the page.
            filled << int(std::count_if(p.cbegin(), p.cend(), [](const DeclarationMap &c) { return !c.isEmpty(); }));
        }
        QCOMPARE(filled, filledCells);
        QCOMPARE(d.pageKeys().size(), d.pages().size());
        QCOMPARE(d._calculateRemainingLabels().value_or(-1), remaining);
        // Cells 0 to 9 are skipped, so the declaration must be at index 10, and the page is still
        // filled up to 65.
        if (skip == QLatin1String("10")) {
            QCOMPARE(d.pages().first().size(), 65);
            QVERIFY(!d.pages().first()[10].isEmpty());
        }
        if (repeat == QLatin1String("1") && skip == QLatin1String("0"))
            QCOMPARE(d.pages().first().size(), 65); // filled up to a whole sheet
    }

    // The maker says when the declaration does not fit its label as set:
    // shrunk, or cut at its smallest; a larger label or fewer lines take the
    // note away.
    void declarationThatDoesNotFitIsSaid()
    {
        Makers m;
        CustomLabelPreviewScreenState &d = m.declarations;
        d.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o.\nZemlja podrijetla: EU"));
        QCOMPARE(d.textFitNote(), QString());
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines << QStringLiteral("Red %1").arg(i);
        d.setMultilineText(lines.join(u'\n'));
        QVERIFY2(d.textFitNote().startsWith(QString::fromUtf8("Deklaracija ne stane u naljepnicu pa je tekst smanjen na ")),
                 qPrintable(d.textFitNote()));
        // The same list grows from 10 lines, which are shrunk to fit, to 24, which no longer fit
        // even at the smallest size.
        for (int i = 11; i <= 24; ++i)
            lines << QStringLiteral("Red %1").arg(i);
        d.setMultilineText(lines.join(u'\n'));
        QVERIFY2(d.textFitNote().contains(QString::fromUtf8("kraj teksta je izostavljen")), qPrintable(d.textFitNote()));
        m.useType(CustomLabelType(QStringLiteral("A6"), 105, 148, 0, 0));
        QCOMPARE(d.textFitNote(), QString());
    }

    void declarationPagesFollowTheMode()
    {
        Makers m;
        CustomLabelPreviewScreenState &d = m.declarations;
        // Both texts are set before the first build, so the page shows that the mode alone decides
        // which one is used: first only "multiline", then only the rows.
        d.setRowText(QStringLiteral("row3"), QStringLiteral("Treći"));
        d.setMultilineText(QStringLiteral("Blok"));
        d._ensurePages();
        QCOMPARE(d.pages().first().first(), (DeclarationMap{{QStringLiteral("multiline"), QStringLiteral("Blok")}}));
        d.setInputMode(LabelInputMode::multipleRows);
        d._ensurePages();
        const DeclarationMap rows = d.pages().first().first();
        // In row mode a cell holds an entry for all eight rows, even though only row3 was set
        // here.
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows.value(QStringLiteral("row3")), QStringLiteral("Treći"));
        // Sliders repaint without rebuilding.
        d.setLineSpacing(1.2);
        QVERIFY(!d.isDirty());
        // A type too large for the sheet: one declaration per page, no cell drawn.
        d.selectLabelType(CustomLabelType(QStringLiteral("d"), 100, 300, 0, 0));
        d._ensurePages();
        QCOMPARE(d._calculateLabelsPerPage(), 1);
        QCOMPARE(d.pages().size(), 1);
        // The drawn grid is worked out from the card's own width: 2 columns but 0 rows, so no
        // cell, while the page count above still took one declaration per page.
        QCOMPARE(sheetGrid(d._previewPageCard(0).labelWidth, 300, 0, 0).labelsPerPage(), 0);
    }

    void labelTypesLoadAndSelect_data()
    {
        QTest::addColumn<QStringList>("stored");      // "customLabelTypes"
        QTest::addColumn<QString>("savedName");       // "selectedLabelTypeName", "-" for none
        QTest::addColumn<QString>("pickedBefore");    // a type picked before the load, "-" for none
        QTest::addColumn<QString>("selected");        // name and width after the load
        QTest::addColumn<int>("customCount");
        const QString polica = CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5).toJsonText();
        // It shares its name with a built-in type but is 10 wide instead of 52.5, so the width in
        // the result tells which of the two was chosen.
        const QString fake22 = CustomLabelType(QStringLiteral("F-22"), 10, 10, 0, 0).toJsonText();
        QTest::newRow("first run: F-01") << QStringList{} << "-" << "-" << "F-01 38" << 0;
        QTest::newRow("saved custom type") << QStringList{polica} << "Polica" << "-" << "Polica 40.5" << 1;
        QTest::newRow("saved name gone: F-01") << QStringList{polica} << "Nestala" << "-" << "F-01 38" << 1;
        // The built-in type is selected, yet the stored one of the same name is still loaded and
        // counted.
        QTest::newRow("built-in wins by name") << QStringList{fake22} << "F-22" << "-" << "F-22 52.5" << 1;
        QTest::newRow("no saved name keeps the pick") << QStringList{polica} << "-" << "F-22" << "F-22 52.5" << 1;
        QTest::newRow("saved name replaces the pick") << QStringList{polica} << "Polica" << "F-22" << "Polica 40.5" << 1;
        // The second entry has a number for a name. That refuses the whole list, the good first
        // entry too, and the saved name is not applied, so the earlier pick stays.
        QTest::newRow("one broken entry: nothing changes")
            << QStringList{polica, QStringLiteral("{\"name\":1}")} << "Polica" << "F-22" << "F-22 52.5" << 0;
    }
    void labelTypesLoadAndSelect()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, savedName);
        QFETCH(QString, pickedBefore);
        QFETCH(QString, selected);
        QFETCH(int, customCount);
        Makers m;
        m.env.prefs->setStringList(QStringLiteral("customLabelTypes"), stored);
        // For "-" the key is left unset, which is the first-run case, and no such name is stored.
        if (savedName != QLatin1String("-"))
            m.env.prefs->setString(QStringLiteral("selectedLabelTypeName"), savedName);
        // The pick comes after the saved name is stored. The row that expects Polica over a picked
        // F-22 therefore also requires that picking leaves the stored name alone.
        if (pickedBefore == QLatin1String("F-22"))
            m.labels.selectLabelType(CustomLabelType::f22());
        await(m.labels._loadCustomLabelTypes());
        QVERIFY(m.labels.selectedLabelType().has_value() || pickedBefore == QLatin1String("-"));
        const QString got = m.labels.selectedLabelType()
                                ? m.labels.selectedLabelType()->name() + u' ' +
                                      QString::number(m.labels.selectedLabelType()->width())
                                : QStringLiteral("none");
        QCOMPARE(got, selected);
        QCOMPARE(m.labels.customLabelTypes().size(), customCount);
        // The width is whatever follows the first space in the expected text, so the type names in
        // the table must not contain one.
        QCOMPARE(QString::number(m.labels.labelWidth()), selected.section(u' ', 1));
        // The 2 are the built-in types. A stored type that shares a built-in name is listed as
        // well, not merged.
        QCOMPARE(m.labels.allLabelTypes().size(), 2 + customCount);
    }

    void declarationTypesKeepTheirSelection()
    {
        Makers m;
        CustomLabelPreviewScreenState &d = m.declarations;
        await(d._loadCustomLabelTypes()); // nothing stored: F-01 is chosen
        QCOMPARE(d.selectedLabelType(), std::optional<CustomLabelType>(CustomLabelType::f01()));
        const CustomLabelType polica(QStringLiteral("Polica"), 40.5, 20, 0, 5);
        m.env.prefs->setStringList(QStringLiteral("customLabelTypes"), {polica.toJsonText()});
        await(d._loadCustomLabelTypes());
        d.selectLabelType(polica);
        // The type is deleted in the type screen: the selection and its sizes stay.
        m.env.prefs->setStringList(QStringLiteral("customLabelTypes"), {});
        await(d._loadCustomLabelTypes());
        // The reload empties the list, but the selection is a value of its own and does not depend
        // on being found there.
        QVERIFY(d.customLabelTypes().isEmpty());
        QCOMPARE(d.selectedLabelType(), std::optional<CustomLabelType>(polica));
        QCOMPARE(d._previewPageCard(0).labelWidth, 40.5);
        // A broken entry changes nothing.
        m.env.prefs->setStringList(QStringLiteral("customLabelTypes"), {polica.toJsonText(), QStringLiteral("[")});
        await(d._loadCustomLabelTypes());
        // The first entry is valid and would have been listed alone. The list staying empty shows
        // that one bad entry stops the whole load.
        QVERIFY(d.customLabelTypes().isEmpty());
    }

    void weightsAndAlignmentsAsStored_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("declarations");
        QTest::newRow("300") << 300 << 300 << 300;
        QTest::newRow("500") << 500 << 500 << 500;
        QTest::newRow("600") << 600 << 600 << 600;
        // The makers keep different sets of weights: 700 and 900 pass in the label maker only. A
        // weight that a maker does not keep becomes 400.
        QTest::newRow("700") << 700 << 700 << 400;
        QTest::newRow("800") << 800 << 400 << 400;
        QTest::newRow("900") << 900 << 900 << 400;
        QTest::newRow("100") << 100 << 400 << 400;
    }
    void weightsAndAlignmentsAsStored()
    {
        QFETCH(int, weight);
        QFETCH(int, labels);
        QFETCH(int, declarations);
        QCOMPARE(LabelPreviewScreenState::_fontWeightToInt(weight), labels);
        QCOMPARE(CustomLabelPreviewScreenState::_fontWeightToInt(weight), declarations);
        QCOMPARE(CustomLabelPreviewScreenState::stringToTextAlign(QStringLiteral("start")), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(CustomLabelPreviewScreenState::stringToTextAlign(QStringLiteral("end")), Qt::Alignment(Qt::AlignRight));
        // "left" is not one of the names understood here; an unknown name centres the text and
        // does not align it left.
        QCOMPARE(CustomLabelPreviewScreenState::stringToTextAlign(QStringLiteral("left")), Qt::Alignment(Qt::AlignHCenter));
    }

    // Counts past what a print holds build no page at all (the print
    // refuses them); the cells a sequence places stop at the cap however
    // large the counts.
    void hugeCountsStopAtTheCap()
    {
        Makers m;
        m.setItems(3);
        // Three items times this repeat is 3,000,000,000, more than an int holds, so the refusal
        // must not rest on an overflowed product.
        m.labels.setRepeatText(QStringLiteral("1000000000"));
        m.labels.setSkipText(QStringLiteral("7"));
        QVERIFY(!m.labels.countProblem().isEmpty());
        QVERIFY(m.labels.pages().isEmpty());
        // 3 * 33333 = 99,999 labels, just within the limit. The 7 skipped cells come on top and do
        // not count towards it, which makes 100,006 cells over all pages.
        m.labels.setRepeatText(QStringLiteral("33333"));
        qsizetype cells = 0;
        for (const LabelPage &p : m.labels.pages())
            cells += p.size();
        QCOMPARE(cells, qsizetype(7 + 99999));
        m.declarations.setSkipText(QStringLiteral("2000000000"));
        m.declarations._ensurePages();
        QVERIFY(m.declarations.pages().isEmpty());
        // The arguments are skip, repeat and items. The cap applies to the labels alone, and the
        // skip is kept whole beside it.
        const naljepnice::PlacedCells placed = naljepnice::placedCells(7, 1000000000, 3);
        QCOMPARE(placed.skipped, 7);
        QCOMPARE(placed.labels, naljepnice::kMaxSheetCells);
        // A negative skip counts as 0, leaving 2 * 3 = 6 cells used. In the next line a negative
        // repeat places nothing, leaving the 5 skipped ones.
        QCOMPARE(naljepnice::placedCells(-5, 2, 3).used(), 6);
        QCOMPARE(naljepnice::placedCells(5, -2, 3).used(), 5);
    }
};

// The declaration maker lays its text out to say whether it fits, which needs
// the fonts of a GUI application.
QTEST_MAIN(TstLabelSheets)
#include "tst_label_sheets.moc"

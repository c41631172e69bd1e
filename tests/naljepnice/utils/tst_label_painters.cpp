// Both painters: where the label lines and declaration lines go, the price
// text, the text boxes, and what a painted page shows (grid, text inside its
// cell, nothing outside it).
#include "core/fonts/fonts.h"
#include "naljepnice/models/custom_label_type.h"
#include "naljepnice/utils/custom_label_preview_painter.h"
#include "naljepnice/utils/label_preview_painter.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_printing.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

// The tolerance is absolute, so it also works for values near zero. It absorbs the rounding of
// products such as 38 x 2.83, while a real shift of a hundredth of a pixel still fails.
bool near(double a, double b, double eps = 1e-9) { return std::fabs(a - b) < eps; }

// The item most tests print. Its price, 12.5, has one decimal on purpose: the label must show it
// as "12,50 EUR".
LabelItem kabel() { return {QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 12.5, {}}; }

// Everything but the columns stays at the painter's defaults, and the numbers in the tests rest on
// those: size 8, weight 400, line spacing 0.7, 2 mm of offset. The blocks come out in the order of
// this list, so index 1 is the name and index 3 the price.
LabelPreviewPainter fourColumns()
{
    LabelPreviewPainter p;
    p.selectedColumns = {QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("jmj"), QStringLiteral("mpc")};
    return p;
}

// A page area rendered at scale 1 on white, as a print raster is made.
template <typename Painter> QImage render(const Painter &p, double ratio = 1)
{
    // The raster is `ratio` times the page, and the painter is scaled to match, so the painters go
    // on working in page pixels. Whoever reads the image has to multiply a cell's rectangle by the
    // same ratio.
    QImage img(naljepnice::pageRasterSize(ratio), QImage::Format_ARGB32_Premultiplied);
    // The white fill matters to the counting: a transparent pixel has a grey value of 0 and would
    // be counted as dark.
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.scale(ratio, ratio);
    p.paint(painter);
    return img;
}

// Dark pixels (text or lines) inside `r` (page pixels, shrunk by `inset`).
int darkPixels(const QImage &img, const QRectF &r, double inset = 0)
{
    // A negative inset grows the rectangle, which takes in a line running along its edge.
    // toAlignedRect() rounds outwards to whole pixels, and the intersection keeps pixel() inside
    // the image. A rectangle wholly off the image counts 0, so a check for no ink needs one that
    // lies on the page.
    const QRect area = r.adjusted(inset, inset, -inset, -inset).toAlignedRect().intersected(img.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Writes a picture to look at when TESMOR_TEST_OUTPUT names a directory, and does nothing when it
// is unset or empty. The result of saving is not checked, so no test depends on it.
void saveShot(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name));
}

} // namespace

// Each slot builds its own painter, so the tests share no state and can run singly. A slot ending
// in _data fills the table for the slot of the same name, which then runs once for each row.
class TstLabelPainters : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots, since nearly all of them measure or paint text and the
    // results depend on the fonts.
    void initTestCase() { tesmor::ensureFonts(); }

    void labelLinesAreSizeTimesSpacingHigh()
    {
        const LabelPreviewPainter p = fourColumns();
        // The same size and margins as the painter's defaults. The grid works in page pixels at
        // 2.83 to the millimetre, so this cell is 107.54 wide and 59.996 high.
        const QRectF cell = naljepnice::sheetGrid(38, 21.2, 10, 10).cell(0);
        const auto blocks = p.placeBlocks(kabel(), cell);
        QCOMPARE(blocks.size(), 4);
        // 5.6 for the line and 3.92 below it: 9.52 a block, 38.08 for four.
        QVERIFY(near(blocks[0].height, 5.6));
        QVERIFY(near(blocks[1].top - blocks[0].top, 9.52));
        QVERIFY(near(blocks[3].top + blocks[3].height * 1.7 - blocks[0].top, 38.08));
        // The block is centred in the cell and then moved by the default offset of 2 mm: 59.996 /
        // 2 - 38.08 / 2 + 5.66 = 16.618.
        QVERIFY(near(blocks[0].top - cell.top(), 16.618));
        // A block that wraps to two lines is twice as high.
        const auto wrapped = p.placeBlocks(kabel(), cell, {1, 2, 1, 1});
        QVERIFY(near(wrapped[1].height, 11.2));
        // The second line of the name adds 9.52 to the block, from 38.08 to 47.6. Centring takes
        // half of that off the top: 16.618 - 4.76 = 11.858.
        QVERIFY(near(wrapped[0].top - cell.top(), 16.618 - 11.2 * 1.7 / 2 + 5.6 * 1.7 / 2));
        // The offset moves the whole block: -10 mm is 28.3 pixels up.
        LabelPreviewPainter up = p;
        up.verticalOffset = -10;
        // The factor is 12 and not 10 because the comparison is with the default offset: from +2
        // mm to -10 mm is 12 mm, or 33.96 pixels.
        QVERIFY(near(up.placeBlocks(kabel(), cell)[0].top - blocks[0].top, -(12 * 2.83)));
    }

    void blocksTakeTheirColumnsStyle()
    {
        // One column gets a size and another a weight, so the checks also show that an entry for
        // one column leaves the others at 8 and 400.
        LabelPreviewPainter p = fourColumns();
        p.fontSizePerColumn.insert(QStringLiteral("naziv"), 12);
        p.fontWeightPerColumn.insert(QStringLiteral("mpc"), 700);
        const auto blocks = p.placeBlocks(kabel(), QRectF(0, 0, 100, 60));
        QCOMPARE(blocks[1].size, 12.0);
        QCOMPARE(blocks[0].size, 8.0);
        QCOMPARE(blocks[3].weight, 700);
        QCOMPARE(blocks[2].weight, 400);
        QCOMPARE(blocks[3].text, QStringLiteral("12,50 EUR"));
        QCOMPARE(blocks[1].text, QStringLiteral("Kabel"));
    }

    void priceTexts_data()
    {
        // The text is what was typed or stored, with a decimal comma or a decimal point. The
        // expected form has a point between thousands, a comma and two decimals, then a space and
        // the currency.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal comma") << "12,5" << "EUR" << "12,50 EUR";
        QTest::newRow("grouping") << "1234.5" << "EUR" << "1.234,50 EUR";
        QTest::newRow("half a cent") << "0.5" << "EUR" << "0,50 EUR";
        QTest::newRow("euro sign") << "3" << QString::fromUtf8("€") << QString::fromUtf8("3,00 €");
        QTest::newRow("negative") << "-1234.5" << "EUR" << "-1.234,50 EUR";
        QTest::newRow("blanks around") << " 7 " << "EUR" << "7,00 EUR";
        // Text that is not a number comes back as it was, without the currency.
        QTest::newRow("letters unchanged") << "abc" << "EUR" << "abc";
        QTest::newRow("empty stays empty") << "" << "EUR" << "";
        // With both signs present the last one is the decimal sign, so the comma here separates
        // thousands.
        QTest::newRow("thousands comma") << "1,234.5" << "EUR" << "1.234,50 EUR";
        // A price that already ends with the currency must not get it a second time.
        QTest::newRow("the currency after") << "4,20 EUR" << "EUR" << "4,20 EUR";
        // One point followed by three digits could mean 1234 or 1.234. A wrong guess would print a
        // wrong price, so the text is left alone and gets no currency either.
        QTest::newRow("two ways stays as written") << "1.234" << "EUR" << "1.234";
    }
    void priceTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        LabelPreviewPainter p;
        p.currencySuffix = suffix;
        QCOMPARE(p.formatPrice(text), expected);
    }

    void columnTexts()
    {
        LabelItem item = kabel();
        // A whole number keeps one decimal, "12.0", with a point. This is the raw text of the
        // column; the comma and the currency are added by formatPrice().
        item.mpc = 12;
        QCOMPARE(item.columnText(u"mpc"), QStringLiteral("12.0"));
        QCOMPARE(item.columnText(u"sku"), QStringLiteral("A1"));
        // Column keys are case-sensitive, and an unknown key gives an empty text instead of an
        // error.
        QCOMPARE(item.columnText(u"MPC"), QString());
    }

    void paintedLabelPage()
    {
        LabelPreviewPainter p = fourColumns();
        // The gap in the middle shows that an empty entry still takes its cell: the second item
        // must land in cell 2, not cell 1. The list is shorter than the sheet, and the cells after
        // its end are outlined too.
        p.pageLabels = {kabel(), std::nullopt, kabel()};
        const naljepnice::SheetGrid grid = naljepnice::sheetGrid(38, 21.2, 10, 10);
        const QImage img = render(p, 2);
        saveShot(img, QStringLiteral("label_page.png"));
        auto scaled = [](QRectF r) { return QRectF(r.topLeft() * 2, r.size() * 2); };
        // The inset of 3 keeps the grid lines out of the count, so what is found in cell 0 is
        // text, and in cell 1 even one dark pixel is a failure.
        QVERIFY(darkPixels(img, scaled(grid.cell(0)), 3) > 40); // text in a filled cell
        QCOMPARE(darkPixels(img, scaled(grid.cell(1)), 3), 0);  // an empty cell: grid only
        QVERIFY(darkPixels(img, scaled(grid.cell(64)), -1) > 0); // grid round the last cell
        // The whole page keeps its grid: 65 cells outlined.
        QVERIFY(darkPixels(img, QRectF(scaled(grid.cell(64)).topLeft(), QSizeF(4, 4)), -1) > 0);

        // With no grid and no labels the painter must leave the page blank, so whatever dark
        // pixels other tests find without a grid come from text.
        LabelPreviewPainter none = p;
        none.gridOption = GridOption::noGrid;
        none.pageLabels.clear();
        QCOMPARE(darkPixels(render(none), QRectF(0, 0, 594, 840)), 0);
    }

    // A name wrapped onto a second line: its lines stand apart, each as
    // high as its font needs, at any line spacing.
    void wrappedNameLinesDoNotOverlap_data()
    {
        QTest::addColumn<double>("lineSpacing");
        QTest::newRow("0.7, the default") << 0.7;
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("1.0") << 1.0;
    }
    void wrappedNameLinesDoNotOverlap()
    {
        QFETCH(double, lineSpacing);
        LabelPreviewPainter p;
        p.selectedColumns = {QStringLiteral("naziv")};
        p.fontSizePerColumn.insert(QStringLiteral("naziv"), 16);
        p.lineSpacing = lineSpacing;
        p.verticalOffset = 0;
        // A grid line down the side of the cell would put ink in every row and join all the bands
        // into one.
        p.gridOption = GridOption::noGrid;
        LabelItem item = kabel();
        // Two lines in a 38 mm cell, each one band of ink: descenders on the
        // first, ascenders on the second, no marks floating above a letter.
        item.naziv = QStringLiteral("gypq gypq Kabel");
        p.pageLabels = {item};
        const naljepnice::SheetGrid grid = naljepnice::sheetGrid(38, 40, 10, 10);
        const int ratio = 3;
        const QImage img = render(p, ratio);
        const QRect cell(QPointF(grid.cell(0).topLeft() * ratio).toPoint(), QSizeF(grid.cell(0).size() * ratio).toSize());
        // Bands of pixel rows holding ink, top to bottom.
        int bands = 0;
        // A band starts where a row with ink follows a row without. Rows blank, ink, ink, blank,
        // ink give 2. Lines that touch or overlap give 1, as does a name that did not wrap, so the
        // check for exactly 2 covers both.
        bool inInk = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            bool ink = false;
            // The scan of a row stops at its first ink. The limit is 160 here, not 128 as in
            // darkPixels(), so paler edges of letters count too and the gap between the lines has
            // to be cleaner.
            for (int x = cell.left(); x <= cell.right() && !ink; ++x)
                ink = qGray(img.pixel(x, y)) < 160;
            if (ink && !inInk)
                ++bands;
            inInk = ink;
        }
        saveShot(img.copy(cell), QStringLiteral("label_wrapped_name_%1.png").arg(lineSpacing));
        QCOMPARE(bands, 2);
    }

    void textLeavingTheCellIsCutOff()
    {
        LabelPreviewPainter p = fourColumns();
        p.gridOption = GridOption::noGrid;
        p.verticalOffset = -10;
        // Five empty entries fill the first row of five columns, which puts the item in cell 5,
        // right under cell 0. There is then page above it for stray text to show on.
        p.pageLabels = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, kabel()};
        const naljepnice::SheetGrid grid = naljepnice::sheetGrid(38, 21.2, 10, 10);
        const QImage img = render(p, 3);
        const QRectF cell = grid.cell(5);
        // By its estimate the block would start 17.342 pixels above the cell (16.618 - 33.96), so
        // this strip of 20 pixels is where its first lines would appear if nothing held them back.
        const QRectF above(cell.left() * 3, (cell.top() - 20) * 3, cell.width() * 3, 20 * 3);
        QCOMPARE(darkPixels(img, above), 0);
        QVERIFY(darkPixels(img, QRectF(cell.topLeft() * 3, cell.size() * 3)) > 0);
    }

    void pageAreaHasTransparentCornersAndAFaintBorder()
    {
        LabelPreviewPainter p;
        QImage img(naljepnice::pageRasterSize(3), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&img);
            painter.scale(3, 3);
            p.paintPageArea(painter);
        }
        // The page is 594.3 x 840.51 page pixels (210 x 297 mm at 2.83). Three times that is
        // 1782.9 x 2521.53, brought to whole pixels.
        QCOMPARE(img.size(), QSize(1783, 2522));
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QVERIFY(qAlpha(img.pixel(img.width() / 2, img.height() / 2)) >= 249);
        // The middle of the top edge, one pixel in: far from the transparent corners, and where
        // the border makes the page slightly darker than white.
        const QRgb edge = img.pixel(img.width() / 2, 1);
        QVERIFY(qAlpha(edge) > 200 && qGray(edge) < 255);

        CustomLabelPreviewPainter d;
        QImage white(naljepnice::pageRasterSize(1), QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::transparent);
        {
            QPainter painter(&white);
            d.paintPageArea(painter);
        }
        QCOMPARE(qAlpha(white.pixel(0, 0)), 0);
        // The declaration painter differs here: the same spot is plain opaque white, with no
        // border.
        QCOMPARE(white.pixel(297, 1), qRgba(255, 255, 255, 255));
    }

    void declarationTextBoxes_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("width");
        // The box leaves 2 mm free on each side of the label. The sheet margin is 10 mm, so column
        // 0 starts at 12 x 2.83 = 33.96 and is (38 - 4) x 2.83 = 96.22 wide.
        QTest::newRow("F-01 column 0") << CustomLabelType::f01() << 0 << 33.96 << 96.22;
        QTest::newRow("F-01 column 4") << CustomLabelType::f01() << 4 << 464.12 << 96.22;
        // Labels 52.5 mm wide fill the page from edge to edge, so the outer side of the first and
        // last columns leaves 6 mm instead of 2. Column 0 gets 52.5 - 6 - 2 = 44.5 mm, or 125.935,
        // and the inner columns get 48.5 mm, or 137.255.
        QTest::newRow("F-22 column 0") << CustomLabelType::f22() << 0 << 16.98 << 125.935;
        QTest::newRow("F-22 column 1") << CustomLabelType::f22() << 1 << 154.235 << 137.255;
        QTest::newRow("F-22 column 2") << CustomLabelType::f22() << 2 << 302.81 << 137.255;
        QTest::newRow("F-22 column 3") << CustomLabelType::f22() << 3 << 451.385 << 125.935;
        // Narrower than its two 2 mm insets: the right edge, at 11 mm, falls left of the left
        // edge, at 12 mm. width() must then give 0 and not a negative number.
        QTest::newRow("3 mm label") << CustomLabelType(QStringLiteral("u"), 3, 10, 10, 10) << 0 << 33.96 << 0.0;
    }
    void declarationTextBoxes()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(int, column);
        QFETCH(double, left);
        QFETCH(double, width);
        CustomLabelPreviewPainter p;
        // textBox() is given just the left edge of the cell and takes the rest from these fields,
        // so they have to describe the same type as the grid the cell comes from.
        p.labelWidth = type.width();
        p.labelHeight = type.height();
        p.horizontalMargin = type.horizontalMargin();
        p.verticalMargin = type.verticalMargin();
        const QRectF cell = naljepnice::sheetGrid(type).cell(column);
        const auto box = p.textBox(cell.left());
        QVERIFY2(near(box.left, left, 1e-9) && near(box.width(), width, 1e-9),
                 qPrintable(QStringLiteral("%1 %2").arg(box.left, 0, 'f', 6).arg(box.width(), 0, 'f', 6)));
        if (column == 0 && type == CustomLabelType::f01())
            QVERIFY(near(box.right, 130.18));
        if (width == 0.0)
            QVERIFY(near(box.right, 31.13));
    }

    void narrowDeclarationStillPaints()
    {
        CustomLabelPreviewPainter p;
        p.labelWidth = 3;
        p.labelHeight = 10;
        p.pageLabels = DeclarationPage(20, DeclarationMap{{QStringLiteral("multiline"), QStringLiteral("Deklaracija\nred")}});
        const QImage img = render(p);
        QVERIFY(!img.isNull()); // every cell laid out at width 0 without failing
    }

    void declarationLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Empty lines are kept, since each takes up height on the label. A break at the end
        // therefore adds one more line, and an empty text still gives one.
        QTest::newRow("empty line in the middle") << "A\n\nB" << QStringList{"A", "", "B"};
        QTest::newRow("empty text is one line") << "" << QStringList{""};
        QTest::newRow("trailing break") << "A\n" << QStringList{"A", ""};
    }
    void declarationLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        CustomLabelPreviewPainter p;
        QStringList got;
        for (const auto &s : p.spansOf({{QStringLiteral("multiline"), text}}))
            got << s.text;
        QCOMPARE(got, lines);
    }

    void rowsModeMakesEightStyledLines()
    {
        CustomLabelPreviewPainter p;
        p.inputMode = LabelInputMode::multipleRows;
        // The default keys are dropped so that the spans come from these eight alone. Key rowN
        // ends up at index N - 1, which is why row3 is read from spans[2].
        p.rowKeys.clear();
        for (int i = 1; i <= 8; ++i)
            p.rowKeys << QStringLiteral("row%1").arg(i);
        p.fontSizePerRow.insert(QStringLiteral("row3"), 12);
        p.fontWeightPerRow.insert(QStringLiteral("row3"), 600);
        p.horizontalAlignmentPerRow.insert(QStringLiteral("row3"), Qt::AlignRight);
        // Just one row has text. The other seven must still make a span each, so that the filled
        // rows keep their place on the label.
        const auto spans = p.spansOf({{QStringLiteral("row1"), QStringLiteral("Prvi")}});
        QCOMPARE(spans.size(), 8);
        QCOMPARE(spans[0].text, QStringLiteral("Prvi"));
        QCOMPARE(spans[2].size, 12.0);
        QCOMPARE(spans[2].weight, 600);
        QCOMPARE(spans[2].alignment, Qt::Alignment(Qt::AlignRight));
        QCOMPARE(spans[7].alignment, Qt::Alignment(Qt::AlignHCenter));
    }

    void declarationLinesArePlacedByTheEstimate()
    {
        CustomLabelPreviewPainter p;
        const double top = 28.3;
        // Two lines of size 8 at 0.7: the second starts 2.4 higher than stacked.
        auto spans = p.spansOf({{QStringLiteral("multiline"), QStringLiteral("A\nB")}});
        // The heights are made up and passed in, so the result does not depend on any font.
        // Different values show which of the two a formula uses.
        const double h1 = 11, h2 = 12;
        auto tops = p.lineTops(spans, {h1, h2}, top);
        // The gap is 8 x (0.7 - 1) = -2.4, so the block is 20.6 high. It is centred in the 59.996
        // of the label and moved down by the default 2 mm: 28.3 + 19.698 + 5.66 = 53.658 for the
        // first line, and 8.6 more for the second.
        const double block = h1 + h2 - 2.4;
        QVERIFY(near(tops[0], top + (59.996 - block) / 2 + 5.66));
        QVERIFY(near(tops[1] - tops[0], h1 - 2.4));
        // Size 12: the block's gap still uses 8, the line advances by 12 x (0.7 - 1).
        p.fontSizePerRow.insert(QStringLiteral("multiline"), 12);
        spans = p.spansOf({{QStringLiteral("multiline"), QStringLiteral("A\nB")}});
        tops = p.lineTops(spans, {h1, h2}, top);
        QVERIFY(near(tops[0], top + (59.996 - block) / 2 + 5.66));
        QVERIFY(near(tops[1] - tops[0], h1 - 3.6));
        // One line: no gap at all.
        spans = p.spansOf({{QStringLiteral("multiline"), QStringLiteral("A")}});
        QVERIFY(near(p.lineTops(spans, {h1}, top)[0], top + (59.996 - h1) / 2 + 5.66));
    }

    // A declaration moved down by the offset stays in its own label: the
    // label below it gets no ink.
    void paintedDeclarationStaysInItsCell()
    {
        CustomLabelPreviewPainter p;
        p.gridOption = GridOption::noGrid;
        // This offset would put the middle of the line at 29.998 + 28.3 = 58.298, less than 2
        // pixels above the bottom edge, so about half of it would run into the label below.
        p.verticalOffset = 10;
        p.fontSizePerRow.insert(QStringLiteral("multiline"), 14);
        p.pageLabels = {DeclarationMap{{QStringLiteral("multiline"), QStringLiteral("Deklaracija")}}};
        const QImage img = render(p, 2);
        saveShot(img, QStringLiteral("declaration_page.png"));
        const QRectF cell0 = naljepnice::sheetGrid(38, 21.2, 10, 10).cell(0);
        const QRectF cell5 = naljepnice::sheetGrid(38, 21.2, 10, 10).cell(5);
        QCOMPARE(darkPixels(img, QRectF(cell5.topLeft() * 2, cell5.size() * 2)), 0);
        // The raster is at ratio 2, so the cell is twice cell0.height() tall in it, and a height
        // of cell0.height() is exactly half the cell. That is how the two rectangles below split
        // it.
        QVERIFY(darkPixels(img, QRectF(cell0.topLeft() * 2, cell0.size() * 2)) > 0);
        // Moved down as far as the cell allows: it sits in the cell's lower part.
        QVERIFY(darkPixels(img, QRectF(cell0.left() * 2, cell0.center().y() * 2, cell0.width() * 2, cell0.height())) >
                darkPixels(img, QRectF(cell0.topLeft() * 2, QSizeF(cell0.width() * 2, cell0.height()))));
    }

    // Shelf labels whose name wraps onto several lines: the price and the
    // code are printed whole, inside the cell and clear of its edges, and
    // the name takes the lines that remain, its last one ending in "…"
    // when it lost any.
    void priceStaysWholeWhateverTheName_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("nameSize");
        QTest::addColumn<double>("priceSize");
        QTest::addColumn<bool>("nameCut");
        const QString three = QString::fromUtf8("Kabel PP-Y 3x2,5 mm² za vanjsku montažu i polaganje u zemlju");
        const QString long_ = QString::fromUtf8("Razvodni ormar nadžbukni 3x12 modula IP65 s vratima, "
                                                "N i PE sabirnicom, sivi, za vanjsku montažu na zid ili stup");
        QTest::newRow("F-01, a name of three lines") << CustomLabelType::f01() << three << 2.0 << 8.0 << 8.0 << true;
        QTest::newRow("F-01, a short name") << CustomLabelType::f01() << QStringLiteral("Kabel") << 2.0 << 8.0 << 8.0
                                            << false;
        QTest::newRow("F-01, a long name") << CustomLabelType::f01() << long_ << 2.0 << 8.0 << 8.0 << true;
        // By the estimate four lines moved this far would end at 77.338 in a cell 59.996 high. The
        // offset has to give way: nothing is cut, and every line stays inside.
        QTest::newRow("F-01, moved down 10 mm") << CustomLabelType::f01() << QStringLiteral("Kabel") << 10.0 << 8.0
                                                << 8.0 << false;
        QTest::newRow("F-01, moved up 10 mm") << CustomLabelType::f01() << three << -10.0 << 8.0 << 8.0 << true;
        QTest::newRow("F-01, a large price") << CustomLabelType::f01() << three << 2.0 << 8.0 << 16.0 << true;
        QTest::newRow("F-22, a large name") << CustomLabelType::f22() << long_ << 2.0 << 12.0 << 10.0 << true;
    }
    void priceStaysWholeWhateverTheName()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(QString, name);
        QFETCH(double, offset);
        QFETCH(double, nameSize);
        QFETCH(double, priceSize);
        QFETCH(bool, nameCut);
        LabelPreviewPainter p = fourColumns();
        p.labelWidth = type.width();
        p.labelHeight = type.height();
        p.horizontalMargin = type.horizontalMargin();
        p.verticalMargin = type.verticalMargin();
        p.verticalOffset = offset;
        p.gridOption = GridOption::noGrid;
        p.fontSizePerColumn.insert(QStringLiteral("naziv"), nameSize);
        p.fontSizePerColumn.insert(QStringLiteral("mpc"), priceSize);
        LabelItem item{QStringLiteral("K7"), name, QStringLiteral("m"), 599.77, {}};
        p.pageLabels = {item};
        const QRectF cell = naljepnice::sheetGrid(type).cell(0);

        // Text is measured against a paint device, and one pixel is enough because nothing is
        // drawn on this one.
        QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        const naljepnice::CellText text = p.cellText(item, cell, &device);
        QStringList shown;
        for (const auto &line : text.lines()) {
            shown << line.text;
            // The limit is on the ink of each line, the letters themselves, with half a page pixel
            // to spare on every side.
            const QRectF room = cell.adjusted(0.5, 0.5, -0.5, -0.5);
            QVERIFY2(room.contains(line.ink), qPrintable(line.text));
        }
        // The exact text must be among the lines, so a price that was wrapped or shortened fails.
        // The checks for the code and the unit work the same way, which leaves the name as the
        // line that may end in "…".
        QVERIFY2(shown.contains(QStringLiteral("599,77 EUR")), qPrintable(shown.join(u'|')));
        QVERIFY(shown.contains(QStringLiteral("K7")));
        QVERIFY(shown.contains(QStringLiteral("m")));
        QCOMPARE(text.cut(), nameCut);
        QVERIFY(!text.overflows());
        if (nameCut)
            QVERIFY2(std::any_of(shown.cbegin(), shown.cend(), [](const QString &t) { return t.endsWith(QChar(0x2026)); }),
                     qPrintable(shown.join(u'|')));

        // What is printed: no letter touches the cell's edges, where the
        // grid line runs.
        const int ratio = 3;
        const QImage img = render(p, ratio);
        // QRect counts whole pixels, and its bottom() is the last row inside it. The strips that
        // start at bottom() - 1 and right() - 1 are therefore the last two rows and columns of the
        // cell.
        const QRect px(QPointF(cell.topLeft() * ratio).toPoint(), QSizeF(cell.size() * ratio).toSize());
        saveShot(img.copy(px), QStringLiteral("label_cell_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        QVERIFY(darkPixels(img, QRectF(px)) > 0);
        QCOMPARE(darkPixels(img, QRectF(px.left(), px.top(), px.width(), 2)), 0);
        QCOMPARE(darkPixels(img, QRectF(px.left(), px.bottom() - 1, px.width(), 2)), 0);
        QCOMPARE(darkPixels(img, QRectF(px.left(), px.top(), 2, px.height())), 0);
        QCOMPARE(darkPixels(img, QRectF(px.right() - 1, px.top(), 2, px.height())), 0);
    }

    // A declaration taller than its label shrinks; still too tall at the
    // smallest size, its end is cut ("…"); either way it stays inside its
    // label, and the painter says how it fitted.
    void declarationTallerThanItsLabel_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("shrunk");
        QTest::addColumn<bool>("cut");
        // Shrinking comes first and cutting is the last resort, so a cut text is also a shrunk
        // one.
        QTest::newRow("fits") << 3 << false << false;
        QTest::newRow("shrinks") << 10 << true << false;
        QTest::newRow("cut at the smallest size") << 20 << true << true;
    }
    void declarationTallerThanItsLabel()
    {
        QFETCH(int, lines);
        QFETCH(bool, shrunk);
        QFETCH(bool, cut);
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("Red %1 deklaracije").arg(i);
        const DeclarationMap map{{QStringLiteral("multiline"), text.join(u'\n')}};
        CustomLabelPreviewPainter p;
        p.gridOption = GridOption::noGrid;
        p.pageLabels = {map};
        // fitOf() reports the fit without painting. The checks below compare it with the lines
        // cellText() lays out, so the report and the printed label cannot drift apart.
        const CustomLabelPreviewPainter::Fit fit = p.fitOf(map);
        QCOMPARE(fit.shrunk(), shrunk);
        QCOMPARE(fit.cut, cut);

        const naljepnice::SheetGrid grid = naljepnice::sheetGrid(38, 21.2, 10, 10);
        QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        const naljepnice::CellText cell = p.cellText(map, grid.cell(0), &device);
        const QList<naljepnice::CellText::Line> drawn = cell.lines();
        // Text is lost from the end: the first line stays whole even when the last one drawn ends
        // in "…".
        QCOMPARE(drawn.first().text, QStringLiteral("Red 1 deklaracije"));
        QCOMPARE(drawn.last().text.endsWith(QChar(0x2026)), cut);
        for (const auto &line : drawn)
            QVERIFY2(grid.cell(0).contains(line.ink), qPrintable(line.text));

        // Neither the label beside it nor the one below gets any ink.
        const QImage img = render(p, 2);
        saveShot(img.copy(QRect(0, 0, 600, 300)),
                 QStringLiteral("declaration_fit_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        // With five columns, cell 1 is to the right of the declaration and cell 5 is right below
        // it.
        for (const int empty : {1, 5}) {
            const QRectF c = grid.cell(empty);
            QCOMPARE(darkPixels(img, QRectF(c.topLeft() * 2, c.size() * 2)), 0);
        }
    }
};

// Supplies main() with a GUI application object, which Qt needs for fonts and for painting text.
// The moc file is included because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TstLabelPainters)
#include "tst_label_painters.moc"

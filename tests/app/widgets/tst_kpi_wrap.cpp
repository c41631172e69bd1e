/*
 * Checks the wrap of tiles as laid out and painted: line breaks, tile widths, placeholders, taps,
 * the trailing widget and the colours of card and rail. A test fills a wrap with items, mostly
 * from sampleItems, sets options or a size where it needs them, and reads the result back through
 * tiles(). Widths and gaps are measured on faceRect(), because a tile widget is larger than its
 * visible face by a margin for the shadow. The pixel test goes on to compare points of a grabbed
 * image with blended colours.
 */
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_paint_util.h"
#include "widget_shots.h"

#include <QLabel>
#include <QSet>
#include <QTest>

using tesmor::over;
using tesmor::withAlpha;

namespace {
// The three lists run in parallel and need at least four entries each. With tappable set, items 0
// and 2 get an onTap that does nothing, since its presence alone makes a tile tappable. The fourth
// item has a title and a value too long for a tile.
QList<TesmorKpiItem> sampleItems(bool tappable)
{
    QList<TesmorKpiItem> items;
    const QStringList titles{QStringLiteral("Promet danas"), QStringLiteral("Tjedni promet"),
                             QStringLiteral("Artikli za narudžbu"),
                             QStringLiteral("Vrlo dugačak naslov pokazatelja koji se ne može smjestiti u dva retka")};
    const QStringList values{QStringLiteral("1.234,56 €"), QStringLiteral("8.765,43 €"), QStringLiteral("17"),
                             QStringLiteral("123.456.789,00 € i još malo teksta")};
    const QList<quint32> colors{0xFF0A6E78, 0xFF5A3FB8, 0xFFE54F12, 0xFF1F7A3B};
    for (int i = 0; i < 4; ++i) {
        TesmorKpiItem it;
        it.title = titles.at(i);
        it.value = values.at(i);
        it.icon = QStringLiteral("payments");
        it.color = tesmor::argb(colors.at(i));
        if (tappable && i % 2 == 0)
            it.onTap = [] {};
        items << it;
    }
    return items;
}
} // namespace

class TstKpiWrap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { shots::fonts(); }

    // A wrap fitted to the width its layout gives keeps four tiles on one row
    // from the four-column width on, shadows included, and breaks them below.
    void fitsTheWidthItIsGiven_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        // 1100 is below the 1120 at which four columns begin, so the fourth tile drops to a second
        // row. 1154 has 34 to spare above 1120, which leaves room for the shadows.
        QTest::newRow("1100: three columns") << 1100 << 2;
        QTest::newRow("1154") << 1154 << 1;
        QTest::newRow("1300") << 1300 << 1;
        QTest::newRow("1700: tiles at their widest") << 1700 << 1;
    }
    void fitsTheWidthItIsGiven()
    {
        QFETCH(int, width);
        QFETCH(int, rows);
        QWidget window;
        window.resize(1800, 900); // wider than the wrap, as a window beside a rail is
        auto *wrap = new TesmorKpiWrap(&window);
        wrap->setItems(sampleItems(false));
        wrap->resize(width, 400);
        wrap->fitWidth(width);
        window.show();
        // Tiles on one row share their y, so the number of distinct values is the number of rows.
        // QRect::right() is the last column inside the rectangle, hence the strict comparison with
        // the width below.
        QSet<int> tops;
        for (const TesmorKpiTileView *t : wrap->tiles()) {
            tops << t->y();
            QVERIFY(t->geometry().right() < wrap->width());
        }
        QCOMPARE(int(tops.size()), rows);
    }

    // Tile widths and line breaks as laid out, for given widths.
    void geometry_data()
    {
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<int>("items");
        QTest::addColumn<double>("tile");
        QTest::addColumn<int>("perLine");
        // The column count sets the tile width, not how many tiles end up on a line. At 320 the
        // two columns give tiles raised to 230, and 2 · 230 + 12 = 472 does not fit, so each tile
        // has its own line.
        QTest::newRow("320: 2 columns of 230, one per line") << 320.0 << 3 << 230.0 << 1;
        QTest::newRow("820: 3 of 265.33") << 820.0 << 3 << (820.0 - 24) / 3 << 3;
        QTest::newRow("1000: 3 of 320") << 1000.0 << 4 << 320.0 << 3;
        QTest::newRow("1120: 4 of 271") << 1120.0 << 4 << 271.0 << 4;
        QTest::newRow("200 counts as 320") << 200.0 << 2 << 230.0 << 1;
        // Held to 2000, this gives four columns and tiles cut to 320. Five of them need 5 · 320 +
        // 4 · 12 = 1648, so they share one line although the column count is four.
        QTest::newRow("5000 counts as 2000") << 5000.0 << 5 << 320.0 << 5;
    }
    void geometry()
    {
        QFETCH(double, maxWidth);
        QFETCH(int, items);
        QFETCH(double, tile);
        QFETCH(int, perLine);
        TesmorKpiWrap wrap;
        TesmorKpiWrapOptions o;
        o.maxWidth = maxWidth;
        wrap.setOptions(o);
        QList<TesmorKpiItem> list;
        // i % 3 repeats the first three samples and leaves out the one with the overlong texts.
        for (int i = 0; i < items; ++i)
            list << sampleItems(false).at(i % 3);
        wrap.setItems(list);
        const int m = TesmorKpiTileView::shadowMargin();
        // The wrap lays out in the given width (plus room for the shadows).
        wrap.resize(int(std::ceil(std::clamp(maxWidth, 320.0, 2000.0))) + 2 * m, 400);
        wrap.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wrap));
        QCOMPARE(wrap.tiles().size(), items);
        const auto tiles = wrap.tiles();
        // The widths are fractional, such as 265.33 for 820, so they are compared with a small
        // tolerance.
        for (auto *t : tiles)
            QVERIFY2(std::abs(t->faceRect().width() - tile) < 0.01, qPrintable(QString::number(t->faceRect().width())));
        int firstLine = 0;
        for (auto *t : tiles)
            if (t->y() == tiles.first()->y())
                ++firstLine;
        QCOMPARE(firstLine, std::min(perLine, items));
        // Spacing between neighbours on one line is 12.
        if (perLine > 1 && items > 1) {
            // Measured from face to face: x() is the corner of the widget, and the face starts
            // further in, behind the shadow margin. One pixel of slack is left because widgets sit
            // on whole pixels while a face may be 265.33 wide.
            const double gap = (tiles.at(1)->x() + tiles.at(1)->faceRect().left()) -
                               (tiles.at(0)->x() + tiles.at(0)->faceRect().right());
            QVERIFY2(std::abs(gap - 12) <= 1, qPrintable(QString::number(gap)));
        }
    }

    void loadingPlaceholders_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("shown");
        QTest::newRow("empty list shows four") << 0 << 4;
        QTest::newRow("six items show six") << 6 << 6;
    }
    void loadingPlaceholders()
    {
        QFETCH(int, items);
        QFETCH(int, shown);
        TesmorKpiWrap wrap;
        QList<TesmorKpiItem> list;
        for (int i = 0; i < items; ++i)
            list << sampleItems(false).first();
        wrap.setItems(list);
        // Switching loading on or off changes the set of tiles, so tiles() is read again after
        // each switch. The empty list goes from four skeletons back to none.
        wrap.setLoading(true);
        QCOMPARE(wrap.tiles().size(), shown);
        for (auto *t : wrap.tiles())
            QVERIFY(t->isSkeleton());
        wrap.setLoading(false);
        QCOMPARE(wrap.tiles().size(), items);
    }

    void ownWidthIsHeld()
    {
        TesmorKpiWrap wrap;
        QList<TesmorKpiItem> list = sampleItems(false).mid(0, 3);
        // 100 is raised to 140 and 3000 cut to 2000: an item's own width has limits of its own,
        // wider than the 230..320 of the shared tile width. The wrap is never shown here, so the
        // sizes must be right straight after setItems.
        list[0].width = 100;
        list[1].width = 3000;
        list[2].height = 120;
        wrap.setItems(list);
        QCOMPARE(wrap.tiles().at(0)->faceRect().width(), 140.0);
        QCOMPARE(wrap.tiles().at(1)->faceRect().width(), 2000.0);
        QCOMPARE(wrap.tiles().at(2)->faceRect().height(), 120.0);
    }

    void tapAndRail()
    {
        bool tapped = false;
        TesmorKpiItem it = sampleItems(false).first();
        it.onTap = [&] { tapped = true; };
        TesmorKpiItem still = sampleItems(false).at(1);
        TesmorKpiWrap wrap;
        TesmorKpiWrapOptions o;
        o.maxWidth = 1120;
        wrap.setOptions(o);
        wrap.setItems({it, still});
        wrap.resize(1200, 300);
        wrap.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wrap));
        auto *tile = wrap.tiles().at(0);
        // Neither item sets a strength, so the depths are those of the default 0.6: 2.5 + 5 · 0.6
        // / 1.5 = 4.5, and -(2 + 3.5 · 0.6 / 1.5) = -3.4. Whether onTap is set decides between
        // them.
        QCOMPARE(tile->railDepth(), 4.5);
        QCOMPARE(wrap.tiles().at(1)->railDepth(), -3.4);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->faceRect().center().toPoint());
        QVERIFY(tapped);
        // Cleared so that the second click is judged on its own. The point (1, 1) still lies in
        // the widget, so the tile receives the press and has to turn it down by its face.
        tapped = false;
        // A press outside the face (in the shadow) is no tap.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(!tapped);
    }

    void trailingKeepsItsWidth()
    {
        TesmorKpiItem it = sampleItems(false).at(3);
        // trailing is a function that makes the widget, not the widget itself. It is set on the
        // item with the overlong texts, so the label has to hold its 44 against text that could
        // use the whole column.
        it.trailing = [] {
            auto *l = new QLabel(QStringLiteral("+12 %"));
            l->setFixedSize(44, 18);
            return l;
        };
        TesmorKpiWrap wrap;
        TesmorKpiWrapOptions o;
        o.maxWidth = 820;
        wrap.setOptions(o);
        wrap.setItems({it});
        auto *tile = wrap.tiles().first();
        QVERIFY(tile->trailingWidget());
        QCOMPARE(tile->trailingWidget()->width(), 44);
        // It sits inside the text column, left of the rail (10 + 10 gap + padding 14).
        const double right = tile->trailingWidget()->geometry().right() + 1;
        // The + 1 above turns QRect::right(), which is left + width - 1, into the true edge that
        // QRectF::right() gives for the face.
        QVERIFY2(std::abs(right - (tile->faceRect().right() - 14 - 10 - 10)) <= 1, qPrintable(QString::number(right)));
    }

    // Tint of the card and fill of the rail, per theme, read back from pixels.
    void pixels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("strength");
        // Worked alphas: card tint 12·s light / 16·s dark; rail fill a + a·s
        // with a = 14 light / 18 dark (so 14 + 8.4 = 22.4 -> 22 for light 0.6).
        QTest::addColumn<int>("tint");
        QTest::addColumn<int>("rail");
        QTest::newRow("light 0.6") << false << 0.6 << 7 << 22;
        QTest::newRow("dark 0.6") << true << 0.6 << 10 << 29;
        QTest::newRow("light 1.5") << false << 1.5 << 18 << 35;
        // The rail formula has an upper limit that shows only in this row: 18 + 18 · 1.5 would be
        // 45, and 42 is expected.
        QTest::newRow("dark 1.5") << true << 1.5 << 24 << 42;
        QTest::newRow("dark 0") << true << 0.0 << 0 << 18;
    }
    void pixels()
    {
        QFETCH(bool, dark);
        QFETCH(double, strength);
        QFETCH(int, tint);
        QFETCH(int, rail);
        // Comes before the wrap is made, so the theme is already chosen when the tiles are built
        // and painted.
        shots::Mode mode(dark);
        TesmorKpiItem it = sampleItems(false).at(2);
        it.onTap = [] {};
        it.strength = strength;
        auto *wrap = new TesmorKpiWrap;
        TesmorKpiWrapOptions o;
        o.maxWidth = 820;
        o.tileHeight = 86;
        wrap->setOptions(o);
        wrap->setItems({it});
        shots::Host host(wrap);
        host.resize(900, 160);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage img = shots::grab(&host);
        // Both values of the row go into the name, as in kpi_tile_light_0.6, so the rows do not
        // overwrite each other's picture.
        shots::save(img, QStringLiteral("kpi_tile_%1_%2").arg(dark ? "dark" : "light").arg(strength));
        auto *tile = wrap->tiles().first();
        const QColor base = tesmor::ui::baseColor(tile);
        const QRectF f = tile->faceRect();
        // Just inside the top padding, half-way across: only the card's fill.
        const QColor card = shots::pixelAt(img, &host, tile, QPointF(f.center().x(), f.top() + 6));
        QCOMPARE_COLOR(card, over(withAlpha(it.color, tint), base), 2);
        // Rail centre of a tappable (raised) tile: the rail's fill over the base colour.
        const QPointF railCentre(f.right() - 14 - 5, f.center().y());
        // The point lies 14 of padding plus half of the rail's width of 10 in from the right edge
        // of the face.
        QCOMPARE_COLOR(shots::pixelAt(img, &host, tile, railCentre),
                       over(withAlpha(it.color, rail), base), 3);
    }

    // Compares no colours or sizes; it saves one picture per theme, with the sample tiles above
    // and placeholders below. The second wrap is given no items, so its tiles come from the
    // loading state alone.
    void gallery()
    {
        SHOTS_GALLERY_ONLY();
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            auto *a = new TesmorKpiWrap;
            TesmorKpiWrapOptions o;
            o.maxWidth = 1120;
            a->setOptions(o);
            a->setItems(sampleItems(true));
            auto *b = new TesmorKpiWrap;
            b->setOptions(o);
            b->setLoading(true);
            l->addWidget(a);
            l->addWidget(b);
            shots::Host host(box);
            host.resize(1200, 420);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            shots::save(shots::grab(&host), QStringLiteral("kpi_wrap_%1").arg(dark ? "dark" : "light"));
        }
    }
};

// Widgets need the QApplication that this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TstKpiWrap)
#include "tst_kpi_wrap.moc"

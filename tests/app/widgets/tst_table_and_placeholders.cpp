/*
 * Checks the table frame and the widgets that stand in for content: skeleton cards, the empty
 * state and the upload overlay. Pure rules such as shades, panel heights and percent texts are
 * tested from data rows, while behaviour that needs a laid-out window is polled after the widget
 * is shown. The table tests share one column set and one body builder, whose sizes are larger than
 * the frames they are put in, so scrolling has to occur. The gallery saves pictures in both themes
 * and reads the overlay's progress bar back from pixels.
 */
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_skeleton_card.h"
#include "app/widgets/tesmor_table_frame.h"
#include "app/widgets/tesmor_paint_util.h"
#include "widget_shots.h"

#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// The daily-sales column set, 900 wide in all.
QList<TesmorTableColumn> dailyColumns()
{
    // The widths add up as 130 + 7 * 110 = 900, the value the table tests pass as minWidth, so the
    // two must be changed together. The last field marks a numeric column, whose label is set
    // flush right.
    return {{QStringLiteral("Datum"), 130, false},       {QStringLiteral("MP"), 110, true},
            {QStringLiteral("VP"), 110, true},           {QStringLiteral("Ukupno"), 110, true},
            {QStringLiteral("Rosvika"), 110, true},      {QStringLiteral("Melvira"), 110, true},
            {QStringLiteral("Web"), 110, true},          {QStringLiteral("Posjetitelji"), 110, true}};
}

// Builds a header row and the given number of rows, each fixed at 34 high. Thirty rows take at
// least 30 * 34 = 1020, far more than the 400 high frame that shows them, so vertical scrolling is
// certain. The widget is returned without a parent.
QWidget *tableBody(int rows)
{
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->addWidget(new TesmorTableHeaderRow(dailyColumns()));
    for (int i = 0; i < rows; ++i) {
        auto *r = new QLabel(QStringLiteral("%1.03.2025").arg(i + 1, 2, 10, QLatin1Char('0')));
        r->setFixedHeight(34);
        l->addWidget(r);
    }
    return body;
}
} // namespace

class TstTableAndPlaceholders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { shots::fonts(); }

    void headerCells()
    {
        TesmorTableHeaderRow h(dailyColumns());
        QCOMPARE(h.faceRect().width(), 900.0);
        // Text column: label at the cell's left padding; numeric: flush right.
        QCOMPARE(h.labelTextLeft(0), h.faceRect().left() + 10);
        const QRectF mp = h.labelRect(1);
        // The second cell begins where the 130 wide first column ends, and its label area starts
        // 10 further in, the same padding as in the first cell.
        QCOMPARE(mp.left(), h.faceRect().left() + 130 + 10);
        QVERIFY(h.labelTextLeft(1) > mp.left());
        // Left edge plus text width must meet the right edge of the label area to within a pixel.
        // The font built here has to match the header's own in size, weight and spacing, or the
        // measured width is off.
        QVERIFY(std::abs(h.labelTextLeft(1) + QFontMetricsF(tesmor::ui::typeface(12, 600, 0.15)).horizontalAdvance(QStringLiteral("MP")) - mp.right()) < 1);
        // A label wider than its cell is cut.
        TesmorTableHeaderRow narrow({{QStringLiteral("Posjetitelji ukupno po danu"), 60, true}});
        // U+2026 is the single ellipsis character, not three full stops.
        QVERIFY(narrow.shownLabel(0).endsWith(QChar(0x2026)));
    }

    void scrollBarsAfterFirstFrame()
    {
        TesmorTableFrameParams p;
        p.title = QStringLiteral("Detalji po danima");
        p.icon = QStringLiteral("calendar_month");
        p.accent = TesmorTokens::accent(nullptr);
        p.minWidth = 900;
        p.body = tableBody(30);
        p.footer = new QLabel(QStringLiteral("Ukupno"));
        TesmorTableFrame f(p);
        QVERIFY(f.horizontalArea());
        // Must be read before the frame is shown, because the bars turn up later, once the first
        // frame is done.
        QVERIFY(!f.scrollBarsShown()); // the first build has none
        f.resize(600, 400);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTRY_VERIFY(f.scrollBarsShown());
        QVERIFY(f.firstFrameDone());
        // Narrower than the table: it scrolls sideways.
        QTRY_VERIFY(f.horizontalArea()->horizontalScrollBar()->maximum() > 0);
        QVERIFY(f.verticalArea()->verticalScrollBar()->maximum() > 0);
    }

    // Takes one frame from its empty state to a filled one through setParams(), to check that the
    // scroll areas are created at that point and that the bars again come one step later.
    void emptyThenRows()
    {
        auto *empty = new QLabel(QStringLiteral("Nema podataka"));
        TesmorTableFrameParams p;
        p.title = QStringLiteral("Detalji po danima");
        p.minWidth = 900;
        p.isEmpty = true;
        p.empty = empty;
        p.footer = new QLabel(QStringLiteral("Ukupno"));
        TesmorTableFrame f(p);
        f.resize(600, 400);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTRY_VERIFY(f.firstFrameDone());
        // While the table is empty there is no scroll area to ask for, so code that uses
        // horizontalArea() has to expect null. The title stays visible either way.
        QVERIFY(!f.horizontalArea());
        QVERIFY(empty->isVisible());
        QVERIFY(f.titleWidget()->isVisible());
        // Rows arrive: first shown without bars, which follow once the scroll views exist.
        p.isEmpty = false;
        p.body = tableBody(5);
        f.setParams(p);
        QVERIFY(f.horizontalArea());
        // This holds just until events are processed again, so a wait placed between setParams()
        // and this line would make it fail.
        QVERIFY(!f.scrollBarsShown());
        QTRY_VERIFY(f.scrollBarsShown());
    }

    void skeletonShades_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("tint");
        QTest::addColumn<int>("shimmer");
        // Tint runs from 10 to 18 and shimmer from 16 to 28, with the middle at 10 + 4 = 14 and 16
        // + 6 = 22. At 0.1 a straight line would give 10.8 and 17.2, which round to 11 and 17; the
        // expected 10 and 16 show that the value is eased first.
        QTest::newRow("start") << 0.0 << 10 << 16;
        QTest::newRow("middle") << 0.5 << 14 << 22;
        QTest::newRow("end") << 1.0 << 18 << 28;
        QTest::newRow("eased near start") << 0.1 << 10 << 16;
    }
    void skeletonShades()
    {
        QFETCH(double, v);
        const auto s = TesmorSkeletonShades::at(v);
        // QTEST looks up the expected value by column name, which is why these two columns are not
        // fetched above.
        QTEST(s.tint, "tint");
        QTEST(s.shimmer, "shimmer");
    }

    void skeletonGeometry_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("panel");
        QTest::addColumn<bool>("barsScaled");
        // The panel gets what is left after 82: 260 - 82 = 178 and 110 - 82 = 28. At 60 the
        // difference would be -22, and the height is held at 0 instead.
        QTest::newRow("analysis card 260") << 260.0 << 178.0 << false;
        QTest::newRow("list card 110") << 110.0 << 28.0 << true;
        QTest::newRow("82 or lower: no panel") << 82.0 << 0.0 << true;
        QTest::newRow("60") << 60.0 << 0.0 << true;
    }
    void skeletonGeometry()
    {
        QFETCH(double, height);
        QFETCH(double, panel);
        QFETCH(bool, barsScaled);
        TesmorSkeletonCard c(height);
        c.resize(500, c.sizeHint().height());
        QCOMPARE(c.innerPanelHeight(), panel);
        QCOMPARE(c.barScale() < 1.0, barsScaled);
        // At this height a 30 high stack of bars has 4 left to fit in, so the scale is 4 / 30,
        // about 0.133.
        if (height == 110)
            QVERIFY(std::abs(c.barScale() * 30 - 4) < 0.01); // fits 4 px of height
        // The animation runs forward and back, 1100 ms each way, without end.
        QCOMPARE(c.animation()->duration(), 2200);
        QCOMPARE(c.animation()->loopCount(), -1);
    }

    void listSkeletonHasSix()
    {
        TesmorListSkeleton l;
        l.resize(400, 200); // shorter than six cards: it scrolls
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        QCOMPARE(l.cards().size(), 6);
        QTRY_VERIFY(l.scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    void emptyState_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withLabel");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("showsMessage");
        QTest::addColumn<bool>("showsButton");
        QTest::newRow("full") << "Pokušaj promijeniti pretragu ili osvježiti podatke." << true << true << true << true;
        // Ordinary spaces round a no-break space: a message made of nothing but white space counts
        // as none, while the button is still shown.
        QTest::newRow("blank message") << " \u00A0 " << true << true << false << true;
        // The button needs both a label and an action, so either one alone leaves it out.
        QTest::newRow("label without action") << "x" << true << false << true << false;
        QTest::newRow("action without label") << "x" << false << true << true << false;
    }
    void emptyState()
    {
        QFETCH(QString, message);
        QFETCH(bool, withLabel);
        QFETCH(bool, withAction);
        TesmorEmptyStateParams p;
        p.title = QStringLiteral("Nema primke dobavljača");
        p.message = message;
        p.icon = QStringLiteral("inbox");
        if (withLabel)
            p.actionLabel = QStringLiteral("Pokušaj ponovno");
        if (withAction)
            p.onAction = [] {};
        TesmorEmptyState s(p);
        QTEST(s.showsMessage(), "showsMessage");
        // actionButton() returns null when there is no button, so the pointer itself answers the
        // question.
        QTEST(s.actionButton() != nullptr, "showsButton");
    }

    void uploadProgress_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill");
        QTest::newRow("half") << 0.5 << "50\u00A0%" << 0.5;
        // Values outside 0 to 1 are clamped for both the text and the bar: 1.3 reads as 100 and
        // fills 1.0.
        QTest::newRow("above one") << 1.3 << "100\u00A0%" << 1.0;
        QTest::newRow("below zero") << -0.2 << "0\u00A0%" << 0.0;
        // 12.5 is rounded up to 13 in the text, while the bar keeps the exact 0.125.
        QTest::newRow("half up") << 0.125 << "13\u00A0%" << 0.125;
    }
    void uploadProgress()
    {
        QFETCH(double, progress);
        QTEST(NeuUploadOverlay::percentText(progress), "text");
        QTEST(NeuUploadOverlay::fraction(progress), "fill");
        // Without a known progress there is no percent text at all, which differs from the text
        // for zero.
        QCOMPARE(NeuUploadOverlay::percentText(std::nullopt), QString());
    }

    void uploadOverlayTakesInput()
    {
        QWidget screen;
        screen.resize(600, 400);
        auto *button = new QPushButton(QStringLiteral("Uvezi"), &screen);
        button->setGeometry(10, 10, 120, 40);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        auto *overlay = NeuUploadOverlay::create(&screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Shows that the button answers a click at all, so the unchanged count later on means
        // something.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!overlay->isVisible()); // hidden: takes no space, lets input through
        overlay->setState(true, QStringLiteral("Upload na server…"), 0.5);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), screen.rect());
        QTest::mouseClick(&screen, Qt::LeftButton, {}, QPoint(20, 20));
        // childAt() returns the topmost visible child at a point. The point (20, 20) lies within
        // the button, so getting the overlay back shows that it is stacked above the button and
        // would receive the input.
        QWidget *hit = screen.childAt(20, 20);
        QCOMPARE(hit, overlay);
        QCOMPARE(clicks, 1);
        // The entrance plays once; a later progress does not replay it.
        QTRY_COMPARE(overlay->entrance(), 1.0);
        overlay->setState(true, QStringLiteral("Upload na server…"), 0.8);
        QCOMPARE(overlay->entrance(), 1.0);
        overlay->setState(false, QString(), std::nullopt);
        QVERIFY(!overlay->isVisible());
        // After being hidden the overlay plays its entrance again from the start. The value is
        // read at once, before the movement has time to reach 1.0.
        overlay->setState(true, QStringLiteral("Pripremam…"), std::nullopt);
        QVERIFY(overlay->entrance() < 1.0);
    }

    void gallery()
    {
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            {
                TesmorTableFrameParams p;
                p.title = QStringLiteral("Detalji po danima");
                p.icon = QStringLiteral("calendar_month");
                p.accent = TesmorTokens::accent(nullptr);
                p.minWidth = 900;
                p.body = tableBody(8);
                p.footer = new QLabel(QStringLiteral("Ukupno: 12.345,67 €"));
                auto *f = new TesmorTableFrame(p);
                shots::Host host(f);
                host.resize(760, 420);
                host.show();
                QVERIFY(QTest::qWaitForWindowExposed(&host));
                QTRY_VERIFY(f->scrollBarsShown());
                shots::save(shots::grab(&host), QStringLiteral("table_frame_%1").arg(dark ? "dark" : "light"));
            }
            {
                auto *box = new QWidget;
                auto *l = new QVBoxLayout(box);
                l->addWidget(new TesmorSkeletonCard(260));
                TesmorEmptyStateParams e;
                e.title = QStringLiteral("Ne mogu dohvatiti artikle");
                e.message = QStringLiteral("Pokušaj promijeniti pretragu ili osvježiti podatke.");
                e.icon = QStringLiteral("inventory_2");
                e.actionLabel = QStringLiteral("Pokušaj ponovno");
                e.onAction = [] {};
                l->addWidget(new TesmorEmptyState(e));
                shots::Host host(box);
                host.resize(620, 640);
                // The overlay is created before the first picture but not yet switched on, so the
                // placeholders are saved without it. setState() then brings it up for the second
                // picture.
                auto *overlay = NeuUploadOverlay::create(&host);
                host.show();
                QVERIFY(QTest::qWaitForWindowExposed(&host));
                shots::save(shots::grab(&host), QStringLiteral("placeholders_%1").arg(dark ? "dark" : "light"));
                overlay->setState(true, QStringLiteral("Upload na server…"), 0.5);
                // Waits for the entrance to end, since a half-faded overlay would blur the
                // difference between the two bar colours measured below.
                QTRY_VERIFY(viewSettled(&host));
                const QImage img = shots::grab(&host);
                shots::save(img, QStringLiteral("upload_overlay_%1").arg(dark ? "dark" : "light"));
                // Half of the bar is accent-filled, the other half is the track.
                const QRectF bar = overlay->barRect();
                // The samples sit at a quarter and three quarters of the bar, as far as possible
                // from its ends and from the fill's edge at one half.
                const QColor left = img.pixelColor(QPointF(bar.left() + bar.width() * 0.25, bar.center().y()).toPoint());
                const QColor right = img.pixelColor(QPointF(bar.left() + bar.width() * 0.75, bar.center().y()).toPoint());
                QVERIFY2(shots::channelDistance(left, right) > 40, qPrintable(left.name() + QStringLiteral(" ") + right.name()));
            }
        }
    }
};

// Defines a main() of its own, so this file has to be built as a separate program from other test
// files that do the same.
QTEST_MAIN(TstTableAndPlaceholders)
#include "tst_table_and_placeholders.moc"

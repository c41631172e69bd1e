/*
 * Checks the small pressable widgets in three ways: through their static rule functions, through
 * simulated mouse and keyboard input, and through pixels read back from a rendered image.
 * Callbacks given to the widgets write to a local counter or list, so a test sends one input and
 * then compares what has been reported so far. Tests that send input first show the widget and
 * wait until it is exposed or active. Colour checks run their body once in light and once in dark,
 * since the expected alphas differ between the two.
 */
#include "app/widgets/focus_ring.h"
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/neu_type_ahead_popup.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/theme/tesmor_material_theme.h"
#include "support/widgets/user_input.h"
#include "widget_shots.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QTest>

using tesmor::over;
using tesmor::withAlpha;

namespace {
// Builds a two-segment pill with the first segment chosen, so a press on the second has something
// to report. Tests that need another start, such as no segments or the second one chosen, change
// the returned copy before they build the pill.
TesmorSegmentedPillParams twoSegments(QList<QVariant> *reports)
{
    TesmorSegmentedPillParams p;
    p.segments = {{QStringLiteral("iznos"), QStringLiteral("Iznos"), QStringLiteral("euro")},
                  {QStringLiteral("postotak"), QStringLiteral("Postotak"), QStringLiteral("percent")}};
    p.value = QStringLiteral("iznos");
    p.accent = tesmor::argb(0xFFE54F12);
    // The callback keeps the bare pointer, so the list has to outlive the pill built from these
    // parameters. The tests declare the list before the pill for that reason.
    p.onChanged = [reports](const QVariant &v) { reports->append(v); };
    return p;
}
} // namespace

class TstSelectorsAndSmall : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot once, ahead of the first test function, so the set-up is done before
    // any text is measured or drawn.
    void initTestCase() { shots::fonts(); }

    // The rows fix which state wins. The inactive row has the other three flags set and still
    // expects 0.0. Idle and selected differ in sign, 3.6 against -4.2, and both a hover lift and a
    // press move a chip further from zero: 4.8 and -5.0 for the lift, -4.2 and -5.4 for the press.
    void chipDepth_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hoverLift");
        QTest::addColumn<double>("depth");
        QTest::newRow("inactive") << false << true << true << true << 0.0;
        QTest::newRow("pressed") << true << false << true << false << -4.2;
        QTest::newRow("pressed selected") << true << true << true << false << -5.4;
        QTest::newRow("hover lift") << true << false << false << true << 4.8;
        QTest::newRow("hover lift selected") << true << true << false << true << -5.0;
        QTest::newRow("idle") << true << false << false << false << 3.6;
        QTest::newRow("idle selected") << true << true << false << false << -4.2;
    }
    void chipDepth()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        QFETCH(bool, pressed);
        QFETCH(bool, hoverLift);
        QFETCH(double, depth);
        QCOMPARE(TesmorMetricChip::depthFor(enabled, selected, pressed, hoverLift), depth);
    }

    void chipHoverAndTaps()
    {
        int taps = 0;
        TesmorMetricChipParams p;
        p.label = QStringLiteral("MP");
        p.color = tesmor::argb(0xFF0A6E78);
        p.onTap = [&] { ++taps; };
        // With the lift turned off, entering the chip must leave the target at the idle 3.6
        // instead of moving it to 4.8.
        p.liftOnHover = false;
        TesmorMetricChip chip(p);
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        chip.simulateEnter();
        QCOMPARE(chip.targetDepth(), 3.6); // no lift when turned off
        // The point is taken from the face and kept, so the later click on the inactive chip lands
        // on the same spot as the one that counted.
        const QPoint c = chip.faceRect().center().toPoint();
        QTest::mouseClick(&chip, Qt::LeftButton, {}, c);
        QCOMPARE(taps, 1);
        // Inactive: flat, 0.55, arrow cursor, ignores hover and taps.
        p.onTap = nullptr;
        // A chip without a tap handler counts as inactive, so the same object changes state
        // through setParams(). The counter staying at 1 after the next click also shows that the
        // earlier callback is no longer reached.
        chip.setParams(p);
        chip.simulateEnter();
        QVERIFY(!chip.hovered());
        QCOMPARE(chip.targetDepth(), 0.0);
        QCOMPARE(chip.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(chip.opacity(), 0.55);
        QTest::mouseClick(&chip, Qt::LeftButton, {}, c);
        QCOMPARE(taps, 1);
    }

    // The switch flips by mouse and keyboard, reports each flip, reads as a
    // check box to assistive tools, and takes nothing while disabled.
    void switchByMouseKeyboardAndAccessibility()
    {
        // Holds the whole history of reported values, not just the last, so a flip reported twice
        // or not at all shows up as a wrong list.
        QList<bool> reports;
        NeuSwitch sw(false, [&](bool on) { reports << on; });
        sw.setAccessibleName(QStringLiteral("Uključi potpis"));
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        // The interface is fetched once and its state() is read again after the flip, so the check
        // covers that it follows the live widget.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&sw);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Uključi potpis"));
        QVERIFY(a->state().checkable);
        QVERIFY(!a->state().checked);

        userClick(&sw, QPointF(sw.width() / 2.0, sw.height() / 2.0));
        QCOMPARE(reports, QList<bool>{true});
        QVERIFY(a->state().checked);
        QCOMPARE(sw.focusPolicy(), Qt::StrongFocus);
        sw.setFocus();
        // The mouse has left the switch on, so Space turns it off and Return turns it on again.
        // That gives the false and the true that are added to the list.
        QTest::keyClick(&sw, Qt::Key_Space);
        QTest::keyClick(&sw, Qt::Key_Return);
        QCOMPARE(reports, (QList<bool>{true, false, true}));
        // Assistive tools flip the switch through this named action instead of an input event, and
        // that path must report as well: the switch was on, so the fourth entry is false.
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(reports, (QList<bool>{true, false, true, false}));

        // Set from outside: shown, not reported.
        sw.setOn(true);
        // The fourth flip left the switch off, so setting it on is a real change of state. A count
        // still at four shows that setOn() does not go through the callback, which keeps an owner
        // that sets the value from hearing its own change.
        QVERIFY(sw.isOn());
        QCOMPARE(reports.size(), 4);

        // Disabled: no focus, and neither a click nor a key flips it.
        sw.setEnabled(false);
        QVERIFY(!sw.isActive());
        // The focus policy changes with the enabled state, so the Tab key passes over a disabled
        // switch. It was StrongFocus while the switch was enabled.
        QCOMPARE(sw.focusPolicy(), Qt::NoFocus);
        userClick(&sw, QPointF(sw.width() / 2.0, sw.height() / 2.0));
        QTest::keyClick(&sw, Qt::Key_Space);
        QVERIFY(sw.isOn());
        QCOMPARE(reports.size(), 4);
        sw.setEnabled(true);
        QVERIFY(sw.isActive());
    }

    // A busy primary button shows its busy caption and takes no press; it
    // comes back with its own caption and action.
    void primaryButtonWhileBusy()
    {
        int presses = 0;
        // Designated initialisers must follow the order in which the members are declared, so
        // label, onPressed and icon cannot be swapped here.
        NeuPrimaryButton b({.label = QStringLiteral("Odaberi XLSX i import"), .onPressed = [&] { ++presses; },
                            .icon = QStringLiteral("upload_file")});
        b.resize(320, b.sizeHint().height());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // Being busy does two things at once: it swaps the caption and makes the button inactive.
        // Both ways of pressing are then tried, and both must leave the counter at zero.
        b.setBusy(true, QStringLiteral("Importiram..."));
        QCOMPARE(b.shownLabel(), QStringLiteral("Importiram..."));
        QVERIFY(!b.isActive());
        userClickCentre(&b, b.faceRect());
        // click() reaches the button without a mouse event, so the busy state has to hold on this
        // path too and not just in the mouse handling.
        b.click();
        QCOMPARE(presses, 0);
        // No caption is passed here, so the button must have kept its own label apart from the
        // busy one to be able to show it again.
        b.setBusy(false);
        QCOMPARE(b.shownLabel(), QStringLiteral("Odaberi XLSX i import"));
        QVERIFY(b.isActive());
        userClickCentre(&b, b.faceRect());
        QCOMPARE(presses, 1);
    }

    // Checks how the two styles of a selected chip build their fill. Solid is one wash of the
    // chip's colour over the base; subtle lays a second wash over that result, so it ends up
    // further from the base than solid does.
    void chipTint()
    {
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            TesmorMetricChipParams p;
            p.label = QStringLiteral("VP");
            p.color = tesmor::argb(0xFF5A3FB8);
            p.selected = true;
            p.onTap = [] {};
            TesmorMetricChip subtle(p);
            p.style = TesmorMetricChipStyle::solid;
            TesmorMetricChip solid(p);
            // The base is asked from the chip while this pass's mode is in force, so the expected
            // colours are built from the same theme as the actual ones.
            const QColor base = tesmor::ui::baseColor(&subtle);
            const QColor once = over(withAlpha(p.color, dark ? 18 : 14), base);
            QCOMPARE(solid.fillColor(), once);
            QCOMPARE(subtle.fillColor(), over(withAlpha(p.color, dark ? 22 : 16), once));
            QVERIFY(shots::channelDistance(subtle.fillColor(), base) > shots::channelDistance(solid.fillColor(), base));
        }
    }

    // The inactive look read back from pixels: the face at 55 % over the page.
    void inactiveOpacityPixels()
    {
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            TesmorMetricChipParams p;
            // A blank label and no indicator leave the face without marks, so the sampled pixel
            // can hold nothing but face colour. No tap handler is set, and that is what makes the
            // chip inactive.
            p.label = QStringLiteral("                ");
            p.color = tesmor::argb(0xFF0A6E78);
            p.showIndicator = false;
            auto *chip = new TesmorMetricChip(p);
            shots::Host host(chip);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // Polls until the view has settled, so the picture is not taken halfway through a
            // transition.
            QTRY_VERIFY(viewSettled(&host));
            const QImage img = shots::grab(&host);
            // Six pixels in from the left edge at mid height is inside the face and well away from
            // its corners, where edge smoothing would mix in the page colour.
            const QPointF inside(chip->faceRect().left() + 6, chip->faceRect().center().y());
            const QColor bg = TesmorTokens::bg(chip);
            const QColor face = tesmor::ui::baseColor(chip);
            // Blends each channel as 55 % face and 45 % page. With a face channel of 1.0 over a
            // page channel of 0.8 this gives 0.55 + 0.36 = 0.91. The comparison leaves a tolerance
            // of 3 for rounding.
            const QColor want = QColor::fromRgbF(float(face.redF() * 0.55 + bg.redF() * 0.45),
                                                 float(face.greenF() * 0.55 + bg.greenF() * 0.45),
                                                 float(face.blueF() * 0.55 + bg.blueF() * 0.45));
            QCOMPARE_COLOR(shots::pixelAt(img, &host, chip, inside), want, 3);
        }
    }

    // The four radii run clockwise from the top left, so the left corners are entries 0 and 3 and
    // the right ones entries 1 and 2. A lone segment is both first and last, and the row for it
    // fixes that the first-segment rule wins: its right corners stay square.
    void pillCorners_data()
    {
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<double>>("corners");
        QTest::newRow("only segment: left corners") << 0 << 1 << QList<double>{14, 0, 0, 14};
        QTest::newRow("first of two") << 0 << 2 << QList<double>{14, 0, 0, 14};
        QTest::newRow("last of two") << 1 << 2 << QList<double>{0, 14, 14, 0};
        QTest::newRow("middle") << 1 << 3 << QList<double>{0, 0, 0, 0};
    }
    void pillCorners()
    {
        QFETCH(int, i);
        QFETCH(int, n);
        QFETCH(QList<double>, corners);
        const auto c = TesmorSegmentedPill::segmentCorners(i, n, 14);
        // The four radii are put into a list so that one comparison covers them and matches the
        // type of the fetched column.
        QCOMPARE((QList<double>{c[0], c[1], c[2], c[3]}), corners);
    }

    void pillWidthRule()
    {
        const QList<double> natural{80, 120};
        // Without expansion the natural widths come back unchanged, and the 500 available has no
        // effect.
        QCOMPARE(TesmorSegmentedPill::segmentWidths(natural, false, 500), natural);
        // Expanded, the natural widths are ignored. One pixel goes to the gap between the two
        // segments and the rest is shared: (401 - 1) / 2 = 200 each.
        QCOMPARE(TesmorSegmentedPill::segmentWidths(natural, true, 401), (QList<double>{200, 200}));
        QList<QVariant> reports;
        TesmorSegmentedPillParams p = twoSegments(&reports);
        p.segments.clear();
        TesmorSegmentedPill empty(p);
        // A pill without segments asks for no space at all, so it leaves no empty face behind in a
        // layout.
        QCOMPARE(empty.sizeHint(), QSize(0, 0));
        // Expanded in a wide layout: equal shares of the face.
        p = twoSegments(&reports);
        // The parameters had to be built anew first, because the segments were cleared for the
        // empty pill.
        p.expand = true;
        TesmorSegmentedPill pill(p);
        pill.resize(500, pill.sizeHint().height());
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QCOMPARE(pill.faceRect().height(), 40.0);
        QCOMPARE(pill.segmentRect(0).width(), pill.segmentRect(1).width());
        // The shown pill must follow the same rule as segmentWidths(): two equal shares plus the
        // one-pixel gap make up the whole face.
        QCOMPARE(pill.segmentRect(0).width() * 2 + 1, pill.faceRect().width());
    }

    // A segmented bar and a tab strip by the keyboard: Tab stops on each of
    // their parts in turn and leaves after the last, Shift+Tab comes back in
    // on the last, the arrows move between parts, Space and Enter press the
    // part the keyboard is on, and the ring goes round that part.
    void partsByKeyboard_data()
    {
        QTest::addColumn<bool>("tabs");
        QTest::newRow("segmented bar") << false;
        QTest::newRow("tab strip") << true;
    }
    // Drives both controls through their common base PressableParts, so one body covers the two
    // rows. Just the construction and the reported value differ: the strip reports a tab index,
    // the bar a segment's value.
    void partsByKeyboard()
    {
        QFETCH(bool, tabs);
        showKeyboardFocus();
        QList<QVariant> reports;
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        // The line edits on either side give Tab a place to come from and a place to leave to.
        // Without them the step past the last part could not be told from one that wraps round.
        auto *before = new QLineEdit;
        auto *after = new QLineEdit;
        PressableParts *parts = nullptr;
        if (tabs) {
            parts = new TesmorNeuTabBar({.tabs = {{QStringLiteral("Pregled"), {}}, {QStringLiteral("Narudžba"), {}}},
                                         .currentIndex = 0,
                                         .onSelected = [&reports](int i) { reports << i; }});
        } else {
            TesmorSegmentedPillParams p = twoSegments(&reports);
            p.value = QStringLiteral("postotak"); // the second chosen: the first reports
            parts = new TesmorSegmentedPill(p);
        }
        col->addWidget(before);
        col->addWidget(parts);
        col->addWidget(after);
        window.resize(500, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus starts outside the control, so the first Tab has to enter it. The keys that follow
        // are sent to the window, not to the control, which leaves it to the focus handling to
        // decide who gets them.
        before->setFocus(Qt::TabFocusReason);
        userKey(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), parts);
        QCOMPARE(parts->currentPart(), 0);
        QCOMPARE(focusRingTarget(), parts);
        // The ring is found by its object name among the window's children, so renaming that
        // object breaks this lookup.
        QWidget *ring = window.findChild<QWidget *>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        // Ring and part are both mapped to window coordinates before they are compared, since each
        // rectangle is given in its own widget's coordinates.
        const QRect firstRing(ring->mapTo(&window, QPoint(0, 0)), ring->size());
        QVERIFY(firstRing.contains(QRect(parts->mapTo(&window, parts->partFace(0).topLeft().toPoint()),
                                         parts->partFace(0).size().toSize())));
        // The centre of the second part must lie outside the ring. A ring drawn round the whole
        // control would pass the check above but fail this one.
        QVERIFY(!firstRing.contains(parts->mapTo(&window, parts->partFace(1).center().toPoint())));
        // The second Tab keeps the focus on the same widget and moves just its current part, from
        // 0 to 1.
        userKey(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), parts);
        QCOMPARE(parts->currentPart(), 1);
        // The ring's rectangle is worked out again on each poll, so the check allows the ring some
        // time to reach the second part.
        QTRY_VERIFY(QRect(ring->mapTo(&window, QPoint(0, 0)), ring->size())
                        .contains(parts->mapTo(&window, parts->partFace(1).center().toPoint())));
        userKey(&window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        // Coming back from the far side must enter on the last part, 1, and not start over at 0.
        userKey(&window, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), parts);
        QCOMPARE(parts->currentPart(), 1);
        // An arrow moves the current part without pressing it, so the list of reports is still
        // empty afterwards.
        userKey(&window, Qt::Key_Left);
        QCOMPARE(parts->currentPart(), 0);
        QVERIFY(reports.isEmpty());
        userKey(&window, Qt::Key_Space);
        QCOMPARE(reports.size(), 1);
        // The second press reports again. The bar does not take the pressed segment as its own
        // value, or this press would fall on the chosen segment and stay silent; changing the
        // value is left to the owner.
        userKey(&window, Qt::Key_Return);
        QCOMPARE(reports.size(), 2);
        // The strip reports index 0 even though that tab is already the current one, while a bar
        // keeps quiet about its chosen segment. This is why the bar had to start with the second
        // segment chosen.
        QCOMPARE(reports.first(), tabs ? QVariant(0) : QVariant(QStringLiteral("iznos")));
        QCOMPARE(QApplication::focusWidget(), parts); // the keys stay with the control
    }

    void pillClicks()
    {
        QList<QVariant> reports;
        TesmorSegmentedPill pill(twoSegments(&reports));
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        const QPoint sel = pill.segmentRect(0).center().toPoint();
        const QPoint other = pill.segmentRect(1).center().toPoint();
        QTest::mouseClick(&pill, Qt::LeftButton, {}, sel);
        QVERIFY(reports.isEmpty()); // the selected one reports nothing
        // The press alone marks segment 1 as pressed. The report waits for the release, which
        // leaves the user time to drag off and cancel.
        QTest::mousePress(&pill, Qt::LeftButton, {}, other);
        QCOMPARE(pill.pressedIndex(), 1);
        QVERIFY(reports.isEmpty()); // not before the release
        QTest::mouseRelease(&pill, Qt::LeftButton, {}, other);
        QCOMPARE(reports, QList<QVariant>{QStringLiteral("postotak")});
        // Press and drag off: cancelled, nothing reported.
        QTest::mousePress(&pill, Qt::LeftButton, {}, other);
        // Written out by hand as a drag: no button changes in a move event, so the first button
        // argument is NoButton, while the left one is listed as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(sel), pill.mapToGlobal(QPointF(sel)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pill, &move);
        // Leaving the pressed segment resets the index to -1, so the release that follows has
        // nothing to report and the count stays at the one from the click before.
        QCOMPARE(pill.pressedIndex(), -1);
        QTest::mouseRelease(&pill, Qt::LeftButton, {}, sel);
        QCOMPARE(reports.size(), 1);
        // With the first flag false the depths are positive, 3.2 and 4.3; with it true they are
        // negative, -4.4 and -4.8. The other two flags change the size of the depth and not its
        // sign.
        QCOMPARE(TesmorSegmentedPill::segmentDepth(false, false, false), 3.2);
        QCOMPARE(TesmorSegmentedPill::segmentDepth(false, true, false), 4.3);
        QCOMPARE(TesmorSegmentedPill::segmentDepth(true, true, false), -4.4);
        QCOMPARE(TesmorSegmentedPill::segmentDepth(true, false, true), -4.8);
    }

    void iconTileColours()
    {
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            const QColor c = tesmor::argb(0xFFE54F12);
            auto *tile = new IconTile(QStringLiteral("upload_file"), c);
            QCOMPARE(tile->faceRect().size(), QSizeF(42, 42));
            // The fill is the already blended colour, alpha 12 or 18 laid over the base, so it can
            // be compared directly with a pixel. The icon colour keeps its alpha, 220 or 235, and
            // is not blended here.
            QCOMPARE(tile->fillColor(), over(withAlpha(c, dark ? 18 : 12), tesmor::ui::baseColor(tile)));
            QCOMPARE(tile->iconColor(), withAlpha(c, dark ? 235 : 220));
            shots::Host host(tile);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QImage img = shots::grab(&host);
            // The sample lies 5 in from the left and 21 down, half of the 42 high face, so it is
            // clear of the corners and of the middle where the icon sits.
            QCOMPARE_COLOR(shots::pixelAt(img, &host, tile, tile->faceRect().topLeft() + QPointF(5, 21)),
                           tile->fillColor(), 3);
        }
    }

    // A small glassy button's shadows shade its see-through face and stay
    // inside its rounded edge in every look: spread round it they showed as
    // a blurred glow. Every pixel a few pixels off the face is the backdrop.
    void primaryButtonShadowsStayUnderItsFace_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("dark");
        // Makes six rows, three variants in two themes. The numbers 0 to 2 are cast to the enum,
        // so a variant with a higher value is not covered until this bound is raised.
        for (int v = 0; v < 3; ++v)
            for (bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(toString(TesmorButtonVariant(v)),
                                                                      dark ? QStringLiteral("dark")
                                                                           : QStringLiteral("light"))))
                    << v << dark;
    }
    void primaryButtonShadowsStayUnderItsFace()
    {
        QFETCH(int, variant);
        QFETCH(bool, dark);
        // The theme is installed before the button is built, so the button is made and painted
        // under the look that the row names.
        TesmorMaterialTheme::install(dark);
        TesmorPrimaryButton b({.label = QStringLiteral("Odaberi datoteku"), .onPressed = [] {},
                               .icon = QStringLiteral("upload_file"), .variant = TesmorButtonVariant(variant)});
        b.resize(b.sizeHint());
        const QColor backdrop = dark ? QColor(0xFF141C33) : QColor(0xFFE6ECF5);
        QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(backdrop);
        // Passing DrawChildren alone leaves out DrawWindowBackground, which render() would
        // otherwise use to fill the widget's background. The backdrop then stays in place wherever
        // the button paints nothing.
        b.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The light theme is put back before the first check, because a failing QVERIFY returns at
        // once and would leave the dark one installed for the tests that follow.
        TesmorMaterialTheme::install(false);
        // The face is rounded out to whole pixels and grown by two on each side, so smoothed edge
        // pixels do not count as spilled shadow.
        const QRect near = b.faceRect().toAlignedRect().adjusted(-2, -2, 2, 2);
        int off = 0, under = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (near.contains(x, y))
                    continue;
                // Adds 1 for each pixel outside that border that is no longer exactly the
                // backdrop. The second sum counts the ones below the face and serves the failure
                // message alone.
                off += img.pixelColor(x, y) != backdrop;
                under += y > near.bottom() && img.pixelColor(x, y) != backdrop;
            }
        QVERIFY2(off == 0, qPrintable(QStringLiteral("%1 pixels off the face, %2 below it").arg(off).arg(under)));
        // The face itself is drawn.
        QVERIFY(img.pixelColor(b.faceRect().center().toPoint()) != backdrop);
    }

    // A menu opens wholly inside the area it is given: to the left of the
    // point beside the right edge, above it near the bottom, held inside when
    // neither side has room.
    void menuOpensInsideTheWindow_data()
    {
        // In a window of 1100 by 800 a 260 wide menu at x 1050 would end at 1310, so it flips to
        // 1050 - 260 = 790; at y 750 it flips up to 750 - 160 = 590. A 1000 wide menu at 150 fits
        // on neither side and is held at 1100 - 1000 = 100. One of 1200 cannot fit at all and
        // starts at 0.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        const QSize menu(260, 160);
        QTest::newRow("room to the right and below") << QPoint(100, 100) << menu << QPoint(100, 100);
        QTest::newRow("right-most card: flips left") << QPoint(1050, 100) << menu << QPoint(790, 100);
        QTest::newRow("bottom row: flips up") << QPoint(100, 750) << menu << QPoint(100, 590);
        QTest::newRow("bottom right corner: both") << QPoint(1090, 790) << menu << QPoint(830, 630);
        QTest::newRow("no room to flip: held at the edge") << QPoint(150, 100) << QSize(1000, 160) << QPoint(100, 100);
        QTest::newRow("wider than the window: from its left") << QPoint(600, 100) << QSize(1200, 160) << QPoint(0, 100);
        QTest::newRow("left of the window: moved in") << QPoint(-40, 100) << menu << QPoint(0, 100);
    }
    void menuOpensInsideTheWindow()
    {
        QFETCH(QPoint, at);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        const QRect window(0, 0, 1100, 800);
        const QPoint placed = NeuPopupMenu::placeInside(at, size, window);
        QCOMPARE(placed, expected);
        // A menu wider than the window cannot lie inside it, so for that row the position alone is
        // checked.
        if (size.width() <= window.width())
            QVERIFY(window.contains(QRect(placed, size)));
    }

    // A card's "⋮" menu opened with a click starts on its first entry, as one
    // opened from the keyboard does: Enter picks the marked entry, Down moves
    // on from it.
    void menuOpenedByClickStartsOnItsFirstEntry_data()
    {
        // The expected values depend on the order of the entries in the test body. Down goes from
        // the first entry to "accept", which means it steps over the divider between them, and Up
        // from the first entry goes round to "delete".
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Enter at once") << QList<int>{Qt::Key_Return} << QStringLiteral("pdf");
        QTest::newRow("Down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << QStringLiteral("accept");
        QTest::newRow("Up wraps to the last") << QList<int>{Qt::Key_Up, Qt::Key_Return} << QStringLiteral("delete");
    }
    void menuOpenedByClickStartsOnItsFirstEntry()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        QWidget window;
        window.resize(500, 400);
        auto *col = new QVBoxLayout(&window);
        QString picked;
        // Declared before it is assigned because the handler below captures it by reference. The
        // handler runs at the click, and by then the pointer is set.
        NeuIconAction *dots = nullptr;
        dots = new NeuIconAction(QStringLiteral("more_vert"), QStringLiteral("Opcije"), [&] {
            NeuPopupMenu::openBelow(dots,
                                    {{QStringLiteral("pdf"), QStringLiteral("Otvori PDF"), QStringLiteral("picture_as_pdf")},
                                     NeuPopupMenu::divider(),
                                     {QStringLiteral("accept"), QStringLiteral("Označi kao prihvaćenu"),
                                      QStringLiteral("radio_button_unchecked")},
                                     {QStringLiteral("delete"), QStringLiteral("Obriši"), QStringLiteral("delete")}},
                                    [&picked](const QString &v) { picked = v; });
        });
        col->addWidget(dots, 0, Qt::AlignRight | Qt::AlignTop);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(dots->isVisible());
        userClickCentre(dots, dots->faceRect());
        // current() is tested for null first, since the poll can run before the menu has opened.
        QTRY_VERIFY(NeuPopupMenu::current() && NeuPopupMenu::current()->isVisible());
        NeuPopupMenu *menu = NeuPopupMenu::current();
        // The keys go straight to the menu with no hover or arrow step before them, so the entry
        // that Enter picks is the one marked by the opening itself.
        for (int key : keys)
            QTest::keyClick(menu, Qt::Key(key));
        // Polled, so the handler may also run some time after the key event has returned.
        QTRY_COMPARE(picked, chosen);
    }

    void iconActionSinksAndTooltip()
    {
        int presses = 0;
        NeuIconAction a(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [&] { ++presses; });
        QCOMPARE(a.toolTip(), QStringLiteral("Sortiraj"));
        QCOMPARE(a.faceRect().size(), QSizeF(40, 40));
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        // targetDepth() is the value the face is heading for, so it can be compared right after an
        // event without waiting for any movement to finish. It is 4.0 at rest, below zero while
        // pressed and 4.0 again after the release.
        QCOMPARE(a.targetDepth(), 4.0);
        const QPoint c = a.faceRect().center().toPoint();
        QTest::mousePress(&a, Qt::LeftButton, {}, c);
        QVERIFY(a.targetDepth() < 0);
        QTest::mouseRelease(&a, Qt::LeftButton, {}, c);
        QCOMPARE(presses, 1);
        QCOMPARE(a.targetDepth(), 4.0);
    }

    // Both families of pressable controls (a soft-shadow surface and a painted
    // button) share one press rule: a tap needs the press and the release on
    // the face; dragging off in between cancels it, and the keyboard taps only
    // an active control.
    void pressRulesOfBothControlFamilies_data()
    {
        QTest::addColumn<bool>("surface");
        QTest::newRow("soft-shadow surface") << true;
        QTest::newRow("painted button") << false;
    }
    void pressRulesOfBothControlFamilies()
    {
        QFETCH(bool, surface);
        int taps = 0;
        QWidget page;
        page.resize(260, 120);
        QWidget *control = nullptr;
        QRect face;
        // The two classes name their pressed state differently, pressed() and isPressed(), so the
        // shared steps below ask through this function.
        std::function<bool()> pressed;
        if (surface) {
            auto *a = new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [&] { ++taps; }, 40, &page);
            a->move(20, 20);
            control = a;
            // The surface's face is asked for separately from its widget rectangle, while the
            // painted button uses its whole rectangle. The point outside is therefore worked out
            // from the face and not from the widget.
            face = a->faceRect().toAlignedRect();
            pressed = [a] { return a->pressed(); };
        } else {
            auto *b = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [&] { ++taps; }}, &page);
            b->setGeometry(20, 20, 160, b->sizeHint().height());
            control = b;
            face = b->rect();
            pressed = [b] { return b->isPressed(); };
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(control->cursor().shape(), Qt::PointingHandCursor);

        userClickCentre(control, face);
        QCOMPARE(taps, 1);

        // Press, drag off the face and let go out there: no tap.
        QWindow *win = page.windowHandle();
        // The drag is sent to the native window, so Qt itself routes the move and the release to
        // the control that took the press, even when they happen off it. The positions must
        // therefore be in the page's coordinates.
        const QPoint centre = control->mapTo(&page, face.center());
        QTest::mousePress(win, Qt::LeftButton, {}, centre);
        QVERIFY(pressed());
        // Thirty pixels past the face and still on the page: for the button, right() is 159, so
        // the point is 189 in the button and 209 in the 260 wide page.
        const QPoint outside = control->mapTo(&page, QPoint(face.right() + 30, face.center().y()));
        QTest::mouseMove(win, outside);
        // The pressed state must end as soon as the pointer leaves the face, not at the release.
        QVERIFY(!pressed());
        QTest::mouseRelease(win, Qt::LeftButton, {}, outside);
        QCOMPARE(taps, 1);

        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(taps, 2);
    }

    void gallery()
    {
        SHOTS_GALLERY_ONLY();
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            // The pill keeps a pointer to this list. Being declared before the host, the list is
            // destroyed after it at the end of the pass.
            QList<QVariant> reports;
            l->addWidget(new TesmorSegmentedPill(twoSegments(&reports)));
            auto *chips = new QWidget;
            auto *cl = new QHBoxLayout(chips);
            const QList<quint32> colours{0xFF0A6E78, 0xFF5A3FB8, 0xFFE54F12};
            for (int i = 0; i < 4; ++i) {
                TesmorMetricChipParams p;
                p.label = QStringList{QStringLiteral("MP"), QStringLiteral("VP"), QStringLiteral("Ukupno"),
                                      QStringLiteral("Neaktivno")}
                              .at(i);
                p.icon = i == 2 ? QStringLiteral("functions") : QString();
                p.color = tesmor::argb(colours.at(i % 3));
                p.selected = i % 2 == 0;
                // The fourth chip gets no handler, so it is drawn in the inactive look. Its colour
                // index wraps round, 3 % 3 = 0, and it shares the first chip's colour.
                if (i < 3)
                    p.onTap = [] {};
                cl->addWidget(new TesmorMetricChip(p));
            }
            l->addWidget(chips);
            auto *small = new QWidget;
            auto *sl = new QHBoxLayout(small);
            sl->addWidget(new IconTile(QStringLiteral("upload_file"), tesmor::argb(0xFFE54F12)));
            sl->addWidget(new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [] {}));
            sl->addStretch(1);
            l->addWidget(small);
            auto *list = new QListWidget;
            for (int i = 0; i < 12; ++i)
                list->addItem(QStringLiteral("Artikl %1 — kabel NYM 3x1,5").arg(i + 1));
            list->setFrameShape(QFrame::NoFrame);
            auto *popup = new NeuTypeAheadPopup(list);
            popup->setFixedHeight(170);
            l->addWidget(popup);
            shots::Host host(box);
            host.resize(520, 460);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QTRY_VERIFY(viewSettled(&host));
            shots::save(shots::grab(&host), QStringLiteral("selectors_small_%1").arg(dark ? "dark" : "light"));
        }
    }

    // The open list of a narrow drop-down is as wide as its longest entry:
    // each label, in the bolder face of the chosen one, fits between the
    // icon (38 from the row's highlight) and the check mark (30 at its end),
    // inside the 4-pixel inset of the highlight.
    void dropdownListFitsItsEntries()
    {
        QWidget page;
        page.resize(420, 320);
        auto *drop = new NeuDropdown(QStringLiteral("date_range"), &page);
        drop->setGeometry(10, 10, 150, 50);
        const QList<std::pair<QString, QString>> entries{{QStringLiteral("Zadnja 3 mjeseca"), QStringLiteral("3m")},
                                                         {QStringLiteral("Zadnjih 12 mjeseci"), QStringLiteral("12m")},
                                                         {QStringLiteral("Kombinirano"), QStringLiteral("k")},
                                                         {QStringLiteral("Sustav (QMS)"), QStringLiteral("s")}};
        drop->setEntries(entries, QStringLiteral("k"), QStringLiteral("date_range"));
        drop->setHandler([](const QString &) {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        userClickCentre(drop->combo(), QRectF(drop->combo()->rect()));
        QAbstractItemView *view = drop->combo()->view();
        QTRY_VERIFY(view->isVisible());
        // Each entry is measured in the bold face, although just the chosen row uses it, so the
        // width holds whichever entry is chosen later.
        const QFontMetricsF bold(TesmorMaterialTheme::font(13, 700));
        for (int i = 0; i < entries.size(); ++i) {
            // What the list shows of the row: a row wider than the list is cut at its edge.
            const QRect row = view->visualRect(view->model()->index(i, 0)).intersected(view->viewport()->rect());
            // Both insets, the icon's share and the check mark's share come off the visible row. A
            // row of 260 leaves 260 - 8 - 38 - 30 = 184 for the label.
            const double room = row.width() - 2 * 4 - 38 - 30;
            const double needed = bold.horizontalAdvance(entries[i].first);
            QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1: %2 for %3").arg(entries[i].first).arg(room).arg(needed)));
        }
        // The list is its own popup, so it is closed before the page that owns the drop-down goes
        // out of scope.
        drop->combo()->hidePopup();
    }
};

// Expands to a main() that creates the application object and runs the class's private slots. The
// moc file is included after it because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(TstSelectorsAndSmall)
#include "tst_selectors_and_small.moc"

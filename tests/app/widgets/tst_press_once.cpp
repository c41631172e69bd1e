// One press runs its action once, in every family of pressable control: the
// second click of a double click is no second press, and while the work a
// press started runs the control is inert and shows it.
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/shared_press_work.h"
#include "app/widgets/press_tracker.h"
#include "app/theme/tesmor_material_theme.h"
#include "support/widgets/user_input.h"
#include "utils/coro_utils.h"
#include "utils/work_group.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTest>
#include <memory>

namespace {

// Work that ends when the test says so.
struct HeldWork
{
    int started = 0;
    int ended = 0;
    std::shared_ptr<QPromise<void>> gate;

    void close()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    void open()
    {
        if (gate)
            gate->finish();
    }
    QCoro::Task<void> run()
    {
        ++started;
        const QFuture<void> done = gate ? gate->future() : QFuture<void>();
        if (gate)
            co_await done;
        ++ended;
    }
};

// One control of a family, built over an action, with its face and what it
// shows while the work of its press runs.
struct Control
{
    QWidget *widget = nullptr;
    QRect face;
    std::function<bool()> showsRunning;
    std::function<bool()> active;
};

Control makeControl(const QString &family, QWidget *page, std::function<void()> action)
{
    Control c;
    if (family == QLatin1String("primary")) {
        auto *b = new NeuPrimaryButton({.label = QStringLiteral("Pošalji"), .onPressed = action,
                                        .icon = QStringLiteral("send")}, page);
        b->setGeometry(10, 10, 220, b->sizeHint().height());
        c = {b, b->faceRect().toAlignedRect(), [b] { return b->showsBusy(); }, [b] { return b->isActive(); }};
    } else if (family == QLatin1String("soft")) {
        auto *b = new NeuSoftButton({.label = QStringLiteral("Spremi"), .onPressed = action}, page);
        b->setGeometry(10, 10, 160, b->sizeHint().height());
        c = {b, b->rect(), [b] { return b->isRunning(); }, [b] { return b->isActive(); }};
    } else if (family == QLatin1String("action")) {
        DsNeuButton::Look look;
        look.label = QStringLiteral("Pošalji");
        look.icon = QStringLiteral("send");
        auto *b = new DsNeuButton(look, page);
        b->setAction(action);
        b->setGeometry(10, 10, 160, b->sizeHint().height());
        c = {b, b->rect(), [b] { return b->showsSpinner(); }, [b] { return b->isActive(); }};
    } else if (family == QLatin1String("icon box")) {
        auto *b = new NeuIconBox({.icon = QStringLiteral("delete"), .size = 34, .iconSize = 18, .onTap = action,
                                  .tooltip = QStringLiteral("Obriši")}, page);
        b->move(10, 10);
        b->resize(b->sizeHint());
        c = {b, b->tileRect().toAlignedRect(), [b] { return b->isRunning(); }, [b] { return b->isActive(); }};
    } else {
        auto *a = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), action, 40, page);
        a->move(10, 10);
        c = {a, a->faceRect().toAlignedRect(), [a] { return a->running(); }, [a] { return a->active(); }};
    }
    return c;
}

void doubleClick(QWidget *w, const QRect &face)
{
    QWidget *top = w->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(top, face.center()));
}

} // namespace

class TstPressOnce : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    void families_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("primary button") << "primary";
        QTest::newRow("soft button") << "soft";
        QTest::newRow("card action button") << "action";
        QTest::newRow("icon box") << "icon box";
        QTest::newRow("soft-shadow surface") << "surface";
    }

    // A double click on a control whose action ends at once is one press.
    void doubleClickIsOnePress_data() { families_data(); }
    void doubleClickIsOnePress()
    {
        QFETCH(QString, family);
        int presses = 0;
        QWidget page;
        page.resize(300, 120);
        const Control c = makeControl(family, &page, [&] { ++presses; });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        doubleClick(c.widget, c.face);
        QCOMPARE(presses, 1);
        // Two clicks of their own are two presses.
        userClickCentre(c.widget, c.face);
        QCOMPARE(presses, 2);
    }

    // While the work a press started runs, the control is inert and says so:
    // a click, a double click and the keyboard do nothing; once the work has
    // ended it takes the next press.
    void inertWhileItsWorkRuns_data() { families_data(); }
    void inertWhileItsWorkRuns()
    {
        QFETCH(QString, family);
        HeldWork work;
        work.close();
        QWidget page;
        page.resize(300, 120);
        const Control c = makeControl(family, &page, [&work] { tesmor::fireAndForget(work.run(), "test work"); });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!c.showsRunning());

        userClickCentre(c.widget, c.face);
        QCOMPARE(work.started, 1);
        QVERIFY(c.showsRunning());
        QVERIFY(!c.active());
        QCOMPARE(c.widget->cursor().shape(), Qt::BusyCursor);

        userClickCentre(c.widget, c.face);
        doubleClick(c.widget, c.face);
        c.widget->setFocus();
        QTest::keyClick(c.widget, Qt::Key_Space);
        QTest::keyClick(c.widget, Qt::Key_Return);
        QCOMPARE(work.started, 1);

        work.open();
        QTRY_COMPARE(work.ended, 1);
        QTRY_VERIFY(c.active());
        QVERIFY(!c.showsRunning());
        QCOMPARE(c.widget->cursor().shape(), Qt::PointingHandCursor);
        work.close();
        userClickCentre(c.widget, c.face);
        QCOMPARE(work.started, 2);
        work.open();
        QTRY_COMPARE(work.ended, 2);
    }

    // Two controls for one action share one work group: a press of either
    // keeps both inert until its work has ended, and the other starts
    // nothing meanwhile (by click or key); with the shared guard off both
    // start it, which shows nothing else holds them. A family pair each way.
    void twinsShareOneWork_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("guardOn");
        QTest::addColumn<int>("starts");
        QTest::newRow("primary and its floating twin") << "primary" << "action" << true << 1;
        QTest::newRow("app-bar action and a soft button") << "surface" << "soft" << true << 1;
        QTest::newRow("guard off: a click and a key start it again") << "primary" << "action" << false << 3;
    }
    void twinsShareOneWork()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, guardOn);
        QFETCH(int, starts);
        PressTracker::setGuardOnForTests(guardOn);
        const auto restore = qScopeGuard([] { PressTracker::setGuardOnForTests(true); });
        HeldWork work;
        work.close();
        QWidget page;
        page.resize(300, 260);
        auto action = [&work] { tesmor::fireAndForget(work.run(), "test work"); };
        const Control a = makeControl(first, &page, action);
        const Control b = makeControl(second, &page, action);
        b.widget->move(10, 140);
        QVERIFY(sharePressWork({a.widget, b.widget}));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        userClickCentre(a.widget, a.face);
        QCOMPARE(work.started, 1);
        QCOMPARE(b.active(), !guardOn);
        QCOMPARE(b.showsRunning(), guardOn);
        userClickCentre(b.widget, b.face);
        b.widget->setFocus();
        QTest::keyClick(b.widget, Qt::Key_Return);
        QCOMPARE(work.started, starts);

        work.open();
        QTRY_COMPARE(work.ended, work.started);
        QTRY_VERIFY(a.active() && b.active());
        QVERIFY(!a.showsRunning() && !b.showsRunning());
    }

    // A control a render makes anew for the same thing joins the work of the
    // one it replaces: it is inert while that work runs, and free after.
    void aControlMadeAnewJoinsItsForerunnersWork()
    {
        HeldWork work;
        work.close();
        QWidget page;
        page.resize(300, 260);
        auto action = [&work] { tesmor::fireAndForget(work.run(), "test work"); };
        const QString key = QStringLiteral("test: delete 7");
        auto old = std::make_unique<Control>(makeControl(QStringLiteral("icon box"), &page, action));
        QVERIFY(joinPressWork(old->widget, key));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        userClickCentre(old->widget, old->face);
        QCOMPARE(work.started, 1);
        delete old->widget; // the render replaces it
        const Control fresh = makeControl(QStringLiteral("icon box"), &page, action);
        const Control other = makeControl(QStringLiteral("icon box"), &page, action);
        other.widget->move(10, 140);
        QVERIFY(joinPressWork(fresh.widget, key));
        QVERIFY(joinPressWork(other.widget, QStringLiteral("test: delete 8")));
        fresh.widget->show();
        other.widget->show();
        QVERIFY(!fresh.active());
        QVERIFY(fresh.showsRunning());
        QVERIFY(other.active());
        userClickCentre(fresh.widget, fresh.face);
        QCOMPARE(work.started, 1);
        work.open();
        QTRY_COMPARE(work.ended, 1);
        QTRY_VERIFY(fresh.active());
    }

    // The work may start deep inside the action (a view model's operation
    // that starts another): whatever the press started counts; work started
    // outside any press, or apart from it, leaves the control alone.
    void nestedWorkCountsAndOutsideWorkDoesNot()
    {
        HeldWork inner, outside, apart;
        inner.close();
        outside.close();
        apart.close();
        int presses = 0;
        auto deep = [&]() -> QCoro::Task<void> {
            tesmor::fireAndForget(inner.run(), "inner work");
            // A feed the press happened to start is nobody's press's work.
            const tesmor::WorkGroup::Apart background;
            tesmor::fireAndForget(apart.run(), "a feed");
            co_return;
        };
        NeuPrimaryButton b({.label = QStringLiteral("Spremi"), .onPressed = [&] {
                                ++presses;
                                tesmor::fireAndForget(deep(), "outer work");
                            }});
        b.resize(220, b.sizeHint().height());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        tesmor::fireAndForget(outside.run(), "work of nobody's press");
        QVERIFY(b.isActive());
        userClickCentre(&b, b.faceRect());
        QCOMPARE(presses, 1);
        // The outer task ended at once; the inner one still holds the button.
        QVERIFY(b.showsBusy());
        userClickCentre(&b, b.faceRect());
        QCOMPARE(presses, 1);
        inner.open();
        QTRY_VERIFY(b.isActive());
        QCOMPARE(apart.ended, 0);
        outside.open();
        apart.open();
        QTRY_COMPARE(outside.ended, 1);
        QTRY_COMPARE(apart.ended, 1);
    }

    // A control whose every press counts (a sort heading that flips with
    // each press): a double click is two presses, and its work keeps it free.
    void eachPressCountsWhereAsked()
    {
        HeldWork work;
        work.close();
        int presses = 0;
        NeuSoftButton b({.label = QStringLiteral("Prihod"), .onPressed = [&] {
                             ++presses;
                             tesmor::fireAndForget(work.run(), "a sort");
                         }});
        b.setEachPressCounts(true);
        b.resize(160, b.sizeHint().height());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QTest::mouseDClick(b.windowHandle(), Qt::LeftButton, Qt::NoModifier, b.rect().center());
        QCOMPARE(presses, 2);
        QVERIFY(b.isActive());
        work.open();
        QTRY_COMPARE(work.ended, 2);
    }

    // A press that asks first ("Obriši" and its confirmation) and then starts
    // the work through a callback of its own: the control stays inert until
    // that work has ended, not only until the question is answered.
    void workStartedOnAConfirmationCounts()
    {
        HeldWork work;
        work.close();
        QWidget page;
        page.resize(700, 500);
        std::function<void()> remove = [&work] { tesmor::fireAndForget(work.run(), "deletion"); };
        // Its arguments live in the coroutine's frame (a capture would go
        // with the press's copy of the action).
        auto ask = [](QWidget *host, std::function<void()> then) -> QCoro::Task<void> {
            const std::optional<bool> yes = co_await showNeuConfirmDialog(host, QStringLiteral("Brisanje"),
                                                                           QStringLiteral("Obrisati?"),
                                                                           QStringLiteral("Obriši"));
            if (yes == std::optional<bool>(true))
                then();
        };
        auto *b = new NeuIconBox({.icon = QStringLiteral("delete"), .size = 34, .iconSize = 18,
                                  .onTap = [ask, &page, remove] { tesmor::fireAndForget(ask(&page, remove), "ask first"); },
                                  .tooltip = QStringLiteral("Obriši")},
                                 &page);
        b->move(10, 10);
        b->resize(b->sizeHint());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Opened with a double click: the second click, on the layer that
        // came up under the pointer, does not put it away.
        QWidget *top = b->window();
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           b->mapTo(top, b->tileRect().center().toPoint()));
        QTRY_VERIFY(neuCurrentDialog());
        QApplication::processEvents();
        QVERIFY(neuCurrentDialog() && !neuCurrentDialog()->isFinished());
        QVERIFY(b->isRunning());
        auto *confirm = neuCurrentDialog()->findChild<NeuPrimaryButton *>();
        QVERIFY(confirm);
        userClickCentre(confirm, confirm->faceRect());
        QTRY_COMPARE(work.started, 1);
        QTRY_VERIFY(!neuCurrentDialog());
        QVERIFY(b->isRunning());
        userClickCentre(b, b->tileRect());
        QVERIFY(!neuCurrentDialog());
        work.open();
        QTRY_COMPARE(work.ended, 1);
        QTRY_VERIFY(b->isActive());
    }

    // A double click whose first click replaces the control by another in
    // its place (a list rebuilt after a deletion): the second click does not
    // press the new control. Work outliving its control tells nobody.
    void secondClickLeavesTheNextControlAlone()
    {
        QWidget page;
        page.resize(300, 120);
        int deleted = 0;
        std::function<void()> place;
        QPointer<NeuIconBox> current;
        HeldWork work;
        work.close();
        place = [&] {
            auto *b = new NeuIconBox({.icon = QStringLiteral("delete"), .size = 34, .iconSize = 18, .onTap = [&] {
                                          ++deleted;
                                          tesmor::fireAndForget(work.run(), "work outliving its control");
                                          current->deleteLater();
                                          place();
                                      },
                                      .tooltip = QStringLiteral("Obriši")},
                                     &page);
            b->move(10, 10);
            b->resize(b->sizeHint());
            b->show();
            current = b;
        };
        place();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QPointer<NeuIconBox> first = current;
        const QPoint at = current->mapTo(&page, current->tileRect().center().toPoint());
        // The first click deletes and puts the next control in its place; the
        // second click of the double click lands on that one.
        QTest::mouseDClick(page.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(deleted, 1);
        QTRY_VERIFY(!first);
        QVERIFY(current && current->isActive());
        work.open();
        QTRY_COMPARE(work.ended, 1);
    }
};

QTEST_MAIN(TstPressOnce)
#include "tst_press_once.moc"

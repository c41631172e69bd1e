/*
 * Tests how a window's bounds are restored and saved, how a close request runs through question,
 * sign-out and end, and where the keyboard focus goes when controls vanish. Most tests wire a
 * window backend, a WindowPersist and an AppWindowHandler over a fresh TestEnv, then compare the
 * backend's recorded calls and the stored preferences. The logic is tried first on a fake backend
 * with recorded pauses, then on real widgets whose process exit is counted instead of done. Hooks
 * and getters capture test locals by reference, so those locals are declared before the handler
 * and outlive it.
 */
#include "app/widgets/clear_layout.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "core/preferences.h"
#include "db/auth_service.h"
#include "global_window_handler.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "core/shell/window_persist.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A stand-in window that records what was asked of it, in order.
struct FakeWindow : WindowBackend
{
    bool maximized = false;
    QRectF rect{100, 80, 1100, 900};
    bool throwOnBounds = false;
    bool throwOnHide = false;
    bool throwOnDestroy = false;

    // Optional, so that a setter that was not called differs from one called with an empty
    // rectangle or size.
    std::optional<QRectF> setBoundsArg;
    std::optional<QSizeF> setSizeArg;
    int maximizeCalls = 0;
    bool preventClose = true;
    bool hidden = false, destroyed = false, exited = false;
    int exitCode = -1;
    // One ordered list for window calls and pauses alike; tests join it with commas and compare
    // the whole text, so a wrong order fails as surely as a missing call. The getters and
    // setPreventClose leave no entry here.
    QStringList calls;

    bool isMaximized() const override { return maximized; }
    QRectF bounds() const override
    {
        if (throwOnBounds)
            throw std::runtime_error("no bounds");
        return rect;
    }
    void setBounds(const QRectF &b) override { calls << "setBounds"; setBoundsArg = b; }
    void setSize(const QSizeF &s) override { calls << "setSize"; setSizeArg = s; }
    QRectF area; // the screen's available area; empty: unknown
    // The asked rectangle is ignored: the same area answers for any position, so a test describes
    // a single screen.
    QRectF availableArea(const QRectF &) const override { return area; }
    QMarginsF frame; // the window system's decorations
    QMarginsF frameMargins() const override { return frame; }
    void maximize() override { calls << "maximize"; ++maximizeCalls; }
    void setPreventClose(bool on) override { preventClose = on; }
    void hide() override
    {
        // Throws before anything is recorded, so a failed hide leaves neither an entry in calls
        // nor the hidden flag.
        if (throwOnHide)
            throw std::runtime_error("cannot hide");
        calls << "hide";
        hidden = true;
    }
    void destroy() override
    {
        // As in hide(), the throw comes before the record, so destroyed stays false and a test can
        // tell a failed destroy from a finished one.
        if (throwOnDestroy)
            throw std::runtime_error("cannot destroy");
        calls << "destroy";
        destroyed = true;
    }
    void exitProcess(int code) override
    {
        calls << "exit";
        exitCode = code;
        exited = true;
    }
    // A close may end by destroying the window or by ending the process. Tests that accept either
    // wait on this, and failedDestroyExits waits on exited alone.
    bool ended() const { return destroyed || exited; }
};

// The close flow's pauses, written into the window's record instead of waited.
QCoro::Task<void> recordPause(FakeWindow &win, std::chrono::milliseconds d)
{
    // The task has no suspension point, so the entry is written during the call and lands between
    // the window calls around it. A pause of 450 ms becomes the text "pause 450" and takes no real
    // time.
    win.calls << QStringLiteral("pause %1").arg(d.count());
    co_return;
}

// The user's answer to the closing question, given when the test says.
class UserAnswer : public QObject
{
    Q_OBJECT
signals:
    // The confirm hook awaits this signal and returns its argument. A signal sent before the hook
    // waits would be lost, so a test first checks that the question has been asked.
    void given(bool confirmed);
};

// Gives an address where a connection should be refused quickly, standing for a server that is
// down. Listening without a port number lets the system pick a free one. The number has to be read
// before close(), because a closed server reports port 0.
QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/public").arg(port);
}

// Makes a session by writing the preferences directly, with no request to a server, so request
// counts in the tests start from zero. The close tests look for user_id and role afterwards to see
// whether the session was cleared, and expect the closing question to carry the ime_prezime value.
void signIn(Preferences &prefs)
{
    prefs.setInt(QStringLiteral("user_id"), 3);
    prefs.setString(QStringLiteral("username"), QStringLiteral("ana"));
    prefs.setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
    prefs.setString(QStringLiteral("role"), QStringLiteral("admin"));
}

// The real window bridge, with the end of the process recorded instead of done
// (a real QCoreApplication::exit would stop every later event loop of the test).
struct RecordingQtBackend : QtWindowBackend
{
    using QtWindowBackend::QtWindowBackend;
    // A count and not a flag, so that a second end of the process would show as 2.
    int exits = 0;
    int exitCode = -1;
    void exitProcess(int code) override
    {
        ++exits;
        exitCode = code;
    }
};

// Reads the four stored keys into one rectangle. A missing key reads as -1, so a poll made before
// the first save simply compares unequal instead of reading an empty optional.
QRectF storedBounds(const Preferences &prefs)
{
    const auto v = [&](const char *k) { return prefs.getDouble(QString::fromLatin1(k)).value_or(-1); };
    return QRectF(v("win_x"), v("win_y"), v("win_w"), v("win_h"));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data twin runs once for each row of
// that twin's table. There are no data members: every test builds its own environment and windows,
// so rows do not depend on each other.
class TstWindowHandling : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void restoreCountsTheFrame_data();
    void restoreCountsTheFrame();
    void saveRules_data();
    void saveRules();
    void saveErrorKeepsOldBounds();
    void debounce_data();
    void debounce();
    void closeFlow_data();
    void closeFlow();
    void secondCloseWhileClosingIsIgnored();
    void cancelThenCloseAsksAgain();
    void failedDestroyExits();
    void confirmDialog_data();
    void confirmDialog();
    void realWindowRestoresAndSaves();
    void realWindowCloseButton_data();
    void realWindowCloseButton();
    void logoutDialogStays();
    void signOutOnlyByTheUsersOwnMove_data();
    void signOutOnlyByTheUsersOwnMove();
    void keyboardPlaceKeptThroughARebuild_data();
    void keyboardPlaceKeptThroughARebuild();
};

// Each row gives the stored preferences and what the window must be asked for. An empty QRectF as
// area means the screen is unknown, so no fitting takes place. An empty QSizeF as expected size
// makes restore() fall back to 1100 x 1200.
void TstWindowHandling::restore_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("expectedCalls");
    QTest::addColumn<QRectF>("expectedBounds");
    QTest::addColumn<QRectF>("area");        // the screen's available area; null: unknown
    QTest::addColumn<QSizeF>("expectedSize"); // of a first start

    QTest::newRow("first start") << QVariantMap{} << "setSize" << QRectF() << QRectF() << QSizeF();
    QTest::newRow("saved bounds") << QVariantMap{{"win_x", 10.0}, {"win_y", 20.0}, {"win_w", 1200.0}, {"win_h", 800.0}}
                                  << "setBounds" << QRectF(10, 20, 1200, 800) << QRectF() << QSizeF();
    // Bounds count only as a complete set of four: with win_h missing, the other three are ignored
    // and the window gets the default size.
    QTest::newRow("one key missing") << QVariantMap{{"win_x", 10.0}, {"win_y", 20.0}, {"win_w", 1200.0}}
                                     << "setSize" << QRectF() << QRectF() << QSizeF();
    // The 300 minimum belongs to saving, as saveRules shows. A stored width of 250 is restored as
    // it stands.
    QTest::newRow("small width kept on restore")
        << QVariantMap{{"win_x", 0.0}, {"win_y", 0.0}, {"win_w", 250.0}, {"win_h", 700.0}} << "setBounds"
        << QRectF(0, 0, 250, 700) << QRectF() << QSizeF();
    // The order matters: the normal bounds are set before maximising, so the window has a place to
    // return to when it is un-maximised.
    QTest::newRow("maximised after bounds")
        << QVariantMap{{"win_x", 5.0}, {"win_y", 6.0}, {"win_w", 900.0}, {"win_h", 700.0}, {"win_is_maximized", true}}
        << "setBounds,maximize" << QRectF(5, 6, 900, 700) << QRectF() << QSizeF();
    QTest::newRow("maximised without bounds") << QVariantMap{{"win_is_maximized", true}} << "setSize,maximize"
                                              << QRectF() << QRectF() << QSizeF();

    // The window never opens larger than its screen's available area, nor
    // partly outside it.
    const QVariantMap large{{"win_x", 0.0}, {"win_y", 0.0}, {"win_w", 1600.0}, {"win_h", 1000.0}};
    // The default 1100 x 1200 is cut on one side only: 1100 fits into 1920, while 1200 is more
    // than the 1000 available.
    QTest::newRow("first start, 1000 high") << QVariantMap{} << "setSize" << QRectF() << QRectF(0, 0, 1920, 1000)
                                            << QSizeF(1100, 1000);
    // Both sides are cut here, 1100 to 1024 and 1200 to 676. A first start sets a size and no
    // position, so the area's top of 24 does not appear in the expectation.
    QTest::newRow("first start, small screen") << QVariantMap{} << "setSize" << QRectF() << QRectF(0, 24, 1024, 676)
                                               << QSizeF(1024, 676);
    QTest::newRow("first start, room enough") << QVariantMap{} << "setSize" << QRectF() << QRectF(0, 0, 2560, 1400)
                                               << QSizeF(1100, 1200);
    // Both sides shrink to the area: 1600 to 1440 and 1000 to 900.
    QTest::newRow("saved on a larger screen") << large << "setBounds" << QRectF(0, 0, 1440, 900)
                                              << QRectF(0, 0, 1440, 900) << QSizeF();
    // The area starts at y 32 and is 868 high. The height is cut from 1000 to 868 and the top
    // moves from 0 to 32, while the width of 1600 fits into 1920 and stays.
    QTest::newRow("below a panel at the top")
        << large << "setBounds" << QRectF(0, 32, 1600, 868) << QRectF(0, 32, 1920, 868) << QSizeF();
    // The bottom edge would be at 500 + 800 = 1300, which is 300 past the area. The size fits, so
    // the window is moved up by 300 to y 200 and not shrunk.
    QTest::newRow("bottom past the screen")
        << QVariantMap{{"win_x", 100.0}, {"win_y", 500.0}, {"win_w", 1200.0}, {"win_h", 800.0}} << "setBounds"
        << QRectF(100, 200, 1200, 800) << QRectF(0, 0, 1920, 1000) << QSizeF();
    // The left edge at -300 and the top at -40 both move to 0, and the size stays.
    QTest::newRow("header above the screen")
        << QVariantMap{{"win_x", -300.0}, {"win_y", -40.0}, {"win_w", 900.0}, {"win_h", 700.0}} << "setBounds"
        << QRectF(0, 0, 900, 700) << QRectF(0, 0, 1920, 1000) << QSizeF();
    QTest::newRow("inside stays") << QVariantMap{{"win_x", 10.0}, {"win_y", 20.0}, {"win_w", 1200.0}, {"win_h", 800.0}}
                                  << "setBounds" << QRectF(10, 20, 1200, 800) << QRectF(0, 0, 1920, 1000) << QSizeF();
}

void TstWindowHandling::restore()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, expectedCalls);
    QFETCH(QRectF, expectedBounds);
    QFETCH(QRectF, area);
    QFETCH(QSizeF, expectedSize);
    TestEnv env;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // The flag is stored as a bool and the coordinates as doubles, matching the getters used
        // on these keys elsewhere in the tests.
        if (it.value().typeId() == QMetaType::Bool)
            env.prefs->setBool(it.key(), it.value().toBool());
        else
            env.prefs->setDouble(it.key(), it.value().toDouble());
    }
    FakeWindow win;
    win.area = area;
    WindowPersist persist(win, *env.prefs);
    await(persist.restoreOrDefault());
    QCOMPARE(win.calls.join(','), expectedCalls);
    // Whether setSize was called at all is already settled by the comparison of the calls above,
    // so this check can be skipped for rows that restore bounds.
    if (win.setSizeArg)
        QCOMPARE(*win.setSizeArg, expectedSize.isValid() ? expectedSize : QSizeF(1100, 1200));
    // A failed comparison leaves the test function, so the optional is read here only after the
    // calls have shown that setBounds took place.
    if (!expectedBounds.isNull())
        QCOMPARE(*win.setBoundsArg, expectedBounds);
}

// The bounds are the inside's: with a title bar and borders the whole
// window, frame included, still fits the screen.
void TstWindowHandling::restoreCountsTheFrame_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("expected"); // the bounds set, or the size set (at 0, 0)
    // The frame takes 30 above and 4 below, so 720 - 34 = 686 is left for the inside height. The
    // width needs 1100 + 8 = 1108, which fits into 1280 and stays.
    QTest::newRow("first start on 1280 x 720") << QVariantMap{} << QRectF(0, 0, 1280, 720) << QRectF(0, 0, 1100, 686);
    QTest::newRow("first start, room enough") << QVariantMap{} << QRectF(0, 0, 2560, 1400) << QRectF(0, 0, 1100, 1200);
    // The inside becomes 1366 - 8 = 1358 wide and 768 - 34 = 734 high. It starts at (4, 30), so
    // that the frame's own corner sits at (0, 0).
    QTest::newRow("saved as large as the screen")
        << QVariantMap{{"win_x", 0.0}, {"win_y", 0.0}, {"win_w", 1366.0}, {"win_h", 768.0}} << QRectF(0, 0, 1366, 768)
        << QRectF(4, 30, 1358, 734);
    // With the inside at y 0 the title bar would lie above the screen, so the top moves to 30. The
    // bottom with its border is then at 30 + 600 + 4 = 634, well inside 768, and the size stays.
    QTest::newRow("title bar above the screen")
        << QVariantMap{{"win_x", 100.0}, {"win_y", 0.0}, {"win_w", 900.0}, {"win_h", 600.0}} << QRectF(0, 0, 1366, 768)
        << QRectF(100, 30, 900, 600);
}

void TstWindowHandling::restoreCountsTheFrame()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QRectF, area);
    QFETCH(QRectF, expected);
    TestEnv env;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        env.prefs->setDouble(it.key(), it.value().toDouble());
    FakeWindow win;
    win.area = area;
    // The order is left, top, right, bottom: a title bar of 30 and borders of 4.
    win.frame = QMarginsF(4, 30, 4, 4);
    WindowPersist persist(win, *env.prefs);
    await(persist.restoreOrDefault());
    // value_or turns a call that was not made into a failed comparison instead of a read of an
    // empty optional.
    if (stored.isEmpty())
        QCOMPARE(win.setSizeArg.value_or(QSizeF()), expected.size());
    else
        QCOMPARE(win.setBoundsArg.value_or(QRectF()), expected);
}

void TstWindowHandling::saveRules_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("boundsWritten");

    QTest::newRow("normal window") << false << QRectF(12, 34, 1000, 700) << true;
    // The limit is inclusive: 300 on both sides is still stored.
    QTest::newRow("exactly 300 x 300") << false << QRectF(0, 0, 300, 300) << true;
    QTest::newRow("width 250") << false << QRectF(0, 0, 250, 700) << false;
    // The rectangle is 299.5 high, just under the limit. Rounding it up to 300 before the check
    // would let it through.
    QTest::newRow("height 299") << false << QRectF(0, 0, 900, 299.5) << false;
    // A maximised window reports the screen's size as its bounds. Storing that would lose the size
    // to return to, so the flag alone is written.
    QTest::newRow("maximised keeps the normal bounds") << true << QRectF(0, 0, 1920, 1080) << false;
}

void TstWindowHandling::saveRules()
{
    QFETCH(bool, maximized);
    QFETCH(QRectF, rect);
    QFETCH(bool, boundsWritten);
    TestEnv env;
    // Old bounds that differ from each row's rectangle: afterwards the stored values show whether
    // the save replaced them or left them alone.
    env.prefs->setDouble(QStringLiteral("win_x"), 1);
    env.prefs->setDouble(QStringLiteral("win_y"), 2);
    env.prefs->setDouble(QStringLiteral("win_w"), 800);
    env.prefs->setDouble(QStringLiteral("win_h"), 600);
    FakeWindow win;
    win.maximized = maximized;
    win.rect = rect;
    WindowPersist persist(win, *env.prefs);
    persist.save();

    env.restartPrefs();
    // The flag is written in every row, even where the bounds are refused for being too small.
    QCOMPARE(env.prefs->getBool(QStringLiteral("win_is_maximized")), std::optional<bool>(maximized));
    const QRectF stored(*env.prefs->getDouble(QStringLiteral("win_x")), *env.prefs->getDouble(QStringLiteral("win_y")),
                        *env.prefs->getDouble(QStringLiteral("win_w")), *env.prefs->getDouble(QStringLiteral("win_h")));
    QCOMPARE(stored, boundsWritten ? rect : QRectF(1, 2, 800, 600));
}

void TstWindowHandling::saveErrorKeepsOldBounds()
{
    TestEnv env;
    // Only the width is stored beforehand. Afterwards the width must be unchanged and win_x still
    // absent, which shows that the failed save wrote neither a replacement nor part of a new set.
    env.prefs->setDouble(QStringLiteral("win_w"), 800);
    FakeWindow win;
    win.throwOnBounds = true;
    WindowPersist persist(win, *env.prefs);
    QSignalSpy saved(&persist, &WindowPersist::saved);
    persist.save(); // must not throw
    // The signal reports that the save attempt is over and not that bounds were written: it comes
    // once even though reading them failed.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(*env.prefs->getDouble(QStringLiteral("win_w")), 800.0);
    QVERIFY(!env.prefs->contains(QStringLiteral("win_x")));
}

// The kind of the last event decides the delay: 350 ms after a move or resize, 220 ms after a
// maximise change, and none for a forced save. The mixed rows show that a later event replaces the
// running delay, whether that makes it longer or shorter.
void TstWindowHandling::debounce_data()
{
    QTest::addColumn<QString>("events"); // m = move/resize, M = maximise change, f = forced save
    QTest::addColumn<int>("delayMs");    // from the last event to the save

    QTest::newRow("burst of moves") << "mmmmm" << 350;
    QTest::newRow("maximise") << "M" << 220;
    QTest::newRow("moves then maximise") << "mmM" << 220;
    QTest::newRow("maximise then move") << "Mm" << 350;
    QTest::newRow("forced") << "mmf" << 0;
}

void TstWindowHandling::debounce()
{
    QFETCH(QString, events);
    QFETCH(int, delayMs);
    TestEnv env;
    FakeWindow win;
    WindowPersist persist(win, *env.prefs);
    auto timer = std::make_unique<ManualOneShotTimer>();
    // The persist object takes ownership of the timer, so this raw pointer is kept to drive it and
    // is valid as long as persist lives.
    ManualOneShotTimer *t = timer.get();
    persist.setTimer(std::move(timer));
    QSignalSpy saved(&persist, &WindowPersist::saved);

    for (int i = 0; i < events.size(); ++i) {
        // Each event has to restart the delay. In "mmmmm" the last move comes at 240 ms; without a
        // restart the save would come at 350, only 110 ms after it, and the check one millisecond
        // before the end would fail.
        if (i)
            t->advance(60); // well inside every delay
        const QChar c = events[i];
        if (c == 'm')
            persist.scheduleSave();
        else if (c == 'M')
            persist.onMaximizeChanged();
        else
            persist.scheduleSave(true);
    }
    // Nothing is saved inside the calls themselves. Even a forced save waits for the timer to run.
    QCOMPARE(saved.count(), 0);
    // Stops one millisecond short of the delay, where the save must still be pending; the single
    // millisecond after it completes the exact time. A forced save has no such moment before it
    // and skips this.
    if (delayMs > 0) {
        t->advance(delayMs - 1);
        QCOMPARE(saved.count(), 0);
        QVERIFY(persist.hasPendingSave());
    }
    t->advance(1);
    QCOMPARE(saved.count(), 1);
    QVERIFY(!persist.hasPendingSave());
    t->advance(1000);
    QCOMPARE(saved.count(), 1); // one save for the whole burst
    QVERIFY(env.prefs->contains(QStringLiteral("win_w")));
}

void TstWindowHandling::closeFlow_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("context");  // "none", "unmounted", "shown"
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("server");   // "ok", "down", "silent"
    QTest::addColumn<QString>("steps");    // what the window was asked, with the pauses between
    QTest::addColumn<int>("confirms");
    QTest::addColumn<int>("logoutRequests");
    QTest::addColumn<bool>("sessionLeft");
    QTest::addColumn<bool>("pagesLetGo"); // pages with unsaved work, asked before the question

    // The full ending after a confirmed sign-out: a pause, the window hidden, a second pause, then
    // the window destroyed. An empty steps text in the rows below means that the window stays.
    const QString fade = QStringLiteral("pause 450,hide,pause 200,destroy");
    // Without a session there is nothing to ask or sign out, so the process ends directly, with no
    // hide or pause before it.
    QTest::newRow("not signed in: exit at once") << false << "shown" << true << "ok" << "exit" << 0 << 0 << false << true;
    // With no view there is nowhere to show the question. The window is destroyed without one, no
    // sign-out is sent and the session stays stored.
    QTest::newRow("no view yet: force close") << true << "none" << true << "ok" << "destroy" << 0 << 0 << true << true;
    // Here the view exists but is not shown. The flow goes back without asking either the pages or
    // the user.
    QTest::newRow("view gone: stays") << true << "unmounted" << true << "ok" << "" << 0 << 0 << true << true;
    QTest::newRow("cancel: stays") << true << "shown" << false << "ok" << "" << 1 << 0 << true << true;
    QTest::newRow("confirm, server answers") << true << "shown" << true << "ok" << fade << 1 << 1 << false << true;
    // The sign-out goes to a closed port, so the test server counts no request. The local session
    // is cleared and the window goes all the same: a server that is down must not keep the user
    // from leaving.
    QTest::newRow("confirm, server down") << true << "shown" << true << "down" << fade << 1 << 0 << false << true;
    QTest::newRow("confirm, server silent: the limit ends the wait")
        << true << "shown" << true << "silent" << fade << 1 << 1 << false << true;
    QTest::newRow("unsaved work kept: stays, nothing asked") << true << "shown" << true << "ok" << "" << 0 << 0 << true
                                                             << false;
}

void TstWindowHandling::closeFlow()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, context);
    QFETCH(bool, confirm);
    QFETCH(QString, server);
    QFETCH(QString, steps);
    QFETCH(int, confirms);
    QFETCH(int, logoutRequests);
    QFETCH(bool, sessionLeft);
    QFETCH(bool, pagesLetGo);

    TestServer srv;
    const Latch silent = srv.latch(); // never opened: the answer never comes
    srv.post("/public/auth/logout.php", [&server, silent](const httplib::Request &, httplib::Response &res) {
        if (server == QLatin1String("silent"))
            silent.wait();
        TestServer::json(res, Json{{"ok", true}});
    });
    TestEnv env;
    if (signedIn)
        signIn(*env.prefs);
    auto api = env.client(server == QLatin1String("down") ? closedPortUrl() : srv.baseUrl());
    AuthService auth(*api, *env.prefs);

    FakeWindow win;
    WindowPersist persist(win, *env.prefs);
    QWidget view;
    if (context == QLatin1String("shown"))
        view.show();
    int confirmCalls = 0, logoutDialogs = 0;
    QString askedName;
    CloseFlowHooks hooks;
    // A null result stands for no view at all, while "unmounted" returns a view that was not
    // shown. The flow treats the two differently, so they are separate cases.
    hooks.context = [&]() -> QWidget * { return context == QLatin1String("none") ? nullptr : &view; };
    int leaveAsks = 0;
    hooks.mayLeave = [&](QWidget *) -> QCoro::Task<bool> {
        ++leaveAsks;
        co_return pagesLetGo;
    };
    hooks.confirm = [&](QWidget *, QString name) -> QCoro::Task<bool> {
        ++confirmCalls;
        askedName = name;
        co_return confirm;
    };
    hooks.showLogoutDialog = [&](QWidget *) { ++logoutDialogs; };
    hooks.pause = [&win](std::chrono::milliseconds d) { return recordPause(win, d); };
    AppWindowHandler handler(persist, win, *env.prefs, [&] { return &auth; }, hooks);
    // Pins the default limit before the silent row shortens it, so the test stays quick without
    // losing sight of the real value.
    QVERIFY(handler.logoutLimit == 3000ms);
    if (server == QLatin1String("silent")) {
        // The limit itself is the sign-out's own rule; here it only has to end the wait.
        handler.logoutLimit = 100ms;
        // This also demands the message: Qt Test fails the test when an ignored message does not
        // arrive, which proves that the wait ended through the limit.
        QTest::ignoreMessage(QtDebugMsg, "⚠️ Logout timeout");
    }
    QSignalSpy cancelled(&handler, &AppWindowHandler::closeCancelled);

    // Differs from the fake's starting width of 1100, so the 1000 read back at the end must come
    // from a save made after this line.
    win.rect = QRectF(40, 50, 1000, 800);
    handler.onWindowClose();
    if (steps.isEmpty()) {
        // The flow is over once it says it went back.
        QTRY_COMPARE(cancelled.count(), 1);
        QVERIFY(!handler.isClosing());
    } else {
        QTRY_VERIFY(win.ended());
        // Ending the process also has to turn prevent-close off first. Otherwise a close arriving
        // during the exit would be refused again.
        if (win.exited) {
            QCOMPARE(win.exitCode, 0);
            QVERIFY(!win.preventClose);
        }
        // The sign-out card comes once for a confirmed close. It stays away when the process ends
        // at once or the window is destroyed for want of a view, where confirms is 0 too.
        QCOMPARE(logoutDialogs, confirms);
    }
    QCOMPARE(win.calls.join(','), steps);
    QCOMPARE(confirmCalls, confirms);
    // When the question came, the pages had let go first, one ask for each question. When they
    // refuse, confirms is 0 and the sum is 0 + 1: they were asked, and the user was not.
    QCOMPARE(leaveAsks, confirms + (pagesLetGo ? 0 : 1)); // asked whenever the question would come
    if (confirms)
        QCOMPARE(askedName, QStringLiteral("Ana Anić")); // the signed-in user, from the preferences
    // A sign-out is sent before the window goes; the silent one may still be on its way.
    QTRY_COMPARE(int(srv.requestCount()), logoutRequests);

    // The bounds were stored by the close itself.
    QTRY_VERIFY(env.prefs->contains(QStringLiteral("win_w")));
    // The preferences are restarted before reading, so the checks see what was stored and not just
    // values held in memory.
    env.restartPrefs();
    QCOMPARE(*env.prefs->getDouble(QStringLiteral("win_w")), 1000.0);
    QCOMPARE(env.prefs->contains(QStringLiteral("user_id")), sessionLeft && signedIn);
    QCOMPARE(env.prefs->contains(QStringLiteral("role")), sessionLeft && signedIn);
    srv.stop();
}

void TstWindowHandling::secondCloseWhileClosingIsIgnored()
{
    TestServer srv;
    // Holds the server's answer back, so the test can place a close request in the middle of the
    // sign-out.
    const Latch logout = srv.latch();
    srv.post("/public/auth/logout.php", [logout](const httplib::Request &, httplib::Response &res) {
        logout.wait();
        TestServer::json(res, Json{{"ok", true}});
    });
    TestEnv env;
    signIn(*env.prefs);
    auto api = env.client(srv.baseUrl());
    AuthService auth(*api, *env.prefs);
    FakeWindow win;
    WindowPersist persist(win, *env.prefs);
    QWidget view;
    view.show();
    int confirmCalls = 0;
    UserAnswer user;
    CloseFlowHooks hooks;
    hooks.context = [&] { return &view; };
    hooks.confirm = [&](QWidget *, QString) -> QCoro::Task<bool> {
        ++confirmCalls;
        // Suspends the flow with the question open until the test emits the signal, whose value
        // becomes the answer.
        co_return co_await qCoro(&user, &UserAnswer::given);
    };
    hooks.showLogoutDialog = [](QWidget *) {};
    hooks.pause = [&win](std::chrono::milliseconds d) { return recordPause(win, d); };
    // No mayLeave hook is given here, and the question is expected all the same: without that hook
    // the pages do not hold up the close.
    AppWindowHandler handler(persist, win, *env.prefs, [&] { return &auth; }, hooks);
    // Twice while the question is open, once while signing out.
    handler.onWindowClose();
    handler.onWindowClose();
    QCOMPARE(confirmCalls, 1);
    emit user.given(true);
    // One held request proves that the flow has reached the server and is waiting there, so the
    // next close truly arrives during the sign-out.
    QTRY_COMPARE(logout.held(), 1);
    handler.onWindowClose();
    logout.open();
    QTRY_VERIFY(win.ended());
    QCOMPARE(confirmCalls, 1);
    // The three close requests together led to one question, one sign-out request and one destroy.
    QCOMPARE(int(srv.requestCount()), 1);
    QCOMPARE(win.calls.filter(QStringLiteral("destroy")).size(), 1);
}

void TstWindowHandling::cancelThenCloseAsksAgain()
{
    TestEnv env;
    signIn(*env.prefs);
    auto api = env.client(closedPortUrl());
    AuthService auth(*api, *env.prefs);
    FakeWindow win;
    WindowPersist persist(win, *env.prefs);
    QWidget view;
    view.show();
    QList<bool> answers{false, true};
    int confirmCalls = 0;
    CloseFlowHooks hooks;
    hooks.context = [&] { return &view; };
    // Each question takes the next entry: no at first, then yes. A third question would run past
    // the list and get the default no.
    hooks.confirm = [&](QWidget *, QString) -> QCoro::Task<bool> { co_return answers.value(confirmCalls++, false); };
    hooks.showLogoutDialog = [](QWidget *) {};
    hooks.pause = [&win](std::chrono::milliseconds d) { return recordPause(win, d); };
    AppWindowHandler handler(persist, win, *env.prefs, [&] { return &auth; }, hooks);
    QSignalSpy cancelled(&handler, &AppWindowHandler::closeCancelled);
    handler.onWindowClose();
    // The second close has to wait for this signal, since a close requested while the flow is
    // still running is ignored.
    QTRY_COMPARE(cancelled.count(), 1);
    QVERIFY(env.prefs->contains(QStringLiteral("user_id")));
    handler.onWindowClose();
    QTRY_VERIFY(win.ended());
    QCOMPARE(confirmCalls, 2);
    // The sign-out could not reach a server in this test, yet the stored session is gone once the
    // user has confirmed.
    QVERIFY(!env.prefs->contains(QStringLiteral("user_id")));
}

void TstWindowHandling::failedDestroyExits()
{
    // Hiding fails during the fade, and destroying fails for a view-less close:
    // both end the process with code 0.
    for (const bool viaFade : {true, false}) {
        TestEnv env;
        signIn(*env.prefs);
        auto api = env.client(closedPortUrl());
        AuthService auth(*api, *env.prefs);
        FakeWindow win;
        // Each pass breaks one step and leaves the other working, so the exit can be traced to a
        // single failure.
        win.throwOnHide = viaFade;
        win.throwOnDestroy = !viaFade;
        WindowPersist persist(win, *env.prefs);
        QWidget view;
        view.show();
        CloseFlowHooks hooks;
        // The view selects the path: with one, the flow asks and fades and so reaches hide();
        // without one, it goes straight to destroy().
        hooks.context = [&]() -> QWidget * { return viaFade ? &view : nullptr; };
        hooks.confirm = [](QWidget *, QString) -> QCoro::Task<bool> { co_return true; };
        hooks.showLogoutDialog = [](QWidget *) {};
        AppWindowHandler handler(persist, win, *env.prefs, [&] { return &auth; }, hooks);
        // One line each: the prefix and the error right after it.
        QTest::ignoreMessage(QtDebugMsg, viaFade ? "❌ Fade-out close error: cannot hide"
                                                 : "❌ Force close error: cannot destroy");
        handler.onWindowClose();
        // Waits for the exit itself and not for ended(), because a destroyed window alone would
        // not show that the fallback ran.
        QTRY_VERIFY(win.exited);
        QCOMPARE(win.exitCode, 0);
        QVERIFY(!win.preventClose);
        // The environment began without this key, so its presence shows that the window state was
        // saved even though the ending failed.
        QVERIFY(env.prefs->contains(QStringLiteral("win_is_maximized")));
    }
}

// The real closing question: it grows in over 360 ms, names the user, and
// answers with the pressed button; a window that goes answers false.
void TstWindowHandling::confirmDialog_data()
{
    QTest::addColumn<QString>("press"); // "" closes the window instead
    QTest::addColumn<bool>("waitForEntrance");
    QTest::addColumn<bool>("pokeFirst"); // a click beside the card and Escape first
    QTest::addColumn<bool>("expected");
    QTest::newRow("Odjavi") << "Odjavi" << true << false << true;
    QTest::newRow("Odustani") << "Odustani" << true << false << false;
    QTest::newRow("Odjavi while it is still growing") << "Odjavi" << false << false << true;
    QTest::newRow("window closed") << "" << true << false << false;
    QTest::newRow("the barrier does not answer") << "Odjavi" << true << true << true;
    QTest::newRow("Escape is Odustani") << "Escape" << true << false << false;
}

void TstWindowHandling::confirmDialog()
{
    QFETCH(QString, press);
    QFETCH(bool, waitForEntrance);
    QFETCH(bool, pokeFirst);
    QFETCH(bool, expected);
    // Held by pointer so that the "window closed" row can delete it while the question is still
    // open.
    auto window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Empty until the dialog answers, which keeps "no answer yet" apart from the answer false.
    std::optional<bool> answer;
    QWidget *context = window.get();
    // The lambda stays in a named variable because its captures live in the lambda object, and the
    // suspended coroutine goes on using them. Calling a temporary here would leave it with
    // dangling references.
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await GlobalWindowHandler::showConfirmDialog(context, QStringLiteral("Ana Anić"));
    };
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // overlay can be looked up right away, before the event loop turns and the entrance moves on.
    QCoro::Task<void> running = ask();

    auto *overlay = window->findChild<NeuModalOverlay *>();
    QVERIFY(overlay);
    QVERIFY(overlay->entranceProgress() < 1.0);
    QVERIFY(overlay->card()->graphicsEffect()); // the real card hides while its picture grows
    auto *name = overlay->findChild<QLabel *>(QStringLiteral("userName"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("Ana Anić"));
    if (waitForEntrance) {
        if (press == QLatin1String("Odjavi")) {
            // Waits for a point inside the entrance, so that the picture shows the card growing
            // and not the bare window.
            QTRY_VERIFY(overlay->entranceProgress() > 0.0);
            saveTestShot(window.get(), QStringLiteral("close_confirm_entering"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(overlay->entranceProgress(), 1.0, 2000);
        // The effect that hid the real card must be gone once the entrance ends, or the card would
        // stay invisible.
        QVERIFY(!overlay->card()->graphicsEffect());
        if (press == QLatin1String("Odjavi"))
            saveTestShot(window.get(), QStringLiteral("close_confirm"));
    }

    if (pokeFirst) {
        // The point (5, 5) is in the overlay's corner, away from the card, so the click lands on
        // the barrier.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        // Handled as it is sent; an answer would have finished the layer.
        QVERIFY(!overlay->isFinished());
        QVERIFY(!answer.has_value());
    }
    if (press == QLatin1String("Odjavi")) {
        auto *b = overlay->findChild<NeuSoftButton *>(QStringLiteral("confirmButton"));
        QVERIFY(b);
        // Aims at the middle of the face the button reports, not of the whole widget, whose area
        // may be larger than what is drawn as the button.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->faceRect().center().toPoint());
    } else if (press == QLatin1String("Escape")) {
        // Sent to the native window and not to a chosen widget, so the key takes the usual
        // delivery path and the overlay has to receive it by itself.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    } else if (press == QLatin1String("Odustani")) {
        auto *b = overlay->findChild<NeuSoftButton *>(QStringLiteral("cancelButton"));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->faceRect().center().toPoint());
    } else {
        // Deletes the overlay together with the window. The waiting coroutine must still finish,
        // with false, instead of hanging.
        window.reset();
    }
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, expected);
    window.reset();
}

// The real window: a maximised start keeps the saved normal bounds underneath,
// un-maximising returns to them, and moves and state changes reach the store.
void TstWindowHandling::realWindowRestoresAndSaves()
{
    TestEnv env;
    env.prefs->setDouble(QStringLiteral("win_x"), 60);
    env.prefs->setDouble(QStringLiteral("win_y"), 70);
    env.prefs->setDouble(QStringLiteral("win_w"), 520);
    env.prefs->setDouble(QStringLiteral("win_h"), 400);
    env.prefs->setBool(QStringLiteral("win_is_maximized"), true);

    QWidget window;
    RecordingQtBackend backend(&window);
    backend.setPreventClose(true);
    WindowPersist persist(backend, *env.prefs);
    // The cast gives the lambda the return type AuthService *; a bare nullptr would give it
    // another type. No close is requested in this test, so no sign-in service is needed.
    AppWindowHandler handler(persist, backend, *env.prefs, [] { return static_cast<AuthService *>(nullptr); });
    // Connected before the window is restored and shown, so that its later moves and state changes
    // reach the handler and through it the saving.
    backend.setHandler(&handler);
    await(persist.restoreOrDefault());
    // Sets full screen on purpose; showWhenReady has to clear it and still leave the window
    // maximised, as the checks below require.
    window.setWindowState(window.windowState() | Qt::WindowFullScreen); // left by the show below
    backend.showWhenReady(QStringLiteral("Tesmor"));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tesmor"));
    QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
    QVERIFY(window.isMaximized());
    QCOMPARE(window.normalGeometry(), QRect(60, 70, 520, 400));

    // Saves while maximised write the flag only.
    persist.scheduleSave(true);
    // Even a forced save finishes later, through the timer, so the store is read only once nothing
    // is pending.
    QTRY_VERIFY(!persist.hasPendingSave());
    // The real window is maximised now, yet the stored rectangle is still the normal one: the rule
    // from saveRules, seen on a real widget.
    QCOMPARE(storedBounds(*env.prefs), QRectF(60, 70, 520, 400));

    window.showNormal();
    QTRY_COMPARE(window.geometry(), QRect(60, 70, 520, 400));
    QTRY_COMPARE_WITH_TIMEOUT(env.prefs->getBool(QStringLiteral("win_is_maximized")), std::optional<bool>(false), 3000);

    // A move and a resize of the shown window are stored after the debounce.
    window.setGeometry(90, 100, 610, 430);
    // The limit of 3000 ms leaves ample room for the 350 ms debounce, and polling ends as soon as
    // the stored values match.
    QTRY_COMPARE_WITH_TIMEOUT(storedBounds(*env.prefs), QRectF(90, 100, 610, 430), 3000);
    env.restartPrefs();
    QCOMPARE(storedBounds(*env.prefs), QRectF(90, 100, 610, 430));
    QCOMPARE(backend.exits, 0);
}

// The window's close button goes to the close flow and never closes the window
// by itself; only the flow's own end (or a close after it) does.
void TstWindowHandling::realWindowCloseButton_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("not signed in: process ends") << false << false;
    QTest::newRow("signed in, cancel: window stays") << true << false;
    QTest::newRow("signed in, confirm: window goes") << true << true;
}

void TstWindowHandling::realWindowCloseButton()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, confirm);
    TestEnv env;
    if (signedIn)
        signIn(*env.prefs);
    auto api = env.client(closedPortUrl());
    AuthService auth(*api, *env.prefs);

    QWidget window;
    window.setGeometry(30, 40, 640, 480);
    RecordingQtBackend backend(&window);
    backend.setPreventClose(true);
    WindowPersist persist(backend, *env.prefs);
    int asked = 0;
    CloseFlowHooks hooks;
    hooks.context = [&] { return &window; };
    hooks.confirm = [&](QWidget *, QString) -> QCoro::Task<bool> {
        ++asked;
        co_return confirm;
    };
    hooks.showLogoutDialog = [](QWidget *) {};
    AppWindowHandler handler(persist, backend, *env.prefs, [&] { return &auth; }, hooks);
    // Shortens the real pauses, since no pause hook is given here and the flow truly waits.
    handler.fadeDelay = 50ms;
    backend.setHandler(&handler);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // close() returns false when the close event is refused. The first part of the flow runs
    // inside this call, which is why the counts below can be checked at once.
    QVERIFY(!window.close()); // refused: the flow decides
    QVERIFY(window.isVisible());
    if (!signedIn) {
        QCOMPARE(backend.exits, 1);
        QCOMPARE(backend.exitCode, 0);
        QCOMPARE(asked, 0);
        QCOMPARE(storedBounds(*env.prefs), QRectF(30, 40, 640, 480)); // saved before the end
        // Ending the process has turned prevent-close off, so this second close is accepted and
        // closes the window.
        QVERIFY(window.close()); // prevent-close is off now
        return;
    }
    QCOMPARE(asked, 1);
    if (!confirm) {
        // The flow must be back at rest before the next close, or that request would be ignored
        // and the question would not come a second time.
        QTRY_VERIFY(!handler.isClosing());
        QVERIFY(!window.close());
        QCOMPARE(asked, 2);
        QVERIFY(window.isVisible());
        QCOMPARE(backend.exits, 0);
        return;
    }
    // Destroying works although prevent-close is still on, and does not start
    // the flow again.
    QTRY_COMPARE_WITH_TIMEOUT(backend.exits, 1, 5000);
    // With the real backend, destroying the window also ends the process, which is why one exit
    // has been counted by now and the window is no longer visible.
    QVERIFY(!window.isVisible());
    QCOMPARE(backend.exitCode, 0);
    QCOMPARE(asked, 1);
    QVERIFY(!env.prefs->contains(QStringLiteral("user_id")));
}

// The sign-out card covers the window until it goes: neither a click beside
// it nor Escape takes it away.
void TstWindowHandling::logoutDialogStays()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    GlobalWindowHandler::showLogoutDialog(&window);
    auto *overlay = window.findChild<NeuModalOverlay *>();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QVERIFY(overlay->findChild<NeuLogoutDialog *>());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // The same pointer proves that the first overlay is still there, not that a new one took its
    // place.
    QCOMPARE(window.findChild<NeuModalOverlay *>(), overlay);
    QVERIFY(overlay->isVisible() && !overlay->isFinished());
}

// The generated moc code is included right after this because the Q_OBJECT classes are defined in
// this source file and not in a header. The test functions defined further down are already
// declared in the class, so they may follow here.
QTEST_MAIN(TstWindowHandling)
#include "tst_window_handling.moc"

// A window of the shape of the main one: a first control, a page with its
// controls, and sign-out after them in the focus chain.
struct KeyboardWindow
{
    // Owns the rest: the controls are created without a parent and get one when the constructor
    // puts them into the layouts, so they are deleted together with this window.
    QWidget window;
    QPushButton *first = new QPushButton(QStringLiteral("Prvi"));
    QWidget *page = new QWidget;
    // Uses page, so page has to stay declared before it: members are initialised in the order of
    // their declaration.
    QVBoxLayout *pageCol = new QVBoxLayout(page);
    QPushButton *field = new QPushButton(QStringLiteral("Polje"));
    QPushButton *signOut = new QPushButton(QStringLiteral("Odjava"));
    KeyboardWindow()
    {
        installKeyboardFocusRules();
        auto *col = new QVBoxLayout(&window);
        // Controls enter the window's focus chain as the layouts give them their parent. This
        // order makes the tab order first, field, sign-out, so sign-out directly follows the page
        // and is the natural next stop when the page goes.
        col->addWidget(first);
        pageCol->addWidget(field);
        col->addWidget(page);
        col->addWidget(signOut);
        signOut->setObjectName(QStringLiteral("logoutButton"));
        focusOnlyByUser(signOut);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
    }
};

// Sign-out takes the focus only from the user's own Tab or click: a page
// that hides (a tab switched, a message gone) or a control deleted under
// the focus hands it on to the window's other controls, never to sign-out,
// where Space would sign the user out at once.
void TstWindowHandling::signOutOnlyByTheUsersOwnMove_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("onSignOut");
    QTest::newRow("the page hides") << "hide page" << false;
    QTest::newRow("the focused control hides") << "hide control" << false;
    QTest::newRow("Tab from the last control") << "tab" << true;
    QTest::newRow("a click on it") << "click" << true;
}

void TstWindowHandling::signOutOnlyByTheUsersOwnMove()
{
    QFETCH(QString, how);
    QFETCH(bool, onSignOut);
    KeyboardWindow k;
    QVERIFY(QTest::qWaitForWindowActive(&k.window));
    // Focus is set with the Tab reason, as if the user had come by keyboard, and the next line
    // waits until it has arrived, so the step under test starts from a known place.
    k.field->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(k.field));
    if (how == QLatin1String("hide page"))
        k.page->hide();
    else if (how == QLatin1String("hide control"))
        k.field->hide();
    else if (how == QLatin1String("tab"))
        userKey(&k.window, Qt::Key_Tab);
    else
        userClickCentre(k.signOut, QRectF(k.signOut->rect()));
    // The Tab and click rows prove the other half of the rule: sign-out stays reachable when the
    // user moves there.
    if (onSignOut) {
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(k.signOut));
    } else {
        // With field hidden and sign-out barred, the first control is the one place left for the
        // focus.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(k.first));
        // Lets events still in the queue run and then looks again, so a late hand-over to sign-out
        // would be noticed.
        QTest::qWait(0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(k.first));
    }
}

// The keyboard keeps its place when what held it goes: a field done with
// Enter gives the focus up and gets it back; a control rebuilt by a reload
// (at once, through clearLayout, or a moment later once an answer came)
// hands it to its twin, the control of the same name in its place, with the
// ring; a nameless control's place goes to the nearest control round it.
void TstWindowHandling::keyboardPlaceKeptThroughARebuild_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a field gives the focus up") << "clear focus";
    QTest::newRow("rebuilt at once") << "rebuild";
    QTest::newRow("rebuilt through clearLayout") << "clear layout";
    QTest::newRow("rebuilt after a reload") << "rebuild later";
}

void TstWindowHandling::keyboardPlaceKeptThroughARebuild()
{
    QFETCH(QString, how);
    KeyboardWindow k;
    QVERIFY(QTest::qWaitForWindowActive(&k.window));
    // Three cards' buttons alike but for their names; the second has the focus.
    const auto build = [&k] {
        for (const char *name : {"Uredi 1", "Uredi 2", "Uredi 3"}) {
            auto *b = new QPushButton(QString::fromLatin1(name));
            // The same tooltip on all three, so that only the text tells them apart; finding the
            // twin by tooltip could pick the wrong card.
            b->setToolTip(QStringLiteral("Uredi stavku"));
            k.pageCol->addWidget(b);
        }
    };
    build();
    // Searches afresh on each call, because a rebuild replaces the button. The visible check
    // matters as well: a button added to a page already on screen is shown a moment later, which
    // is why callers poll.
    const auto second = [&k]() -> QWidget * {
        for (QPushButton *b : k.page->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Uredi 2") && b->isVisible())
                return b;
        return nullptr;
    };
    QTRY_VERIFY(second());
    // Becomes null when the button is deleted. A raw pointer would dangle, and could even equal
    // the address of the new button, so that the replacement looked like the old one.
    QPointer<QWidget> was = second();
    was->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), was.data());
    if (how == QLatin1String("clear focus")) {
        was->clearFocus();
        QTRY_COMPARE(QApplication::focusWidget(), was.data());
        // Getting the focus back is not enough: the ring has to be on the same control, so the
        // user can see where the keyboard is.
        QTRY_COMPARE(focusRingTarget(), was.data());
        return;
    }
    if (how == QLatin1String("clear layout")) {
        // The whole page column is emptied, field included, whereas the other two rebuilds spare
        // it. Nothing after this may rely on k.field.
        clearLayout(k.pageCol);
        build();
    } else if (how == QLatin1String("rebuild")) {
        // findChildren returns a list of its own, so deleting buttons inside the loop does not
        // disturb the walk over it.
        for (QPushButton *b : k.page->findChildren<QPushButton *>())
            if (b != k.field)
                delete b;
        build();
    } else {
        // The same deletion, but the page stays without the buttons for 150 ms before they are
        // built again. The place must be remembered over that gap and not settled for good on some
        // other control.
        for (QPushButton *b : k.page->findChildren<QPushButton *>())
            if (b != k.field)
                delete b;
        // The answer comes after a moment, the list is built again then.
        QTimer::singleShot(150, &k.window, build);
    }
    // Waits for a visible "Uredi 2" that is not the old button. If the old one is deleted, was is
    // null and any button found counts as new.
    QTRY_VERIFY(second() && second() != was.data());
    // The focus must be on the twin of the same name, not on "Uredi 1" or "Uredi 3", which differ
    // from it in text alone.
    QTRY_COMPARE(QApplication::focusWidget(), second());
    QTRY_COMPARE(focusRingTarget(), second());
}

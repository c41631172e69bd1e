/*
 * Drives the support dialog through its send, copy and version check paths and compares what it
 * shows and what it hands to its callbacks. Most tests build a Fixture, which opens the dialog
 * with recording callbacks whose outcome is set by plain flags; a test sets the flags, triggers
 * the action, then lets the event loop run until the coroutines settle. One test replaces the
 * callbacks with a real client and a local HTTP server. The fixture must outlive the dialog's
 * coroutine, because the callbacks and the end of that coroutine write into it.
 */
#include "support_dialog.h"

#include "app_version_check.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/press_tracker.h"
#include "app/widgets/neu_snack_bar.h"
#include "core/support/support_api.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "support/widgets/colour_checks.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "utils/coro_timer.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// Arguments of one call to the send callback, kept as received so that a missing value (nullopt)
// can be told apart from an empty string.
struct SendCall
{
    std::optional<QString> version;
    QString message;
    QString platform;
    std::optional<QString> user;
};

// Opens the dialog in its constructor. The callbacks capture this and read the flags when they are
// called, so a test may set sendFails, mailOpens or checkAnswer after construction, as long as it
// does so before the action.
struct Fixture
{
    // Must stay declared above task: members are initialised in declaration order, and start()
    // already uses the window while task is being initialised.
    QWidget window;
    std::vector<SendCall> sends;
    bool sendFails = false;
    bool mailOpens = false;
    int fallbacks = 0;
    QStringList mailBodies;
    QStringList clipboard;
    // Empty means the check gave no answer, false leads to the "up to date" line, and true to no
    // line in this dialog.
    std::optional<bool> checkAnswer;
    bool checkThrows = false;
    QCoro::Task<void> task;
    // Set when open() has finished; the destructor and the tests wait on it.
    bool closed = false;
    // The next send waits until released while `hold` is set.
    bool hold = false;
    // Points at the timer inside the waiting send. A QPointer, so it turns null by itself if that
    // coroutine frame is destroyed first.
    QPointer<QTimer> held;
    // The gate timer is never started by the send itself, so a held send waits until this call.
    // The zero timeout fires from the event loop, so the send resumes after release() has
    // returned. Does nothing when no send is held.
    void release()
    {
        if (held)
            held->start(0);
    }

    Fixture() : task(start()) {}
    // The dialog's coroutine writes into this fixture when it ends: close the
    // dialog as its window would and let it end while the fixture still lives.
    ~Fixture()
    {
        if (!closed) {
            // Deleting the overlays ends the dialog's wait, which lets start() run on to set
            // closed. The wait is bounded at 5 seconds, so a stuck task gives a warning and not a
            // hang.
            qDeleteAll(window.findChildren<NeuModalOverlay *>(Qt::FindDirectChildrenOnly));
            if (!QTest::qWaitFor([this] { return closed; }, 5000))
                qWarning("support dialog: its task did not end before the fixture went");
        }
    }
    // Runs at once up to its first real wait, so the dialog is already open when the constructor
    // returns and dialog() can be used straight away.
    QCoro::Task<void> start()
    {
        window.resize(900, 860);
        window.show();
        SupportDialogActions a;
        a.send = [this](std::optional<QString> v, QString m, QString p, std::optional<QString> u) -> QCoro::Task<void> {
            // Recorded before the hold and the failure, so a send that waits or throws is counted
            // too.
            sends.push_back({v, m, p, u});
            if (hold) {
                hold = false; // the first send only
                QTimer gate;
                gate.setSingleShot(true);
                held = &gate;
                co_await tesmor::nextTimeout(gate);
                held = nullptr;
            }
            // Thrown inside a coroutine, so the dialog meets it when it awaits the task, not at
            // the call itself.
            if (sendFails)
                throw ApiException(QStringLiteral("Network error"), 0);
            co_return;
        };
        a.buildPlainBody = [](QString v, QString m, QString p, QString s, QString u) {
            // Joins in the order user, subject, message, version, platform, which differs from the
            // parameter order. Empty parts keep their bar: user "Ana Anić" with no subject or
            // message gives "Ana Anić|||1.0.0|linux".
            return QStringList{u, s, m, v, p}.join(QLatin1Char('|'));
        };
        a.openMailto = [this](QString body) {
            mailBodies << body;
            return mailOpens;
        };
        a.copyEmailFallback = [this](QPointer<QWidget>) -> QCoro::Task<void> {
            ++fallbacks;
            co_return;
        };
        a.checkVersion = [this](QPointer<QWidget>) -> QCoro::Task<std::optional<bool>> {
            if (checkThrows)
                throw std::runtime_error("boom");
            co_return checkAnswer;
        };
        a.copyToClipboard = [this](const QString &t) { clipboard << t; };
        // The spaces around the name are deliberate input: blankDescriptionSendsNothing() expects
        // the field to show it trimmed.
        co_await SupportDialog::open(&window, QStringLiteral("  Ana Anić "), a, QStringLiteral("1.0.0"));
        closed = true;
    }
    SupportDialog *dialog() const { return SupportDialog::current(); }
    QStringList snacks() const
    {
        QStringList out;
        for (const NeuSnackBar *s : window.findChildren<NeuSnackBar *>())
            out << s->message();
        return out;
    }
    // Delivers one key press carrying the whole text. sendEvent() is synchronous, so the effect
    // can be checked on the next line.
    void type(QWidget *w, const QString &text)
    {
        // keyClicks cannot send characters outside Latin-1.
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &ev);
    }
};

} // namespace

class TstSupportDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
    }

    // The description holds nothing but white space, so it must count as missing. The checks
    // follow doSend() without waiting, which also requires the refusal to come before any
    // asynchronous step.
    void blankDescriptionSendsNothing()
    {
        Fixture f;
        SupportDialog *d = f.dialog();
        QVERIFY(d);
        QCOMPARE(d->userField()->text(), QStringLiteral("Ana Anić"));
        d->descriptionField()->setPlainText(QStringLiteral(" \n\t "));
        d->doSend();
        QCOMPARE(d->shownMessage(), QStringLiteral("Unesi opis problema"));
        QVERIFY(f.sends.empty());
        // Typing removes the message.
        f.type(d->descriptionField(), QStringLiteral("š"));
        QCOMPARE(d->shownMessage(), QString());
    }

    // Server, then mail program, then clipboard.
    void fallbackChain_data()
    {
        QTest::addColumn<bool>("sendFails");
        QTest::addColumn<bool>("mailOpens");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("fallbacks");
        QTest::newRow("server delivers") << false << false << false << "Zahtjev poslan." << 0;
        QTest::newRow("mail program") << true << true << false << "Otvorena je mail aplikacija." << 0;
        // An empty snack text means no snack bar is expected; the dialog stays open and the
        // fallback callback is counted instead.
        QTest::newRow("clipboard") << true << false << true << "" << 1;
    }
    void fallbackChain()
    {
        QFETCH(bool, sendFails);
        QFETCH(bool, mailOpens);
        QFETCH(bool, staysOpen);
        QFETCH(QString, snack);
        QFETCH(int, fallbacks);
        Fixture f;
        f.sendFails = sendFails;
        f.mailOpens = mailOpens;
        SupportDialog *d = f.dialog();
        d->userField()->clear();
        d->subjectField()->setText(QStringLiteral("Ispis"));
        d->descriptionField()->setPlainText(QStringLiteral("  Pisač ne radi.  "));
        d->doSend();
        QTRY_COMPARE(f.sends.size(), size_t(1));
        const SendCall &c = f.sends.front();
        QCOMPARE(c.version, std::optional<QString>(QStringLiteral("1.0.0")));
        QCOMPARE(c.message, QStringLiteral("Pisač ne radi."));
        QCOMPARE(c.platform, QStringLiteral("linux"));
        QCOMPARE(c.user, std::nullopt); // empty user name: absent
        // Wait for the send to end before looking at closed. In the clipboard row closed is
        // expected to be false, which already holds while the send is running, so without this
        // line the checks below could run before the fallback was called.
        QTRY_VERIFY(SupportDialog::current() == nullptr || !SupportDialog::current()->isSending());
        QTRY_COMPARE(f.closed, !staysOpen);
        // Snack bars are looked up under the window, so they are still found after the dialog has
        // closed.
        QCOMPARE(f.snacks(), snack.isEmpty() ? QStringList() : QStringList{snack});
        QCOMPARE(f.fallbacks, fallbacks);
        // The user field was cleared, so the expected text begins with a bare bar.
        if (sendFails) // the subject reaches only the mail text
            QCOMPARE(f.mailBodies, QStringList{QStringLiteral("|Ispis|Pisač ne radi.|1.0.0|linux")});
    }

    // A second press on "Pošalji" while the first send waits sends nothing
    // more: the button pressed stays (a render made again leaves it in
    // place), and the work of its press keeps it inert. With the shared press
    // guard off the second press sends again: nothing else stands in its way.
    void pressedAgainWhileSendingSendsOnce_data()
    {
        QTest::addColumn<bool>("guardOn");
        QTest::addColumn<size_t>("sent");
        QTest::newRow("guarded") << true << size_t(1);
        QTest::newRow("guard off") << false << size_t(2);
    }
    void pressedAgainWhileSendingSendsOnce()
    {
        QFETCH(bool, guardOn);
        QFETCH(size_t, sent);
        PressTracker::setGuardOnForTests(guardOn);
        // The guard setting is shared by the whole process. A failed check returns from the
        // function early, and the scope guard restores the setting in that case as well.
        const auto restore = qScopeGuard([] { PressTracker::setGuardOnForTests(true); });
        Fixture f;
        f.hold = true;
        SupportDialog *d = f.dialog();
        // The clicks go to real positions, so the window must be exposed and its layout at rest
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_VERIFY(viewSettled(&f.window));
        d->descriptionField()->setPlainText(QStringLiteral("Pisač ne radi."));
        // Becomes null if the button is deleted, which is how the check after the first click
        // notices a rebuilt button.
        QPointer<NeuPrimaryButton> send = d->sendButton();
        userClickCentre(send, send->faceRect());
        QTRY_VERIFY(f.held);
        QVERIFY(d->isSending());
        QVERIFY2(send, "the button pressed was made again under the pointer");
        userClickCentre(send, send->faceRect());
        // Gives the second press a turn of the event loop while the first send is still held. With
        // the guard off its send does not wait, since hold was cleared by the first one.
        QTest::qWait(0);
        f.release();
        QTRY_VERIFY(!f.held);
        QTRY_VERIFY(f.closed);
        QCOMPARE(f.sends.size(), sent);
    }

    // Copying has no required field: subject and description are empty here, and the dialog stays
    // open afterwards.
    void copyWorksWithoutDescription()
    {
        Fixture f;
        f.dialog()->doCopy();
        QCOMPARE(f.clipboard, QStringList{QStringLiteral("Ana Anić|||1.0.0|linux")});
        QCOMPARE(f.snacks(), QStringList{QStringLiteral("Tekst kopiran.")});
        QVERIFY(!f.closed);
    }

    void versionCheck_data()
    {
        QTest::addColumn<int>("answer"); // -1 none, 0 false, 1 true
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("line");
        QTest::newRow("current") << 0 << false << "Verzija je aktualna.";
        QTest::newRow("newer: its dialog speaks") << 1 << false << "";
        QTest::newRow("no answer") << -1 << false << "";
        QTest::newRow("failed") << -1 << true << "Provjera nije uspjela.";
    }
    void versionCheck()
    {
        QFETCH(int, answer);
        QFETCH(bool, throws);
        QFETCH(QString, line);
        Fixture f;
        // A negative answer leaves checkAnswer empty; 0 becomes false and 1 becomes true.
        if (answer >= 0)
            f.checkAnswer = answer == 1;
        f.checkThrows = throws;
        f.dialog()->doCheckVersion();
        // The row being enabled again marks the end of the check, whether it answered or threw.
        QTRY_VERIFY(f.dialog()->versionRow()->isEnabled());
        QCOMPARE(f.dialog()->checkResultText(), line);
    }

    // The real request: a 2xx answer counts as delivered even with "ok" false.
    void throughServer()
    {
        TestEnv env;
        TestServer server;
        server.post("/public/support/send_support_mail.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}});
        });
        // The client and the API object are declared before the window, so they are destroyed
        // after it and outlast the dialog that uses them.
        auto client = env.client(server.baseUrl());
        SupportApi api(*client);
        QWidget window;
        window.resize(900, 860);
        window.show();
        bool done = false;
        QCoro::connect(SupportDialog::open(api, UpdateServices{}, &window, QStringLiteral("Blagajna 1")), &window,
                       [&] { done = true; });
        SupportDialog *d = SupportDialog::current();
        QVERIFY(d);
        d->subjectField()->setText(QStringLiteral("Tema ne ide serveru"));
        d->descriptionField()->setPlainText(QStringLiteral("Ne radi čitač."));
        d->doSend();
        QTRY_VERIFY(done);
        QStringList snacks;
        for (const NeuSnackBar *b : window.findChildren<NeuSnackBar *>())
            snacks << b->message();
        QCOMPARE(snacks, QStringList{QStringLiteral("Zahtjev poslan.")});
        const Json body = Json::parse(server.lastRequest().body);
        // Comparing the whole dumped text, not single keys, also fails on an extra key, so it
        // proves that the subject is not sent.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"username":"Blagajna 1","message":"Ne radi čitač.","app_version":"1.0.0","platform":"linux"})"));
    }

    // Sending without a description shows a message line: the dialog grows
    // by it, its fields keep their height.
    void messageLineGrowsTheDialog()
    {
        Fixture f;
        SupportDialog *d = f.dialog();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_VERIFY(d->height() > 0);
        QTRY_VERIFY(viewSettled(&f.window));
        // Measured once the layout is at rest; sizes taken earlier could change without any
        // message line.
        const int userH = d->userField()->height();
        const int descH = d->descriptionField()->height();
        const int dialogH = d->height();
        NeuPrimaryButton *send = d->sendButton();
        userClickCentre(send, send->faceRect());
        QCOMPARE(d->shownMessage(), QStringLiteral("Unesi opis problema"));
        // The growth must exceed 20 pixels, so a rounding difference cannot pass: from 600, a
        // height of 620 still fails and 621 passes.
        QTRY_VERIFY2(d->height() > dialogH + 20, qPrintable(QStringLiteral("%1 -> %2").arg(dialogH).arg(d->height())));
        QCOMPARE(d->userField()->height(), userH);
        QCOMPARE(d->descriptionField()->height(), descH);
    }

    // "Pošalji" is tinted with the accent and its label reads well on it in
    // both modes.
    void sendButtonIsAccentTintedAndReadable()
    {
        for (const bool dark : {false, true}) {
            // Installed before the fixture, so the dialog is built under the theme being tested.
            TesmorMaterialTheme::install(dark);
            Fixture f;
            NeuPrimaryButton *send = f.dialog()->sendButton();
            QCOMPARE(send->params().label, QStringLiteral("Pošalji"));
            QCOMPARE(send->accentColor(), TesmorTokens::accent(&f.window));
            const QColor fill = send->fillColor();
            // The caption is blended over the fill first, so the ratio is taken between the
            // colours as seen even if the caption is translucent.
            const QColor caption = blendOver(send->captionColor(), fill);
            const double ratio = contrastRatio(caption, fill);
            // 4.5:1 is the WCAG AA minimum for normal size text.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 mode: %2 on %3 is %4:1")
                                                  .arg(dark ? "dark" : "light", caption.name(), fill.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        TesmorMaterialTheme::install(false);
    }

    // Saves one picture for each mode, with a description and a finished version check, so that
    // the result line is part of the measured and pictured dialog.
    void looks()
    {
        for (const bool dark : {false, true}) {
            TesmorMaterialTheme::install(dark);
            Fixture f;
            f.dialog()->descriptionField()->setPlainText(QStringLiteral("Ne mogu ispisati račun."));
            // False makes the check end with a visible line; it must be set before
            // doCheckVersion() reads it.
            f.checkAnswer = false;
            f.dialog()->doCheckVersion();
            QTRY_VERIFY(f.dialog()->versionRow()->isEnabled());
            QTRY_VERIFY(viewSettled(&f.window));
            // The whole dialog fits the window in either mode.
            const QRect shown(f.dialog()->mapTo(&f.window, QPoint(0, 0)), f.dialog()->size());
            // On failure prints position and size, for example "250,-12 400x884" for a dialog that
            // sticks out at the top.
            QVERIFY2(f.window.rect().contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
            saveTestShot(&f.window, QStringLiteral("support_dialog_%1").arg(dark ? "dark" : "light"));
        }
        TesmorMaterialTheme::install(false);
    }
};

// The test class is defined in a source file, so its generated moc code has to be included below
// it.
QTEST_MAIN(TstSupportDialog)
#include "tst_support_dialog.moc"

// "PDF ponude": the three status lines, a stored value of blanks, trimming,
// a cancelled chooser, choosing and resetting by clicking as a user would.
#include "core/preferences.h"
#include "ponude/screens/pdf_ponude_settings_screen.h"
#include "ponude/utils/ponuda_pdf.h"
#include "support/test_env.h"
#include "app/widgets/widget_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString key() { return QString::fromLatin1(ponude::kPdfFolderKey); }

// Stands in for the folder dialog. `answer` starts as an empty optional, which is a cancelled
// dialog, and `asked` counts the calls. Both are shared pointers, so a test can change the answer
// after the screen has taken the function, and `Chooser().fn()` stays valid once the temporary is
// gone.
struct Chooser
{
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    std::shared_ptr<std::optional<QString>> answer = std::make_shared<std::optional<QString>>();
    FolderChooser fn() const
    {
        // The captures live in the lambda object, not in the coroutine's frame. There is no
        // co_await here, so both are read before the call returns; a wait added ahead of those
        // reads would need the lambda kept alive until then.
        return [asked = asked, answer = answer](QString) -> QCoro::Task<std::optional<QString>> {
            ++*asked;
            co_return std::optional<QString>(*answer);
        };
    }
};

// Clicks the middle of a control as the user would.
void click(QWidget *w)
{
    // A failed QVERIFY returns from this helper alone, so the calling test goes on to its next
    // line with the failure already recorded.
    QVERIFY(w->isVisible());
    userClickCentre(w, QRectF(QPointF(0, 0), QSizeF(w->size())));
    QCoreApplication::processEvents();
}
} // namespace

// Each test function builds its own preferences and screen, so no stored folder leaks from one to
// the next. Stored values are set before the screen is built; later changes come from clicks, with
// `Chooser` supplying the answer.
class TstPdfPonudeSettingsScreen : public QObject
{
    Q_OBJECT
private slots:
    void statusLines_data()
    {
        QTest::addColumn<int>("stored"); // 0 none, 1 blanks, 2 existing with blanks around, 3 missing
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reset");
        QTest::newRow("no preference") << 0 << "Odaberi mapu gdje se spremaju PDF ponude." << false;
        QTest::newRow("blanks only") << 1 << "Odaberi mapu gdje se spremaju PDF ponude." << false;
        QTest::newRow("existing, trimmed") << 2 << "Mapa postoji na disku." << true;
        QTest::newRow("deleted folder") << 3 << "Upozorenje: mapa ne postoji ili nije dostupna." << true;
    }
    void statusLines()
    {
        QFETCH(int, stored);
        QFETCH(QString, status);
        QFETCH(bool, reset);
        TestEnv env;
        QTemporaryDir dir;
        if (stored == 1)
            env.prefs->setString(key(), QStringLiteral("   "));
        if (stored == 2)
            env.prefs->setString(key(), QStringLiteral("  ") + dir.path() + QStringLiteral("  "));
        // The temporary folder is new and empty, so this path inside it does not exist.
        if (stored == 3)
            env.prefs->setString(key(), dir.path() + QStringLiteral("/obrisana"));
        PdfPonudeSettingsScreen screen(*env.prefs, Chooser().fn());
        screen.resize(1000, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(!screen.loading());
        QCOMPARE(screen.statusText(), status);
        QCOMPARE(screen.resetShown(), reset);
        // `resetShown()` is the screen's own account, `isVisible()` what the shown window really
        // has; the two must agree.
        QCOMPARE(screen.resetButton()->isVisible(), reset);
        // Blanks must read like no preference at all, so rows 0 and 1 share the same folder text.
        if (stored <= 1)
            QCOMPARE(screen.folderText(), QStringLiteral("Nije odabrana nijedna mapa."));
        if (stored == 2)
            QCOMPARE(screen.folderText(), dir.path());
    }

    // The steps build on one another: the folder stored by the second is what the blank answer
    // must leave alone and what the reset then removes.
    void chooseCancelAndReset()
    {
        TestEnv env;
        QTemporaryDir dir;
        Chooser chooser;
        PdfPonudeSettingsScreen screen(*env.prefs, chooser.fn());
        screen.resize(1000, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // Cancelled: nothing changes.
        click(screen.chooseButton());
        // Proves that the click reached the chooser; without it, a missed click would also leave
        // everything unchanged.
        QCOMPARE(*chooser.asked, 1);
        QVERIFY(!env.prefs->contains(key()));
        QCOMPARE(screen.folderText(), QStringLiteral("Nije odabrana nijedna mapa."));

        // Chosen with blanks around: stored trimmed.
        *chooser.answer = QStringLiteral(" ") + dir.path() + QStringLiteral(" ");
        click(screen.chooseButton());
        QCOMPARE(env.prefs->getString(key()).value_or(QString()), dir.path());
        QCOMPARE(screen.statusText(), QStringLiteral("Mapa postoji na disku."));
        QVERIFY(screen.resetButton()->isVisible());

        // A blank answer counts as cancelled.
        *chooser.answer = QStringLiteral("   ");
        click(screen.chooseButton());
        QCOMPARE(env.prefs->getString(key()).value_or(QString()), dir.path());

        click(screen.resetButton());
        // Resetting removes the key itself and does not store an empty text under it.
        QVERIFY(!env.prefs->contains(key()));
        QCOMPARE(screen.statusText(), QStringLiteral("Odaberi mapu gdje se spremaju PDF ponude."));
        QVERIFY(!screen.resetButton()->isVisible());
    }

    // Pictures for a person to look at, light and dark at two widths; the
    // warning line is drawn in the theme's error colour.
    void shots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (bool dark : {false, true})
            for (int width : {1000, 1400})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(dark ? "dark" : "light").arg(width)))
                    << dark << width;
    }
    void shots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        shots::Mode mode(dark);
        TestEnv env;
        // The warning depends on this folder being absent from the machine that runs the test.
        env.prefs->setString(key(), QStringLiteral("/home/prodaja/Dokumenti/Ponude/2026/obrisana mapa"));
        auto *screen = new PdfPonudeSettingsScreen(*env.prefs, Chooser().fn());
        shots::Host host(screen, 0);
        host.resize(width, 520);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage img = shots::grab(&host);
        shots::save(img, QStringLiteral("pdf_ponude_settings_%1_%2").arg(dark ? "dark" : "light").arg(width));
        QCOMPARE(screen->statusText(), QStringLiteral("Upozorenje: mapa ne postoji ili nije dostupna."));
        const QColor error = TesmorMaterialTheme::scheme(dark).error;
        bool found = false;
        // Text edges blend into the background, so a pixel within 40 of the error colour counts as
        // a match; both loops stop at the first one.
        for (int y = 0; y < img.height() && !found; ++y)
            for (int x = 0; x < img.width() && !found; ++x)
                found = shots::channelDistance(img.pixelColor(x, y), error) < 40;
        QVERIFY2(found, "the warning is drawn in the error colour");
    }
};

QTEST_MAIN(TstPdfPonudeSettingsScreen)
#include "tst_pdf_ponude_settings_screen.moc"

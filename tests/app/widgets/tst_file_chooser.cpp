/*
 * Checks which folder a chooser opens in and that the keyboard returns to the button that opened
 * it. The first test asks ChooserFolders directly, with folders named by a table; the other two
 * drive the real dialogs. A chooser call returns only once its dialog is closed, so those tests
 * first arm answerNextChooser with the answer, a path for a choice or an empty string for a
 * cancel, and then open the chooser. The remembered folder is kept in the preferences of a TestEnv
 * that each test makes for itself.
 */
#include "app/widgets/file_chooser.h"
#include "core/preferences.h"
#include "core/shell/chooser_folders.h"
#include "core/shell/toolkit_translations.h"
#include "support/test_env.h"
#include "support/widgets/chooser_answer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

class TstFileChooser : public QObject
{
    Q_OBJECT
private slots:
    // Where a chooser opens: what the caller knows, else the folder last used
    // for the same purpose, else the documents folder; a remembered folder
    // that is gone is passed over.
    void startFolders_data()
    {
        QTest::addColumn<QString>("remembered"); // "a", "b", "gone" or none
        QTest::addColumn<QString>("preferred");  // the same
        QTest::addColumn<QString>("expected");   // "a", "b" or "docs"
        QTest::newRow("nothing known") << "" << "" << "docs";
        QTest::newRow("last one used") << "a" << "" << "a";
        QTest::newRow("the caller's folder first") << "a" << "b" << "b";
        QTest::newRow("the caller's folder is gone") << "a" << "gone" << "a";
        QTest::newRow("the last one is gone") << "gone" << "" << "docs";
    }
    void startFolders()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, preferred);
        QFETCH(QString, expected);
        TestEnv env;
        QTemporaryDir a, b;
        // Turns a table word into a path. "gone" is a subfolder of a that is never created, so its
        // parent exists while it does not; an empty word gives an empty path, which stands for no
        // folder known.
        const auto folder = [&](const QString &name) {
            return name == QLatin1String("a")      ? a.path()
                   : name == QLatin1String("b")    ? b.path()
                   : name == QLatin1String("gone") ? a.path() + QStringLiteral("/nicega")
                                                   : QString();
        };
        ChooserFolders folders(*env.prefs);
        // With an empty word the key is left unset, the state of a purpose that was never used,
        // instead of being written as an empty string.
        if (!remembered.isEmpty())
            env.prefs->setString(ChooserFolders::key(QStringLiteral("logo")), folder(remembered));
        // For the row with "a" remembered and "gone" preferred, the caller's path does not exist,
        // so the answer must come from the preference and be a's path.
        const QString start = folders.startFolder(QStringLiteral("logo"), folder(preferred));
        QCOMPARE(start, expected == QLatin1String("docs") ? ChooserFolders::documentsFolder() : folder(expected));
        // Another purpose keeps its own.
        QCOMPARE(folders.startFolder(QStringLiteral("installer")), ChooserFolders::documentsFolder());
    }

    // The real chooser, in Croatian, opens in the documents folder the first
    // time and where the user chose a file the next time; a cancel changes
    // nothing.
    void chooserOpensWhereTheUserLastChose()
    {
        QVERIFY(tesmor::shell::installToolkitTranslations(*qApp, QLocale(QLocale::Croatian, QLocale::Croatia)));
        TestEnv env;
        ChooserFolders folders(*env.prefs);
        // folders has to outlive the chooser calls below. It is a local of this test, which is why
        // the last line takes the pointer back with nullptr.
        tesmor::chooser::setFolders(&folders);
        QTemporaryDir pick;
        const QString file = QDir(pick.path()).filePath(QStringLiteral("setup.exe"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MZ");
        f.close();
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString openedIn, lookIn;
        // Writes into the two captured strings, which are read after the chooser has returned.
        // openedIn is overwritten on each opening, so a comparison concerns the latest one.
        const auto see = [&](QFileDialog *dialog) {
            openedIn = dialog->directory().absolutePath();
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel")))
                lookIn = label->text();
        };
        answerNextChooser(see, file);
        const QString chosen = tesmor::chooser::openFile(&window, QStringLiteral("installer"),
                                                         QStringLiteral("Odaberi Windows installer (.exe)"),
                                                         QStringLiteral("*.exe"));
        QCOMPARE(QFileInfo(chosen).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        QCOMPARE(openedIn, QDir(ChooserFolders::documentsFolder()).absolutePath());
        // The toolkit's own words are Croatian.
        QVERIFY(!lookIn.isEmpty());
        // translate() hands back its source text when no translation is found, so this comparison
        // alone would also pass in English; the next one rules that out.
        QCOMPARE(lookIn, QCoreApplication::translate("QFileDialog", "Look in:"));
        QVERIFY2(lookIn != QLatin1String("Look in:"), qPrintable(lookIn));
        QVERIFY(QCoreApplication::translate("QPrintDialog", "Print") != QLatin1String("Print"));

        // The empty answer cancels. This opening must start in the folder of the file chosen
        // before, and the third must start there again, which shows that the cancel did not
        // overwrite the remembered folder.
        answerNextChooser(see, QString());
        QVERIFY(tesmor::chooser::openFile(&window, QStringLiteral("installer"), QStringLiteral("x"), QStringLiteral("*.exe"))
                    .isEmpty());
        QCOMPARE(openedIn, QDir(pick.path()).absolutePath());
        answerNextChooser(see, QString());
        tesmor::chooser::openFile(&window, QStringLiteral("installer"), QStringLiteral("x"), QStringLiteral("*.exe"));
        QCOMPARE(openedIn, QDir(pick.path()).absolutePath());
        // Remembered across a restart.
        env.restartPrefs();
        // Built anew over the restarted preferences, so nothing held in folders can supply the
        // answer.
        QCOMPARE(ChooserFolders(*env.prefs).startFolder(QStringLiteral("installer")), QFileInfo(file).absolutePath());
        tesmor::chooser::setFolders(nullptr);
    }

    // Each way to a chooser, opened with Space on a button and closed by a
    // choice or a cancel: the window that opened it has the keyboard again,
    // on that button, and the next key reaches it. No window manager gives
    // the keyboard back here (nor on a bare X server).
    void keyboardComesBackAfterTheChooser_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("chosen");
        // Two rows per way, eight in all, tagged like "openFile, cancelled". The names must match
        // the strings compared in the test body, where one that fits none of the first three falls
        // through to folderChooser.
        for (const char *way : {"openFile", "openFiles", "existingFolder", "folderChooser"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, cancelled").arg(QLatin1String(way)))) << way << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, chosen").arg(QLatin1String(way)))) << way << true;
        }
    }
    void keyboardComesBackAfterTheChooser()
    {
        QFETCH(QString, way);
        QFETCH(bool, chosen);
        TestEnv env;
        QTemporaryDir pick;
        const QString file = QDir(pick.path()).filePath(QStringLiteral("prodaja.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a;b\n");
        f.close();

        QWidget window;
        auto *col = new QVBoxLayout(&window);
        // The buttons are created in this order under one parent, so Tab leads from open to after;
        // the last checks rely on it.
        auto *before = new QPushButton(QStringLiteral("Prije"), &window);
        auto *open = new QPushButton(QStringLiteral("Odaberi datoteku"), &window);
        auto *after = new QPushButton(QStringLiteral("Poslije"), &window);
        col->addWidget(before);
        col->addWidget(open);
        col->addWidget(after);
        QString answer;
        // All four ways end in one string that is empty after a cancel: several files are joined
        // with commas, and a missing value from folderChooser becomes an empty string.
        QObject::connect(open, &QPushButton::clicked, &window, [&] {
            QWidget *w = &window;
            const QString purpose = QStringLiteral("import");
            if (way == QLatin1String("openFile"))
                answer = tesmor::chooser::openFile(w, purpose, QStringLiteral("Uvoz"), QStringLiteral("*.csv"));
            else if (way == QLatin1String("openFiles"))
                answer = tesmor::chooser::openFiles(w, purpose, QStringLiteral("Uvoz"), QStringLiteral("*.csv")).join(',');
            else if (way == QLatin1String("existingFolder"))
                answer = tesmor::chooser::existingFolder(w, purpose, QStringLiteral("Mapa"));
            else
                answer = await(tesmor::chooser::folderChooser(w, purpose)(QStringLiteral("Mapa"))).value_or(QString());
        });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        open->setFocus(Qt::TabFocusReason);

        const bool folder = way == QLatin1String("existingFolder") || way == QLatin1String("folderChooser");
        // Armed before the key press, because the clicked handler runs the whole chooser inside
        // keyClick and answer is already set when that returns. Folder ways are answered with the
        // directory, file ways with the file in it.
        answerNextChooser([](QFileDialog *) {}, chosen ? (folder ? pick.path() : file) : QString());
        QTest::keyClick(open, Qt::Key_Space);
        QCOMPARE(answer.isEmpty(), !chosen);

        // Activation arrives through the event loop, so it is polled for; the focus is then
        // expected without further waiting.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), open);
        // The keyboard goes on from the button, as the user left it.
        int pressed = 0;
        QObject::connect(after, &QPushButton::clicked, &window, [&pressed] { ++pressed; });
        // The keys go to whichever widget has the focus, not to a named button, so the Tab and the
        // Space follow the path a user's keys would take.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(pressed, 1);
    }
};

QTEST_MAIN(TstFileChooser)
#include "tst_file_chooser.moc"

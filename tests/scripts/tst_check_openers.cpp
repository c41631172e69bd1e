// The opener check run by scripts/test, on a small tree of its own: one
// planted file a row, a way of showing a file that goes past the one opener
// or one that is allowed.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

class TstCheckOpeners : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fails");
        // The names are put together here, or the check would read them in
        // its own test's planted rows as if they were code of the program.
        const QByteArray services = QByteArray("QDesktop") + "Services";
        const QByteArray fileUrl = "QUrl::from" + QByteArray("LocalFile(path)");
        const QByteArray desktopOpen = services + "::openUrl(" + fileUrl + ");\n";
        const QByteArray program = QByteArray("xdg") + "-open";
        const QByteArray opener = QByteArray("Desktop") + "Opener";
        QTest::newRow("a screen hands a file to the desktop") << "src/ponude/screens/offer_screen.cpp" << desktopOpen
                                                              << true;
        QTest::newRow("a mail link from the login screen")
            << "src/login/login_screen.cpp" << services + "::openUrl(mailto);\n" << false;
        QTest::newRow("a file URL from the mail service")
            << "src/core/support/support_mail_service.cpp" << desktopOpen << true;
        QTest::newRow("the old unchecked opener by name")
            << "src/features/alpha/screens/alpha_screen.cpp" << QByteArray("open") + "WithDefaultApp(path);\n" << true;
        QTest::newRow("the export helper's own opener")
            << "src/utils/excel_export_helper.cpp" << QByteArray("bool open") + "WithDesktop(const QString &);\n"
            << true;
        QTest::newRow("a desktop program run by a feature")
            << "src/features/alpha/vm/alpha_vm.cpp" << "QProcess::startDetached(\"" + program + "\", {path});\n"
            << true;
        QTest::newRow("the desktop program in the one opener")
            << "src/core/files/desktop_opener.h" << "QString program = \"" + program + "\";\n" << false;
        QTest::newRow("an opener built by a screen")
            << "src/povrat_robe/widgets/platform.cpp" << "services.opener = " + opener + "().asOpen();\n" << true;
        QTest::newRow("the one opener built where it lives")
            << "src/core/files/desktop_opener.cpp" << "FileOpener desktopOpener() { return " + opener + "().asOpen(); }\n"
            << false;
        QTest::newRow("the application's opener taken") << "src/ponude/widgets/pdf_ui.cpp"
                                                        << QByteArray("FileOpener o = givenOrDesktop(hooks.opener);\n")
                                                        << false;
        QTest::newRow("a viewer started detached by a screen")
            << "src/ponude/screens/offer_screen.cpp" << QByteArray("QProcess::startDetached(viewer, {path});\n")
            << true;
        QTest::newRow("a viewer started by a process of its own")
            << "src/povrat_robe/widgets/pdf.cpp" << QByteArray("QProcess p;\np.start(viewer, {path});\n") << true;
        QTest::newRow("the C library's shell")
            << "src/features/alpha/vm/alpha_vm.cpp" << QByteArray("std::system(command.constData());\n") << true;
        QTest::newRow("a pipe to a program")
            << "src/utils/export.cpp" << QByteArray("FILE *f = popen(command, \"r\");\n") << true;
        QTest::newRow("the checked installer started by the self-update")
            << "src/core/update/self_update.cpp"
            << QByteArray("return QProcess::startDetached(file, args);\n") << false;
        QTest::newRow("words that only end alike")
            << "src/app/widgets/fonts.cpp" << QByteArray("auto f = QFontDatabase::systemFont(kind); m.system();\n")
            << false;
        QTest::newRow("a test's fake opener") << "tests/ponude/tst_offer.cpp" << desktopOpen << false;
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, fails);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), QStringLiteral("src/core/files/file_shown.cpp"), "// the one way\n");
        writeFile(dir.path(), file, text);

        verifyVerdict(QStringLiteral("check-openers"), dir.path(), fails ? file : QString(),
                      QStringLiteral("problem(s)"));
    }
};

QTEST_GUILESS_MAIN(TstCheckOpeners)
#include "tst_check_openers.moc"

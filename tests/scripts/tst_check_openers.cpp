// The opener check run by scripts/test, on a small tree of its own: one
// planted file a row, a way of showing a file that goes past the one opener
// or one that is allowed.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Tests two duties of check-openers, each with its own table. plantedFiles() asks whether one
// source may open a file or start a program at its path. writtenFilesAreListed() plants several
// sources and a list, and asks whether each place that takes a written file's outcome is tied to a
// test of its message. Both build a new temporary tree for every row and put a file_shown.cpp in
// it before the row's own files.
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
        // Gives one statement that hands a local file to the desktop. Several rows plant it
        // unchanged at different paths, so that the path alone decides their verdict.
        const QByteArray desktopOpen = services + "::openUrl(" + fileUrl + ");\n";
        const QByteArray program = QByteArray("xdg") + "-open";
        const QByteArray opener = QByteArray("Desktop") + "Opener";
        QTest::newRow("a screen hands a file to the desktop") << "src/ponude/screens/offer_screen.cpp" << desktopOpen
                                                              << true;
        // The same desktop call passes here because it opens a mail link. The next row plants a
        // file URL in the mail service and fails, so what is opened matters as well.
        QTest::newRow("a mail link from the login screen")
            << "src/login/login_screen.cpp" << services + "::openUrl(mailto);\n" << false;
        QTest::newRow("a file URL from the mail service")
            << "src/core/support/support_mail_service.cpp" << desktopOpen << true;
        QTest::newRow("the old unchecked opener by name")
            << "src/features/alpha/screens/alpha_screen.cpp" << QByteArray("open") + "WithDefaultApp(path);\n" << true;
        // A bare declaration is enough to fail: the file must not offer an opener of its own,
        // whether or not anything calls it.
        QTest::newRow("the export helper's own opener")
            << "src/utils/excel_export_helper.cpp" << QByteArray("bool open") + "WithDesktop(const QString &);\n"
            << true;
        // Two signs stand in this line, the detached start and the program's name. The viewer row
        // further down shows that the detached start is enough without a known name.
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
        // Here the process is an object and start() is called on it a line later, so looking for
        // the static startDetached alone would not find it.
        QTest::newRow("a viewer started by a process of its own")
            << "src/povrat_robe/widgets/pdf.cpp" << QByteArray("QProcess p;\np.start(viewer, {path});\n") << true;
        QTest::newRow("the C library's shell")
            << "src/features/alpha/vm/alpha_vm.cpp" << QByteArray("std::system(command.constData());\n") << true;
        QTest::newRow("a pipe to a program")
            << "src/utils/export.cpp" << QByteArray("FILE *f = popen(command, \"r\");\n") << true;
        // A detached start fails in a screen but passes at this path, where the program started is
        // the installer and not a viewer for a written file.
        QTest::newRow("the checked installer started by the self-update")
            << "src/core/update/self_update.cpp"
            << QByteArray("return QProcess::startDetached(file, args);\n") << false;
        // systemFont only begins with the word system, and m.system() is a member of some object.
        // Neither is the C library's function, which the row with std::system must still catch.
        QTest::newRow("words that only end alike")
            << "src/app/widgets/fonts.cpp" << QByteArray("auto f = QFontDatabase::systemFont(kind); m.system();\n")
            << false;
        // Word for word the statement that fails in the first row; under tests/ it is allowed.
        QTest::newRow("a test's fake opener") << "tests/ponude/tst_offer.cpp" << desktopOpen << false;
        // An opener is called by showWrittenFile alone (the type holds it);
        // keeping and handing one on is no call.
        QTest::newRow("an opener kept by a constructor")
            << "src/features/alpha/vm/alpha_vm.cpp"
            << QByteArray("AlphaVM::AlphaVM(FileOpener opener)\n    : m_opener(std::move(opener)), m_open(givenOrDesktop(opener))\n{\n}\n")
            << false;
        QTest::newRow("the application's opener handed out")
            << "src/ponude/widgets/ui.cpp" << QByteArray("FileOpener o = desktopOpener();\n") << false;
        // What a writer says is the reviewer's to read: a folder asked for in a
        // source that writes files, and its own files' texts, are no finding.
        const QByteArray saved = QByteArray("QSave") + "File out(path);\nout.open(QIODevice::WriteOnly);\nout.commit();\n";
        QTest::newRow("a folder asked for where files are written")
            << "src/features/alpha/screens/alpha_screen.cpp"
            << saved + "m_ui.snack(QStringLiteral(\"Odaberite mapu u koju se izvoz sprema.\"), false);\n" << false;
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

        // Only the file is expected, not a line. The wording carries no number, so a row is not
        // tied to how many problems its text raises.
        verifyVerdict(QStringLiteral("check-openers"), dir.path(), fails ? file : QString(),
                      QStringLiteral("problem(s)"));
    }

    // Every source that takes a written file's outcome is listed with the
    // test that checks its message: a new one, a stale line, a test that is
    // not there or never looks at the message each fail.
    void writtenFilesAreListed_data()
    {
        QTest::addColumn<QStringList>("files"); // path, text, path, text, ...
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("named");
        const QString site = QStringLiteral("src/features/alpha/vm/alpha_vm.cpp");
        const QString call = QStringLiteral("WrittenFile w = co_await showWrittenFile(m_opener, path);\n");
        const QString test = QStringLiteral("tests/features/alpha/tst_alpha.cpp");
        const QString checks = QStringLiteral("void TstAlpha::export()\n{\n    QCOMPARE(snack, writtenFileText(path, true));\n}\n");
        // A list line holds the source's path, a space, and the test as path::function. Its
        // function, export, must match the body planted by checks, or the passing rows would fail.
        const QByteArray line = "src/features/alpha/vm/alpha_vm.cpp tests/features/alpha/tst_alpha.cpp::export\n";
        const QString list = QStringLiteral("scripts/written-files.txt");
        QTest::newRow("listed, its test checks the message") << QStringList{site, call, test, checks} << line << QString();
        // The source and its test are both in order; only the list is empty. The source is named,
        // since that is where the unlisted outcome is taken.
        QTest::newRow("a new call site without a line") << QStringList{site, call, test, checks} << QByteArray() << site;
        // The screen never calls showWrittenFile itself. It counts as a site because writeAlphaPdf
        // is declared to answer a WrittenFile, even wrapped in an optional and a task, so the
        // return type has to be followed across files.
        QTest::newRow("a caller of a flow that answers a written file")
            << QStringList{QStringLiteral("src/features/alpha/vm/alpha_flow.h"),
                           QStringLiteral("QCoro::Task<std::optional<WrittenFile>> writeAlphaPdf(Services s);\n"),
                           QStringLiteral("src/features/alpha/screens/alpha_screen.cpp"),
                           QStringLiteral("const auto written = co_await writeAlphaPdf(services);\n")}
            << QByteArray() << QStringLiteral("src/features/alpha/screens/alpha_screen.cpp");
        // A flow that answers the written file hands it on to its caller,
        // which says it; a call beside it that is not handed on is a site.
        const QString flow = QStringLiteral("src/features/alpha/vm/alpha_flow.cpp");
        const QString handsOn = QStringLiteral("QCoro::Task<WrittenFile> runAlphaSave(Services s)\n{\n"
                                               "    WrittenFile w = co_await showWrittenFile(s.opener, path);\n"
                                               "    co_return w;\n}\n");
        const QString callsFlow = QStringLiteral("WrittenFile w = co_await runAlphaSave(m_services);\n");
        // The flow calls showWrittenFile and has no line of its own, yet the row passes: it
        // returns w with co_return. The duty moves to its caller, which the list covers.
        QTest::newRow("a flow that hands the outcome on, its caller listed")
            << QStringList{flow, handsOn, site, callsFlow, test, checks} << line << QString();
        // reprint() keeps its outcome, so the flow's file is named although runAlphaSave in it is
        // excused. Handing on has to be judged function by function, not once for the file.
        QTest::newRow("a flow that hands one outcome on and takes another itself")
            << QStringList{flow,
                           handsOn + QStringLiteral("void AlphaFlow::reprint()\n{\n"
                                                    "    WrittenFile w = co_await showWrittenFile(m_opener, path);\n}\n"),
                           site, callsFlow, test, checks}
            << line << flow;
        // Here runAlphaSave is only declared and has no body that hands anything on. The
        // declaration must not excuse the call in reprint() that follows it.
        QTest::newRow("a flow declared, the file taking the outcome itself")
            << QStringList{flow,
                           QStringLiteral("QCoro::Task<WrittenFile> runAlphaSave(Services s);\n"
                                          "void AlphaFlow::reprint()\n{\n"
                                          "    WrittenFile w = co_await showWrittenFile(m_opener, path);\n}\n"),
                           site, callsFlow, test, checks}
            << line << flow;
        // With the call only in a comment, the source is no site any more. The list is named
        // because its line now covers nothing.
        QTest::newRow("a call only in a comment leaves the line stale")
            << QStringList{site, QStringLiteral("// was: showWrittenFile(m_opener, path)\n"), test, checks} << line << list;
        // The test file exists, but it defines other() where the list says export. Finding the
        // path is not enough; the function has to be there too.
        QTest::newRow("a line naming a test that is not there")
            << QStringList{site, call, test, QStringLiteral("void TstAlpha::other() {}\n")} << line << list;
        // The function exists and even mentions writtenFileText, but only in a comment. Comments
        // have to be dropped from tests as well as sources before the message is looked for.
        QTest::newRow("a test that names the message only in a comment")
            << QStringList{site, call, test,
                           QStringLiteral("void TstAlpha::export()\n{\n    // writtenFileText(path, true)\n    QVERIFY(ok);\n}\n")}
            << line << list;
    }
    void writtenFilesAreListed()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, list);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // This definition contains the name showWrittenFile and has no line in the list. The
        // passing rows show that the place that defines it is not taken for a caller.
        writeFile(dir.path(), QStringLiteral("src/core/files/file_shown.cpp"),
                  "QCoro::Task<WrittenFile> showWrittenFile(FileOpener opener, QString path) { }\n");
        // Takes the strings in pairs, a path and then its text, so four strings give two files.
        // The bound i + 1 keeps a last path without a text from reading past the end.
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            writeFile(dir.path(), files[i], files[i + 1].toUtf8());
        // Written even when the row's list is empty, so those rows test a list without the needed
        // line and not a tree without a list.
        writeFile(dir.path(), QStringLiteral("scripts/written-files.txt"), list);
        verifyVerdict(QStringLiteral("check-openers"), dir.path(), named, QStringLiteral("problem(s)"));
    }
};

// Nothing here opens a window or a real file viewer: the planted code is only text. The guiless
// main therefore suffices, and the test runs without a display.
QTEST_GUILESS_MAIN(TstCheckOpeners)
#include "tst_check_openers.moc"

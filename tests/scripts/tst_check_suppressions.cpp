// The check run by scripts/test that a silenced warning says why, on a small
// tree of its own: one planted file a row.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Plants one file a row beside a clean source and asks check-suppressions whether a silenced
// warning there carries its reason. A row gives a path, a text and a flag for failure;
// plantedFiles puts a line before the text and turns the flag into the path with :2, or into an
// empty name for a pass. The path matters as much as the text, since sources, CMake files and
// shell scripts write comments and flags differently, and some places are not searched.
class TstCheckSuppressions : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fails");
        // The words are put together here, or this file would fail the check itself.
        const QByteArray pragma = QByteArray("#pragma GCC diagnostic ") + "ignored \"-Wshadow\"";
        const QByteArray flag = QByteArray("-W") + "no-shadow";
        const QByteArray reason = " the generated table repeats a name on purpose";

        QTest::newRow("pragma with its reason") << "src/core/a.cpp" << pragma + " //" + reason + "\n" << false;
        QTest::newRow("pragma with no comment") << "src/core/a.cpp" << pragma + "\n" << true;
        QTest::newRow("pragma with a one-word comment") << "src/core/a.h" << pragma + " // needed\n" << true;
        QTest::newRow("pragma with a block comment") << "tests/core/tst_a.cpp"
                                                     << pragma + " /*" + reason + " */\n" << false;
        QTest::newRow("pragma inside a macro") << "src/core/a.h"
                                               << "#define QUIET _Pragma(\"GCC diagnostic " + QByteArray("ignored")
                                                      + " \\\"-Wshadow\\\"\")\n"
                                               << true;
        // In a C++ source such a flag is only text and silences nothing, unlike in CMake or a
        // shell script, where the same word is refused.
        QTest::newRow("a flag named in a text")
            << "tests/core/tst_a.cpp"
            << QByteArray("const char *help = \"-W") + "no-unused is not passed\";\nQStringList args{\"-W" + "no-unused\"};\n"
            << false;
        QTest::newRow("a comment that names a pragma") << "src/core/a.cpp" << "// no " + pragma + " here\n" << false;
        QTest::newRow("flag in CMake with its reason")
            << "CMakeLists.txt" << "add_compile_options(" + flag + ") #" + reason + "\n" << false;
        QTest::newRow("flag in CMake without a reason") << "tests/CMakeLists.txt"
                                                        << "add_compile_options(" + flag + ")\n" << true;
        QTest::newRow("flag in a CMake comment") << "cmake/flags.cmake" << "# we never pass " + flag + "\n" << false;
        QTest::newRow("flag in a shell script") << "scripts/build.sh" << "CXXFLAGS=" + flag + "\n" << true;
        // Other ways to let a warning through.
        const QByteArray systemHeader = QByteArray("#pragma GCC system") + "_header";
        QTest::newRow("a header of ours taken for the system's") << "src/core/a.h" << systemHeader + "\n" << true;
        // This does not hide the warning, but it takes it out of -Werror, so a build meant to stop
        // would go on.
        QTest::newRow("a warning no longer an error") << "src/core/a.cpp"
                                                      << QByteArray("#pragma GCC diagnostic ") + "warning \"-Wshadow\"\n"
                                                      << true;
        QTest::newRow("every warning dropped for a target")
            << "CMakeLists.txt" << QByteArray("target_compile_options(tesmor_core PRIVATE ") + "-w)\n" << true;
        // Compilers keep quiet about headers found through a SYSTEM folder, so our own src
        // included this way would lose its warnings. The next row allows it with a reason.
        QTest::newRow("the sources' folder included as the system's")
            << "CMakeLists.txt" << QByteArray("target_include_directories(tesmor_core ") + "SYSTEM PUBLIC src)\n" << true;
        QTest::newRow("the system's folder with its reason")
            << "CMakeLists.txt"
            << QByteArray("target_include_directories(tesmor_core ") + "SYSTEM PRIVATE ${ZINT_DIR}) #" + reason + "\n"
            << false;
        // The -w belongs to grep, and SYSTEM is only part of a longer word, so both the command
        // and the word's bounds count.
        QTest::newRow("a word and a shell option that only look alike")
            << "scripts/build.sh" << QByteArray("grep -w needle file # the BUILDSYSTEM_TARGETS of a folder\n") << false;
        QTest::newRow("a build folder") << "build-sanitize/gen/a.cpp" << pragma + "\n" << false;
        QTest::newRow("not a source file") << "docs/notes.md" << pragma + "\n" << false;
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, fails);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // This file keeps a plain source in the tree even in rows whose plant lies in a build
        // folder or under docs.
        writeFile(dir.path(), QStringLiteral("src/core/clean.cpp"), "int clean() { return 0; }\n");
        writeFile(dir.path(), file, "// first line\n" + text);

        // A failure names the file and the line.
        verifyVerdict(QStringLiteral("check-suppressions"), dir.path(), fails ? file + QStringLiteral(":2") : QString(),
                      QStringLiteral("1 problem(s)"));
    }
};

QTEST_GUILESS_MAIN(TstCheckSuppressions)
#include "tst_check_suppressions.moc"

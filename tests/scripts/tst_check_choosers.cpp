// The chooser check run by scripts/test, on a small tree of its own: one
// planted file a row, the file dialog reached in one of the ways a source
// can reach it, or only named where that is no way in.
#include "support/planted_tree.h"

#include <QTest>

// Runs the check-choosers script on one planted file per data row and compares its verdict with
// the place the row expects, then runs it on the real checkout. Rows that expect a place cover
// ways to reach the dialog; rows with an empty one guard against false alarms. The data function
// fills the table, and plantedFiles runs once for each row.
class TstCheckChoosers : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the file and line it must name.
        QTest::addColumn<QString>("named");
        const QString screen = QStringLiteral("src/features/alpha/screens/alpha_screen.cpp");
        // The place is the file's path, a colon and the line counted from 1; here the call sits on
        // the third line.
        QTest::newRow("a static call")
            << screen << QByteArray("void f()\n{\n    const QString p = QFileDialog::getOpenFileName(this);\n}\n")
            << screen + ":3";
        QTest::newRow("an include by its folder")
            << QStringLiteral("src/features/alpha/widgets/alpha_card.h") << QByteArray("#include <QtWidgets/QFileDialog>\n")
            << QStringLiteral("src/features/alpha/widgets/alpha_card.h:1");
        // Only the line with the class name is named, not the later call that opens the dialog.
        QTest::newRow("a dialog built and shown")
            << screen << QByteArray("auto *d = new QFileDialog(this);\nd->open();\n") << screen + ":1";
        QTest::newRow("a type's other name")
            << QStringLiteral("src/glavni.cpp") << QByteArray("using Picker = QFileDialog;\n")
            << QStringLiteral("src/glavni.cpp:1");
        // The same text would be reported elsewhere; this path is the one place allowed to use the
        // dialog.
        QTest::newRow("the helper's own file")
            << QStringLiteral("src/app/widgets/file_chooser.cpp")
            << QByteArray("#include <QFileDialog>\nQFileDialog dialog(parent);\n") << QString();
        // The block comment's second line has no comment mark at its start, so the check must
        // follow a comment across lines.
        QTest::newRow("named in comments only")
            << screen
            << QByteArray("// not QFileDialog: the folder of its purpose\n/* QFileDialog would\n   open anywhere */\nint x;\n")
            << QString();
        QTest::newRow("the name put together by a macro")
            << screen << QByteArray("#define CHOOSER(a, b) a##b\nconst QString p = CHOOSER(QFile, Dialog)::getOpenFileName(this);\n")
            << screen + ":1";
        QTest::newRow("the name put together from written pieces")
            << screen << QByteArray("int x;\n#define PICKER Q ## FileDialog\n") << screen + ":2";
        QTest::newRow("the name put together through a macro calling another")
            << screen
            << QByteArray("#define JOIN(a, b) a##b\n#define PICKER(x) JOIN(x, Dialog)\nauto p = PICKER(QFile)::getOpenFileName(this);\n")
            << screen + ":1";
        // Both halves are passed to a pasting macro, yet the results are m_Dialog and m_QFile,
        // never the dialog's name. Pasting alone is therefore not enough to fail.
        QTest::newRow("members named by a pasting macro")
            << screen << QByteArray("#define FIELD(name) int m_##name = 0;\nFIELD(count)\nFIELD(Dialog)\nFIELD(QFile)\n")
            << QString();
        // Asking inherits for a class by name only tests an existing widget and opens nothing.
        QTest::newRow("a widget asked whether it is the dialog")
            << QStringLiteral("src/app/widgets/focus_keeper.cpp")
            << QByteArray("bool chooser = w->inherits(\"QFileDialog\");\n") << QString();
        // The two hash signs stand inside a string, where they paste nothing.
        QTest::newRow("a number format's marks in a text")
            << QStringLiteral("src/utils/sheet_formats.cpp") << QByteArray("format_set_num_format(money, \"#,##0.00\");\n")
            << QString();
        // The name must match as a whole word: one of these runs on past its end, the other has
        // letters before its start.
        QTest::newRow("a name that only begins alike")
            << screen << QByteArray("class QFileDialogue;\nint myQFileDialog = 0;\n") << QString();
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-choosers"), file, text, named);
    }

    // The same check on the real source tree, where an empty place means it must pass; a new
    // direct use of the dialog fails here.
    void theCheckoutPasses() { verifyVerdict(QStringLiteral("check-choosers"), sourceRoot(), QString()); }
};

// No display is needed, because the dialog appears only as text for the script to read.
QTEST_GUILESS_MAIN(TstCheckChoosers)
#include "tst_check_choosers.moc"

// The dialog check run by scripts/test, on a small tree of its own: a source
// that opens a dialog in one of the ways a factory can be written, and the
// key test's table with or without its row.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Tests that the check-dialogs script matches the dialog factories in a source with the rows of
// the key test's table, in both directions, and refuses the toolkit's own dialogs. Each row of
// plantedTrees_data() gives a source and a table; plantedTrees() writes both into a fresh
// directory and hands verifyVerdict() the name the message must carry. That is the source when a
// row is lacking or a toolkit dialog is used, the table when a row has outlived its factory, and
// empty when the check must pass.
class TstCheckDialogs : public QObject
{
    Q_OBJECT
private slots:
    void plantedTrees_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("named"); // empty: the check passes
        // The names are put together here, or the check would read this
        // test's planted rows as the table's.
        const QByteArray overlay = QByteArray("NeuModal") + "Overlay::open(";
        const QByteArray formOpener = QByteArray("openNeuForm") + "Dialog(";
        // The key is the source's path, a colon and the name of the function that opens the
        // dialog. It has to agree with the path in source and with openX in the planted texts, or
        // the first row below could not pass.
        const QByteArray row = QByteArray("t[S(\"src/") + "ponude/widgets/x.cpp:openX\")] = {};\n";
        // The opening call stands two lines below the function's name, so the script must connect
        // the two to arrive at the key.
        const QByteArray many = "void openX(QWidget *w)\n{\n    auto *o = " + overlay + "w);\n}\n";
        const QString source = QStringLiteral("src/ponude/widgets/x.cpp");
        const QString table = QStringLiteral("tests/tst_server_dialog_keys.cpp");

        QTest::newRow("a factory over many lines, with its row") << source << many << row << QString();
        QTest::newRow("a factory over many lines, no row") << source << many << QByteArray() << source;
        QTest::newRow("a factory on one line, no row")
            << source << "void openX(QWidget *w) { " + overlay + "w); }\n" << QByteArray() << source;
        QTest::newRow("a factory on one line through an opener, no row")
            << source << "void openX(QWidget *w) { " + formOpener + "w, {}); }\n" << QByteArray() << source;
        QTest::newRow("the row only in a line comment")
            << source << many << "// " + row << source;
        // The row's text ends in a newline, so the closing marker falls on the next line and the
        // comment spans two lines.
        QTest::newRow("the row only in a block comment")
            << source << many << "/* " + row + " */\n" << source;
        // The function is still there but only shows a widget. The table is named here, not the
        // source, because the leftover row is what is wrong.
        QTest::newRow("a row whose factory is gone")
            << source << QByteArray("void openX(QWidget *w) { w->show(); }\n") << row << table;
        QTest::newRow("a dialog opened inline in a header")
            << "src/ponude/widgets/x.h" << "inline void openX(QWidget *w) { auto o = " + overlay + "w); }\n"
            << QByteArray() << "src/ponude/widgets/x.h";
        QTest::newRow("an opener called in a header's inline member")
            << "src/ponude/widgets/y.h" << "struct Y {\n    void open() {\n        " + formOpener + "this, {});\n    }\n};\n"
            << QByteArray() << "src/ponude/widgets/y.h";
        // What sets this apart from a call is the return type in front and the parameter's type
        // inside. A pattern on the name and its bracket alone would report it.
        QTest::newRow("an opener declared in a header")
            << "src/app/widgets/z.h" << "std::shared_ptr<NeuFormDialog> " + formOpener + "const QWidget *c);\n"
            << QByteArray() << QString();
        QTest::newRow("a busy layer built by a screen, no row")
            << source << QByteArray("X::X(QWidget *w)\n{\n    m_busy = NeuUpload") + "Overlay::create(w);\n}\n" << QByteArray()
            << source;
        const QByteArray layer = QByteArray("NeuModal") + "Overlay";
        // The overlay's type appears as a parameter and as a template argument, but its open() is
        // not called, so no row is due.
        QTest::newRow("a layer only pointed at")
            << source << "void keep(" + layer + " *o)\n{\n    QPointer<" + layer + "> held(o);\n}\n" << QByteArray()
            << QString();
        QTest::newRow("a dialog of another kind")
            << source << QByteArray("void f() { QMessage") + "Box::information(nullptr, {}, {}); }\n" << QByteArray()
            << source;
        // The expected 3 counts the signature and the brace first: the line reported is the one
        // with the Qt::Dialog flag, not the one that sets the modality.
        QTest::newRow("a widget made a modal window")
            << source << QByteArray("void f(QWidget *w)\n{\n    auto *d = new QWidget(w, Qt::Dialog);\n"
                                    "    d->setWindowModality(Qt::ApplicationModal);\n    d->show();\n}\n")
            << QByteArray() << source + ":3";
        QTest::newRow("a dialog of the toolkit derived from")
            << source << QByteArray("class AskName : public QDialog\n{\n};\n") << QByteArray() << source + ":1";
        QTest::newRow("a dialog of the toolkit on the stack")
            << source << QByteArray("void f(QWidget *w)\n{\n    QProgressDialog busy(w);\n    busy.exec();\n}\n")
            << QByteArray() << source + ":3";
        QTest::newRow("a text asked through the toolkit")
            << source << QByteArray("const QString t = QInputDialog::getText(w, {}, {});\n") << QByteArray()
            << source + ":1";
        // The dialog classes are named in a cast and in a string, and none is created or derived
        // from, so the check must pass.
        QTest::newRow("the toolkit's dialogs told apart by their type")
            << source
            << QByteArray("bool isToolkits(QWidget *w)\n{\n    return qobject_cast<QDialog *>(w->window()) != nullptr ||\n"
                          "           w->inherits(\"QMessageBox\");\n}\n")
            << QByteArray() << QString();
        QTest::newRow("another kind named in a comment only")
            << source << QByteArray("// not a QMessage") + "Box: a layer\nvoid f() {}\n" << QByteArray() << QString();
    }
    void plantedTrees()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, table);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), file, source);
        // The file is written even when the row's table is empty, so a lacking row is tested
        // against a table that exists.
        writeFile(dir.path(), QStringLiteral("tests/tst_server_dialog_keys.cpp"), table);

        verifyVerdict(QStringLiteral("check-dialogs"), dir.path(), named, named.isEmpty() ? QString() : QStringLiteral("problem(s)"));
    }
};

QTEST_GUILESS_MAIN(TstCheckDialogs)
#include "tst_check_dialogs.moc"

// The pressable kinds' check, on a small tree of its own: one planted file a
// row, a press handled outside the kinds in one of the ways a source can
// handle it, or the sound ways beside them; then the list of files excused
// with their reasons, and an entry that excuses nothing.
#include "support/planted_tree.h"

#include <QTest>

class TstCheckPressKinds : public QObject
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
        const QString header = QStringLiteral("src/features/alpha/widgets/alpha_card.h");
        QTest::newRow("a press handler declared")
            << header
            << QByteArray("class Card : public QWidget\n{\nprotected:\n    void mousePressEvent(QMouseEvent *e) override;\n};\n")
            << header + ":4";
        QTest::newRow("a release handler defined")
            << screen << QByteArray("void Entry::mouseReleaseEvent(QMouseEvent *e)\n{\n    select();\n}\n") << screen + ":1";
        QTest::newRow("a double click written inline")
            << header << QByteArray("    void mouseDoubleClickEvent(QMouseEvent *) override { open(); }\n")
            << header + ":1";
        QTest::newRow("an event filter watching for a release")
            << QStringLiteral("src/glavni.cpp")
            << QByteArray("bool MainScreen::eventFilter(QObject *o, QEvent *e)\n{\n"
                          "    if (o == m_name && e->type() == QEvent::MouseButtonRelease)\n        showQr();\n"
                          "    return false;\n}\n")
            << QStringLiteral("src/glavni.cpp:3");
        QTest::newRow("a press made up and sent")
            << screen << QByteArray("QMouseEvent off(QEvent::MouseButtonPress, {}, {}, Qt::LeftButton, {}, {});\n")
            << screen + ":1";
        QTest::newRow("a kind's own file")
            << QStringLiteral("src/app/widgets/tesmor_pressable.cpp")
            << QByteArray("void TesmorPressable::mousePressEvent(QMouseEvent *e)\n{\n}\n") << QString();
        QTest::newRow("a pressable with its action")
            << screen
            << QByteArray("class Entry : public TesmorPressable\n{\npublic:\n    Entry() { setOnPressed([] {}); }\n};\n")
            << QString();
        QTest::newRow("named in comments and texts only")
            << screen
            << QByteArray("// no mousePressEvent here: a pressable\n/* MouseButtonRelease\n   is the base's */\n"
                          "const char *t = \"mouseReleaseEvent\";\n")
            << QString();
        QTest::newRow("hover and the wheel are no press")
            << header << QByteArray("    void mouseMoveEvent(QMouseEvent *) override;\n    void wheelEvent(QWheelEvent *) override;\n")
            << QString();
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-press-kinds"), file, text, named);
    }

    // A file excused with its reason passes; one without a reason, and one
    // that no longer handles a press, fail by their line in the list.
    void excusedFiles_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("named");
        const QByteArray handles("void Layer::mousePressEvent(QMouseEvent *e) { finish(); }\n");
        QTest::newRow("excused with its reason")
            << QByteArray("# layers\nsrc/app/widgets/layer.cpp  a press outside ends the layer, as Escape does\n")
            << handles << QString();
        QTest::newRow("without a reason")
            << QByteArray("src/app/widgets/layer.cpp\n") << handles
            << QStringLiteral("scripts/press-kinds-allowed.txt:1");
        QTest::newRow("excusing nothing any more")
            << QByteArray("src/app/widgets/layer.cpp  a press outside ends the layer\n")
            << QByteArray("void Layer::keyPressEvent(QKeyEvent *e) { finish(); }\n")
            << QStringLiteral("scripts/press-kinds-allowed.txt:1");
    }
    void excusedFiles()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, source);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), QStringLiteral("scripts/press-kinds-allowed.txt"), list);
        writeFile(dir.path(), QStringLiteral("src/app/widgets/layer.cpp"), source);
        verifyVerdict(QStringLiteral("check-press-kinds"), dir.path(), named);
    }

    void theCheckoutPasses() { verifyVerdict(QStringLiteral("check-press-kinds"), sourceRoot(), QString()); }
};

QTEST_GUILESS_MAIN(TstCheckPressKinds)
#include "tst_check_press_kinds.moc"

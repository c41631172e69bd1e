// The tests' own environment: every test process runs with a temporary
// folder of its own, and a test that lists what is in the temporary folder
// holds one it made itself, so that no test ever looks at what another test
// or another program on the machine made.
#include "support/planted_tree.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString wrapper()
{
    return QDir(sourceRoot()).filePath(QStringLiteral("tests/support/private_tmp.sh"));
}

// Whether `text` keeps the temporary folder in a name (a path, a QDir) and
// lists the entries through that name.
bool listsThroughAName(const QString &text)
{
    static const QRegularExpression kept(
        QStringLiteral(R"((\w+)\s*(?:=|\(|\{)\s*(?:QDir\s*[({]\s*)?)"
                       R"((?:QDir::tempPath\(\)|QDir::temp\(\)|)"
                       R"(QStandardPaths::writableLocation\(\s*QStandardPaths::TempLocation\s*\)))"));
    for (auto m = kept.globalMatch(text); m.hasNext();) {
        const QString name = QRegularExpression::escape(m.next().captured(1));
        const QRegularExpression listed(
            QStringLiteral(R"(QDir\s*[({]\s*%1\s*[)}]\s*\.\s*entry|QDirIterator(?:\s+\w+)?\s*[({]\s*%1\b|)"
                           R"(\b%1\s*\.\s*entry)")
                .arg(name));
        if (text.contains(listed))
            return true;
    }
    return false;
}

// The test sources under `root` that list the temporary folder's entries
// without a folder of their own.
QStringList listersWithoutTheirOwn(const QString &root)
{
    static const QRegularExpression lists(
        QStringLiteral(R"(QDir::temp\(\)\s*\.\s*entry|QDirIterator(?:\s+\w+)?\s*[({]\s*QDir::tempPath\(\)|)"
                       R"(QDir\s*[({]\s*QDir::tempPath\(\)\s*[)}]\s*\.\s*entry|)"
                       R"(QDirIterator(?:\s+\w+)?\s*[({]\s*QStandardPaths::writableLocation\(\s*)"
                       R"(QStandardPaths::TempLocation)"));
    QStringList found;
    QDirIterator it(QDir(root).filePath(QStringLiteral("tests")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        if ((text.contains(lists) || listsThroughAName(text)) && !text.contains(QLatin1String("OwnTempFolder ")))
            found << QDir(root).relativeFilePath(path);
    }
    found.sort();
    return found;
}

} // namespace

class TstTestEnvironment : public QObject
{
    Q_OBJECT
private slots:
    // Every test ctest knows starts through the wrapper that gives it a folder.
    void everyTestRunsInAFolderOfItsOwn()
    {
        const QString ctest = QStandardPaths::findExecutable(QStringLiteral("ctest"));
        QVERIFY(!ctest.isEmpty());
        QProcess p;
        p.setWorkingDirectory(QStringLiteral(TESMOR_BINARY_DIR));
        p.start(ctest, {QStringLiteral("--show-only=json-v1")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonArray tests = QJsonDocument::fromJson(p.readAllStandardOutput()).object()[u"tests"].toArray();
        QVERIFY(tests.size() > 100);
        QStringList without;
        for (const QJsonValue &t : tests) {
            const QJsonArray command = t[u"command"].toArray();
            if (command.size() < 3 || !command[1].toString().endsWith(QLatin1String("/support/private_tmp.sh")))
                without << t[u"name"].toString();
        }
        QVERIFY2(without.isEmpty(), qPrintable(without.join(u' ')));
    }

    // Two runs get two folders under the base, see the test's exit code, and
    // leave nothing behind.
    void theWrapperGivesEachRunItsOwnFolderAndRemovesIt()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QStringList folders;
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            p.start(QStringLiteral("sh"), {wrapper(), base.path(), QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("printf %s \"$TMPDIR\"; : > \"$TMPDIR/left\"; exit 3")});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 3);
            const QString folder = QString::fromLocal8Bit(p.readAllStandardOutput());
            QVERIFY2(folder.startsWith(base.path() + u'/'), qPrintable(folder));
            QVERIFY(!QFileInfo::exists(folder));
            folders << folder;
        }
        QVERIFY(folders[0] != folders[1]);
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Under ctest this very process has one.
    void thisProcessHasItsOwn()
    {
        const QString own = qEnvironmentVariable("TESMOR_PRIVATE_TMP");
        if (own.isEmpty())
            QSKIP("started by hand, not by ctest");
        QCOMPARE(QDir::tempPath(), QDir(own).path());
        QVERIFY(QDir(own).path().startsWith(QStringLiteral(TESMOR_BINARY_DIR) + QStringLiteral("/test-tmp/")));
    }

    // The ways a test can list the temporary folder, planted: each is found
    // unless the file holds a folder of its own.
    void listersAreFound_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("entries of QDir::temp()") << QByteArray("auto n = QDir::temp().entryList({\"x*\"});\n") << true;
        QTest::newRow("spaced out") << QByteArray("auto n = QDir::temp()\n    .entryInfoList();\n") << true;
        QTest::newRow("an iterator over the path")
            << QByteArray("QDirIterator it(QDir::tempPath(), {\"x\"}, QDir::Files);\n") << true;
        QTest::newRow("a QDir of the path") << QByteArray("QDir(QDir::tempPath()).entryList();\n") << true;
        QTest::newRow("the standard location")
            << QByteArray("QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::TempLocation));\n")
            << true;
        QTest::newRow("the path kept in a name")
            << QByteArray("const QString tmp = QDir::tempPath();\nconst auto n = QDir(tmp).entryList();\n") << true;
        QTest::newRow("an iterator over a name")
            << QByteArray("const QString where = QStandardPaths::writableLocation(QStandardPaths::TempLocation);\n"
                          "QDirIterator it(where, QDir::Files);\n")
            << true;
        QTest::newRow("a QDir of the path in a name")
            << QByteArray("QDir tmp(QDir::tempPath());\nfor (const QString &e : tmp.entryList())\n    use(e);\n") << true;
        QTest::newRow("the folder kept in a name")
            << QByteArray("const QDir t = QDir::temp();\nconst int n = t.entryInfoList().size();\n") << true;
        QTest::newRow("a name of the path only joined to")
            << QByteArray("const QString tmp = QDir::tempPath();\nQFile f(tmp + \"/x\");\n") << false;
        QTest::newRow("with a folder of its own")
            << QByteArray("OwnTempFolder temp;\nauto n = QDir::temp().entryList();\n") << false;
        QTest::newRow("a path only compared")
            << QByteArray("QVERIFY(QFileInfo(p).absolutePath() != QDir::tempPath());\n") << false;
    }
    void listersAreFound()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), QStringLiteral("tests/features/x/tst_x.cpp"), text);
        QCOMPARE(listersWithoutTheirOwn(dir.path()),
                 found ? QStringList{QStringLiteral("tests/features/x/tst_x.cpp")} : QStringList());
    }

    void theCheckoutsListersHoldTheirOwn() { QCOMPARE(listersWithoutTheirOwn(sourceRoot()), QStringList()); }
};

QTEST_GUILESS_MAIN(TstTestEnvironment)
#include "tst_test_environment.moc"

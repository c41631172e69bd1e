#pragma once
// Tests of the checks that scripts/test runs: a small tree of planted files
// in a temporary folder, and one of the project's scripts run over it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The checkout the tests were built from: the compiler ran in the build
// folder, so a relative __FILE__ is relative to it.
inline QString sourceRoot()
{
    const QString self = QDir(QStringLiteral(TESMOR_BINARY_DIR)).absoluteFilePath(QStringLiteral(__FILE__));
    return QFileInfo(self).dir().absoluteFilePath(QStringLiteral("../.."));
}

inline void writeFile(const QString &root, const QString &rel, const QByteArray &text)
{
    const QString path = QDir(root).filePath(rel);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct ScriptRun
{
    int exitCode = -1;
    QString output;
};

// Runs scripts/`script` of the checkout over the tree at `root`.
inline ScriptRun runCheck(const QString &script, const QString &root)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("python3"), {QDir(sourceRoot()).filePath(QStringLiteral("scripts/") + script), root});
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Runs scripts/`script` over the tree at `root`: it passes when `named` is
// empty, else fails naming "`named`:" (a file, a file and line, a place) and,
// when given, saying `alsoSays` (its count of problems).
inline void verifyVerdict(const QString &script, const QString &root, const QString &named,
                          const QString &alsoSays = {})
{
    const ScriptRun run = runCheck(script, root);
    if (named.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        return;
    }
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    QVERIFY2(run.output.contains(named + QLatin1Char(':')), qPrintable(run.output));
    QVERIFY2(alsoSays.isEmpty() || run.output.contains(alsoSays), qPrintable(run.output));
}

// Plants `text` as `file` in a tree of its own and runs scripts/`script`
// over it, as verifyVerdict says.
inline void verifyPlanted(const QString &script, const QString &file, const QByteArray &text, const QString &named)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.path(), file, text);
    verifyVerdict(script, dir.path(), named);
}

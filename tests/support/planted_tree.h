#pragma once
// Tests of the checks that scripts/test runs: a small tree of planted files
// in a temporary folder, and one of the project's scripts run over it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

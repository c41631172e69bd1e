#pragma once
// The shop's files that faults were found in live beside the project
// (../shared/corpus, each folder with a TRUTH.txt of the sound results); they
// are never copied in. TESMOR_CORPUS_DIR points elsewhere. Where the folder is
// absent (a clone on its own), the tests that read it are skipped, not failed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <QTest>

namespace tesmor::test {

inline QString corpusDir()
{
    const QString fromEnv = qEnvironmentVariable("TESMOR_CORPUS_DIR");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
#ifdef TESMOR_SOURCE_DIR
    return QDir(QStringLiteral(TESMOR_SOURCE_DIR "/../shared/corpus")).absolutePath();
#else
    return {};
#endif
}

// The path of a file of the corpus ("files7/imports7/x.csv"), or empty when it
// is not there.
inline QString corpusFile(const QString &relative)
{
    const QString dir = corpusDir();
    if (dir.isEmpty())
        return {};
    const QString path = QDir(dir).filePath(relative);
    return QFileInfo::exists(path) ? path : QString();
}

// A corpus file's bytes (its path from corpusFile); the test stops on one
// it cannot read.
inline QByteArray corpusBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the corpus file %s", qPrintable(path));
    return f.readAll();
}

} // namespace tesmor::test

// Declares `var` as the corpus file's path, or skips the test (or the data
// row) when the corpus is not beside the project.
#define TESMOR_CORPUS_FILE(var, relative)                                              \
    const QString var = ::tesmor::test::corpusFile(relative);                           \
    if (var.isEmpty())                                                                  \
        QSKIP(qPrintable(QStringLiteral("no corpus file %1 beside the project").arg(relative)))

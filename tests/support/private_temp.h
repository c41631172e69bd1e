#pragma once
// A temporary folder of a test's own, made the process's temporary folder
// for as long as it lives. ctest already gives every test process one
// (tests/support/private_tmp.sh); a test that counts or lists what is in the
// temporary folder holds one of these as well, so that it looks only at a
// folder it made itself even when it is started by hand.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class OwnTempFolder
{
public:
    OwnTempFolder()
        : m_before(qgetenv("TMPDIR"))
        , m_hadBefore(qEnvironmentVariableIsSet("TMPDIR"))
    {
        if (m_dir.isValid())
            qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~OwnTempFolder()
    {
        if (m_hadBefore)
            qputenv("TMPDIR", m_before);
        else
            qunsetenv("TMPDIR");
    }
    OwnTempFolder(const OwnTempFolder &) = delete;
    OwnTempFolder &operator=(const OwnTempFolder &) = delete;

    bool isValid() const { return m_dir.isValid() && QDir::tempPath() == QDir(m_dir.path()).path(); }
    QString path() const { return m_dir.path(); }

private:
    QByteArray m_before;
    bool m_hadBefore;
    QTemporaryDir m_dir;
};

#pragma once
// A home folder of the test's own for as long as it lives: files the program
// writes into the user's documents folder (exports) land in a temporary
// folder, and the real home is back afterwards.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

class PrivateHome
{
public:
    PrivateHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral(".config")).toUtf8());
    }
    ~PrivateHome()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    // The documents folder the program writes into.
    QDir documents() const { return QDir(m_dir.filePath(QStringLiteral("Documents"))); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home, m_config;
};

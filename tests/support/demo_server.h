#pragma once
// The real stand-in server (tesmor-server) in a child process over a fresh
// demo database, for tests of the server as the client sees it. Its token is
// "srv-token" and the demo users' password "demo-pass".
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

class DemoServer
{
public:
    ~DemoServer() { stop(); }

    // True once the server says it listens.
    bool start()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        m_port = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOR_SERVER_TOKEN"), QStringLiteral("srv-token"));
        env.insert(QStringLiteral("TESMOR_DEMO_PASSWORD"), QStringLiteral("demo-pass"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"),
                        {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--db"),
                         m_dir.filePath(QStringLiteral("demo.sqlite"))});
        return m_process.waitForStarted() && m_process.waitForReadyRead(20000); // "listening on ..."
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/public").arg(m_port); }
    // A folder that lives as long as the server, for files a test sends.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

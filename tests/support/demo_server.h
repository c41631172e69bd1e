#pragma once
// The real stand-in server (tesmor-server) in a child process over a fresh
// demo database, for tests of the server as the client sees it. Its token is
// "srv-token", the demo users' password "demo-pass" and the offers' editing
// code kEditCode.
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <httplib.h>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <thread>

class DemoServer
{
public:
    // The offer details' editing code the server is started with.
    static constexpr const char *kEditCode = "4826";

    ~DemoServer() { stop(); }

    // A variable of the server's environment for the next start; none takes
    // it out (a server without the editing code).
    void setEnv(const QString &key, std::optional<QString> value) { m_env[key] = std::move(value); }

    // True once the server says it listens. Started again after stop(), it
    // opens the same database (on a new port), as after a crash.
    bool start(const QStringList &extraArgs = {})
    {
        // The free port found here may be taken by another test's connection
        // before the server binds it (tests run side by side): the server then
        // says it cannot listen and ends, and another port is tried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (startOnce(extraArgs))
                return true;
            if (m_process.state() != QProcess::NotRunning || m_process.exitCode() != 1)
                return false;
        }
        return false;
    }
    // Starts the stopped server again on the port it had, so that a client
    // holding its address finds it back (a server that was down and is up).
    bool startAgainOnItsPort(const QStringList &extraArgs = {})
    {
        if (m_port == 0)
            return false;
        return startOnce(extraArgs, m_port);
    }
    // Ends the server at once (SIGKILL): nothing is flushed or shut down.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    bool startOnce(const QStringList &extraArgs, int port = 0)
    {
        if (port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return false;
            m_port = probe.serverPort();
            probe.close();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOR_SERVER_TOKEN"), QStringLiteral("srv-token"));
        env.insert(QStringLiteral("TESMOR_DEMO_PASSWORD"), QStringLiteral("demo-pass"));
        env.insert(QStringLiteral("TESMOR_PONUDE_EDIT_CODE"), QString::fromLatin1(kEditCode));
        for (const auto &[key, value] : m_env)
            if (value)
                env.insert(key, *value);
            else
                env.remove(key);
        m_process.setProcessEnvironment(env);
        // Its errors go to the test's output; only stdout's one line is read.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that aborts (a failed assertion, a sanitizer finding) runs no
        // destructor: the server then ends with it instead of holding the test
        // run open.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // TESMOR_SERVER_BINARY runs a kept copy of another build's server (a
        // benchmark comparing two builds one after the other).
        m_process.start(qEnvironmentVariable("TESMOR_SERVER_BINARY", QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server")),
                        QStringList{QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--db"), dbPath()} +
                            extraArgs);
        // Generous: a new demo database is seeded first, which an instrumented
        // (sanitizer) build under load takes well over 20 s to do.
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(180000)) { // "listening on ..."
            m_process.waitForFinished(5000);
            return false;
        }
        return true;
    }

public:

    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/public").arg(m_port); }
    QString dbPath() const { return m_dbPath.isEmpty() ? m_dir.filePath(QStringLiteral("demo.sqlite")) : m_dbPath; }
    // The database's file for the next start (a folder of the test's own: a
    // small disk); by default one in the server's temporary folder.
    void setDbPath(const QString &path) { m_dbPath = path; }
    // A folder that lives as long as the server, for files a test sends.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A plain HTTP client with the token, signed in as `user` (its session
    // cookie sent with every request) unless `user` is null; null when the
    // sign-in fails.
    std::unique_ptr<httplib::Client> http(const char *user = nullptr) const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        c->set_keep_alive(true);
        c->set_read_timeout(20, 0);
        const httplib::Headers token{{"Authorization", "Bearer srv-token"}};
        c->set_default_headers(token);
        if (!user)
            return c;
        const std::string cookie = sessionCookie(user, *c);
        if (cookie.empty())
            return nullptr;
        httplib::Headers headers = token;
        headers.emplace("Cookie", cookie);
        c->set_default_headers(headers);
        return c;
    }
    // The "name=value" of a new session of `user`, for requests written by
    // hand; empty when the sign-in fails.
    std::string sessionCookie(const char *user) const
    {
        httplib::Client c("127.0.0.1", m_port);
        c.set_default_headers({{"Authorization", "Bearer srv-token"}});
        return sessionCookie(user, c);
    }

    // The "name=value" of a session of a user made for the test (`name`, of
    // `role`: "user", "manager" or "admin", with the demo users' password);
    // empty when it cannot be made. Tests that count what one user holds
    // (streams, readings) each take users of their own.
    std::string newUserCookie(const std::string &name, const std::string &role = "user") const
    {
        auto admin = http("admin");
        if (!admin)
            return {};
        const std::string body = R"({"username":")" + name + R"(","ime_prezime":")" + name +
                                 R"(","password":"demo-pass","role":")" + role + R"("})";
        auto res = admin->Post("/public/users/create.php", body, "application/json");
        if (!res || res->status != 200)
            return {};
        return sessionCookie(name.c_str());
    }

private:
    static std::string sessionCookie(const char *user, httplib::Client &c)
    {
        const std::string body = std::string(R"({"username":")") + user + R"(","password":"demo-pass"})";
        auto res = c.Post("/public/auth/login.php", body, "application/json");
        // A test that tried a wrong password for the name finds its next
        // try waiting its turn for a moment: taken once it has come.
        for (int tries = 0; res && res->status == 429 && res->body.find("moguća za") != std::string::npos && tries < 6000;
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res = c.Post("/public/auth/login.php", body, "application/json");
        }
        if (!res || res->status != 200)
            return {};
        const std::string cookie = res->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    QTemporaryDir m_dir;
    QString m_dbPath;
    std::map<QString, std::optional<QString>> m_env;
    QProcess m_process;
    int m_port = 0;
};

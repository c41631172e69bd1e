// tesmor-server: the stand-in for the shop's API server, for demos and manual
// testing. Plain HTTP on loopback; every route checks the bearer token.
#include "server.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {
void usage()
{
    std::cout << "tesmor-server [--host H] [--port N] [--db FILE] [--prefix /public] [--public-url URL]\n"
                 "              [--max-upload-mb N]\n"
                 "  The bearer token comes from TESMOR_SERVER_TOKEN, the demo users' password\n"
                 "  from TESMOR_DEMO_PASSWORD (both required). URLs handed out (logos, installers)\n"
                 "  start with --public-url, by default http://HOST:PORT.\n";
}

// A thread per connection, up to a cap; beyond it connections wait for a free
// thread. Keep-alive connections and change streams each hold their thread,
// so a fixed pool of a few threads would let them starve everyone else.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(size_t max) : m_max(max) {}

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        if (m_running >= m_max) {
            m_waiting.push_back(std::move(fn));
            return;
        }
        ++m_running;
        std::thread([this, fn = std::move(fn)]() mutable { run(std::move(fn)); }).detach();
    }

    void shutdown() override
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
    void run(std::function<void()> fn)
    {
        for (;;) {
            fn();
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) {
                --m_running;
                m_idle.notify_all();
                return;
            }
            fn = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
    }

    const size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    size_t m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};

// The listening socket is protected in httplib::Server; its backlog is fixed
// at 5, which drops connections when many clients connect at once.
class HttpServer : public httplib::Server
{
public:
    void setBacklog(int n) { ::listen(svr_sock_, n); }
};
} // namespace

int main(int argc, char **argv)
{
    ServerConfig cfg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--host") cfg.host = next();
        else if (a == "--port") cfg.port = std::stoi(next());
        else if (a == "--db") cfg.dbPath = next();
        else if (a == "--prefix") cfg.prefix = next();
        else if (a == "--public-url") cfg.publicUrl = next();
        else if (a == "--max-upload-mb") cfg.maxUploadBytes = size_t(std::stoul(next())) * 1024 * 1024;
        else { usage(); return a == "--help" ? 0 : 2; }
    }
    if (const char *t = std::getenv("TESMOR_SERVER_TOKEN")) cfg.token = t;
    if (const char *p = std::getenv("TESMOR_DEMO_PASSWORD")) cfg.demoPassword = p;
    if (cfg.token.empty() || cfg.demoPassword.empty()) {
        std::cerr << "TESMOR_SERVER_TOKEN and TESMOR_DEMO_PASSWORD must be set\n";
        return 2;
    }
    if (cfg.publicUrl.empty())
        cfg.publicUrl = "http://" + (cfg.host == "0.0.0.0" ? std::string("127.0.0.1") : cfg.host) + ":" +
                        std::to_string(cfg.port);
    while (!cfg.publicUrl.empty() && cfg.publicUrl.back() == '/')
        cfg.publicUrl.pop_back();

    const bool fresh = !std::filesystem::exists(cfg.dbPath);
    Db db(cfg.dbPath);
    db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS users(
            id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,
            ime_prezime TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
            role TEXT NOT NULL DEFAULT 'user', active INTEGER NOT NULL DEFAULT 1,
            salt TEXT NOT NULL, password_hash TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now')), last_login TEXT);
        CREATE TABLE IF NOT EXISTS sessions(
            id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS cdc_changes(
            id INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL, key TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");
    HttpServer http;
    http.set_tcp_nodelay(true);
    http.new_task_queue = [] { return new ConnectionThreads(1024); };
    http.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS);
    // A sender that pauses longer than this inside a request loses the connection.
    http.set_read_timeout(2, 0);
    http.set_write_timeout(5, 0);
    ServerContext ctx(http, db, cfg);
    auto &routes = routeInstallers();
    // Route installers create their tables first; seeders then fill a new database.
    for (auto &[order, install] : routes)
        install(ctx);
    auto &seeds = seeders();
    std::stable_sort(seeds.begin(), seeds.end(), [](auto &a, auto &b) { return a.first < b.first; });
    if (fresh) {
        for (auto &[order, seed] : seeds)
            seed(db, cfg);
    }
    http.set_pre_routing_handler([&ctx](const httplib::Request &req, httplib::Response &res) {
        return ctx.admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                   : httplib::Server::HandlerResponse::Handled;
    });
    http.set_payload_max_length(ctx.largestBody());
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty() || res.content_provider_) // an answer of ours
            return;
        if (res.status == 413)
            sendError(res, 413, "Zahtjev je prevelik");
        else if (res.status == 400)
            sendError(res, 400, "Neispravan zahtjev");
        else
            sendError(res, res.status, "Not found");
    });
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        sendException(res, ep);
    });

    if (!http.bind_to_port(cfg.host, cfg.port)) {
        std::cerr << "cannot listen on " << cfg.host << ":" << cfg.port << "\n";
        return 1;
    }
    http.setBacklog(1024);
    std::cout << "tesmor-server listening on http://" << cfg.host << ":" << cfg.port << cfg.prefix << std::endl;
    return http.listen_after_bind() ? 0 : 1;
}

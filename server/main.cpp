// tesmor-server: the stand-in for the shop's API server, for demos and manual
// testing. Plain HTTP on loopback; every route checks the bearer token.
#include "server.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {
void usage()
{
    std::cout << "tesmor-server [--host H] [--port N] [--db FILE] [--prefix /public]\n"
                 "  The bearer token comes from TESMOR_SERVER_TOKEN, the demo users' password\n"
                 "  from TESMOR_DEMO_PASSWORD (both required).\n";
}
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
        else { usage(); return a == "--help" ? 0 : 2; }
    }
    if (const char *t = std::getenv("TESMOR_SERVER_TOKEN")) cfg.token = t;
    if (const char *p = std::getenv("TESMOR_DEMO_PASSWORD")) cfg.demoPassword = p;
    if (cfg.token.empty() || cfg.demoPassword.empty()) {
        std::cerr << "TESMOR_SERVER_TOKEN and TESMOR_DEMO_PASSWORD must be set\n";
        return 2;
    }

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
    httplib::Server http;
    http.set_tcp_nodelay(true);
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
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            sendError(res, res.status, "Not found");
    });
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        sendError(res, 500, "Server error", what);
    });

    std::cout << "tesmor-server listening on http://" << cfg.host << ":" << cfg.port << cfg.prefix << std::endl;
    if (!http.listen(cfg.host, cfg.port)) {
        std::cerr << "cannot listen on " << cfg.host << ":" << cfg.port << "\n";
        return 1;
    }
    return 0;
}

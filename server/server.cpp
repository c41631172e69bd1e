#include "server.h"

#include <openssl/sha.h>
#include <random>
#include <sstream>
#include <stdexcept>

// ---- Db
Db::Db(const std::string &path)
{
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open database " + path);
    exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
}

Db::~Db() { sqlite3_close(m_db); }

void Db::exec(const std::string &sql)
{
    std::lock_guard lock(m_mutex);
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string e = err ? err : "sqlite error";
        sqlite3_free(err);
        throw std::runtime_error(e);
    }
}

namespace {
struct Stmt
{
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void bindAll(sqlite3 *db, sqlite3_stmt *s, const std::vector<Json> &params)
{
    int i = 1;
    for (const Json &p : params) {
        int rc;
        if (p.is_null())
            rc = sqlite3_bind_null(s, i);
        else if (p.is_boolean())
            rc = sqlite3_bind_int(s, i, p.get<bool>() ? 1 : 0);
        else if (p.is_number_integer() || p.is_number_unsigned())
            rc = sqlite3_bind_int64(s, i, p.get<long long>());
        else if (p.is_number_float())
            rc = sqlite3_bind_double(s, i, p.get<double>());
        else if (p.is_string())
            rc = sqlite3_bind_text(s, i, p.get_ref<const std::string &>().c_str(), -1, SQLITE_TRANSIENT);
        else {
            const std::string t = p.dump();
            rc = sqlite3_bind_text(s, i, t.c_str(), -1, SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        ++i;
    }
}
} // namespace

std::vector<Db::Row> Db::query(const std::string &sql, const std::vector<Json> &params)
{
    std::lock_guard lock(m_mutex);
    Stmt st;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    bindAll(m_db, st.s, params);
    std::vector<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        Row r = Json::object();
        const int n = sqlite3_column_count(st.s);
        for (int c = 0; c < n; ++c) {
            const char *name = sqlite3_column_name(st.s, c);
            switch (sqlite3_column_type(st.s, c)) {
            case SQLITE_INTEGER: r[name] = (long long)sqlite3_column_int64(st.s, c); break;
            case SQLITE_FLOAT: r[name] = sqlite3_column_double(st.s, c); break;
            case SQLITE_NULL: r[name] = nullptr; break;
            default: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st.s, c));
                r[name] = t ? std::string(t) : std::string();
            }
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<Db::Row> Db::one(const std::string &sql, const std::vector<Json> &params)
{
    auto rows = query(sql, params);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

int Db::run(const std::string &sql, const std::vector<Json> &params)
{
    std::lock_guard lock(m_mutex);
    query(sql, params);
    return sqlite3_changes(m_db);
}

long long Db::lastInsertId()
{
    std::lock_guard lock(m_mutex);
    return sqlite3_last_insert_rowid(m_db);
}

// ---- envelope helpers
void sendOk(httplib::Response &res, const Json &data)
{
    res.status = 200;
    res.set_content(Json{{"ok", true}, {"data", data}}.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, const std::string &error, const std::string &detail)
{
    Json body{{"ok", false}, {"data", nullptr}, {"error", error}};
    if (!detail.empty())
        body["extra"] = Json{{"detail", detail}};
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

Json requestJson(const httplib::Request &req)
{
    try {
        return Json::parse(req.body);
    } catch (...) {
        return Json();
    }
}

std::string param(const httplib::Request &req, const std::string &name, const std::string &fallback)
{
    return req.has_param(name) ? req.get_param_value(name) : fallback;
}

std::string randomHex(size_t bytes)
{
    static thread_local std::random_device rd;
    std::string out;
    static const char *hex = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned v = rd() & 0xff;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

std::string hashPassword(const std::string &password, const std::string &salt)
{
    // Salted and iterated: the demo database never holds a password in the clear.
    std::string data = salt + ":" + password;
    unsigned char md[SHA256_DIGEST_LENGTH];
    for (int i = 0; i < 10000; ++i) {
        SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), md);
        data.assign(reinterpret_cast<const char *>(md), sizeof md);
    }
    std::ostringstream os;
    for (unsigned char c : md) {
        static const char *hex = "0123456789abcdef";
        os << hex[c >> 4] << hex[c & 15];
    }
    return os.str();
}

// ---- sessions and access checks
namespace {
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    const std::string header = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.erase(0, 1);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name)
            return part.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}
} // namespace

std::optional<Session> ServerContext::session(const httplib::Request &req)
{
    const std::string sid = cookieValue(req, kSessionCookie);
    if (sid.empty())
        return std::nullopt;
    auto row = db.one("SELECT u.id, u.username, u.role FROM sessions s JOIN users u ON u.id = s.user_id "
                      "WHERE s.id = ? AND u.active = 1",
                      {sid});
    if (!row)
        return std::nullopt;
    return Session{(*row)["id"].get<long long>(), (*row)["username"].get<std::string>(),
                   (*row)["role"].get<std::string>()};
}

std::string ServerContext::createSession(long long userId)
{
    const std::string sid = randomHex(24);
    db.run("INSERT INTO sessions(id, user_id, created_at) VALUES(?, ?, datetime('now'))", {sid, userId});
    return sid;
}

void ServerContext::dropSession(const httplib::Request &req)
{
    const std::string sid = cookieValue(req, kSessionCookie);
    if (!sid.empty())
        db.run("DELETE FROM sessions WHERE id = ?", {sid});
}

void ServerContext::route(const std::string &method, const std::string &path, Handler h, bool needsSession)
{
    const std::string full = cfg.prefix + path;
    Handler wrapped = [this, h = std::move(h), needsSession](const httplib::Request &req, httplib::Response &res) {
        const std::string auth = req.get_header_value("Authorization");
        if (cfg.token.empty() || !constantTimeEquals(auth, "Bearer " + cfg.token)) {
            sendError(res, 401, "Unauthorized");
            return;
        }
        if (needsSession && !session(req)) {
            sendError(res, 403, "Niste prijavljeni");
            return;
        }
        try {
            h(req, res);
        } catch (const std::exception &e) {
            sendError(res, 500, "Server error", e.what());
        }
    };
    if (method == "GET")
        http.Get(full, wrapped);
    else if (method == "POST")
        http.Post(full, wrapped);
    else if (method == "DELETE")
        http.Delete(full, wrapped);
    else if (method == "PUT")
        http.Put(full, wrapped);
}

// ---- registries
std::vector<std::pair<int, RouteInstaller>> &routeInstallers()
{
    static std::vector<std::pair<int, RouteInstaller>> v;
    return v;
}
RouteRegistrar::RouteRegistrar(const char *, int order, RouteInstaller install)
{
    routeInstallers().emplace_back(order, std::move(install));
}
std::vector<std::pair<int, Seeder>> &seeders()
{
    static std::vector<std::pair<int, Seeder>> v;
    return v;
}
SeedRegistrar::SeedRegistrar(const char *, int order, Seeder seed) { seeders().emplace_back(order, std::move(seed)); }

long long publishChange(Db &db, const std::string &topic, const std::string &key)
{
    std::lock_guard lock(db.mutex());
    db.run("INSERT INTO cdc_changes(topic, key) VALUES(?, ?)", {topic, key});
    return db.lastInsertId();
}

#pragma once
// The stand-in server: cpp-httplib + SQLite. Each feature adds a routes_*.cpp
// file with TESMOR_ROUTES(name) { ... }; nothing else needs editing.
#include <httplib.h>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::ordered_json;

// A failed SQLite call, with SQLite's extended result code.
class DbError : public std::runtime_error
{
public:
    DbError(const std::string &what, int code) : std::runtime_error(what), code(code) {}
    bool isConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }
    int code;
};

// A small SQLite wrapper over one connection. Every value is bound, never
// spliced into SQL.
class Db
{
public:
    explicit Db(const std::string &path);
    ~Db();
    using Row = Json; // column name -> value (integer, real, text or null)
    void exec(const std::string &sql);
    std::vector<Row> query(const std::string &sql, const std::vector<Json> &params = {});
    std::optional<Row> one(const std::string &sql, const std::vector<Json> &params = {});
    // Runs a statement; answers the number of changed rows.
    int run(const std::string &sql, const std::vector<Json> &params = {});
    // Runs an INSERT; answers the id of the row it inserted (read under the
    // same lock, so another request's insert cannot come between).
    long long insert(const std::string &sql, const std::vector<Json> &params = {});
    std::recursive_mutex &mutex() { return m_mutex; }

    // A statement kept prepared for the connection's life, for one that a
    // request runs once per row (the lines of an import chunk), where
    // preparing it again for every row costs more than running it. Use it
    // only while holding the connection (inside a Transaction); a text bound
    // must live until run().
    class Statement
    {
    public:
        Statement(sqlite3 *db, const std::string &sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        void bindNull(int index);
        void bind(int index, long long value);
        void bind(int index, double value);
        void bind(int index, std::string_view text);
        // Runs it to its end and readies it for the next values; answers
        // the number of changed rows.
        int run();
        // The id of the row the last run() inserted.
        long long lastId() const;

    private:
        void check(int rc) const;
        sqlite3 *m_db;
        sqlite3_stmt *m_stmt = nullptr;
    };
    Statement &prepared(const std::string &sql);

    // One write request as one transaction: holds the connection, commits in
    // commit(), rolls back when left without it (an error, an early answer).
    class Transaction
    {
    public:
        explicit Transaction(Db &db);
        ~Transaction();
        void commit();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        Db &m_db;
        std::unique_lock<std::recursive_mutex> m_lock;
        bool m_done = false;
    };

private:
    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::map<std::string, std::unique_ptr<Statement>> m_prepared;
};

// Adds a column that an older database of the demo lacks.
void addColumnIfMissing(Db &db, const std::string &table, const std::string &column, const std::string &decl);

struct ServerConfig
{
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string prefix = "/public";
    std::string dbPath = "tesmor-demo.sqlite";
    std::string token;        // the bearer token clients must send
    std::string demoPassword; // password of the seeded demo users
    // Where clients reach the server ("http://host:port"); URLs the server
    // hands out start with it, never with a request's Host header.
    std::string publicUrl;
    size_t maxUploadBytes = 512u * 1024 * 1024; // installer uploads
};

// Largest bodies a route accepts; a bigger one is refused before it is read.
constexpr size_t kJsonBodyLimit = 1024 * 1024;
// Room for the multipart framing and the form fields around an uploaded file.
constexpr size_t kMultipartOverhead = 64 * 1024;

struct Session
{
    long long userId = 0;
    std::string username;
    std::string role;
};

class ServerContext
{
public:
    ServerContext(httplib::Server &http, Db &db, ServerConfig cfg) : http(http), db(db), cfg(std::move(cfg)) {}
    httplib::Server &http;
    Db &db;
    ServerConfig cfg;

    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    // Registers `path` below the prefix. `needsSession` also demands the login
    // cookie; bodies above `maxBody` bytes are refused.
    void route(const std::string &method, const std::string &path, Handler h, bool needsSession = true,
               size_t maxBody = kJsonBodyLimit);
    // Checks the token and the body size on the headers alone, before any body
    // is read (the server's pre-routing handler).
    bool admit(const httplib::Request &req, httplib::Response &res) const;
    size_t largestBody() const;

    // The signed-in user of the request's session cookie.
    std::optional<Session> session(const httplib::Request &req);
    std::string createSession(long long userId);
    void dropSession(const httplib::Request &req);
    // The session id of the request's cookie; empty without one.
    static std::string sessionId(const httplib::Request &req);

    static constexpr const char *kSessionCookie = "TESMORSESSID";
    static constexpr int kSessionDays = 7;

private:
    std::map<std::string, size_t> m_bodyLimits; // full path -> largest body
};

// Envelope helpers.
void sendOk(httplib::Response &res, const Json &data = nullptr);
void sendError(httplib::Response &res, int status, const std::string &error, const std::string &detail = {});
// The error envelope, then the connection is closed: for answers given before
// a request's body was read, whose bytes must not be taken for a next request.
void sendErrorAndClose(httplib::Response &res, int status, const std::string &error);
// The error envelope for an exception a handler let out; nothing internal is
// shown to the client.
void sendException(httplib::Response &res, std::exception_ptr ep);
Json requestJson(const httplib::Request &req); // null when the body is no JSON
std::string param(const httplib::Request &req, const std::string &name, const std::string &fallback = {});
std::string hashPassword(const std::string &password, const std::string &salt);
std::string randomHex(size_t bytes);
// The current UTC time written with a strftime format.
std::string utcNowText(const char *format);
// A real calendar date written yyyy-MM-dd.
bool isDate(const std::string &s);
// A date written yyyy-MM-dd.
std::string dateText(const std::chrono::year_month_day &d);
// Today's date in the server's local time zone.
std::chrono::year_month_day localToday();
// A whole number within [lo, hi] from a query text (optional "-", at most 15
// digits) or a JSON value (an integer, a real without fraction, or such a
// text); nullopt for anything else.
std::optional<long long> wholeIn(const std::string &text, long long lo, long long hi);
std::optional<long long> wholeIn(const Json &v, long long lo, long long hi);
// `q` with LIKE's wildcards and the escape character escaped (use ESCAPE '\').
std::string likeEscaped(const std::string &q);
// Answers 403 "Nemate ovlasti" unless the session's user is an admin or a
// manager (routes_users.cpp); true when the request may go on.
bool requireManager(ServerContext &ctx, const httplib::Request &req, httplib::Response &res);
// An e-mail address's shape: one "@", no blanks, a dot in the domain, at most 254 bytes.
bool isEmail(const std::string &s);

// Records a change for the realtime feed ("/realtime_changes.php"); inside the
// writing request's transaction, so a change is never stored without its event.
long long publishChange(Db &db, const std::string &topic, const std::string &key);

// Route registration.
using RouteInstaller = std::function<void(ServerContext &)>;
struct RouteRegistrar
{
    RouteRegistrar(const char *name, int order, RouteInstaller install);
};
std::vector<std::pair<int, RouteInstaller>> &routeInstallers();
// Seeders run once on a new database, in `order`.
using Seeder = std::function<void(Db &, const ServerConfig &)>;
struct SeedRegistrar
{
    SeedRegistrar(const char *name, int order, Seeder seed);
};
std::vector<std::pair<int, Seeder>> &seeders();

#define TESMOR_CAT2(a, b) a##b
#define TESMOR_CAT(a, b) TESMOR_CAT2(a, b)
#define TESMOR_ROUTES(name)                                                                          \
    static void TESMOR_CAT(install_, name)(ServerContext &);                                          \
    static RouteRegistrar TESMOR_CAT(reg_, name)(#name, __LINE__, TESMOR_CAT(install_, name));        \
    static void TESMOR_CAT(install_, name)(ServerContext & ctx)
#define TESMOR_SEED(name, order)                                                                     \
    static void TESMOR_CAT(seed_, name)(Db &, const ServerConfig &);                                  \
    static SeedRegistrar TESMOR_CAT(sreg_, name)(#name, order, TESMOR_CAT(seed_, name));              \
    static void TESMOR_CAT(seed_, name)(Db & db, [[maybe_unused]] const ServerConfig &cfg)

#include "server.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Failed sign-ins of the last window, kept in the database (a restart
// forgets none). Names are counted as they compare (userNameKey): "ADMIN" is
// "admin".
//
// A client that signed in is given a device token (a cookie of its own,
// kDeviceCookie, kept by the client like its other cookies; the server keeps
// only its SHA-256, per name it signed in as). Its holder's wrong passwords
// for that name are counted on their own and pace only that holder: what
// anyone else sends never keeps a user's own client out, from any address.
//
// Clients without one for the name are strangers. After each wrong password
// a stranger's next try of the name from that address is taken only once a
// wait has passed, and the wait doubles with each such failure in the
// window, from one pace up to kMostPaces of them. A try that comes earlier is
// answered at once with the wait left, its password not looked at, so a
// guesser gets no answer faster than the owner, and no thread sits waiting
// out anyone's turn. From an address the user never signed in from, past a
// limit further tries are refused unchecked until old failures age out: the
// name's count from every address stops guessing that moves to another
// address, the address's count guessing over many names. An address the user
// signed in from before is never refused for that user (behind one shop
// address every till shares it): it is paced only.
class LoginThrottle
{
public:
    static constexpr long long kWindowMs = 15 * 60 * 1000;
    static constexpr long long kPerUser = 5;
    static constexpr long long kPerAddress = 20;
    static constexpr int kKnownDays = 30;
    static constexpr int kDeviceDays = 365;
    static constexpr long long kMostPaces = 60;
    static constexpr const char *kDeviceCookie = "TESMORDEVICE";

    static void createTables(Db &db)
    {
        db.exec("CREATE TABLE IF NOT EXISTS login_known_addresses(name_key TEXT NOT NULL, address TEXT NOT NULL, "
                "last_at TEXT NOT NULL, PRIMARY KEY(name_key, address))");
        db.exec("CREATE TABLE IF NOT EXISTS login_failures(name_key TEXT NOT NULL, address TEXT NOT NULL, "
                "at_ms INTEGER NOT NULL)");
        // The device token's SHA-256 of a holder's failure, empty for a stranger's.
        addColumnIfMissing(db, "login_failures", "device", "TEXT NOT NULL DEFAULT ''");
        db.exec("CREATE INDEX IF NOT EXISTS login_failures_name ON login_failures(name_key, at_ms)");
        db.exec("CREATE INDEX IF NOT EXISTS login_failures_address ON login_failures(address, at_ms)");
        db.exec("CREATE TABLE IF NOT EXISTS login_devices(token_sha256 TEXT NOT NULL, name_key TEXT NOT NULL, "
                "last_at TEXT NOT NULL, PRIMARY KEY(token_sha256, name_key))");
    }

    // Who sends a sign-in: the device token's SHA-256 when the client holds
    // one that signed in as the name, else empty (a stranger).
    struct Sender
    {
        std::string address, device;
    };

    // The SHA-256 of the device token `req` carries; empty without one.
    static std::string deviceOf(const httplib::Request &req)
    {
        const std::string token = cookieValue(req, kDeviceCookie);
        // Only a token of the length the server gives out.
        return token.size() == 64 ? sha256Hex(token) : std::string();
    }

    // Whether `device` signed in as `user` within kDeviceDays.
    static bool trusts(Db &db, const std::string &user, const std::string &device)
    {
        return !device.empty() && db.one("SELECT 1 AS k FROM login_devices WHERE token_sha256 = ? AND name_key = ? "
                                         "AND last_at >= datetime('now', ?)",
                                         {device, user, "-" + std::to_string(kDeviceDays) + " days"})
                                      .has_value();
    }

    struct Verdict
    {
        enum Kind { Check, Refuse, Wait } kind = Check;
        long long waitMs = 0; // for Wait: how long until the sender's next try is taken
    };

    Verdict admit(Db &db, const std::string &user, const Sender &from, long long paceMs) const
    {
        const long long since = nowMs() - kWindowMs;
        if (from.device.empty() && !known(db, user, from.address)) {
            const auto count = [&](const std::string &where, const std::vector<Json> &args) {
                return db.one("SELECT COUNT(*) AS n FROM login_failures WHERE device = '' AND at_ms > ? AND " + where,
                              args)
                    .value("n", 0)
                    .get<long long>();
            };
            if (count("name_key = ?", {since, user}) >= kPerUser ||
                count("address = ?", {since, from.address}) >= kPerAddress)
                return {Verdict::Refuse};
        }
        const auto own = ownFailures(db, user, from, since);
        const long long left = own.last + waitAfter(own.count, paceMs) - nowMs();
        if (own.count > 0 && left > 0)
            return {Verdict::Wait, left};
        return {Verdict::Check};
    }

    // Counts a wrong password; answers how long the sender's next try waits.
    long long failed(Db &db, const std::string &user, const Sender &from, long long paceMs) const
    {
        const long long now = nowMs();
        Db::Transaction tx(db);
        db.run("DELETE FROM login_failures WHERE at_ms <= ?", {now - kWindowMs});
        db.run("INSERT INTO login_failures(name_key, address, at_ms, device) VALUES(?, ?, ?, ?)",
               {user, from.address, now, from.device});
        const long long failures = ownFailures(db, user, from, now - kWindowMs).count;
        tx.commit();
        return waitAfter(failures, paceMs);
    }

    // Answers the device token to give the client: empty when the one it
    // sent is kept (`sent`, the token's SHA-256, is one the server gave out).
    std::string succeeded(Db &db, const std::string &user, const Sender &from, const std::string &sent) const
    {
        Db::Transaction tx(db);
        // Its own failures are forgotten: a holder's, or a client's without a
        // token from here (the user who mistyped before); a holder's sign-in
        // forgets nothing strangers sent.
        if (from.device.empty())
            db.run("DELETE FROM login_failures WHERE name_key = ? AND address = ? AND device = ''", {user, from.address});
        else
            db.run("DELETE FROM login_failures WHERE name_key = ? AND device = ?", {user, from.device});
        db.run("INSERT INTO login_known_addresses(name_key, address, last_at) VALUES(?, ?, datetime('now')) "
               "ON CONFLICT(name_key, address) DO UPDATE SET last_at = excluded.last_at",
               {user, from.address});
        db.run("DELETE FROM login_known_addresses WHERE last_at < datetime('now', ?)",
               {"-" + std::to_string(kKnownDays) + " days"});
        const std::string days = "-" + std::to_string(kDeviceDays) + " days";
        db.run("DELETE FROM login_devices WHERE last_at < datetime('now', ?)", {days});
        // One token per client, whoever signs in on it (a shop's shared computer).
        std::string given;
        std::string device = sent;
        if (device.empty() || !db.one("SELECT 1 AS k FROM login_devices WHERE token_sha256 = ?", {device})) {
            given = randomHex(32);
            device = sha256Hex(given);
        }
        db.run("INSERT INTO login_devices(token_sha256, name_key, last_at) VALUES(?, ?, datetime('now')) "
               "ON CONFLICT(token_sha256, name_key) DO UPDATE SET last_at = excluded.last_at",
               {device, user});
        tx.commit();
        return given;
    }

    // The wait after `failures` wrong passwords: one pace after the first,
    // doubled by each further one, kMostPaces at the most.
    static long long waitAfter(long long failures, long long paceMs)
    {
        if (failures <= 0)
            return 0;
        long long paces = 1;
        for (long long i = 1; i < failures && paces < kMostPaces; ++i)
            paces *= 2;
        return std::min(paces, kMostPaces) * paceMs;
    }

private:
    struct Failures
    {
        long long count = 0, last = 0;
    };
    // The failures that pace the sender: a holder's own, or a stranger's of
    // the name from its address.
    static Failures ownFailures(Db &db, const std::string &user, const Sender &from, long long since)
    {
        const auto row = from.device.empty()
                             ? db.one("SELECT COUNT(*) AS n, COALESCE(MAX(at_ms), 0) AS last FROM login_failures "
                                      "WHERE name_key = ? AND address = ? AND device = '' AND at_ms > ?",
                                      {user, from.address, since})
                             : db.one("SELECT COUNT(*) AS n, COALESCE(MAX(at_ms), 0) AS last FROM login_failures "
                                      "WHERE name_key = ? AND device = ? AND at_ms > ?",
                                      {user, from.device, since});
        return {row.value("n", 0).get<long long>(), row.value("last", 0).get<long long>()};
    }
    static long long nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Whether the user signed in from the address within kKnownDays.
    static bool known(Db &db, const std::string &user, const std::string &address)
    {
        return db
            .one("SELECT 1 AS k FROM login_known_addresses WHERE name_key = ? AND address = ? "
                 "AND last_at >= datetime('now', ?)",
                 {user, address, "-" + std::to_string(kKnownDays) + " days"})
            .has_value();
    }
};

// "za 3 s" / "za 2 min": a wait as the user reads it, rounded up.
std::string waitText(long long ms)
{
    const long long seconds = std::max(1LL, (ms + 999) / 1000);
    if (seconds < 120)
        return std::to_string(seconds) + " s";
    return std::to_string((seconds + 59) / 60) + " min";
}

// A refused sign-in that names how long the name's next try waits: the
// text, and the wait for a client that counts it down.
void sendSignInWait(httplib::Response &res, int status, const std::string &text, long long waitMs)
{
    const Json body{{"ok", false}, {"data", {{"retry_after_ms", waitMs}}}, {"error", text}};
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

} // namespace

TESMOR_SEED(demo_users, 0)
{
    struct U
    {
        const char *username, *name, *email, *role;
    };
    const U users[] = {
        {"admin", "Ana Admin", "admin@tesmor.local", "admin"},
        {"manager", "Marko Menadžer", "manager@tesmor.local", "manager"},
        {"korisnik", "Iva Korisnik", "korisnik@tesmor.local", "user"},
    };
    for (const U &u : users) {
        const std::string salt = randomHex(16);
        db.run("INSERT INTO users(username, ime_prezime, email, role, salt, password_hash) VALUES(?,?,?,?,?,?)",
               {u.username, u.name, u.email, u.role, salt, hashPassword(cfg.demoPassword, salt)});
    }
}

TESMOR_ROUTES(auth)
{
    static const LoginThrottle throttle;
    // The addresses each user signed in from, as names compare, which stay
    // open for that user's right password, and the failures that pace it.
    LoginThrottle::createTables(ctx.db);
    // Compared against for unknown users, so that they take as long as known ones.
    static const std::string dummySalt = randomHex(16);
    static const std::string dummyHash = hashPassword(randomHex(16), dummySalt);

    ctx.route("POST", "/auth/login.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        if (!body.is_object() || !body.value("username", Json()).is_string() ||
            !body.value("password", Json()).is_string()) {
            sendError(res, 400, "Neispravan zahtjev: nedostaje korisničko ime ili lozinka");
            return;
        }
        const std::string username = body["username"].get<std::string>();
        // No account has a longer name or password: the limits a user's
        // creation stores by, counted the same way (characters, not bytes).
        namespace typed = tesmor::limits::users;
        const auto name = textOf(body, "username", 4 * size_t(typed::username.maxChars));
        const std::string &password = body["password"].get_ref<const std::string &>();
        if (!name || !isUtf8(password) || tesmor::limits::lengthOf(typed::username, *name) > size_t(typed::username.maxChars) ||
            tesmor::limits::lengthOf(typed::password, password) > size_t(typed::password.maxChars)) {
            sendError(res, 400, "Neispravan zahtjev: predugo korisničko ime ili lozinka");
            return;
        }
        // Every way of writing a name is one name, to the count as to the sign-in.
        const std::string who = userNameKey(username);
        const long long paceMs = ctx.cfg.signInPaceMs;
        const std::string sentDevice = LoginThrottle::deviceOf(req);
        const LoginThrottle::Sender from{req.remote_addr,
                                         LoginThrottle::trusts(ctx.db, who, sentDevice) ? sentDevice : std::string()};
        const LoginThrottle::Verdict verdict = throttle.admit(ctx.db, who, from, paceMs);
        switch (verdict.kind) {
        case LoginThrottle::Verdict::Refuse:
            sendError(res, 429, "Previše neuspjelih prijava. Pokušajte ponovno za 15 minuta.");
            return;
        case LoginThrottle::Verdict::Wait:
            res.set_header("Retry-After", std::to_string((verdict.waitMs + 999) / 1000));
            sendSignInWait(res, 429,
                           "Nakon pogrešne lozinke sljedeća je prijava za ovo korisničko ime moguća za " +
                               waitText(verdict.waitMs) + ".",
                           verdict.waitMs);
            return;
        case LoginThrottle::Verdict::Check:
            break;
        }
        // A database kept from before names were compared so may hold two
        // that now compare alike: the one written exactly as typed, else the first.
        auto row = ctx.db.one("SELECT * FROM users WHERE name_key(username) = ? AND active = 1 "
                              "ORDER BY username = ? DESC, id LIMIT 1",
                              {who, username});
        const std::string salt = row ? row.value("salt", std::string()).get<std::string>() : dummySalt;
        const std::string expected = row ? row.value("password_hash", std::string()).get<std::string>() : dummyHash;
        const bool matches = constantTimeEquals(hashPassword(body["password"].get<std::string>(), salt), expected);
        if (!row || !matches) {
            const long long wait = throttle.failed(ctx.db, who, from, paceMs);
            sendSignInWait(res, 401,
                           "Pogrešno korisničko ime ili lozinka. Sljedeći pokušaj moguć je za " + waitText(wait) + ".",
                           wait);
            return;
        }
        const std::string device = throttle.succeeded(ctx.db, who, from, sentDevice);
        const long long id = row.value("id", 0).get<long long>();
        ctx.db.run("UPDATE users SET last_login = datetime('now') WHERE id = ?", {id});
        const std::string sid = ctx.createSession(id);
        res.set_header("Set-Cookie", std::string(ServerContext::kSessionCookie) + "=" + sid + "; Path=/; Max-Age=" +
                                         std::to_string(ServerContext::kSessionDays * 86400) +
                                         "; HttpOnly; SameSite=Lax");
        if (!device.empty())
            res.set_header("Set-Cookie", std::string(LoginThrottle::kDeviceCookie) + "=" + device + "; Path=/; Max-Age=" +
                                             std::to_string(LoginThrottle::kDeviceDays * 86400) +
                                             "; HttpOnly; SameSite=Lax");
        sendOk(res, Json{{"user",
                          {{"id", id},
                           {"username", row.value("username", Json())},
                           {"ime_prezime", row.value("ime_prezime", Json())},
                           {"role", row.value("role", Json())}}}});
    });

    ctx.route("POST", "/auth/logout.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        ctx.dropSession(req);
        sendOk(res);
    });
    // Signing in and out work on a full disk: an administrator can always
    // come in to take back what filled it.
    ctx.keptRoute("POST", "/auth/login.php");
    ctx.keptRoute("POST", "/auth/logout.php");
}

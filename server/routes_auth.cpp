#include "server.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Failed sign-ins of the last window, kept in the database (a restart
// forgets none): per user name from one address, per address and per user
// name from every address. Names are counted as they compare (userNameKey):
// "ADMIN" is "admin".
//
// From an address the user never signed in from, past a limit further tries
// are refused unchecked until old failures age out: the name's count from
// every address stops guessing that moves to another address, the address's
// count guessing over many names.
//
// So that nobody locks the owner out (behind one shop address every till
// shares it), an address the user signed in from before is never refused for
// that user. What guards the name there, and everywhere, is pace: after each
// wrong password the name's next try is taken only once a wait has passed,
// and the wait doubles with each failure of the name in the window, from one
// pace up to kMostPaces of them. A try that comes earlier is answered at once
// with the wait left, its password not looked at, so a guesser gets no answer
// faster than the owner, and no thread sits waiting out anyone's turn.
class LoginThrottle
{
public:
    static constexpr long long kWindowMs = 15 * 60 * 1000;
    static constexpr long long kPerUser = 5;
    static constexpr long long kPerAddress = 20;
    static constexpr int kKnownDays = 30;
    static constexpr long long kMostPaces = 60;

    static void createTables(Db &db)
    {
        db.exec("CREATE TABLE IF NOT EXISTS login_known_addresses(name_key TEXT NOT NULL, address TEXT NOT NULL, "
                "last_at TEXT NOT NULL, PRIMARY KEY(name_key, address))");
        db.exec("CREATE TABLE IF NOT EXISTS login_failures(name_key TEXT NOT NULL, address TEXT NOT NULL, "
                "at_ms INTEGER NOT NULL)");
        db.exec("CREATE INDEX IF NOT EXISTS login_failures_name ON login_failures(name_key, at_ms)");
        db.exec("CREATE INDEX IF NOT EXISTS login_failures_address ON login_failures(address, at_ms)");
    }

    struct Verdict
    {
        enum Kind { Check, Refuse, Wait } kind = Check;
        long long waitMs = 0; // for Wait: how long until the name's next try is taken
    };

    Verdict admit(Db &db, const std::string &user, const std::string &address, long long paceMs) const
    {
        const long long since = nowMs() - kWindowMs;
        const auto name = db.one("SELECT COUNT(*) AS n, COALESCE(MAX(at_ms), 0) AS last, "
                                 "SUM(address = ?) AS here FROM login_failures WHERE name_key = ? AND at_ms > ?",
                                 {address, user, since});
        const long long failures = name->at("n").get<long long>();
        const long long here = name->at("here").is_number() ? name->at("here").get<long long>() : 0;
        if (!known(db, user, address)) {
            const long long fromAddress = db.one("SELECT COUNT(*) AS n FROM login_failures WHERE address = ? AND at_ms > ?",
                                                 {address, since})
                                              ->at("n")
                                              .get<long long>();
            if (here >= kPerUser || fromAddress >= kPerAddress || failures >= kPerUser)
                return {Verdict::Refuse};
        }
        const long long left = name->at("last").get<long long>() + waitAfter(failures, paceMs) - nowMs();
        if (failures > 0 && left > 0)
            return {Verdict::Wait, left};
        return {Verdict::Check};
    }

    // Counts a wrong password; answers how long the name's next try waits.
    long long failed(Db &db, const std::string &user, const std::string &address, long long paceMs) const
    {
        const long long now = nowMs();
        Db::Transaction tx(db);
        db.run("DELETE FROM login_failures WHERE at_ms <= ?", {now - kWindowMs});
        db.run("INSERT INTO login_failures(name_key, address, at_ms) VALUES(?, ?, ?)", {user, address, now});
        const long long failures =
            db.one("SELECT COUNT(*) AS n FROM login_failures WHERE name_key = ?", {user})->at("n").get<long long>();
        tx.commit();
        return waitAfter(failures, paceMs);
    }

    void succeeded(Db &db, const std::string &user, const std::string &address) const
    {
        Db::Transaction tx(db);
        db.run("DELETE FROM login_failures WHERE name_key = ? AND address = ?", {user, address});
        db.run("INSERT INTO login_known_addresses(name_key, address, last_at) VALUES(?, ?, datetime('now')) "
               "ON CONFLICT(name_key, address) DO UPDATE SET last_at = excluded.last_at",
               {user, address});
        db.run("DELETE FROM login_known_addresses WHERE last_at < datetime('now', ?)",
               {"-" + std::to_string(kKnownDays) + " days"});
        tx.commit();
    }

    // The wait after `failures` wrong passwords of a name: one pace after
    // the first, doubled by each further one, kMostPaces at the most.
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
        const LoginThrottle::Verdict verdict = throttle.admit(ctx.db, who, req.remote_addr, paceMs);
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
        const std::string salt = row ? (*row)["salt"].get<std::string>() : dummySalt;
        const std::string expected = row ? (*row)["password_hash"].get<std::string>() : dummyHash;
        const bool matches = constantTimeEquals(hashPassword(body["password"].get<std::string>(), salt), expected);
        if (!row || !matches) {
            const long long wait = throttle.failed(ctx.db, who, req.remote_addr, paceMs);
            sendSignInWait(res, 401,
                           "Pogrešno korisničko ime ili lozinka. Sljedeći pokušaj moguć je za " + waitText(wait) + ".",
                           wait);
            return;
        }
        throttle.succeeded(ctx.db, who, req.remote_addr);
        const long long id = (*row)["id"].get<long long>();
        ctx.db.run("UPDATE users SET last_login = datetime('now') WHERE id = ?", {id});
        const std::string sid = ctx.createSession(id);
        res.set_header("Set-Cookie", std::string(ServerContext::kSessionCookie) + "=" + sid + "; Path=/; Max-Age=" +
                                         std::to_string(ServerContext::kSessionDays * 86400) +
                                         "; HttpOnly; SameSite=Lax");
        sendOk(res, Json{{"user",
                          {{"id", id},
                           {"username", (*row)["username"]},
                           {"ime_prezime", (*row)["ime_prezime"]},
                           {"role", (*row)["role"]}}}});
    });

    ctx.route("POST", "/auth/logout.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        ctx.dropSession(req);
        sendOk(res);
    });
}

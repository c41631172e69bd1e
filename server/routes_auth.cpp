#include "server.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Failed sign-ins in the last window, per user name from one address, per
// address and per user name from every address; past a limit further
// attempts are refused unchecked until old failures age out. The name's
// count from every address stops guessing that moves to another address,
// the address's count guessing over many names. Names are counted as they
// compare (userNameKey): "ADMIN" is "admin".
//
// So that nobody locks the owner out (behind one shop address every till
// shares it), an address the user signed in from before (kept in the
// database, so a restart forgets none) is never refused for that user: the
// right password signs in there whatever others tried. What guards the name
// there is pace instead: once the user's name has failed five times from that
// address, its tries from there are checked one at a time, kPace apart (a try
// waits its turn), and a try that would wait more than kMaxWait is told to
// try again in a few seconds. A guesser sharing the address gets one guess
// per kPace, and only while guessing does the user wait.
class LoginThrottle
{
public:
    static constexpr auto kWindow = std::chrono::minutes(15);
    static constexpr size_t kPerUser = 5;
    static constexpr size_t kPerAddress = 20;
    static constexpr auto kKnownDays = 30;
    static constexpr auto kPace = std::chrono::seconds(2);
    static constexpr auto kMaxWait = std::chrono::seconds(20);

    enum class Verdict { Check, Refuse, Busy };

    // Whether a try of `user` from `address` is checked, refused unchecked
    // (429), or finds its address's turns taken (429, a few seconds). A try
    // that is checked may first wait for its turn.
    Verdict admit(Db &db, const std::string &user, const std::string &address)
    {
        const bool isKnown = known(db, user, address);
        Clock::time_point turn;
        {
            std::lock_guard lock(m_mutex);
            const std::string key = userKey(user, address);
            if (!isKnown) {
                if (recent(key) >= kPerUser || recent("a:" + address) >= kPerAddress || recent("n:" + user) >= kPerUser)
                    return Verdict::Refuse;
                return Verdict::Check;
            }
            if (recent(key) < kPerUser)
                return Verdict::Check;
            const auto now = Clock::now();
            Clock::time_point &next = m_nextTurn[key];
            turn = std::max(now, next);
            if (turn - now > kMaxWait)
                return Verdict::Busy;
            next = turn + kPace;
        }
        std::this_thread::sleep_until(turn);
        return Verdict::Check;
    }
    void failed(const std::string &user, const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        if (m_failures.size() > 10000)
            forgetOld();
        m_failures[userKey(user, address)].push_back(Clock::now());
        m_failures["a:" + address].push_back(Clock::now());
        m_failures["n:" + user].push_back(Clock::now());
    }
    void succeeded(Db &db, const std::string &user, const std::string &address)
    {
        {
            std::lock_guard lock(m_mutex);
            m_failures.erase(userKey(user, address));
            m_nextTurn.erase(userKey(user, address));
        }
        db.run("INSERT INTO login_known_addresses(name_key, address, last_at) VALUES(?, ?, datetime('now')) "
               "ON CONFLICT(name_key, address) DO UPDATE SET last_at = excluded.last_at",
               {user, address});
        db.run("DELETE FROM login_known_addresses WHERE last_at < datetime('now', ?)",
               {"-" + std::to_string(kKnownDays) + " days"});
    }

private:
    static std::string userKey(const std::string &user, const std::string &address)
    {
        return "u:" + address + "|" + user;
    }
    size_t recent(const std::string &key)
    {
        auto it = m_failures.find(key);
        if (it == m_failures.end())
            return 0;
        auto &times = it->second;
        while (!times.empty() && Clock::now() - times.front() > kWindow)
            times.pop_front();
        return times.size();
    }
    void forgetOld()
    {
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            recent(it->first);
            it = it->second.empty() ? m_failures.erase(it) : std::next(it);
        }
        std::erase_if(m_nextTurn, [](const auto &t) { return t.second < Clock::now(); });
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
    std::mutex m_mutex;
    std::map<std::string, std::deque<Clock::time_point>> m_failures;
    std::map<std::string, Clock::time_point> m_nextTurn;
};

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
    static LoginThrottle throttle;
    // The addresses each user signed in from, as names compare: they stay
    // open for that user's right password (LoginThrottle).
    ctx.db.exec("CREATE TABLE IF NOT EXISTS login_known_addresses(name_key TEXT NOT NULL, address TEXT NOT NULL, "
                "last_at TEXT NOT NULL, PRIMARY KEY(name_key, address))");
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
        switch (throttle.admit(ctx.db, who, req.remote_addr)) {
        case LoginThrottle::Verdict::Refuse:
            sendError(res, 429, "Previše neuspjelih prijava. Pokušajte ponovno za 15 minuta.");
            return;
        case LoginThrottle::Verdict::Busy:
            sendError(res, 429, "Previše prijava odjednom s ove adrese. Pokušajte ponovno za nekoliko sekundi.");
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
            throttle.failed(who, req.remote_addr);
            sendError(res, 401, "Pogrešno korisničko ime ili lozinka");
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

#include "server.h"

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
    ctx.route("POST", "/auth/login.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        if (!body.is_object() || !body.value("username", Json()).is_string() ||
            !body.value("password", Json()).is_string()) {
            sendError(res, 400, "Neispravan zahtjev");
            return;
        }
        const std::string username = body["username"].get<std::string>();
        auto row = ctx.db.one("SELECT * FROM users WHERE username = ? AND active = 1", {username});
        if (!row || hashPassword(body["password"].get<std::string>(), (*row)["salt"].get<std::string>()) !=
                        (*row)["password_hash"].get<std::string>()) {
            sendError(res, 401, "Pogrešno korisničko ime ili lozinka");
            return;
        }
        const long long id = (*row)["id"].get<long long>();
        ctx.db.run("UPDATE users SET last_login = datetime('now') WHERE id = ?", {id});
        const std::string sid = ctx.createSession(id);
        res.set_header("Set-Cookie", std::string(ServerContext::kSessionCookie) + "=" + sid + "; Path=/; HttpOnly");
        sendOk(res, Json{{"user",
                          {{"id", id},
                           {"username", (*row)["username"]},
                           {"ime_prezime", (*row)["ime_prezime"]},
                           {"role", (*row)["role"]}}}});
    }, false);

    ctx.route("POST", "/auth/logout.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        ctx.dropSession(req);
        sendOk(res);
    }, false);
}

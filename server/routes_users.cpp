// "/users/*": user administration for administrators and managers.
#include "server.h"

namespace {

bool isValidRole(const std::string &r) { return r == "admin" || r == "manager" || r == "user"; }

std::string textOf(const Json &body, const char *key)
{
    const Json v = body.is_object() ? body.value(key, Json()) : Json();
    return v.is_string() ? v.get<std::string>() : std::string();
}

std::optional<long long> idOf(const Json &body)
{
    const Json v = body.is_object() ? body.value("id", Json()) : Json();
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_string()) {
        try {
            return std::stoll(v.get<std::string>());
        } catch (...) {
        }
    }
    return std::nullopt;
}

} // namespace

// Lets only administrators and managers through.
bool requireManager(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const auto s = ctx.session(req);
    if (!s || (s->role != "admin" && s->role != "manager")) {
        sendError(res, 403, "Nemate ovlasti");
        return false;
    }
    return true;
}

TESMOR_ROUTES(users)
{
    ctx.route("GET", "/users/list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!requireManager(ctx, req, res))
            return;
        const auto rows = ctx.db.query("SELECT id, username, ime_prezime, email, role, created_at, last_login "
                                       "FROM users WHERE active = 1 ORDER BY username");
        sendOk(res, Json{{"rows", rows}});
    });

    ctx.route("POST", "/users/create.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!requireManager(ctx, req, res))
            return;
        const Json body = requestJson(req);
        const std::string username = textOf(body, "username"), password = textOf(body, "password");
        const std::string role = textOf(body, "role");
        if (username.empty() || password.empty() || !isValidRole(role)) {
            sendError(res, 400, "Korisničko ime, lozinka i uloga su obavezni");
            return;
        }
        if (ctx.db.one("SELECT id FROM users WHERE username = ?", {username})) {
            sendError(res, 409, "Korisničko ime već postoji");
            return;
        }
        const std::string salt = randomHex(16);
        ctx.db.run("INSERT INTO users(username, ime_prezime, role, salt, password_hash) VALUES(?,?,?,?,?)",
                   {username, textOf(body, "ime_prezime"), role, salt, hashPassword(password, salt)});
        sendOk(res, Json{{"id", ctx.db.lastInsertId()}});
    });

    ctx.route("POST", "/users/update.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!requireManager(ctx, req, res))
            return;
        const Json body = requestJson(req);
        const auto id = idOf(body);
        const std::string username = textOf(body, "username"), role = textOf(body, "role");
        if (!id || username.empty() || !isValidRole(role)) {
            sendError(res, 400, "Neispravan zahtjev");
            return;
        }
        if (ctx.db.one("SELECT id FROM users WHERE username = ? AND id <> ?", {username, *id})) {
            sendError(res, 409, "Korisničko ime već postoji");
            return;
        }
        int changed = ctx.db.run("UPDATE users SET username = ?, ime_prezime = ?, role = ? WHERE id = ? AND active = 1",
                                 {username, textOf(body, "ime_prezime"), role, *id});
        // An empty password leaves the password as it is.
        const std::string password = textOf(body, "password");
        if (changed && !password.empty()) {
            const std::string salt = randomHex(16);
            ctx.db.run("UPDATE users SET salt = ?, password_hash = ? WHERE id = ?",
                       {salt, hashPassword(password, salt), *id});
        }
        if (!changed) {
            sendError(res, 404, "Korisnik ne postoji");
            return;
        }
        sendOk(res);
    });

    ctx.route("POST", "/users/delete.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!requireManager(ctx, req, res))
            return;
        const auto id = idOf(requestJson(req));
        if (!id) {
            sendError(res, 400, "Neispravan zahtjev");
            return;
        }
        if (ctx.session(req)->userId == *id) {
            sendError(res, 400, "Ne možete obrisati sami sebe");
            return;
        }
        ctx.db.run("DELETE FROM sessions WHERE user_id = ?", {*id});
        if (!ctx.db.run("UPDATE users SET active = 0 WHERE id = ? AND active = 1", {*id})) {
            sendError(res, 404, "Korisnik ne postoji");
            return;
        }
        sendOk(res);
    });
}

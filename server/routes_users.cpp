// "/users/*": user administration for administrators and managers.
#include "server.h"

namespace {

bool isValidRole(const std::string &r) { return r == "admin" || r == "manager" || r == "user"; }

// A user's texts with the lengths the users screen shows; nullopt (and a 400
// answer) when one is of another kind or too long, or the name is one no
// user may have (invisible characters, look-alike alphabets). The password is
// taken as typed, never trimmed. The name is stored trimmed and composed;
// `nameKey` is how it compares with others. The `carries…` flags say which
// members the body holds: an update changes only those.
struct UserFields
{
    std::string username, imePrezime, role, password, nameKey;
    bool carriesUsername = false, carriesName = false, carriesRole = false;
};
// A password as typed (never trimmed), held to its limit in the shared
// table; nullopt once the refusal is sent. Absent or null: "".
std::optional<std::string> passwordOf(const Json &body, httplib::Response &res)
{
    const auto &f = tesmor::limits::users::password;
    const Json password = body.is_object() ? body.value("password", Json()) : Json();
    if (password.is_null())
        return std::string();
    if (!password.is_string() || !isUtf8(password.get_ref<const std::string &>())) {
        sendBadField(res, "password");
        return std::nullopt;
    }
    if (tesmor::limits::lengthOf(f, password.get_ref<const std::string &>()) > size_t(f.maxChars)) {
        sendError(res, 400, tesmor::limits::tooLongMessage(f));
        return std::nullopt;
    }
    return password.get<std::string>();
}

std::optional<UserFields> userFieldsOf(const Json &body, httplib::Response &res)
{
    namespace typed = tesmor::limits::users;
    const auto username = limitedText(body, typed::username, res);
    if (!username)
        return std::nullopt;
    const auto name = limitedText(body, typed::imePrezime, res);
    if (!name)
        return std::nullopt;
    const auto role = textOf(body, "role", 20);
    if (!role) {
        sendBadField(res, "role");
        return std::nullopt;
    }
    const auto password = passwordOf(body, res);
    if (!password)
        return std::nullopt;
    const UserNameCheck checked = checkedUserName(*username);
    if (!checked.refusal.empty()) {
        sendError(res, 400, checked.refusal);
        return std::nullopt;
    }
    return UserFields{checked.name,           tidyName(*name), *role, *password, checked.key, carries(body, "username"),
                      carries(body, "ime_prezime"), carries(body, "role")};
}

// The user, deleted or not, whose name is `key` as names compare (the one
// written exactly so first, for a database kept from before names were
// compared so); `except` is left out.
Db::MaybeRow userNamed(Db &db, const std::string &key, long long except = 0)
{
    return db.one("SELECT id, username, active FROM users WHERE name_key(username) = ? AND id <> ? "
                  "ORDER BY active DESC, id LIMIT 1",
                  {key, except});
}

// The refusal of a name another user already has, naming that user: a
// look-alike shows which name it is taken for.
void sendNameTaken(httplib::Response &res, const Json &taken)
{
    // The code tells the form which of its fields to point at.
    const Json body{{"ok", false},
                    {"data", nullptr},
                    {"code", "USERNAME_TAKEN"},
                    {"error", "Korisničko ime već postoji: „" + taken["username"].get<std::string>() + "“"}};
    res.status = 409;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

// The id of the user a request names: a whole number, or one written as a
// text ("3", never "3abc").
std::optional<long long> userIdOf(const Json &body) { return wholeIn(member(body, "id"), 1, kMaxId); }

// What a manager may not do to administrators: give the role "admin", or
// edit or delete an administrator's account (and so their password).
bool managerMayTouch(const Session &s, const std::string &targetRole, const std::string &newRole)
{
    return s.role == "admin" || (targetRole != "admin" && newRole != "admin");
}

// The refusal of a new user whose name a deleted user holds.
void sendDeletedUser(httplib::Response &res, const std::string &username, long long id)
{
    const Json body{{"ok", false},
                    {"data", {{"deleted_user_id", id}}},
                    {"code", "USER_DELETED"},
                    {"error", "Korisnik \"" + username + "\" je ranije obrisan."}};
    res.status = 409;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

std::optional<std::string> roleOfUser(Db &db, long long id)
{
    const auto row = db.one("SELECT role FROM users WHERE id = ? AND active = 1", {id});
    return row ? std::optional<std::string>(row.value("role", std::string()).get<std::string>()) : std::nullopt;
}

// The acting user as the write transaction finds them: the request's session
// was read before it, and meanwhile another request may have changed their
// role, deleted them or ended the session. Nullopt (with a 403 answer) when
// they are gone.
std::optional<Session> actorNow(Db::Transaction &tx, const std::optional<Session> &session, httplib::Response &res)
{
    if (!session) {
        sendError(res, 403, "Niste prijavljeni");
        return std::nullopt;
    }
    auto me = actorIn(tx, *session, res);
    if (!me)
        return std::nullopt;
    if (!isManagerRole(me->role)) {
        sendError(res, 403, "Nemate ovlasti: to smiju samo administrator i menadžer");
        return std::nullopt;
    }
    return me;
}

// Whether taking the administrator role from `targetRole`'s user (a role
// change or a deletion) would leave no administrator; read inside the write
// transaction, on the state it writes.
bool wouldLeaveNoAdmin(Db &db, const std::string &targetRole)
{
    return targetRole == "admin" &&
           db.one("SELECT COUNT(*) AS n FROM users WHERE role = 'admin' AND active = 1").value("n", 0) <= 1;
}
const char *const kLastAdminRefusal =
    "Ovo je jedini administrator: prije promjene uloge ili brisanja dodijelite ulogu administratora drugom korisniku";

} // namespace

TESMOR_ROUTES(users)
{
    ctx.route("GET", "/users/list.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        const auto rows = ctx.db.query("SELECT id, username, ime_prezime, email, role, created_at, last_login "
                                       "FROM users WHERE active = 1 ORDER BY username");
        sendOk(res, Json{{"rows", rows}});
    });

    ctx.route("POST", "/users/create.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto f = userFieldsOf(body, res);
        if (!f)
            return;
        const std::string &username = f->username, &password = f->password, &role = f->role;
        if (username.empty() || password.empty() || !isValidRole(role)) {
            sendError(res, 400, "Korisničko ime, lozinka i uloga su obavezni");
            return;
        }
        const auto session = ctx.session(req);
        const std::string salt = randomHex(16);
        const std::string hash = hashPassword(password, salt); // slow: outside the transaction
        Db::Transaction tx(ctx.db);
        const auto me = actorNow(tx, session, res);
        if (!me)
            return;
        if (!managerMayTouch(*me, "", role)) {
            sendError(res, 403, "Samo administrator smije dodati administratora");
            return;
        }
        if (const auto taken = userNamed(ctx.db, f->nameKey)) {
            // A deleted user keeps the name: the answer says so and names
            // the user, whom /users/restore.php brings back.
            if (taken.value("active", 1) == 0)
                sendDeletedUser(res, taken.value("username", std::string()).get<std::string>(), taken.value("id", 0).get<long long>());
            else
                sendNameTaken(res, taken.rowOr(Json()));
            return;
        }
        const long long id = ctx.db.insert("INSERT INTO users(username, ime_prezime, role, salt, password_hash) "
                                           "VALUES(?,?,?,?,?)",
                                           {username, f->imePrezime, role, salt, hash});
        tx.commit();
        sendOk(res, Json{{"id", id}});
    });

    ctx.route("POST", "/users/update.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = userIdOf(body);
        const auto f = userFieldsOf(body, res);
        if (!f)
            return;
        if (!id) {
            sendError(res, 400, "Neispravan broj korisnika");
            return;
        }
        // A member the request does not carry stays as it is.
        if (f->carriesUsername && f->username.empty()) {
            sendError(res, 400, "Korisničko ime je obavezno");
            return;
        }
        if (f->carriesRole && !isValidRole(f->role)) {
            sendError(res, 400, "Nepoznata uloga: dopuštene su admin, manager i user");
            return;
        }
        const auto session = ctx.session(req);
        // An empty password leaves the password as it is.
        const std::string &password = f->password;
        const std::string salt = randomHex(16);
        const std::string hash = password.empty() ? std::string() : hashPassword(password, salt);
        Db::Transaction tx(ctx.db);
        const auto me = actorNow(tx, session, res);
        if (!me)
            return;
        const auto target = ctx.db.one("SELECT username, ime_prezime, role FROM users WHERE id = ? AND active = 1", {*id});
        if (!target) {
            sendError(res, 404, "Korisnik ne postoji");
            return;
        }
        const std::string targetRole = target.value("role", std::string()).get<std::string>();
        const std::string role = f->carriesRole ? f->role : targetRole;
        const std::string username = f->carriesUsername ? f->username : target.value("username", std::string()).get<std::string>();
        const Json imePrezime = f->carriesName ? Json(f->imePrezime) : target.value("ime_prezime", Json());
        if (!managerMayTouch(*me, targetRole, role)) {
            sendError(res, 403, "Nemate ovlasti za ovu promjenu");
            return;
        }
        // A name compared as before (its capitals changed, say) takes no other user's.
        if (f->carriesUsername && f->nameKey != userNameKey(target.value("username", std::string()).get<std::string>()))
            if (const auto taken = userNamed(ctx.db, f->nameKey, *id)) {
                sendNameTaken(res, taken.rowOr(Json()));
                return;
            }
        // Without an administrator nobody could give the role again.
        if (role != "admin" && wouldLeaveNoAdmin(ctx.db, targetRole)) {
            sendError(res, 409, kLastAdminRefusal);
            return;
        }
        ctx.db.run("UPDATE users SET username = ?, ime_prezime = ?, role = ? WHERE id = ? AND active = 1",
                   {username, imePrezime, role, *id});
        if (!password.empty()) {
            ctx.db.run("UPDATE users SET salt = ?, password_hash = ? WHERE id = ?", {salt, hash, *id});
            // A new password ends the user's other sessions.
            ctx.db.run("DELETE FROM sessions WHERE user_id = ? AND id <> ?", {*id, ServerContext::sessionId(req)});
        }
        tx.commit();
        sendOk(res);
    });

    // Brings back a deleted user with the name, role and (when given) the
    // password typed for the new one; its history stays its own.
    ctx.route("POST", "/users/restore.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = userIdOf(body);
        if (!id)
            return sendBadField(res, "id");
        const auto name = limitedText(body, tesmor::limits::users::imePrezime, res);
        if (!name)
            return;
        const auto role = textOf(body, "role", 20);
        if (!role || !isValidRole(*role))
            return sendBadField(res, "role");
        const auto password = passwordOf(body, res);
        if (!password)
            return;
        const auto session = ctx.session(req);
        const std::string newPassword = *password;
        const std::string salt = newPassword.empty() ? std::string() : randomHex(16);
        const std::string hash = newPassword.empty() ? std::string() : hashPassword(newPassword, salt);
        Db::Transaction tx(ctx.db);
        // The acting user's role as the transaction finds it, as for a creation.
        const auto me = actorNow(tx, session, res);
        if (!me)
            return;
        if (!managerMayTouch(*me, "", *role)) {
            sendError(res, 403, "Samo administrator smije dodati administratora");
            return;
        }
        const auto gone = ctx.db.one("SELECT role FROM users WHERE id = ? AND active = 0", {*id});
        if (!gone) {
            sendError(res, 404, "Obrisani korisnik ne postoji");
            return;
        }
        if (!managerMayTouch(*me, gone.value("role", std::string()).get<std::string>(), *role)) {
            sendError(res, 403, "Samo administrator smije vratiti administratora");
            return;
        }
        // A full name the request does not carry stays as the user had it.
        ctx.db.run("UPDATE users SET active = 1, ime_prezime = CASE WHEN ? THEN ? ELSE ime_prezime END, role = ? "
                   "WHERE id = ?",
                   {carries(body, "ime_prezime") ? 1 : 0, tidyName(*name), *role, *id});
        if (!hash.empty())
            ctx.db.run("UPDATE users SET salt = ?, password_hash = ? WHERE id = ?", {salt, hash, *id});
        tx.commit();
        sendOk(res, Json{{"id", *id}});
    });

    ctx.route("POST", "/users/delete.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto id = userIdOf(requestJson(req));
        if (!id) {
            sendError(res, 400, "Neispravan broj korisnika");
            return;
        }
        const auto session = ctx.session(req);
        if (session && session->userId == *id) {
            sendError(res, 400, "Ne možete obrisati sami sebe");
            return;
        }
        Db::Transaction tx(ctx.db);
        const auto me = actorNow(tx, session, res);
        if (!me)
            return;
        const auto targetRole = roleOfUser(ctx.db, *id);
        if (!targetRole) {
            sendError(res, 404, "Korisnik ne postoji");
            return;
        }
        if (!managerMayTouch(*me, *targetRole, "")) {
            sendError(res, 403, "Samo administrator smije obrisati administratora");
            return;
        }
        if (wouldLeaveNoAdmin(ctx.db, *targetRole)) {
            sendError(res, 409, kLastAdminRefusal);
            return;
        }
        ctx.db.run("DELETE FROM sessions WHERE user_id = ?", {*id});
        ctx.db.run("UPDATE users SET active = 0 WHERE id = ?", {*id});
        tx.commit();
        sendOk(res);
    });
}

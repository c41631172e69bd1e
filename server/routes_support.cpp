// "/support/send_support_mail.php": support requests, kept in a table (the
// stand-in has no mailbox to forward them to).
#include "server.h"

TESMOR_ROUTES(support)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS support_requests(
            id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL DEFAULT '',
            message TEXT NOT NULL, app_version TEXT NOT NULL DEFAULT '', platform TEXT NOT NULL DEFAULT '',
            created_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");

    // Reachable from the login screen, so no session is needed.
    ctx.route("POST", "/support/send_support_mail.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        auto text = [&](const char *key) {
            const Json v = body.is_object() ? body.value(key, Json()) : Json();
            return v.is_string() ? v.get<std::string>() : std::string();
        };
        const std::string message = text("message");
        if (message.empty()) {
            sendError(res, 400, "Opis problema je obavezan");
            return;
        }
        const long long id =
            ctx.db.insert("INSERT INTO support_requests(username, message, app_version, platform) VALUES(?,?,?,?)",
                          {text("username").substr(0, 200), message.substr(0, 20000),
                           text("app_version").substr(0, 50), text("platform").substr(0, 50)});
        sendOk(res, Json{{"id", id}});
    });
}

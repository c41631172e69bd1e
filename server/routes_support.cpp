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
        // The dialog's texts are kept whole or refused: a request cut short
        // would reach support without a word of it to the user.
        const auto message = limitedText(body, tesmor::limits::support::message, res);
        if (!message)
            return;
        const auto username = limitedText(body, tesmor::limits::support::username, res);
        if (!username)
            return;
        const auto version = textOf(body, "app_version", 50), platform = textOf(body, "platform", 50);
        if (!version || !platform)
            return sendBadField(res, !version ? "app_version" : "platform");
        // The name, the version and the platform head the mail to support.
        if (!isHeaderText(*username) || !isHeaderText(*version) || !isHeaderText(*platform))
            return sendError(res, 400, headerTextRefusal(!isHeaderText(*username) ? "Korisničko ime"
                                                         : !isHeaderText(*version) ? "Verzija aplikacije"
                                                                                   : "Platforma"));
        if (message->empty()) {
            sendError(res, 400, "Opis problema je obavezan");
            return;
        }
        const long long id =
            ctx.db.insert("INSERT INTO support_requests(username, message, app_version, platform) VALUES(?,?,?,?)",
                          {*username, *message, *version, *platform});
        sendOk(res, Json{{"id", id}});
    });
}

#include "server.h"

// Purchase orders as far as the main screen's open-orders badge needs them.
TESMOR_ROUTES(orders)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS purchase_orders(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            supplier TEXT NOT NULL DEFAULT '',
            status TEXT NOT NULL DEFAULT 'draft',
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')),
            submitted_at TEXT);
    )sql");

    // Count of orders in a status, optionally only those submitted after
    // "since" (a local ISO date-time). Order figures are for administrators
    // and managers only.
    ctx.route("GET", "/order_count.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto s = ctx.session(req);
        if (!s || (s->role != "admin" && s->role != "manager")) {
            sendError(res, 403, "Nemate ovlasti");
            return;
        }
        const std::string status = param(req, "status", "submitted");
        const std::string since = param(req, "since");
        std::optional<Db::Row> row;
        if (since.empty())
            row = ctx.db.one("SELECT COUNT(*) AS n FROM purchase_orders WHERE status = ?", {status});
        else
            row = ctx.db.one("SELECT COUNT(*) AS n FROM purchase_orders WHERE status = ? AND "
                             "COALESCE(submitted_at, created_at) > ?",
                             {status, since});
        sendOk(res, Json{{"count", row ? (*row)["n"] : Json(0)}, {"status", status}});
    });
}

TESMOR_SEED(demo_orders, 50)
{
    (void)cfg;
    struct O
    {
        const char *supplier, *status;
        int daysAgo;
    };
    const O orders[] = {
        {"Elektromaterijal d.o.o.", "submitted", 0},
        {"Kabel-Trade d.o.o.", "submitted", 1},
        {"Rasvjeta Plus d.o.o.", "submitted", 3},
        {"Elektromaterijal d.o.o.", "received", 12},
        {"Kabel-Trade d.o.o.", "draft", 0},
    };
    for (const O &o : orders) {
        const std::string ago = "-" + std::to_string(o.daysAgo) + " days";
        db.run("INSERT INTO purchase_orders(supplier, status, created_at, submitted_at) VALUES(?, ?, "
               "strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime', ?), "
               "CASE WHEN ? = 'draft' THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime', ?) END)",
               {o.supplier, o.status, ago, o.status, ago});
    }
}

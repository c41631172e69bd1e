// The stand-in server holds the rights and keeps the data apart: a manager
// cannot reach administrators' accounts, parallel creates each get their own
// row, wrong input is refused with nothing written, no internal error text
// leaks, handed-out URLs never come from the request, sign-ins are throttled.
#include "core/daily_sales/daily_sales_api.h"
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/held_request.h"
#include "support/raw_connection.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Answer = DemoAnswer;

// Every path in this document's tables is written without the "/public" prefix, which is added
// here, so postJson(c, "/users/list.php", ...) asks for "/public/users/list.php". Calls that need
// other methods, form fields or extra headers go to the client directly and must write the prefix
// themselves.
Answer postJson(httplib::Client &c, const std::string &path, const Json &body)
{
    return answerOf(c.Post(("/public" + path).c_str(), body.dump(), "application/json"));
}

// The lines "METHOD path right" that `tesmor-server --list-routes` prints, in
// its order; nullopt when it fails.
std::optional<std::vector<QByteArray>> listedRoutes()
{
    // The server binary is run as a child that prints its routes. Both the order test and the
    // rights test are built on this output, so they judge what the built server registers and not
    // a list kept by hand.
    QProcess list;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the variable from whoever runs the tests. Without it the
    // listing does not depend on the shell it was started from.
    env.remove(QStringLiteral("TESMOR_SERVER_TOKEN"));
    list.setProcessEnvironment(env);
    // The path is joined by the compiler from two adjacent literals, so TESMOR_BINARY_DIR has to
    // expand to a quoted string. A plain word there would not compile.
    list.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"), {QStringLiteral("--list-routes")});
    // The order of the checks matters: an exit code means nothing for a process that crashed, so
    // the exit status is looked at first. A child that cannot start or takes longer than 20
    // seconds ends in nullopt too, and one still running is killed when `list` goes out of scope.
    if (!list.waitForFinished(20000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return std::nullopt;
    std::vector<QByteArray> lines;
    // Output that ends in a newline splits into one empty piece too many: "A\nB\n" gives "A", "B"
    // and "". Empty pieces are dropped, so a position in the result is the position of a route.
    for (const QByteArray &line : list.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line);
    return lines;
}

// An error envelope with a message of ours: no exception or SQLite text.
bool isPlainError(const Answer &a)
{
    // The type is checked first because value() throws on anything but an object, such as the null
    // left by an answer that was not JSON. A missing "ok" or "error" falls back to null, which is
    // neither false nor a string, so an incomplete envelope fails as well.
    if (!a.body.is_object() || a.body.value("ok", Json()) != Json(false) || !a.body.value("error", Json()).is_string())
        return false;
    const std::string text = a.body.dump();
    // The search covers the whole envelope, not just "error", and minds upper and lower case. It
    // also sees text that the server echoes back, so test data such as user names or markers must
    // not contain one of these words, or a proper refusal would be taken for a leak.
    for (const char *leak : {"constraint", "UNIQUE", "json.exception", "type_error", "sqlite", "what"})
        if (text.find(leak) != std::string::npos)
            return false;
    return true;
}


// Who may call each route of the server, written out here on purpose: the
// server's own table is checked against it, so a route added without a row,
// or a right loosened by mistake, fails. "public": no token; "token": the
// token alone; "session": any signed-in user; "manager": administrators and
// managers; "admin": administrators.
const std::map<std::string, std::string> &expectedRights()
{
    // The keys are "METHOD path", so one path can hold a different right for each method, as
    // /order_recipients.php does. The map keeps one row per key, and iterating it gives DELETE,
    // GET and POST routes in that order, which the callers below have to reckon with. A path
    // ending in "/" is a folder; the tests append a file name to it.
    static const std::map<std::string, std::string> rights{
    {"POST /artikl_create.php", "session"},
    {"DELETE /artikl_delete.php", "manager"},
    {"POST /artikl_price_add.php", "session"},
    {"POST /artikl_update.php", "session"},
    {"GET /artikli_history.php", "session"},
    {"GET /artikli_list.php", "session"},
    {"GET /artikli_search.php", "session"},
    {"POST /auth/login.php", "token"},
    {"POST /auth/logout.php", "token"},
    {"GET /company/logo/", "public"},
    {"POST /company/logo_upload.php", "manager"},
    {"GET /company/profile_get.php", "token"},
    {"POST /company/profile_save.php", "manager"},
    {"POST /daily_sales_clear.php", "admin"},
    {"GET /daily_sales_day.php", "session"},
    {"GET /daily_sales_list.php", "session"},
    {"GET /daily_sales_qmr_daily.php", "session"},
    {"DELETE /daily_sales_recipients.php", "manager"},
    {"GET /daily_sales_recipients.php", "session"},
    {"POST /daily_sales_recipients.php", "manager"},
    {"GET /daily_sales_schedule_get.php", "session"},
    {"POST /daily_sales_schedule_update.php", "manager"},
    {"POST /daily_sales_send_report_upload.php", "session"},
    {"POST /daily_sales_upsert.php", "session"},
    {"GET /daily_sales_visitors.php", "session"},
    {"POST /daily_sales_visitors.php", "session"},
    {"POST /dobavljaci_create.php", "session"},
    {"DELETE /dobavljaci_delete.php", "manager"},
    {"POST /dobavljaci_ensure.php", "session"},
    {"GET /dobavljaci_search.php", "session"},
    {"GET /doc_parse/list.php", "session"},
    {"POST /doc_parse/upsert.php", "manager"},
    {"GET /dobavljaci_search1.php", "session"},
    {"POST /dobavljaci_update.php", "session"},
    {"POST /kupac_create.php", "session"},
    {"POST /kupac_delete.php", "manager"},
    {"POST /kupac_update.php", "session"},
    {"GET /kupci_list.php", "session"},
    {"POST /logs/create.php", "session"},
    {"GET /logs/list.php", "manager"},
    {"GET /logs/recent_logins.php", "manager"},
    {"GET /logs/stats.php", "manager"},
    {"GET /order_count.php", "manager"},
    {"DELETE /order_delete.php", "manager"},
    {"GET /order_get.php", "manager"},
    {"GET /order_list.php", "manager"},
    {"DELETE /order_recipients.php", "manager"},
    {"POST /order_recipients.php", "manager"},
    {"GET /order_recipients.php", "session"},
    {"POST /order_send.php", "session"},
    {"POST /order_send_email.php", "session"},
    {"POST /order_send_email_upload.php", "session"},
    {"POST /order_send_supplier_inquiry.php", "manager"},
    {"GET /order_suggestions_preview.php", "session"},
    {"POST /order_update.php", "manager"},
    {"GET /overview.php", "session"},
    {"POST /ponuda_create.php", "session"},
    {"POST /ponuda_replace.php", "session"},
    {"GET /ponude_accepted_by_month.php", "session"},
    {"GET /ponude_dashboard_summary.php", "session"},
    {"GET /ponude_dashboard_top_kupci.php", "session"},
    {"DELETE /ponude_delete.php", "session"},
    {"GET /ponude_items.php", "session"},
    {"GET /ponude_list.php", "session"},
    {"GET /ponude_month_accepted_summary.php", "session"},
    {"GET /ponude_settings_all.php", "session"},
    {"GET /ponude_settings_get.php", "session"},
    {"POST /ponude_settings_save.php", "manager"},
    {"POST /ponude_status.php", "session"},
    {"POST /ponude_stavke_update.php", "session"},
    {"POST /povrat_robe_delete.php", "manager"},
    {"GET /servis_forms/list.php", "session"},
    {"GET /servis_forms/get.php", "session"},
    {"POST /servis_forms/create.php", "session"},
    {"POST /servis_forms/update_pdf_meta.php", "session"},
    {"POST /servis_forms/delete.php", "session"},
    {"POST /povrat_robe_insert.php", "session"},
    {"GET /povrat_robe_items.php", "session"},
    {"GET /povrat_robe_list.php", "session"},
    {"POST /primatelji_create.php", "session"},
    {"GET /primatelji_search.php", "session"},
    {"GET /primke_doc_lines.php", "session"},
    {"GET /primke_docs_light.php", "session"},
    {"GET /primke_imports.php", "session"},
    {"GET /primke_meta.php", "session"},
    {"GET /primke_stats.php", "session"},
    {"DELETE /primke_supplier_emails.php", "manager"},
    {"GET /primke_supplier_emails.php", "session"},
    {"POST /primke_supplier_emails.php", "manager"},
    {"GET /primke_supplier_skus.php", "session"},
    {"GET /primke_suppliers.php", "session"},
    {"GET /primke_suppliers_summary.php", "session"},
    {"POST /primke_upload_chunk.php", "session"},
    {"DELETE /primke_upload_discard.php", "session"},
    {"GET /primke_uploads_unfinished.php", "session"},
    {"POST /primke_year_delete.php", "manager"},
    {"GET /realtime_changes.php", "session"},
    {"POST /doc_parse/parse.php", "session"},
    {"GET /rollup_force.php", "session"},
    {"GET /rollup_status.php", "session"},
    {"GET /sales_daily.php", "session"},
    {"DELETE /sales_import_delete.php", "manager"},
    {"DELETE /sales_import_discard.php", "session"},
    {"GET /sales_import_unfinished.php", "session"},
    {"GET /sales_import_finalize.php", "session"},
    {"GET /sales_import_list.php", "session"},
    {"POST /sales_import_start.php", "session"},
    {"GET /sales_list.php", "session"},
    {"GET /sales_meta.php", "session"},
    {"GET /sales_product_daily.php", "session"},
    {"GET /sales_product_lines.php", "session"},
    {"GET /sales_product_stats.php", "session"},
    {"GET /sales_stats.php", "session"},
    {"GET /sales_top.php", "session"},
    {"POST /sales_upsert_lines.php", "session"},
    {"GET /sales_week_series.php", "session"},
    {"GET /sku_rollup_search.php", "session"},
    {"GET /stock_kpis.php", "session"},
    {"GET /stock_list.php", "session"},
    {"POST /support/send_support_mail.php", "token"},
    {"GET /top_items.php", "session"},
    {"POST /users/create.php", "manager"},
    {"POST /users/delete.php", "manager"},
    {"GET /users/list.php", "manager"},
    {"POST /users/restore.php", "manager"},
    {"POST /users/update.php", "manager"},
    {"POST /versions/create.php", "admin"},
    {"POST /versions/delete.php", "admin"},
    {"GET /versions/installers/", "public"},
    {"GET /versions/latest.php", "session"},
    {"GET /versions/list.php", "manager"},
    {"POST /versions/update.php", "admin"},
    {"POST /versions/upload_installer.php", "admin"},
    {"GET /visitors_week_series.php", "session"},
    {"GET /wholesale_customer_details.php", "session"},
    {"GET /wholesale_customers.php", "session"},
    {"GET /wholesale_daily.php", "session"},
    {"GET /wholesale_doc_details.php", "session"},
    {"GET /wholesale_docs.php", "session"},
    {"DELETE /wholesale_exclusion_rules.php", "manager"},
    {"GET /wholesale_exclusion_rules.php", "session"},
    {"POST /wholesale_exclusion_rules.php", "manager"},
    {"DELETE /wholesale_import_delete.php", "manager"},
    {"DELETE /wholesale_import_discard.php", "session"},
    {"GET /wholesale_import_unfinished.php", "session"},
    {"GET /wholesale_import_finalize.php", "session"},
    {"GET /wholesale_import_list.php", "session"},
    {"POST /wholesale_import_start.php", "session"},
    {"GET /wholesale_list.php", "session"},
    {"GET /wholesale_meta.php", "session"},
    {"GET /wholesale_stats.php", "session"},
    {"GET /wholesale_top.php", "session"},
    {"POST /wholesale_upsert_lines.php", "session"},
    };
    return rights;
}

// The callers of the table test, from nobody to an administrator.
enum class Caller { NoToken, TokenOnly, Korisnik, Manager, Admin };

// The comparisons rest on the order in which Caller is declared, from NoToken as 0 to Admin as 4:
// a Korisnik (2) asking for "manager" fails 2 >= 3, an Admin (4) passes. A new caller must be
// inserted at its rank. A right that is none of the four names tested here is treated as the
// administrator's.
bool mayCall(Caller c, const std::string &right)
{
    if (right == "public")
        return true;
    if (right == "token")
        return c != Caller::NoToken;
    if (right == "session")
        return c >= Caller::Korisnik;
    if (right == "manager")
        return c >= Caller::Manager;
    return c == Caller::Admin;
}

// One request as `headers` send it, with a body of "{}" for the methods that
// carry one; only the head and the start of the answer are read, so a change
// stream answers too.
Answer probe(int port, const std::string &method, const std::string &path, const httplib::Headers &headers)
{
    // A fresh client serves each probe, so no connection or cookie is carried from one caller to
    // the next. The request is assembled by hand because the two callbacks below are needed: one
    // to keep the status, the other to stop reading in the middle of an answer.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers;
    // "{}" is valid JSON with no fields in it. A caller who is let through therefore reaches the
    // handler's own checks and may well get a 4xx there, which the rights test tells apart from a
    // refusal by the text of the error.
    if (method != "GET") {
        req.body = "{}";
        req.set_header("Content-Type", "application/json");
    }
    Answer a;
    std::string body;
    // The status is saved as soon as the head arrives. When the receiver below stops a stream, the
    // client reports the whole request as cancelled and hands back no response, so this is the one
    // place the status can still be had. Returning true lets the body follow.
    req.response_handler = [&a](const httplib::Response &r) {
        a.status = r.status;
        return true;
    };
    // The pieces are collected before searching, since the marker could be split between two of
    // them. Returning false ends the transfer; without that an open stream would hold the probe
    // until the read timeout of 20 seconds.
    req.content_receiver = [&body](const char *data, size_t n, uint64_t, uint64_t) {
        body.append(data, n);
        return body.find(": connected") == std::string::npos; // a stream has answered
    };
    // The result is left aside on purpose: a stream cut short above counts as a failed send
    // although its status and first bytes are already in hand. Callers judge by the status
    // instead.
    c.send(req);
    try {
        // Bodies that are not JSON, such as an image or the start of a change stream, are expected
        // here. The parse error is swallowed and the body keeps its initial value, so callers have
        // to test is_object() before they look into it.
        a.body = Json::parse(body);
    } catch (...) {
    }
    return a;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and most of them share m_server
// with its database, so users, offers and log entries pile up from one to the next. Tests
// therefore pick names and dates of their own and compare states before and after in place of
// fixed totals. Those that clear data, count every row or need special start options bring a
// DemoServer of their own.
class TstServerRights : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    // Joins all users into one text, so a single comparison shows an added, deleted, renamed,
    // promoted or re-passworded user. The hash is part of it because a changed password would show
    // nowhere else. The inner SELECT sorts by id before group_concat joins the rows, which keeps
    // two snapshots of the same table equal.
    std::string usersSnapshot()
    {
        DemoDb db(m_server.dbPath().toStdString());
        return db.text("SELECT group_concat(id || ':' || username || ':' || role || ':' || active || ':' || "
                       "password_hash, ',') FROM (SELECT * FROM users ORDER BY id)");
    }
    // Ids are looked up by name each time, so that no test depends on the numbers the demo data
    // happened to receive.
    long long userId(const char *username)
    {
        DemoDb db(m_server.dbPath().toStdString());
        return db.number("SELECT id FROM users WHERE username = ?", {username});
    }

private slots:
    // A wrong password here makes its name wait a millisecond or so for its
    // next try: these tests are about who is refused, not about the pace.
    void initTestCase() { QVERIFY(m_server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("1")})); }
    void cleanupTestCase() { m_server.stop(); }

    // The routes are installed, and a new database seeded, in the order of
    // the server's source files however the build batched and linked them,
    // so that every build of one revision makes the same tables and demo
    // data. One route of each source, in the sources' order:
    void routesFollowTheSourceOrder()
    {
        // Checks relative order and nothing more: routes between two of the listed ones are
        // ignored, so a source may gain or lose routes without touching this test, as long as the
        // one named for it stays.
        const auto listed = listedRoutes();
        QVERIFY(listed);
        const char *const bySource[] = {
            "POST /auth/login.php",         "GET /company/profile_get.php", "GET /daily_sales_list.php",
            "GET /overview.php",            "GET /doc_parse/list.php",      "POST /logs/create.php",
            "GET /order_count.php",         "GET /ponude_list.php",         "GET /primke_meta.php",
            "GET /realtime_changes.php",    "GET /sales_stats.php",         "GET /servis_forms/list.php",
            "GET /stock_list.php",          "POST /support/send_support_mail.php", "GET /users/list.php",
            "GET /versions/latest.php",     "GET /wholesale_stats.php"};
        // Starting at -1 lets the first route stand at index 0 and still pass the strict
        // comparison. Positions 0, 5, 9 pass; 0, 9, 5 fail at the third route, whose name is then
        // the failure message.
        std::ptrdiff_t previous = -1;
        for (const char *route : bySource) {
            // The added blank marks the end of the path. Without it a route whose path merely
            // begins with the same characters could be found first and give a wrong position.
            const QByteArray prefix = QByteArray(route) + ' ';
            const auto at = std::find_if(listed->begin(), listed->end(),
                                         [&](const QByteArray &line) { return line.startsWith(prefix); });
            QVERIFY2(at != listed->end(), route);
            QVERIFY2(at - listed->begin() > previous, route);
            previous = at - listed->begin();
        }
    }

    // The server names every route it registered with its right; each must
    // match the table above, and each caller is refused or let through by it.
    void everyRouteHoldsItsRight()
    {
        // Works in two stages. First the printed rights are compared with the table in both
        // directions; then each route is called as each of the five callers, and the answer must
        // agree with mayCall(). The first stage catches a wrong declaration, the second a
        // declaration that is not enforced.
        const auto listed = listedRoutes();
        QVERIFY(listed);
        std::map<std::string, std::string> served;
        for (const QByteArray &line : *listed) {
            const QList<QByteArray> parts = line.split(' ');
            // A line that does not split into method, path and right is passed over. If it
            // belonged to a route of the table, that route is then missing from `served` and is
            // reported below as no longer served.
            if (parts.size() == 3)
                served[(parts[0] + ' ' + parts[1]).toStdString()] = parts[2].toStdString();
        }
        // The two loops together demand equal sets: this one finds served routes that the table
        // lacks, the next one finds table rows that are not served or carry another right. Either
        // loop alone would let one kind of difference pass.
        for (const auto &[route, right] : served)
            QVERIFY2(expectedRights().count(route), ("a route without a row in this test: " + route).c_str());
        for (const auto &[route, right] : expectedRights()) {
            QVERIFY2(served.count(route), ("no longer served: " + route).c_str());
            QVERIFY2(served.at(route) == right, (route + " is " + served.at(route) + ", expected " + right).c_str());
        }

        // A server of its own: the allowed calls below may clear data.
        DemoServer server;
        QVERIFY(server.start());
        std::map<Caller, httplib::Headers> headers{{Caller::NoToken, {}}, {Caller::TokenOnly, {{"Authorization", "Bearer srv-token"}}}};
        // The three users come from the demo data and share one password. Each signs in through
        // its own client, and only the header values are kept, since probe() opens a new
        // connection for every call.
        for (const auto &[caller, user] : {std::pair{Caller::Korisnik, "korisnik"}, std::pair{Caller::Manager, "manager"},
                                           std::pair{Caller::Admin, "admin"}}) {
            httplib::Client c("127.0.0.1", server.port());
            auto res = c.Post("/public/auth/login.php", {{"Authorization", "Bearer srv-token"}},
                              Json{{"username", user}, {"password", "demo-pass"}}.dump(), "application/json");
            QVERIFY(res && res->status == 200);
            // Set-Cookie carries attributes after the pair, while a Cookie header takes the pair
            // alone: "name=value; HttpOnly; SameSite=Lax" becomes "name=value".
            const std::string cookie = res->get_header_value("Set-Cookie");
            headers[caller] = {{"Authorization", "Bearer srv-token"}, {"Cookie", cookie.substr(0, cookie.find(';'))}};
        }
        // Signing out last: it ends the caller's session.
        std::vector<std::pair<std::string, std::string>> routes(expectedRights().begin(), expectedRights().end());
        // In the map's order "POST /auth/logout.php" comes before nearly all other POST routes.
        // Called there, it would end the three sessions, and every later route would refuse
        // callers who should pass. A stable partition moves just this row to the end and leaves
        // the others in order.
        std::stable_partition(routes.begin(), routes.end(), [](const auto &r) { return r.first != "POST /auth/logout.php"; });
        int checked = 0;
        for (const auto &[route, right] : routes) {
            const std::string method = route.substr(0, route.find(' '));
            std::string path = "/public" + route.substr(route.find(' ') + 1);
            // The two folder routes serve files, so a name is needed to make a real request: the
            // logo folder gets "/public/company/logo/logo_demo.png", the installer folder
            // "/public/versions/installers/nema.exe". The rights check accepts a 404 here, as it
            // asks who is refused and not whether the file is there.
            if (path.back() == '/')
                path += right == "public" && path.find("logo") != std::string::npos ? "logo_demo.png" : "nema.exe";
            for (const auto &[caller, h] : headers) {
                const Answer a = probe(server.port(), method, path, h);
                const std::string what = route + " as caller " + std::to_string(int(caller)) + ": " +
                                         std::to_string(a.status) + " " + a.body.dump();
                // Being allowed does not mean success: with an empty body a 400 or 404 is fine.
                // What no caller may see is a missing answer (status 0) or a server error, and
                // this is checked before the question of rights.
                QVERIFY2(a.status != 0 && a.status < 500, what.c_str());
                const std::string error = a.body.is_object() ? a.body.value("error", Json("")).dump() : std::string();
                // Only two shapes count as a refusal by right: 401 for the caller without a token,
                // and 403 with one of the two Croatian phrases, "not signed in" or "no authority".
                // A handler that answers 403 for a reason of its own is therefore not mistaken for
                // one, and a 401 to somebody who sent the token does not pass as a proper refusal.
                const bool refused = (a.status == 401 && caller == Caller::NoToken) ||
                                     (a.status == 403 && (error.find("Niste prijavljeni") != std::string::npos ||
                                                          error.find("Nemate ovlasti") != std::string::npos));
                if (mayCall(caller, right)) {
                    QVERIFY2(!refused, what.c_str());
                } else {
                    QVERIFY2(refused && isPlainError(a), what.c_str());
                }
                ++checked;
            }
        }
        // Proves that the loops ran in full: one probe for each row and each of the five callers.
        // If a caller were missing from `headers`, every single check could pass and this one
        // would still fail.
        QCOMPARE(checked, int(expectedRights().size()) * 5);
    }

    // Every route with one character of its path changed (a "." among them,
    // which a pattern would take for any character) is another path: without
    // the token, or with a user's cookie alone, it is refused before any
    // handler runs; with the token and an administrator's cookie it is not
    // found. Nothing answers data, nothing is stored.
    void changedPathNeverReachesARoute()
    {
        // The server is private to this test because the row counts of all tables are compared at
        // the end, and nothing else may write in between.
        DemoServer server;
        QVERIFY(server.start());
        const std::string token = "Bearer srv-token";
        httplib::Client login("127.0.0.1", server.port());
        auto res = login.Post("/public/auth/login.php", {{"Authorization", token}},
                              Json{{"username", "admin"}, {"password", "demo-pass"}}.dump(), "application/json");
        QVERIFY(res && res->status == 200);
        const std::string cookie = res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
        // The names go into failure messages. What decides the expected status is whether the
        // headers hold "Authorization": the first two callers lack it and must get 401, the third
        // must get 404.
        const std::vector<std::pair<const char *, httplib::Headers>> callers{
            {"no token", {}}, {"cookie only", {{"Cookie", cookie}}}, {"token and cookie", {{"Authorization", token}, {"Cookie", cookie}}}};
        // Every row of every table, counted.
        const auto rowCounts = [&] {
            // The table names are read from the database, so a table added later is covered
            // without a change here. They are put in double quotes because a name cannot be bound
            // as a parameter. The text holds the number of rows per table, not their contents.
            DemoDb db(server.dbPath().toStdString());
            std::string counts;
            for (const auto &table : db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
                counts += *table + "=" + db.text("SELECT COUNT(*) FROM \"" + *table + "\"") + " ";
            return counts;
        };
        const std::string before = rowCounts();
        int checked = 0;
        for (const auto &entry : expectedRights()) {
            const std::string &route = entry.first;
            const std::string method = route.substr(0, route.find(' '));
            const std::string path = "/public" + route.substr(route.find(' ') + 1);
            // The leading slash stays, since a request path has to begin with one; the "/public"
            // prefix is changed like the rest. "/public/overview.php" has 20 characters, so
            // positions 1 to 19 give 19 changed paths and, with three callers, 57 requests.
            for (size_t at = 1; at < path.size(); ++at) {
                std::string changed = path;
                changed[at] = '~';
                // Applies to a folder route whose last slash is still in place, so that the
                // request names a file in the altered folder. When the slash itself is the changed
                // character, as in "/public/company/logo~", the path is sent as it is.
                if (changed.back() == '/')
                    changed += "logo_demo.png"; // the file's name after a changed folder
                for (const auto &[name, headers] : callers) {
                    const Answer a = probe(server.port(), method, changed, headers);
                    const std::string what = method + " " + changed + " (" + name + "): " + std::to_string(a.status) +
                                             " " + a.body.dump();
                    // A changed folder is no public one: every path here needs the token.
                    QVERIFY2(a.status == (headers.count("Authorization") ? 404 : 401), what.c_str());
                    QVERIFY2(isPlainError(a), what.c_str());
                    ++checked;
                }
            }
        }
        // A floor in place of an exact number, so that the table can grow or shrink. It fails if
        // the loops were to run over little or nothing, which would otherwise look like success.
        QVERIFY(checked > 3000);
        QCOMPARE(rowCounts(), before);
    }

    // Qt Test calls the function with the _data suffix first and then runs the test once per row.
    // The bodies are templates: a placeholder stands without quotes, so {"id":$admin} is no JSON
    // until an id is filled in, for instance as {"id":7}.
    void managerCannotReachAdministrators_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // "$admin", "$manager", "$korisnik" stand for their ids
        auto row = [](const char *name, const char *path, const char *body) {
            QTest::newRow(name) << QString::fromUtf8(path) << QString::fromUtf8(body);
        };
        row("add an administrator", "/users/create.php", R"({"username":"novi_admin","password":"x","role":"admin"})");
        row("promote oneself", "/users/update.php", R"({"id":$manager,"username":"manager","ime_prezime":"M","role":"admin"})");
        row("demote the administrator", "/users/update.php",
            R"({"id":$admin,"username":"admin","ime_prezime":"Ana Admin","role":"user"})");
        row("rename the administrator", "/users/update.php",
            R"({"id":$admin,"username":"ana","ime_prezime":"Ana Admin","role":"admin"})");
        row("change the administrator's password", "/users/update.php",
            R"({"id":$admin,"username":"admin","ime_prezime":"Ana Admin","role":"admin","password":"preuzeto"})");
        row("delete the administrator", "/users/delete.php", R"({"id":$admin})");
        row("give a user the role admin", "/users/update.php",
            R"({"id":$korisnik,"username":"korisnik","ime_prezime":"Iva","role":"admin"})");
    }
    void managerCannotReachAdministrators()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        // None of the three placeholders is the beginning of another, so the order of the
        // replacements does not matter. A new one should keep to that, or the shorter name would
        // eat into the longer.
        body.replace(QLatin1String("$admin"), QString::number(userId("admin")))
            .replace(QLatin1String("$manager"), QString::number(userId("manager")))
            .replace(QLatin1String("$korisnik"), QString::number(userId("korisnik")));
        auto manager = m_server.http("manager");
        QVERIFY(manager);
        // Taken straight before the request, so what earlier rows or tests left in the table
        // cannot disturb the comparison. The equal snapshot afterwards shows that the 403 was
        // given before anything was written, the password hash included.
        const std::string before = usersSnapshot();
        const Answer a = postJson(*manager, path.toStdString(), Json::parse(body.toStdString()));
        QCOMPARE(a.status, 403);
        QVERIFY(isPlainError(a));
        QCOMPARE(usersSnapshot(), before);
        QVERIFY(m_server.http("admin")); // the administrator still signs in with their password
    }

    // What a manager may do stays open; an administrator may do all of it.
    void managerAndAdministratorWithinTheirRights()
    {
        // Follows one account through its roles: created as a manager by a manager, lowered to
        // user with a new password, raised to admin by an administrator, then deleted. Each step
        // needs the one before it. The same delete is tried by both callers at the end, so the
        // difference between 403 and 200 comes from who asks.
        auto manager = m_server.http("manager");
        Answer a = postJson(*manager, "/users/create.php",
                            Json{{"username", "prodavac"}, {"password", "tajna1"}, {"role", "manager"}});
        QCOMPARE(a.status, 200);
        const long long id = a.body["data"]["id"].get<long long>();
        // The id in the answer is compared with the row found by name, because all the following
        // steps act on that id.
        QCOMPARE(userId("prodavac"), id);
        a = postJson(*manager, "/users/update.php",
                     Json{{"id", id}, {"username", "prodavac"}, {"ime_prezime", "P"}, {"role", "user"}, {"password", "tajna2"}});
        QCOMPARE(a.status, 200);
        auto admin = m_server.http("admin");
        a = postJson(*admin, "/users/update.php",
                     Json{{"id", id}, {"username", "prodavac"}, {"ime_prezime", "P"}, {"role", "admin"}});
        QCOMPARE(a.status, 200);
        // Now an administrator: the manager can no longer delete them, the administrator can.
        QCOMPARE(postJson(*manager, "/users/delete.php", Json{{"id", id}}).status, 403);
        QCOMPARE(postJson(*admin, "/users/delete.php", Json{{"id", id}}).status, 200);
    }

    // A deleted user keeps the name: a new user of that name is refused with
    // the deleted user named, who comes back with the typed name and role.
    void deletedUserNameIsOfferedBack()
    {
        // The account is created, deleted, refused as new, restored, and refused again as taken.
        // Both refusals are 409; the first carries a code and the id of the deleted user, which is
        // what a client needs to send the restore that follows.
        auto admin = m_server.http("admin");
        Answer a = postJson(*admin, "/users/create.php",
                            Json{{"username", "bivsi"}, {"password", "tajna1"}, {"ime_prezime", "B"}, {"role", "user"}});
        QCOMPARE(a.status, 200);
        const long long id = a.body["data"]["id"].get<long long>();
        QCOMPARE(postJson(*admin, "/users/delete.php", Json{{"id", id}}).status, 200);
        // Reads the row through a new connection on each call. Deleting clears the active flag and
        // leaves the row in place, which is how the old id can still be offered back.
        auto active = [this, id] {
            DemoDb db(m_server.dbPath().toStdString());
            return db.number("SELECT active FROM users WHERE id = ?", {std::to_string(id)});
        };
        QCOMPARE(active(), 0);
        a = postJson(*admin, "/users/create.php",
                     Json{{"username", "bivsi"}, {"password", "tajna2"}, {"ime_prezime", "Novi"}, {"role", "manager"}});
        QCOMPARE(a.status, 409);
        QCOMPARE(a.body.value("code", std::string()), std::string("USER_DELETED"));
        QCOMPARE(a.body["data"]["deleted_user_id"].get<long long>(), id);
        QCOMPARE(a.body.value("error", std::string()), std::string("Korisnik \"bivsi\" je ranije obrisan."));
        a = postJson(*admin, "/users/restore.php",
                     Json{{"id", id}, {"ime_prezime", "Novi"}, {"role", "manager"}, {"password", "tajna2"}});
        QCOMPARE(a.status, 200);
        QCOMPARE(active(), 1);
        // Only a deleted user comes back; an active name is taken as before.
        QCOMPARE(postJson(*admin, "/users/restore.php", Json{{"id", id}, {"ime_prezime", "N"}, {"role", "user"}}).status,
                 404);
        // The name now belongs to an active user again, so the same request has to end in the
        // other message: the name is taken, with no offer to restore.
        a = postJson(*admin, "/users/create.php",
                     Json{{"username", "bivsi"}, {"password", "x"}, {"ime_prezime", "X"}, {"role", "user"}});
        QCOMPARE(a.status, 409);
        QCOMPARE(a.body.value("error", std::string()), std::string("Korisničko ime već postoji: „bivsi“"));
    }

    // Rights that depend on the record, and values the screens never send:
    // each refusal is a Croatian error envelope and changes nothing.
    void recordRightsAndValueLimits()
    {
        // Prepares records of two owners, then runs a table of requests against them. Rows
        // expecting 200 stand beside rows expecting 403 that differ in one thing, such as the
        // editing code or the recipient, so that a refusal can be traced to that difference.
        auto korisnik = m_server.http("korisnik"), manager = m_server.http("manager"), admin = m_server.http("admin");
        QVERIFY(korisnik && manager && admin);
        // A complete and valid item. The offers are made from it, and withItem() spoils one field
        // of it at a time.
        const Json item{{"sifra", "K-1"}, {"naziv", "Kabel"}, {"kolicina", 2.0}, {"nabavna", 1.5}, {"mpc", 3.0}};
        auto offerBy = [&](httplib::Client &c) {
            const Json body{{"kupac", "Kupac d.o.o."}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}};
            const Answer a = postJson(c, "/ponuda_create.php", body);
            return a.body["data"]["id"].get<long long>();
        };
        const long long managersOffer = offerBy(*manager), ownOffer = offerBy(*korisnik);
        DemoDb db(m_server.dbPath().toStdString());
        // Relies on the demo data holding an order that korisnik created; the oldest is taken. The
        // manager's order is made through the server below instead, as its id comes back in the
        // answer.
        const long long korisnikOrder =
            db.number("SELECT id FROM purchase_orders WHERE created_by_user_id = ? ORDER BY id LIMIT 1", {std::to_string(userId("korisnik"))});
        const Answer sent = postJson(*manager, "/order_send.php", Json{{"lines", Json::array({Json{{"sku", "X1"}, {"qty", 1}}})}});
        const long long managersOrder = sent.body["data"]["order_id"].get<long long>();
        // The manager's offer was made with a single item, so this query has one row to find. The
        // id is needed because the items are edited by their own ids and not by their place in the
        // offer.
        const std::string stavka = std::to_string(db.number("SELECT id FROM ponude_stavke WHERE ponuda_id = ?", {std::to_string(managersOffer)}));

        // `as` is a borrowed pointer to one of the clients above, which have to outlive the table.
        // `status` is the expected answer and also decides whether the state is compared: anything
        // but 200 must leave it unchanged.
        struct Case
        {
            const char *name;
            httplib::Client *as;
            const char *method, *path;
            Json body;
            int status;
        };
        const std::string longName(900 * 1024, 'n');
        // Replaces or adds one field of the valid item. withItem("kolicina", -1.0) turns 2.0 into
        // -1.0 and leaves the rest alone, while "pdv" is a field the base item does not have. With
        // the rest being valid, a 400 points to that field.
        auto withItem = [&](const char *key, const Json &value) {
            Json it = item;
            it[key] = value;
            return Json{{"kupac", "K"}, {"datum", "2031-05-05"}, {"stavke", Json::array({it})}};
        };
        // The rows run in order on the same records, so earlier allowed rows have already changed
        // them. The missing offer is addressed as the manager's id plus 1000, far beyond the ids
        // created here.
        const std::vector<Case> cases{
            {"accept another user's offer", korisnik.get(), "POST", "/ponude_status.php", Json{{"id", managersOffer}, {"prihvacena", 1}}, 403},
            {"delete another user's offer", korisnik.get(), "DELETE", "/ponude_delete.php", Json{{"id", managersOffer}}, 403},
            {"accept one's own offer", korisnik.get(), "POST", "/ponude_status.php", Json{{"id", ownOffer}, {"prihvacena", 1}}, 200},
            {"a manager accepts a user's offer", manager.get(), "POST", "/ponude_status.php", Json{{"id", ownOffer}, {"prihvacena", 0}}, 200},
            {"edit another user's offer (unlocked by the editing code)", korisnik.get(), "POST", "/ponude_stavke_update.php",
             Json{{"ponuda_id", managersOffer}, {"sifra_uredivanja", DemoServer::kEditCode},
                  {"stavke", Json::array({Json{{"stavka_id", std::stoll(stavka)}, {"kolicina", 3.0}}})}}, 200},
            {"edit another user's offer without the editing code", korisnik.get(), "POST", "/ponude_stavke_update.php",
             Json{{"ponuda_id", managersOffer}, {"stavke", Json::array({Json{{"stavka_id", std::stoll(stavka)}, {"kolicina", 5.0}}})}}, 403},
            {"replace another user's offer", korisnik.get(), "POST", "/ponuda_replace.php",
             Json{{"id", managersOffer}, {"kupac", "Tuđi"}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}}, 403},
            {"replace an offer that does not exist", manager.get(), "POST", "/ponuda_replace.php",
             Json{{"id", managersOffer + 1000}, {"kupac", "Novi"}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}}, 404},
            {"a manager replaces a user's offer", manager.get(), "POST", "/ponuda_replace.php",
             Json{{"id", ownOffer}, {"kupac", "Kupac d.o.o."}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}}, 200},
            {"mail one's order to a listed recipient", korisnik.get(), "POST", "/order_send_email.php",
             Json{{"order_id", korisnikOrder}, {"recipients", Json::array({"nabava@tesmor.local"})}}, 200},
            {"mail one's order anywhere", korisnik.get(), "POST", "/order_send_email.php",
             Json{{"order_id", korisnikOrder}, {"recipients", Json::array({"netko@drugdje.hr"})}}, 403},
            {"mail another user's order", korisnik.get(), "POST", "/order_send_email.php",
             Json{{"order_id", managersOrder}, {"recipients", Json::array({"nabava@tesmor.local"})}}, 403},
            {"a full stock re-computation", korisnik.get(), "GET", "/rollup_force.php?full=1", Json(), 403},
            {"the stock screen's re-computation", korisnik.get(), "GET", "/rollup_force.php?full=0&limit=5", Json(), 200},
            {"negative quantity in an offer", korisnik.get(), "POST", "/ponuda_create.php", withItem("kolicina", -1.0), 400},
            {"huge quantity in an offer", korisnik.get(), "POST", "/ponuda_create.php", withItem("kolicina", 1e308), 400},
            {"negative price in an offer", korisnik.get(), "POST", "/ponuda_create.php", withItem("mpc", -3.0), 400},
            {"VAT above 100 %", korisnik.get(), "POST", "/ponuda_create.php", withItem("pdv", 250.0), 400},
            {"a 900 KB article name", korisnik.get(), "POST", "/artikl_create.php", Json{{"sifra", "L"}, {"naziv", longName}}, 400},
            {"negative article price", korisnik.get(), "POST", "/artikl_price_add.php",
             Json{{"artikl_id", 1}, {"nabavna", -2.0}, {"mpc", 3.0}}, 400},
            {"negative goods return", korisnik.get(), "POST", "/povrat_robe_insert.php",
             Json{{"dobavljac_id", 1}, {"datum", "2031-05-05"}, {"stavke", Json::array({Json{{"sifra", "A"}, {"naziv", "B"}, {"kolicina", -2.0}}})}}, 400},
            {"an order line name too long", korisnik.get(), "POST", "/order_send.php",
             Json{{"lines", Json::array({Json{{"sku", "X1"}, {"naziv", std::string(600, 'n')}, {"qty", 1}}})}}, 400},
            {"an order line with a huge cost", korisnik.get(), "POST", "/order_send.php",
             Json{{"lines", Json::array({Json{{"sku", "X1"}, {"unit_cost", 1e300}, {"qty", 1}}})}}, 400},
            {"a company name too long", manager.get(), "POST", "/company/profile_save.php", Json{{"name", std::string(600, 'T')}}, 400},
            {"a list as the company's address", manager.get(), "POST", "/company/profile_save.php",
             Json{{"address", Json::array({"a"})}}, 400},
            {"an IBAN setting too long", manager.get(), "POST", "/ponude_settings_save.php",
             Json{{"settings", Json{{"iban", std::string(600, '1')}}}}, 400},
            {"a version whose link is too long", admin.get(), "POST", "/versions/create.php",
             Json{{"version", "9.0.0"}, {"link", "http://x/" + std::string(3000, 'a')}}, 400},
        };
        // Sums up in one text what these requests could change: acceptance and total of every
        // offer, the company data and the settings by value, the rest by number of rows. A case
        // that writes to another table needs a part of its own here, or its refusal would be
        // checked by status alone.
        const char *state = "SELECT (SELECT group_concat(id || ':' || prihvacena || ':' || ukupno) FROM ponude) || '/' || "
                            "(SELECT COUNT(*) FROM order_outbox) || '/' || (SELECT COUNT(*) FROM ponude_artikli) || '/' || "
                            "(SELECT COUNT(*) FROM ponude_artikli_cijene) || '/' || (SELECT COUNT(*) FROM povrat_robe) || '/' || "
                            "(SELECT COUNT(*) FROM purchase_orders) || '/' || (SELECT COUNT(*) FROM ponude) || '/' || "
                            "(SELECT data FROM company_profile) || '/' || (SELECT group_concat(value) FROM ponude_settings) || '/' || "
                            "(SELECT COUNT(*) FROM app_versions)";
        for (const Case &c : cases) {
            // Read anew for every case, since the allowed ones in between do change the records.
            const std::string before = db.text(state);
            Answer a;
            // GET rows have no body, so their parameters are part of the path. DELETE sends its id
            // as a JSON body, which needs the overload that takes content.
            if (std::string(c.method) == "GET")
                a = answerOf(c.as->Get(("/public" + std::string(c.path)).c_str()));
            else if (std::string(c.method) == "DELETE")
                a = answerOf(c.as->Delete(("/public" + std::string(c.path)).c_str(), c.body.dump(), "application/json"));
            else
                a = postJson(*c.as, c.path, c.body);
            QVERIFY2(a.status == c.status, (std::string(c.name) + ": " + std::to_string(a.status) + " " + a.body.dump().substr(0, 300)).c_str());
            if (c.status != 200) {
                QVERIFY2(isPlainError(a), c.name);
                QVERIFY2(db.text(state) == before, c.name);
            }
        }
    }

    // Many clients create at once; every answer names the row that holds
    // that request's own marker.
    void parallelCreatesAnswerTheirOwnRows_data()
    {
        // The four routes write to four tables and take different fields; the test chooses the
        // body and the checking query by the path, so a new row here needs a branch in both
        // places.
        QTest::addColumn<QString>("route");
        QTest::newRow("log entries") << QStringLiteral("/logs/create.php");
        QTest::newRow("users") << QStringLiteral("/users/create.php");
        QTest::newRow("versions") << QStringLiteral("/versions/create.php");
        QTest::newRow("support requests") << QStringLiteral("/support/send_support_mail.php");
    }
    void parallelCreatesAnswerTheirOwnRows()
    {
        // Each request writes a text that no other request uses and keeps the id it was answered.
        // Afterwards the row under that id must hold that text. If an id were taken from another
        // client's insert, the markers would not match, even though the number of rows would be
        // right.
        QFETCH(QString, route);
        const std::string path = route.toStdString();
        constexpr int kThreads = 12, kEach = 15;
        // The outer vector has its full size before any thread starts, and thread t touches
        // answered[t] alone. That is why no lock is needed; growing the outer vector inside a
        // thread would break it.
        std::vector<std::vector<std::pair<long long, std::string>>> answered(kThreads);
        // The Qt Test macros return from the function they stand in, which inside a thread would
        // be the lambda. The threads therefore count their failures, and the main thread checks
        // the number after joining them.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread signs in with a client of its own. If that fails the loop does not
                // run and no failure is counted, but the total at the end then falls short by 15.
                auto c = m_server.http("admin");
                for (int n = 0; c && n < kEach; ++n) {
                    // The thread and the round make the text unique, for example "oznaka-3-7". It
                    // serves as user name and version too, where a repeated value could be
                    // refused.
                    const std::string marker = "oznaka-" + std::to_string(t) + "-" + std::to_string(n);
                    Answer a;
                    // The log route reads form fields while the other three read JSON, so it
                    // cannot go through postJson().
                    if (path == "/logs/create.php") {
                        a = answerOf(c->Post(("/public" + path).c_str(),
                                             httplib::Params{{"module", "Test"}, {"action_type", "create"}, {"details", marker}}));
                    } else {
                        Json body;
                        if (path == "/users/create.php")
                            body = Json{{"username", marker}, {"password", "x"}, {"role", "user"}};
                        else if (path == "/versions/create.php")
                            body = Json{{"version", marker}};
                        else
                            body = Json{{"message", marker}};
                        a = postJson(*c, path, body);
                    }
                    // The status is tested first, so the body is searched only after success. On
                    // this changeable body a missing "data" or "id" reads as null, which is not an
                    // integer and is counted as a failure.
                    if (a.status != 200 || !a.body["data"]["id"].is_number_integer()) {
                        ++failures;
                        continue;
                    }
                    answered[t].emplace_back(a.body["data"]["id"].get<long long>(), marker);
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        const std::string sql = path == "/logs/create.php"       ? "SELECT details FROM activity_logs WHERE id = ?"
                                : path == "/users/create.php"    ? "SELECT username FROM users WHERE id = ?"
                                : path == "/versions/create.php" ? "SELECT version FROM app_versions WHERE id = ?"
                                                                 : "SELECT message FROM support_requests WHERE id = ?";
        DemoDb db(m_server.dbPath().toStdString());
        int checked = 0;
        for (const auto &list : answered)
            for (const auto &[id, marker] : list) {
                QCOMPARE(db.text(sql, {std::to_string(id)}), marker);
                ++checked;
            }
        // 12 threads with 15 requests each make 180 rows to compare. The check catches requests
        // that were never sent, which would leave nothing to compare and nothing to fail.
        QCOMPARE(checked, kThreads * kEach);
    }

    // Clients racing for one user name: one wins, the others hear 409.
    void userNameRaceIsAConflict()
    {
        constexpr int kThreads = 12;
        std::vector<int> statuses(kThreads);
        std::vector<Answer> answers(kThreads);
        std::vector<std::unique_ptr<httplib::Client>> clients;
        // All clients are signed in before the race, so the threads start with the creating
        // request itself and not with sign-ins of differing length.
        for (int t = 0; t < kThreads; ++t)
            clients.push_back(m_server.http("admin"));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The threads spin until the flag is set, which brings the twelve requests as
                // close together as possible. Started without it, the first might finish before
                // the last thread exists. Each one writes to its own slot of `answers`, read after
                // the join.
                while (!go)
                    std::this_thread::yield();
                answers[t] = postJson(*clients[t], "/users/create.php",
                                      Json{{"username", "isto_ime"}, {"password", "x"}, {"role", "user"}});
            });
        go = true;
        for (auto &t : threads)
            t.join();
        int won = 0;
        // The losers must be told of a conflict in the server's own words. A uniqueness error from
        // the database reaching the client would fail isPlainError(), and a status of 500 would
        // fail the line before it.
        for (const Answer &a : answers) {
            if (a.status == 200) {
                ++won;
                continue;
            }
            QCOMPARE(a.status, 409);
            QVERIFY(isPlainError(a));
        }
        QCOMPARE(won, 1);
    }

    void wrongValuesAreRefusedUnwritten_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("unchanged"); // a query whose answer must stay the same
        // The inside of a valid object without its braces. Rows add "{" and the field they want to
        // spoil: "{" + day + ,"shift":2} is a complete request whose shift alone is wrong.
        const std::string day = R"("date":"2031-03-03","rosvika":{"maloprodaja":1.0,"veleprodaja":2.0},)"
                                R"("melvira":{"maloprodaja":3.0,"veleprodaja":4.0},)"
                                R"("web":{"maloprodaja":5.0,"veleprodaja":6.0},"visitors":{"jutro":1,"poslijepodne":2})";
        // Includes the table of change records beside the two data tables, so a refused request
        // that still announced a change would be noticed.
        const char *written = "SELECT (SELECT COUNT(*) FROM daily_sales) || '/' || "
                              "(SELECT COUNT(*) FROM daily_sales_visitors) || '/' || (SELECT COUNT(*) FROM cdc_changes)";
        auto row = [](const char *name, const char *user, const char *path, const std::string &body, const char *unchanged) {
            QTest::newRow(name) << QString::fromUtf8(user) << QString::fromUtf8(path) << QString::fromStdString(body)
                                << QString::fromUtf8(unchanged);
        };
        const char *upsert = "/daily_sales_upsert.php";
        row("shift in capitals", "korisnik", upsert, "{" + day + R"(,"shift":"Druga"})", written);
        row("shift as a number", "korisnik", upsert, "{" + day + R"(,"shift":2})", written);
        row("shift with a blank", "korisnik", upsert, "{" + day + R"(,"shift":"druga "})", written);
        row("shift unknown", "korisnik", upsert, "{" + day + R"(,"shift":"treca"})", written);
        row("amount as text", "korisnik", upsert,
            R"({"date":"2031-03-03","shift":"prva","rosvika":{"maloprodaja":"1","veleprodaja":2}})", written);
        row("date as a list", "korisnik", upsert, R"({"date":["2031-03-03"]})", written);
        row("visitors as text", "korisnik", "/daily_sales_visitors.php",
            R"({"date":"2031-03-03","jutro":"x","poslijepodne":1})", written);
        row("visitors body not an object", "korisnik", "/daily_sales_visitors.php", "[1,2]", written);
        row("include_qmr as text", "admin", "/daily_sales_clear.php", R"({"include_qmr":"yes"})", written);
        row("role as a number", "admin", "/users/create.php", R"({"username":"tip","password":"x","role":5})",
            "SELECT COUNT(*) FROM users");
        // Texts that were stored however long they came.
        const std::string tooLong(40'000, 'x');
        row("saved_at_utc of 40,000 characters", "korisnik", upsert,
            "{" + day + R"(,"shift":"prva","saved_at_utc":")" + tooLong + R"("})", written);
        row("an exclusion rule's reason of 40,000 characters", "manager", "/wholesale_exclusion_rules.php",
            Json{{"field_name", "customer_name"}, {"match_type", "contains"}, {"pattern", "x"}, {"reason", tooLong},
                 {"active", true}, {"priority", 1}}.dump(),
            "SELECT COUNT(*) FROM wholesale_exclusion_rules");
        // group_concat leaves NULL out, so orders without a note are shown as "-". Every order
        // thus keeps its place in the text, and a note written to one that had none changes it.
        row("an order's note of 40,000 characters", "manager", "/order_update.php",
            Json{{"id", 1}, {"note", tooLong}}.dump(), "SELECT group_concat(COALESCE(note, '-')) FROM purchase_orders");
        // Each address is short and well formed; it is their number that goes beyond bounds. This
        // differs from the rows above, where a single text is too long.
        Json replyTo = Json::array();
        for (int i = 0; i < 40'000; ++i)
            replyTo.push_back("r" + std::to_string(i) + "@tesmor.local");
        row("an inquiry with 40,000 reply-to addresses", "manager", "/order_send_supplier_inquiry.php",
            Json{{"order_id", 1}, {"recipients", Json::array({"nabava@dobavljac.hr"})}, {"reply_to", replyTo}}.dump(),
            "SELECT COUNT(*) FROM order_outbox");
    }
    void wrongValuesAreRefusedUnwritten()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, unchanged);
        auto c = m_server.http(user.toLatin1().constData());
        QVERIFY(c);
        // Opens the database anew for each reading and runs the query given by the row, so one
        // test body serves tables of very different kinds.
        auto state = [&] { return DemoDb(m_server.dbPath().toStdString()).text(unchanged.toStdString()); };
        const std::string before = state();
        // An empty text would make the comparison at the end worthless, as empty equals empty.
        // Each row's query has to yield something before the request is sent.
        QVERIFY(!before.empty());
        const Answer a = postJson(*c, path.toStdString(), Json::parse(body.toStdString()));
        QCOMPARE(a.status, 400);
        QVERIFY2(isPlainError(a), a.body.dump().c_str());
        QCOMPARE(state(), before);
    }

    // The last administrator cannot give up the role: nobody could give it
    // back. With a second administrator the role may go.
    void theLastAdministratorKeepsTheRole()
    {
        // Sends the same request twice: refused while "admin" is the one active administrator,
        // accepted once there is a second. Nothing else differs between the two, so the refusal
        // can only come from that rule.
        auto admin = m_server.http("admin");
        QVERIFY(admin);
        // Whatever other tests left: "admin" becomes the only administrator.
        const std::string others = DemoDb(m_server.dbPath().toStdString())
                                       .text("SELECT group_concat(id) FROM users WHERE role = 'admin' AND active = 1 "
                                             "AND username <> 'admin'");
        // With no other administrators the query gives an empty text, which would split into one
        // empty piece; skipping such pieces keeps the loop from sending a delete for id 0.
        for (const QString &other : QString::fromStdString(others).split(u',', Qt::SkipEmptyParts))
            QCOMPARE(postJson(*admin, "/users/delete.php", Json{{"id", other.toLongLong()}}).status, 200);
        const Json self{{"id", userId("admin")}, {"username", "admin"}, {"ime_prezime", "Ana Admin"}, {"role", "manager"}};
        const std::string before = usersSnapshot();
        const Answer refused = postJson(*admin, "/users/update.php", self);
        QCOMPARE(refused.status, 409);
        QVERIFY(isPlainError(refused));
        QVERIFY2(refused.body["error"].get<std::string>().find("jedini administrator") != std::string::npos,
                 refused.body.dump().c_str());
        QCOMPARE(usersSnapshot(), before);

        // A second administrator: the first may now step down, and take the role back from them.
        Answer a = postJson(*admin, "/users/create.php",
                            Json{{"username", "zamjena"}, {"password", "demo-pass"}, {"role", "admin"}});
        QCOMPARE(a.status, 200);
        const long long second = a.body["data"]["id"].get<long long>();
        // The second administrator has to be signed in before the first steps down, because giving
        // the role back is a request of their own.
        auto zamjena = m_server.http("zamjena");
        QVERIFY(zamjena);
        QCOMPARE(postJson(*admin, "/users/update.php", self).status, 200);
        QCOMPARE(postJson(*zamjena, "/users/update.php",
                          Json{{"id", userId("admin")}, {"username", "admin"}, {"ime_prezime", "Ana Admin"}, {"role", "admin"}})
                     .status,
                 200);
        // Restores the shared server for the tests that follow: "admin" has the role again and the
        // helper account is deleted. Leaving out either step would change who later tests can sign
        // in as, or how many administrators they find.
        QCOMPARE(postJson(*admin, "/users/delete.php", Json{{"id", second}}).status, 200);
    }

    // Every refusal reads in Croatian and names what is wrong, those the
    // server gives before any route too.
    void refusalsSayWhatIsWrongInCroatian()
    {
        // Three clients stand for three depths of access: signed in as administrator, holding the
        // token alone, and holding nothing. The cases choose the one whose request gets exactly as
        // far as the refusal they are about.
        auto admin = m_server.http("admin");
        auto token = m_server.http();
        httplib::Client bare("127.0.0.1", m_server.port());
        const long long korisnikId = userId("korisnik");
        const std::string users = usersSnapshot();
        // `send` holds a lambda that borrows the clients by reference and runs later in the loop,
        // so the clients must live as long as the table. `says` is a piece of the expected
        // message, enough to tell which fault the server named.
        struct Case
        {
            const char *name;
            std::function<Answer()> send;
            int status;
            const char *says;
        };
        const std::vector<Case> cases{
            {"no token", [&] { return answerOf(bare.Get("/public/overview.php")); }, 401, "pristupni ključ"},
            {"a path no route serves", [&] { return answerOf(token->Get("/public/nema_me.php")); }, 404,
             "ne postoji"},
            {"a body to a path no route serves",
             [&] { return answerOf(token->Post("/public/nema_me.php", "{}", "application/json")); }, 404, "ne postoji"},
            {"a public file that does not exist", [&] { return answerOf(bare.Get("/public/company/logo/nema.png")); }, 404,
             "ne postoji"},
            {"an address too long", [&] { return answerOf(token->Get(("/public/overview.php?q=" + std::string(20'000, 'a')).c_str())); },
             414, "preduga"},
            {"a user's id \"3abc\"",
             [&] {
                 // The id is real digits followed by letters. A reader that stops at the first
                 // letter would find the existing user and rename them to "preimenovan", which the
                 // comparison of the users at the end would show.
                 return postJson(*admin, "/users/update.php",
                                 Json{{"id", std::to_string(korisnikId) + "abc"}, {"username", "preimenovan"},
                                      {"ime_prezime", "X"}, {"role", "user"}});
             },
             400, "broj korisnika"},
            {"a sign-in without a password",
             [&] { return postJson(*token, "/auth/login.php", Json{{"username", "korisnik"}}); }, 400, "lozinka"},
            {"a customer's name too long",
             [&] { return postJson(*admin, "/kupac_create.php", Json{{"naziv", std::string(600, 'n')}}); }, 400,
             "Naziv je predug: najviše 500 znakova."},
            {"an article's name too long",
             [&] { return postJson(*admin, "/artikl_create.php", Json{{"sifra", "A"}, {"naziv", std::string(600, 'n')}}); },
             400, "Naziv je predug: najviše 500 znakova."},
        };
        for (const Case &c : cases) {
            const Answer a = c.send();
            const std::string what = std::string(c.name) + ": " + std::to_string(a.status) + " " + a.body.dump().substr(0, 300);
            QVERIFY2(a.status == c.status, what.c_str());
            QVERIFY2(isPlainError(a) && a.body["error"].get<std::string>().find(c.says) != std::string::npos, what.c_str());
        }
        QCOMPARE(usersSnapshot(), users);
    }

    // A body that stops coming is answered in Croatian when the server stops
    // waiting for it.
    void aBodyThatNeverArrivesIsAnsweredInCroatian()
    {
        // An ordinary client would send the whole body it announced, so the request is written by
        // hand on a raw connection. The head promises 100 bytes, of which the 10 of {"module": are
        // sent; the server is left waiting for the other 90.
        RawConnection c(m_server.port());
        QVERIFY(c.isOpen());
        // Signed in: the head is admitted, and the body is awaited.
        c.send("POST /public/logs/create.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
               "Cookie: " + m_server.sessionCookie("korisnik") +
               "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"module\":");
        // Reads up to the closing brace of the answer's envelope and waits at most 30 seconds,
        // which must be longer than the server's own patience with the body.
        const std::string answer = c.readUntil("}", 30'000);
        // Any 4xx will do, since the server may describe the case as an unreadable request or as
        // one that came too late; the check of the text below allows for both.
        QVERIFY2(answer.rfind("HTTP/1.1 4", 0) == 0, answer.c_str());
        const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
        // Said as a request that could not be read or did not come in time.
        QVERIFY2(body.find("\"ok\":false") != std::string::npos &&
                     (body.find("nije mogao pročitati") != std::string::npos ||
                      body.find("nije stigao na vrijeme") != std::string::npos),
                 answer.c_str());
    }

    // Both shifts the client names are taken, each as its own record.
    void bothShiftsAreStored()
    {
        // The same date is sent twice with different amounts, 10 for "prva" and 20 for "druga". If
        // the second replaced the first, the query would find one row instead of two.
        auto c = m_server.http("korisnik");
        for (const char *shift : {"prva", "druga"}) {
            const Json body{{"date", "2031-04-04"},
                            {"shift", shift},
                            {"rosvika", {{"maloprodaja", std::string(shift) == "prva" ? 10.0 : 20.0}, {"veleprodaja", 0.0}}},
                            {"melvira", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}},
                            {"web", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}},
                            {"visitors", {{"jutro", 1}, {"poslijepodne", 1}}}};
            QCOMPARE(postJson(*c, "/daily_sales_upsert.php", body).status, 200);
        }
        DemoDb db(m_server.dbPath().toStdString());
        // Sorted by name, "druga" comes before "prva", though it was sent second. The amounts show
        // that each row kept its own figures.
        QCOMPARE(db.text("SELECT group_concat(shift || '=' || rosvika_mp, ',') FROM "
                         "(SELECT * FROM daily_sales WHERE date = '2031-04-04' ORDER BY shift)"),
                 std::string("druga=20.0,prva=10.0"));
    }

    // An entry is the signed-in user's, whatever the request names; what a
    // queued entry claimed is kept beside it, so a claim for someone else can
    // be seen.
    void logEntriesAreTheSessionsUser()
    {
        // A plain user posts an entry that names the administrator in all three identity fields.
        // The manager then reads it back, since the list is closed to plain users.
        auto korisnik = m_server.http("korisnik");
        const Answer created = answerOf(korisnik->Post(
            "/public/logs/create.php", httplib::Params{{"user_id", std::to_string(userId("admin"))},
                                                        {"username", "admin"},
                                                        {"ime_prezime", "Ana Admin"},
                                                        {"module", "Test"},
                                                        {"action_type", "delete"},
                                                        {"action", "Lažni unos"}}));
        QCOMPARE(created.status, 200);
        auto manager = m_server.http("manager");
        const Answer list = answerOf(manager->Get("/public/logs/list.php?action=La%C5%BEni%20unos"));
        QCOMPARE(list.status, 200);
        // The filter text is used by this entry alone, so the first row is expected to be it; the
        // comparison of ids on the next line makes sure before the other fields are judged.
        const Json &row = list.body["data"]["rows"][0];
        QCOMPARE(row["id"], created.body["data"]["id"]);
        QCOMPARE(row["user_id"], Json(userId("korisnik")));
        QCOMPARE(row["username"], Json("korisnik"));
        QCOMPARE(row["ime_prezime"], Json("Iva Korisnik"));
        QCOMPARE(row["sent_by"], Json(userId("korisnik")));
        QCOMPARE(row["claimed_user_id"], Json(userId("admin")));
        QCOMPARE(row["claimed_username"], Json("admin"));
        QCOMPARE(row["claimed_ime_prezime"], Json("Ana Admin"));
    }

    // URLs the server hands out and stores start with its own address, whatever
    // Host a request names.
    void hostHeaderNeverReachesAUrl()
    {
        // Sends a foreign Host with both uploads and with the reading of the profile, then checks
        // the three answered URLs and the stored profile. The stored one matters by itself: a
        // wrong address written once would be handed to every later reader.
        auto admin = m_server.http("admin");
        const httplib::Headers evil{{"Host", "evil.example"}};
        // The length is given because the text holds bytes that are no ordinary characters. The 15
        // bytes are 8 of the PNG signature, 6 of "-logo-" and the literal's closing NUL; the last
        // check compares all of them with the file served.
        const std::string png("\x89PNG\r\n\x1a\n-logo-", 15);
        Answer logo = answerOf(admin->Post("/public/company/logo_upload.php", evil,
                                           httplib::MultipartFormDataItems{{"file", png, "logo.png", "image/png"}}));
        QCOMPARE(logo.status, 200);
        Answer installer = answerOf(
            admin->Post("/public/versions/upload_installer.php?platform=win&version=1.2.3", evil,
                        httplib::MultipartFormDataItems{{"file", "MZ-bytes", "setup.exe", "application/octet-stream"}}));
        QCOMPARE(installer.status, 200);
        const Answer profile = answerOf(admin->Get("/public/company/profile_get.php", evil));
        const std::string own = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/public/";
        // rfind(own, 0) looks at position 0 alone, so it asks whether the URL begins with the
        // server's address. Finding the address somewhere later in the text, say as a parameter,
        // would not be enough.
        for (const Json &url : {logo.body["data"]["logo_url"], installer.body["data"]["download_url"],
                                profile.body["data"]["profile"]["logo_url"]}) {
            QVERIFY2(url.is_string() && url.get<std::string>().rfind(own, 0) == 0, url.dump().c_str());
        }
        DemoDb db(m_server.dbPath().toStdString());
        QVERIFY(db.text("SELECT data FROM company_profile").find("evil") == std::string::npos);
        // The answered URL serves the file.
        const std::string logoPath = logo.body["data"]["logo_url"].get<std::string>().substr(own.size() - 8);
        auto res = admin->Get(logoPath.c_str());
        QVERIFY(res && res->status == 200 && res->body == png);
    }

    // Covers two limits that both answer 429: the short wait after a wrong password, which is
    // waited out, and the block after five wrong tries, which is the subject. The block is shown
    // to belong to the name together with the address: neither another user here nor the same user
    // elsewhere is affected.
    void signInIsThrottled()
    {
        auto admin = m_server.http("admin");
        QCOMPARE(postJson(*admin, "/users/create.php",
                          Json{{"username", "meta"}, {"password", "prava-lozinka"}, {"role", "user"}})
                     .status,
                 200);
        auto c = m_server.http();
        // A try that comes before the name's turn (the wait after a wrong
        // password) is made again once it has come.
        const auto waitsItsTurn = [](const Answer &a) {
            // The two kinds of 429 differ in their text alone. The phrase marks the short wait; a
            // 429 without it is the block, which must be returned to the test at once and not
            // tried again.
            return a.status == 429 && a.body.dump().find("moguća za") != std::string::npos;
        };
        // Tries up to 6000 times with 10 ms between, so it gives up after a minute or somewhat
        // more. If the wait never ends, the last 429 is returned and the comparison outside fails
        // instead of the test hanging.
        auto login = [&](const char *password) {
            Answer a;
            for (int tries = 0; tries < 6000; ++tries) {
                a = postJson(*c, "/auth/login.php", Json{{"username", "meta"}, {"password", password}});
                if (!waitsItsTurn(a))
                    break;
                QThread::msleep(10);
            }
            return a;
        };
        // Five wrong passwords are still answered as wrong; the sixth try is the first to be
        // blocked. Repeats inside login() do not disturb this count if they are refused as too
        // early.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("kriva").status, 401);
        const Answer blocked = login("kriva");
        QCOMPARE(blocked.status, 429);
        QVERIFY(isPlainError(blocked));
        // Even the right password waits for the window to pass.
        QCOMPARE(login("prava-lozinka").status, 429);
        // Another user on the same address is not locked out by it.
        QVERIFY(m_server.http("korisnik"));

        // Someone guessing the administrator's password from another machine
        // is stopped there, and the administrator still signs in from here.
        auto guess = [&] {
            // Does for the raw connection what login() does for the client. A new connection is
            // opened for each try because the request asks the server to close it, and the second
            // argument sets the address it comes from.
            for (int tries = 0;; ++tries) {
                RawConnection c(m_server.port(), "127.0.0.2");
                const std::string body = Json{{"username", "admin"}, {"password", "kriva"}}.dump();
                c.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                       "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
                const std::string answer = c.readAnswer(5000);
                // "HTTP/1.1 " has 9 characters and the code 3, so the first 12 are the version and
                // status. The loop repeats for the short wait alone; any other answer, or the
                // 6000th repeat, is returned in that form.
                if (tries == 6000 || answer.substr(0, 12) != "HTTP/1.1 429" || answer.find("moguća za") == std::string::npos)
                    return answer.substr(0, 12);
                QThread::msleep(10);
            }
        };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(guess(), std::string("HTTP/1.1 401"));
        QCOMPARE(guess(), std::string("HTTP/1.1 429"));
        QVERIFY(m_server.http("admin"));
    }

    // Uses one cookie throughout and asks the same route three times: after sign-in, after an
    // update without a password, and after one with a password. Only the last may turn the answer
    // from 200 into 403.
    void passwordChangeEndsOldSessions()
    {
        auto admin = m_server.http("admin");
        QCOMPARE(postJson(*admin, "/users/create.php",
                          Json{{"username", "smjena"}, {"password", "stara"}, {"role", "user"}})
                     .status,
                 200);
        const long long id = userId("smjena");
        auto c = m_server.http();
        // The sign-in is posted directly, because the test needs to see the Set-Cookie header
        // itself and to hold the session by hand.
        auto res = c->Post("/public/auth/login.php", R"({"username":"smjena","password":"stara"})", "application/json");
        QVERIFY(res && res->status == 200);
        const std::string cookie = res->get_header_value("Set-Cookie");
        QVERIFY2(cookie.find("HttpOnly") != std::string::npos && cookie.find("SameSite=Lax") != std::string::npos,
                 cookie.c_str());
        // Only the pair before the first semicolon goes back to the server. It is sent with each
        // request explicitly, so it is certain that the old session is the one being tried after
        // the password change.
        const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 200);
        // Renaming keeps the session; a new password ends it.
        QCOMPARE(postJson(*admin, "/users/update.php",
                          Json{{"id", id}, {"username", "smjena"}, {"ime_prezime", "S"}, {"role", "user"}})
                     .status,
                 200);
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 200);
        QCOMPARE(postJson(*admin, "/users/update.php",
                          Json{{"id", id}, {"username", "smjena"}, {"ime_prezime", "S"}, {"role", "user"}, {"password", "nova"}})
                     .status,
                 200);
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 403);
        // The administrator's own session stays.
        QCOMPARE(admin->Get("/public/users/list.php")->status, 200);
    }

    // The report goes out as the client sends it (multipart, with the
    // session), to the addresses of the report's recipient list only.
    void reportUploadGoesToListedRecipients()
    {
        // Here the application's own client and DailySalesApi send the requests, so the test
        // covers the format of the upload on both sides. The sign-in runs through the same client
        // object, which must be the one that sends the report later, as the session belongs to it.
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        QFile file(m_server.filePath(QStringLiteral("izvjestaj.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4 bytes of ZIP signature, 15 of "xl/workbook.xml" and 1985 of filling make 2004, the
        // size expected in the log below. Changing the content means changing that number.
        file.write(QByteArray("PK\x03\x04", 4) + QByteArray("xl/workbook.xml") + QByteArray(1985, 'x'));
        file.close();
        DailySalesApi api(*client);
        try {
            await(api.sendDailySalesEmailWithAttachment(file.fileName(), QStringLiteral("dnevna_prodaja_2026-12-01.xlsx"),
                                                        QStringLiteral("2026-12-01"), {QStringLiteral("voditelj@tesmor.local")}));
        } catch (const ApiException &e) {
            QFAIL(qPrintable(e.toString()));
        }
        DemoDb db(m_server.dbPath().toStdString());
        // The newest entry of the log is the one just sent. Name, size and recipients are read
        // together, so a file cut short on the way would show in the middle number.
        QCOMPARE(db.text("SELECT attachment_name || '/' || attachment_size || '/' || recipients_json FROM "
                         "daily_sales_email_log ORDER BY id DESC LIMIT 1"),
                 std::string(R"(dnevna_prodaja_2026-12-01.xlsx/2004/["voditelj@tesmor.local"])"));
        // An address that is not on the list is refused, and named.
        const QString refused = failureOf(api.sendDailySalesEmailWithAttachment(
            file.fileName(), QString(), QStringLiteral("2026-12-01"), {QStringLiteral("netko@drugdje.hr")}));
        QVERIFY2(refused.contains(QStringLiteral("Adresa nije među primateljima izvještaja: netko@drugdje.hr")),
                 qPrintable(refused));
        // Without the token it is refused.
        auto noToken = env.client(m_server.base(), QStringLiteral("kriv"));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException,
                                 await(DailySalesApi(*noToken).sendDailySalesEmailWithAttachment(
                                     file.fileName(), QString(), QStringLiteral("2026-12-01"),
                                     {QStringLiteral("voditelj@tesmor.local")})));
    }

    // A right that depends on the record is decided by the transaction that
    // changes it. A plain user aims a change at the next id while it does
    // not exist yet; the server holds that request's write (--write-gate)
    // while an administrator creates the record under that id; let go, the
    // plain user's request finds another user's record and changes nothing.
    void aRecordsRightIsReadWhereItChanges()
    {
        // Needs a server of its own, started with the gate. Every case goes through the same
        // steps: guess the next id, send the plain user's request and let it stop at its write,
        // create the record as administrator, release the request. A right read before the write
        // would have found no record; read in the transaction, it finds somebody else's.
        DemoServer server;
        const std::string gate = server.filePath(QStringLiteral("write-gate")).toStdString();
        QVERIFY(server.start({QStringLiteral("--write-gate"), QString::fromStdString(gate)}));
        auto korisnik = server.http("korisnik"), admin = server.http("admin");
        QVERIFY(korisnik && admin);
        DemoDb db(server.dbPath().toStdString());
        // An id that was used and deleted may not come again, so the recorded sequence counts as
        // well as the highest id present: with a sequence of 9 and a highest id of 7 the next is
        // 10. The inner COALESCEs are needed because MAX of two values is NULL as soon as one of
        // them is.
        auto nextId = [&db](const char *table) {
            return 1 + db.number(std::string("SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = '") +
                                 table + "'), 0), (SELECT COALESCE(MAX(id), 0) FROM " + table + "))");
        };
        const Json item{{"sifra", "K-1"}, {"naziv", "Kabel"}, {"kolicina", 2.0}, {"nabavna", 100.0}};
        auto createOffer = [&] {
            const Answer a = postJson(*admin, "/ponuda_create.php",
                                      Json{{"kupac", "Kupac d.o.o."}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}});
            return a.status == 200 ? a.body["data"]["id"].get<long long>() : -1;
        };
        auto createOrder = [&] {
            const Answer a = postJson(*admin, "/order_send.php", Json{{"lines", Json::array({Json{{"sku", "X1"}, {"qty", 1}}})}});
            return a.status == 200 ? a.body["data"]["order_id"].get<long long>() : -1;
        };
        // Not accepted, the item's price 100.0, one item: the state of the offer right after its
        // creation. Accepting it would change the first part, editing the price the second, and
        // deleting it would leave nothing to read.
        const std::string offerAsMade = "0|100.0|1";
        auto offerNow = [&db](long long id) {
            return db.text("SELECT p.prihvacena || '|' || s.nabavna || '|' || COUNT(*) FROM ponude p "
                           "JOIN ponude_stavke s ON s.ponuda_id = p.id WHERE p.id = ?",
                           {std::to_string(id)});
        };
        auto mailsOf = [&db](long long id) {
            return db.text("SELECT COUNT(*) FROM order_outbox WHERE order_id = ?", {std::to_string(id)});
        };
        // `plainUsers` is the request under test and `create` makes the record it aims at,
        // returning its id or -1. `state` and `asMade` are compared afterwards, so they must cover
        // whatever the plain user's request would have changed.
        struct Case
        {
            const char *name;
            const char *table;
            std::function<httplib::Result(long long id)> plainUsers;
            std::function<long long()> create;
            std::function<std::string(long long id)> state;
            std::string asMade;
        };
        const std::vector<Case> cases{
            {"accept", "ponude",
             [&](long long id) {
                 return korisnik->Post("/public/ponude_status.php", Json{{"id", id}, {"prihvacena", 1}}.dump(),
                                       "application/json");
             },
             createOffer, offerNow, offerAsMade},
            {"change the items", "ponude",
             [&](long long id) {
                 // The item does not exist yet either, so its id is foretold like the offer's.
                 // This runs in the request's thread and uses the shared `db`; the main thread
                 // keeps away from `db` until it has joined that thread, and this order has to
                 // stay.
                 const long long itemId = nextId("ponude_stavke");
                 return korisnik->Post("/public/ponude_stavke_update.php",
                                       Json{{"ponuda_id", id}, {"stavke", Json::array({Json{{"stavka_id", itemId}, {"nabavna", 666.0}}})}}.dump(),
                                       "application/json");
             },
             createOffer, offerNow, offerAsMade},
            {"delete", "ponude",
             [&](long long id) {
                 return korisnik->Delete("/public/ponude_delete.php", Json{{"id", id}}.dump(), "application/json");
             },
             createOffer, offerNow, offerAsMade},
            {"mail another user's order", "purchase_orders",
             [&](long long id) {
                 return korisnik->Post("/public/order_send_email.php",
                                       Json{{"order_id", id}, {"recipients", Json::array({"nabava@tesmor.local"})}}.dump(),
                                       "application/json");
             },
             createOrder, mailsOf, "0"},
        };
        for (const Case &c : cases) {
            // Taken before the request starts, as nothing may be created in this table between the
            // guess and the administrator's own record.
            const long long id = nextId(c.table);
            // The pipe is made anew for each case, because its name is removed once the request
            // has been caught.
            QCOMPARE(::mkfifo(gate.c_str(), 0600), 0);
            Answer plain;
            std::thread request([&] { plain = answerOf(c.plainUsers(id)); });
            // The pipe opens once the plain user's write waits at it.
            // (QTRY_VERIFY evaluates its condition once more after it holds.)
            int held = -1;
            // Opening a pipe for writing without blocking fails as long as nobody reads from it,
            // so success means that the server has arrived at the gate. The first half of the
            // condition keeps an already open end from being opened again.
            auto opened = [&] { return held >= 0 || (held = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; };
            QTRY_VERIFY_WITH_TIMEOUT(opened(), 30000);
            ::unlink(gate.c_str());
            // The record is created while the pipe is still held open. The name was removed first,
            // so the administrator's write finds no gate at that path and goes through; closing
            // the end afterwards is what lets the waiting request continue.
            const long long made = c.create();
            ::close(held);
            // The thread writes `plain` and may use `db`, so both are touched again only after it
            // has ended.
            request.join();
            // Checks the guess first: with another id the plain user's request would have aimed at
            // a record that was never made, and its refusal would say nothing about ownership.
            QVERIFY2(made == id, (std::string(c.name) + " made " + std::to_string(made) + " id " + std::to_string(id)).c_str());
            QVERIFY2(plain.status == 403 && isPlainError(plain), (std::string(c.name) + ": " + plain.body.dump()).c_str());
            QVERIFY2(c.state(id) == c.asMade, (std::string(c.name) + ": " + c.state(id)).c_str());
        }
        // A record that does not exist is not found, never allowed.
        for (const Case &c : cases) {
            // Five beyond the next id nothing exists and nothing is created, and the gate's name
            // is gone, so these requests run straight through. They show that the 403 above came
            // from the record found there.
            const Answer a = answerOf(c.plainUsers(nextId(c.table) + 5));
            QVERIFY2(a.status == 404, (std::string(c.name) + ": " + a.body.dump()).c_str());
        }
    }

    // A request is admitted by the role its user holds when it comes; the
    // role is read again where it writes. Each request here is held where
    // its handler begins while an administrator takes its user's role away
    // (or the account): it is refused with nothing written, whether the
    // route's own right needs the role (a manager's route, an administrator's
    // route written in one statement) or the handler decides by it (the
    // replacement of another's offer, an import that may replace others'
    // documents); an upload leaves no file behind.
    void aRoleTakenAwayMeanwhileWins()
    {
        // The folder is the meeting point with the server, which is told of it at start. It is
        // declared before the server and therefore outlives it.
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        auto admin = server.http("admin");
        QVERIFY(admin);
        DemoDb db(server.dbPath().toStdString());
        const Json item{{"sifra", "K-1"}, {"naziv", "Kabel"}, {"kolicina", 2.0}, {"nabavna", 100.0}};
        // Returns -1 when the creating request failed, which the loop checks before going on.
        // Cases that aim at no record return 0, so zero has to count as success.
        const auto created = [](const Answer &a, const char *key) {
            return a.status == 200 ? a.body["data"][key].get<long long>() : -1LL;
        };
        // `role` must be enough for the request and `lowered` too little, or the case would prove
        // nothing. `body` and `state` receive the id from `create`; when `send` is left empty the
        // body is posted, otherwise `send` makes the request and `body` is not used.
        struct Case
        {
            const char *name;
            const char *role;    // the user's role when the request comes
            const char *lowered; // the role the administrator gives meanwhile; null: the account is deleted
            const char *method, *path;
            std::function<long long()> create; // the record the request aims at
            std::function<Json(long long id)> body;
            std::function<std::string(long long id)> state;
            // Sends the request itself (an upload) in place of posting `body`.
            std::function<Answer(httplib::Client &actor)> send = {};
        };
        // An upload's file and row: the files its folder holds and the rows
        // that name them.
        const QDir dataFolder = QFileInfo(server.dbPath()).dir();
        // Counts files in the folder, hidden ones included, beside the rows of the table, so a
        // file left behind without a row changes the text. The numbers are compared with those
        // before the request and need not start at zero.
        const auto filesAndRows = [&](const char *folder, const char *table) {
            return std::to_string(QDir(dataFolder.filePath(QString::fromLatin1(folder)))
                                      .entryList(QDir::Files | QDir::Hidden).size()) +
                   " files, " + std::to_string(db.number("SELECT COUNT(*) FROM " + std::string(table))) + " rows";
        };
        // Returns a function that keeps its own copies of path and content, because it is called
        // long after the arguments are gone. The file name is kept as a pointer, so it must be a
        // literal.
        const auto upload = [](const std::string &path, const std::string &content, const char *fileName) {
            return [path, content, fileName](httplib::Client &actor) {
                return answerOf(actor.Post(("/public" + path).c_str(),
                                           httplib::MultipartFormDataItems{{"file", content, fileName, "application/octet-stream"}}));
            };
        };
        const std::vector<Case> cases{
            {"replace another's offer", "manager", "user", "POST", "/ponuda_replace.php",
             [&] {
                 return created(postJson(*admin, "/ponuda_create.php",
                                         Json{{"kupac", "Prvi kupac"}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}}),
                                "id");
             },
             [&](long long id) {
                 return Json{{"id", id}, {"kupac", "Drugi kupac"}, {"datum", "2031-05-05"}, {"stavke", Json::array({item})}};
             },
             [&](long long id) { return db.text("SELECT kupac FROM ponude WHERE id = ?", {std::to_string(id)}); }},
            {"a manager's route in a transaction", "manager", "user", "POST", "/kupac_delete.php",
             [&] { return created(postJson(*admin, "/kupac_create.php", Json{{"naziv", "Kupac za brisanje"}}), "id"); },
             [](long long id) { return Json{{"id", id}}; },
             [&](long long id) {
                 return std::to_string(db.number("SELECT COUNT(*) FROM ponude_kupci WHERE id = ?", {std::to_string(id)}));
             }},
            {"an administrator's route in one statement", "admin", "manager", "POST", "/versions/update.php",
             [&] { return created(postJson(*admin, "/versions/create.php", Json{{"version", "7.7.7"}, {"release_notes", "Prvo"}}), "id"); },
             [](long long id) { return Json{{"id", id}, {"version", "7.7.7"}, {"release_notes", "Drugo"}}; },
             [&](long long id) { return db.text("SELECT release_notes FROM app_versions WHERE id = ?", {std::to_string(id)}); }},
            {"an import that may replace others' documents", "manager", "user", "POST", "/sales_import_start.php",
             [] { return 0LL; },
             [](long long) { return Json{{"filename", "blagajna.csv"}, {"file_sha256", std::string(64, 'c')}}; },
             [&](long long) { return std::to_string(db.number("SELECT COUNT(*) FROM sales_imports WHERE doc_name = 'blagajna.csv'")); }},
            {"a deleted account", "user", nullptr, "POST", "/kupac_update.php",
             [&] { return created(postJson(*admin, "/kupac_create.php", Json{{"naziv", "Kupac"}, {"adresa", "Ilica 1"}}), "id"); },
             [](long long id) { return Json{{"id", id}, {"adresa", "Vukovarska 2"}}; },
             [&](long long id) { return db.text("SELECT adresa FROM ponude_kupci WHERE id = ?", {std::to_string(id)}); }},
            {"a manager's logo upload", "manager", "user", "POST", "/company/logo_upload.php", [] { return 0LL; },
             [](long long) { return Json(); },
             [&](long long) { return filesAndRows("logos", "company_logos") + ", " + db.text("SELECT data FROM company_profile"); },
             upload("/company/logo_upload.php", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p'), "logo.png")},
            {"an administrator's installer upload", "admin", "manager", "POST", "/versions/upload_installer.php",
             [] { return 0LL; }, [](long long) { return Json(); },
             [&](long long) { return filesAndRows("installers", "app_installers"); },
             upload("/versions/upload_installer.php?version=7.7.8", std::string(4096, 'i'), "setup.exe")},
        };
        int n = 0;
        for (const Case &c : cases) {
            // Each case gets a user of its own, "mijenjan1", "mijenjan2" and so on, because the
            // case ends with that user lowered or deleted.
            const std::string name = "mijenjan" + std::to_string(++n);
            const std::string cookie = server.newUserCookie(name, c.role);
            QVERIFY2(!cookie.empty(), c.name);
            const std::string userId = std::to_string(db.number("SELECT id FROM users WHERE username = ?", {name}));
            const long long id = c.create();
            QVERIFY2(id >= 0, c.name);
            const std::string before = c.state(id);
            // The client starts with the token alone and is given the new user's cookie as a
            // default header, so the same client can serve both postJson() and the uploads.
            auto actor = server.http();
            actor->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
            // The request is started here and stopped at the point named after its method and
            // path. The lambda borrows the case, the client and the id by reference, so all of
            // them must stay alive until release() has returned the answer.
            HeldRequest<Answer> held(pauses, HeldRequest<Answer>::routePoint(c.method, c.path),
                                     [&] { return c.send ? c.send(*actor) : postJson(*actor, c.path, c.body(id)); });
            QVERIFY(held.held());
            // Waiting for this point fixes the order: the request was admitted with the old role
            // before the role is taken. Changed earlier, the request would be turned away at the
            // door and the second reading of the role would never be tried.
            QTRY_VERIFY_WITH_TIMEOUT(held.reached(), 30000);
            // The change must itself succeed, which is checked next. Otherwise the held request
            // would still have its role, and its success would be blamed on the wrong route.
            const Answer meanwhile =
                c.lowered ? postJson(*admin, "/users/update.php", Json{{"id", std::stoll(userId)}, {"role", c.lowered}})
                          : postJson(*admin, "/users/delete.php", Json{{"id", std::stoll(userId)}});
            QVERIFY2(meanwhile.status == 200, (std::string(c.name) + ": " + meanwhile.body.dump()).c_str());
            // Lets the handler go on, now with the role gone, and waits for its answer. The state
            // is read after this, when the request can no longer write.
            const Answer a = held.release();
            QVERIFY2(a.status == 403 && isPlainError(a), (std::string(c.name) + ": " + a.body.dump()).c_str());
            QVERIFY2(c.state(id) == before, (std::string(c.name) + ": " + c.state(id) + " instead of " + before).c_str());
        }
    }

    // Every route that takes a JSON body reads its texts through one reader:
    // a body that is not UTF-8 is refused as such, and a text holding NUL or
    // another control character (a customer named "c\0d") is refused, with
    // nothing stored, whatever the route. Routes that take no JSON body read
    // forms, whose fields the same rule holds (param, formText).
    void everyRouteRefusesControlCharactersAndBrokenText()
    {
        // The routes come from the server's own list of those that write, so a new route is tried
        // without being added here. If it reads no JSON, it has to be named in the exception list
        // below.
        DemoServer server;
        QVERIFY(server.start());
        auto admin = server.http("admin");
        QVERIFY(admin);
        QProcess list;
        list.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"), {QStringLiteral("--list-writes")});
        QVERIFY(list.waitForFinished(20000) && list.exitCode() == 0);
        // Read no JSON: forms and uploads (their fields by param and formText),
        // an import's chunk (its rows keep what the file holds), a sign-out.
        const std::set<std::string> noJson{
            "POST /logs/create.php", "POST /company/logo_upload.php", "POST /daily_sales_send_report_upload.php",
            "POST /order_send_email_upload.php", "POST /versions/upload_installer.php", "POST /auth/logout.php",
            "POST /sales_upsert_lines.php", "POST /wholesale_upsert_lines.php", "POST /primke_upload_chunk.php",
            "POST /doc_parse/parse.php"};
        DemoDb db(server.dbPath().toStdString());
        const long long kupci = db.number("SELECT COUNT(*) FROM ponude_kupci");
        int checked = 0;
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Empty lines and others that do not have three parts are skipped, and so are GET
            // routes, which carry no body to spoil.
            if (parts.size() != 3 || parts[0] == "GET")
                continue;
            const std::string route = (parts[0] + ' ' + parts[1]).toStdString();
            if (noJson.count(route))
                continue;
            const std::string path = "/public" + parts[1].toStdString();
            auto send = [&](const std::string &body) {
                return answerOf(parts[0] == "DELETE" ? admin->Delete(path.c_str(), body, "application/json")
                                                     : admin->Post(path.c_str(), body, "application/json"));
            };
            // In the raw literal the escapes stay as typed, so the server receives valid JSON
            // whose decoded texts hold U+0000, U+0007 and U+0085. The last lies above ASCII, where
            // a check for values below 32 would miss it. Three field names are used because the
            // routes read different ones.
            const Answer control = send(R"({"id": 1, "naziv": "c\u0000d", "kupac": "c\u0007d", "username": "a\u0085b"})");
            QVERIFY2(control.status == 400 && control.body.dump().find("kontrolni znak") != std::string::npos,
                     (route + ": " + control.body.dump()).c_str());
            // The byte 0xFF occurs in no valid UTF-8 text. The body is written by hand because the
            // JSON library refuses to dump such a string.
            const Answer broken = send("{\"naziv\": \"Kabel \xff\"}");
            QVERIFY2(broken.status == 400 && broken.body.dump().find("nije ispravan UTF-8") != std::string::npos,
                     (route + ": " + broken.body.dump()).c_str());
            ++checked;
        }
        // A floor that fails if the list came out empty or its format changed so that every line
        // was skipped.
        QVERIFY(checked > 50);
        // The bodies carry "naziv", the field customers are created with, so a broken text that
        // slipped through would show as an additional customer.
        QCOMPARE(db.number("SELECT COUNT(*) FROM ponude_kupci"), kupci);
        // A form's field is held to the same rule.
        const auto logged = admin->Post("/public/logs/create.php", "module=test&action_type=x&details=a%00b",
                                        "application/x-www-form-urlencoded");
        // "a%00b" decodes to a text with NUL in the middle, the form's counterpart of the JSON
        // escape tried above.
        QVERIFY(logged && logged->status == 400);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source, so its generated code has to be included at the end for the program to
// link.
QTEST_GUILESS_MAIN(TstServerRights)
#include "tst_server_rights.moc"

// "/logs/*": the audit trail written by the clients and the administrators'
// views of it.
#include "server.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

// A whole number of the query brought within [lo, hi]; `fallback` when it is
// none ("3abc" included).
long long intParam(const httplib::Request &req, const char *name, long long fallback, long long lo, long long hi)
{
    // The number is read over the whole long long range first and clamped afterwards, so one that
    // is merely out of range goes to the nearer bound instead of the fallback: with a fallback of
    // 50 and bounds 1 to 200, "500" gives 200, "0" gives 1 and "3abc" gives 50.
    const auto v = wholeIn(param(req, name), std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    return v ? std::clamp(*v, lo, hi) : fallback;
}

// An entry's texts are kept up to this many bytes each; a longer one is cut
// at a character's start and the answer names it.
constexpr size_t kMaxLogTextBytes = 2000;

} // namespace

TESMOR_ROUTES(logs)
{
    // IF NOT EXISTS leaves an existing trail as it stands. The timestamp default is local time in
    // a fixed-width form, so comparing the texts orders them by time, which recent_logins.php
    // relies on when it sorts.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS activity_logs(
            id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, username TEXT NOT NULL DEFAULT '',
            ime_prezime TEXT NOT NULL DEFAULT '', platform TEXT NOT NULL DEFAULT '',
            module TEXT NOT NULL DEFAULT '', action_type TEXT NOT NULL DEFAULT '',
            action TEXT NOT NULL DEFAULT '', document_type TEXT, document_id TEXT, details TEXT,
            sent_by INTEGER, timestamp TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
        CREATE INDEX IF NOT EXISTS activity_logs_ts ON activity_logs(timestamp);
    )sql");
    // CREATE TABLE IF NOT EXISTS adds nothing to a table that is already there, so these columns
    // are added separately. They have no default: entries written before them read as null.
    addColumnIfMissing(ctx.db, "activity_logs", "claimed_user_id", "INTEGER");
    addColumnIfMissing(ctx.db, "activity_logs", "claimed_username", "TEXT");
    addColumnIfMissing(ctx.db, "activity_logs", "claimed_ime_prezime", "TEXT");

    ctx.route("POST", "/logs/create.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // The entry is the signed-in user's. A queued event may name another
        // user who caused it: that is kept only as what the request claimed
        // (claimed_*), beside the user the session proves.
        const Session s = ctx.user(req);
        Json cut = Json::array();
        // Reads a text parameter, cuts it and notes the cut. It runs twice for module and
        // action_type, once for the check and once for the insert, so the search through `cut`
        // keeps a name from being listed twice.
        auto p = [&](const char *name) {
            const std::string whole = param(req, name);
            std::string kept = cutAtCharacter(whole, kMaxLogTextBytes);
            if (kept.size() < whole.size() && std::find(cut.begin(), cut.end(), Json(name)) == cut.end())
                cut.push_back(name);
            return kept;
        };
        // An absent parameter is stored as NULL and one sent empty as ''. The document figures of
        // stats.php leave out both.
        auto optional = [&](const char *name) { return req.has_param(name) ? Json(p(name)) : Json(); };
        // A name the entry claims is kept as names are: trimmed, its blanks single.
        auto claimedName = [&](const char *name) { return req.has_param(name) ? Json(tidyName(p(name))) : Json(); };
        // An empty value is refused like a missing one. The return comes before any write, so a
        // refused entry leaves no row.
        if (p("module").empty() || p("action_type").empty()) {
            sendError(res, 400, "module i action_type su obavezni");
            return;
        }
        // The full name comes from the account as it is now, not from the request. An account that
        // is no longer found gives an empty name instead of an error.
        const auto me = ctx.db.one("SELECT ime_prezime FROM users WHERE id = ?", {s.userId});
        // Only what a whole number is: "3abc" claims nobody.
        const auto claimed = wholeIn(param(req, "user_id"), 1, kMaxId);
        const Json claimedId = claimed ? Json(*claimed) : Json();
        // user_id and sent_by both take the session's user, while the names the request gave go to
        // the claimed_* columns alone. This call also completes `cut`, because p() runs while the
        // values are built; the answer must therefore be put together after it. Details of 2500
        // bytes are stored in at most 2000 and answered with "cut": ["details"].
        const long long id = ctx.db.insert(
            "INSERT INTO activity_logs(user_id, username, ime_prezime, platform, module, action_type, action, "
            "document_type, document_id, details, sent_by, claimed_user_id, claimed_username, claimed_ime_prezime) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {s.userId, s.username, me ? me.value("ime_prezime", Json()) : Json(""), p("platform"), p("module"),
             p("action_type"), p("action"), optional("document_type"), optional("document_id"), optional("details"),
             s.userId, claimedId, claimedName("username"), claimedName("ime_prezime")});
        Json answer{{"id", id}};
        if (!cut.empty())
            answer["cut"] = std::move(cut);
        sendOk(res, answer);
    });

    ctx.route("GET", "/logs/list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const long long limit = intParam(req, "limit", 50, 1, 200);
        const long long offset = intParam(req, "offset", 0, 0, 1LL << 40);
        // The always-true condition lets each filter below begin with AND, whichever of them are
        // present. `where` and `args` have to grow in step, since the placeholders are bound by
        // position.
        std::string where = " WHERE 1=1";
        std::vector<Json> args;
        where += foldedContains({"module", "action", "details", "ime_prezime"}, param(req, "q"), args);
        where += foldedContains({"action"}, param(req, "action"), args);
        // Unlike the searches around it, this filter wants the exact type; an empty parameter
        // means no filter.
        if (const std::string t = param(req, "action_type"); !t.empty()) {
            where += " AND action_type = ?";
            args.push_back(t);
        }
        where += foldedContains({"username", "ime_prezime"}, param(req, "user"), args);
        // Counted with the same filters but without the page, so the total covers all matching
        // entries and not just the rows returned.
        const auto total = ctx.db.one("SELECT COUNT(*) AS n FROM activity_logs" + where, args);
        // LIMIT and OFFSET stand last in the statement, so their values must follow those of the
        // filters.
        auto pageArgs = args;
        pageArgs.push_back(limit);
        pageArgs.push_back(offset);
        // The sender's username is looked up at reading time and is null when sent_by is null or
        // its account is gone. Ordering by id puts the entry inserted last first, whatever its
        // timestamp says.
        const auto rows = ctx.db.query(
            "SELECT id, user_id, username, ime_prezime, platform, module, action_type, action, document_type, "
            "document_id, details, timestamp, sent_by, claimed_user_id, claimed_username, claimed_ime_prezime, "
            "(SELECT u.username FROM users u WHERE u.id = activity_logs.sent_by) AS sent_by_username "
            "FROM activity_logs" + where + " ORDER BY id DESC LIMIT ? OFFSET ?",
            pageArgs);
        sendOk(res, Json{{"rows", rows}, {"total", total.value("n", Json())}, {"limit", limit}, {"offset", offset}});
    });

    ctx.route("GET", "/logs/recent_logins.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        // The latest sign-ins, sign-outs and module openings, in the fields
        // the dashboard lists: when, who and what.
        const auto rows = ctx.db.query(
            "SELECT timestamp, CASE WHEN ime_prezime <> '' THEN ime_prezime ELSE username END AS user, "
            "action_type AS type FROM activity_logs WHERE action_type IN ('login', 'logout', 'access') "
            "ORDER BY timestamp DESC, id DESC LIMIT 10");
        sendOk(res, Json{{"rows", rows}});
    });

    ctx.route("GET", "/logs/stats.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        // Runs a statement that must name its figure n; `args` is needed only where the statement
        // has placeholders.
        auto count = [&](const std::string &sql, const std::vector<Json> &args = {}) {
            const auto r = ctx.db.one(sql, args);
            return r ? r.value("n", Json()) : Json(0);
        };
        Json data = Json::object();
        data["users"] = count("SELECT COUNT(*) AS n FROM users WHERE active = 1");
        data["logins"] = count("SELECT COUNT(*) AS n FROM activity_logs WHERE action_type = 'login'");
        data["logouts"] = count("SELECT COUNT(*) AS n FROM activity_logs WHERE action_type = 'logout'");
        // Day 1 is six days ago, day 7 today.
        for (int n = 1; n <= 7; ++n)
            data["logins_day" + std::to_string(n)] =
                count("SELECT COUNT(*) AS n FROM activity_logs WHERE action_type = 'login' "
                      "AND date(timestamp) = date('now', 'localtime', ?)",
                      {"-" + std::to_string(7 - n) + " days"});
        // A column name cannot be bound as a parameter, so it is joined into the SQL text; pass
        // only literals, as the two calls below do. Blank values are left out, and "-" stands for
        // a trail with nothing to rank.
        auto top = [&](const char *column) {
            const auto r = ctx.db.one(std::string("SELECT ") + column + " AS v, COUNT(*) AS n FROM activity_logs "
                                      "WHERE " + column + " <> '' GROUP BY " + column + " ORDER BY n DESC LIMIT 1");
            return r ? r.value("v", Json()) : Json("-");
        };
        data["most_used_module"] = top("module");
        data["most_active_user"] = top("ime_prezime");
        Json byType = Json::object(), byUser = Json::object(), segmented = Json::object();
        // One row comes back for each pair of type and user. The filter drops null types and
        // ime_prezime is NOT NULL, so reading both as strings below cannot meet a null.
        const auto docs = ctx.db.query(
            "SELECT document_type AS t, ime_prezime AS u, COUNT(*) AS n FROM activity_logs "
            "WHERE document_type IS NOT NULL AND document_type <> '' GROUP BY t, u ORDER BY t, u");
        for (const Json &r : docs) {
            const std::string t = r["t"].get<std::string>(), u = r["u"].get<std::string>();
            const long long n = r["n"].get<long long>();
            // The pair counts are added up per type and per user, while `segmented` is simply
            // assigned because a pair occurs once. Rows (ponuda, A, 3) and (ponuda, B, 2) give
            // ponuda 5 in byType and {A: 3, B: 2} under ponuda in segmented.
            byType[t] = byType.value(t, 0LL) + n;
            byUser[u] = byUser.value(u, 0LL) + n;
            segmented[t][u] = n;
        }
        data["most_docs_by_type"] = byType;
        data["most_docs_by_user"] = byUser;
        data["most_docs_by_type_segmented"] = segmented;
        sendOk(res, data);
    });
}

TESMOR_SEED(demo_logs, 20)
{
    // A null docType marks an event without a document and is stored as NULL. The position in the
    // list below matters: the first event is used as the sign-in and the last as the sign-out, so
    // new ones belong between them.
    struct E
    {
        const char *module, *type, *action, *docType, *details;
    };
    // What a shop's day looks like in the trail: sign-ins and sign-outs,
    // screens opened, documents made, changed, printed and deleted.
    const E events[] = {
        {"Prijava", "login", "login", nullptr, "Prijava u aplikaciju"},
        {"Dnevna prodaja", "access", "Otvaranje modula", nullptr, "Otvoren ekran Dnevna prodaja"},
        {"Ponude", "create", "Nova ponuda", "ponuda", "Spremljena ponuda"},
        {"Povrat robe", "create", "Novi povrat robe", "povrat_robe", "Spremljen povrat robe"},
        {"Naljepnice", "export", "Ispis naljepnica", "naljepnice", "Ispisano 24 naljepnice"},
        {"Servisni obrazac", "create", "Novi servisni obrazac", "servis", "Zaprimljen uređaj na servis"},
        {"Zalihe", "access", "Otvaranje modula", nullptr, "Otvoren ekran Zalihe"},
        {"Narudžbe", "update", "Promjena statusa narudžbe", "narudzba", "Status: poslano"},
        {"Deklaracije", "export", "Ispis deklaracija", "deklaracija", "Ispisano 6 deklaracija"},
        {"Ponude", "update", "Izmjena ponude", "ponuda", "Promijenjene stavke ponude"},
        {"Analiza MP", "export", "Izvoz u XLSX", "izvjestaj", "Izvoz analize maloprodaje"},
        {"Dnevna prodaja", "lock", "Zaključavanje dana", "dnevna_prodaja", "Zaključan dan"},
        {"Dnevna prodaja", "unlock", "Otključavanje dana", "dnevna_prodaja", "Otključan dan za ispravak"},
        {"Ponude", "delete", "Brisanje ponude", "ponuda", "Obrisana ponuda"},
        {"Korisnici", "update", "Ažuriran korisnik", "user", "Promijenjena uloga"},
        {"Prijava", "logout", "logout", nullptr, "Odjava iz aplikacije"},
    };
    static const char *const platforms[] = {"windows", "linux", "windows", "android"};
    const auto accounts = db.query("SELECT id, username, ime_prezime FROM users ORDER BY id");
    // The three accounts and two more staff who used the shop's computers.
    std::vector<Json> people(accounts.begin(), accounts.end());
    // These two have no account, so their entries carry a null user_id and only the names written
    // in the entry itself.
    people.push_back(Json{{"id", nullptr}, {"username", "petra"}, {"ime_prezime", "Petra Prodaja"}});
    people.push_back(Json{{"id", nullptr}, {"username", "luka"}, {"ime_prezime", "Luka Skladište"}});
    // Runs on across the days without a reset, so the choice of platform, person and event does
    // not start afresh each morning.
    int i = 0;
    // Fourteen days are written oldest first, so ids rise with the timestamps and list.php, which
    // sorts by id, shows the newest entries on top.
    for (int day = 13; day >= 0; --day) {
        // Busier on some days than on others, so the week's chart has a shape.
        const int perDay = 18 + (day * 7) % 11;
        for (int k = 0; k < perDay; ++k, ++i) {
            // The day starts with a few sign-ins and ends with sign-outs.
            const int signIns = 3 + (day * 3) % 4;
            // On day 13 there are 21 entries and 6 sign-ins: k 0 to 5 sign in, 19 and 20 sign out,
            // and the rest take one of the 14 events between. At k = 6, i is 6 too, and 1 + (30 +
            // 13) % 14 picks event 2. As 5 and 14 share no factor, the events of a day do not
            // repeat until all 14 were used.
            const E &e = k < signIns            ? events[0]
                         : k >= perDay - 2      ? events[std::size(events) - 1]
                                                : events[1 + (i * 5 + day) % (std::size(events) - 2)];
            const Json &u = people[size_t(i * 3 + day) % people.size()];
            // Earlier days from 8 o'clock on; today's entries lie before now.
            const std::string base = day == 0 ? "datetime('now', 'localtime', ?, ?)"
                                              : "datetime(date('now', 'localtime', ?), ?)";
            // Both forms of `base` take a day shift and then a minute shift. Earlier days count
            // minutes from midnight: with 21 entries the step is 600 / 21 = 28, so the last falls
            // at 480 + 20 * 28 = 1040 minutes, or 17:20. Day 0 counts back from now, from 126
            // minutes down to 7.
            const std::string shift = day == 0 ? "-" + std::to_string((perDay - k) * 7) + " minutes"
                                               : "+" + std::to_string(8 * 60 + k * (10 * 60 / perDay)) + " minutes";
            // `base` is one of the two fixed expressions above, joined in because an SQL
            // expression cannot be bound. Its two placeholders come last, hence the day and minute
            // shifts at the end of the values.
            db.run("INSERT INTO activity_logs(user_id, username, ime_prezime, platform, module, action_type, action, "
                   "document_type, details, timestamp) VALUES(?,?,?,?,?,?,?,?,?, " + base + ")",
                   {u["id"], u["username"], u["ime_prezime"], platforms[size_t(i) % std::size(platforms)], e.module,
                    e.type, e.action, e.docType ? Json(e.docType) : Json(), e.details,
                    "-" + std::to_string(day) + " days", shift});
        }
    }
}

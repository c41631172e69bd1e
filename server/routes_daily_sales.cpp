// Daily takings: manual day records, visitor counters, the QMR and wholesale
// day totals, report recipients, the report upload and the data wipe.
#include "import_routes.h"
#include "server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>

namespace {

// A finite amount a day's takings can be from a JSON number; nullopt otherwise.
std::optional<double> amount(const Json &v)
{
    // A missing field reaches this as null and is refused here, so a caller cannot mistake it for
    // zero takings.
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    // The finiteness test is needed because a NaN compares false with the limit and would
    // otherwise pass. Only the magnitude is limited, so negative amounts are accepted.
    if (!std::isfinite(d) || std::fabs(d) > kMaxMoney)
        return std::nullopt;
    // Rounds to whole cents, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35,
    // and -0.125 becomes -0.13.
    return std::round(d * 100.0) / 100.0;
}

// Accepts whole numbers from 0 to 999999 and gives nullopt for everything else, null included. A
// number written with a fraction, even 12.0, is parsed as floating point and so is refused.
std::optional<long long> count(const Json &v)
{
    if (!v.is_number_integer() && !v.is_number_unsigned())
        return std::nullopt;
    // An unsigned value too large for long long turns negative in this conversion, and the lower
    // bound below then refuses it.
    const long long n = v.get<long long>();
    return n < 0 || n > 999999 ? std::nullopt : std::optional<long long>(n);
}

// Copies a fixed list of keys, giving null for one the row lacks, so the records in an answer
// share one shape. The list repeats kRecordColumns; a column added there must be added here too to
// reach the clients.
Json recordJson(const Db::Row &r)
{
    Json o = Json::object();
    for (const char *k : {"date", "shift", "rosvika_mp", "rosvika_vp", "melvira_mp", "melvira_vp", "web_mp", "web_vp",
                          "visitors_jutro", "visitors_poslijepodne", "saved_at_utc"})
        o[k] = r.contains(k) ? r.at(k) : Json();
    return o;
}

// When a record was saved, for one that does not say.
std::string savedAtUtcNow() { return utcNowText("%Y-%m-%dT%H:%M:%SZ"); }

bool isAdmin(ServerContext &ctx, const httplib::Request &req)
{
    const auto s = ctx.session(req);
    return s && s->role == "admin";
}

// A day's report is a workbook of a few kilobytes; the upload may be no more.
constexpr size_t kMaxAttachmentBytes = 1024 * 1024;
// A record's "saved at" time as the clients write it (ISO 8601, with
// milliseconds and a zone).
constexpr size_t kMaxSavedAtBytes = 40;

// The shift of a record: "prva" when the request names none.
std::optional<std::string> shiftOf(const Json &v)
{
    // The upsert turns an absent shift into null, so leaving it out and sending null both mean
    // "prva". An empty text is neither and is refused.
    if (v.is_null())
        return "prva";
    // Comparing a JSON value of another type with a text gives false, so numbers and objects fall
    // through without a type check, and the get below runs only on a string.
    if (v == "prva" || v == "druga")
        return v.get<std::string>();
    return std::nullopt;
}

// The order is binding. The upsert and the seed bind their values by position against this list,
// so a new column also needs a value at the same place and one more placeholder in both
// statements.
const char *kRecordColumns = "date, shift, rosvika_mp, rosvika_vp, melvira_mp, melvira_vp, web_mp, web_vp, "
                             "visitors_jutro, visitors_poslijepodne, saved_at_utc";

} // namespace

TESMOR_ROUTES(daily_sales)
{
    // Takings are keyed by date and shift, so a day can have two records, while visitors are keyed
    // by date alone and repeated on the day's records. IF NOT EXISTS leaves a table that is
    // already there as it is, so a column added to these definitions reaches an existing database
    // only through a step such as addColumnIfMissing below.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS daily_sales(
            date TEXT NOT NULL, shift TEXT NOT NULL DEFAULT 'prva',
            rosvika_mp REAL NOT NULL DEFAULT 0, rosvika_vp REAL NOT NULL DEFAULT 0,
            melvira_mp REAL NOT NULL DEFAULT 0, melvira_vp REAL NOT NULL DEFAULT 0,
            web_mp REAL NOT NULL DEFAULT 0, web_vp REAL NOT NULL DEFAULT 0,
            visitors_jutro INTEGER NOT NULL DEFAULT 0, visitors_poslijepodne INTEGER NOT NULL DEFAULT 0,
            saved_at_utc TEXT NOT NULL DEFAULT '', PRIMARY KEY(date, shift));
        CREATE TABLE IF NOT EXISTS daily_sales_visitors(
            date TEXT PRIMARY KEY, jutro INTEGER NOT NULL DEFAULT 0, poslijepodne INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS daily_sales_recipients(
            email TEXT PRIMARY KEY, created_at TEXT NOT NULL DEFAULT (datetime('now')));
        CREATE TABLE IF NOT EXISTS daily_sales_email_log(
            id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT NOT NULL, recipients_json TEXT NOT NULL,
            attachment_name TEXT NOT NULL, attachment_size INTEGER NOT NULL,
            sent_at TEXT NOT NULL DEFAULT (datetime('now')));
        CREATE TABLE IF NOT EXISTS daily_sales_schedule_runs(
            id INTEGER PRIMARY KEY AUTOINCREMENT, schedule_id INTEGER NOT NULL, report_date TEXT NOT NULL,
            run_at_utc TEXT NOT NULL, status TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS qmr_daily(
            date TEXT PRIMARY KEY, ukupno REAL NOT NULL DEFAULT 0, broj_transakcija INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS wholesale_daily(
            date TEXT PRIMARY KEY, revenue REAL NOT NULL DEFAULT 0, count INTEGER NOT NULL DEFAULT 0,
            excluded REAL NOT NULL DEFAULT 0);
    )sql");
    // The wholesale analysis reads its day series here too (its imports keep
    // this table), so a day also carries its quantity and money figures.
    for (const char *col : {"quantity", "profit", "margin", "vat", "base", "cost"})
        addColumnIfMissing(ctx.db, "wholesale_daily", col, "REAL");

    ctx.route("GET", "/daily_sales_list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto range = imports::rangeOf(req, res);
        if (!range)
            return;
        const std::string &from = range->from, &to = range->to;
        Json out = Json::array();
        for (const auto &r : ctx.db.query(std::string("SELECT ") + kRecordColumns +
                                              " FROM daily_sales WHERE date BETWEEN ? AND ? ORDER BY date, shift",
                                          {from, to}))
            out.push_back(recordJson(r));
        sendOk(res, out);
    });

    ctx.route("GET", "/daily_sales_day.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string date = param(req, "date");
        // Reading checks with isDate where the saving routes use isShopDate. A valid date with
        // nothing saved is no error: it gives an empty array.
        if (!isDate(date))
            return sendError(res, 400, "Neispravan datum");
        Json out = Json::array();
        for (const auto &r : ctx.db.query(std::string("SELECT ") + kRecordColumns +
                                              " FROM daily_sales WHERE date = ? ORDER BY shift",
                                          {date}))
            out.push_back(recordJson(r));
        sendOk(res, out);
    });

    ctx.route("GET", "/daily_sales_qmr_daily.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto range = imports::rangeOf(req, res);
        if (!range)
            return;
        const std::string &from = range->from, &to = range->to;
        sendOk(res, ctx.db.query("SELECT date, ukupno, broj_transakcija FROM qmr_daily WHERE date BETWEEN ? AND ? "
                                 "ORDER BY date",
                                 {from, to}));
    });

    ctx.route("GET", "/wholesale_daily.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto range = imports::rangeOf(req, res);
        if (!range)
            return;
        const std::string &from = range->from, &to = range->to;
        // Without excluded documents unless asked for them.
        const bool withExcluded = param(req, "include_excluded", "0") == "1";
        // Only quantity falls back to 0. The columns added above have no default, so profit,
        // margin, vat, base and cost are null until something fills them.
        const std::string figures = ", count, COALESCE(quantity, 0) AS quantity, profit, margin, vat, base, cost";
        // Revenue and excluded are stored apart. With 200 in revenue and 55 in excluded, a day
        // reads 200 by default and 255 with include_excluded=1; no other column depends on the
        // choice.
        sendOk(res, ctx.db.query(withExcluded ? "SELECT date, revenue + excluded AS revenue" + figures +
                                                    " FROM wholesale_daily WHERE date BETWEEN ? AND ? ORDER BY date"
                                              : "SELECT date, revenue" + figures +
                                                    " FROM wholesale_daily WHERE date BETWEEN ? AND ? ORDER BY date",
                                 {from, to}));
    });

    // Saves one shift's record for a day. The checks on the request all come before the
    // transaction, so a refused request has written nothing.
    ctx.route("POST", "/daily_sales_upsert.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json b = requestJson(req);
        // value() throws on JSON that is not an object, so this test must come before the lookups
        // below.
        if (!b.is_object())
            return sendError(res, 400, "Neispravan zahtjev: tijelo nije JSON objekt");
        const std::string date = textOf(b, "date", 10).value_or("");
        if (!isShopDate(date))
            return sendError(res, 400, "Neispravan datum");
        const auto shift = shiftOf(b.value("shift", Json()));
        if (!shift)
            return sendError(res, 400, "Neispravna smjena");
        // Filled in the order of kRecordColumns: date and shift, then retail and wholesale for
        // each of the three names below, then the two visitor counts and the saving time, eleven
        // values in all.
        std::vector<Json> values{date, *shift};
        for (const char *who : {"rosvika", "melvira", "web"}) {
            const Json &p = b.value(who, Json::object());
            for (const char *k : {"maloprodaja", "veleprodaja"}) {
                // A missing group, a group that is not an object and a missing amount all end as
                // null here, which amount() refuses. All six figures must therefore be sent, with
                // 0 written out where nothing was taken.
                const auto a = amount(p.is_object() ? p.value(k, Json()) : Json());
                if (!a)
                    return sendError(res, 400, std::string("Neispravan iznos: ") + who + "." + k);
                values.push_back(*a);
            }
        }
        // A record sent without its visitor counts (an import whose workbook
        // has no visitors row for the day) keeps the counts stored for it.
        const bool keepVisitors = !b.contains("visitors") || b["visitors"].is_null();
        const Json &v = b.value("visitors", Json::object());
        const auto jutro = count(v.is_object() ? v.value("jutro", Json()) : Json());
        const auto popodne = count(v.is_object() ? v.value("poslijepodne", Json()) : Json());
        // When visitors are sent, both counts must be valid: a morning count alone is refused
        // rather than paired with a zero.
        if (!keepVisitors && (!jutro || !popodne))
            return sendError(res, 400, "Neispravan broj posjetitelja");
        const auto saved = textOf(b, "saved_at_utc", kMaxSavedAtBytes);
        if (!saved || !(saved->empty() || isShopTime(*saved)))
            return sendBadField(res, "saved_at_utc");
        const Json savedAt = saved->empty() ? Json(savedAtUtcNow()) : Json(*saved);
        // The stored counts are read inside the transaction that writes them back, so the read,
        // the writes and the published change belong together.
        Db::Transaction tx(ctx.db);
        if (keepVisitors) {
            // The replace below removes the old row, so counts not carried over here would be
            // lost. The day's own visitor row is preferred, then the counts on this shift's
            // record, then 0. With 38 and 52 stored for the day, a first "druga" record sent
            // without visitors gets 38 and 52.
            auto stored = ctx.db.one("SELECT jutro, poslijepodne FROM daily_sales_visitors WHERE date = ?", {date});
            if (!stored)
                stored = ctx.db.one("SELECT visitors_jutro AS jutro, visitors_poslijepodne AS poslijepodne "
                                    "FROM daily_sales WHERE date = ? AND shift = ?",
                                    {date, *shift});
            values.push_back(stored ? stored.value("jutro", Json()) : Json(0));
            values.push_back(stored ? stored.value("poslijepodne", Json()) : Json(0));
        } else {
            values.push_back(*jutro);
            values.push_back(*popodne);
        }
        values.push_back(savedAt);
        // The primary key of date and shift decides what is replaced: a second save of "prva"
        // overwrites the whole earlier record, and "druga" of the same day is untouched.
        ctx.db.run(std::string("INSERT OR REPLACE INTO daily_sales(") + kRecordColumns +
                       ") VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                   values);
        if (!keepVisitors)
            ctx.db.run("INSERT OR REPLACE INTO daily_sales_visitors(date, jutro, poslijepodne) VALUES(?,?,?)",
                       {date, *jutro, *popodne});
        publishChange(ctx.db, "daily_sales", date + "|" + *shift);
        tx.commit();
        sendOk(res);
    });

    ctx.route("GET", "/daily_sales_visitors.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string date = param(req, "date");
        if (!isDate(date))
            return sendError(res, 400, "Neispravan datum");
        const auto row = ctx.db.one("SELECT jutro, poslijepodne FROM daily_sales_visitors WHERE date = ?", {date});
        // A day without a row answers with zeros, so a client cannot tell it from a day counted as
        // 0.
        sendOk(res, row ? row.rowOr(Json()) : Json{{"jutro", 0}, {"poslijepodne", 0}});
    });

    ctx.route("POST", "/daily_sales_visitors.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json b = requestJson(req);
        const std::string date = textOf(b, "date", 10).value_or("");
        if (!isShopDate(date))
            return sendError(res, 400, "Neispravan datum");
        const auto jutro = count(b.value("jutro", Json()));
        const auto popodne = count(b.value("poslijepodne", Json()));
        if (!jutro || !popodne)
            return sendError(res, 400, "Neispravan broj posjetitelja");
        Db::Transaction tx(ctx.db);
        ctx.db.run("INSERT OR REPLACE INTO daily_sales_visitors(date, jutro, poslijepodne) VALUES(?,?,?)",
                   {date, *jutro, *popodne});
        // Copies the counts onto every shift of the day so that the two tables agree. On a day
        // without records this updates nothing, and the counts wait in the visitor table until an
        // upsert without visitors picks them up.
        ctx.db.run("UPDATE daily_sales SET visitors_jutro = ?, visitors_poslijepodne = ? WHERE date = ?",
                   {*jutro, *popodne, date});
        // The day's records changed: other clients are told as after a save.
        for (const auto &r : ctx.db.query("SELECT shift FROM daily_sales WHERE date = ? ORDER BY shift", {date}))
            publishChange(ctx.db, "daily_sales", date + "|" + r["shift"].get<std::string>());
        tx.commit();
        sendOk(res);
    });

    ctx.route("GET", "/daily_sales_recipients.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        Json out = Json::array();
        for (const auto &r : ctx.db.query("SELECT email FROM daily_sales_recipients ORDER BY created_at, email"))
            out.push_back(r["email"]);
        sendOk(res, out);
    });

    // Gives an empty text when textOf returns nothing and leaves the refusal to the caller. The
    // DELETE handler captures it by value, since this local is gone once the routes are
    // registered.
    auto emailOf = [](const httplib::Request &req) {
        return textOf(requestJson(req), "email", kMaxEmailBytes).value_or(std::string());
    };

    ctx.route("POST", "/daily_sales_recipients.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto typed = limitedText(requestJson(req), tesmor::limits::recipients::report, res);
        if (!typed)
            return;
        const std::string &e = *typed;
        if (!isEmail(e))
            return sendError(res, 400, "Neispravna email adresa");
        // Adding a listed address again succeeds and keeps the first created_at, so its place in
        // the list does not move.
        ctx.db.run("INSERT OR IGNORE INTO daily_sales_recipients(email) VALUES(?)", {e});
        sendOk(res);
    });

    ctx.route("DELETE", "/daily_sales_recipients.php", [&ctx, emailOf](const httplib::Request &req, httplib::Response &res) {
        const std::string e = emailOf(req);
        if (e.empty())
            return sendError(res, 400, "Nedostaje email adresa");
        ctx.db.run("DELETE FROM daily_sales_recipients WHERE email = ?", {e});
        sendOk(res);
    });

    // The stand-in sends no mail: it checks the upload and logs it. The report
    // goes only to the addresses of the report's recipient list, as the daily
    // takings screen sends it, and is what it claims to be: the workbook of
    // the day it names, under that day's report name, so that no other file
    // can be mailed to the list under the report's cover.
    ctx.route("POST", "/daily_sales_send_report_upload.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!req.is_multipart_form_data())
            return sendError(res, 400, "Očekujem multipart/form-data");
        const std::string date = formText(req, "date", 10).value_or("");
        if (!isShopDate(date))
            return sendError(res, 400, "Neispravan datum");
        const auto listText = formText(req, "recipients_json", 64 * 1024);
        if (!listText)
            return sendBadField(res, "recipients_json");
        const Json recipients = jsonOf(*listText);
        // Null, also when the text is literally null, is answered as a malformed list; a value of
        // another type and an empty array are answered as having no recipients.
        if (recipients.is_null())
            return sendError(res, 400, "Neispravan popis primatelja");
        if (!recipients.is_array() || recipients.empty())
            return sendError(res, 400, "Nema primatelja");
        for (const Json &r : recipients) {
            if (!r.is_string() || !isEmail(r.get<std::string>()))
                return sendError(res, 400, "Neispravna email adresa");
            // The comparison is exact, letter case included, as the column has SQLite's default
            // collation. One unlisted address refuses the whole upload before anything is logged.
            if (!ctx.db.one("SELECT email FROM daily_sales_recipients WHERE email = ?", {r}))
                return sendError(res, 403, "Adresa nije među primateljima izvještaja: " + r.get<std::string>());
        }
        const auto file = formFile(req, "attachment");
        if (!file)
            return sendError(res, 400, "Nedostaje privitak");
        // A file of exactly 1 MB passes. The route's own limit, given at the end of this
        // registration, is larger by kMultipartOverhead to leave room for the form's other parts,
        // so a file slightly over the limit can still get this answer.
        if (file->content.size() > kMaxAttachmentBytes)
            return sendError(res, 413, "Privitak je prevelik za dnevni izvještaj (najviše 1 MB)");
        // A workbook is a zip archive holding xl/workbook.xml; the entries'
        // names stand uncompressed in the archive.
        if (file->content.size() < 4 || file->content.compare(0, 2, "PK") != 0 ||
            file->content.find("xl/workbook.xml") == std::string::npos)
            return sendError(res, 400, "Privitak nije XLSX datoteka");
        const std::string name = "dnevna_prodaja_" + date + ".xlsx";
        const auto claimedText = formText(req, "attachment_name", 255);
        if (!claimedText)
            return sendBadField(res, "attachment_name");
        // has_file also finds plain form fields, which tells an absent name from an empty one: an
        // absent name takes the expected one, while an empty one is compared and refused.
        const std::string claimed = req.has_file("attachment_name") ? *claimedText : name;
        if (claimed != name)
            return sendError(res, 400, "Privitak dnevnog izvještaja mora se zvati " + name);
        ctx.db.run("INSERT INTO daily_sales_email_log(date, recipients_json, attachment_name, attachment_size) "
                   "VALUES(?,?,?,?)",
                   {date, recipients.dump(), name, (long long)file->content.size()});
        sendOk(res, Json{{"sent", (long long)recipients.size()}});
    }, kMaxAttachmentBytes + kMultipartOverhead);

    ctx.route("POST", "/daily_sales_clear.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!isAdmin(ctx, req))
            return sendError(res, 403, "Samo administrator smije brisati podatke");
        const Json b = requestJson(req);
        // A body that is not an object, or one without the flag, means false: the takings go and
        // the QMR totals stay.
        const Json qmr = b.is_object() ? b.value("include_qmr", Json(false)) : Json(false);
        // Nothing is converted to a truth value before a deletion: "true" in quotes, 1 and an
        // explicit null are all refused.
        if (!qmr.is_boolean())
            return sendError(res, 400, "include_qmr mora biti true ili false");
        const bool includeQmr = qmr.get<bool>();
        Db::Transaction tx(ctx.db);
        Json out = Json::object();
        // The counts reported are what run returns for these statements. The recipient list and
        // the wholesale totals are not touched.
        out["records_deleted"] = ctx.db.run("DELETE FROM daily_sales");
        out["visitors_deleted"] = ctx.db.run("DELETE FROM daily_sales_visitors");
        out["email_log_deleted"] = ctx.db.run("DELETE FROM daily_sales_email_log");
        out["schedule_runs_deleted"] = ctx.db.run("DELETE FROM daily_sales_schedule_runs");
        out["qmr_daily_deleted"] = includeQmr ? ctx.db.run("DELETE FROM qmr_daily") : 0;
        publishChange(ctx.db, "daily_sales", "");
        tx.commit();
        sendOk(res, out);
    });
}

// A year of takings up to today: the shop is closed on Sundays, busier on
// Saturdays and in December; QMR totals follow the retail takings, wholesale
// documents come on weekdays.
TESMOR_SEED(daily_sales, 20)
{
    using namespace std::chrono;
    (void)cfg;
    // The fixed seed repeats the same sequence, and the figures depend on the order of the draws:
    // one added or removed inside the loop shifts those that follow.
    std::mt19937 rng(20240501);
    std::uniform_real_distribution<double> noise(0.85, 1.15);
    const sys_days today{localToday()};
    // The mutex is held from BEGIN to COMMIT so that another thread taking it cannot slip its
    // statements into this transaction. A single transaction also spares a commit for each insert.
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    for (sys_days d = today - days{365}; d <= today; d += days{1}) {
        const year_month_day ymd{d};
        const weekday wd{d};
        const std::string key = dateText(ymd);
        if (wd == Sunday)
            continue;
        // The month's factor and Saturday's multiply: a December Saturday gets 1.35 times 1.25, or
        // 1.6875, so a base of 780 becomes 1316.25 before noise.
        double season = unsigned(ymd.month()) == 12 ? 1.35 : unsigned(ymd.month()) == 8 ? 0.8 : 1.0;
        if (wd == Saturday)
            season *= 1.25;
        // With a season of 1.0 the noise spreads 780 over about 663 to 897. Wholesale is 0 on
        // Saturdays, and neither it nor the web takings follow the season.
        const double r_mp = money(780 * season * noise(rng)), r_vp = money(wd == Saturday ? 0 : 140 * noise(rng));
        const double m_mp = money(640 * season * noise(rng)), m_vp = money(wd == Saturday ? 0 : 95 * noise(rng));
        const double w_mp = money(210 * noise(rng)), w_vp = 0.0;
        const long long jutro = (long long)std::lround(38 * season * noise(rng));
        const long long popodne = (long long)std::lround(52 * season * noise(rng));
        // Now and then a day was not entered by hand; the system totals cover it.
        if (d < today && rng() % 23 != 0) {
            // Reached on about 22 of 23 open days before today. Today itself gets no record, so a
            // fresh database shows it as not yet entered.
            db.run(std::string("INSERT OR REPLACE INTO daily_sales(") + kRecordColumns +
                       ") VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                   {key, "prva", r_mp, r_vp, m_mp, m_vp, w_mp, w_vp, jutro, popodne, key + "T18:05:00Z"});
            db.run("INSERT OR REPLACE INTO daily_sales_visitors(date, jutro, poslijepodne) VALUES(?,?,?)",
                   {key, jutro, popodne});
            // The report went out at 19:00 local on the last weeks' days.
            if (d >= today - days{21})
                db.run("INSERT INTO daily_sales_schedule_runs(schedule_id, report_date, run_at_utc, status) "
                       "VALUES(1, ?, ?, 'sent')",
                       {key, key + " 17:00:00"});
        }
        if (d < today) {
            // Written for skipped days too, which is what lets the totals stand in for them.
            // Before noise, takings of 780, 640 and 210 give 1630 times 0.98, or 1597.40, and 90
            // visitors give 63 transactions.
            db.run("INSERT OR REPLACE INTO qmr_daily(date, ukupno, broj_transakcija) VALUES(?,?,?)",
                   {key, money((r_mp + m_mp + w_mp) * noise(rng) * 0.98), (long long)std::lround((jutro + popodne) * 0.7)});
            // The document count runs from 2 to 6, and about one day in three has 55 excluded. The
            // profit, margin and similar columns are left null.
            if (wd != Saturday)
                db.run("INSERT OR REPLACE INTO wholesale_daily(date, revenue, count, excluded) VALUES(?,?,?,?)",
                       {key, money((r_vp + m_vp) * noise(rng)), (long long)(2 + rng() % 5), money(rng() % 3 ? 0 : 55.0)});
        }
    }
    for (const char *e : {"voditelj@tesmor.local", "racunovodstvo@tesmor.local"})
        db.run("INSERT OR IGNORE INTO daily_sales_recipients(email) VALUES(?)", {e});
    db.exec("COMMIT");
}

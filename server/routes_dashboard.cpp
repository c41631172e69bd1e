// The sales and stock dashboard: today's and this week's takings and
// visitors (from the daily takings tables and the till's and wholesale day
// totals), the stock counts (from the stock
// figures), the best sellers of the last 30 days (from the retail lines), a
// preview of the reorder suggestions and the web shop's synchronisation.
#include "import_routes.h"
#include "server.h"
#include "stock_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// A figure of a summing query's row; 0 where it summed no rows (null).
double realOrZero(const Json &v) { return v.is_number() ? v.get<double>() : 0.0; }
long long wholeOrZero(const Json &v) { return v.is_number() ? v.get<long long>() : 0; }

// This week, Monday to Sunday, around today.
std::pair<std::chrono::sys_days, std::chrono::sys_days> thisWeek(std::chrono::sys_days today)
{
    const unsigned iso = std::chrono::weekday{today}.iso_encoding(); // Monday 1 .. Sunday 7
    // Monday goes back 0 days, Wednesday 2 and Sunday 6, so a Sunday closes the week that began
    // six days earlier instead of opening a new one.
    const std::chrono::sys_days monday = today - std::chrono::days{int(iso) - 1};
    return {monday, monday + std::chrono::days{6}};
}

// The list calls' "limit": 6 unless given, held within 1..50.
long long limitOf(const httplib::Request &req)
{
    const auto n = wholeIn(param(req, "limit", "6"), -1'000'000, 1'000'000);
    // Zero and negative limits become 1 and 200 becomes 50, while a text that wholeIn gives no
    // number for falls back to 6.
    return n ? std::clamp(*n, 1LL, 50LL) : 6;
}

// A day's takings as the daily sales screen counts them by default: the
// takings typed for the day (every employee and shift), or, on a day whose
// typed takings sum to 0 while the till's and the wholesale documents' totals
// do not, those totals (retail from the till, wholesale from the documents).
// So the dashboard's week and the daily screen's week are one figure.
struct DayTakings
{
    std::string date;
    double mp = 0;
    double vp = 0;
};

std::vector<DayTakings> takingsByDay(Db &db, const std::string &from, const std::string &to)
{
    // The first step adds up the shifts of a date, so the joins match at most one row per table
    // and count nothing twice. UNION gathers the dates of the three tables without duplicates; a
    // date found in none gives no row. Both CASEs share one condition, so a day's retail and
    // wholesale come from the same source: typed 0 and 0 with till 500 and documents 120 gives 500
    // and 120, while typed 50 and 0 stays 50 and 0.
    const std::string sql =
        "WITH typed AS (SELECT date, SUM(rosvika_mp + melvira_mp + web_mp) AS mp, "
        "SUM(rosvika_vp + melvira_vp + web_vp) AS vp FROM daily_sales WHERE date BETWEEN ? AND ? GROUP BY date), "
        "days AS (SELECT date FROM typed UNION SELECT date FROM qmr_daily WHERE date BETWEEN ? AND ? "
        "UNION SELECT date FROM wholesale_daily WHERE date BETWEEN ? AND ?), "
        "joined AS (SELECT d.date AS date, COALESCE(t.mp, 0) AS mp, COALESCE(t.vp, 0) AS vp, "
        "COALESCE(q.ukupno, 0) AS till, COALESCE(w.revenue, 0) AS docs FROM days d "
        "LEFT JOIN typed t ON t.date = d.date LEFT JOIN qmr_daily q ON q.date = d.date "
        "LEFT JOIN wholesale_daily w ON w.date = d.date) "
        "SELECT date, CASE WHEN mp + vp = 0 AND till + docs > 0 THEN till ELSE mp END AS mp, "
        "CASE WHEN mp + vp = 0 AND till + docs > 0 THEN docs ELSE vp END AS vp FROM joined ORDER BY date";
    std::vector<DayTakings> out;
    // The range is bound three times, by position, once for each BETWEEN in the query.
    for (const auto &r : db.query(sql, {from, to, from, to, from, to}))
        out.push_back({r.at("date").get<std::string>(), realOrZero(r.at("mp")), realOrZero(r.at("vp"))});
    return out;
}

Json salesSection(Db &db, std::chrono::sys_days today)
{
    const auto [monday, sunday] = thisWeek(today);
    const std::string day = dateText(std::chrono::year_month_day{today});
    const std::string from = dateText(std::chrono::year_month_day{monday});
    const std::string to = dateText(std::chrono::year_month_day{sunday});
    double todayMp = 0, todayVp = 0, weekMp = 0, weekVp = 0;
    // Today lies within this week, so one query serves both sets of figures and they cannot
    // disagree. If today has no row, its figures stay 0.
    for (const DayTakings &d : takingsByDay(db, from, to)) {
        weekMp += d.mp;
        weekVp += d.vp;
        if (d.date == day) {
            todayMp = d.mp;
            todayVp = d.vp;
        }
    }
    // Rounding only after summing keeps the cent errors of single days from adding up. The totals
    // below are built from the rounded parts, so they match the figures shown beside them.
    todayMp = money(todayMp);
    todayVp = money(todayVp);
    weekMp = money(weekMp);
    weekVp = money(weekVp);
    // Counts dates with a typed record: two shifts make one day, and a day known only from the
    // till or the documents is not counted, though its takings are in the week's sum.
    const auto w = db.one("SELECT COUNT(DISTINCT date) AS days FROM daily_sales WHERE date BETWEEN ? AND ?", {from, to});
    const auto tv = db.one("SELECT jutro, poslijepodne FROM daily_sales_visitors WHERE date = ?", {day});
    // A SUM without grouping returns a row even when nothing matches, with nulls in it. That is
    // why this row is used without a test while today's, which may be absent, is tested.
    const auto wv = db.one("SELECT SUM(jutro) AS jutro, SUM(poslijepodne) AS poslijepodne FROM daily_sales_visitors "
                           "WHERE date BETWEEN ? AND ?",
                           {from, to});
    return Json{{"today_date", day},
                {"today_mp", todayMp},
                {"today_vp", todayVp},
                {"today_total", money(todayMp + todayVp)},
                {"week_mp", weekMp},
                {"week_vp", weekVp},
                {"week_total", money(weekMp + weekVp)},
                {"week_workdays", w.value("days", Json())},
                {"week_from", from},
                {"week_to", to},
                {"visitors_today_jutro", tv ? wholeOrZero(tv.value("jutro", Json())) : 0},
                {"visitors_today_poslijepodne", tv ? wholeOrZero(tv.value("poslijepodne", Json())) : 0},
                {"visitors_week_jutro", wholeOrZero(wv.value("jutro", Json()))},
                {"visitors_week_poslijepodne", wholeOrZero(wv.value("poslijepodne", Json()))}};
}

Json stockSection(Db &db)
{
    // The lines to order and the critical class A are what the quick order
    // screen lists when the dashboard opens it for them.
    const std::string toOrder = stock_rules::kToOrder;
    const std::string criticalA = stock_rules::criticalA();
    // The conditions are SQL text pasted into the query, which names the table f as the other
    // queries using these rules do. A condition that comes out null counts as 0 through ELSE, and
    // on an empty table the sums are null, which wholeOrZero turns into 0.
    const auto k = db.one("SELECT COUNT(*) AS items, SUM(CASE WHEN " + toOrder + " THEN 1 ELSE 0 END) AS need, " +
                          "SUM(CASE WHEN " + criticalA + " THEN 1 ELSE 0 END) AS critical FROM stock_figures f");
    const auto s = db.one("SELECT COUNT(*) AS n FROM suppliers");
    return Json{{"items_total", k.value("items", Json())},
                {"suppliers_total", s.value("n", Json())},
                {"need_total_lines", wholeOrZero(k.value("need", Json()))},
                {"need_by_class", stock_rules::needByClass(db)},
                {"critical_a", wholeOrZero(k.value("critical", Json()))}};
}

Json rollupSection(Db &db)
{
    const auto remaining = db.one("SELECT COUNT(*) AS n FROM stock_figures WHERE dirty = 1").value("n", Json());
    const auto job = db.one("SELECT last_error FROM stock_rollup WHERE job = 'sku_rollup'");
    // Whether the rollup is running is derived, not stored: one figure still marked dirty is
    // enough. Without a row for the job the last error is null.
    return Json{{"running", wholeOrZero(remaining) > 0},
                {"remaining_dirty", remaining},
                {"processing_count", 0},
                {"ttl_sec", 0},
                {"last_error", job ? job.value("last_error", Json()) : Json()}};
}

Json syncSection(Db &db)
{
    // Both times are read as UTC and subtracted in whole seconds, so the age does not depend on
    // the local zone. A null last_sync_utc gives a null age.
    const auto row = db.one("SELECT last_sync_utc, ok, CAST(strftime('%s', 'now') - strftime('%s', last_sync_utc) "
                            "AS INTEGER) AS age FROM wc_sync_state WHERE id = 1");
    if (!row)
        return Json{{"last_sync_utc", nullptr}, {"age_sec", nullptr}, {"ok", false}};
    return Json{{"last_sync_utc", row.value("last_sync_utc", Json())},
                {"age_sec", row.value("age", Json())},
                {"ok", wholeOrZero(row.value("ok", Json())) != 0}};
}

} // namespace

TESMOR_ROUTES(dashboard)
{
    // The CHECK holds the table to a single row, so a writer has to use id 1 and replace or update
    // what is there.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS wc_sync_state(
            id INTEGER PRIMARY KEY CHECK (id = 1), last_sync_utc TEXT, ok INTEGER NOT NULL DEFAULT 0);
    )sql");
    // The handlers capture this reference, which binds them to the context's database and not to
    // the local name. They stay valid after this function returns for as long as that database
    // lives.
    Db &db = ctx.db;

    ctx.route("GET", "/overview.php", [&db](const httplib::Request &, httplib::Response &res) {
        // The day is the local one, while as_of_utc is in UTC, so around midnight the two can
        // carry different dates.
        const std::chrono::sys_days today{localToday()};
        sendOk(res, Json{{"as_of_utc", utcNowText("%Y-%m-%dT%H:%M:%SZ")},
                         {"wc_sync", syncSection(db)},
                         {"sales", salesSection(db, today)},
                         {"stock", stockSection(db)},
                         {"rollup", rollupSection(db)}});
    });

    ctx.route("GET", "/sales_week_series.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = imports::rangeOf(req, res);
        if (!range)
            return;
        const std::string &from = range->from, &to = range->to;
        Json points = Json::array();
        // Days without a row in any of the three tables are left out of the points, not filled
        // with zeros.
        for (const DayTakings &d : takingsByDay(db, from, to)) {
            const double mp = money(d.mp), vp = money(d.vp);
            points.push_back(Json{{"date", d.date}, {"mp", mp}, {"vp", vp}, {"total", money(mp + vp)}});
        }
        sendOk(res, Json{{"from", from}, {"to", to}, {"points", std::move(points)}});
    });

    ctx.route("GET", "/visitors_week_series.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = imports::rangeOf(req, res);
        if (!range)
            return;
        const std::string &from = range->from, &to = range->to;
        Json points = Json::array();
        for (const auto &r : db.query("SELECT date, jutro, poslijepodne FROM daily_sales_visitors "
                                      "WHERE date BETWEEN ? AND ? ORDER BY date",
                                      {from, to})) {
            const long long j = wholeOrZero(r.at("jutro")), p = wholeOrZero(r.at("poslijepodne"));
            points.push_back(Json{{"date", r.at("date")}, {"jutro", j}, {"poslijepodne", p}, {"total", j + p}});
        }
        sendOk(res, Json{{"from", from}, {"to", to}, {"points", std::move(points)}});
    });

    ctx.route("GET", "/top_items.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::chrono::sys_days today{localToday()};
        // Going back 29 days and counting today makes 30.
        const std::string from = dateText(std::chrono::year_month_day{today - std::chrono::days{29}});
        const std::string to = dateText(std::chrono::year_month_day{today});
        Json items = Json::array();
        // Lines are grouped by sku alone; if its name varies between lines, MAX picks the one that
        // sorts last. The order uses the unrounded sum, with the sku settling ties so that the
        // list cut by LIMIT is repeatable.
        for (const auto &r : db.query("SELECT sku, MAX(product_name) AS naziv, ROUND(SUM(revenue), 2) AS value "
                                      "FROM sales_lines WHERE date BETWEEN ? AND ? GROUP BY sku "
                                      "ORDER BY SUM(revenue) DESC, sku LIMIT ?",
                                      {from, to, limitOf(req)}))
            items.push_back(r);
        sendOk(res, Json{{"from", from}, {"to", to}, {"items", std::move(items)}});
    });

    ctx.route("GET", "/order_suggestions_preview.php", [&db](const httplib::Request &req, httplib::Response &res) {
        Json items = Json::array();
        // The inner join leaves out figures that have no article. Within one priority rank, 'Z'
        // stands in for a missing class so that such items follow A, B and C, then larger
        // quantities come first and the sku settles ties.
        for (const auto &r : db.query(
                 "SELECT f.sku AS sku, a.name AS naziv, f.class_abc AS class_abc, f.suggested_qty AS suggested_qty, "
                 "f.urgent_flag AS urgent_flag, f.priority AS priority "
                 "FROM stock_figures f JOIN articles a ON a.sku = f.sku WHERE f.suggested_qty > 0 "
                 "ORDER BY " + std::string(stock_rules::kPriorityRank) +
                     " DESC, COALESCE(f.class_abc, 'Z'), f.suggested_qty DESC, f.sku LIMIT ?",
                 {limitOf(req)})) {
            Json row = r;
            row["urgent_flag"] = wholeOrZero(r.at("urgent_flag")) != 0;
            items.push_back(std::move(row));
        }
        sendOk(res, Json{{"items", std::move(items)}});
    });
}

// The web shop synchronised a few minutes before the database was made.
TESMOR_SEED(dashboard, 60)
{
    (void)cfg;
    // Sets the time 420 seconds back. It is written in UTC below because the age in syncSection is
    // worked out against UTC.
    const std::time_t t = std::time(nullptr) - 7 * 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    db.run("INSERT OR REPLACE INTO wc_sync_state(id, last_sync_utc, ok) VALUES(1, ?, 1)", {std::string(buf)});
}

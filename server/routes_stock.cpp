/*
 * Serves stock figures with reorder suggestions and keeps them up to date. Raw stock and sales sit
 * in stock_figures; derive() turns one row's raw values into class, target, suggestion and
 * priority, and writeDerived() stores them and clears the row's dirty mark. The forced run changes
 * raw values, marks rows dirty and restarts the job's clock; no thread works in between, since the
 * re-computation happens inside the status request through advanceRollup(). The list and the
 * totals read the stored results, so they show a dirty row's old figures until a status request
 * reaches it. The seed fills the same table through the same two functions.
 */
#include "server.h"
#include "stock_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>

// Stock figures and reorder suggestions per article, and the re-computation
// job "sku_rollup" that refreshes them.
//
//   stock_figures(sku -> articles.sku, stock, sales, class, priority,
//                 target, suggestion, cover, flags, dirty)
//   stock_rollup(job, last_tick_ms, last_batch_ok, last_batch_fail, last_error)
//
// A forced run first books the sales made since the previous one.
// The job works lazily: each status request re-computes the rows that the
// time since the previous request allows (kRollupRowsPerSecond), so a forced
// run of a few thousand articles ends over some seconds.
namespace {

// Also the size of a batch: a status request coming 5 seconds after the last stamp may re-compute
// 3000 rows, and 20000 rows need a little over 33 seconds of elapsed time in all.
constexpr double kRollupRowsPerSecond = 600.0;

// Reads a parameter as a whole number, or answers nullopt when it is absent or not entirely a
// number, so that each caller picks its own fallback with value_or or drops the filter.
std::optional<long long> wholeParam(const httplib::Request &req, const char *name)
{
    const std::string t = param(req, name);
    // Eighteen characters fit a long long whatever the digits, so a longer text is refused before
    // it is parsed.
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    size_t used = 0;
    try {
        const long long v = std::stoll(t, &used);
        // stoll stops at the first character that is no digit and still succeeds: "12abc" gives 12
        // with used = 3, and the comparison with the full length of 5 turns it down.
        return used == t.size() ? std::optional<long long>(v) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<double> realParam(const httplib::Request &req, const char *name)
{
    const std::string t = param(req, name);
    if (t.empty())
        return std::nullopt;
    size_t used = 0;
    try {
        const double v = std::stod(t, &used);
        // stod also accepts "inf" and "nan", which must not reach a SQL comparison, hence the
        // isfinite test; a value out of double's range throws and ends in the catch below.
        return used == t.size() && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

long long nowMs()
{
    // The steady clock does not follow changes of the wall clock, so differences between two
    // readings are true elapsed time. The value itself is no calendar date; use it for intervals
    // only.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sort keys the client may ask for, mapped to fixed SQL; nothing the client
// sends reaches the statement's text.
const std::map<std::string, std::string> &sortColumns()
{
    // The expressions use the aliases f, a and s from kFrom, so they work only in a statement
    // built on it. The 'Z' puts articles without a class after A to E in ascending order. The
    // "priority" entry must stay, as the list falls back to it with at(), which throws on a
    // missing key.
    static const std::map<std::string, std::string> cols{
        {"priority", stock_rules::kPriorityRank},
        {"class_abc", "COALESCE(f.class_abc, 'Z')"},
        {"urgent_flag", "f.urgent_flag"},
        {"reorder_flag", "f.reorder_flag"},
        {"sku", "a.sku"},
        {"naziv", "a.name"},
        {"supplier_name", "COALESCE(s.name, '')"},
        {"wc_stock", "f.wc_stock"},
        {"sold_qty_30d", "f.sold_qty_30d"},
        {"target_stock", "f.target_stock"},
        {"suggested_qty", "f.suggested_qty"},
        {"days_of_cover", "f.days_of_cover"},
        {"last_primka_date", "f.last_primka_date"},
        {"last_nabavna", "a.purchase_price"},
    };
    return cols;
}

// The AS names become the keys of the JSON rows, because rowJson() passes rows on unchanged;
// renaming one changes what the client receives.
constexpr const char *kRowColumns =
    "a.sku AS sku, a.name AS naziv, a.unit AS jmj, a.supplier_id AS supplier_id, s.name AS supplier_name, "
    "f.wc_stock, f.wc_low_stock_amount, f.sold_qty_30d, f.sold_qty_30d_prev, f.sold_qty_365d, f.sold_qty_30d_ly, "
    "f.revenue_30d, f.revenue_365d, a.purchase_price AS last_nabavna, a.retail_price AS last_mpc, "
    "f.last_primka_date, f.last_sale_date, f.class_abc, f.priority, f.target_stock, f.suggested_qty, "
    "f.avg_daily_sales, f.days_of_cover, f.reorder_days, f.target_cover_days, f.reorder_flag, f.urgent_flag";

// The inner join leaves out figures without an article, while the left join keeps articles that
// have no supplier. The list, its count and the totals share this text, so they run over the same
// set of rows.
constexpr const char *kFrom = " FROM stock_figures f JOIN articles a ON a.sku = f.sku "
                              "LEFT JOIN suppliers s ON s.id = a.supplier_id";

// The figures the job derives from stock and sales.
struct Derived
{
    // Both pointers refer to string literals, so copying a Derived needs no care about ownership.
    const char *cls;
    const char *priority;
    // The first two are days, the last two quantities in the article's unit.
    long long reorderDays, targetCoverDays, target, suggested;
    // Average sales per day, and the days the stock lasts at that rate; both are kept unrounded
    // here.
    double avg, cover;
    bool reorder, urgent, autoEnabled;
};

// `have`: the stock on hand, a stock the shop does not count being none.
Derived derive(double have, bool manageStock, double sold30, double sold365)
{
    // Example: stock 5, managed, 30 sold in 30 days and 120 in 365. The average is max(1.0, 0.33)
    // = 1.0, the class A, the cover 5 days, the target 21 + 1 = 22 and the suggestion 17. Five
    // days are not below the 4 reorder days, so the priority is MEDIUM; with a stock of 3 it would
    // be HIGH, with 0 CRITICAL.
    Derived d{};
    // The higher of the two rates wins, so a recent rise in sales counts at once and a quiet month
    // does not pull the rate below the yearly one.
    d.avg = std::max(sold30 / 30.0, sold365 / 365.0);
    d.cls = sold365 >= 100 ? "A" : sold365 >= 60 ? "B" : sold365 >= 30 ? "C" : sold365 >= 10 ? "D" : "E";
    // As a std::string the class is compared by its text; == on the bare pointers would compare
    // addresses.
    const std::string c = d.cls;
    d.reorderDays = c == "A" ? 4 : c == "B" ? 3 : c == "C" ? 2 : c == "D" ? 1 : 0;
    d.targetCoverDays = c == "A" ? 21 : c == "B" ? 14 : c == "C" ? 10 : c == "D" ? 7 : 0;
    // Negative stock counts as none. An article without sales gets cover 0 as well, to avoid
    // dividing by zero, so a cover of 0 does not by itself mean an empty shelf.
    d.cover = d.avg > 0 ? std::max(0.0, have) / d.avg : 0.0;
    // This gate keeps slow articles out of the urgent and reorder flags. It also guarantees an
    // average above zero wherever those flags look at the cover.
    d.autoEnabled = sold30 >= 3 || sold365 >= 12;
    const bool empty = have <= 0;
    // Rounded up so that the target covers the full number of days, plus one piece of reserve for
    // articles that pass the gate. Class E has 0 cover days, so its target is just that one piece
    // or nothing, before the minimum for managed stock below.
    d.target = (long long)std::ceil(d.avg * double(d.targetCoverDays)) + (d.autoEnabled ? 1 : 0);
    if (manageStock && d.target < 1)
        d.target = 1;
    // The stock is rounded down, so a part of a piece does not count: 2.5 on hand against a target
    // of 4 suggests 2.
    d.suggested = std::max(0LL, d.target - (long long)std::floor(std::max(0.0, have)));
    // An article that sold at most two pieces in a year is suggested only once it has run out.
    // Without this, a managed one with 0.5 in stock would get a suggestion of 1.
    if (sold365 <= 2 && !empty)
        d.suggested = 0;
    d.urgent = d.autoEnabled && (empty || d.cover < 1);
    // Class E has 0 reorder days, so it is flagged only when the stock is gone.
    d.reorder = d.autoEnabled && (empty || (d.reorderDays > 0 && d.cover < double(d.reorderDays)));
    // The order of the tests matters, as the first match wins: an urgent article usually meets the
    // later conditions too.
    if (d.urgent || (empty && (c == "A" || c == "B")))
        d.priority = "CRITICAL";
    else if (d.reorder)
        d.priority = "HIGH";
    else if (d.suggested > 0)
        d.priority = "MEDIUM";
    else
        d.priority = "LOW";
    return d;
}

void writeDerived(Db &db, const std::string &sku, const Derived &d)
{
    // The dirty mark is cleared in the same statement that stores the results, so a row cannot
    // count as done without its new figures. Rounding happens only here, after the flags are set:
    // a cover of 0.96 is stored as 1.0 while the row is still urgent. The values must follow the
    // order of the question marks.
    db.run("UPDATE stock_figures SET class_abc = ?, priority = ?, reorder_days = ?, target_cover_days = ?, "
           "target_stock = ?, suggested_qty = ?, avg_daily_sales = ?, days_of_cover = ?, reorder_flag = ?, "
           "urgent_flag = ?, auto_enabled = ?, dirty = 0 WHERE sku = ?",
           {d.cls, d.priority, d.reorderDays, d.targetCoverDays, d.target, d.suggested,
            std::round(d.avg * 1000) / 1000, std::round(d.cover * 10) / 10, d.reorder ? 1 : 0, d.urgent ? 1 : 0,
            d.autoEnabled ? 1 : 0, sku});
}

// Re-computes the rows the elapsed time allows; answers how many.
long long advanceRollup(Db &db)
{
    // One transaction spans reading the stamp, re-computing the rows and moving the stamp, so the
    // rows done and the time used up for them are committed together.
    Db::Transaction tx(db);
    const auto job = db.one("SELECT last_tick_ms FROM stock_rollup WHERE job = 'sku_rollup'");
    const long long now = nowMs();
    const long long last = job ? job.value("last_tick_ms", 0).get<long long>() : now;
    // Cut down to whole rows: 1 ms gives 0.6 and thus 0, 2 ms give 1.2 and thus 1. A stamp later
    // than now gives 0 instead of a negative LIMIT, which SQLite takes as no limit.
    const long long due = std::max(0LL, (long long)(double(now - last) * kRollupRowsPerSecond / 1000.0));
    long long done = 0;
    // With nothing due the stamp stays where it is, so the time adds up for the next request.
    // Moving it here too would let very frequent requests starve the job.
    if (due > 0) {
        for (const auto &r : db.query("SELECT sku, wc_stock, manage_stock, sold_qty_30d, sold_qty_365d "
                                      "FROM stock_figures WHERE dirty = 1 ORDER BY sku LIMIT ?",
                                      {due})) {
            // Unknown stock is derived as none, the same choice the seed makes.
            const double have = r.at("wc_stock").is_null() ? 0.0 : r.at("wc_stock").get<double>();
            writeDerived(db, r.at("sku").get<std::string>(),
                         derive(have, r.at("manage_stock").get<long long>() != 0, r.at("sold_qty_30d").get<double>(),
                                r.at("sold_qty_365d").get<double>()));
            ++done;
        }
        // A batch without rows keeps the previous count, so requests after the end of a run still
        // show the size of the last batch that did something. The count is bound twice, once for
        // the test and once for the value.
        db.run("UPDATE stock_rollup SET last_tick_ms = ?, last_batch_ok = CASE WHEN ? > 0 THEN ? ELSE last_batch_ok "
               "END WHERE job = 'sku_rollup'",
               {now, done, done});
    }
    tx.commit();
    return done;
}

Json rowJson(const Db::Row &r) { return r; }

// A filter's code ("high", "a") in capitals, as the figures keep it: the codes
// are a closed set of ASCII words, not names, so folding them by the byte is
// exact.
std::string codeInCapitals(std::string code)
{
    // Bytes outside a to z pass unchanged, so a code already in capitals stays as it is and an
    // unknown one simply matches no row.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return code;
}

} // namespace

TESMOR_ROUTES(stock)
{
    // Can run again on an existing database, since neither the tables nor the job row are created
    // twice. The job row has to exist because later statements only UPDATE it. A NULL wc_stock
    // means the stock is unknown, which the filters treat like out of stock; the index on dirty
    // serves the queries that look for or count rows still to do.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS stock_figures(
            sku TEXT PRIMARY KEY REFERENCES articles(sku),
            wc_stock REAL, wc_low_stock_amount REAL, manage_stock INTEGER NOT NULL DEFAULT 0,
            sold_qty_30d REAL NOT NULL DEFAULT 0, sold_qty_30d_prev REAL NOT NULL DEFAULT 0,
            sold_qty_365d REAL NOT NULL DEFAULT 0, sold_qty_30d_ly REAL NOT NULL DEFAULT 0,
            revenue_30d REAL NOT NULL DEFAULT 0, revenue_365d REAL NOT NULL DEFAULT 0,
            last_primka_date TEXT, last_sale_date TEXT,
            class_abc TEXT, priority TEXT, target_stock INTEGER, suggested_qty INTEGER,
            avg_daily_sales REAL NOT NULL DEFAULT 0, days_of_cover REAL NOT NULL DEFAULT 0,
            reorder_days INTEGER NOT NULL DEFAULT 0, target_cover_days INTEGER NOT NULL DEFAULT 0,
            reorder_flag INTEGER NOT NULL DEFAULT 0, urgent_flag INTEGER NOT NULL DEFAULT 0,
            auto_enabled INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);
        CREATE INDEX IF NOT EXISTS stock_figures_dirty ON stock_figures(dirty);
        CREATE TABLE IF NOT EXISTS stock_rollup(
            job TEXT PRIMARY KEY, last_tick_ms INTEGER NOT NULL DEFAULT 0,
            last_batch_ok INTEGER NOT NULL DEFAULT 0, last_batch_fail INTEGER NOT NULL DEFAULT 0,
            last_error TEXT);
        INSERT OR IGNORE INTO stock_rollup(job) VALUES('sku_rollup');
    )sql");

    ctx.route("GET", "/stock_list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const long long page = std::clamp(wholeParam(req, "page").value_or(1), 1LL, 1'000'000LL);
        long long pageSize = wholeParam(req, "page_size").value_or(25);
        // A size below 1 means the default of 25, not the smallest page; the upper bound of 200
        // limits the work of one request.
        pageSize = pageSize < 1 ? 25 : std::min(pageSize, 200LL);
        const auto &cols = sortColumns();
        const auto sortIt = cols.find(param(req, "sort_by", "priority"));
        // An unknown sort key falls back to the priority order instead of failing the request.
        const std::string sortSql = sortIt == cols.end() ? cols.at("priority") : sortIt->second;
        const std::string dir = param(req, "sort_dir") == "desc" ? "DESC" : "ASC";

        // The condition that always holds lets each filter append its text with a leading AND,
        // whichever filters are present.
        std::string where = " WHERE 1 = 1";
        // Values are bound by position, so each filter must add its question mark and its value
        // together and in the same order.
        std::vector<Json> args;
        where += foldedContains({"a.sku", "a.name"}, param(req, "q"), args);
        if (const std::string p = param(req, "priority"); !p.empty()) {
            where += " AND f.priority = ?";
            args.push_back(codeInCapitals(p));
        }
        if (const std::string c = param(req, "class"); !c.empty()) {
            where += " AND f.class_abc = ?";
            args.push_back(codeInCapitals(c));
        }
        // A supplier id that is no number or is below 1 is ignored, so the list stays unfiltered
        // rather than coming back empty.
        if (const auto id = wholeParam(req, "supplier_id"); id && *id >= 1) {
            where += " AND a.supplier_id = ?";
            args.push_back(*id);
        }
        where += foldedContains({"s.name"}, param(req, "supplier_q"), args);
        // These conditions are fixed text without values, switched on by "1" alone. The
        // out-of-stock one needs its parentheses: AND binds tighter than OR, so without them rows
        // with stock at or below zero would slip past the other filters. Low stock asks for more
        // than zero, so an article is never in both groups.
        const std::pair<const char *, const char *> flags[] = {
            {"only_suggested", "f.suggested_qty > 0"},
            {"only_manage_stock", "f.manage_stock = 1"},
            {"only_low_stock", "f.wc_stock > 0 AND f.wc_low_stock_amount IS NOT NULL AND "
                               "f.wc_stock <= f.wc_low_stock_amount"},
            {"only_out_of_stock", "(f.wc_stock IS NULL OR f.wc_stock <= 0)"},
            {"only_reorder", stock_rules::kToOrder},
            {"only_urgent", stock_rules::kUrgent},
            {"only_auto_enabled", "f.auto_enabled = 1"},
        };
        for (const auto &[name, sql] : flags)
            if (param(req, name) == "1")
                where += std::string(" AND ") + sql;
        if (const auto maxCover = realParam(req, "max_cover_days")) {
            where += " AND f.days_of_cover <= ?";
            args.push_back(*maxCover);
        }
        // Counted with the same conditions but without the page limits, so the client gets the
        // number of all matches.
        const auto total = ctx.db.one(std::string("SELECT COUNT(*) AS n") + kFrom + where, args).value("n", Json());
        // Paging values go into a copy, after the filter values, because LIMIT and OFFSET stand
        // last in the statement. Page 3 with 25 rows skips 50.
        std::vector<Json> pageArgs = args;
        pageArgs.push_back(pageSize);
        pageArgs.push_back((page - 1) * pageSize);
        Json items = Json::array();
        // The sku as second key makes the order complete. Many rows share a priority or a class,
        // and without it they could change places between two requests and show up on two pages or
        // on none.
        for (const auto &r : ctx.db.query(std::string("SELECT ") + kRowColumns + kFrom + where + " ORDER BY " +
                                              sortSql + " " + dir + ", a.sku " + dir + " LIMIT ? OFFSET ?",
                                          pageArgs))
            items.push_back(rowJson(r));
        sendOk(res, Json{{"items", std::move(items)}, {"page", page}, {"page_size", pageSize}, {"total", total}});
    });

    // The "need_*" figures count the articles to order (stock_rules::kToOrder),
    // the lines the dashboard's tile and the quick order count too, and sum
    // their suggested quantities and what those cost, so that the three read
    // of the same articles; "urgent_lines" counts the articles marked urgent,
    // the rows the "only_urgent" filter lists. The "suggested_*" ones count
    // every article with a suggested quantity.
    ctx.route("GET", "/stock_kpis.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        const std::string toOrder = stock_rules::kToOrder;
        // Everything is summed in one pass over the joined rows. SUM over no rows gives NULL,
        // which the outer COALESCE turns into 0 where it is present. The order value takes the
        // purchase price, else the retail price, else 0, so an article without prices adds to the
        // lines and quantities but not to the value.
        const auto k = ctx.db.one(
            std::string("SELECT COUNT(*) AS total_items, "
                        "SUM(CASE WHEN f.wc_stock IS NULL OR f.wc_stock <= 0 THEN 1 ELSE 0 END) AS out_of_stock_count, "
                        "SUM(CASE WHEN f.wc_stock > 0 AND f.wc_low_stock_amount IS NOT NULL AND "
                        "f.wc_stock <= f.wc_low_stock_amount THEN 1 ELSE 0 END) AS low_stock_count, "
                        "SUM(CASE WHEN f.suggested_qty > 0 THEN 1 ELSE 0 END) AS suggested_lines, "
                        "COALESCE(SUM(CASE WHEN f.suggested_qty > 0 THEN f.suggested_qty ELSE 0 END), 0) "
                        "AS suggested_total_qty, "
                        "COALESCE(SUM(CASE WHEN ") + toOrder + " THEN 1 ELSE 0 END), 0) AS need_total_lines, "
                        "COALESCE(SUM(CASE WHEN " + toOrder + " AND f.suggested_qty > 0 THEN f.suggested_qty ELSE 0 END), 0) "
                        "AS need_total_qty, "
                        "COALESCE(SUM(CASE WHEN " + stock_rules::kUrgent + " THEN 1 ELSE 0 END), 0) AS urgent_lines, "
                        "COALESCE(SUM(CASE WHEN " + toOrder + " AND f.suggested_qty > 0 THEN f.suggested_qty * "
                        "COALESCE(a.purchase_price, a.retail_price, 0) ELSE 0 END), 0) AS need_total_value" +
            kFrom);
        Json top = Json::array();
        // Ranks suppliers by their number of articles with a suggestion, not by quantity or value;
        // equal counts go by name, and articles without a supplier are left out.
        for (const auto &r : ctx.db.query(std::string("SELECT a.supplier_id AS supplier_id, s.name AS supplier_name, "
                                                      "COUNT(*) AS lines") +
                                          kFrom +
                                          " WHERE f.suggested_qty > 0 AND a.supplier_id IS NOT NULL "
                                          "GROUP BY a.supplier_id ORDER BY lines DESC, s.name LIMIT 12"))
            top.push_back(r);
        sendOk(res, Json{{"total_items", k.value("total_items", Json())},
                         {"out_of_stock_count", k.value("out_of_stock_count", Json())},
                         {"low_stock_count", k.value("low_stock_count", Json())},
                         {"suggested_lines", k.value("suggested_lines", Json())},
                         {"suggested_total_qty", k.value("suggested_total_qty", Json())},
                         {"need_by_class", stock_rules::needByClass(ctx.db)},
                         {"need_total_lines", k.value("need_total_lines", Json())},
                         {"need_total_qty", k.value("need_total_qty", Json())},
                         {"urgent_lines", k.value("urgent_lines", Json())},
                         {"need_total_value", std::round(k.value("need_total_value", 0.0).get<double>() * 100) / 100},
                         {"top_suppliers", top}});
    });

    ctx.route("GET", "/rollup_status.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (param(req, "job", "sku_rollup") != "sku_rollup") {
            sendError(res, 404, "Nepoznat posao");
            return;
        }
        // This request does the job's work, so it has to come before the count below, which then
        // already reflects this batch. If nobody asks for the status, the dirty rows stay as they
        // are.
        advanceRollup(ctx.db);
        const auto remaining = ctx.db.one("SELECT COUNT(*) AS n FROM stock_figures WHERE dirty = 1").value("n", Json());
        const auto job = ctx.db.one("SELECT last_batch_ok, last_batch_fail, last_error FROM stock_rollup "
                                    "WHERE job = 'sku_rollup'");
        // "running" is read from the rows still dirty; no separate state is kept that could
        // disagree with them.
        sendOk(res, Json{{"job", "sku_rollup"},
                         {"running", remaining.get<long long>() > 0},
                         {"last_batch_ok", job.value("last_batch_ok", Json())},
                         {"last_batch_fail", job.value("last_batch_fail", Json())},
                         {"remaining_dirty", remaining},
                         {"last_error", job.value("last_error", Json())}});
    });

    // Marks articles for re-computation ("full" = 1: all of them, else those
    // whose figures can change: with sales or with stock); the job starts
    // counting from now.
    ctx.route("GET", "/rollup_force.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // The lower bound of 0 matters, since SQLite reads a negative LIMIT as no limit at all; 0
        // marks nothing.
        const long long limit = std::clamp(wholeParam(req, "limit").value_or(20000), 0LL, 1'000'000LL);
        const bool full = param(req, "full") == "1";
        // Every article at once weighs on everyone's stock figures: managers only.
        if (full && !requireManager(ctx, req, res))
            return;
        // Sales, marks and the new stamp are committed together. The sales step takes 1 to 3
        // pieces from rows with at least 3 in stock, so it never pushes stock below zero. The
        // tenth is picked by the current second: rowid 7 is hit when the seconds end in 3, and
        // then sells 1 + 7 % 3 = 2 pieces.
        Db::Transaction tx(ctx.db);
        // The shop sells between two runs: a rotating tenth of the articles in
        // stock has sold one to three pieces since, so the run has new stock
        // and sales to derive from, as it would on a live shop.
        ctx.db.run("UPDATE stock_figures SET wc_stock = wc_stock - (1 + rowid % 3), "
                   "sold_qty_30d = sold_qty_30d + (1 + rowid % 3), sold_qty_365d = sold_qty_365d + (1 + rowid % 3), "
                   "revenue_30d = revenue_30d + (1 + rowid % 3) * COALESCE((SELECT retail_price FROM articles a "
                   "WHERE a.sku = stock_figures.sku), 0), "
                   "revenue_365d = revenue_365d + (1 + rowid % 3) * COALESCE((SELECT retail_price FROM articles a "
                   "WHERE a.sku = stock_figures.sku), 0), last_sale_date = date('now') "
                   "WHERE wc_stock >= 3 AND (rowid + ?) % 10 = 0",
                   {nowMs() / 1000});
        // Rows already dirty are passed over, so they do not use up the limit and a second forced
        // run goes on with the next articles by sku. Without "full", articles with neither yearly
        // sales nor a known stock are skipped.
        const int queued = ctx.db.run(
            std::string("UPDATE stock_figures SET dirty = 1 WHERE sku IN (SELECT sku FROM stock_figures WHERE dirty = 0") +
                (full ? "" : " AND (sold_qty_365d > 0 OR wc_stock IS NOT NULL)") + " ORDER BY sku LIMIT ?)",
            {limit});
        // Restarting the clock keeps idle time from counting as working time; after an hour
        // without requests the first status call could otherwise take 2,160,000 rows at once.
        ctx.db.run("UPDATE stock_rollup SET last_tick_ms = ?, last_batch_ok = 0, last_batch_fail = 0, "
                   "last_error = NULL WHERE job = 'sku_rollup'",
                   {nowMs()});
        tx.commit();
        sendOk(res, Json{{"job", "sku_rollup"}, {"queued", queued}});
    });
}

// Stock and sales per article of the catalogue: every class and priority,
// some articles with negative or unknown stock.
TESMOR_SEED(stock, 40)
{
    (void)cfg;
    // The fixed seed repeats the same sequence of draws on each run. Adding or removing a draw
    // inside the loop shifts the values of everything after it.
    std::mt19937 rng(20250117);
    // Held until the end, so that others who take this mutex cannot get between BEGIN and COMMIT.
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    const auto skus = db.query("SELECT sku FROM articles ORDER BY sku");
    int n = 0;
    for (const auto &row : skus) {
        const std::string sku = row.at("sku").get<std::string>();
        ++n;
        // Yearly sales: many slow articles, fewer fast ones.
        const int bucket = int(rng() % 100);
        // The bands follow the class limits in derive(): about 35 % of the articles land in E, 25
        // % in D, 18 % in C, 12 % in B and 10 % in A, so each class is represented in a catalogue
        // of some size.
        const double sold365 = bucket < 35   ? double(rng() % 10)
                               : bucket < 60 ? 10.0 + double(rng() % 20)
                               : bucket < 78 ? 30.0 + double(rng() % 30)
                               : bucket < 90 ? 60.0 + double(rng() % 40)
                                             : 100.0 + double(rng() % 400);
        // The monthly share of the yearly sales times 0.40 to 1.79: with 120 a year, between 4 and
        // 18 pieces. The spread makes some articles sell faster than their yearly rate and others
        // slower.
        const double sold30 = std::round(sold365 / 12.0 * (0.4 + double(rng() % 140) / 100.0));
        const double sold30Prev = std::round(sold365 / 12.0 * (0.5 + double(rng() % 100) / 100.0));
        const double sold30Ly = n % 5 == 0 ? 0.0 : std::round(sold365 / 12.0 * (0.5 + double(rng() % 120) / 100.0));
        std::optional<double> stock;
        // One article in 41 keeps an unknown stock. Of the others about 12 % get zero and 4 % a
        // negative stock; the rest draw from a range that grows with sales, 0 to 32 for 120 a
        // year.
        if (n % 41 != 3) {
            const int s = int(rng() % 100);
            stock = s < 12 ? 0.0 : s < 16 ? -double(1 + rng() % 5) : double(rng() % std::max(2, int(sold365 / 4) + 3));
            if (n % 9 == 0)
                *stock += 0.5; // cable sold by the metre
        }
        const bool manage = n % 4 != 0;
        // Only managed articles can have a low-stock limit, from 2 to 7, and every third article
        // goes without one, so the NULL case of the low-stock filter occurs too.
        const Json low = manage && n % 3 != 0 ? Json(double(2 + rng() % 6)) : Json();
        const auto price = db.one("SELECT COALESCE(retail_price, 0) AS p FROM articles WHERE sku = ?", {sku})
                               .value("p", Json())
                               .get<double>();
        char primka[32], sale[32]; // room for any int the format could print
        // Days stop at 28 so that the date exists in every month.
        std::snprintf(primka, sizeof primka, "2025-%02d-%02d", 1 + int(rng() % 12), 1 + int(rng() % 28));
        std::snprintf(sale, sizeof sale, "2026-%02d-%02d", 1 + int(rng() % 11), 1 + int(rng() % 28));
        // The derived columns are left out here and filled by writeDerived() just below, which
        // needs the row to exist. Articles without yearly sales get no last sale date.
        db.run("INSERT INTO stock_figures(sku, wc_stock, wc_low_stock_amount, manage_stock, sold_qty_30d, "
               "sold_qty_30d_prev, sold_qty_365d, sold_qty_30d_ly, revenue_30d, revenue_365d, last_primka_date, "
               "last_sale_date) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {sku, stock ? Json(*stock) : Json(), low, manage ? 1 : 0, sold30, sold30Prev,
                sold365, sold30Ly, std::round(sold30 * price * 100) / 100, std::round(sold365 * price * 100) / 100,
                n % 23 == 0 ? Json() : Json(primka), sold365 > 0 ? Json(sale) : Json()});
        // Uses the job's own calculation, so seeded rows agree with what a later run derives from
        // the same raw values, and none starts out dirty.
        writeDerived(db, sku, derive(stock.value_or(0), manage, sold30, sold365));
    }
    db.exec("COMMIT");
}

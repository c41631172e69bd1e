// Retail sales: the chunked import (start, lines, finalize), the analysis
// queries over the stored till lines, import history and deletion, the data
// fingerprint, and the daily report schedule.
#include "server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <regex>

namespace {

using namespace std::chrono;

std::string utcNow() { return utcNowText("%Y-%m-%d %H:%M:%S"); }

// The line columns and the record members they carry, in the record's order.
struct LineColumn
{
    const char *column;
    const char *member;
    enum Kind { Text, Int, Real } kind;
};
constexpr LineColumn kLineColumns[] = {
    {"date", "date", LineColumn::Text},
    {"doc_no", "docNo", LineColumn::Int},
    {"doc_no_label", "docNoLabel", LineColumn::Text},
    {"sku", "sku", LineColumn::Text},
    {"product_name", "productName", LineColumn::Text},
    {"customer_code", "customerCode", LineColumn::Text},
    {"customer_name", "customerName", LineColumn::Text},
    {"opis", "opis", LineColumn::Text},
    {"jmj", "jmj", LineColumn::Text},
    {"quantity", "quantity", LineColumn::Real},
    {"mpc", "mpc", LineColumn::Real},
    {"revenue", "revenue", LineColumn::Real},
    {"cost_unit", "costUnit", LineColumn::Real},
    {"cost_total", "costTotal", LineColumn::Real},
    {"base_amount", "baseAmount", LineColumn::Real},
    {"vat_amount", "vatAmount", LineColumn::Real},
    {"vat_rate", "vatRate", LineColumn::Int},
    {"margin_amount", "marginAmount", LineColumn::Real},
    {"profit_amount", "profitAmount", LineColumn::Real},
    {"discount_percent", "discountPercent", LineColumn::Real},
    {"discount_amount", "discountAmount", LineColumn::Real},
};

std::string lineColumnList()
{
    std::string s;
    for (const auto &c : kLineColumns)
        s += std::string(s.empty() ? "" : ", ") + c.column;
    return s;
}

// A record member as a value to bind: texts as texts, finite numbers only.
Json boundValue(const Json &v, LineColumn::Kind kind)
{
    if (v.is_null())
        return nullptr;
    switch (kind) {
    case LineColumn::Text:
        return v.is_string() ? v : v.is_number() ? Json(v.dump()) : Json();
    case LineColumn::Int:
        return wholeIn(v, -1'000'000'000'000LL, 1'000'000'000'000LL).value_or(0);
    case LineColumn::Real:
        if (v.is_number() && std::isfinite(v.get<double>()))
            return v.get<double>();
        return nullptr;
    }
    return nullptr;
}

Json recordOf(const Db::Row &r)
{
    Json o = Json::object();
    for (const auto &c : kLineColumns)
        o[c.member] = r.contains(c.column) ? r.at(c.column) : Json();
    if (o["quantity"].is_null())
        o["quantity"] = 0.0;
    return o;
}

// Sortable columns of the line tables; anything else sorts by date.
std::string sortColumn(const std::string &key)
{
    static const std::map<std::string, std::string> keys{
        {"date", "date"},         {"docNo", "doc_no"},     {"sku", "sku"},
        {"productName", "product_name"}, {"quantity", "quantity"}, {"qty", "quantity"},
        {"mpc", "mpc"},           {"revenue", "revenue"},  {"costUnit", "cost_unit"},
        {"costTotal", "cost_total"}, {"profitAmount", "profit_amount"}, {"profit", "profit_amount"},
        {"marginAmount", "margin_amount"}, {"vatAmount", "vat_amount"}, {"discountAmount", "discount_amount"}};
    auto it = keys.find(key);
    return it == keys.end() ? "date" : it->second;
}

// Summed expressions of the top list; anything else ranks by quantity.
std::string metricExpr(const std::string &metric)
{
    static const std::map<std::string, std::string> metrics{
        {"quantity", "SUM(quantity)"},   {"revenue", "SUM(COALESCE(revenue, 0))"},
        {"profit", "SUM(COALESCE(profit_amount, 0))"}, {"margin", "SUM(COALESCE(margin_amount, 0))"},
        {"cost", "SUM(COALESCE(cost_total, 0))"}, {"vat", "SUM(COALESCE(vat_amount, 0))"},
        {"base", "SUM(COALESCE(base_amount, 0))"}};
    auto it = metrics.find(metric);
    return it == metrics.end() ? metrics.at("quantity") : it->second;
}

// Every change of the stored lines moves the fingerprint.
void bumpRevision(Db &db)
{
    db.run("UPDATE sales_state SET revision = revision + 1 WHERE id = 1");
}

void deleteImportRows(Db &db, long long id)
{
    db.run("DELETE FROM sales_lines WHERE import_id = ?", {id});
    db.run("DELETE FROM sales_imports WHERE id = ?", {id});
}

// Fills the import's summary from its lines; answers the stats object.
Json finalizeStats(Db &db, long long id)
{
    const auto s = db.one("SELECT MIN(date) AS period_from, MAX(date) AS period_to, COUNT(*) AS line_count, "
                          "COUNT(DISTINCT date) AS working_days, COUNT(DISTINCT sku) AS unique_skus, "
                          "COALESCE(SUM(quantity), 0) AS total_qty, COUNT(DISTINCT doc_no) AS doc_count "
                          "FROM sales_lines WHERE import_id = ?",
                          {id});
    db.run("UPDATE sales_imports SET period_from = ?, period_to = ?, line_count = ?, working_days = ?, "
           "unique_skus = ?, total_qty = ?, doc_count = ? WHERE id = ?",
           {s->at("period_from"), s->at("period_to"), s->at("line_count"), s->at("working_days"),
            s->at("unique_skus"), s->at("total_qty"), s->at("doc_count"), id});
    return *s;
}

// `work` as one transaction: rolled back when it throws.
template <typename F> auto inTransaction(Db &db, F work)
{
    Db::Transaction tx(db);
    auto result = work();
    tx.commit();
    return result;
}

struct Range
{
    std::string from, to;
    std::string sku; // for one article's queries
};
std::optional<Range> rangeOf(const httplib::Request &req, httplib::Response &res)
{
    Range r{param(req, "from"), param(req, "to"), {}};
    if (!isDate(r.from) || !isDate(r.to)) {
        sendError(res, 400, "Neispravan raspon datuma");
        return std::nullopt;
    }
    return r;
}

// The article and range of one article's queries; answers 400 when unusable.
std::optional<Range> articleRangeOf(const httplib::Request &req, httplib::Response &res)
{
    const std::string sku = param(req, "sku");
    if (sku.empty() || sku.size() > 100) {
        sendError(res, 400, "Neispravna šifra artikla");
        return std::nullopt;
    }
    auto range = rangeOf(req, res);
    if (range)
        range->sku = sku;
    return range;
}

// One page of lines, optionally of one article and filtered by a search text.
Json linePage(Db &db, const httplib::Request &req, const Range &range, long long maxPageSize, long long defaultPageSize)
{
    const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
    const long long pageSize = wholeIn(param(req, "pageSize"), 1, maxPageSize).value_or(defaultPageSize);
    const std::string sortBy = param(req, "sortBy", "date");
    const std::string sortDir = param(req, "sortDir") == "asc" ? "asc" : "desc";
    std::string where = " FROM sales_lines WHERE date BETWEEN ? AND ?";
    std::vector<Json> args{range.from, range.to};
    if (!range.sku.empty()) {
        where += " AND sku = ?";
        args.push_back(range.sku);
    }
    const std::string q = param(req, "q");
    if (!q.empty()) {
        where += " AND (sku LIKE ? ESCAPE '\\' OR product_name LIKE ? ESCAPE '\\' OR doc_no_label LIKE ? ESCAPE '\\')";
        const std::string pattern = "%" + likeEscaped(q) + "%";
        args.insert(args.end(), {pattern, pattern, pattern});
    }
    const auto total = db.one("SELECT COUNT(*) AS n" + where, args)->at("n");
    std::vector<Json> pageArgs = args;
    pageArgs.push_back(pageSize);
    pageArgs.push_back((page - 1) * pageSize);
    Json items = Json::array();
    for (const auto &r : db.query("SELECT " + lineColumnList() + where + " ORDER BY " + sortColumn(sortBy) + " " +
                                      sortDir + ", id " + sortDir + " LIMIT ? OFFSET ?",
                                  pageArgs))
        items.push_back(recordOf(r));
    return Json{{"items", std::move(items)}, {"page", page},     {"pageSize", pageSize},
                {"total", total},            {"sortBy", sortBy}, {"sortDir", sortDir}};
}

Json scheduleJson(const Db::Row &r)
{
    Json o = Json::object();
    for (const char *k : {"id", "name", "is_active", "timezone", "days_mask", "grace_minutes", "send_for", "times_json",
                          "recipients_json", "next_run_at_utc", "created_at", "updated_at"})
        o[k] = r.contains(k) ? r.at(k) : Json();
    return o;
}

std::optional<Json> textArray(const Json &v, const std::regex &each, size_t maxCount)
{
    if (!v.is_array() || v.size() > maxCount)
        return std::nullopt;
    for (const Json &e : v)
        if (!e.is_string() || !std::regex_match(e.get<std::string>(), each))
            return std::nullopt;
    return v;
}

} // namespace

TESMOR_ROUTES(sales)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS sales_imports(
            id INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, doc_sha256 TEXT,
            uploaded_at_utc TEXT NOT NULL, period_from TEXT, period_to TEXT,
            working_days INTEGER NOT NULL DEFAULT 0, line_count INTEGER NOT NULL DEFAULT 0,
            unique_skus INTEGER NOT NULL DEFAULT 0, total_qty REAL NOT NULL DEFAULT 0,
            doc_count INTEGER NOT NULL DEFAULT 0, note TEXT);
        CREATE INDEX IF NOT EXISTS sales_imports_sha ON sales_imports(doc_sha256);
        CREATE TABLE IF NOT EXISTS sales_lines(
            id INTEGER PRIMARY KEY AUTOINCREMENT, import_id INTEGER NOT NULL,
            date TEXT NOT NULL, doc_no INTEGER NOT NULL DEFAULT 0, doc_no_label TEXT, sku TEXT NOT NULL,
            product_name TEXT NOT NULL DEFAULT '', customer_code TEXT, customer_name TEXT, opis TEXT,
            jmj TEXT NOT NULL DEFAULT 'KOM', quantity REAL NOT NULL DEFAULT 0, mpc REAL, revenue REAL,
            cost_unit REAL, cost_total REAL, base_amount REAL, vat_amount REAL, vat_rate INTEGER,
            margin_amount REAL, profit_amount REAL, discount_percent REAL, discount_amount REAL,
            uploaded_at_utc TEXT NOT NULL);
        CREATE INDEX IF NOT EXISTS sales_lines_date ON sales_lines(date);
        CREATE INDEX IF NOT EXISTS sales_lines_sku ON sales_lines(sku, date);
        CREATE INDEX IF NOT EXISTS sales_lines_import ON sales_lines(import_id);
        CREATE TABLE IF NOT EXISTS sales_state(id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL);
        INSERT OR IGNORE INTO sales_state(id, revision) VALUES(1, 0);
        CREATE TABLE IF NOT EXISTS daily_sales_schedule(
            id INTEGER PRIMARY KEY, name TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
            timezone TEXT NOT NULL DEFAULT 'Europe/Zagreb', days_mask INTEGER NOT NULL DEFAULT 127,
            grace_minutes INTEGER NOT NULL DEFAULT 3, send_for TEXT NOT NULL DEFAULT 'today',
            times_json TEXT NOT NULL DEFAULT '[]', recipients_json TEXT NOT NULL DEFAULT '[]',
            next_run_at_utc TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");
    Db &db = ctx.db;

    // ---- the import protocol
    ctx.route("POST", "/sales_import_start.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        static const std::regex sha(R"(^[0-9a-f]{64}$)");
        const Json &name = body.is_object() && body.contains("filename") ? body["filename"] : Json();
        const Json &digest = body.is_object() && body.contains("file_sha256") ? body["file_sha256"] : Json();
        if (!name.is_string() || name.get<std::string>().empty() || name.get<std::string>().size() > 255 ||
            !digest.is_string() || !std::regex_match(digest.get<std::string>(), sha))
            return sendError(res, 400, "Neispravan zahtjev (filename, file_sha256)");
        // The same file again replaces its earlier import, so no figure counts twice.
        const long long id = inTransaction(db, [&] {
            for (const auto &old : db.query("SELECT id FROM sales_imports WHERE doc_sha256 = ?", {digest}))
                deleteImportRows(db, old.at("id").get<long long>());
            const long long newId = db.insert(
                "INSERT INTO sales_imports(doc_name, doc_sha256, uploaded_at_utc) VALUES(?, ?, ?)",
                {name, digest, utcNow()});
            bumpRevision(db);
            return newId;
        });
        sendOk(res, Json{{"import_id", id}});
    });

    ctx.route("POST", "/sales_upsert_lines.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = body.is_object() && body.contains("import_id") ? wholeIn(body["import_id"], 1, 1LL << 53)
                                                                       : std::nullopt;
        const Json &records = body.is_object() && body.contains("records") ? body["records"] : Json();
        if (!id || !records.is_array())
            return sendError(res, 400, "Neispravan zahtjev (import_id, records)");
        if (records.size() > 5000)
            return sendError(res, 413, "Previše redaka u jednom dijelu");
        std::string sql = "INSERT INTO sales_lines(import_id, uploaded_at_utc, " + lineColumnList() + ") VALUES(?, ?";
        for (size_t i = 0; i < std::size(kLineColumns); ++i)
            sql += ", ?";
        sql += ")";
        const std::string now = utcNow();
        const auto inserted = inTransaction(db, [&]() -> std::optional<long long> {
            if (!db.one("SELECT id FROM sales_imports WHERE id = ?", {*id}))
                return std::nullopt;
            long long n = 0;
            for (const Json &r : records) {
                // A line without a real date or an article cannot be analysed: skipped.
                if (!r.is_object() || !r.contains("date") || !r["date"].is_string() ||
                    !isDate(r["date"].get<std::string>()) || !r.contains("sku") || !r["sku"].is_string() ||
                    r["sku"].get<std::string>().empty())
                    continue;
                std::vector<Json> args{*id, now};
                for (const auto &c : kLineColumns)
                    args.push_back(boundValue(r.contains(c.member) ? r[c.member] : Json(), c.kind));
                if (args[2 + 9].is_null()) // quantity
                    args[2 + 9] = 0.0;
                if (args[2 + 8].is_null()) // jmj
                    args[2 + 8] = "KOM";
                if (args[2 + 4].is_null()) // product name
                    args[2 + 4] = "";
                n += db.run(sql, args);
            }
            if (n > 0)
                bumpRevision(db);
            return n;
        });
        if (!inserted)
            return sendError(res, 404, "Import ne postoji");
        sendOk(res, Json{{"inserted", *inserted}});
    });

    ctx.route("GET", "/sales_import_finalize.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "import_id"), 1, 1LL << 53);
        if (!id)
            return sendError(res, 400, "Neispravan import_id");
        const auto stats = inTransaction(db, [&]() -> std::optional<Json> {
            if (!db.one("SELECT id FROM sales_imports WHERE id = ?", {*id}))
                return std::nullopt;
            Json s = finalizeStats(db, *id);
            bumpRevision(db);
            return s;
        });
        if (!stats)
            return sendError(res, 404, "Import ne postoji");
        sendOk(res, Json{{"stats", *stats}});
    });

    // ---- history, deletion, fingerprint
    ctx.route("GET", "/sales_import_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const long long limit = wholeIn(param(req, "limit"), 1, 500).value_or(50);
        Json items = Json::array();
        for (auto &r : db.query("SELECT id, doc_name, doc_sha256, uploaded_at_utc, period_from, period_to, "
                                "working_days, line_count, unique_skus, total_qty, doc_count, note "
                                "FROM sales_imports ORDER BY id DESC LIMIT ?",
                                {limit}))
            items.push_back(r);
        sendOk(res, Json{{"items", std::move(items)}});
    });

    ctx.route("DELETE", "/sales_import_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = body.is_object() && body.contains("import_id") ? wholeIn(body["import_id"], 1, 1LL << 53)
                                                                       : std::nullopt;
        if (!id)
            return sendError(res, 400, "Neispravan import_id");
        const bool found = inTransaction(db, [&] {
            if (!db.one("SELECT id FROM sales_imports WHERE id = ?", {*id}))
                return false;
            deleteImportRows(db, *id);
            bumpRevision(db);
            return true;
        });
        if (!found)
            return sendError(res, 404, "Import ne postoji");
        sendOk(res, Json{{"deleted", *id}});
    });

    ctx.route("GET", "/sales_meta.php", [&db](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(db.mutex());
        const auto i = db.one("SELECT COALESCE(MAX(id), 0) AS max_id, COALESCE(MAX(uploaded_at_utc), '') AS at "
                              "FROM sales_imports");
        const auto l = db.one("SELECT COUNT(*) AS n, COALESCE(MAX(uploaded_at_utc), '') AS at FROM sales_lines");
        const auto rev = db.one("SELECT revision FROM sales_state WHERE id = 1");
        const std::string fingerprint = "r" + std::to_string(rev->at("revision").get<long long>()) + "-i" +
                                        std::to_string(i->at("max_id").get<long long>()) + "-n" +
                                        std::to_string(l->at("n").get<long long>());
        sendOk(res, Json{{"max_import_id", i->at("max_id")},
                         {"max_import_uploaded_at_utc", i->at("at")},
                         {"max_line_uploaded_at_utc", l->at("at")},
                         {"total_lines", l->at("n")},
                         {"fingerprint", fingerprint}});
    });

    // ---- analysis
    ctx.route("GET", "/sales_stats.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const auto s = db.one(
            "SELECT COALESCE(SUM(quantity), 0) AS totalQuantity, COUNT(DISTINCT sku) AS uniqueProducts, "
            "COUNT(DISTINCT doc_no) AS transactionCount, COUNT(DISTINCT date) AS dayCount, MIN(date) AS dateFrom, "
            "MAX(date) AS dateTo, ROUND(COALESCE(SUM(revenue), 0), 2) AS totalRevenue, "
            "ROUND(COALESCE(SUM(base_amount), 0), 2) AS totalBase, ROUND(COALESCE(SUM(vat_amount), 0), 2) AS totalVat, "
            "ROUND(COALESCE(SUM(cost_total), 0), 2) AS totalCost, "
            "ROUND(COALESCE(SUM(margin_amount), 0), 2) AS totalMargin, "
            "ROUND(COALESCE(SUM(profit_amount), 0), 2) AS totalProfit, "
            "ROUND(COALESCE(SUM(discount_amount), 0), 2) AS totalDiscountAmount "
            "FROM sales_lines WHERE date BETWEEN ? AND ?",
            {range->from, range->to});
        sendOk(res, Json{{"stats", *s}});
    });

    ctx.route("GET", "/sales_daily.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        Json rows = Json::array();
        for (auto &r : db.query("SELECT date, SUM(quantity) AS quantity, COUNT(DISTINCT doc_no) AS count, "
                                "ROUND(SUM(revenue), 2) AS revenue, ROUND(SUM(profit_amount), 2) AS profit, "
                                "ROUND(SUM(margin_amount), 2) AS margin, ROUND(SUM(vat_amount), 2) AS vat, "
                                "ROUND(SUM(base_amount), 2) AS base, ROUND(SUM(cost_total), 2) AS cost "
                                "FROM sales_lines WHERE date BETWEEN ? AND ? GROUP BY date ORDER BY date",
                                {range->from, range->to}))
            rows.push_back(r);
        sendOk(res, rows);
    });

    ctx.route("GET", "/sales_top.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const long long limit = wholeIn(param(req, "limit"), 1, 100).value_or(10);
        const std::string metric = param(req, "metric", "quantity");
        const std::string expr = metricExpr(metric);
        Json rows = Json::array();
        for (auto &r : db.query("SELECT sku, MAX(product_name) AS name, ROUND(" + expr + ", 2) AS value, "
                                "MAX(jmj) AS jmj, SUM(quantity) AS qty FROM sales_lines "
                                "WHERE date BETWEEN ? AND ? GROUP BY sku ORDER BY " + expr + " DESC, sku LIMIT ?",
                                {range->from, range->to, limit})) {
            r["metric"] = metric;
            rows.push_back(r);
        }
        sendOk(res, rows);
    });

    ctx.route("GET", "/sales_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const bool exportAll = param(req, "export") == "1";
        sendOk(res, linePage(db, req, *range, exportAll ? 50000 : 500, 10));
    });

    // ---- one article

    ctx.route("GET", "/sales_product_stats.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = articleRangeOf(req, res);
        if (!range)
            return;
        auto s = db.one("SELECT ? AS sku, MAX(jmj) AS jmj, COALESCE(SUM(quantity), 0) AS total_qty, "
                        "ROUND(COALESCE(SUM(revenue), 0), 2) AS revenue, ROUND(COALESCE(SUM(cost_total), 0), 2) AS cost, "
                        "ROUND(COALESCE(SUM(profit_amount), 0), 2) AS profit, ROUND(AVG(mpc), 2) AS avg_mpc, "
                        "ROUND(AVG(cost_unit), 2) AS avg_cost_unit "
                        "FROM sales_lines WHERE sku = ? AND date BETWEEN ? AND ?",
                        {range->sku, range->sku, range->from, range->to});
        sendOk(res, Json{{"stats", *s}});
    });

    ctx.route("GET", "/sales_product_daily.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = articleRangeOf(req, res);
        if (!range)
            return;
        Json rows = Json::array();
        for (auto &r : db.query("SELECT date, SUM(quantity) AS qty, ROUND(COALESCE(SUM(revenue), 0), 2) AS revenue, "
                                "ROUND(COALESCE(SUM(cost_total), 0), 2) AS cost, "
                                "ROUND(COALESCE(SUM(profit_amount), 0), 2) AS profit, "
                                "ROUND(AVG(cost_unit), 2) AS cost_unit, ROUND(AVG(mpc), 2) AS mpc_unit "
                                "FROM sales_lines WHERE sku = ? AND date BETWEEN ? AND ? GROUP BY date ORDER BY date",
                                {range->sku, range->from, range->to}))
            rows.push_back(r);
        sendOk(res, rows);
    });

    ctx.route("GET", "/sales_product_lines.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = articleRangeOf(req, res);
        if (!range)
            return;
        sendOk(res, linePage(db, req, *range, 500, 20));
    });

    // ---- the daily report schedule
    ctx.route("GET", "/daily_sales_schedule_get.php", [&db](const httplib::Request &, httplib::Response &res) {
        const auto r = db.one("SELECT * FROM daily_sales_schedule ORDER BY id LIMIT 1");
        sendOk(res, Json{{"schedule", r ? scheduleJson(*r) : Json()}});
    });

    ctx.route("POST", "/daily_sales_schedule_update.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json b = requestJson(req);
        static const std::regex time(R"(^([01]\d|2[0-3]):[0-5]\d$)");
        static const std::regex email(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
        auto member = [&b](const char *k) -> const Json & {
            static const Json null;
            return b.is_object() && b.contains(k) ? b[k] : null;
        };
        const auto days = wholeIn(member("days_mask"), 0, 127);
        const auto grace = wholeIn(member("grace_minutes"), 0, 240);
        const auto active = wholeIn(member("is_active"), 0, 1);
        const auto times = textArray(member("times"), time, 24);
        const auto recipients = textArray(member("recipients"), email, 50);
        const Json &name = member("name");
        const Json &sendFor = member("send_for");
        if (!days || !grace || !active || !times || !recipients || !name.is_string() ||
            name.get<std::string>().size() > 100 || !sendFor.is_string() ||
            (sendFor != "today" && sendFor != "yesterday"))
            return sendError(res, 400, "Neispravan raspored");
        std::lock_guard lock(db.mutex());
        db.run("INSERT INTO daily_sales_schedule(id, name) VALUES(1, ?) ON CONFLICT(id) DO NOTHING", {name});
        db.run("UPDATE daily_sales_schedule SET name = ?, is_active = ?, days_mask = ?, grace_minutes = ?, "
               "send_for = ?, times_json = ?, recipients_json = ?, updated_at = datetime('now') WHERE id = 1",
               {name, *active, *days, *grace, sendFor, times->dump(), recipients->dump()});
        sendOk(res, Json{{"schedule", scheduleJson(*db.one("SELECT * FROM daily_sales_schedule WHERE id = 1"))}});
    });
}

TESMOR_SEED(sales, 30)
{
    (void)cfg;
    std::mt19937 rng(20250314);
    // A few hundred articles of an electrical shop, some with č, ć, đ, š, ž.
    const char *kinds[] = {"Kabel PP-Y 3×1,5",  "Utičnica šuko",      "Prekidač izmjenični", "Žarulja LED E27",
                           "Sklopka FID 40A",  "Razdjelnik 3 mjesta", "Produžni kabel 5 m",  "Svjetiljka stropna",
                           "Spojnica WAGO",    "Cijev gibljiva 20",   "Kutija razvodna",     "Osigurač automatski",
                           "Grijač kupaonski", "Đonovi za ormar",     "Čahura E14",          "Ćelija solarna"};
    const char *makers[] = {"Elkor", "Voltiš", "Žarko", "Luxen", "Đurić", "Ćosić", "Rasvjeta Šoltanka",
                            "Pilot", "Kvarc", "Bakrorez", "Vodić", "Iskrić", "Fotonik", "Strujnić", "Ožičko",
                            "Kabelšped", "Ferrum", "Linija", "Mrežić"};
    struct Article
    {
        std::string sku, name, jmj;
        double price, cost;
    };
    std::vector<Article> articles;
    for (size_t m = 0; m < std::size(makers); ++m)
        for (size_t k = 0; k < std::size(kinds); ++k) {
            if ((m + k) % 2)
                continue; // about 150 of the 300 pairings, plus the variants below
            for (int variant = 0; variant < 2; ++variant) {
                char sku[16];
                std::snprintf(sku, sizeof sku, "%02zu%02zu%d", m, k, variant);
                const double price = std::round((2.0 + double(rng() % 9000) / 100.0) * 100.0) / 100.0;
                articles.push_back({sku, std::string(kinds[k]) + " " + makers[m] + (variant ? " bijeli" : ""),
                                    k == 0 || k == 9 ? "M" : "KOM", price, std::round(price * 0.62 * 100.0) / 100.0});
            }
        }

    const sys_days today{floor<days>(system_clock::now())};
    const sys_days first = today - days{365};
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    long long docNo = 100000;
    // One import per month, as the shop uploads its till exports.
    for (sys_days monthStart = first; monthStart <= today;) {
        const year_month_day ymd{monthStart};
        const sys_days next = sys_days{(ymd.year() / ymd.month() / 1) + months{1}};
        const sys_days monthEnd = std::min(today, next - days{1});
        char name[64], digest[65];
        std::snprintf(name, sizeof name, "blagajna_%04d_%02u.csv", int(ymd.year()), unsigned(ymd.month()));
        std::snprintf(digest, sizeof digest, "%08x%056d", unsigned(rng()), 0);
        const long long importId =
            db.insert("INSERT INTO sales_imports(doc_name, doc_sha256, uploaded_at_utc) VALUES(?, ?, ?)",
                      {name, digest, dateText(year_month_day{monthEnd}) + " 20:15:00"});
        for (sys_days d = monthStart; d <= monthEnd; d += days{1}) {
            if (weekday{d} == Sunday)
                continue;
            const std::string date = dateText(year_month_day{d});
            const int receipts = 12 + int(rng() % 10);
            for (int r = 0; r < receipts; ++r) {
                ++docNo;
                const int lines = 1 + int(rng() % 4);
                for (int l = 0; l < lines; ++l) {
                    // Popular articles sell more often.
                    const size_t a = std::min(articles.size() - 1, size_t(std::pow(double(rng() % 1000) / 1000.0, 2.0) *
                                                                          double(articles.size())));
                    const Article &art = articles[a];
                    const double qty = art.jmj == "M" ? double(5 + rng() % 40) : double(1 + rng() % 4);
                    const double revenue = std::round(qty * art.price * 100.0) / 100.0;
                    const double cost = std::round(qty * art.cost * 100.0) / 100.0;
                    const double base = std::round(revenue / 1.25 * 100.0) / 100.0;
                    db.run("INSERT INTO sales_lines(import_id, uploaded_at_utc, " + lineColumnList() +
                               ") VALUES(?,?,?,?,?,?,?,NULL,NULL,NULL,?,?,?,?,?,?,?,?,25,?,?,0,0)",
                           {importId, dateText(year_month_day{monthEnd}) + " 20:15:00", date, docNo,
                            "R-" + std::to_string(docNo), art.sku, art.name, art.jmj, qty, art.price, revenue,
                            art.cost, cost, base, std::round((revenue - base) * 100.0) / 100.0,
                            std::round((base - cost) * 100.0) / 100.0, std::round((base - cost) * 100.0) / 100.0});
                }
            }
        }
        finalizeStats(db, importId);
        monthStart = next;
    }
    db.run("INSERT OR IGNORE INTO daily_sales_schedule(id, name, is_active, times_json, recipients_json, "
           "next_run_at_utc) VALUES(1, 'Dnevni izvještaj', 1, '[\"19:00\"]', '[\"voditelj@tesmor.local\"]', NULL)");
    db.exec("COMMIT");
}

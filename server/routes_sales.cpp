// Retail sales: the analysis queries over the stored till lines, the
// import of those lines (the shared line import, import_routes.h) and the
// daily report schedule.
#include "import_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <random>

namespace {

using imports::lineColumnList;
using imports::recordOf;
using imports::rangeOf;

// The till lines' import: a line without a real date or an article cannot
// be analysed and is skipped; the record's defaults fill what a line lacks.
const imports::LineImport &retailImport()
{
    // Built once, on the first call, and shared from then on: the route setup and the seed get the
    // same object by reference, so both work with the same acceptance rule and indexes.
    static const imports::LineImport kind = [] {
        using namespace imports;
        LineImport k;
        k.name = "sales";
        k.fingerprintLetter = "r";
        // By date and document: a finalize finds the documents it replaces
        // there, and the date ranges read it as they read the date alone.
        k.indexSql = "CREATE INDEX IF NOT EXISTS sales_lines_doc ON sales_line_rows(date, doc_no); "
                     "DROP INDEX IF EXISTS sales_lines_date; "
                     "CREATE INDEX IF NOT EXISTS sales_lines_sku ON sales_line_rows(sku, date); "
                     "CREATE INDEX IF NOT EXISTS sales_lines_import ON sales_line_rows(import_id);";
        // The date and article are tested on the line as it came in, before the defaults are
        // filled, so the decision rests on what the line itself carries. The callback changes `v`
        // in place, and a refused line leaves before anything has been filled.
        k.accept = [](LineValues &v) {
            if (!v[kDate].isText() || !isShopDate(v[kDate].text) || !v[kSku].isText() || v[kSku].text.empty())
                return false;
            fillRecordDefaults(v);
            // A name still missing after the defaults becomes an empty text, so an accepted line
            // carries no null name.
            if (v[kProductName].isNull())
                v[kProductName].setText("");
            return true;
        };
        return k;
    }();
    return kind;
}

// Sortable columns of the line tables; anything else sorts by date.
std::string sortColumn(const std::string &key)
{
    // The result is pasted into the ORDER BY text, where a column name cannot be a bound
    // parameter, so this fixed list is what keeps request text out of the SQL. "docNo" gives
    // doc_no, "quantity" and "qty" give the same column, and an unknown key gives date.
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
std::string retailMetricExpr(const std::string &metric)
{
    // The expressions go straight into the SQL of the top list, once as the value and once as the
    // sort key. COALESCE counts a missing amount as 0, so an article with no known cost ranks with
    // 0 instead of null.
    static const std::map<std::string, std::string> metrics{
        {"quantity", "SUM(quantity)"},   {"revenue", "SUM(COALESCE(revenue, 0))"},
        {"profit", "SUM(COALESCE(profit_amount, 0))"}, {"margin", "SUM(COALESCE(margin_amount, 0))"},
        {"cost", "SUM(COALESCE(cost_total, 0))"}, {"vat", "SUM(COALESCE(vat_amount, 0))"},
        {"base", "SUM(COALESCE(base_amount, 0))"}};
    auto it = metrics.find(metric);
    // The "quantity" entry must stay in the map: at() throws when its key is absent.
    return it == metrics.end() ? metrics.at("quantity") : it->second;
}

// A range of dates, of one article's lines when `sku` is set.
struct ArticleRange : imports::DateRange
{
    // Empty means all articles; linePage picks its filter and its query form by this.
    std::string sku;
};

// The article and range of one article's queries; answers 400 when unusable.
std::optional<ArticleRange> articleRangeOf(const httplib::Request &req, httplib::Response &res)
{
    // An empty article is refused here because linePage would read it as "all articles". The limit
    // counts bytes, so a letter such as č uses two of the 100.
    const std::string sku = param(req, "sku");
    if (sku.empty() || sku.size() > 100) {
        sendError(res, 400, "Neispravna šifra artikla");
        return std::nullopt;
    }
    // rangeOf is handed the response as well, so an unusable range is not answered a second time
    // here; the caller just returns.
    const auto dates = imports::rangeOf(req, res);
    if (!dates)
        return std::nullopt;
    return ArticleRange{*dates, sku};
}

// One page of lines, optionally of one article and filtered by a search text.
Json linePage(Db &db, const httplib::Request &req, const ArticleRange &range, long long maxPageSize, long long defaultPageSize)
{
    // Values wholeIn does not accept fall back to the defaults instead of failing the request. The
    // upper bounds also keep the offset small: 999,999 pages of 50,000 lines is about 5 * 10^10,
    // well inside a long long.
    const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
    const long long pageSize = wholeIn(param(req, "pageSize"), 1, maxPageSize).value_or(defaultPageSize);
    const std::string sortBy = param(req, "sortBy", "date");
    // Reduced to one of two literals because it is pasted into the SQL; whatever is not exactly
    // "asc" sorts downwards.
    const std::string sortDir = param(req, "sortDir") == "asc" ? "asc" : "desc";
    // The placeholders in this text and the values in `args` must grow in the same order: from,
    // to, the article if there is one, then the search values.
    std::string where = " FROM sales_lines WHERE date BETWEEN ? AND ?";
    std::vector<Json> args{range.from, range.to};
    if (!range.sku.empty()) {
        where += " AND sku = ?";
        args.push_back(range.sku);
    }
    std::vector<Json> searchArgs;
    // The search condition is kept in its own variable because the date-ordered query further down
    // appends it a second time to a different FROM. Its values go last in `args`, which is the
    // right place in both forms.
    const std::string search = foldedContains({"sku", "product_name", "doc_no_label"}, param(req, "q"), searchArgs);
    where += search;
    args.insert(args.end(), searchArgs.begin(), searchArgs.end());
    // Counted with the same filter but without LIMIT, so the client can work out the number of
    // pages.
    const auto total = db.one("SELECT COUNT(*) AS n" + where, args).value("n", Json());
    // A page of the period by date comes from the date index in its order
    // (the view still decides which lines are seen) and stops at the page's
    // end, instead of sorting every line of the period for its first ten.
    std::string pageFrom = where;
    // The id breaks ties in the same direction. Without it, lines with an equal sort value could
    // change places between two requests and appear on two pages or on none.
    std::string order = sortColumn(sortBy) + " " + sortDir + ", id " + sortDir;
    std::vector<Json> pageArgs = args;
    // This form has no article condition, so it is used only when no article is set; its
    // placeholders are then from, to and the search values, exactly what `args` holds. An unknown
    // sort key also lands here, since sortColumn turns it into date.
    if (range.sku.empty() && sortColumn(sortBy) == "date") {
        // SQLite does not reorder the tables of a CROSS JOIN, so the date subquery stays the outer
        // loop and its order can be used. The line_id and line_date aliases keep plain `id` and
        // `date` unambiguous in the column list, and "WHERE 1" gives the search condition
        // something to attach to.
        pageFrom = " FROM (SELECT id AS line_id, date AS line_date FROM sales_line_rows WHERE date BETWEEN ? AND ?) "
                   "AS by_date CROSS JOIN sales_lines ON sales_lines.id = by_date.line_id WHERE 1" + search;
        order = "line_date " + sortDir + ", id " + sortDir;
    }
    // LIMIT and OFFSET are the last placeholders, so their values are added after the filter's.
    // Page 3 with 20 lines a page binds 20 and 40.
    pageArgs.push_back(pageSize);
    pageArgs.push_back((page - 1) * pageSize);
    Json items = Json::array();
    for (const auto &r : db.query("SELECT " + lineColumnList() + pageFrom + " ORDER BY " + order + " LIMIT ? OFFSET ?",
                                  pageArgs))
        items.push_back(recordOf(r));
    // `page` and `pageSize` are the values actually used, after the fallbacks, not the request's
    // raw texts.
    return Json{{"items", std::move(items)}, {"page", page},     {"pageSize", pageSize},
                {"total", total},            {"sortBy", sortBy}, {"sortDir", sortDir}};
}

// The fixed key list decides what the client sees, and a column absent from the row becomes null.
// times_json and recipients_json are passed on as stored, as JSON text, not as arrays.
Json scheduleJson(const Db::Row &r)
{
    Json o = Json::object();
    for (const char *k : {"id", "name", "is_active", "timezone", "days_mask", "grace_minutes", "send_for", "times_json",
                          "recipients_json", "next_run_at_utc", "created_at", "updated_at"})
        o[k] = r.contains(k) ? r.at(k) : Json();
    return o;
}

// Central European time as Europe/Zagreb keeps it: UTC+1, and UTC+2 from
// the last Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC.
std::chrono::sys_seconds lastSundayAt1Utc(std::chrono::year y, std::chrono::month m)
{
    using namespace std::chrono;
    // The calendar type finds the date by itself: for 2025 it gives 30 March and 26 October, and
    // the function adds one hour to that midnight.
    const sys_days lastSunday{y / m / Sunday[std::chrono::last]};
    return sys_seconds{lastSunday} + hours{1};
}

// Takes a UTC moment, not a clock reading. On 30 March 2025, 00:59:59 UTC is 01:59:59 in Zagreb
// and one second later it is 03:00:00.
std::chrono::seconds zagrebOffset(std::chrono::sys_seconds utc)
{
    using namespace std::chrono;
    const year y = year_month_day{floor<days>(utc)}.year();
    // The start belongs to summer time and the end does not, so each change takes effect exactly
    // at 01:00 UTC.
    const bool summer = utc >= lastSundayAt1Utc(y, March) && utc < lastSundayAt1Utc(y, October);
    return summer ? hours{2} : hours{1};
}

// The next send time after `now` of the days (bit 0 Monday) and "HH:mm"
// times, read as Zagreb clock times, as "yyyy-MM-dd HH:mm:ss" UTC; nothing
// without a day or a time.
std::optional<std::string> nextRunUtc(long long daysMask, const Json &times, std::chrono::sys_seconds now)
{
    using namespace std::chrono;
    // Times are held as minutes after midnight, which makes them sortable and lets them be added
    // to a day: "19:00" becomes 1140.
    std::vector<minutes> clock;
    for (const Json &t : times) {
        // An entry that is not a text becomes an empty one and drops out at the length test.
        const std::string s = t.is_string() ? t.get<std::string>() : std::string();
        // Only the length and the colon are tested, and std::stoi throws on a text without digits.
        // The digits are therefore a precondition: the update route lets times through isClockTime
        // first, and the seed passes a literal.
        if (s.size() == 5 && s[2] == ':')
            clock.push_back(hours{std::stoi(s.substr(0, 2))} + minutes{std::stoi(s.substr(3, 2))});
    }
    // With the times ascending within a day and the days ascending below, the first time found
    // after `now` is the one to return.
    std::sort(clock.begin(), clock.end());
    // Only the lowest seven bits stand for days; a mask with none of them set can never match.
    if (clock.empty() || (daysMask & 127) == 0)
        return std::nullopt;
    // The day must be the Zagreb one, because the mask and the times are local. At 22:30 UTC on 1
    // July it is already 00:30 on 2 July there, so the search starts from 2 July.
    const sys_days localToday = floor<days>(now + zagrebOffset(now));
    // Eight days, not seven: with only Monday set, 19:00 as the time and now being Monday 20:00,
    // days 0 to 6 give nothing and day 7 gives next Monday.
    for (int d = 0; d <= 7; ++d) {
        const sys_days day = localToday + days{d};
        // c_encoding counts from Sunday as 0, the mask from Monday as bit 0. Monday becomes (1 +
        // 6) % 7 = 0 and Sunday (0 + 6) % 7 = 6.
        const unsigned monday0 = (weekday{day}.c_encoding() + 6) % 7;
        if (!(daysMask & (1LL << monday0)))
            continue;
        for (const minutes c : clock) {
            // This holds the Zagreb clock reading in a type meant for UTC, so it must not be
            // compared with `now` until the offset is taken off. 19:00 on 1 July is looked up as
            // 18:00, gets two hours, and becomes 17:00 UTC.
            const sys_seconds local{day + c};
            // The offset in force at that moment (one hour either side of a change is close enough).
            const sys_seconds utc = local - zagrebOffset(local - hours{1});
            // Strictly later: a calculation made exactly at a send time moves on to the following
            // one and does not return the same moment again.
            if (utc > now) {
                const auto ymd = year_month_day{floor<days>(utc)};
                const hh_mm_ss hms{utc - floor<days>(utc)};
                char buf[32];
                // The fixed width with leading zeros makes these texts sort in time order.
                std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                              unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                              int(hms.seconds().count()));
                return std::string(buf);
            }
        }
    }
    return std::nullopt;
}

// No next run becomes a JSON null, which the update route and the seed bind for next_run_at_utc.
Json nextRunOf(long long daysMask, const Json &times)
{
    const auto next = nextRunUtc(daysMask, times, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    return next ? Json(*next) : Json();
}

// A send time "HH:mm" of the schedule.
bool isClockTime(const std::string &s)
{
    // The index is not checked here, so the length test has to stay first in the condition below,
    // where && stops before a short text is read.
    const auto digit = [&s](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    // Hours are compared as a number and minutes by their first digit: "23:59" passes with 23 < 24
    // and '5' < '6', while "24:00" and "12:60" fail.
    return s.size() == 5 && s[2] == ':' && digit(0) && digit(1) && digit(3) && digit(4) &&
           (s[0] - '0') * 10 + (s[1] - '0') < 24 && s[3] < '6';
}

// A list of at most `maxCount` texts that `each` accepts.
std::optional<Json> textArray(const Json &v, bool (*each)(const std::string &), size_t maxCount)
{
    // One bad entry refuses the whole list; nothing is dropped silently. An empty list is
    // accepted, so a schedule may have no times or no recipients.
    if (!v.is_array() || v.size() > maxCount)
        return std::nullopt;
    // The type test comes first because get_ref throws on a value that is not a text.
    for (const Json &e : v)
        if (!e.is_string() || !each(e.get_ref<const std::string &>()))
            return std::nullopt;
    return v;
}

} // namespace

TESMOR_ROUTES(sales)
{
    imports::installLineImport(ctx, retailImport());
    // An existing table is left as it is, so a column or default changed here does not reach a
    // database that already has the table. The default mask 127 is seven set bits, every day of
    // the week.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS daily_sales_schedule(
            id INTEGER PRIMARY KEY, name TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
            timezone TEXT NOT NULL DEFAULT 'Europe/Zagreb', days_mask INTEGER NOT NULL DEFAULT 127,
            grace_minutes INTEGER NOT NULL DEFAULT 3, send_for TEXT NOT NULL DEFAULT 'today',
            times_json TEXT NOT NULL DEFAULT '[]', recipients_json TEXT NOT NULL DEFAULT '[]',
            next_run_at_utc TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
            updated_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");
    // The handlers capture the database object behind this reference, so it has to live as long as
    // the routes can be called.
    Db &db = ctx.db;

    // ---- analysis
    ctx.route("GET", "/sales_stats.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        // A document is counted by date and number together, so number 15 on two days counts as
        // two. An aggregate without GROUP BY gives one row even for a period without lines: the
        // sums are then 0, and dateFrom and dateTo are null.
        const auto s = db.one(
            "SELECT COALESCE(SUM(quantity), 0) AS totalQuantity, COUNT(DISTINCT sku) AS uniqueProducts, "
            "COUNT(DISTINCT date || '|' || doc_no) AS transactionCount, COUNT(DISTINCT date) AS dayCount, "
            "MIN(date) AS dateFrom, "
            "MAX(date) AS dateTo, ROUND(COALESCE(SUM(revenue), 0), 2) AS totalRevenue, "
            "ROUND(COALESCE(SUM(base_amount), 0), 2) AS totalBase, ROUND(COALESCE(SUM(vat_amount), 0), 2) AS totalVat, "
            "ROUND(COALESCE(SUM(cost_total), 0), 2) AS totalCost, "
            "ROUND(COALESCE(SUM(margin_amount), 0), 2) AS totalMargin, "
            "ROUND(COALESCE(SUM(profit_amount), 0), 2) AS totalProfit, "
            "ROUND(COALESCE(SUM(discount_amount), 0), 2) AS totalDiscountAmount "
            "FROM sales_lines WHERE date BETWEEN ? AND ?",
            {range->from, range->to});
        sendOk(res, Json{{"stats", s.rowOr(Json())}});
    });

    ctx.route("GET", "/sales_daily.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        Json rows = Json::array();
        // Days without lines get no row, so a chart has to fill the gaps itself. The document
        // number alone is enough here because each group is a single date. Amounts have no
        // COALESCE: a day on which no line has a cost gives null, not 0.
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
        // Only the looked-up expression enters the SQL; the request's own metric text goes no
        // further than the answer.
        const std::string expr = retailMetricExpr(metric);
        Json rows = Json::array();
        // Lines are grouped by article alone, so MAX picks one name when an article was sold under
        // several. The order uses the unrounded sum, and the article number settles ties.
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
        // Export only raises the ceiling from 500 to 50,000 lines; a request that names no
        // pageSize still gets 10.
        const bool exportAll = param(req, "export") == "1";
        sendOk(res, linePage(db, req, ArticleRange{*range, {}}, exportAll ? 50000 : 500, 10));
    });

    // ---- one article

    ctx.route("GET", "/sales_product_stats.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = articleRangeOf(req, res);
        if (!range)
            return;
        // Cost and earnings only where a line carries its cost, beside the
        // revenue of those same lines; the lines without one are counted.
        auto s = db.one("SELECT ? AS sku, MAX(jmj) AS jmj, COALESCE(SUM(quantity), 0) AS total_qty, "
                        "ROUND(COALESCE(SUM(revenue), 0), 2) AS revenue, "
                        "ROUND(COALESCE(SUM(CASE WHEN cost_total IS NOT NULL THEN revenue END), 0), 2) AS costed_revenue, "
                        "ROUND(COALESCE(SUM(cost_total), 0), 2) AS cost, "
                        "ROUND(COALESCE(SUM(CASE WHEN cost_total IS NOT NULL THEN profit_amount END), 0), 2) AS profit, "
                        "COUNT(*) AS lines, COUNT(*) - COUNT(cost_total) AS lines_without_cost, "
                        "ROUND(AVG(mpc), 2) AS avg_mpc, ROUND(AVG(cost_unit), 2) AS avg_cost_unit "
                        "FROM sales_lines WHERE sku = ? AND date BETWEEN ? AND ?",
                        {range->sku, range->sku, range->from, range->to});
        // The article is bound twice, once to be returned and once to filter, so the answer names
        // it even when it has no lines. COUNT(cost_total) skips nulls: of 5 lines with 3 costs,
        // lines_without_cost is 2.
        sendOk(res, Json{{"stats", s.rowOr(Json())}});
    });

    ctx.route("GET", "/sales_product_daily.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = articleRangeOf(req, res);
        if (!range)
            return;
        Json rows = Json::array();
        // The unit averages are per line, not weighted by quantity: ten pieces at 1.00 on one line
        // and one piece at 2.00 on another average 1.50.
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
        // The range carries a non-empty article here, so linePage adds the article filter and
        // keeps to its plain query.
        sendOk(res, linePage(db, req, *range, 500, 20));
    });

    // ---- the daily report schedule
    ctx.route("GET", "/daily_sales_schedule_get.php", [&db](const httplib::Request &, httplib::Response &res) {
        // Without a stored row, the second function of visit supplies a null schedule, not an
        // error.
        const auto r = db.one("SELECT * FROM daily_sales_schedule ORDER BY id LIMIT 1");
        sendOk(res, Json{{"schedule", r.visit(scheduleJson, [] { return Json(); })}});
    });

    ctx.route("POST", "/daily_sales_schedule_update.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json b = requestJson(req);
        // Zero is allowed and means no day: the schedule is saved, and its next run becomes null.
        const auto days = wholeIn(member(b, "days_mask"), 0, 127);
        const auto grace = wholeIn(member(b, "grace_minutes"), 0, 240);
        const auto active = wholeIn(member(b, "is_active"), 0, 1);
        const auto times = textArray(member(b, "times"), isClockTime, 24);
        // A lambda without captures converts to the plain function pointer that textArray takes.
        const auto recipients =
            textArray(member(b, "recipients"), [](const std::string &e) { return isEmail(e); }, 50);
        // The typed texts by their label and limit: the name, each address.
        namespace typed = tesmor::limits::schedule;
        // A name that is not a text passes this point on purpose of the condition and is refused
        // below with the general message.
        if (member(b, "name").is_string() && !limitedText(b, typed::name, res))
            return;
        // Runs before the result of the recipients check is used, so an address that is too long
        // gets the message about its length and not the one about a wrong address.
        if (member(b, "recipients").is_array())
            for (const Json &r : member(b, "recipients"))
                if (r.is_string() && tesmor::limits::lengthOf(typed::recipient, r.get_ref<const std::string &>()) >
                                         size_t(typed::recipient.maxChars))
                    return sendError(res, 400, tesmor::limits::tooLongMessage(typed::recipient));
        const Json &nameValue = member(b, "name");
        // The limit here is in bytes, and a UTF-8 character takes at most four, so a name that
        // passed the character count fits.
        const auto name = textOf(b, "name", 4 * size_t(typed::name.maxChars)); // counted in characters above
        const Json &sendFor = member(b, "send_for");
        if (!recipients)
            return sendError(res, 400, "Neispravan raspored: neispravna email adresa primatelja");
        if (!days || !grace || !active || !times || !nameValue.is_string() || !name || !sendFor.is_string() ||
            (sendFor != "today" && sendFor != "yesterday"))
            return sendError(res, 400, "Neispravan raspored");
        // Held over the insert, the update and the read for the answer, so another thread taking
        // the same mutex cannot change the row in between.
        std::lock_guard lock(db.mutex());
        // Makes sure row 1 exists, so the update below serves both the first save and later ones;
        // an existing row is left alone here.
        db.run("INSERT INTO daily_sales_schedule(id, name) VALUES(1, ?) ON CONFLICT(id) DO NOTHING", {*name});
        // The next run is worked out anew from the current time on each save, also when is_active
        // is 0.
        db.run("UPDATE daily_sales_schedule SET name = ?, is_active = ?, days_mask = ?, grace_minutes = ?, "
               "send_for = ?, times_json = ?, recipients_json = ?, next_run_at_utc = ?, updated_at = datetime('now') "
               "WHERE id = 1",
               {*name, *active, *days, *grace, sendFor, times->dump(), recipients->dump(), nextRunOf(*days, *times)});
        // Read back from the table because SQLite itself sets updated_at and, on the first save,
        // created_at.
        sendOk(res, Json{{"schedule", db.one("SELECT * FROM daily_sales_schedule WHERE id = 1").visit(scheduleJson, [] { return Json(); })}});
    });
}

TESMOR_SEED(sales, 30)
{
    (void)cfg;
    // A fixed seed and plain `% n` give the same sequence of draws on each platform; the dates
    // still move with the current day.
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
            // Keeps pairings whose indexes have an even sum: 8 of the 16 kinds for each of 19
            // makers, 152 in all, and 304 articles with the two variants.
            if ((m + k) % 2)
                continue; // about 150 of the 300 pairings, plus the variants below
            for (int variant = 0; variant < 2; ++variant) {
                char sku[64]; // room for any numbers the format could print
                // Maker, kind and variant by index, so each article number is unique: maker 3,
                // kind 5, variant 1 gives "03051".
                std::snprintf(sku, sizeof sku, "%02zu%02zu%d", m, k, variant);
                // Between 2.00 and 91.99, rounded to cents. The cost below is 62 % of it: 10.00
                // gives 6.20.
                const double price = std::round((2.0 + double(rng() % 9000) / 100.0) * 100.0) / 100.0;
                // Indexes 0 and 9 are the cable and the flexible conduit in `kinds`, sold by
                // length. Reordering that array would give the unit to other articles, and the
                // quantities drawn below depend on it.
                articles.push_back({sku, std::string(kinds[k]) + " " + makers[m] + (variant ? " bijeli" : ""),
                                    k == 0 || k == 9 ? "M" : "KOM", price, std::round(price * 0.62 * 100.0) / 100.0});
            }
        }

    using namespace std::chrono;
    const sys_days today{floor<days>(system_clock::now())};
    const sys_days first = today - days{365};
    std::lock_guard lock(db.mutex());
    // One transaction for the whole year of lines; outside one, SQLite would commit each insert
    // separately, which is far slower.
    db.exec("BEGIN");
    long long docNo = 100000;
    // One import per month, as the shop uploads its till exports.
    for (sys_days monthStart = first; monthStart <= today;) {
        const year_month_day ymd{monthStart};
        // The first of the following month. Starting on 14 March, the first import covers 14 to 31
        // March and the next begins on 1 April; the last one ends today.
        const sys_days next = sys_days{(ymd.year() / ymd.month() / 1) + months{1}};
        const sys_days monthEnd = std::min(today, next - days{1});
        char name[64], digest[65];
        std::snprintf(name, sizeof name, "blagajna_%04d_%02u.csv", int(ymd.year()), unsigned(ymd.month()));
        // Eight random hex digits and 56 zeros fill the 64 characters of a SHA-256 text, and
        // digest[65] leaves room for the terminator. It is not the hash of a file.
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
                    // Squaring the draw crowds the picks towards the front of the list: 0.5
                    // becomes 0.25, index 76 of 304, so about half the lines fall on the first
                    // quarter of the articles.
                    const Article &art = articles[a];
                    const double qty = art.jmj == "M" ? double(5 + rng() % 40) : double(1 + rng() % 4);
                    // Amounts are rounded line by line. Three pieces at 9.99 with cost 6.19 give
                    // revenue 29.97, cost 18.57, base 29.97 / 1.25 = 23.98, VAT 5.99 and profit
                    // 5.41.
                    const double revenue = std::round(qty * art.price * 100.0) / 100.0;
                    const double cost = std::round(qty * art.cost * 100.0) / 100.0;
                    const double base = std::round(revenue / 1.25 * 100.0) / 100.0;
                    // The values follow the order of lineColumnList(), with nulls and constants
                    // written into the text, so a change to that list must be matched here.
                    db.run("INSERT INTO sales_line_rows(import_id, uploaded_at_utc, " + lineColumnList() +
                               ") VALUES(?,?,?,?,?,?,?,NULL,NULL,NULL,?,?,?,?,?,?,?,?,25,?,?,0,0)",
                           {importId, dateText(year_month_day{monthEnd}) + " 20:15:00", date, docNo,
                            "R-" + std::to_string(docNo), art.sku, art.name, art.jmj, qty, art.price, revenue,
                            art.cost, cost, base, std::round((revenue - base) * 100.0) / 100.0,
                            std::round((base - cost) * 100.0) / 100.0, std::round((base - cost) * 100.0) / 100.0});
                }
            }
        }
        // Called once the month's lines are in and before the commit, so the summary can cover all
        // of them and is stored together with them.
        imports::summarize(db, retailImport(), importId);
        monthStart = next;
    }
    // A schedule already stored as row 1 is kept. The mask 127 and the 19:00 passed to nextRunOf
    // have to match the column default and the times written in this row.
    db.run("INSERT OR IGNORE INTO daily_sales_schedule(id, name, is_active, times_json, recipients_json, "
           "next_run_at_utc) VALUES(1, 'Dnevni izvještaj', 1, '[\"19:00\"]', '[\"voditelj@tesmor.local\"]', ?)",
           {nextRunOf(127, Json::array({"19:00"}))});
    db.exec("COMMIT");
}

// Wholesale delivery notes: the import of their lines (the shared line
// import, import_routes.h) with the exclusion rules applied to every imported
// line, the analysis queries (statistics, top articles, documents, customers,
// details, export list) and the rules themselves.
// The day series lives in `wholesale_daily` (routes_daily_sales.cpp), which
// every import and deletion here rewrites for its days, so the daily takings
// screen and the wholesale analysis show the same figures.
#include "import_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace {

// The line field a rule looks at, by its code. A code outside this table is
// refused; the column name never comes from the request.
const std::map<std::string, std::string> &ruleColumns()
{
    // Keys are the codes a rule stores as its field name, values the columns they stand for. They
    // differ in one place: "doc_no" looks at the text label, not at the number. The rule route
    // tests a code against this table and applyRules looks it up again, so a new field has to be
    // added in one place.
    static const std::map<std::string, std::string> columns{
        {"sku", "sku"},           {"product_name", "product_name"},   {"opis", "opis"},
        {"customer_name", "customer_name"}, {"customer_code", "customer_code"}, {"doc_no", "doc_no_label"}};
    return columns;
}

// The condition of a match type on a column's folded text, its one value
// the folded pattern (bound twice where it appears twice); none for an
// unknown type.
std::optional<std::string> ruleConditionOf(const std::string &matchType, const std::string &column)
{
    // A null column is read as empty text, since a comparison with null would be neither true nor
    // false. The column is folded here in SQL, so the caller must bind a pattern that is already
    // folded, as applyRules does.
    const std::string text = "folded(COALESCE(" + column + ", ''))";
    // instr counts positions from 1 and answers 0 for no match: "usluga" in "usluga montaže na
    // objektu" gives 1.
    if (matchType == "contains")
        return "instr(" + text + ", ?1) > 0";
    if (matchType == "equals")
        return text + " = ?1";
    // The text is cut to the pattern's length before comparing: for the pattern "vp-" the text
    // "vp-5001" is cut to "vp-" and matches. Unlike LIKE, this gives "%" and "_" in a pattern no
    // special meaning.
    if (matchType == "starts_with")
        return "substr(" + text + ", 1, length(?1)) = ?1";
    // The two callers read this differently: the rule route refuses the request, while applyRules
    // passes over the stored rule and goes on with the next.
    return std::nullopt;
}

// Marks the lines of `importId` in `table` (the stored or the staged lines)
// from id `firstLineId` on that an active rule matches (letter case folded
// as searches fold it); answers how many it marked.
long long applyRules(Db &db, const std::string &table, long long importId, long long firstLineId)
{
    long long marked = 0;
    // The order decides which rule gets a line. The update below takes lines with excluded = 0, so
    // of two matching rules with priorities 50 and 100 the one with 50 marks the line and leaves
    // its id there, and the other finds it already taken.
    for (const auto &rule : db.query("SELECT id, field_name, match_type, pattern FROM wholesale_exclusion_rules "
                                     "WHERE active = 1 ORDER BY priority, id")) {
        const auto column = ruleColumns().find(rule.at("field_name").get<std::string>());
        // A stored rule with a code unknown to the table is passed over, so one such row does not
        // stop an import.
        if (column == ruleColumns().end())
            continue;
        const auto condition = ruleConditionOf(rule.at("match_type").get<std::string>(), column->second);
        if (!condition)
            continue;
        // The numbered parameters let the condition use ?1 twice with one bound value; the order
        // of the list below is pattern, rule id, import, first line. Table and column names cannot
        // be bound and are joined in as text. Because a marked line is not matched again, the sum
        // counts lines, not matches.
        marked += db.run("UPDATE " + table + " SET excluded = 1, excluded_rule_id = ?2 WHERE import_id = ?3 AND "
                         "id >= ?4 AND excluded = 0 AND " + *condition,
                         {foldedText(rule.at("pattern").get<std::string>()), rule.at("id"), importId, firstLineId});
    }
    return marked;
}

// Lines come without a cost: the catalogue's purchase price gives it, and an
// article the catalogue does not know is costed at three quarters of its
// net amount.
void fillCosts(Db &db, const std::string &table, long long importId, long long firstLineId)
{
    // The product is null when the article is unknown, its purchase price is null or the quantity
    // is null, and COALESCE then takes the share of revenue. Quantity 4 at a purchase price of
    // 2.50 costs 10.00; an unknown article with revenue 20.00 costs 15.00. The outer sku carries
    // its table's name because a bare "sku" inside the subquery would mean the one in articles. A
    // cost already present is kept.
    db.run("UPDATE " + table + " SET cost_total = ROUND(COALESCE(quantity * (SELECT purchase_price FROM articles "
           "WHERE articles.sku = " + table + ".sku), COALESCE(revenue, 0) * 0.75), 2) "
           "WHERE import_id = ? AND id >= ? AND cost_total IS NULL",
           {importId, firstLineId});
    // This must follow the update above, which fills the cost_total it subtracts. Revenue 20.00
    // and cost 15.00 give 5.00 for both profit and margin. The test is on profit alone, so a line
    // that came with a profit keeps its margin as it is too.
    db.run("UPDATE " + table + " SET profit_amount = ROUND(COALESCE(revenue, 0) - cost_total, 2), "
           "margin_amount = ROUND(COALESCE(revenue, 0) - cost_total, 2) "
           "WHERE import_id = ? AND id >= ? AND profit_amount IS NULL",
           {importId, firstLineId});
}

// Rewrites the day rows of [from, to] from the stored lines.
void rewriteDaily(Db &db, const Json &from, const Json &to)
{
    // A null bound, for instance, means there is no span of days to rewrite, and the table stays
    // as it is.
    if (!from.is_string() || !to.is_string())
        return;
    // The delete comes first so that a day whose lines are all gone loses its row: the insert
    // below makes rows for days that still have lines. Neither statement opens a transaction, so
    // the caller's has to cover both, or a failure between them would leave the days empty.
    db.run("DELETE FROM wholesale_daily WHERE date BETWEEN ? AND ?", {from, to});
    // The column `excluded` takes the revenue of the excluded lines, not their number. `count` is
    // the number of notes with a kept line: CASE gives null for an excluded line, and
    // COUNT(DISTINCT) skips nulls. Kept lines of 100 and 40 on one note and an excluded line of 30
    // give revenue 140, count 1 and excluded 30. A day with nothing but excluded lines still gets
    // its row, with revenue 0.
    db.run("INSERT INTO wholesale_daily(date, revenue, count, excluded, quantity, profit, margin, vat, base, cost) "
           "SELECT date, ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(revenue, 0) ELSE 0 END), 2), "
           "COUNT(DISTINCT CASE WHEN excluded = 0 THEN doc_no_label END), "
           "ROUND(SUM(CASE WHEN excluded = 1 THEN COALESCE(revenue, 0) ELSE 0 END), 2), "
           "SUM(CASE WHEN excluded = 0 THEN quantity ELSE 0 END), "
           "ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(profit_amount, 0) ELSE 0 END), 2), "
           "ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(margin_amount, 0) ELSE 0 END), 2), "
           "ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(vat_amount, 0) ELSE 0 END), 2), "
           "ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(base_amount, 0) ELSE 0 END), 2), "
           "ROUND(SUM(CASE WHEN excluded = 0 THEN COALESCE(cost_total, 0) ELSE 0 END), 2) "
           "FROM wholesale_lines WHERE date BETWEEN ? AND ? GROUP BY date",
           {from, to});
}

// The delivery notes' import: a line without a real date, an article or a
// customer cannot be analysed and is skipped. Lines are costed and the
// exclusion rules applied as each chunk comes, so a chunk answers the lines
// it keeps; the days of `wholesale_daily` follow every finalize and deletion.
const imports::LineImport &wholesaleImport()
{
    // Built once, on the first call, and then shared by reference. The routes and the seed both
    // take it from here, so they work by the same description of a delivery note.
    static const imports::LineImport kind = [] {
        using namespace imports;
        LineImport k;
        k.name = "wholesale";
        k.fingerprintLetter = "w";
        // The column takes no null, which holds because `accept` gives a label to each line it
        // lets through.
        k.columnDecls = {{kDocNoLabel, "TEXT NOT NULL"}};
        // A new line starts as counted, and applyRules looks for just that state; the rule id
        // stays null until a rule marks the line.
        k.extraColumns = {{"excluded", "INTEGER NOT NULL DEFAULT 0"}, {"excluded_rule_id", "INTEGER"}};
        k.indexSql = "CREATE INDEX IF NOT EXISTS wholesale_lines_date ON wholesale_line_rows(date, doc_no_label); "
                     "CREATE INDEX IF NOT EXISTS wholesale_lines_customer ON wholesale_line_rows(customer_code, date); "
                     "CREATE INDEX IF NOT EXISTS wholesale_lines_import ON wholesale_line_rows(import_id);";
        // The same test stands in filterOf and in the document details. The three must agree, or
        // an import's totals would differ from the analysis screens.
        k.keptLines = "excluded = 0";
        // Date and label count together here, as in docKey and in the GROUP BY of the queries
        // below: the label "VP-1" on two dates is two notes. The separator keeps the two parts
        // apart in the joined text.
        k.docCount = "distinct_texts(date, '|', doc_no_label)";
        // A delivery note is its date and label; a line with neither a
        // label nor a number (labelled "0") belongs to no note.
        k.docKey = "date, doc_no_label";
        k.docLabel = "doc_no_label";
        k.numberless = "doc_no_label = '0'";
        // Works on the line in place: true keeps it with the values as changed here, false skips
        // it. The required fields are tested first, before anything is filled in, so a default can
        // never stand in for a missing article or customer.
        k.accept = [](LineValues &v) {
            const auto filled = [](const LineValue &x) { return x.isText() && !x.text.empty(); };
            if (!v[kDate].isText() || !isShopDate(v[kDate].text) || !filled(v[kSku]) || !filled(v[kCustomerCode]))
                return false;
            // The label is the note's key: written with a blank around it,
            // or in another case, it is still the same note.
            if (v[kDocNoLabel].isText())
                v[kDocNoLabel].setText(documentLabel(v[kDocNoLabel].text));
            // The label is brought to its common form before this and tested after it, so a label
            // that ends up empty still falls back to the document number.
            fillRecordDefaults(v);
            // A line with number 5001 and no label gets the label "5001". Number 0 gives "0", the
            // label that `numberless` above sets apart.
            if (!filled(v[kDocNoLabel]))
                v[kDocNoLabel].setText(std::to_string(v[kDocNo].whole));
            // A null name takes the article's code, so lists have something to show; an empty text
            // is not null and stays. The customer's name below is handled the same way.
            if (v[kProductName].isNull())
                v[kProductName] = v[kSku];
            if (v[kCustomerName].isNull())
                v[kCustomerName] = v[kCustomerCode];
            return true;
        };
        // The answer is the number of lines the rules marked, not the number kept. Passing on
        // firstId limits both steps to the new chunk, so lines of earlier chunks are neither
        // costed nor counted again.
        k.afterChunk = [](Db &db, const std::string &table, long long importId, long long firstId) {
            fillCosts(db, table, importId, firstId);
            return applyRules(db, table, importId, firstId);
        };
        // Called with the first and last day touched; the rewrite reads the stored lines, so it
        // must run after they have changed.
        k.afterChange = rewriteDaily;
        return k;
    }();
    return kind;
}

using imports::inTransaction;
using imports::lineColumnList;
using imports::rangeOf;
using imports::recordOf;

// The kept lines of a period, narrowed by a search over the document label
// and the customer: the WHERE part and its values.
struct Filter
{
    // Starts at " FROM", so a caller puts its SELECT list in front and its GROUP BY, ORDER BY or
    // LIMIT behind. The values in `args` stand in the order of the question marks, so whoever adds
    // a condition adds its value at the end as well.
    std::string where;
    std::vector<Json> args;
};
Filter filterOf(const imports::DateRange &range, const std::string &q)
{
    // Both ends of the period are included. The two dates are in `args` before the search adds its
    // own values, matching their order in the text.
    Filter f{" FROM wholesale_lines WHERE excluded = 0 AND date BETWEEN ? AND ?", {range.from, range.to}};
    f.where += foldedContains({"doc_no_label", "customer_name", "customer_code"}, q, f.args);
    return f;
}

// Sortable document columns; anything else sorts by date.
std::string docSortColumn(const std::string &key)
{
    // ORDER BY cannot take a column as a bound value, so the name is joined into the SQL, and what
    // gets there is a name from this table, not the request's text. The values are column aliases
    // of kDocSelect and must change with it.
    static const std::map<std::string, std::string> keys{{"date", "date"},
                                                         {"docNo", "docNo"},
                                                         {"customerName", "customerName"},
                                                         {"lineCount", "lineCount"},
                                                         {"totalNet", "totalNet"}};
    auto it = keys.find(key);
    return it == keys.end() ? "date" : it->second;
}

// Sortable line columns of the export; anything else sorts by date.
std::string lineSortColumn(const std::string &key)
{
    // These are columns of the line table, not the aliases docSortColumn uses: "docNo" means the
    // number here, and both "revenue" and "totalNet" sort by revenue.
    static const std::map<std::string, std::string> keys{
        {"date", "date"},         {"docNo", "doc_no"},       {"customerName", "customer_name"},
        {"sku", "sku"},           {"productName", "product_name"}, {"quantity", "quantity"},
        {"revenue", "revenue"},   {"totalNet", "revenue"},   {"profitAmount", "profit_amount"}};
    auto it = keys.find(key);
    return it == keys.end() ? "date" : it->second;
}

// Turns a metric's code into the SQL sum that the top list both shows and sorts by; an unknown
// code gives the quantity. The text goes into the query as it is, so it must come from this table.
std::string wholesaleMetricExpr(const std::string &metric)
{
    static const std::map<std::string, std::string> metrics{
        {"quantity", "SUM(quantity)"},   {"revenue", "SUM(COALESCE(revenue, 0))"},
        {"profit", "SUM(COALESCE(profit_amount, 0))"}, {"cost", "SUM(COALESCE(cost_total, 0))"},
        {"vat", "SUM(COALESCE(vat_amount, 0))"}, {"base", "SUM(COALESCE(base_amount, 0))"}};
    auto it = metrics.find(metric);
    return it == metrics.end() ? metrics.at("quantity") : it->second;
}

// One document's totals, grouped by date and label.
const char *kDocSelect = "SELECT date, MIN(doc_no) AS docNo, doc_no_label AS docNoLabel, "
                         "MAX(COALESCE(customer_code, '')) AS customerCode, "
                         "MAX(COALESCE(customer_name, '')) AS customerName, COUNT(*) AS lineCount, "
                         "SUM(quantity) AS totalQty, ROUND(SUM(COALESCE(revenue, 0)), 2) AS totalNet, "
                         "ROUND(SUM(COALESCE(profit_amount, 0)), 2) AS totalProfit";

// Takes the values by copy because it sorts them, and the caller's list keeps its order. An even
// count averages the middle two: 10, 20, 40 and 100 give 30, while 10, 20 and 40 give 20. An empty
// list gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A percentage with one decimal: 1 of 3 becomes 333.3, is rounded to 333 and gives 33.3. A whole
// of zero or less gives 0, which avoids the division; a negative part, such as a loss, gives a
// negative percentage.
double pct(double part, double whole) { return whole > 0 ? std::round(part / whole * 1000.0) / 10.0 : 0.0; }

// Running totals of one customer while customersOf walks through the documents. `docs` holds one
// net amount per document, so its size is the document count and its values give the median.
struct CustomerAcc
{
    std::string code, name;
    double qty = 0, net = 0, profit = 0;
    std::vector<double> docs;
};

// Rounds money on the way out, so sums keep their full precision until here. The two risk fields
// are neutral values, so each customer has the same members; the customers route overwrites them
// for those it finds risky.
Json customerJson(const CustomerAcc &c)
{
    const double avg = c.docs.empty() ? 0 : c.net / double(c.docs.size());
    return Json{{"customerCode", c.code},
                {"customerName", c.name},
                {"docsCount", c.docs.size()},
                {"totalQty", c.qty},
                {"totalNet", money(c.net)},
                {"totalProfit", money(c.profit)},
                {"avgDocNet", money(avg)},
                {"medianDocNet", money(median(c.docs))},
                {"marginPct", pct(c.profit, c.net)},
                {"riskScore", 0.0},
                {"riskReason", ""}};
}

// Per-customer totals of a period from its documents.
std::vector<CustomerAcc> customersOf(Db &db, const Filter &f)
{
    std::map<std::string, CustomerAcc> byCode;
    // The query gives one row per document. Its customer code is the greatest among the document's
    // lines, so each document goes whole to one customer and is counted once.
    for (const auto &d : db.query(std::string(kDocSelect) + f.where + " GROUP BY date, doc_no_label", f.args)) {
        const std::string code = d.at("customerCode").get<std::string>();
        CustomerAcc &c = byCode[code];
        c.code = code;
        // The first name that is not empty stands for the code, even if later documents spell it
        // differently.
        if (c.name.empty())
            c.name = d.at("customerName").get<std::string>();
        // SUM is null when all quantities of a document are null, hence the test. The two amounts
        // are summed over COALESCE in kDocSelect and are always numbers.
        c.qty += d.at("totalQty").is_number() ? d.at("totalQty").get<double>() : 0.0;
        c.net += d.at("totalNet").get<double>();
        c.profit += d.at("totalProfit").get<double>();
        c.docs.push_back(d.at("totalNet").get<double>());
    }
    // The map hands the customers over in order of their code. The stable sorts of the customers
    // route rely on this for a fixed order among equals.
    std::vector<CustomerAcc> out;
    for (auto &[code, c] : byCode)
        out.push_back(std::move(c));
    return out;
}

} // namespace

TESMOR_ROUTES(wholesale)
{
    imports::installLineImport(ctx, wholesaleImport());
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS wholesale_exclusion_rules(
            id INTEGER PRIMARY KEY AUTOINCREMENT, active INTEGER NOT NULL DEFAULT 1,
            field_name TEXT NOT NULL, match_type TEXT NOT NULL, pattern TEXT NOT NULL,
            reason TEXT NOT NULL DEFAULT '', priority INTEGER NOT NULL DEFAULT 100,
            created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    )sql");
    // The handlers capture this reference by reference, which binds them to ctx.db itself. They
    // may run after this function has returned, but not after `ctx.db` is gone.
    Db &db = ctx.db;

    // ---- analysis
    ctx.route("GET", "/wholesale_stats.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const Filter f = filterOf(*range, {});
        // An aggregate without GROUP BY gives one row even for a period with no lines: the sums
        // are then 0 through COALESCE and the two dates null. A transaction is a distinct pair of
        // date and label, not a line.
        const auto s = db.one(
            "SELECT COALESCE(SUM(quantity), 0) AS totalQuantity, COUNT(DISTINCT sku) AS uniqueProducts, "
            "COUNT(DISTINCT date || '|' || doc_no_label) AS transactionCount, COUNT(DISTINCT date) AS dayCount, "
            "MIN(date) AS dateFrom, MAX(date) AS dateTo, ROUND(COALESCE(SUM(revenue), 0), 2) AS totalRevenue, "
            "ROUND(COALESCE(SUM(base_amount), 0), 2) AS totalBase, ROUND(COALESCE(SUM(vat_amount), 0), 2) AS totalVat, "
            "ROUND(COALESCE(SUM(cost_total), 0), 2) AS totalCost, "
            "ROUND(COALESCE(SUM(margin_amount), 0), 2) AS totalMargin, "
            "ROUND(COALESCE(SUM(profit_amount), 0), 2) AS totalProfit, "
            "ROUND(COALESCE(SUM(discount_amount), 0), 2) AS totalDiscountAmount" + f.where,
            f.args);
        sendOk(res, Json{{"stats", s.rowOr(Json())}});
    });

    ctx.route("GET", "/wholesale_top.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        // A value outside the bounds is not cut to them but replaced by the default: a limit of
        // 500 gives 10, not 100.
        const long long limit = wholeIn(param(req, "limit"), 1, 100).value_or(10);
        const std::string metric = param(req, "metric", "quantity");
        const std::string expr = wholesaleMetricExpr(metric);
        Filter f = filterOf(*range, {});
        // LIMIT is the last question mark in the query below, so its value goes in after the
        // filter's.
        f.args.push_back(limit);
        Json rows = Json::array();
        // Sorting uses the unrounded sum, so articles whose rounded values look equal still stand
        // in their true order; the sku settles real ties and keeps the list the same between
        // calls.
        for (auto &r : db.query("SELECT sku, MAX(product_name) AS name, ROUND(" + expr + ", 2) AS value, "
                                "MAX(jmj) AS jmj, SUM(quantity) AS qty" + f.where + " GROUP BY sku ORDER BY " + expr +
                                    " DESC, sku LIMIT ?",
                                f.args)) {
            r["metric"] = metric;
            rows.push_back(r);
        }
        sendOk(res, rows);
    });

    ctx.route("GET", "/wholesale_docs.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
        const long long pageSize = wholeIn(param(req, "pageSize"), 1, 500).value_or(10);
        const std::string sortBy = param(req, "sortBy", "date");
        // The direction is joined into the SQL as text, so it is one of two fixed words; anything
        // but "asc" sorts downwards.
        const std::string sortDir = param(req, "sortDir") == "asc" ? "asc" : "desc";
        Filter f = filterOf(*range, param(req, "q"));
        // The inner query gives one row per document and the outer one counts them, so the total
        // is of documents, not lines. It must run before the page's values are added to f.args,
        // because it has no question marks for them.
        const auto total =
            db.one("SELECT COUNT(*) AS n FROM (SELECT 1" + f.where + " GROUP BY date, doc_no_label)", f.args).value("n", Json());
        f.args.push_back(pageSize);
        // Page 3 with 10 to a page skips 20 rows. With both limits above the product stays below
        // 500 million.
        f.args.push_back((page - 1) * pageSize);
        // Date and label identify a document, so adding them after the chosen column leaves no
        // ties. Without that, documents with equal totals could change places between two calls
        // and appear on two pages or on none.
        const Json items = db.query(std::string(kDocSelect) + f.where + " GROUP BY date, doc_no_label ORDER BY " +
                                        docSortColumn(sortBy) + " " + sortDir + ", date " + sortDir +
                                        ", docNoLabel " + sortDir + " LIMIT ? OFFSET ?",
                                    f.args);
        sendOk(res, Json{{"items", items},  {"page", page},     {"pageSize", pageSize},
                         {"total", total},  {"sortBy", sortBy}, {"sortDir", sortDir}});
    });

    ctx.route("GET", "/wholesale_customers.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const size_t limit = size_t(wholeIn(param(req, "limit"), 1, 100).value_or(10));
        const size_t listLimit = size_t(wholeIn(param(req, "list_limit"), 1, 1000).value_or(200));
        const size_t riskLimit = size_t(wholeIn(param(req, "risk_limit"), 1, 100).value_or(10));
        const Filter f = filterOf(*range, param(req, "q"));
        std::vector<CustomerAcc> customers = customersOf(db, f);

        // Risky: in the upper quartile of turnover, with a margin of at most 8 % or no profit.
        std::vector<double> nets;
        for (const auto &c : customers)
            nets.push_back(c.net);
        std::sort(nets.begin(), nets.end());
        // The index is rounded down, so the bound is the net amount of a real customer: for 100,
        // 200, 300, 400 and 500 it is floor(0.75 * 4) = 3, which gives 400. The list must be
        // sorted first, and an empty one would have no last index to count from.
        const double p75 = nets.empty() ? 0 : nets[size_t(std::floor(0.75 * double(nets.size() - 1)))];
        std::vector<Json> risky;
        std::vector<std::pair<double, Json>> riskyScored;
        for (const auto &c : customers) {
            const double margin = pct(c.profit, c.net);
            if (c.net <= 0 || c.net < p75 || (margin > 8.0 && c.profit > 0))
                continue;
            Json j = customerJson(c);
            // Turnover against the bound, times a factor that is 1 at a margin of 8 % and grows by
            // one for each percent below. A net of 500 with a bound of 400 and a margin of 5 %
            // scores 1.25 * 4 = 5; a margin of -2 % would make the factor 11. The bound can be
            // zero or negative when many customers have returns, so the divisor is at least 1.
            j["riskScore"] = std::round((c.net / std::max(p75, 1.0)) * (8.0 - std::min(margin, 8.0) + 1.0) * 100.0) / 100.0;
            j["riskReason"] = c.profit <= 0 ? "profit ≤ 0" : "niska marža";
            // The score is read before the object is moved: std::move by itself moves nothing, and
            // the pair is built inside emplace_back, after both arguments have been evaluated.
            riskyScored.emplace_back(j["riskScore"].get<double>(), std::move(j));
        }
        std::stable_sort(riskyScored.begin(), riskyScored.end(), [](auto &a, auto &b) { return a.first > b.first; });
        Json riskyJson = Json::array();
        for (size_t i = 0; i < riskyScored.size() && i < riskLimit; ++i)
            riskyJson.push_back(riskyScored[i].second);

        // Sorts pointers, so the customers themselves stay in code order and equal ones come out
        // in that order. Both calls come before the sort of `customers` below, which changes that
        // order.
        auto topBy = [&](auto key) {
            std::vector<const CustomerAcc *> order;
            for (const auto &c : customers)
                order.push_back(&c);
            std::stable_sort(order.begin(), order.end(), [&](auto *a, auto *b) { return key(*a) > key(*b); });
            Json out = Json::array();
            for (size_t i = 0; i < order.size() && i < limit; ++i)
                out.push_back(customerJson(*order[i]));
            return out;
        };
        const Json byDocs = topBy([](const CustomerAcc &c) { return double(c.docs.size()); });
        const Json byValue = topBy([](const CustomerAcc &c) { return c.net; });
        std::stable_sort(customers.begin(), customers.end(), [](auto &a, auto &b) { return a.net > b.net; });
        Json items = Json::array();
        for (size_t i = 0; i < customers.size() && i < listLimit; ++i)
            items.push_back(customerJson(customers[i]));

        // These totals run over all customers found, not just the listed ones, so the limits do
        // not change them. The documents are gathered into one list because the overall median
        // cannot be worked out from the customers' medians.
        double qty = 0, net = 0, profit = 0;
        std::vector<double> docs;
        for (const auto &c : customers) {
            qty += c.qty;
            net += c.net;
            profit += c.profit;
            docs.insert(docs.end(), c.docs.begin(), c.docs.end());
        }
        const Json overview{{"docsCount", docs.size()},
                            {"customersCount", customers.size()},
                            {"totalQty", qty},
                            {"totalNet", money(net)},
                            {"totalProfit", money(profit)},
                            {"avgDocNet", money(docs.empty() ? 0 : net / double(docs.size()))},
                            {"medianDocNet", money(median(docs))}};
        // The share compares with the retail till lines of the same period (net of VAT).
        const auto retail = db.one("SELECT COALESCE(SUM(quantity), 0) AS q, COALESCE(SUM(base_amount), 0) AS n, "
                                   "COALESCE(SUM(profit_amount), 0) AS p FROM sales_lines WHERE date BETWEEN ? AND ?",
                                   {range->from, range->to});
        const double rq = retail.value("q", 0.0).get<double>(), rn = retail.value("n", 0.0).get<double>(),
                     rp = retail.value("p", 0.0).get<double>();
        // Each share is the wholesale part of wholesale and retail together: a net of 300 against
        // 700 in retail gives 30.0. Totals are rounded after adding, not added from rounded parts.
        const Json share{{"qtyWholesale", qty},
                         {"qtyRetail", rq},
                         {"qtyTotal", qty + rq},
                         {"qtyWholesaleSharePct", pct(qty, qty + rq)},
                         {"netWholesale", money(net)},
                         {"netRetail", money(rn)},
                         {"netTotal", money(net + rn)},
                         {"netWholesaleSharePct", pct(net, net + rn)},
                         {"profitWholesale", money(profit)},
                         {"profitRetail", money(rp)},
                         {"profitTotal", money(profit + rp)},
                         {"profitWholesaleSharePct", pct(profit, profit + rp)}};
        sendOk(res, Json{{"items", items},
                         {"topByDocs", byDocs},
                         {"topByValue", byValue},
                         {"riskyCustomers", riskyJson},
                         {"overview", overview},
                         {"share", share}});
    });

    ctx.route("GET", "/wholesale_customer_details.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const std::string code = param(req, "customer_code");
        const std::string name = param(req, "customer_name");
        if (code.empty() && name.empty())
            return sendError(res, 400, "Nedostaje kupac");
        const size_t topLimit = size_t(wholeIn(param(req, "top_limit"), 1, 100).value_or(10));
        const size_t docsLimit = size_t(wholeIn(param(req, "docs_limit"), 1, 200).value_or(20));
        Filter f = filterOf(*range, {});
        // The code wins when both are given; the name is used when there is no code. Both are
        // compared exactly, and the condition and its value are added together so that they stay
        // in step.
        if (!code.empty()) {
            f.where += " AND customer_code = ?";
            f.args.push_back(code);
        } else {
            f.where += " AND customer_name = ?";
            f.args.push_back(name);
        }
        const auto customers = customersOf(db, f);
        // A customer with no kept lines in the period is no error: the summary is null and the
        // lists below are empty.
        const Json summary = customers.empty() ? Json() : customerJson(customers.front());
        // Summed in two steps, first per document and then per month ("2025-06"), so that the
        // average is per document: notes of 100 and 300 give 200 however many lines they have.
        const Json monthly = db.query(
            "SELECT month, COUNT(*) AS docsCount, SUM(q) AS totalQty, ROUND(SUM(n), 2) AS totalNet, "
            "ROUND(SUM(p), 2) AS totalProfit, ROUND(AVG(n), 2) AS avgDocNet FROM (SELECT substr(date, 1, 7) AS month, "
            "SUM(quantity) AS q, SUM(COALESCE(revenue, 0)) AS n, SUM(COALESCE(profit_amount, 0)) AS p" +
                f.where + " GROUP BY date, doc_no_label) GROUP BY month ORDER BY month",
            f.args);
        // Each list has its own limit as the last value, so each works on a copy and f.args keeps
        // just the filter's values.
        std::vector<Json> topArgs = f.args;
        topArgs.push_back(Json(topLimit));
        const Json topProducts = db.query(
            "SELECT sku, MAX(product_name) AS productName, SUM(quantity) AS totalQty, "
            "ROUND(SUM(COALESCE(revenue, 0)), 2) AS totalNet, COUNT(DISTINCT date || '|' || doc_no_label) AS docsCount, "
            "ROUND(SUM(COALESCE(profit_amount, 0)), 2) AS totalProfit" +
                f.where + " GROUP BY sku ORDER BY totalNet DESC, sku LIMIT ?",
            topArgs);
        std::vector<Json> docArgs = f.args;
        docArgs.push_back(Json(docsLimit));
        const Json recentDocs = db.query(
            "SELECT date, doc_no_label AS docNoLabel, COUNT(*) AS lineCount, SUM(quantity) AS totalQty, "
            "ROUND(SUM(COALESCE(revenue, 0)), 2) AS totalNet, ROUND(SUM(COALESCE(profit_amount, 0)), 2) AS totalProfit" +
                f.where + " GROUP BY date, doc_no_label ORDER BY date DESC, doc_no_label DESC LIMIT ?",
            docArgs);
        sendOk(res, Json{{"summary", summary},
                         {"monthly", monthly},
                         {"topProducts", topProducts},
                         {"recentDocs", recentDocs}});
    });

    ctx.route("GET", "/wholesale_doc_details.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string date = param(req, "date");
        const std::string label = param(req, "doc_no");
        // The parameter `doc_no` carries the label, which the lists answer as docNoLabel, not the
        // number; the length is measured in bytes.
        if (!isDate(date) || label.empty() || label.size() > 100)
            return sendError(res, 400, "Neispravan dokument");
        const std::vector<Json> args{date, label};
        // With GROUP BY there is no row at all for an unknown document or one whose lines are all
        // excluded. The answer is then a null summary and an empty list, not an error.
        const auto summary = db.one(std::string(kDocSelect) +
                                        " FROM wholesale_lines WHERE excluded = 0 AND date = ? AND doc_no_label = ? "
                                        "GROUP BY date, doc_no_label",
                                    args);
        const Json items = db.query("SELECT sku, product_name AS productName, jmj, quantity, mpc AS unitPrice, "
                                    "revenue AS netAmount, discount_amount AS discountAmount, cost_total AS costTotal, "
                                    "profit_amount AS profitAmount FROM wholesale_lines "
                                    "WHERE excluded = 0 AND date = ? AND doc_no_label = ? ORDER BY id",
                                    args);
        sendOk(res, Json{{"summary", summary.rowOr(Json())}, {"items", items}});
    });

    ctx.route("GET", "/wholesale_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto range = rangeOf(req, res);
        if (!range)
            return;
        const bool exportAll = param(req, "export") == "1";
        const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
        // The larger bound applies just to an export. A page size of 20000 without export=1 is out
        // of bounds and falls back to 10.
        const long long pageSize = wholeIn(param(req, "pageSize"), 1, exportAll ? 50000 : 500).value_or(10);
        const std::string sortBy = param(req, "sortBy", "date");
        const std::string sortDir = param(req, "sortDir") == "asc" ? "asc" : "desc";
        Filter f = filterOf(*range, param(req, "q"));
        const auto total = db.one("SELECT COUNT(*) AS n" + f.where, f.args).value("n", Json());
        f.args.push_back(pageSize);
        f.args.push_back((page - 1) * pageSize);
        Json items = Json::array();
        // The id settles ties among lines with the same date or amount, so pages neither repeat
        // nor skip a line.
        for (const auto &r : db.query("SELECT " + lineColumnList() + f.where + " ORDER BY " + lineSortColumn(sortBy) +
                                          " " + sortDir + ", id " + sortDir + " LIMIT ? OFFSET ?",
                                      f.args))
            items.push_back(recordOf(r));
        sendOk(res, Json{{"items", std::move(items)}, {"page", page},     {"pageSize", pageSize},
                         {"total", total},            {"sortBy", sortBy}, {"sortDir", sortDir}});
    });

    // ---- exclusion rules
    auto ruleJson = [](const Db::Row &r) {
        // The table keeps the state as 0 or 1; the answer, like the request, has it as true or
        // false.
        Json o = r;
        o["active"] = r.at("active").get<long long>() == 1;
        return o;
    };
    // The handlers take copies of this pointer and of ruleJson, because both names end with this
    // function while the handlers run later. The text itself is a literal and stays.
    const char *ruleColumnsSql = "SELECT id, active, field_name, match_type, pattern, reason, priority, created_at, "
                                 "updated_at FROM wholesale_exclusion_rules";

    ctx.route("GET", "/wholesale_exclusion_rules.php", [&db, ruleJson, ruleColumnsSql](const httplib::Request &req,
                                                                                      httplib::Response &res) {
        // Without the parameter just the active rules are listed; the value "0" asks for all of
        // them.
        const bool activeOnly = param(req, "active_only", "1") != "0";
        Json items = Json::array();
        for (const auto &r : db.query(std::string(ruleColumnsSql) + (activeOnly ? " WHERE active = 1" : "") +
                                      " ORDER BY priority, id"))
            items.push_back(ruleJson(r));
        sendOk(res, Json{{"items", std::move(items)}});
    });

    ctx.route("POST", "/wholesale_exclusion_rules.php", [&db, ruleJson, ruleColumnsSql](const httplib::Request &req,
                                                                                       httplib::Response &res) {
        const Json b = requestJson(req);
        // The presence of an id decides between a change and a new rule. An id that is present but
        // invalid is refused, not taken as a new rule. The upper bound is 2^53, up to which a
        // double holds each whole number exactly.
        const bool hasId = b.is_object() && b.contains("id");
        const auto id = hasId ? wholeIn(b["id"], 1, 1LL << 53) : std::nullopt;
        if (hasId && !id)
            return sendError(res, 400, "Neispravno pravilo: neispravna vrijednost polja \"id\"");
        // A new rule takes every member; a change keeps what its request does
        // not carry and checks the rest (null is no field, match, pattern,
        // state or priority: refused; a null reason keeps the stored one).
        const auto checked = [&](const char *key) { return !hasId || b.contains(key); };
        const Json &field = member(b, "field_name");
        const Json &match = member(b, "match_type");
        const Json &pattern = member(b, "pattern");
        const auto reason = limitedText(b, tesmor::limits::wholesaleRules::reason, res);
        const Json &active = member(b, "active");
        const auto priority = wholeIn(member(b, "priority"), -1'000'000, 1'000'000);
        if (checked("field_name") && (!field.is_string() || !ruleColumns().contains(field.get<std::string>())))
            return sendError(res, 400, "Neispravno pravilo: nepoznato polje");
        // The column "x" is a filler: what matters is whether the match type yields a condition,
        // and the text is thrown away.
        if (checked("match_type") && (!match.is_string() || !ruleConditionOf(match.get<std::string>(), "x")))
            return sendError(res, 400, "Neispravno pravilo: nepoznata vrsta usporedbe");
        // An empty pattern with "starts_with" would compare empty text with empty text and mark
        // all lines of an import, so it is refused here.
        if (checked("pattern")) {
            if (!pattern.is_string() || pattern.get<std::string>().empty())
                return sendError(res, 400, "Neispravno pravilo: uzorak je obavezan");
            if (!limitedText(b, tesmor::limits::wholesaleRules::pattern, res))
                return;
        }
        // limitedText has already written its refusal into the answer, so nothing more is sent
        // here.
        if (!reason)
            return;
        const bool badActive = checked("active") && !active.is_boolean(), badPriority = checked("priority") && !priority;
        if (badActive || badPriority)
            return sendError(res, 400, std::string("Neispravno pravilo: neispravna vrijednost polja \"") +
                                           (badActive ? "active" : "priority") + "\"");
        const std::string now = utcNowText();
        // Writing and reading back share one transaction, so the answer shows the row as this
        // request saved it. An empty result means the id has no rule. Saving does not touch stored
        // lines: applyRules runs on an import's new lines, so earlier ones keep their marks.
        const auto saved = inTransaction(db, [&]() -> Db::MaybeRow {
            long long ruleId = 0;
            if (id) {
                std::vector<Json> args;
                // The list names all members, including those the request left out, whose values
                // here are mere fillers (0 for the state, null for the priority). carriedSet picks
                // the ones present: id 3 with priority 20 changes the priority and, below, the
                // time.
                std::string set = carriedSet(b,
                                             {{"active", active.is_boolean() && active.get<bool>() ? 1 : 0},
                                              {"field_name", field},
                                              {"match_type", match},
                                              {"pattern", pattern},
                                              {"reason", *reason},
                                              {"priority", priority ? Json(*priority) : Json()}},
                                             args);
                // A request with nothing but an id gives an empty list, where a leading comma
                // would break the statement. The time is set in either case, so SET always has a
                // column. Its value and then the id are added last, in the order of their question
                // marks.
                set += std::string(set.empty() ? "" : ", ") + "updated_at = ?";
                args.push_back(now);
                args.push_back(*id);
                if (db.run("UPDATE wholesale_exclusion_rules SET " + set + " WHERE id = ?", args) == 0)
                    return Db::MaybeRow();
                ruleId = *id;
            } else {
                // The direct reads of the state and the priority rely on the checks above: without
                // an id each member was required, so neither can be missing here.
                ruleId = db.insert("INSERT INTO wholesale_exclusion_rules(active, field_name, match_type, pattern, "
                                   "reason, priority, created_at, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                                   {active.get<bool>() ? 1 : 0, field, match, pattern, *reason, *priority, now, now});
            }
            return db.one(std::string(ruleColumnsSql) + " WHERE id = ?", {ruleId});
        });
        if (!saved)
            return sendError(res, 404, "Pravilo ne postoji");
        sendOk(res, Json{{"item", saved.visit(ruleJson, [] { return Json(); })}});
    });

    ctx.route("DELETE", "/wholesale_exclusion_rules.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(member(requestJson(req), "id"), 1, 1LL << 53);
        if (!id)
            return sendError(res, 400, "Neispravan id");
        // Only the rule goes; lines it marked stay excluded and keep its id.
        if (db.run("DELETE FROM wholesale_exclusion_rules WHERE id = ?", {*id}) == 0)
            return sendError(res, 404, "Pravilo ne postoji");
        sendOk(res, Json{{"deleted", *id}});
    });
}

// A year of delivery notes for about forty trade customers (weekdays), one
// import per month, with a few rental and service lines, and two rules. The
// day rows of `wholesale_daily` are then rewritten from these lines.
TESMOR_SEED(wholesale, 40)
{
    (void)cfg;
    // A fixed start value and plain remainders of the generator's output give the same sequence on
    // each platform, which the standard's distributions would not promise. The dates still move
    // with the current day.
    std::mt19937 rng(20250601);
    const char *firms[] = {"Elektro Horvat", "Instalacije Babić", "Struja Novak", "Kovačević gradnja",
                           "Marić elektro", "Jurić instalacije", "Vuković d.o.o.", "Knežević i sinovi",
                           "Šarić servis", "Đurđević elektro", "Čolić gradnja", "Ćurić montaža",
                           "Žagar instalacije", "Tomić elektro", "Pavlović d.o.o.", "Božić gradnja",
                           "Blažević struja", "Grgić instalacije", "Pavić elektro", "Radić montaža",
                           "Perić gradnja", "Matić elektro", "Lovrić d.o.o.", "Vidović instalacije",
                           "Mikulić elektro", "Barišić gradnja", "Filipović struja", "Jukić montaža",
                           "Kolar elektro", "Bašić d.o.o.", "Popović instalacije", "Šimić elektro",
                           "Petrović gradnja", "Mandić struja", "Lučić montaža", "Brkić elektro",
                           "Sertić d.o.o.", "Vlašić instalacije", "Kralj elektro", "Galić gradnja"};
    const int firmCount = int(std::size(firms));
    std::vector<std::pair<std::string, double>> articles; // sku, unit price
    std::vector<std::string> names;
    // Articles without a purchase price are left out, so the lines get their cost from the
    // catalogue and not from the share of revenue.
    for (const auto &a : db.query("SELECT sku, name, COALESCE(retail_price, 10) AS p FROM articles "
                                  "WHERE purchase_price IS NOT NULL ORDER BY sku LIMIT 400")) {
        // A retail price of 12.50 becomes 12.50 / 1.25 * 0.9 = 9.00. The names go into a second
        // list under the same index, so both must grow together.
        articles.emplace_back(a.at("sku").get<std::string>(), a.at("p").get<double>() / 1.25 * 0.9);
        names.push_back(a.at("name").get<std::string>());
    }
    // The lines below pick an article by remainder, which an empty list would turn into a division
    // by zero. Leaving here is before BEGIN, so no transaction stays open.
    if (articles.empty())
        return;

    using namespace std::chrono;
    const sys_days today{floor<days>(system_clock::now())};
    const sys_days first = today - days{365};
    // Held until the function returns, so that code taking the same mutex waits and does not get
    // its statements into the transaction opened by hand below.
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    const std::string stamp = utcNowText();
    // The rules must be stored before the lines, since applyRules reads them each month. This one
    // catches the service lines below by their `opis`; the rental lines do not contain the word
    // and stay counted. The second rule is inactive and marks nothing.
    db.run("INSERT INTO wholesale_exclusion_rules(active, field_name, match_type, pattern, reason, priority, "
           "created_at, updated_at) VALUES(1, 'opis', 'contains', 'usluga', 'Usluge', 100, ?, ?)",
           {stamp, stamp});
    db.run("INSERT INTO wholesale_exclusion_rules(active, field_name, match_type, pattern, reason, priority, "
           "created_at, updated_at) VALUES(0, 'customer_code', 'equals', 'INTERNO', 'Interni prijenos', 50, ?, ?)",
           {stamp, stamp});
    long long docNo = 5000;
    // The values follow the order of lineColumnList, so a change to that list needs the same
    // change here. Fifteen are bound; the nulls leave cost and profit for fillCosts to work out.
    const std::string insert = "INSERT INTO wholesale_line_rows(import_id, uploaded_at_utc, " + lineColumnList() +
                               ") VALUES(?,?,?,?,?,?,?,?,?,?,'KOM',?,?,?,NULL,NULL,?,NULL,NULL,NULL,NULL,NULL,?)";
    // The first round starts in the middle of a month, later ones on its first day. With today as
    // 10 June 2025 the rounds run from 10 to 30 June 2024, then month by month, and end with 1 to
    // 10 June 2025: thirteen imports.
    for (sys_days monthStart = first; monthStart <= today;) {
        const year_month_day ymd{monthStart};
        // Adding a month to the first day always gives a real date, which adding it to the 31st
        // would not, and December rolls over into the next year.
        const sys_days next = sys_days{(ymd.year() / ymd.month() / 1) + months{1}};
        const sys_days monthEnd = std::min(today, next - days{1});
        char name[64], digest[65];
        std::snprintf(name, sizeof name, "otpremnice_%04d_%02u.csv", int(ymd.year()), unsigned(ymd.month()));
        // Eight hexadecimal digits and a number padded to 56 places make 64 characters, and the
        // terminator fills the 65th.
        std::snprintf(digest, sizeof digest, "%08x%056d", unsigned(rng()), 1);
        const std::string uploaded = dateText(year_month_day{monthEnd}) + " 19:40:00";
        const long long importId =
            db.insert("INSERT INTO wholesale_imports(doc_name, doc_sha256, uploaded_at_utc) VALUES(?, ?, ?)",
                      {name, digest, uploaded});
        long long firstLine = 0;
        for (sys_days d = monthStart; d <= monthEnd; d += days{1}) {
            const weekday wd{d};
            if (wd == Saturday || wd == Sunday)
                continue;
            const std::string date = dateText(year_month_day{d});
            const int notes = 2 + int(rng() % 5);
            for (int n = 0; n < notes; ++n) {
                // Runs on through all months, so no two notes share a label; the first is
                // "VP-5001".
                ++docNo;
                // A few big customers buy most often.
                const int f = std::min(firmCount - 1, int(std::pow(double(rng() % 1000) / 1000.0, 1.6) * firmCount));
                char code[16];
                // The power pulls the index towards 0: a draw of 0.5 gives 0.33 * 40, index 13, so
                // about half the notes go to the first fourteen firms. Index 0 becomes the code
                // "K001".
                std::snprintf(code, sizeof code, "K%03d", f + 1);
                const std::string label = "VP-" + std::to_string(docNo);
                // Some customers get deep discounts, so a few are risky.
                const double discount = f % 7 == 3 ? 0.22 : f % 5 == 1 ? 0.12 : 0.0;
                const int lines = 1 + int(rng() % 6);
                for (int l = 0; l < lines; ++l) {
                    const size_t a = size_t(rng() % articles.size());
                    const double qty = double(1 + rng() % 20);
                    const double price = money(articles[a].second);
                    // The discount is stored as a negative amount and then added: 10 pieces at
                    // 9.00 with 22 % off give -19.80 and a net of 70.20.
                    const double disc = money(-qty * price * discount);
                    const double net = money(qty * price + disc);
                    long long id = db.insert(insert, {importId, uploaded, date, docNo, label, articles[a].first,
                                                      names[a], code, firms[f], Json(), qty, price, net, net, disc});
                    // The lowest id of the month. A note has at least one article line before any
                    // rental or service line, so the range from this id on covers those too.
                    if (!firstLine)
                        firstLine = id;
                }
                // Now and then a rental or a service on the same note.
                if (rng() % 9 == 0) {
                    // Rentals cost 40 to 159 and services 25 to 84. If the catalogue has no such
                    // article, fillCosts takes three quarters: a net of 40 costs 30.
                    const bool rental = rng() % 2;
                    const double net = money(rental ? 40.0 + rng() % 120 : 25.0 + rng() % 60);
                    db.insert(insert, {importId, uploaded, date, docNo, label, rental ? "NAJAM" : "USLUGA",
                                       rental ? "Najam opreme" : "Usluga montaže", code, firms[f],
                                       rental ? "najam mjerne opreme" : "usluga montaže na objektu", 1.0, net, net,
                                       net, 0.0});
                }
            }
        }
        // A short first or last month may fall entirely on a weekend and have no lines; its import
        // is still stored and summarised.
        if (firstLine) {
            fillCosts(db, "wholesale_line_rows", importId, firstLine);
            applyRules(db, "wholesale_line_rows", importId, firstLine);
        }
        // Comes after the rules because the kind passed in counts lines with excluded = 0, and the
        // marks must be in place by then.
        imports::summarize(db, wholesaleImport(), importId);
        monthStart = next;
    }
    // Every wholesale day now comes from the delivery notes.
    db.run("DELETE FROM wholesale_daily");
    // This call clears just the days from `first` to today; the full delete before it also removes
    // rows outside that span.
    rewriteDaily(db, dateText(year_month_day{first}), dateText(year_month_day{today}));
    db.exec("COMMIT");
}

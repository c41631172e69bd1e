// Supplier documents: vendor profiles (patterns that read one supplier's
// documents) and the parse of a document's text by them. This stand-in has no
// PDF text tool: an uploaded PDF is answered NO_PDFTOTEXT, and the client
// sends the text it extracted itself.
//
//   doc_parse_profiles(id, vendor_key UNIQUE, vendor_name, the patterns,
//                      enabled 0/1, postprocess_json, created_by_user_id)
#include "server.h"

#include "core/text/doc_item_lines.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace {

constexpr size_t kMaxDocumentBytes = 20u * 1024 * 1024;
// The text of a document the reader takes: a supplier's offer of a hundred
// pages is a few hundred kilobytes; reading holds several copies of it.
constexpr size_t kMaxDocumentTextBytes = 1024u * 1024;
const char *const kTextKeys[] = {"vendor_key",         "vendor_name",     "detect_regex",
                                 "doc_type_regex",     "date_regex",      "items_header_regex",
                                 "items_end_regex",    "ignore_recap_line_regex", "uom_regex",
                                 "item_row_regex",     "number_regex",    "postprocess_json"};

// A pattern that cannot be run: it does not compile or it hit a limit. Its
// text is Croatian: the client shows it.
struct PatternError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Why `pattern` does not compile under `flags` (Croatian, naming the field
// and the place), or nothing when it does.
std::optional<std::string> compileProblem(const std::string &pattern, uint32_t flags, const char *name)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | flags,
                                     &error, &offset, nullptr);
    if (code) {
        pcre2_code_free(code);
        return std::nullopt;
    }
    return std::string("Uzorak polja \"") + name + "\" nije ispravan izraz (greška kod " +
           countText((long long)offset + 1) + ". znaka).";
}

// The processor time one document may take over all its patterns and lines.
// Each match is bounded by itself, but a pattern that backtracks just under
// that bound on every line of a long document would still hold a thread for
// minutes; a real offer is read in milliseconds.
constexpr std::chrono::milliseconds kDocumentBudget{3000};

// The document's budget is spent: the reading stops.
struct BudgetSpent : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The processor time the calling thread has used (the request's own thread,
// so that other requests running meanwhile do not count).
std::chrono::nanoseconds threadCpuTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The budget of one document, drawn on by every pattern run on it.
class DocumentBudget
{
public:
    explicit DocumentBudget(std::chrono::nanoseconds limit) : m_end(threadCpuTime() + limit) {}
    void check() const
    {
        if (threadCpuTime() > m_end)
            throw BudgetSpent("budget");
    }

private:
    std::chrono::nanoseconds m_end;
};

// A typed pattern under the same limits as the client's: UTF without
// Unicode properties (so \b, \w, \d are ASCII), bounded steps and depth.
class Pattern
{
public:
    Pattern(const std::string &pattern, uint32_t flags, const char *name, const DocumentBudget &budget)
        : m_budget(budget)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | flags,
                               &error, &offset, nullptr);
        if (!m_code)
            throw PatternError(*compileProblem(pattern, flags, name));
        m_context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(m_context, 2'000'000);
        pcre2_set_depth_limit(m_context, 20'000);
        pcre2_set_heap_limit(m_context, 64 * 1024);
        m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
        m_name = name;
    }
    ~Pattern()
    {
        pcre2_match_data_free(m_data);
        pcre2_match_context_free(m_context);
        pcre2_code_free(m_code);
    }
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    bool find(const std::string &subject)
    {
        m_budget.check();
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                   m_data, m_context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return false;
        if (rc < 0)
            throw PatternError(m_name + ": uzorak je presložen ili neispravan");
        m_subject = &subject;
        return true;
    }
    // After find(): a group by number or name ("" when it took no part).
    std::string group(int i) const
    {
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(m_data);
        if (uint32_t(i) >= pcre2_get_ovector_count(m_data) || ov[2 * i] == PCRE2_UNSET)
            return {};
        return m_subject->substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
    }
    std::string named(const char *name) const
    {
        const int n = pcre2_substring_number_from_name(m_code, reinterpret_cast<PCRE2_SPTR>(name));
        return n < 0 ? std::string() : group(n);
    }
    int groups() const
    {
        uint32_t n = 0;
        pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &n);
        return int(n);
    }

private:
    pcre2_code *m_code = nullptr;
    pcre2_match_context *m_context = nullptr;
    pcre2_match_data *m_data = nullptr;
    const std::string *m_subject = nullptr;
    std::string m_name;
    const DocumentBudget &m_budget;
};

namespace doclines = tesmor::docparse::lines;

std::string trimmedDocText(const std::string &s) { return doclines::trimmed(s); }

std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A number's thousands grouped by points or by single blanks, plain or
// non-breaking: "1.234,56", "1 234,56", "15 571 949,65". A blank group is a
// group only when each group after the first has three digits and a decimal
// part follows ("1 234" is two numbers of a column). The client's
// ponude::docparse::defaultNumberPattern is the same rule.
const char *const kGroupedNumber =
    "(?:\\d{1,3}(?:\\.\\d{3})*,\\d+|\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})+,\\d+|\\d+,\\d+|\\d+)";

// "1.234,56", "1 234,56" and "12" as numbers; null for anything else.
Json hrNumber(const std::string &text)
{
    std::string t;
    const std::string trimmed = trimmedDocText(text);
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        // The group marks: ".", a blank, U+00A0 (C2 A0) and U+202F (E2 80 AF).
        if (c == '.' || c == ' ')
            continue;
        if (trimmed.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
            continue;
        }
        if (trimmed.compare(i, 3, "\xE2\x80\xAF") == 0) {
            i += 2;
            continue;
        }
        t += c == ',' ? '.' : c;
    }
    if (t.empty())
        return nullptr;
    char *end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(d))
        return nullptr;
    return d;
}

Json profileRow(const Json &row)
{
    Json p = Json::object();
    p["id"] = row["id"];
    for (const char *k : kTextKeys)
        p[k] = row[k].is_null() ? Json("") : row[k];
    p["enabled"] = row["enabled"];
    return p;
}

// The profile's reading of the text; throws PatternError, or BudgetSpent once the
// document's budget is spent.
// A profile's item row pattern with its unit and number patterns (or the
// usual ones) put in.
std::string itemRowPattern(const std::function<std::string(const char *)> &text)
{
    const std::string uom = text("uom_regex").empty() ? "[A-ZČĆŽŠĐ\\.]{2,6}" : text("uom_regex");
    const std::string num = text("number_regex").empty() ? std::string(kGroupedNumber) : text("number_regex");
    // Units match in any case ("pak" as "PAK"), whatever the profile wrote.
    return replaced(replaced(text("item_row_regex"), "{UOM}", "(?i:" + uom + ")"), "{NUM}", num);
}

// The patterns of a profile with the options they are run with.
struct PatternField
{
    const char *key;
    uint32_t flags;
};
const PatternField kPatternFields[] = {
    {"detect_regex", PCRE2_MULTILINE},        {"doc_type_regex", PCRE2_MULTILINE},
    {"date_regex", PCRE2_MULTILINE},          {"items_header_regex", PCRE2_MULTILINE},
    {"items_end_regex", PCRE2_MULTILINE},     {"ignore_recap_line_regex", PCRE2_MULTILINE},
    {"uom_regex", PCRE2_MULTILINE},           {"number_regex", PCRE2_MULTILINE}};

// The first reason a profile's patterns cannot be run (Croatian), or none.
std::optional<std::string> profileProblem(const std::function<std::string(const char *)> &text)
{
    for (const PatternField &f : kPatternFields)
        if (!text(f.key).empty())
            if (auto problem = compileProblem(text(f.key), f.flags, f.key))
                return problem;
    if (const std::string row = itemRowPattern(text); !row.empty())
        return compileProblem(row, PCRE2_MULTILINE | PCRE2_DOTALL, "item_row_regex");
    return std::nullopt;
}

Json parseWith(const Json &profile, const std::string &raw, bool includeRaw, const DocumentBudget &budget)
{
    const auto text = [&](const char *k) { return trimmedDocText(profile.value(k, std::string())); };
    const doclines::TextLines docLines = doclines::textLinesOf(raw);
    const std::vector<std::string> &lines = docLines.lines;
    Json doc = Json::object();
    Json warnings = Json::array();
    double confidence = 0.4;

    const auto firstOf = [&](const char *key) -> std::string {
        if (text(key).empty())
            return {};
        Pattern p(text(key), PCRE2_MULTILINE, key, budget);
        if (!p.find(raw))
            return {};
        return p.group(p.groups() >= 1 ? 1 : 0);
    };
    const std::string docNo = firstOf("doc_type_regex");
    std::string date = firstOf("date_regex");
    if (date.size() == 10 && date[2] == '.' && date[5] == '.')
        date = date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
    doc["doc_type"] = "ponuda";
    doc["doc_no"] = docNo.empty() ? Json() : Json(docNo);
    doc["date"] = date.empty() ? Json() : Json(date);
    confidence += docNo.empty() ? 0 : 0.15;
    confidence += date.empty() ? 0 : 0.15;
    if (docNo.empty())
        warnings.push_back("Nije pronađen broj dokumenta.");
    if (date.empty())
        warnings.push_back("Nije pronađen datum dokumenta.");

    Pattern oib("OIB[:\\s]*(\\d{11})", PCRE2_CASELESS, "oib", budget);
    // The customer's line: "Kupac: ...", "Naručitelj: ...", "Kupac / Customer: ...".
    Pattern buyer("^(?:kupac|naručitelj|narucitelj|primatelj)(?:\\s*/\\s*[A-Za-z]+)?\\s*:\\s*(.*)$", PCRE2_CASELESS,
                  "customer", budget);
    Json vendor{{"name", profile.value("vendor_name", std::string())}, {"oib", nullptr}};
    Json customer{{"name", nullptr}, {"oib", nullptr}};
    for (const std::string &line : lines) {
        if (customer["name"].is_null() && buyer.find(line)) {
            const std::string rest = trimmedDocText(buyer.group(1));
            customer["name"] = trimmedDocText(rest.substr(0, rest.find(',')));
            if (oib.find(line))
                customer["oib"] = oib.group(1);
        } else if (vendor["oib"].is_null() && oib.find(line)) {
            vendor["oib"] = oib.group(1);
        }
    }
    if (customer["name"] == Json(""))
        customer["name"] = nullptr;
    doc["vendor"] = vendor;
    doc["customer"] = customer;

    Pattern base(doclines::kBaseTotal, PCRE2_CASELESS, "totals", budget);
    Pattern vat(doclines::kVatTotal, PCRE2_CASELESS, "totals", budget);
    Pattern grand(doclines::kGrandTotal, PCRE2_CASELESS, "totals", budget);
    Pattern carry(doclines::kCarryOver, PCRE2_CASELESS, "totals", budget);
    Pattern amount("(-?\\d{1,3}(?:\\.\\d{3})*,\\d{2}|-?\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})+,\\d{2}|-?\\d+,\\d{2})"
                   "(?!.*\\d,\\d{2})",
                   0, "totals", budget);
    const auto totalsLine = [&](const std::string &line) { return base.find(line) || vat.find(line) || grand.find(line); };

    const std::string rowText = itemRowPattern(text);
    Json items = Json::array();
    // The lines of the item region that no pattern read: a row of a unit
    // the profile does not know, left out.
    Json unread = Json::array();
    // Discounts on the whole document printed under the rows: no item
    // carries them, so the items' sum differs from the document's by them.
    std::vector<std::string> discounts;
    double sum = 0;
    if (!rowText.empty()) {
        Pattern row(rowText, PCRE2_MULTILINE | PCRE2_DOTALL, "item_row_regex", budget);
        std::unique_ptr<Pattern> header, end, ignore;
        if (!text("items_header_regex").empty())
            header = std::make_unique<Pattern>(text("items_header_regex"), PCRE2_MULTILINE, "items_header_regex", budget);
        if (!text("items_end_regex").empty())
            end = std::make_unique<Pattern>(text("items_end_regex"), PCRE2_MULTILINE, "items_end_regex", budget);
        if (!text("ignore_recap_line_regex").empty())
            ignore = std::make_unique<Pattern>(text("ignore_recap_line_regex"), PCRE2_MULTILINE,
                                               "ignore_recap_line_regex", budget);
        Pattern pageMark(doclines::kPageMark, PCRE2_CASELESS, "page", budget);
        Pattern sumLine(doclines::kSumLine, PCRE2_CASELESS, "sum", budget);
        Pattern discountLine(doclines::kDiscountLine, PCRE2_CASELESS, "sum", budget);
        const auto by = [](std::unique_ptr<Pattern> &p) -> std::function<bool(const std::string &)> {
            if (!p)
                return {};
            return [&p](const std::string &line) { return p->find(line); };
        };
        doclines::LineTests tests{.row = [&](const std::string &line) { return row.find(line); },
                                  .header = by(header),
                                  .end = by(end),
                                  .ignore = by(ignore),
                                  .totals = totalsLine,
                                  .carryOver = [&](const std::string &line) { return carry.find(line); },
                                  .pageMark = [&](const std::string &line) { return pageMark.find(line); },
                                  .sum = [&](const std::string &line) { return sumLine.find(line); },
                                  // A header that never matches (a layout that prints more on its
                                  // line) leaves the rows to the row pattern alone.
                                  .headed = header && header->find(raw)};
        doclines::walkItems(docLines, tests, [&](size_t i, doclines::LineRole role) {
            const std::string &line = lines[i];
            if (role == doclines::LineRole::sum && discountLine.find(line)) {
                discounts.push_back(line);
            } else if (role == doclines::LineRole::unread) {
                unread.push_back(line);
            } else if (role == doclines::LineRole::nameRest && !items.empty()) {
                Json &item = items.back();
                item["name"] = trimmedDocText(item["name"].get<std::string>() + " " + line);
            } else if (role == doclines::LineRole::row) {
                row.find(line);
                Json item{{"code", row.named("code")}, {"name", trimmedDocText(row.named("name"))}, {"uom", row.named("uom")}};
                for (const char *k : {"qty", "vat_rate", "unit_price", "line_subtotal", "discount_percent",
                                      "discount_amount", "line_total"})
                    item[k] = hrNumber(row.named(k));
                if (item["line_total"].is_number())
                    sum += item["line_total"].get<double>();
                items.push_back(item);
            }
        });
    }
    doc["items"] = items;
    if (!items.empty())
        confidence += 0.2;
    else
        warnings.push_back("Nije pronađena nijedna stavka.");
    for (const std::string &d : discounts)
        warnings.push_back("Rabat na cijeli dokument nije ni u jednoj stavci: „" + d + "“.");
    // A name that took in a line of another kind (a page's number, a sum)
    // is no name the reading can vouch for.
    bool strayName = false;
    {
        Pattern pageMark(doclines::kPageMark, PCRE2_CASELESS, "page", budget);
        Pattern sumInName("(?:^|\\s)(?:zbroj|rabat|popust|ukupno|osnovica|me(?:đ|dj|d)uzbroj)\\b[^:]{0,40}:\\s*-?\\d",
                          PCRE2_CASELESS, "sum", budget);
        for (size_t n = 0; n < items.size(); ++n) {
            const std::string name = items[n]["name"].get<std::string>();
            if (pageMark.find(name) || sumInName.find(name)) {
                warnings.push_back("Naziv stavke " + countText((long long)n + 1) +
                                   " sadrži redak koji nije dio naziva: „" + name + "“.");
                strayName = true;
            }
        }
    }

    // What the document is, by its title near the top ("ODOBRENJE 17/2026",
    // "OTPREMNICA", "RAČUN"), and goods with quantities below zero (a return):
    // only an offer becomes a draft offer, so another document is said to be
    // what it is before anyone types a number or a customer for it.
    bool notAnOffer = false;
    {
        Pattern title("^(?:knji[žz]no\\s+)?(?:(odobrenje)|(tere[ćc]enje)|(ra[čc]un)|(otpremnica)|ponuda)"
                      "(?![\\p{L}\\d])",
                      PCRE2_CASELESS | PCRE2_UCP, "doc_type", budget);
        static const char *const kinds[] = {"odobrenje", "terećenje", "račun", "otpremnica"};
        for (size_t n = 0; n < lines.size() && n < 12; ++n) {
            if (!title.find(lines[n]))
                continue;
            // The title as printed, to its 60th byte but never inside a letter.
            size_t cut = std::min<size_t>(60, lines[n].size());
            while (cut < lines[n].size() && (static_cast<unsigned char>(lines[n][cut]) & 0xC0) == 0x80)
                ++cut;
            for (int k = 0; k < 4; ++k)
                if (!title.group(k + 1).empty()) {
                    doc["doc_type"] = kinds[k];
                    warnings.push_back(std::string("Dokument je ") + kinds[k] + " („" + lines[n].substr(0, cut) +
                                       "“), a ne ponuda: ne sprema se kao ponuda.");
                    notAnOffer = true;
                }
            break;
        }
        long long negative = 0;
        for (const Json &item : items)
            negative += item["qty"].is_number() && item["qty"].get<double>() < 0;
        if (negative > 0) {
            warnings.push_back("Stavki s negativnom količinom: " + countText(negative) +
                               " (povrat robe ili odobrenje): dokument nije ponuda.");
            notAnOffer = true;
        }
    }

    // The document's totals, with or without a colon after their label:
    // the last amount on the line (the last such line of the document).
    Json totals{{"vat_base", nullptr}, {"vat_amount", nullptr}, {"grand_total", nullptr}};
    for (const std::string &line : lines) {
        if (carry.find(line))
            continue;
        const char *key = base.find(line) ? "vat_base" : vat.find(line) ? "vat_amount" : grand.find(line) ? "grand_total" : nullptr;
        if (key && amount.find(line))
            totals[key] = hrNumber(amount.group(1));
    }
    doc["totals"] = totals;
    const double eps = 0.05;
    // The items' sum against a total read from the document: the base, or
    // the grand total less its VAT, or the grand total itself (items priced
    // with VAT), or the items with their own VAT rates added.
    std::optional<bool> agree;
    if (!items.empty()) {
        double gross = 0;
        bool rates = true;
        for (const Json &item : items) {
            const bool priced = item["line_total"].is_number();
            rates = rates && priced && item["vat_rate"].is_number();
            if (priced && item["vat_rate"].is_number())
                gross += item["line_total"].get<double>() * (1 + item["vat_rate"].get<double>() / 100);
        }
        std::optional<double> net, total;
        if (totals["vat_base"].is_number())
            net = totals["vat_base"].get<double>();
        else if (totals["grand_total"].is_number() && totals["vat_amount"].is_number())
            net = totals["grand_total"].get<double>() - totals["vat_amount"].get<double>();
        if (totals["grand_total"].is_number())
            total = totals["grand_total"].get<double>();
        if (net) {
            agree = std::fabs(*net - sum) <= eps;
            if (!*agree)
                warnings.push_back("Zbroj stavki (" + moneyText(sum) + ") ne odgovara osnovici (" + moneyText(*net) + ").");
        } else if (total) {
            agree = std::fabs(*total - sum) <= eps || (rates && std::fabs(*total - gross) <= std::max(eps, *total * 0.001));
            if (!*agree)
                warnings.push_back("Zbroj stavki (" + moneyText(sum) + ") ne odgovara ukupnom iznosu (" +
                                   moneyText(*total) + ").");
        } else {
            warnings.push_back("Nije pronađen ukupni iznos dokumenta: zbroj stavki nije provjeren.");
        }
    }
    if (agree && *agree)
        confidence += 0.1;
    // What the reading could not check or left out keeps it from looking
    // sure: no total to check against, lines of the item region unread, a
    // sum that differs from the document's.
    if (!items.empty() && !agree)
        confidence = std::min(confidence, 0.8);
    if (!unread.empty()) {
        warnings.push_back("Nepročitanih redaka među stavkama: " + countText((long long)unread.size()) + ".");
        const double read = double(items.size());
        confidence = std::min(confidence * read / (read + double(unread.size())), 0.84);
    }
    if (agree && !*agree)
        confidence = std::min(confidence, 0.5);
    if (strayName || notAnOffer)
        confidence = std::min(confidence, 0.5);

    // A reading without items read nothing: it is no success, whatever the
    // header said; the document is still shown with what was found.
    Json answer{{"ok", !items.empty()},
                {"vendor_key", profile["vendor_key"]},
                {"vendor_id", profile["id"]},
                {"doc", doc},
                {"confidence", std::round(std::min(confidence, 1.0) * 1000) / 1000},
                {"warnings", warnings},
                {"unread_lines", unread}};
    if (items.empty()) {
        answer["code"] = "NO_ITEMS";
        answer["error"] = "Profil „" + profile.value("vendor_key", std::string()) +
                          "“ u ovom dokumentu ne pronalazi nijednu stavku: provjeri uzorak stavke profila ili odaberi "
                          "drugi profil.";
    }
    if (includeRaw)
        answer["raw_text"] = raw;
    return answer;
}

void answer(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

} // namespace

TESMOR_ROUTES(doc_parse)
{
    Db &db = ctx.db;
    db.exec(R"(
        CREATE TABLE IF NOT EXISTS doc_parse_profiles(
            id INTEGER PRIMARY KEY,
            vendor_key TEXT NOT NULL UNIQUE,
            vendor_name TEXT, detect_regex TEXT, doc_type_regex TEXT, date_regex TEXT,
            items_header_regex TEXT, items_end_regex TEXT, ignore_recap_line_regex TEXT,
            enabled INTEGER NOT NULL DEFAULT 1,
            uom_regex TEXT, item_row_regex TEXT, number_regex TEXT, postprocess_json TEXT,
            created_by_user_id INTEGER,
            updated_at TEXT NOT NULL DEFAULT (datetime('now'))))");

    ctx.route("GET", "/doc_parse/list.php", [&db](const httplib::Request &, httplib::Response &res) {
        Json rows = Json::array();
        for (const Json &row : db.query("SELECT * FROM doc_parse_profiles ORDER BY vendor_key"))
            rows.push_back(profileRow(row));
        sendOk(res, Json{{"rows", rows}});
    });

    ctx.route("POST", "/doc_parse/upsert.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        if (!body.is_object())
            return sendError(res, 400, "Neispravan zahtjev: tijelo nije JSON objekt");
        std::vector<Json> values;
        for (const char *k : kTextKeys) {
            // Every stored text of a profile is a row of the shared table.
            const tesmor::limits::FieldLimit *f = tesmor::limits::vendorProfile::profileField(k);
            if (!f)
                return sendBadField(res, k);
            const auto v = limitedText(body, *f, res);
            if (!v)
                return;
            values.push_back(*v);
        }
        if (values[0].get<std::string>().empty())
            return sendError(res, 400, "Upiši vendor_key.");
        // A pattern that does not compile would fail every reading it takes
        // part in: it is refused here, where the user can mend it.
        const auto stored = [&](const char *key) {
            for (size_t i = 0; i < std::size(kTextKeys); ++i)
                if (std::string_view(kTextKeys[i]) == key)
                    return trimmedDocText(values[i].get<std::string>());
            return std::string();
        };
        if (const auto problem = profileProblem(stored))
            return sendError(res, 400, *problem);
        // Without a row pattern a profile reads no item of any document.
        if (stored("item_row_regex").empty())
            return sendError(res, 400, doclines::kNoRowPatternText);
        const Json &en = body.value("enabled", Json(true));
        const bool enabled = en.is_boolean() ? en.get<bool>()
                             : en.is_number() ? en.get<double>() == 1
                             : en.is_string() ? (en.get<std::string>() == "1" || en.get<std::string>() == "true")
                                              : true;
        values.push_back(enabled ? 1 : 0);
        // The author is who saves it, whatever the body names.
        values.push_back(ctx.user(req).userId);
        const auto id = wholeIn(body.value("id", Json()), 1, 1'000'000'000);
        Db::Transaction tx(db);
        long long storedId = 0;
        if (id) {
            std::vector<Json> params = values;
            params.push_back(*id);
            if (db.run("UPDATE doc_parse_profiles SET vendor_key=?, vendor_name=?, detect_regex=?, doc_type_regex=?, "
                       "date_regex=?, items_header_regex=?, items_end_regex=?, ignore_recap_line_regex=?, "
                       "uom_regex=?, item_row_regex=?, number_regex=?, postprocess_json=?, enabled=?, "
                       "created_by_user_id=COALESCE(created_by_user_id, ?), updated_at=datetime('now') WHERE id=?",
                       params) != 1)
                return sendError(res, 404, "Profil ne postoji");
            storedId = *id;
        } else {
            storedId = db.insert(
                "INSERT INTO doc_parse_profiles(vendor_key, vendor_name, detect_regex, doc_type_regex, date_regex, "
                "items_header_regex, items_end_regex, ignore_recap_line_regex, uom_regex, item_row_regex, "
                "number_regex, postprocess_json, enabled, created_by_user_id) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                "ON CONFLICT(vendor_key) DO UPDATE SET vendor_name=excluded.vendor_name, "
                "detect_regex=excluded.detect_regex, doc_type_regex=excluded.doc_type_regex, "
                "date_regex=excluded.date_regex, items_header_regex=excluded.items_header_regex, "
                "items_end_regex=excluded.items_end_regex, ignore_recap_line_regex=excluded.ignore_recap_line_regex, "
                "uom_regex=excluded.uom_regex, item_row_regex=excluded.item_row_regex, "
                "number_regex=excluded.number_regex, postprocess_json=excluded.postprocess_json, "
                "enabled=excluded.enabled, updated_at=datetime('now')",
                values);
            if (const auto row = db.one("SELECT id FROM doc_parse_profiles WHERE vendor_key = ?", {values[0]}))
                storedId = row.value("id", 0).get<long long>();
        }
        tx.commit();
        sendOk(res, Json{{"id", storedId}});
    });

    ctx.route("POST", "/doc_parse/parse.php", [&db](const httplib::Request &req, httplib::Response &res) {
        if (req.is_multipart_form_data())
            return answer(res, 422, Json{{"ok", false},
                                         {"code", "NO_PDFTOTEXT"},
                                         {"error", "Poslužitelj ne može pročitati PDF; pošalji tekst dokumenta."}});
        const Json body = requestJson(req);
        if (!body.is_object() || !body.value("raw_text", Json()).is_string())
            return sendError(res, 400, "Nedostaje raw_text");
        const std::string &raw = body["raw_text"].get_ref<const std::string &>();
        if (raw.size() > kMaxDocumentTextBytes)
            return sendError(res, 413, "Tekst dokumenta je predug za čitanje: najviše 1 MB");
        // A scan (pages that are pictures) has no text: nothing to read, and
        // no profile to find or teach for it.
        if (doclines::linesOf(raw).empty())
            return answer(res, 422, Json{{"ok", false}, {"code", "NO_TEXT"}, {"error", doclines::kNoTextText}});
        const std::string key = trimmedDocText(body.value("vendor_key", Json("")).is_string()
                                            ? body.value("vendor_key", std::string())
                                            : param(req, "vendor_key"));
        const bool includeRaw = body.value("include_raw", Json("")) == Json("1") || param(req, "include_raw") == "1";
        const DocumentBudget budget(kDocumentBudget);
        try {
            std::optional<Json> chosen;
            if (!key.empty()) {
                if (const auto row = db.one("SELECT * FROM doc_parse_profiles WHERE vendor_key = ?", {key}))
                    chosen = row.visit(profileRow, [] { return Json(); });
            } else {
                for (const Json &row : db.query("SELECT * FROM doc_parse_profiles WHERE enabled = 1 ORDER BY id")) {
                    const std::string detect = trimmedDocText(row["detect_regex"].is_string()
                                                           ? row["detect_regex"].get<std::string>()
                                                           : std::string());
                    // A profile stored before its pattern was checked, whose
                    // pattern does not compile, recognises no document.
                    if (detect.empty() || compileProblem(detect, PCRE2_MULTILINE, "detect_regex"))
                        continue;
                    Pattern p(detect, PCRE2_MULTILINE, "detect_regex", budget);
                    if (p.find(raw)) {
                        chosen = profileRow(row);
                        break;
                    }
                }
            }
            if (!chosen) {
                Json refusal{{"ok", false},
                             {"code", "NO_PROFILE"},
                             {"error", "Nema odgovarajućeg vendor profila za ovaj dokument."}};
                if (includeRaw)
                    refusal["raw_text"] = raw;
                return answer(res, 404, refusal);
            }
            answer(res, 200, parseWith(*chosen, raw, includeRaw, budget));
        } catch (const PatternError &e) {
            answer(res, 422, Json{{"ok", false}, {"code", "BAD_PATTERN"}, {"error", "Uzorak profila se ne može primijeniti."},
                                  {"detail", e.what()}});
        } catch (const BudgetSpent &) {
            answer(res, 422, Json{{"ok", false},
                                  {"code", "TIME_LIMIT"},
                                  {"error", "Čitanje dokumenta prekinuto je jer traje predugo: uzorci profila dobavljača "
                                            "presporo se primjenjuju na ovaj dokument. Pojednostavi uzorke profila."}});
        }
    }, kMaxDocumentBytes + kMultipartOverhead);
    // A reading may take its whole processor budget: only a few at once, so
    // that readings never hold every thread (and each user gets a turn).
    ctx.limitAtOnce("POST", "/doc_parse/parse.php", {.total = 4, .perUser = 2},
                    "Poslužitelj već čita najviše dokumenata koliko može odjednom; pokušajte ponovno za nekoliko "
                    "trenutaka");
}

// The demo supplier whose offers the reader knows.
TESMOR_SEED(doc_parse, 70)
{
    db.run("INSERT INTO doc_parse_profiles(vendor_key, vendor_name, detect_regex, doc_type_regex, date_regex, "
           "items_header_regex, items_end_regex, ignore_recap_line_regex, uom_regex, item_row_regex, number_regex, "
           "postprocess_json, enabled, created_by_user_id) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,1,1)",
           {"rasvjeta_plus", "Rasvjeta Plus d.o.o., Ilica 112, 10000 Zagreb", "Rasvjeta Plus d\\.o\\.o\\.",
            "Ponuda\\s+broj:\\s*(\\d+)", "Datum\\s+ponude:\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})", "^R\\.\\s*br\\.?",
            "^(PDV:|Ukupno\\s*€?:)", "", "(?:KOM|KG|L|M|M2|M3|PAK|SET|SAT|USL|kom|kg|l|m)\\b",
            "(?P<row_no>\\d{1,3})\\s+(?:(?P<code>\\d{3,})\\s+)?(?P<name>.+?)\\s+(?P<uom>{UOM})\\s+(?P<qty>{NUM})"
            "\\s+(?P<vat_rate>{NUM})\\s+(?P<unit_price>{NUM})\\s+(?P<line_subtotal>{NUM})"
            "\\s+(?P<discount_percent>{NUM})\\s+(?P<discount_amount>{NUM})\\s+(?P<line_total>{NUM})",
            "-?(?:\\d{1,3}(?:\\.\\d{3})*,\\d+|\\d+,\\d+|\\d+)", "{\"decimals_seq\":[0,2,2,2,2,2,2]}"});
}

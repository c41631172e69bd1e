// Price offers and the catalogue around them: offers with their items, the
// accepted flag, offer settings and summaries, offer article templates with
// their price history, customers (who are also the offer recipients), the
// offers' own suppliers, purchase e-mail addresses of goods-receipt suppliers,
// the stock roll-up and receipt-supplier searches, and goods returns.
//
// Every value is bound; sort keys go through fixed lists. The author of a
// change is the signed-in user of the session, never an id from the body.
#include "server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a blank optional text into a null, so that a column the caller left empty is stored as SQL
// NULL and not as an empty string; a text with at least one character passes through unchanged.
Json nullIfEmpty(const std::string &s) { return s.empty() ? Json() : Json(s); }

// The words of a search text; every word must appear in one of the columns.
std::vector<std::string> wordsOf(const std::string &q)
{
    std::vector<std::string> out;
    std::string w;
    // The added space closes the last word, so it is pushed by the same branch as the others. Two
    // separators in a row leave w empty and push nothing: "ab  c" gives "ab" and "c", and a text
    // of spaces alone gives no words.
    for (char c : q + " ") {
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    // Words past the eighth are dropped, not refused, so a longer search text can match more rows
    // than its full wording would. The cap also bounds how many conditions and arguments
    // matchWords adds to a statement.
    if (out.size() > 8)
        out.resize(8);
    return out;
}

// foldedContains for each word of `q`: every word in one of the columns.
std::string matchWords(const std::string &q, const std::vector<std::string> &columns, std::vector<Json> &args)
{
    // The fragment is appended straight after an existing condition, which is why the callers
    // start their SQL with "WHERE 1 = 1". It also pushes its own values on args, so the call must
    // come in the same order as its placeholders stand in the statement. An empty search text
    // gives an empty fragment, which filters nothing.
    std::string sql;
    for (const auto &w : wordsOf(q))
        sql += foldedContains(columns, w, args);
    return sql;
}

// A limit that is missing, not a whole number or outside 1 to max gives the fallback; it is not
// cut down to max. With a fallback of 200 and a max of 1000, limit=5000 therefore answers 200
// rows, not 1000.
long long limitParam(const httplib::Request &req, long long fallback, long long max)
{
    return wholeIn(param(req, "limit"), 1, max).value_or(fallback);
}

// Answers the 400 itself when the id did not parse. A caller must return at once on true, since
// the answer is already sent, and may dereference the id only after false.
bool badId(httplib::Response &res, const std::optional<long long> &id)
{
    if (id)
        return false;
    sendError(res, 400, "Neispravan id");
    return true;
}

// The item values the offer stores, in column order, with their ranges:
// quantities, prices and amounts are never negative, discounts and VAT are
// percentages; margins may be negative (a sale below cost).
struct ItemReal
{
    // The key is the JSON member read from the item and also the text named in a refusal. The
    // fallback is the value realOf is given for a member the item lacks.
    const char *key;
    double fallback, lo, hi;
};
constexpr double kMaxAmount = kMaxMoney;
// The most items one offer or one goods return holds: far more than a shop
// writes on one document, and few enough that storing them holds the
// database for milliseconds, not seconds.
constexpr size_t kMaxOfferItems = 1000;
// The number in this text is written out by hand, so it has to be changed together with
// kMaxOfferItems.
const char *const kTooManyItems = "Ponuda može imati najviše 1.000 stavki";
// The order of these thirteen entries is a contract: itemReals answers the values in it, and both
// the INSERT in insertOfferItems and the UPDATE of "/ponude_stavke_update.php" bind them by
// position. Moving or adding an entry without changing both statements would store numbers in the
// wrong columns. A new item that names no pdv gets 25; the other members start from 0.
const ItemReal kItemReals[] = {
    {"kolicina", 0, 0, kMaxAmount},        {"nabavna", 0, 0, kMaxAmount},     {"rabat", 0, 0, 100},
    {"marza", 0, -kMaxAmount, kMaxAmount}, {"kupcev_rabat", 0, 0, 100},       {"pdv", 25, 0, 100},
    {"ruc", 0, -kMaxAmount, kMaxAmount},   {"neto", 0, 0, kMaxAmount},        {"vpc", 0, 0, kMaxAmount},
    {"mpc", 0, 0, kMaxAmount},             {"iznos", 0, 0, kMaxAmount},       {"ukupno", 0, 0, kMaxAmount},
    {"ruc_ukupno", 0, -kMaxAmount, kMaxAmount}};

// The item's values; nullopt (with the refused key) when one is not a finite
// number in its range.
std::optional<std::vector<Json>> itemReals(const Json &item, const char **refused)
{
    // Values are collected in table order and the first refused one ends the work. The refused key
    // points at a string literal of kItemReals, so it stays valid after this function has
    // returned.
    std::vector<Json> out;
    for (const ItemReal &r : kItemReals) {
        const auto v = realOf(item, r.key, r.fallback, r.lo, r.hi);
        if (!v) {
            *refused = r.key;
            return std::nullopt;
        }
        out.push_back(*v);
    }
    return out;
}

// Binds an item's values (texts and reals, as itemReals and the routes put
// them together; null for one a change does not carry) from place `first`
// on; answers the next free place.
int bindItem(Db::Statement &st, int first, const std::vector<Json> &values)
{
    // Texts, nulls and numbers may be mixed in one list, and a whole number is bound as a real
    // too. A null is meant for the item UPDATE, where it keeps the stored value; the INSERT must
    // not be given one, because the item columns are NOT NULL.
    for (const Json &v : values) {
        if (v.is_string())
            st.bind(first++, std::string_view(v.get_ref<const std::string &>()));
        else if (v.is_null())
            st.bindNull(first++);
        else
            st.bind(first++, v.get<double>());
    }
    return first;
}

// Must run after each change of an offer's items and inside the same transaction, or the offer's
// totals would no longer match its rows.
void recomputeTotals(Db &db, long long ponudaId)
{
    // The sums take the amounts stored on the items as they are; nothing is worked out again from
    // quantity and price. SUM over no rows is NULL, which the NOT NULL total columns would refuse,
    // so IFNULL makes the totals of an offer without items 0.
    db.run("UPDATE ponude SET ukupno = (SELECT IFNULL(SUM(ukupno), 0) FROM ponude_stavke WHERE ponuda_id = ?), "
           "ukupni_ruc = (SELECT IFNULL(SUM(ruc_ukupno), 0) FROM ponude_stavke WHERE ponuda_id = ?) WHERE id = ?",
           {ponudaId, ponudaId, ponudaId});
}

// The next document number of a year: prefix + "N/yyyy", N one above the
// highest ever given. The year's counter of the kind ("document_numbers")
// keeps the highest, so a deleted document leaves its number unused; the
// stored documents count too, for a database from before the counters. Run
// inside the writing transaction.
std::string nextBroj(Db &db, const std::string &kind, const std::string &sqlNumbersOfYear, const std::string &prefix,
                     const std::string &year)
{
    // The year is the text of four digits taken from the document's own date, and each kind counts
    // separately. With a counter at 7 for 2026, the next number is 8 and the counter moves to 8.
    const auto counter = db.one("SELECT last FROM document_numbers WHERE kind = ? AND year = ?", {kind, year});
    long long top = counter ? counter.value("last", 0).get<long long>() : 0;
    // Once a year has its counter every number of it came through here, so
    // only a year without one reads its documents (a scan of every document
    // of the year, which a save would otherwise repeat while it holds the
    // database).
    for (const auto &r : counter ? std::vector<Db::Row>() : db.query(sqlNumbersOfYear, {year})) {
        const std::string b = r["broj"].is_string() ? r["broj"].get<std::string>() : "";
        // A number with another prefix belongs to no series counted here and is passed over. With
        // an empty prefix this test lets everything through, and wholeIn below sorts out what is
        // not a number.
        if (b.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto slash = b.find('/');
        // Takes the digits between the prefix and the slash: in "PR-12/2026" the prefix has 3
        // characters and the slash is at 5, so two characters from place 3 give "12". Without a
        // slash the length becomes so large that substr simply runs to the end of the text.
        if (auto n = wholeIn(b.substr(prefix.size(), slash - prefix.size()), 0, kMaxId))
            top = std::max(top, *n);
    }
    // The counter is written in the caller's transaction, together with the document that uses the
    // number. If that transaction is not committed, the counter does not move and the number is
    // given to the next document.
    db.run("INSERT INTO document_numbers(kind, year, last) VALUES(?, ?, ?) "
           "ON CONFLICT(kind, year) DO UPDATE SET last = excluded.last",
           {kind, year, top + 1});
    return prefix + std::to_string(top + 1) + "/" + year;
}

// These columns need a FROM clause that names the offers table p. The user names come from
// subqueries and not from joins, so an offer whose author or last editor is not in users is still
// listed, with a null name.
const char *kOfferColumns =
    "p.id, p.broj_ponude, p.kupac, p.dobavljac_naziv, p.veza_dokument, p.prihvacena, p.datum, p.ukupno, "
    "p.ukupni_ruc, p.napomena, p.dani_valjanja, p.created_by_user_id, "
    "(SELECT ime_prezime FROM users u WHERE u.id = p.created_by_user_id) AS created_by_name, "
    "p.last_modified_by_user_id, p.last_modified_at, "
    "(SELECT ime_prezime FROM users u WHERE u.id = p.last_modified_by_user_id) AS modified_by_name";

// The result is pasted into the ORDER BY as SQL, so only the fixed texts of this map and the
// default may come out of it. A missing or unknown key sorts by date.
std::string offerSort(const std::string &key)
{
    // "broj_ponude" sorts by id because the number is a text: compared as text, "10/2026" would
    // come before "9/2026".
    static const std::map<std::string, std::string> keys{{"datum", "p.datum"},     {"ukupno", "p.ukupno"},
                                                         {"kupac", "folded(p.kupac)"},     {"broj_ponude", "p.id"},
                                                         {"id", "p.id"},           {"ukupni_ruc", "p.ukupni_ruc"},
                                                         {"prihvacena", "p.prihvacena"}};
    auto it = keys.find(key);
    return it == keys.end() ? "p.datum" : it->second;
}

// Answers the year as text, because the queries compare it with the first four characters of a
// date. The range 1900 to 9999 guarantees exactly four digits. An empty text means the parameter
// was missing or refused, and the callers answer 400 for it.
std::string yearParam(const httplib::Request &req)
{
    const auto y = wholeIn(param(req, "year"), 1900, 9999);
    return y ? std::to_string(*y) : std::string();
}

// A name-keyed record of one of the offers' own lists (customers,
// suppliers): its text members in column order, each held to its limit in
// the shared table, the first ("naziv") required, blanks stored as null.
struct ListTable
{
    // The table name and the column members are pasted into SQL, so they must stay fixed names
    // from the code. Each member serves both as the JSON key of the request and as the name of the
    // column.
    const char *table;
    std::vector<const tesmor::limits::FieldLimit *> columns;
    const char *topic;
    const char *notFound;

    // The members' values, nullopt once the refusal is sent.
    std::optional<std::vector<Json>> fields(const Json &body, httplib::Response &res) const
    {
        // Values come out in the order of the columns, which create and update both rely on.
        // limitedText has already answered when it gives nothing, so the caller only has to
        // return.
        std::vector<Json> out;
        for (const auto *f : columns) {
            const auto t = limitedText(body, *f, res);
            if (!t)
                return std::nullopt;
            // The test for an empty list picks out the first column, the name. It is kept as a
            // text even when blank, because the check below reads it as a string; the later
            // columns turn blanks into null.
            out.push_back(out.empty() ? Json(*t) : nullIfEmpty(*t));
        }
        if (out[0].get<std::string>().empty()) {
            sendError(res, 400, "Naziv je obavezan");
            return std::nullopt;
        }
        return out;
    }
    std::string columnList(const char *between) const
    {
        // The given text is put after every name, the last one included. With an empty one the
        // customers' list reads "naziv, adresa, oib, mjesto, telefon, email".
        std::string s;
        for (const auto *c : columns)
            s += (s.empty() ? "" : ", ") + std::string(c->member) + between;
        return s;
    }

    // Adds one record and answers its new id. The body is read and checked before the transaction
    // opens, so a refused request never takes it.
    void create(Db &db, const httplib::Request &req, httplib::Response &res) const
    {
        const Json body = requestJson(req);
        const auto f = fields(body, res);
        if (!f)
            return;
        // One placeholder for each column, for example "?, ?, ?" for three. The count has to equal
        // the number of values from fields, which gives one per column.
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i)
            marks += i ? ", ?" : "?";
        Db::Transaction tx(db);
        const long long id = db.insert(std::string("INSERT INTO ") + table + "(" + columnList("") + ") VALUES(" +
                                           marks + ")",
                                       *f);
        publishChange(db, topic, std::to_string(id));
        tx.commit();
        sendOk(res, Json{{"id", id}});
    }

    // Changes only the members the request carries. The values are checked by the same fields as
    // in create, then carriedSet builds the SET list from those present in the request, and the
    // row count of the UPDATE decides whether the record exists.
    void update(Db &db, const httplib::Request &req, httplib::Response &res) const
    {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        const Json given = body.is_object() ? body : Json::object();
        // A member the request does not carry stays as it is; the name, when
        // carried, must not be blank.
        Json named = given;
        // fields refuses a blank name, which would also refuse a request that leaves the name out.
        // Such a request gets "-" in a copy only to pass that check; carriedSet below is given the
        // untouched request, so the "-" is never stored.
        const std::string first(columns[0]->member);
        if (!carries(named, first.c_str()))
            named[first] = "-";
        auto f = fields(named, res);
        if (!f)
            return;
        // These strings own the names that values points into. The list is filled completely
        // before the first c_str() is taken, because a vector that grows moves its strings and
        // would leave earlier pointers dangling. It must also outlive the call of carriedSet.
        std::vector<std::string> members;
        for (const auto *c : columns)
            members.emplace_back(c->member);
        std::vector<std::pair<const char *, Json>> values;
        for (size_t i = 0; i < columns.size(); ++i)
            values.emplace_back(members[i].c_str(), (*f)[i]);
        std::vector<Json> args;
        const std::string set = carriedSet(given, values, args);
        // The id belongs to the placeholder of the WHERE clause, which comes last, so it is pushed
        // after the values of the SET list.
        args.push_back(*id);
        Db::Transaction tx(db);
        // A request that carries no known member leaves the SET list empty, which would not be
        // valid SQL. "id = id" changes nothing but still counts the row, so an existing record
        // answers success and an unknown id still gets the 404.
        if (db.run(std::string("UPDATE ") + table + " SET " + (set.empty() ? "id = id" : set) + " WHERE id = ?", args) != 1)
            return sendError(res, 404, notFound);
        publishChange(db, topic, std::to_string(*id));
        tx.commit();
        sendOk(res);
    }
};

namespace listed = tesmor::limits::catalogue;
// The name has to stay first, since fields requires the first column and update fills in for it. A
// column added here must also exist in the CREATE TABLE below, and in kKupacColumns if the clients
// are to read it.
const ListTable kKupci{"ponude_kupci",
                       {&listed::naziv, &listed::adresa, &listed::oib, &listed::mjesto, &listed::telefon, &listed::email},
                       "kupci", "Kupac ne postoji"};
const ListTable kDobavljaci{"ponude_dobavljaci",
                            {&listed::naziv, &listed::kontakt, &listed::email, &listed::telefon, &listed::adresa},
                            "dobavljaci", "Dobavljač ne postoji"};

// An offer's content as the editor sends it whole (a new offer, or one
// replaced): read and checked before the database is taken.
struct OfferBody
{
    // The date is checked for each body, but only a new offer stores it; a replaced offer keeps
    // the one it has.
    std::string kupac, dobavljac, veza, oib, mjesto, source, napomena, datum;
    long long dani = 30;
    Json dobavljacId, primkeId; // null when the offer names none
    // Each row holds 16 values: code, name, the thirteen numbers of kItemReals, and the note.
    // insertOfferItems binds them from place 3 to place 18 without looking at their names, so the
    // order is fixed.
    std::vector<std::vector<Json>> rows;
};

// Nothing (and a 400 answer naming what is wrong) for a body that is not one.
std::optional<OfferBody> readOfferBody(const Json &body, httplib::Response &res)
{
    // What the editor types, by its label and limit.
    namespace typed = tesmor::limits::offer;
    // This pass exists for the better answer: limitedText names the field that is too long. Only
    // members that are strings are looked at, so a missing one passes here and one of another type
    // is left to textOf below.
    for (const auto *f : {&typed::kupac, &typed::dobavljac, &typed::veza, &typed::napomena})
        if (member(body, std::string(f->member).c_str()).is_string() && !limitedText(body, *f, res))
            return std::nullopt;
    // (Counted in characters above: up to four bytes each here.)
    const auto kupac = textOf(body, "kupac", 4 * size_t(typed::kupac.maxChars));
    const auto dobavljac = textOf(body, "dobavljac", 4 * size_t(typed::dobavljac.maxChars));
    const auto veza = textOf(body, "veza_dokument", 4 * size_t(typed::veza.maxChars));
    const auto oib = textOf(body, "dobavljac_oib", 20);
    const auto mjesto = textOf(body, "dobavljac_mjesto");
    const auto source = textOf(body, "dobavljac_source", 20);
    const auto napomena = textOf(body, "napomena", 4 * size_t(typed::napomena.maxChars));
    // A date that textOf refuses becomes an empty text, so that it is answered by the date check
    // below with its own message and not by the general one.
    const std::string datum = textOf(body, "datum", 10).value_or("");
    // An offer that does not say how long it is valid gets 30 days. Zero is accepted, and the
    // upper bound of 3650 is about ten years.
    const auto dani = wholeIn(body.value("dani_valjanja", Json(30)), 0, 3650);
    if (!kupac || !dobavljac || !veza || !oib || !mjesto || !source || !napomena || !dani) {
        sendError(res, 400, "Neispravni podaci ponude");
        return std::nullopt;
    }
    if (kupac->empty()) {
        sendError(res, 400, "Kupac je obavezan");
        return std::nullopt;
    }
    if (!isShopDate(datum)) {
        sendError(res, 400, "Neispravan datum");
        return std::nullopt;
    }
    const Json &items = body.value("stavke", Json::array());
    if (!items.is_array()) {
        sendError(res, 400, "Neispravne stavke");
        return std::nullopt;
    }
    if (items.size() > kMaxOfferItems) {
        sendError(res, 400, kTooManyItems);
        return std::nullopt;
    }
    OfferBody out{*kupac, *dobavljac, *veza, *oib, *mjesto, *source, *napomena, datum, *dani, Json(), Json(), {}};
    std::optional<long long> dobavljacId, primkeId;
    // The assignment inside the condition is intended: the id is parsed only when the member is
    // present and not null. So a missing or null id passes and leaves the optional empty, while a
    // given id that does not parse, such as 0, is refused. The test with contains must stay in
    // front of the indexing.
    if (body.contains("dobavljac_id") && !body["dobavljac_id"].is_null() &&
        !(dobavljacId = wholeIn(body["dobavljac_id"], 1, kMaxId))) {
        sendError(res, 400, "Neispravan dobavljac_id");
        return std::nullopt;
    }
    if (body.contains("primke_supplier_id") && !body["primke_supplier_id"].is_null() &&
        !(primkeId = wholeIn(body["primke_supplier_id"], 1, kMaxId))) {
        sendError(res, 400, "Neispravan primke_supplier_id");
        return std::nullopt;
    }
    // The optional becomes either a number or a JSON null here, so the statements can bind the
    // member directly in both cases.
    if (dobavljacId)
        out.dobavljacId = *dobavljacId;
    if (primkeId)
        out.primkeId = *primkeId;
    for (const Json &it : items) {
        // Checks the length of the texts first, for an answer that names the field. An item that
        // is not an object skips this loop and is refused further down with the general message.
        for (const auto *f : {&typed::sifra, &typed::naziv, &typed::opis})
            if (it.is_object() && member(it, std::string(f->member).c_str()).is_string() && !limitedText(it, *f, res))
                return std::nullopt;
        const auto s = textOf(it, "sifra", 4 * size_t(typed::sifra.maxChars));
        const auto n = textOf(it, "naziv", 4 * size_t(typed::naziv.maxChars));
        const auto nap = textOf(it, "napomena", 4 * size_t(typed::opis.maxChars));
        const char *refused = "";
        auto reals = itemReals(it, &refused);
        // All values of the item are judged together, so one bad item refuses the whole offer
        // before anything has been stored.
        if (!it.is_object() || !s || !n || !nap || !reals) {
            // The key is added only when a number was refused: rabat 120 gives "Neispravna stavka
            // ponude: rabat". In the other cases refused is still empty and the message ends
            // without a colon.
            sendError(res, 400, std::string("Neispravna stavka ponude") + (reals ? "" : ": ") + refused);
            return std::nullopt;
        }
        // The order follows the INSERT of insertOfferItems: code and name, then the numbers, and
        // the note at the end.
        std::vector<Json> r{*s, *n};
        r.insert(r.end(), reals->begin(), reals->end());
        r.push_back(*nap);
        out.rows.push_back(std::move(r));
    }
    return out;
}

// Stores an offer's items in the order given, inside the caller's transaction.
void insertOfferItems(Db &db, long long offerId, const std::vector<std::vector<Json>> &rows)
{
    // One prepared statement serves all the rows. Each pass binds every one of its 18 places
    // again, so no value of the previous item can remain in the next one.
    Db::Statement &insertItem =
        db.prepared("INSERT INTO ponude_stavke(ponuda_id, rb, sifra, naziv, kolicina, nabavna, rabat, marza, "
                    "kupcev_rabat, pdv, ruc, neto, vpc, mpc, iznos, ukupno, ruc_ukupno, napomena) "
                    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    long long rb = 0;
    for (const auto &r : rows) {
        insertItem.bind(1, offerId);
        // Places count from 1 in the order the items were sent. "/ponude_items.php" sorts by this
        // column, which is how the editor's order comes back.
        insertItem.bind(2, ++rb);
        bindItem(insertItem, 3, r);
        insertItem.run();
    }
}

// A row of the offers' own supplier list as the clients read it.
const char *kDobavljacColumns = "id, naziv, kontakt, email, telefon, adresa";
// The columns of kKupci with the id in front, as both customer searches answer them.
const char *kKupacColumns = "id, naziv, adresa, oib, mjesto, telefon, email";

// Names the table, the column that holds the author and the answer for an unknown id. heldRecord
// uses it both for the checks of offerToChange and for the change of items.
const RecordKind kOfferRecord{"ponude", "created_by_user_id", "Ponuda ne postoji"};

// Accepting or deleting an offer is for its author, an administrator or a
// manager: the offer as the write's transaction holds it, or nullopt (and a
// 404 or 403 answer).
std::optional<HeldRecord> offerToChange(Db::Transaction &tx, const Session &actor, long long id,
                                        httplib::Response &res)
{
    // Needs the open transaction of the write that follows, so the permission is decided on the
    // same state of the offer that is then changed. Every nullopt means an answer has been sent,
    // and the caller returns without committing.
    auto offer = heldRecord(tx, actor, kOfferRecord, id, res);
    if (offer && !offer->authorOrManager()) {
        sendError(res, 403, "Nemate ovlasti: ponudu mogu mijenjati samo njezin autor, administrator i menadžer");
        return std::nullopt;
    }
    return offer;
}

// Wrong editing codes per user. Four digits are soon tried through, so past
// ten wrong ones in a quarter of an hour even the right code waits.
class EditCodeTries
{
public:
    static constexpr auto kWindow = std::chrono::minutes(15);
    static constexpr size_t kLimit = 10;

    // Forgets the entries older than the window, then compares what remains with the limit. Asking
    // does not count as a try, so a user who keeps asking while blocked does not make the wait
    // longer.
    bool blocked(long long user)
    {
        std::lock_guard lock(m_mutex);
        auto &times = m_wrong[user];
        // Entries are appended as they happen, so the oldest is in front and the loop may stop at
        // the first one still inside the window. The steady clock is used because changes of the
        // system time do not move it.
        while (!times.empty() && std::chrono::steady_clock::now() - times.front() > kWindow)
            times.pop_front();
        // Ten wrong codes between 10:00 and 10:09 block the user from the tenth on. Just after
        // 10:15 the first has expired, nine are left, and one more try is let through.
        return times.size() >= kLimit;
    }
    // Only records the time; the caller has to ask blocked before it compares a code. The entries
    // live in memory, so they start empty whenever the server process does.
    void wrong(long long user)
    {
        std::lock_guard lock(m_mutex);
        m_wrong[user].push_back(std::chrono::steady_clock::now());
    }

private:
    std::mutex m_mutex;
    std::map<long long, std::deque<std::chrono::steady_clock::time_point>> m_wrong;
};

// Changing an offer's items is for its author, an administrator or a
// manager, and for anyone else who carries the editing code ("sifra_uredivanja")
// that unlocked the details screen; false (and a 403 or 429 answer) otherwise.
// A server without the code lets nobody else. Decided on the offer as the
// write's transaction holds it (an offer that does not exist was answered
// 404 there). The code is never logged.
bool mayEditOfferItems(ServerContext &ctx, const HeldRecord &offer, httplib::Response &res, const Json &body)
{
    // Static so that all requests share one record of the wrong codes; a local object would forget
    // them after each request.
    static EditCodeTries tries;
    const Session *s = &offer.actor;
    if (offer.authorOrManager())
        return true;
    // An unset code is settled before anything from the request is compared, so an empty setting
    // can never count as a code that matches.
    if (ctx.cfg.ponudeEditCode.empty()) {
        sendError(res, 403, "Nemate ovlasti: tuđu ponudu na ovom poslužitelju mogu mijenjati samo administrator i "
                            "menadžer (šifra za uređivanje nije postavljena)");
        return false;
    }
    const Json &given = member(body, "sifra_uredivanja");
    // A request without a code is refused but not recorded as a wrong try, so a client that simply
    // does not send one does not use up the user's ten.
    if (!given.is_string() || given.get_ref<const std::string &>().empty()) {
        sendError(res, 403, "Nemate ovlasti: za izmjenu tuđe ponude potrebna je šifra za uređivanje");
        return false;
    }
    // Has to come before the comparison; otherwise a blocked user could still learn from the
    // answers whether a code was right.
    if (tries.blocked(s->userId)) {
        sendError(res, 429, "Previše pogrešnih šifri za uređivanje. Pokušajte ponovno za 15 minuta.");
        return false;
    }
    // The comparison is built not to show by its duration how much of the code matched. A right
    // code does not erase the earlier wrong ones; they only leave the record by age.
    if (!constantTimeEquals(given.get<std::string>(), ctx.cfg.ponudeEditCode)) {
        tries.wrong(s->userId);
        sendError(res, 403, "Pogrešna šifra za uređivanje ponude");
        return false;
    }
    return true;
}

} // namespace

// Creates the tables and then registers the handlers, which run long after this function has
// returned. They capture db by reference because it refers to the server's own database, which
// outlives them. The helper lambdas declared here, such as listKupci and searchIn, end with this
// function and are therefore captured by value.
TESMOR_ROUTES(ponude)
{
    Db &db = ctx.db;
    // IF NOT EXISTS leaves a table that is already there as it is, so a column added to this text
    // does not reach an existing database. The parent tables stand before the items that refer to
    // them. The UNIQUE document numbers are the last guard behind nextBroj: a number given twice
    // would make the insert fail.
    db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS ponude(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            broj_ponude TEXT NOT NULL UNIQUE,
            kupac TEXT NOT NULL DEFAULT '',
            dobavljac_naziv TEXT,
            dobavljac_id INTEGER,
            primke_supplier_id INTEGER,
            dobavljac_oib TEXT,
            dobavljac_mjesto TEXT,
            dobavljac_source TEXT,
            veza_dokument TEXT,
            datum TEXT NOT NULL,
            dani_valjanja INTEGER NOT NULL DEFAULT 30,
            napomena TEXT,
            prihvacena INTEGER NOT NULL DEFAULT 0,
            ukupno REAL NOT NULL DEFAULT 0,
            ukupni_ruc REAL NOT NULL DEFAULT 0,
            created_by_user_id INTEGER,
            last_modified_by_user_id INTEGER,
            created_at TEXT NOT NULL,
            last_modified_at TEXT);
        CREATE INDEX IF NOT EXISTS ponude_datum ON ponude(datum);
        CREATE TABLE IF NOT EXISTS ponude_stavke(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            ponuda_id INTEGER NOT NULL REFERENCES ponude(id) ON DELETE CASCADE,
            rb INTEGER NOT NULL DEFAULT 0,
            sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '',
            kolicina REAL NOT NULL, nabavna REAL NOT NULL, rabat REAL NOT NULL, marza REAL NOT NULL,
            kupcev_rabat REAL NOT NULL, pdv REAL NOT NULL, ruc REAL NOT NULL, neto REAL NOT NULL,
            vpc REAL NOT NULL, mpc REAL NOT NULL, iznos REAL NOT NULL, ukupno REAL NOT NULL,
            ruc_ukupno REAL NOT NULL, napomena TEXT NOT NULL DEFAULT '');
        CREATE INDEX IF NOT EXISTS ponude_stavke_ponuda ON ponude_stavke(ponuda_id);
        CREATE TABLE IF NOT EXISTS ponude_settings(key TEXT PRIMARY KEY, value TEXT);
        CREATE TABLE IF NOT EXISTS ponude_kupci(
            id INTEGER PRIMARY KEY AUTOINCREMENT, naziv TEXT NOT NULL, adresa TEXT, oib TEXT,
            mjesto TEXT, telefon TEXT, email TEXT);
        CREATE TABLE IF NOT EXISTS ponude_dobavljaci(
            id INTEGER PRIMARY KEY AUTOINCREMENT, naziv TEXT NOT NULL, kontakt TEXT, email TEXT,
            telefon TEXT, adresa TEXT);
        CREATE TABLE IF NOT EXISTS ponude_artikli(
            id INTEGER PRIMARY KEY AUTOINCREMENT, sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL,
            created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS ponude_artikli_cijene(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            artikl_id INTEGER NOT NULL REFERENCES ponude_artikli(id) ON DELETE CASCADE,
            nabavna REAL NOT NULL, rabat REAL NOT NULL, marza REAL NOT NULL, kupcev_rabat REAL NOT NULL,
            pdv REAL NOT NULL, vpc REAL NOT NULL, mpc REAL NOT NULL, created_at TEXT NOT NULL);
        CREATE INDEX IF NOT EXISTS ponude_artikli_cijene_artikl ON ponude_artikli_cijene(artikl_id);
        CREATE TABLE IF NOT EXISTS primke_supplier_emails(
            oib TEXT NOT NULL, email TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY(oib, email));
        CREATE TABLE IF NOT EXISTS povrat_robe(
            id INTEGER PRIMARY KEY AUTOINCREMENT, broj_dokumenta TEXT NOT NULL UNIQUE,
            dobavljac_id INTEGER NOT NULL REFERENCES ponude_dobavljaci(id),
            datum TEXT NOT NULL, napomena TEXT NOT NULL DEFAULT '', created_by_user_id INTEGER,
            created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS document_numbers(
            kind TEXT NOT NULL, year TEXT NOT NULL, last INTEGER NOT NULL, PRIMARY KEY(kind, year));
        CREATE TABLE IF NOT EXISTS povrat_robe_stavke(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            povrat_id INTEGER NOT NULL REFERENCES povrat_robe(id) ON DELETE CASCADE,
            rb INTEGER NOT NULL, sifra TEXT NOT NULL, naziv TEXT NOT NULL, kolicina REAL NOT NULL);
    )sql");

    // ---- offers
    ctx.route("GET", "/ponude_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        // The statement and its arguments grow side by side: every condition that adds a
        // placeholder must push its value at the same moment, and the limit comes last in both.
        std::vector<Json> args;
        std::string sql = std::string("SELECT ") + kOfferColumns + " FROM ponude p WHERE 1 = 1";
        sql += matchWords(param(req, "q"), {"p.kupac", "p.dobavljac_naziv", "p.broj_ponude"}, args);
        if (param(req, "samo_prihvacene") == "1")
            sql += " AND p.prihvacena = 1";
        // Both bounds are optional and include their own day. The operators come from this fixed
        // list and only the date is bound. Comparing the first ten characters keeps a date that
        // carries a time on its day: "2026-03-31 10:00:00" as a whole would sort after a "to" of
        // "2026-03-31".
        for (const auto &[key, op] : {std::pair{"from", ">="}, std::pair{"to", "<="}}) {
            const std::string d = param(req, key);
            if (d.empty())
                continue;
            if (!isDate(d))
                return sendError(res, 400, "Neispravan datum");
            sql += std::string(" AND substr(p.datum, 1, 10) ") + op + " ?";
            args.push_back(d);
        }
        // Descending unless the request says exactly "0", so a missing or odd value lists the
        // newest offers first.
        const std::string dir = param(req, "desc", "1") == "0" ? "ASC" : "DESC";
        // The id follows in the same direction as a tie-breaker, so offers of the same date or
        // customer keep one order from call to call and the limit cuts them at the same place.
        sql += " ORDER BY " + offerSort(param(req, "sort_by")) + " " + dir + ", p.id " + dir + " LIMIT ?";
        args.push_back(limitParam(req, 200, 1000));
        sendOk(res, db.query(sql, args));
    });

    ctx.route("GET", "/ponude_items.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "ponuda_id"), 1, kMaxId);
        if (badId(res, id))
            return;
        // The row's id goes out as stavka_id, which is the name "/ponude_stavke_update.php" reads
        // back. An offer that does not exist gives an empty list and not a 404.
        sendOk(res, db.query("SELECT id AS stavka_id, ponuda_id, sifra, naziv, kolicina, nabavna, rabat, marza, "
                             "kupcev_rabat, pdv, ruc, neto, vpc, mpc, iznos, ukupno, ruc_ukupno, napomena "
                             "FROM ponude_stavke WHERE ponuda_id = ? ORDER BY rb, id",
                             {*id}));
    });

    ctx.route("POST", "/ponuda_create.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const auto offer = readOfferBody(requestJson(req), res);
        if (!offer)
            return;
        const long long uid = ctx.user(req).userId;
        Db::Transaction tx(db);
        // The number comes from the year of the offer's own date, not from today's: an offer dated
        // 2025-12-30 and entered in January still gets a number of 2025. It is taken inside the
        // transaction, so two offers stored at the same time cannot both read the same counter.
        const std::string broj = nextBroj(db, "ponude",
                                          "SELECT broj_ponude AS broj FROM ponude WHERE substr(datum, 1, 4) = ?", "",
                                          offer->datum.substr(0, 4));
        // The offer row comes first, because the items need its id. Its totals start at the column
        // default of 0 and are set by recomputeTotals once the items are in. A new offer counts
        // its author as the last editor too.
        const long long id = db.insert(
            "INSERT INTO ponude(broj_ponude, kupac, dobavljac_naziv, dobavljac_id, primke_supplier_id, dobavljac_oib, "
            "dobavljac_mjesto, dobavljac_source, veza_dokument, datum, dani_valjanja, napomena, created_by_user_id, "
            "last_modified_by_user_id, created_at, last_modified_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {broj, offer->kupac, nullIfEmpty(offer->dobavljac), offer->dobavljacId, offer->primkeId,
             nullIfEmpty(offer->oib), nullIfEmpty(offer->mjesto), nullIfEmpty(offer->source), nullIfEmpty(offer->veza),
             offer->datum, offer->dani, nullIfEmpty(offer->napomena), uid, uid, utcNowText(), utcNowText()});
        insertOfferItems(db, id, offer->rows);
        recomputeTotals(db, id);
        publishChange(db, "ponude", std::to_string(id));
        tx.commit();
        sendOk(res, Json{{"id", id}, {"broj_ponude", broj}});
    });

    // An offer stored whose document then failed, sent again after an edit:
    // its content is replaced whole, its number, date and author stay, so
    // the editor never stores a second offer of one form.
    ctx.route("POST", "/ponuda_replace.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(member(body, "id"), 1, kMaxId);
        if (badId(res, id))
            return;
        // The body goes through the same check as a new offer, so it has to carry a valid date as
        // well, although the UPDATE below does not store it.
        const auto offer = readOfferBody(body, res);
        if (!offer)
            return;
        const Session s = ctx.user(req);
        Db::Transaction tx(db);
        // Read in the transaction that changes it: an offer that does not
        // exist (yet) is not found, never allowed.
        const auto row = db.one("SELECT created_by_user_id, broj_ponude FROM ponude WHERE id = ?", {*id});
        if (!row)
            return sendError(res, 404, "Ponuda ne postoji");
        // For an offer without a stored author the left side is null, which never equals a user
        // id, so only the manager roles may replace it.
        if (!isManagerRole(s.role) && row.value("created_by_user_id", Json()) != Json(s.userId))
            return sendError(res, 403, "Nemate ovlasti: ponudu mogu mijenjati samo njezin autor, administrator i menadžer");
        // The date, the number, the author and the accepted flag are not in this list and so stay
        // as they were. The number carries the year of the date, so the two keep matching.
        db.run("UPDATE ponude SET kupac = ?, dobavljac_naziv = ?, dobavljac_id = ?, primke_supplier_id = ?, "
               "dobavljac_oib = ?, dobavljac_mjesto = ?, dobavljac_source = ?, veza_dokument = ?, dani_valjanja = ?, "
               "napomena = ?, last_modified_by_user_id = ?, last_modified_at = ? WHERE id = ?",
               {offer->kupac, nullIfEmpty(offer->dobavljac), offer->dobavljacId, offer->primkeId,
                nullIfEmpty(offer->oib), nullIfEmpty(offer->mjesto), nullIfEmpty(offer->source),
                nullIfEmpty(offer->veza), offer->dani, nullIfEmpty(offer->napomena), s.userId, utcNowText(), *id});
        // All rows are deleted and stored anew, so every item gets a new id. A client that still
        // holds the old stavka_id values has to read the items again; sending them to
        // "/ponude_stavke_update.php" would be answered with 409.
        db.run("DELETE FROM ponude_stavke WHERE ponuda_id = ?", {*id});
        insertOfferItems(db, *id, offer->rows);
        recomputeTotals(db, *id);
        publishChange(db, "ponude", std::to_string(*id));
        tx.commit();
        sendOk(res, Json{{"id", *id}, {"broj_ponude", row.value("broj_ponude", Json())}});
    });

    ctx.route("POST", "/ponude_stavke_update.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.value("ponuda_id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        // A member the request does not carry stays as it is: the offer's
        // validity and note, and each item's numbers and note.
        const bool carriesDani = carries(body, "dani_valjanja"), carriesNapomena = carries(body, "napomena");
        // The 30 for a missing member only lets the check pass. carriesDani stays false in that
        // case, and the UPDATE below then keeps the stored number.
        const auto dani = wholeIn(body.value("dani_valjanja", Json(30)), 0, 3650);
        const auto napomena = limitedText(body, tesmor::limits::offer::napomena, res);
        if (!napomena)
            return;
        const Json &items = body.value("stavke", Json::array());
        if (!dani || !items.is_array())
            return sendError(res, 400, "Neispravni podaci ponude");
        if (items.size() > kMaxOfferItems)
            return sendError(res, 400, kTooManyItems);
        // Read and checked before the database is taken.
        std::vector<std::pair<long long, std::vector<Json>>> changes;
        for (const Json &it : items) {
            // The id of an item may come as stavka_id or as plain id; stavka_id wins when both are
            // there.
            const auto sid = wholeIn(it.value("stavka_id", it.value("id", Json())), 1, kMaxId);
            const auto nap = limitedText(it, tesmor::limits::offer::opis, res);
            if (!nap)
                return;
            const char *refused = "";
            // All items are parsed before the transaction opens, so a refused one in the middle of
            // the list leaves nothing half changed and does not hold the database.
            auto reals = itemReals(it, &refused);
            if (!sid || !reals)
                return sendError(res, 400, std::string("Neispravna stavka ponude") + (reals ? "" : ": ") + refused);
            // itemReals has put fallbacks in place of missing members, and those would overwrite
            // stored values; a missing pdv, for one, would become 25. They are turned back into
            // nulls here. An item that carries only rabat 10 ends up with 10 at index 2 and nulls
            // at the other twelve places.
            for (size_t k = 0; k < std::size(kItemReals); ++k)
                if (!carries(it, kItemReals[k].key))
                    (*reals)[k] = Json();
            // A note that was sent blank is an empty text and clears the stored one, while a note
            // that was not sent is null and keeps it.
            reals->push_back(carries(it, "napomena") ? Json(*nap) : Json());
            changes.emplace_back(*sid, std::move(*reals));
        }
        const long long uid = ctx.user(req).userId;
        Db::Transaction tx(db);
        // Answers the 404 for an unknown offer; the permission and the editing code are then
        // judged on the offer as this transaction sees it. Both calls send their own refusals.
        const auto offer = heldRecord(tx, ctx.user(req), kOfferRecord, *id, res);
        if (!offer || !mayEditOfferItems(ctx, *offer, res, body))
            return;
        // IFNULL gives a null the meaning "leave as it is". That works because the columns are NOT
        // NULL, so a null can never be a value someone wants to store. The fourteen places follow
        // kItemReals, with the note at the end.
        Db::Statement &updateItem =
            db.prepared("UPDATE ponude_stavke SET kolicina = IFNULL(?, kolicina), nabavna = IFNULL(?, nabavna), "
                        "rabat = IFNULL(?, rabat), marza = IFNULL(?, marza), kupcev_rabat = IFNULL(?, kupcev_rabat), "
                        "pdv = IFNULL(?, pdv), ruc = IFNULL(?, ruc), neto = IFNULL(?, neto), vpc = IFNULL(?, vpc), "
                        "mpc = IFNULL(?, mpc), iznos = IFNULL(?, iznos), ukupno = IFNULL(?, ukupno), "
                        "ruc_ukupno = IFNULL(?, ruc_ukupno), napomena = IFNULL(?, napomena) "
                        "WHERE id = ? AND ponuda_id = ?");
        for (const auto &[sid, values] : changes) {
            // bindItem fills places 1 to 14 and answers 15, which takes the item's id; the offer's
            // id goes to 16. A value added to the list moves both along by itself.
            const int next = bindItem(updateItem, 1, values);
            updateItem.bind(next, sid);
            updateItem.bind(next + 1, *id);
            // No row counted means the item is gone or belongs to another offer; the offer's id in
            // the WHERE clause keeps a request for one offer from changing the items of another.
            // The return skips the commit, so the items changed before it in this request are not
            // stored either.
            if (updateItem.run() != 1)
                return sendError(res, 409, "Stavka ne pripada ponudi");
        }
        // IFNULL would not do here, because a blank note is stored as NULL and has to be told
        // apart from a note that was not sent. Each column therefore takes two arguments, a flag
        // of 1 or 0 and the value that is used only when the flag is 1.
        db.run("UPDATE ponude SET dani_valjanja = CASE WHEN ? THEN ? ELSE dani_valjanja END, "
               "napomena = CASE WHEN ? THEN ? ELSE napomena END, last_modified_by_user_id = ?, "
               "last_modified_at = ? WHERE id = ?",
               {carriesDani ? 1 : 0, *dani, carriesNapomena ? 1 : 0, nullIfEmpty(*napomena), uid, utcNowText(), *id});
        // The changed items may carry new amounts, so the offer's totals are summed again before
        // the commit.
        recomputeTotals(db, *id);
        publishChange(db, "ponude", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });

    ctx.route("POST", "/ponude_status.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.value("id", Json()), 1, kMaxId);
        // Only 0 and 1 are let through. The summaries rely on that, because they count the
        // accepted offers by summing this column.
        const auto acc = wholeIn(body.value("prihvacena", Json()), 0, 1);
        if (badId(res, id))
            return;
        if (!acc)
            return sendError(res, 400, "Neispravan status");
        Db::Transaction tx(db);
        // A refusal has been answered inside the call, so the handler only returns and the
        // transaction ends without a commit.
        if (!offerToChange(tx, ctx.user(req), *id, res))
            return;
        if (db.run("UPDATE ponude SET prihvacena = ?, last_modified_by_user_id = ?, last_modified_at = ? WHERE id = ?",
                   {*acc, ctx.user(req).userId, utcNowText(), *id}) != 1)
            return sendError(res, 404, "Ponuda ne postoji");
        publishChange(db, "ponude", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });

    ctx.route("DELETE", "/ponude_delete.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(requestJson(req).value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        Db::Transaction tx(db);
        if (!offerToChange(tx, ctx.user(req), *id, res))
            return;
        // The items are deleted by name and before the offer, so the result does not depend on
        // whether the connection enforces the foreign key and its cascade. The offer's number
        // stays used, since nextBroj keeps its counter in another table.
        db.run("DELETE FROM ponude_stavke WHERE ponuda_id = ?", {*id});
        if (db.run("DELETE FROM ponude WHERE id = ?", {*id}) != 1)
            return sendError(res, 404, "Ponuda ne postoji");
        publishChange(db, "ponude", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });

    // ---- offer settings
    ctx.route("GET", "/ponude_settings_all.php", [&db](const httplib::Request &, httplib::Response &res) {
        // Answers one object with the setting keys as members; with no settings stored it is an
        // empty object and not null.
        Json data = Json::object();
        for (const auto &r : db.query("SELECT key, value FROM ponude_settings ORDER BY key"))
            data[r["key"].get<std::string>()] = r["value"];
        sendOk(res, data);
    });

    ctx.route("GET", "/ponude_settings_get.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string key = param(req, "key");
        const auto row = db.one("SELECT value FROM ponude_settings WHERE key = ?", {key});
        // A key that is not stored is no error: it is answered with a null value, which looks the
        // same as a setting stored as null.
        sendOk(res, Json{{"key", key}, {"value", row ? row.value("value", Json()) : Json()}});
    });

    ctx.route("POST", "/ponude_settings_save.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const Json &settings = body.value("settings", Json());
        // Limits one request to 50 settings. This and the checks below cover the whole request
        // before the first write, so a bad entry leaves all the stored settings unchanged.
        if (!settings.is_object() || settings.size() > 50)
            return sendError(res, 400, "Neispravne postavke");
        for (auto it = settings.begin(); it != settings.end(); ++it)
            if (it.key().empty() || it.key().size() > 64 || !(it.value().is_string() || it.value().is_null()))
                return sendError(res, 400, "Neispravne postavke");
        // The settings the profile screen types, by their label and limit.
        namespace typed = tesmor::limits::offerSettings;
        for (const auto *f : {&typed::primatelj, &typed::iban, &typed::model, &typed::poziv, &typed::opisPlacanja})
            if (member(settings, std::string(f->member).c_str()).is_string() && !limitedText(settings, *f, res))
                return;
        // (Those were counted in characters, up to four bytes each.)
        for (auto it = settings.begin(); it != settings.end(); ++it)
            if (!textOf(settings, it.key().c_str(), 4 * 500))
                return sendBadField(res, it.key().c_str());
        // Each pair is inserted or overwrites the value under its key, and keys the request does
        // not name stay as they are. The shared transaction makes the settings change together or
        // not at all.
        Db::Transaction tx(db);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            db.run("INSERT INTO ponude_settings(key, value) VALUES(?, ?) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   {it.key(), it.value()});
        tx.commit();
        sendOk(res);
    });

    // ---- summaries
    ctx.route("GET", "/ponude_dashboard_summary.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string year = yearParam(req);
        if (year.empty())
            return sendError(res, 400, "Neispravna godina");
        // The flag is 0 or 1, so its sum is the number of accepted offers. A CASE without ELSE
        // gives NULL for the others, which SUM skips, and IFNULL covers the year in which none was
        // accepted. The 0.0 keeps an empty sum a real number like a filled one. An aggregate
        // without GROUP BY gives one row even for a year without offers.
        auto r = db.one("SELECT COUNT(*) AS ukupno_ponuda, IFNULL(SUM(prihvacena), 0) AS ukupno_prihvacene, "
                        "IFNULL(SUM(ukupno), 0.0) AS ukupna_vrijednost, IFNULL(SUM(ukupni_ruc), 0.0) AS ukupni_ruc, "
                        "IFNULL(SUM(CASE WHEN prihvacena = 1 THEN ukupno END), 0.0) AS ukupna_vrijednost_prihvacene, "
                        "IFNULL(SUM(CASE WHEN prihvacena = 1 THEN ukupni_ruc END), 0.0) AS ukupni_ruc_prihvacene "
                        "FROM ponude WHERE substr(datum, 1, 4) = ?",
                        {year});
        sendOk(res, r.rowOr(Json()));
    });

    ctx.route("GET", "/ponude_accepted_by_month.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string year = yearParam(req);
        if (year.empty())
            return sendError(res, 400, "Neispravna godina");
        // Characters 6 and 7 of the date are the month: "2026-03-15" gives "03" and, as a number,
        // 3. A month without accepted offers has no row in the answer, so the reader has to fill
        // in the zeros.
        sendOk(res, db.query("SELECT CAST(substr(datum, 6, 2) AS INTEGER) AS mjesec, COUNT(*) AS prihvacene_count, "
                             "IFNULL(SUM(ukupno), 0.0) AS prihvacene_ukupno FROM ponude "
                             "WHERE prihvacena = 1 AND substr(datum, 1, 4) = ? GROUP BY mjesec ORDER BY mjesec",
                             {year}));
    });

    ctx.route("GET", "/ponude_dashboard_top_kupci.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string year = yearParam(req);
        if (year.empty())
            return sendError(res, 400, "Neispravna godina");
        // Offers are grouped by the customer's name as stored on them, so two spellings of one
        // customer are two rows. The ORDER BY means the sum named ukupno, and the name settles
        // equal sums. Five rows by default, fifty at most.
        sendOk(res, db.query("SELECT kupac, IFNULL(SUM(ukupno), 0.0) AS ukupno, COUNT(*) AS broj FROM ponude "
                             "WHERE prihvacena = 1 AND substr(datum, 1, 4) = ? GROUP BY kupac "
                             "ORDER BY ukupno DESC, kupac LIMIT ?",
                             {year, limitParam(req, 5, 50)}));
    });

    ctx.route("GET", "/ponude_month_accepted_summary.php",
              [&db](const httplib::Request &req, httplib::Response &res) {
                  const std::string from = param(req, "from"), to = param(req, "to");
                  // Both dates are required here, unlike in the offers list, because BETWEEN needs
                  // both ends. Both days are included; a "from" that lies after "to" matches
                  // nothing and gives zeros.
                  if (!isDate(from) || !isDate(to))
                      return sendError(res, 400, "Neispravan datum");
                  auto r = db.one(
                      "SELECT COUNT(*) AS total_count, IFNULL(SUM(ukupno), 0.0) AS total_sum, "
                      "IFNULL(SUM(prihvacena), 0) AS accepted_count, "
                      "IFNULL(SUM(CASE WHEN prihvacena = 1 THEN ukupno END), 0.0) AS accepted_sum FROM ponude "
                      "WHERE substr(datum, 1, 10) BETWEEN ? AND ?",
                      {from, to});
                  // The asked period is written into the row, so the answer says which dates its
                  // sums cover.
                  r.value("from", Json()) = from;
                  r.value("to", Json()) = to;
                  sendOk(res, r.rowOr(Json()));
              });

    // ---- customers, who are also the offer recipients
    auto listKupci = [&db](const httplib::Request &req, httplib::Response &res, long long maxLimit) {
        // The limit given by the route serves as both default and maximum, so a request without
        // one gets as many rows as the route allows: 500 for the list and 50 for the recipient
        // search.
        std::vector<Json> args;
        std::string sql = std::string("SELECT ") + kKupacColumns + " FROM ponude_kupci WHERE 1 = 1";
        sql += matchWords(param(req, "q"), {"naziv", "adresa", "oib", "mjesto"}, args);
        sql += " ORDER BY folded(naziv), id LIMIT ?";
        args.push_back(limitParam(req, maxLimit, maxLimit));
        sendOk(res, db.query(sql, args));
    };
    ctx.route("GET", "/kupci_list.php",
              [listKupci](const httplib::Request &req, httplib::Response &res) { listKupci(req, res, 500); });
    ctx.route("GET", "/primatelji_search.php",
              [listKupci](const httplib::Request &req, httplib::Response &res) { listKupci(req, res, 50); });

    // A recipient is the same record as a customer, so both paths share this handler and write to
    // one table.
    auto createKupac = [&db](const httplib::Request &req, httplib::Response &res) { kKupci.create(db, req, res); };
    ctx.route("POST", "/kupac_create.php", createKupac);
    ctx.route("POST", "/primatelji_create.php", createKupac);
    ctx.route("POST", "/kupac_update.php",
              [&db](const httplib::Request &req, httplib::Response &res) { kKupci.update(db, req, res); });

    ctx.route("POST", "/kupac_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(requestJson(req).value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        Db::Transaction tx(db);
        // Offers hold the customer's name as a text and no reference to this table, so deleting a
        // customer changes no offer.
        if (db.run("DELETE FROM ponude_kupci WHERE id = ?", {*id}) != 1)
            return sendError(res, 404, "Kupac ne postoji");
        publishChange(db, "kupci", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });

    // ---- the offers' own suppliers
    auto listDobavljaci = [&db](const httplib::Request &req, httplib::Response &res, long long fallback,
                                long long maxLimit) {
        // Unlike listKupci this takes the default and the maximum apart: the search answers 10
        // rows unless asked for up to 100, while the full list uses 500 for both.
        std::vector<Json> args;
        std::string sql = std::string("SELECT ") + kDobavljacColumns + " FROM ponude_dobavljaci WHERE 1 = 1";
        sql += matchWords(param(req, "q"), {"naziv", "kontakt", "email"}, args);
        sql += " ORDER BY folded(naziv), id LIMIT ?";
        args.push_back(limitParam(req, fallback, maxLimit));
        sendOk(res, db.query(sql, args));
    };
    ctx.route("GET", "/dobavljaci_search1.php", [listDobavljaci](const httplib::Request &req, httplib::Response &res) {
        listDobavljaci(req, res, 500, 500);
    });
    ctx.route("GET", "/dobavljaci_search.php", [listDobavljaci](const httplib::Request &req, httplib::Response &res) {
        listDobavljaci(req, res, 10, 100);
    });

    ctx.route("POST", "/dobavljaci_create.php",
              [&db](const httplib::Request &req, httplib::Response &res) { kDobavljaci.create(db, req, res); });
    ctx.route("POST", "/dobavljaci_update.php",
              [&db](const httplib::Request &req, httplib::Response &res) { kDobavljaci.update(db, req, res); });
    ctx.route("DELETE", "/dobavljaci_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(requestJson(req).value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        Db::Transaction tx(db);
        // povrat_robe refers to this table, so a supplier with returns must stay; asking first
        // gives a clear answer in place of a failed delete. The check shares the transaction with
        // the delete, so no return can be stored between the two. Offers do not hold a supplier
        // back, since they keep its name as a text.
        if (db.one("SELECT id FROM povrat_robe WHERE dobavljac_id = ? LIMIT 1", {*id}))
            return sendError(res, 409, "Dobavljač ima povrate robe");
        if (db.run("DELETE FROM ponude_dobavljaci WHERE id = ?", {*id}) != 1)
            return sendError(res, 404, "Dobavljač ne postoji");
        publishChange(db, "dobavljaci", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });
    ctx.route("POST", "/dobavljaci_ensure.php", [&db](const httplib::Request &req, httplib::Response &res) {
        // Finds a supplier by name or creates it, and answers the id in both cases, so sending the
        // same name again adds no second record.
        const auto naziv = limitedText(requestJson(req), listed::naziv, res);
        if (!naziv)
            return;
        if (naziv->empty())
            return sendError(res, 400, "Naziv je obavezan");
        Db::Transaction tx(db);
        long long id;
        std::optional<long long> found;
        // The name is compared in folded form on both sides, so foldedText has to fold exactly as
        // the SQL function folded does. Where several records share a folded name, the lowest id
        // is taken, which makes the answer the same each time. The search and the insert below run
        // in one transaction, so a name cannot be added between them.
        if (const auto row = db.one("SELECT id FROM ponude_dobavljaci WHERE folded(naziv) = ? ORDER BY id LIMIT 1",
                                    {foldedText(*naziv)}))
            found = row.value("id", 0).get<long long>();
        if (found) {
            id = *found;
        } else {
            // Only the name is known at this point; the other columns stay null. The change is
            // published only on this branch, because a supplier that was found has not changed.
            id = db.insert("INSERT INTO ponude_dobavljaci(naziv) VALUES(?)", {*naziv});
            publishChange(db, "dobavljaci", std::to_string(id));
        }
        tx.commit();
        sendOk(res, Json{{"id", id}});
    });

    // ---- suppliers known from goods receipts, and their purchase e-mails
    // "/primke_suppliers.php" is the goods-receipts routes' (one owner per path).

    ctx.route("GET", "/primke_supplier_emails.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const std::string oib = param(req, "oib");
        Json data = Json::array();
        // The orders' supplier inquiry names the catalogue's supplier, whose OIB keys the addresses.
        if (const auto supplierId = wholeIn(param(req, "supplier_id"), 1, kMaxId)) {
            // The join goes through the OIB, so a catalogue supplier without one gets an empty
            // list. When a valid supplier_id is given it decides alone, and the oib parameter is
            // not looked at.
            for (const auto &r : db.query("SELECT e.email FROM primke_supplier_emails e JOIN suppliers s ON s.oib = e.oib "
                                          "WHERE s.id = ? ORDER BY e.email",
                                          {*supplierId}))
                data.push_back(r["email"]);
            return sendOk(res, data);
        }
        // Without an OIB this answers the addresses of all suppliers, ordered by OIB, as plain
        // texts that do not say whose they are.
        const auto rows = oib.empty()
                              ? db.query("SELECT email FROM primke_supplier_emails ORDER BY oib, email")
                              : db.query("SELECT email FROM primke_supplier_emails WHERE oib = ? ORDER BY email", {oib});
        for (const auto &r : rows)
            data.push_back(r["email"]);
        sendOk(res, data);
    });
    // Shared by the POST and the DELETE below, so both accept exactly the same pairs. Both the OIB
    // and the address are required, and the caller sends the answer when nothing comes back.
    auto emailPair = [](const httplib::Request &req) -> std::optional<std::pair<std::string, std::string>> {
        const Json body = requestJson(req);
        const auto oib = textOf(body, "oib", 20);
        const auto email = textOf(body, "email", kMaxEmailBytes);
        if (!oib || !email || oib->empty() || !isEmail(*email))
            return std::nullopt;
        return std::pair{*oib, *email};
    };
    ctx.route("POST", "/primke_supplier_emails.php", [&db, emailPair](const httplib::Request &req, httplib::Response &res) {
        // Run ahead of emailPair for its more exact answer, which names the field; emailPair then
        // reads the body again and checks the pair as a whole.
        if (!limitedText(requestJson(req), tesmor::limits::catalogue::purchaseEmail, res))
            return;
        const auto p = emailPair(req);
        if (!p)
            return sendError(res, 400, "Neispravan OIB ili e-mail");
        // The OIB and the address together are the primary key, so a pair that is already there is
        // ignored: the first created_at stays and the request still succeeds.
        db.run("INSERT OR IGNORE INTO primke_supplier_emails(oib, email, created_at) VALUES(?, ?, ?)",
               {p->first, p->second, utcNowText()});
        sendOk(res);
    });
    ctx.route("DELETE", "/primke_supplier_emails.php",
              [&db, emailPair](const httplib::Request &req, httplib::Response &res) {
                  const auto p = emailPair(req);
                  if (!p)
                      return sendError(res, 400, "Neispravan OIB ili e-mail");
                  // The number of deleted rows is not looked at, so removing a pair that is not
                  // there answers success as well, and a repeated request does no harm.
                  db.run("DELETE FROM primke_supplier_emails WHERE oib = ? AND email = ?", {p->first, p->second});
                  sendOk(res);
              });

    // ---- offer article templates and their prices
    ctx.route("GET", "/artikli_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        std::vector<Json> args;
        // Joins each article with its newest price only. Prices are added and never changed, so
        // the one with the highest id is the current one. The LEFT JOIN keeps an article without
        // prices in the list, with nulls in the price columns.
        std::string sql =
            "SELECT a.id, a.sifra, a.naziv, c.nabavna, c.rabat, c.marza, c.kupcev_rabat, c.pdv, c.vpc, c.mpc, "
            "c.created_at AS cijena_od FROM ponude_artikli a LEFT JOIN ponude_artikli_cijene c ON c.id = "
            "(SELECT MAX(id) FROM ponude_artikli_cijene WHERE artikl_id = a.id) WHERE 1 = 1";
        sql += matchWords(param(req, "q"), {"a.sifra", "a.naziv"}, args);
        sql += " ORDER BY folded(a.naziv), a.id LIMIT ?";
        args.push_back(limitParam(req, 500, 500));
        sendOk(res, db.query(sql, args));
    });

    // An article's code and name; nullopt after answering the refusal.
    auto artiklFields = [](const Json &body, httplib::Response &res) -> std::optional<std::pair<std::string, std::string>> {
        // The code may be blank, the name may not. Each refusal is already answered when nothing
        // is returned, so the routes only have to return.
        const auto sifra = limitedText(body, listed::sifra, res);
        if (!sifra)
            return std::nullopt;
        const auto naziv = limitedText(body, listed::naziv, res);
        if (!naziv)
            return std::nullopt;
        if (naziv->empty()) {
            sendError(res, 400, "Naziv je obavezan");
            return std::nullopt;
        }
        return std::pair{*sifra, *naziv};
    };
    ctx.route("POST", "/artikl_create.php", [&db, artiklFields](const httplib::Request &req, httplib::Response &res) {
        const auto f = artiklFields(requestJson(req), res);
        if (!f)
            return;
        Db::Transaction tx(db);
        // The article starts without a price; prices are added one by one through
        // "/artikl_price_add.php".
        const long long id = db.insert("INSERT INTO ponude_artikli(sifra, naziv, created_at) VALUES(?, ?, ?)",
                                       {f->first, f->second, utcNowText()});
        publishChange(db, "artikli", std::to_string(id));
        tx.commit();
        sendOk(res, Json{{"id", id}});
    });
    ctx.route("POST", "/artikl_update.php", [&db, artiklFields](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        // A member the request does not carry stays as it is.
        Json named = body;
        // Works as in ListTable::update: the "-" only satisfies the required name in this copy.
        // The SET list below is built from the original body and does not contain it.
        if (!carries(named, "naziv"))
            named["naziv"] = "-";
        const auto f = artiklFields(named, res);
        if (!f)
            return;
        std::vector<Json> args;
        const std::string set = carriedSet(body, {{"sifra", f->first}, {"naziv", f->second}}, args);
        args.push_back(*id);
        Db::Transaction tx(db);
        // An empty SET list becomes "id = id", so the row count still tells an existing article
        // from an unknown one when the request changes nothing.
        if (db.run("UPDATE ponude_artikli SET " + (set.empty() ? std::string("id = id") : set) + " WHERE id = ?", args) != 1)
            return sendError(res, 404, "Artikl ne postoji");
        publishChange(db, "artikli", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });
    ctx.route("DELETE", "/artikl_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(requestJson(req).value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        Db::Transaction tx(db);
        // The price history goes first, since its rows refer to the article. For an unknown id
        // this deletes nothing, and the next statement answers the 404.
        db.run("DELETE FROM ponude_artikli_cijene WHERE artikl_id = ?", {*id});
        if (db.run("DELETE FROM ponude_artikli WHERE id = ?", {*id}) != 1)
            return sendError(res, 404, "Artikl ne postoji");
        publishChange(db, "artikli", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });
    ctx.route("POST", "/artikl_price_add.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.value("artikl_id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        // The arguments are gathered in the column order of the INSERT below: the article's id,
        // the seven numbers of the loop, then the time. The order of the loop's list is therefore
        // as binding as that of kItemReals.
        std::vector<Json> args{*id};
        // Prices are never negative; discounts and VAT are percentages.
        for (const ItemReal &r : {ItemReal{"nabavna", 0, 0, kMaxAmount}, ItemReal{"rabat", 0, 0, 100},
                                  ItemReal{"marza", 0, -kMaxAmount, kMaxAmount}, ItemReal{"kupcev_rabat", 0, 0, 100},
                                  ItemReal{"pdv", 0, 0, 100}, ItemReal{"vpc", 0, 0, kMaxAmount},
                                  ItemReal{"mpc", 0, 0, kMaxAmount}}) {
            // A member that is not sent takes its fallback of 0. That holds for pdv here too,
            // unlike an offer's item, where a missing one becomes 25.
            const auto v = realOf(body, r.key, r.fallback, r.lo, r.hi);
            if (!v)
                return sendError(res, 400, std::string("Neispravna cijena: ") + r.key);
            args.push_back(*v);
        }
        args.push_back(utcNowText());
        Db::Transaction tx(db);
        // Confirms the article inside the transaction that adds the price, so an unknown id is a
        // clear 404 and an article deleted meanwhile gets no price.
        if (!db.one("SELECT id FROM ponude_artikli WHERE id = ?", {*id}))
            return sendError(res, 404, "Artikl ne postoji");
        // A price change is always a new row. The older ones stay as the history, and the lists
        // pick the row with the highest id as the current price.
        db.insert("INSERT INTO ponude_artikli_cijene(artikl_id, nabavna, rabat, marza, kupcev_rabat, pdv, vpc, mpc, "
                  "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  args);
        publishChange(db, "artikli", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });
    ctx.route("GET", "/artikli_history.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "artikl_id"), 1, kMaxId);
        if (badId(res, id))
            return;
        // "datum" is what the articles screen orders the history by.
        sendOk(res, db.query("SELECT id, artikl_id, nabavna, rabat, marza, kupcev_rabat, pdv, vpc, mpc, created_at, "
                             "created_at AS datum FROM ponude_artikli_cijene WHERE artikl_id = ? ORDER BY id DESC",
                             {*id}));
    });

    // Searches by code prefix ("sifra") or by the words of the name ("naziv").
    auto searchIn = [&db](const httplib::Request &req, httplib::Response &res, const std::string &select,
                          const std::string &codeColumn, const std::string &nameColumn, const std::string &order) {
        // The select text, the column names and the order are pasted into the SQL, so callers must
        // pass fixed texts; from the request only the search text and the limit get in, and both
        // are bound.
        const std::string q = param(req, "q");
        std::vector<Json> args;
        std::string sql = select + " WHERE 1 = 1";
        if (param(req, "mode") == "sifra") {
            // Compares the start of the code with substr and not with LIKE, so "%" and "_" in the
            // search text are ordinary characters. length and substr both count characters, so
            // letters of several bytes line up. The prefix is pushed twice, once for each
            // placeholder. An empty one compares two empty texts and matches every code.
            const std::string prefix = foldedText(q);
            sql += " AND substr(folded(" + codeColumn + "), 1, length(?)) = ?";
            args.push_back(prefix);
            args.push_back(prefix);
        } else {
            sql += matchWords(q, {nameColumn}, args);
        }
        sql += " ORDER BY " + order + " LIMIT ?";
        args.push_back(limitParam(req, 15, 100));
        sendOk(res, db.query(sql, args));
    };
    ctx.route("GET", "/artikli_search.php", [searchIn](const httplib::Request &req, httplib::Response &res) {
        // The purchase price goes out under two names, nabavna and cijena. As in the article list,
        // only the price row with the highest id is joined, and an article without one still
        // appears.
        searchIn(req, res,
                 "SELECT a.id, a.sifra, a.naziv, c.nabavna, c.nabavna AS cijena, c.rabat, c.marza, c.kupcev_rabat, c.pdv, c.vpc, c.mpc "
                 "FROM ponude_artikli a LEFT JOIN ponude_artikli_cijene c ON c.id = "
                 "(SELECT MAX(id) FROM ponude_artikli_cijene WHERE artikl_id = a.id)",
                 "a.sifra", "a.naziv", "folded(a.naziv), a.id");
    });
    // The stock roll-up: one row per catalogue article.
    ctx.route("GET", "/sku_rollup_search.php", [searchIn](const httplib::Request &req, httplib::Response &res) {
        // The same three prices are answered under several names, so the rows can be read like
        // those of "/artikli_search.php". Here the catalogue's sku stands for the code, and it
        // also settles the order of equal names.
        searchIn(req, res,
                 "SELECT sku, sku AS sifra, name AS naziv, unit AS jmj, purchase_price AS nabavna, "
                 "purchase_price AS last_nabavna, purchase_price AS cijena, retail_price AS mpc, retail_price AS last_mpc, vat AS pdv "
                 "FROM articles",
                 "sku", "name", "folded(name), sku");
    });

    // ---- goods returns
    ctx.route("GET", "/povrat_robe_list.php", [&db](const httplib::Request &req, httplib::Response &res) {
        std::vector<Json> args;
        // The number of items is counted by a subquery, which keeps one row per return. The LEFT
        // JOIN still shows a return whose supplier is not found, with a null name.
        std::string sql =
            "SELECT r.id, r.broj_dokumenta, r.dobavljac_id, d.naziv AS dobavljac_naziv, r.datum, r.napomena, "
            "(SELECT ime_prezime FROM users u WHERE u.id = r.created_by_user_id) AS korisnik, "
            "(SELECT COUNT(*) FROM povrat_robe_stavke s WHERE s.povrat_id = r.id) AS broj_stavki "
            "FROM povrat_robe r LEFT JOIN ponude_dobavljaci d ON d.id = r.dobavljac_id WHERE 1 = 1";
        sql += matchWords(param(req, "q"), {"r.broj_dokumenta", "d.naziv", "r.napomena"}, args);
        for (const auto &[key, op] : {std::pair{"from", ">="}, std::pair{"to", "<="}}) {
            const std::string d = param(req, key);
            if (d.empty())
                continue;
            if (!isDate(d))
                return sendError(res, 400, "Neispravan datum");
            // The whole column is compared, without cutting it as the offers list does: the insert
            // below accepts at most ten characters, so a stored date has no time behind it.
            sql += std::string(" AND r.datum ") + op + " ?";
            args.push_back(d);
        }
        sql += " ORDER BY r.datum DESC, r.id DESC LIMIT 500";
        sendOk(res, db.query(sql, args));
    });
    ctx.route("GET", "/povrat_robe_items.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "id"), 1, kMaxId);
        if (badId(res, id))
            return;
        // Sorted by the place on the document, with the id for equal places. An unknown return
        // gives an empty list.
        sendOk(res, db.query("SELECT id, sifra, naziv, kolicina FROM povrat_robe_stavke WHERE povrat_id = ? "
                             "ORDER BY rb, id",
                             {*id}));
    });
    ctx.route("POST", "/povrat_robe_insert.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto dob = wholeIn(body.value("dobavljac_id", Json()), 1, kMaxId);
        const std::string datum = textOf(body, "datum", 10).value_or("");
        const Json &items = body.value("stavke", Json());
        // Unlike an offer, a return has to have at least one item. The missing list is read as
        // null, which fails the array test and gets the same answer.
        if (!dob || !isShopDate(datum) || !items.is_array() || items.empty() || items.size() > kMaxOfferItems)
            return sendError(res, 400, "Neispravan povrat robe");
        namespace typed = tesmor::limits::povrat;
        const auto napomena = limitedText(body, typed::napomena, res);
        if (!napomena)
            return;
        std::vector<std::vector<Json>> rows;
        for (const Json &it : items) {
            if (!it.is_object())
                return sendError(res, 400, "Neispravna stavka povrata");
            const auto s = limitedText(it, typed::sifra, res);
            if (!s)
                return;
            const auto n = limitedText(it, typed::naziv, res);
            if (!n)
                return;
            const auto k = realOf(it, "kolicina", 0, 0, kMaxAmount);
            // realOf puts 0 in place of a missing quantity, so whether one was sent has to be
            // asked separately. Its range also lets 0 through, which the test below refuses: a
            // return of nothing is no item. Either the code or the name may be blank, but not
            // both.
            const bool hasQuantity = it.contains("kolicina") && !it["kolicina"].is_null();
            if (!k || !hasQuantity || *k <= 0 || (s->empty() && n->empty()))
                return sendError(res, 400, "Neispravna stavka povrata");
            // Code, name and quantity, in the order in which the insert below reads them as r[0],
            // r[1] and r[2].
            rows.push_back({*s, *n, *k});
        }
        Db::Transaction tx(db);
        // Stands before nextBroj, so a return refused for an unknown supplier does not take a
        // number.
        if (!db.one("SELECT id FROM ponude_dobavljaci WHERE id = ?", {*dob}))
            return sendError(res, 404, "Dobavljač ne postoji");
        const std::string year = datum.substr(0, 4);
        // Returns count under their own kind and prefix, apart from the offers: the first of 2026
        // is "PR-1/2026" even when there are offers of that year.
        const std::string broj = nextBroj(
            db, "povrat_robe", "SELECT broj_dokumenta AS broj FROM povrat_robe WHERE substr(datum, 1, 4) = ?", "PR-",
            year);
        const long long id = db.insert("INSERT INTO povrat_robe(broj_dokumenta, dobavljac_id, datum, napomena, "
                                       "created_by_user_id, created_at) VALUES(?, ?, ?, ?, ?, ?)",
                                       {broj, *dob, datum, *napomena, ctx.user(req).userId, utcNowText()});
        int rb = 0;
        for (const auto &r : rows)
            db.insert("INSERT INTO povrat_robe_stavke(povrat_id, rb, sifra, naziv, kolicina) VALUES(?, ?, ?, ?, ?)",
                      {id, ++rb, r[0], r[1], r[2]});
        publishChange(db, "povrat_robe", std::to_string(id));
        tx.commit();
        sendOk(res, Json{{"id", id}, {"broj_dokumenta", broj}});
    });
    ctx.route("POST", "/povrat_robe_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(requestJson(req).value("id", Json()), 1, kMaxId);
        if (badId(res, id))
            return;
        Db::Transaction tx(db);
        // Items first and by name, as with the offers, so the delete does not lean on the cascade.
        db.run("DELETE FROM povrat_robe_stavke WHERE povrat_id = ?", {*id});
        if (db.run("DELETE FROM povrat_robe WHERE id = ?", {*id}) != 1)
            return sendError(res, 404, "Povrat ne postoji");
        publishChange(db, "povrat_robe", std::to_string(*id));
        tx.commit();
        sendOk(res);
    });
}

// Three years of offers over the catalogue, customers, suppliers, article
// templates with price history, and a few goods returns.
TESMOR_SEED(ponude, 40)
{
    (void)cfg;
    // A fixed seed makes the generator give the same numbers on each run, so the demo data
    // repeats. Every value takes its draw in the order of the code, so one pick call added or
    // removed changes all the data behind it.
    std::mt19937 rng(20260214);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // The lock is held and the transaction is opened by hand for the whole seed, so whoever takes
    // the same mutex finds either none of the demo data or all of it. Everything up to the COMMIT
    // at the end belongs to this one transaction.
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    // The payee and account are the company profile's (routes_company.cpp),
    // so a demo offer's barcode pays the account its header names.
    const std::pair<const char *, const char *> settings[] = {{"minimalna_marza", "5"},
                                                              {"primatelj", "Tesmor d.o.o."},
                                                              {"iban", "HR1210010051863000160"},
                                                              {"model", "00"},
                                                              {"poziv", ""},
                                                              {"opis_placanja", "Plaćanje po ponudi br. {BROJ}"}};
    // A plain INSERT with no clause for a conflict: the key is the primary key, so this expects a
    // table that does not hold these settings yet.
    for (const auto &[k, v] : settings)
        db.run("INSERT INTO ponude_settings(key, value) VALUES(?, ?)", {k, v});

    const char *kupci[][4] = {{"Elektro Horvat obrt", "Ilica 12, Zagreb", "12345678903", "Zagreb"},
                              {"Građevinar Kovač d.o.o.", "Vukovarska 5, Split", "23456789014", "Split"},
                              {"Stanogradnja Šimić d.o.o.", "Riva 3, Rijeka", "34567890125", "Rijeka"},
                              {"Instalacije Babić", "Trg bana Jelačića 1, Osijek", "", "Osijek"},
                              {"Hotel Jadran d.d.", "Obala 22, Zadar", "45678901236", "Zadar"},
                              {"Općina Čakovec", "Kralja Tomislava 15, Čakovec", "56789012347", "Čakovec"},
                              {"Škola Ivana Gorana Kovačića", "Školska 4, Varaždin", "67890123458", "Varaždin"},
                              {"Marko Perić", "", "", "Karlovac"},
                              {"Vinarija Đurđevac d.o.o.", "Vinogradska 8, Đurđevac", "78901234569", "Đurđevac"},
                              {"Ana Žužić", "Lungomare 2, Opatija", "", "Opatija"}};
    // Blank addresses and OIBs become null, as they would through ListTable::create. The list has
    // ten entries, and the offers below draw from it with pick(10), so a shorter list needs a
    // smaller number there.
    for (const auto &k : kupci)
        db.insert("INSERT INTO ponude_kupci(naziv, adresa, oib, mjesto, telefon, email) VALUES(?, ?, ?, ?, ?, ?)",
                  {k[0], nullIfEmpty(k[1]), nullIfEmpty(k[2]), k[3], "091 234 5678", Json()});

    const char *dobavljaci[][3] = {{"Elektromaterijal d.o.o.", "Ivan Ivić", "prodaja@elektromaterijal.hr"},
                                   {"Rasvjeta Plus d.o.o.", "Petra Perić", "info@rasvjetaplus.hr"},
                                   {"Kabel-Trade d.o.o.", "", "narudzbe@kabeltrade.hr"},
                                   {"Luxen Adria d.o.o.", "Josip Jurić", ""},
                                   {"Voltiš d.o.o.", "Maja Šarić", "maja@voltis.hr"}};
    // These have to be the first rows of the table: the goods returns below name their supplier by
    // the ids 1 to 5. The offers also draw from this array with pick(5), so its length is tied to
    // both.
    for (const auto &d : dobavljaci)
        db.insert("INSERT INTO ponude_dobavljaci(naziv, kontakt, email, telefon, adresa) VALUES(?, ?, ?, ?, ?)",
                  {d[0], nullIfEmpty(d[1]), nullIfEmpty(d[2]), "01 555 1234", "Zagreb"});

    // Article templates from the catalogue, each with one to three prices.
    const auto catalogue = db.query("SELECT sku, name, purchase_price FROM articles WHERE purchase_price IS NOT NULL "
                                    "ORDER BY sku LIMIT 600");
    std::vector<Json> templates;
    // Takes every tenth article of at most 600, which gives up to 60 templates spread over the
    // catalogue. A smaller catalogue gives fewer, and an empty one gives none; the loops below
    // then store no offers and no returns.
    for (size_t i = 0; i < catalogue.size() && templates.size() < 60; i += 10) {
        const auto &a = catalogue[i];
        const long long id = db.insert("INSERT INTO ponude_artikli(sifra, naziv, created_at) VALUES(?, ?, ?)",
                                       {a["sku"], a["name"], "2024-01-15 08:00:00"});
        double nabavna = a["purchase_price"].get<double>();
        const int prices = 1 + pick(3);
        for (int p = 0; p < prices; ++p) {
            // The margin is 15, 20, 25 or 30 percent. With a purchase price of 10.00 and a margin
            // of 20, vpc is 12.00, and with 25 percent VAT mpc is 15.00.
            const double marza = 15 + pick(4) * 5;
            const double vpc = std::round(nabavna * (1 + marza / 100) * 100) / 100;
            const double mpc = std::round(vpc * 1.25 * 100) / 100;
            // The prices of one article are dated a year apart, 2024-03-01 for the first and
            // 2026-03-01 for a third. They are inserted from the oldest on, because the highest id
            // counts as the current price.
            db.insert("INSERT INTO ponude_artikli_cijene(artikl_id, nabavna, rabat, marza, kupcev_rabat, pdv, vpc, "
                      "mpc, created_at) VALUES(?, ?, 0, ?, 0, 25, ?, ?, ?)",
                      {id, nabavna, marza, vpc, mpc, "202" + std::to_string(4 + p) + "-03-01 09:00:00"});
            // The next price starts four percent higher, rounded to cents: 10.00, then 10.40, then
            // 10.82.
            nabavna = std::round(nabavna * 1.04 * 100) / 100;
        }
        templates.push_back(Json{{"sku", a["sku"]}, {"name", a["name"]}, {"nabavna", nabavna}});
    }

    // About forty offers over three years, numbered per year.
    const auto users = db.query("SELECT id FROM users ORDER BY id");
    std::map<int, int> perYear;
    for (int i = 0; i < 42 && !templates.empty(); ++i) {
        // Whole-number division splits the 42 offers evenly: 0 to 13 fall in 2024, 14 to 27 in
        // 2025 and 28 to 41 in 2026.
        const int year = 2024 + i * 3 / 42;
        const int month = 1 + (i * 7 + pick(3)) % 12;
        // Days stop at 28, so the date exists in every month, February included.
        const int day = 1 + pick(28);
        char datum[40]; // room for any int the format could print
        std::snprintf(datum, sizeof datum, "%04d-%02d-%02d", year, month, day);
        // The numbers are given here without nextBroj, so document_numbers gets no row. The first
        // offer a user adds in one of these years makes nextBroj read the stored ones: after the
        // 14 of 2026 it continues with "15/2026".
        const std::string broj = std::to_string(++perYear[year]) + "/" + std::to_string(year);
        // With no users in the database the author is null, and the offers are stored all the
        // same.
        const Json uid = users.empty() ? Json() : users[size_t(pick(int(users.size())))]["id"];
        const bool accepted = pick(3) == 0;
        const long long id = db.insert(
            "INSERT INTO ponude(broj_ponude, kupac, dobavljac_naziv, veza_dokument, datum, dani_valjanja, napomena, "
            "prihvacena, created_by_user_id, last_modified_by_user_id, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {broj, kupci[pick(10)][0], dobavljaci[pick(5)][0], i % 4 == 0 ? Json("NAR-" + std::to_string(100 + i)) : Json(),
             datum, i % 5 == 0 ? 15 : 30, i % 6 == 0 ? Json("Isporuka u roku 7 dana od prihvaćanja.") : Json(),
             accepted ? 1 : 0, uid, uid, std::string(datum) + " 10:00:00"});
        const int count = 1 + pick(8);
        for (int s = 0; s < count; ++s) {
            const Json &t = templates[size_t(pick(int(templates.size())))];
            const double nabavna = t["nabavna"].get<double>(), rabat = pick(3) * 5.0, marza = 15 + pick(4) * 5.0;
            const double kr = pick(5) == 0 ? 5.0 : 0.0, pdv = 25, kolicina = 1 + pick(20);
            // The client's arithmetic: products in the order written, cents rounded half away from zero.
            const double neto = nabavna * (1 - rabat / 100);
            const double vpcRaw = neto * (1 + marza / 100);
            const double mpc = std::round(((vpcRaw * (1 - kr / 100)) * (1 + pdv / 100)) * 100.0) / 100.0;
            const double iznos = std::round(((vpcRaw * (1 - kr / 100)) * kolicina) * 100.0) / 100.0;
            // Multiplies the mpc already rounded to cents, so the line total equals the shown
            // price times the quantity. iznos above rounds only once, at the end.
            const double ukupno = std::round((mpc * kolicina) * 100.0) / 100.0;
            const double ruc = neto * (marza / 100);
            const double rucUkupno = (vpcRaw * (1 - kr / 100) - neto) * kolicina;
            db.insert("INSERT INTO ponude_stavke(ponuda_id, rb, sifra, naziv, kolicina, nabavna, rabat, marza, "
                      "kupcev_rabat, pdv, ruc, neto, vpc, mpc, iznos, ukupno, ruc_ukupno, napomena) "
                      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {id, s + 1, t["sku"], t["name"], kolicina, nabavna, rabat, marza, kr, pdv, ruc, neto,
                       std::round(vpcRaw * 100.0) / 100.0, mpc, iznos, ukupno, rucUkupno, ""});
        }
        // The offer was inserted without totals, so they are summed once its last item is stored.
        recomputeTotals(db, id);
    }

    // About twenty goods returns of 1 to 12 items over the last months, numbered per year.
    const auto today = std::chrono::sys_days(localToday());
    std::map<int, int> returnsPerYear;
    const char *reasons[] = {"", "Oštećeno u transportu", "", "Pogrešna isporuka", "", "Reklamacija kupca"};
    for (int i = 19; i >= 0 && !templates.empty(); --i) {
        // Counts down so that the oldest return comes first. Each step lies 9 days nearer and the
        // draw adds at most 4, so the dates never overlap: 171 to 175 days ago, then 162 to 166,
        // and the last 0 to 4. The numbers therefore rise with the dates, and none lies in the
        // future.
        const std::chrono::year_month_day ymd{today - std::chrono::days(i * 9 + pick(5))};
        const std::string datum = dateText(ymd);
        const int year = int(ymd.year());
        const std::string broj = "PR-" + std::to_string(++returnsPerYear[year]) + "/" + std::to_string(year);
        // The supplier is named by id, relying on the five inserted above. Three of the six
        // reasons are blank, so about half of the returns have no note.
        const long long id = db.insert("INSERT INTO povrat_robe(broj_dokumenta, dobavljac_id, datum, napomena, "
                                       "created_by_user_id, created_at) VALUES(?, ?, ?, ?, ?, ?)",
                                       {broj, 1 + pick(5), datum, reasons[pick(6)],
                                        users.empty() ? Json() : users[size_t(pick(int(users.size())))]["id"],
                                        datum + " 12:00:00"});
        const int count = 1 + pick(12);
        for (int s = 0; s < count; ++s) {
            const Json &t = templates[size_t(pick(int(templates.size())))];
            // One draw in four gives a quantity in halves, from 0.5 to 4.5; the others are whole
            // numbers from 1 to 6.
            const double kolicina = pick(4) == 0 ? 0.5 * (1 + pick(9)) : double(1 + pick(6));
            db.insert("INSERT INTO povrat_robe_stavke(povrat_id, rb, sifra, naziv, kolicina) VALUES(?, ?, ?, ?, ?)",
                      {id, s + 1, t["sku"], t["name"], kolicina});
        }
    }
    // Ends the transaction begun at the top. The lock is released only after it, when the function
    // returns.
    db.exec("COMMIT");
}

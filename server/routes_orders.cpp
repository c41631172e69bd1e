/*
 * Takes purchase orders in, lets them be counted, listed, edited and deleted, and writes mails
 * about them as rows of a table. A new order is checked line by line before its transaction opens;
 * lineText and lineReal then read the members again and rely on that check. Both order mail routes
 * go through mayMailOrder inside the transaction that stores the message. The list, the single
 * order and the mail texts draw on shared column lists, so a column changed there changes for all
 * of them. Where a transaction is used, commit() comes after the last check, and refusals return
 * before it.
 */
#include "server.h"

#include <cmath>
#include <ctime>
#include <set>
#include <sstream>

// Purchase orders: the drafts the stock screens send, their lines, the order
// e-mail recipients and the administration of orders by admins and managers.
// The stand-in sends no mail: every message it would send (recipients,
// subject, text, attachment) is written to the table order_outbox.

namespace {

// Checked before the lines are looped over, so the passes over a new order have at most this many
// lines to read.
constexpr size_t kMaxOrderLines = 5000;
// Holds for the recipients of a mail and, in the supplier inquiry, separately for its Reply-To
// addresses.
constexpr size_t kMaxRecipients = 50;
// An order's note as the administration's editor keeps it.
constexpr size_t kMaxOrderAttachmentBytes = 10u * 1024 * 1024;

const std::set<std::string> kStatuses{"draft", "submitted", "received", "in_progress", "accepted", "rejected"};

// Local time as "YYYY-MM-DD HH:MM:SS". The fixed width lets SQL order and compare such values as
// plain text.
std::string localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, where localtime would use a buffer shared between
    // threads, and requests may be served on several at once.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The text and number members of an order line with their limits; a line
// is refused whole when one of them is of another kind, too long or out of
// range.
struct LineText
{
    const char *key;
    size_t maxLen;
};
// The table drives both the check and the reading. A text member not entered here is neither
// checked by refusedMemberOf nor found by lineText, which then returns an empty text for it.
const LineText kLineTexts[] = {{"sku", 100},           {"naziv", 500},           {"jmj", 40},
                               {"supplier_name", 300}, {"last_primka_date", 40}, {"last_sale_date", 40}};
struct LineReal
{
    const char *key;
    double lo;
};
// A cost may not be negative, while stock and sales may: a unit_cost of -1 has the line refused, a
// current_stock of -1 passes.
const LineReal kLineReals[] = {
    {"unit_cost", 0}, {"current_stock", -kMaxMoney}, {"sold_30d", -kMaxMoney}, {"sold_365d", -kMaxMoney}};

// The first member of an order line that is refused; nullptr when all read.
const char *refusedMemberOf(const Json &line)
{
    // Members are tried in the order of the tables, texts before numbers, so with several bad ones
    // the answer names the first by that order and not by their place in the request. The returned
    // pointer is to a string literal and stays valid after the call.
    for (const LineText &t : kLineTexts)
        if (!textOf(line, t.key, t.maxLen))
            return t.key;
    for (const LineReal &r : kLineReals)
        if (!realOf(line, r.key, 0, r.lo))
            return r.key;
    return nullptr;
}

// A member of a line that refusedMemberOf passed.
std::string lineText(const Json &line, const char *key)
{
    // The result of textOf is dereferenced unchecked. That holds only for a line refusedMemberOf
    // has passed, which tried the same key with the same limit. Comparing through string_view
    // compares the characters, not the pointers.
    for (const LineText &t : kLineTexts)
        if (std::string_view(t.key) == key)
            return *textOf(line, key, t.maxLen);
    return {};
}
std::optional<double> lineReal(const Json &line, const char *key)
{
    // An absent or null number stays apart from 0, so an unknown cost can be stored as NULL. The
    // lower bound below is the widest one; the stricter 0 for unit_cost has already been enforced
    // by refusedMemberOf.
    if (!line.contains(key) || line[key].is_null())
        return std::nullopt;
    return realOf(line, key, 0, -kMaxMoney);
}

Json nullable(const std::optional<double> &d) { return d ? Json(*d) : Json(nullptr); }
// Empty texts are stored as NULL, so readers have one case to handle: a line sent with an empty
// unit is printed with "kom" in the mails, just like one sent without a unit.
Json nullableText(const std::string &s) { return s.empty() ? Json(nullptr) : Json(s); }

// The recipients of a mail: a non-empty list of addresses, each of e-mail shape.
std::optional<std::vector<std::string>> recipientsOf(const Json &list)
{
    // One bad entry refuses the whole list, so a mail is never written to only some of the
    // addresses asked for.
    if (!list.is_array() || list.empty() || list.size() > kMaxRecipients)
        return std::nullopt;
    std::vector<std::string> out;
    for (const Json &r : list) {
        // The type is tested first because get<std::string>() throws on anything but a string.
        // Addresses are judged and kept in trimmed form, the form mayMailOrder compares with the
        // stored recipients. Duplicates are kept.
        if (!r.is_string() || !isEmail(trimmedBlanks(r.get<std::string>())))
            return std::nullopt;
        out.push_back(trimmedBlanks(r.get<std::string>()));
    }
    return out;
}

// The separator goes in only once something has been written, so "A" and "B" with ", " give "A,
// B". Empty names at the front would get no separator; order_send.php passes none.
std::string joined(const std::vector<std::string> &v, const char *sep)
{
    std::string out;
    for (const auto &s : v)
        out += (out.empty() ? "" : sep) + s;
    return out;
}

// The order's columns as the administration reads them.
const char *const kOrderColumns =
    "o.id, o.status, o.note, "
    "(SELECT COUNT(*) FROM purchase_order_lines l WHERE l.order_id = o.id) AS total_lines, "
    "(SELECT COALESCE(SUM(l.qty), 0) FROM purchase_order_lines l WHERE l.order_id = o.id) AS total_qty, "
    "(SELECT COALESCE(SUM(l.qty * l.unit_cost), 0.0) FROM purchase_order_lines l WHERE l.order_id = o.id) "
    "AS total_value, "
    "o.created_at, o.submitted_at, cu.ime_prezime AS created_by_name, cu.username AS created_by_username, "
    "mu.ime_prezime AS last_modified_by_name, mu.username AS last_modified_by_username, o.last_modified_at "
    "FROM purchase_orders o LEFT JOIN users cu ON cu.id = o.created_by_user_id "
    "LEFT JOIN users mu ON mu.id = o.last_modified_by_user_id ";

// Like the order columns above, this ends with its FROM clause and a blank, so callers put SELECT
// before it and WHERE straight after. A line without a cost has a null line_value, but the order's
// total skips it: 4 pieces at 2.50 and one line without a cost total 10.
const char *const kLineColumns =
    "id, sku, naziv, jmj, qty, supplier_id, supplier_name, unit_cost, "
    "CASE WHEN unit_cost IS NULL THEN NULL ELSE qty * unit_cost END AS line_value, "
    "sold_30d, sold_365d, last_primka_date, last_sale_date FROM purchase_order_lines ";

// The plain-text body of an order mail: one line per article.
std::string orderMailText(Db &db, long long orderId)
{
    // Lines follow in the order they were inserted, such as "Supplier | SKU | Name | 5 kom". A
    // null supplier becomes "-", a null unit "kom", other null texts stay blank. An order without
    // lines yields the heading alone.
    std::ostringstream out;
    out << "Narudžba #" << orderId << "\n\n";
    for (const auto &l : db.query(std::string("SELECT ") + kLineColumns + "WHERE order_id = ? ORDER BY id", {orderId})) {
        out << (l["supplier_name"].is_string() ? l["supplier_name"].get<std::string>() : std::string("-")) << " | "
            << (l["sku"].is_string() ? l["sku"].get<std::string>() : "") << " | "
            << (l["naziv"].is_string() ? l["naziv"].get<std::string>() : "") << " | " << l["qty"].dump() << " "
            << (l["jmj"].is_string() ? l["jmj"].get<std::string>() : "kom") << "\n";
    }
    return out.str();
}

} // namespace

TESMOR_ROUTES(orders)
{
    // The outbox holds order_id as a plain number without a reference, so messages already written
    // remain when their order is deleted. Lines do reference their order.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS purchase_orders(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            supplier TEXT NOT NULL DEFAULT '',
            status TEXT NOT NULL DEFAULT 'draft',
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')),
            submitted_at TEXT);
        CREATE TABLE IF NOT EXISTS purchase_order_lines(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
            sku TEXT NOT NULL, naziv TEXT, jmj TEXT, qty INTEGER NOT NULL,
            supplier_id INTEGER, supplier_name TEXT, unit_cost REAL, current_stock REAL,
            sold_30d REAL NOT NULL DEFAULT 0, sold_365d REAL NOT NULL DEFAULT 0,
            last_primka_date TEXT, last_sale_date TEXT);
        CREATE INDEX IF NOT EXISTS purchase_order_lines_order ON purchase_order_lines(order_id);
        CREATE TABLE IF NOT EXISTS order_recipients(
            email TEXT PRIMARY KEY, created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS order_outbox(
            id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, order_id INTEGER,
            recipients_json TEXT NOT NULL, reply_to_json TEXT, subject TEXT NOT NULL, body TEXT NOT NULL,
            attachment_name TEXT, attachment BLOB, attachment_size INTEGER,
            sent_by_user_id INTEGER, created_at TEXT NOT NULL);
    )sql");
    // Added separately because an existing table is not changed by the statements above. Older
    // orders have null in these columns, which is why the shared order columns reach the users
    // through LEFT JOINs: an inner join would drop such orders from the list.
    addColumnIfMissing(ctx.db, "purchase_orders", "note", "TEXT");
    addColumnIfMissing(ctx.db, "purchase_orders", "created_by_user_id", "INTEGER");
    addColumnIfMissing(ctx.db, "purchase_orders", "last_modified_by_user_id", "INTEGER");
    addColumnIfMissing(ctx.db, "purchase_orders", "last_modified_at", "TEXT");

    // Count of orders in a status, optionally only those submitted after
    // "since" (a local ISO date-time). Order figures are for administrators
    // and managers only.
    ctx.route("GET", "/order_count.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const std::string status = param(req, "status", "submitted");
        const std::string since = param(req, "since");
        // An order never submitted is measured by its creation time. The comparison is strict, so
        // an order stamped exactly `since` is not counted again by a client that passes the last
        // time it has seen.
        Db::MaybeRow row;
        if (since.empty())
            row = ctx.db.one("SELECT COUNT(*) AS n FROM purchase_orders WHERE status = ?", {status});
        else
            row = ctx.db.one("SELECT COUNT(*) AS n FROM purchase_orders WHERE status = ? AND "
                             "COALESCE(submitted_at, created_at) > ?",
                             {status, since});
        sendOk(res, Json{{"count", row.value("n", 0)}, {"status", status}});
    });

    // ---- recipients of the order mail
    ctx.route("GET", "/order_recipients.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        // Starts as an array, so an empty table answers [] and not null.
        Json data = Json::array();
        for (const auto &r : ctx.db.query("SELECT email FROM order_recipients ORDER BY email"))
            data.push_back(r["email"]);
        sendOk(res, data);
    });
    ctx.route("POST", "/order_recipients.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // limitedText is given the response and writes the refusal itself, so nothing more may be
        // sent when it returns no value.
        const auto typed = limitedText(requestJson(req), tesmor::limits::recipients::order, res);
        if (!typed)
            return;
        const std::string &email = *typed;
        if (!isEmail(email))
            return sendError(res, 400, "Neispravna email adresa");
        // The address is the primary key: adding it again keeps the first row with its created_at
        // and still answers with success.
        ctx.db.run("INSERT OR IGNORE INTO order_recipients(email, created_at) VALUES(?, ?)", {email, localNow()});
        sendOk(res);
    });
    ctx.route("DELETE", "/order_recipients.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // The address is read from the request's body. A missing, overlong or non-text one falls
        // into the same refusal, but its e-mail shape is not judged. Deleting an address that is
        // not stored also succeeds, as the number of deleted rows is not looked at.
        const std::string email = textOf(requestJson(req), "email", kMaxEmailBytes).value_or("");
        if (email.empty())
            return sendError(res, 400, "Nedostaje email adresa");
        ctx.db.run("DELETE FROM order_recipients WHERE email = ?", {email});
        sendOk(res);
    });

    // ---- a new order from the local draft
    ctx.route("POST", "/order_send.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto s = ctx.session(req);
        if (!s)
            return sendError(res, 401, "Niste prijavljeni");
        const Json body = requestJson(req);
        // value() throws on JSON that is not an object, so such a body is turned into null here
        // and refused by the array check that follows.
        const Json lines = body.is_object() ? body.value("lines", Json()) : Json();
        if (!lines.is_array() || lines.empty())
            return sendError(res, 400, "Narudžba nema stavki");
        if (lines.size() > kMaxOrderLines)
            return sendError(res, 400, "Previše stavki u narudžbi");
        // The whole order is checked before the first write. refusedMemberOf has to come before
        // lineText, which dereferences what it reads, and the loop that inserts counts on both the
        // members and the quantity having passed here.
        for (const Json &l : lines) {
            if (!l.is_object())
                return sendError(res, 400, "Stavka bez šifre");
            if (const char *refused = refusedMemberOf(l))
                return sendBadField(res, refused);
            if (lineText(l, "sku").empty())
                return sendError(res, 400, "Stavka bez šifre");
            // A new line needs at least 1 piece. order_update.php is wider on purpose of its own
            // check: there 0 is accepted too.
            const auto qty = wholeIn(l.value("qty", Json()), 1, 1000000000);
            if (!qty)
                return sendError(res, 400, "Neispravna količina", lineText(l, "sku"));
        }
        // The order is the signed-in user's: the body's user id is not trusted.
        Db::Transaction tx(ctx.db);
        // The set removes repeated names and sorts them: lines from "B", "A" and "B" store the
        // supplier text "A, B". Lines without a supplier name add nothing to it.
        std::set<std::string> suppliers;
        for (const Json &l : lines)
            if (!lineText(l, "supplier_name").empty())
                suppliers.insert(lineText(l, "supplier_name"));
        std::vector<std::string> names(suppliers.begin(), suppliers.end());
        // Taken once, so the creation and submission times of a new order are identical.
        const std::string now = localNow();
        const long long id = ctx.db.insert(
            "INSERT INTO purchase_orders(supplier, status, created_at, submitted_at, created_by_user_id) "
            "VALUES(?, 'submitted', ?, ?, ?)",
            {joined(names, ", "), now, now, s->userId});
        for (const Json &l : lines) {
            // A supplier id that is not a valid whole number does not refuse the line; it is
            // stored as NULL. The inquiry route can still find such a line by its supplier name.
            const Json supplierId = l.value("supplier_id", Json());
            ctx.db.run("INSERT INTO purchase_order_lines(order_id, sku, naziv, jmj, qty, supplier_id, supplier_name, "
                       "unit_cost, current_stock, sold_30d, sold_365d, last_primka_date, last_sale_date) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       {id, lineText(l, "sku"), nullableText(lineText(l, "naziv")), nullableText(lineText(l, "jmj")),
                        *wholeIn(l.value("qty", Json()), 1, 1000000000),
                        wholeIn(supplierId, 1, kMaxId) ? Json(*wholeIn(supplierId, 1, kMaxId)) : Json(nullptr),
                        nullableText(lineText(l, "supplier_name")), nullable(lineReal(l, "unit_cost")),
                        nullable(lineReal(l, "current_stock")), lineReal(l, "sold_30d").value_or(0),
                        lineReal(l, "sold_365d").value_or(0), nullableText(lineText(l, "last_primka_date")),
                        nullableText(lineText(l, "last_sale_date"))});
        }
        tx.commit();
        sendOk(res, Json{{"order_id", id}});
    });

    // An order's mail goes out as the stock screen sends it: by the user who
    // sent the order (or an administrator or manager), to addresses of the
    // shared order recipients. Anything else is refused, so the outbox never
    // carries a message to an address nobody chose for orders. An order that
    // does not exist answers 404. Decided on the order and the recipients as
    // the transaction that writes the mail finds them.
    auto mayMailOrder = [&ctx](Db::Transaction &tx, const httplib::Request &req, httplib::Response &res,
                               const std::optional<long long> &id, const std::optional<std::vector<std::string>> &to) {
        // Names the table, the column with the author and the refusal text. An unreadable id
        // answers with the same text as an unknown one, so the caller cannot tell the two apart.
        static const RecordKind kOrderRecord{"purchase_orders", "created_by_user_id", "Narudžba ne postoji"};
        if (!id) {
            sendError(res, 404, kOrderRecord.missing);
            return false;
        }
        // heldRecord gets the open transaction and the response. When it returns nothing it has
        // already answered, so this only passes the refusal on.
        const auto order = heldRecord(tx, ctx.user(req), kOrderRecord, *id, res);
        if (!order)
            return false;
        if (!order->authorOrManager()) {
            sendError(res, 403, "Nemate ovlasti: narudžbu e-poštom šalje korisnik koji ju je poslao");
            return false;
        }
        // The list is judged only after the user's right to the order, so a user without that
        // right gets the 403 whatever the recipients look like.
        if (!to) {
            sendError(res, 400, "Neispravan popis primatelja");
            return false;
        }
        // Each address must match a stored one exactly, upper and lower case included, and the
        // first that does not refuses the whole mail.
        for (const std::string &r : *to)
            if (!tx.db().one("SELECT email FROM order_recipients WHERE email = ?", {r})) {
                sendError(res, 403, "Adresa nije među primateljima narudžbi: " + r);
                return false;
            }
        return true;
    };

    ctx.route("POST", "/order_send_email.php", [&ctx, mayMailOrder](const httplib::Request &req, httplib::Response &res) {
        const auto s = ctx.session(req);
        const Json body = requestJson(req);
        const auto id = wholeIn(body.is_object() ? body.value("order_id", Json()) : Json(), 1, kMaxId);
        const auto to = recipientsOf(body.is_object() ? body.value("recipients", Json()) : Json());
        // Opened before the check, so the permission, the recipients and the new message belong to
        // one transaction. `id` and `to` may still be empty here; they are dereferenced only after
        // mayMailOrder has returned true, which covers both.
        Db::Transaction tx(ctx.db);
        if (!mayMailOrder(tx, req, res, id, to))
            return;
        ctx.db.run("INSERT INTO order_outbox(kind, order_id, recipients_json, subject, body, sent_by_user_id, "
                   "created_at) VALUES('order', ?, ?, ?, ?, ?, ?)",
                   {*id, Json(*to).dump(), "Narudžba #" + std::to_string(*id), orderMailText(ctx.db, *id),
                    s ? Json(s->userId) : Json(nullptr), localNow()});
        tx.commit();
        // Counts the entries of the list, so an address given twice counts twice.
        sendOk(res, Json{{"sent", (long long)to->size()}});
    });

    // The same mail with the order's file attached; the upload carries the
    // session like every other request.
    ctx.route(
        "POST", "/order_send_email_upload.php",
        [&ctx, mayMailOrder](const httplib::Request &req, httplib::Response &res) {
            if (!req.is_multipart_form_data())
                return sendError(res, 400, "Očekujem multipart/form-data");
            // The three fields are read with their own size limits, and the refusal names the
            // first that failed in this order. The recipients are only parsed here; a bad list is
            // refused later by mayMailOrder, after the checks of the file.
            const auto orderId = formText(req, "order_id", 20), listText = formText(req, "recipients_json", 64 * 1024),
                       attachmentName = formText(req, "attachment_name", 255);
            if (!orderId || !listText || !attachmentName)
                return sendBadField(res, !orderId ? "order_id" : !listText ? "recipients_json" : "attachment_name");
            const auto id = wholeIn(*orderId, 1, kMaxId);
            const auto to = recipientsOf(jsonOf(*listText));
            const auto file = formFile(req, "attachment");
            if (!file)
                return sendError(res, 400, "Nedostaje privitak");
            if (file->content.empty())
                return sendError(res, 400, "Privitak je prazan");
            // The limit is 10 MiB, 10485760 bytes, for the file alone. The route's body limit adds
            // the multipart overhead to it, so a file of exactly this size still fits into a
            // request.
            if (file->content.size() > kMaxOrderAttachmentBytes)
                return sendError(res, 413, "Privitak je prevelik");
            // The name heads the attachment in the mail: a plain file name.
            const std::string name = attachmentName->empty() ? file->filename : *attachmentName;
            // The check applies to whichever name was chosen, the one given or the upload's own.
            if (!isPlainFileName(name))
                return sendError(res, 400, kFileNameRefusal);
            // The file goes into the log whole: its room there is claimed
            // first (a small write's would not hold it).
            const unsigned long long logBytes = file->content.size() + file->content.size() / 4 + Db::kSmallWriteLogBytes;
            // Room is asked for a quarter more than the file plus the share of a small write: an 8
            // MiB file claims 10 MiB and kSmallWriteLogBytes. As it is declared before the
            // transaction, it is also destroyed after it and so covers the whole write.
            const Db::LogRoom logRoom(ctx.db, logBytes, logBytes, Db::LogUse::Small);
            Db::Transaction tx(ctx.db);
            if (!mayMailOrder(tx, req, res, id, to))
                return;
            // The file is bound as binary JSON so that it is stored as bytes; as a JSON string it
            // would count as text. Its size is kept in a column of its own and can be read without
            // loading the attachment.
            ctx.db.run("INSERT INTO order_outbox(kind, order_id, recipients_json, subject, body, attachment_name, "
                       "attachment, attachment_size, sent_by_user_id, created_at) VALUES('order', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {*id, Json(*to).dump(), "Narudžba #" + std::to_string(*id), orderMailText(ctx.db, *id), name,
                        Json::binary(std::vector<std::uint8_t>(file->content.begin(), file->content.end())),
                        (long long)file->content.size(), ctx.user(req).userId, localNow()});
            tx.commit();
            sendOk(res, Json{{"sent", (long long)to->size()}, {"attachment_name", name}});
        }, kMaxOrderAttachmentBytes + kMultipartOverhead);

    // ---- administration (admins and managers)
    ctx.route("GET", "/order_list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // A value out of range falls back to the default and is not clamped: limit=5000 gives 200
        // rows, not 1000.
        const long long limit = wholeIn(param(req, "limit", "200"), 1, 1000).value_or(200);
        const long long offset = wholeIn(param(req, "offset", "0"), 0, kMaxId).value_or(0);
        const auto items = ctx.db.query(std::string("SELECT ") + kOrderColumns +
                                            "ORDER BY COALESCE(o.submitted_at, o.created_at) DESC, o.id DESC "
                                            "LIMIT ? OFFSET ?",
                                        {limit, offset});
        // Counts the whole table regardless of the page, so a client can work out how many pages
        // there are.
        const auto total = ctx.db.one("SELECT COUNT(*) AS n FROM purchase_orders");
        sendOk(res, Json{{"items", items}, {"total", total.value("n", 0)}});
    });

    ctx.route("GET", "/order_get.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "id"), 1, kMaxId);
        // An unreadable id skips the query and leaves an empty row, so it ends in the same 404 as
        // an unknown one. Past that check `id` certainly holds a value.
        const auto order = id ? ctx.db.one(std::string("SELECT ") + kOrderColumns + "WHERE o.id = ?", {*id})
                              : Db::MaybeRow();
        if (!order)
            return sendError(res, 404, "Narudžba ne postoji");
        sendOk(res, Json{{"order", order.rowOr(Json())},
                         {"lines", ctx.db.query(std::string("SELECT ") + kLineColumns + "WHERE order_id = ? ORDER BY id",
                                                {*id})}});
    });

    ctx.route("POST", "/order_update.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto s = ctx.session(req);
        const Json body = requestJson(req);
        const auto id = wholeIn(body.is_object() ? body.value("id", Json()) : Json(), 1, kMaxId);
        // A body that is not an object ends here as well, since its id is read as null. The
        // value() calls further down therefore always work on an object.
        if (!id)
            return sendError(res, 400, "Nedostaje id narudžbe");
        std::optional<std::string> status;
        // A null status counts as not sent, and the order keeps the one it has.
        if (body.contains("status") && !body["status"].is_null()) {
            const std::string st = textOf(body, "status", 40).value_or("");
            if (!kStatuses.count(st))
                return sendError(res, 400, "Nepoznat status", st);
            status = st;
        }
        // Absent or null lines leave the order's lines alone, and so does an empty array. Lines
        // the array does not mention keep their quantity: this route changes quantities, it
        // neither adds nor removes lines.
        const Json lines = body.value("lines", Json());
        if (!lines.is_null() && !lines.is_array())
            return sendError(res, 400, "Neispravne stavke");
        const auto note = limitedText(body, tesmor::limits::orders::note, res);
        if (!note)
            return;
        Db::Transaction tx(ctx.db);
        const auto order = ctx.db.one("SELECT status, submitted_at FROM purchase_orders WHERE id = ?", {*id});
        if (!order)
            return sendError(res, 404, "Narudžba ne postoji");
        if (lines.is_array())
            for (const Json &l : lines) {
                const auto lineId = wholeIn(l.is_object() ? l.value("id", Json()) : Json(), 1, kMaxId);
                // The range reaches below zero only so that -5 gets the message about negative
                // quantities, while "abc" gets the general one. A quantity of 0 passes and the
                // line stays in the order.
                const auto qty = wholeIn(l.is_object() ? l.value("qty", Json()) : Json(), -1000000000, 1000000000);
                if (!lineId || !qty)
                    return sendError(res, 400, "Neispravna stavka");
                if (*qty < 0)
                    return sendError(res, 400, "Količina ne može biti negativna");
                // The condition on order_id keeps a line of another order from being changed
                // through this one. SQLite counts a matched row even if its value stays the same,
                // so sending an unchanged quantity is not refused.
                if (ctx.db.run("UPDATE purchase_order_lines SET qty = ? WHERE id = ? AND order_id = ?",
                               {*qty, *lineId, *id}) == 0)
                    return sendError(res, 400, "Stavka ne pripada narudžbi");
            }
        const std::string now = localNow();
        // limitedText yields a value even for a request without a note. Only one that carries the
        // member writes it; otherwise changing just the status would overwrite the stored note.
        if (carries(body, "note"))
            ctx.db.run("UPDATE purchase_orders SET note = ? WHERE id = ?", {*note, *id});
        // The submission time is set once. A draft moved to submitted gets the current time; if it
        // is later rejected and submitted again, the first time stays.
        if (status)
            ctx.db.run("UPDATE purchase_orders SET status = ?, submitted_at = CASE WHEN ? = 'submitted' AND "
                       "submitted_at IS NULL THEN ? ELSE submitted_at END WHERE id = ?",
                       {*status, *status, now, *id});
        // Runs for every accepted request, even one that changed neither note, status nor lines.
        ctx.db.run("UPDATE purchase_orders SET last_modified_by_user_id = ?, last_modified_at = ? WHERE id = ?",
                   {s->userId, now, *id});
        tx.commit();
        sendOk(res);
    });

    ctx.route("DELETE", "/order_delete.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = wholeIn(body.is_object() ? body.value("id", Json()) : Json(), 1, kMaxId);
        if (!id)
            return sendError(res, 400, "Nedostaje id narudžbe");
        Db::Transaction tx(ctx.db);
        // The lines are removed explicitly and before their order, so the delete does not depend
        // on foreign keys being enforced for the cascade. Whether the order existed shows only in
        // the second statement's row count.
        ctx.db.run("DELETE FROM purchase_order_lines WHERE order_id = ?", {*id});
        if (ctx.db.run("DELETE FROM purchase_orders WHERE id = ?", {*id}) == 0)
            return sendError(res, 404, "Narudžba ne postoji");
        tx.commit();
        sendOk(res, Json{{"deleted", *id}});
    });

    // An inquiry to one supplier about the lines of an order: the server
    // writes the mail from the order's lines of that supplier.
    ctx.route("POST", "/order_send_supplier_inquiry.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto s = ctx.session(req);
        if (!s)
            return sendError(res, 401, "Niste prijavljeni");
        const Json body = requestJson(req);
        const auto id = wholeIn(body.is_object() ? body.value("order_id", Json()) : Json(), 1, kMaxId);
        if (!id || !ctx.db.one("SELECT id FROM purchase_orders WHERE id = ?", {*id}))
            return sendError(res, 404, "Narudžba ne postoji");
        namespace typed = tesmor::limits::inquiry;
        // Overlong addresses are looked for before recipientsOf, which has a single refusal for
        // everything and could not say that the length was the reason.
        for (const Json &a : member(body, "recipients"))
            if (a.is_string() && trimmedBlanks(a.get<std::string>()).size() > kMaxEmailBytes)
                return sendError(res, 400, tesmor::limits::tooLongMessage(typed::recipient));
        const auto to = recipientsOf(body.value("recipients", Json()));
        if (!to)
            return sendError(res, 400, "Neispravan popis primatelja");
        std::vector<std::string> replyTo;
        const Json rt = body.value("reply_to", Json::array());
        if (rt.is_array() && rt.size() > kMaxRecipients)
            return sendError(res, 400, "Previše adresa za odgovor: najviše " + countText((long long)kMaxRecipients));
        // Each address goes into the mail's head: one that is not an address
        // is refused, never dropped unseen.
        if (rt.is_array())
            for (const Json &a : rt) {
                // Anything but a string becomes an empty text here, so the shape check below
                // decides on it and get<std::string>() cannot throw.
                const std::string address = a.is_string() ? trimmedBlanks(a.get<std::string>()) : std::string();
                // The message about length is given only for valid UTF-8; other bytes go on to the
                // general refusal of the address.
                if (address.size() > kMaxEmailBytes && isUtf8(address))
                    return sendError(res, 400, tesmor::limits::tooLongMessage(typed::replyTo));
                if (!isEmail(address))
                    return sendError(res, 400, "Neispravna Reply-To adresa.");
                replyTo.push_back(address);
            }
        const auto supplierName = textOf(body, "supplier_name", 300);
        if (!supplierName)
            return sendBadField(res, "supplier_name");
        const auto subjectText = limitedText(body, typed::subject, res);
        if (!subjectText)
            return;
        const auto message = limitedText(body, typed::message, res);
        if (!message)
            return;
        const auto standard = limitedText(body, typed::standardText, res);
        if (!standard)
            return;
        // The subject and the supplier's name head the mail.
        if (!isHeaderText(*subjectText) || !isHeaderText(*supplierName))
            return sendError(res, 400, headerTextRefusal(!isHeaderText(*subjectText) ? "Predmet" : "Naziv dobavljača"));
        const auto supplierId = wholeIn(body.value("supplier_id", Json()), 1, kMaxId);
        // A valid supplier id decides alone and the name is ignored. Without one the trimmed
        // stored name must equal the name given, and "Nepoznati dobavljač" stands for lines
        // without a supplier, whose name order_send.php stores as NULL.
        std::vector<Db::Row> lines;
        if (supplierId)
            lines = ctx.db.query(std::string("SELECT ") + kLineColumns + "WHERE order_id = ? AND supplier_id = ? ORDER BY id",
                                 {*id, *supplierId});
        else
            lines = ctx.db.query(std::string("SELECT ") + kLineColumns +
                                     "WHERE order_id = ? AND TRIM(COALESCE(supplier_name, '')) = ? ORDER BY id",
                                 {*id, *supplierName == "Nepoznati dobavljač" ? std::string() : *supplierName});
        std::string subject = *subjectText;
        // Only an empty subject is replaced, so what the user typed is kept as it is.
        if (subject.empty())
            subject = "Upit za ponudu — narudžba #" + std::to_string(*id);
        std::ostringstream text;
        if (!message->empty())
            text << *message << "\n\n";
        // Each article becomes a line such as "- Name (SKU): 5 kom", with "kom" where no unit is
        // stored.
        for (const auto &l : lines)
            text << "- " << (l["naziv"].is_string() ? l["naziv"].get<std::string>() : "") << " ("
                 << (l["sku"].is_string() ? l["sku"].get<std::string>() : "") << "): " << l["qty"].dump() << " "
                 << (l["jmj"].is_string() ? l["jmj"].get<std::string>() : "kom") << "\n";
        // A missing flag counts as true, so a part is left out only when the request says so. The
        // comparison is with JSON true alone: 1, "true" and null all switch the part off.
        auto flag = [&body](const char *key) { return body.value(key, Json(true)) == Json(true); };
        if (flag("include_standard_request") && !standard->empty())
            text << "\n" << *standard << "\n";
        if (flag("include_company_signature"))
            text << "\n--\nTesmor d.o.o.\n";
        if (flag("include_auto_note"))
            text << "\nOvaj upit je automatski generiran.\n";
        // The message is a single INSERT, which SQLite applies whole or not at all, so it needs no
        // transaction of its own. Without Reply-To addresses the column holds "[]".
        ctx.db.run("INSERT INTO order_outbox(kind, order_id, recipients_json, reply_to_json, subject, body, "
                   "sent_by_user_id, created_at) VALUES('inquiry', ?, ?, ?, ?, ?, ?, ?)",
                   {*id, Json(*to).dump(), Json(replyTo).dump(), subject, text.str(), s->userId, localNow()});
        sendOk(res, Json{{"sent", (long long)to->size()}});
    });
}

// A dozen orders in every status, each with lines of one to three suppliers
// from the catalogue; the mail recipients; purchase addresses of those
// suppliers.
TESMOR_SEED(demo_orders, 50)
{
    (void)cfg;
    // If one of these accounts is missing, its column is filled with NULL and the demo orders are
    // still created.
    const auto korisnik = db.one("SELECT id FROM users WHERE username = 'korisnik'");
    const auto manager = db.one("SELECT id FROM users WHERE username = 'manager'");
    const Json creator = korisnik ? korisnik.value("id", Json()) : Json(nullptr);
    const Json modifier = manager ? manager.value("id", Json()) : Json(nullptr);
    // The loop below indexes this list with i up to 11, so its length and the loop's bound have to
    // change together.
    const char *statuses[] = {"submitted", "submitted", "submitted", "received", "in_progress", "accepted",
                              "rejected",  "draft",     "submitted", "accepted", "received",    "in_progress"};
    // Only suppliers with at least one article qualify, as the demo lines are made from their
    // articles.
    const auto suppliers = db.query("SELECT s.id, s.name, s.oib FROM suppliers s WHERE EXISTS "
                                    "(SELECT 1 FROM articles a WHERE a.supplier_id = s.id) ORDER BY s.id LIMIT 6");
    for (int i = 0; i < 12; ++i) {
        const std::string status = statuses[i];
        // The first three orders are from today, yesterday and the day before; the others lie
        // further back in steps of four days, from 12 for i = 3 to 44 for i = 11.
        const int daysAgo = i < 3 ? i : i * 4;
        const std::string ago = "-" + std::to_string(daysAgo) + " days";
        // Each order is created two hours and submitted one hour before its moment. Drafts have no
        // submission time, and submitted orders and drafts have neither a modifier nor a
        // modification time. The supplier stays empty until the lines exist. Status and day shift
        // are bound repeatedly, in the order of the placeholders.
        const long long id = db.insert(
            "INSERT INTO purchase_orders(supplier, status, created_at, submitted_at, created_by_user_id, note, "
            "last_modified_by_user_id, last_modified_at) VALUES('', ?, "
            "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', ?, '-2 hours'), "
            "CASE WHEN ? = 'draft' THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', ?, '-1 hours') END, "
            "?, ?, ?, CASE WHEN ? IN ('submitted', 'draft') THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%S', 'now', "
            "'localtime', ?) END)",
            {status, ago, status, ago, creator, i % 4 == 1 ? Json("Hitno za gradilište") : Json(nullptr),
             status == "submitted" || status == "draft" ? Json(nullptr) : modifier, status, ago});
        const int groups = 1 + i % 3;
        // The test for an empty list also guards the modulo inside the loop, which would otherwise
        // divide by zero. An order without suppliers to draw on is kept without lines.
        for (int g = 0; g < groups && !suppliers.empty(); ++g) {
            const auto &sup = suppliers[size_t(i + g) % suppliers.size()];
            // At most three articles, starting at a shifting offset: 0, 2, 4, 1, 3 and again 0. A
            // supplier with fewer articles than the offset adds no lines to that order.
            const auto articles = db.query("SELECT sku, name, unit, purchase_price FROM articles WHERE supplier_id = ? "
                                           "ORDER BY sku LIMIT 3 OFFSET ?",
                                           {sup["id"], (i * 2) % 5});
            // Numbers the articles from 1 to vary the figures. For i = 2 the first line gets
            // quantity 5 + 2 = 7, stock 3 % 4 = 3, 5 sold in 30 days and 40 + 14 = 54 in 365.
            int n = 0;
            for (const auto &a : articles) {
                ++n;
                db.run("INSERT INTO purchase_order_lines(order_id, sku, naziv, jmj, qty, supplier_id, supplier_name, "
                       "unit_cost, current_stock, sold_30d, sold_365d, last_primka_date, last_sale_date) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?, date('now', 'localtime', ?), date('now', 'localtime', '-3 days'))",
                       {id, a["sku"], a["name"], a["unit"], 5 * n + i, sup["id"], sup["name"], a["purchase_price"],
                        (n + i) % 4, 3.0 * n + i, 40.0 * n + 7 * i, "-" + std::to_string(20 + i) + " days"});
            }
        }
        // Runs after the lines are in, since it gathers the supplier names from them. group_concat
        // gives NULL when there are none, and the column is NOT NULL, hence the COALESCE. With
        // DISTINCT SQLite takes no separator argument, so the names are joined by a bare comma.
        db.run("UPDATE purchase_orders SET supplier = COALESCE((SELECT group_concat(DISTINCT supplier_name) FROM "
               "purchase_order_lines WHERE order_id = ?), '') WHERE id = ?",
               {id, id});
    }
    // These become the shared order recipients, and mayMailOrder accepts only addresses from that
    // table.
    for (const char *e : {"nabava@tesmor.local", "voditelj@tesmor.local"})
        db.run("INSERT OR IGNORE INTO order_recipients(email, created_at) VALUES(?, datetime('now'))", {e});
    // Counts only the suppliers that have an oib, because the others are skipped before it is
    // raised. Every second one counted gets another address: with six of them, the second, fourth
    // and sixth.
    int k = 0;
    for (const auto &sup : suppliers) {
        if (!sup["oib"].is_string())
            continue;
        db.run("INSERT OR IGNORE INTO primke_supplier_emails(oib, email, created_at) VALUES(?, ?, datetime('now'))",
               {sup["oib"], "nabava" + std::to_string(++k) + "@dobavljac" + std::to_string(sup["id"].get<long long>()) + ".hr"});
        if (k % 2 == 0)
            db.run("INSERT OR IGNORE INTO primke_supplier_emails(oib, email, created_at) VALUES(?, ?, datetime('now'))",
                   {sup["oib"], "prodaja@dobavljac" + std::to_string(sup["id"].get<long long>()) + ".hr"});
    }
}

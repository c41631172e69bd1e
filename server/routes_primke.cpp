// Goods receipts: chunked intake of receipt lines, the import history per
// file, the totals, suppliers and documents built from the stored lines, one
// supplier's articles, soft deletion of a year and the data fingerprint.
//
//   primke_files(id, filename, sha256, source, note, imported_by,
//                imported_at, complete, session_key,
//                last_seen_at)                      one uploaded file
//   primke_lines(id, file_id, doc_no, doc_date, supplier_id, sku, naziv,
//                jmj, kolicina, nabavna, mpc, line_value, deleted_at)
//   primke_lines_staged(...)                        rows of an unfinished upload
//   primke_state(revision)                          moves with every change
//
// Suppliers are the shared `suppliers` rows of the catalogue; a receipt from
// a supplier the catalogue does not know adds it there.
#include "import_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <thread>

namespace {

// A trimmed text member, nullopt when absent, blank, not text or too long.
std::optional<std::string> filledText(const Json &o, const char *key, size_t maxLen = 500)
{
    auto t = textOf(o, key, maxLen);
    return t && !t->empty() ? t : std::nullopt;
}

constexpr const char *kValue = "COALESCE(l.line_value, l.kolicina * l.nabavna)";
// A stored receipt line is seen when it is not deleted, its file is
// complete (a file's lines are moved in, unseen, in steps before it is) and
// no complete file replaced it (marked in steps before that file completed).
constexpr const char *kLive = "(l.deleted_at IS NULL AND l.file_id NOT IN (SELECT id FROM primke_files WHERE "
                              "complete = 0) AND (l.replaced_by IS NULL OR l.replaced_by NOT IN (SELECT id FROM "
                              "primke_files WHERE complete = 1)))";

constexpr const char *kState = "primke_state";

std::string fingerprint(Db &db)
{
    const auto lines = db.one(std::string("SELECT COUNT(*) AS n FROM primke_lines l WHERE ") + kLive);
    return "p" + std::to_string(imports::revisionOf(db, kState)) + "-" +
           std::to_string(lines ? lines.value("n", 0).get<long long>() : 0);
}

// Paging from the query: page from 1, a page size within 1..200.
std::pair<long long, long long> paging(const httplib::Request &req, long long defaultSize)
{
    const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
    const long long size = wholeIn(param(req, "pageSize"), 1, 200).value_or(defaultSize);
    return {page, size};
}

void sendTop(httplib::Response &res, Json body)
{
    Json out = Json{{"ok", true}};
    for (auto it = body.begin(); it != body.end(); ++it)
        out[it.key()] = it.value();
    res.status = 200;
    res.set_content(out.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

// The supplier of an uploaded line: by OIB, else by name (letter case folded
// as searches fold it); a new one is added to the catalogue's suppliers.
long long supplierFor(Db &db, const std::string &name, const std::optional<std::string> &oib,
                      const std::optional<std::string> &place, std::map<std::string, long long> &known)
{
    const std::string key = (oib ? *oib : std::string()) + "\x1f" + name;
    if (auto it = known.find(key); it != known.end())
        return it->second;
    Db::MaybeRow row;
    if (oib)
        row = db.one("SELECT id FROM suppliers WHERE oib = ? ORDER BY id LIMIT 1", {*oib});
    if (!row)
        row = db.one("SELECT id FROM suppliers WHERE folded(name) = ? ORDER BY id LIMIT 1", {foldedText(name)});
    const long long id = row.visit([](const Db::Row &r) { return r.at("id").get<long long>(); },
                                   [&] {
                                       return db.insert("INSERT INTO suppliers(name, oib, place) VALUES(?, ?, ?)",
                                                        {name, oib ? Json(*oib) : Json(), place ? Json(*place) : Json()});
                                   });
    known[key] = id;
    return id;
}

Json supplierJson(const Db::Row &r)
{
    return Json{{"id", r.at("id")}, {"naziv", r.at("name")}, {"mjesto", r.at("place")}, {"oib", r.at("oib")}};
}

// The digests of the chunks an upload has taken are kept under this kind.
constexpr const char *kChunkKind = "primke";
// An unfinished upload that sent nothing for this long, or nothing since the
// server started, is given up when the same file is started again: the
// client waits two minutes for an answer, and a restart ended every request.
constexpr const char *kUploadIdle = "-180 seconds";

// The UTC time with milliseconds ("yyyy-MM-dd HH:mm:ss.zzz"), which sorts
// as text against SQLite's datetime(). One reading of the clock gives both
// parts: a second that turns between two readings would put the time almost
// a second ahead.
std::string utcNowMillis()
{
    using namespace std::chrono;
    const milliseconds now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    const std::time_t seconds = std::time_t(duration_cast<std::chrono::seconds>(now).count());
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[40]; // room for any year strftime could print
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", int(now.count() % 1000));
    return buf;
}

// One uploaded row as it waits for the rest of its file.
struct StagedRow
{
    long long docNo = 0;
    std::string date, supplier, sku;
    std::optional<std::string> oib, place, naziv, jmj;
    double kolicina = 0, nabavna = 0, mpc = 0;
    std::optional<double> lineValue;
};

// The rows of a chunk that can be stored, and how many were not taken or
// had a text cut to fit.
struct StagedRows
{
    std::vector<StagedRow> rows;
    long long skipped = 0;
    long long shortened = 0;
};

// A describing text member (a name, a place, a unit), trimmed: nullopt when
// absent, blank or not text; one longer than `maxLen` bytes is cut there, at
// a character's start, and `cut` set.
std::optional<std::string> describingText(const Json &o, const char *key, size_t maxLen, bool &cut)
{
    const Json &v = member(o, key);
    if (!v.is_string())
        return std::nullopt;
    std::string t = trimmedBlanks(v.get_ref<const std::string &>());
    if (t.size() > maxLen) {
        t = trimmedBlanks(cutAtCharacter(t, maxLen));
        cut = true;
    }
    return t.empty() ? std::nullopt : std::optional(std::move(t));
}

// A row without a document number, a real date, a supplier or an article,
// or with an amount or an OIB that cannot be one, is not taken; names,
// places and units too long to keep are cut. Both are counted, for the
// answer to tell.
StagedRows stagedRowsOf(const Json &rows)
{
    StagedRows out;
    out.rows.reserve(rows.size());
    for (const Json &row : rows) {
        // The receipt's number is part of its key: read by the one rule of
        // document numbers (" 7" and "7.0" are 7), and required.
        const Json &docNoValue = member(row, "doc_no");
        const bool noNumber = docNoValue.is_null() ||
                              (docNoValue.is_string() && imports::trimmedKey(docNoValue.get<std::string>()).empty());
        const long long docNo = noNumber ? -1 : imports::documentNumber(docNoValue).value_or(-1);
        auto date = filledText(row, "doc_date", 10);
        auto sku = filledText(row, "sku", 100);
        // Amounts beyond any receipt's (1e308) would turn every total they
        // enter into null: such a row is not taken, like one without a date.
        const auto kolicina = realOf(row, "kolicina"), nabavna = realOf(row, "nabavna"), mpc = realOf(row, "mpc");
        const Json &lv = member(row, "line_value");
        const auto lineValue = lv.is_number() ? realOf(row, "line_value") : std::optional<double>(0);
        // An OIB cut short would name another supplier.
        const Json &oibValue = member(row, "supplier_oib");
        const auto oib = filledText(row, "supplier_oib", 20);
        const bool badOib = !oib && oibValue.is_string() && !trimmedBlanks(oibValue.get<std::string>()).empty();
        bool cut = false;
        auto supplier = describingText(row, "supplier", 200, cut);
        if (docNo < 0 || !date || !isShopDate(*date) || !supplier || !sku || !kolicina || !nabavna || !mpc || !lineValue ||
            badOib) {
            ++out.skipped;
            continue;
        }
        auto place = describingText(row, "supplier_mjesto", 100, cut);
        auto naziv = describingText(row, "naziv", 500, cut);
        auto jmj = describingText(row, "jmj", 20, cut);
        out.shortened += cut;
        out.rows.push_back(StagedRow{docNo, std::move(*date), std::move(*supplier), std::move(*sku), oib,
                                     std::move(place), std::move(naziv), std::move(jmj), *kolicina, *nabavna, *mpc,
                                     lv.is_number() ? lineValue : std::nullopt});
    }
    return out;
}

void bindOptional(Db::Statement &st, int index, const std::optional<std::string> &text)
{
    if (text)
        st.bind(index, std::string_view(*text));
    else
        st.bindNull(index);
}

// The states of an upload (a file's row): open while its chunks come
// (complete 0), "moving" while its last chunk's finalize moves its rows in
// (moving 1, unseen), complete once finished (only these are seen), and
// ended when it was given up, taken back or refused at its switch ("ended"
// keeps why, for the requests after; its lines go in steps).
constexpr const char *kUnderWay = "SELECT id FROM primke_files WHERE complete = 0 AND ended IS NULL";
// An upload's rows as they wait in the staging database, without an index.
constexpr const char *kStagedRowsTable =
    "CREATE TABLE IF NOT EXISTS primke_lines_staged(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL, "
    "doc_no INTEGER NOT NULL, doc_date TEXT NOT NULL, supplier TEXT NOT NULL, supplier_oib TEXT, "
    "supplier_mjesto TEXT, sku TEXT NOT NULL, naziv TEXT, jmj TEXT, kolicina REAL NOT NULL, "
    "nabavna REAL NOT NULL, mpc REAL NOT NULL, line_value REAL)";

// The tables of the uploads' rows in the staging database.
imports::StagedTables stagedTables()
{
    return imports::StagedTables{kChunkKind, "primke_lines_staged", "primke_staged_counts", "file_id", kUnderWay,
                                 kStagedRowsTable};
}

// An unfinished upload given up (`why`), in the caller's transaction: its
// rows staged and moved in so far go after (removeEnded). One an earlier
// server left with its rows stored as they came (no session) keeps them,
// complete, until the file's next import replaces its receipts.
void endUpload(Db &db, long long fileId, const imports::Outcome &why)
{
    if (db.one("SELECT 1 AS legacy FROM primke_files WHERE id = ? AND session_key IS NULL AND moving = 0", {fileId}) &&
        db.one("SELECT 1 AS stored FROM primke_lines WHERE file_id = ? LIMIT 1", {fileId})) {
        db.run("UPDATE primke_files SET complete = 1 WHERE id = ?", {fileId});
        return;
    }
    db.run("UPDATE primke_files SET moving = 0, ended = ? WHERE id = ?", {imports::endingText(why), fileId});
}

// What the uploads that ended left, removed in steps that others' writes
// come between: their staged rows, counts and chunks' answers (staging),
// the marks they made on others' lines, and the lines they moved in (never
// seen).
void removeEnded(ServerContext &ctx)
{
    imports::pauseForTest(ctx.cfg, std::string(kChunkKind) + "_purge");
    Db &db = ctx.db;
    const long long step = (long long)ctx.cfg.importStepLines;
    imports::purgeStaged(ctx.staging, stagedTables(), step);
    const std::string ended = "SELECT id FROM primke_files WHERE complete = 0 AND ended IS NOT NULL";
    while (imports::inStepOf(db, step, [&] {
        return db.run("UPDATE primke_lines SET replaced_by = NULL WHERE rowid IN (SELECT rowid FROM primke_lines WHERE "
                      "replaced_by IN (" + ended + ") LIMIT ?)",
                      {step});
    }) > 0)
        imports::letOthersWrite(db);
    while (imports::inStepOf(db, step, [&] {
        return db.run("DELETE FROM primke_lines WHERE rowid IN (SELECT rowid FROM primke_lines WHERE file_id IN (" +
                          ended + ") LIMIT ?)",
                      {step});
    }) > 0)
        imports::letOthersWrite(db);
    imports::inStep(db, [&] {
        return db.run("DELETE FROM primke_file_suppliers WHERE file_id NOT IN (" + std::string(kUnderWay) + ")");
    });
}

// removeEnded beside the requests (ServerContext::work), so that the
// request's answer does not wait for it.
void removeEndedAfter(ServerContext &ctx)
{
    ctx.removeBeside("primke ended", [&ctx] {
        try {
            removeEnded(ctx);
        } catch (const std::exception &e) {
            if (isNoRoom(e))
                throw; // tried again once there is room
            // Left for the next upload's end or the next start.
            std::fprintf(stderr, "removing ended receipt uploads: %s\n", e.what());
        }
    });
}

// For a user who may not replace what other files stored: why the rows
// of upload `fileId` (moved in, unseen) may not complete, when they hold
// live receipts of other files (all but the user's own earlier imports of
// a file named `filename`), or replace a receipt with rows that are all
// zero; nullopt when they may.
std::optional<std::string> receiptsReplacementRefusal(Db &db, long long fileId, const Json &user, const Json &filename)
{
    const auto period = db.one("SELECT MIN(doc_date) AS f, MAX(doc_date) AS t FROM primke_lines WHERE file_id = ?",
                               {fileId});
    if (!period.value("f", Json()).is_string() ||
        !db.one(std::string("SELECT 1 AS live FROM primke_lines l WHERE l.doc_date BETWEEN ? AND ? AND ") + kLive +
                    " LIMIT 1",
                {period.value("f", Json()), period.value("t", Json())}))
        return std::nullopt;
    const std::string incoming = "(SELECT doc_no, doc_date, supplier_id, (" +
                                 imports::allShownAsZero({"kolicina"}, {"line_value"}) +
                                 ") AS zero FROM primke_lines WHERE file_id = ? GROUP BY 1, 2, 3)";
    const std::string held = "SELECT l.file_id, l.doc_no, l.doc_date, l.supplier_id, n.zero FROM primke_lines l JOIN " +
                             incoming + " n ON n.doc_no = l.doc_no AND n.doc_date = l.doc_date AND "
                             "n.supplier_id = l.supplier_id WHERE " + kLive;
    const std::string foreign =
        held + " AND l.file_id IN (SELECT id FROM primke_files WHERE NOT (imported_by IS ? AND filename = ?))";
    const std::vector<Json> args{fileId, user, filename};
    const auto files = db.query("SELECT filename AS name, imported_at AS at FROM primke_files WHERE id IN "
                                "(SELECT file_id FROM (" + foreign + ")) ORDER BY id",
                                args);
    if (!files.empty())
        return imports::heldDocumentsRefusal(
            db.one("SELECT COUNT(*) AS n FROM (SELECT DISTINCT doc_no, doc_date, supplier_id FROM (" + foreign + "))",
                   args)
                .value("n", 0)
                .get<long long>(),
            files);
    // A row of no quantity and no amount replaces nothing by itself.
    const auto zero = db.query("SELECT DISTINCT doc_no, doc_date FROM (" + held + ") WHERE zero "
                               "ORDER BY doc_date, doc_no",
                               {fileId});
    if (zero.empty())
        return std::nullopt;
    std::vector<std::string> named;
    for (size_t i = 0; i < zero.size() && i < 3; ++i)
        named.push_back(zero[i].at("doc_no").dump() + " od " + imports::hrDate(zero[i].at("doc_date").get<std::string>()));
    return imports::zeroDocumentsRefusal(named, (long long)zero.size());
}

// The last chunk is in, in the caller's transaction (which holds the
// staging database's writer too, so that no row is staged after): the
// suppliers of the file's rows are found or added, kept for the move, and
// the file is "moving" with the answer its last chunk gets.
void prepareUpload(Db &db, long long fileId, const Json &answer, const imports::ChunkKey &lastChunk)
{
    std::map<std::string, long long> known;
    db.run("DELETE FROM primke_file_suppliers WHERE file_id = ?", {fileId});
    // In the order the suppliers first appear, as the rows came.
    for (const auto &s : db.query("SELECT supplier, supplier_oib, supplier_mjesto, MIN(id) AS first "
                                  "FROM primke_lines_staged WHERE file_id = ? "
                                  "GROUP BY supplier, supplier_oib ORDER BY first",
                                  {fileId})) {
        const auto text = [&](const char *k) {
            return s.at(k).is_string() ? std::optional(s.at(k).get<std::string>()) : std::nullopt;
        };
        const long long id = supplierFor(db, *text("supplier"), text("supplier_oib"), text("supplier_mjesto"), known);
        db.run("INSERT INTO primke_file_suppliers(file_id, supplier, supplier_oib, supplier_id) VALUES(?, ?, ?, ?)",
               {fileId, s.at("supplier"), s.at("supplier_oib"), id});
    }
    db.run("UPDATE primke_files SET moving = 1, answer = ?, last_chunk = ? WHERE id = ?",
           {answer.dump(), lastChunk.key + "|" + lastChunk.digest, fileId});
}

// The condition of a seen line that file `fileId` has not marked yet.
std::string unmarkedBy(long long fileId)
{
    return "deleted_at IS NULL AND file_id IN (SELECT id FROM primke_files WHERE complete = 1) AND (replaced_by IS "
           "NULL OR (replaced_by <> " + std::to_string(fileId) +
           " AND replaced_by NOT IN (SELECT id FROM primke_files WHERE complete = 1)))";
}

// Marks, in the caller's transaction, the seen lines of other files'
// receipts (supplier, number and date) that file `fileId` (moving, unseen)
// holds too, on the days [from, to]: unseen once it completes.
void markReplacedReceipts(Db &db, long long fileId, const Json &from, const Json &to)
{
    // By their days ("+file_id" keeps the planner on the date index).
    db.run("UPDATE primke_lines SET replaced_by = ? WHERE doc_date BETWEEN ? AND ? AND +file_id <> ? AND " +
               unmarkedBy(fileId) +
               " AND (doc_no, doc_date, supplier_id) IN (SELECT doc_no, doc_date, supplier_id FROM primke_lines "
               "WHERE +file_id = ? AND doc_date BETWEEN ? AND ?)",
           {fileId, from, to, fileId, fileId, from, to});
}

// Marks up to `limit` seen lines of the same file's earlier imports
// (`digest`), which go whole; answers how many.
long long markSameFile(Db &db, long long fileId, const Json &digest, long long limit)
{
    return db.run("UPDATE primke_lines SET replaced_by = ? WHERE rowid IN (SELECT rowid FROM primke_lines WHERE "
                  "file_id IN (SELECT id FROM primke_files WHERE sha256 = ? AND id <> ?) AND " +
                      unmarkedBy(fileId) + " LIMIT ?)",
                  {fileId, digest, fileId, limit});
}

// How many stored receipts file `fileId` replaces (of the lines it marked).
long long replacedReceipts(Db &db, long long fileId)
{
    return db.one("SELECT COUNT(*) AS n FROM (SELECT DISTINCT doc_no, doc_date, supplier_id FROM primke_lines WHERE "
                  "replaced_by = ? AND (doc_no, doc_date, supplier_id) IN (SELECT doc_no, doc_date, supplier_id FROM "
                  "primke_lines WHERE file_id = ?))",
                  {fileId, fileId})
        .value("n", 0)
        .get<long long>();
}

// The refusal of a file whose rows the client left out (an unreadable
// number) would leave a live receipt with fewer lines than it holds now:
// `documents` as the client names them ("date", "document", "supplier",
// "supplier_oib", "kept"). The receipt's supplier is found as supplierFor
// finds it, without adding one (one the catalogue does not know has no
// receipts yet).
std::optional<std::string> receiptsShrinkingRefusal(Db &db, const Json &documents)
{
    return imports::shrinkingRefusal(documents, [&db](const Json &d) -> std::optional<long long> {
        const auto docNo = imports::documentNumber(member(d, "document"));
        const auto supplier = filledText(d, "supplier", 200);
        const auto oib = filledText(d, "supplier_oib", 20);
        if (!docNo || *docNo <= 0 || !supplier)
            return std::nullopt;
        Db::MaybeRow found;
        if (oib)
            found = db.one("SELECT id FROM suppliers WHERE oib = ? ORDER BY id LIMIT 1", {*oib});
        if (!found)
            found = db.one("SELECT id FROM suppliers WHERE folded(name) = ? ORDER BY id LIMIT 1",
                           {foldedText(trimmedBlanks(*supplier))});
        if (!found)
            return std::nullopt;
        return db.one(std::string("SELECT COUNT(*) AS n FROM primke_lines l WHERE l.doc_no = ? AND l.doc_date = ? AND "
                                  "l.supplier_id = ? AND ") + kLive,
                      {*docNo, member(d, "date"), found.value("id", Json())})
            .value("n", 0)
            .get<long long>();
    });
}

// The short documents upload `fileId` was started with (none: null).
Json shortDocumentsOf(Db &db, long long fileId)
{
    const auto row = db.one("SELECT short_documents FROM primke_files WHERE id = ?", {fileId});
    return row && row.value("short_documents", Json()).is_string() ? jsonOf(row.value("short_documents", std::string()).get<std::string>())
                                                          : Json();
}

// The refusal of a file of the very bytes (`digest`) of a complete import
// other than `fileId` with receipts still standing, whoever sends it: its
// first import stays, with who made it. (An upload an earlier server left
// unfinished, its rows stored as they came, has no session: the file's next
// import replaces it.)
std::optional<std::string> sameReceiptsFileRefusal(Db &db, const Json &digest, long long fileId)
{
    const auto done = db.one("SELECT f.imported_at AS at FROM primke_lines l JOIN primke_files f ON f.id = l.file_id "
                             "WHERE f.sha256 = ? AND f.id <> ? AND f.complete = 1 AND f.session_key IS NOT NULL AND " +
                                 std::string(kLive) + " ORDER BY f.id DESC LIMIT 1",
                             {digest, fileId});
    return done ? std::optional(imports::alreadyImportedRefusal(done.value("at", std::string()).get<std::string>())) : std::nullopt;
}

// What a request about upload `fileId` answers once it is no longer under
// way: the answer of its last chunk when it completed, else why it ended.
imports::Outcome uploadEnded(Db &db, long long fileId)
{
    const auto file = db.one("SELECT complete, moving, ended, answer FROM primke_files WHERE id = ?", {fileId});
    if (!file)
        return {409, "Uvoz nije započet (nedostaje prvi dio).", {}};
    if (file.value("complete", Json()) == 1)
        return {200, {}, file.value("answer", Json()).is_string() ? jsonOf(file.value("answer", std::string()).get<std::string>()) : Json()};
    if (file.value("ended", Json()).is_string())
        return imports::endingOf(file.value("ended", Json()));
    return {409, "Uvoz se upravo završava.", {}};
}

// A receipts upload as the one start asks it, at its first chunk: one
// upload of a file at a time (another still sending is left alone; one
// silent for longer than a client waits is given up).
class ReceiptsStarting : public imports::Starting
{
public:
    struct File
    {
        std::string filename;
        Json digest;
        std::string sessionKey;
        Json userId, username;
        std::string source;
        Json note, shortDocuments;
        long long leftOut = 0;
        std::string arrived, serverStarted; // utcNowMillis()
    };
    explicit ReceiptsStarting(File file) : m_file(std::move(file)) {}
    std::optional<std::string> sameFileRefusal(Db &db) override
    {
        return sameReceiptsFileRefusal(db, m_file.digest, 0);
    }
    std::optional<std::string> shrinkingRefusal(Db &db) override
    {
        return receiptsShrinkingRefusal(db, m_file.shortDocuments);
    }
    void endAbandoned(Db &db) override
    {
        for (const auto &stale : db.query("SELECT id FROM primke_files WHERE complete = 0 AND ended IS NULL AND "
                                          "moving = 0 AND last_seen_at < datetime(?, '-1 day') AND sha256 IS NOT ?",
                                          {m_file.arrived, m_file.digest}))
            endUpload(db, stale.at("id").get<long long>(), {409, imports::kAbandonedRefusal, {}});
    }
    std::optional<std::string> otherUploadRefusal(Db &db) override
    {
        if (db.one("SELECT id FROM primke_files WHERE complete = 0 AND ended IS NULL AND sha256 = ? AND "
                   "last_seen_at >= datetime(?, ?) AND last_seen_at > ?",
                   {m_file.digest, m_file.arrived, kUploadIdle, m_file.serverStarted}))
            return std::string("Ova datoteka se već učitava. Pokušajte ponovno kad taj uvoz završi.");
        return std::nullopt;
    }
    long long openOfUser(Db &db) override
    {
        return db.one("SELECT COUNT(*) AS n FROM primke_files WHERE complete = 0 AND ended IS NULL AND moving = 0 AND "
                      "user_id IS ? AND sha256 IS NOT ?",
                      {m_file.userId, m_file.digest})
            .value("n", 0)
            .get<long long>();
    }
    void supersede(Db &db) override
    {
        for (const auto &same :
             db.query("SELECT id FROM primke_files WHERE complete = 0 AND ended IS NULL AND sha256 = ?", {m_file.digest}))
            endUpload(db, same.at("id").get<long long>(), {409, imports::kSupersededRefusal, {}});
    }
    long long insert(Db &db) override
    {
        const Json &shortDocuments = m_file.shortDocuments;
        return db.insert("INSERT INTO primke_files(filename, sha256, source, note, imported_by, imported_at, "
                         "session_key, last_seen_at, user_id, short_documents, left_out_lines) "
                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {m_file.filename, m_file.digest, m_file.source, m_file.note, m_file.username,
                          m_file.arrived.substr(0, 19), m_file.sessionKey, m_file.arrived, m_file.userId,
                          shortDocuments.is_array() && !shortDocuments.empty() ? Json(shortDocuments.dump()) : Json(),
                          m_file.leftOut});
    }

private:
    const File m_file;
};

// A receipts file as the one finalize drives it: its rows move in by their
// staged order, a receipt is its supplier, number and date, and the same
// file's earlier imports (of an earlier server) go whole.
class ReceiptsFinalizing : public imports::Finalizing
{
public:
    ReceiptsFinalizing(ServerContext &ctx, long long fileId, Json digest)
        : m_ctx(ctx), m_id(fileId), m_digest(std::move(digest))
    {
    }
    std::string name() const override { return kChunkKind; }
    long long id() const override { return m_id; }
    bool stillMoving(Db &db) override
    {
        return db.one("SELECT 1 AS moving FROM primke_files WHERE id = ? AND complete = 0 AND moving = 1 AND ended IS "
                      "NULL",
                      {m_id})
            .has_value();
    }
    // From the staging database (read through its attachment), in the
    // order the rows came, each with the supplier found for it; the file's
    // mark of how far they are moved ("moved_to", a staged id) is written in
    // the same transaction, so that a stopped server neither loses a row nor
    // moves one twice.
    long long moveStep(Db &db, long long limit) override
    {
        // (An upload gone meanwhile has nothing left to move.)
        const Json from = db.one("SELECT moved_to FROM primke_files WHERE id = ?", {m_id}).value("moved_to", Json());
        if (!from.is_number_integer())
            return 0;
        const auto last = db.one("SELECT MAX(id) AS last FROM (SELECT id FROM primke_lines_staged WHERE id > ? AND "
                                 "file_id = ? ORDER BY id LIMIT ?)",
                                 {from, m_id, limit});
        if (!last || last.value("last", Json()).is_null())
            return 0;
        const long long moved =
            db.run("INSERT INTO primke_lines(file_id, doc_no, doc_date, supplier_id, sku, naziv, jmj, kolicina, nabavna, "
                   "mpc, line_value) SELECT s.file_id, s.doc_no, s.doc_date, m.supplier_id, s.sku, s.naziv, s.jmj, "
                   "s.kolicina, s.nabavna, s.mpc, s.line_value FROM primke_lines_staged s CROSS JOIN "
                   "primke_file_suppliers m ON m.file_id = s.file_id AND m.supplier = s.supplier AND m.supplier_oib IS "
                   "s.supplier_oib WHERE s.id > ? AND s.id <= ? AND s.file_id = ? ORDER BY s.id",
                   {from, last.value("last", Json()), m_id});
        db.run("UPDATE primke_files SET moved_to = ? WHERE id = ?", {last.value("last", Json()), m_id});
        return std::max(moved, 1LL);
    }
    long long revision(Db &db) override { return imports::revisionOf(db, kState); }
    std::optional<std::string> replacementRefusal(Db &db) override
    {
        const auto file = db.one("SELECT imported_by, filename FROM primke_files WHERE id = ?", {m_id});
        return receiptsReplacementRefusal(db, m_id, file.value("imported_by", Json()), file.value("filename", Json()));
    }
    std::vector<Db::Row> markingDays(Db &db) override
    {
        return db.query("SELECT doc_date AS day, COUNT(*) AS n FROM primke_lines WHERE file_id = ? GROUP BY doc_date "
                        "ORDER BY doc_date",
                        {m_id});
    }
    void markReplaced(Db &db, const Json &from, const Json &to) override { markReplacedReceipts(db, m_id, from, to); }
    // The same file's earlier imports go whole.
    bool beforeSwitch(Db &db) override
    {
        const long long step = (long long)m_ctx.cfg.importStepLines;
        for (;;) {
            // Its room claimed as a step of the line imports' claims its own.
            const auto room = m_ctx.room.claim(2 * 512 * (unsigned long long)step, DiskReserve::Use::Imports);
            if (!room)
                throw NoRoom("no room on the disk to mark the receipts of the same file");
            const std::optional<long long> marked = imports::inStepOf(db, step, [&]() -> std::optional<long long> {
                if (!stillMoving(db))
                    return std::nullopt;
                return markSameFile(db, m_id, m_digest, step);
            });
            if (!marked)
                return false;
            if (*marked == 0)
                return true;
            imports::letOthersWrite(db);
        }
    }
    std::optional<std::string> shrinkingRefusal(Db &db) override
    {
        return receiptsShrinkingRefusal(db, shortDocumentsOf(db, m_id));
    }
    std::optional<std::string> sameFileRefusal(Db &db) override { return sameReceiptsFileRefusal(db, m_digest, m_id); }
    imports::Outcome complete(Db &db, bool changed) override
    {
        // Receipts stored meanwhile (another file, a deleted year): marked
        // again here, whole (seldom).
        if (changed) {
            const auto period = db.one("SELECT MIN(doc_date) AS f, MAX(doc_date) AS t FROM primke_lines WHERE "
                                       "file_id = ?",
                                       {m_id});
            if (period.value("f", Json()).is_string())
                markReplacedReceipts(db, m_id, period.value("f", Json()), period.value("t", Json()));
            while (markSameFile(db, m_id, m_digest, (long long)m_ctx.cfg.importStepLines) > 0) {
            }
        }
        const auto stored = db.one("SELECT answer FROM primke_files WHERE id = ?", {m_id});
        Json answer = stored && stored.value("answer", Json()).is_string() ? jsonOf(stored.value("answer", std::string()).get<std::string>())
                                                                 : Json::object();
        answer["replaced_documents"] = replacedReceipts(db, m_id);
        // The rows its chunks skipped (counted in the staging database) and
        // those the client's reader left out.
        db.run("UPDATE primke_files SET complete = 1, moving = 0, answer = ?, skipped_lines = left_out_lines + "
               "COALESCE((SELECT skipped FROM primke_staged_counts WHERE import_id = ?), 0) WHERE id = ?",
               {answer.dump(), m_id, m_id});
        imports::bumpRevision(db, kState);
        m_completed = true;
        return {200, {}, answer};
    }
    void drop(Db &db, const imports::Outcome &why) override { endUpload(db, m_id, why); }
    std::function<void(Db &)> reopener() const override
    {
        return [id = m_id](Db &db) {
            db.run("UPDATE primke_files SET moving = 0 WHERE id = ? AND complete = 0 AND moving = 1 AND ended IS NULL",
                   {id});
        };
    }
    imports::Outcome ended(Db &db) override { return uploadEnded(db, m_id); }
    // The replaced lines, unseen already, are deleted in steps before the
    // answer; what an upload that ended left goes after it.
    void removeAfter() override
    {
        Db &db = m_ctx.db;
        if (m_completed) {
            const std::string now = utcNowText("%Y-%m-%d %H:%M:%S");
            while (imports::inStepOf(db, (long long)m_ctx.cfg.importStepLines, [&] {
                return db.run("UPDATE primke_lines SET deleted_at = ? WHERE rowid IN (SELECT rowid FROM primke_lines "
                              "WHERE replaced_by = ? AND deleted_at IS NULL LIMIT ?)",
                              {now, m_id, (long long)m_ctx.cfg.importStepLines});
            }) > 0)
                imports::letOthersWrite(db);
        }
        removeEndedAfter(m_ctx);
    }

private:
    ServerContext &m_ctx;
    const long long m_id;
    const Json m_digest;
    bool m_completed = false;
};

} // namespace

TESMOR_ROUTES(primke)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS primke_files(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            filename TEXT NOT NULL,
            sha256 TEXT NOT NULL,
            source TEXT NOT NULL DEFAULT 'manual',
            note TEXT,
            imported_by TEXT,
            imported_at TEXT NOT NULL,
            complete INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS primke_lines(
            id INTEGER PRIMARY KEY,
            file_id INTEGER NOT NULL REFERENCES primke_files(id),
            doc_no INTEGER NOT NULL,
            doc_date TEXT NOT NULL,
            supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
            sku TEXT NOT NULL,
            naziv TEXT,
            jmj TEXT,
            kolicina REAL NOT NULL,
            nabavna REAL NOT NULL,
            mpc REAL NOT NULL,
            line_value REAL,
            deleted_at TEXT);
        CREATE INDEX IF NOT EXISTS primke_lines_date ON primke_lines(doc_date);
        CREATE INDEX IF NOT EXISTS primke_lines_doc ON primke_lines(doc_no, doc_date, supplier_id);
        CREATE INDEX IF NOT EXISTS primke_lines_supplier ON primke_lines(supplier_id, sku);
        CREATE INDEX IF NOT EXISTS primke_lines_file ON primke_lines(file_id);
    )sql");
    // Which session sends an unfinished upload, and when it last sent a chunk.
    addColumnIfMissing(ctx.db, "primke_files", "session_key", "TEXT");
    addColumnIfMissing(ctx.db, "primke_files", "last_seen_at", "TEXT");
    // A file whose last chunk moves its rows in (in steps, unseen), and the
    // file that replaced a line (unseen once that file is complete).
    addColumnIfMissing(ctx.db, "primke_files", "moving", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing(ctx.db, "primke_lines", "replaced_by", "INTEGER");
    // The user who started an upload, the rows it held waiting (of a
    // database of before the staging database), and the receipts the client
    // said lose rows in its file (asked again when the file completes).
    addColumnIfMissing(ctx.db, "primke_files", "user_id", "INTEGER");
    addColumnIfMissing(ctx.db, "primke_files", "staged_lines", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing(ctx.db, "primke_files", "short_documents", "TEXT");
    // How far an upload's staged rows are moved in (the last staged id),
    // why one ended unfinished, and its last chunk's key and answer.
    addColumnIfMissing(ctx.db, "primke_files", "moved_to", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing(ctx.db, "primke_files", "ended", "TEXT");
    addColumnIfMissing(ctx.db, "primke_files", "answer", "TEXT");
    addColumnIfMissing(ctx.db, "primke_files", "last_chunk", "TEXT");
    // The rows of the file the client's reader left out (the first chunk's
    // "left_out_lines"), and with them those its chunks skipped, once complete.
    addColumnIfMissing(ctx.db, "primke_files", "left_out_lines", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing(ctx.db, "primke_files", "skipped_lines", "INTEGER NOT NULL DEFAULT 0");
    // The supplier found for each supplier of a moving upload's rows.
    ctx.db.exec("CREATE TABLE IF NOT EXISTS primke_file_suppliers(file_id INTEGER NOT NULL, supplier TEXT NOT NULL, "
                "supplier_oib TEXT, supplier_id INTEGER NOT NULL); CREATE INDEX IF NOT EXISTS primke_file_suppliers_file "
                "ON primke_file_suppliers(file_id, supplier)");
    ctx.db.exec("CREATE INDEX IF NOT EXISTS primke_lines_replaced ON primke_lines(replaced_by) WHERE replaced_by IS "
                "NOT NULL");
    imports::createStateTable(ctx.db, kState);
    imports::createChunkTable(ctx.db);
    // An upload's rows wait in the staging database (ServerContext::staging)
    // like the line imports' lines, without an index: written there beside
    // the main database's writes, moved in by its last chunk's finalize.
    ctx.staging.exec(std::string(kStagedRowsTable) + "; "
                     "CREATE TABLE IF NOT EXISTS primke_staged_counts(import_id INTEGER PRIMARY KEY, "
                     "lines INTEGER NOT NULL DEFAULT 0, skipped INTEGER NOT NULL DEFAULT 0, "
                     "bytes INTEGER NOT NULL DEFAULT 0)");
    // A database of before the staging database kept the waiting rows in
    // its own table: those of uploads under way go on in the staging
    // database (a moving one's suppliers as it had found them).
    if (ctx.db.one("SELECT 1 AS old FROM main.sqlite_schema WHERE type = 'table' AND name = 'primke_lines_staged'")) {
        const std::string columns = "id, file_id, doc_no, doc_date, supplier, supplier_oib, supplier_mjesto, sku, naziv, "
                                    "jmj, kolicina, nabavna, mpc, line_value";
        imports::inTransaction(ctx.staging, [&] {
            ctx.staging.run("INSERT OR IGNORE INTO main.primke_lines_staged(" + columns + ") SELECT " + columns +
                            " FROM stored.primke_lines_staged WHERE file_id IN (SELECT id FROM stored.primke_files "
                            "WHERE complete = 0)");
            ctx.staging.run("INSERT OR IGNORE INTO main.primke_staged_counts(import_id, lines) SELECT id, staged_lines "
                            "FROM stored.primke_files WHERE complete = 0");
            return true;
        });
        imports::inTransaction(ctx.db, [&] {
            ctx.db.run("INSERT INTO primke_file_suppliers(file_id, supplier, supplier_oib, supplier_id) SELECT DISTINCT "
                       "file_id, supplier, supplier_oib, supplier_id FROM main.primke_lines_staged WHERE supplier_id IS "
                       "NOT NULL AND file_id IN (SELECT id FROM primke_files WHERE moving = 1)");
            ctx.db.exec("DROP TABLE main.primke_lines_staged");
            return true;
        });
    }
    // The staged rows of a user's uploads under way count with the other
    // imports' (only the server's total counts a moving one's).
    imports::countStaged(ctx, "SELECT COALESCE(SUM(c.lines), 0) AS lines, COALESCE(SUM(c.bytes), 0) AS bytes FROM "
                              "primke_staged_counts c JOIN primke_files f ON f.id = c.import_id WHERE f.complete = 0 "
                              "AND f.ended IS NULL AND (?1 OR (f.moving = 0 AND f.user_id IS ?2))");
    imports::createChunkTable(ctx.staging);
    // An upload whose finalize a stopped server left moving is under way
    // again: listed, given up after a day, discarded and finished (its last
    // chunk sent again) as any unfinished upload.
    if (ctx.db.one("SELECT 1 AS moving FROM primke_files WHERE complete = 0 AND moving = 1 AND ended IS NULL LIMIT 1"))
        imports::reopenInterrupted(ctx.db, kChunkKind, [](Db &db) {
            db.run("UPDATE primke_files SET moving = 0 WHERE complete = 0 AND moving = 1 AND ended IS NULL");
        });
    // What a stopped server left of uploads that ended, removed beside the
    // requests: the server listens at once (and starts on a full disk).
    removeEndedAfter(ctx);
    Db &db = ctx.db;

    ctx.route("GET", "/primke_meta.php", [&db](const httplib::Request &, httplib::Response &res) {
        sendTop(res, Json{{"fingerprint", fingerprint(db)}});
    });

    ctx.route("GET", "/primke_imports.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const long long limit = wholeIn(param(req, "limit"), 1, 500).value_or(60);
        // Only files with receipts still standing: a deleted year takes its file along.
        // Beside each file, what the year its receipts end in holds across
        // every file (the year its entry stands for): a year imported in
        // several overlapping files is counted once, by the receipts' own
        // dates, as the year's deletion takes them.
        const auto rows = db.query(
            std::string("WITH files AS (SELECT f.id, f.filename, f.sha256, f.source, f.note, f.imported_by, "
                        "f.imported_at, f.skipped_lines, "
                        "COUNT(DISTINCT l.doc_no || '|' || l.doc_date || '|' || l.supplier_id) AS primke_count, "
                        "COUNT(l.id) AS stavke_count, MIN(l.doc_date) AS period_from, MAX(l.doc_date) AS period_to "
                        "FROM primke_files f JOIN primke_lines l ON l.file_id = f.id AND ") +
                kLive +
                " GROUP BY f.id ORDER BY f.id DESC LIMIT ?), "
                "years AS (SELECT substr(l.doc_date, 1, 4) AS year, "
                "COUNT(DISTINCT l.doc_no || '|' || l.doc_date || '|' || l.supplier_id) AS primke_count, "
                "COUNT(l.id) AS stavke_count, MIN(l.doc_date) AS period_from, MAX(l.doc_date) AS period_to "
                "FROM primke_lines l WHERE " +
                kLive +
                " GROUP BY substr(l.doc_date, 1, 4)) "
                "SELECT files.*, years.primke_count AS year_primke_count, years.stavke_count AS year_stavke_count, "
                "years.period_from AS year_period_from, years.period_to AS year_period_to FROM files LEFT JOIN years "
                "ON years.year = substr(COALESCE(files.period_to, files.period_from), 1, 4) ORDER BY files.id DESC",
            {limit});
        Json out = Json::array();
        for (const auto &r : rows)
            out.push_back(Json{{"id", r.at("id")},
                               {"filename", r.at("filename")},
                               {"sha256", r.at("sha256")},
                               {"source", r.at("source")},
                               {"note", r.at("note")},
                               {"imported_by", r.at("imported_by")},
                               {"imported_at", r.at("imported_at")},
                               {"parsed_ok", true},
                               {"primke_count", r.at("primke_count")},
                               {"stavke_count", r.at("stavke_count")},
                               {"period_from", r.at("period_from")},
                               {"period_to", r.at("period_to")},
                               {"skipped_lines", r.at("skipped_lines")},
                               {"year_primke_count", r.at("year_primke_count")},
                               {"year_stavke_count", r.at("year_stavke_count")},
                               {"year_period_from", r.at("year_period_from")},
                               {"year_period_to", r.at("year_period_to")}});
        sendOk(res, out);
    });

    // Suppliers with receipts, filtered by name, place or OIB.
    const auto supplierFilter = [](const httplib::Request &req, std::vector<Json> &params) {
        return foldedContains({"s.name", "s.place", "s.oib"}, param(req, "q"), params);
    };

    ctx.route("GET", "/primke_suppliers.php", [&db, supplierFilter](const httplib::Request &req, httplib::Response &res) {
        const long long limit = wholeIn(param(req, "limit"), 1, 1000).value_or(200);
        std::vector<Json> params;
        const std::string filter = supplierFilter(req, params);
        params.push_back(limit);
        const auto rows = db.query(std::string("SELECT s.id, s.name, s.place, s.oib FROM suppliers s WHERE EXISTS ("
                                               "SELECT 1 FROM primke_lines l WHERE l.supplier_id = s.id AND ") +
                                       kLive + ")" + filter + " ORDER BY s.name LIMIT ?",
                                   params);
        Json out = Json::array();
        for (const auto &r : rows)
            out.push_back(supplierJson(r));
        sendOk(res, out);
    });

    ctx.route("GET", "/primke_suppliers_summary.php",
              [&db, supplierFilter](const httplib::Request &req, httplib::Response &res) {
                  const long long limit = wholeIn(param(req, "limit"), 1, 1000).value_or(60);
                  std::vector<Json> params;
                  const std::string filter = supplierFilter(req, params);
                  params.push_back(limit);
                  const auto rows = db.query(
                      std::string("SELECT s.id, s.name, s.place, s.oib, "
                                  "COUNT(DISTINCT l.doc_no || '|' || l.doc_date) AS primki, COUNT(l.id) AS stavki, "
                                  "COUNT(DISTINCT l.sku) AS unique_sku, ROUND(SUM(") +
                          kValue + "), 2) AS nabavna FROM suppliers s JOIN primke_lines l ON l.supplier_id = s.id AND " +
                          kLive + " WHERE 1 = 1" + filter + " GROUP BY s.id ORDER BY nabavna DESC, s.name LIMIT ?",
                      params);
                  Json out = Json::array();
                  for (const auto &r : rows) {
                      Json o = supplierJson(r);
                      o["primki"] = r.at("primki");
                      o["stavki"] = r.at("stavki");
                      o["unique_sku"] = r.at("unique_sku");
                      o["nabavna_vrijednost"] = r.at("nabavna").is_null() ? Json(0.0) : r.at("nabavna");
                      out.push_back(o);
                  }
                  sendOk(res, out);
              });

    ctx.route("GET", "/primke_stats.php", [&db](const httplib::Request &, httplib::Response &res) {
        const auto r = db.one(std::string("SELECT COUNT(DISTINCT l.doc_no || '|' || l.doc_date || '|' || "
                                          "l.supplier_id) AS p, COUNT(*) AS s, ROUND(COALESCE(SUM(") +
                              kValue + "), 0), 2) AS nab, ROUND(COALESCE(SUM(l.kolicina * l.mpc), 0), 2) AS mpc "
                                       "FROM primke_lines l WHERE " + kLive);
        sendOk(res, Json{{"total_primke", r.value("p", Json())},
                         {"total_stavke", r.value("s", Json())},
                         {"total_nabavna_value", r.value("nab", Json())},
                         {"total_mpc_value", r.value("mpc", Json())}});
    });

    ctx.route("GET", "/primke_docs_light.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto [page, size] = paging(req, 20);
        static const std::map<std::string, std::string> sorts{{"doc_date", "doc_date"}, {"doc_no", "doc_no"},
                                                              {"supplier", "supplier"}, {"stavki", "stavki"},
                                                              {"vrijednost", "vrijednost"}, {"ukupno_kom", "ukupno_kom"}};
        const auto sort = sorts.find(param(req, "sort"));
        const std::string order = sort == sorts.end() ? "doc_date" : sort->second;
        const std::string dir = param(req, "dir") == "asc" ? "ASC" : "DESC";
        std::vector<Json> params;
        std::string where = std::string(" WHERE ") + kLive;
        where += foldedContains({"s.name", "s.place", "l.doc_no", "l.doc_date"}, param(req, "q"), params);
        const std::string grouped =
            std::string("SELECT l.doc_no, l.doc_date, l.supplier_id, s.name AS supplier, s.place AS mjesto, "
                        "COUNT(*) AS stavki, SUM(l.kolicina) AS ukupno_kom, ROUND(SUM(") +
            kValue + "), 2) AS vrijednost FROM primke_lines l JOIN suppliers s ON s.id = l.supplier_id" + where +
            " GROUP BY l.doc_no, l.doc_date, l.supplier_id";
        const auto total = db.one("SELECT COUNT(*) AS n FROM (" + grouped + ")", params);
        std::vector<Json> pageParams = params;
        pageParams.push_back(size);
        pageParams.push_back((page - 1) * size);
        const auto rows = db.query(grouped + " ORDER BY " + order + " " + dir + ", doc_no DESC LIMIT ? OFFSET ?",
                                   pageParams);
        Json items = Json::array();
        for (const auto &r : rows)
            items.push_back(Json{{"doc_no", r.at("doc_no")},
                                 {"doc_date", r.at("doc_date")},
                                 {"supplier_id", r.at("supplier_id")},
                                 {"supplier", r.at("supplier")},
                                 {"mjesto", r.at("mjesto")},
                                 {"stavki", r.at("stavki")},
                                 {"ukupno_kom", r.at("ukupno_kom")},
                                 {"vrijednost", r.at("vrijednost")}});
        sendTop(res, Json{{"items", items}, {"page", page}, {"pageSize", size}, {"total", total.value("n", Json())}});
    });

    ctx.route("GET", "/primke_doc_lines.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto docNo = wholeIn(param(req, "doc_no"), 0, 1'000'000'000'000LL);
        const std::string date = param(req, "doc_date");
        const auto supplierId = wholeIn(param(req, "supplier_id"), 1, 1'000'000'000LL);
        if (!docNo || !isDate(date) || !supplierId)
            return sendError(res, 400, "Neispravan zahtjev (doc_no, doc_date, supplier_id)");
        const auto rows = db.query(std::string("SELECT l.sku, l.naziv, l.jmj, l.kolicina, l.nabavna, l.mpc, "
                                               "l.line_value, s.name, s.place FROM primke_lines l JOIN suppliers s ON "
                                               "s.id = l.supplier_id WHERE ") +
                                       kLive + " AND l.doc_no = ? AND l.doc_date = ? AND l.supplier_id = ? ORDER BY l.id",
                                   {*docNo, date, *supplierId});
        Json lines = Json::array();
        for (const auto &r : rows)
            lines.push_back(Json{{"sku", r.at("sku")},
                                 {"naziv", r.at("naziv")},
                                 {"jmj", r.at("jmj")},
                                 {"kolicina", r.at("kolicina")},
                                 {"nabavna_cijena", r.at("nabavna")},
                                 {"mpc", r.at("mpc")},
                                 {"line_value", r.at("line_value")}});
        Json doc = rows.empty() ? Json()
                                : Json{{"doc_no", *docNo},
                                       {"doc_date", date},
                                       {"supplier", rows.front().at("name")},
                                       {"mjesto", rows.front().at("place")}};
        sendTop(res, Json{{"doc", doc}, {"lines", lines}});
    });

    ctx.route("GET", "/primke_supplier_skus.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto supplierId = wholeIn(param(req, "supplier_id"), 1, 1'000'000'000LL);
        if (!supplierId)
            return sendError(res, 400, "Neispravan zahtjev (supplier_id)");
        const auto supplier = db.one("SELECT id, name, place, oib FROM suppliers WHERE id = ?", {*supplierId});
        if (!supplier)
            return sendError(res, 200, "Dobavljač nije pronađen"); // a refusal the screen shows as it is
        const auto [page, size] = paging(req, 40);
        std::vector<Json> params{*supplierId};
        std::string where = std::string(" WHERE ") + kLive + " AND l.supplier_id = ?";
        where += foldedContains({"l.sku", "l.naziv"}, param(req, "q"), params);
        const std::string grouped =
            std::string("SELECT l.sku, MAX(l.naziv) AS naziv, MAX(l.jmj) AS jmj, "
                        "COUNT(DISTINCT l.doc_no || '|' || l.doc_date) AS primki, SUM(l.kolicina) AS kom, ROUND(SUM(") +
            kValue + "), 2) AS vrijednost, ROUND(AVG(l.nabavna), 4) AS avg_nabavna, MAX(l.doc_date) AS last_date "
                     "FROM primke_lines l" + where + " GROUP BY l.sku";
        const auto total = db.one("SELECT COUNT(*) AS n FROM (" + grouped + ")", params);
        params.push_back(size);
        params.push_back((page - 1) * size);
        const auto rows = db.query(grouped + " ORDER BY vrijednost DESC, l.sku LIMIT ? OFFSET ?", params);
        Json items = Json::array();
        for (const auto &r : rows)
            items.push_back(Json{{"sku", r.at("sku")},
                                 {"naziv", r.at("naziv")},
                                 {"jmj", r.at("jmj")},
                                 {"primki", r.at("primki")},
                                 {"ukupno_kom", r.at("kom")},
                                 {"ukupna_vrijednost", r.at("vrijednost")},
                                 {"avg_nabavna", r.at("avg_nabavna")},
                                 {"last_date", r.at("last_date")}});
        sendTop(res, Json{{"supplier", supplier.visit(supplierJson, [] { return Json(); })}, {"total", total.value("n", 0)}, {"items", items},
                          {"page", page}, {"pageSize", size}});
    });

    ctx.route("POST", "/primke_year_delete.php", [&db](const httplib::Request &req, httplib::Response &res) {
        const auto year = wholeIn(member(requestJson(req), "year"), 1900, 9999);
        if (!year)
            return sendError(res, 400, "Neispravna godina");
        Db::Transaction tx(db);
        const std::string y = std::to_string(*year);
        const int n = db.run("UPDATE primke_lines SET deleted_at = ? WHERE deleted_at IS NULL AND doc_date >= ? AND "
                             "doc_date <= ?",
                             {utcNowText("%Y-%m-%d %H:%M:%S"), y + "-01-01", y + "-12-31"});
        imports::bumpRevision(db, kState);
        tx.commit();
        sendOk(res, Json{{"year", *year}, {"deleted", n}});
    });

    // A file's chunks carry its name and digest and whether they are its
    // first or last, but no id of the upload: the signed-in session ties them
    // to their upload. The rows wait in the staging database until the last
    // chunk's finalize moves them in and takes out the earlier receipts of
    // the same file, as every import's finalize does (finalizeInSteps).
    ctx.route(
        "POST", "/primke_upload_chunk.php",
        [&ctx, &db, started = utcNowMillis()](const httplib::Request &req, httplib::Response &res) {
            const std::string arrived = utcNowMillis();
            const Json body = importJson(req);
            const Json &file = member(body, "file");
            const Json &chunk = member(body, "chunk");
            const Json &rows = member(body, "rows");
            const auto filename = filledText(file, "filename", 255);
            const Json &digest = member(file, "sha256");
            const Json &first = member(chunk, "is_first");
            const Json &last = member(chunk, "is_last");
            const Json &offset = member(chunk, "offset");
            if (!filename || !imports::isSha256Hex(digest) || !first.is_boolean() || !last.is_boolean() ||
                !rows.is_array() || rows.size() > 5000 || (!offset.is_null() && !wholeIn(offset, 0, kMaxId)))
                return sendError(res, 400, "Neispravan zahtjev (file, chunk, rows)");
            // The file's note and source are kept as sent, or refused.
            const Json &shortDocuments = member(file, "short_documents");
            const auto note = textOf(file, "note"), source = textOf(file, "source", 40);
            if (!note)
                return sendBadField(res, "note");
            if (!source)
                return sendBadField(res, "source");
            const StagedRows taken = stagedRowsOf(rows);
            const std::vector<StagedRow> &staged = taken.rows;
            const imports::ChunkKey chunkKey =
                imports::ChunkKey::of(offset.is_null() ? std::nullopt : wholeIn(offset, 0, kMaxId), req.body);
            const std::string sessionKey = imports::sessionKeyOf(req);
            const auto session = ctx.session(req);
            const bool mayReplace = imports::mayReplace(ctx, req, "POST /primke_year_delete.php");
            const Json userId = session ? Json(session->userId) : Json();
            std::string minDate, maxDate;
            long long bytes = 0;
            for (const StagedRow &r : staged) {
                if (minDate.empty() || r.date < minDate)
                    minDate = r.date;
                if (maxDate.empty() || r.date > maxDate)
                    maxDate = r.date;
                const auto size = [](const std::optional<std::string> &t) { return t ? t->size() : 0; };
                bytes += imports::stagedRowBytes(r.date.size() + r.supplier.size() + r.sku.size() + size(r.oib) +
                                                     size(r.place) + size(r.naziv) + size(r.jmj),
                                                 6);
            }
            const auto answerOf = [&](long long fileId) {
                return Json{{"file_id", fileId},
                            {"processed", staged.size()},
                            {"skipped", taken.skipped},
                            {"shortened", taken.shortened},
                            {"replaced_documents", 0},
                            {"min_date", minDate.empty() ? Json() : Json(minDate)},
                            {"max_date", maxDate.empty() ? Json() : Json(maxDate)}};
            };
            const auto send = [&res](const imports::Outcome &o) {
                if (o.status != 200)
                    return sendError(res, o.status, o.error);
                sendTop(res, o.data);
            };
            // Its upload, in the main database: the one this session sends,
            // or a new one for a first chunk. `answered`: this chunk's
            // answer, when it needs no more (taken before, or refused).
            long long fileId = 0;
            bool created = false, finishing = false;
            const std::optional<imports::Outcome> answered =
                imports::inTransaction(db, [&]() -> std::optional<imports::Outcome> {
                    const std::vector<Json> upload{digest, *filename, sessionKey};
                    const auto open = db.one("SELECT id, moving, last_chunk FROM primke_files WHERE complete = 0 AND "
                                             "ended IS NULL AND sha256 = ? AND filename = ? AND session_key = ? ORDER "
                                             "BY id DESC LIMIT 1",
                                             upload);
                    if (open)
                        if (auto again = imports::repeatedChunk(ctx.staging, kChunkKind, open.value("id", 0).get<long long>(),
                                                                chunkKey))
                            return again;
                    // The last chunk sent again while its rows were moving
                    // in, or once its finalize was refused or a stopped
                    // server's put its upload back under way: it goes on
                    // from there (its rows are staged already).
                    const bool lastAgain = open && last.get<bool>() &&
                                           open.value("last_chunk", Json()) == Json(chunkKey.key + "|" + chunkKey.digest);
                    if (open && (open.value("moving", Json()) == 1 || lastAgain)) {
                        if (!last.get<bool>())
                            return imports::Outcome{409, "Uvoz se upravo završava.", {}};
                        fileId = open.value("id", 0).get<long long>();
                        finishing = true;
                        if (open.value("moving", Json()) == 0) {
                            // No row is staged from here on (see the last chunk below).
                            std::lock_guard fence(ctx.staging.mutex());
                            db.run("UPDATE primke_files SET moving = 1 WHERE id = ?", {fileId});
                        }
                        return std::nullopt;
                    }
                    if (first.get<bool>()) {
                        ReceiptsStarting starting(
                            {*filename, digest, sessionKey, userId, session ? Json(session->username) : Json(),
                             source->empty() ? std::string("manual") : *source, note->empty() ? Json() : Json(*note),
                             shortDocuments, wholeIn(member(file, "left_out_lines"), 0, kMaxId).value_or(0), arrived,
                             started});
                        const imports::Started begun = imports::startUpload(ctx, starting);
                        if (begun.refused)
                            return begun.refused;
                        fileId = begun.id;
                        created = true;
                        return std::nullopt;
                    }
                    if (!open) {
                        // The last chunk sent again after its file completed,
                        // or a chunk of an upload that ended: what happened.
                        const auto ended = db.one("SELECT id, complete, last_chunk FROM primke_files WHERE sha256 = ? "
                                                  "AND filename = ? AND session_key = ? ORDER BY id DESC LIMIT 1",
                                                  upload);
                        if (ended && ended.value("complete", Json()) == 1) {
                            if (ended.value("last_chunk", Json()) != Json(chunkKey.key + "|" + chunkKey.digest))
                                return imports::Outcome{409, "Uvoz je već završen.", {}};
                            return uploadEnded(db, ended.value("id", 0).get<long long>());
                        }
                        if (ended)
                            return uploadEnded(db, ended.value("id", 0).get<long long>());
                        // Started in another sign-in (the user signed in
                        // again meanwhile): only that one goes on with it.
                        if (db.one("SELECT 1 AS other FROM primke_files WHERE complete = 0 AND ended IS NULL AND "
                                   "sha256 = ? AND filename = ? AND session_key IS NOT ? LIMIT 1",
                                   upload))
                            return imports::Outcome{403, imports::kOtherSessionRefusal, {}};
                        return imports::Outcome{409, "Uvoz nije započet (nedostaje prvi dio).", {}};
                    }
                    fileId = open.value("id", 0).get<long long>();
                    if (last.get<bool>())
                        if (auto refusal = sameReceiptsFileRefusal(db, digest, fileId))
                            return imports::Outcome{403, std::move(*refusal), {}};
                    db.run("UPDATE primke_files SET last_seen_at = ? WHERE id = ?", {arrived, fileId});
                    return std::nullopt;
                });
            if (answered)
                return send(*answered);
            if (!finishing) {
                // Its rows staged, under the staging database's writer, which
                // every kind's chunks take: the caps are asked there.
                imports::pauseForTest(ctx.cfg, std::string(kChunkKind) + "_chunk_arrived");
                const imports::ChunkLogRoom logRoom(ctx.staging, req.body.size());
                const imports::Outcome stagedAnswer =
                    imports::inTransactionWith(ctx.staging, [&](const Db::Transaction &tx) -> imports::Outcome {
                        // (A discard or a new start may have come meanwhile.)
                        if (!ctx.db.one("SELECT 1 AS open FROM primke_files WHERE id = ? AND complete = 0 AND "
                                        "moving = 0 AND ended IS NULL",
                                        {fileId}))
                            return uploadEnded(ctx.db, fileId);
                        if (auto again = imports::repeatedChunk(ctx.staging, kChunkKind, fileId, chunkKey))
                            return std::move(*again);
                        if (auto refusal = imports::stagingRefusal(ctx, tx, userId, (long long)staged.size(), bytes))
                            return {409, std::move(*refusal), {}};
                        // Asked while this holds the staging database's
                        // writer, as the line imports' chunks ask it.
                        if (auto refusal = imports::roomRefusal(ctx, tx, 3 * (unsigned long long)req.body.size()))
                            return {507, std::move(*refusal), {}};
                        imports::pauseForTest(ctx.cfg, std::string(kChunkKind) + "_chunk_checked");
                        Db::Statement &insert = ctx.staging.prepared(
                            "INSERT INTO primke_lines_staged(file_id, doc_no, doc_date, supplier, supplier_oib, "
                            "supplier_mjesto, sku, naziv, jmj, kolicina, nabavna, mpc, line_value) "
                            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
                        for (const StagedRow &r : staged) {
                            insert.bind(1, fileId);
                            insert.bind(2, r.docNo);
                            insert.bind(3, std::string_view(r.date));
                            insert.bind(4, std::string_view(r.supplier));
                            bindOptional(insert, 5, r.oib);
                            bindOptional(insert, 6, r.place);
                            insert.bind(7, std::string_view(r.sku));
                            bindOptional(insert, 8, r.naziv);
                            bindOptional(insert, 9, r.jmj);
                            insert.bind(10, r.kolicina);
                            insert.bind(11, r.nabavna);
                            insert.bind(12, r.mpc);
                            if (r.lineValue)
                                insert.bind(13, *r.lineValue);
                            else
                                insert.bindNull(13);
                            insert.run();
                        }
                        ctx.staging.run("INSERT INTO primke_staged_counts(import_id, lines, skipped, bytes) "
                                        "VALUES(?, ?, ?, ?) ON CONFLICT(import_id) DO UPDATE SET lines = lines + "
                                        "excluded.lines, skipped = skipped + excluded.skipped, bytes = bytes + "
                                        "excluded.bytes",
                                        {fileId, (long long)staged.size(), taken.skipped, bytes});
                        const Json answer = answerOf(fileId);
                        if (!last.get<bool>())
                            imports::rememberChunk(ctx.staging, kChunkKind, fileId, chunkKey, answer);
                        return {200, {}, answer};
                    });
                if (stagedAnswer.status != 200 && created)
                    // A file that staged nothing is no upload.
                    imports::inTransaction(db, [&] { return db.run("DELETE FROM primke_files WHERE id = ?", {fileId}); });
                if (stagedAnswer.status != 200 || !last.get<bool>())
                    return send(stagedAnswer);
                // The last chunk: its finalize begins. No row is staged from
                // here on: the staging database's writer is held until the
                // file is marked as moving.
                const std::optional<imports::Outcome> begun =
                    imports::inTransaction(db, [&]() -> std::optional<imports::Outcome> {
                        std::lock_guard fence(ctx.staging.mutex());
                        if (!db.one("SELECT 1 AS open FROM primke_files WHERE id = ? AND complete = 0 AND moving = 0 AND "
                                    "ended IS NULL",
                                    {fileId}))
                            return uploadEnded(db, fileId);
                        prepareUpload(db, fileId, stagedAnswer.data, chunkKey);
                        return std::nullopt;
                    });
                if (begun)
                    return send(*begun);
            }
            send(imports::finalizeOnce(ctx.cfg, std::string(kChunkKind) + "_" + std::to_string(fileId), [&] {
                ReceiptsFinalizing finalizing(ctx, fileId, digest);
                return imports::finalizeInSteps(ctx, finalizing, mayReplace);
            }));
        },
        16u * 1024 * 1024);

    // The unfinished uploads a user may take back (as the line imports list
    // theirs): their own, or every one to an administrator; the oldest
    // first, page by page.
    ctx.route("GET", "/primke_uploads_unfinished.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const Session user = ctx.user(req);
        const bool all = user.role == "admin";
        sendOk(res, imports::unfinishedPage(
                        db, req,
                        "SELECT f.id, f.filename AS doc_name, f.imported_at AS uploaded_at_utc, COALESCE(c.lines, 0) "
                        "AS staged_lines, u.username FROM primke_files f LEFT JOIN primke_staged_counts c ON "
                        "c.import_id = f.id LEFT JOIN users u ON u.id = f.user_id WHERE f.complete = 0 AND f.moving = 0 "
                        "AND f.ended IS NULL AND f.session_key IS NOT NULL AND (? OR f.user_id IS ?)",
                        {all ? 1 : 0, Json(user.userId)}));
    });

    // An unfinished upload taken back: by the user who started it, or an
    // administrator. Its waiting rows go in steps after.
    ctx.route("DELETE", "/primke_upload_discard.php", [&ctx, &db](const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(member(requestJson(req), "file_id"), 1, kMaxId);
        if (!id)
            return sendError(res, 400, "Neispravan file_id");
        const Session user = ctx.user(req);
        const imports::Outcome outcome = imports::inTransaction(db, [&]() -> imports::Outcome {
            const auto file = db.one("SELECT complete, moving, ended, user_id FROM primke_files WHERE id = ?", {*id});
            if (!file || file.value("complete", Json()) != 0 || file.value("ended", Json()).is_string())
                return {404, "Nedovršeni uvoz ne postoji", {}};
            if (file.value("user_id", Json()) != Json(user.userId) && user.role != "admin")
                return {403, "Nemate ovlasti: nedovršeni uvoz može obrisati korisnik koji ga je pokrenuo ili "
                             "administrator.", {}};
            // (One whose finalize runs stops at its next step, and is told.)
            endUpload(db, *id, {409, imports::kDiscardedRefusal, {}});
            return {200, {}, Json{{"deleted", *id}}};
        });
        if (outcome.status != 200)
            return sendError(res, outcome.status, outcome.error);
        sendOk(res, outcome.data);
        removeEndedAfter(ctx);
    });
    // Taken back on a full disk too: it gives the upload's room back.
    ctx.keptRoute("DELETE", "/primke_upload_discard.php");
}

// Two years of receipts (last year and this one up to today), one file per year.
TESMOR_SEED(primke, 30)
{
    (void)cfg;
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    const int thisYear = int(today.year());
    std::mt19937 rng(20240305);
    std::lock_guard lock(db.mutex());
    db.exec("BEGIN");
    for (int y = thisYear - 1; y <= thisYear; ++y) {
        const long long fileId = db.insert(
            "INSERT INTO primke_files(filename, sha256, source, imported_by, imported_at, complete) "
            "VALUES(?, ?, 'manual', 'demo', ?, 1)",
            {"QMR_primka_" + std::to_string(y) + ".xls", randomHex(32), std::to_string(y + (y < thisYear)) + "-01-02 08:00:00"});
        long long docNo = 0;
        for (unsigned m = 1; m <= 12; ++m) {
            for (int d = 0; d < 14; ++d) {
                const unsigned dayOfMonth = 1 + rng() % 28;
                const year_month_day date{year{y}, month{m}, day{dayOfMonth}};
                if (sys_days(date) > sys_days(today))
                    continue;
                const long long supplierId = 1 + rng() % 40;
                const auto articles = db.query("SELECT sku, name, unit, purchase_price, retail_price FROM articles "
                                               "WHERE supplier_id = ? ORDER BY sku",
                                               {supplierId});
                if (articles.empty())
                    continue;
                ++docNo;
                const int lines = 3 + int(rng() % 10);
                for (int i = 0; i < lines; ++i) {
                    const auto &a = articles[rng() % articles.size()];
                    const double qty = double(1 + rng() % 50);
                    const double cost = a.at("purchase_price").is_null() ? 1.0 : a.at("purchase_price").get<double>();
                    const double retail = a.at("retail_price").is_null() ? 0.0 : a.at("retail_price").get<double>();
                    const bool noValue = rng() % 7 == 0;
                    db.run("INSERT INTO primke_lines(file_id, doc_no, doc_date, supplier_id, sku, naziv, jmj, "
                           "kolicina, nabavna, mpc, line_value) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {fileId, docNo, dateText(date), supplierId, a.at("sku"), a.at("name"), a.at("unit"), qty,
                            cost, retail, noValue ? Json() : Json(std::round(qty * cost * 100.0) / 100.0)});
                }
            }
        }
    }
    db.exec("COMMIT");
}

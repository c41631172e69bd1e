#include "import_routes.h"
#include "quick_json.h"
#include "core/text/document_key.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace imports {

namespace {

// The rules of an import's state: an import is "open" while its chunks
// arrive, "moving" while its finalize moves its lines in (in steps, unseen),
// "done" once finalized (only these are seen), "superseded" when a later
// start of the same file took its place, and "replaced" once a later import
// of the same file, or a deletion, took it out (unseen at once; its lines are
// removed in steps after). A stored line of another import whose document a
// finalize replaces is marked with that import's id ("replaced_by") in
// steps while it moves its lines in, and is unseen once that import is done
// (or replaced in turn); it is removed in steps after. A stored import all
// of whose seen lines it replaces is not marked line by line: its switch
// makes that import "replaced" as a whole (wholeReplaced).
constexpr const char *kOpen = "open";
constexpr const char *kMoving = "moving";
constexpr const char *kDone = "done";
constexpr const char *kSuperseded = "superseded";
constexpr const char *kReplaced = "replaced";
// An unfinished import taken back, or refused at its switch: unseen, its
// lines removed in steps like a replaced import's. Unlike a replaced one,
// the lines it had marked as replaced (below) stay seen.
constexpr const char *kDropped = "dropped";

// The refusal of a finalize that would take the disk's reserve.
constexpr const char *kNoRoomToFinishRefusal =
    "Na poslužitelju nema dovoljno mjesta da se uvoz završi: uvoz još nije vidljiv. Javite administratoru "
    "poslužitelja da oslobodi prostor na disku, pa pokušajte ponovno.";

// An import left open or superseded this long ago is dropped with its staged
// lines when the next import starts.
constexpr const char *kAbandonedAfter = "-1 day";

} // namespace

// ---- small things

void Outcome::send(httplib::Response &res) const
{
    if (status == 200)
        sendOk(res, data);
    else
        sendError(res, status, error);
}

void createStateTable(Db &db, const std::string &stateTable)
{
    db.exec("CREATE TABLE IF NOT EXISTS " + stateTable +
            "(id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL); INSERT OR IGNORE INTO " + stateTable +
            "(id, revision) VALUES(1, 0);");
}

void bumpRevision(Db &db, const std::string &stateTable)
{
    db.run("UPDATE " + stateTable + " SET revision = revision + 1 WHERE id = 1");
}

long long revisionOf(Db &db, const std::string &stateTable)
{
    const auto row = db.one("SELECT revision FROM " + stateTable + " WHERE id = 1");
    return row ? row.value("revision", 0).get<long long>() : 0;
}

std::optional<DateRange> rangeOf(const httplib::Request &req, httplib::Response &res)
{
    DateRange r{param(req, "from"), param(req, "to")};
    if (!isDate(r.from) || !isDate(r.to)) {
        sendError(res, 400, "Neispravan raspon datuma");
        return std::nullopt;
    }
    return r;
}

bool isSha256Hex(const Json &v)
{
    if (!v.is_string())
        return false;
    const std::string &s = v.get_ref<const std::string &>();
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- chunks sent again

ChunkKey ChunkKey::of(std::optional<long long> offset, std::string_view body)
{
    std::string digest = sha256Hex(body);
    return ChunkKey{offset ? "@" + std::to_string(*offset) : digest, std::move(digest)};
}

void createChunkTable(Db &db)
{
    // "digest" holds the chunk's key (its body's digest before chunks named their place).
    db.exec("CREATE TABLE IF NOT EXISTS import_chunks(kind TEXT NOT NULL, import_id INTEGER NOT NULL, "
            "digest TEXT NOT NULL, answer TEXT NOT NULL, PRIMARY KEY(kind, import_id, digest)) WITHOUT ROWID");
    addColumnIfMissing(db, "import_chunks", "body_sha256", "TEXT");
}

std::optional<Outcome> repeatedChunk(Db &db, const std::string &kind, long long importId, const ChunkKey &chunk)
{
    const auto row = db.one("SELECT answer, COALESCE(body_sha256, digest) AS body FROM import_chunks "
                            "WHERE kind = ? AND import_id = ? AND digest = ?",
                            {kind, importId, chunk.key});
    if (!row)
        return std::nullopt;
    if (row.value("body", Json()) != chunk.digest)
        return Outcome{409, "Na tom mjestu uvoza već je primljen dio drugog sadržaja. Pokrenite uvoz ponovno.", {}};
    return Outcome{200, {}, jsonOf(row.value("answer", std::string()).get<std::string>())};
}

void rememberChunk(Db &db, const std::string &kind, long long importId, const ChunkKey &chunk, const Json &answer)
{
    db.run("INSERT INTO import_chunks(kind, import_id, digest, answer, body_sha256) VALUES(?, ?, ?, ?, ?)",
           {kind, importId, chunk.key, answer.dump(), chunk.digest});
}

void forgetChunks(Db &db, const std::string &kind, long long importId)
{
    db.run("DELETE FROM import_chunks WHERE kind = ? AND import_id = ?", {kind, importId});
}

// ---- who may go on with an import

std::string sessionKeyOf(const httplib::Request &req) { return sha256Hex(ServerContext::sessionId(req)); }

const char *const kOtherSessionRefusal =
    "Nemate ovlasti: ovaj uvoz je pokrenut u drugoj prijavi i samo ga ona može nastaviti ili završiti.";

std::string allShownAsZero(const std::vector<std::string> &quantities, const std::vector<std::string> &amounts)
{
    std::string sql;
    const auto add = [&sql](const std::string &column, const char *below) {
        sql += std::string(sql.empty() ? "" : " AND ") + "MAX(ABS(COALESCE(" + column + ", 0))) < " + below;
    };
    for (const auto &q : quantities)
        add(q, "0.0005");
    for (const auto &a : amounts)
        add(a, "0.005");
    return sql;
}

std::vector<std::pair<Json, Json>> dayRuns(const std::vector<Db::Row> &days, long long step)
{
    std::vector<std::pair<Json, Json>> runs;
    long long inRun = 0;
    for (const auto &day : days) {
        if (runs.empty() || inRun >= step) {
            runs.emplace_back(day.at("day"), day.at("day"));
            inRun = 0;
        }
        runs.back().second = day.at("day");
        inRun += day.at("n").get<long long>();
    }
    return runs;
}

void letOthersWrite(Db &db)
{
    for (int i = 0; i < 1000 && db.mutex().othersWaiting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Steps that follow one another without a pause would each begin
    // before the checkpoint of the last one ends, and the log would grow by
    // every step of the import. Others write meanwhile.
    if (db.walBytes() > Db::kWalStartOverBytes)
        db.awaitCheckpoint(std::chrono::seconds(2));
}

void pauseForTest(const ServerConfig &cfg, const std::string &name) { holdForTest(cfg.testPauses, name); }

void pauseInReadForTest(Db &db, const ServerConfig &cfg, const std::string &name)
{
    if (!cfg.testPauses.empty())
        db.one("SELECT test_pause(?) AS held", {name});
}

std::optional<std::string> openImportsRefusal(const ServerConfig &cfg, long long open)
{
    const auto cap = (long long)cfg.openImportsPerUser;
    if (open < cap)
        return std::nullopt;
    return "Već imate " + countText(open) + " nedovršenih uvoza ove vrste, a smije ih biti najviše " + countText(cap) +
           ". Dovršite ili obrišite nedovršene uvoze, pa pokušajte ponovno.";
}

std::optional<std::string> roomRefusal(ServerContext &ctx, const Db::Transaction &tx, unsigned long long adding)
{
    if (auto room = ctx.room.claim(adding, DiskReserve::Use::Imports)) {
        tx.holdRoom(std::move(*room));
        return std::nullopt;
    }
    const unsigned long long free = ctx.room.freeBytes(), reserve = ctx.room.reserveBytes();
    constexpr unsigned long long kMb = 1024 * 1024;
    return "Na poslužitelju je ponestalo mjesta za nedovršene uvoze (slobodno " + countText((long long)(free / kMb)) +
           " MB, a " + countText((long long)(reserve / kMb)) +
           " MB čuva se za prijave i spremanje ostalih podataka): ovaj dio uvoza nije spremljen. Obrišite nedovršene "
           "uvoze koji više nisu potrebni ili javite administratoru poslužitelja da oslobodi prostor na disku, pa "
           "pokušajte ponovno.";
}

void giveRoomBack(Db &staging)
{
    // A step frees at most this many pages (8 MB of 4 KB pages), each one a
    // transaction of its own whose pages the log takes, which is then
    // copied and started over before the next (letOthersWrite).
    constexpr int kPagesPerStep = 2048;
    const bool incremental = staging.one("PRAGMA auto_vacuum").value("auto_vacuum", Json()) == 2;
    if (!incremental) {
        // Turned on for a file made before it was: that takes a vacuum,
        // which writes every page still used again (done only while they
        // are few: 16 MB).
        constexpr long long kMostUsedPages = 4096;
        const long long used = staging.one("PRAGMA page_count").value("page_count", 0).get<long long>() -
                               staging.one("PRAGMA freelist_count").value("freelist_count", 0).get<long long>();
        if (used <= kMostUsedPages) {
            DiskReserve::beforeWrite();
            staging.exec("PRAGMA auto_vacuum=INCREMENTAL; VACUUM");
        }
        return;
    }
    const auto freePages = [&] { return staging.one("PRAGMA freelist_count").value("freelist_count", 0).get<long long>(); };
    // As many steps as the pages free now take (pages freed meanwhile wait
    // for the next removal).
    for (long long steps = freePages() / kPagesPerStep + 1; steps > 0 && freePages() > 0; --steps) {
        // (A statement outside a transaction: its room is asked here.)
        DiskReserve::beforeWrite();
        staging.exec("PRAGMA incremental_vacuum(" + std::to_string(kPagesPerStep) + ")");
        letOthersWrite(staging);
    }
}

std::string hrDate(const std::string &isoDate)
{
    if (isoDate.size() < 10)
        return isoDate;
    return isoDate.substr(8, 2) + "." + isoDate.substr(5, 2) + "." + isoDate.substr(0, 4) + ".";
}

std::string alreadyImportedRefusal(const std::string &importedAt)
{
    return "Ova datoteka je već uvezena " + hrDate(importedAt) + " i nije ponovno spremljena.";
}

std::string heldDocumentsRefusal(long long documents, const std::vector<Db::Row> &imports)
{
    constexpr size_t kNamed = 3;
    std::string named;
    for (size_t i = 0; i < imports.size() && i < kNamed; ++i)
        named += std::string(i ? ", " : "") + "uvoz „" + imports[i].at("name").get<std::string>() + "“ od " +
                 hrDate(imports[i].at("at").get<std::string>());
    if (imports.size() > kNamed)
        named += " i još " + countText((long long)(imports.size() - kNamed)) + " uvoza";
    return "Datoteka sadrži " + countText(documents) + " već uvezenih dokumenata (" + named +
           "). Zamijeniti ih može administrator ili menadžer.";
}

std::string zeroDocumentsRefusal(const std::vector<std::string> &named, long long count)
{
    std::string list;
    for (size_t i = 0; i < named.size(); ++i)
        list += (i ? ", " : "") + named[i];
    if (count > (long long)named.size())
        list += " i još " + countText(count - (long long)named.size());
    return "Datoteka bi već uvezene dokumente zamijenila retcima bez količine i iznosa (dokument " + list +
           "). Takav dokument ne zamjenjuje uvezeni; ispravite datoteku ili neka uvoz zamijeni administrator ili "
           "menadžer.";
}

std::optional<std::string> shrinkingRefusal(const Json &documents,
                                            const std::function<std::optional<long long>(const Json &)> &stored)
{
    if (!documents.is_array())
        return std::nullopt;
    constexpr size_t kMostDocuments = 1000, kNamed = 5;
    std::vector<std::string> named;
    long long shrinking = 0;
    for (size_t i = 0; i < documents.size() && i < kMostDocuments; ++i) {
        const Json &d = documents[i];
        const Json &date = member(d, "date"), &document = member(d, "document");
        const auto kept = wholeIn(member(d, "kept"), 1, kMaxId);
        if (!date.is_string() || !isDate(date.get<std::string>()) || !document.is_string() || !kept)
            continue; // a document the file keeps nothing of replaces nothing
        const std::optional<long long> held = stored(d);
        if (!held || *held <= *kept)
            continue;
        if (named.size() < kNamed)
            named.push_back("dokument " + document.get<std::string>() + " od " + hrDate(date.get<std::string>()) +
                            ": redaka " + std::to_string(*held) + " → " + std::to_string(*kept));
        ++shrinking;
    }
    if (named.empty())
        return std::nullopt;
    std::string list;
    for (size_t i = 0; i < named.size(); ++i)
        list += (i ? "; " : "") + named[i];
    if (shrinking > (long long)named.size())
        list += "; i još " + std::to_string(shrinking - (long long)named.size());
    return "Datoteka bi već uvezenim dokumentima oduzela retke koji se ne mogu pročitati ili imaju količinu 0 (" +
           list + "). Ništa nije spremljeno: ispravite te retke u datoteci ili najprije obrišite raniji uvoz.";
}

std::optional<std::string> shrinkingRefusal(Db &db, const LineImport &kind, const Json &documents)
{
    return shrinkingRefusal(documents, [&](const Json &d) -> std::optional<long long> {
        const Json &document = member(d, "document");
        // The document as its lines are stored: a till receipt by its number,
        // a delivery note by its label.
        const Json key = kind.docLabel == "doc_no" ? Json(documentNumber(document).value_or(0))
                                                  : Json(documentLabel(document.get<std::string>()));
        if (key == Json(0))
            return std::nullopt;
        return db.one("SELECT COUNT(*) AS n FROM " + kind.lines() + " WHERE date = ? AND " + kind.docLabel + " = ?",
                      {member(d, "date"), key})
            .value("n", 0)
            .get<long long>();
    });
}

void countStaged(ServerContext &ctx, std::string sql) { ctx.stagedCounts.push_back(std::move(sql)); }

long long stagedRowBytes(size_t textBytes, size_t numbers)
{
    // A row's header, its id and its place in the table's page, beside its values.
    constexpr size_t kRowOverhead = 24;
    return (long long)(textBytes + 8 * numbers + kRowOverhead);
}

std::string bytesText(long long bytes)
{
    constexpr long long kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    const auto withTenths = [](long long n, long long unit, const char *name) {
        const long long tenths = (n * 10 + unit / 2) / unit;
        return countText(tenths / 10) + (tenths % 10 ? "," + std::to_string(tenths % 10) : std::string()) + " " + name;
    };
    if (bytes >= kGiB)
        return withTenths(bytes, kGiB, "GB");
    if (bytes >= kMiB)
        return withTenths(bytes, kMiB, "MB");
    if (bytes >= kKiB)
        return withTenths(bytes, kKiB, "kB");
    return countText(bytes) + " B";
}

std::optional<std::string> stagingRefusal(ServerContext &ctx, const Db::Transaction &tx, const Json &userId,
                                          long long lines, long long bytes)
{
    if (&tx.db() != &ctx.staging)
        throw std::logic_error("the staged caps are asked inside the staging database's transaction");
    // Read on the main database's read connections (the staging tables
    // through its attachment), each a moment: what every chunk committed
    // before this one took the staging writer is there to see.
    long long heldLines = 0, heldBytes = 0, allBytes = 0;
    for (const std::string &sql : ctx.stagedCounts) {
        const auto mine = ctx.db.one(sql, {0, userId});
        heldLines += mine.value("lines", 0).get<long long>();
        heldBytes += mine.value("bytes", 0).get<long long>();
        allBytes += ctx.db.one(sql, {1, userId}).value("bytes", 0).get<long long>();
    }
    const auto capLines = (long long)ctx.cfg.stagedLinesPerUser;
    const auto capBytes = (long long)ctx.cfg.stagedBytesPerUser, capAll = (long long)ctx.cfg.stagedBytesTotal;
    const std::string after = ". Dovršite ili obrišite nedovršene uvoze, pa pokušajte ponovno.";
    if (heldLines + lines > capLines)
        return "Nedovršeni uvozi ovog korisnika već čekaju s " + countText(heldLines) + " redaka, a smije ih biti "
               "najviše " + countText(capLines) + after;
    if (heldBytes + bytes > capBytes)
        return "Nedovršeni uvozi ovog korisnika već zauzimaju " + bytesText(heldBytes) + ", ovaj dio uvoza još " +
               bytesText(bytes) + ", a smiju zauzimati najviše " + bytesText(capBytes) + after;
    if (allBytes + bytes > capAll)
        return "Nedovršeni uvozi svih korisnika već zauzimaju " + bytesText(allBytes) + ", ovaj dio uvoza još " +
               bytesText(bytes) + ", a na poslužitelju smiju zauzimati najviše " + bytesText(capAll) +
               ". Pokušajte ponovno kad se nedovršeni uvozi dovrše ili obrišu.";
    return std::nullopt;
}

Json unfinishedPage(Db &db, const httplib::Request &req, const std::string &select, const std::vector<Json> &args)
{
    const long long page = wholeIn(param(req, "page"), 1, 1'000'000).value_or(1);
    const long long size = wholeIn(param(req, "pageSize"), 1, 200).value_or(200);
    // The count and the page of one state of the data.
    Db::ReadSnapshot snapshot(db);
    const Json total = db.one("SELECT COUNT(*) AS n FROM (" + select + ")", args).value("n", Json());
    std::vector<Json> pageArgs = args;
    pageArgs.push_back(size);
    pageArgs.push_back((page - 1) * size);
    return Json{{"items", db.query("SELECT * FROM (" + select + ") ORDER BY id LIMIT ? OFFSET ?", pageArgs)},
                {"page", page},
                {"pageSize", size},
                {"total", total}};
}

// ---- how an import under way ended

const char *const kSupersededRefusal = "Uvoz je prekinut jer je ista datoteka ponovno pokrenuta.";
const char *const kDiscardedRefusal =
    "Ovaj uvoz je obrisan kao nedovršen i ništa od njega nije spremljeno. Pokrenite uvoz datoteke ponovno.";
const char *const kAbandonedRefusal = "Ovaj uvoz je odbačen jer ni nakon jednog dana nije dovršen; ništa od njega "
                                      "nije spremljeno. Pokrenite uvoz datoteke ponovno.";

std::string endingText(const Outcome &why) { return Json{{"status", why.status}, {"error", why.error}}.dump(); }

Outcome endingOf(const Json &stored)
{
    const Json ending = stored.is_string() ? jsonOf(stored.get<std::string>()) : Json();
    const auto status = wholeIn(member(ending, "status"), 400, 599);
    const Json &error = member(ending, "error");
    if (!status || !error.is_string())
        return {404, "Import ne postoji", {}};
    return {int(*status), error.get<std::string>(), {}};
}

const char *const kOtherUploadRefusal = "Ovu datoteku upravo uvozi drugi korisnik. Pokušajte ponovno kad taj uvoz "
                                        "završi.";

bool mayReplace(ServerContext &ctx, const httplib::Request &req, const std::string &deleteRoute)
{
    const auto space = deleteRoute.find(' ');
    const auto right = rightOf(deleteRoute.substr(0, space), deleteRoute.substr(space + 1));
    const auto session = ctx.session(req);
    if (!right || !session)
        return false;
    switch (*right) {
    case Right::Public:
    case Right::Token:
    case Right::Session: return true;
    case Right::Manager: return isManagerRole(session->role);
    case Right::Admin: return session->role == "admin";
    }
    return false;
}

// ---- the line record

const std::array<LineColumn, kLineFieldCount> kLineColumns{{
    {"date", "date", LineColumn::Text, "TEXT NOT NULL"},
    {"doc_no", "docNo", LineColumn::Int, "INTEGER NOT NULL DEFAULT 0"},
    {"doc_no_label", "docNoLabel", LineColumn::Text, "TEXT"},
    {"sku", "sku", LineColumn::Text, "TEXT NOT NULL"},
    {"product_name", "productName", LineColumn::Text, "TEXT NOT NULL DEFAULT ''"},
    {"customer_code", "customerCode", LineColumn::Text, "TEXT"},
    {"customer_name", "customerName", LineColumn::Text, "TEXT"},
    {"opis", "opis", LineColumn::Text, "TEXT"},
    {"jmj", "jmj", LineColumn::Text, "TEXT NOT NULL DEFAULT 'KOM'"},
    {"quantity", "quantity", LineColumn::Real, "REAL NOT NULL DEFAULT 0"},
    {"mpc", "mpc", LineColumn::Real, "REAL"},
    {"revenue", "revenue", LineColumn::Real, "REAL"},
    {"cost_unit", "costUnit", LineColumn::Real, "REAL"},
    {"cost_total", "costTotal", LineColumn::Real, "REAL"},
    {"base_amount", "baseAmount", LineColumn::Real, "REAL"},
    {"vat_amount", "vatAmount", LineColumn::Real, "REAL"},
    {"vat_rate", "vatRate", LineColumn::Int, "INTEGER"},
    {"margin_amount", "marginAmount", LineColumn::Real, "REAL"},
    {"profit_amount", "profitAmount", LineColumn::Real, "REAL"},
    {"discount_percent", "discountPercent", LineColumn::Real, "REAL"},
    {"discount_amount", "discountAmount", LineColumn::Real, "REAL"},
}};

std::string lineColumnList()
{
    std::string s;
    for (const auto &c : kLineColumns)
        s += std::string(s.empty() ? "" : ", ") + c.column;
    return s;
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

void fillRecordDefaults(LineValues &line)
{
    if (line[kDocNo].isNull())
        line[kDocNo].setWhole(0);
    if (line[kQuantity].isNull())
        line[kQuantity].setReal(0.0);
    if (line[kJmj].isNull())
        line[kJmj].setText("KOM");
}

std::string trimmedKey(std::string_view t) { return std::string(tesmor::document_key::trimmed(t)); }

std::optional<long long> documentNumber(const Json &v)
{
    constexpr long long kLimit = 1'000'000'000'000LL;
    if (v.is_null())
        return 0;
    if (v.is_number())
        return wholeIn(v, -kLimit, kLimit);
    if (!v.is_string())
        return std::nullopt;
    const std::string t = trimmedKey(v.get_ref<const std::string &>());
    if (t.empty())
        return 0;
    // With both a point and a comma the later one is the decimal mark and
    // the other groups thousands ("1.234,0"); a fraction must be zeros
    // ("7.0", "7,00"). The client's readers read a file's numbers so.
    const auto dot = t.rfind('.'), comma = t.rfind(',');
    const char grouping = dot != std::string::npos && comma != std::string::npos ? (dot < comma ? '.' : ',') : 0;
    std::string digits;
    bool fraction = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == grouping && !fraction)
            continue;
        if ((c == '.' || c == ',') && !fraction && !digits.empty()) {
            fraction = true;
        } else if (c >= '0' && c <= '9' && (!fraction || c == '0')) {
            if (!fraction)
                digits += c;
        } else if (i == 0 && c == '-') {
            digits += c;
        } else {
            return std::nullopt;
        }
    }
    return wholeIn(digits, -kLimit, kLimit);
}

std::string documentLabel(std::string_view text) { return tesmor::document_key::of(text); }

namespace {

// A record member read by its column's rule: texts as texts (a number as
// its JSON text), whole numbers within ±10^12 (another number or a text of
// one gives 0), finite reals; anything else is absent.
void readValue(const Json &v, LineColumn::Kind kind, LineValue &out)
{
    out.kind = LineValue::Null;
    if (v.is_null())
        return;
    switch (kind) {
    case LineColumn::Text:
        if (v.is_string())
            out.setText(v.get<std::string>());
        else if (v.is_number())
            out.setText(v.dump());
        return;
    case LineColumn::Int: {
        constexpr long long kLimit = 1'000'000'000'000LL;
        if (v.is_number_unsigned()) {
            const auto n = v.get<unsigned long long>();
            out.setWhole(n <= (unsigned long long)kLimit ? (long long)n : 0);
        } else if (v.is_number_integer()) {
            const long long n = v.get<long long>();
            out.setWhole(n >= -kLimit && n <= kLimit ? n : 0);
        } else {
            out.setWhole(wholeIn(v, -kLimit, kLimit).value_or(0));
        }
        return;
    }
    case LineColumn::Real:
        if (v.is_number() && std::isfinite(v.get<double>()))
            out.setReal(v.get<double>());
        return;
    }
}

void bindValue(Db::Statement &st, int index, const LineValue &v)
{
    switch (v.kind) {
    case LineValue::Null: st.bindNull(index); break;
    case LineValue::Whole: st.bind(index, v.whole); break;
    case LineValue::Real: st.bind(index, v.real); break;
    case LineValue::Text: st.bind(index, std::string_view(v.text)); break;
    }
}

// A chunk's request body: its import and the lines it carries.
struct Chunk
{
    std::optional<long long> importId;
    std::optional<long long> offset; // the first line's place in the file
    bool badOffset = false;          // an "offset" that is no place
    bool hasRecords = false;
    size_t records = 0;
    std::vector<LineValues> lines; // the lines the kind accepts, in order
    long long skipped = 0;
};

// The largest amount and the longest text a line may carry: a line beyond
// them (1e308 of something would make every total it enters null) is skipped
// and counted, like any other line that cannot be stored.
constexpr double kMaxLineAmount = kMaxMoney;
constexpr size_t kMaxLineText = 1000;

bool inRange(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxLineAmount; }

// Reads a chunk's body as it is parsed, without building its JSON tree:
// 2,000 lines of 21 members would otherwise cost more to build and free than
// to store. Each member is read by readValue's rule (the common cases by
// hand, the same way).
class ChunkReader
{
public:
    ChunkReader(Chunk &out, const LineImport &kind, size_t maxRecords) : m_out(out), m_kind(kind), m_max(maxRecords) {}

    bool null() { return scalar(Json()); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return wholeNumber(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return wholeNumber(v); }
    bool number_float(Json::number_float_t v, const std::string &)
    {
        if (m_field == kDocNo && docNumber(Json(v)))
            return true;
        if (LineValue *field = currentField(); field && kLineColumns[m_field].kind == LineColumn::Real) {
            field->kind = LineValue::Null;
            if (inRange(v))
                field->setReal(v);
            else
                m_lineBad = true;
            return true;
        }
        return scalar(Json(v));
    }
    bool string(std::string &v)
    {
        if (m_field == kDocNo && docNumber(Json(v)))
            return true;
        if (LineValue *field = currentField(); field && kLineColumns[m_field].kind == LineColumn::Text) {
            if (v.size() > kMaxLineText)
                m_lineBad = true;
            field->setText(std::move(v));
            return true;
        }
        return scalar(Json(std::move(v)));
    }
    bool binary(Json::binary_t &) { return scalar(Json()); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string &k)
    {
        m_key = std::move(k);
        if (m_depth == 3) {
            // Members come in the record's order: try the next one first.
            const size_t next = m_field + 1 < kLineFieldCount ? m_field + 1 : 0;
            m_field = kLineFieldCount;
            for (size_t i = 0; i < kLineFieldCount; ++i) {
                const size_t f = (next + i) % kLineFieldCount;
                if (m_key == kLineColumns[f].member) {
                    m_field = f;
                    break;
                }
            }
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        m_out = Chunk(); // no JSON: neither an import nor records
        return false;
    }

private:
    // The document number, read by its own rule: a line whose number is
    // none is skipped.
    bool docNumber(const Json &v)
    {
        LineValue *field = currentField();
        if (!field)
            return false;
        if (const auto n = documentNumber(v))
            field->setWhole(*n);
        else
            field->kind = LineValue::Null, m_lineBad = true;
        return true;
    }
    template <typename N> bool wholeNumber(N v)
    {
        if (m_field == kDocNo && docNumber(Json(v)))
            return true;
        if (LineValue *field = currentField(); field && kLineColumns[m_field].kind != LineColumn::Text) {
            if (kLineColumns[m_field].kind == LineColumn::Real && !inRange(double(v)))
                m_lineBad = true;
            else if (kLineColumns[m_field].kind == LineColumn::Real)
                field->setReal(double(v));
            else
                readValue(Json(v), LineColumn::Int, *field);
            return true;
        }
        return scalar(Json(v));
    }
    // The line member whose value comes next, when it is a member of a kept line.
    LineValue *currentField()
    {
        if (m_depth != 3 || m_skip || m_field >= kLineFieldCount || !m_inLine)
            return nullptr;
        return &m_out.lines.back()[m_field];
    }
    bool scalar(const Json &v)
    {
        if (m_skip)
            return true;
        if (m_depth == 1 && m_key == "import_id")
            m_out.importId = wholeIn(v, 1, kMaxId);
        else if (m_depth == 1 && m_key == "offset")
            m_out.badOffset = !(m_out.offset = wholeIn(v, 0, kMaxId));
        else if (m_depth == 1 && m_key == "records")
            m_out.hasRecords = false;
        else if (m_depth == 2 && m_inRecords)
            ++m_out.records, ++m_out.skipped; // not a line object
        else if (m_field == kDocNo && docNumber(v))
            return true;
        else if (LineValue *field = currentField())
            readValue(v, kLineColumns[m_field].kind, *field);
        return true;
    }
    bool open(bool object)
    {
        if (m_skip) {
            ++m_skip;
            return true;
        }
        if (m_depth == 0) {
            if (!object)
                m_skip = 1; // a body that is no object carries nothing
            m_depth = 1;
            return true;
        }
        if (m_depth == 1 && m_key == "records" && !object) {
            m_out.hasRecords = true;
            m_out.records = 0;
            m_out.skipped = 0;
            m_out.lines.clear();
            m_out.lines.reserve(std::min<size_t>(m_max, 2000));
            m_inRecords = true;
            m_depth = 2;
            return true;
        }
        if (m_depth == 1 && m_key == "import_id") {
            m_out.importId.reset();
        } else if (m_depth == 1 && m_key == "offset") {
            m_out.offset.reset();
            m_out.badOffset = true;
        } else if (m_depth == 1 && m_key == "records") {
            m_out.hasRecords = false;
        } else if (m_depth == 2 && m_inRecords) {
            ++m_out.records;
            if (object && m_out.records <= m_max) {
                m_out.lines.emplace_back();
                m_inLine = true;
                m_lineBad = false;
                m_field = kLineFieldCount;
                m_depth = 3;
                return true;
            }
            ++m_out.skipped;
        } else if (m_field == kDocNo && docNumber(object ? Json::object() : Json::array())) {
        } else if (LineValue *field = currentField()) {
            // An object or a list where a member's value belongs.
            readValue(object ? Json::object() : Json::array(), kLineColumns[m_field].kind, *field);
        }
        m_skip = 1;
        return true;
    }
    bool close()
    {
        if (m_skip) {
            --m_skip;
            return true;
        }
        if (m_depth == 3) {
            if (m_lineBad || !m_kind.accept(m_out.lines.back())) {
                m_out.lines.pop_back();
                ++m_out.skipped;
            }
            m_inLine = false;
            m_depth = 2;
        } else if (m_depth == 2) {
            m_inRecords = false;
            m_depth = 1;
        } else {
            m_depth = 0;
        }
        return true;
    }

    Chunk &m_out;
    const LineImport &m_kind;
    const size_t m_max;
    // 1: the body's members, 2: the records, 3: one record's members.
    int m_depth = 0;
    // The depth within a value that is passed over (0: none).
    int m_skip = 0;
    bool m_inRecords = false, m_inLine = false;
    bool m_lineBad = false; // the line holds a value beyond the limits
    std::string m_key;
    size_t m_field = kLineFieldCount;
};

Chunk readChunk(const std::string &body, const LineImport &kind, size_t maxRecords)
{
    // The plain text a client writes is read by the quick reader (the full
    // parser took half of a chunk's time); anything it is unsure of is read
    // again from the start by the full one.
    {
        Chunk c;
        ChunkReader reader(c, kind, maxRecords);
        if (quick_json::scan(body, reader) == quick_json::Result::Read)
            return c;
    }
    Chunk c;
    ChunkReader reader(c, kind, maxRecords);
    if (!Json::sax_parse(body, &reader))
        return Chunk();
    return c;
}

// A chunk's lines wait in the staging table, which has no index: written
// there in chunks and moved into the lines' table in large steps, they cost
// less than half of what chunks written straight into its indexes did.
std::string chunkInsertSql(const LineImport &kind)
{
    std::string sql = "INSERT INTO " + kind.staged() + "(import_id, uploaded_at_utc, " + lineColumnList() +
                      ") VALUES(?, ?";
    for (size_t i = 0; i < kLineFieldCount; ++i)
        sql += ", ?";
    return sql + ")";
}

// How many lines a step of long work (moving an import's lines in, marking
// or removing replaced lines) takes: from the configured step, scaled after
// each step by how far the time it held the write connection (its work and
// commit, not its wait for the connection) was from its aim, at most
// doubled or halved at once, within [kLeast, most]. The aim is kStepAim
// once another thread waited for the connection during a step, and
// kQuietStepAim after kQuietSteps steps no one waited for: alone, the lines go in fewer, larger steps
// (a random index, such as the articles', is written again by every step's
// commit, so small steps cost the import a third more); beside other
// writes each step, and so another user's wait for it, stays about
// kStepAim, on a slow machine or a large database too. A size fixed for
// tests (first == most) stays.
class StepSize
{
public:
    // The first step of a run of moves or marks, whose cost is not known
    // yet: a kFirstShare of the configured step (a size fixed for tests
    // stays). Lines going in beside a stored import of the same days and
    // documents (a file that replaces it) cost several times what new ones
    // do, in a large database and on a loaded machine more: a first step of
    // the whole configured size held others' writes for two seconds, and
    // one of a quarter for most of one; the steps after are sized by their
    // time, from at most twice this within a few steps.
    static constexpr long long kFirstShare = 16;
    static long long firstOf(long long step, long long most)
    {
        return step < most ? std::max(kLeast, step / kFirstShare) : step;
    }
    static constexpr std::chrono::milliseconds kStepAim{200};
    static constexpr std::chrono::milliseconds kQuietStepAim{600};
    static constexpr int kQuietSteps = 3;
    static constexpr long long kLeast = 1000;
    static constexpr long long kFirstRemoval = 2000;
    // The log a line is taken to write before a step was measured, and the
    // least a line writes.
    static constexpr unsigned long long kFirstLogBytesPerLine = 512;
    static constexpr unsigned long long kLeastLogBytesPerLine = 64;
    // The log a line is taken to write before a step was measured, and
    // what a step writes whatever its lines (the import's row, the top
    // pages of its indexes), for the log's bound (Db::LogRoom).
    static constexpr unsigned long long kFirstLogClaimPerLine = 2048;
    static constexpr unsigned long long kStepLogPages = 256 * 1024;
    // With `room`, each step claims the disk's room for its lines as `use`
    // may (DiskReserve): what the last step wrote to the log, for as many
    // lines or fewer (a step writes the pages of its indexes whatever its
    // size), or in proportion for more, with a quarter more, once for the
    // log and once for its copy into the database; fewer lines when that is
    // not there, and none (NoRoom) when not even kLeast are.
    StepSize(long long first, long long most, DiskReserve *room = nullptr,
             DiskReserve::Use use = DiskReserve::Use::Imports)
        : m_least(first >= most ? first : std::min(first, kLeast)), m_most(std::max(first, most)), m_lines(first),
          m_room(room), m_use(use)
    {
    }
    long long lines() const { return m_lines; }
    // `done`: the lines the step took, when it says (fewer than lines() when
    // fewer were there): the next step is scaled from those, so that a run of
    // small quick steps does not grow the size past what its time allows.
    void took(std::chrono::steady_clock::duration held, bool othersWaited, std::optional<long long> done = {})
    {
        // After someone waited, the steps stay short until kQuietSteps
        // steps in a row went without.
        m_quietSteps = othersWaited ? 0 : m_quietSteps + 1;
        const auto aim = m_quietSteps >= kQuietSteps ? kQuietStepAim : kStepAim;
        const double ms = std::max(1.0, std::chrono::duration<double, std::milli>(held).count());
        const double scale = std::clamp(double(aim.count()) / ms, 0.5, 2.0);
        const long long base = done && *done > 0 ? std::min(*done, m_lines) : m_lines;
        m_lines = std::clamp((long long)(double(base) * scale), m_least, m_most);
    }
    // Runs `work` as one step (inStep) and scales the next by its time.
    template <typename F> auto step(Db &db, F work)
    {
        const long long least = std::min(m_lines, kLeast);
        // Its room in the log first (it may wait for the log to be emptied):
        // fewer lines when that is all there is.
        const Db::LogRoom log(db, logFor(least), logFor(m_lines), Db::LogUse::Step);
        while (m_lines > least && logFor(m_lines) > log.bytes())
            m_lines = std::max(least, std::min(m_lines - 1, (long long)((double)m_lines * (double)log.bytes() /
                                                                        (double)logFor(m_lines))));
        const std::optional<DiskReserve::Grant> room =
            m_room ? m_room->claim(roomFor(least), roomFor(m_lines), m_use) : std::nullopt;
        if (m_room && !room)
            throw NoRoom("no room on the disk for a step of " + std::to_string(least) + " lines");
        while (room && m_lines > least && roomFor(m_lines) > room->bytes())
            m_lines = std::max(least, m_lines / 2);
        std::chrono::steady_clock::time_point began;
        unsigned long long waits = 0;
        auto result = inStep(db, [&] {
            began = std::chrono::steady_clock::now();
            waits = db.mutex().waitsSoFar();
            return work();
        });
        took(std::chrono::steady_clock::now() - began, db.mutex().waitsSoFar() != waits, linesOf(result));
        measured(linesOf(result));
        return result;
    }

private:
    // What `lines` are taken to write to the log, with a quarter more: what
    // the last step wrote, for as many lines or fewer (most of a step's log
    // is the pages of its indexes, whatever its size), or in proportion for
    // more; before a step was measured, a first guess a line that a large
    // table's indexes do not pass.
    unsigned long long logFor(long long lines) const
    {
        const auto n = (unsigned long long)std::max(1LL, lines);
        unsigned long long log = n * kFirstLogClaimPerLine + kStepLogPages;
        if (m_measuredLines)
            log = std::max(n * kLeastLogBytesPerLine,
                           n > m_measuredLines ? m_measuredBytes / m_measuredLines * n : m_measuredBytes);
        return log + log / 4;
    }
    unsigned long long roomFor(long long lines) const
    {
        const auto n = (unsigned long long)std::max(1LL, lines);
        unsigned long long log = n * (m_measuredLines ? kLeastLogBytesPerLine : kFirstLogBytesPerLine);
        if (m_measuredLines)
            log = std::max(log, n > m_measuredLines ? m_measuredBytes / m_measuredLines * n : m_measuredBytes);
        return 2 * (log + log / 4);
    }
    void measured(std::optional<long long> done)
    {
        const unsigned long long wrote = Db::lastCommitLogBytes();
        if (!done || *done <= 0 || wrote == 0)
            return;
        m_measuredLines = (unsigned long long)*done;
        m_measuredBytes = wrote;
    }
    static std::optional<long long> linesOf(long long n) { return n; }
    static std::optional<long long> linesOf(const std::optional<long long> &n) { return n; }
    template <typename T> static std::optional<long long> linesOf(const T &) { return std::nullopt; }
    const long long m_least, m_most;
    long long m_lines;
    int m_quietSteps = kQuietSteps;
    DiskReserve *m_room;
    DiskReserve::Use m_use;
    // The last step's lines and what they wrote to the log (none yet: 0).
    unsigned long long m_measuredLines = 0, m_measuredBytes = 0;
};


std::string movedColumns(const LineImport &kind)
{
    std::string columns = "import_id, " + lineColumnList();
    for (const auto &[name, decl] : kind.extraColumns)
        columns += ", " + name;
    return columns + ", uploaded_at_utc";
}

// Moves up to `limit` staged lines of one import, in the order they came,
// into the lines' table (unseen until the import is done), from the staging
// database (read through its attachment: the chunks go on being written
// there meanwhile); answers how many. The import's mark of how far its lines
// are moved ("moved_to", a staged id) is written in the same transaction, so
// a server stopped at any point neither loses a line nor moves one twice.
// The staged lines stay until the import is done or dropped (purgeStaged).
long long moveStagedStep(Db &db, const LineImport &kind, long long importId, long long limit)
{
    // (An import gone meanwhile has nothing left to move.)
    const Json from = db.one("SELECT moved_to FROM " + kind.imports() + " WHERE id = ?", {importId}).value("moved_to", Json());
    if (!from.is_number_integer())
        return 0;
    const auto last = db.one("SELECT MAX(id) AS last FROM (SELECT id FROM " + kind.staged() +
                                 " WHERE id > ? AND import_id = ? ORDER BY id LIMIT ?)",
                             {from, importId, limit});
    if (!last || last.value("last", Json()).is_null())
        return 0;
    const std::string columns = movedColumns(kind);
    const long long moved = db.run("INSERT INTO " + kind.lineRows() + "(" + columns + ") SELECT " + columns + " FROM " +
                                       kind.staged() + " WHERE id > ? AND id <= ? AND import_id = ? ORDER BY id",
                                   {from, last.value("last", Json()), importId});
    db.run("UPDATE " + kind.imports() + " SET moved_to = ? WHERE id = ?", {last.value("last", Json()), importId});
    return moved;
}

} // namespace

// With none under way the tables are emptied whole: the staged lines' table
// is dropped and made again (t.create), which frees its pages at once and
// writes a few of them to the log (emptied row by row, a database that frees
// its pages writes each one, as much log as the table: more than a nearly full
// disk has). Else each import's lines go in windows of their ids, `step` at a
// time. Either way the room is given back to the disk (giveRoomBack).
void purgeStaged(Db &staging, const StagedTables &t, long long step)
{
    // Nothing written (nor any room asked) where nothing is left: a start
    // on a full disk.
    if (!staging.one("SELECT 1 AS held FROM " + t.counts + " LIMIT 1") &&
        !staging.one("SELECT 1 AS held FROM " + t.staged + " LIMIT 1") &&
        !staging.one("SELECT 1 AS held FROM import_chunks WHERE kind = ? LIMIT 1", {t.kind})) {
        giveRoomBack(staging);
        return;
    }
    const bool whole = inTransaction(staging, [&] {
        if (staging.one("SELECT 1 AS held FROM " + t.counts + " WHERE import_id IN (" + t.underWay + ") LIMIT 1"))
            return false;
        // (Nothing is written where nothing is left: a start on a full disk.)
        if (staging.one("SELECT 1 AS held FROM " + t.staged + " LIMIT 1"))
            staging.exec("DROP TABLE " + t.staged + "; " + t.create);
        if (staging.one("SELECT 1 AS held FROM " + t.counts + " LIMIT 1"))
            staging.run("DELETE FROM " + t.counts);
        if (staging.one("SELECT 1 AS held FROM import_chunks WHERE kind = ? LIMIT 1", {t.kind}))
            staging.run("DELETE FROM import_chunks WHERE kind = ?", {t.kind});
        return true;
    });
    if (whole) {
        giveRoomBack(staging);
        return;
    }
    for (const auto &r :
         staging.query("SELECT import_id FROM " + t.counts + " WHERE import_id NOT IN (" + t.underWay + ")")) {
        const Json id = r.at("import_id");
        const auto span = staging.one("SELECT MIN(id) AS lo, MAX(id) AS hi FROM " + t.staged + " WHERE " + t.idColumn +
                                          " = ?",
                                      {id});
        if (span && span.value("lo", Json()).is_number())
            for (long long lo = span.value("lo", 0).get<long long>(), hi = span.value("hi", 0).get<long long>(); lo <= hi;
                 lo += step)
                inTransaction(staging, [&] {
                    return staging.run("DELETE FROM " + t.staged + " WHERE id >= ? AND id < ? AND " + t.idColumn +
                                           " = ?",
                                       {lo, lo + step, id});
                });
        inTransaction(staging, [&] {
            // Asked again: it may have been started over meanwhile.
            if (staging.one("SELECT 1 AS held FROM " + t.counts + " WHERE import_id = ? AND import_id IN (" +
                                t.underWay + ")",
                            {id}))
                return false;
            staging.run("DELETE FROM " + t.counts + " WHERE import_id = ?", {id});
            forgetChunks(staging, t.kind, id.get<long long>());
            return true;
        });
    }
    giveRoomBack(staging);
}

namespace {

std::string tableSql(const LineImport &kind, const std::string &table, bool staged);

// The staged lines, chunk answers and counts of the line imports no longer
// under way (done, dropped, superseded or gone).
void purgeStaged(Db &staging, const LineImport &kind, long long step)
{
    purgeStaged(staging,
                StagedTables{kind.name, kind.staged(), kind.stagedCounts(), "import_id",
                             "SELECT id FROM " + kind.imports() + " WHERE state IN ('" + kOpen + "', '" + kMoving +
                                 "')",
                             tableSql(kind, kind.staged(), true)},
                step);
}

// Takes a stored import out of sight with its lines, in the caller's
// transaction: what follows its dates is written again without it. Its
// lines are removed afterwards by purgeReplaced, outside the transaction.
void hideImport(Db &db, const LineImport &kind, long long id)
{
    const auto period =
        db.one("SELECT MIN(date) AS f, MAX(date) AS t FROM " + kind.lineRows() + " WHERE import_id = ?", {id});
    db.run("UPDATE " + kind.imports() + " SET state = ? WHERE id = ?", {kReplaced, id});
    if (kind.afterChange)
        kind.afterChange(db, period.value("f", Json()), period.value("t", Json()));
}

// Removes the lines of the imports taken out of sight, `step` lines per
// transaction so that others' writes come between, then the imports
// themselves. Run after a replacement or a deletion, and at the start for
// what a stopped server left.
void purgeReplaced(Db &db, const ServerConfig &cfg, DiskReserve &room, const LineImport &kind, long long step,
                   long long maxStep)
{
    pauseForTest(cfg, kind.name + "_purge");
    // The lines other imports replaced first: an import is removed only
    // once no line it replaced is left, or that line would be seen again.
    const std::string replacedLines = "SELECT rowid FROM " + kind.lineRows() + " WHERE replaced_by IN (SELECT id FROM " +
                                      kind.imports() + " WHERE state IN ('" + kDone + "', '" + kReplaced +
                                      "')) LIMIT ?";
    // A line's removal costs several times its move (its place in every
    // index is found apart): steps are sized by their time, like the
    // move's, from a small first one.
    StepSize removing(std::min(step, StepSize::kFirstRemoval), maxStep, &room, DiskReserve::Use::Removals);
    // (Room is asked only where there is something to remove: a start on a
    // full disk waits for none.)
    if (db.one(replacedLines, {1}))
        while (removing.step(db, [&] {
            return db.run("DELETE FROM " + kind.lineRows() + " WHERE rowid IN (" + replacedLines + ")",
                          {removing.lines()});
        }) > 0)
            letOthersWrite(db);
    // (A dropped import that keeps why it ended stays, without its lines,
    // to answer a finalize asked after it.)
    for (const auto &r : db.query("SELECT id FROM " + kind.imports() + " i WHERE state IN (?, ?, ?) AND (state <> ? OR "
                                  "ended IS NULL OR EXISTS (SELECT 1 FROM " + kind.lineRows() +
                                      " WHERE import_id = i.id))",
                                  {kReplaced, kDropped, kSuperseded, kDropped})) {
        const Json id = r.at("id");
        // (Its staged lines go from the staging database: purgeStaged.)
        while (removing.step(db, [&] {
            return db.run("DELETE FROM " + kind.lineRows() + " WHERE rowid IN (SELECT rowid FROM " + kind.lineRows() +
                              " WHERE import_id = ? LIMIT ?)",
                          {id, removing.lines()});
        }) > 0)
            letOthersWrite(db);
        db.run("DELETE FROM " + kind.imports() + " WHERE id = ? AND (state = ? OR (state = ? AND ended IS NULL))",
               {id, kReplaced, kDropped});
        db.run("DELETE FROM " + kind.takenFrom() + " WHERE import_id = ? AND import_id NOT IN (SELECT id FROM " +
                   kind.imports() + ")",
               {id});
    }
}

// purgeReplaced and purgeStaged beside the requests (ServerContext::work,
// one at a time for a kind), so that the request's answer does not wait for
// them. Also at the start, for what a stopped server left.
void purgeReplacedAfter(ServerContext &ctx, const LineImport &kind, long long step, long long maxStep)
{
    ctx.removeBeside(kind.name + " purge", [&ctx, kind, step, maxStep] {
        try {
            purgeStaged(ctx.staging, kind, step);
            purgeReplaced(ctx.db, ctx.cfg, ctx.room, kind, step, maxStep);
        } catch (const std::exception &e) {
            if (isNoRoom(e))
                throw; // tried again once there is room
            // Left for the next replacement, deletion or start.
            std::cerr << "removing replaced lines: " << e.what() << std::endl;
        }
    });
}

// Moves an import's lines in while its chunks still come, beside the
// requests (ServerContext::work: one job at a time for an import, on the
// server's few threads of background work, never a thread of its own), in
// steps of at least kEarlyStepLines (smaller steps would write the articles'
// index again for every few chunks): the finalize then finds most of them
// moved. Beside others' writes it gives way: after a step that another write
// waited for, its next step comes kGiveWay later (the worker serves other
// work meanwhile), so that those writes and the log's copy come first (the
// finalize's steps then move the rest, as they would). Nothing is moved
// while the disk would keep less than its reserve (each step claims its
// room, StepSize): the finalize moves the rest. An import's first step is
// small (StepSize::firstOf), as its cost is not known yet; the steps after
// are sized by their time.
class EarlyMoves : public std::enable_shared_from_this<EarlyMoves>
{
public:
    static constexpr long long kEarlyStepLines = 20000;
    static constexpr std::chrono::seconds kIdle{10};
    static constexpr std::chrono::seconds kGiveWay{1};
    EarlyMoves(ServerContext &ctx, LineImport kind, long long step, long long maxStep)
        : m_ctx(ctx), m_kind(std::move(kind)), m_step(step), m_maxStep(maxStep)
    {
    }
    // How this import's early steps were sized when the last of them
    // ended: the finalize goes on from there rather than from a first
    // step's guess (none when no step was measured).
    std::optional<StepSize> measuredSteps(long long id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_imports.find(id);
        return it == m_imports.end() ? std::nullopt : it->second.measured;
    }
    // A chunk of import `id` was staged, up to staged id `lastId`.
    void staged(long long id, long long lastId)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            // An import no chunk came for a while, with no move of it under
            // way, is forgotten (its finalize moves the rest).
            for (auto it = m_imports.begin(); it != m_imports.end();)
                it = it->first != id && now - it->second.lastChunk > kIdle && !m_ctx.work.pending(keyOf(it->first))
                         ? m_imports.erase(it)
                         : std::next(it);
            Import &i = m_imports.try_emplace(id, firstStep(), m_maxStep, m_ctx.room).first->second;
            i.staged = std::max(i.staged, lastId);
            i.lastChunk = now;
            if (i.movedTo >= 0 && !i.enough())
                return;
        }
        post(id, std::chrono::milliseconds(0));
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Import
    {
        Import(long long step, long long maxStep, DiskReserve &room)
            : moving(step, maxStep, &room), stepLines(moving.lines())
        {
        }
        long long staged = 0;
        long long movedTo = -1; // the import's mark, once read
        Clock::time_point lastChunk;
        StepSize moving;     // used by the import's one job only
        long long stepLines; // its size after the last step
        std::optional<StepSize> measured; // a copy of `moving` after a step that moved lines
        bool enough() const { return staged - movedTo >= std::min(stepLines, kEarlyStepLines); }
    };
    long long firstStep() const { return StepSize::firstOf(m_step, m_maxStep); }
    std::string keyOf(long long id) const { return m_kind.name + " early moves " + std::to_string(id); }
    void post(long long id, std::chrono::milliseconds delay)
    {
        m_ctx.work.post(keyOf(id), [self = shared_from_this(), id] { self->move(id); }, delay);
    }
    // Steps while enough lines wait; the next chunk asks again.
    void move(long long id)
    {
        Db &db = m_ctx.db;
        Import *import = nullptr; // stays while its job runs: forgotten only without one
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_imports.find(id);
            if (it == m_imports.end())
                return;
            import = &it->second;
        }
        pauseForTest(m_ctx.cfg, m_kind.name + "_early_moves_" + std::to_string(id));
        const Json movedAtFirst =
            db.one("SELECT moved_to FROM " + m_kind.imports() + " WHERE id = ?", {id}).value("moved_to", Json());
        {
            std::lock_guard lock(m_mutex);
            // An import gone meanwhile (taken back, its lines removed) is forgotten.
            if (!movedAtFirst.is_number_integer()) {
                m_imports.erase(id);
                return;
            }
            import->movedTo = std::max(import->movedTo, movedAtFirst.get<long long>());
        }
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (!import->enough())
                    return;
            }
            const unsigned long long waits = db.mutex().waitsSoFar();
            long long movedTo = 0;
            std::optional<long long> moved;
            try {
                moved = import->moving.step(db, [&]() -> std::optional<long long> {
                    const auto s = db.one("SELECT state FROM " + m_kind.imports() + " WHERE id = ?", {id});
                    if (!s || s.value("state", Json()) != kOpen)
                        return std::nullopt;
                    const long long n = moveStagedStep(db, m_kind, id, import->moving.lines());
                    // (Its row stands: its state was read in this transaction.)
                    movedTo = db.one("SELECT moved_to FROM " + m_kind.imports() + " WHERE id = ?", {id})
                                  .value("moved_to", 0)
                                  .get<long long>();
                    return n;
                });
            } catch (const NoRoom &) {
                return; // the finalize moves the rest (the refusal is told once)
            }
            {
                std::lock_guard lock(m_mutex);
                if (!moved) {
                    m_imports.erase(id);
                    return;
                }
                import->movedTo = movedTo;
                import->stepLines = import->moving.lines();
                if (*moved > 0)
                    import->measured.emplace(import->moving);
            }
            if (*moved == 0)
                return;
            letOthersWrite(db);
            if (db.mutex().waitsSoFar() != waits)
                return post(id, kGiveWay);
        }
    }
    ServerContext &m_ctx;
    const LineImport m_kind;
    const long long m_step, m_maxStep;
    std::mutex m_mutex;
    std::map<long long, Import> m_imports;
};

} // namespace

Started startUpload(ServerContext &ctx, Starting &s)
{
    // Told at the start rather than after the upload; the finalize asks again.
    if (auto refusal = s.sameFileRefusal(ctx.db))
        return {0, Outcome{403, std::move(*refusal), {}}};
    if (auto refusal = s.shrinkingRefusal(ctx.db))
        return {0, Outcome{409, std::move(*refusal), {}}};
    // Uploads left unfinished go, their lines in steps after.
    s.endAbandoned(ctx.db);
    if (auto refusal = s.otherUploadRefusal(ctx.db))
        return {0, Outcome{409, std::move(*refusal), {}}};
    // A user's uploads under way are few (those of this file, which this one
    // takes the place of, aside): each holds staged lines and work beside
    // the requests.
    if (auto refusal = openImportsRefusal(ctx.cfg, s.openOfUser(ctx.db)))
        return {0, Outcome{429, std::move(*refusal), {}}};
    // A finalize under way, or one a stopped server left, is superseded too
    // (its next step sees it and stops).
    s.supersede(ctx.db);
    return {s.insert(ctx.db), std::nullopt};
}

Outcome finalizeOnce(const ServerConfig &cfg, const std::string &key, const std::function<Outcome()> &finalize)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_future<Outcome>> running;
    std::promise<Outcome> mine;
    std::shared_future<Outcome> theirs;
    {
        std::lock_guard lock(mutex);
        const auto [at, isNew] = running.try_emplace(key, mine.get_future().share());
        if (!isNew)
            theirs = at->second;
    }
    if (theirs.valid()) {
        pauseForTest(cfg, key + "_joins");
        return theirs.get();
    }
    const auto done = [&] {
        std::lock_guard lock(mutex);
        running.erase(key);
    };
    try {
        Outcome outcome = finalize();
        mine.set_value(outcome);
        done();
        return outcome;
    } catch (...) {
        mine.set_exception(std::current_exception());
        done();
        throw;
    }
}

namespace {

// Puts a refused finalize's import back under way now, as the server's own
// write; when the database cannot take it now (held by another process,
// full), again a while later beside the requests, and at the latest at the
// next start.
void reopenRefused(ServerContext &ctx, const std::string &key, const std::function<void(Db &)> &reopen, int tries)
{
    try {
        ServerContext::OwnWrites own;
        inTransaction(ctx.db, [&] {
            reopen(ctx.db);
            return true;
        });
        return;
    } catch (const std::exception &e) {
        std::cerr << "putting a refused finalize back under way: " << e.what() << std::endl;
    }
    if (tries > 1)
        ctx.work.post(
            key, [&ctx, key, reopen, tries] { reopenRefused(ctx, key, reopen, tries - 1); }, std::chrono::seconds(1));
}

Outcome finalizeSteps(ServerContext &ctx, Finalizing &f, bool replacing, std::optional<StepSize> moving);

// A finalize whose lines were being moved early goes on with the step size
// those moves measured.
Outcome finalizeInSteps(ServerContext &ctx, Finalizing &f, bool replacing, std::optional<StepSize> moving);

} // namespace

Outcome finalizeInSteps(ServerContext &ctx, Finalizing &f, bool replacing)
{
    return finalizeInSteps(ctx, f, replacing, std::nullopt);
}

namespace {

Outcome finalizeInSteps(ServerContext &ctx, Finalizing &f, bool replacing, std::optional<StepSize> moving)
{
    constexpr int kReopenTries = 60;
    const std::string key = f.name() + " reopen " + std::to_string(f.id());
    try {
        Outcome outcome = finalizeSteps(ctx, f, replacing, std::move(moving));
        if (outcome.status == 507)
            reopenRefused(ctx, key, f.reopener(), kReopenTries);
        return outcome;
    } catch (...) {
        reopenRefused(ctx, key, f.reopener(), kReopenTries);
        throw;
    }
}

} // namespace

void reopenInterrupted(Db &db, const std::string &kind, const std::function<void(Db &)> &reopen)
{
    try {
        inTransaction(db, [&] {
            reopen(db);
            return true;
        });
    } catch (const std::exception &e) {
        std::cerr << "putting the interrupted " << kind << " finalizes back under way: " << e.what() << std::endl;
    }
}

namespace {

Outcome finalizeSteps(ServerContext &ctx, Finalizing &f, bool replacing, std::optional<StepSize> measured)
{
    Db &db = ctx.db;
    const long long step = (long long)ctx.cfg.importStepLines, maxStep = (long long)ctx.cfg.importStepMaxLines;
    const std::string at = "_" + std::to_string(f.id());
    // The lines are moved in unseen, each step only while the import is
    // still this finalize's.
    StepSize moving = measured ? std::move(*measured) : StepSize(StepSize::firstOf(step, maxStep), maxStep, &ctx.room);
    for (;;) {
        pauseForTest(ctx.cfg, f.name() + "_moving" + at);
        std::optional<long long> moved;
        try {
            moved = moving.step(db, [&]() -> std::optional<long long> {
                if (!f.stillMoving(db))
                    return std::nullopt;
                return f.moveStep(db, moving.lines());
            });
        } catch (const NoRoom &) {
            // Not into the room kept for sign-ins and small saves: asked
            // again, the finalize goes on from here.
            return {507, kNoRoomToFinishRefusal, {}};
        }
        if (!moved)
            return f.ended(db);
        if (*moved == 0)
            break;
        letOthersWrite(db);
    }
    f.moved(db);
    // Whether a user who may not replace others' documents may finalize:
    // asked here, outside the write connection, and again at the switch if
    // the stored imports changed meanwhile (an import finished between the
    // steps, or while a stopped server's finalize waited to be asked again).
    const long long checkedAt = f.revision(db);
    std::optional<std::string> refused;
    if (!replacing)
        refused = f.replacementRefusal(db);
    // The lines it replaces are marked in steps of whole days (unseen once
    // it is done), as many days as make about the lines a step's time allows.
    const std::vector<Db::Row> days = refused ? std::vector<Db::Row>() : f.markingDays(db);
    StepSize marking(StepSize::firstOf(step, maxStep), maxStep, &ctx.room);
    for (size_t from = 0; from < days.size();) {
        size_t end = from;
        bool marked = false;
        try {
            // (The days of a step are counted once its room is had.)
            marked = marking.step(db, [&] {
                long long inRun = 0;
                do
                    inRun += days[end++].at("n").get<long long>();
                while (end < days.size() && inRun < marking.lines());
                if (!f.stillMoving(db))
                    return false;
                f.markReplaced(db, days[from].at("day"), days[end - 1].at("day"));
                return true;
            });
        } catch (const NoRoom &) {
            return {507, kNoRoomToFinishRefusal, {}};
        }
        if (!marked)
            return f.ended(db);
        from = end;
        letOthersWrite(db);
        pauseForTest(ctx.cfg, f.name() + "_marking" + at);
    }
    try {
        if (!refused && !f.beforeSwitch(db))
            return f.ended(db);
    } catch (const NoRoom &) {
        return {507, kNoRoomToFinishRefusal, {}};
    }
    letOthersWrite(db);
    pauseForTest(ctx.cfg, f.name() + "_finalize" + at);
    // One short transaction asks every rule again and shows it: a rule
    // that refuses takes the import out unseen, and its lines go after.
    const Outcome outcome = inStep(db, [&]() -> Outcome {
        if (!f.stillMoving(db))
            return f.ended(db);
        const auto dropped = [&](Outcome why) {
            f.drop(db, why);
            return why;
        };
        if (auto nothing = f.nothingStored(db))
            return dropped({422, std::move(*nothing), {}});
        // A document the file keeps fewer lines of than are stored now
        // (another import may have stored it since the start) is not
        // shrunk, whoever finalizes.
        if (auto shrinking = f.shrinkingRefusal(db))
            return dropped({409, std::move(*shrinking), {}});
        const bool changed = f.revision(db) != checkedAt;
        if (!replacing && changed)
            refused = f.replacementRefusal(db);
        if (refused)
            return dropped({403, *refused, {}});
        // A finished import of the very same file: this one stores nothing.
        if (auto same = f.sameFileRefusal(db))
            return dropped({403, std::move(*same), {}});
        return f.complete(db, changed);
    });
    f.removeAfter();
    return outcome;
}

// The stats object of a finished import, as its finalize answers it.
Json storedStats(Db &db, const LineImport &kind, long long id)
{
    // (An import gone meanwhile answers no figures.)
    return db.one("SELECT period_from, period_to, line_count, working_days, unique_skus, total_qty, doc_count, "
                  "skipped_lines, replaced_documents FROM " + kind.imports() + " WHERE id = ?",
                  {id})
        .rowOr(Json::object());
}

// The summary figures of an import from its stored lines: read (outside a
// transaction, on a read connection), then written.
// `table`: the lines' table, or the staging one (stagedSummaryOf).
Db::MaybeRow summaryOf(Db &db, const LineImport &kind, long long id, const std::string &table)
{
    return db.one("SELECT MIN(date) AS period_from, MAX(date) AS period_to, COUNT(*) AS line_count, "
                          "COUNT(DISTINCT date) AS working_days, COUNT(DISTINCT sku) AS unique_skus, "
                          "COALESCE(SUM(quantity), 0) AS total_qty, " +
                              kind.docCount + " AS doc_count FROM " + table + " WHERE import_id = ? AND " +
                              kind.keptLines,
                  {id});
}
Db::MaybeRow summaryOf(Db &db, const LineImport &kind, long long id)
{
    return summaryOf(db, kind, id, kind.lineRows());
}
// The same from the staging database, where every line of an import under
// way stays until it is done: read beside the move of its last lines.
// Nullopt for an import whose staged lines may not all be there (one that a
// server of before the staging database had begun to move in, whose moved
// lines it deleted from its staging table; its count was not carried over).
Db::MaybeRow stagedSummaryOf(Db &staging, const LineImport &kind, long long id)
{
    if (!staging.one("SELECT 1 AS whole FROM " + kind.stagedCounts() + " WHERE import_id = ?", {id}))
        return Db::MaybeRow();
    // Each distinct count builds its own set of every line's value: the
    // articles' and the documents' are read beside the rest, each on its
    // own read connection (the finalize waits for the slowest alone).
    const std::string where = " FROM " + kind.staged() + " WHERE import_id = ? AND " + kind.keptLines;
    const auto part = [&staging, id, where](std::string figure) {
        return [&staging, id, where, figure = std::move(figure)] {
            Db::readLong(true);
            return staging.one("SELECT " + figure + " AS n" + where, {id}).value("n", Json());
        };
    };
    std::future<Json> skus, documents;
    try {
        skus = std::async(std::launch::async, part("COUNT(DISTINCT sku)"));
        documents = std::async(std::launch::async, part(kind.docCount));
    } catch (const std::system_error &) {
        return summaryOf(staging, kind, id, kind.staged()); // no thread to be had: in one read
    }
    const Db::MaybeRow rest = staging.one("SELECT MIN(date) AS period_from, MAX(date) AS period_to, COUNT(*) AS "
                                          "line_count, COUNT(DISTINCT date) AS working_days, "
                                          "COALESCE(SUM(quantity), 0) AS total_qty" + where,
                                          {id});
    Json unique = skus.get(), docs = documents.get();
    return rest.visit(
        [&](const Db::Row &r) {
            return Db::MaybeRow(Db::Row{{"period_from", r.at("period_from")},
                                        {"period_to", r.at("period_to")},
                                        {"line_count", r.at("line_count")},
                                        {"working_days", r.at("working_days")},
                                        {"unique_skus", std::move(unique)},
                                        {"total_qty", r.at("total_qty")},
                                        {"doc_count", std::move(docs)}});
        },
        [] { return Db::MaybeRow(); });
}
// (Without figures, as of an import gone meanwhile, nothing is written.)
void writeSummary(Db &db, const LineImport &kind, long long id, const Db::MaybeRow &figures)
{
    figures.visit(
        [&](const Db::Row &s) {
            db.run("UPDATE " + kind.imports() +
                       " SET period_from = ?, period_to = ?, line_count = ?, working_days = ?, unique_skus = ?, "
                       "total_qty = ?, doc_count = ? WHERE id = ?",
                   {s.at("period_from"), s.at("period_to"), s.at("line_count"), s.at("working_days"),
                    s.at("unique_skus"), s.at("total_qty"), s.at("doc_count"), id});
        },
        [] {});
}
void updateSummary(Db &db, const LineImport &kind, long long id) { writeSummary(db, kind, id, summaryOf(db, kind, id)); }


// What makes a line without a document number the same sale as another:
// its day, article, quantity and amounts.
constexpr const char *kTwinColumns[] = {"date",        "sku",        "quantity",      "mpc",
                                        "revenue",     "cost_unit",  "cost_total",    "base_amount",
                                        "vat_amount",  "vat_rate",   "margin_amount", "profit_amount",
                                        "discount_percent", "discount_amount"};

// The stored lines without a document number (over the lines' table) that
// are the identical twins of import `id`'s such lines in `newLines`: the
// same occurrence of the same values within the new import's file as within
// its own, so that two files holding such lines for one day add what
// differs instead of taking each other's place.
std::string twinsOf(const LineImport &kind, const std::string &newLines, long long id)
{
    std::string columns, partition, join;
    for (const char *c : kTwinColumns) {
        columns += std::string(", ") + c;
        partition += std::string(partition.empty() ? "" : ", ") + c;
        join += std::string(" AND o.") + c + " IS w." + c;
    }
    const std::string ownLines = newLines + " WHERE import_id = " + std::to_string(id) + " AND (" + kind.numberless + ")";
    // A stored line keeps the occurrence it had in its file (numberTwins):
    // a twin taken out of its import before does not move the others'.
    return "SELECT o.id FROM (SELECT id" + columns + ", COALESCE(twin_occurrence, ROW_NUMBER() OVER (PARTITION BY "
           "import_id, " + partition + " ORDER BY id)) AS n FROM " + kind.lineRows() + " WHERE " + kind.numberless +
           " AND import_id <> " + std::to_string(id) + " AND date IN (SELECT date FROM " + ownLines +
           ")) o JOIN (SELECT " + partition + ", ROW_NUMBER() OVER (PARTITION BY " + partition +
           " ORDER BY id) AS n FROM " + ownLines + ") w ON o.n = w.n" + join;
}

// A condition on a stored line (over the lines' table or view, with the
// one parameter the new import's id, then those of `days`): import `id`'s
// lines in `newLines` replace it. A line of a document is replaced by the
// new lines of the same document; a line without a document number only by
// its identical twin (twinsOf). `days` narrows the new lines looked at
// (" AND date BETWEEN ? AND ?"), empty for all.
std::string replacedBy(const LineImport &kind, const std::string &newLines, long long id, const std::string &days = {})
{
    const std::string numbered = kind.numberless.empty() ? std::string() : " AND NOT (" + kind.numberless + ")";
    const std::string condition = "(" + kind.docKey + ") IN (SELECT DISTINCT " + kind.docKey + " FROM " + newLines +
                                  " WHERE +import_id = ?" + days + numbered + ")";
    if (kind.numberless.empty())
        return condition;
    return "(" + condition + " OR ((" + kind.numberless + ") AND id IN (" + twinsOf(kind, newLines, id) + ")))";
}

// Numbers each line of import `id` without a document number by its
// occurrence among the alike lines of its file (kTwinColumns), kept with the
// line: replacedBy matches twins by it.
void numberTwins(Db &db, const LineImport &kind, long long id)
{
    if (kind.numberless.empty())
        return;
    std::string partition;
    for (const char *c : kTwinColumns)
        partition += std::string(partition.empty() ? "" : ", ") + c;
    // Found through the index of the lines without a number ("+import_id":
    // by the import's index every line of the import would be read, in the
    // switch's transaction).
    db.run("UPDATE " + kind.lineRows() + " SET twin_occurrence = w.n FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY " +
               partition + " ORDER BY id) AS n FROM " + kind.lineRows() + " WHERE " + kind.numberless +
               " AND +import_id = ?) w WHERE " + kind.lineRows() + ".id = w.id",
           {id});
}

// The lines of finished imports whose documents import `id`'s lines (moved
// in, not yet seen) hold too, on the days [from, to], are marked as replaced
// by it: unseen once it is done. Lines of the same file's earlier imports
// are left (they go whole with their import), and so are lines another
// finished import has replaced already, and those of the imports in
// `whole` (taken as a whole: wholeReplaced). Answers how many it marked.
long long markReplaced(Db &db, const LineImport &kind, long long id, const Json &from, const Json &to,
                       const std::vector<long long> &whole = {})
{
    std::string besides;
    for (const long long w : whole)
        besides += (besides.empty() ? " AND +import_id NOT IN (" : ", ") + std::to_string(w);
    if (!besides.empty())
        besides += ")";
    const std::string finished = "SELECT id FROM " + kind.imports() + " WHERE state IN ('" + kDone + "', '" +
                                 kReplaced + "')";
    // Both sides are found by their days ("+import_id" keeps the planner
    // on the date index: by the import it would read every line of it in
    // each step).
    return db.run("UPDATE " + kind.lineRows() + " SET replaced_by = ? WHERE date BETWEEN ? AND ? AND +import_id <> ?" +
                      besides + " AND +import_id IN (SELECT id FROM " + kind.imports() + " WHERE state = '" + kDone +
                      "' AND doc_sha256 IS NOT (SELECT doc_sha256 FROM " + kind.imports() +
                      " WHERE id = ?)) AND (replaced_by IS NULL OR replaced_by NOT IN (" + finished + ")) AND " +
                      replacedBy(kind, kind.lineRows(), id, " AND date BETWEEN ? AND ?"),
                  {id, from, to, id, id, id, from, to});
}

// The first and last day of import `id`'s lines ("f", "t"), when a
// finished import holds a line on those days (most files follow on from the
// stored days: none). `summary`: the import's figures, whose period is that
// of every line when the kind keeps every line.
Db::MaybeRow heldPeriod(Db &db, const LineImport &kind, long long id, const Db::MaybeRow &summary)
{
    const auto period =
        summary && kind.keptLines == "1"
            ? Db::MaybeRow(Json{{"f", summary.value("period_from", Json())}, {"t", summary.value("period_to", Json())}})
            : db.one("SELECT MIN(date) AS f, MAX(date) AS t FROM " + kind.lineRows() + " WHERE import_id = ?", {id});
    if (!period.value("f", Json()).is_string() ||
        !db.one("SELECT 1 AS held FROM " + kind.lines() + " WHERE date BETWEEN ? AND ? LIMIT 1",
                {period.value("f", Json()), period.value("t", Json())}))
        return Db::MaybeRow();
    return period;
}

// The days of import `id`'s lines with their count of lines ("day", "n"),
// for markReplaced in steps of days.
std::vector<Db::Row> markingDays(Db &db, const LineImport &kind, long long id)
{
    return db.query("SELECT date AS day, COUNT(*) AS n FROM " + kind.lineRows() +
                        " WHERE import_id = ? GROUP BY date ORDER BY date",
                    {id});
}

// A line of an import that no finished import has replaced.
std::string seenLine(const LineImport &kind)
{
    return "(replaced_by IS NULL OR replaced_by NOT IN (SELECT id FROM " + kind.imports() + " WHERE state IN ('" +
           kDone + "', '" + kReplaced + "')))";
}

// The finished imports (of other files) whose every seen line import `id`
// replaces: a document of its own on the same day, no line without a
// document number (those go by their twins). Such an import is taken out
// as a whole at the switch and removed by its id after, instead of each of
// its lines marked (the marking's writes cost about twice the move). Read
// outside a transaction; asked again in none: the switch marks line by line
// whenever the stored imports changed meanwhile. `othersHeld`: whether
// another finished import may hold lines of those days (one whose period is
// not known to hold all its lines counts).
std::vector<long long> wholeReplaced(Db &db, const LineImport &kind, long long id, const Json &from, const Json &to,
                                     bool &othersHeld)
{
    std::vector<long long> whole;
    othersHeld = false;
    const std::string numbered = kind.numberless.empty() ? std::string("1") : "NOT (" + kind.numberless + ")";
    const std::string uncovered =
        "(" + kind.docKey + ") NOT IN (SELECT " + kind.docKey + " FROM " + kind.lineRows() + " WHERE import_id = ? AND " +
        numbered + ")";
    // (A period of kept lines only, or none, may not hold every line.)
    const bool periodsWhole = kind.keptLines == "1";
    for (const Db::Row &other : db.query("SELECT id, doc_sha256 IS (SELECT doc_sha256 FROM " + kind.imports() +
                                             " WHERE id = ?) AS same FROM " + kind.imports() +
                                             " WHERE state = ? AND id <> ? AND COALESCE(period_from <= ? AND period_to "
                                             ">= ?, 1) ORDER BY id",
                                         {id, kDone, id, to, from})) {
        const long long otherId = other.at("id").get<long long>();
        // (The same file's earlier import goes whole with it; its lines
        // are not marked.)
        if (other.at("same") == Json(1))
            continue;
        if (!db.one("SELECT 1 AS left FROM " + kind.lineRows() + " WHERE import_id = ? AND " + seenLine(kind) +
                        " AND (NOT (" + numbered + ") OR " + uncovered + ") LIMIT 1",
                    {otherId, id}) &&
            db.one("SELECT 1 AS held FROM " + kind.lineRows() + " WHERE import_id = ? AND " + seenLine(kind) + " LIMIT 1",
                   {otherId}))
            whole.push_back(otherId);
        else
            othersHeld = true;
    }
    othersHeld = othersHeld || !periodsWhole;
    return whole;
}

// What a finalize's switch writes of the imports whose lines it replaced:
// their figures without those lines, read before the switch.
struct Replacement
{
    long long documents = 0; // the documents of other files replaced
    std::vector<std::pair<Json, Db::MaybeRow>> touched; // import id, its figures after (none: no line left)
    // Per import whose documents it takes: "from_import", "from_name",
    // "from_at" and "documents" (kept with it: deleting it takes them too).
    std::vector<Db::Row> takenFrom;
};

// The figures of the other imports that import `id` replaces lines of, as
// they are once it is done; those in `whole` it replaces as a whole.
Replacement replacementOf(Db &db, const LineImport &kind, long long id, const std::vector<long long> &whole = {})
{
    Replacement r;
    std::string wholeIds;
    for (const long long w : whole)
        wholeIds += (wholeIds.empty() ? "" : ", ") + std::to_string(w);
    // Its replaced lines: those marked, and every seen line of the whole ones.
    const std::string replaced = "SELECT DISTINCT import_id, " + kind.docKey + " FROM " + kind.lineRows() +
                                 " WHERE replaced_by = ?" +
                                 (whole.empty() ? std::string()
                                                : " UNION SELECT import_id, " + kind.docKey + " FROM " + kind.lineRows() +
                                                      " WHERE import_id IN (" + wholeIds + ") AND " + seenLine(kind));
    // Read in one pass: per import its documents, and how many of them it
    // is the one holder counted of (summed: each document once, though two
    // imports held it).
    for (Db::Row &from : db.query("SELECT t.import_id AS from_import, i.doc_name AS from_name, i.uploaded_at_utc AS "
                                  "from_at, COUNT(*) AS documents, SUM(t.first) AS firsts, i.id IS NOT NULL AS known "
                                  "FROM (SELECT import_id, ROW_NUMBER() OVER (PARTITION BY " + kind.docKey +
                                      ") = 1 AS first FROM (" + replaced + ")) t LEFT JOIN " + kind.imports() +
                                      " i ON i.id = t.import_id GROUP BY t.import_id ORDER BY t.import_id",
                                  {id})) {
        r.documents += from.at("firsts").get<long long>();
        if (from.at("known") == Json(1))
            r.takenFrom.push_back(std::move(from));
    }
    for (const long long w : whole)
        r.touched.emplace_back(Json(w), Db::MaybeRow());
    const std::string finished = "SELECT id FROM " + kind.imports() + " WHERE state IN ('" + kDone + "', '" +
                                 kReplaced + "')";
    for (const auto &t : db.query("SELECT DISTINCT import_id FROM " + kind.lineRows() + " WHERE replaced_by = ?", {id})) {
        const Json other = t.at("import_id");
        if (std::find(whole.begin(), whole.end(), other.get<long long>()) != whole.end())
            continue;
        // Its lines that stay seen: neither replaced now nor before.
        const std::string staying = "import_id = ? AND (replaced_by IS NULL OR (replaced_by <> ? AND replaced_by "
                                    "NOT IN (" + finished + ")))";
        if (!db.one("SELECT 1 AS left FROM " + kind.lineRows() + " WHERE " + staying + " LIMIT 1", {other, id})) {
            r.touched.emplace_back(other, Db::MaybeRow());
            continue;
        }
        r.touched.emplace_back(
            other, db.one("SELECT MIN(date) AS period_from, MAX(date) AS period_to, COUNT(*) AS line_count, "
                          "COUNT(DISTINCT date) AS working_days, COUNT(DISTINCT sku) AS unique_skus, "
                          "COALESCE(SUM(quantity), 0) AS total_qty, " +
                              kind.docCount + " AS doc_count FROM " + kind.lineRows() + " WHERE " + staying + " AND " +
                              kind.keptLines,
                          {other, id}));
    }
    return r;
}

// Whether the lines import `id` marked on the days [from, to] may have
// changed since they were marked: another finalize under way marked lines
// of those days too.
bool marksOverlapped(Db &db, const LineImport &kind, long long id, const Json &from, const Json &to)
{
    return db
        .one("SELECT 1 AS other FROM " + kind.lineRows() + " WHERE replaced_by IN (SELECT id FROM " + kind.imports() +
                 " WHERE state = ? AND id <> ?) AND date BETWEEN ? AND ? LIMIT 1",
             {kMoving, id, from, to})
        .has_value();
}

// At the switch, in its transaction: the imports import `id` replaced lines
// of take their figures without them (or go, with none left). Answers how
// many documents of other files it replaced.
long long applyReplacement(Db &db, const LineImport &kind, long long id, const Replacement &r)
{
    for (const auto &[other, figures] : r.touched) {
        if (figures)
            writeSummary(db, kind, other.get<long long>(), figures);
        else
            db.run("UPDATE " + kind.imports() + " SET state = ? WHERE id = ?", {kReplaced, other});
    }
    db.run("DELETE FROM " + kind.takenFrom() + " WHERE import_id = ?", {id});
    for (const Db::Row &from : r.takenFrom)
        db.run("INSERT INTO " + kind.takenFrom() + "(import_id, from_import, from_name, from_at, documents) "
               "VALUES(?, ?, ?, ?, ?)",
               {id, from.at("from_import"), from.at("from_name"), from.at("from_at"), from.at("documents")});
    return r.documents;
}

// The documents import `id` took from other imports that are still its
// own: each earlier import's name, time and count, no more than the
// documents it holds now (a later file may have taken some of them on).
// A deletion of it takes them with it; the client's question names them.
Json takenFromOf(Db &db, const LineImport &kind, long long id)
{
    Json out = Json::array();
    for (const Db::Row &r : db.query("SELECT t.from_name, t.from_at, MIN(t.documents, i.doc_count) AS documents FROM " +
                                         kind.takenFrom() + " t JOIN " + kind.imports() +
                                         " i ON i.id = t.import_id WHERE t.import_id = ? ORDER BY t.from_import",
                                     {id}))
        if (r.at("documents").is_number_integer() && r.at("documents").get<long long>() > 0)
            out.push_back(Json{{"doc_name", r.at("from_name")},
                               {"uploaded_at_utc", r.at("from_at")},
                               {"documents", r.at("documents")}});
    return out;
}

// For a user who may not replace what other imports stored: why import
// `id`'s lines in `source` (staged, or moved in and not yet seen) may not be
// finalized, when they hold documents of other imports (all but the user's
// own earlier imports of a file named `name`), or replace a document with
// lines that are all zero; nullopt when they may.
std::optional<std::string> replacementRefusal(Db &db, const LineImport &kind, long long id, const Json &userId,
                                              const Json &name, const std::string &source)
{
    const auto period = db.one("SELECT MIN(date) AS f, MAX(date) AS t FROM " + source + " WHERE import_id = ?",
                               {id});
    if (!period.value("f", Json()).is_string() ||
        !db.one("SELECT 1 AS held FROM " + kind.lines() + " WHERE date BETWEEN ? AND ? LIMIT 1",
                {period.value("f", Json()), period.value("t", Json())}))
        return std::nullopt;
    const std::string held = replacedBy(kind, source, id);
    const std::string foreign = held + " AND import_id IN (SELECT id FROM " + kind.imports() +
                                " WHERE NOT (user_id IS ? AND doc_name = ?))";
    const auto imports = db.query("SELECT doc_name AS name, uploaded_at_utc AS at FROM " + kind.imports() +
                                      " WHERE id IN (SELECT DISTINCT import_id FROM " + kind.lines() + " WHERE " +
                                      foreign + ") ORDER BY id",
                                  {id, userId, name});
    if (!imports.empty()) {
        const long long documents = db.one("SELECT COUNT(*) AS n FROM (SELECT DISTINCT " + kind.docKey + " FROM " +
                                               kind.lines() + " WHERE " + foreign + ")",
                                           {id, userId, name})
                                        .value("n", 0)
                                        .get<long long>();
        return heldDocumentsRefusal(documents, imports);
    }
    // A line of no quantity and no amount replaces nothing by itself.
    const std::string nothing = allShownAsZero({"quantity"}, {"revenue", "base_amount", "vat_amount", "cost_total",
                                                              "margin_amount", "profit_amount", "discount_amount"});
    const auto zero = db.query("SELECT " + kind.docLabel + " AS label, date FROM " + source +
                                   " WHERE import_id = ? AND (" + kind.docKey + ") IN (SELECT " + kind.docKey +
                                   " FROM " + kind.lines() + " WHERE " + held + ") GROUP BY " + kind.docKey +
                                   " HAVING " + nothing + " ORDER BY date, label",
                               {id, id});
    if (zero.empty())
        return std::nullopt;
    std::vector<std::string> named;
    for (size_t i = 0; i < zero.size() && i < 3; ++i) {
        const Json &label = zero[i].at("label");
        const std::string text = label.is_string() ? label.get<std::string>() : label.dump();
        named.push_back((text == "0" ? std::string("bez broja") : text) + " od " +
                        hrDate(zero[i].at("date").get<std::string>()));
    }
    return zeroDocumentsRefusal(named, (long long)zero.size());
}

// The refusal of a finalize of import `id`, which stored no line.
std::string noStoredLinesRefusal(Db &db, const LineImport &kind, long long id)
{
    const auto skipped = db.one("SELECT skipped_lines FROM " + kind.imports() + " WHERE id = ?", {id});
    const long long n = skipped ? skipped.value("skipped_lines", 0).get<long long>() : 0;
    return "Ništa nije uvezeno: datoteka nema nijednog retka koji se može spremiti" +
           (n > 0 ? " (preskočeno redaka: " + countText(n) + ")." : std::string(".")) +
           " Provjerite datoteku pa pokušajte ponovno.";
}

// The file name of import `id`.
Json nameOf(Db &db, const LineImport &kind, long long id)
{
    const auto row = db.one("SELECT doc_name FROM " + kind.imports() + " WHERE id = ?", {id});
    return row ? row.value("doc_name", Json()) : Json();
}

// The refusal of a file whose very bytes (`digest`) a finished import holds:
// the same file again stores nothing, whoever sends it, and the import list
// keeps its first import and who made it.
std::optional<std::string> sameFileRefusal(Db &db, const LineImport &kind, const Json &digest)
{
    const auto done = db.one("SELECT uploaded_at_utc AS at FROM " + kind.imports() +
                                 " WHERE doc_sha256 = ? AND state = ? ORDER BY id DESC LIMIT 1",
                             {digest, kDone});
    if (!done)
        return std::nullopt;
    return alreadyImportedRefusal(done.value("at", std::string()).get<std::string>());
}

// What a request about one unfinished import answers when that import is
// not there to take it (its row, with "state" and "ended"): nullopt when it
// is open.
std::optional<Outcome> refusalFor(const Db::MaybeRow &import)
{
    if (!import)
        return Outcome{404, "Import ne postoji", {}};
    const std::string state = import.value("state", std::string()).get<std::string>();
    if (state == kSuperseded)
        return Outcome{409, kSupersededRefusal, {}};
    if (state == kDone)
        return Outcome{409, "Uvoz je već završen.", {}};
    if (state == kMoving)
        return Outcome{409, "Uvoz se upravo završava.", {}};
    if (state == kDropped)
        return endingOf(import.value("ended", Json()));
    if (state == kReplaced)
        return Outcome{404, "Import ne postoji", {}};
    return std::nullopt;
}

// What a finalize of import `id` answers once it is no longer moving: what
// its finalize answered, or why it ended.
Outcome endedAnswer(Db &db, const LineImport &kind, long long id)
{
    const auto import = db.one("SELECT state, ended FROM " + kind.imports() + " WHERE id = ?", {id});
    if (import && import.value("state", Json()) == kDone)
        return {200, {}, Json{{"stats", storedStats(db, kind, id)}}};
    return refusalFor(import).value_or(Outcome{409, "Uvoz se upravo završava.", {}});
}

// The earlier finished imports of import `id`'s very file.
std::vector<Db::Row> earlierImportsOf(Db &db, const LineImport &kind, long long id)
{
    return db.query("SELECT id, uploaded_at_utc FROM " + kind.imports() + " WHERE state = ? AND id <> ? AND "
                    "doc_sha256 = (SELECT doc_sha256 FROM " + kind.imports() + " WHERE id = ?) ORDER BY id",
                    {kDone, id, id});
}

// A retail or wholesale import as the one finalize drives it.
class LineFinalizing : public Finalizing
{
public:
    LineFinalizing(ServerContext &ctx, const LineImport &kind, long long id, Json userId,
                   std::future<Db::MaybeRow> stagedSummary)
        : m_ctx(ctx), m_kind(kind), m_id(id), m_userId(std::move(userId)), m_stagedSummary(std::move(stagedSummary))
    {
    }
    std::string name() const override { return m_kind.name; }
    long long id() const override { return m_id; }
    bool stillMoving(Db &db) override
    {
        const auto s = db.one("SELECT state FROM " + m_kind.imports() + " WHERE id = ?", {m_id});
        return s && s.value("state", Json()) == kMoving;
    }
    long long moveStep(Db &db, long long limit) override { return moveStagedStep(db, m_kind, m_id, limit); }
    // Its summary was read from its staged lines while the last of them
    // were moved in.
    void moved(Db &db) override
    {
        m_summary = m_stagedSummary.valid() ? m_stagedSummary.get() : Db::MaybeRow();
        if (!m_summary)
            m_summary = summaryOf(db, m_kind, m_id);
    }
    long long revision(Db &db) override { return revisionOf(db, m_kind.state()); }
    std::optional<std::string> replacementRefusal(Db &db) override
    {
        return imports::replacementRefusal(db, m_kind, m_id, m_userId, nameOf(db, m_kind, m_id), m_kind.lineRows());
    }
    std::vector<Db::Row> markingDays(Db &db) override
    {
        const Db::MaybeRow period = heldPeriod(db, m_kind, m_id, m_summary);
        if (!period)
            return {};
        bool othersHeld = true;
        m_whole = wholeReplaced(db, m_kind, m_id, period.value("f", Json()), period.value("t", Json()), othersHeld);
        // No line is left to mark one by one: the days are not read.
        if (!othersHeld)
            return {};
        return imports::markingDays(db, m_kind, m_id);
    }
    void markReplaced(Db &db, const Json &from, const Json &to) override
    {
        imports::markReplaced(db, m_kind, m_id, from, to, m_whole);
    }
    // What its switch writes of the imports it replaced lines of is read
    // before it, and its summary written.
    bool beforeSwitch(Db &db) override
    {
        m_replacement = replacementOf(db, m_kind, m_id, m_whole);
        return inStep(db, [&] {
            if (!stillMoving(db))
                return false;
            writeSummary(db, m_kind, m_id, m_summary);
            return m_summaryWritten = true;
        });
    }
    std::optional<std::string> nothingStored(Db &db) override
    {
        // The lines its chunks skipped, counted in the staging database, and
        // those the client's reader left out of the file.
        db.run("UPDATE " + m_kind.imports() + " SET skipped_lines = COALESCE((SELECT skipped FROM " +
                   m_kind.stagedCounts() + " WHERE import_id = ?) + left_out_lines, skipped_lines) WHERE id = ?",
               {m_id, m_id});
        if (db.one("SELECT 1 AS stored FROM " + m_kind.lineRows() + " WHERE import_id = ? LIMIT 1", {m_id}))
            return std::nullopt;
        return noStoredLinesRefusal(db, m_kind, m_id);
    }
    std::optional<std::string> shrinkingRefusal(Db &db) override
    {
        const auto named = db.one("SELECT short_documents FROM " + m_kind.imports() + " WHERE id = ?", {m_id});
        if (!named || !named.value("short_documents", Json()).is_string())
            return std::nullopt;
        return imports::shrinkingRefusal(db, m_kind, jsonOf(named.value("short_documents", std::string()).get<std::string>()));
    }
    std::optional<std::string> sameFileRefusal(Db &db) override
    {
        const auto earlier = earlierImportsOf(db, m_kind, m_id);
        if (earlier.empty())
            return std::nullopt;
        return alreadyImportedRefusal(earlier.back().at("uploaded_at_utc").get<std::string>());
    }
    Outcome complete(Db &db, bool changed) override
    {
        if (!m_summaryWritten)
            writeSummary(db, m_kind, m_id, m_summary);
        // Stored imports changed since the lines were marked (another
        // finalize, a deletion), or another finalize under way marked lines
        // too: marked again here, whole (seldom).
        const Json &from = m_summary.value("period_from", Json()), &to = m_summary.value("period_to", Json());
        if (!m_replacement || changed || marksOverlapped(db, m_kind, m_id, from, to)) {
            m_whole.clear();
            imports::markReplaced(db, m_kind, m_id, from, to);
            m_replacement = replacementOf(db, m_kind, m_id);
        }
        // Every document the file holds that a stored import holds too is
        // replaced.
        const long long replaced = applyReplacement(db, m_kind, m_id, *m_replacement);
        // Its lines without a number keep their occurrence in the file, by
        // which a later file's twins replace them.
        numberTwins(db, m_kind, m_id);
        db.run("UPDATE " + m_kind.imports() + " SET replaced_documents = ?, state = ? WHERE id = ?",
               {replaced, kDone, m_id});
        if (m_kind.afterChange)
            m_kind.afterChange(db, from, to);
        Json stats = storedStats(db, m_kind, m_id);
        bumpRevision(db, m_kind.state());
        return {200, {}, Json{{"stats", std::move(stats)}}};
    }
    void drop(Db &db, const Outcome &why) override
    {
        // Its lines, moved in unseen, go in steps after.
        db.run("UPDATE " + m_kind.imports() + " SET state = ?, ended = ? WHERE id = ?",
               {kDropped, endingText(why), m_id});
    }
    Outcome ended(Db &db) override { return endedAnswer(db, m_kind, m_id); }
    std::function<void(Db &)> reopener() const override
    {
        return [imports = m_kind.imports(), id = m_id](Db &db) {
            db.run("UPDATE " + imports + " SET state = ? WHERE id = ? AND state = ?", {kOpen, id, kMoving});
        };
    }
    void removeAfter() override
    {
        purgeReplacedAfter(m_ctx, m_kind, (long long)m_ctx.cfg.importStepLines, (long long)m_ctx.cfg.importStepMaxLines);
    }

private:
    ServerContext &m_ctx;
    const LineImport &m_kind;
    const long long m_id;
    const Json m_userId;
    std::future<Db::MaybeRow> m_stagedSummary;
    Db::MaybeRow m_summary;
    std::optional<Replacement> m_replacement;
    std::vector<long long> m_whole; // the imports it replaces as a whole (wholeReplaced)
    bool m_summaryWritten = false;
};

// A retail or wholesale upload as the one start asks it: one user's upload
// of a file goes on beside another's only where the user may not replace
// imports (one who may takes its place).
class LineStarting : public Starting
{
public:
    LineStarting(const LineImport &kind, const Json &body, std::string sessionKey, Json userId, bool replacing)
        : m_kind(kind), m_body(body), m_name(member(body, "filename")), m_digest(member(body, "file_sha256")),
          m_sessionKey(std::move(sessionKey)), m_userId(std::move(userId)), m_replacing(replacing)
    {
    }
    std::optional<std::string> sameFileRefusal(Db &db) override { return imports::sameFileRefusal(db, m_kind, m_digest); }
    // Kept with the import: the finalize asks again, as another import may
    // store such a document meanwhile.
    std::optional<std::string> shrinkingRefusal(Db &db) override
    {
        return imports::shrinkingRefusal(db, m_kind, member(m_body, "short_documents"));
    }
    void endAbandoned(Db &db) override
    {
        db.run("UPDATE " + m_kind.imports() + " SET state = '" + kDropped + "', ended = ? WHERE state NOT IN ('" + kDone +
                   "', '" + kReplaced + "', '" + kDropped + "') AND uploaded_at_utc < datetime(?, ?)",
               {endingText({409, kAbandonedRefusal, {}}), utcNowText("%Y-%m-%d %H:%M:%S"), kAbandonedAfter});
    }
    std::optional<std::string> otherUploadRefusal(Db &db) override
    {
        if (!m_replacing && db.one("SELECT id FROM " + m_kind.imports() +
                                       " WHERE state IN (?, ?) AND doc_sha256 = ? AND user_id IS NOT ? LIMIT 1",
                                   {kOpen, kMoving, m_digest, m_userId}))
            return std::string(kOtherUploadRefusal);
        return std::nullopt;
    }
    long long openOfUser(Db &db) override
    {
        return db.one("SELECT COUNT(*) AS n FROM " + m_kind.imports() +
                          " WHERE state = ? AND user_id IS ? AND doc_sha256 IS NOT ?",
                      {kOpen, m_userId, m_digest})
            .value("n", 0)
            .get<long long>();
    }
    void supersede(Db &db) override
    {
        db.run("UPDATE " + m_kind.imports() + " SET state = ? WHERE state IN (?, ?) AND doc_sha256 = ?",
               {kSuperseded, kOpen, kMoving, m_digest});
    }
    long long insert(Db &db) override
    {
        const Json &shortDocuments = member(m_body, "short_documents");
        return db.insert("INSERT INTO " + m_kind.imports() +
                             "(doc_name, doc_sha256, uploaded_at_utc, state, session_key, user_id, short_documents, "
                             "left_out_lines) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                         {m_name, m_digest, utcNowText(), kOpen, m_sessionKey, m_userId,
                          shortDocuments.is_array() && !shortDocuments.empty() ? Json(shortDocuments.dump()) : Json(),
                          wholeIn(member(m_body, "left_out_lines"), 0, kMaxId).value_or(0)});
    }

private:
    const LineImport &m_kind;
    const Json &m_body;
    const Json m_name, m_digest;
    const std::string m_sessionKey;
    const Json m_userId;
    const bool m_replacing;
};

std::string tableSql(const LineImport &kind, const std::string &table, bool staged)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table + "(id INTEGER PRIMARY KEY" +
                      (staged ? "" : " AUTOINCREMENT") + ", import_id INTEGER NOT NULL";
    for (size_t i = 0; i < kLineFieldCount; ++i) {
        std::string decl = kLineColumns[i].decl;
        for (const auto &[field, own] : kind.columnDecls)
            if (field == i)
                decl = own;
        // Staged lines are checked when they are moved in.
        if (staged)
            decl = decl.substr(0, decl.find(' '));
        sql += std::string(", ") + kLineColumns[i].column + " " + decl;
    }
    for (const auto &[name, decl] : kind.extraColumns)
        sql += ", " + name + " " + decl;
    return sql + ", uploaded_at_utc TEXT NOT NULL)";
}

} // namespace

Json summarize(Db &db, const LineImport &kind, long long id)
{
    updateSummary(db, kind, id);
    if (kind.afterChange) {
        const auto all =
            db.one("SELECT MIN(date) AS f, MAX(date) AS t FROM " + kind.lineRows() + " WHERE import_id = ?", {id});
        kind.afterChange(db, all.value("f", Json()), all.value("t", Json()));
    }
    return storedStats(db, kind, id);
}

void installLineImport(ServerContext &ctx, const LineImport &kind)
{
    Db &db = ctx.db;
    // A database of before the lines' view keeps its lines in a table of
    // the view's name (its indexes go with it).
    if (const auto old = db.one("SELECT type FROM sqlite_schema WHERE name = ?", {kind.lines()});
        old && old.value("type", Json()) == "table")
        db.exec("ALTER TABLE " + kind.lines() + " RENAME TO " + kind.lineRows());
    db.exec("CREATE TABLE IF NOT EXISTS " + kind.imports() +
            "(id INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, doc_sha256 TEXT, "
            "uploaded_at_utc TEXT NOT NULL, period_from TEXT, period_to TEXT, "
            "working_days INTEGER NOT NULL DEFAULT 0, line_count INTEGER NOT NULL DEFAULT 0, "
            "unique_skus INTEGER NOT NULL DEFAULT 0, total_qty REAL NOT NULL DEFAULT 0, "
            "doc_count INTEGER NOT NULL DEFAULT 0, note TEXT); "
            "CREATE INDEX IF NOT EXISTS " + kind.imports() + "_sha ON " + kind.imports() + "(doc_sha256); " +
            tableSql(kind, kind.lineRows(), false) + "; " + kind.indexSql);
    // The staging table has no index of its own: it holds only the lines of
    // imports under way, read in the order they came, and an index would
    // cost every line twice more (stored, then deleted).
    Db &staging = ctx.staging;
    staging.exec(tableSql(kind, kind.staged(), true) + "; CREATE TABLE IF NOT EXISTS " + kind.stagedCounts() +
                 "(import_id INTEGER PRIMARY KEY, lines INTEGER NOT NULL DEFAULT 0, "
                 "skipped INTEGER NOT NULL DEFAULT 0)");
    addColumnIfMissing(staging, kind.stagedCounts(), "bytes", "INTEGER NOT NULL DEFAULT 0");
    createChunkTable(staging);
    // Imports written before imports were staged were all finished.
    addColumnIfMissing(db, kind.imports(), "state", "TEXT NOT NULL DEFAULT 'done'");
    addColumnIfMissing(db, kind.imports(), "skipped_lines", "INTEGER NOT NULL DEFAULT 0");
    // The session that started an unfinished import (the digest of its key),
    // and its user.
    addColumnIfMissing(db, kind.imports(), "session_key", "TEXT");
    addColumnIfMissing(db, kind.imports(), "user_id", "INTEGER");
    // The documents of earlier imports that an import's finalize replaced.
    addColumnIfMissing(db, kind.imports(), "replaced_documents", "INTEGER NOT NULL DEFAULT 0");
    // And whose they were, by import (named as they were then: an import
    // all of whose documents went is gone).
    db.exec("CREATE TABLE IF NOT EXISTS " + kind.takenFrom() +
            "(import_id INTEGER NOT NULL, from_import INTEGER NOT NULL, from_name TEXT, from_at TEXT, "
            "documents INTEGER NOT NULL, PRIMARY KEY(import_id, from_import))");
    // The lines an unfinished import held staged (a user's are capped), of
    // a database of before the staging database (kept there since).
    addColumnIfMissing(db, kind.imports(), "staged_lines", "INTEGER NOT NULL DEFAULT 0");
    // How far an import's staged lines are moved in (the last staged id).
    addColumnIfMissing(db, kind.imports(), "moved_to", "INTEGER NOT NULL DEFAULT 0");
    // The documents the client said lost lines in its file (short_documents
    // at the start), asked again at the switch.
    addColumnIfMissing(db, kind.imports(), "short_documents", "TEXT");
    // Why an import under way ended without being finalized (endingText).
    addColumnIfMissing(db, kind.imports(), "ended", "TEXT");
    // The lines of its file the client's reader left out (the start's
    // "left_out_lines"): counted with those its chunks skipped.
    addColumnIfMissing(db, kind.imports(), "left_out_lines", "INTEGER NOT NULL DEFAULT 0");
    // A line's occurrence among the alike lines without a document number
    // of its file (numberTwins).
    addColumnIfMissing(db, kind.lineRows(), "twin_occurrence", "INTEGER");
    // The lines without a document number, few beside the others, by day:
    // their twins are found there without reading the import's other lines.
    if (!kind.numberless.empty())
        db.exec("CREATE INDEX IF NOT EXISTS " + kind.lineRows() + "_numberless ON " + kind.lineRows() +
                "(date, import_id) WHERE " + kind.numberless);
    createStateTable(db, kind.state());
    createChunkTable(db);
    // The analyses see the lines of finished imports only. (Its columns are
    // the table's as they are when it is read, added ones included.)
    // A line a finished import replaced is unseen too ("replaced_by").
    addColumnIfMissing(db, kind.lineRows(), "replaced_by", "INTEGER");
    db.exec("CREATE INDEX IF NOT EXISTS " + kind.lineRows() + "_replaced ON " + kind.lineRows() +
            "(replaced_by) WHERE replaced_by IS NOT NULL");
    // Made again only when it changed: a start writes nothing it need not
    // (on a full disk it could not).
    const std::string view = "CREATE VIEW " + kind.lines() + " AS SELECT * FROM " + kind.lineRows() +
                             " WHERE import_id IN (SELECT id FROM " + kind.imports() + " WHERE state = '" + kDone +
                             "') AND (replaced_by IS NULL OR replaced_by NOT IN (SELECT id FROM " + kind.imports() +
                             " WHERE state IN ('" + kDone + "', '" + kReplaced + "')))";
    if (const auto stored = db.one("SELECT sql FROM main.sqlite_schema WHERE type = 'view' AND name = ?", {kind.lines()});
        !stored || stored.value("sql", Json()) != view)
        db.exec("DROP VIEW IF EXISTS " + kind.lines() + "; " + view);
    const long long step = (long long)ctx.cfg.importStepLines;
    const long long maxStep = (long long)ctx.cfg.importStepMaxLines;
    // A database of before the staging database kept the staged lines of
    // its imports under way (and their chunks' answers) in its own tables:
    // they go on in the staging database.
    if (db.one("SELECT 1 AS old FROM main.sqlite_schema WHERE type = 'table' AND name = ?", {kind.staged()})) {
        const std::string columns = "id, " + movedColumns(kind);
        inTransaction(staging, [&] {
            staging.run("INSERT OR IGNORE INTO main." + kind.staged() + "(" + columns + ") SELECT " + columns +
                        " FROM stored." + kind.staged());
            staging.run("INSERT OR IGNORE INTO main." + kind.stagedCounts() +
                            "(import_id, lines, skipped) SELECT id, staged_lines, skipped_lines FROM stored." +
                            kind.imports() + " WHERE state = ?",
                        {kOpen});
            staging.run("INSERT OR IGNORE INTO main.import_chunks(kind, import_id, digest, answer, body_sha256) "
                        "SELECT kind, import_id, digest, answer, body_sha256 FROM stored.import_chunks WHERE kind = ?",
                        {kind.name});
            return true;
        });
        db.run("DELETE FROM main.import_chunks WHERE kind = ?", {kind.name});
        db.exec("DROP TABLE main." + kind.staged());
    }
    // A finalize a stopped server left under way is under way again: its
    // import is listed, expires and is discarded as any unfinished one, and
    // asked to finish again it goes on where it stopped.
    if (db.one("SELECT 1 AS moving FROM " + kind.imports() + " WHERE state = ? LIMIT 1", {kMoving}))
        reopenInterrupted(db, kind.name, [&kind](Db &d) {
            d.run("UPDATE " + kind.imports() + " SET state = ? WHERE state = ?", {kOpen, kMoving});
        });
    // What a stopped server left is removed beside the requests: the server
    // listens at once, however much there is.
    purgeReplacedAfter(ctx, kind, step, maxStep);
    const std::string prefix = "/" + kind.name;
    const auto early = std::make_shared<EarlyMoves>(ctx, kind, step, maxStep);

    const std::string deleteRoute = "DELETE " + prefix + "_import_delete.php";
    ctx.route("POST", prefix + "_import_start.php", [&ctx, &db, kind, deleteRoute, step, maxStep](const httplib::Request &req,
                                                                                         httplib::Response &res) {
        const Json body = requestJson(req);
        const Json &name = member(body, "filename");
        const Json &digest = member(body, "file_sha256");
        if (!name.is_string() || name.get<std::string>().empty() || name.get<std::string>().size() > 255 ||
            !isSha256Hex(digest))
            return sendError(res, 400, "Neispravan zahtjev (filename, file_sha256)");
        const std::string sessionKey = sessionKeyOf(req);
        const bool replacing = mayReplace(ctx, req, deleteRoute);
        const auto session = ctx.session(req);
        const Json userId = session ? Json(session->userId) : Json();
        const Outcome outcome = inTransaction(db, [&]() -> Outcome {
            LineStarting starting(kind, body, sessionKey, userId, replacing);
            const Started started = startUpload(ctx, starting);
            if (started.refused)
                return *started.refused;
            return {200, {}, Json{{"import_id", started.id}}};
        });
        outcome.send(res);
        purgeReplacedAfter(ctx, kind, step, maxStep);
    });

    const std::string insertSql = chunkInsertSql(kind);
    // (Each database attaches the other: the same text reads on either.)
    // (Each database attaches the other: the same text reads on either.)
    countStaged(ctx, "SELECT COALESCE(SUM(c.lines), 0) AS lines, COALESCE(SUM(c.bytes), 0) AS bytes FROM " +
                         kind.stagedCounts() + " c JOIN " + kind.imports() + " i ON i.id = c.import_id WHERE (?1 AND "
                         "i.state IN ('" + kOpen + "', '" + kMoving + "')) OR (NOT ?1 AND i.state = '" + kOpen +
                         "' AND i.user_id IS ?2)");
    ctx.route("POST", prefix + "_upsert_lines.php", [&ctx, &staging, kind, insertSql, early, step, maxStep](
                                                        const httplib::Request &req, httplib::Response &res) {
        constexpr size_t kMaxRecords = 5000;
        // Read and checked before the connection is taken.
        const Chunk chunk = readChunk(req.body, kind, kMaxRecords);
        if (!chunk.importId || !chunk.hasRecords || chunk.badOffset)
            return sendError(res, 400, "Neispravan zahtjev (import_id, offset, records)");
        if (chunk.records > kMaxRecords)
            return sendError(res, 413, "Previše redaka u jednom dijelu");
        const long long id = *chunk.importId;
        const ChunkKey key = ChunkKey::of(chunk.offset, req.body);
        const std::string sessionKey = sessionKeyOf(req);
        const std::string now = utcNowText();
        long long bytes = 0;
        for (const LineValues &line : chunk.lines) {
            size_t texts = now.size(), numbers = 1;
            for (const LineValue &v : line)
                v.isText() ? texts += v.text.size() : numbers += !v.isNull();
            bytes += stagedRowBytes(texts, numbers);
        }
        // Staged in the staging database, so that the main database's
        // writer (this import's earlier chunks moved in, others' writes)
        // never holds a chunk up. Its import is read while this transaction
        // holds the staging database's writer: a finalize marks its import
        // as moving while it holds that writer, so no chunk is staged for an
        // import that has begun to finalize. What it reads of the main
        // database it reads on that database's own read connections, each
        // read a moment long (a read held through this transaction, through
        // the attachment, would keep the main database's log from starting
        // over while chunks come one after another).
        long long lastId = 0;
        pauseForTest(ctx.cfg, kind.name + "_chunk_arrived");
        const ChunkLogRoom logRoom(staging, req.body.size());
        const Outcome outcome = inTransactionWith(staging, [&](const Db::Transaction &tx) -> Outcome {
            const auto import =
                ctx.db.one("SELECT state, ended, session_key, user_id FROM " + kind.imports() + " WHERE id = ?", {id});
            if (import && import.value("session_key", Json()) != sessionKey)
                return {403, kOtherSessionRefusal, {}};
            if (auto refusal = refusalFor(import))
                return std::move(*refusal);
            if (auto again = repeatedChunk(staging, kind.name, id, key))
                return std::move(*again);
            if (auto refusal = stagingRefusal(ctx, tx, import.value("user_id", Json()), (long long)chunk.lines.size(), bytes))
                return {409, std::move(*refusal), {}};
            pauseForTest(ctx.cfg, kind.name + "_chunk_checked");
            // Asked while this holds the staging database's writer: chunks
            // staged one after another each see the room the last one took.
            // A chunk takes about three times its body: its lines, their
            // place in the log and their copy into the database.
            if (auto refusal = roomRefusal(ctx, tx, 3 * (unsigned long long)req.body.size()))
                return {507, std::move(*refusal), {}};
            Db::Statement &insert = staging.prepared(insertSql);
            long long firstId = 0;
            for (const LineValues &line : chunk.lines) {
                insert.bind(1, id);
                insert.bind(2, std::string_view(now));
                for (size_t i = 0; i < kLineFieldCount; ++i)
                    bindValue(insert, int(i + 3), line[i]);
                insert.run();
                lastId = insert.lastId();
                if (!firstId)
                    firstId = lastId;
            }
            long long kept = (long long)chunk.lines.size();
            if (firstId && kind.afterChunk)
                kept -= kind.afterChunk(staging, kind.staged(), id, firstId);
            staging.run("INSERT INTO " + kind.stagedCounts() + "(import_id, lines, skipped, bytes) VALUES(?, ?, ?, ?) "
                        "ON CONFLICT(import_id) DO UPDATE SET lines = lines + excluded.lines, "
                        "skipped = skipped + excluded.skipped, bytes = bytes + excluded.bytes",
                        {id, kept, chunk.skipped, bytes});
            const Json answer{{"inserted", kept}, {"skipped", chunk.skipped}};
            rememberChunk(staging, kind.name, id, key, answer);
            return {200, {}, answer};
        });
        outcome.send(res);
        if (lastId && outcome.status == 200)
            early->staged(id, lastId);
    }, 16u * 1024 * 1024);

    ctx.route("GET", prefix + "_import_finalize.php", [&ctx, &db, kind, deleteRoute, step, maxStep, early](
                                                          const httplib::Request &req, httplib::Response &res) {
        const auto id = wholeIn(param(req, "import_id"), 1, kMaxId);
        if (!id)
            return sendError(res, 400, "Neispravan import_id");
        const std::string sessionKey = sessionKeyOf(req);
        const bool replacing = mayReplace(ctx, req, deleteRoute);
        const auto session = ctx.session(req);
        const Json userId = session ? Json(session->userId) : Json();
        // Asked before a finalize under way is waited for: its answer is
        // only its own session's.
        if (const auto import = db.one("SELECT session_key FROM " + kind.imports() + " WHERE id = ?", {*id});
            import && import.value("session_key", Json()) != sessionKey)
            return sendError(res, 403, kOtherSessionRefusal);
        const Outcome outcome = finalizeOnce(ctx.cfg, kind.name + "_" + std::to_string(*id), [&]() -> Outcome {
            std::unique_lock fence(ctx.staging.mutex(), std::defer_lock);
            std::optional<Outcome> begun = inTransaction(db, [&]() -> std::optional<Outcome> {
                const auto import =
                    db.one("SELECT state, ended, session_key FROM " + kind.imports() + " WHERE id = ?", {*id});
                if (import && import.value("session_key", Json()) != sessionKey)
                    return Outcome{403, kOtherSessionRefusal, {}};
                // Finalizing again answers what the first finalize did; one
                // a stopped server left goes on where it stopped.
                if (import && import.value("state", Json()) == kDone)
                    return Outcome{200, {}, Json{{"stats", storedStats(db, kind, *id)}}};
                if (import && import.value("state", Json()) == kMoving)
                    return std::nullopt;
                if (auto refusal = refusalFor(import))
                    return refusal;
                if (const auto done = db.one("SELECT uploaded_at_utc AS at FROM " + kind.imports() +
                                                 " WHERE doc_sha256 = (SELECT doc_sha256 FROM " + kind.imports() +
                                                 " WHERE id = ?) AND state = ? AND id <> ? ORDER BY id DESC LIMIT 1",
                                             {*id, kDone, *id}))
                    return Outcome{403, alreadyImportedRefusal(done.value("at", std::string()).get<std::string>()), {}};
                // No chunk is staged from here on: the staging database's
                // writer is held until this is committed (see the chunks' route).
                fence.lock();
                db.run("UPDATE " + kind.imports() + " SET state = ? WHERE id = ?", {kMoving, *id});
                return std::nullopt;
            });
            if (fence.owns_lock())
                fence.unlock();
            if (begun) {
                if (begun->status == 403)
                    purgeReplacedAfter(ctx, kind, step, maxStep);
                return std::move(*begun);
            }
            // Its summary is read from its staged lines while the last of
            // them are moved in (when a thread can be had for it: else it is
            // read from the moved lines after).
            std::future<Db::MaybeRow> stagedSummary;
            try {
                stagedSummary = std::async(std::launch::async, [&ctx, &kind, id = *id]() -> Db::MaybeRow {
                    Db::readLong(true);
                    try {
                        return stagedSummaryOf(ctx.staging, kind, id);
                    } catch (const std::exception &e) {
                        std::cerr << "reading the staged lines' summary: " << e.what() << std::endl;
                        return Db::MaybeRow();
                    }
                });
            } catch (const std::system_error &e) {
                std::cerr << "reading the staged lines' summary after the move: " << e.what() << std::endl;
            }
            LineFinalizing finalizing(ctx, kind, *id, userId, std::move(stagedSummary));
            return finalizeInSteps(ctx, finalizing, replacing, early->measuredSteps(*id));
        });
        outcome.send(res);
    });

    ctx.route("GET", prefix + "_import_list.php", [&db, kind](const httplib::Request &req, httplib::Response &res) {
        const long long limit = wholeIn(param(req, "limit"), 1, 500).value_or(50);
        // One state of the data: an import and the documents it took.
        Db::ReadSnapshot snapshot(db);
        Json items = Json::array();
        for (Db::Row item : db.query("SELECT id, doc_name, doc_sha256, uploaded_at_utc, period_from, "
                                     "period_to, working_days, line_count, unique_skus, total_qty, doc_count, "
                                     "skipped_lines, note FROM " + kind.imports() + " i WHERE state = ? AND EXISTS (SELECT 1 FROM " + kind.lineRows() +
                                     " WHERE import_id = i.id) ORDER BY id DESC LIMIT ?",
                                     {kDone, limit})) {
            item["replaced_from"] = takenFromOf(db, kind, item.at("id").get<long long>());
            items.push_back(std::move(item));
        }
        sendOk(res, Json{{"items", std::move(items)}});
    });

    ctx.route("DELETE", prefix + "_import_delete.php", [&ctx, &db, kind, step, maxStep](const httplib::Request &req,
                                                                   httplib::Response &res) {
        const auto id = wholeIn(member(requestJson(req), "import_id"), 1, kMaxId);
        if (!id)
            return sendError(res, 400, "Neispravan import_id");
        // What went with it of other imports' documents is answered as the
        // list named it before the question.
        const std::optional<Json> takenFrom = inTransaction(db, [&]() -> std::optional<Json> {
            if (!db.one("SELECT id FROM " + kind.imports() + " WHERE id = ? AND state = ?", {*id, kDone}))
                return std::nullopt;
            Json taken = takenFromOf(db, kind, *id);
            hideImport(db, kind, *id);
            bumpRevision(db, kind.state());
            return taken;
        });
        if (!takenFrom)
            return sendError(res, 404, "Import ne postoji");
        sendOk(res, Json{{"deleted", *id}, {"replaced_from", *takenFrom}});
        purgeReplacedAfter(ctx, kind, step, maxStep);
    });

    // The unfinished imports a user may take back: their own, or every
    // one to an administrator; the oldest first, page by page.
    ctx.route("GET", prefix + "_import_unfinished.php", [&ctx, &db, kind](const httplib::Request &req,
                                                                        httplib::Response &res) {
        const Session user = ctx.user(req);
        const bool all = user.role == "admin";
        sendOk(res, unfinishedPage(db, req,
                                   "SELECT i.id, i.doc_name, i.uploaded_at_utc, COALESCE(c.lines, 0) AS staged_lines, "
                                   "u.username FROM " + kind.imports() + " i LEFT JOIN " + kind.stagedCounts() +
                                       " c ON c.import_id = i.id LEFT JOIN users u ON u.id = i.user_id WHERE i.state = "
                                       "? AND (? OR i.user_id IS ?)",
                                   {kOpen, all ? 1 : 0, Json(user.userId)}));
    });

    // An unfinished import taken back: by the user who started it, or an
    // administrator. Its lines go in steps after.
    ctx.route("DELETE", prefix + "_import_discard.php", [&ctx, &db, kind, step, maxStep](const httplib::Request &req,
                                                                           httplib::Response &res) {
        const auto id = wholeIn(member(requestJson(req), "import_id"), 1, kMaxId);
        if (!id)
            return sendError(res, 400, "Neispravan import_id");
        const Session user = ctx.user(req);
        const Outcome outcome = inTransaction(db, [&]() -> Outcome {
            const auto import = db.one("SELECT state, user_id FROM " + kind.imports() + " WHERE id = ?", {*id});
            if (!import || import.value("state", Json()) == kDone || import.value("state", Json()) == kReplaced ||
                import.value("state", Json()) == kDropped)
                return {404, "Nedovršeni uvoz ne postoji", {}};
            if (import.value("user_id", Json()) != Json(user.userId) && user.role != "admin")
                return {403, "Nemate ovlasti: nedovršeni uvoz može obrisati korisnik koji ga je pokrenuo ili "
                             "administrator.", {}};
            // Its staged lines, counts and chunks' answers go after
            // (purgeStaged), its lines moved in so far with it
            // (purgeReplaced); its finalize, running or asked later, is told.
            db.run("UPDATE " + kind.imports() + " SET state = ?, ended = ? WHERE id = ?",
                   {kDropped, endingText({409, kDiscardedRefusal, {}}), *id});
            return {200, {}, Json{{"deleted", *id}}};
        });
        outcome.send(res);
        if (outcome.status == 200)
            purgeReplacedAfter(ctx, kind, step, maxStep);
    });
    // Taken back on a full disk too: it gives the import's room back.
    ctx.keptRoute("DELETE", prefix + "_import_discard.php");

    ctx.route("GET", prefix + "_meta.php", [&ctx, &db, kind](const httplib::Request &, httplib::Response &res) {
        // Its figures of one state of the data, read beside the writes.
        Db::ReadSnapshot snapshot(db);
        const auto i = db.one("SELECT COALESCE(MAX(id), 0) AS max_id, COALESCE(MAX(uploaded_at_utc), '') AS at FROM " +
                                  kind.imports() + " WHERE state = ?",
                              {kDone});
        pauseInReadForTest(db, ctx.cfg, kind.name + "_meta");
        const auto l = db.one("SELECT COUNT(*) AS n, COALESCE(MAX(uploaded_at_utc), '') AS at FROM " + kind.lines());
        const std::string fingerprint = kind.fingerprintLetter + std::to_string(revisionOf(db, kind.state())) + "-i" +
                                        std::to_string(i.value("max_id", 0).get<long long>()) + "-n" +
                                        std::to_string(l.value("n", 0).get<long long>());
        sendOk(res, Json{{"max_import_id", i.value("max_id", Json())},
                         {"max_import_uploaded_at_utc", i.value("at", Json())},
                         {"max_line_uploaded_at_utc", l.value("at", Json())},
                         {"total_lines", l.value("n", Json())},
                         {"fingerprint", fingerprint}});
    });
}

} // namespace imports

#pragma once
// What the chunked imports share: the retail and the wholesale import (start,
// chunks, finalize, history, deletion and the data fingerprint, one set of
// routes per kind), and the pieces the goods receipts' chunks use too.
//
// An import is seen only once it is whole. Its chunks go into a staging
// table; its finalize moves them, in steps that other writes come between,
// into the lines' table, where the analyses' view does not show them yet,
// and then in one short transaction shows them and takes out the earlier
// import of the same file. So a server stopped at any point leaves either
// the earlier import or the new one, never a part. A chunk sent again (the client retries a chunk whose
// answer it did not get) is known by the digest of its body and answered as
// the first time, without storing its lines twice.
#include "server.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace imports {

// ---- small things every import uses

// `work` as one transaction: rolled back when it throws.
template <typename F> auto inTransaction(Db &db, F work)
{
    Db::Transaction tx(db);
    auto result = work();
    tx.commit();
    return result;
}

// The same, handing `work` the transaction (for what must be asked inside
// one: stagingRefusal).
template <typename F> auto inTransactionWith(Db &db, F work)
{
    Db::Transaction tx(db);
    auto result = work(static_cast<const Db::Transaction &>(tx));
    tx.commit();
    return result;
}

// A step of long work done in the background (a finalize's, a removal of
// replaced lines): one transaction, rolled back when it throws, that takes
// the write connection only behind the requests that wait for it.
template <typename F> auto inStep(Db &db, F work)
{
    Db::Transaction tx(db, Db::Transaction::BehindOthers{});
    auto result = work();
    tx.commit();
    return result;
}

// The same for a step of at most `lines` lines that is not sized by its
// time: its room in the log is claimed first, a line taken to write as much
// as a first step's line (Db::LogRoom).
template <typename F> auto inStepOf(Db &db, long long lines, F work)
{
    constexpr unsigned long long kLogBytesPerLine = 2048, kLogPages = 256 * 1024;
    const unsigned long long bytes = (unsigned long long)std::max(1LL, lines) * kLogBytesPerLine + kLogPages;
    const Db::LogRoom log(db, bytes, bytes, Db::LogUse::Step);
    return inStep(db, std::move(work));
}

// Every change of what an analysis shows moves the data fingerprint, kept as
// a revision in `stateTable` (one row, id 1).
void createStateTable(Db &db, const std::string &stateTable);
void bumpRevision(Db &db, const std::string &stateTable);
long long revisionOf(Db &db, const std::string &stateTable);

// What a request answers, decided inside its transaction and sent after it.
struct Outcome
{
    int status = 200;
    std::string error;
    Json data;
    // The envelope: "ok" with the data, or the error.
    void send(httplib::Response &res) const;
};

// The "from" and "to" dates of an analysis request; answers 400 without them.
struct DateRange
{
    std::string from, to;
};
std::optional<DateRange> rangeOf(const httplib::Request &req, httplib::Response &res);

// A SHA-256 written as 64 lower-case hexadecimal digits (a file's digest as
// the client sends it).
bool isSha256Hex(const Json &v);

// ---- chunks sent again

// Where a chunk belongs in its import: its first row's place in the file
// when the client names it ("offset"), else only the digest of its body; two
// chunks of one file may carry the same bytes, so only the place tells them
// apart.
struct ChunkKey
{
    std::string key;    // "@" and the offset, or the body's digest
    std::string digest; // the body's digest
    static ChunkKey of(std::optional<long long> offset, std::string_view body);
};

// The chunks an unfinished import has taken, by their key, with the answer
// each got. A chunk that comes again is answered from here; the keys go once
// the import is finished or dropped.
void createChunkTable(Db &db);
// What a chunk that was taken before gets: the first answer when its bytes
// are the same, 409 when other bytes came for its place; nullopt for a new
// chunk.
std::optional<Outcome> repeatedChunk(Db &db, const std::string &kind, long long importId, const ChunkKey &chunk);
void rememberChunk(Db &db, const std::string &kind, long long importId, const ChunkKey &chunk, const Json &answer);
void forgetChunks(Db &db, const std::string &kind, long long importId);

// ---- who may go on with an import

// The key of the request's session, as an unfinished import keeps it: its
// chunks and its end are taken only from the session that started it.
std::string sessionKeyOf(const httplib::Request &req);
// The refusal of a chunk or an end sent from another session.
extern const char *const kOtherSessionRefusal;
// Whether the request's user may replace what other imports stored (an
// earlier import of the same file, or documents another file holds too),
// which takes it out: only a user the route `deleteRoute` ("METHOD /path")
// lets delete it. Anyone else may add documents, and replace only those of
// their own earlier import of a file of the same name (an export taken again).
bool mayReplace(ServerContext &ctx, const httplib::Request &req, const std::string &deleteRoute);
// The refusal of a file imported before (`importedAt`, the import's
// "yyyy-MM-dd HH:mm:ss") to a user who may not replace it.
std::string alreadyImportedRefusal(const std::string &importedAt);
// The refusal of a file that holds `documents` documents of other imports
// (each row: "name" and "at", the import's file name and time), to a user
// who may not replace them.
std::string heldDocumentsRefusal(long long documents, const std::vector<Db::Row> &imports);
// The refusal of a replacement whose new lines of a document are all zero
// (`named`: the first such documents as "label od dd.MM.yyyy.", `count` all
// of them): such a file would empty a stored document.
std::string zeroDocumentsRefusal(const std::vector<std::string> &named, long long count);
// The SQL condition of a group of lines (a document's) whose every
// quantity and amount shows as zero: quantities below half a thousandth,
// amounts below half a cent, as the screens round them (1e-300 is zero).
// `quantities` and `amounts` are the columns.
std::string allShownAsZero(const std::vector<std::string> &quantities, const std::vector<std::string> &amounts);
// Days in runs of about `step` lines each, for work done in steps by days:
// `days` are rows of "day" and its count of lines "n", in order.
std::vector<std::pair<Json, Json>> dayRuns(const std::vector<Db::Row> &days, long long step);
// Between two steps of long work (each a transaction of its own): a thread
// that waits for the write connection gets it first, and a large log is
// copied into the database before the next step (Db::awaitCheckpoint), so
// that the steps start it over instead of growing it.
void letOthersWrite(Db &db);
// Where a test asked for it (ServerConfig::testPauses), long work waits at
// the point `name`: while the folder holds "<name>.hold", having added a
// line to "<name>.reached" there. Nothing otherwise.
void pauseForTest(const ServerConfig &cfg, const std::string &name);
// The same inside a read of `db` (a statement on the read connection the
// request's reads take), so that a test holds the read itself, as a long
// statement holds it.
void pauseInReadForTest(Db &db, const ServerConfig &cfg, const std::string &name);
// Why `adding` more bytes of an import under way may not be written now in
// `tx`: the disk would keep less room than its reserve (DiskReserve), which
// sign-ins and small saves need; nullopt when they may, the room then held
// by `tx` until it ends. Asked before a chunk is staged. (The steps that move
// lines in, mark and remove them claim theirs step by step, by what their
// last steps wrote.)
std::optional<std::string> roomRefusal(ServerContext &ctx, const Db::Transaction &tx, unsigned long long adding);
// A chunk's room in the staging database's log, claimed before its
// transaction (Db::LogRoom): twice its body, for its rows and their indexes.
struct ChunkLogRoom : Db::LogRoom
{
    ChunkLogRoom(Db &staging, size_t bodyBytes)
        : Db::LogRoom(staging, 2 * (unsigned long long)bodyBytes, 2 * (unsigned long long)bodyBytes, Db::LogUse::Small)
    {
    }
};
// Why a user who has `open` imports of a kind under way (other files') may
// not start another (--open-imports-per-user): each holds staged lines and
// work beside the requests. nullopt when they may.
std::optional<std::string> openImportsRefusal(const ServerConfig &cfg, long long open);
// Gives the room of deleted rows of `staging` back to the disk, in steps of a
// few megabytes (incremental auto-vacuum; a file made without it is changed
// to it once it holds little).
void giveRoomBack(Db &staging);
// The refusal of a file some of whose lines the client left out (a quantity
// of 0, a number it could not read) when a stored document those lines
// belong to holds more lines than the file keeps of it: importing the file
// would shrink that document. `documents`: what the client names, each
// {"date", "document" (its number or label), "kept", "left_out"}; nullopt
// when no stored document would shrink.
struct LineImport;
std::optional<std::string> shrinkingRefusal(Db &db, const LineImport &kind, const Json &documents);
// The same over the documents a client names, for an import whose stored
// documents are counted its own way: `stored` answers the lines stored of
// one named document (nullopt: none stored, or not one to look at).
std::optional<std::string> shrinkingRefusal(const Json &documents,
                                            const std::function<std::optional<long long>(const Json &)> &stored);
// What a user's unfinished imports hold staged is capped over every kind of
// import together, in lines (ServerConfig::stagedLinesPerUser) and in bytes
// (stagedBytesPerUser), and the server's in bytes (stagedBytesTotal), so
// that imports started and never finished cannot fill the disk for
// everyone. Each kind names how to count its own: `sql` answers "lines"
// and "bytes" of its imports under way, its parameters a flag (1: every
// user's) and the user's id.
void countStaged(ServerContext &ctx, std::string sql);
// What a staged row of `textBytes` bytes of text and `numbers` other
// values takes in the staging database, as the caps count it.
long long stagedRowBytes(size_t textBytes, size_t numbers);
// Why `lines` more staged lines of `bytes` may not be taken for the user
// `userId`; nullopt when they may. Asked inside the transaction of the
// staging database that stages them (`tx`; another database's fails):
// every kind's chunks take that one writer, so two chunks never both pass
// on room that only one of them has.
std::optional<std::string> stagingRefusal(ServerContext &ctx, const Db::Transaction &tx, const Json &userId,
                                          long long lines, long long bytes);
// A size as a user reads it: "512 MB", "1,5 GB".
std::string bytesText(long long bytes);
// The list of a user's unfinished imports, one page of it (the query's
// "page" and "pageSize", 1..200), oldest first: {"items", "page",
// "pageSize", "total"}. `select` is the query of every such import, its
// rows ordered by its column "id"; `args` its parameters.
Json unfinishedPage(Db &db, const httplib::Request &req, const std::string &select, const std::vector<Json> &args);

// A kind's tables in the staging database: its staged lines (`idColumn`
// naming their import), its counts of them (by "import_id") and the SQL of
// the ids of its imports under way.
struct StagedTables
{
    std::string kind, staged, counts, idColumn, underWay;
    std::string create; // the statement that makes the staged table anew
};
// What the imports no longer under way (done, dropped, superseded or gone)
// left staged, removed: with none under way the tables are emptied whole,
// which frees their pages at once; else each import's lines go in windows
// of their ids (a staging table has no index but its ids), `step` at a time.
void purgeStaged(Db &staging, const StagedTables &tables, long long step);

// ---- how an import under way ended

// What an import that will not be finalized any more answers its next
// request: kept with it, so that a finalize or a chunk that comes after it
// ended says what happened, not only that it is gone.
extern const char *const kSupersededRefusal; // a new start of the same file took its place
extern const char *const kDiscardedRefusal;  // taken back as unfinished
extern const char *const kAbandonedRefusal;  // left unfinished for a day
// The ending as it is stored, and the answer it gives.
std::string endingText(const Outcome &why);
Outcome endingOf(const Json &stored);

// ---- one start for every kind

// One kind's start of an upload as the one start asks it: the kind reads
// and writes its own tables; the rules and their order are startUpload's.
class Starting
{
public:
    virtual ~Starting() = default;
    // Why the very file is imported already; nullopt when it is not.
    virtual std::optional<std::string> sameFileRefusal(Db &db) = 0;
    // Why it would shrink documents stored whole (the lines the client
    // left out of them); nullopt when it would not.
    virtual std::optional<std::string> shrinkingRefusal(Db &db) = 0;
    // Gives up, as kAbandonedRefusal, every user's uploads left unfinished
    // for a day (their finalize interrupted too).
    virtual void endAbandoned(Db &db) = 0;
    // Why an upload of the same file that goes on (another user's, or one
    // still sending) is left alone and this start refused; nullopt when none.
    virtual std::optional<std::string> otherUploadRefusal(Db &db) = 0;
    // The user's uploads of this kind under way, those of this file aside.
    virtual long long openOfUser(Db &db) = 0;
    // Gives up the uploads of this file under way, as kSupersededRefusal:
    // this start takes their place.
    virtual void supersede(Db &db) = 0;
    // Stores the new upload; answers its id.
    virtual long long insert(Db &db) = 0;
};
// Starts an upload of any kind, in the caller's transaction: the same file
// again, documents it would shrink, another upload of it that goes on and
// too many of the user's own are refused; abandoned uploads go, and those
// of the same file give it their place. Answers the new upload's id, or why
// not.
struct Started
{
    long long id = 0;
    std::optional<Outcome> refused;
};
Started startUpload(ServerContext &ctx, Starting &s);

// ---- one finalize for every kind

// One kind's import under way as the one finalize drives it: its staged
// lines moved in (unseen), whether its user may replace what it replaces,
// the lines it replaces marked, and one short transaction that asks every
// rule again and shows it. A kind gives the parts that read its own tables;
// the order and the rules are finalizeInSteps'.
class Finalizing
{
public:
    virtual ~Finalizing() = default;
    // The kind's name and the import's id: the points a test holds it at
    // ("<name>_marking_<id>", "<name>_finalize_<id>").
    virtual std::string name() const = 0;
    virtual long long id() const = 0;
    // Whether the import is still this finalize's: no new start of the
    // file, no discard took it meanwhile.
    virtual bool stillMoving(Db &db) = 0;
    // Moves up to `limit` staged lines in, unseen; answers how many.
    virtual long long moveStep(Db &db, long long limit) = 0;
    // Once every line is in: what reads them all (a summary) is read here.
    virtual void moved(Db &) {}
    // Moves with every change of what the kind's imports show.
    virtual long long revision(Db &db) = 0;
    // Why a user who may not replace other imports' documents may not
    // finalize it (it holds such documents, or replaces one with lines that
    // are all zero); nullopt when they may.
    virtual std::optional<std::string> replacementRefusal(Db &db) = 0;
    // The days of its lines with their count ("day", "n"), for marking the
    // lines it replaces in steps of days; none when nothing is stored there.
    virtual std::vector<Db::Row> markingDays(Db &db) = 0;
    virtual void markReplaced(Db &db, const Json &from, const Json &to) = 0;
    // The work in steps before the switch that the kind has of its own;
    // false when the import stopped being this finalize's.
    virtual bool beforeSwitch(Db &) { return true; }
    // In the switch's transaction: why it is no import at all (it stored
    // no line); nullopt when it is.
    virtual std::optional<std::string> nothingStored(Db &) { return std::nullopt; }
    // Why it would shrink a document stored now; nullopt when it would not.
    virtual std::optional<std::string> shrinkingRefusal(Db &db) = 0;
    // Why it is the very file of a finished import; nullopt when it is not.
    virtual std::optional<std::string> sameFileRefusal(Db &db) = 0;
    // Shows it and takes out what it replaces; `changed`: the stored
    // imports changed since its lines were marked (they are marked again).
    virtual Outcome complete(Db &db, bool changed) = 0;
    // Takes it out unseen, keeping `why` for the requests after.
    virtual void drop(Db &db, const Outcome &why) = 0;
    // What puts it back under way, as it was before its finalize began
    // (listed, its chunks taken, discardable, asked to finish again), while
    // it is still moving: for a finalize refused for a reason of the moment
    // (no room, the database held, a right taken away). Holds its own copy
    // of what it needs: it may run after this finalize is gone.
    virtual std::function<void(Db &)> reopener() const = 0;
    // What it answers once it is no longer moving: its finished answer, or
    // why it ended.
    virtual Outcome ended(Db &db) = 0;
    // After the switch, outside every transaction: what it replaced or left
    // goes, in steps.
    virtual void removeAfter() {}
};
// Finalizes in steps, each a transaction of its own that others' writes
// come between: a server stopped on the way leaves the earlier imports
// whole and seen, and a finalize asked again goes on where it stopped.
// `replacing`: whether the user may replace what other imports stored.
// A finalize refused for a reason of the moment (its 507, or any failure
// thrown: the database held, a right taken away) puts its import back
// under way (Finalizing::reopener) before it answers; one the server did
// not live to answer is put back at the next start (reopenInterrupted).
Outcome finalizeInSteps(ServerContext &ctx, Finalizing &f, bool replacing);
// At the start, before any request: runs `reopen`, which puts back under
// way the finalizes a stopped server left moving, so that they are listed,
// expire and are discarded as every unfinished import is. What it cannot
// write now (a full disk) is left for the next start.
void reopenInterrupted(Db &db, const std::string &kind, const std::function<void(Db &)> &reopen);
// One finalize of an import at a time: one asked while another runs (a
// client that asked again, a last chunk sent again) waits for it and
// answers what it answered.
// (A test may hold the one that waits at the point "<key>_joins", `key`
// written "<name>_<id>".)
Outcome finalizeOnce(const ServerConfig &cfg, const std::string &key, const std::function<Outcome()> &finalize);

// "dd.MM.yyyy." of a "yyyy-MM-dd..." text.
std::string hrDate(const std::string &isoDate);
// The refusal of a start of a file whose upload by another user is under way.
extern const char *const kOtherUploadRefusal;

// ---- the line record of the retail and wholesale imports

// A stored line column, the member of the client's sale record it carries,
// how that member is read, and its declaration in the lines table.
struct LineColumn
{
    const char *column;
    const char *member;
    enum Kind { Text, Int, Real } kind;
    const char *decl;
};
enum LineField : size_t {
    kDate, kDocNo, kDocNoLabel, kSku, kProductName, kCustomerCode, kCustomerName, kOpis, kJmj, kQuantity,
    kMpc, kRevenue, kCostUnit, kCostTotal, kBaseAmount, kVatAmount, kVatRate, kMarginAmount, kProfitAmount,
    kDiscountPercent, kDiscountAmount, kLineFieldCount
};
extern const std::array<LineColumn, kLineFieldCount> kLineColumns;
// "date, doc_no, ..." in the record's order.
std::string lineColumnList();
// A stored line as the client's record (all 21 members).
Json recordOf(const Db::Row &row);

// One member's value as bound: absent (null), a whole number, a real or a text.
struct LineValue
{
    enum Kind : unsigned char { Null, Whole, Real, Text } kind = Null;
    long long whole = 0;
    double real = 0;
    std::string text;

    bool isNull() const { return kind == Null; }
    bool isText() const { return kind == Text; }
    void setText(std::string t)
    {
        kind = Text;
        text = std::move(t);
    }
    void setWhole(long long v)
    {
        kind = Whole;
        whole = v;
    }
    void setReal(double v)
    {
        kind = Real;
        real = v;
    }
};
using LineValues = std::array<LineValue, kLineFieldCount>;
// What the client's record reads for an absent member: document number 0,
// quantity 0, unit "KOM".
void fillRecordDefaults(LineValues &line);

// A document key's text: blanks and control characters trimmed at both
// ends by the one rule the client reads too (core/text/document_key.h):
// " VP-12", "VP-12" and a NUL are one document.
std::string trimmedKey(std::string_view text);
// A document number as a line carries it: a whole number (a JSON number or
// a text, "7.0" read as 7) within +-10^12, 0 when absent or blank; none for
// anything else ("0x7", "3abc", 1e20), a line that is skipped rather than
// stored as document 0.
std::optional<long long> documentNumber(const Json &v);
// A document label as it is stored and compared: the one key rule
// (tesmor::document_key::of), trimmed and upper-cased ("vp-12" is "VP-12").
std::string documentLabel(std::string_view text);

// ---- the retail and the wholesale import

// One kind of line import. Its tables are <name>_imports, <name>_lines (what
// the analysis reads), <name>_lines_staged and <name>_state; its routes
// /<name>_import_start.php, /<name>_upsert_lines.php,
// /<name>_import_finalize.php, /<name>_import_list.php,
// /<name>_import_delete.php and /<name>_meta.php.
struct LineImport
{
    std::string name;
    // The fingerprint's first letter.
    std::string fingerprintLetter;
    // Declarations that override a record column's (the wholesale label is required).
    std::vector<std::pair<LineField, std::string>> columnDecls;
    // Columns of the kind's own after the record's, as "name DECLARATION".
    std::vector<std::pair<std::string, std::string>> extraColumns;
    // Its indexes on the lines' table, lineRows() (SQL run after the tables exist).
    std::string indexSql;
    // The lines an import's summary counts (an SQL condition) and how it
    // counts documents.
    std::string keptLines = "1";
    std::string docCount = "distinct_texts(date, '|', doc_no)";
    // What names a line's document ("date, doc_no"); its second column is
    // the document's label in a refusal. A document is stored once: an
    // import's finalize takes the lines of its documents out of the earlier
    // imports. The lines of a day without a document number are one
    // document of that day, so an export of the day taken again replaces
    // them too instead of counting them twice.
    std::string docKey = "date, doc_no";
    std::string docLabel = "doc_no";
    // A line without a document number (an SQL condition on a line): it
    // belongs to no document, and replaces only its identical twin in
    // another import (see replacedBy in import_routes.cpp).
    std::string numberless = "doc_no = 0";
    // Fills a line's defaults; false when the line cannot be analysed and is
    // skipped (counted in the chunk's answer and the import's summary).
    std::function<bool(LineValues &)> accept;
    // Run on the staged lines of one chunk (from staged id `firstId` on)
    // after they are stored; answers how many of them the kind leaves out.
    std::function<long long(Db &, const std::string &table, long long importId, long long firstId)> afterChunk;
    // Run after the stored lines of the dates [from, to] changed (an import
    // finalized or deleted).
    std::function<void(Db &, const Json &from, const Json &to)> afterChange;

    std::string imports() const { return name + "_imports"; }
    // What the analyses read: a view of the stored lines of the finished
    // imports only (an import's lines come in, and a replaced import's go,
    // in steps that others' writes can come between; they are seen or gone
    // all at once).
    std::string lines() const { return name + "_lines"; }
    // The table the lines are stored in, seen or not; written by the import
    // routes and the seeds only.
    std::string lineRows() const { return name + "_line_rows"; }
    // In the staging database (ServerContext::staging): the lines of the
    // imports under way, and how many lines each took and skipped.
    std::string staged() const { return name + "_lines_staged"; }
    std::string stagedCounts() const { return name + "_staged_counts"; }
    // The documents each finished import took from earlier imports, by
    // import (a deletion of it takes them too: its question names them).
    std::string takenFrom() const { return name + "_import_taken_from"; }
    std::string state() const { return name + "_state"; }
};

// Creates the kind's tables (adding what an older database lacks) and
// registers its import routes.
void installLineImport(ServerContext &ctx, const LineImport &kind);
// Fills a stored import's summary from its lines; answers the stats object.
// The seeds call it for the imports they write.
Json summarize(Db &db, const LineImport &kind, long long importId);

} // namespace imports

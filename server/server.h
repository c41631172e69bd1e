#pragma once
// The stand-in server: cpp-httplib + SQLite. Each feature adds a routes_*.cpp
// file with TESMOR_ROUTES(name) { ... }; nothing else needs editing.
#include "core/text/field_limits.h"

#include <httplib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// A failed SQLite call, with SQLite's extended result code and the system's
// error number of the call that failed (0 when none).
class DbError : public std::runtime_error
{
public:
    DbError(const std::string &what, int code, int systemErrno = 0)
        : std::runtime_error(what), code(code), systemErrno(systemErrno)
    {
    }
    // The last failure of `db`'s connection.
    explicit DbError(sqlite3 *db);
    // The system's error number of `db`'s failure of extended code `code`.
    static int systemErrnoOf(sqlite3 *db, int code);
    bool isConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }
    // The disk is full, or a write went past the process's file-size limit.
    bool isStorageFull() const;
    // Another connection or process held the database past the busy wait.
    bool isBusy() const { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }
    int code;
    int systemErrno;
};

// A file the server writes (an upload) could not be written because the disk
// is full or the file-size limit was reached: answered 507, like a database
// write that fails for the same reason.
struct StorageFull : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// A request whose user's account was deleted, or lost the role the request
// was admitted with, before it wrote: answered 403 with `what()`.
struct RightWithdrawn : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// Whether a system error number says there is no room: a full disk or quota
// (ENOSPC, EDQUOT) or the file-size limit (EFBIG).
bool isNoRoomErrno(int error);
// The answers to those faults, so that a user is told what happened instead
// of "Greška na serveru".
extern const char *const kStorageFullError;
extern const char *const kDatabaseBusyError;
// A long read ended because it ran past its own limit while it held the
// write-ahead log at its bound (Db::kReadLimit), and a request for which the server could start
// no thread or had no memory left: both answered 503, to be asked again.
extern const char *const kReadEndedError;
extern const char *const kOverloadedError;

class Db;

// Room the disk could not give (a claim of DiskReserve refused): answered 507
// like a write that found the disk full; work beside the requests waits for
// room (ServerContext::removeBeside).
struct NoRoom : StorageFull
{
    using StorageFull::StorageFull;
};
// Whether `e` says the disk (or the file-size limit) had no room.
bool isNoRoom(const std::exception &e);

// The room of the disk that holds the databases, measured and shared by
// every writer that may take much of it (`--disk-reserve-mb`). What is free
// is what the file system has, less what the write-ahead logs still owe the
// databases (their pages not yet copied in, which may grow the files) and
// less what is granted to writes under way: a writer claims its estimate
// before it writes and gives it back once written, all under one lock, so
// that several writers at once never pass on room that only one of them has.
// Imports under way (chunks, lines moved in, marks) never take the reserve;
// removals, which give room back, may take all but the kept file. Sign-ins,
// sign-outs and discards claim nothing: they write little, and a kept file
// (`<db>-reserve`, a quarter of the reserve) gives a piece back when they
// find the disk full (ServerContext::keptRoute), so that they work on a
// disk however it was filled, after a restart too.
class DiskReserve
{
public:
    enum class Use {
        Imports,  // leaves the reserve free
        Removals, // may take the reserve, never the kept file
    };
    // What a piece of the kept file gives back.
    static constexpr unsigned long long kPiece = 1024 * 1024;
    // The room a start needs to open its databases (their shared-memory
    // indexes, the first pages of their logs).
    static constexpr unsigned long long kStartRoom = 2 * kPiece;
    DiskReserve(const std::string &dbPath, unsigned long long reserveBytes);
    DiskReserve(const DiskReserve &) = delete;
    DiskReserve &operator=(const DiskReserve &) = delete;
    unsigned long long reserveBytes() const { return m_reserve; }
    // Before the databases open: on a disk with less than kStartRoom free,
    // pieces of the kept file go back until it has that room (or none is left).
    void roomToStart();
    // Once the databases are open: the kept file made (or made whole again)
    // where that leaves the reserve free.
    void keepFile();
    // Counts what `db`'s log still owes its file.
    void watch(const Db &db);
    // Room granted to one write: given back when it ends.
    class Grant
    {
    public:
        Grant(Grant &&other) noexcept : m_reserve(std::exchange(other.m_reserve, nullptr)), m_bytes(other.m_bytes) {}
        Grant &operator=(Grant &&) = delete;
        Grant(const Grant &) = delete;
        ~Grant();
        unsigned long long bytes() const { return m_bytes; }

    private:
        friend class DiskReserve;
        Grant(DiskReserve *reserve, unsigned long long bytes) : m_reserve(reserve), m_bytes(bytes) {}
        DiskReserve *m_reserve;
        unsigned long long m_bytes;
    };
    // Room of at least `least` and at most `most` bytes, as much as `use`
    // may take now (short of `most`, no more than half of it, so that the
    // writers beside find room too); nullopt (written to stderr once, until
    // room comes back) when not even `least` is there.
    std::optional<Grant> claim(unsigned long long least, unsigned long long most, Use use);
    std::optional<Grant> claim(unsigned long long bytes, Use use) { return claim(bytes, bytes, use); }
    // The room free for writes now, measured as above (0 when the disk owes
    // more than it has; a disk whose room cannot be read bounds nothing).
    unsigned long long freeBytes();
    // A piece of the kept file back to the disk; false when none is left.
    bool givePieceBack();
    // For work beside the requests: while it lives, the first write of this
    // thread that holds no grant of its own claims `bytes` for `use`, kept
    // until it ends; refused, that write throws NoRoom (nothing is written).
    class Beside
    {
    public:
        Beside(DiskReserve &reserve, unsigned long long bytes, Use use);
        ~Beside();
        Beside(const Beside &) = delete;
        Beside &operator=(const Beside &) = delete;

    private:
        friend class DiskReserve;
        DiskReserve &m_reserve;
        unsigned long long m_bytes;
        Use m_use;
        std::optional<Grant> m_grant;
        Beside *m_outer;
    };
    // Called before each write a thread begins (Db::beforeEachWrite).
    static void beforeWrite();

private:
    void give(unsigned long long bytes);
    unsigned long long measuredLocked();
    const std::string m_folder, m_file;
    const unsigned long long m_reserve;
    std::mutex m_mutex;
    std::vector<const Db *> m_dbs;
    unsigned long long m_granted = 0;
    bool m_refusalTold[2] = {false, false};
};

// Adds a column that an older database of the demo lacks.
void addColumnIfMissing(Db &db, const std::string &table, const std::string &column, const std::string &decl);

// The write connection's lock: recursive, and it knows whether the calling
// thread holds it, so that reads inside a write see that write's rows.
class WriterMutex
{
public:
    void lock();
    bool try_lock();
    void unlock();
    // For work done in steps in the background (an import's finalize, the
    // removal of replaced lines, the checkpoint that empties the log): takes
    // the lock only while no other thread waits for it, so that a request
    // that came meanwhile goes first instead of racing the step for it (the
    // mutex is not fair); after kMostBehind it waits in line like any other.
    void lockBehindOthers();
    static constexpr std::chrono::milliseconds kMostBehind{2000};
    bool heldHere() const;
    // Whether another thread waits for it: work done in steps lets it in
    // between them (the mutex is not fair: the thread that lets go would
    // otherwise take it again at once).
    bool othersWaiting() const { return m_waiters.load() > 0; }
    // How many times a thread had to wait for it so far: work in steps
    // sees by it whether anyone waited during a step.
    unsigned long long waitsSoFar() const { return m_waits.load(); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> m_waiters{0};
    std::atomic<unsigned long long> m_waits{0};
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // changed only by the holder
};

// A small SQLite wrapper over one write connection and, once openReaders()
// was called, a few read-only ones. Every value is bound, never spliced into
// SQL. A statement that only reads, run by a thread that does not hold the
// write connection, runs on a read connection (WAL lets readers go on while
// one writes), so one heavy read does not hold up the others or the writes.
class Db
{
public:
    // How long a statement waits for the database that another connection or
    // process holds before it fails (answered 503).
    static constexpr int kBusyWaitMs = 5000;
    // The write-ahead log is kept at most this large once it has been
    // copied into the database (SQLite's journal_size_limit), and a log
    // larger than this is emptied by a checkpoint that waits for readers.
    static constexpr unsigned long long kWalKeptBytes = 8 * 1024 * 1024;
    // The log's bound (setWalLimit): it is never written past it, whether
    // readers kept the checkpoints from copying it or from starting it over.
    // Each write claims the log it expects to write before it begins
    // (LogRoom) and waits while the log and the claims under way leave it no
    // room; the log is then emptied once the long reads that hold it have
    // ended. Not smaller than the 30 to 60 MB a step of an import's finalize
    // writes while its summary is read.
    static constexpr unsigned long long kWalPinnedBytes = 128 * 1024 * 1024;
    // What a write that is not a step of long work claims of the log: a
    // request's rows, a session (a few pages each).
    static constexpr unsigned long long kSmallWriteLogBytes = 256 * 1024;
    // Steps of long work leave this share of the bound (1/N) to small
    // writes, so that a request's save does not wait for the long reads
    // that a step waits for.
    static constexpr unsigned long long kSmallWritesShare = 8;
    // How long a long read may go on (setReadLimit). Only a read that has run
    // past it while it holds the log that a write waits to find room in is
    // ended (answered 503:
    // asked again, it reads the emptied log), so that whoever's work grew the
    // log, another user's read is never ended for it; new long reads wait
    // meanwhile. Without an end, reads that follow one another without a gap
    // kept the log from ever starting over, and it grew by every write (a
    // gigabyte a minute under imports).
    static constexpr std::chrono::seconds kReadLimit{30};
    // What each connection maps of its database file (SQLite's mmap_size)
    // unless set: the address space of the maps is this times the
    // connections (a map per connection, none of an attached database).
    static constexpr unsigned long long kMapBytes = 32 * 1024 * 1024;
    // A log past this size is started over by the next step of background
    // work (Db::awaitCheckpoint, Transaction::BehindOthers).
    static constexpr unsigned long long kWalStartOverBytes = 64 * 1024 * 1024;
    // The longest the emptying checkpoint waits for readers to finish.
    static constexpr int kTruncateWaitMs = 500;
    // How often the checkpoint thread looks at the log without being called.
    static constexpr std::chrono::seconds kCheckpointPeriod{5};
    explicit Db(const std::string &path, int busyWaitMs = kBusyWaitMs, unsigned long long mapBytes = kMapBytes);
    // The log's bound (kWalPinnedBytes unless set, before the first request).
    void setWalLimit(unsigned long long bytes) { m_walLimit = bytes; }
    // What a claim of the log is for: a step of long work, which leaves the
    // last share of the bound to small writes, or a small write.
    enum class LogUse { Small, Step };
    // Room in the write-ahead log claimed for one write of this thread, from
    // before it begins until it is committed or rolled back: the log's size
    // and every claim under way stay within the bound, all under one lock.
    // It waits, without the write connection, while not even `least` bytes
    // fit (the log is emptied meanwhile), and takes as much as fits up to
    // `most`. It never waits for ever: once the log was emptied (or as far as
    // it could be) and no other claim is under way, `least` is granted even
    // past the bound; and a thread that already holds a claim or a write
    // connection is granted at once, since what it would wait for may be
    // waiting for it. While a thread holds one for a database, its
    // transactions there claim nothing more.
    class LogRoom
    {
    public:
        LogRoom(Db &db, unsigned long long least, unsigned long long most, LogUse use);
        ~LogRoom();
        LogRoom(const LogRoom &) = delete;
        LogRoom &operator=(const LogRoom &) = delete;
        unsigned long long bytes() const { return m_bytes; }
        // Whether this thread holds one for `db`.
        static bool heldHere(const Db &db);

    private:
        Db &m_db;
        unsigned long long m_bytes;
    };
    // How long a long read may hold the log at its bound (kReadLimit unless
    // set, before the first request).
    void setReadLimit(std::chrono::milliseconds limit) { m_readLimit = limit; }
    // Connections this database opens, each mapping up to mapBytes of it:
    // the writer and the readers (the checkpoint's maps nothing).
    size_t mappingConnections() const { return 1 + m_readers.size(); }
    // For tests: SQL's test_pause(name) waits while the folder holds
    // "<name>.hold" (holdForTest) on the connection that runs it, so that a
    // test holds a read inside its statement; a read ended at the log's limit
    // lets go. Set before openReaders; nothing without it.
    void setTestPauses(std::string folder);
    // Opens `count` read connections for long reads and `quick` more for the
    // rest; before it every statement runs on the write connection.
    void openReaders(size_t count, size_t quick = 4);
    // The reads of this thread are long ones (an analysis, a list) until
    // set back: they take the long reads' connections only, so that a quick
    // read (a session, the reads of a write request) never waits behind them.
    static void readLong(bool on);
    // The reads this thread makes while it lives see one state of the
    // database (a read transaction on one read connection), without holding
    // the write connection. Within a write, or before openReaders, it does
    // nothing: the reads go to the write connection.
    class ReadSnapshot
    {
    public:
        explicit ReadSnapshot(Db &db);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        Db &m_db;
        sqlite3 *m_reader = nullptr;
    };
    ~Db();
    using Row = Json; // column name -> value (integer, real, text or null)
    // The row a lookup found, or none (the row was never there, or another
    // request or a step beside the requests took it meanwhile). It gives its
    // row only to code that says what happens without it: a value with its
    // fallback, or a visit of both cases; it has no dereference.
    class MaybeRow
    {
    public:
        MaybeRow() = default;
        explicit MaybeRow(Row row) : m_row(std::move(row)), m_found(true) {}
        explicit operator bool() const { return m_found; }
        bool has_value() const { return m_found; }
        // Its `column`, or `fallback` without a row (or a column of that name).
        Json value(const std::string &column, Json fallback) const
        {
            return m_found && m_row.contains(column) ? m_row.at(column) : std::move(fallback);
        }
        // The row, or `fallback` without one.
        Row rowOr(Row fallback) const { return m_found ? m_row : std::move(fallback); }
        // found(row) with a row, else missing(); both answer one type.
        template <typename Found, typename Missing> auto visit(Found &&found, Missing &&missing) const
        {
            return m_found ? found(m_row) : missing();
        }

    private:
        Row m_row;
        bool m_found = false;
    };
    void exec(const std::string &sql);
    std::vector<Row> query(const std::string &sql, const std::vector<Json> &params = {});
    MaybeRow one(const std::string &sql, const std::vector<Json> &params = {});
    // Runs a statement; answers the number of changed rows.
    int run(const std::string &sql, const std::vector<Json> &params = {});
    // Runs an INSERT; answers the id of the row it inserted (read under the
    // same lock, so another request's insert cannot come between).
    long long insert(const std::string &sql, const std::vector<Json> &params = {});
    WriterMutex &mutex() { return m_mutex; }
    // Waits (at most `most`) for a checkpoint begun after the call to copy
    // the log into the database. Work in steps calls it between two steps
    // while the log is large: the next step then finds the log copied whole
    // and starts it over (cut back to kWalKeptBytes) instead of writing on at
    // its end while the checkpoint runs behind it.
    void awaitCheckpoint(std::chrono::milliseconds most);
    // Attaches the database at `path` under `schema`, read-only, to this
    // one's write connection and its readers: a statement here reads that
    // database's tables (by their plain name where no table here has it)
    // but never writes them nor takes their write lock, even in a write
    // transaction, so that each database's writer goes on beside the other's.
    void attachReadOnly(const std::string &path, const std::string &schema);
    const std::string &path() const { return m_path; }
    // How long the checkpoint that empties the log waits for readers
    // (kTruncateWaitMs unless set, before the first request).
    void setTruncateWait(int ms) { sqlite3_busy_timeout(m_checkpointDb, ms); }
    // The size of the write-ahead log's file now (0 without one).
    unsigned long long walBytes() const;
    // What the log holds that is not yet copied into the database (an
    // upper bound of what copying it may add to the database's file).
    unsigned long long logBytesToCopy() const;
    // What the last commit of this thread wrote to its database's log.
    static unsigned long long lastCommitLogBytes();
    // For tests that put requests' writes in an order of their own: while a
    // named pipe is at `path`, each transaction waits there, before it takes
    // the write connection, until the test that opened the pipe closes it
    // (the test knows a request has come that far when its open returns).
    // Nothing is held where no pipe is.
    void setWriteGate(std::string path) { m_writeGate = std::move(path); }
    // Called whenever a thread takes the write connection for a write of its
    // own (a transaction's start, or a statement outside one), while it holds
    // it: the server reads the request's rights again there, so that what a
    // write may do is decided by the state it writes over. It throws to
    // refuse the write (the transaction is rolled back).
    void beforeEachWrite(std::function<void()> check) { m_beforeWrite = std::move(check); }

    // A statement kept prepared for the connection's life, for one that a
    // request runs once per row (the lines of an import chunk), where
    // preparing it again for every row costs more than running it. Use it
    // only while holding the connection (inside a Transaction); a text bound
    // must live until run().
    class Statement
    {
    public:
        Statement(sqlite3 *db, const std::string &sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        void bindNull(int index);
        void bind(int index, long long value);
        void bind(int index, double value);
        void bind(int index, std::string_view text);
        // Runs it to its end and readies it for the next values; answers
        // the number of changed rows.
        int run();
        // The id of the row the last run() inserted.
        long long lastId() const;

    private:
        void check(int rc) const;
        sqlite3 *m_db;
        sqlite3_stmt *m_stmt = nullptr;
    };
    Statement &prepared(const std::string &sql);

    // One write request as one transaction: holds the connection, commits in
    // commit(), rolls back when left without it (an error, an early answer).
    class Transaction
    {
    public:
        explicit Transaction(Db &db);
        // A step of background work: it takes the connection behind the
        // requests that wait for it (WriterMutex::lockBehindOthers).
        struct BehindOthers
        {
        };
        Transaction(Db &db, BehindOthers);
        ~Transaction();
        void commit();
        // The database this transaction holds: what reads through it sees
        // the transaction's own rows and nobody else's change meanwhile.
        Db &db() const { return m_db; }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

        // Keeps `room` until the transaction ends (committed or rolled
        // back): what it writes is in the disk's figures from then on.
        void holdRoom(DiskReserve::Grant room) const { m_room.emplace(std::move(room)); }

    private:
        Db &m_db;
        // (Given back after the connection, at the commit or the rollback.)
        std::optional<LogRoom> m_logRoom;
        std::unique_lock<WriterMutex> m_lock;
        bool m_done = false;
        mutable std::optional<DiskReserve::Grant> m_room;
    };

private:
    sqlite3 *takeReader();
    void giveBack(sqlite3 *reader);
    // Whether the long read on `reader` was ended at the log's limit.
    bool revoked(sqlite3 *reader);
    // Waits for the long reads that hold the log to end, ending those that
    // run past their limit (kReadLimit), with new long reads held back until
    // the emptying is done (openReadGate).
    void awaitPinningReads();
    void openReadGate();
    // test_pause(name) on `connection` (setTestPauses).
    void addTestPause(sqlite3 *connection);
    void checkpointLoop();
    // What a checkpoint pass found (`startsBefore`: m_logStarts when it began).
    void noteCopied(unsigned long long startsBefore, int logPages, int copiedPages);
    bool startLogOver();
    void awaitRunningPass(std::chrono::milliseconds most);
    void passWriteGate() const;
    // A small write's claim of the log, unless this thread holds the
    // connection or a claim already.
    void claimSmallWrite(std::optional<LogRoom> &room);
    // LogRoom's claim and its end (under m_checkpointMutex).
    unsigned long long takeLogRoom(unsigned long long least, unsigned long long most, LogUse use);
    void giveLogRoom(unsigned long long bytes);
    static void attachTo(sqlite3 *connection, const std::string &uri, const std::string &schema);
    std::string m_path, m_writeGate;
    std::vector<std::pair<std::string, std::string>> m_attached; // URI, schema
    int m_busyWaitMs;
    sqlite3 *m_db = nullptr;
    // Copies committed pages from the write-ahead log into the database on
    // a connection and thread of its own, so that no request waits for it.
    sqlite3 *m_checkpointDb = nullptr;
    std::thread m_checkpointer;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWanted;
    std::condition_variable m_checkpointDone;
    bool m_walFull = false, m_closing = false;
    // Checkpoint passes begun and whose copy ended (under
    // m_checkpointMutex), and the commits so far (counted by the log's hook).
    unsigned long long m_passesBegun = 0, m_passesEnded = 0;
    std::atomic<unsigned long long> m_commits{0};
    // The log's frames (as its last commit left it), those of them the
    // checkpoint copied, how often it was started over, and a frame's size.
    std::atomic<unsigned long long> m_logFrames{0}, m_copiedFrames{0}, m_logStarts{0};
    unsigned long long m_frameBytes = 4096 + 24;
    WriterMutex m_mutex;
    std::function<void()> m_beforeWrite;
    void checkBeforeWrite();
    std::map<std::string, std::unique_ptr<Statement>> m_prepared;
    std::vector<sqlite3 *> m_readers, m_freeReaders, m_freeQuickReaders;
    std::set<sqlite3 *> m_quickReaders;
    // The read connections taken by long reads, with when each was taken,
    // and those of them ended at the log's limit; while the gate is closed no
    // long read starts.
    std::map<sqlite3 *, std::chrono::steady_clock::time_point> m_longReads;
    std::set<sqlite3 *> m_revoked;
    bool m_readGateClosed = false;
    std::mutex m_readerMutex;
    std::condition_variable m_readerFree;
    unsigned long long m_mapBytes;
    std::atomic<unsigned long long> m_walLimit{kWalPinnedBytes};
    std::chrono::milliseconds m_readLimit{kReadLimit};
    unsigned long long m_emptyings = 0; // the log emptied for room (under m_checkpointMutex)
    // The log claimed by writes under way, and the claims that wait for room
    // (under m_checkpointMutex).
    unsigned long long m_logClaimed = 0, m_roomWanted = 0;
    std::string m_testPauses;
};

// For tests (--test-pauses): while `folder` holds "<name>.hold", adds a line
// to "<name>.reached" there and waits until the hold is gone (at most five
// minutes) or `letGo` answers true. Nothing when `folder` is empty.
void holdForTest(const std::string &folder, const std::string &name, const std::function<bool()> &letGo = {});

// Work the server does beside its requests (an import's lines moved in while
// its chunks come, the removal of replaced and discarded lines, what a stopped
// server left): a few threads started with the server, so that however many
// imports are under way or requests leave removals behind, no thread is made
// for each (thousands of them took the address space the connections need).
class BackgroundWork
{
public:
    static constexpr size_t kWorkers = 4;
    explicit BackgroundWork(size_t workers = kWorkers);
    ~BackgroundWork() { stop(); }
    // Lets the job under way on each worker end and ends the workers; the
    // jobs that wait are dropped. Before what the jobs use goes.
    void stop();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;
    // Runs `job` on a worker once `delay` has passed. A job of a `key` that
    // waits already is not added again; one posted while a job of its key
    // runs runs once more after it (with this `job` and `delay`). Never
    // throws: a job that cannot be kept (no memory) waits for the next post
    // of its key. A job that throws is written to stderr.
    void post(const std::string &key, std::function<void()> job,
              std::chrono::milliseconds delay = std::chrono::milliseconds(0)) noexcept;
    // Whether a job of `key` waits or runs.
    bool pending(const std::string &key);

private:
    void work();
    using Clock = std::chrono::steady_clock;
    struct Entry
    {
        bool running = false, again = false;
        std::function<void()> job;
        std::chrono::milliseconds delay{0};
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, Entry> m_keys;
    std::multimap<Clock::time_point, std::string> m_due;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// The free room, in bytes, of the disk that holds `path` (a file or a folder);
// nullopt when it cannot be read.
std::optional<unsigned long long> freeDiskBytes(const std::string &path);

struct ServerConfig
{
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string prefix = "/public";
    std::string dbPath = "tesmor-demo.sqlite";
    std::string token;        // the bearer token clients must send
    std::string demoPassword; // password of the seeded demo users
    // Where clients reach the server ("http://host:port"); URLs the server
    // hands out start with it, never with a request's Host header.
    std::string publicUrl;
    size_t maxUploadBytes = 512u * 1024 * 1024; // installer uploads
    // The offer details' editing code (TESMOR_PONUDE_EDIT_CODE): what lets a
    // user change the items of an offer they neither wrote nor manage. Empty:
    // nobody but the author, an administrator or a manager may.
    std::string ponudeEditCode;
    int busyWaitMs = Db::kBusyWaitMs;
    // How many lines an import's finalize moves in (or a replaced import's
    // removal takes out) per transaction: others' writes come between.
    size_t importStepLines = 20000;
    // The most lines a step of moving an import's lines in grows to while
    // its steps are quick (`--import-step-lines` sets both).
    size_t importStepMaxLines = 320000;
    // A folder where long work waits at its named points for a test
    // (`--test-pauses`, imports::pauseForTest): at a point for which the test
    // put "<point>.hold" there, it writes "<point>.reached" and waits until
    // the hold is gone. Empty: it never waits.
    std::string testPauses;
    // The most lines one user's unfinished imports may hold staged, retail,
    // wholesale and goods receipts together (`--staged-lines-per-user`): more
    // than the largest file a shop exports, so that unfinished imports cannot
    // fill the disk for everyone.
    size_t stagedLinesPerUser = 3'000'000;
    // The most bytes one user's unfinished imports may take in the staging
    // database (`--staged-bytes-per-user`), and all users' together
    // (`--staged-bytes-total`): a line of long texts takes twenty times what
    // a till's line does, so lines alone bound the disk by nothing.
    unsigned long long stagedBytesPerUser = 2048ull * 1024 * 1024;
    unsigned long long stagedBytesTotal = 8192ull * 1024 * 1024;
    // The imports a user may have under way (started, not finished nor
    // taken back) of one kind (`--open-imports-per-user`).
    size_t openImportsPerUser = 64;
    // The disk room kept free of the lines of imports under way
    // (`--disk-reserve-mb`): staged chunks and the moves of their lines are
    // refused before they would take it, so that sign-ins and small saves
    // still find room when the room for unfinished imports is used up.
    unsigned long long diskReserveBytes = 64ull * 1024 * 1024;
    // What each database connection maps of its file (`--map-mb`).
    unsigned long long mapBytes = Db::kMapBytes;
    // The write-ahead log's bound (`--wal-limit-mb`, Db::setWalLimit).
    unsigned long long walLimitBytes = Db::kWalPinnedBytes;
    // How long a long read may hold the log past it (`--read-limit-s`, Db::setReadLimit).
    std::chrono::seconds readLimit = Db::kReadLimit;
    // The first wait after a wrong password for a name (`--sign-in-pace-ms`);
    // each further failure of the name doubles it, up to sixty of them.
    long long signInPaceMs = 1000;
};

// Largest bodies a route accepts; a bigger one is refused before it is read.
constexpr size_t kJsonBodyLimit = 1024 * 1024;
// The deepest nesting of arrays and objects a JSON body may hold: copying or
// writing a value recurses once per level, and a body of a few hundred
// kilobytes nested a hundred thousand deep would overflow a thread's stack.
constexpr size_t kJsonDepthLimit = 64;
// Room for the multipart framing and the form fields around an uploaded file.
constexpr size_t kMultipartOverhead = 64 * 1024;

// Who may call a route; every route has one, in the table of server/rights.cpp.
enum class Right {
    Public,  // no token: files handed out by URL (logos, installers)
    Token,   // the bearer token alone: what the login screen and the change stream use
    Session, // any signed-in user
    Manager, // administrators and managers
    Admin,   // administrators only
};
// What a route does to stored records; every route has one, beside its right.
enum class Writes {
    Nothing, // reads only (or sends what it reads)
    Adds,    // adds records (a session, a log entry, an import, a mail) and changes none stored
    Changes, // changes a stored record in place: what its request does not carry stays
    Removes, // deletes records
};
// The right of "METHOD path" (path below the prefix); nullopt for a route the
// table does not name.
std::optional<Right> rightOf(const std::string &method, const std::string &path);
const char *rightName(Right right);
// Every route the table names: method and path.
std::vector<std::pair<std::string, std::string>> tableRoutes();
std::optional<Writes> writesOf(const std::string &method, const std::string &path);
const char *writesName(Writes writes);

struct Session
{
    long long userId = 0;
    std::string username;
    std::string role;
};

// How many requests of one route may run at once: in all, per signed-in user
// and per client address (0: no limit of that kind). The rest are refused on
// their head with 429, so that one kind of long work never takes every thread.
struct AtOnce
{
    size_t total = 0;
    size_t perUser = 0;
    size_t perAddress = 0;
};

// A file an upload route received, written to the disk as it arrived, so
// that memory stays small whatever its size. The handler moves it where it
// keeps it; if it is still there when the request ends, it is removed.
struct ReceivedFile
{
    std::string path;     // a file in the route's folder
    std::string filename; // as the client named it
    unsigned long long size = 0;
    std::string sha256; // 64 lower-case hexadecimal digits
};

// A file a request keeps (an uploaded logo or installer) is put in place only
// inside the transaction that records it, begun before (its start reads the
// request's rights again), and stays only once that commits: a request
// refused meanwhile (a role taken away) or failing leaves no file behind.
class PlacedFile
{
public:
    PlacedFile(Db::Transaction &tx, std::string path) : m_tx(tx), m_path(std::move(path)) {}
    ~PlacedFile();
    PlacedFile(const PlacedFile &) = delete;
    PlacedFile &operator=(const PlacedFile &) = delete;
    // Writes `bytes` as the file (StorageFull when the disk has no room).
    void write(std::string_view bytes);
    // Moves the file at `from` (of the same disk) in place.
    void moveFrom(const std::string &from);
    // Commits the transaction; the file is kept.
    void commit();

private:
    Db::Transaction &m_tx;
    const std::string m_path;
    bool m_kept = false;
};

class ServerContext
{
public:
    ServerContext(httplib::Server &http, Db &db, Db &staging, ServerConfig cfg, BackgroundWork &work,
                  DiskReserve &room)
        : http(http), db(db), staging(staging), cfg(std::move(cfg)), work(work), room(room)
    {
        db.beforeEachWrite([this] {
            recheckWriter();
            DiskReserve::beforeWrite();
        });
        staging.beforeEachWrite([this] {
            recheckWriter();
            DiskReserve::beforeWrite();
        });
    }
    httplib::Server &http;
    Db &db;
    // The lines of imports under way, in a database of their own (each
    // attaches the other read-only): an upload's chunks are written there
    // beside the main database's writes, while earlier chunks are moved in.
    Db &staging;
    ServerConfig cfg;
    // Where work beside the requests runs (never a thread of its own).
    BackgroundWork &work;
    // The disk's room, shared by the writers that take much of it.
    DiskReserve &room;
    // Posts `job` to `work` as work that removes what is no longer needed:
    // its writes take room only as DiskReserve::Use::Removals may
    // (DiskReserve::Beside), and a job that finds no room on the disk is
    // posted again after a pause that doubles up to kMostRoomPause (told on
    // stderr once), never retried at once.
    void removeBeside(const std::string &key, std::function<void()> job);
    static constexpr std::chrono::seconds kMostRoomPause{15};
    // The route's handler is run again when it finds the disk full, once a
    // piece of the kept file went back (DiskReserve::givePieceBack): for the
    // few requests that must work on a full disk (signing in and out, taking
    // an import back), whose handlers can be run again from their start.
    void keptRoute(const std::string &method, const std::string &path);
    // What each kind of import holds staged: SQL of "lines" and "bytes",
    // for a user or for every one (imports::countStaged).
    std::vector<std::string> stagedCounts;
    // While one lives, the writes of this thread are the server's own, not
    // its request's (a refused finalize putting its import back as it was):
    // the request's right is not read again for them, so that the refusal
    // that ended the request does not also keep its import from being
    // restored.
    class OwnWrites
    {
    public:
        OwnWrites();
        ~OwnWrites();
        OwnWrites(const OwnWrites &) = delete;
        OwnWrites &operator=(const OwnWrites &) = delete;

    private:
        bool m_was;
    };

    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    // Registers `path` below the prefix with the right the table gives it (a
    // route without a row stops the server's start); bodies above `maxBody`
    // bytes are refused. Every body is read here, whatever its type (JSON, a
    // form, multipart), within that one limit; a JSON body nested deeper than
    // kJsonDepthLimit is refused with 400.
    void route(const std::string &method, const std::string &path, Handler h, size_t maxBody = kJsonBodyLimit);
    // A POST route that takes a file under the multipart part `field`,
    // written into `folder` as it arrives (the other parts, at most
    // kMultipartOverhead together, are the request's files as usual). The
    // handler gets null when no such part came.
    using UploadHandler =
        std::function<void(const httplib::Request &, httplib::Response &, const ReceivedFile *file)>;
    void uploadRoute(const std::string &path, const std::string &field, const std::string &folder, UploadHandler h,
                     size_t maxBody);
    // Caps how many requests of a registered route run at once; past the cap
    // the head is refused with 429 and `refusal`.
    void limitAtOnce(const std::string &method, const std::string &path, AtOnce limits, const std::string &refusal);
    // Serves the files below `folder` (a path below the prefix ending in "/")
    // without a token; the handler gets the file's name, letters, digits,
    // ".", "_" and "-" only.
    using FileHandler = std::function<void(const std::string &name, httplib::Response &)>;
    void publicFiles(const std::string &folder, FileHandler h);
    // Every registered route: method, path below the prefix and right.
    struct RouteEntry
    {
        std::string method, path;
        Right right;
        Writes writes;
    };
    const std::vector<RouteEntry> &routes() const { return m_routes; }
    // Checks, on the head alone and before any body is read, the token, the
    // body's size, the session and the route's right, and takes the
    // request's place under its route's AtOnce limit (the server's
    // pre-routing handler). A request refused here never has its body kept.
    bool admit(const httplib::Request &req, httplib::Response &res);
    size_t largestBody() const;
    // Whether an Authorization header's value carries the bearer token.
    bool carriesToken(const std::string &authorization) const;

    // The signed-in user of the request, read once (when its head came in, or
    // at the first ask) and kept for the request's whole length: a logout, a
    // deletion or a role change meanwhile does not take it from under the
    // handler. Every read of a request answers the same copy.
    std::optional<Session> session(const httplib::Request &req);
    // The same for a route whose right needs a session, where it is always
    // there (the head was refused without one).
    Session user(const httplib::Request &req);
    // The user of the session `sid` as it stands now: for a change stream,
    // which outlives its request's head and ends with its session.
    std::optional<Session> sessionNow(const std::string &sid);
    // Forgets what this thread's finished request held (its session, its
    // places under AtOnce limits); the connection loop calls it after each
    // request.
    static void requestDone();
    std::string createSession(long long userId);
    void dropSession(const httplib::Request &req);
    // The session id of the request's cookie; empty without one.
    static std::string sessionId(const httplib::Request &req);

    static constexpr const char *kSessionCookie = "TESMORSESSID";
    static constexpr int kSessionDays = 7;

private:
    class AtOnceCounter;
    struct Upload
    {
        std::string field, folder;
    };
    void addRoute(const std::string &method, const std::string &path, UploadHandler h, size_t maxBody,
                  std::optional<Upload> upload);
    Right rightFor(const std::string &method, const std::string &path);
    // Reads the signed-in user of the request this thread serves again,
    // where it writes (Db::beforeEachWrite): a write goes on only while the
    // account stands and holds at least the role the request was admitted
    // with, so that an administrator who takes a role or an account away
    // while a request of that user runs wins. Throws RightWithdrawn otherwise.
    void recheckWriter();
    // Whether `path` names a file below one of the public folders.
    bool inPublicFolder(const std::string &path) const;
    // Refuses on the head a caller the route's right does not admit, or one
    // past its AtOnce limit; true when the request may go on.
    bool admitCaller(const httplib::Request &req, httplib::Response &res, unsigned long long declared);
    struct Rule
    {
        Right right;
        std::shared_ptr<AtOnceCounter> atOnce;
        std::string atOnceRefusal;
        bool kept = false;
    };
    void removeBeside(const std::string &key, const std::function<void()> &job, int pauses);
    std::map<std::string, size_t> m_bodyLimits; // full path -> largest body
    std::map<std::string, Rule> m_rules;        // "METHOD full path" -> who may call it
    std::vector<std::string> m_publicFolders;   // full paths, ending in "/"
    std::vector<RouteEntry> m_routes;
};

// Envelope helpers.
void sendOk(httplib::Response &res, const Json &data = nullptr);
void sendError(httplib::Response &res, int status, const std::string &error, const std::string &detail = {});
// The error envelope, then the connection is closed: for answers given before
// a request's body was read, whose bytes must not be taken for a next request.
void sendErrorAndClose(httplib::Response &res, int status, const std::string &error);
// Refuses a body larger than its route's `limit` (413) on its headers; an
// upload's answer names the file limit ("upload_error_code" 1,
// "php_upload_max_filesize"). The `declared` body is then read away by
// drainRefusedBody, so that a client still sending it gets the answer
// instead of a reset connection; the connection is closed after it.
void refuseTooLargeBody(const httplib::Request &req, httplib::Response &res, size_t limit,
                        unsigned long long declared);
// Refuses a request on its head, before its `declared` body is read: the
// error envelope, the connection closed after it, the body read away as for
// refuseTooLargeBody.
void refuseUnreadBody(httplib::Response &res, int status, const std::string &error, unsigned long long declared);
// Reads away what refuseTooLargeBody or refuseUnreadBody left of a refused
// body on this connection (up to 512 MB, for at most a minute); the
// connection's serving loop calls it after each request.
void drainRefusedBody(httplib::Stream &stream);
// The connection marks the request whose body did not arrive within its time
// (or paused too long); its reader answers it 408 with kTooSlowError, and the
// connection reads a while before closing, so that a slow client still gets
// that answer rather than a reset.
void noteBodyTooSlow(bool tooSlow);
bool bodyTooSlow();
extern const char *const kTooSlowError;
// The error envelope for an exception a handler let out; nothing internal is
// shown to the client.
void sendException(httplib::Response &res, std::exception_ptr ep);
// A request whose texts no route takes: a body that is not UTF-8, or a text
// holding a control character (NUL, or any other but a tab and a line
// break). Thrown by the shared readers of request texts, answered 400 with
// its Croatian text.
struct BadText : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
// Whether `utf8` holds a control character a stored text may not: C0 but
// tab, line feed and carriage return, DEL and C1.
bool holdsControl(std::string_view utf8);
// The request's body as JSON: null when it is no JSON or is nested deeper
// than kJsonDepthLimit. A body that is not UTF-8, or a text in it (a member's
// name or value) holding a control character, throws BadText.
Json requestJson(const httplib::Request &req);
// The same for a JSON text of a request (a form field).
Json jsonOf(std::string_view text);
// The same for an import's rows, whose texts come from a file and keep what
// it holds (its own rules trim or skip them): only a body that is not UTF-8
// throws.
Json importJson(const httplib::Request &req);
// Answers the regular file at `path`, read from the disk piece by piece as the
// client takes it; false (nothing answered) when it cannot be opened.
bool sendFile(httplib::Response &res, const std::string &path, const std::string &contentType);
// A query or form field's text; `fallback` when the request has none. A
// text that is not UTF-8 or holds a control character (holdsControl) throws
// BadField (the route answers 400 naming it).
std::string param(const httplib::Request &req, const std::string &name, const std::string &fallback = {});
std::string hashPassword(const std::string &password, const std::string &salt);
// The value of the request's cookie `name`; empty when it sends none.
std::string cookieValue(const httplib::Request &req, const std::string &name);
// Whether two secrets (a token, a code, a password's hash) are equal, in a
// time that does not tell how much of them matched.
bool constantTimeEquals(const std::string &a, const std::string &b);
std::string randomHex(size_t bytes);
// The SHA-256 of `bytes` written as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// The current UTC time written with a strftime format.
std::string utcNowText(const char *format);
// The current UTC time written yyyy-MM-dd HH:mm:ss, as the tables store their times.
std::string utcNowText();
// A real calendar date written yyyy-MM-dd.
bool isDate(const std::string &s);
// A date a shop's document may carry: a real date from 2000-01-01 to
// 2100-01-01, the span the clients' date pickers offer. Every date a request
// stores goes through it (query ranges need only isDate).
bool isShopDate(const std::string &s);
// A moment a record stores as sent: a shop date, "T" or a blank, hh:mm:ss,
// optionally a fraction of a second, optionally "Z" or an offset "+hh:mm".
bool isShopTime(const std::string &s);
// No amount or quantity of a shop's document is beyond a billion.
constexpr double kMaxMoney = 1e9;
// A date written yyyy-MM-dd.
std::string dateText(const std::chrono::year_month_day &d);
// Today's date in the server's local time zone.
std::chrono::year_month_day localToday();
// A whole number within [lo, hi] from a query text (optional "-", at most 15
// digits, nothing else: "3abc" is no number) or a JSON value (an integer, a
// real without fraction, or such a text); nullopt for anything else.
std::optional<long long> wholeIn(const std::string &text, long long lo, long long hi);
std::optional<long long> wholeIn(const Json &v, long long lo, long long hi);
// `s` without blanks (space, tab, CR, LF) at both ends.
std::string trimmedBlanks(const std::string &s);
// The largest id a request may name: every whole number up to it is exact
// in the client's doubles.
constexpr long long kMaxId = 1LL << 53;
// An amount rounded to whole cents.
double money(double amount);
// An amount as a Croatian user reads it in an answer's text: grouped with
// points, a decimal comma and two decimals ("15.571.949,65", "-3,50").
std::string moneyText(double amount);
// A count as a Croatian user reads it in an answer's text: grouped with
// points ("4.947", "-12.500"). Every figure a server text shows goes through
// it or moneyText (a number that names something, an id or a code, does not).
std::string countText(long long count);
// The member `key` of a JSON object; null when it is missing or `object` is
// no object.
const Json &member(const Json &object, const char *key);
// `text` with its capitals made small: ASCII, Latin-1 and Latin Extended-A
// (so Č Ć Đ Š Ž as č ć đ š ž), Ÿ and the digraphs DŽ Dž LJ Lj NJ Nj; bytes
// that are not UTF-8 are kept. Every search folds with it: in SQL as
// folded(x), a function of every connection (SQLite's lower() and LIKE fold
// ASCII only, so "VOLTIŠ" would miss "Voltiš").
std::string foldedText(std::string_view text);
// Whether an update's `body` carries the member `key`: present and not null.
// A member sent as null is kept as an absent one is, never read as 0 or "".
bool carries(const Json &body, const char *key);
// The SET list of an update that keeps what the request does not carry:
// "column = ?" for each of `values` whose column `body` holds as a member
// (its value appended to `args`), joined by ", "; empty when it carries
// none. A member sent as null is kept as an absent one is: a client clears a
// text by sending it empty. Columns come from the route's own list, never
// from the request.
std::string carriedSet(const Json &body, const std::vector<std::pair<const char *, Json>> &values,
                       std::vector<Json> &args);
// A user name as names are compared (sign-in, its throttle, a free name):
// trimmed (the client's blanks, U+FEFF too), compatibility forms folded
// (NFKC: a full-width "ａ" is "a"), every run of spaces one plain space, its
// capitals folded by Unicode's full rules, then Unicode's confusables
// skeleton ("ADMIN", "Admin", "admın" and "ａdmin" are one name, and so are
// "Željko" composed and decomposed). In SQL as name_key(x). A text that is
// not UTF-8 is compared as it is.
std::string userNameKey(std::string_view name);
// A name as a record keeps it (a user's name, the names an activity entry
// claims): trimmed as the client trims, composed (NFC), every run of spaces
// inside one plain space. A text that is not UTF-8 is kept as it is.
std::string tidyName(std::string_view text);
// A user name a creation or rename stores: `name` trimmed and composed, and
// its `key`; or, in `refusal`, why it is refused in Croatian (not UTF-8, an
// invisible or control character, Latin mixed with a look-alike alphabet).
struct UserNameCheck
{
    std::string name, key, refusal;
};
UserNameCheck checkedUserName(std::string_view typed);
// " AND (instr(search_folded(c1), ?) > 0 OR ...)": `q` anywhere in one of the
// columns, both folded as every search folds (tesmor::text::searchFolded:
// letter case, composition, marks and invisible characters); nothing for an
// empty `q`. Its values go to `args`.
std::string foldedContains(const std::vector<std::string> &columns, const std::string &q, std::vector<Json> &args);
// Answer 403 with a Croatian refusal unless the session's user is an admin or
// a manager (requireManager), or an admin (requireAdmin); true when the
// request may go on. The table of rights already applies them to whole
// routes; a handler calls them for a right that depends on the request.
bool requireManager(ServerContext &ctx, const httplib::Request &req, httplib::Response &res);
bool requireAdmin(ServerContext &ctx, const httplib::Request &req, httplib::Response &res);
bool isManagerRole(const std::string &role);

// A right that depends on the record (its author, its sender) is decided on
// the record as the transaction that changes it finds it: read before the
// transaction, another request could create, delete or hand over the record
// between the check and the change (a plain user's change aimed at the next
// id would pass while it did not exist yet, then change another user's new
// record). So a record's right is read only through an open transaction.
struct RecordKind
{
    const char *table;        // a constant of the route, never the request's
    const char *authorColumn; // the id of the user who made the record
    const char *missing;      // the 404 refusal, in Croatian
};
struct HeldRecord
{
    Db::Row row;          // the record's author column
    Session actor;        // the acting user, their role as the transaction finds it
    bool byActor = false; // the acting user made the record
    // The author, an administrator or a manager.
    bool authorOrManager() const { return byActor || isManagerRole(actor.role); }
};
// The acting user as `tx` finds them: nullopt (and a 403 answer) when their
// account was deleted meanwhile; their role as it stands now.
std::optional<Session> actorIn(Db::Transaction &tx, const Session &actor, httplib::Response &res);
// The record `id` of `kind` as `tx` finds it, with the acting user: nullopt
// (and a 404 answer, `kind.missing`) when it does not exist, or a 403 one when
// the actor is gone. A record that does not exist is never "allowed".
std::optional<HeldRecord> heldRecord(Db::Transaction &tx, const Session &actor, const RecordKind &kind, long long id,
                                     httplib::Response &res);

// A field of a request that no route takes (a text that is not UTF-8, one
// too long); thrown by the readers, answered 400 by sendBadField.
struct BadField : std::runtime_error
{
    explicit BadField(const std::string &key) : std::runtime_error("bad field " + key), key(key) {}
    std::string key;
};

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool isUtf8(std::string_view s);
// `s` cut to at most `maxBytes` bytes, at the start of a character.
std::string cutAtCharacter(std::string_view s, size_t maxBytes);

// A text member of a JSON object, trimmed of blanks at both ends: "" when
// missing or null; nullopt when it is another kind, not UTF-8 or longer than
// `maxLen` bytes. Refuse a request with a nullopt, never shorten what the
// user typed.
std::optional<std::string> textOf(const Json &object, const char *key, size_t maxLen = 500);
// A text field of a multipart form, trimmed the same way: "" when missing;
// nullopt when it is not UTF-8 or longer than `maxLen` bytes.
std::optional<std::string> formText(const httplib::Request &req, const char *name, size_t maxLen = 500);
// The file part `name` of a multipart form, its file name only the last part
// (after any "/" or "\"); nullopt when there is none. A file name that is not
// UTF-8 of at most 255 bytes throws BadField.
std::optional<httplib::MultipartFormData> formFile(const httplib::Request &req, const char *name);
// A finite number member within [lo, hi]: `fallback` when missing or null;
// nullopt for another kind, a non-finite number or one out of range.
std::optional<double> realOf(const Json &object, const char *key, double fallback = 0, double lo = -kMaxMoney,
                             double hi = kMaxMoney);
// The Croatian refusal of a text or number that textOf / realOf refused.
void sendBadField(httplib::Response &res, const char *key);
// A text member a user typed into a form, held to its field's limit in the
// table the client's forms read (core/text/field_limits.h): "" when missing
// or null. A text of another kind or not UTF-8 is answered by sendBadField,
// a longer one by the field's label and limit ("Opis kvara je predug:
// najviše 20.000 znakova."); both give nullopt once the answer is sent.
std::optional<std::string> limitedText(const Json &object, const tesmor::limits::FieldLimit &f,
                                       httplib::Response &res);
// An e-mail address's shape: one "@" with something before it, no blanks or
// other control characters (an address goes into a mail's head), a dot
// inside the domain, at most 254 bytes of UTF-8. Read in one pass: the only
// check of an address on the server.
constexpr size_t kMaxEmailBytes = tesmor::limits::kEmailBytes;
bool isEmail(std::string_view s);
// Whether a text may stand in a mail's head (a name, a subject): no control
// characters (C0, DEL, C1) and no line or paragraph separator, so that no
// line break can start a header of its own.
bool isHeaderText(std::string_view utf8);
// A plain file name for a mail's attachment: a header text that names no
// folder ("/" or "\\"), not empty, "." or "..", and holds neither a quote nor
// a semicolon, which would end the name or its parameter in the mail's
// Content-Disposition ("filename=").
bool isPlainFileName(std::string_view utf8);
// The refusals of the two, in Croatian.
inline constexpr const char *kFileNameRefusal = "Naziv privitka mora biti samo naziv datoteke: bez mapa, navodnika, "
                                                "točke sa zarezom, prijeloma retka i kontrolnih znakova.";
std::string headerTextRefusal(std::string_view label);

// Records a change for the realtime feed ("/realtime_changes.php"); inside the
// writing request's transaction, so a change is never stored without its event.
long long publishChange(Db &db, const std::string &topic, const std::string &key);

// Route registration. The registrars run in the order the linker placed
// their files (the unity build's batches link in an order of their own), so
// the order is taken from where each one is written instead: a build links
// alike however its sources were batched.
using RouteInstaller = std::function<void(ServerContext &)>;
struct RouteRegistrar
{
    RouteRegistrar(const char *name, const char *file, int line, RouteInstaller install);
};
// The installers in the order of their source files' names, then their lines.
std::vector<RouteInstaller> routeInstallers();
// Seeders run once on a new database, in `order`; those of one order in the
// order of their source files' names, then their lines.
using Seeder = std::function<void(Db &, const ServerConfig &)>;
struct SeedRegistrar
{
    SeedRegistrar(const char *name, int order, const char *file, int line, Seeder seed);
};
std::vector<Seeder> seeders();

#define TESMOR_CAT2(a, b) a##b
#define TESMOR_CAT(a, b) TESMOR_CAT2(a, b)
#define TESMOR_ROUTES(name)                                                                                  \
    static void TESMOR_CAT(install_, name)(ServerContext &);                                                 \
    static RouteRegistrar TESMOR_CAT(reg_, name)(#name, __FILE__, __LINE__, TESMOR_CAT(install_, name));     \
    static void TESMOR_CAT(install_, name)(ServerContext & ctx)
#define TESMOR_SEED(name, order)                                                                             \
    static void TESMOR_CAT(seed_, name)(Db &, const ServerConfig &);                                         \
    static SeedRegistrar TESMOR_CAT(sreg_, name)(#name, order, __FILE__, __LINE__, TESMOR_CAT(seed_, name)); \
    static void TESMOR_CAT(seed_, name)(Db & db, [[maybe_unused]] const ServerConfig &cfg)

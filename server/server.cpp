#include "server.h"

#include "core/text/search_fold.h"

#include "import_routes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>
#include <cmath>
#include <limits>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>

// ---- Db
namespace {
// What the last commit of this thread wrote to its log (Db::lastCommitLogBytes).
thread_local unsigned long long t_lastCommitLogBytes = 0;
// The databases whose log this thread holds a claim of (Db::LogRoom), and
// how many write connections it holds (WriterMutex).
thread_local std::vector<const Db *> t_logRooms;
thread_local int t_writersHeld = 0;
} // namespace

DbError::DbError(sqlite3 *db)
    : std::runtime_error(sqlite3_errmsg(db)), code(sqlite3_extended_errcode(db)), systemErrno(systemErrnoOf(db, code))
{
}

bool isNoRoomErrno(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

int DbError::systemErrnoOf(sqlite3 *db, int code)
{
    const int kept = sqlite3_system_errno(db);
    if ((code & 0xff) != SQLITE_IOERR || isNoRoomErrno(kept))
        return kept;
    // SQLite keeps the thread's errno of a later moment, not the failed
    // write's: a write error while a file of the database is within a
    // megabyte of the process's file-size limit, or while the disk has less
    // than that free, is taken for want of room.
    constexpr unsigned long long kMargin = 1024 * 1024;
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return kept;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        for (const char *suffix : {"", "-wal", "-journal"}) {
            struct stat st{};
            if (::stat((std::string(file) + suffix).c_str(), &st) == 0 &&
                static_cast<unsigned long long>(st.st_size) + kMargin >= limit.rlim_cur)
                return EFBIG;
        }
    }
    struct statvfs fs{};
    if (::statvfs(file, &fs) == 0 && static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kMargin)
        return ENOSPC;
    return kept;
}

bool DbError::isStorageFull() const
{
    // SQLite says SQLITE_FULL for a full disk; a write refused for the
    // file-size limit (EFBIG) comes back as a write error.
    return (code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && isNoRoomErrno(systemErrno));
}

const char *const kStorageFullError =
    "Na poslužitelju nema mjesta za spremanje podataka: ništa nije spremljeno. Javite administratoru "
    "poslužitelja da oslobodi prostor na disku, pa pokušajte ponovno.";
const char *const kDatabaseBusyError = "Baza je zauzeta, pokušajte ponovno.";
const char *const kReadEndedError = "Poslužitelj je upravo zauzet spremanjem velike količine podataka pa je čitanje "
                                    "prekinuto. Pokušajte ponovno za trenutak.";
const char *const kOverloadedError = "Poslužitelj je trenutno preopterećen; pokušajte ponovno za trenutak";

void WriterMutex::lock()
{
    if (!m_mutex.try_lock()) {
        ++m_waiters;
        ++m_waits;
        m_mutex.lock();
        --m_waiters;
    }
    if (m_depth++ == 0) {
        m_owner.store(std::this_thread::get_id());
        ++t_writersHeld;
    }
}

void WriterMutex::lockBehindOthers()
{
    if (heldHere()) {
        lock();
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kMostBehind;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (m_waiters.load() == 0 && m_mutex.try_lock()) {
            if (m_depth++ == 0) {
                m_owner.store(std::this_thread::get_id());
                ++t_writersHeld;
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lock();
}

bool WriterMutex::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0) {
        m_owner.store(std::this_thread::get_id());
        ++t_writersHeld;
    }
    return true;
}

void WriterMutex::unlock()
{
    if (--m_depth == 0) {
        m_owner.store(std::thread::id());
        --t_writersHeld;
    }
    m_mutex.unlock();
}

bool WriterMutex::heldHere() const { return m_owner.load() == std::this_thread::get_id(); }

namespace {
// folded(x) in SQL: foldedText of a text, null for null, numbers as their text.
void foldedSql(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const std::string folded = foldedText(std::string_view(text ? text : "", size_t(sqlite3_value_bytes(args[0]))));
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// search_folded(x) in SQL: a text as every search compares it
// (tesmor::text::searchFolded), null for null, numbers as their text.
void searchFoldedSql(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    try {
        const std::string folded =
            tesmor::text::searchFolded(std::string_view(text ? text : "", size_t(sqlite3_value_bytes(args[0]))));
        sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// name_key(x) in SQL: userNameKey of a text, null for null.
void nameKeySql(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    try {
        const std::string key = userNameKey(std::string_view(text ? text : "", size_t(sqlite3_value_bytes(args[0]))));
        sqlite3_result_text64(context, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// distinct_texts(a, b, ...): COUNT(DISTINCT a || b || ...) by the joined
// texts' 128-bit hashes, sorted once at the end. The engine's own count
// keeps every text in an ordered set: for the documents of a large import
// (hundreds of thousands) that took most of a second of a finalize, mostly
// in fresh memory. Two texts are taken for one only when both of their
// independent 64-bit hashes agree (for a million texts, a chance of about
// one in 10^26). A NULL among the arguments counts nothing, as in the join.
struct DistinctTexts
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hashes;
};

std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const unsigned char c : text)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

void distinctTextsStep(sqlite3_context *context, int count, sqlite3_value **args)
{
    auto **state = static_cast<DistinctTexts **>(sqlite3_aggregate_context(context, sizeof(void *)));
    if (!state)
        return sqlite3_result_error_nomem(context);
    for (int i = 0; i < count; ++i)
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return;
    try {
        if (!*state)
            *state = new DistinctTexts;
        thread_local std::string key;
        key.clear();
        for (int i = 0; i < count; ++i) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[i]));
            key.append(text ? text : "", size_t(sqlite3_value_bytes(args[i])));
        }
        (*state)->hashes.emplace_back(std::hash<std::string_view>{}(key), fnv1a(key));
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    }
}

void distinctTextsFinal(sqlite3_context *context)
{
    auto **state = static_cast<DistinctTexts **>(sqlite3_aggregate_context(context, 0));
    const std::unique_ptr<DistinctTexts> owned(state ? *state : nullptr);
    if (!owned)
        return sqlite3_result_int64(context, 0);
    auto &h = owned->hashes;
    std::sort(h.begin(), h.end());
    sqlite3_result_int64(context, sqlite3_int64(std::unique(h.begin(), h.end()) - h.begin()));
}

void addFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "distinct_texts", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nullptr, distinctTextsStep, distinctTextsFinal, nullptr);
    sqlite3_create_function_v2(db, "folded", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               foldedSql, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "name_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nameKeySql, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "search_folded", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               searchFoldedSql, nullptr, nullptr, nullptr);
}
} // namespace

Db::Db(const std::string &path, int busyWaitMs, unsigned long long mapBytes)
    : m_path(path), m_busyWaitMs(busyWaitMs), m_mapBytes(mapBytes)
{
    // URIs let a database be attached read-only (attachReadOnly); a plain
    // path opens as before.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("cannot open database " + path);
    addFunctions(m_db);
    // A page cache of 64 MB and reads through a memory map: with SQLite's
    // default of 2 MB an import of a few hundred thousand lines spent most of
    // its time copying pages in and out of the kernel. The map is bounded
    // (every connection maps the file on its own: at 256 MB each, a large
    // database took the address space every thread needs). In WAL mode a commit
    // is synced at checkpoints rather than one by one (every upload chunk is
    // a commit): the database stays whole and keeps every commit when the
    // server is killed; only a power cut may take the last few.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-65536; "
         "PRAGMA mmap_size=" + std::to_string(m_mapBytes) + "; PRAGMA journal_size_limit=" +
         std::to_string(kWalKeptBytes) + ";");
    sqlite3_busy_timeout(m_db, m_busyWaitMs);
    // What a log left by a stopped server holds is counted as owed until
    // the first checkpoint says what of it is copied.
    if (const auto size = one("PRAGMA page_size"))
        m_frameBytes = size.value("page_size", 4096).get<unsigned long long>() + 24;
    if (const auto bytes = walBytes(); bytes > 32)
        m_logFrames = (bytes - 32) / m_frameBytes;
    // SQLite copies the log back into the database (a checkpoint, with its
    // syncs) inside the commit that fills the log past 1,000 pages, so every
    // few upload chunks and every large import's finalize waited for it. The
    // commit now only signals; a thread of its own runs the checkpoint
    // (passive: it never holds up the writer or a reader).
    if (sqlite3_open_v2(path.c_str(), &m_checkpointDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(m_checkpointDb);
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + path);
    }
    // The checkpoint that empties the log waits only this long for readers
    // (and the writers wait for it meanwhile); it is tried again later.
    sqlite3_busy_timeout(m_checkpointDb, kTruncateWaitMs);
    // (It maps nothing: it reads only the log.)
    sqlite3_exec(m_checkpointDb,
                 ("PRAGMA mmap_size=0; PRAGMA journal_size_limit=" + std::to_string(kWalKeptBytes)).c_str(), nullptr,
                 nullptr, nullptr);
    // A connection that never read the database has not opened its log yet,
    // and a checkpoint on it does nothing: read once.
    sqlite3_exec(m_checkpointDb, "SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_wal_hook(
        m_db,
        [](void *self, sqlite3 *, const char *, int pages) {
            constexpr int kCheckpointPages = 1000; // SQLite's own threshold
            Db &db = *static_cast<Db *>(self);
            ++db.m_commits;
            // Fewer frames than the last commit left: the log was started over.
            const auto before = db.m_logFrames.exchange((unsigned long long)pages);
            if ((unsigned long long)pages < before) {
                ++db.m_logStarts;
                db.m_copiedFrames = 0;
                t_lastCommitLogBytes = (unsigned long long)pages * db.m_frameBytes;
            } else {
                t_lastCommitLogBytes = ((unsigned long long)pages - before) * db.m_frameBytes;
            }
            if (pages >= kCheckpointPages) {
                {
                    std::lock_guard lock(db.m_checkpointMutex);
                    db.m_walFull = true;
                }
                db.m_checkpointWanted.notify_one();
            }
            return SQLITE_OK;
        },
        this);
    m_checkpointer = std::thread([this] { checkpointLoop(); });
}

void Db::checkpointLoop()
{
    std::unique_lock lock(m_checkpointMutex);
    for (;;) {
        // Also now and then without a commit's call: the last pages of a
        // burst of writes are copied, and a log grown while readers held
        // their pages is emptied, once the load lets up.
        m_checkpointWanted.wait_for(lock, kCheckpointPeriod, [this] { return m_walFull || m_closing; });
        if (m_closing)
            return;
        m_walFull = false;
        ++m_passesBegun;
        const unsigned long long commitsBefore = m_commits.load();
        const bool roomWanted = m_roomWanted > 0;
        lock.unlock();
        int logPages = 0, copiedPages = 0;
        const unsigned long long startsBefore = m_logStarts.load();
        sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
        noteCopied(startsBefore, logPages, copiedPages);
        lock.lock();
        ++m_passesEnded;
        m_checkpointDone.notify_all();
        lock.unlock();
        // A log copied whole is started over by the next write, which cuts
        // it back to kWalKeptBytes (journal_size_limit): while writes come,
        // nothing more is needed. Emptying it here takes the write
        // connection's lock and waits for readers, and every write waits
        // meanwhile (100 to 300 ms, each time a step of an import's finalize
        // left the log past 8 MB). So a log copied whole is emptied here only
        // when no write came during the pass: no large file is left behind a
        // burst of writes.
        //
        // A passive checkpoint never waits for a reader, so under steady
        // reading it may not copy the whole log, and SQLite then writes on
        // at its end; nor is a log copied whole started over while a reader
        // that began before the copy still reads it: under long reads that
        // follow one another the log grows without bound. When a write
        // waits for room in it (LogRoom), or it is past its bound (a log a
        // stopped server left), it is copied whole and emptied, between two
        // writes (it takes the write connection's lock, so that no request
        // meets SQLite's own busy wait). New long reads wait, those under
        // way go on to their end or to their own limit, past which they are
        // ended (awaitPinningReads); meanwhile the writes that have room go
        // on; quick readers are waited for a moment.
        const auto logBytes = walBytes();
        const bool copied = logPages >= 0 && copiedPages == logPages;
        const auto idle = [&] { return m_commits.load() == commitsBefore; };
        const bool pastLimit = roomWanted || logBytes > m_walLimit.load();
        if (pastLimit || (copied && idle() && logBytes > kWalKeptBytes)) {
            // Between two transactions: behind the requests that wait, but
            // before the next writer once the reads let go.
            if (pastLimit) {
                awaitPinningReads();
                // What the reads held is copied before the writers are
                // held: under their lock only what came meanwhile is.
                sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                m_mutex.lock();
            } else {
                m_mutex.lockBehindOthers();
            }
            {
                std::lock_guard writer(m_mutex, std::adopt_lock);
                // (A write that came meanwhile would have its pages copied
                // under the lock; it starts the log over itself.)
                if ((pastLimit || idle()) &&
                    sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
                        SQLITE_OK) {
                    // Emptied while no one writes: nothing is owed.
                    m_logFrames = 0;
                    m_copiedFrames = 0;
                }
            }
            if (pastLimit)
                openReadGate();
        }
        lock.lock();
        if (pastLimit) {
            ++m_emptyings;
            m_checkpointDone.notify_all();
        }
    }
}

void Db::awaitCheckpoint(std::chrono::milliseconds most)
{
    std::unique_lock lock(m_checkpointMutex);
    const unsigned long long wanted = m_passesBegun + 1;
    m_walFull = true;
    m_checkpointWanted.notify_one();
    m_checkpointDone.wait_for(lock, most, [&] { return m_passesEnded >= wanted || m_closing; });
}

void Db::noteCopied(unsigned long long startsBefore, int logPages, int copiedPages)
{
    // (A pass that began before the log was started over says nothing of
    // the new one.)
    if (logPages < 0 || copiedPages < 0 || m_logStarts.load() != startsBefore)
        return;
    if ((unsigned long long)logPages > m_logFrames.load())
        m_logFrames = (unsigned long long)logPages;
    m_copiedFrames = (unsigned long long)copiedPages;
}

unsigned long long Db::logBytesToCopy() const
{
    const unsigned long long frames = m_logFrames.load(), copied = m_copiedFrames.load();
    return frames > copied ? (frames - copied) * m_frameBytes : 0;
}

unsigned long long Db::lastCommitLogBytes() { return t_lastCommitLogBytes; }

unsigned long long Db::walBytes() const
{
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(m_path + "-wal", ec);
    return ec ? 0 : bytes;
}

Db::~Db()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_closing = true;
    }
    m_checkpointWanted.notify_one();
    m_checkpointer.join();
    sqlite3_close(m_checkpointDb);
    m_prepared.clear(); // finalized before the connection closes
    for (sqlite3 *r : m_readers)
        sqlite3_close(r);
    sqlite3_close(m_db);
}

namespace {
// Whether this thread's reads are long ones (Db::readLong), and the read
// connection its snapshot holds (Db::ReadSnapshot).
thread_local bool t_readsLong = false;
thread_local sqlite3 *t_snapshotReader = nullptr;
} // namespace

void Db::readLong(bool on) { t_readsLong = on; }

void Db::openReaders(size_t count, size_t quick)
{
    for (size_t i = 0; i < count + quick; ++i) {
        sqlite3 *r = nullptr;
        if (sqlite3_open_v2(m_path.c_str(), &r, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close(r);
            throw std::runtime_error("cannot open database " + m_path);
        }
        for (const auto &[uri, schema] : m_attached)
            attachTo(r, uri, schema);
        sqlite3_busy_timeout(r, m_busyWaitMs);
        addFunctions(r);
        addTestPause(r);
        // A smaller page cache each: the pages themselves come through the
        // shared memory map.
        sqlite3_exec(r, ("PRAGMA cache_size=-16384; PRAGMA main.mmap_size=" + std::to_string(m_mapBytes)).c_str(),
                     nullptr, nullptr, nullptr);
        m_readers.push_back(r);
        if (i < count) {
            m_freeReaders.push_back(r);
        } else {
            m_quickReaders.insert(r);
            m_freeQuickReaders.push_back(r);
        }
    }
}

sqlite3 *Db::takeReader()
{
    std::unique_lock lock(m_readerMutex);
    // A long read waits for a long read's connection, and while the log is
    // being emptied (awaitPinningReads); a quick one takes its own kind first,
    // else a free one of the long reads.
    const bool quick = !t_readsLong;
    m_readerFree.wait(lock, [&] {
        return quick ? !m_freeReaders.empty() || !m_freeQuickReaders.empty()
                     : !m_readGateClosed && !m_freeReaders.empty();
    });
    auto &from = quick && !m_freeQuickReaders.empty() ? m_freeQuickReaders : m_freeReaders;
    sqlite3 *r = from.back();
    from.pop_back();
    if (!quick)
        m_longReads.emplace(r, std::chrono::steady_clock::now());
    return r;
}

void Db::giveBack(sqlite3 *reader)
{
    {
        std::lock_guard lock(m_readerMutex);
        m_longReads.erase(reader);
        m_revoked.erase(reader);
        (m_quickReaders.count(reader) ? m_freeQuickReaders : m_freeReaders).push_back(reader);
    }
    m_readerFree.notify_all();
}

bool Db::revoked(sqlite3 *reader)
{
    std::lock_guard lock(m_readerMutex);
    return m_revoked.count(reader) > 0;
}

void Db::awaitPinningReads()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_readerMutex);
    m_readGateClosed = true;
    // For tests: the writers wait here for the reads under way.
    if (!m_longReads.empty())
        holdForTest(m_testPauses, "log_bound_waits", [] { return true; });
    // A read ended is given this long to let its connection go; one that
    // does not (its thread waits elsewhere) is left, and the log is emptied
    // as far as it can be.
    constexpr auto kLettingGo = std::chrono::seconds(5);
    std::optional<Clock::time_point> giveUp;
    while (!m_longReads.empty()) {
        const auto now = Clock::now();
        if (giveUp && now >= *giveUp)
            return;
        auto next = now + std::chrono::hours(1);
        for (const auto &[reader, since] : m_longReads) {
            if (since + m_readLimit > now) {
                next = std::min(next, since + m_readLimit);
                continue;
            }
            // Ended: a statement running is interrupted, and the read's next
            // statement is refused (Db::query), so that it never reads on
            // from another state. A statement that begins just after an
            // interrupt is not interrupted by it: asked again until the
            // connection is given back.
            m_revoked.insert(reader);
            sqlite3_interrupt(reader);
            next = std::min(next, now + std::chrono::milliseconds(10));
            if (!giveUp)
                giveUp = now + kLettingGo;
        }
        m_readerFree.wait_until(lock, next);
    }
}

void Db::openReadGate()
{
    {
        std::lock_guard lock(m_readerMutex);
        m_readGateClosed = false;
    }
    m_readerFree.notify_all();
}

void Db::setTestPauses(std::string folder)
{
    m_testPauses = std::move(folder);
    addTestPause(m_db);
}

void Db::addTestPause(sqlite3 *connection)
{
    if (m_testPauses.empty())
        return;
    sqlite3_create_function_v2(
        connection, "test_pause", 1, SQLITE_UTF8, this,
        [](sqlite3_context *context, int, sqlite3_value **args) {
            Db &db = *static_cast<Db *>(sqlite3_user_data(context));
            sqlite3 *on = sqlite3_context_db_handle(context);
            const auto *name = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
            bool ended = false;
            holdForTest(db.m_testPauses, name ? name : "", [&] { return ended = db.revoked(on); });
            if (ended)
                sqlite3_result_error_code(context, SQLITE_INTERRUPT);
            else
                sqlite3_result_null(context);
        },
        nullptr, nullptr, nullptr);
}

void holdForTest(const std::string &folder, const std::string &name, const std::function<bool()> &letGo)
{
    if (folder.empty())
        return;
    const std::string hold = folder + "/" + name + ".hold", reached = folder + "/" + name + ".reached";
    if (!std::filesystem::exists(hold))
        return;
    // One line for each arrival: a test counts the requests held.
    if (std::FILE *f = std::fopen(reached.c_str(), "a")) {
        std::fputs("reached\n", f);
        std::fclose(f);
    }
    // A test that never lets go ends before this does.
    for (int i = 0; i < 30000 && std::filesystem::exists(hold) && !(letGo && letGo()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

BackgroundWork::BackgroundWork(size_t workers)
{
    for (size_t i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

void BackgroundWork::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto &t : m_workers)
        if (t.joinable())
            t.join();
}

void BackgroundWork::post(const std::string &key, std::function<void()> job, std::chrono::milliseconds delay) noexcept
{
    try {
        {
            std::lock_guard lock(m_mutex);
            auto [at, isNew] = m_keys.try_emplace(key);
            Entry &e = at->second;
            if (e.running) {
                e.again = true;
                e.job = std::move(job);
                e.delay = delay;
                return;
            }
            if (!isNew)
                return; // waits already
            e.job = std::move(job);
            try {
                m_due.emplace(Clock::now() + delay, key);
            } catch (...) {
                m_keys.erase(at);
                throw;
            }
        }
        m_wake.notify_one();
    } catch (const std::exception &e) {
        std::cerr << "background work " << key << " not kept: " << e.what() << std::endl;
    }
}

bool BackgroundWork::pending(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    return m_keys.count(key) > 0;
}

void BackgroundWork::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return;
        if (m_due.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto first = m_due.begin();
        // A copy: the wait gives the lock up, and another worker may take
        // and erase this entry meanwhile, while the wait still reads its time.
        if (const Clock::time_point due = first->first; due > Clock::now()) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const std::string key = first->second;
        m_due.erase(first);
        Entry &e = m_keys.at(key);
        e.running = true;
        std::function<void()> job = std::move(e.job);
        lock.unlock();
        try {
            job();
        } catch (const std::exception &ex) {
            std::cerr << "background work " << key << ": " << ex.what() << std::endl;
        } catch (...) {
            std::cerr << "background work " << key << " failed" << std::endl;
        }
        job = nullptr;
        lock.lock();
        Entry &done = m_keys.at(key);
        if (!done.again) {
            m_keys.erase(key);
            continue;
        }
        done.running = done.again = false;
        try {
            m_due.emplace(Clock::now() + done.delay, key);
        } catch (const std::exception &) {
            m_keys.erase(key); // no memory: left for the next post of its key
        }
    }
}

std::optional<unsigned long long> freeDiskBytes(const std::string &path)
{
    struct statvfs fs{};
    if (::statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
}

bool isNoRoom(const std::exception &e)
{
    if (dynamic_cast<const StorageFull *>(&e))
        return true;
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->isStorageFull();
    if (const auto *fs = dynamic_cast<const std::filesystem::filesystem_error *>(&e))
        return isNoRoomErrno(fs->code().value());
    return false;
}

// ---- DiskReserve
namespace {
// The Beside scope of this thread, and how many grants it holds of its own.
thread_local DiskReserve::Beside *t_beside = nullptr;
thread_local int t_grantsHere = 0;

unsigned long long fileBytes(const std::string &path)
{
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    return ec ? 0 : bytes;
}
} // namespace

DiskReserve::DiskReserve(const std::string &dbPath, unsigned long long reserveBytes)
    : m_folder(std::filesystem::absolute(dbPath).parent_path().string()), m_file(dbPath + "-reserve"),
      m_reserve(reserveBytes)
{
}

DiskReserve::Grant::~Grant()
{
    if (m_reserve)
        m_reserve->give(m_bytes);
}

void DiskReserve::give(unsigned long long bytes)
{
    std::lock_guard lock(m_mutex);
    m_granted -= std::min(m_granted, bytes);
    --t_grantsHere;
}

void DiskReserve::roomToStart()
{
    std::lock_guard lock(m_mutex);
    // (A disk whose room cannot be read is taken to have it.)
    while (freeDiskBytes(m_folder).value_or(kStartRoom) < kStartRoom) {
        const unsigned long long kept = fileBytes(m_file);
        if (kept == 0 || ::truncate(m_file.c_str(), off_t(kept > kPiece ? kept - kPiece : 0)) != 0)
            return;
        std::cerr << "the disk is full: " << (kept > kPiece ? kPiece : kept) / 1024
                  << " kB of the kept room given back to start" << std::endl;
    }
}

void DiskReserve::keepFile()
{
    const unsigned long long want = m_reserve / 4 / kPiece * kPiece;
    std::lock_guard lock(m_mutex);
    unsigned long long kept = fileBytes(m_file);
    if (kept >= want)
        return;
    // Its room taken piece by piece (a file only set to its length would
    // take none), without writing it where the file system can.
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    while (kept < want && measuredLocked() >= m_reserve + kPiece &&
           ::posix_fallocate(fd, off_t(kept), off_t(kPiece)) == 0)
        kept += kPiece;
    ::close(fd);
    // A piece that could only be written in part is no piece.
    ::truncate(m_file.c_str(), off_t(kept));
}

void DiskReserve::watch(const Db &db)
{
    std::lock_guard lock(m_mutex);
    m_dbs.push_back(&db);
}

unsigned long long DiskReserve::measuredLocked()
{
    unsigned long long owed = m_granted;
    for (const Db *db : m_dbs)
        owed += db->logBytesToCopy();
    // (A disk whose room cannot be read bounds nothing, as before it was measured.)
    const unsigned long long free =
        freeDiskBytes(m_folder).value_or(std::numeric_limits<unsigned long long>::max() / 2);
    return free > owed ? free - owed : 0;
}

unsigned long long DiskReserve::freeBytes()
{
    std::lock_guard lock(m_mutex);
    return measuredLocked();
}

std::optional<DiskReserve::Grant> DiskReserve::claim(unsigned long long least, unsigned long long most, Use use)
{
    std::lock_guard lock(m_mutex);
    const unsigned long long free = measuredLocked();
    const unsigned long long keep = use == Use::Imports ? m_reserve : 0;
    const unsigned long long room = free > keep ? free - keep : 0;
    bool &told = m_refusalTold[use == Use::Imports ? 0 : 1];
    if (room < least) {
        if (!told)
            std::cerr << (use == Use::Imports ? "imports under way" : "removals") << " wait for room on the disk: "
                      << free / 1024 << " kB free, " << least / 1024 << " kB wanted" << std::endl;
        told = true;
        return std::nullopt;
    }
    told = false;
    // Short of `most`, half of what is there at the most: the writers
    // beside it (an upload's next chunk) still find room.
    const unsigned long long bytes = std::min(most, std::max(least, room / 2));
    m_granted += bytes;
    ++t_grantsHere;
    return Grant(this, bytes);
}

bool DiskReserve::givePieceBack()
{
    std::lock_guard lock(m_mutex);
    const unsigned long long kept = fileBytes(m_file);
    if (kept == 0 || ::truncate(m_file.c_str(), off_t(kept > kPiece ? kept - kPiece : 0)) != 0)
        return false;
    std::cerr << "the disk is full: " << (kept > kPiece ? kPiece : kept) / 1024 << " kB of the kept room given back"
              << std::endl;
    return true;
}

DiskReserve::Beside::Beside(DiskReserve &reserve, unsigned long long bytes, Use use)
    : m_reserve(reserve), m_bytes(bytes), m_use(use), m_outer(t_beside)
{
    t_beside = this;
}

DiskReserve::Beside::~Beside() { t_beside = m_outer; }

void DiskReserve::beforeWrite()
{
    Beside *beside = t_beside;
    if (!beside || beside->m_grant || t_grantsHere > 0)
        return;
    auto grant = beside->m_reserve.claim(beside->m_bytes, beside->m_use);
    if (!grant)
        throw NoRoom("no room on the disk for work beside the requests");
    beside->m_grant.emplace(std::move(*grant));
}

Db::ReadSnapshot::ReadSnapshot(Db &db) : m_db(db)
{
    if (db.m_readers.empty() || db.m_mutex.heldHere() || t_snapshotReader)
        return;
    m_reader = db.takeReader();
    // Deferred: the read transaction starts at its first read and keeps
    // what that read saw until it ends.
    if (sqlite3_exec(m_reader, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        db.giveBack(m_reader);
        m_reader = nullptr;
        return;
    }
    t_snapshotReader = m_reader;
}

Db::ReadSnapshot::~ReadSnapshot()
{
    if (!m_reader)
        return;
    t_snapshotReader = nullptr;
    sqlite3_exec(m_reader, "COMMIT", nullptr, nullptr, nullptr);
    m_db.giveBack(m_reader);
}

Db::Statement::Statement(sqlite3 *db, const std::string &sql) : m_db(db)
{
    check(sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr));
}

Db::Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Db::Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw DbError(m_db);
}

void Db::Statement::bindNull(int index) { check(sqlite3_bind_null(m_stmt, index)); }
void Db::Statement::bind(int index, long long value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
void Db::Statement::bind(int index, double value) { check(sqlite3_bind_double(m_stmt, index, value)); }
void Db::Statement::bind(int index, std::string_view text)
{
    check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

int Db::Statement::run()
{
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    // Reset before throwing too: the statement stays usable for the next request.
    const int code = sqlite3_extended_errcode(m_db);
    const int systemErrno = DbError::systemErrnoOf(m_db, code);
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (rc != SQLITE_DONE)
        throw DbError(error, code, systemErrno);
    return sqlite3_changes(m_db);
}

long long Db::Statement::lastId() const { return sqlite3_last_insert_rowid(m_db); }

Db::Statement &Db::prepared(const std::string &sql)
{
    std::lock_guard lock(m_mutex);
    auto &slot = m_prepared[sql];
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    return *slot;
}

namespace {
// A file's path as a read-only SQLite URI: every byte but the unreserved
// ones and "/" percent-encoded, so that no "?" or "#" in a folder's name is
// read as the URI's own.
std::string readOnlyUri(const std::string &path)
{
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?mode=ro";
}
} // namespace

void Db::attachTo(sqlite3 *connection, const std::string &uri, const std::string &schema)
{
    sqlite3_stmt *st = nullptr;
    const bool attached =
        sqlite3_prepare_v2(connection, ("ATTACH DATABASE ? AS " + schema).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, uri.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    if (!attached)
        throw DbError(connection);
    // Read through the page cache: a map of the other database on every
    // connection would double the address space the maps take.
    sqlite3_exec(connection, ("PRAGMA " + schema + ".mmap_size=0").c_str(), nullptr, nullptr, nullptr);
}

void Db::attachReadOnly(const std::string &path, const std::string &schema)
{
    std::lock_guard lock(m_mutex);
    const std::string uri = readOnlyUri(path);
    attachTo(m_db, uri, schema);
    for (sqlite3 *r : m_readers)
        attachTo(r, uri, schema);
    m_attached.emplace_back(uri, schema);
}

void addColumnIfMissing(Db &db, const std::string &table, const std::string &column, const std::string &decl)
{
    for (const auto &c : db.query("SELECT name FROM pragma_table_info(?)", {table}))
        if (c.at("name") == column)
            return;
    db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + decl);
}

void Db::exec(const std::string &sql)
{
    std::lock_guard lock(m_mutex);
    char *err = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string e = err ? err : "sqlite error";
        sqlite3_free(err);
        const int code = sqlite3_extended_errcode(m_db);
        throw DbError(e, code, DbError::systemErrnoOf(m_db, code));
    }
}

namespace {
struct Stmt
{
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void bindAll(sqlite3 *db, sqlite3_stmt *s, const std::vector<Json> &params)
{
    int i = 1;
    for (const Json &p : params) {
        int rc;
        if (p.is_null())
            rc = sqlite3_bind_null(s, i);
        else if (p.is_boolean())
            rc = sqlite3_bind_int(s, i, p.get<bool>() ? 1 : 0);
        else if (p.is_number_integer() || p.is_number_unsigned())
            rc = sqlite3_bind_int64(s, i, p.get<long long>());
        else if (p.is_number_float())
            rc = sqlite3_bind_double(s, i, p.get<double>());
        else if (p.is_string())
            rc = sqlite3_bind_text(s, i, p.get_ref<const std::string &>().c_str(), -1, SQLITE_TRANSIENT);
        else if (p.is_binary()) // files (mail attachments) as blobs, NUL bytes included
            rc = sqlite3_bind_blob64(s, i, p.get_binary().data(), p.get_binary().size(), SQLITE_TRANSIENT);
        else {
            const std::string t = p.dump();
            rc = sqlite3_bind_text(s, i, t.c_str(), -1, SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw DbError(db);
        ++i;
    }
}
} // namespace

namespace {
std::vector<Db::Row> rowsOf(sqlite3 *db, sqlite3_stmt *s)
{
    std::vector<Db::Row> rows;
    for (;;) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw DbError(db);
        Db::Row r = Json::object();
        const int n = sqlite3_column_count(s);
        for (int c = 0; c < n; ++c) {
            const char *name = sqlite3_column_name(s, c);
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: r[name] = (long long)sqlite3_column_int64(s, c); break;
            case SQLITE_FLOAT: r[name] = sqlite3_column_double(s, c); break;
            case SQLITE_NULL: r[name] = nullptr; break;
            default: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                r[name] = t ? std::string(t) : std::string();
            }
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}
} // namespace

std::vector<Db::Row> Db::query(const std::string &sql, const std::vector<Json> &params)
{
    if (!m_readers.empty() && !m_mutex.heldHere()) {
        // A snapshot ended at the log's limit reads no more: its next read
        // would see another state of the data.
        if (t_snapshotReader && revoked(t_snapshotReader))
            throw DbError("long read ended at the log's limit", SQLITE_INTERRUPT);
        // The snapshot's connection, or one for this statement alone.
        sqlite3 *reader = t_snapshotReader ? t_snapshotReader : takeReader();
        struct Lease
        {
            Db *db;
            sqlite3 *reader;
            ~Lease()
            {
                if (reader)
                    db->giveBack(reader);
            }
        } lease{this, t_snapshotReader ? nullptr : reader};
        Stmt st;
        // A statement that writes (or that the read connection cannot
        // prepare, such as one on a table made a moment ago) goes to the
        // write connection.
        if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &st.s, nullptr) == SQLITE_OK && st.s &&
            sqlite3_stmt_readonly(st.s)) {
            bindAll(reader, st.s, params);
            return rowsOf(reader, st.s);
        }
    }
    std::lock_guard lock(m_mutex);
    Stmt st;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
        throw DbError(m_db);
    bindAll(m_db, st.s, params);
    return rowsOf(m_db, st.s);
}

Db::MaybeRow Db::one(const std::string &sql, const std::vector<Json> &params)
{
    auto rows = query(sql, params);
    if (rows.empty())
        return MaybeRow();
    return MaybeRow(std::move(rows.front()));
}

void Db::checkBeforeWrite()
{
    if (m_beforeWrite)
        m_beforeWrite();
}

int Db::run(const std::string &sql, const std::vector<Json> &params)
{
    const bool ownWrite = !m_mutex.heldHere();
    std::optional<LogRoom> logRoom;
    claimSmallWrite(logRoom);
    std::lock_guard lock(m_mutex);
    if (ownWrite)
        checkBeforeWrite();
    query(sql, params);
    return sqlite3_changes(m_db);
}

long long Db::insert(const std::string &sql, const std::vector<Json> &params)
{
    const bool ownWrite = !m_mutex.heldHere();
    std::optional<LogRoom> logRoom;
    claimSmallWrite(logRoom);
    std::lock_guard lock(m_mutex);
    if (ownWrite)
        checkBeforeWrite();
    query(sql, params);
    return sqlite3_last_insert_rowid(m_db);
}

void Db::passWriteGate() const
{
    if (m_writeGate.empty())
        return;
    const int fd = ::open(m_writeGate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char drained[64];
    while (::read(fd, drained, sizeof drained) > 0) {
    }
    ::close(fd);
}

namespace {
// Begins a transaction on the write connection `tx` holds and reads the
// request's rights again in it; a refusal rolls it back (a constructor that
// throws runs no destructor).
void beginChecked(Db &db, bool ownWrite, const std::function<void()> &check)
{
    db.exec("BEGIN IMMEDIATE");
    if (!ownWrite || !check)
        return;
    try {
        check();
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}
} // namespace

Db::LogRoom::LogRoom(Db &db, unsigned long long least, unsigned long long most, LogUse use)
    : m_db(db), m_bytes(db.takeLogRoom(least, most, use))
{
    t_logRooms.push_back(&db);
}

Db::LogRoom::~LogRoom()
{
    // (Claims of one thread end in any order.)
    if (const auto it = std::find(t_logRooms.rbegin(), t_logRooms.rend(), &m_db); it != t_logRooms.rend())
        t_logRooms.erase(std::next(it).base());
    m_db.giveLogRoom(m_bytes);
}

bool Db::LogRoom::heldHere(const Db &db)
{
    return std::find(t_logRooms.begin(), t_logRooms.end(), &db) != t_logRooms.end();
}

unsigned long long Db::takeLogRoom(unsigned long long least, unsigned long long most, LogUse use)
{
    least = std::max<unsigned long long>(least, 1);
    most = std::max(most, least);
    const bool mayWait = t_logRooms.empty() && t_writersHeld == 0;
    std::unique_lock lock(m_checkpointMutex);
    const unsigned long long emptyingsBefore = m_emptyings;
    bool waiting = false;
    for (;;) {
        const unsigned long long limit = m_walLimit.load();
        const unsigned long long bound = use == LogUse::Step ? limit - limit / kSmallWritesShare : limit;
        const unsigned long long log = walBytes(), used = log + m_logClaimed;
        const unsigned long long room = bound > used ? bound - used : 0;
        // (Emptied as far as it could be: a reader that never let go is not
        // waited for again. Two passes: the first may have begun before
        // this claim, or met a quick read.)
        const bool emptied = m_emptyings >= emptyingsBefore + 2 && m_logClaimed == 0;
        unsigned long long granted = 0;
        if (room >= least)
            granted = std::min(most, room);
        else if (!mayWait || m_closing || emptied)
            granted = least;
        if (granted > 0) {
            if (waiting)
                --m_roomWanted;
            m_logClaimed += granted;
            return granted;
        }
        // Room that only the claims under way take comes back at their
        // commits; room the log takes, once it is emptied.
        if (!waiting && log + least > bound) {
            waiting = true;
            ++m_roomWanted;
        }
        if (waiting) {
            m_walFull = true;
            m_checkpointWanted.notify_one();
        }
        // Woken by a claim given back and by the end of a checkpoint's
        // pass; now and then without, for a log a commit cut back.
        m_checkpointDone.wait_for(lock, std::chrono::milliseconds(200));
    }
}

void Db::giveLogRoom(unsigned long long bytes)
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_logClaimed -= std::min(m_logClaimed, bytes);
    }
    m_checkpointDone.notify_all();
}

void Db::claimSmallWrite(std::optional<LogRoom> &room)
{
    if (!m_mutex.heldHere() && !LogRoom::heldHere(*this))
        room.emplace(*this, kSmallWriteLogBytes, kSmallWriteLogBytes, LogUse::Small);
}

Db::Transaction::Transaction(Db &db) : m_db(db), m_lock(db.m_mutex, std::defer_lock)
{
    const bool ownWrite = !db.m_mutex.heldHere();
    m_db.passWriteGate();
    m_db.claimSmallWrite(m_logRoom);
    m_lock.lock();
    beginChecked(m_db, ownWrite, m_db.m_beforeWrite);
}

Db::Transaction::Transaction(Db &db, BehindOthers) : m_db(db), m_lock(db.m_mutex, std::defer_lock)
{
    const bool ownWrite = !db.m_mutex.heldHere();
    m_db.passWriteGate();
    m_db.claimSmallWrite(m_logRoom);
    // The checkpoint's pass under way is waited for without the connection,
    // so that the requests that come meanwhile write.
    for (int tries = 0;; ++tries) {
        db.m_mutex.lockBehindOthers();
        if (tries == 2 || db.startLogOver())
            break;
        db.m_mutex.unlock();
        db.awaitRunningPass(std::chrono::seconds(1));
    }
    m_lock = std::unique_lock(db.m_mutex, std::adopt_lock);
    beginChecked(m_db, ownWrite, m_db.m_beforeWrite);
}

bool Db::startLogOver()
{
    // SQLite starts the log over only for a write that begins while the
    // log is copied whole; the checkpoint thread's passes run nearly back
    // to back under a stream of writes, so a step would seldom begin in
    // such a moment and the log grew by every step of an import. The pages
    // written since the last pass (awaited before the step, letOthersWrite)
    // are few: copied here while no one can add more, they let this step
    // begin the log again (cut back to kWalKeptBytes at its commit). On
    // this connection a passive checkpoint never waits: while the thread's
    // pass runs it gives up at once (answered false: the caller waits for
    // that pass and tries again).
    return walBytes() <= kWalStartOverBytes ||
           sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_BUSY;
}

void Db::awaitRunningPass(std::chrono::milliseconds most)
{
    std::unique_lock lock(m_checkpointMutex);
    const unsigned long long running = m_passesBegun;
    m_checkpointDone.wait_for(lock, most, [&] { return m_passesEnded >= running || m_closing; });
}

Db::Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Db::Transaction::commit()
{
    m_db.exec("COMMIT");
    m_done = true;
    m_logRoom.reset();
}

PlacedFile::~PlacedFile()
{
    if (m_kept)
        return;
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

void PlacedFile::write(std::string_view bytes)
{
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    if (isNoRoomErrno(error))
        throw StorageFull("cannot write " + m_path);
    if (error != 0)
        throw std::runtime_error("cannot write " + m_path);
}

void PlacedFile::moveFrom(const std::string &from) { std::filesystem::rename(from, m_path); }

void PlacedFile::commit()
{
    m_tx.commit();
    m_kept = true;
}

// ---- envelope helpers
void sendOk(httplib::Response &res, const Json &data)
{
    res.status = 200;
    res.set_content(Json{{"ok", true}, {"data", data}}.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, const std::string &error, const std::string &detail)
{
    Json body{{"ok", false}, {"data", nullptr}, {"error", error}};
    if (!detail.empty())
        body["extra"] = Json{{"detail", detail}};
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

namespace {
// A provider that reports failure after writing the whole body makes the
// server end the connection once the answer is out.
void closeAfterAnswer(httplib::Response &res)
{
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    res.set_header("Connection", "close");
    res.set_content_provider(body->size(), "application/json; charset=utf-8",
                             [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                 sink.write(body->data() + offset, length);
                                 return false;
                             });
}

// A body refused for its size that is still to be read away (drainRefusedBody).
thread_local unsigned long long t_refusedBodyLeft = 0;
// How much of a refused body is read away, and for how long, before the
// connection is dropped instead: a real installer over the limit is read;
// a body of gigabytes or one that crawls is not waited for.
constexpr unsigned long long kRefusedBodyDrainLimit = 512ull * 1024 * 1024;
constexpr auto kRefusedBodyDrainTime = std::chrono::seconds(60);

// A client that is still sending reads no answer until it has sent its
// body; a connection closed on unread bytes is reset, and the answer with it.
// So a refused body is read away after the answer (bounded).
void drainAfterAnswer(unsigned long long declared)
{
    t_refusedBodyLeft = declared <= kRefusedBodyDrainLimit ? declared : 0;
}

// "2M", "512K", or the bytes: a limit as the upload refusal names it.
std::string sizeLimitText(size_t bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + "M";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + "K";
    return std::to_string(bytes);
}
} // namespace

void sendErrorAndClose(httplib::Response &res, int status, const std::string &error)
{
    sendError(res, status, error);
    closeAfterAnswer(res);
}

void refuseTooLargeBody(const httplib::Request &req, httplib::Response &res, size_t limit,
                        unsigned long long declared)
{
    Json body{{"ok", false}, {"data", nullptr}, {"error", "Zahtjev je prevelik"}};
    // An upload's refusal names the file limit in the fields the upload
    // screens read, as the upload routes' own check does.
    if (req.get_header_value("Content-Type").rfind("multipart/form-data", 0) == 0) {
        const std::string fileLimit = sizeLimitText(limit > kMultipartOverhead ? limit - kMultipartOverhead : limit);
        body["error"] = "Datoteka prelazi upload_max_filesize";
        body["upload_error_code"] = 1;
        body["php_upload_max_filesize"] = fileLimit;
        body["php_post_max_size"] = fileLimit;
    }
    res.status = 413;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
    closeAfterAnswer(res);
    drainAfterAnswer(declared);
}

void refuseUnreadBody(httplib::Response &res, int status, const std::string &error, unsigned long long declared)
{
    sendError(res, status, error);
    closeAfterAnswer(res);
    drainAfterAnswer(declared);
}

namespace {
thread_local bool t_bodyTooSlow = false;
}
void noteBodyTooSlow(bool tooSlow) { t_bodyTooSlow = tooSlow; }
bool bodyTooSlow() { return t_bodyTooSlow; }
const char *const kTooSlowError =
    "Veza s poslužiteljem je prespora: zahtjev nije stigao na vrijeme. Provjerite mrežu i pokušajte ponovno.";

void drainRefusedBody(httplib::Stream &stream)
{
    unsigned long long left = std::exchange(t_refusedBodyLeft, 0);
    const auto until = std::chrono::steady_clock::now() + kRefusedBodyDrainTime;
    char buffer[64 * 1024];
    while (left > 0 && std::chrono::steady_clock::now() < until) {
        const ssize_t n = stream.read(buffer, size_t(std::min<unsigned long long>(left, sizeof buffer)));
        if (n <= 0)
            return;
        left -= static_cast<unsigned long long>(n);
    }
}

void sendException(httplib::Response &res, std::exception_ptr ep)
{
    try {
        std::rethrow_exception(ep);
    } catch (const BadField &e) {
        return sendBadField(res, e.key.c_str());
    } catch (const BadText &e) {
        return sendError(res, 400, e.what());
    } catch (const DbError &e) {
        if (e.isConstraint())
            return sendError(res, 409, "Zapis već postoji");
        std::cerr << "database error: " << e.what() << " (" << e.code << ", errno " << e.systemErrno << ")"
                  << std::endl;
        if (e.isStorageFull())
            return sendError(res, 507, kStorageFullError);
        if (e.isBusy())
            return sendError(res, 503, kDatabaseBusyError);
        if ((e.code & 0xff) == SQLITE_INTERRUPT)
            return sendError(res, 503, kReadEndedError);
    } catch (const StorageFull &e) {
        std::cerr << "no room: " << e.what() << std::endl;
        return sendError(res, 507, kStorageFullError);
    } catch (const RightWithdrawn &e) {
        return sendError(res, 403, e.what());
    } catch (const std::filesystem::filesystem_error &e) {
        std::cerr << "request failed: " << e.what() << std::endl;
        if (e.code() == std::errc::no_space_on_device || e.code() == std::errc::file_too_large ||
            e.code() == std::errc(EDQUOT))
            return sendError(res, 507, kStorageFullError);
    } catch (const nlohmann::json::exception &) {
        return sendError(res, 400, "Neispravan tip podatka u zahtjevu");
    } catch (const std::bad_alloc &) {
        std::cerr << "request failed: no memory" << std::endl;
        return sendError(res, 503, kOverloadedError);
    } catch (const std::system_error &e) {
        // No thread could be started for the request's work.
        std::cerr << "request failed: " << e.what() << std::endl;
        if (e.code() == std::errc::resource_unavailable_try_again)
            return sendError(res, 503, kOverloadedError);
    } catch (const std::exception &e) {
        std::cerr << "request failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "request failed" << std::endl;
    }
    sendError(res, 500, "Greška na serveru");
}

bool sendFile(httplib::Response &res, const std::string &path, const std::string &contentType)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, ec);
    if (!*in || ec)
        return false;
    res.status = 200;
    res.set_content_provider(size_t(size), contentType,
                             [in](size_t offset, size_t length, httplib::DataSink &sink) {
                                 static constexpr size_t kPiece = 64 * 1024;
                                 char buf[kPiece];
                                 in->seekg(std::streamoff(offset));
                                 in->read(buf, std::streamsize(std::min(length, kPiece)));
                                 const auto got = in->gcount();
                                 // A file cut short under us ends the answer.
                                 return got > 0 && sink.write(buf, size_t(got));
                             });
    return true;
}

namespace {
// Whether `text` nests arrays and objects deeper than `limit` (strings
// skipped). One pass that never recurses, so it is safe on any text.
bool nestedDeeperThan(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// A body that is meant as a JSON document: its first character that is no
// blank opens an array or an object.
bool looksLikeJson(std::string_view body)
{
    const auto first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
}
} // namespace

Json jsonOf(std::string_view text)
{
    if (nestedDeeperThan(text, kJsonDepthLimit))
        return Json();
    try {
        return Json::parse(text);
    } catch (...) {
        return Json();
    }
}

bool holdsControl(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return true;
        // C1: U+0080..U+009F, written C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

namespace {
const char *const kNotUtf8 = "Zahtjev nije ispravan UTF-8 tekst.";

// The first member (or the member holding the array) whose name or text
// holds a control character; nullopt when none does.
std::optional<std::string> controlIn(const Json &v, const std::string &at)
{
    if (v.is_string())
        return holdsControl(v.get_ref<const std::string &>()) ? std::optional<std::string>(at) : std::nullopt;
    if (v.is_object()) {
        for (const auto &[key, value] : v.items()) {
            if (holdsControl(key))
                return std::optional<std::string>(at);
            if (auto found = controlIn(value, key))
                return found;
        }
    } else if (v.is_array()) {
        for (const Json &e : v)
            if (auto found = controlIn(e, at))
                return found;
    }
    return std::nullopt;
}

Json checkedJson(std::string_view text)
{
    if (!isUtf8(text))
        throw BadText(kNotUtf8);
    Json v = jsonOf(text);
    if (const auto at = controlIn(v, {}))
        throw BadText(at->empty() ? std::string("Zahtjev sadrži kontrolni znak koji se ne može spremiti.")
                                  : "Polje \"" + *at + "\" sadrži kontrolni znak koji se ne može spremiti.");
    return v;
}
} // namespace

Json requestJson(const httplib::Request &req) { return checkedJson(req.body); }

Json importJson(const httplib::Request &req)
{
    if (!isUtf8(req.body))
        throw BadText(kNotUtf8);
    return jsonOf(req.body);
}

std::string param(const httplib::Request &req, const std::string &name, const std::string &fallback)
{
    if (!req.has_param(name))
        return fallback;
    std::string value = req.get_param_value(name);
    if (!isUtf8(value) || holdsControl(value))
        throw BadField(name);
    return value;
}

std::string utcNowText(const char *format)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

std::string trimmedBlanks(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string utcNowText() { return utcNowText("%Y-%m-%d %H:%M:%S"); }

double money(double amount) { return std::round(amount * 100.0) / 100.0; }

std::string moneyText(double amount)
{
    if (!std::isfinite(amount))
        amount = 0;
    const long long cents = std::llround(std::fabs(amount) * 100.0);
    const long long rest = cents % 100;
    const std::string text = countText(cents / 100) + ',' + char('0' + rest / 10) + char('0' + rest % 10);
    return amount < 0 && cents > 0 ? '-' + text : text;
}

std::string countText(long long count)
{
    const unsigned long long magnitude = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                                   : static_cast<unsigned long long>(count);
    std::string digits = std::to_string(magnitude);
    for (auto i = static_cast<long long>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), 1, '.');
    return count < 0 ? '-' + digits : digits;
}

const Json &member(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

bool isDate(const std::string &s)
{
    // Checked by hand: an import checks one date per line, and a regular
    // expression costs more than the rest of the line's reading.
    const auto digit = [&s](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(i))
            return false;
    const auto number = [&s](size_t at, size_t n) {
        unsigned v = 0;
        for (size_t i = at; i < at + n; ++i)
            v = v * 10 + unsigned(s[i] - '0');
        return v;
    };
    using namespace std::chrono;
    return year_month_day{year{int(number(0, 4))}, month{number(5, 2)}, day{number(8, 2)}}.ok();
}

bool isShopDate(const std::string &s)
{
    // Both ends written as text compare as dates.
    return isDate(s) && s >= "2000-01-01" && s <= "2100-01-01";
}

bool isShopTime(const std::string &s)
{
    const auto digits = [&s](size_t at, size_t n) {
        return at + n <= s.size() &&
               std::all_of(s.begin() + long(at), s.begin() + long(at + n), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto number = [&s](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    if (s.size() < 19 || !isShopDate(s.substr(0, 10)) || (s[10] != 'T' && s[10] != ' ') || !digits(11, 2) ||
        s[13] != ':' || !digits(14, 2) || s[16] != ':' || !digits(17, 2) || number(11) > 23 || number(14) > 59 ||
        number(17) > 59)
        return false;
    size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        const size_t first = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        if (at == first || at - first > 9)
            return false;
    }
    if (at == s.size())
        return true;
    if (s[at] == 'Z')
        return at + 1 == s.size();
    return (s[at] == '+' || s[at] == '-') && s.size() == at + 6 && digits(at + 1, 2) && s[at + 3] == ':' &&
           digits(at + 4, 2) && number(at + 1) <= 14 && number(at + 4) <= 59;
}

std::string dateText(const std::chrono::year_month_day &d)
{
    char buf[40]; // room for any numbers the format could print
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

std::chrono::year_month_day localToday()
{
    using namespace std::chrono;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return year_month_day{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)}, day{unsigned(tm.tm_mday)}};
}

std::optional<long long> wholeIn(const std::string &text, long long lo, long long hi)
{
    const bool negative = !text.empty() && text[0] == '-';
    const size_t digits = text.size() - (negative ? 1 : 0);
    if (digits < 1 || digits > 15)
        return std::nullopt;
    long long n = 0;
    for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    if (negative)
        n = -n;
    return n < lo || n > hi ? std::nullopt : std::optional<long long>(n);
}

std::optional<long long> wholeIn(const Json &v, long long lo, long long hi)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        return u > (unsigned long long)std::numeric_limits<long long>::max()
                   ? std::nullopt
                   : wholeIn(std::to_string((long long)u), lo, hi);
    }
    if (v.is_number_integer())
        return wholeIn(std::to_string(v.get<long long>()), lo, hi);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e15)
            return std::nullopt;
        return wholeIn(std::to_string((long long)d), lo, hi);
    }
    if (v.is_string())
        return wholeIn(v.get<std::string>(), lo, hi);
    return std::nullopt;
}

bool isEmail(std::string_view s)
{
    if (s.size() > kMaxEmailBytes || !isHeaderText(s))
        return false;
    const size_t at = s.find('@');
    if (at == 0 || at == std::string_view::npos)
        return false;
    const std::string_view domain = s.substr(at + 1);
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (domain.find('@') != std::string_view::npos || std::any_of(s.begin(), s.end(), blank))
        return false;
    // A dot with something on both sides of it.
    return domain.size() >= 3 && domain.find('.', 1) < domain.size() - 1;
}

bool isHeaderText(std::string_view utf8)
{
    if (!isUtf8(utf8))
        return false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        const unsigned char third = i + 2 < utf8.size() ? static_cast<unsigned char>(utf8[i + 2]) : 0;
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) // U+0080–U+009F
            return false;
        if (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) // U+2028, U+2029
            return false;
    }
    return true;
}

bool isPlainFileName(std::string_view utf8)
{
    return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find_first_of("/\\\";") == std::string_view::npos &&
           isHeaderText(utf8);
}

std::string headerTextRefusal(std::string_view label)
{
    return std::string(label) + " ne smije sadržavati prijelom retka ni kontrolne znakove.";
}

std::string foldedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        // Only two-byte sequences hold letters that fold here; the rest is copied.
        if ((b & 0xE0) != 0xC0 || i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        char32_t c = char32_t(b & 0x1F) << 6 | char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F);
        i += 2;
        if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c += 0x20;
        else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            c |= 1;
        else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            c += c % 2; // odd capitals, each followed by its small letter
        else if (c == 0x178)
            c = 0xFF;
        else if (c == 0x1C4 || c == 0x1C5)
            c = 0x1C6;
        else if (c == 0x1C7 || c == 0x1C8)
            c = 0x1C9;
        else if (c == 0x1CA || c == 0x1CB)
            c = 0x1CC;
        put(c);
    }
    return out;
}

bool carries(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && !body[key].is_null();
}

std::string carriedSet(const Json &body, const std::vector<std::pair<const char *, Json>> &values,
                       std::vector<Json> &args)
{
    std::string set;
    for (const auto &[column, value] : values)
        if (carries(body, column)) {
            set += (set.empty() ? "" : ", ") + std::string(column) + " = ?";
            args.push_back(value);
        }
    return set;
}

std::string foldedContains(const std::vector<std::string> &columns, const std::string &q, std::vector<Json> &args)
{
    if (q.empty())
        return {};
    const std::string needle = tesmor::text::searchFolded(q);
    // Nothing left to look for (only marks or invisible characters): every row.
    if (needle.empty())
        return {};
    std::string sql = " AND (";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? " OR " : "") + std::string("instr(search_folded(") + columns[i] + "), ?) > 0";
        args.push_back(needle);
    }
    return sql + ")";
}

std::string randomHex(size_t bytes)
{
    static thread_local std::random_device rd;
    std::string out;
    static const char *hex = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned v = rd() & 0xff;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

std::string sha256Hex(std::string_view bytes)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), md);
    static const char *hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof md);
    for (unsigned char c : md) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string hashPassword(const std::string &password, const std::string &salt)
{
    // Salted and iterated: the demo database never holds a password in the clear.
    std::string data = salt + ":" + password;
    unsigned char md[SHA256_DIGEST_LENGTH];
    for (int i = 0; i < 10000; ++i) {
        SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), md);
        data.assign(reinterpret_cast<const char *>(md), sizeof md);
    }
    std::ostringstream os;
    for (unsigned char c : md) {
        static const char *hex = "0123456789abcdef";
        os << hex[c >> 4] << hex[c & 15];
    }
    return os.str();
}

// ---- sessions and access checks
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    const std::string header = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.erase(0, 1);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name)
            return part.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

bool constantTimeEquals(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

std::string ServerContext::sessionId(const httplib::Request &req) { return cookieValue(req, kSessionCookie); }

namespace {
// What the server holds of the request this thread serves: its session, read
// once and kept for the request's whole length, and its places under the
// routes' AtOnce limits. admit() starts it afresh; requestDone() lets it go.
struct RequestScope
{
    bool sessionRead = false;
    std::optional<Session> session;
    std::vector<std::shared_ptr<void>> places;
    // The right the request was admitted by, where it needs a session: its
    // writes read the session again (recheckWriter).
    std::optional<Right> right;
    bool rechecking = false;
};
thread_local RequestScope t_scope;

const char *const kNotSignedIn = "Niste prijavljeni";
const char *const kManagersOnly = "Nemate ovlasti: to smiju samo administrator i menadžer";
const char *const kAdminsOnly = "Nemate ovlasti: to smije samo administrator";
const char *const kAccountGone = "Nemate ovlasti: vaš je korisnički račun obrisan.";
const char *const kRoleLowered = "Nemate ovlasti: vaša su prava promijenjena dok se zahtjev obrađivao. "
                                 "Ništa od toga nije spremljeno.";

// How far a role reaches: a user who holds a lower role than a request was
// admitted with may no longer do what it does.
int roleRank(const std::string &role)
{
    if (role == "admin")
        return 2;
    return isManagerRole(role) ? 1 : 0;
}

// The refusal of a signed-in caller whose role `right` does not admit;
// nullptr when it does.
const char *roleRefusal(Right right, const Session &s)
{
    if (right == Right::Manager && !isManagerRole(s.role))
        return kManagersOnly;
    if (right == Right::Admin && s.role != "admin")
        return kAdminsOnly;
    return nullptr;
}
} // namespace

std::optional<Session> ServerContext::sessionNow(const std::string &sid)
{
    if (sid.empty())
        return std::nullopt;
    return db
        .one("SELECT u.id, u.username, u.role FROM sessions s JOIN users u ON u.id = s.user_id "
             "WHERE s.id = ? AND u.active = 1 AND s.created_at > datetime('now', ?)",
             {sid, "-" + std::to_string(kSessionDays) + " days"})
        .visit(
            [](const Db::Row &row) -> std::optional<Session> {
                return Session{row.at("id").get<long long>(), row.at("username").get<std::string>(),
                               row.at("role").get<std::string>()};
            },
            []() -> std::optional<Session> { return std::nullopt; });
}

std::optional<Session> ServerContext::session(const httplib::Request &req)
{
    if (!t_scope.sessionRead) {
        t_scope.session = sessionNow(sessionId(req));
        t_scope.sessionRead = true;
    }
    return t_scope.session;
}

Session ServerContext::user(const httplib::Request &req)
{
    if (auto s = session(req))
        return *s;
    // Only a route whose right takes no session can get here: a fault of the route.
    throw std::logic_error("a route without a session asked for its user: " + req.path);
}

void ServerContext::recheckWriter()
{
    if (!t_scope.right || !t_scope.sessionRead || !t_scope.session || t_scope.rechecking)
        return;
    t_scope.rechecking = true;
    struct Done
    {
        ~Done() { t_scope.rechecking = false; }
    } done;
    // On the main database within its transaction (this thread holds its
    // writer); for a write of the staging database, a quick read beside it.
    // A session its user ended meanwhile (signing out sends its last log
    // entry beside the sign-out) still carries the request; an account an
    // administrator deleted or a role taken away does not.
    const auto user = db.one("SELECT role FROM users WHERE id = ? AND active = 1", {t_scope.session->userId});
    if (!user)
        throw RightWithdrawn(kAccountGone);
    Session now = *t_scope.session;
    now.role = user.value("role", std::string()).get<std::string>();
    if (const char *refusal = roleRefusal(*t_scope.right, now))
        throw RightWithdrawn(refusal);
    if (roleRank(now.role) < roleRank(t_scope.session->role))
        throw RightWithdrawn(kRoleLowered);
}

ServerContext::OwnWrites::OwnWrites() : m_was(std::exchange(t_scope.rechecking, true)) {}
ServerContext::OwnWrites::~OwnWrites() { t_scope.rechecking = m_was; }

void ServerContext::requestDone()
{
    t_scope = RequestScope{};
    Db::readLong(false);
}

namespace {
// A request answered by its route gives back its places under AtOnce limits
// before its answer is written, so that a client that has its answer can
// take the place again; an answer streamed while it is written (a change
// stream) keeps them until the request is done.
void leavePlacesOnceAnswered(const httplib::Response &res)
{
    if (!res.content_provider_)
        t_scope.places.clear();
}
} // namespace

std::string ServerContext::createSession(long long userId)
{
    const std::string sid = randomHex(24);
    Db::Transaction tx(db);
    db.run("DELETE FROM sessions WHERE created_at <= datetime('now', ?)", {"-" + std::to_string(kSessionDays) + " days"});
    db.run("INSERT INTO sessions(id, user_id, created_at) VALUES(?, ?, datetime('now'))", {sid, userId});
    tx.commit();
    return sid;
}

void ServerContext::dropSession(const httplib::Request &req)
{
    const std::string sid = cookieValue(req, kSessionCookie);
    if (!sid.empty())
        db.run("DELETE FROM sessions WHERE id = ?", {sid});
}

void ServerContext::removeBeside(const std::string &key, std::function<void()> job)
{
    removeBeside(key, job, 0);
}

void ServerContext::removeBeside(const std::string &key, const std::function<void()> &job, int pauses)
{
    // What a removal step may write: a step of removed lines or freed pages
    // (about 8 MB of them) and its log.
    constexpr unsigned long long kRemovalRoom = 8ull * 1024 * 1024;
    const auto pause = std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1LL << std::min(pauses, 10)),
                                                           kMostRoomPause);
    work.post(
        key,
        [this, key, job, pauses] {
            try {
                DiskReserve::Beside beside(room, kRemovalRoom, DiskReserve::Use::Removals);
                job();
                if (pauses > 0)
                    std::cerr << "background work " << key << ": room found on the disk again" << std::endl;
            } catch (const std::exception &e) {
                if (!isNoRoom(e))
                    throw;
                if (pauses == 0)
                    std::cerr << "background work " << key << " waits for room on the disk: " << e.what() << std::endl;
                removeBeside(key, job, pauses + 1);
            }
        },
        pauses == 0 ? std::chrono::milliseconds(0) : pause);
}

void ServerContext::keptRoute(const std::string &method, const std::string &path)
{
    const auto rule = m_rules.find(method + " " + cfg.prefix + path);
    if (rule == m_rules.end())
        throw std::logic_error("room kept for a route not registered: " + method + " " + path);
    rule->second.kept = true;
}

bool ServerContext::carriesToken(const std::string &authorization) const
{
    return !cfg.token.empty() && constantTimeEquals(authorization, "Bearer " + cfg.token);
}

// The requests of one route that run now, counted in all, per user and per
// address.
class ServerContext::AtOnceCounter
{
public:
    explicit AtOnceCounter(AtOnce limits) : m_limits(limits) {}

    // A place held while the returned pointer lives; null when the route is
    // full for this caller. `userId` 0 is no signed-in user.
    std::shared_ptr<void> take(long long userId, const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        const auto full = [](const auto &counts, const auto &key, size_t max) {
            if (max == 0)
                return false;
            const auto it = counts.find(key);
            return it != counts.end() && it->second >= max;
        };
        if ((m_limits.total && m_total >= m_limits.total) || (userId && full(m_perUser, userId, m_limits.perUser)) ||
            full(m_perAddress, address, m_limits.perAddress))
            return nullptr;
        ++m_total;
        if (userId)
            ++m_perUser[userId];
        ++m_perAddress[address];
        return std::shared_ptr<void>(static_cast<void *>(this),
                                     [this, userId, address](void *) { give(userId, address); });
    }

private:
    void give(long long userId, const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        --m_total;
        if (userId && --m_perUser[userId] == 0)
            m_perUser.erase(userId);
        if (--m_perAddress[address] == 0)
            m_perAddress.erase(address);
    }

    const AtOnce m_limits;
    std::mutex m_mutex;
    size_t m_total = 0;
    std::map<long long, size_t> m_perUser;
    std::map<std::string, size_t> m_perAddress;
};

bool ServerContext::admit(const httplib::Request &req, httplib::Response &res)
{
    t_scope = RequestScope{};
    Db::readLong(false); // the session is a quick read
    const std::string length = req.get_header_value("Content-Length");
    const bool hasBody = req.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
    const auto limit = m_bodyLimits.find(req.path);
    // Only the files of the public folders are handed out without the
    // token; any other path, a route's or not, needs it.
    const bool publicFile = limit == m_bodyLimits.end() && inPublicFolder(req.path);
    if (!publicFile && !carriesToken(req.get_header_value("Authorization"))) {
        sendErrorAndClose(res, 401, "Pristup odbijen: nedostaje ili ne vrijedi pristupni ključ aplikacije");
        return false;
    }
    if (limit == m_bodyLimits.end()) {
        // Public files and unknown paths take no body; the server would read
        // one before finding that no route wants it.
        if (hasBody) {
            sendErrorAndClose(res, 404, "Tražena adresa ne postoji na poslužitelju");
            return false;
        }
        return true;
    }
    // Bodies come with their length, so a too large one is refused unread.
    if (req.has_header("Transfer-Encoding")) {
        sendErrorAndClose(res, 411, "Zahtjev mora navesti duljinu sadržaja");
        return false;
    }
    unsigned long long declared = 0;
    if (!length.empty()) {
        char *end = nullptr;
        errno = 0;
        declared = std::strtoull(length.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || length[0] == '-') {
            sendErrorAndClose(res, 413, "Zahtjev je prevelik");
            return false;
        }
        if (declared > limit->second) {
            refuseTooLargeBody(req, res, limit->second, declared);
            return false;
        }
    }
    return admitCaller(req, res, declared);
}

bool ServerContext::admitCaller(const httplib::Request &req, httplib::Response &res, unsigned long long declared)
{
    // A HEAD request is answered by the GET route of its path.
    const auto rule = m_rules.find((req.method == "HEAD" ? std::string("GET") : req.method) + " " + req.path);
    if (rule == m_rules.end())
        return true; // no route of this method: the library answers
    const auto refuse = [&](int status, const std::string &error) {
        if (declared > 0)
            refuseUnreadBody(res, status, error, declared);
        else
            sendError(res, status, error);
        return false;
    };
    const Rule &r = rule->second;
    std::optional<Session> s;
    if (r.right != Right::Token) {
        s = session(req);
        if (!s)
            return refuse(403, kNotSignedIn);
        if (const char *refusal = roleRefusal(r.right, *s))
            return refuse(403, refusal);
        t_scope.right = r.right;
    }
    if (r.atOnce) {
        auto place = r.atOnce->take(s ? s->userId : 0, req.remote_addr);
        if (!place)
            return refuse(429, r.atOnceRefusal);
        t_scope.places.push_back(std::move(place));
    }
    // What a request that only reads reads may take long (an analysis over
    // every line): its reads wait for their own connections, never in the
    // way of another request's quick ones.
    Db::readLong(req.method == "GET" || req.method == "HEAD");
    return true;
}

bool ServerContext::inPublicFolder(const std::string &path) const
{
    return std::any_of(m_publicFolders.begin(), m_publicFolders.end(),
                       [&path](const std::string &folder) { return path.rfind(folder, 0) == 0; });
}

size_t ServerContext::largestBody() const
{
    size_t largest = 0;
    for (const auto &[path, limit] : m_bodyLimits)
        largest = std::max(largest, limit);
    return largest;
}

Right ServerContext::rightFor(const std::string &method, const std::string &path)
{
    const auto right = rightOf(method, path);
    if (!right)
        throw std::logic_error("no right for the route " + method + " " + path + " (server/rights.cpp)");
    m_routes.push_back({method, path, *right, writesOf(method, path).value_or(Writes::Nothing)});
    return *right;
}

namespace {
// `path` as a pattern of the router, which takes patterns as regular
// expressions: every character stands for itself ("." only for a ".").
std::string literalPattern(const std::string &path)
{
    std::string out;
    for (char c : path) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// An upload's file written to the disk as it arrives, with its SHA-256;
// removed when dropped unless the route moved it away. Written with plain
// system calls, so that a failure keeps its reason (a full disk is told
// apart from any other fault).
class DiskFile
{
public:
    DiskFile(const std::string &folder, std::string filename) : m_filename(std::move(filename))
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        m_path = (std::filesystem::path(folder) / ("upload-" + randomHex(8) + ".part")).string();
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0)
            m_error = errno;
        EVP_DigestInit_ex(m_digest.get(), EVP_sha256(), nullptr);
    }
    // Whether the file could be opened and written so far.
    bool ok() const { return m_error == 0; }
    // Whether it failed for want of room (a full disk, the file-size limit).
    bool noRoom() const { return isNoRoomErrno(m_error); }
    const std::string &path() const { return m_path; }
    ~DiskFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        std::error_code ec;
        std::filesystem::remove(m_path, ec); // gone already when the route kept it
    }
    DiskFile(const DiskFile &) = delete;
    DiskFile &operator=(const DiskFile &) = delete;

    bool write(const char *data, size_t n)
    {
        EVP_DigestUpdate(m_digest.get(), data, n);
        m_size += n;
        while (n > 0 && m_error == 0) {
            const ssize_t done = ::write(m_fd, data, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                m_error = done < 0 ? errno : ENOSPC;
                break;
            }
            data += done;
            n -= size_t(done);
        }
        return m_error == 0;
    }
    // The file as the route gets it; false when it could not be written whole.
    bool finish(ReceivedFile &file)
    {
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_error == 0)
            m_error = errno;
        m_fd = -1;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int mdLength = 0;
        EVP_DigestFinal_ex(m_digest.get(), md, &mdLength);
        static const char *hex = "0123456789abcdef";
        file.sha256.clear();
        for (unsigned int i = 0; i < mdLength; ++i) {
            file.sha256 += hex[md[i] >> 4];
            file.sha256 += hex[md[i] & 15];
        }
        file.path = m_path;
        file.filename = m_filename;
        file.size = m_size;
        return m_error == 0;
    }

private:
    std::string m_path, m_filename;
    int m_fd = -1;
    int m_error = 0; // errno of the first failure
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    unsigned long long m_size = 0;
};

// Reads the body of a request whose head admit() let through, within the
// route's one limit whatever its type: into `req` as the library would (the
// body; a form's fields among the parameters; multipart parts among the
// files), except an upload's file part, which goes to `disk`. False, with the
// request answered, when the body cannot be read or is refused.
bool readBody(httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader,
              const std::string *uploadField, const std::string *uploadFolder, std::unique_ptr<DiskFile> &disk)
{
    bool ok = true, fieldsTooLarge = false, diskFailed = false;
    if (req.is_multipart_form_data()) {
        httplib::MultipartFormData *part = nullptr;
        bool toDisk = false;
        size_t fieldBytes = 0;
        ok = reader(
            [&](const httplib::MultipartFormData &header) {
                toDisk = uploadField && !disk && header.name == *uploadField;
                if (toDisk) {
                    disk = std::make_unique<DiskFile>(*uploadFolder, header.filename);
                    diskFailed = !disk->ok();
                    return !diskFailed;
                }
                part = &req.files.emplace(header.name, header)->second;
                return true;
            },
            [&](const char *data, size_t n) {
                if (toDisk) {
                    diskFailed = !disk->write(data, n);
                    return !diskFailed;
                }
                // Beside an upload's file, only a few small fields.
                if (uploadField && (fieldBytes += n) > kMultipartOverhead) {
                    fieldsTooLarge = true;
                    return false;
                }
                part->content.append(data, n);
                return true;
            });
    } else {
        ok = reader([&](const char *data, size_t n) {
            req.body.append(data, n);
            return true;
        });
        if (ok && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(req.body, req.params);
        else if (ok && looksLikeJson(req.body) && nestedDeeperThan(req.body, kJsonDepthLimit)) {
            sendError(res, 400,
                      "Neispravan zahtjev: JSON je ugniježđen dublje od " + countText(kJsonDepthLimit) +
                          " razina");
            return false;
        }
    }
    if (diskFailed) {
        std::cerr << "cannot write an upload to " << disk->path() << std::endl;
        if (disk->noRoom())
            sendErrorAndClose(res, 507, kStorageFullError);
        else
            sendErrorAndClose(res, 500, "Greška na serveru");
        return false;
    }
    if (fieldsTooLarge) {
        sendErrorAndClose(res, 413, "Zahtjev je prevelik");
        return false;
    }
    if (!ok && bodyTooSlow()) {
        sendErrorAndClose(res, 408, kTooSlowError);
        return false;
    }
    if (!ok) {
        sendErrorAndClose(res, 400, "Neispravan zahtjev: poslužitelj ga nije mogao pročitati");
        return false;
    }
    return true;
}
} // namespace

bool isManagerRole(const std::string &role) { return role == "admin" || role == "manager"; }

bool requireManager(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const auto s = ctx.session(req);
    if (!s || !isManagerRole(s->role)) {
        sendError(res, 403, kManagersOnly);
        return false;
    }
    return true;
}

bool requireAdmin(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const auto s = ctx.session(req);
    if (!s || s->role != "admin") {
        sendError(res, 403, kAdminsOnly);
        return false;
    }
    return true;
}

void ServerContext::route(const std::string &method, const std::string &path, Handler h, size_t maxBody)
{
    addRoute(
        method, path, [h = std::move(h)](const httplib::Request &req, httplib::Response &res, const ReceivedFile *) {
            h(req, res);
        },
        maxBody, std::nullopt);
}

void ServerContext::uploadRoute(const std::string &path, const std::string &field, const std::string &folder,
                                UploadHandler h, size_t maxBody)
{
    addRoute("POST", path, std::move(h), maxBody, Upload{field, folder});
}

void ServerContext::limitAtOnce(const std::string &method, const std::string &path, AtOnce limits,
                                const std::string &refusal)
{
    const auto rule = m_rules.find(method + " " + cfg.prefix + path);
    if (rule == m_rules.end())
        throw std::logic_error("a limit for a route not registered: " + method + " " + path);
    rule->second.atOnce = std::make_shared<AtOnceCounter>(limits);
    rule->second.atOnceRefusal = refusal;
}

void ServerContext::addRoute(const std::string &method, const std::string &path, UploadHandler h, size_t maxBody,
                             std::optional<Upload> upload)
{
    const Right right = rightFor(method, path);
    if (right == Right::Public)
        throw std::logic_error("a route with a body always takes the token: " + path);
    const std::string full = cfg.prefix + path;
    // One path may serve several methods; it accepts the largest of their bodies.
    m_bodyLimits[full] = std::max(m_bodyLimits[full], maxBody);
    m_rules[method + " " + full] = Rule{right, nullptr, {}};
    // admit() checked the token, the session and the role on the head and
    // kept the session; these checks read that copy again, never the database.
    // A test holds a request here, admitted and not yet begun
    // (--test-pauses: "route_POST_users_update.php").
    std::string pausePoint = "route_" + method + path;
    std::replace(pausePoint.begin(), pausePoint.end(), '/', '_');
    const std::string ruleKey = method + " " + full;
    auto wrapped = [this, h = std::move(h), right, pausePoint, ruleKey](const httplib::Request &req,
                                                                        httplib::Response &res, const ReceivedFile *file) {
        if (right != Right::Token) {
            const auto s = session(req);
            if (!s)
                return sendError(res, 403, kNotSignedIn);
            if (const char *refusal = roleRefusal(right, *s))
                return sendError(res, 403, refusal);
        }
        imports::pauseForTest(cfg, pausePoint);
        // (Read here: keptRoute is called after the route is registered.)
        const bool kept = m_rules.at(ruleKey).kept;
        for (;;) {
            try {
                h(req, res, file);
                // Run with room: the pieces a full disk took from the kept
                // file are taken again, so that the next full disk finds them.
                if (kept)
                    room.keepFile();
                return;
            } catch (const std::exception &e) {
                // What it wrote before was whole (a transaction) and is
                // written again alike.
                if (!kept || !isNoRoom(e) || !room.givePieceBack())
                    throw;
                res.status = -1;
                res.headers.clear();
                res.body.clear();
            }
        }
    };
    const std::string pattern = literalPattern(full);
    if (method == "GET") {
        // A GET request carries no body (the connection refuses one on its head).
        http.Get(pattern, [wrapped](const httplib::Request &req, httplib::Response &res) {
            try {
                wrapped(req, res, nullptr);
            } catch (...) {
                sendException(res, std::current_exception());
            }
            leavePlacesOnceAnswered(res);
        });
        return;
    }
    // Every body is read here, not by the library: one limit per route
    // (admit's) whatever the body's type, and a JSON body's depth checked.
    auto withBody = [wrapped, upload](const httplib::Request &head, httplib::Response &res,
                                      const httplib::ContentReader &reader) {
        httplib::Request req = head;
        std::unique_ptr<DiskFile> disk;
        bool bodyRead = false;
        try {
            if (!readBody(req, res, reader, upload ? &upload->field : nullptr, upload ? &upload->folder : nullptr,
                          disk))
                return;
            bodyRead = true;
            ReceivedFile file;
            if (disk && !disk->finish(file)) {
                if (disk->noRoom())
                    throw StorageFull("cannot store an upload in " + upload->folder);
                throw std::runtime_error("cannot store an upload in " + upload->folder);
            }
            wrapped(req, res, disk ? &file : nullptr);
        } catch (...) {
            sendException(res, std::current_exception());
            // What is left of a body cut short must not be read as another request.
            if (!bodyRead)
                closeAfterAnswer(res);
        }
        leavePlacesOnceAnswered(res);
    };
    if (method == "POST")
        http.Post(pattern, withBody);
    else if (method == "DELETE")
        http.Delete(pattern, withBody);
    else if (method == "PUT")
        http.Put(pattern, withBody);
}

void ServerContext::publicFiles(const std::string &folder, FileHandler h)
{
    if (rightFor("GET", folder) != Right::Public)
        throw std::logic_error("files are public: " + folder);
    m_publicFolders.push_back(cfg.prefix + folder);
    http.Get(literalPattern(cfg.prefix + folder) + "([A-Za-z0-9._-]+)", [h = std::move(h)](const httplib::Request &req, httplib::Response &res) {
        try {
            const std::string name = req.matches[1];
            if (name.front() == '.') // no hidden or relative names
                return sendError(res, 404, "Datoteka ne postoji");
            h(name, res);
        } catch (...) {
            sendException(res, std::current_exception());
        }
    });
}

// ---- request readers
std::optional<std::string> textOf(const Json &object, const char *key, size_t maxLen)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::string();
    const Json &v = object[key];
    if (!v.is_string())
        return std::nullopt;
    std::string t = trimmedBlanks(v.get_ref<const std::string &>());
    if (t.size() > maxLen || !isUtf8(t))
        return std::nullopt;
    return t;
}

std::optional<std::string> formText(const httplib::Request &req, const char *name, size_t maxLen)
{
    if (!req.has_file(name))
        return std::string();
    std::string t = trimmedBlanks(req.get_file_value(name).content);
    if (t.size() > maxLen || !isUtf8(t) || holdsControl(t))
        return std::nullopt;
    return t;
}

std::optional<httplib::MultipartFormData> formFile(const httplib::Request &req, const char *name)
{
    if (!req.has_file(name))
        return std::nullopt;
    httplib::MultipartFormData file = req.get_file_value(name);
    if (file.filename.size() > 255 || !isUtf8(file.filename))
        throw BadField(name);
    if (const auto slash = file.filename.find_last_of("/\\"); slash != std::string::npos)
        file.filename.erase(0, slash + 1);
    return file;
}

bool isUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        char32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        i += n + 1;
    }
    return true;
}

std::string cutAtCharacter(std::string_view s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return std::string(s);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return std::string(s.substr(0, end));
}

std::optional<double> realOf(const Json &object, const char *key, double fallback, double lo, double hi)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return fallback;
    const Json &v = object[key];
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
        return std::nullopt;
    return d;
}

std::optional<std::string> limitedText(const Json &object, const tesmor::limits::FieldLimit &f, httplib::Response &res)
{
    const std::string key(f.member);
    // A character takes at most four bytes: a longer text is refused unread.
    auto t = textOf(object, key.c_str(), 4 * size_t(f.maxChars));
    if (!t) {
        const Json &v = member(object, key.c_str());
        if (v.is_string() && isUtf8(v.get_ref<const std::string &>()))
            sendError(res, 400, tesmor::limits::tooLongMessage(f));
        else
            sendBadField(res, key.c_str());
        return std::nullopt;
    }
    if (tesmor::limits::lengthOf(f, *t) > size_t(f.maxChars)) {
        sendError(res, 400, tesmor::limits::tooLongMessage(f));
        return std::nullopt;
    }
    return t;
}

void sendBadField(httplib::Response &res, const char *key)
{
    sendError(res, 400, std::string("Neispravna ili preduga vrijednost polja \"") + key + "\"");
}

// ---- registries
namespace {
// Where a registrar is written: its order, its source file's name (without
// the folder, which a compiler cache may write relative) and its line.
struct RegistrarPlace
{
    int order;
    std::string_view file;
    int line;
    RegistrarPlace(int order, const char *path, int line) : order(order), file(path), line(line)
    {
        if (const auto slash = file.rfind('/'); slash != std::string_view::npos)
            file.remove_prefix(slash + 1);
    }
    bool operator<(const RegistrarPlace &o) const
    {
        return std::tie(order, file, line) < std::tie(o.order, o.file, o.line);
    }
};

template <typename F>
std::vector<std::pair<RegistrarPlace, F>> &registered()
{
    static std::vector<std::pair<RegistrarPlace, F>> v;
    return v;
}

template <typename F>
std::vector<F> inPlaceOrder()
{
    auto sorted = registered<F>();
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<F> out;
    for (auto &[place, f] : sorted)
        out.push_back(std::move(f));
    return out;
}
} // namespace

RouteRegistrar::RouteRegistrar(const char *, const char *file, int line, RouteInstaller install)
{
    registered<RouteInstaller>().emplace_back(RegistrarPlace(0, file, line), std::move(install));
}
std::vector<RouteInstaller> routeInstallers() { return inPlaceOrder<RouteInstaller>(); }

SeedRegistrar::SeedRegistrar(const char *, int order, const char *file, int line, Seeder seed)
{
    registered<Seeder>().emplace_back(RegistrarPlace(order, file, line), std::move(seed));
}
std::vector<Seeder> seeders() { return inPlaceOrder<Seeder>(); }

long long publishChange(Db &db, const std::string &topic, const std::string &key)
{
    return db.insert("INSERT INTO cdc_changes(topic, key) VALUES(?, ?)", {topic, key});
}

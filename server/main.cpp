// tesmor-server: the stand-in for the shop's API server, for demos and manual
// testing. Plain HTTP on loopback; every route checks the bearer token.
#include "server.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <malloc.h>
#include <pthread.h>
#include <cstdio>
#include <sys/resource.h>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
void usage()
{
    std::cout << "tesmor-server [--host H] [--port N] [--db FILE] [--prefix /public] [--public-url URL]\n"
                 "              [--max-upload-mb N] [--head-limit-s N] [--busy-wait-ms N] [--import-step-lines N]\n"
                 "              [--write-gate FIFO] [--test-pauses DIR] [--staged-lines-per-user N]\n"
                 "              [--staged-bytes-per-user SIZE] [--staged-bytes-total SIZE] [--sign-in-pace-ms N]\n"
                 "              [--open-imports-per-user N] [--disk-reserve-mb N] [--map-mb N] [--wal-limit-mb N]\n"
                 "              [--read-limit-s N] [--list-routes] [--list-writes]\n"
                 "  The bearer token comes from TESMOR_SERVER_TOKEN, the demo users' password\n"
                 "  from TESMOR_DEMO_PASSWORD (both required). TESMOR_PONUDE_EDIT_CODE lets users\n"
                 "  change the items of an offer they did not write (unset: only its author,\n"
                 "  administrators and managers may). URLs handed out (logos, installers)\n"
                 "  start with --public-url, by default http://HOST:PORT. --list-routes prints every\n"
                 "  route with who may call it, and exits; --list-writes with what it does to stored\n"
                 "  records (nothing, adds, changes, removes). --write-gate is for tests: while a named\n"
                 "  pipe is there, every write transaction waits on it until its writer closes it.\n"
                 "  --test-pauses lets a test hold long work (an import's finalize) at its named points.\n"
                 "  Unfinished imports (retail, wholesale, goods receipts together) may hold staged at\n"
                 "  most --staged-lines-per-user lines (3000000) and --staged-bytes-per-user bytes (2G)\n"
                 "  of one user, and --staged-bytes-total bytes (8G) of all users; a SIZE is bytes, or\n"
                 "  a number with K, M or G (1024-based). A chunk past a cap is refused.\n"
                 "  A user may have --open-imports-per-user imports of a kind under way (64). Imports under\n"
                 "  way never take the last --disk-reserve-mb of the disk (64): sign-ins and small saves\n"
                 "  keep that room, and a quarter of it is held in the file <db>-reserve, given back piece\n"
                 "  by piece for signing in and out and taking imports back on a full disk. The\n"
                 "  write-ahead log is not written past --wal-limit-mb (128): a write that finds no room\n"
                 "  in it waits while it is emptied, and a long read that holds it is ended (answered\n"
                 "  503, to be asked again) only once it has run --read-limit-s (30).\n"
                 "  Address space: each of the 16 database connections (13 to the database, 3 to the\n"
                 "  staging one) maps at most --map-mb of its file (32: 512 MB in all); the connections\n"
                 "  take at most 1024 threads of 512 KB of stack (512 MB), the allocator at most 8 arenas\n"
                 "  of 64 MB (512 MB), the work beside the requests 4 threads and the log's copies 2 of\n"
                 "  8 MB (48 MB): about 1.6 GB with the defaults, beside the program itself and what the\n"
                 "  requests under way hold. A request for which no thread or memory can be had is\n"
                 "  answered 503.\n"
                 "  --sign-in-pace-ms: the wait after a wrong password for a name (1000); each further\n"
                 "  failure of the name within 15 minutes doubles it, up to 60 times that.\n";
}

// A size given on the command line: bytes, or a number with K, M or G
// (1024-based); at least 1.
unsigned long long sizeOf(const std::string &text)
{
    size_t end = 0;
    const unsigned long long n = std::stoull(text, &end);
    const std::string unit = text.substr(end);
    const unsigned long long scale = unit.empty() ? 1
                                     : unit == "K" || unit == "k" ? 1024ull
                                     : unit == "M" || unit == "m" ? 1024ull * 1024
                                     : unit == "G" || unit == "g" ? 1024ull * 1024 * 1024
                                                                  : 0;
    if (!scale)
        throw std::invalid_argument("size: " + text);
    return std::max(1ull, n * scale);
}

// Set while a connection is refused because no thread could be started for
// it: its socket is then answered on the accepting thread and closed.
thread_local bool t_refuseConnection = false;

// A thread per connection, up to a cap; beyond it connections wait for a free
// thread. Keep-alive connections and change streams each hold their thread,
// so a fixed pool of a few threads would let them starve everyone else.
// Each thread's stack is kConnectionStack (a request's work is shallow: JSON
// nested at most kJsonDepthLimit deep, buffers of 64 KB), so that the
// threads planned fit in a 4 GB address space with the allocator's arenas
// (capped in main) and the database's maps.
class ConnectionThreads : public httplib::TaskQueue
{
public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kConnectionStack = 4 * 1024 * 1024; // instrumented frames are larger
#else
    static constexpr size_t kConnectionStack = 512 * 1024;
#endif
    // `makeRoom` cuts one connection that waits for its client without
    // having shown the token, when there is one (the thread it frees then
    // takes the new connection): the place kept for requests with the token
    // when the system gives no more threads.
    ConnectionThreads(size_t max, std::function<bool()> makeRoom) : m_max(max), m_makeRoom(std::move(makeRoom)) {}

    void enqueue(std::function<void()> fn) override
    {
        try {
            std::lock_guard lock(m_mutex);
            if (m_running >= m_max) {
                m_waiting.push_back(std::move(fn));
                return;
            }
            ++m_running;
            if (roomForThread() && startThread(fn))
                return;
            // The system gives no more threads (its limit of threads or of
            // memory for their stacks).
            --m_running;
            m_idle.notify_all();
            if (m_running > 0 && m_makeRoom && m_makeRoom()) {
                m_waiting.push_back(std::move(fn));
                return;
            }
        } catch (const std::bad_alloc &) {
            // No memory to keep it waiting either.
        }
        // The connection is refused at once rather than the process ended.
        t_refuseConnection = true;
        fn();
        t_refuseConnection = false;
    }

    void shutdown() override
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
    struct Start
    {
        ConnectionThreads *self;
        std::function<void()> fn;
    };
    // Under a limit of address space, a new thread's stack must leave room
    // for what the connections already served allocate: without it, stacks
    // take the last of the space and the requests under way fail for want of
    // memory instead of a new connection being turned away.
    static bool roomForThread()
    {
        constexpr unsigned long long kHeadroom = 16 * 1024 * 1024;
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return true;
        unsigned long long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const unsigned long long used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
        return used + kConnectionStack + kHeadroom <= limit.rlim_cur;
    }
    // Starts a detached thread of kConnectionStack running `fn` (left as it
    // was when no thread could be started).
    bool startThread(std::function<void()> &fn)
    {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        pthread_attr_setstacksize(&attr, kConnectionStack);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        std::unique_ptr<Start> start;
        try {
            start = std::make_unique<Start>(Start{this, std::move(fn)});
        } catch (const std::bad_alloc &) {
            pthread_attr_destroy(&attr);
            return false;
        }
        pthread_t thread;
        const int rc = pthread_create(
            &thread, &attr,
            [](void *arg) -> void * {
                std::unique_ptr<Start> s(static_cast<Start *>(arg));
                s->self->run(std::move(s->fn));
                return nullptr;
            },
            start.get());
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            fn = std::move(start->fn);
            return false;
        }
        start.release(); // the thread's now
        return true;
    }

    void run(std::function<void()> fn)
    {
        for (;;) {
            fn();
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) {
                --m_running;
                m_idle.notify_all();
                return;
            }
            fn = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
    }

    const size_t m_max;
    const std::function<bool()> m_makeRoom;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    size_t m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};

// A connection's socket as httplib's request reader sees it. The whole head
// of a request must arrive within kHeadLimit of its first byte being awaited,
// however slowly or quickly it comes; its body within kHeadLimit more and the
// time its declared length takes at kSlowestBody bytes a second. Each read
// also waits at most the server's read time-out.
// Four seconds; a test that holds many slow heads at once sets a longer one
// (--head-limit-s), so that a loaded machine's slowness in opening them is not
// taken for the limit. The same flag lengthens the wait for each read to it:
// a held head sends nothing more, and the two-second pause a sender is
// allowed would otherwise cut it long before the test is done with it.
std::chrono::seconds kHeadLimit{4};
std::chrono::seconds kReadPause{2};
constexpr size_t kSlowestBody = 16 * 1024;
// A head is read whole by the connection before the library parses it, and
// no larger than this (its bytes and its header lines), so that headers sent
// without end hold a bounded buffer: past it the head is refused with 431.
constexpr size_t kHeadMaxBytes = 64 * 1024;
constexpr size_t kHeadMaxHeaders = 100;
// The library's own limits of a request line and of a header line.
constexpr size_t kRequestLineMax = 8192;
constexpr size_t kHeaderLineMax = 8192;
// After refusing a head, what the client still sends is read away (up to
// this, for at most kHeadLimit) before the connection is closed, so that the
// refusal reaches it instead of a reset.
constexpr size_t kLingerBytes = 1024 * 1024;

// Connections that wait for their client (an idle keep-alive connection, a
// head or a body on its way) each hold a thread. However many clients
// trickle, from however many addresses, only kWaitingMax of them wait at
// once: past that one is cut. The first cut are those that have not shown
// the token in the request they are sending (nothing sent yet, an idle
// keep-alive connection, a head without it), the one that has waited
// longest first; a client with the token, such as an upload under way, is
// cut only when no other is left. A request that arrives whole waits for
// milliseconds, so it is never that one, and the threads left over keep
// serving.
class WaitingRoom
{
public:
    explicit WaitingRoom(size_t max) : m_max(max) {}

    // `sock` waits for its client from now on (nothing if it already does);
    // `trusted` when its request has shown the token already.
    void enter(int sock, bool trusted = false)
    {
        std::lock_guard lock(m_mutex);
        if (m_places.count(sock))
            return;
        while (m_withoutToken.size() + m_withToken.size() >= m_max)
            cutOldest(m_withoutToken.empty() ? m_withToken : m_withoutToken);
        (trusted ? m_withToken : m_withoutToken).emplace(++m_lastTicket, sock);
        m_places.emplace(sock, Place{m_lastTicket, trusted});
    }
    // `sock`'s request has shown the token: it keeps its place in the line.
    void trust(int sock)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_places.find(sock);
        if (it == m_places.end() || it->second.trusted)
            return;
        m_withoutToken.erase(it->second.ticket);
        m_withToken.emplace(it->second.ticket, sock);
        it->second.trusted = true;
    }
    // Cuts the connection without the token that has waited longest; false
    // when none waits.
    bool cutOneWithoutToken()
    {
        std::lock_guard lock(m_mutex);
        if (m_withoutToken.empty())
            return false;
        cutOldest(m_withoutToken);
        return true;
    }
    // `sock` has what it waited for (or is about to be closed).
    void leave(int sock)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_places.find(sock); it != m_places.end()) {
            (it->second.trusted ? m_withToken : m_withoutToken).erase(it->second.ticket);
            m_places.erase(it);
        }
    }

private:
    using Line = std::map<unsigned long long, int>; // ticket -> socket, oldest first
    void cutOldest(Line &line)
    {
        const auto oldest = line.begin();
        // Its thread's next read fails and the thread ends; the descriptor
        // stays the thread's to close, after it has left the room.
        ::shutdown(oldest->second, SHUT_RDWR);
        m_places.erase(oldest->second);
        line.erase(oldest);
    }
    struct Place
    {
        unsigned long long ticket;
        bool trusted;
    };
    const size_t m_max;
    std::mutex m_mutex;
    unsigned long long m_lastTicket = 0;
    Line m_withoutToken, m_withToken;
    std::map<int, Place> m_places;
};

thread_local bool t_headRead = false; // set once the head is admitted or refused
// Whether the request this thread serves was admitted on its head; unset
// until its head was looked at.
thread_local std::optional<bool> t_admitted;
class ConnectionStream;
thread_local ConnectionStream *t_stream = nullptr; // the connection this thread serves

// Why a head was refused before the library saw it: the status and the
// Croatian text of the answer; status 0 when the head is sound, -1 when the
// connection ended without one (nothing to answer).
struct HeadRefusal
{
    int status = 0;
    std::string error;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header line's value without the blanks around it.
std::string_view headerValue(std::string_view afterColon)
{
    while (!afterColon.empty() && (afterColon.front() == ' ' || afterColon.front() == '\t'))
        afterColon.remove_prefix(1);
    while (!afterColon.empty() && (afterColon.back() == ' ' || afterColon.back() == '\t'))
        afterColon.remove_suffix(1);
    return afterColon;
}

const char *const kUnreadable = "Neispravan zahtjev: poslužitelj ga nije mogao pročitati";
const char *const kHeadTooLarge = "Zaglavlja zahtjeva su preduga ili ih je previše";

// Checks a whole head (through its blank line) as the library will read it,
// so that the library never fails part-way and takes what follows for
// another request: a request line of the form it reads, header lines that
// end in CR LF with a name, one length, and no body where the library reads
// none. A head that fails is answered once and its connection closed.
HeadRefusal checkHead(std::string_view head)
{
    size_t lineStart = 0, contentLength = 0;
    std::optional<std::string_view> length;
    bool chunked = false;
    std::string_view method;
    for (size_t n = 0;; ++n) {
        const size_t end = head.find('\n', lineStart);
        std::string_view line = head.substr(lineStart, end + 1 - lineStart);
        lineStart = end + 1;
        if (line.size() < 2 || line[line.size() - 2] != '\r')
            return {400, kUnreadable};
        line.remove_suffix(2);
        if (n == 0) {
            if (line.size() > kRequestLineMax)
                return {414, "Adresa zahtjeva je preduga"};
            const size_t sp1 = line.find(' '), sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos)
                return {400, kUnreadable};
            method = line.substr(0, sp1);
            const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1), version = line.substr(sp2 + 1);
            static const std::string_view kMethods[] = {"GET",     "HEAD",  "POST",  "PUT", "DELETE",
                                                        "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
            const bool knownMethod = std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
            const bool plainTarget = !target.empty() && target.front() != '?' &&
                                     std::none_of(target.begin(), target.end(), [](char c) {
                                         return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
                                     });
            if (!knownMethod || !plainTarget || (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return {400, kUnreadable};
            continue;
        }
        if (line.empty())
            break; // the blank line that ends the head
        if (line.size() > kHeaderLineMax)
            return {431, kHeadTooLarge};
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + std::ptrdiff_t(colon), isTokenChar) ||
            line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos)
            return {400, kUnreadable};
        const std::string_view name = line.substr(0, colon), value = headerValue(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            const bool digits = !value.empty() && value.size() <= 18 &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || (length && *length != value))
                return {400, "Neispravan zahtjev: duljina sadržaja nije jednoznačna"};
            length = value;
            std::from_chars(value.data(), value.data() + value.size(), contentLength);
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            chunked = true;
        }
    }
    if (chunked && length)
        return {400, "Neispravan zahtjev: duljina sadržaja nije jednoznačna"};
    // The library reads a body only for these methods; another's would be
    // taken for the next request.
    static const std::string_view kWithBody[] = {"POST", "PUT", "PATCH", "DELETE"};
    if ((chunked || contentLength > 0) && std::find(std::begin(kWithBody), std::end(kWithBody), method) == std::end(kWithBody))
        return {400, "Neispravan zahtjev: ova vrsta zahtjeva ne nosi sadržaj"};
    return {};
}

class ConnectionStream : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;
    using TokenCheck = std::function<bool(const std::string &authorization)>;
    ConnectionStream(int sock, WaitingRoom &room, std::chrono::milliseconds readTimeout,
                     std::chrono::milliseconds writeTimeout)
        : m_sock(sock), m_room(room), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout)
    {
    }
    ~ConnectionStream() { m_room.leave(m_sock); }

    // The client is awaited from now on: the next request, or its head. It
    // takes a place in the waiting room only when a read would wait for it
    // (waitForInput): a request whose bytes are here already is read at once,
    // and a burst of others entering the room cannot cut it meanwhile.
    void awaitClient()
    {
        m_awaited = true;
        m_tokenShown = false;
    }
    // A new request's head is awaited from now on.
    void startHead()
    {
        m_headDeadline = Clock::now() + kHeadLimit;
        m_bodyLeft = 0;
        m_endsWhenPeerCloses = false;
    }
    // Reads the request's head whole into the buffer, within its time and
    // size, and checks it (checkHead). The library then reads it from there.
    HeadRefusal readHead(const TokenCheck &carriesToken)
    {
        m_in.erase(0, m_pos);
        m_pos = 0;
        if (m_in.capacity() > kReceiveSize && m_in.empty())
            m_in.shrink_to_fit(); // the last head was a large one
        size_t lineStart = 0, lines = 0;
        for (;;) {
            for (size_t nl; (nl = m_in.find('\n', lineStart)) != std::string::npos;) {
                const std::string_view line(m_in.data() + lineStart, nl - lineStart + 1);
                lineStart = nl + 1;
                ++lines;
                if (lines > 1 && (line == "\r\n" || line == "\n"))
                    return lineStart > kHeadMaxBytes ? HeadRefusal{431, kHeadTooLarge}
                                                     : checkHead(std::string_view(m_in.data(), lineStart));
                if (lines > kHeadMaxHeaders + 1)
                    return {431, kHeadTooLarge};
                if (lines > 1)
                    noteToken(line, carriesToken);
            }
            const size_t lineMax = lines == 0 ? kRequestLineMax + 2 : kHeaderLineMax + 2;
            if (m_in.size() > kHeadMaxBytes || m_in.size() - lineStart > lineMax)
                return lines == 0 ? HeadRefusal{414, "Adresa zahtjeva je preduga"} : HeadRefusal{431, kHeadTooLarge};
            // The head's time is counted from its start, however steadily
            // its bytes come.
            const auto wait = readWait();
            if (wait.count() <= 0)
                return {408, kTooSlowError};
            const ssize_t n = receive(wait);
            if (n == 0 || (n < 0 && m_in.empty()))
                return {-1, {}};
            if (n < 0)
                return {408, kTooSlowError};
        }
    }
    // Answers a refused head and closes: what the client still sends is read
    // away for a while first, so that it gets the answer rather than a reset.
    void refuseHead(const HeadRefusal &refusal)
    {
        if (refusal.status <= 0)
            return;
        const std::string body = Json{{"ok", false}, {"data", nullptr}, {"error", refusal.error}}.dump();
        const char *reason = refusal.status == 400   ? "Bad Request"
                             : refusal.status == 408 ? "Request Timeout"
                             : refusal.status == 414 ? "URI Too Long"
                                                     : "Request Header Fields Too Large";
        const std::string answer = "HTTP/1.1 " + std::to_string(refusal.status) + " " + reason +
                                   "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body;
        if (write(answer.data(), answer.size()) != ssize_t(answer.size()))
            return;
        linger();
    }
    // After the last answer of the connection: what the client still sends
    // is read away for a while (and dropped), so that the answer reaches it
    // instead of a reset.
    void linger()
    {
        ::shutdown(m_sock, SHUT_WR);
        leaveRoom();
        const auto until = Clock::now() + kHeadLimit;
        char sink[16 * 1024];
        for (size_t read = 0; read < kLingerBytes && Clock::now() < until;) {
            if (wait(POLLIN, m_readTimeout) <= 0)
                return;
            const ssize_t n = ::recv(m_sock, sink, sizeof sink, 0);
            if (n <= 0)
                return;
            read += size_t(n);
        }
    }
    // The head is in; `length` bytes of body follow. The client is no longer
    // awaited once they are.
    void headRead(size_t length)
    {
        m_bodyLeft = length;
        m_bodyDeadline = Clock::now() + kHeadLimit + std::chrono::seconds(length / kSlowestBody);
        if (length == 0)
            leaveRoom();
    }
    // The request has shown the token (admitted with a body to come).
    void trusted()
    {
        m_tokenShown = true;
        m_room.trust(m_sock);
    }
    // The answer is a stream that only the client's going ends: writes fail
    // once it has closed its side, instead of at the next keep-alive.
    void endWhenPeerCloses() { m_endsWhenPeerCloses = true; }

    bool is_readable() const override { return m_pos < m_in.size() || waitForInput(readWait()) > 0; }
    bool is_writable() const override
    {
        if (!m_endsWhenPeerCloses)
            return wait(POLLOUT, m_writeTimeout) > 0;
        pollfd p{m_sock, short(POLLOUT | POLLRDHUP), 0};
        int rc;
        do
            rc = ::poll(&p, 1, int(m_writeTimeout.count()));
        while (rc < 0 && errno == EINTR);
        return rc > 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)) && (p.revents & POLLOUT);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_pos >= m_in.size()) {
            const ssize_t got = receive(readWait());
            // A body that stops coming, or comes too slowly for its time,
            // is answered 408.
            if (got < 0 && t_headRead && m_bodyLeft > 0)
                noteBodyTooSlow(true);
            if (got <= 0)
                return got;
        }
        const size_t n = std::min(size, m_in.size() - m_pos);
        std::memcpy(ptr, m_in.data() + m_pos, n);
        m_pos += n;
        if (t_headRead && m_bodyLeft > 0) {
            m_bodyLeft -= std::min(m_bodyLeft, n);
            if (m_bodyLeft == 0)
                leaveRoom();
        }
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(false, ip, port); }
    socket_t socket() const override { return m_sock; }

    // Whether more of a request already waits (a pipelined one) or comes
    // within `idle`.
    bool awaitNext(std::chrono::milliseconds idle) const { return m_pos < m_in.size() || waitForInput(idle) > 0; }

private:
    static constexpr size_t kReceiveSize = 16 * 1024;

    // Appends what the client sent within `ms` to the buffer (dropping what
    // was read from it); the bytes received, 0 when the client closed, -1
    // when nothing came.
    ssize_t receive(std::chrono::milliseconds ms)
    {
        if (waitForInput(std::max(ms, std::chrono::milliseconds(0))) <= 0)
            return -1;
        if (m_pos >= m_in.size()) {
            m_in.clear();
            m_pos = 0;
        }
        const size_t had = m_in.size();
        m_in.resize(had + kReceiveSize);
        const ssize_t n = ::recv(m_sock, m_in.data() + had, kReceiveSize, 0);
        m_in.resize(had + size_t(std::max<ssize_t>(n, 0)));
        return n;
    }
    // A client that shows the token in its head keeps its place in the
    // waiting room before one that has not.
    void noteToken(std::string_view line, const TokenCheck &carriesToken)
    {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equalsIgnoringCase(line.substr(0, colon), "Authorization"))
            return;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.remove_suffix(1);
        if (carriesToken && carriesToken(std::string(headerValue(value))))
            trusted();
    }
    std::chrono::milliseconds readWait() const
    {
        const auto deadline = t_headRead ? m_bodyDeadline : m_headDeadline;
        if (t_headRead && m_bodyLeft == 0)
            return m_readTimeout;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return std::max(std::chrono::milliseconds(0), std::min(left, m_readTimeout));
    }
    // The client has what it waited for: it leaves the waiting room.
    void leaveRoom()
    {
        m_awaited = false;
        m_room.leave(m_sock);
    }
    // Waits up to `ms` for the client's bytes. While its request is awaited, a
    // client whose bytes are not here yet takes its place in the waiting room
    // before the thread waits for it.
    int waitForInput(std::chrono::milliseconds ms) const
    {
        if (m_awaited && ms.count() > 0) {
            if (const int now = wait(POLLIN, std::chrono::milliseconds(0)); now != 0)
                return now;
            m_room.enter(m_sock, m_tokenShown);
        }
        return wait(POLLIN, ms);
    }
    int wait(short events, std::chrono::milliseconds ms) const
    {
        pollfd p{m_sock, events, 0};
        int rc;
        do
            rc = ::poll(&p, 1, int(ms.count()));
        while (rc < 0 && errno == EINTR);
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR)) ? rc : (rc > 0 ? 0 : rc);
    }
    void addressOf(bool peer, std::string &ip, int &port) const
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = 0;
        if ((peer ? ::getpeername(m_sock, reinterpret_cast<sockaddr *>(&a), &len)
                  : ::getsockname(m_sock, reinterpret_cast<sockaddr *>(&a), &len)) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int m_sock;
    WaitingRoom &m_room;
    bool m_awaited = false;    // from awaitClient until the client has sent what was awaited
    bool m_tokenShown = false; // the request under way has shown the token
    std::chrono::milliseconds m_readTimeout, m_writeTimeout;
    Clock::time_point m_headDeadline = Clock::now() + kHeadLimit;
    Clock::time_point m_bodyDeadline = m_headDeadline;
    size_t m_bodyLeft = 0;
    bool m_endsWhenPeerCloses = false;
    // What the client sent that the library has not read yet: a whole head
    // before the library parses it, then the body or a pipelined request.
    std::string m_in;
    size_t m_pos = 0;
};

// Open connections per client address, capped, so that one client cannot
// take every connection thread.
class AddressSlots
{
public:
    explicit AddressSlots(size_t perAddress) : m_max(perAddress) {}
    bool take(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        size_t &n = m_open[address];
        if (n >= m_max)
            return false;
        ++n;
        return true;
    }
    void give(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_open.find(address); it != m_open.end() && --it->second == 0)
            m_open.erase(it);
    }

private:
    const size_t m_max;
    std::mutex m_mutex;
    std::map<std::string, size_t> m_open;
};

// Connections per signed-in user: a connection takes a seat of the user its
// requests carry a session of, and a user holds at most kPerUser of them, so
// that one user's busy connections never take a whole address's cap (a
// shop's computers share one address) and another user there, signing in
// included, is still served. Past its address's cap (AddressSlots) a
// connection is served only for requests that carry a session: a signed-in
// user always finds a place, also from an address crowded by connections
// with the token alone.
class UserSeats
{
public:
    static constexpr size_t kPerUser = 64;
    bool take(long long userId)
    {
        std::lock_guard lock(m_mutex);
        size_t &n = m_held[userId];
        if (n >= kPerUser)
            return false;
        ++n;
        return true;
    }
    void give(long long userId)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_held.find(userId); it != m_held.end() && --it->second == 0)
            m_held.erase(it);
    }

private:
    std::mutex m_mutex;
    std::map<long long, size_t> m_held;
};
UserSeats g_userSeats;
// Set while this thread serves a connection past its address's cap; the user
// whose seat the connection holds (0 before its first request with a session).
thread_local bool t_pastAddressCap = false;
thread_local long long t_seatUser = 0;
const char *const kCrowdedAddress = "Previše otvorenih veza s ove adrese";
const char *const kUserSeatsTaken =
    "Previše otvorenih veza ovog korisnika; zatvorite nepotrebne i pokušajte ponovno za trenutak";

// Whether a request may be served on its connection; else the refusal to
// answer (the connection is closed after it). A request with a session is
// served on a seat of its user: the one the connection holds, or a new one
// (a connection signed in again as another user moves to that user's seat).
const char *seatRefusal(ServerContext &ctx, const httplib::Request &req)
{
    const auto session = ctx.session(req);
    if (!session)
        return t_pastAddressCap ? kCrowdedAddress : nullptr;
    if (t_seatUser == session->userId)
        return nullptr;
    if (!g_userSeats.take(session->userId))
        return kUserSeatsTaken;
    if (t_seatUser)
        g_userSeats.give(t_seatUser);
    t_seatUser = session->userId;
    return nullptr;
}

// A client that asks for an event stream keeps its side open while it listens.
bool endsWhenClientGoes(const httplib::Request &req)
{
    return req.get_header_value("Accept").find("text/event-stream") != std::string::npos;
}

// The listening socket is protected in httplib::Server; its backlog is fixed
// at 5, which drops connections when many clients connect at once. Each
// connection is served here rather than by the library's own loop, for the
// limit on a request's head and the cap per address.
class HttpServer : public httplib::Server
{
public:
    static constexpr size_t kConnectionThreads = 1024;
    static constexpr size_t kConnectionsPerAddress = 256;
    // Well below the threads, so that those serving requests are never all
    // taken by clients that send nothing.
    static constexpr size_t kWaitingMax = 640;

    void setBacklog(int n) { ::listen(svr_sock_, n); }
    // Frees a thread for a new connection by cutting one that waits without
    // the token (WaitingRoom::cutOneWithoutToken).
    bool cutWaitingWithoutToken() { return m_waiting.cutOneWithoutToken(); }
    // How a head's Authorization line is known to carry the token.
    void setTokenCheck(ConnectionStream::TokenCheck check) { m_tokenCheck = std::move(check); }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        if (t_refuseConnection) {
            static const std::string busy = plainAnswer(
                "503 Service Unavailable", "Poslužitelj je trenutno preopterećen; pokušajte ponovno za trenutak");
            ::send(sock, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(sock);
            return false;
        }
        bool ok = false;
        try {
            ok = serveSocket(sock);
        } catch (const std::exception &e) {
            // No memory left for this connection (the address space is
            // taken): it is closed, the others go on.
            std::cerr << "connection dropped: " << e.what() << std::endl;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    bool serveSocket(socket_t sock)
    {
        using std::chrono::milliseconds;
        // Leaves the waiting room when it goes, before the socket is closed.
        ConnectionStream stream(sock, m_waiting, milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        std::string address;
        int port = 0;
        stream.get_remote_ip_and_port(address, port);
        // Past the address's cap the connection is served only for requests
        // that carry a session (seatRefusal); the others are told why once
        // their head is in, and the connection closed.
        const bool seated = m_slots.take(address);
        const int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Given back however the connection ends, a failure included.
        struct Held
        {
            HttpServer &server;
            const std::string &address;
            bool seated;
            ~Held()
            {
                t_stream = nullptr;
                ServerContext::requestDone();
                if (seated)
                    server.m_slots.give(address);
                if (t_seatUser)
                    g_userSeats.give(t_seatUser);
                t_seatUser = 0;
                t_pastAddressCap = false;
            }
        } held{*this, address, seated};
        t_pastAddressCap = !seated;
        t_stream = &stream;
        return serve(stream);
    }

    // A whole answer that closes its connection: the error envelope of `error`.
    static std::string plainAnswer(const std::string &status, const std::string &error)
    {
        const std::string body = Json{{"ok", false}, {"data", nullptr}, {"error", error}}.dump();
        return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8\r\n"
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // Requests one after another on the connection, as long as it is kept alive.
    bool serve(ConnectionStream &stream)
    {
        bool ok = true;
        const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            stream.awaitClient();
            if (!stream.awaitNext(idle))
                break;
            stream.startHead();
            t_headRead = false;
            if (const HeadRefusal refusal = stream.readHead(m_tokenCheck); refusal.status != 0) {
                stream.refuseHead(refusal);
                ok = false;
                break;
            }
            bool closed = false;
            t_admitted.reset();
            noteBodyTooSlow(false);
            ok = process_request(stream, left == 1, closed, nullptr);
            ServerContext::requestDone();
            if (bodyTooSlow()) {
                // Answered 408 already; the rest of its body is not awaited.
                stream.linger();
                ok = false;
                break;
            }
            // So that the answer to a refused body reaches its client; read
            // within the body's own time.
            drainRefusedBody(stream);
            t_headRead = false;
            if (!ok || closed)
                break;
        }
        return ok;
    }

    AddressSlots m_slots{kConnectionsPerAddress};
    WaitingRoom m_waiting{kWaitingMax};
    ConnectionStream::TokenCheck m_tokenCheck;
};
// The routes of the table that no installer registered (one stopped by a
// fault it could not mend, such as a full disk) answer that they cannot be
// served now: 507 for want of room, else 503, in Croatian.
void notServedRoutes(ServerContext &ctx, bool noRoom)
{
    std::set<std::pair<std::string, std::string>> served;
    for (const auto &r : ctx.routes())
        served.emplace(r.method, r.path);
    const int status = noRoom ? 507 : 503;
    const std::string refusal =
        noRoom ? "Na poslužitelju nema mjesta za pripremu ovog dijela podataka pa ga poslužitelj sada ne može "
                 "poslužiti: ništa nije spremljeno. Javite administratoru poslužitelja da oslobodi prostor na disku "
                 "i ponovno pokrene poslužitelj."
               : "Ovaj dio poslužitelja nije se mogao pokrenuti pa ga poslužitelj sada ne može poslužiti: ništa nije "
                 "spremljeno. Javite administratoru poslužitelja.";
    for (const auto &[method, path] : tableRoutes()) {
        if (served.count({method, path}) || rightOf(method, path) == Right::Public)
            continue;
        ctx.route(method, path, [status, refusal](const httplib::Request &, httplib::Response &res) {
            sendError(res, status, refusal);
        }, 16u * 1024 * 1024);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A write past the file-size limit fails with EFBIG instead of ending the
    // process: the request that made it is answered 507, the others go on.
    std::signal(SIGXFSZ, SIG_IGN);
    // Each thread that allocates while others do would get an allocator arena
    // of its own, up to eight per core, each reserving 64 MB of address
    // space: with a thousand connection threads that alone passes 4 GB. A
    // few arenas serve this server's short requests as well.
    mallopt(M_ARENA_MAX, 8);
    ServerConfig cfg;
    bool listRoutes = false, listWrites = false;
    std::string writeGate;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--host") cfg.host = next();
        else if (a == "--port") cfg.port = std::stoi(next());
        else if (a == "--db") cfg.dbPath = next();
        else if (a == "--prefix") cfg.prefix = next();
        else if (a == "--public-url") cfg.publicUrl = next();
        else if (a == "--list-routes") listRoutes = true;
        else if (a == "--list-writes") listRoutes = listWrites = true;
        else if (a == "--max-upload-mb") cfg.maxUploadBytes = size_t(std::stoul(next())) * 1024 * 1024;
        else if (a == "--busy-wait-ms") cfg.busyWaitMs = std::max(1, std::stoi(next()));
        else if (a == "--write-gate") writeGate = next();
        else if (a == "--import-step-lines")
            cfg.importStepLines = cfg.importStepMaxLines = size_t(std::max(1, std::stoi(next())));
        else if (a == "--test-pauses") cfg.testPauses = next();
        else if (a == "--sign-in-pace-ms") cfg.signInPaceMs = std::max(1, std::stoi(next()));
        else if (a == "--staged-lines-per-user") cfg.stagedLinesPerUser = size_t(std::max(1, std::stoi(next())));
        else if (a == "--staged-bytes-per-user") cfg.stagedBytesPerUser = sizeOf(next());
        else if (a == "--staged-bytes-total") cfg.stagedBytesTotal = sizeOf(next());
        else if (a == "--open-imports-per-user") cfg.openImportsPerUser = size_t(std::max(1, std::stoi(next())));
        else if (a == "--disk-reserve-mb") cfg.diskReserveBytes = (unsigned long long)std::max(0, std::stoi(next())) << 20;
        else if (a == "--map-mb") cfg.mapBytes = (unsigned long long)std::max(0, std::stoi(next())) << 20;
        else if (a == "--read-limit-s") cfg.readLimit = std::chrono::seconds(std::max(1, std::stoi(next())));
        else if (a == "--wal-limit-mb") cfg.walLimitBytes = (unsigned long long)std::max(9, std::stoi(next())) << 20;
        else if (a == "--head-limit-s") {
            kHeadLimit = std::chrono::seconds(std::max(1, std::stoi(next())));
            kReadPause = std::max(kReadPause, kHeadLimit);
        }
        else { usage(); return a == "--help" ? 0 : 2; }
    }
    if (const char *t = std::getenv("TESMOR_SERVER_TOKEN")) cfg.token = t;
    if (const char *p = std::getenv("TESMOR_DEMO_PASSWORD")) cfg.demoPassword = p;
    if (const char *c = std::getenv("TESMOR_PONUDE_EDIT_CODE")) cfg.ponudeEditCode = trimmedBlanks(c);
    // The routes of a throw-away database (in a folder of its own, with its
    // staging database): nothing of the real one is touched.
    struct ThrowAway
    {
        std::string folder;
        ~ThrowAway()
        {
            std::error_code ec;
            if (!folder.empty())
                std::filesystem::remove_all(folder, ec);
        }
    } throwAway;
    if (listRoutes) {
        std::string folder = (std::filesystem::temp_directory_path() / "tesmor-routes-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            std::cerr << "cannot make a temporary folder\n";
            return 2;
        }
        throwAway.folder = folder;
        cfg.dbPath = folder + "/routes.sqlite";
        cfg.token = cfg.demoPassword = "-";
    }
    if (cfg.token.empty() || cfg.demoPassword.empty()) {
        std::cerr << "TESMOR_SERVER_TOKEN and TESMOR_DEMO_PASSWORD must be set\n";
        return 2;
    }
    if (cfg.publicUrl.empty())
        cfg.publicUrl = "http://" + (cfg.host == "0.0.0.0" ? std::string("127.0.0.1") : cfg.host) + ":" +
                        std::to_string(cfg.port);
    while (!cfg.publicUrl.empty() && cfg.publicUrl.back() == '/')
        cfg.publicUrl.pop_back();

    const bool fresh = !listRoutes && !std::filesystem::exists(cfg.dbPath);
    // On a disk something filled to its last byte, the databases cannot even
    // open (their shared-memory indexes take room): the kept file gives some.
    DiskReserve room(cfg.dbPath, cfg.diskReserveBytes);
    if (!listRoutes)
        room.roomToStart();
    Db db(cfg.dbPath, cfg.busyWaitMs, cfg.mapBytes);
    db.setWriteGate(writeGate);
    db.setWalLimit(cfg.walLimitBytes);
    db.setReadLimit(cfg.readLimit);
    db.setTestPauses(cfg.testPauses);
    Db staging(cfg.dbPath + "-staging", cfg.busyWaitMs, cfg.mapBytes);
    staging.setWriteGate(writeGate);
    staging.setWalLimit(cfg.walLimitBytes);
    staging.setReadLimit(cfg.readLimit);
    // The room its deleted lines took goes back to the disk
    // (imports::giveRoomBack): set before its first table is made (a file
    // made without it is changed once it holds little). Only then: setting
    // it writes, and a start writes nothing it need not (a full disk).
    if (staging.one("SELECT COUNT(*) AS n FROM sqlite_schema").value("n", Json()) == 0)
        staging.exec("PRAGMA auto_vacuum=INCREMENTAL");
    // A page its lines leave is not overwritten with zeros (this SQLite's
    // default), only the content of pages written anyway: the staged lines
    // of an import taken back would otherwise go through the log again, as
    // much of it as they took, before their room comes back; on a nearly
    // full disk that room is not there. The pages go back to the disk, and
    // the main database holds the same lines once they are imported.
    staging.exec("PRAGMA secure_delete=FAST");
    // Its readers are the steps that move an import's lines in: the emptying
    // of its log does not wait for them while the chunks wait for it.
    staging.setTruncateWait(0);
    db.attachReadOnly(staging.path(), "staging");
    staging.attachReadOnly(db.path(), "stored");
    room.watch(db);
    room.watch(staging);
    if (!listRoutes)
        room.keepFile();
    db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS users(
            id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,
            ime_prezime TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
            role TEXT NOT NULL DEFAULT 'user', active INTEGER NOT NULL DEFAULT 1,
            salt TEXT NOT NULL, password_hash TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now')), last_login TEXT);
        CREATE TABLE IF NOT EXISTS sessions(
            id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS cdc_changes(
            id INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL, key TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");
    HttpServer http;
    http.set_tcp_nodelay(true);
    // Address reuse only: with SO_REUSEPORT (the library's default) another
    // process could bind the same port and take a share of the connections.
    http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.new_task_queue = [&http] {
        return new ConnectionThreads(HttpServer::kConnectionThreads, [&http] { return http.cutWaitingWithoutToken(); });
    };
    http.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS);
    // A sender that pauses longer than this inside a request loses the connection.
    http.set_read_timeout(time_t(kReadPause.count()), 0);
    http.set_write_timeout(5, 0);
    BackgroundWork work;
    ServerContext ctx(http, db, staging, cfg, work, room);
    // The work under way ends before what it uses goes.
    const struct StopWork
    {
        BackgroundWork &work;
        ~StopWork() { work.stop(); }
    } stopWork{work};
    http.setTokenCheck([&ctx](const std::string &authorization) { return ctx.carriesToken(authorization); });
    // Route installers create their tables first; seeders then fill a new
    // database. On a database that has them they write nothing (a full disk
    // does not keep the server from starting); what a stopped server left is
    // removed beside the requests.
    //
    // An installer that cannot write what it must (a schema change on a full
    // disk) does not stop the start: the server listens, and the routes it
    // did not register answer that they cannot be served (notServedRoutes).
    // A route without its row in the table still stops it: a fault of the code.
    std::optional<std::string> installFailure;
    for (const auto &install : routeInstallers()) {
        try {
            install(ctx);
        } catch (const std::logic_error &e) {
            std::cerr << e.what() << "\n";
            return 3;
        } catch (const std::exception &e) {
            std::cerr << "a part of the server cannot start: " << e.what() << std::endl;
            if (!installFailure || isNoRoom(e))
                installFailure = isNoRoom(e) ? std::string(kStorageFullError) : std::string(e.what());
        }
    }
    if (installFailure)
        notServedRoutes(ctx, *installFailure == kStorageFullError);
    if (listRoutes) {
        for (const auto &r : ctx.routes())
            std::cout << r.method << " " << r.path << " " << (listWrites ? writesName(r.writes) : rightName(r.right))
                      << "\n";
        return 0;
    }
    if (fresh) {
        for (const auto &seed : seeders())
            seed(db, cfg);
    }
    // Readers get connections of their own once the tables exist.
    db.openReaders(8);
    // (Three: a finalize reads its summary's parts side by side.)
    staging.openReaders(3, 0);
    // The head is looked at once per request, by the first handler that sees
    // it: a client that waits to be told to send its body ("Expect:
    // 100-continue") is told only once the head was admitted.
    const auto onHead = [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (t_admitted)
            return *t_admitted;
        t_headRead = true; // the head is in: the body has a time of its own
        // admit() refuses a length that does not read; that body is never read.
        size_t length = 0;
        const std::string declared = req.get_header_value("Content-Length");
        std::from_chars(declared.data(), declared.data() + declared.size(), length);
        if (t_stream)
            t_stream->headRead(length);
        bool admitted = ctx.admit(req, res);
        if (const char *refusal = admitted ? seatRefusal(ctx, req) : nullptr) {
            if (length > 0)
                refuseUnreadBody(res, 503, refusal, length);
            else
                sendErrorAndClose(res, 503, refusal);
            admitted = false;
        }
        if (admitted && t_stream && endsWhenClientGoes(req))
            t_stream->endWhenPeerCloses();
        if (admitted && t_stream && length > 0)
            t_stream->trusted(); // a body is admitted only with the token
        t_admitted = admitted;
        return admitted;
    };
    http.set_expect_100_continue_handler([onHead](const httplib::Request &req, httplib::Response &res) {
        return onHead(req, res) ? 100 : res.status;
    });
    http.set_pre_routing_handler([onHead](const httplib::Request &req, httplib::Response &res) {
        return onHead(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    http.set_payload_max_length(ctx.largestBody());
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty() || res.content_provider_) // an answer of ours
            return;
        // An answer the library gives by itself: a request it could not read
        // (a read time-out included), a path no route serves.
        switch (res.status) {
        case 400: return sendError(res, 400, "Neispravan zahtjev: poslužitelj ga nije mogao pročitati");
        case 404: return sendError(res, 404, "Tražena adresa ne postoji na poslužitelju");
        case 405: return sendError(res, 405, "Ta adresa ne prima ovu vrstu zahtjeva");
        case 408: return sendError(res, 408, kTooSlowError);
        case 413: return sendError(res, 413, "Zahtjev je prevelik");
        case 414: return sendError(res, 414, "Adresa zahtjeva je preduga");
        case 416: return sendError(res, 416, "Traženi dio datoteke ne postoji");
        case 431: return sendError(res, 431, "Zaglavlja zahtjeva su preduga");
        default:
            return sendError(res, res.status,
                             "Poslužitelj ne može obraditi ovaj zahtjev (HTTP " + std::to_string(res.status) + ")");
        }
    });
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        sendException(res, ep);
    });

    if (!http.bind_to_port(cfg.host, cfg.port)) {
        std::cerr << "cannot listen on " << cfg.host << ":" << cfg.port << "\n";
        return 1;
    }
    http.setBacklog(1024);
    std::cout << "tesmor-server listening on http://" << cfg.host << ":" << cfg.port << cfg.prefix << std::endl;
    return http.listen_after_bind() ? 0 : 1;
}

// tesmor-server: the stand-in for the shop's API server, for demos and manual
// testing. Plain HTTP on loopback; every route checks the bearer token.
#include "server.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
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
                 "              [--max-upload-mb N] [--list-routes]\n"
                 "  The bearer token comes from TESMOR_SERVER_TOKEN, the demo users' password\n"
                 "  from TESMOR_DEMO_PASSWORD (both required). URLs handed out (logos, installers)\n"
                 "  start with --public-url, by default http://HOST:PORT. --list-routes prints every\n"
                 "  route with who may call it, and exits.\n";
}

// A thread per connection, up to a cap; beyond it connections wait for a free
// thread. Keep-alive connections and change streams each hold their thread,
// so a fixed pool of a few threads would let them starve everyone else.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(size_t max) : m_max(max) {}

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        if (m_running >= m_max) {
            m_waiting.push_back(std::move(fn));
            return;
        }
        ++m_running;
        std::thread([this, fn = std::move(fn)]() mutable { run(std::move(fn)); }).detach();
    }

    void shutdown() override
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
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
    std::mutex m_mutex;
    std::condition_variable m_idle;
    size_t m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};

// A connection's socket as httplib's request reader sees it. The whole head
// of a request must arrive within kHeadLimit of its first byte being awaited,
// however slowly it trickles in; its body within kHeadLimit more and the time
// its declared length takes at kSlowestBody bytes a second. Each read also
// waits at most the server's read time-out.
constexpr auto kHeadLimit = std::chrono::seconds(4);
constexpr size_t kSlowestBody = 16 * 1024;

// Connections that wait for their client (an idle keep-alive connection, a
// head or a body on its way) each hold a thread. However many clients
// trickle, from however many addresses, only kWaitingMax of them wait at
// once: past that the one that has waited longest is cut. A request that
// arrives whole waits for milliseconds, so it is never that one, and the
// threads left over keep serving.
class WaitingRoom
{
public:
    explicit WaitingRoom(size_t max) : m_max(max) {}

    // `sock` waits for its client from now on (nothing if it already does).
    void enter(int sock)
    {
        std::lock_guard lock(m_mutex);
        if (m_ticketOf.count(sock))
            return;
        while (m_byTicket.size() >= m_max) {
            const auto oldest = m_byTicket.begin();
            // Its thread's next read fails and the thread ends; the descriptor
            // stays the thread's to close, after it has left the room.
            ::shutdown(oldest->second, SHUT_RDWR);
            m_ticketOf.erase(oldest->second);
            m_byTicket.erase(oldest);
        }
        m_byTicket.emplace(++m_lastTicket, sock);
        m_ticketOf.emplace(sock, m_lastTicket);
    }
    // `sock` has what it waited for (or is about to be closed).
    void leave(int sock)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_ticketOf.find(sock); it != m_ticketOf.end()) {
            m_byTicket.erase(it->second);
            m_ticketOf.erase(it);
        }
    }

private:
    const size_t m_max;
    std::mutex m_mutex;
    unsigned long long m_lastTicket = 0;
    std::map<unsigned long long, int> m_byTicket; // oldest first
    std::map<int, unsigned long long> m_ticketOf;
};

thread_local bool t_headRead = false; // set by the pre-routing handler
class ConnectionStream;
thread_local ConnectionStream *t_stream = nullptr; // the connection this thread serves

class ConnectionStream : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;
    ConnectionStream(int sock, WaitingRoom &room, std::chrono::milliseconds readTimeout,
                     std::chrono::milliseconds writeTimeout)
        : m_sock(sock), m_room(room), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout)
    {
    }
    ~ConnectionStream() { m_room.leave(m_sock); }

    // The client is awaited from now on: the next request, or its head.
    void awaitClient() { m_room.enter(m_sock); }
    // A new request's head is awaited from now on.
    void startHead()
    {
        m_headDeadline = Clock::now() + kHeadLimit;
        m_bodyLeft = 0;
        m_endsWhenPeerCloses = false;
    }
    // The head is in; `length` bytes of body follow. The client is no longer
    // awaited once they are.
    void headRead(size_t length)
    {
        m_bodyLeft = length;
        m_bodyDeadline = Clock::now() + kHeadLimit + std::chrono::seconds(length / kSlowestBody);
        if (length == 0)
            m_room.leave(m_sock);
    }
    // The answer is a stream that only the client's going ends: writes fail
    // once it has closed its side, instead of at the next keep-alive.
    void endWhenPeerCloses() { m_endsWhenPeerCloses = true; }

    bool is_readable() const override { return m_pos < m_len || wait(POLLIN, readWait()) > 0; }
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
        if (m_pos >= m_len) {
            if (wait(POLLIN, readWait()) <= 0)
                return -1;
            const ssize_t n = ::recv(m_sock, m_buf, sizeof m_buf, 0);
            if (n <= 0)
                return n;
            m_pos = 0;
            m_len = size_t(n);
        }
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        if (t_headRead && m_bodyLeft > 0) {
            m_bodyLeft -= std::min(m_bodyLeft, n);
            if (m_bodyLeft == 0)
                m_room.leave(m_sock);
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
    bool awaitNext(std::chrono::milliseconds idle) const { return m_pos < m_len || wait(POLLIN, idle) > 0; }

private:
    std::chrono::milliseconds readWait() const
    {
        const auto deadline = t_headRead ? m_bodyDeadline : m_headDeadline;
        if (t_headRead && m_bodyLeft == 0)
            return m_readTimeout;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return std::max(std::chrono::milliseconds(0), std::min(left, m_readTimeout));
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
    std::chrono::milliseconds m_readTimeout, m_writeTimeout;
    Clock::time_point m_headDeadline = Clock::now() + kHeadLimit;
    Clock::time_point m_bodyDeadline = m_headDeadline;
    size_t m_bodyLeft = 0;
    bool m_endsWhenPeerCloses = false;
    char m_buf[4096];
    size_t m_pos = 0, m_len = 0;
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

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const bool ok = serveSocket(sock);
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
        bool ok = false;
        if (m_slots.take(address)) {
            const int yes = 1;
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            t_stream = &stream;
            ok = serve(stream);
            t_stream = nullptr;
            m_slots.give(address);
        } else {
            // Told why, without waiting for the client to read it.
            static const std::string body = R"({"ok":false,"data":null,"error":"Previše otvorenih veza s ove adrese"})";
            static const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                                            "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body;
            ::send(sock, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        return ok;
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
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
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
};
} // namespace

int main(int argc, char **argv)
{
    ServerConfig cfg;
    bool listRoutes = false;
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
        else if (a == "--max-upload-mb") cfg.maxUploadBytes = size_t(std::stoul(next())) * 1024 * 1024;
        else { usage(); return a == "--help" ? 0 : 2; }
    }
    if (const char *t = std::getenv("TESMOR_SERVER_TOKEN")) cfg.token = t;
    if (const char *p = std::getenv("TESMOR_DEMO_PASSWORD")) cfg.demoPassword = p;
    if (listRoutes) {
        // The routes of a throw-away database: nothing of the real one is touched.
        cfg.dbPath = ":memory:";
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
    Db db(cfg.dbPath);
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
    http.new_task_queue = [] { return new ConnectionThreads(HttpServer::kConnectionThreads); };
    http.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS);
    // A sender that pauses longer than this inside a request loses the connection.
    http.set_read_timeout(2, 0);
    http.set_write_timeout(5, 0);
    ServerContext ctx(http, db, cfg);
    // Route installers create their tables first; seeders then fill a new database.
    try {
        for (const auto &install : routeInstallers())
            install(ctx);
    } catch (const std::logic_error &e) {
        std::cerr << e.what() << "\n";
        return 3;
    }
    if (listRoutes) {
        for (const auto &r : ctx.routes())
            std::cout << r.method << " " << r.path << " " << rightName(r.right) << "\n";
        return 0;
    }
    if (fresh) {
        for (const auto &seed : seeders())
            seed(db, cfg);
    }
    // Readers get connections of their own once the tables exist.
    db.openReaders(8);
    http.set_pre_routing_handler([&ctx](const httplib::Request &req, httplib::Response &res) {
        t_headRead = true; // the head is in: the body has a time of its own
        if (t_stream) {
            // admit() refuses a length that does not read; that body is never read.
            size_t length = 0;
            const std::string declared = req.get_header_value("Content-Length");
            std::from_chars(declared.data(), declared.data() + declared.size(), length);
            t_stream->headRead(length);
        }
        const bool admitted = ctx.admit(req, res);
        if (admitted && t_stream && endsWhenClientGoes(req))
            t_stream->endWhenPeerCloses();
        return admitted ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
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
        case 408: return sendError(res, 408, "Zahtjev nije stigao na vrijeme");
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

#pragma once
// In-process HTTP server for client tests: real sockets on loopback, per-test
// handlers, every request recorded.
#include <httplib.h>

#include <QString>
#include <atomic>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "utils/json_utils.h"

struct RecordedRequest
{
    std::string method;
    std::string path;   // without the query
    std::string target; // path and query as sent
    std::string body;
    httplib::Headers headers;
    httplib::Params params;
    httplib::MultipartFormDataMap files;
    int remotePort = 0; // the client's end of the connection

    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

// An answer held until the test lets it go. A handler calls `wait()`; the test
// sees the request held (`QTRY_COMPARE(latch.held(), 1)`), checks what must
// hold meanwhile, then `open()`s it, or never does: stopping the server lets
// every held answer go. Copies share one latch, so a handler captures it by
// value. Get one from `TestServer::latch()`.
class Latch
{
public:
    // In a handler: waits until the latch is open or the server stops.
    void wait() const;
    // Lets every held and every later request go on.
    void open() const;
    // Later requests hold again (those already let go stay gone).
    void close() const;
    // Requests waiting now / requests that have gone past it.
    int held() const;
    int passed() const;

private:
    friend class TestServer;
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        bool stopping = false;
        int held = 0;
        int passed = 0;
    };
    explicit Latch(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    std::shared_ptr<State> m_state;
};

class TestServer
{
public:
    TestServer();
    ~TestServer();

    httplib::Server &http() { return m_server; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `prefix`.
    QString baseUrl(const QString &prefix = QStringLiteral("/public")) const;

    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    void get(const std::string &pattern, Handler h) { m_server.Get(pattern, withBodyRecorded(std::move(h))); }
    void post(const std::string &pattern, Handler h) { m_server.Post(pattern, withBodyRecorded(std::move(h))); }
    void del(const std::string &pattern, Handler h) { m_server.Delete(pattern, withBodyRecorded(std::move(h))); }

    std::vector<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;
    size_t requestCount() const;
    void clearRequests();

    // A new closed latch (see `Latch`); the server lets it go when it stops.
    Latch latch();

    // Sleeps in a handler, waking early when the server stops. Only for an
    // answer that must really take time; to order answers, use a latch.
    void sleepFor(std::chrono::milliseconds d);

    // Answers helpers.
    static void json(httplib::Response &res, const Json &body, int status = 200);
    static Json bodyJson(const httplib::Request &req);

    void stop();

private:
    // The body is read after the request is first recorded; a handler's own
    // counters must not run ahead of what `requests()` shows, so the body is
    // filled in before the handler runs (and again after routing, for a
    // request no handler takes).
    Handler withBodyRecorded(Handler h);
    void recordBody(const httplib::Request &req);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
    std::vector<RecordedRequest> m_requests;
    std::unordered_map<const httplib::Request *, size_t> m_pendingIndex;
    std::vector<std::shared_ptr<Latch::State>> m_latches;
};

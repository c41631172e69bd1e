#include "test_server.h"

std::string RecordedRequest::header(const std::string &name) const
{
    for (const auto &[k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    for (const auto &kv : headers)
        if (strcasecmp(kv.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

TestServer::TestServer()
{
    // Recorded when the request arrives (a test may look while a slow handler
    // still sleeps); the body, read only later, is filled in after routing.
    m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.headers = req.headers;
        r.params = req.params;
        r.remotePort = req.remote_port;
        std::lock_guard lock(m_mutex);
        m_pendingIndex[&req] = m_requests.size();
        m_requests.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        recordBody(req);
        std::lock_guard lock(m_mutex);
        m_pendingIndex.erase(&req);
    });
    // Without it, small answers wait for the peer's delayed ACK (tens of ms each).
    m_server.set_tcp_nodelay(true);
    // A connection carries as many requests as on the stand-in server (the
    // library's default closes it after five).
    m_server.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it: otherwise a
    // server destroyed at once would never stop.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() { stop(); }

void TestServer::stop()
{
    std::vector<std::shared_ptr<Latch::State>> latches;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        latches = m_latches;
    }
    m_cv.notify_all();
    for (const auto &l : latches) {
        {
            std::lock_guard lock(l->mutex);
            l->stopping = true;
        }
        l->cv.notify_all();
    }
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TestServer::baseUrl(const QString &prefix) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(prefix);
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

RecordedRequest TestServer::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

size_t TestServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void TestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_pendingIndex.clear();
}

Latch TestServer::latch()
{
    auto state = std::make_shared<Latch::State>();
    std::lock_guard lock(m_mutex);
    state->stopping = m_stopping;
    m_latches.push_back(state);
    return Latch(state);
}

void Latch::wait() const
{
    std::unique_lock lock(m_state->mutex);
    ++m_state->held;
    m_state->cv.wait(lock, [this] { return m_state->open || m_state->stopping; });
    --m_state->held;
    ++m_state->passed;
}

void Latch::open() const
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
    }
    m_state->cv.notify_all();
}

void Latch::close() const
{
    std::lock_guard lock(m_state->mutex);
    m_state->open = false;
}

int Latch::held() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

int Latch::passed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->passed;
}

void TestServer::sleepFor(std::chrono::milliseconds d)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, d, [this] { return m_stopping; });
}

void TestServer::json(httplib::Response &res, const Json &body, int status)
{
    res.status = status;
    // With a charset parameter the server library does not compress the answer.
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

Json TestServer::bodyJson(const httplib::Request &req)
{
    try {
        return Json::parse(req.body);
    } catch (...) {
        return Json();
    }
}

void TestServer::recordBody(const httplib::Request &req)
{
    std::lock_guard lock(m_mutex);
    auto it = m_pendingIndex.find(&req);
    if (it == m_pendingIndex.end() || it->second >= m_requests.size())
        return;
    RecordedRequest &r = m_requests[it->second];
    r.body = req.body;
    r.params = req.params;
    r.files = req.files;
}

TestServer::Handler TestServer::withBodyRecorded(Handler h)
{
    return [this, h = std::move(h)](const httplib::Request &req, httplib::Response &res) {
        recordBody(req);
        h(req, res);
    };
}

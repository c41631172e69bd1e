// "/realtime_changes.php": the change feed as a server-sent-events stream over
// the cdc_changes table (filled by publishChange).
#include "server.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr auto kPoll = std::chrono::milliseconds(500);
constexpr auto kKeepAlive = std::chrono::seconds(15);
// A connection is ended with "bye" after a while so clients exercise resuming.
constexpr auto kLifetime = std::chrono::minutes(10);

long long parseId(const std::string &text)
{
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        return used == text.size() && v > 0 ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Streams open per client address and in all. Each stream holds a connection
// thread for minutes, so they are capped well below the server's threads.
class StreamSlots
{
public:
    static constexpr int kPerClient = 16;
    static constexpr int kTotal = 64;

    // A slot held while the returned guard lives; null when none is free.
    std::shared_ptr<void> take(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        if (m_total >= kTotal || m_perClient[address] >= kPerClient)
            return nullptr;
        ++m_total;
        ++m_perClient[address];
        return std::shared_ptr<void>(static_cast<void *>(this), [this, address](void *) { release(address); });
    }

private:
    void release(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        --m_total;
        if (--m_perClient[address] == 0)
            m_perClient.erase(address);
    }
    std::mutex m_mutex;
    int m_total = 0;
    std::map<std::string, int> m_perClient;
};

bool writeText(httplib::DataSink &sink, const std::string &text)
{
    return sink.write(text.data(), text.size());
}

} // namespace

TESMOR_ROUTES(realtime)
{
    static StreamSlots slots;
    ctx.route("GET", "/realtime_changes.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        std::shared_ptr<void> slot = slots.take(req.remote_addr);
        if (!slot)
            return sendError(res, 429, "Previše otvorenih praćenja promjena s ove adrese");
        const std::string topic = param(req, "topic", "daily_sales");
        long long cursor = parseId(param(req, "since", "0"));
        if (cursor == 0) {
            // A new client gets only what happens from now on, not the whole history.
            auto row = ctx.db.one("SELECT COALESCE(MAX(id), 0) AS m FROM cdc_changes WHERE topic = ?", {topic});
            cursor = row ? (*row)["m"].get<long long>() : 0;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream", [&ctx, topic, cursor, slot](size_t, httplib::DataSink &sink) mutable {
                using clock = std::chrono::steady_clock;
                const auto started = clock::now();
                auto lastWrite = clock::now();
                if (!writeText(sink, ": connected\n\n"))
                    return false;
                while (clock::now() - started < kLifetime) {
                    const auto rows = ctx.db.query(
                        "SELECT id, topic, key, CAST(strftime('%s', created_at) AS INTEGER) AS changed_at "
                        "FROM cdc_changes WHERE topic = ? AND id > ? ORDER BY id LIMIT 200",
                        {topic, cursor});
                    for (const Json &r : rows) {
                        const Json data{{"id", r["id"]},         {"topic", r["topic"]},
                                        {"table", r["topic"]},   {"action", "upsert"},
                                        {"key", r["key"]},       {"changed_at", r["changed_at"]}};
                        if (!writeText(sink, "event: change\ndata: " + data.dump() + "\n\n"))
                            return false;
                        cursor = r["id"].get<long long>();
                        lastWrite = clock::now();
                    }
                    if (clock::now() - lastWrite >= kKeepAlive) {
                        if (!writeText(sink, ": keep-alive\n\n"))
                            return false;
                        lastWrite = clock::now();
                    }
                    // A client that has gone frees its slot now, not at the next keep-alive.
                    if (!sink.is_writable())
                        return false;
                    std::this_thread::sleep_for(kPoll);
                }
                writeText(sink, "event: bye\ndata: {}\n\n");
                sink.done();
                return true;
            });
    });
}

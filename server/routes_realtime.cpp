// "/realtime_changes.php": the change feed as a server-sent-events stream over
// the cdc_changes table (filled by publishChange).
#include "server.h"

#include <chrono>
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

// How often a stream checks that its session is still open: a stream ends
// soon after its user signs out, is deleted or its session runs out.
constexpr auto kSessionCheck = std::chrono::seconds(1);

bool writeText(httplib::DataSink &sink, const std::string &text)
{
    return sink.write(text.data(), text.size());
}

} // namespace

TESMOR_ROUTES(realtime)
{
    ctx.route("GET", "/realtime_changes.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        // The stream lives as long as the session that opened it.
        const std::string sid = ServerContext::sessionId(req);
        const std::string topic = param(req, "topic", "daily_sales");
        long long cursor = parseId(param(req, "since", "0"));
        if (cursor == 0) {
            // A new client gets only what happens from now on, not the whole history.
            auto row = ctx.db.one("SELECT COALESCE(MAX(id), 0) AS m FROM cdc_changes WHERE topic = ?", {topic});
            cursor = row ? row.value("m", 0).get<long long>() : 0;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream", [&ctx, topic, cursor, sid](size_t, httplib::DataSink &sink) mutable {
                using clock = std::chrono::steady_clock;
                const auto started = clock::now();
                auto lastWrite = clock::now(), sessionChecked = clock::now();
                if (!writeText(sink, ": connected\n\n"))
                    return false;
                while (clock::now() - started < kLifetime) {
                    if (clock::now() - sessionChecked >= kSessionCheck) {
                        if (!ctx.sessionNow(sid)) {
                            sink.done();
                            return true;
                        }
                        sessionChecked = clock::now();
                    }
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
    // Each stream holds a connection thread for minutes: they are capped well
    // below the server's threads, per client address and per user, so that one
    // user or machine cannot take every stream.
    ctx.limitAtOnce("GET", "/realtime_changes.php", {.total = 64, .perUser = 4, .perAddress = 16},
                    "Previše otvorenih praćenja promjena; pokušajte ponovno za nekoliko trenutaka");
}

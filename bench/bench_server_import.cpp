// The stand-in server's side of an import: chunks of 2,000 lines sent one
// after another over one keep-alive connection, as the client sends them,
// into the real server over its demo database. Prints the server's time per
// chunk (median and 90th percentile of the request's round trip on loopback,
// where the transfer itself is well under a millisecond), the server
// process's CPU per chunk, the finalize and the lines per second of the whole
// import. Retail and wholesale imports of 100,000 lines, the retail one also
// of 500,000, and goods receipts of 20,000 rows. And a finalize that replaces
// every document of an earlier import against a new one of the same size,
// with another user's small writes beside the upload and the finalize.
#include "core/sales/sale_chunk_writer.h"
#include "features/primke/data/primke_api.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/process_cpu.h"
#include "support/sale_fixtures.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
DemoServer *g_server = nullptr;
constexpr int kChunk = 2000;

// The server process's CPU time (user and system) so far, in milliseconds.
double serverCpuMs() { return processCpuMs(g_server->pid()); }

// Lines of one file: every line its own, spread over a year, a few thousand
// articles and receipts, as a shop's till export.
std::vector<SaleRecord> linesOf(int count, int seed, bool wholesale)
{
    std::mt19937 rng{unsigned(seed)};
    std::vector<SaleRecord> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SaleRecord &r = rows[size_t(i)];
        r.date = QStringLiteral("2023-%1-%2")
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + (i / 12) % 28, 2, 10, QLatin1Char('0'));
        r.docNo = seed * 1'000'000LL + i / 3;
        r.docNoLabel = QStringLiteral("R-%1").arg(r.docNo);
        const unsigned article = rng() % 5000;
        r.sku = QStringLiteral("%1").arg(100000 + article);
        r.productName = QStringLiteral("Utičnica šuko Žarko bijela %1").arg(article);
        if (wholesale) {
            r.customerCode = QStringLiteral("K%1").arg(rng() % 300, 3, 10, QLatin1Char('0'));
            r.customerName = QStringLiteral("Elektro kupac %1 d.o.o.").arg(*r.customerCode);
        }
        r.quantity = 1 + rng() % 4;
        fillTillAmounts(r);
    }
    return rows;
}

std::string digestOf(int seed)
{
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064x", seed);
    return hex;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Timings
{
    std::vector<double> chunkMs;
    int chunks = 0; // the requests the server CPU figure is spread over
    double cpuMs = 0, finalizeMs = 0, wallMs = 0;
};

void report(benchmark::State &state, const Timings &t, int lines)
{
    state.counters["chunk_p50_ms"] = percentile(t.chunkMs, 0.5);
    state.counters["chunk_p90_ms"] = percentile(t.chunkMs, 0.9);
    state.counters["server_cpu_ms_per_chunk"] = t.cpuMs / double(std::max(1, t.chunks));
    state.counters["finalize_ms"] = t.finalizeMs;
    state.counters["lines_per_s"] = double(lines) / (t.wallMs / 1000.0);
}

// Waits (untimed) until the server has removed the lines of the imports
// deleted or replaced before, so that a round does not pay for the last
// one's removals beside it. Called with the timing paused.
void awaitRemovals(const std::string &kind = "sales")
{
    DemoDb db(g_server->dbPath().toStdString());
    while (db.number("SELECT COUNT(*) FROM " + kind + "_imports WHERE state = 'replaced'") > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// One retail or wholesale import: start, chunks, finalize; then the import
// is deleted again (untimed) and its removal waited for, so that every round
// meets the same database.
void importLines(benchmark::State &state, const char *kind, bool wholesale)
{
    const int lines = int(state.range(0));
    auto client = g_server->http("manager");
    if (!client) {
        state.SkipWithError("sign-in failed");
        return;
    }
    client->set_read_timeout(300, 0);
    static int seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const int s = seed++;
        const std::vector<SaleRecord> rows = linesOf(lines, s, wholesale);
        std::vector<QByteArray> bodies;
        state.ResumeTiming();

        Timings t;
        const auto started = Clock::now();
        const std::string prefix = std::string("/public/") + kind;
        auto res = client->Post(prefix + "_import_start.php",
                                nlohmann::json{{"filename", "promet.csv"}, {"file_sha256", digestOf(s)}}.dump(),
                                "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("start failed");
            return;
        }
        const long long id = nlohmann::json::parse(res->body)["data"]["import_id"].get<long long>();
        const double cpuBefore = serverCpuMs();
        for (int begin = 0; begin < lines; begin += kChunk) {
            state.PauseTiming();
            const QByteArray body = sale_chunk::write(
                QStringLiteral("promet.csv"), id, begin,
                std::span<const SaleRecord>(rows).subspan(size_t(begin), size_t(std::min(kChunk, lines - begin))));
            state.ResumeTiming();
            const auto t0 = Clock::now();
            res = client->Post(prefix + "_upsert_lines.php", body.constData(), size_t(body.size()), "application/json");
            t.chunkMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!res || res->status != 200) {
                state.SkipWithError("chunk failed");
                return;
            }
        }
        t.cpuMs = serverCpuMs() - cpuBefore;
        t.chunks = int(t.chunkMs.size());
        const auto f0 = Clock::now();
        res = client->Get(prefix + "_import_finalize.php?import_id=" + std::to_string(id));
        t.finalizeMs = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();
        t.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (!res || res->status != 200) {
            state.SkipWithError("finalize failed");
            return;
        }

        state.PauseTiming();
        report(state, t, lines);
        client->Delete(prefix + "_import_delete.php", nlohmann::json{{"import_id", id}}.dump(), "application/json");
        awaitRemovals(kind);
        state.ResumeTiming();
    }
}

void BM_RetailImport(benchmark::State &state) { importLines(state, "sales", false); }
BENCHMARK(BM_RetailImport)->Arg(100'000)->Arg(500'000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WholesaleImport(benchmark::State &state) { importLines(state, "wholesale", true); }
BENCHMARK(BM_WholesaleImport)->Arg(100'000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Goods receipts: the chunks carry the file and their place (first, last).
void BM_ReceiptsImport(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto client = g_server->http("manager");
    if (!client) {
        state.SkipWithError("sign-in failed");
        return;
    }
    client->set_read_timeout(300, 0);
    static int seed = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        const int s = seed++;
        std::mt19937 rng{unsigned(s)};
        std::vector<PrimkaLineRow> rows(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            PrimkaLineRow &r = rows[size_t(i)];
            r.docNo = s * 100000LL + i / 10;
            r.docDate = QStringLiteral("2022-%1-%2")
                            .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(1 + (i / 12) % 28, 2, 10, QLatin1Char('0'));
            r.supplier = QStringLiteral("Dobavljač %1 d.o.o.").arg(rng() % 60);
            r.sku = QStringLiteral("P%1").arg(rng() % 4000);
            r.naziv = QStringLiteral("Artikl P%1").arg(i % 4000);
            r.jmj = QStringLiteral("KOM");
            r.kolicina = 1 + rng() % 20;
            r.nabavna = 3.5;
            r.mpc = 6.99;
        }
        state.ResumeTiming();

        Timings t;
        const auto started = Clock::now();
        const double cpuBefore = serverCpuMs();
        for (int begin = 0; begin < count; begin += kChunk) {
            state.PauseTiming();
            const int end = std::min(count, begin + kChunk);
            const std::string body =
                PrimkeApi::_chunkBody(QStringLiteral("primka.xls"), QString::fromStdString(digestOf(s)), begin == 0,
                                      end >= count, begin,
                                      std::span<const PrimkaLineRow>(rows).subspan(size_t(begin), size_t(end - begin)))
                    .dump();
            state.ResumeTiming();
            const auto t0 = Clock::now();
            auto res = client->Post("/public/primke_upload_chunk.php", body, "application/json");
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!res || res->status != 200) {
                state.SkipWithError("chunk failed");
                return;
            }
            // The last chunk completes the file: its time is the finalize.
            if (end >= count)
                t.finalizeMs = ms;
            else
                t.chunkMs.push_back(ms);
        }
        t.cpuMs = serverCpuMs() - cpuBefore; // the last chunk's move of the lines included
        t.chunks = int(t.chunkMs.size()) + 1;
        t.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        state.PauseTiming();
        report(state, t, count);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReceiptsImport)->Arg(20'000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Lines [begin, begin + count) of a file of three lines per receipt, made
// chunk by chunk (a file of millions of lines is never held whole).
std::vector<SaleRecord> linesAt(int begin, int count, int seed)
{
    std::mt19937 rng{unsigned(seed * 7919 + begin)};
    std::vector<SaleRecord> rows(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        const int i = begin + n;
        SaleRecord &r = rows[size_t(n)];
        r.date = QStringLiteral("2022-%1-%2")
                     .arg(1 + (i / 3) % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + (i / 36) % 28, 2, 10, QLatin1Char('0'));
        r.docNo = seed * 1'000'000LL + i / 3;
        r.docNoLabel = QStringLiteral("R-%1").arg(r.docNo);
        const unsigned article = rng() % 5000;
        r.sku = QStringLiteral("%1").arg(100000 + article);
        r.productName = QStringLiteral("Utičnica šuko Žarko bijela %1").arg(article);
        r.quantity = 1 + rng() % 4;
        fillTillAmounts(r);
    }
    return rows;
}

// Another user's small saves, one after another while it lives: the
// longest wait of each phase the bench names.
class SmallWrites
{
public:
    SmallWrites() : m_client(g_server->http("admin"))
    {
        m_thread = std::thread([this] {
            for (int n = 0; !m_stop; ++n) {
                const auto t0 = Clock::now();
                const auto res = m_client->Post(
                    "/public/daily_sales_visitors.php",
                    nlohmann::json{{"date", "2021-03-0" + std::to_string(1 + n % 9)}, {"jutro", n % 50}, {"poslijepodne", 3}}
                        .dump(),
                    "application/json");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard lock(m_mutex);
                m_longest = std::max(m_longest, ms);
                m_failed += !res || res->status != 200;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~SmallWrites()
    {
        m_stop = true;
        m_thread.join();
    }
    // The longest wait since the last call.
    double phase()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_longest, 0.0);
    }
    int failed()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    double m_longest = 0;
    int m_failed = 0;
};

// One import of `lines` lines of file `seed` under `digest`: answers its
// finalize's time (0 when a request failed) and its id.
struct Imported
{
    long long id = 0;
    double finalizeMs = 0, uploadMs = 0;
};
Imported importFile(httplib::Client &client, int lines, int seed, const std::string &digest, SmallWrites *beside,
                    benchmark::State &state)
{
    Imported out;
    auto res = client.Post("/public/sales_import_start.php",
                           nlohmann::json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump(), "application/json");
    if (!res || res->status != 200)
        return out;
    const long long id = nlohmann::json::parse(res->body)["data"]["import_id"].get<long long>();
    const auto u0 = Clock::now();
    for (int begin = 0; begin < lines; begin += kChunk) {
        const std::vector<SaleRecord> rows = linesAt(begin, std::min(kChunk, lines - begin), seed);
        const QByteArray body = sale_chunk::write(QStringLiteral("promet.csv"), id, begin, rows);
        res = client.Post("/public/sales_upsert_lines.php", body.constData(), size_t(body.size()), "application/json");
        if (!res || res->status != 200)
            return out;
    }
    out.uploadMs = std::chrono::duration<double, std::milli>(Clock::now() - u0).count();
    if (beside)
        state.counters["other_write_max_ms_upload"] = beside->phase();
    const auto f0 = Clock::now();
    res = client.Get("/public/sales_import_finalize.php?import_id=" + std::to_string(id));
    if (!res || res->status != 200)
        return out;
    out.finalizeMs = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();
    if (beside)
        state.counters["other_write_max_ms_finalize"] = beside->phase();
    out.id = id;
    return out;
}

// A retail file whose every document an earlier import holds (arg 1) against
// the same file imported new (arg 0), with another user's small saves beside
// it. Both imports are deleted again (untimed), and their removal waited for.
void BM_ReplacingFinalize(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const bool replacing = state.range(1) != 0;
    auto client = g_server->http("manager");
    if (!client) {
        state.SkipWithError("sign-in failed");
        return;
    }
    client->set_read_timeout(3600, 0);
    static int seed = 500;
    for (auto _ : state) {
        state.PauseTiming();
        const int s = seed++;
        Imported earlier;
        if (replacing) {
            earlier = importFile(*client, lines, s, digestOf(s), nullptr, state);
            if (!earlier.id) {
                state.SkipWithError("earlier import failed");
                return;
            }
        }
        awaitRemovals();
        std::optional<SmallWrites> beside(std::in_place);
        state.ResumeTiming();
        const Imported now = importFile(*client, lines, s, digestOf(s + 1'000'000), &*beside, state);
        state.PauseTiming();
        const int failed = beside->failed();
        beside.reset();
        if (!now.id) {
            state.SkipWithError("import failed");
            return;
        }
        state.counters["finalize_ms"] = now.finalizeMs;
        state.counters["upload_ms"] = now.uploadMs;
        state.counters["other_writes_failed"] = failed;
        for (const long long id : {now.id, earlier.id})
            if (id)
                client->Delete("/public/sales_import_delete.php", nlohmann::json{{"import_id", id}}.dump(),
                               "application/json");
        awaitRemovals();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplacingFinalize)
    ->Args({300'000, 0})
    ->Args({300'000, 1})
    ->Args({2'400'000, 0})
    ->Args({2'400'000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DemoServer server;
    if (!server.start())
        return 1;
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}

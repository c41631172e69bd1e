// Encoding one upload chunk of 2,000 parsed sales lines into the bytes that
// go on the wire (target: under 4 ms), and uploading 500,000 lines to an
// in-process server that answers at once (target: at least 200,000 lines/s,
// peak memory beyond the lines under 20 MB).
#include "core/sales/sale_chunk_writer.h"
#include "core/sales/sales_api.h"

#include "support/sale_fixtures.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <httplib.h>
#include <netinet/tcp.h>
#include <thread>

namespace {

std::vector<SaleRecord> chunkOfLines()
{
    std::vector<SaleRecord> rows(2000);
    for (int i = 0; i < 2000; ++i) {
        SaleRecord &r = rows[i];
        r.date = QStringLiteral("2025-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        r.docNo = 100000 + i / 3;
        r.docNoLabel = QStringLiteral("R-%1").arg(r.docNo);
        r.sku = QStringLiteral("%1").arg(10000 + i % 300);
        r.productName = QStringLiteral("Utičnica šuko Žarko bijela %1").arg(i % 300);
        r.quantity = 1 + i % 4;
        fillTillAmounts(r);
    }
    return rows;
}

// What an upload does: the chunk's text written straight from the lines.
void BM_EncodeSalesChunk(benchmark::State &state)
{
    const std::vector<SaleRecord> rows = chunkOfLines();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = sale_chunk::write(QStringLiteral("blagajna.csv"), 7, rows);
        bytes = size_t(body.size());
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeSalesChunk)->Unit(benchmark::kMillisecond);

// The same chunk through a JSON tree, for comparison.
void BM_EncodeSalesChunkTree(benchmark::State &state)
{
    const std::vector<SaleRecord> rows = chunkOfLines();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = tesmor::json::dump(sale_chunk::body(QStringLiteral("blagajna.csv"), 7, rows));
        bytes = size_t(body.size());
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeSalesChunkTree)->Unit(benchmark::kMillisecond);

// The two halves: building the JSON value, and writing it as text.
void BM_BuildSalesChunk(benchmark::State &state)
{
    const std::vector<SaleRecord> rows = chunkOfLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(sale_chunk::body(QStringLiteral("blagajna.csv"), 7, rows));
}
BENCHMARK(BM_BuildSalesChunk)->Unit(benchmark::kMillisecond);

void BM_DumpSalesChunk(benchmark::State &state)
{
    const Json body = sale_chunk::body(QStringLiteral("blagajna.csv"), 7, chunkOfLines());
    for (auto _ : state)
        benchmark::DoNotOptimize(tesmor::json::dump(body));
}
BENCHMARK(BM_DumpSalesChunk)->Unit(benchmark::kMillisecond);

// Resident set now and at its peak (kB), from /proc.
qint64 procStatus(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stoll(line.substr(k.size()));
    return 0;
}

// A server that speaks the import protocol and answers each chunk at once,
// without storing or reading it.
struct InstantServer
{
    httplib::Server http;
    std::thread thread;
    int port = 0;
    InstantServer()
    {
        auto json = [](httplib::Response &res, const char *body) { res.set_content(body, "application/json; charset=utf-8"); };
        http.Post("/public/sales_import_start.php",
                  [json](const httplib::Request &, httplib::Response &res) { json(res, R"({"ok":true,"data":{"import_id":1}})"); });
        http.Post("/public/sales_upsert_lines.php", [json](const httplib::Request &, httplib::Response &res) {
            json(res, R"({"ok":true,"data":{"inserted":2000}})");
        });
        http.Get("/public/sales_import_finalize.php", [json](const httplib::Request &, httplib::Response &res) {
            json(res, R"({"ok":true,"data":{"stats":{"period_from":"2025-03-01","period_to":"2025-03-28","line_count":500000}}})");
        });
        // Answers go out at once, not after the client's delayed acknowledgement.
        http.set_tcp_nodelay(true);
        // One connection carries the whole upload, as on the stand-in server.
        http.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS);
        http.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            setsockopt(sock, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
    }
    ~InstantServer()
    {
        http.stop();
        thread.join();
    }
};

std::vector<SaleRecord> manyLines(int n)
{
    const std::vector<SaleRecord> chunk = chunkOfLines();
    std::vector<SaleRecord> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(chunk[size_t(i % 2000)]);
    return out;
}

void BM_UploadHalfMillionLines(benchmark::State &state)
{
    InstantServer server;
    TestEnv env;
    auto client = env.client(QStringLiteral("http://127.0.0.1:%1/public").arg(server.port));
    SalesApi api(*client);
    const int n = 500'000;
    double peakMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SaleRecord> rows = manyLines(n);
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = procStatus("VmRSS");
        state.ResumeTiming();
        const UploadSalesResult r =
            tesmor::blockingWait(api.uploadSalesBatched(QString(64, QLatin1Char('a')), QStringLiteral("promet.csv"),
                                                        [](double) {}, std::move(rows)));
        state.PauseTiming();
        peakMB = std::max(peakMB, double(procStatus("VmHWM") - before) / 1024);
        if (r.inserted != n)
            state.SkipWithError("not every line was acknowledged");
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB_beyond_lines"] = peakMB;
}
BENCHMARK(BM_UploadHalfMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

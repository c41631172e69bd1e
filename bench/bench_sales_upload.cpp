// Encoding one upload chunk of 2,000 parsed sales lines into the bytes that
// go on the wire (target: under 4 ms), uploading 500,000 lines to an
// in-process server that answers at once (target: at least 200,000 lines/s,
// peak memory beyond the lines under 20 MB), and the whole import of a
// 500,000-line till export into the real stand-in server as the retail
// analysis screen runs it (target: under 10 s).
#include "core/sales/sale_chunk_writer.h"
#include "core/sales/sales_api.h"
#include "features/sales/data/sales_file_parser.h"
#include "features/sales/vm/sales_analysis_vm.h"

#include "support/demo_server.h"
#include "support/process_cpu.h"
#include "support/sale_fixtures.h"
#include "support/test_env.h"
#include "support/till_exports.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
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
        const QByteArray body = sale_chunk::write(QStringLiteral("blagajna.csv"), 7, 0, rows);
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
        const QByteArray body = tesmor::json::dump(sale_chunk::body(QStringLiteral("blagajna.csv"), 7, 0, rows));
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
        benchmark::DoNotOptimize(sale_chunk::body(QStringLiteral("blagajna.csv"), 7, 0, rows));
}
BENCHMARK(BM_BuildSalesChunk)->Unit(benchmark::kMillisecond);

void BM_DumpSalesChunk(benchmark::State &state)
{
    const Json body = sale_chunk::body(QStringLiteral("blagajna.csv"), 7, 0, chunkOfLines());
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

// The whole import of a till export (18 columns, UTF-8), each round into a
// fresh stand-in server over a new demo database, through the pieces the
// import flow runs one after another: the file parsed and hashed on a worker
// thread, the upload (start, chunks, finalize) and the screen's reload (its
// five loads and the import history). Prints the wall time of each step and
// the split of the upload: this process's CPU during it (of which the chunks'
// encoding, measured apart on the same lines), the server process's CPU per
// chunk, and the waiting (upload wall less this process's CPU). The server
// inherits this process's CPU affinity, so `taskset -c 0,1` pins both.
//
// Target: the end to end no slower than before the finalize went in steps
// (7.3 s on an idle machine). Medians of 5 (RelWithDebInfo, 8 cores shared
// with seven other builds; the 1-minute load average at the start and the
// end beside each), the
// code before the steps and this code run one after the other:
//   before the steps:          15.05 s (finalize 3.11 s, chunks 7.9 s), load 10.4-13.7
//   steps (as first landed):   18.05 s (finalize 7.62 s, chunks 6.4 s), load 10.2-10.6
//   steps, later:              15.34 s (finalize 5.98 s, chunks 6.0 s), load 11.1-13.7
// On a nearly idle machine (load about 1) the steps, later, took 10.0 s
// (parse and hash 0.89 s, upload 8.19 s of which finalize 4.68 s, reload
// 1.0 s). Tried with the summary read beside the move and the switch not
// waiting for the log's copy, one run each in turn (load at start and end):
//   before: 13.32 s (finalize 5.25 s), load 11.2-11.1;  tried: 12.17 s (finalize 4.14 s), load 11.1-10.0
//   before: 13.30 s (finalize 5.07 s), load 10.0-9.8;   tried: 14.05 s (finalize 5.21 s), load 9.8-10.1
//   before: 14.90 s (finalize 5.22 s), load 10.4-12.4;  tried: 13.33 s (finalize 4.45 s), load 12.4-9.7
//   before: 11.16 s (finalize 5.06 s), load 0.3-1.1;    tried: 11.30 s (finalize 4.71 s), load 1.1-1.4
// No gain end to end, and beside the largest replacing import another
// user's slowest write came to 1.06 s and 1.00 s: taken back. What stays
// (the twins' numbering and the marking's period no longer read every
// line of the import) is a few hundred ms of the finalize. The move is
// nearly all of it (about 3.5 s; 0.6 to 0.9 s of that waiting for the log
// to be copied between steps). Tried and left: chunks stored straight into
// the indexed lines' table (each chunk's commit rewrites every index page
// its 2,000 lines touch: the chunks took 6 to 9 s instead of 1.2 to 1.6 s,
// and the log grew past 600 MB), and staged lines moved while the chunks
// still come (moves and chunks share the one write connection: the chunks
// waited 7 s in all for it).
// With what stays, on a nearly idle machine (load 1.0 at start and end):
// 11.07 s median of 5 (finalize 4.46 s, parse and hash 0.88 s, upload
// 8.62 s, reload 0.98 s). The 7.3 s measured before the steps is not reached.
// The client's share, measured against a kept copy of the build before it
// (TESMOR_SERVER_BINARY names that build's server), the two run in turn,
// load 1.3 to 3.0: the next chunk's body is written on a worker while a
// chunk is on the wire, the file's SHA-256 comes from the crypto library
// (330 ms → 50 ms for the 70 MB export), and the list's page by date is
// read from the date index instead of sorting the period (0.34 s → 5 ms
// of one request). Medians of 5, before → after, in three sittings:
//   end to end        9.33 → 9.39 s,   9.66 → 8.60 s,   9.50 → 8.07 s
//   parse and hash    0.82 → 0.61 s,   0.80 → 0.56 s,   1.21 → 0.55 s
//   chunks (upload less finalize)      3.77 → 3.45 s,   3.71 → 3.36 s,
//                                      3.87 → 3.18 s
//   reload            0.70 → 0.80 s,   0.86 → 0.91 s,   0.82 → 0.88 s
//                     (within its spread of ±0.15 s: this client with
//                     the server before and after, in turn, three times:
//                     reload medians 0.78, 0.81, 0.84 s before and 0.83,
//                     0.87, 0.80 s after; the list's page is not what the
//                     reload waits for here, the stats query is, at about
//                     0.45 s of its own. The five loads at once over the
//                     same 500,000-line database after its log was copied
//                     back, 10 rounds each: about 0.65 → 0.55 s.)
// Against the server that answers at once, 500,000 lines upload in 1.03 to
// 1.11 s instead of 1.54 to 1.74 s. What is left of the chunks is nearly
// all the server's (10.8 to 11.5 ms of its CPU per chunk beside about 13.5
// ms of wall), and the finalize (3.8 to 4.5 s) is the rest of the gap to
// the 7.3 s target.
// The server's share: the chunks are staged in a database of their own, and
// their lines are moved into the lines' table while the next chunks come
// (each step a transaction of the main database's writer, with the mark of
// how far it went), so the finalize moves only the last steps' lines and
// reads the summary from the staged lines meanwhile. The server before this
// change with the client of then, on this machine nearly idle (load 1.1 to
// 1.3): 11.62 s median of 5 (finalize 4.54 s), beside 11.22 s for the
// stepped finalize (finalize 4.42 s): the steps were not what made the
// import slower here. With the staging database alone (load 3.4 to 3.7,
// the client's work building beside it): 7.93 s (finalize 1.11 s); with
// the summary read beside the last move: 1.5 s finalizes 0.77 to 0.88 s.
// Both changes together, nearly idle (load 0.2 at the start, 1.9 at the
// end): 6.33 s median of 5 (5.31 to 6.73 s; target 7.3 s, met): parse and
// hash 0.81 s, upload 4.53 s of which finalize 0.71 s, reload 0.91 s.
struct EndToEnd
{
    QString error;
    double parseHashMs = 0, parseHashCpuMs = 0;
    double uploadMs = 0, uploadCpuMs = 0, encodeMs = 0, serverCpuPerChunkMs = 0, finalizeMs = 0;
    double reloadMs = 0, wallMs = 0;
};

EndToEnd importOnce(const QString &path, const QString &name, int lines, double wantRevenue)
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    EndToEnd r;
    DemoServer server;
    if (!server.start()) {
        r.error = QStringLiteral("the stand-in server did not start");
        return r;
    }
    TestEnv env;
    auto client = env.client(server.base(), QStringLiteral("srv-token"));
    tesmor::blockingWait(client->postJson(QStringLiteral("/auth/login.php"),
                                          Json{{"username", "manager"}, {"password", "demo-pass"}}));
    SalesApi api(*client);
    QTemporaryDir cache;
    SalesAnalysisVM vm(api, env.prefs.get(), cache.path());
    imports::ImportHost &host = vm;
    imports::ImportFlow &flow = vm.importFlow();

    const auto t0 = Clock::now();
    const double cpu0 = processCpuMs();
    imports::PreparedFile prepared = tesmor::blockingWait(flow.prepare(path, QStringLiteral("nema"), name));
    const auto t1 = Clock::now();
    const double cpu1 = processCpuMs(), server1 = processCpuMs(server.pid());
    Clock::time_point lastChunk = t1;
    double serverLastChunk = server1;
    const imports::ImportOutcome outcome = tesmor::blockingWait(flow.config().upload(
        prepared.sha256, name,
        [&](double fraction) {
            if (fraction >= 1.0) {
                lastChunk = Clock::now();
                serverLastChunk = processCpuMs(server.pid());
            }
        },
        std::move(prepared.rows)));
    const auto t2 = Clock::now();
    const double cpu2 = processCpuMs();
    host.importShowPeriod(QDate::fromString(outcome.periodFrom.value_or(QString()), Qt::ISODate),
                          QDate::fromString(outcome.periodTo.value_or(QString()), Qt::ISODate));
    tesmor::blockingWait(host.importReload(imports::ImportEntry::chooser));
    tesmor::blockingWait(host.importRefreshHistory());
    const auto t3 = Clock::now();

    if (outcome.inserted != lines || vm.error())
        r.error = QStringLiteral("the import did not take every line");
    else if (std::abs(vm.stats().totalRevenue - wantRevenue) > 0.5)
        r.error = QStringLiteral("the reloaded revenue %1 differs from the export's %2")
                      .arg(vm.stats().totalRevenue, 0, 'f', 2)
                      .arg(wantRevenue, 0, 'f', 2);
    // The encoding the upload did, measured apart on the same lines.
    const std::vector<SaleRecord> rows = SalesFileParser::parseFileAt(path, name);
    const auto e0 = Clock::now();
    for (size_t begin = 0; begin < rows.size(); begin += size_t(chunked_upload::kChunkSize)) {
        const size_t count = std::min(rows.size() - begin, size_t(chunked_upload::kChunkSize));
        const QByteArray body = sale_chunk::write(name, 1, qint64(begin), std::span<const SaleRecord>(rows).subspan(begin, count));
        benchmark::DoNotOptimize(body.constData());
    }
    r.encodeMs = ms(e0, Clock::now());
    const double chunks = std::ceil(double(lines) / double(chunked_upload::kChunkSize));
    r.parseHashMs = ms(t0, t1);
    r.parseHashCpuMs = cpu1 - cpu0;
    r.uploadMs = ms(t1, t2);
    r.uploadCpuMs = cpu2 - cpu1;
    r.serverCpuPerChunkMs = (serverLastChunk - server1) / chunks;
    r.finalizeMs = ms(lastChunk, t2);
    r.reloadMs = ms(t2, t3);
    r.wallMs = ms(t0, t3);
    return r;
}

void BM_ImportTillExportEndToEnd(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir files;
    const QString name = QStringLiteral("promet_mp.csv");
    const QString path = files.filePath(name);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(fixtures::tillCsv(lines, 18, fixtures::Encoding::Utf8)) < 0
        || !f.commit()) {
        state.SkipWithError("cannot write the export");
        return;
    }
    for (auto _ : state) {
        const EndToEnd r = importOnce(path, name, lines, double(fixtures::tillRevenueCents(lines)) / 100.0);
        if (!r.error.isEmpty()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        state.SetIterationTime(r.wallMs / 1000.0);
        state.counters["parse_hash_ms"] = r.parseHashMs;
        state.counters["parse_hash_cpu_ms"] = r.parseHashCpuMs;
        state.counters["upload_ms"] = r.uploadMs;
        state.counters["upload_client_cpu_ms"] = r.uploadCpuMs;
        state.counters["upload_encode_ms"] = r.encodeMs;
        state.counters["upload_waiting_ms"] = r.uploadMs - r.uploadCpuMs;
        state.counters["server_cpu_ms_per_chunk"] = r.serverCpuPerChunkMs;
        state.counters["finalize_ms"] = r.finalizeMs;
        state.counters["reload_ms"] = r.reloadMs;
    }
}
BENCHMARK(BM_ImportTillExportEndToEnd)
    ->Arg(500'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Load on the stand-in server: 32 keep-alive clients on loopback, each signed
// in, send a bounded number of requests (and stop at a time limit) to a read
// route and to an upsert route. Prints requests per second and the 50th and
// 99th percentile latency of each. Then another user's small write beside 16
// clients saving the largest offers, its p99 beside theirs; and beside the
// finalize of a large import, with the largest write-ahead log seen meanwhile;
// and the largest log under two imports beside long reads without a pause.
#include "support/demo_db.h"
#include "support/demo_server.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

DemoServer *g_server = nullptr;
constexpr int kClients = 32;
constexpr int kRequestsPerClient = 400;
constexpr auto kTimeLimit = std::chrono::seconds(30);

struct Outcome
{
    std::vector<double> latenciesMs;
    int errors = 0;
};

// Runs `send(client, clientIndex, requestIndex)` from every client; answers
// the wall time and every latency.
template<typename Send>
double runLoad(Send send, Outcome &out)
{
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(g_server->http("korisnik"));
    std::vector<Outcome> per(kClients);
    const auto started = Clock::now();
    const auto deadline = started + kTimeLimit;
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            if (!clients[i]) {
                per[i].errors = kRequestsPerClient;
                return;
            }
            for (int n = 0; n < kRequestsPerClient && Clock::now() < deadline; ++n) {
                const auto t0 = Clock::now();
                const bool ok = send(*clients[i], i, n);
                per[i].latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!ok)
                    ++per[i].errors;
            }
        });
    for (auto &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto &p : per) {
        out.latenciesMs.insert(out.latenciesMs.end(), p.latenciesMs.begin(), p.latenciesMs.end());
        out.errors += p.errors;
    }
    return seconds;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

template<typename Send>
void measure(benchmark::State &state, Send send)
{
    for (auto _ : state) {
        Outcome out;
        const double seconds = runLoad(send, out);
        state.SetIterationTime(seconds);
        state.counters["req_per_s"] = double(out.latenciesMs.size()) / seconds;
        state.counters["p50_ms"] = percentile(out.latenciesMs, 0.50);
        state.counters["p99_ms"] = percentile(out.latenciesMs, 0.99);
        state.counters["requests"] = double(out.latenciesMs.size());
        state.counters["errors"] = out.errors;
    }
}

// A month of takings, as the daily sales screen loads it.
void BM_ReadMonth(benchmark::State &state)
{
    measure(state, [](httplib::Client &c, int, int) {
        auto res = c.Get("/public/daily_sales_list.php?from=2026-11-01&to=2026-11-30");
        return res && res->status == 200;
    });
}
BENCHMARK(BM_ReadMonth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each request saves its own day, so every upsert writes new rows.
void BM_Upsert(benchmark::State &state)
{
    static std::atomic<int> round{0};
    const int r = round++;
    measure(state, [r](httplib::Client &c, int client, int n) {
        const int dayIndex = (r * kClients + client) * kRequestsPerClient + n;
        const int year = 2060 + dayIndex / 336, month = 1 + (dayIndex / 28) % 12, day = 1 + dayIndex % 28;
        char date[32]; // room for any int the format may print
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        const Json body{{"date", date},
                        {"shift", "prva"},
                        {"rosvika", {{"maloprodaja", 812.4}, {"veleprodaja", 120.0}}},
                        {"melvira", {{"maloprodaja", 640.1}, {"veleprodaja", 0.0}}},
                        {"web", {{"maloprodaja", 90.0}, {"veleprodaja", 0.0}}},
                        {"visitors", {{"jutro", 41}, {"poslijepodne", 57}}}};
        auto res = c.Post("/public/daily_sales_upsert.php", body.dump(), "application/json");
        return res && res->status == 200;
    });
}
BENCHMARK(BM_Upsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Another user's small write while 16 clients each save offers as large as
// the server takes (the argument: items per offer; past the cap the saves are
// refused), one after another: the day's visitors saved 200 times in turn.
// Prints the small write's p50 and p99 beside the heavy writes' rate and p99.
// The small write's p99 must stay under a second.
void BM_SmallWriteUnderOfferSaves(benchmark::State &state)
{
    constexpr int kHeavyClients = 16, kSmallWrites = 200;
    const int items = int(state.range(0));
    Json stavke = Json::array();
    for (int i = 0; i < items; ++i)
        stavke.push_back(Json{{"sifra", "KAB-" + std::to_string(i)}, {"naziv", "Kabel PP-Y 3×1,5 Žarko"},
                              {"kolicina", 1 + i % 9}, {"nabavna", 1.2}, {"mpc", 2.5}, {"iznos", 2.0},
                              {"ukupno", 2.5}, {"napomena", ""}});
    const std::string offer =
        Json{{"kupac", "Elektro Horvat obrt"}, {"datum", "2025-06-01"}, {"stavke", stavke}}.dump();
    for (auto _ : state) {
        std::vector<std::unique_ptr<httplib::Client>> heavy;
        for (int i = 0; i < kHeavyClients; ++i)
            heavy.push_back(g_server->http("korisnik"));
        auto small = g_server->http("manager");
        std::atomic<bool> stop{false};
        std::vector<std::vector<double>> heavyMs(kHeavyClients);
        std::atomic<int> heavyErrors{0};
        std::vector<std::thread> threads;
        const auto started = Clock::now();
        for (int i = 0; i < kHeavyClients; ++i)
            threads.emplace_back([&, i] {
                while (!stop) {
                    const auto t0 = Clock::now();
                    auto res = heavy[size_t(i)]->Post("/public/ponuda_create.php", offer, "application/json");
                    heavyMs[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (!res || (res->status != 200 && res->status != 400))
                        ++heavyErrors;
                }
            });
        std::vector<double> smallMs;
        int smallErrors = 0;
        for (int n = 0; n < kSmallWrites; ++n) {
            const Json visitors{{"date", "2025-06-0" + std::to_string(1 + n % 9)}, {"jutro", n}, {"poslijepodne", 7}};
            const auto t0 = Clock::now();
            auto res = small->Post("/public/daily_sales_visitors.php", visitors.dump(), "application/json");
            smallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!res || res->status != 200)
                ++smallErrors;
        }
        stop = true;
        for (auto &t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::vector<double> all;
        for (const auto &v : heavyMs)
            all.insert(all.end(), v.begin(), v.end());
        state.SetIterationTime(seconds);
        state.counters["small_write_p50_ms"] = percentile(smallMs, 0.50);
        state.counters["small_write_p99_ms"] = percentile(smallMs, 0.99);
        state.counters["small_errors"] = smallErrors;
        state.counters["offer_saves_per_s"] = double(all.size()) / seconds;
        state.counters["offer_save_p99_ms"] = percentile(all, 0.99);
        state.counters["offer_errors"] = heavyErrors.load();
    }
}
BENCHMARK(BM_SmallWriteUnderOfferSaves)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `count` retail lines of `year`, far from the seeded data, from `first` on.
Json importLines(int first, int count, int year)
{
    Json lines = Json::array();
    for (int i = first; i < first + count; ++i) {
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, 1 + (i / 1000) % 12, 1 + (i / 12000) % 28);
        lines.push_back(Json{{"date", date},
                             {"docNo", 1 + i / 3},
                             {"docNoLabel", "R-" + std::to_string(1 + i / 3)},
                             {"sku", "KAB-" + std::to_string(i % 3000)},
                             {"productName", "Kabel PP-Y 3×1,5 " + std::to_string(i % 3000)},
                             {"quantity", 1.0 + i % 4},
                             {"revenue", 2.5},
                             {"baseAmount", 2.0}});
    }
    return lines;
}

// Stages `lines` lines of a file by `importer` (start and chunks); answers
// its import id, 0 when a request failed.
long long stageImport(httplib::Client &importer, const std::string &digest, const std::string &name, int lines,
                      int year)
{
    constexpr int kChunk = 5000;
    auto start = importer.Post("/public/sales_import_start.php",
                               Json{{"filename", name}, {"file_sha256", digest}}.dump(), "application/json");
    if (!start || start->status != 200)
        return 0;
    const long long id = Json::parse(start->body)["data"]["import_id"].get<long long>();
    for (int at = 0; at < lines; at += kChunk) {
        auto res = importer.Post(
            "/public/sales_upsert_lines.php",
            Json{{"import_id", id}, {"offset", at}, {"records", importLines(at, std::min(kChunk, lines - at), year)}}.dump(),
            "application/json");
        if (!res || res->status != 200)
            return 0;
    }
    return id;
}

// Another user's small write while one user imports a file of
// `state.range(0)` lines: the small write, every 50 ms from the first chunk
// (the lines are moved in while the chunks come) to the finalize's end,
// must stay under a second. The
// largest write-ahead log seen meanwhile is printed beside it (kept under
// 64 MB under load), and both for the chunks alone (`upload_...`). With `state.range(1)` the file replaces every document
// of another file imported just before (the lines of both are stored until
// the replaced ones are removed): the small writes go on until the replaced
// lines are gone (`removal_ms` after the finalize's answer), the write stays
// under a second and the log under 256 MB.
//
// Figures of the row 2400000/1 (RelWithDebInfo, 8 cores shared with seven
// other builds; load average 1 / 5 / 15 minutes at the start and the end);
// targets: slowest small write under 1 s, WAL under 256 MB:
//   as first stepped: slowest 1.96 s (missed), p99 1.72 s, WAL 194 MB,
//     finalize 152 s, writes measured to the finalize's answer only; load 11-15.
//   now: slowest 0.79 s (met), p99 0.66 s, median 97 ms, WAL 142 MB (met),
//     2,150 writes through the finalize (355 s) and the removal of the
//     replaced lines after it (116 s); load 10.6 / 12.4 / 13.2 at the start,
//     10.1 / 10.9 / 12.0 at the end.
// The finalize takes longer than when first stepped: its steps now wait
// behind every other write and stay near 200 ms while others write.
// The row 600000/1: slowest 0.68 s, p99 0.62 s, median 76 ms, WAL
// 135 MB, finalize 30 s, removal 23 s; load 11.4 / 11.5 / 12.0 at the
// start, 10.6 / 11.3 / 11.9 at the end. Tried with the finalize's summary read
// beside the move and its switch not waiting for the log's copy (taken
// back): 600000/1 slowest 0.62 s, p99 0.56 s, median 77 ms, WAL 101 MB,
// finalize 29.7 s, removal 17.1 s, load 9.9-10.0; 2400000/1 slowest
// 1.06 s and 1.00 s (p99 0.74 / 0.64 s, median 95 / 104 ms, WAL 140 /
// 149 MB, finalize 347 / 315 s, removal 100 / 104 s), load 9.3 to 2.0 and
// 6.5 to 1.2.
// With what stays, 2400000/1: slowest 0.70 s, p99 0.62 s, median 112 ms,
// WAL 122 MB, finalize 331 s, removal 120 s, 2,020 writes; load 7.3 at the
// start, 1.4 at the end.
// With the chunks staged in a database of their own and moved in while they
// come (the small writes now measured from the replacing file's first chunk,
// `upload_ms`, and the log of the file to replace copied before it starts),
// load 1.7 at the start and 1.6 at the end: slowest 0.88 s (met; 0.875 s
// of it while the chunks came), p99 0.41 s, median 84 ms, WAL 215 MB (met;
// 58 MB while the chunks came), upload 19.8 s, finalize 265 s, removal
// 78 s, 1,860 writes. (The staging database's own log reached 281 MB while
// the file to replace was sent.) On the way: the moves beside the chunks
// read each chunk's import through the attachment, which kept the log from
// starting over (927 MB); a step sized from what the last steps could have
// taken, not what they took, grew past its time once the chunks paused
// (1.10 s, 322 to 508 MB); both mended. The row 600000/1: slowest 0.38 s,
// p99 0.36 s, WAL 95 MB, upload 4.5 s, finalize 15 s, removal 11 s (before
// the steps' sizing was mended).
void BM_SmallWriteBesideLargeImport(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const bool replacing = state.range(1) != 0;
    static int round = 0;
    for (auto _ : state) {
        auto importer = g_server->http("manager");
        auto small = g_server->http("manager");
        importer->set_read_timeout(900, 0);
        ++round;
        char digest[65];
        if (replacing) {
            std::snprintf(digest, sizeof digest, "%063x%d", 0xb00 + round, 0);
            const long long first = stageImport(*importer, digest, "godina_prva.csv", lines, 2070 + round);
            auto res = importer->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(first)).c_str());
            if (!first || !res || res->status != 200) {
                state.SkipWithError("the import to replace failed");
                return;
            }
        }
        const std::string wal = (g_server->dbPath() + QStringLiteral("-wal")).toStdString();
        const auto walSize = [&] {
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(wal, ec);
            return ec ? 0.0 : double(bytes) / (1024.0 * 1024.0);
        };
        // What the file to replace left in the log is copied first (the
        // server empties it once no write comes): the figures are the
        // replacing import's.
        for (int i = 0; i < 600 && walSize() > 8.0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::snprintf(digest, sizeof digest, "%063x%d", 0xa00 + round, 1);
        std::atomic<bool> done{false}, uploaded{false};
        double uploadMs = 0, finalizeMs = 0;
        int finalizeStatus = 0;
        long long replacedDocuments = 0;
        // The file's chunks are sent while the small writes go on: its lines
        // are moved in meanwhile, beside them.
        std::thread finalize([&] {
            const auto t0 = Clock::now();
            const long long id = stageImport(*importer, digest, "godina.csv", lines, 2070 + round);
            uploadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            uploaded = true;
            if (!id) {
                done = true;
                return;
            }
            const auto t1 = Clock::now();
            auto res = importer->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str());
            finalizeMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
            finalizeStatus = res ? res->status : 0;
            if (res && res->status == 200)
                replacedDocuments = Json::parse(res->body)["data"]["stats"]["replaced_documents"].get<long long>();
            done = true;
        });
        std::vector<double> smallMs;
        int smallErrors = 0;
        double walMb = 0, uploadWalMb = 0, uploadSmallMaxMs = 0;
        // The replaced import's lines, while its removal runs after the
        // finalize's answer.
        DemoDb stored(g_server->dbPath().toStdString());
        const auto removing = [&] {
            return replacing && stored.number("SELECT EXISTS(SELECT 1 FROM sales_line_rows WHERE import_id = "
                                              "(SELECT MAX(id) FROM sales_imports WHERE doc_name = 'godina_prva.csv'))") > 0;
        };
        Clock::time_point answered{};
        double removalMs = 0;
        const auto began = Clock::now();
        const auto more = [&](int n) {
            if (!done || n < 5)
                return true;
            if (n % 10 != 0)
                return true;
            return Clock::now() - began < std::chrono::minutes(20) && removing();
        };
        for (int n = 0; more(n); ++n) {
            if (done && answered == Clock::time_point{})
                answered = Clock::now();
            const Json visitors{{"date", "2025-07-0" + std::to_string(1 + n % 9)}, {"jutro", n}, {"poslijepodne", 3}};
            const auto t0 = Clock::now();
            auto res = small->Post("/public/daily_sales_visitors.php", visitors.dump(), "application/json");
            smallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!res || res->status != 200)
                ++smallErrors;
            walMb = std::max(walMb, walSize());
            if (!uploaded) {
                uploadWalMb = std::max(uploadWalMb, walSize());
                uploadSmallMaxMs = std::max(uploadSmallMaxMs, smallMs.back());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        removalMs = answered == Clock::time_point{} ? 0
                                                    : std::chrono::duration<double, std::milli>(Clock::now() - answered).count();
        finalize.join();
        state.SetIterationTime(*std::max_element(smallMs.begin(), smallMs.end()) / 1000.0);
        if (finalizeStatus == 0) {
            state.SkipWithError("staging failed");
            return;
        }
        state.counters["upload_ms"] = uploadMs;
        state.counters["upload_small_write_max_ms"] = uploadSmallMaxMs;
        state.counters["upload_wal_max_mb"] = uploadWalMb;
        state.counters["finalize_ms"] = finalizeMs;
        state.counters["finalize_status"] = finalizeStatus;
        state.counters["replaced_docs"] = double(replacedDocuments);
        state.counters["small_write_max_ms"] = *std::max_element(smallMs.begin(), smallMs.end());
        state.counters["small_write_p99_ms"] = percentile(smallMs, 0.99);
        state.counters["small_write_p50_ms"] = percentile(smallMs, 0.5);
        state.counters["small_writes"] = double(smallMs.size());
        state.counters["small_errors"] = smallErrors;
        state.counters["wal_max_mb"] = walMb;
        state.counters["removal_ms"] = removalMs;
    }
}
BENCHMARK(BM_SmallWriteBesideLargeImport)
    ->Args({120000, 0})
    ->Args({600000, 0})
    ->Args({600000, 1})
    ->Args({2400000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The write-ahead log under mixed load with long reads: two users import
// files of `state.range(0)` lines at once (each file sent twice, the second
// replacing the first), while eight users read a whole range's retail
// statistics without a pause (long reads that follow one another) and a
// manager saves a small write every 100 ms. Target: the largest log within
// its bound (128 MB; a long read that holds it past its own limit while a
// write waits for room is ended and asked again, counted in `reads_ended`);
// the small write's slowest beside it.
// Figures (RelWithDebInfo, 8 cores shared with other builds, load 15 to 30,
// 300,000 lines each), the server before and after long reads were bounded
// (TESMOR_SERVER_BINARY names the earlier build):
//   before: the largest log 2,955 MB (missed), 6,268 reads, none ended, 2
//     of the 4 imports failed; small write p99 1.19 s, slowest 20.0 s.
//   after: the largest log 163 MB (met), 6,147 reads of which 137 ended at
//     the log's limit and asked again, no import failed; small write p99
//     1.38 s, slowest 19.8 s (the slowest as before: the machine's load;
//     that run emptied the log holding the writers while it copied all of
//     it, the copy now comes before the hold, not measured again).
//   each write claiming its room in the log before it begins (load 10 to
//     17): the largest log 109.6 MB, then 115.3 MB once the log is copied
//     before the writers are held (met; 146 MB in a trial of the same load
//     before); 3,977 and 3,209 reads, none ended, no import failed; small
//     write p99 0.67 s / 0.48 s, slowest 4.6 s / 6.3 s (missed).
void BM_WalUnderMixedLoadWithLongReads(benchmark::State &state)
{
    const int lines = int(state.range(0));
    static int round = 0;
    for (auto _ : state) {
        ++round;
        const std::string wal = (g_server->dbPath() + QStringLiteral("-wal")).toStdString();
        const auto walSize = [&] {
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(wal, ec);
            return ec ? 0.0 : double(bytes) / (1024.0 * 1024.0);
        };
        std::atomic<bool> done{false};
        std::atomic<int> importErrors{0}, readsEnded{0}, readErrors{0}, reads{0};
        std::vector<std::thread> importers;
        for (int who = 0; who < 2; ++who)
            importers.emplace_back([&, who] {
                auto importer = g_server->http(who == 0 ? "manager" : "admin");
                importer->set_read_timeout(900, 0);
                for (int pass = 0; pass < 2; ++pass) {
                    char digest[65];
                    std::snprintf(digest, sizeof digest, "%061x%d%d%d", 0xc00 + round, who, pass, 7);
                    const std::string name = "mjesano_" + std::to_string(round) + "_" + std::to_string(who) + ".csv";
                    const long long id = stageImport(*importer, digest, name, lines, 2080 + who);
                    if (!id) {
                        ++importErrors;
                        continue;
                    }
                    auto res = importer->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str());
                    if (!res || res->status != 200)
                        ++importErrors;
                }
            });
        std::vector<std::thread> readers;
        for (int r = 0; r < 8; ++r)
            readers.emplace_back([&] {
                auto reader = g_server->http("korisnik");
                reader->set_read_timeout(120, 0);
                while (!done) {
                    auto res = reader->Get("/public/sales_stats.php?from=2000-01-01&to=2100-01-01");
                    ++reads;
                    if (res && res->status == 503)
                        ++readsEnded;
                    else if (!res || res->status != 200)
                        ++readErrors;
                }
            });
        auto small = g_server->http("manager");
        std::vector<double> smallMs;
        // The log's size looked at often: a step's growth is gone again at
        // the next emptying.
        std::atomic<double> walMb{0};
        std::thread sampler([&] {
            while (!done) {
                walMb = std::max(walMb.load(), walSize());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto began = Clock::now();
        std::thread waiter([&] {
            for (auto &t : importers)
                t.join();
            done = true;
        });
        for (int n = 0; !done; ++n) {
            const Json visitors{{"date", "2025-08-0" + std::to_string(1 + n % 9)}, {"jutro", n}, {"poslijepodne", 2}};
            const auto t0 = Clock::now();
            small->Post("/public/daily_sales_visitors.php", visitors.dump(), "application/json");
            smallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        waiter.join();
        sampler.join();
        for (auto &t : readers)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
        state.counters["wal_max_mb"] = walMb.load();
        state.counters["import_errors"] = importErrors.load();
        state.counters["reads"] = reads.load();
        state.counters["reads_ended"] = readsEnded.load();
        state.counters["read_errors"] = readErrors.load();
        state.counters["small_write_max_ms"] = *std::max_element(smallMs.begin(), smallMs.end());
        state.counters["small_write_p99_ms"] = percentile(smallMs, 0.99);
    }
}
BENCHMARK(BM_WalUnderMixedLoadWithLongReads)->Arg(300000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

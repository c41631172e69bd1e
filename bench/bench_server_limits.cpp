// The stand-in server under the loads a shop's clients and an unfriendly one
// put on it:
// - light lists read by 32 keep-alive clients while one client asks for a
//   year's retail statistics in a loop (p50 / p99 of the light lists; target
//   p99 under 50 ms on 8 cores);
// - 8 clients downloading a 50 MB installer at once (the server's largest
//   resident memory meanwhile; target under 100 MB);
// - 1,100 connections sending a request head one byte a second, from another
//   address, while a normal client asks (its answer time; target under 1 s);
// - the same from ten addresses, half of them trickling bodies, with a new
//   connection asking each second (target under 1 s);
// - document readings of near 1 MB sent without pause by 256 clients from
//   four addresses, while a normal client signs in and reads a list every
//   100 ms (its p99 beside the attack's; target under 1 s, and readings
//   refused rather than queued);
// - 80 and 1,000 slow heads without the token beside a signed-in user's reads,
//   the server held to 4 GB of address space (every read answered, each
//   under 1 s);
// - 400 signed-in connections reading statistics at once over a database
//   larger than a connection's map (the server's address space; target
//   under 2 GB);
// - 700 connections that send nothing, from three addresses, while a client
//   sends an import chunk of about 1 MB at 150 KB/s and a normal client
//   reads a list every 100 ms (the chunk must be stored; the normal p99
//   beside the attack's; target under 1 s).
#include "core/sales/sale_chunk_writer.h"
#include "support/demo_server.h"
#include "support/doc_parse_fixtures.h"
#include "support/process_memory.h"
#include "support/raw_connection.h"
#include "support/sale_fixtures.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

DemoServer *g_server = nullptr;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The local date `daysAgo` days before today, yyyy-MM-dd.
std::string dateBefore(int daysAgo)
{
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(24 * daysAgo));
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&t));
    return buf;
}

void BM_LightListsUnderHeavyStats(benchmark::State &state)
{
    constexpr int kReaders = 32, kEach = 300;
    const std::string statsPath = "/public/sales_stats.php?from=" + dateBefore(365) + "&to=" + dateBefore(0);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<int> heavy{0};
        std::vector<double> heavyMs;
        std::thread statsLoop([&] {
            auto c = g_server->http("manager");
            while (c && !done) {
                const auto t0 = Clock::now();
                auto res = c->Get(statsPath.c_str());
                if (res && res->status == 200) {
                    heavyMs.push_back(msSince(t0));
                    ++heavy;
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the heavy loop is under way
        std::vector<std::vector<double>> per(kReaders);
        std::atomic<int> errors{0};
        std::vector<std::thread> readers;
        const auto started = Clock::now();
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&, i] {
                auto c = g_server->http("korisnik");
                const char *paths[] = {"/public/kupci_list.php?limit=50", "/public/daily_sales_day.php?date=2026-12-01",
                                       "/public/order_recipients.php", "/public/artikli_list.php?limit=50"};
                for (int n = 0; c && n < kEach; ++n) {
                    const auto t0 = Clock::now();
                    auto res = c->Get(paths[(i + n) % 4]);
                    per[i].push_back(msSince(t0));
                    if (!res || res->status != 200)
                        ++errors;
                }
            });
        for (auto &t : readers)
            t.join();
        const double seconds = msSince(started) / 1000.0;
        done = true;
        statsLoop.join();
        std::vector<double> all;
        for (auto &p : per)
            all.insert(all.end(), p.begin(), p.end());
        state.SetIterationTime(seconds);
        state.counters["light_req_per_s"] = double(all.size()) / seconds;
        state.counters["light_p50_ms"] = percentile(all, 0.50);
        state.counters["light_p99_ms"] = percentile(all, 0.99);
        state.counters["stats_requests"] = heavy.load();
        state.counters["stats_p50_ms"] = percentile(heavyMs, 0.50);
        state.counters["errors"] = errors.load();
    }
}
BENCHMARK(BM_LightListsUnderHeavyStats)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InstallerDownloads(benchmark::State &state)
{
    constexpr int kClients = 8;
    constexpr size_t kSize = 50u * 1024 * 1024;
    auto admin = g_server->http("admin");
    admin->set_read_timeout(120, 0);
    admin->set_write_timeout(120, 0);
    const std::string installer(kSize, 'M');
    auto up = admin->Post("/public/versions/upload_installer.php?platform=win&version=9.9.9",
                          httplib::MultipartFormDataItems{{"file", installer, "setup.exe", "application/octet-stream"}});
    if (!up || up->status != 200) {
        state.SkipWithError("upload failed");
        return;
    }
    const std::string url = Json::parse(up->body)["data"]["download_url"].get<std::string>();
    const std::string path = url.substr(url.find("/public/"));
    for (auto _ : state) {
        const double before = residentMb(g_server->pid());
        std::atomic<bool> done{false};
        double peak = before;
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak, residentMb(g_server->pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::atomic<int> complete{0};
        const auto started = Clock::now();
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&] {
                httplib::Client c("127.0.0.1", g_server->port());
                c.set_read_timeout(120, 0);
                size_t got = 0;
                auto res = c.Get(path.c_str(), [&](const char *, size_t n) {
                    got += n;
                    // A client on a slower line: the server holds the answer meanwhile.
                    if (got % (4 * 1024 * 1024) < n)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return true;
                });
                if (res && res->status == 200 && got == kSize)
                    ++complete;
            });
        for (auto &t : clients)
            t.join();
        done = true;
        sampler.join();
        state.SetIterationTime(msSince(started) / 1000.0);
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = peak;
        state.counters["complete"] = complete.load();
    }
}
BENCHMARK(BM_InstallerDownloads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SlowHeaders(benchmark::State &state)
{
    constexpr int kSlow = 1100;
    for (auto _ : state) {
        std::vector<std::unique_ptr<RawConnection>> slow;
        int opened = 0;
        for (int i = 0; i < kSlow; ++i) {
            slow.push_back(std::make_unique<RawConnection>(g_server->port(), "127.0.0.2"));
            if (slow.back()->isOpen() && slow.back()->send("G"))
                ++opened;
        }
        // One byte a second for three seconds, with a normal request in each.
        auto client = g_server->http("korisnik");
        std::vector<double> answers;
        int errors = 0;
        const std::string head = "ET /public/company/profile_get.php HTTP/1.1\r\n";
        for (int second = 0; second < 3; ++second) {
            const auto t0 = Clock::now();
            bool ok = false;
            if (client) {
                auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
                ok = res && res->status == 200;
            }
            answers.push_back(msSince(t0));
            if (!ok)
                ++errors;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (auto &c : slow)
                c->send(std::string(1, head[size_t(second)]));
        }
        state.SetIterationTime(*std::max_element(answers.begin(), answers.end()) / 1000.0);
        state.counters["slow_connections"] = opened;
        state.counters["normal_max_ms"] = *std::max_element(answers.begin(), answers.end());
        state.counters["errors"] = errors;
    }
}
BENCHMARK(BM_SlowHeaders)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Five addresses of 220 heads and five of 220 bodies (with the token), each
// trickling a byte a second: more connections than the server has threads,
// none of the addresses over its cap. Each second a new connection from
// another address asks for the company profile (target: under 1 s).
void BM_SlowClientsFromManyAddresses(benchmark::State &state)
{
    constexpr int kAddresses = 5, kEach = 220;
    const std::string bodyHead = "POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Authorization: Bearer srv-token\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 1000\r\n\r\n{";
    for (auto _ : state) {
        std::vector<std::unique_ptr<RawConnection>> slow;
        int opened = 0;
        for (int a = 0; a < 2 * kAddresses; ++a) {
            const std::string from = "127.0.3." + std::to_string(a + 1);
            for (int i = 0; i < kEach; ++i) {
                slow.push_back(std::make_unique<RawConnection>(g_server->port(), from.c_str()));
                if (slow.back()->isOpen() &&
                    slow.back()->send(a < kAddresses ? std::string("GET /public/daily_sales_day.php HTTP/1.1\r\nHo")
                                                     : bodyHead))
                    ++opened;
            }
        }
        std::vector<double> answers;
        int errors = 0;
        for (int second = 0; second < 5; ++second) {
            httplib::Client fresh("127.0.0.1", g_server->port());
            fresh.set_connection_timeout(15, 0);
            fresh.set_read_timeout(15, 0);
            const auto t0 = Clock::now();
            auto res = fresh.Get("/public/company/profile_get.php", {{"Authorization", "Bearer srv-token"}});
            answers.push_back(msSince(t0));
            if (!res || res->status != 200)
                ++errors;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (auto &c : slow)
                c->send(" ");
        }
        int cut = 0;
        for (auto &c : slow)
            cut += c->send(" ") ? 0 : 1;
        state.SetIterationTime(*std::max_element(answers.begin(), answers.end()) / 1000.0);
        state.counters["slow_connections"] = opened;
        state.counters["cut_by_server"] = cut;
        state.counters["normal_max_ms"] = *std::max_element(answers.begin(), answers.end());
        state.counters["errors"] = errors;
    }
}
BENCHMARK(BM_SlowClientsFromManyAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A server of its own under a 4 GB address-space limit (as `prlimit --as`):
// `state.range(0)` connections that send a head without the token a byte a
// second, 250 from each address (80 from one address stood for every thread
// before the threads were sized), while a signed-in user reads a list 20
// times. Target: every read answered 200, each under 1 s; the server's
// threads and address space beside them.
void BM_SignedInBesideSlowClientsIn4GB(benchmark::State &state)
{
    for (auto _ : state) {
        DemoServer server;
        if (!server.start()) {
            state.SkipWithError("server did not start");
            return;
        }
        auto user = server.http("korisnik");
        const rlimit fourGb{rlim_t(4) << 30, rlim_t(4) << 30};
        if (!user || ::prlimit(pid_t(server.pid()), RLIMIT_AS, &fourGb, nullptr) != 0) {
            state.SkipWithError("no limit");
            return;
        }
        const int total = int(state.range(0));
        std::vector<std::unique_ptr<RawConnection>> slow;
        int opened = 0;
        for (int i = 0; i < total; ++i) {
            const std::string from = "127.0.4." + std::to_string(1 + i / 250);
            slow.push_back(std::make_unique<RawConnection>(server.port(), from.c_str()));
            if (slow.back()->isOpen() && slow.back()->send("GET /public/daily_sales_day.php HTTP/1.1\r\nHo"))
                ++opened;
        }
        std::vector<double> answers;
        int errors = 0;
        double threads = 0, addressSpace = 0;
        for (int n = 0; n < 20; ++n) {
            const auto t0 = Clock::now();
            auto res = user->Get("/public/daily_sales_day.php?date=2026-12-01");
            answers.push_back(msSince(t0));
            if (!res || res->status != 200)
                ++errors;
            threads = std::max(threads, statusMb(server.pid(), "Threads") * 1024.0);
            addressSpace = std::max(addressSpace, statusMb(server.pid(), "VmSize"));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            for (auto &c : slow)
                c->send("s");
        }
        state.SetIterationTime(*std::max_element(answers.begin(), answers.end()) / 1000.0);
        state.counters["slow_connections"] = opened;
        state.counters["signed_in_max_ms"] = *std::max_element(answers.begin(), answers.end());
        state.counters["signed_in_errors"] = errors;
        state.counters["server_threads"] = threads;
        state.counters["server_vm_mb"] = addressSpace;
    }
}
BENCHMARK(BM_SignedInBesideSlowClientsIn4GB)->Arg(80)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The server's address space under 400 signed-in keep-alive connections that
// read at once, twice (every 20th a whole range's retail statistics, the
// others a day's takings), over a database of `state.range(0)` imported
// lines (larger than what a connection maps: each map is as large as it may
// be),
// the server held to 4 GB of address space (as `ulimit -v`). Target: the
// largest address space (VmPeak) under 2 GB, and no request refused once the
// load has fallen (`errors_after`: 20 reads one after another); its threads
// beside it.
// Figures (RelWithDebInfo, 8 cores shared with other builds, load 17 to 19;
// a 105 MB database of 600,000 lines), the server before and after its maps
// were bounded (TESMOR_SERVER_BINARY names the earlier build):
//   256 MB maps on every connection: VmPeak 2,340 MB (missed), VmSize
//     2,119 MB, 403 threads, no read refused, none after;
//   32 MB maps (--map-mb): VmPeak 1,231 MB (met), VmSize 1,124 MB, 407
//     threads, no read refused, none after.
void BM_AddressSpaceUnder400Connections(benchmark::State &state)
{
    constexpr int kConnections = 400, kChunk = 5000;
    for (auto _ : state) {
        DemoServer server;
        if (!server.start()) {
            state.SkipWithError("server did not start");
            return;
        }
        auto importer = server.http("admin");
        importer->set_read_timeout(600, 0);
        const int lines = int(state.range(0));
        auto start = importer->Post("/public/sales_import_start.php",
                                    Json{{"filename", "adresni_prostor.csv"}, {"file_sha256", std::string(64, 'a')}}.dump(),
                                    "application/json");
        if (!start || start->status != 200) {
            state.SkipWithError("import start failed");
            return;
        }
        const long long id = Json::parse(start->body)["data"]["import_id"].get<long long>();
        for (int at = 0; at < lines; at += kChunk) {
            Json records = Json::array();
            for (int i = at; i < at + kChunk && i < lines; ++i) {
                char date[16];
                std::snprintf(date, sizeof date, "2067-%02d-%02d", 1 + (i / 1000) % 12, 1 + (i / 12000) % 28);
                records.push_back(Json{{"date", date}, {"docNo", 1 + i / 3}, {"sku", "AS-" + std::to_string(i % 3000)},
                                       {"productName", "Kabel PP-Y 3x1,5 " + std::to_string(i % 3000)},
                                       {"quantity", 1.0 + i % 4}, {"revenue", 2.5}, {"baseAmount", 2.0}});
            }
            auto res = importer->Post("/public/sales_upsert_lines.php",
                                      Json{{"import_id", id}, {"offset", at}, {"records", records}}.dump(), "application/json");
            if (!res || res->status != 200) {
                state.SkipWithError("a chunk failed");
                return;
            }
        }
        auto done = importer->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str());
        if (!done || done->status != 200) {
            state.SkipWithError("the finalize failed");
            return;
        }
        // A session each, signed in before the connections open: one address
        // holds 256 connections, past which only requests with a session
        // are served, 16 connections of a user at most.
        constexpr int kUsers = 25;
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (int i = 0; i < kConnections; ++i) {
            const std::string name = "prostor" + std::to_string(i % kUsers);
            const std::string cookie = i < kUsers ? server.newUserCookie(name) : server.sessionCookie(name.c_str());
            if (cookie.empty()) {
                state.SkipWithError("a sign-in failed");
                return;
            }
            clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", server.port()));
            clients.back()->set_keep_alive(true);
            clients.back()->set_read_timeout(300, 0);
            clients.back()->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
        }
        const rlimit fourGb{rlim_t(4) << 30, rlim_t(4) << 30};
        if (::prlimit(pid_t(server.pid()), RLIMIT_AS, &fourGb, nullptr) != 0) {
            state.SkipWithError("no limit");
            return;
        }
        std::atomic<int> errors{0};
        double threads = 0;
        const auto t0 = Clock::now();
        for (int round = 0; round < 2; ++round) {
            std::vector<std::thread> reads;
            for (int i = 0; i < kConnections; ++i)
                reads.emplace_back([&, i] {
                    auto res = clients[size_t(i)]->Get(i % 20 == 0
                                                           ? "/public/sales_stats.php?from=2000-01-01&to=2100-01-01"
                                                           : "/public/daily_sales_day.php?date=2026-12-01");
                    if (!res || res->status != 200)
                        ++errors;
                });
            for (int n = 0; n < 20; ++n) {
                threads = std::max(threads, statusMb(server.pid(), "Threads") * 1024.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            for (auto &t : reads)
                t.join();
        }
        state.SetIterationTime(msSince(t0) / 1000.0);
        int errorsAfter = 0;
        for (int n = 0; n < 20; ++n) {
            auto res = clients[size_t(n)]->Get("/public/daily_sales_day.php?date=2026-12-01");
            if (!res || res->status != 200)
                ++errorsAfter;
        }
        state.counters["errors_after"] = errorsAfter;
        state.counters["db_mb"] = double(QFileInfo(server.dbPath()).size()) / (1024.0 * 1024.0);
        state.counters["server_vm_peak_mb"] = statusMb(server.pid(), "VmPeak");
        state.counters["server_vm_mb"] = statusMb(server.pid(), "VmSize");
        state.counters["server_threads"] = threads;
        state.counters["read_errors"] = errors.load();
    }
}
BENCHMARK(BM_AddressSpaceUnder400Connections)->Arg(600000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A normal client beside an attack: every 100 ms it signs in (or, with
// `signIn` false, reads a list), until `done`; its answer times.
struct NormalClient
{
    std::vector<double> ms;
    int errors = 0;
    std::atomic<bool> done{false};
    std::thread thread;

    explicit NormalClient(bool signIn)
        : thread([this, signIn] {
              auto c = g_server->http(signIn ? nullptr : "korisnik");
              const std::string login = Json{{"username", "manager"}, {"password", "demo-pass"}}.dump();
              while (c && !done) {
                  const auto t0 = Clock::now();
                  auto res = signIn ? c->Post("/public/auth/login.php", login, "application/json")
                                    : c->Get("/public/daily_sales_day.php?date=2026-12-01");
                  ms.push_back(msSince(t0));
                  if (!res || res->status != 200)
                      ++errors;
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          })
    {
    }
    void stop()
    {
        done = true;
        thread.join();
    }
};

// A request written by hand on a connection of its own address, with the
// token, `cookie` and a JSON body.
std::string jsonRequest(const std::string &path, const std::string &cookie, const std::string &body)
{
    return "POST /public" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\nCookie: " +
           cookie + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void BM_DocumentReadingsFlood(benchmark::State &state)
{
    constexpr int kAddresses = 4, kEach = 64;
    constexpr auto kAttack = std::chrono::seconds(8);
    // The known supplier's offer with its item rows repeated to near 1 MB:
    // every line runs the profile's row pattern.
    QStringList lines = fixtures::knownSupplierOfferLines();
    QStringList rows;
    for (const QString &l : lines)
        if (!l.isEmpty() && l.front().isDigit())
            rows << l;
    std::string text = lines.join(QLatin1Char('\n')).toStdString();
    while (!rows.isEmpty() && text.size() < 1000 * 1000)
        text += "\n" + rows.join(QLatin1Char('\n')).toStdString();
    text.resize(std::min<size_t>(text.size(), 1000 * 1000));
    const std::string body = Json{{"raw_text", text}, {"vendor_key", "rasvjeta_plus"}}.dump();
    std::vector<std::string> cookies;
    for (int a = 0; a < kAddresses; ++a)
        cookies.push_back(g_server->newUserCookie("flood" + std::to_string(a) + "_" + std::to_string(std::rand())));
    for (auto _ : state) {
        NormalClient quiet(true);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        quiet.stop();
        std::atomic<int> read{0}, refused{0}, failed{0};
        std::atomic<bool> done{false};
        NormalClient normal(true);
        std::vector<std::thread> flood;
        for (int a = 0; a < kAddresses; ++a)
            for (int i = 0; i < kEach; ++i)
                flood.emplace_back([&, a] {
                    const std::string from = "127.0.7." + std::to_string(a + 1);
                    const std::string request = jsonRequest("/doc_parse/parse.php", cookies[size_t(a)], body);
                    while (!done) {
                        RawConnection c(g_server->port(), from.c_str());
                        while (!done && c.send(request)) {
                            const int status = RawConnection::statusOf(c.readAnswer(60000));
                            (status == 200 ? read : status == 429 ? refused : failed)++;
                            if (status != 200)
                                break;
                        }
                    }
                });
        std::this_thread::sleep_for(kAttack);
        normal.stop();
        done = true;
        for (auto &t : flood)
            t.join();
        state.SetIterationTime(percentile(normal.ms, 0.99) / 1000.0);
        state.counters["quiet_p99_ms"] = percentile(quiet.ms, 0.99);
        state.counters["normal_p50_ms"] = percentile(normal.ms, 0.50);
        state.counters["normal_p99_ms"] = percentile(normal.ms, 0.99);
        state.counters["normal_max_ms"] = normal.ms.empty() ? 0 : *std::max_element(normal.ms.begin(), normal.ms.end());
        state.counters["normal_errors"] = normal.errors;
        state.counters["readings_done"] = read.load();
        state.counters["readings_refused"] = refused.load();
        state.counters["readings_failed"] = failed.load();
    }
}
BENCHMARK(BM_DocumentReadingsFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SilentConnectionsBesideAChunk(benchmark::State &state)
{
    constexpr int kAddresses = 3, kEach = 240;
    constexpr size_t kRate = 150 * 1024, kPiece = 16 * 1024;
    // The import's start and its chunk in one session: an import is its session's.
    const std::string cookie = g_server->sessionCookie("manager");
    auto manager = g_server->http();
    manager->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
    if (cookie.empty()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    for (auto _ : state) {
        static int round = 0;
        ++round;
        auto started = manager->Post("/public/sales_import_start.php",
                                     Json{{"filename", "promet.csv"},
                                          {"file_sha256", std::string(60, 'a') + std::to_string(1000 + round)}}
                                         .dump(),
                                     "application/json");
        if (!started || started->status != 200) {
            state.SkipWithError("import start failed");
            return;
        }
        const long long id = Json::parse(started->body)["data"]["import_id"].get<long long>();
        // As many lines as fit in the route's 1 MB.
        std::vector<SaleRecord> rows;
        QByteArray chunk;
        for (int n = 0;; ++n) {
            SaleRecord r;
            r.date = QStringLiteral("2023-03-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
            r.docNo = 7'000'000LL * round + n;
            r.docNoLabel = QStringLiteral("R-%1").arg(r.docNo);
            r.sku = QStringLiteral("%1").arg(100000 + n % 5000);
            r.productName = QStringLiteral("Utičnica šuko bijela %1").arg(n % 5000);
            r.quantity = 1 + n % 4;
            fillTillAmounts(r);
            rows.push_back(r);
            if (n % 100 == 0) {
                const QByteArray next = sale_chunk::write(QStringLiteral("promet.csv"), id, 0, rows);
                if (next.size() > 1000 * 1000)
                    break;
                chunk = next;
            }
        }
        const std::string body = chunk.toStdString();
        NormalClient quiet(false);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        quiet.stop();
        NormalClient normal(false);
        RawConnection upload(g_server->port());
        const auto t0 = Clock::now();
        bool sending = upload.send("POST /public/sales_upsert_lines.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: Bearer srv-token\r\nCookie: " + cookie +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n");
        std::vector<std::unique_ptr<RawConnection>> silent;
        int opened = 0;
        for (size_t sent = 0; sending && sent < body.size();) {
            const size_t n = std::min(kPiece, body.size() - sent);
            sending = upload.send(body.substr(sent, n));
            sent += n;
            // 700 silent connections during the first two seconds.
            for (int k = 0; k < 60 && int(silent.size()) < kAddresses * kEach; ++k) {
                const size_t at = silent.size();
                const std::string from = "127.0.8." + std::to_string(1 + at / kEach);
                silent.push_back(std::make_unique<RawConnection>(g_server->port(), from.c_str()));
                opened += silent.back()->isOpen() ? 1 : 0;
            }
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(sent * 1'000'000 / kRate));
        }
        const int status = sending ? RawConnection::statusOf(upload.readAnswer(30000)) : 0;
        const double uploadMs = msSince(t0);
        normal.stop();
        state.SetIterationTime(percentile(normal.ms, 0.99) / 1000.0);
        state.counters["chunk_bytes"] = double(body.size());
        state.counters["chunk_status"] = status;
        state.counters["chunk_ms"] = uploadMs;
        state.counters["silent_opened"] = opened;
        state.counters["quiet_p99_ms"] = percentile(quiet.ms, 0.99);
        state.counters["normal_p50_ms"] = percentile(normal.ms, 0.50);
        state.counters["normal_p99_ms"] = percentile(normal.ms, 0.99);
        state.counters["normal_errors"] = normal.errors;
        manager->Delete("/public/sales_import_delete.php", Json{{"import_id", id}}.dump(), "application/json");
    }
}
BENCHMARK(BM_SilentConnectionsBesideAChunk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

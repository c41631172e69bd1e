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
//   connection asking each second (target under 1 s).
#include "support/demo_server.h"
#include "support/process_memory.h"
#include "support/raw_connection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Round trips of the server client against a loopback server: requests per
// second for small GETs and 1 MB POSTs, and the client's own overhead per
// request (the same exchange through a bare QNetworkAccessManager subtracted).
#include "support/test_env.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <benchmark/benchmark.h>

namespace {
// Both pointers are null until setUpServer() runs. The benchmarks dereference them unchecked, so
// main() calls it before running any of them.
TestServer *g_server = nullptr;
TestEnv *g_env = nullptr;
// Filled once and then only read: the big.php handler serves it, BM_PostJson1MB parses its body
// from it, and both 1 MB benchmarks take their byte count from its size.
std::string g_bigAnswer;

void setUpServer()
{
    g_server = new TestServer;
    g_env = new TestEnv;
    Json big = Json::object();
    Json rows = Json::array();
    const Json sample{{"id", 100000}, {"naziv", "Kabel PP-Y 3x1,5 mm²"}, {"kolicina", 12.5}};
    // The + 1 is the comma between rows. The sample has a six-digit id while the real ids are
    // shorter, so the answer ends a little under 1 MB.
    const size_t rowsFor1MB = 1'000'000 / (sample.dump().size() + 1) + 1;
    for (size_t i = 0; i < rowsFor1MB; ++i)
        rows.push_back(Json{{"id", i}, {"naziv", "Kabel PP-Y 3x1,5 mm²"}, {"kolicina", 12.5}});
    big["ok"] = true;
    big["data"] = rows;
    g_bigAnswer = big.dump();
    g_server->get("/public/small.php", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{\"ok\":true,\"data\":{\"count\":3}}", "application/json");
    });
    g_server->get("/public/big.php", [](const httplib::Request &, httplib::Response &res) {
        // With a charset the test server does not brotli-compress (slow for 1 MB).
        res.set_content(g_bigAnswer, "application/json; charset=utf-8");
    });
    // Replies with only the size received, so the POST timing carries no large download.
    g_server->post("/public/echo.php", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content("{\"ok\":true,\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
    });
}

void BM_GetJsonSmall(benchmark::State &state)
{
    auto client = g_env->client(g_server->baseUrl());
    for (auto _ : state)
        benchmark::DoNotOptimize(await(client->getJson(QStringLiteral("/small.php"))));
    state.SetItemsProcessed(state.iterations());
}
// Wall time, because the thread mostly waits for the reply and CPU time would leave that wait out.
BENCHMARK(BM_GetJsonSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawQtGetSmall(benchmark::State &state)
{
    QNetworkAccessManager nam;
    // The route is registered as /public/small.php, so baseUrl() has to end in /public already.
    const QUrl url(g_server->baseUrl() + QStringLiteral("/small.php"));
    for (auto _ : state) {
        QNetworkReply *r = nam.get(QNetworkRequest(url));
        QEventLoop loop;
        // Connecting after get() misses nothing, since finished is delivered only once the loop
        // runs.
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(r->readAll());
        // Deletion is deferred: the next iteration's loop frees this reply, and nam, its parent,
        // frees the last one.
        r->deleteLater();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawQtGetSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetJson1MB(benchmark::State &state)
{
    auto client = g_env->client(g_server->baseUrl());
    for (auto _ : state)
        benchmark::DoNotOptimize(await(client->getJson(QStringLiteral("/big.php"))));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_bigAnswer.size()));
}
BENCHMARK(BM_GetJson1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostJson1MB(benchmark::State &state)
{
    auto client = g_env->client(g_server->baseUrl());
    // Parsed once, outside the timed loop. The result is dereferenced unchecked because the text
    // comes straight from dump().
    const Json body = *tesmor::json::parse(QByteArray::fromStdString(g_bigAnswer));
    for (auto _ : state)
        benchmark::DoNotOptimize(await(client->postJson(QStringLiteral("/echo.php"), body)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_bigAnswer.size()));
}
BENCHMARK(BM_PostJson1MB)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUpServer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The clients are local to the benchmarks, so none is left by now.
    delete g_env;
    delete g_server;
    return 0;
}

// A 100,000-row goods-receipt workbook imported end to end, as the receipts
// screen does it, against a loopback server: read, hash and parse in a
// worker, then 50 chunks of 2,000 rows. Reported: the total time, the longest
// stall of the UI thread (target: under 50 ms) and the client's cost of one
// 2,000-row chunk, writing its body (target: under 3 ms).
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/primke/vm/primke_import_vm.h"
#include "core/files/sales_cache_manager.h"
#include "support/primke_fixtures.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// One chunk of lines as the parser reads them from the accounting system's
// export: texts shared through the parser's pools, Croatian letters,
// suppliers without an OIB or a place.
std::vector<PrimkaLineRow> chunkRows()
{
    std::vector<PrimkaLineRow> rows = PrimkeFileParserIsolate::parseSync(fixtures::primkeCsv1250(2000),
                                                                          QStringLiteral("primke.csv"));
    if (rows.size() != 2000)
        qFatal("the receipts fixture gave %zu rows", rows.size());
    return rows;
}

// What an upload does: the chunk's text written straight from the rows.
void BM_EncodePrimkeChunk(benchmark::State &state)
{
    const std::vector<PrimkaLineRow> rows = chunkRows();
    const QString sha(64, u'a');
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = PrimkeApi::_chunkText(QStringLiteral("primke.csv"), sha, true, false, 0, rows);
        bytes = size_t(body.size());
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePrimkeChunk)->Unit(benchmark::kMillisecond);

// The same chunk through a JSON tree of the rows, as it was sent before, for comparison.
void BM_EncodePrimkeChunkTree(benchmark::State &state)
{
    const std::vector<PrimkaLineRow> rows = chunkRows();
    const QString sha(64, u'a');
    for (auto _ : state) {
        const QByteArray body =
            tesmor::json::dump(PrimkeApi::_chunkBody(QStringLiteral("primke.csv"), sha, true, false, 0, rows));
        benchmark::DoNotOptimize(body.constData());
    }
}
BENCHMARK(BM_EncodePrimkeChunkTree)->Unit(benchmark::kMillisecond);

void BM_ImportPrimke100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("primke_100000.xlsx"));
    if (!fixtures::writePrimkeXlsx(path, 100'000)) {
        state.SkipWithError("fixture");
        return;
    }
    TestServer server;
    auto ack = [](const httplib::Request &req, httplib::Response &res) {
        const Json body = TestServer::bodyJson(req);
        TestServer::json(res, Json{{"ok", true}, {"file_id", 1}, {"processed", body["rows"].size()}});
    };
    server.post("/public/primke_upload_chunk.php", ack);
    auto okEmpty = [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", nullptr}, {"fingerprint", "x"}});
    };
    server.http().Get(R"(/public/.*)", okEmpty);
    TestEnv env;
    auto client = env.client(server.baseUrl());
    PrimkeApi api(*client);
    auto cache = std::make_shared<SalesCacheManager>(dir.filePath(QStringLiteral("cache")));
    double worstStall = 0, total = 0;
    for (auto _ : state) {
        PrimkeImportVM vm(api, *env.prefs, cache);
        // The UI thread's pulse: any gap between ticks is a stall.
        QElapsedTimer pulse;
        pulse.start();
        qint64 last = 0, stall = 0;
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = pulse.elapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        tick.start();
        QElapsedTimer t;
        t.start();
        await(vm.importFlow().uploadOne(QStringLiteral("primke_100000.xlsx"), path));
        total = double(t.elapsed());
        worstStall = std::max(worstStall, double(stall));
        if (vm.error())
            state.SkipWithError(vm.error()->toUtf8().constData());
    }
    state.counters["total_ms"] = total;
    state.counters["ui_stall_ms"] = worstStall;
}
BENCHMARK(BM_ImportPrimke100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

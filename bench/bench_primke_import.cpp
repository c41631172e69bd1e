// A 100,000-row goods-receipt workbook imported end to end, as the receipts
// screen does it, against a loopback server: read, hash and parse in a
// worker, then 50 chunks of 2,000 rows. Reported: the total time, the longest
// stall of the UI thread (target: under 50 ms) and the client's cost of one
// 2,000-row chunk, building and writing its body (target: under 3 ms).
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "features/primke/data/primke_api.h"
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

std::vector<PrimkaLineRow> chunkRows()
{
    std::vector<PrimkaLineRow> rows(2000);
    for (int i = 0; i < 2000; ++i) {
        PrimkaLineRow &r = rows[size_t(i)];
        r.docNo = 100 + i / 10;
        r.docDate = QStringLiteral("2024-03-05");
        r.supplier = QStringLiteral("Čvor elektro d.o.o.");
        r.supplierOib = QStringLiteral("12345678901");
        r.supplierMjesto = QStringLiteral("Čakovec");
        r.sku = QStringLiteral("A-%1").arg(i);
        r.naziv = QStringLiteral("Utičnica šuko bijela");
        r.jmj = QStringLiteral("kom");
        r.kolicina = 1 + i % 20;
        r.nabavna = 12.49;
        r.mpc = 24.98;
    }
    return rows;
}

void BM_EncodePrimkeChunk(benchmark::State &state)
{
    const std::vector<PrimkaLineRow> rows = chunkRows();
    const QString sha(64, u'a');
    for (auto _ : state) {
        const QByteArray body = tesmor::json::dump(PrimkeApi::_chunkBody(QStringLiteral("primke.xlsx"), sha, true,
                                                                          false, rows));
        benchmark::DoNotOptimize(body.constData());
    }
}
BENCHMARK(BM_EncodePrimkeChunk)->Unit(benchmark::kMillisecond);

struct SilentUi : PrimkeImportUi
{
    QCoro::Task<QStringList> pickFiles(QString) override { co_return QStringList(); }
    QCoro::Task<void> info(QString, QString, Notice) override { co_return; }
    QCoro::Task<bool> confirm(QString, QString, QString) override { co_return false; }
    void snack(QString, bool, int) override {}
};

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
    SilentUi ui;
    auto cache = std::make_shared<SalesCacheManager>(dir.filePath(QStringLiteral("cache")));
    double worstStall = 0, total = 0;
    for (auto _ : state) {
        PrimkeImportVM vm(api, *env.prefs, ui, cache);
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
        await(vm.uploadOne(QStringLiteral("primke_100000.xlsx"), path));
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

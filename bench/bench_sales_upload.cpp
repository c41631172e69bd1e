// Encoding one upload chunk of 2,000 parsed sales lines into the bytes that
// go on the wire (target: under 4 ms).
#include "features/sales/data/sales_api.h"

#include <benchmark/benchmark.h>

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
        r.jmj = QStringLiteral("KOM");
        r.quantity = 1 + i % 4;
        r.mpc = 12.49;
        r.revenue = r.quantity * 12.49;
        r.costUnit = 7.74;
        r.costTotal = r.quantity * 7.74;
        r.baseAmount = *r.revenue / 1.25;
        r.vatAmount = *r.revenue - *r.baseAmount;
        r.vatRate = 25;
        r.marginAmount = *r.baseAmount - *r.costTotal;
        r.profitAmount = r.marginAmount;
        r.discountPercent = 0.0;
        r.discountAmount = 0.0;
    }
    return rows;
}

void BM_EncodeSalesChunk(benchmark::State &state)
{
    const std::vector<SaleRecord> rows = chunkOfLines();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = tesmor::json::dump(SalesApi::_chunkBody(QStringLiteral("blagajna.csv"), 7, rows));
        bytes = size_t(body.size());
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeSalesChunk)->Unit(benchmark::kMillisecond);

// The two halves: building the JSON value, and writing it as text.
void BM_BuildSalesChunk(benchmark::State &state)
{
    const std::vector<SaleRecord> rows = chunkOfLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(SalesApi::_chunkBody(QStringLiteral("blagajna.csv"), 7, rows));
}
BENCHMARK(BM_BuildSalesChunk)->Unit(benchmark::kMillisecond);

void BM_DumpSalesChunk(benchmark::State &state)
{
    const Json body = SalesApi::_chunkBody(QStringLiteral("blagajna.csv"), 7, chunkOfLines());
    for (auto _ : state)
        benchmark::DoNotOptimize(tesmor::json::dump(body));
}
BENCHMARK(BM_DumpSalesChunk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The retail analysis export of a long list: 561,059 lines of its ten columns
// (four of them money), written as the pages of 50,000 come, through the
// streamed workbook, and the peak memory of the whole run.
// No target is set for it; the figures go beside the list's size in the
// notes of a change that touches the export.
// Run: ./bench/bench_table_export
#include "core/sales/sale_models.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "support/process_memory.h"
#include "utils/excel_export_helper.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kLines = 561'059;
constexpr qint64 kPage = 50'000;

ExcelExportHelper::Rows page(qint64 first, qint64 count)
{
    ExcelExportHelper::Rows rows;
    rows.reserve(count);
    for (qint64 i = first; i < first + count; ++i) {
        SaleRecord r;
        r.date = QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        r.docNo = 100000 + i / 4;
        r.sku = QStringLiteral("KAB-3X1.5-%1").arg(i % 5000);
        // Names as the till writes them: Croatian letters, quotes, commas.
        r.productName = QStringLiteral("Kabel PP-Y 3x1,5 mm² \"Šuko\" čvrsti, žuto-zeleni đ %1").arg(i % 5000);
        r.jmj = QStringLiteral("m");
        r.quantity = 1 + i % 7;
        r.mpc = 0.99 + double(i % 300) / 7;
        r.revenue = *r.mpc * r.quantity;
        r.costUnit = *r.mpc * 0.7;
        r.profitAmount = *r.revenue * 0.3;
        rows << SalesAnalysisVM::exportRow(r);
    }
    return rows;
}

// Every line, a page at a time, into the streamed workbook.
void BM_StreamedExport(benchmark::State &state)
{
    for (auto _ : state) {
        ExcelExportHelper::Stream stream(SalesAnalysisVM::exportHeaders());
        for (qint64 first = 0; first < kLines; first += kPage)
            stream.append(page(first, std::min(kPage, kLines - first)));
        const QByteArray bytes = stream.finish();
        benchmark::DoNotOptimize(bytes.constData());
        state.counters["MB"] = double(bytes.size()) / (1 << 20);
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak RSS MB"] = peakResidentMb(QCoreApplication::applicationPid());
}
BENCHMARK(BM_StreamedExport)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The supplier-document reader on a long offer: the local text of a 50-page
// PDF (target: under 1 s), also of one laid out in columns as suppliers'
// programs print them (rows found by their words' places, names wrapped
// onto two lines, a title and a footer on every page; the same target), and
// the profile test of the seeded supplier's patterns over that text (target:
// under 50 ms).
// Run: ./bench/bench_doc_parse (offscreen unless QT_QPA_PLATFORM is set).
#include "core/text/bounded_regex.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "support/doc_parse_fixtures.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

const QByteArray &longPdf()
{
    static const QByteArray bytes = fixtures::longOfferPdf(50);
    return bytes;
}

void BM_ExtractText50Pages(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DocParseApi::extractPdfText(longPdf()));
}
BENCHMARK(BM_ExtractText50Pages)->Unit(benchmark::kMillisecond);

void BM_ExtractTable50Pages(benchmark::State &state)
{
    static const QByteArray bytes = [] {
        fixtures::LaidOutOptions o;
        o.items = 50 * 40;
        o.rowsPerPage = 40;
        for (int i = 3; i <= o.items; i += 7)
            o.wrapped << i;
        o.pageTitles = true;
        o.footer = QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr");
        return fixtures::laidOutOffer(o).pdf;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(DocParseApi::extractPdfText(bytes));
}
BENCHMARK(BM_ExtractTable50Pages)->Unit(benchmark::kMillisecond);

void BM_ProfileTest50Pages(benchmark::State &state)
{
    const QString text = DocParseApi::extractPdfText(longPdf());
    const ponude::docparse::ProfileTestInput in{
        .detectRegex = QStringLiteral("Rasvjeta Plus d\\.o\\.o\\."),
        .docTypeRegex = QStringLiteral("Ponuda\\s+broj:\\s*(\\d+)"),
        .dateRegex = QStringLiteral("Datum\\s+ponude:\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})"),
        .uomRegex = QStringLiteral("(?:KOM|KG|L|M|M2|M3|PAK|SET|SAT|USL|kom|kg|l|m)\\b"),
        .numberRegex = QStringLiteral("-?(?:\\d{1,3}(?:\\.\\d{3})*,\\d+|\\d+,\\d+|\\d+)"),
        .itemRowRegex = ponude::docparse::scannedRowPattern(),
        .text = text};
    for (auto _ : state) {
        RegexBudget budget;
        const auto r = ponude::docparse::runProfileTest(in, budget);
        if (r.error)
            state.SkipWithError(qPrintable(*r.error));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ProfileTest50Pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

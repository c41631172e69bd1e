// An offer of 500 items (about 20 pages) end to end: building the document,
// laying it out, rendering it and writing the file, as generatePonudaPDF
// does. Target: under 300 ms.
// Run: ./bench/bench_offer_pdf (offscreen unless QT_QPA_PLATFORM is set).
#include "core/files/folder_resolver.h"
#include "core/preferences.h"
#include "ponude/utils/ponuda_pdf.h"
#include "utils/coro_utils.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Makes a fixed offer in memory and times its way to a PDF: once as a whole, file included, and
// once each for layout and rendering. The input is built before each timed loop, so its cost stays
// out of the figures. A document has to be laid out before its pages are counted or rendered.
ponude::PonudaPdfInput offer(int items)
{
    ponude::PonudaPdfInput in;
    in.offer.brojPonude = QStringLiteral("500/2026");
    in.offer.kupac = QStringLiteral("Građevinar Kovač d.o.o.");
    in.offer.datum = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    in.offer.napomena = QStringLiteral("Isporuka u roku 7 dana od prihvaćanja ponude.");
    // The remainders vary the rows yet give the same offer on every run. Item 70 gets price 10 +
    // 70 = 80, discount 70 % 3 * 5 = 5, customer discount 5 (every seventh item), quantity 1 + 70
    // % 12 = 11 and a note (every tenth).
    for (int i = 0; i < items; ++i) {
        PonudaStavka::Values v;
        v.nabavna = 10 + i % 90;
        v.rabat = i % 3 * 5;
        v.marza = 20;
        v.kupcevRabat = i % 7 == 0 ? 5 : 0;
        v.kolicina = 1 + i % 12;
        v.napomena = i % 10 == 0 ? QStringLiteral("Isporuka odvojeno") : QString();
        in.offer.stavke.append(PonudaStavka(
            QStringLiteral("Kabel PP-Y 3×1,5 Elkor bijeli, kolut od %1 m za kućne instalacije").arg(i % 100),
            QStringLiteral("%1").arg(10000 + i), v));
    }
    in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
    in.profile.address = QStringLiteral("Ilica 12, Zagreb");
    in.profile.oib = QStringLiteral("12345678903");
    in.profile.bank1Name = QStringLiteral("Zagrebačka banka");
    in.profile.bank1Iban = QStringLiteral("HR1723600001101234565");
    in.settings = {{QStringLiteral("primatelj"), QStringLiteral("Tesmor elektro d.o.o.")},
                   {QStringLiteral("iban"), QStringLiteral("HR1723600001101234565")}};
    in.autor = QStringLiteral("Ivana Šimić");
    return in;
}

void BM_OfferPdf500(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    // Points the PDF folder setting at the temporary directory, so the files written go away with
    // it.
    prefs.setString(QString::fromLatin1(ponude::kPdfFolderKey), dir.path());
    FolderResolver folders(prefs, {});
    const ponude::PonudaPdfInput in = offer(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        // Waits for the coroutine to finish, so writing the file falls within the iteration.
        const QString path = tesmor::blockingWait(ponude::generatePonudaPDF(in, folders));
        benchmark::DoNotOptimize(path);
        // Zero means not counted yet; the extra layout made for counting runs once per call of
        // this function.
        if (!pages) {
            auto doc = ponude::buildPonudaDocument(in);
            doc->layout();
            pages = doc->pageCount();
        }
    }
    state.counters["pages"] = pages;
}
// Wall time is used so that waiting on the file counts too, not just CPU time.
BENCHMARK(BM_OfferPdf500)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two passes alone, to see where the time goes.
void BM_Layout(benchmark::State &state)
{
    const ponude::PonudaPdfInput in = offer(500);
    for (auto _ : state) {
        // A new document for each pass, so building it is part of this figure.
        auto doc = ponude::buildPonudaDocument(in);
        doc->layout();
        benchmark::DoNotOptimize(doc->pageCount());
    }
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State &state)
{
    const ponude::PonudaPdfInput in = offer(500);
    // Built and laid out once, outside the loop; the same document is then rendered again and
    // again.
    auto doc = ponude::buildPonudaDocument(in);
    doc->layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->render());
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt's font database needs the application object, so this follows it, and it precedes the
    // benchmarks, which lay out text.
    tesmor::ensureFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

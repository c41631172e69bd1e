// A goods return of 1,000 items end to end: building the document, laying
// it out, rendering it and writing the file, as generatePovratRobePDF does.
// Target: under 500 ms.
// Run: ./bench/bench_povrat_pdf (offscreen unless QT_QPA_PLATFORM is set).
#include "core/files/folder_resolver.h"
#include "core/preferences.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "utils/coro_utils.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Makes a fixed goods return in memory and times the whole way from it to a PDF on disk.
// Preferences, folder and input are prepared before the timed loop, and the coroutine that writes
// the file is waited for inside it. The page count comes from a separate document, since the
// generator hands back only a path.
povrat_robe::PovratPdfInput povrat(int items)
{
    povrat_robe::PovratPdfInput in;
    in.izdavatelj = QStringLiteral("Ivana Šimić");
    in.brojDokumenta = QStringLiteral("PR-1000/2026");
    in.datum = QDate(2026, 3, 5);
    in.dobavljac = QStringLiteral("Kabel-Trade d.o.o.");
    in.napomena = QStringLiteral("Oštećeno u transportu");
    // Quantities run from 1 to 12.75 and mix whole and fractional values: item 7 gets 1 + 7 + 3 *
    // 0.25 = 8.75. The pattern repeats every 12 items, the names every 100.
    for (int i = 0; i < items; ++i)
        in.stavke.append({QStringLiteral("%1").arg(10000 + i),
                          QStringLiteral("Kabel PP-Y 3×1,5 Elkor bijeli, kolut od %1 m").arg(i % 100),
                          1.0 + i % 12 + (i % 4) * 0.25});
    in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
    in.profile.address = QStringLiteral("Ilica 12, Zagreb");
    in.profile.oib = QStringLiteral("12345678903");
    in.profile.bank1Name = QStringLiteral("Zagrebačka banka");
    in.profile.bank1Iban = QStringLiteral("HR1723600001101234565");
    return in;
}

void BM_PovratPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    // The generator finds its folder through this setting, so it must be in place before the loop;
    // the directory is removed on return.
    prefs.setString(QString::fromLatin1(povrat_robe::kPdfFolderKey), dir.path());
    FolderResolver folders(prefs, {});
    const povrat_robe::PovratPdfInput in = povrat(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        const QString path = tesmor::blockingWait(povrat_robe::generatePovratRobePDF(in, folders));
        benchmark::DoNotOptimize(path);
        // Runs on the first pass only, as the count is above zero afterwards.
        if (!pages) {
            auto doc = povrat_robe::buildPovratRobeDocument(in);
            doc->layout();
            pages = doc->pageCount();
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PovratPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which reads the platform when constructed; a value set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    tesmor::ensureFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

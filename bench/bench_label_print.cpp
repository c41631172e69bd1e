// Label and declaration sheets printed into a PDF printer as the makers
// print them (one raster per page, drawn losslessly), and one label page
// painted as the preview paints it. Targets on this machine class: a 20-page
// F-01 label print under 100 ms per page, a 10-page declaration print under
// 800 ms per page (one page raster held at a time), one F-01 page painted at
// scale 1 under 8 ms.
// Run: ./bench/bench_label_print (offscreen unless QT_QPA_PLATFORM is set).
#include "core/fonts/fonts.h"
#include "naljepnice/utils/custom_label_preview_painter.h"
#include "naljepnice/utils/label_preview_painter.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_printing.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

LabelPreviewPainter labelPage(int page)
{
    LabelPreviewPainter p;
    p.selectedColumns = {QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("jmj"), QStringLiteral("mpc")};
    for (int i = 0; i < 65; ++i)
        p.pageLabels.push_back(LabelItem{QStringLiteral("%1").arg(100000 + page * 65 + i),
                                         QStringLiteral("Kabel PP-Y 3x1,5 bijeli %1 m").arg(i), QStringLiteral("m"),
                                         1.5 + i, {}});
    return p;
}

CustomLabelPreviewPainter declarationPage()
{
    CustomLabelPreviewPainter p;
    p.baseFont = QGuiApplication::font();
    const DeclarationMap d{{QStringLiteral("multiline"),
                            QString::fromUtf8("Uvoznik: Tesmor elektro d.o.o., Ilica 12, Zagreb\n"
                                              "Zemlja podrijetla: EU\nProizvođač: vidi pakiranje")}};
    p.pageLabels = DeclarationPage(65, d);
    return p;
}

double maxRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

template <typename Painter> void printInto(benchmark::State &state, const QList<Painter> &pages, double ratio)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("ispis.pdf")));
        printer.setFullPage(true);
        naljepnice::printPages(printer, int(pages.size()), ratio,
                               [&pages](QPainter &p, int i) { pages[i].paintPageArea(p); });
    }
    // Seconds per page, printed as ms with --benchmark_counters_tabular.
    state.counters["per_page"] = benchmark::Counter(double(pages.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["max_rss_mb"] = maxRssMb();
}

void BM_LabelPrint20(benchmark::State &state)
{
    QList<LabelPreviewPainter> pages;
    for (int i = 0; i < 20; ++i)
        pages.push_back(labelPage(i));
    printInto(state, pages, naljepnice::labelPixelRatio(20));
}
BENCHMARK(BM_LabelPrint20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DeclarationPrint10(benchmark::State &state)
{
    const QList<CustomLabelPreviewPainter> pages(10, declarationPage());
    printInto(state, pages, naljepnice::kDeclarationPixelRatio);
}
BENCHMARK(BM_DeclarationPrint10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LabelPagePaint(benchmark::State &state)
{
    const LabelPreviewPainter page = labelPage(0);
    QImage img(naljepnice::pageRasterSize(1), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        page.paintPageArea(p);
    }
}
BENCHMARK(BM_LabelPagePaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tesmor::ensureFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

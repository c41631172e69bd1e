// Frame time of the stock table card with a 200-row page: a full repaint of
// the visible table and one scroll step. Target: each under 8 ms.
// Run: ./bench/bench_stock_table (offscreen unless QT_QPA_PLATFORM is set).
#include "app/theme/tesmor_material_theme.h"
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QList<StockRow> page200()
{
    QList<StockRow> rows;
    const char *prio[] = {"CRITICAL", "HIGH", "MEDIUM", "LOW"};
    const char *cls[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 200; ++i) {
        Json j{{"sku", std::to_string(100000 + i)},
               {"naziv", "Kabel PP-Y 3×1,5 Elkor bijeli " + std::to_string(i) + " dugi naziv artikla u dva retka"},
               {"supplier_name", "Elektromaterijal d.o.o."},
               {"supplier_id", 1 + i % 40},
               {"jmj", i % 3 ? "KOM" : "M"},
               {"wc_stock", i % 7 == 0 ? -2.0 : double(i % 50)},
               {"wc_low_stock_amount", 5},
               {"sold_qty_30d", 10 + i % 30},
               {"sold_qty_30d_prev", 12},
               {"sold_qty_30d_ly", i % 4 ? 8 : 0},
               {"target_stock", 40},
               {"suggested_qty", i % 5 ? 12 : 0},
               {"last_nabavna", 3.25},
               {"last_primka_date", "2025-03-07"},
               {"days_of_cover", 0.5 + i % 20},
               {"reorder_days", 3},
               {"target_cover_days", 14},
               {"class_abc", cls[i % 5]},
               {"priority", prio[i % 4]},
               {"urgent_flag", i % 6 == 0},
               {"reorder_flag", i % 4 == 0}};
        rows << StockRow::fromJson(j);
    }
    return rows;
}

struct Scene
{
    StockTableCard card{{}};
    Scene()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        card.resize(1400, 1518);
        card.setState(page200(), false, QStringLiteral("priority"), true,
                      [](const QString &sku) { return sku.endsWith(u'3'); }, false);
        card.show();
        QApplication::processEvents();
    }
};

std::unique_ptr<Scene> g_scene;

Scene &scene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

// The whole visible table (header and rows) painted anew.
void BM_StockTableFullRepaint(benchmark::State &state)
{
    StockTableView *v = scene().card.view();
    QImage frame(v->size(), QImage::Format_ARGB32_Premultiplied);
    // The table's own painting: the card behind it is not part of the frame.
    const auto flags = QWidget::RenderFlags(QWidget::DrawChildren);
    v->render(&frame, {}, {}, flags);
    for (auto _ : state) {
        v->render(&frame, {}, {}, flags);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_StockTableFullRepaint)->Unit(benchmark::kMillisecond);

// One wheel step (three rows) down the page, then the frame it shows.
void BM_StockTableScrollStep(benchmark::State &state)
{
    StockTableView *v = scene().card.view();
    QScrollBar *bar = v->verticalScrollBar();
    QImage frame(v->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int y = 0;
    for (auto _ : state) {
        y = (y + 3 * 54) % std::max(1, bar->maximum());
        bar->setValue(y);
        v->viewport()->render(&frame, {}, {}, QWidget::RenderFlags(QWidget::DrawChildren));
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_StockTableScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene.reset();
    return 0;
}

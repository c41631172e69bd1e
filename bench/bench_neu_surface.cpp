// Frame time of soft-shadow cards: 200 raised NeuCards in one scroll area.
// Run: ./bench/bench_neu_surface (offscreen unless QT_QPA_PLATFORM is set).
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
constexpr int kCards = 200;
constexpr int kColumns = 4;

struct Scene
{
    QScrollArea area;
    QWidget *content;
    explicit Scene(bool withText = true)
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        content = new QWidget;
        auto *grid = new QGridLayout(content);
        grid->setSpacing(12);
        for (int i = 0; i < kCards; ++i) {
            QWidget *label = withText ? new QLabel(QStringLiteral("Kartica %1\n12.345,67 €").arg(i + 1)) : new QWidget;
            label->setMinimumHeight(70);
            grid->addWidget(new NeuCard(label), i / kColumns, i % kColumns);
        }
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(1100, 1200);
        area.show();
        QApplication::processEvents();
    }
};

// Built on first use and taken down before the application object: widgets
// must not outlive it.
std::unique_ptr<Scene> g_scene, g_emptyScene;

Scene &scene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

Scene &emptyScene()
{
    if (!g_emptyScene)
        g_emptyScene = std::make_unique<Scene>(false);
    return *g_emptyScene;
}

// One frame while scrolling: the viewport repainted in full at a new offset.
void BM_ScrollFrame(benchmark::State &state)
{
    Scene &s = scene();
    QWidget *vp = s.area.viewport();
    QImage frame(vp->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = s.area.verticalScrollBar();
    int y = 0;
    vp->render(&frame); // warm the shadow cache
    for (auto _ : state) {
        y = (y + 37) % std::max(1, bar->maximum());
        bar->setValue(y);
        vp->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["cards_visible"] = double(kCards) * vp->height() / std::max(1, s.content->height());
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// All 200 cards painted at once (the whole scrolled content).
void BM_All200Cards(benchmark::State &state)
{
    Scene &s = scene();
    QImage frame(s.content->size(), QImage::Format_ARGB32_Premultiplied);
    s.content->render(&frame);
    for (auto _ : state) {
        s.content->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_All200Cards)->Unit(benchmark::kMillisecond);

// The same without the labels' text: what the cards themselves cost.
void BM_All200CardsNoText(benchmark::State &state)
{
    Scene &s = emptyScene();
    QImage frame(s.content->size(), QImage::Format_ARGB32_Premultiplied);
    s.content->render(&frame);
    for (auto _ : state) {
        s.content->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_All200CardsNoText)->Unit(benchmark::kMillisecond);

// The painter alone: 200 raised faces with shadows from the cache.
void BM_Paint200Surfaces(benchmark::State &state)
{
    QImage img(1100, 1200, QImage::Format_ARGB32_Premultiplied);
    NeuStyle s;
    s.depth = 3.2;
    s.intensity = 0.85;
    s.border = {true, QColor(0, 0, 0, 18), 1};
    s.setCorner(16);
    for (auto _ : state) {
        QPainter p(&img);
        for (int i = 0; i < kCards; ++i)
            NeuPaint::surface(p, QRectF(12 + (i % 4) * 270, 12 + (i / 4 % 10) * 118, 250, 100), s, false);
    }
}
BENCHMARK(BM_Paint200Surfaces)->Unit(benchmark::kMillisecond);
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
    g_emptyScene.reset();
    return 0;
}

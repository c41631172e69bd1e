// The customers list of 500 rows: sorting the answer, filling the card list
// and painting its first frame (target under 30 ms), and repainting the
// whole viewport (target under 8 ms), as a 1200 × 800 window shows it.
#include "app/theme/tesmor_material_theme.h"
#include "ponude/utils/catalogue_rules.h"
#include "ponude/widgets/catalogue_card_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QList<Kupac> customers()
{
    QList<Kupac> out;
    for (int i = 0; i < 500; ++i) {
        Kupac k;
        k.id = i + 1;
        // 7919 and 500 share no factor, so every number from 0 to 499 appears exactly once, out of
        // order: i = 1 gives 419, i = 2 gives 338. The sort therefore has real work and no ties.
        k.naziv = QStringLiteral("Kupac %1 d.o.o.").arg((i * 7919) % 500);
        // Every third customer has no address and every fourth no OIB, so the cards differ in
        // their number of lines and in their text.
        if (i % 3)
            k.adresa = QStringLiteral("Ulica %1, Zagreb").arg(i);
        if (i % 4)
            k.oib = QStringLiteral("%1").arg(10000000000LL + i * 37);
        out.push_back(k);
    }
    return out;
}

QList<CatalogueCard> cardsOf(const QList<Kupac> &list)
{
    QList<CatalogueCard> cards;
    cards.reserve(list.size());
    for (const Kupac &k : list) {
        CatalogueCard c;
        c.icon = QStringLiteral("person");
        c.title = k.naziv;
        if (k.adresa)
            c.items.push_back({QString(), *k.adresa, CatalogueCard::Item::Role::muted});
        // This line is added even without an OIB, showing a dash, so a card has one or two items.
        c.items.push_back({QString(), QStringLiteral("OIB: ") + k.oib.value_or(QStringLiteral("-")),
                           CatalogueCard::Item::Role::secondary});
        cards.push_back(std::move(c));
    }
    return cards;
}

void BM_FillAndFirstPaint500(benchmark::State &state)
{
    const QList<Kupac> answer = customers();
    CatalogueCardList list;
    list.resize(1200, 800);
    list.show();
    // Lets the pending show and resize events through, so that the viewport has its size before
    // the frame is allocated from it.
    QApplication::processEvents();
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A fresh copy for each iteration; otherwise every run after the first would sort a list
        // already in order.
        QList<Kupac> sorted = answer;
        ponude::catalogue::sortKupci(sorted, ponude::catalogue::KupciSortBy::naziv, false);
        list.setCards(cardsOf(sorted));
        // Item views may put layout off until later. Forcing it here keeps its cost inside the
        // iteration.
        list.doItemsLayout();
        list.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_FillAndFirstPaint500)->Unit(benchmark::kMillisecond);

void BM_RepaintViewport(benchmark::State &state)
{
    CatalogueCardList list;
    list.resize(1200, 800);
    list.show();
    // Filled before the loop, so the timed part is painting alone.
    list.setCards(cardsOf(customers()));
    QApplication::processEvents();
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    list.viewport()->render(&frame); // the shadow cache is warm, as after the first frame
    for (auto _ : state) {
        list.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_RepaintViewport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so the default must be set
    // before that. A value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TesmorMaterialTheme::install(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The offer editor with 300 items in its table: one keystroke in an item
// field (state, totals, pills and every row brought up to date, then the
// window's pending layout and paint), and a "%" re-pricing of all items.
// Targets: a keystroke under 16 ms, a re-pricing under 50 ms.
// Run: ./bench/bench_nova_ponuda (offscreen unless QT_QPA_PLATFORM is set).
#include "app/theme/tesmor_material_theme.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/widgets/neu_ponuda_animated_table.h"
#include "support/test_env.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Builds one offer editor against a local test server, fills it with 300 items through its state
// object, and times edits made on it in place. The three benchmarks share that one scene, so each
// starts from the figures the one before left. Each alternates two inputs, and handles events
// inside the timed loop so that the pending layout and paint are counted. The scene holds widgets,
// so it must be built after the application object and dropped before it.
struct Scene
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    // Declared last, so destroyed first, while the services it was built from still exist.
    std::unique_ptr<NovaPonudaScreen> screen;

    Scene()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        server.get("/public/ponude_settings_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json{{"value", 5}}}});
        });
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        NovaPonudaServices s{api, *env.prefs, logger, profiles, {}, {}};
        screen = std::make_unique<NovaPonudaScreen>(s);
        screen->resize(1400, 1000);
        screen->show();
        NovaPonudaScreenState *st = screen->state();
        // Each pass fills the entry fields, then the last call adds them as a row, so it must come
        // after the edits. Item 8 gets quantity 1 + 8 % 7 = 2, purchase price 3.25 + 8 = 11.25 and
        // margin 12 + 8 = 20.
        for (int i = 0; i < 300; ++i) {
            st->setSifra(QString::number(100000 + i));
            st->setNaziv(QStringLiteral("Kabel PP-Y 3×1,5 bijeli, kolut od 100 m, artikl ") + QString::number(i));
            st->editItemField(PonudaItemField::kolicina, QString::number(1 + i % 7));
            st->editItemField(PonudaItemField::nabavna, QString::number(3.25 + i % 40));
            st->editItemField(PonudaItemField::rabat, QStringLiteral("5"));
            st->editItemField(PonudaItemField::marza, QString::number(12 + i % 30));
            st->_dodajStavkuUTablicu();
        }
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        // Stops the whole run if an item did not arrive, as times for a shorter table would not be
        // comparable.
        if (screen->table()->rows().size() != 300)
            qFatal("table has %d rows", int(screen->table()->rows().size()));
    }
};

std::unique_ptr<Scene> g_scene;

Scene &scene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_KeystrokeInItemField(benchmark::State &state)
{
    Scene &s = scene();
    NovaPonudaScreenState *st = s.screen->state();
    // Parity picks the text: "12,5" first, then "12,55", so successive keystrokes in a run always
    // differ.
    int i = 0;
    for (auto _ : state) {
        // As typing "12,5" then "12,55" into "Nabavna (€)" of the entry card.
        st->editItemField(PonudaItemField::nabavna, (i++ % 2) ? QStringLiteral("12,55") : QStringLiteral("12,5"));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_KeystrokeInItemField)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInTableTotal(benchmark::State &state)
{
    // Fetched before the loop, so building the scene on first use is not timed.
    Scene &s = scene();
    NovaPonudaScreenState *st = s.screen->state();
    // Even passes divide the total by 1.01 and odd ones multiply it back, about 1000 to 990.10 to
    // 1000, so it does not drift however many iterations run.
    int i = 0;
    for (auto _ : state) {
        // A typed total re-prices every row: the rows' figures all change.
        st->_recalculateAll(st->zbrojMpc() * ((i++ % 2) ? 1.01 : 1 / 1.01));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_KeystrokeInTableTotal)->Unit(benchmark::kMillisecond);

void BM_PercentRepricing(benchmark::State &state)
{
    Scene &s = scene();
    NovaPonudaScreenState *st = s.screen->state();
    int i = 0;
    for (auto _ : state) {
        // The first pass cuts by 500 / 105 = 4.762 %, the next adds 5 %: 0.95238 × 1.05 = 1, so
        // prices return to where they were, rounding aside.
        st->_recalculateAllByPercent((i++ % 2) ? 5.0 : -100.0 * 5 / 105);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PercentRepricing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A global would otherwise outlive the application, which ends with main.
    g_scene.reset();
    return 0;
}

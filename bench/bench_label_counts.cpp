// Both label makers on screen while "Broj ponavljanja" is typed as a person
// types it, key by key: 1 -> 99999 -> 1 -> 50000, each count selected and
// typed over, in the wide layout (1600 x 1000) and the narrow one
// (900 x 1000). Every key is answered in full: the pages rebuilt, the
// window repainted. Reported beside the targets: the slowest key (target
// under 200 ms; on a busy machine the key's own CPU time beside it) and the
// largest resident memory seen after a key (target under 400 MB), with the
// process's own peak.
// Measured on the 2-core class of machine under a load of about 16 (other
// builds beside it), slowest key wall / CPU, most memory after a key:
//   before the page list's header and large surfaces were bounded: labels,
//   wide 518 s, 10.4 GB peak (the key from 99,999 back to 1); the others
//   110 / 35 / 175 ms, 93-124 MB;
//   after: labels wide 196-254 / 174-212 ms, 93-104 MB; labels narrow
//   183-218 / 109-176 ms, 122-124 MB; declarations 17-105 / 13-26 ms,
//   100-124 MB. A labels key costs more than a declarations key at every
//   count, more in the wide layout (two full pages in view); where that time
//   goes was not measured.
// Run: ./bench/bench_label_counts (offscreen unless QT_QPA_PLATFORM is set).
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/page_stack.h"
#include "core/fonts/fonts.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "naljepnice/vm/custom_label_preview_state.h"
#include "naljepnice/vm/label_preview_state.h"
#include "support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// The CPU time of this thread, in ms: a key's own work, whatever else the
// machine runs meanwhile.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct Maker
{
    TestServer server;
    TestEnv env;
    QTemporaryDir cacheDir;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    QWidget window;
    NeuField *repeat = nullptr;

    Maker(bool declarations, int width)
    {
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(width, 1000);
        QWidget *screen = nullptr;
        if (declarations) {
            auto *s = new CustomLabelPreviewScreen(DeclarationMakerServices{*env.prefs, logger});
            s->state()->setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o., Ilica 12, Zagreb\n"
                                                        "Zemlja podrijetla: EU"));
            repeat = s->repeatField();
            screen = s;
        } else {
            auto *s = new LabelPreviewScreen(LabelMakerServices{api, *env.prefs, logger, cacheDir.path()},
                                             {LabelItem{QStringLiteral("100234"),
                                                        QStringLiteral("Kabel PP-Y 3x1,5 bijeli"),
                                                        QStringLiteral("m"), 1.45, {}}});
            repeat = s->repeatField();
            screen = s;
        }
        window.layout()->addWidget(new PageStack(screen));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the maker's window did not show");
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        window.repaint();
    }
    // Selects the field's text and types `count` key by key; the slowest
    // key's answer in ms (wall clock), its CPU time into `slowestCpu`.
    double type(const QString &count, double &mostMb, double &slowestCpu)
    {
        QWidget *editor = repeat->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        settle();
        double slowest = 0;
        for (const QChar c : count) {
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            QTest::keyClick(editor, c.toLatin1());
            settle();
            slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e6);
            slowestCpu = std::max(slowestCpu, threadCpuMs() - cpu);
            mostMb = std::max(mostMb, residentMb());
        }
        return slowest;
    }
};

void BM_CountSteps(benchmark::State &state)
{
    const bool declarations = state.range(0) != 0;
    const int width = int(state.range(1));
    double slowest = 0, slowestCpu = 0, mostMb = 0;
    for (auto _ : state) {
        Maker maker(declarations, width);
        for (const QString &count :
             {QStringLiteral("1"), QStringLiteral("99999"), QStringLiteral("1"), QStringLiteral("50000")})
            slowest = std::max(slowest, maker.type(count, mostMb, slowestCpu));
    }
    state.counters["slowest_key_ms"] = slowest;
    state.counters["slowest_key_cpu_ms"] = slowestCpu;
    state.counters["target_key_ms"] = 200;
    state.counters["most_rss_mb"] = mostMb;
    state.counters["peak_rss_mb"] = peakMb();
    state.counters["target_mb"] = 400;
    state.SetLabel(std::string(declarations ? "declarations" : "labels") + (width >= 1000 ? ", wide" : ", narrow"));
}
BENCHMARK(BM_CountSteps)
    ->ArgsProduct({{0, 1}, {1600, 900}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TesmorMaterialTheme::ensureFonts();
    TesmorMaterialTheme::install(false);
    tesmor::ensureFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

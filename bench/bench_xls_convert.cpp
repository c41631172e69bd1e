// Converts a legacy .xls to .xlsx the way an import does and reports rows per
// second. Without arguments a 50,000-row export is generated; pass
// --xls=/path/to/file.xls to measure a real one.
//   bench_xls_convert --convert=IN.xls [--out=OUT.xlsx]
//                                      one conversion in a fresh process: prints the rows, the
//                                      cells and the milliseconds (bench/compare_peers.py)
#include "core/convert/xls_to_xlsx.h"

#include "support/biff8_writer.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <benchmark/benchmark.h>

namespace {

QString g_source;   // the .xls being measured (a copy inside g_work)
// Set once in main from the trial conversion, before the benchmarks run; the timed loop doesn't
// count rows itself.
qint64 g_rows = 0;  // rows with at least one value

// Every value comes from the row number alone, so each run measures the same workbook. Row 0 holds
// the header and data starts at row 1, giving rows + 1 sheet rows.
QString makeExport(const QString &dir, int rows)
{
    static const QStringList names{
        QStringLiteral("Kabel PP-Y 3x1,5 mm² crni"), QStringLiteral("Utičnica šuko bijela"),
        QStringLiteral("Žarulja LED E27 9 W topla"), QStringLiteral("Sklopka izmjenična, čelična"),
        QStringLiteral("Razvodna kutija Ø 80"),     QStringLiteral("Prekidač serijski, crni"),
    };
    Biff8Writer w;
    const int s = w.addSheet(QStringLiteral("Prodaja"));
    const QStringList header{QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("Količina"),
                             QStringLiteral("Cijena"), QStringLiteral("Datum"), QStringLiteral("Iznos")};
    for (int c = 0; c < header.size(); ++c)
        w.setText(s, 0, c, header[c]);
    const QDate start(2024, 1, 1);
    for (int r = 1; r <= rows; ++r) {
        const double price = 0.5 + (r % 997) * 0.37;
        const int qty = 1 + r % 40;
        w.setNumber(s, r, 0, 100000 + r);
        // The name repeats every 6 rows and the suffix every 2,000, so there are 6,000 different
        // texts: with 50,000 rows each one occurs eight or nine times.
        w.setText(s, r, 1, names[r % names.size()] + QStringLiteral(" %1").arg(r % 2000));
        w.setNumber(s, r, 2, qty);
        w.setNumber(s, r, 3, price);
        // 2024 has 366 days, so the remainder keeps every date within that year: r = 365 gives 31
        // December and r = 366 is back at 1 January.
        w.setDate(s, r, 4, start.addDays(r % 366));
        w.setMoney(s, r, 5, qty * price);
    }
    const QString path = QDir(dir).filePath(QStringLiteral("izvoz_50000.xls"));
    if (!w.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void BM_XlsToXlsx(benchmark::State &state)
{
    for (auto _ : state) {
        const ConversionResult res = await(XlsXlsxConverter::ensureXlsx(g_source, true, [](const QString &) {}));
        benchmark::DoNotOptimize(res.path);
    }
    state.counters["rows"] = double(g_rows);
    // The counter is divided by the elapsed time of all iterations, hence the multiplication:
    // 50,000 rows converted 4 times in 2 s give 100,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(g_rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time includes what await spends waiting, which the CPU time of this thread would leave out.
BENCHMARK(BM_XlsToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Handled before the application object and the benchmark library are set up; the first
    // --convert= found decides, and the process ends with it.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (!a.startsWith(QLatin1String("--convert=")))
            continue;
        QElapsedTimer t;
        t.start();
        QString out;
        // All arguments are searched again, so --out= may stand before or after --convert=; the
        // last one given wins.
        for (int j = 1; j < argc; ++j)
            if (const QString o = QString::fromLocal8Bit(argv[j]); o.startsWith(QLatin1String("--out=")))
                out = o.mid(6);
        QTemporaryDir work;
        if (out.isEmpty())
            out = QDir(work.path()).filePath(QStringLiteral("out.xlsx"));
        // 10 is the length of "--convert=", leaving just the path.
        const XlsConversionOutcome res = XlsXlsxConverter::convertFile(a.mid(10), out);
        if (!res.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(res.error));
            return 1;
        }
        std::printf("%lld %lld %lld\n", static_cast<long long>(res.rows), static_cast<long long>(res.cells),
                    static_cast<long long>(t.elapsed()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    // Must outlive the benchmark run: g_source lies in this folder, which is deleted when main
    // returns.
    QTemporaryDir work;
    QString given;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--xls=")))
            given = a.mid(6);
        else
            rest.push_back(argv[i]);
    }
    if (given.isEmpty()) {
        g_source = makeExport(work.path(), 50000);
    } else {
        // Work on a copy so that the sibling .xlsx lands in the private folder.
        g_source = QDir(work.path()).filePath(QFileInfo(given).fileName());
        if (!QFile::copy(given, g_source))
            qFatal("cannot read %s", qPrintable(given));
    }
    // An untimed trial run that supplies the row count and stops the program on an unreadable file
    // before anything is measured.
    const XlsConversionOutcome probe =
        XlsXlsxConverter::convertFile(g_source, QDir(work.path()).filePath(QStringLiteral("probe.xlsx")));
    if (!probe.ok)
        qFatal("cannot convert %s: %s", qPrintable(g_source), qPrintable(probe.error));
    g_rows = probe.rows;

    int restc = int(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

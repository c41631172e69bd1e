// Import parser throughput and memory.
//
//   bench_import_parsers                          generated 500,000-row CSV and 200,000-row XLSX
//   bench_import_parsers --file=PATH [--parser=sales|wholesale|primke]
//                                                 the same measurement on a real export
//   bench_import_parsers --generate=DIR           writes the two generated files to DIR
// Google Benchmark flags (--benchmark_filter=..., --benchmark_repetitions=...) pass through.
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/models/data/sales_file_parser.h"
#include "features/wholesale/models/data/wholesale_file_parser.h"
#include "support/xlsx_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

const char *kSkus[] = {"KAB-3X1.5", "SKLOP-16A", "ZAR-LED-9W", "UTIC-SCH", "CIJEV-20", "OSIG-B16", "PRIK-3P", "SVJ-E27"};
const char *kNames[] = {"Kabel PP-Y 3x1,5 mm2", "Sklopka 16 A bijela", "Žarulja LED 9 W E27", "Utičnica šuko",
                        "Cijev instalacijska 20 mm", "Osigurač automatski B16", "Produžni kabel 3 utičnice", "Grlo E27"};

QByteArray generatedCsv(int rows)
{
    QByteArray out;
    out.reserve(qsizetype(rows) * 104);
    out += "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO;BLAGAJNA;OPERATER\n";
    char line[256];
    for (int i = 0; i < rows; ++i) {
        const int day = 1 + (i / 1500) % 28, month = 1 + (i / 42000) % 12;
        const int qty = 1 + i % 7;
        const int cents = 99 + (i * 37) % 9000;
        const int n = std::snprintf(line, sizeof line, "%d;%02d.%02d.2024;%s-%d;%s;%s;%d,00;%d,%02d;%d,%02d;%d;Operater %d\n",
                                    100000 + i / 3, day, month, kSkus[i % 8], i % 5000, kNames[i % 8],
                                    i % 11 == 0 ? "m" : "kom", qty, cents / 100, cents % 100, qty * cents / 100,
                                    qty * cents % 100, 1 + i % 3, 1 + i % 9);
        out.append(line, n);
    }
    return out;
}

QByteArray generatedXlsx(int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("promet.xlsx"));
    const QStringList header = {"BROJ", "DATUM", "SIFRA", "NAZIV", "JMJ", "KOLICINA", "MPC", "UKUPNO",
                                "NABCIJENA", "PDV_", "OSNOVICA", "ZARADA"};
    fixtures::writeWorkbookFile(path, rows + 1, [&](int r, QVariantList &c) {
        if (r == 0) {
            for (const QString &h : header)
                c << h;
            return;
        }
        const int i = r - 1;
        const double mpc = 0.99 + (i * 37 % 9000) / 100.0;
        const int qty = 1 + i % 7;
        c << 100000 + i / 3 << QDate(2024, 1 + (i / 20000) % 12, 1 + (i / 700) % 28)
          << QStringLiteral("%1-%2").arg(QLatin1String(kSkus[i % 8])).arg(i % 5000) << QString::fromUtf8(kNames[i % 8])
          << QStringLiteral("kom") << qty << mpc << mpc * qty << mpc * 0.6 << 25 << mpc * qty / 1.25 << mpc * qty * 0.2;
    });
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Resident set now and at its peak (kB), from /proc.
qint64 procStatus(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stoll(line.substr(k.size()));
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What the records themselves occupy: the vector's slots plus every string
// buffer once (the parsers share date and unit texts between records).
template <typename T, typename Strings>
double recordsMB(const std::vector<T> &v, Strings strings)
{
    QSet<const void *> seen;
    double bytes = double(v.capacity() * sizeof(T));
    auto add = [&](const QString &s) {
        if (s.isEmpty() || seen.contains(s.constData()))
            return;
        seen.insert(s.constData());
        bytes += double(s.capacity()) * 2 + 32;
    };
    for (const T &r : v)
        strings(r, add);
    return bytes / (1024 * 1024);
}

void saleStrings(const SaleRecord &r, const std::function<void(const QString &)> &add)
{
    add(r.date), add(r.sku), add(r.productName), add(r.jmj);
    for (const auto *o : {&r.docNoLabel, &r.customerCode, &r.customerName, &r.opis})
        if (*o)
            add(**o);
}
void primkaStrings(const PrimkaLineRow &r, const std::function<void(const QString &)> &add)
{
    add(r.docDate), add(r.supplier), add(r.sku);
    for (const auto *o : {&r.supplierOib, &r.supplierMjesto, &r.naziv, &r.jmj})
        if (*o)
            add(**o);
}

template <typename Parse, typename Strings>
void measure(benchmark::State &state, const QByteArray &bytes, const QString &name, Parse parse, Strings strings)
{
    // One cold run first: its peak memory counts, and its time shows what a
    // fresh process pays for touching new memory (very costly in sandboxed
    // virtual machines). The timed runs then reuse the heap the cold run left.
    resetPeak();
    const qint64 before = procStatus("VmRSS");
    QElapsedTimer cold;
    cold.start();
    size_t rows = 0;
    double ownMB = 0;
    {
        auto records = parse(bytes, name);
        state.counters["cold_ms"] = double(cold.elapsed());
        state.counters["peak_MB"] = double(procStatus("VmHWM") - before) / 1024;
        rows = records.size();
        ownMB = recordsMB(records, strings);
    }
    state.counters["records_MB"] = ownMB;
    state.counters["peak/records"] = ownMB > 0 ? state.counters["peak_MB"] / ownMB : 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto records = parse(bytes, name);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(double(bytes.size()) / (1024 * 1024),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void runSales(benchmark::State &s, const QByteArray &b, const QString &n)
{
    measure(s, b, n, &SalesFileParser::parseFileSync, saleStrings);
}
void runWholesale(benchmark::State &s, const QByteArray &b, const QString &n)
{
    measure(s, b, n, &WholesaleFileParser::parseFileSync, saleStrings);
}
void runPrimke(benchmark::State &s, const QByteArray &b, const QString &n)
{
    measure(s, b, n, &PrimkeFileParserIsolate::parseSync, primkaStrings);
}

} // namespace

int main(int argc, char **argv)
{
    QString file, parser = QStringLiteral("sales");
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--file=")))
            file = a.mid(7);
        else if (a.startsWith(QLatin1String("--parser=")))
            parser = a.mid(9);
        else if (a.startsWith(QLatin1String("--generate="))) {
            // Writes the two generated exports for inspection or other tools.
            const QDir dir(a.mid(11));
            QFile csv(dir.filePath(QStringLiteral("promet_500000.csv")));
            if (!csv.open(QIODevice::WriteOnly) || csv.write(generatedCsv(500'000)) < 0)
                return 1;
            QFile xlsx(dir.filePath(QStringLiteral("promet_200000.xlsx")));
            if (!xlsx.open(QIODevice::WriteOnly) || xlsx.write(generatedXlsx(200'000)) < 0)
                return 1;
            return 0;
        }
        else
            rest.push_back(argv[i]);
    }
    // Keep freed memory in the process so that repeated runs measure the
    // parser, not the kernel handing out fresh pages.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());

    static QByteArray csvBytes, xlsxBytes, fileBytes;
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 1;
        }
        fileBytes = f.readAll();
        const QString name = QFileInfo(file).fileName();
        auto run = parser == u"wholesale" ? runWholesale : parser == u"primke" ? runPrimke : runSales;
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("%1/%2").arg(parser, name)),
                                     [run, name](benchmark::State &s) { run(s, fileBytes, name); })
            ->UseManualTime()->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    } else {
        benchmark::RegisterBenchmark("SalesCsv/500000", [](benchmark::State &s) {
            if (csvBytes.isEmpty())
                csvBytes = generatedCsv(500'000);
            runSales(s, csvBytes, QStringLiteral("promet.csv"));
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("SalesXlsx/200000", [](benchmark::State &s) {
            if (xlsxBytes.isEmpty())
                xlsxBytes = generatedXlsx(200'000);
            runSales(s, xlsxBytes, QStringLiteral("promet.xlsx"));
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

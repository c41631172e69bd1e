// Import parser throughput and memory.
//
//   bench_import_parsers                          generated 500,000-row CSV and 200,000-row XLSX
//   bench_import_parsers --file=PATH [--parser=sales|wholesale|primke]
//                                                 the same measurement on a real export
//   bench_import_parsers --generate=DIR           writes the generated files to DIR (also realistic
//                                                 till exports: CR LF, Croatian letters, 8/18 columns,
//                                                 three encodings; wholesale and goods-receipt files;
//                                                 a month of delivery notes for the demo server; retail,
//                                                 wholesale and goods-receipt workbooks written as streaming
//                                                 exporters write them, with shared and with inline texts;
//                                                 the retail export as a 50,000-row legacy .xls; two
//                                                 supplier offers as PDFs for the document reader; a
//                                                 one-day daily-takings workbook for the settings' data tools)
//   bench_import_parsers --parse=PATH [--parser=…] one parse in a fresh process: prints rows and ms
//                        [--parts=N]            (sales CSV) read whole, then in N parts on N threads
//                                                 (bench/compare_peers.py times it beside other readers)
// Google Benchmark flags (--benchmark_filter=..., --benchmark_repetitions=...) pass through.
#include "core/imports/import_cell_readers.h"
#include "features/primke/data/primke_file_parser.h"
#include "support/biff8_writer.h"
#include "support/doc_parse_fixtures.h"
#include "support/primke_fixtures.h"
#include "support/till_exports.h"
#include "features/sales/data/sales_file_parser.h"
#include "features/wholesale/data/wholesale_file_parser.h"
#include "utils/sha256.h"

#include <QGuiApplication>
#include "support/xlsx_fixtures.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace {

using fixtures::Encoding;
using fixtures::kSkus;
using fixtures::kTillNames;
using fixtures::tillCsv;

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

QByteArray wholesaleCsv(int rows)
{
    QString out = QStringLiteral("SIFRA;NAZIV_KUPCA;BROJ;DATUM;SIFRA_ROBE;NAZIV_ROBE;OPIS;KOLIČINA;CIJENA;IZNOS_RABATA;"
                                 "IZNOS_BEZ_PDV\r\n");
    out.reserve(qsizetype(rows) * 130);
    for (int i = 0; i < rows; ++i) {
        const int qty = 1 + i % 40;
        const qint64 cents = 99 + (i * 37) % 90000;
        out += QStringLiteral("K%1;\"Elektro Čakovec d.o.o. %1\";VP-%2;%3.%4.2024.;%5-%6;%7;;%8;%9,%10;0,00;%11,%12\r\n")
                   .arg(i % 300)
                   .arg(20000 + i / 12)
                   .arg(1 + (i / 700) % 28, 2, 10, QLatin1Char('0'))
                   .arg(1 + (i / 20000) % 12, 2, 10, QLatin1Char('0'))
                   .arg(QLatin1String(kSkus[i % 8]))
                   .arg(i % 5000)
                   .arg(QString::fromUtf8(kTillNames[i % 8]).remove(u';'))
                   .arg(qty)
                   .arg(cents / 100)
                   .arg(cents % 100, 2, 10, QLatin1Char('0'))
                   .arg(cents * qty / 100)
                   .arg(cents * qty % 100, 2, 10, QLatin1Char('0'));
    }
    return out.toUtf8();
}

// A month of delivery notes as the shop's wholesale export writes them, for
// trying the import by hand: last month's weekdays, customers K001..K040 of
// the demo server, catalogue article codes, and now and then a rental
// ("najam") or service ("usluga") line in OPIS for the exclusion rules.
QByteArray deliveryNotesCsv(const QDate &today)
{
    QString out = QStringLiteral("SIFRA;NAZIV_KUPCA;BROJ;DATUM;SIFRA_ROBE;NAZIV_ROBE;OPIS;KOLIČINA;CIJENA;IZNOS_RABATA;"
                                 "IZNOS_BEZ_PDV\r\n");
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    int doc = 90000, n = 0;
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        for (int note = 0; note < 4; ++note, ++doc) {
            const int customer = 1 + (doc * 7) % 40;
            for (int line = 0; line < 1 + doc % 5; ++line, ++n) {
                const bool special = line == 0 && doc % 6 == 0;
                const bool rental = special && doc % 12 == 0;
                const int qty = special ? 1 : 1 + (n * 13) % 24;
                const qint64 cents = special ? 4500 + (doc % 9) * 1000 : 150 + (n * 379) % 6000;
                const qint64 discount = special ? 0 : cents * qty / 20;
                const qint64 net = cents * qty - discount;
                auto money = [](qint64 c) {
                    return QStringLiteral("%1,%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
                };
                out += QStringLiteral("K%1;\"%2\";VP-%3;%4;%5;%6;%7;%8;%9;-%10;%11\r\n")
                           .arg(customer, 3, 10, QLatin1Char('0'))
                           .arg(QStringLiteral("Kupac %1 d.o.o.").arg(customer))
                           .arg(doc)
                           .arg(d.toString(QStringLiteral("dd.MM.yyyy.")))
                           .arg(special ? (rental ? QStringLiteral("NAJAM") : QStringLiteral("USLUGA"))
                                        : QStringLiteral("%1%2%3")
                                              .arg((n * 5) % 19, 2, 10, QLatin1Char('0'))
                                              .arg((n * 3) % 16, 2, 10, QLatin1Char('0'))
                                              .arg(n % 10))
                           .arg(special ? (rental ? QStringLiteral("Najam opreme") : QStringLiteral("Usluga montaže"))
                                        : QString::fromUtf8(kTillNames[n % 8]).remove(u';'))
                           .arg(special ? (rental ? QStringLiteral("najam skele 3 dana")
                                                  : QStringLiteral("usluga montaže rasvjete"))
                                        : QString())
                           .arg(qty)
                           .arg(money(cents))
                           .arg(money(discount))
                           .arg(money(net));
            }
        }
    }
    return out.toUtf8();
}

QByteArray primkeCsv(int rows)
{
    QString out = QStringLiteral("BROJ;DATUM;NAZIV DOBAVLJACA;MJESTO;PDV ID BR OIB;SIFRA ROBE;NAZIV ROBE USLUGE;JMJ;"
                                 "KOLICINA;NABCIJENA;MPC\r\n");
    out.reserve(qsizetype(rows) * 130);
    for (int i = 0; i < rows; ++i) {
        const qint64 cents = 99 + (i * 37) % 90000;
        out += QStringLiteral("%1;%2.%3.2024;Veletrgovina Đakovo d.o.o. %4;Đakovo;%5;%6-%7;%8;kom;%9;%10,%11;%12,%13\r\n")
                   .arg(500 + i / 20)
                   .arg(1 + (i / 400) % 28, 2, 10, QLatin1Char('0'))
                   .arg(1 + (i / 10000) % 12, 2, 10, QLatin1Char('0'))
                   .arg(i % 40)
                   .arg(12345678900LL + i % 40)
                   .arg(QLatin1String(kSkus[i % 8]))
                   .arg(i % 5000)
                   .arg(QString::fromUtf8(kTillNames[i % 8]).remove(u';'))
                   .arg(1 + i % 50)
                   .arg(cents * 6 / 1000)
                   .arg(cents * 6 / 10 % 100, 2, 10, QLatin1Char('0'))
                   .arg(cents / 100)
                   .arg(cents % 100, 2, 10, QLatin1Char('0'));
    }
    return out.toUtf8();
}

// A daily-takings workbook of one day (yesterday) as the settings' data tools
// import it: two rows of manual sales, summed into one day, and the day's
// visitors.
QByteArray dailySalesDemoWorkbook()
{
    const QString day = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const auto row = [](std::initializer_list<QVariant> cells) { return QVariantList(cells); };
    return fixtures::writtenWorkbook(QList<fixtures::SheetRows>{
        {QStringLiteral("manual_sales"),
         {row({"sale_date", "shift", "rosvika_mp", "rosvika_vp", "melvira_mp", "melvira_vp", "web_mp", "web_vp",
               "saved_at_utc"}),
          row({day, "prva", 812.40, 120.0, 655.10, 0.0, 140.0, 0.0, day + QStringLiteral(" 18:05")}),
          row({day, "druga", 310.0, 0.0, 290.5, 45.0, 0.0, 0.0, QVariant()})}},
        {QStringLiteral("visitors"), {row({"sale_date", "jutro", "poslijepodne"}), row({day, 64, 71})}},
    });
}

QByteArray generatedXlsx(int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("promet.xlsx"));
    const QStringList header = {"BROJ",     "DATUM",    "SIFRA", "NAZIV", "JMJ",         "KOLICINA",
                                "MPC",      "UKUPNO",   "NABCIJENA", "PDV_", "OSNOVICA", "ZARADA",
                                "NAB_VRIJ", "PDV1",     "IZNOS_MARZE", "POPUST_", "POPUST", "BLAGAJNA"};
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
          << QStringLiteral("kom") << qty << mpc << mpc * qty << mpc * 0.6 << 25 << mpc * qty / 1.25 << mpc * qty * 0.2
          << mpc * 0.6 * qty << mpc * qty * 0.2 << mpc * qty * 0.2 << 0 << 0.0 << 1 + i % 3;
    });
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Workbook rows of the retail till export (18 columns) and of the wholesale
// export: the values of tillCsv and wholesaleCsv, numbers as numbers, dates
// as dates, now and then an ampersand, angle brackets or a line break in a
// name, so that a workbook written with inline texts holds entity and
// character references.
void tillRow(int r, QVariantList &c)
{
    if (r == 0) {
        for (const char *h : {"BROJ", "DATUM", "ŠIFRA", "NAZIV", "JMJ", "KOLIČINA", "MPC", "UKUPNO", "NABCIJENA", "NAB_VRIJ",
                              "PDV_", "PDV1", "OSNOVICA", "IZNOS_MARZE", "ZARADA", "POPUST_", "POPUST", "BLAGAJNA"})
            c << QString::fromUtf8(h);
        return;
    }
    const int i = r - 1;
    const int qty = 1 + i % 7;
    const qint64 cents = 99 + (i * 37) % 90000, cost = cents * 6 / 10, base = cents * qty * 100 / 125;
    QString name = QString::fromUtf8(kTillNames[i % 8]);
    if (i % 13 == 0)
        name += QStringLiteral(" <rezano> & pakirano");
    c << 100000 + i / 3 << QDate(2024, 1 + (i / 42000) % 12, 1 + (i / 1500) % 28)
      << QStringLiteral("%1-%2").arg(QLatin1String(kSkus[i % 8])).arg(i % 5000)
      << QStringLiteral("%1 %2").arg(name).arg(i % 5000) << (i % 11 == 0 ? QStringLiteral("m") : QStringLiteral("kom"))
      << qty << cents / 100.0 << cents * qty / 100.0 << cost / 100.0 << cost * qty / 100.0 << 25
      << (cents * qty - base) / 100.0 << base / 100.0 << (base - cost * qty) / 100.0 << (base - cost * qty) / 100.0 << 0
      << 0.0 << 1 + i % 3;
}

void wholesaleRow(int r, QVariantList &c)
{
    if (r == 0) {
        for (const char *h : {"SIFRA", "NAZIV_KUPCA", "BROJ", "DATUM", "SIFRA_ROBE", "NAZIV_ROBE", "OPIS", "KOLIČINA",
                              "CIJENA", "IZNOS_RABATA", "IZNOS_BEZ_PDV"})
            c << QString::fromUtf8(h);
        return;
    }
    const int i = r - 1;
    const int qty = 1 + i % 40;
    const qint64 cents = 99 + (i * 37) % 90000;
    c << QStringLiteral("K%1").arg(i % 300) << QStringLiteral("Elektro Čakovec d.o.o. %1").arg(i % 300)
      << QStringLiteral("VP-%1").arg(20000 + i / 12) << QDate(2024, 1 + (i / 20000) % 12, 1 + (i / 700) % 28)
      << QStringLiteral("%1-%2").arg(QLatin1String(kSkus[i % 8])).arg(i % 5000)
      << QString::fromUtf8(kTillNames[i % 8]).remove(u';')
      << (i % 17 == 0 ? QStringLiteral("usluga montaže\r\nrasvjete & razvoda") : QVariant())
      << qty << cents / 100.0 << 0.0 << cents * qty / 100.0;
}

// The retail till export as a legacy .xls (BIFF8), as an office suite
// saves it: the rows of tillRow on a first sheet (texts in the shared-string
// table, whole numbers packed as MULRK runs, money "#,##0.00", dates
// "dd.mm.yyyy"), a sheet of daily totals and a sheet of notes.
QByteArray tillXls(int rows)
{
    Biff8Writer w;
    w.setPackNumbers(true);
    const int sales = w.addSheet(QStringLiteral("Promet"));
    const int days = w.addSheet(QStringLiteral("Sažetak po danima"));
    const int notes = w.addSheet(QStringLiteral("Napomene"));
    QVariantList c;
    std::map<QDate, std::pair<double, int>> perDay;
    for (int r = 0; r <= rows; ++r) {
        c.clear();
        tillRow(r, c);
        for (int col = 0; col < c.size(); ++col) {
            const QVariant &v = c[col];
            switch (v.typeId()) {
            case QMetaType::QString: w.setText(sales, r, col, v.toString()); break;
            case QMetaType::QDate: w.setDate(sales, r, col, v.toDate(), Biff8Writer::DateStyle::CustomDate); break;
            case QMetaType::Int: w.setNumber(sales, r, col, v.toInt()); break;
            default: w.setMoney(sales, r, col, v.toDouble());
            }
        }
        if (r > 0) {
            auto &day = perDay[c[1].toDate()];
            day.first += c[7].toDouble();
            ++day.second;
        }
    }
    w.setText(days, 0, 0, QStringLiteral("Datum"));
    w.setText(days, 0, 1, QStringLiteral("Broj stavki"));
    w.setText(days, 0, 2, QStringLiteral("Ukupno (€)"));
    int r = 1;
    for (const auto &[day, total] : perDay) {
        w.setDate(days, r, 0, day, Biff8Writer::DateStyle::BuiltinDate);
        w.setNumber(days, r, 1, total.second);
        w.setMoney(days, r, 2, total.first, Biff8Writer::MoneyStyle::Currency);
        ++r;
    }
    w.setText(notes, 0, 0, QStringLiteral("Izvoz prometa blagajni; iznosi s PDV-om, količine u jedinici mjere artikla."));
    w.setText(notes, 1, 0, QStringLiteral("Izradio: Đurđica Šimić, Čakovec"));
    w.setDateTime(notes, 2, 0, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 0)));
    return w.build();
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
    measure(s, b, n, [](const QByteArray &bytes, const QString &name) { return SalesFileParser::parseFileSync(bytes, name); }, saleStrings);
}
void runWholesale(benchmark::State &s, const QByteArray &b, const QString &n)
{
    measure(s, b, n, [](const QByteArray &bytes, const QString &name) { return WholesaleFileParser::parseFileSync(bytes, name); }, saleStrings);
}
void runPrimke(benchmark::State &s, const QByteArray &b, const QString &n)
{
    measure(s, b, n, [](const QByteArray &bytes, const QString &name) { return PrimkeFileParserIsolate::parseSync(bytes, name); }, primkaStrings);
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
            // Writes the generated exports for inspection and for the
            // side-by-side comparison with other readers (compare_peers.py).
            const QDir dir(a.mid(11));
            auto write = [&](const char *name, const QByteArray &bytes) {
                QFile f(dir.filePath(QString::fromLatin1(name)));
                return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            };
            // The same rows twice, as exporters that stream write them: texts
            // in a shared-string table and inline (NAME_shared_ROWS.xlsx,
            // NAME_inline_ROWS.xlsx); both must read to the same records.
            auto streamed = [&](const char *name, int rows, void (*row)(int, QVariantList &)) {
                for (const auto texts : {fixtures::TextCells::Shared, fixtures::TextCells::Inline}) {
                    const QString file = QStringLiteral("%1_%2_%3.xlsx")
                                             .arg(QLatin1String(name),
                                                  texts == fixtures::TextCells::Shared ? QStringLiteral("shared")
                                                                                       : QStringLiteral("inline"))
                                             .arg(rows);
                    if (!fixtures::writeStreamedWorkbookFile(dir.filePath(file), rows + 1, row, texts))
                        return false;
                }
                return true;
            };
            // The supplier offers are drawn as PDFs, which needs the fonts.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication gui(argc, argv);
            const bool ok = write("promet_500000.csv", generatedCsv(500'000))
                && write("till8_utf8_500000.csv", tillCsv(500'000, 8, Encoding::Utf8))
                && write("till8_bom_500000.csv", tillCsv(500'000, 8, Encoding::Utf8Bom))
                && write("till8_cp1250_500000.csv", tillCsv(500'000, 8, Encoding::Windows1250))
                && write("till18_utf8_500000.csv", tillCsv(500'000, 18, Encoding::Utf8))
                && write("till18_bom_500000.csv", tillCsv(500'000, 18, Encoding::Utf8Bom))
                && write("till18_cp1250_500000.csv", tillCsv(500'000, 18, Encoding::Windows1250))
                && write("vp_200000.csv", wholesaleCsv(200'000)) && write("primke_100000.csv", primkeCsv(100'000))
                && write("promet_200000.xlsx", generatedXlsx(200'000))
                && write("otpremnice_prosli_mjesec.csv", deliveryNotesCsv(QDate::currentDate()))
                // Goods-receipt exports for trying the receipts screen and for its import benchmark.
                && write("primke_cp1250_2000.csv", fixtures::primkeCsv1250(2000))
                && write("primke_2000.xlsx", fixtures::primkeXlsx(2000))
                && write("primke_2000.xls", fixtures::primkeXls(2000))
                && fixtures::writePrimkeXlsx(dir.filePath(QStringLiteral("primke_100000.xlsx")), 100'000)
                && streamed("till18", 200'000, &tillRow) && streamed("vp", 200'000, &wholesaleRow)
                && streamed("primke", 100'000, &fixtures::primkeRow)
                && write("till18_50000.xls", tillXls(50'000))
                // Two supplier offers for the document reader: one the
                // demo server's profile reads, one it does not know.
                && write("ponuda_rasvjeta_plus.pdf", fixtures::knownSupplierOfferPdf())
                && write("ponuda_svjetlarnica_brod.pdf", fixtures::unknownSupplierOfferPdf())
                && write("dnevna_prodaja_demo.xlsx", dailySalesDemoWorkbook());
            return ok ? 0 : 1;
        }
        else if (a.startsWith(QLatin1String("--parse="))) {
            // One parse in this process, as an import does it (the retail and
            // wholesale imports parse the file from its path, the receipts
            // import its bytes), print the rows and the milliseconds, exit.
            QElapsedTimer t;
            t.start();
            const QString path = a.mid(8);
            const QString name = QFileInfo(path).fileName();
            size_t rows = 0;
            int parts = 0; // given: the bytes read whole, then parsed in that many parts
            for (int j = 1; j < argc; ++j) {
                const QString arg = QString::fromLocal8Bit(argv[j]);
                if (arg.startsWith(QLatin1String("--parser=")))
                    parser = arg.mid(9);
                else if (arg.startsWith(QLatin1String("--parts=")))
                    parts = arg.mid(8).toInt();
            }
            // --digest: a digest of every record's JSON, for comparing two
            // builds' records field for field.
            const bool digest = std::any_of(argv, argv + argc, [](const char *x) { return std::strcmp(x, "--digest") == 0; });
            QByteArray all;
            auto take = [&](const auto &records) {
                if (digest)
                    for (const auto &r : records)
                        all += QByteArray::fromStdString(r.toJson().dump()) + '\n';
                return records.size();
            };
            auto bytes = [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? tesmor::imports::readFileBytes(f) : QByteArray();
            };
            if (parser == u"sales" && parts > 0)
                rows = take(SalesFileParser::parseCsv(bytes(), parts));
            else if (parser == u"wholesale")
                rows = take(WholesaleFileParser::parseFileAt(path, name));
            else if (parser == u"primke")
                rows = take(PrimkeFileParserIsolate::parseSync(bytes(), name));
            else
                rows = take(SalesFileParser::parseFileAt(path, name));
            if (digest)
                std::printf("%s\n", qPrintable(sha256Hex(all)));
            std::printf("%zu %lld\n", rows, static_cast<long long>(t.elapsed()));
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

// The receipts screens' rules without widgets: date and number texts, the
// year tiles, the supplier grid and filter, the documents sort and pager,
// and a receipt's line search and total.
#include "features/primke/utils/primke_view_logic.h"
#include "utils/hr_format.h"

#include <QTest>

namespace {
// A null `from` or `to` leaves that period unset, while "" sets it to an empty text. The year
// rules treat the two differently, so the helper must not merge them.
PrimkeImport imp(qint64 id, const char *file, const char *from, const char *to)
{
    PrimkeImport i;
    i.id = id;
    i.filename = QString::fromLatin1(file);
    if (from)
        i.periodFrom = QString::fromLatin1(from);
    if (to)
        i.periodTo = QString::fromLatin1(to);
    return i;
}
// Only `place` may be left out: null keeps `mjesto` unset, which the sort by place relies on.
// Names are read as UTF-8 so that Croatian letters could be used; the date goes in as plain text.
PrimkaDocRow doc(qint64 no, const char *supplier, const char *place, const char *date, double value)
{
    PrimkaDocRow d;
    d.docNo = no;
    d.supplier = QString::fromUtf8(supplier);
    if (place)
        d.mjesto = QString::fromUtf8(place);
    d.docDate = QString::fromLatin1(date);
    d.vrijednost = value;
    return d;
}
// Reduces the rows to their document numbers, so one comparison checks both the order and that no
// row was lost or doubled.
QList<qint64> numbers(const std::vector<PrimkaDocRow> &rows)
{
    QList<qint64> out;
    for (const auto &r : rows)
        out << r.docNo;
    return out;
}
} // namespace

using Imports = std::vector<PrimkeImport>;

// Qt Test runs each private slot as a test. A slot ending in `_data` fills the table for the slot
// of the same name, which then runs once per row, so the column names and types must match its
// QFETCH lines.
class TstPrimkeViewLogic : public QObject
{
    Q_OBJECT
private slots:
    void texts()
    {
        QCOMPARE(primke::hrDate(QStringLiteral("2024-03-05")), QStringLiteral("05.03.2024."));
        // The time part is dropped, an empty and an unset date both give a dash, and a text that
        // is not in year-first form comes back unchanged.
        QCOMPARE(primke::hrDate(QStringLiteral("2024-03-05T10:00:00")), QStringLiteral("05.03.2024."));
        QCOMPARE(primke::hrDate(QStringLiteral("")), QStringLiteral("-"));
        QCOMPARE(primke::hrDate(std::nullopt), QStringLiteral("-"));
        QCOMPARE(primke::hrDate(QStringLiteral("05.03.2024")), QStringLiteral("05.03.2024"));
        QCOMPARE(primke::hrInt(1234), QStringLiteral("1.234"));
        // Quantities show up to three decimals, rounded, without trailing zeros: 0.1236 becomes
        // 0,124 and 2.0 becomes 2. Money keeps two decimals even for zero.
        QCOMPARE(tesmor::formatQtyHr(1234.5), QStringLiteral("1.234,5"));
        QCOMPARE(tesmor::formatQtyHr(2.0), QStringLiteral("2"));
        QCOMPARE(tesmor::formatQtyHr(0.1236), QStringLiteral("0,124"));
        // The gap before the euro sign is a no-break space (U+00A0); an ordinary space there would
        // fail the comparison.
        QCOMPARE(primke::hrEur(0), QStringLiteral("0,00\u00A0€"));
        QCOMPARE(primke::hrEur(1234.5), QStringLiteral("1.234,50\u00A0€"));
        // The total is named only when it differs from the number shown.
        QCOMPARE(primke::shownText(3, 12), QStringLiteral("Prikazano: 3 / 12"));
        QCOMPARE(primke::shownText(12, 12), QStringLiteral("Prikazano: 12"));
    }

    void yearOfImport_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("year"); // 0: none
        // In this table "-" means the period is unset and "" means it is set but empty. The end of
        // the period decides the year.
        QTest::newRow("to") << "" << "2023-12-31" << 2023;
        QTest::newRow("from only") << "2022-01-01" << "-" << 2022;
        // The year is read from the first four characters, so "2021/05" still gives 2021, whereas
        // "abc" gives none.
        QTest::newRow("first four") << "" << "2021/05" << 2021;
        QTest::newRow("abc") << "" << "abc" << 0;
        QTest::newRow("none") << "-" << "-" << 0;
        // An end that is set but empty still counts as present: the start is not consulted, and
        // 2022 is not returned.
        QTest::newRow("empty to wins") << "2022-01-01" << "" << 0;
    }
    void yearOfImport()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, year);
        PrimkeImport i;
        if (from != u"-")
            i.periodFrom = from;
        if (to != u"-")
            i.periodTo = to;
        // A missing year becomes 0 here, matching the 0 rows of the table.
        QCOMPARE(primke::yearFromImport(i).value_or(0), year);
    }

    void keys()
    {
        // The query is trimmed and put in lower case by `normQ` before it enters the key, so
        // differently typed forms of one search share a key.
        QCOMPARE(primke::docsKey(1, primke::normQ("  ABC ")),
                 QStringLiteral("primke|v1|docs|q=abc|page=1|ps=20|sort=doc_date|dir=desc"));
        // `summaryKey` inserts the query as given, capitals included.
        QCOMPARE(primke::summaryKey(QStringLiteral("Kabel")), QStringLiteral("primke|v1|summary|q=Kabel"));
        // With 20 rows a page, 41 rows need a third page and 40 fill exactly two. An empty list
        // still counts as one page.
        QCOMPARE(primke::pageCount(41), qint64(3));
        QCOMPARE(primke::pageCount(40), qint64(2));
        QCOMPARE(primke::pageCount(0), qint64(1));
    }

    void yearTiles_data()
    {
        QTest::addColumn<Imports>("imports");
        QTest::addColumn<QList<int>>("years");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("anyReal");
        // Both 5 and 7 belong to 2023; 7 wins because its period ends later. Import 9 has no
        // period, hence no year and no tile.
        QTest::newRow("latest period of a year")
            << Imports{imp(5, "a", "2023-01-01", "2023-06-30"), imp(7, "b", "2023-07-01", "2023-12-31"),
                       imp(9, "c", nullptr, nullptr)}
            << QList<int>{2023} << QList<qint64>{7} << 1 << true;
        QTest::newRow("equal periods: higher id")
            << Imports{imp(8, "a", nullptr, "2023-12-31"), imp(4, "b", nullptr, "2023-12-31")} << QList<int>{2023}
            << QList<qint64>{8} << 1 << true;
        // An id of 0 or a blank file name disqualifies an import. Both rows carry a usable period,
        // so the missing tiles come from those two fields alone.
        QTest::newRow("not real") << Imports{imp(0, "a", nullptr, "2023-01-01"), imp(3, "  ", nullptr, "2022-01-01")}
                                  << QList<int>{} << QList<qint64>{} << 0 << false;
        // `anyReal` can be true with no tiles, which tells "imports without a year" apart from "no
        // imports".
        QTest::newRow("real without years") << Imports{imp(3, "a", nullptr, nullptr)} << QList<int>{}
                                            << QList<qint64>{} << 0 << true;
        Imports ten;
        // The id equals the year, so the expected ids repeat the expected years. The temporary
        // byte array lives until the end of the statement, and `imp` has copied its text by then.
        for (int y = 2015; y < 2025; ++y)
            ten.push_back(imp(y, "f", nullptr, QStringLiteral("%1-12-31").arg(y).toLatin1().constData()));
        // Only the newest eight years are shown, newest first, but `found` still counts all ten.
        QTest::newRow("ten years") << ten << QList<int>{2024, 2023, 2022, 2021, 2020, 2019, 2018, 2017}
                                   << QList<qint64>{2024, 2023, 2022, 2021, 2020, 2019, 2018, 2017} << 10 << true;
        QTest::newRow("year from periodFrom") << Imports{imp(2, "a", "2020-02-02", nullptr)} << QList<int>{2020}
                                              << QList<qint64>{2} << 1 << true;
    }
    void yearTiles()
    {
        QFETCH(Imports, imports);
        QFETCH(QList<int>, years);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, found);
        QFETCH(bool, anyReal);
        const primke::YearTiles t = primke::yearTiles(imports);
        QList<int> gotYears;
        QList<qint64> gotIds;
        for (const auto &tile : t.shown)
            gotYears << tile.year, gotIds << tile.import.id;
        QCOMPARE(gotYears, years);
        QCOMPARE(gotIds, ids);
        QCOMPARE(t.found, found);
        QCOMPARE(t.anyReal, anyReal);
    }

    void supplierGrid_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        // The expected widths take off 8 for each gap between columns: (699 - 8) / 2 = 345.5. The
        // column count changes at exactly 700 and 1100, so both sides of each limit are tested.
        QTest::newRow("699") << 699.0 << 2 << 345.5;
        QTest::newRow("700") << 700.0 << 3 << (700.0 - 16) / 3;
        QTest::newRow("1099") << 1099.0 << 3 << (1099.0 - 16) / 3;
        QTest::newRow("1100") << 1100.0 << 4 << 269.0;
        // Tile widths stay within 160 to 420. At 300 the sum gives (300 - 8) / 2 = 146, raised to
        // 160; at 2000 it gives (2000 - 24) / 4 = 494, lowered to 420.
        QTest::newRow("300: clamped up") << 300.0 << 2 << 160.0;
        QTest::newRow("2000: clamped down") << 2000.0 << 4 << 420.0;
    }
    void supplierGrid()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tile);
        QCOMPARE(primke::supplierGridColumns(width), columns);
        QCOMPARE(primke::supplierTileWidth(width), tile);
    }

    void supplierFilter()
    {
        const std::vector<PrimkeSupplier> all{{1, "beta", std::nullopt, std::nullopt},
                                              {2, "Alfa", "Split", "111"},
                                              {3, "ALFA kabeli", std::nullopt, "98765"},
                                              {4, "Gama", "Zagreb", std::nullopt}};
        // Suppliers 1 and 2 are left out on purpose: one without a summary counts as 0.0, the same
        // as supplier 3, whose amount is a real zero.
        const std::vector<SupplierSummary> summary{{4, "Gama", {}, {}, 0, 0, 0, 10.0}, {3, "x", {}, {}, 0, 0, 0, 0.0}};
        auto names = [](const std::vector<PrimkeSupplier> &v) {
            QStringList out;
            for (const auto &s : v)
                out << s.naziv;
            return out;
        };
        // Gama leads with its amount of 10; the other three tie at zero and fall back to name
        // order, ignoring case.
        QCOMPARE(names(primke::applySupplierFilter(all, "", summary)),
                 (QStringList{"Gama", "Alfa", "ALFA kabeli", "beta"}));
        QCOMPARE(names(primke::applySupplierFilter(all, "  aLfA ", summary)), (QStringList{"Alfa", "ALFA kabeli"}));
        // A match may start anywhere in the text: "8765" is found inside "98765". The place is
        // searched too, as "split" shows.
        QCOMPARE(names(primke::applySupplierFilter(all, "8765", summary)), QStringList{"ALFA kabeli"});
        QCOMPARE(names(primke::applySupplierFilter(all, "split", summary)), QStringList{"Alfa"});
        QCOMPARE(primke::nabForSupplierId(summary, 1), 0.0);
    }

    void docsSortAndPager()
    {
        const std::vector<PrimkaDocRow> rows{doc(3, "beta", "Zagreb", "2024-03-01", 5), doc(1, "Alfa", nullptr, "2024-03-05", 7),
                                             doc(2, "BETA", "osijek", "2024-02-01", 1), doc(4, "alfa", nullptr, "2024-01-01", 2)};
        // Without a sort column the rows stay in the order given, whatever the direction flag
        // says.
        QCOMPARE(numbers(primke::sortedDocs(rows, std::nullopt, true)), (QList<qint64>{3, 1, 2, 4}));
        QCOMPARE(numbers(primke::sortedDocs(rows, 0, true)), (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(numbers(primke::sortedDocs(rows, 0, false)), (QList<qint64>{4, 3, 2, 1}));
        // Case is ignored and equal names keep the server's order.
        QCOMPARE(numbers(primke::sortedDocs(rows, 1, true)), (QList<qint64>{1, 4, 3, 2}));
        // Descending is not the ascending list reversed: 3 stays before 2 and 1 before 4, because
        // equal names keep their given order in both directions.
        QCOMPARE(numbers(primke::sortedDocs(rows, 1, false)), (QList<qint64>{3, 2, 1, 4}));
        // Absent places sort as empty text, first.
        QCOMPARE(numbers(primke::sortedDocs(rows, 2, true)), (QList<qint64>{1, 4, 2, 3}));
        // Column 3 is the document date; year-first dates sort correctly as text.
        QCOMPARE(numbers(primke::sortedDocs(rows, 3, true)), (QList<qint64>{4, 2, 3, 1}));
        QCOMPARE(numbers(primke::sortedDocs(rows, 6, false)), (QList<qint64>{1, 3, 4, 2}));

        // The arguments are page, rows on this page and total. Page 3 starts at 2 × 20 + 1 = 41,
        // and its 7 rows end at 47.
        QCOMPARE(primke::docsPagerText(3, 7, 47), QStringLiteral("Prikazano 41 \u2013 47 od 47"));
        QCOMPARE(primke::docsPagerText(1, 20, 20), QStringLiteral("Prikazano 1 \u2013 20 od 20"));
        QCOMPARE(primke::pageCount(47), qint64(3));
    }

    void receiptLines()
    {
        std::vector<PrimkaLineDetails> lines(12);
        for (int i = 0; i < 12; ++i) {
            lines[i].sku = QStringLiteral("S%1").arg(i);
            lines[i].kolicina = 2;
            lines[i].nabavna = 1.5;
            lines[i].jmj = i % 4 == 0 ? QStringLiteral("KOM") : QStringLiteral("m");
        }
        lines[1].naziv = QStringLiteral("Kabel");
        lines[2].lineValue = 0.0; // a sent zero stays zero
        lines[3].lineValue = 10.0;
        QCOMPARE(primke::filterLines(lines, "kom").size(), size_t(3));
        // A filter of blanks alone keeps all the lines.
        QCOMPARE(primke::filterLines(lines, "   ").size(), size_t(12));
        QCOMPARE(primke::filterLines(lines, " KABEL ").at(0).sku, QStringLiteral("S1"));
        QCOMPARE(primke::filterLines(lines, "s1").size(), size_t(3)); // S1, S10, S11
        // Ten lines have no `lineValue` and count as quantity times price, 2 × 1.5 = 3 each. With
        // the sent 0 and 10 the total is 40; treating the sent zero as absent would give 43.
        QCOMPARE(primke::totalValue(lines), 10 * 3.0 + 0.0 + 10.0);
    }
};

// Runs without a GUI application, so code under test here must not need widgets.
QTEST_GUILESS_MAIN(TstPrimkeViewLogic)
#include "tst_primke_view_logic.moc"

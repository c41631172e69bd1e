/*
 * Exercises the functions that turn order draft lines into supplier cards, sums, clipboard text
 * and export cells, and the exporter that saves them. The pure functions get hand-built lines and
 * have their results compared whole, so a change of order, rounding or separators shows at once.
 * The export goes from lines to rows, and from there either to CSV bytes or to a workbook that is
 * read back cell by cell. The exporter tests pass in a folder chooser and a file opener as
 * callbacks, with preferences kept in a temporary directory. There the stored folder is the state
 * that decides whether the user is asked.
 */
#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "features/zaliha_i_narudzbe/utils/draft_exporter.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "support/test_env.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The name is derived from the SKU, and unit and last receipt date keep their defaults unless a
// test sets them. Leaving out the cost gives a line with no price, which the sums treat
// differently from a price of zero.
OrderDraftLine line(const QString &sku, std::optional<qint64> supplierId, const QString &supplier, qint64 qty,
                    std::optional<double> cost = std::nullopt)
{
    OrderDraftLine l;
    l.sku = sku;
    l.naziv = QStringLiteral("Artikl ") + sku;
    l.supplierId = supplierId;
    l.supplierName = supplier;
    l.qty = qty;
    l.unitCost = cost;
    return l;
}

} // namespace

// The draft tab's sums, cards, clipboard text and files.
class TstStockOrdersLogic : public QObject
{
    Q_OBJECT
private slots:
    void cardOrder();
    void linesWithoutSupplierShareOneCard();
    void totalsLeaveOutLinesWithoutPrice();
    void clipboardText();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void quantityText_data();
    void quantityText();
    void csvQuoting();
    void bothOrderExportsWriteOneForm_data();
    void bothOrderExportsWriteOneForm();
    void xlsxExportReadBack();
    void deletedFolderAsksAgain();
    void cancelledChoiceStoresNothing();
    void statusPill();
};

void TstStockOrdersLogic::cardOrder()
{
    // The lines go in as beta, Alfa, blank, so the expected titles can only come from sorting. A
    // blank name without an id gets the title "-", which comes first.
    const auto groups = stock_orders::groupedBySupplier(
        {line("B1", 2, "beta", 1), line("A1", 1, "Alfa", 1), line("X1", std::nullopt, "  ", 1)});
    QStringList titles;
    for (const auto &g : groups)
        titles << g.title;
    QCOMPARE(titles, (QStringList{"-", "Alfa", "beta"}));
    // Same name, two ids: two cards, ordered by id.
    const auto twins = stock_orders::groupedBySupplier({line("S2", 9, "Alfa", 1), line("S1", 3, "Alfa", 1)});
    QCOMPARE(twins.size(), 2);
    QCOMPARE(twins[0].key, qint64(3));
}

void TstStockOrdersLogic::linesWithoutSupplierShareOneCard()
{
    const auto groups = stock_orders::groupedBySupplier(
        {line("2", std::nullopt, "Zeta", 1), line("1", std::nullopt, "gama", 1), line("3", std::nullopt, "Gama", 1)});
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].title, QStringLiteral("gama"));
    QCOMPARE(groups[0].lines.size(), 3);
    QCOMPARE(groups[0].lines[0].sku, QStringLiteral("1"));
    QCOMPARE(groups[0].lines[2].sku, QStringLiteral("2"));
}

void TstStockOrdersLogic::totalsLeaveOutLinesWithoutPrice()
{
    // The unpriced line adds its 3 pieces to the quantity, 4 + 3 = 7, but nothing to the value, 4
    // × 2.5 = 10.
    const QList<OrderDraftLine> lines{line("1", 1, "A", 4, 2.5), line("2", 1, "A", 3)};
    QCOMPARE(stock_orders::totalQty(lines), qint64(7));
    QCOMPARE(stock_orders::totalValue(lines), 10.0);
}

void TstStockOrdersLogic::clipboardText()
{
    // Padding is trimmed from the supplier and the unit, and a unit of blanks only is written as
    // "-".
    OrderDraftLine a = line("K-1", 1, " Alfa ", 12, 1.5);
    a.naziv = QStringLiteral("Kabel PP-Y 3×1,5");
    a.jmj = QStringLiteral(" M ");
    OrderDraftLine b = line("S-2", 1, " Alfa ", 1000, 2);
    b.naziv = QStringLiteral("Sklopka");
    b.jmj = QStringLiteral("  ");
    // The lines are handed over in reverse, so K-1 appearing first in the text shows that a card
    // sorts its lines.
    const auto groups = stock_orders::groupedBySupplier({b, a});
    // The sum is 12 × 1.5 + 1000 × 2 = 2018. Money gets a point for thousands and a decimal comma,
    // while the quantities 1000 and 1012 stay ungrouped. The space before the euro sign is a
    // no-break one and must match exactly.
    QCOMPARE(stock_orders::clipboardText(groups[0]),
             QStringLiteral("Dobavljač: Alfa\n---\nK-1\t12\tM\tKabel PP-Y 3×1,5\nS-2\t1000\t-\tSklopka\n---\n"
                            "Ukupno kom: 1012\nProcjena: 2.018,00\u00A0€\n"));
}

void TstStockOrdersLogic::quantityText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("qty"); // "-" unreadable
    QTest::newRow("plain") << " 12 " << "12";
    QTest::newRow("zero") << "0" << "0";
    // Reading only decides whether the text is a whole number, so zero and negative values come
    // back as they are.
    QTest::newRow("negative") << "-3" << "-3";
    QTest::newRow("decimal comma") << "2,5" << "-";
    // A point is accepted only as a thousands mark with three digits after it, so "2.0" is
    // unreadable and becomes neither 2 nor 20.
    QTest::newRow("decimal point") << "2.0" << "-";
    QTest::newRow("empty") << "" << "-";
    // Read by the one rule for typed amounts: grouped by points in threes.
    QTest::newRow("grouped") << "1.234" << "1234";
    QTest::newRow("grouped twice") << "1.234.567" << "1234567";
    QTest::newRow("a decimal mark without a fraction") << "3," << "-";
    QTest::newRow("letters") << "3abc" << "-";
    QTest::newRow("a no-break space around") << "\u00A012\u00A0" << "12";
}

void TstStockOrdersLogic::quantityText()
{
    QFETCH(QString, text);
    QFETCH(QString, qty);
    const auto q = stock_orders::parseQty(text);
    // The optional is tested and not its value, so a parsed 0 gives "0" and only an unreadable
    // text gives "-".
    QCOMPARE(q ? QString::number(*q) : QStringLiteral("-"), qty);
}

void TstStockOrdersLogic::csvQuoting()
{
    // The name holds both the separator and quotes, so the field must be wrapped in quotes and its
    // inner quotes doubled.
    OrderDraftLine l = line("7", 1, "Alfa", 2, 3);
    l.naziv = QStringLiteral("Utičnica; \"šuko\"");
    l.lastPrimkaDate = QStringLiteral("2025-03-07");
    const QByteArray csv = stock_orders::csvBytes(order_files::csvRows(stock_orders::exportRows({l})));
    // The expected bytes also fix that rows are parted by CRLF with none after the last, that an
    // unset unit stays an empty field instead of the clipboard's "-", and that amounts use a
    // decimal point.
    QCOMPARE(csv, QStringLiteral("Dobavljac;SKU;Naziv;JMJ;Kolicina;Nabavna;Ukupno;Zadnja primka\r\n"
                                 "Alfa;7;\"Utičnica; \"\"šuko\"\"\";;2;3.00;6.00;07.03.2025")
                      .toUtf8());
    QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
}

void TstStockOrdersLogic::bothOrderExportsWriteOneForm_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<double>>("unitCost");
    QTest::addColumn<QStringList>("csv"); // Kolicina, Nabavna, Ukupno, Zadnja primka
    using Cost = std::optional<double>;
    using Stored = std::optional<QString>;
    // The total is 3 × 2.35 = 7.05, and the ISO day is turned into dd.MM.yyyy.
    QTest::newRow("a day") << Stored(QStringLiteral("2025-03-07")) << Cost(2.35)
                           << QStringList{"3", "2.35", "7.05", "07.03.2025"};
    QTest::newRow("a day with its time") << Stored(QStringLiteral("2025-03-07 10:15:00")) << Cost(172.32)
                                         << QStringList{"3", "172.32", "516.96", "07.03.2025"};
    QTest::newRow("no day, no price") << Stored() << Cost() << QStringList{"3", "", "", ""};
    // The total is taken from the unrounded price: 3 × 1/3 gives 1.00, whereas 3 × 0.33 would give
    // 0.99. A text that cannot be read as a day is kept, only trimmed.
    QTest::newRow("a text that is no day") << Stored(QStringLiteral(" nepoznato ")) << Cost(1.0 / 3)
                                           << QStringList{"3", "0.33", "1.00", "nepoznato"};
}

// The draft's export and an administered order's workbook hold a line's
// figures and its date as the same cells (they once wrote dd.MM.yyyy and the
// stored text, unrounded totals and "3.0"); the order's CSV writes its own
// texts (order_files::exportCsvRows).
void TstStockOrdersLogic::bothOrderExportsWriteOneForm()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<double>, unitCost);
    QFETCH(QStringList, csv);
    OrderDraftLine draft = line("7", 1, "Alfa", 3, unitCost);
    draft.lastPrimkaDate = stored;
    OrderAdminLine admin;
    admin.sku = QStringLiteral("7");
    admin.qty = 3;
    admin.unitCost = unitCost;
    admin.lastPrimkaDate = stored;
    const QList<QStringList> fromDraft = order_files::csvRows(stock_orders::exportRows({draft}));
    const QList<QStringList> fromOrder = order_files::csvRows(order_files::exportRows({admin}));
    // Row 0 is the header and row 1 the single line; mid(4, 4) picks columns 4 to 7, the ones both
    // exports must agree on.
    QCOMPARE(fromDraft[1].mid(4, 4), csv);
    QCOMPARE(fromOrder[1].mid(4, 4), csv);
}

void TstStockOrdersLogic::xlsxExportReadBack()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    const QString folder = dir.filePath(QStringLiteral("narudzbe"));
    // The folder has to exist before the export, because a stored folder that is gone makes the
    // exporter ask again.
    QDir().mkpath(folder);
    prefs.setString(DraftExporter::kFolderKey, folder);
    QString opened;
    // This chooser gives an empty answer, which counts as a cancel. A saved result therefore means
    // the stored folder was used without asking.
    DraftExporter ex(prefs, [](const QString &) { return QString(); },
                     [&](QString p) -> QCoro::Task<bool> {
                         opened = p;
                         co_return true;
                     });
    OrderDraftLine a = line("0101", 1, "Alfa", 3, 12);
    a.lastPrimkaDate = QStringLiteral("2026-02-27 08:15:00");
    // A price of many decimals: its total is money, rounded to cents.
    OrderDraftLine b = line("0202", std::nullopt, "", 9, 172.32);
    b.jmj = QStringLiteral("KOM");
    // The moment is passed in instead of read from the clock, which makes the file name
    // narudzba_20260304_050607.xlsx predictable.
    const auto r = await(ex.exportDraft({a, b}, DraftExporter::Format::xlsx,
                                        QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))));
    QCOMPARE(r.kind, DraftExporter::Result::saved);
    QVERIFY(r.file.shown);
    QCOMPARE(r.file.said, writtenFileText(QDir(folder).filePath(r.fileName), true));
    QCOMPARE(r.fileName, QStringLiteral("narudzba_20260304_050607.xlsx"));
    QCOMPARE(opened, QDir(folder).filePath(r.fileName));
    const XlsxTestBook book = readXlsxForTest(opened);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), size_t(1));
    const XlsxTestSheet &sheet = book.sheets[0];
    QCOMPARE(sheet.name, QStringLiteral("Narudzba"));
    // "-" sorts before "Alfa": the line without a supplier comes first.
    QCOMPARE(sheet.at(1, 0)->text, QStringLiteral("-"));
    // Figures are numbers, money in cents with two decimals shown, the date a date.
    struct Figure
    {
        int row, column;
        double value;
        bool money;
    };
    // Row 1 is the line without a supplier, with 9 × 172.32 = 1550.88, and row 2 is Alfa with 3 ×
    // 12 = 36. Quantities must carry no number format at all.
    for (const Figure &f : {Figure{1, 4, 9, false}, Figure{1, 5, 172.32, true}, Figure{1, 6, 1550.88, true},
                            Figure{2, 4, 3, false}, Figure{2, 5, 12, true}, Figure{2, 6, 36, true}}) {
        const XlsxTestCell *cell = sheet.at(f.row, f.column);
        QVERIFY(cell);
        QCOMPARE(cell->kind, XlsxTestCell::Number);
        QCOMPARE(cell->number, f.value);
        QCOMPARE(cell->numFormat, f.money ? QStringLiteral("#,##0.00") : QString());
    }
    QVERIFY(sheet.at(2, 7)->isDateFormat());
    // Excel counts days from 30.12.1899, so 27.02.2026 is 46080. The stored 08:15 would add a
    // fraction of 0.34375, and the exact value shows that the time is dropped.
    QCOMPARE(sheet.at(2, 7)->number, 46080.0); // 27.02.2026
    // A missing date may be either no cell at all or a cell with empty text.
    QVERIFY(!sheet.at(1, 7) || sheet.at(1, 7)->text.isEmpty());
}

void TstStockOrdersLogic::deletedFolderAsksAgain()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    // The path is stored but never created, which stands for a folder deleted since the last
    // export.
    prefs.setString(DraftExporter::kFolderKey, dir.filePath(QStringLiteral("obrisana")));
    const QString chosen = dir.filePath(QStringLiteral("nova"));
    QDir().mkpath(chosen);
    QStringList asked;
    DraftExporter ex(prefs,
                     [&](const QString &title) {
                         asked << title;
                         // The answer is padded with blanks, while the preference checked below
                         // must hold the bare path.
                         return QStringLiteral("  ") + chosen + QStringLiteral(" ");
                     },
                     [](QString) -> QCoro::Task<bool> { co_return true; });
    const auto r = await(ex.exportDraft({line("1", 1, "A", 1)}, DraftExporter::Format::csv));
    QCOMPARE(r.kind, DraftExporter::Result::saved);
    QCOMPARE(asked, QStringList{QStringLiteral("Odaberite mapu za spremanje narudžbi")});
    QCOMPARE(prefs.getString(DraftExporter::kFolderKey), std::optional<QString>(chosen));
    QVERIFY(QFile::exists(QDir(chosen).filePath(r.fileName)));
    // The stored folder is used from now on.
    await(ex.exportDraft({line("1", 1, "A", 1)}, DraftExporter::Format::csv));
    QCOMPARE(asked.size(), 1);
}

void TstStockOrdersLogic::cancelledChoiceStoresNothing()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    int opened = 0;
    DraftExporter ex(prefs, [](const QString &) { return QString(); }, [&](QString) -> QCoro::Task<bool> {
        // Counts the call and answers true in one expression, since the counter is above zero
        // after the increment.
        co_return ++opened > 0;
    });
    // The chooser would cancel here too, so the result emptyDraft shows that the lines are checked
    // before the folder question.
    QCOMPARE(await(ex.exportDraft({}, DraftExporter::Format::csv)).kind, DraftExporter::Result::emptyDraft);
    QCOMPARE(await(ex.exportDraft({line("1", 1, "A", 1)}, DraftExporter::Format::csv)).kind,
             DraftExporter::Result::cancelled);
    QVERIFY(!prefs.contains(DraftExporter::kFolderKey));
    QCOMPARE(opened, 0);
}

void TstStockOrdersLogic::statusPill()
{
    // The status codes are recognised in capitals as well as in small letters.
    QCOMPARE(stock_orders::statusLook(QStringLiteral("SUBMITTED")).label, QStringLiteral("Poslano"));
    QCOMPARE(stock_orders::statusLook(QStringLiteral("rejected")).tone, stock_orders::StatusTone::red);
    QCOMPARE(stock_orders::statusLook(QStringLiteral("draft")).label, QStringLiteral("Skica narudžbe"));
}

// The exporter's coroutines need an event loop but no window, so a core application is enough. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstStockOrdersLogic)
#include "tst_stock_orders_logic.moc"

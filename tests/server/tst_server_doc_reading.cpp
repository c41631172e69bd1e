// Supplier documents read end to end as a new user reads them: the PDF's
// text taken by the client, a profile taught from it by the wizard's prefill
// and Auto-scan, the document read by the stand-in server with it. The
// shop's own documents (../shared/corpus, against their TRUTH.txt) and
// offers laid out as suppliers' programs lay them out (wrapped names, a
// page's title with its number, a footer on every page, a sum, a discount
// and a services table, columns in another order): every item with its
// whole name, its quantity and price as printed, no name holding a line of
// another kind, the totals; what the reading leaves out is named.
#include "core/text/doc_item_lines.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "support/corpus.h"
#include "support/demo_server.h"
#include "support/doc_parse_fixtures.h"
#include "support/doc_parse_teach.h"
#include "support/test_env.h"

#include <QTest>
#include <cmath>

namespace {

// One item as the document prints it.
struct PrintedItem
{
    int index; // from 1
    QString code, name, uom;
    double qty, price, discount, amount;
};

// Words that belong to lines of other kinds, never to an item's name.
const QStringList kStrayWords{QStringLiteral("stranica"), QString::fromUtf8("Međuzbroj"), QStringLiteral("Prijenos"),
                              QStringLiteral("Zbroj"),    QStringLiteral("Rabat"),       QStringLiteral("Usluge"),
                              QStringLiteral("Osnovica"), QStringLiteral("Ukupno"),      QStringLiteral("PONUDA"),
                              QStringLiteral("Poz."),     QString::fromUtf8("Šifra"),    QStringLiteral("d.o.o.")};

QString strayIn(const QString &name, const QStringList &strays)
{
    for (const QString &w : kStrayWords + strays)
        if (name.contains(w, Qt::CaseInsensitive))
            return w;
    return {};
}

// The names of the corpus's long rows, by their figures.
const QString kUvodnica = QString::fromUtf8("Kabelska uvodnica M%1 s maticom i brtvom, poliamid, IP68, siva RAL 7035, "
                                            "pakiranje %2 komada");
const QString kSklopnik = QString::fromUtf8("Modularni sklopnik 25A 2NO 230V za ugradnju na DIN šinu, s ručnim "
                                            "upravljanjem i indikacijom položaja kontakata tip %1");

bool cents(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

} // namespace

class TstServerDocReading : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    QString m_rowPattern; // of the profile last taught, for the messages

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "manager"}, {"password", "demo-pass"}}));
        return client;
    }

    // The document taught and read again with its profile.
    ParsedDocResponse taughtAndRead(DocParseApi &api, const QString &pdf)
    {
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        if (!first.rawText)
            qFatal("no text of %s: %s", qPrintable(pdf), qPrintable(first.error.value_or(QString())));
        const VendorProfile p = taughtProfile(api, *first.rawText, QStringLiteral("Tesmor d.o.o."));
        m_rowPattern = p.text(QStringLiteral("item_row_regex"));
        return await(api.parsePdf(pdf, 2, p.text(QStringLiteral("vendor_key"))));
    }

    // Each item is whole and adds up, no name holds a line of another kind,
    // and the items add up to the base.
    static void checkEveryItem(const ParsedDocResponse &read, const QStringList &strays)
    {
        double sum = 0;
        for (qsizetype i = 0; i < read.doc->items.size(); ++i) {
            const ParsedItem &it = read.doc->items[i];
            const QString at = QStringLiteral("item %1: %2").arg(i + 1).arg(it.name);
            QVERIFY2(!it.name.isEmpty() && strayIn(it.name, strays).isEmpty(), qPrintable(at));
            QVERIFY2(it.qty && it.unitPrice && it.lineTotal, qPrintable(at));
            const double reckoned = *it.qty * *it.unitPrice * (1 - it.discountPercent.value_or(0) / 100);
            QVERIFY2(std::fabs(reckoned - *it.lineTotal) < 0.011, qPrintable(at));
            sum += *it.lineTotal;
        }
        QVERIFY2(cents(sum, read.doc->vatBase.value_or(-1)), qPrintable(QString::number(sum, 'f', 2)));
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void corpusOffersAreReadWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<double>>("totals"); // base, VAT, grand total
        QTest::addColumn<QList<PrintedItem>>("printed");
        QTest::addColumn<int>("wrapped"); // names that wrap onto more lines ("... dugi naziv ... u tablici")
        QTest::addColumn<bool>("numbered"); // every name ends in its row's number
        QTest::newRow("files4/dobavljac_ponuda.pdf")
            << "files4/dobavljac_ponuda.pdf" << 5 << QList<double>{519.12, 129.78, 648.90}
            << QList<PrintedItem>{{1, "KAB-3X15", "Kabel PP-Y 3x1,5 mm2", "m", 100, 0.89, 5, 84.55},
                                  {2, "UTI-SUKO", QString::fromUtf8("Utičnica šuko bijela"), "kom", 24, 3.45, 0, 82.80},
                                  {3, "FID-40-30", "FID sklopka 40A 30mA", "kom", 5, 28.90, 10, 130.05},
                                  {4, "LED-E27-9", QString::fromUtf8("LED žarulja E27 9W toplo bijela"), "kom", 50, 1.99, 0, 99.50},
                                  {5, "OSG-C16", QString::fromUtf8("Osigurač automatski C16"), "kom", 30, 4.20, 3, 122.22}}
            << 0 << false;
        QTest::newRow("files6/dobavljac_70_stavki.pdf")
            << "files6/dobavljac_70_stavki.pdf" << 70 << QList<double>{15571949.65, 3892987.41, 19464937.06}
            << QList<PrintedItem>{
                   {1, "ES20000", QString::fromUtf8("Kabel 3x2,5 mm²"), "M", 50, 192.37, 0, 9618.5},
                   {4, "ES20021", QString::fromUtf8("LED traka za vanjsku montažu s nosačem i brtvom"), "M", 1000, 1775.02, 5, 1686269.0},
                   {5, "ES20028",
                    QString::fromUtf8("Sklopnik za vanjsku montažu s nosačem i brtvom — dugi naziv koji se prelama u dva "
                                      "retka zbog širine stupca opisa u tablici"),
                    "KOM", 100, 1240.26, 0, 124026.0},
                   {6, "ES20035", QString::fromUtf8("Razdjelnik za vanjsku montažu s nosačem i brtvom"), "KOM", 2, 213.54, 12, 375.83},
                   {41, "ES20280",
                    QString::fromUtf8("Đurđica svjetiljka 3x2,5 mm² — dugi naziv koji se prelama u dva retka zbog širine "
                                      "stupca opisa u tablici"),
                    "KOM", 1, 2187.57, 20, 1750.06},
                   {45, "ES20308", QString::fromUtf8("Kanalica za vanjsku montažu s nosačem i brtvom"), "M", 4, 2181.89, 20, 6982.05},
                   {47, "ES20322", QString::fromUtf8("Utičnica bijeli"), "KOM", 1000, 1574.00, 12, 1385120.0},
                   {70, "ES20483", QString::fromUtf8("Ćelija IP65"), "PAK", 1000, 1324.09, 5, 1257885.5}}
            << 8 << false;
        QTest::newRow("files7/documents7/dobavljac_prijenos.pdf")
            << "files7/documents7/dobavljac_prijenos.pdf" << 96 << QList<double>{834319.67, 208579.92, 1042899.59}
            << QList<PrintedItem>{{1, "KT-3100", "Kabel NYM-J 3x1,5 1", "KOM", 100, 494.61, 0, 49461.0},
                                  {34, "KT-3133", "LED panel 60x60 40W 34", "KOM", 10, 579.47, 0, 5794.70},
                                  {35, "KT-3134", "Sklopnik 25A 4P 35", "KOM", 10, 292.84, 0, 2928.40},
                                  {68, "KT-3167", "Reflektor LED 50W IP65 68", "PAK", 10, 340.10, 0, 3401.00},
                                  {96, "KT-3195", "Razdjelnik 24 modula 96", "KOM", 1, 23.29, 0, 23.29}}
            << 0 << true;
        // Names over three lines around the row's figures, the unit apart
        // from the name, a note beside the amount; the rows of the last
        // pages under a heading printed again.
        QTest::newRow("files9/documents9/dobavljac_polozeno.pdf")
            << "files9/documents9/dobavljac_polozeno.pdf" << 30 << QList<double>{2659.27, 664.82, 3324.09}
            << QList<PrintedItem>{{1, "KL-700", kUvodnica.arg(16).arg(10), "PAK", 1, 40.08, 0, 40.08},
                                  {14, "KL-713", kUvodnica.arg(19).arg(20), "PAK", 2, 34.23, 0, 68.46},
                                  {15, "KL-714", kUvodnica.arg(20).arg(30), "PAK", 4, 33.08, 0, 132.32},
                                  {30, "KL-729", kUvodnica.arg(20).arg(30), "PAK", 1, 11.24, 0, 11.24}}
            << 0 << false;
        QTest::newRow("files9/documents9/dobavljac_prijelom.pdf")
            << "files9/documents9/dobavljac_prijelom.pdf" << 75 << QList<double>{29079.96, 7269.99, 36349.95}
            << QList<PrintedItem>{{1, "RS1200", kSklopnik.arg(0), "KOM", 6, 123.38, 0, 740.28},
                                  {2, "RS1201", "Razvodna sklopka tip 1", "KOM", 6, 75.18, 0, 451.08},
                                  {49, "RS1248", "Razvodna sklopka tip 48", "KOM", 1, 102.31, 0, 102.31},
                                  {50, "RS1249", kSklopnik.arg(49), "KOM", 3, 79.94, 0, 239.82},
                                  {51, "RS1250", "Razvodna sklopka tip 50", "KOM", 6, 131.99, 0, 791.94},
                                  {75, "RS1274", "Razvodna sklopka tip 74", "KOM", 3, 226.10, 0, 678.30}}
            << 0 << false;
        QTest::newRow("files9/documents9/dobavljac_podnozje.pdf")
            << "files9/documents9/dobavljac_podnozje.pdf" << 60 << QList<double>{22688.30, 5672.07, 28360.37}
            << QList<PrintedItem>{{1, "RA-50", "Rasvjetno tijelo LED 10W", "KOM", 2, 85.94, 0, 171.88},
                                  {20, "RA-69", "Rasvjetno tijelo LED 29W", "KOM", 4, 39.10, 0, 156.40},
                                  {21, "RA-70", "Rasvjetno tijelo LED 30W", "KOM", 10, 44.28, 0, 442.80},
                                  {60, "RA-109", "Rasvjetno tijelo LED 69W", "KOM", 10, 71.22, 0, 712.20}}
            << 0 << false;
    }
    void corpusOffersAreReadWhole()
    {
        QFETCH(QString, file);
        QFETCH(int, items);
        QFETCH(QList<double>, totals);
        QFETCH(QList<PrintedItem>, printed);
        QFETCH(int, wrapped);
        QFETCH(bool, numbered);
        TESMOR_CORPUS_FILE(pdf, file);
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse read = taughtAndRead(api, pdf);
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QVERIFY2(read.doc->items.size() == items,
                 qPrintable(read.unreadLines.join(u'\n') + QStringLiteral("\n--\n") + read.rawText.value_or(QString())));
        QCOMPARE(read.unreadLines, QStringList());
        // The offer over three sections prints no date.
        QVERIFY2(read.warnings.isEmpty() ||
                     read.warnings == QStringList{QString::fromUtf8("Nije pronađen datum dokumenta.")},
                 qPrintable(read.warnings.join(u'|')));
        QVERIFY(read.confidence && *read.confidence >= 0.85 - (read.warnings.isEmpty() ? 0 : 0.15));
        QCOMPARE(read.doc->vatBase, std::optional<double>(totals[0]));
        QCOMPARE(read.doc->vatAmount, std::optional<double>(totals[1]));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(totals[2]));
        checkEveryItem(read, {});
        const QList<PonudaStavka> draft = ponude::docparse::draftItemsOf(*read.doc);
        for (const PrintedItem &want : printed) {
            const ParsedItem &it = read.doc->items[want.index - 1];
            const QString at = QStringLiteral("item %1").arg(want.index);
            QCOMPARE(it.code, want.code);
            QCOMPARE(it.name, want.name);
            QCOMPARE(it.uom, want.uom);
            QCOMPARE(it.qty, std::optional<double>(want.qty));
            QCOMPARE(it.unitPrice, std::optional<double>(want.price));
            QCOMPARE(it.discountPercent.value_or(0), want.discount);
            QCOMPARE(it.lineTotal, std::optional<double>(want.amount));
            // The draft keeps the price the document prints.
            QVERIFY2(draft[want.index - 1].nabavna == want.price, qPrintable(at));
        }
        int long_ = 0;
        for (qsizetype i = 0; i < read.doc->items.size(); ++i) {
            const QString &name = read.doc->items[i].name;
            if (name.contains(QLatin1String("dugi naziv"))) {
                ++long_;
                QVERIFY2(name.endsWith(QLatin1String(" opisa u tablici")), qPrintable(name));
            }
            if (numbered)
                QVERIFY2(name.endsWith(u' ' + QString::number(i + 1)), qPrintable(name));
        }
        QCOMPARE(long_, wrapped);
    }

    // A unit the usual list lacks is read from the document's unit column:
    // the services' "PAUŠAL" row is an item, nothing is left unread, and
    // the discount under the materials is named.
    void unitsAreTakenFromTheUnitColumn()
    {
        TESMOR_CORPUS_FILE(pdf, "files8/documents8/dobavljac_rabat_usluge.pdf");
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse read = taughtAndRead(api, pdf);
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.unreadLines, QStringList());
        QCOMPARE(read.doc->items.size(), 26);
        const ParsedItem &lump = read.doc->items.last();
        QCOMPARE(lump.code, QStringLiteral("US-02"));
        QCOMPARE(lump.uom, QString::fromUtf8("PAUŠAL"));
        QCOMPARE(lump.qty, std::optional<double>(1));
        QCOMPARE(lump.unitPrice, std::optional<double>(180));
        QCOMPARE(read.doc->items[24].uom, QStringLiteral("SAT"));
        QCOMPARE(read.doc->vatBase, std::optional<double>(35317.32));
        QVERIFY2(std::any_of(read.warnings.begin(), read.warnings.end(),
                             [](const QString &w) { return w.contains(QStringLiteral("Rabat 5 %:")); }),
                 qPrintable(read.warnings.join(u'|')));
    }

    // A credit note is read with its signs and said to be what it is: its
    // type, a warning naming its title, and a confidence that is not high.
    void aCreditNoteIsSaidToBeOne()
    {
        TESMOR_CORPUS_FILE(pdf, "files9/documents9/dobavljac_odobrenje.pdf");
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse read = taughtAndRead(api, pdf);
        QCOMPARE(read.doc->items.size(), 8);
        QCOMPARE(read.doc->docType, std::optional<QString>(QStringLiteral("odobrenje")));
        QCOMPARE(read.doc->items[0].qty, std::optional<double>(-2));
        QCOMPARE(read.doc->items[0].uom, QStringLiteral("KOL"));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(-680.47));
        double sum = 0;
        for (const ParsedItem &it : read.doc->items)
            sum += it.lineTotal.value_or(0);
        QVERIFY(cents(sum, -544.38));
        QVERIFY2(read.warnings.contains(QString::fromUtf8("Dokument je odobrenje („ODOBRENJE 17/2026 uz račun 2211/2026, "
                                                          "Datum: 11.12.2026.“), a ne ponuda: ne sprema se kao ponuda.")),
                 qPrintable(read.warnings.join(u'|')));
        QVERIFY(read.confidence && *read.confidence <= 0.5);
        QVERIFY(ponude::docparse::notAnOfferText(*read.doc));
    }

    // The scan has no text: said so, never "read, 0 items" with a confidence.
    void aScanIsSaidToHaveNoText()
    {
        TESMOR_CORPUS_FILE(pdf, "files7/documents7/dobavljac_sken.pdf");
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse r = await(api.parsePdf(pdf, 2));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, std::optional<QString>(QString::fromUtf8(tesmor::docparse::lines::kNoTextText)));
        QVERIFY(!r.confidence);
    }

    // A name that holds a line of another kind (a page's title printed on
    // the row's own line) is said, and the reading is not taken as sure.
    void aNameHoldingAnotherLineIsSaid()
    {
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        await(api.upsertVendorProfile(
            Json{{"vendor_key", "zalutali_redak"},
                 {"detect_regex", "Zalutali"},
                 {"item_row_regex", "^(?P<row_no>\\d+)\\s+(?P<name>.+?)\\s+(?P<uom>KOM)\\s+(?P<qty>{NUM})\\s+"
                                    "(?P<unit_price>{NUM})\\s+(?P<line_total>{NUM})$"}},
            2));
        const Json answer = await(client->postJson(
            QStringLiteral("/doc_parse/parse.php"),
            Json{{"created_by_user_id", 2},
                 {"vendor_key", "zalutali_redak"},
                 {"raw_text", "Zalutali d.o.o.\n1 LED panel 60x60 40W KOM 2 10,00 20,00\n"
                              "2 LED panel 34 PONUDA br. 77/2026 stranica 2 od 3 KOM 10 579,47 5.794,70\n"
                              "Osnovica: 5.814,70\n"}}));
        const ParsedDocResponse r = ParsedDocResponse::fromJson(answer);
        QCOMPARE(r.doc->items.size(), 2);
        QVERIFY2(r.warnings.contains(QString::fromUtf8("Naziv stavke 2 sadrži redak koji nije dio naziva: „LED panel 34 "
                                                       "PONUDA br. 77/2026 stranica 2 od 3“.")),
                 qPrintable(r.warnings.join(u'|')));
        QVERIFY(r.confidence && *r.confidence <= 0.5);
    }

    // Offers of kinds the corpus lacks, laid out in columns as suppliers'
    // programs print them: taught as a new user teaches them, every item is
    // read with its whole name and as printed, and no name takes in a line of
    // another kind. The offer with a sum, a discount and a services table
    // names the discount, reads the services or names them as not read,
    // and says that its items do not add up to its base.
    void laidOutOffersAreReadWhole_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("three pages, a title with the page's number, a footer on each") << 0;
        QTest::newRow("names over three lines, figures in their middle") << 1;
        QTest::newRow("columns in another order, names over two lines") << 2;
        QTest::newRow("a sum, a discount and a services table") << 3;
        QTest::newRow("headings over two lines, a column left empty") << 4;
        QTest::newRow("names cut by a page break") << 5;
    }
    void laidOutOffersAreReadWhole()
    {
        QFETCH(int, variant);
        fixtures::LaidOutOptions o;
        switch (variant) {
        case 0:
            o.items = 70;
            o.rowsPerPage = 30;
            o.wrapped = {5, 30, 31, 60};
            o.pageTitles = true;
            o.footer = QString::fromUtf8("Elektro Slavonija d.o.o. · IBAN HR1723600001101234565 · www.elektro-slavonija.hr");
            break;
        case 1:
            o.items = 40;
            o.wrapped = {2, 17, 29, 40};
            o.wrapLines = 3;
            o.topAligned = false;
            break;
        case 2:
            o.items = 24;
            o.columns = QStringList{QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("qty"),
                                    QStringLiteral("unit"), QStringLiteral("price"), QStringLiteral("discount"),
                                    QStringLiteral("amount")};
            o.wrapped = {3, 24};
            break;
        case 4:
            o.items = 20;
            o.columns = QStringList{QStringLiteral("rb"), QStringLiteral("code"), QStringLiteral("name"),
                                    QStringLiteral("unit"), QStringLiteral("qty"), QStringLiteral("price"),
                                    QStringLiteral("discount"), QStringLiteral("amount")};
            o.twoLineHeading = true;
            o.emptyColumn = QStringLiteral("discount");
            o.wrapped = {4, 11};
            break;
        case 5:
            o.items = 40;
            o.rowsPerPage = 15;
            o.wrapped = {8, 15, 30};
            o.wrapLines = 3;
            o.cut = {15, 30};
            o.footer = QString::fromUtf8("Elektro Slavonija d.o.o. · IBAN HR1723600001101234565");
            break;
        default:
            o.items = 24;
            o.columns = QStringList{QStringLiteral("rb"), QStringLiteral("code"), QStringLiteral("name"),
                                    QStringLiteral("unit"), QStringLiteral("qty"), QStringLiteral("price"),
                                    QStringLiteral("discount"), QStringLiteral("amount")};
            o.wrapped = {24};
            o.discountAndServices = true;
            break;
        }
        const fixtures::LaidOutOffer offer = fixtures::laidOutOffer(o);
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const QString pdf = fixtures::writtenFile(env.dir.path(), QStringLiteral("laid_out.pdf"), offer.pdf);
        const ParsedDocResponse read = taughtAndRead(api, pdf);
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        const qsizetype services = read.doc->items.size() - offer.names.size();
        QVERIFY2(services >= 0 && services <= offer.services.size(),
                 qPrintable(QStringLiteral("%1 items by %2; unread: ").arg(read.doc->items.size()).arg(m_rowPattern) +
                            read.unreadLines.join(u'|') +
                            QStringLiteral("; warnings: ") + read.warnings.join(u'|')));
        for (qsizetype i = 0; i < offer.names.size(); ++i) {
            const ParsedItem &it = read.doc->items[i];
            const QString at = QStringLiteral("item %1: %2").arg(i + 1).arg(it.name);
            QCOMPARE(it.name, offer.names[i]);
            QVERIFY2(strayIn(it.name, offer.strays).isEmpty(), qPrintable(at));
            QCOMPARE(it.code, offer.codes[i]);
            QCOMPARE(it.qty, std::optional<double>(offer.qty[i]));
            QCOMPARE(it.unitPrice, std::optional<double>(offer.unitPrice[i]));
            QCOMPARE(it.lineTotal, std::optional<double>(offer.lineTotal[i]));
        }
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(offer.grandTotal));
        if (offer.discounts.isEmpty()) {
            QCOMPARE(read.doc->items.size(), offer.names.size());
            QCOMPARE(read.unreadLines, QStringList());
            QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.join(u'|')));
            QVERIFY(read.confidence && *read.confidence >= 0.85);
            return;
        }
        // Every service is read as an item or named as not read.
        QCOMPARE(services + read.unreadLines.size(), offer.services.size());
        for (const QString &line : read.unreadLines)
            QVERIFY2(line.startsWith(QLatin1String("US-")), qPrintable(line));
        // The discount is named; the items do not add up to the base, and
        // the reading is not sure; saving says what the draft lacks.
        const QString discount = offer.discounts.first();
        QVERIFY2(std::any_of(read.warnings.begin(), read.warnings.end(),
                             [&](const QString &w) { return w.contains(QStringLiteral("Rabat 5 %:")); }),
                 qPrintable(read.warnings.join(u'|')));
        QVERIFY(read.confidence && *read.confidence < 0.85);
        const QString missing = ponude::docparse::missingFromDraft(read);
        QVERIFY2(missing.contains(QString::fromUtf8("razlikuje se od iznosa dokumenta")), qPrintable(missing));
    }
};

QTEST_MAIN(TstServerDocReading)
#include "tst_server_doc_reading.moc"

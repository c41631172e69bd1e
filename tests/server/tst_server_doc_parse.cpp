// The stand-in server's document reader through the client's own API: an
// upload answered NO_PDFTOTEXT so the client sends its own text, the seeded
// profile reading the known supplier's offer, NO_PROFILE for an unknown one,
// a profile taught and saved, patterns that cannot run (refused when stored
// when they do not compile), and a document whose reading takes longer than
// its budget.
#include "core/text/bounded_regex.h"
#include "utils/hr_format.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/doc_parse_fixtures.h"
#include "support/doc_parse_teach.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFloat16>
#include <QTest>
#include <sqlite3.h>
#include <cmath>

namespace tj = tesmor::json;

class TstServerDocParse : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env, const char *user = "korisnik")
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", user}, {"password", "demo-pass"}}));
        return client;
    }
    static QString written(TestEnv &env, const char *name, const QByteArray &bytes)
    {
        return fixtures::writtenFile(env.dir.path(), QString::fromLatin1(name), bytes);
    }
    // The row count of the wizard's test for `p` on `raw`.
    static QString testCount(const VendorProfile &p, const QString &raw)
    {
        RegexBudget budget;
        const auto r = ponude::docparse::runProfileTest(ponude::docparse::profileTestInputOf(p, raw), budget);
        return r.error.value_or(r.rowCount);
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // Any signed-in user reads a document; the token alone is not enough.
    void theSeededProfileReadsTheKnownOffer()
    {
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse r = await(api.parsePdf(written(env, "known.pdf", fixtures::knownSupplierOfferPdf()), 1));
        QVERIFY2(r.ok, qPrintable(r.error.value_or(QString())));
        QVERIFY(r.doc);
        QCOMPARE(r.doc->docNo, std::optional<QString>(QStringLiteral("117")));
        QCOMPARE(r.doc->date, std::optional<QString>(QStringLiteral("2026-03-03")));
        QCOMPARE(r.doc->vendorOib, std::optional<QString>(QStringLiteral("12345678903")));
        QCOMPARE(r.doc->customerName, std::optional<QString>(QStringLiteral("Tesmor demo trgovina d.o.o.")));
        QCOMPARE(r.doc->customerOib, std::optional<QString>(QStringLiteral("98765432109")));
        QCOMPARE(r.doc->items.size(), 4);
        const ParsedItem &cable = r.doc->items[2];
        QCOMPARE(cable.code, QStringLiteral("20011"));
        QCOMPARE(cable.name, QString::fromUtf8("Kabel PP-Y 3x1,5 žuti"));
        QCOMPARE(cable.uom, QStringLiteral("M"));
        QCOMPARE(cable.qty, std::optional<double>(100));
        QCOMPARE(cable.unitPrice, std::optional<double>(0.95));
        QCOMPARE(cable.discountPercent, std::optional<double>(5));
        QCOMPARE(cable.lineTotal, std::optional<double>(90.25));
        QCOMPARE(r.doc->vatBase, std::optional<double>(200.85));
        QCOMPARE(r.doc->grandTotal, std::optional<double>(251.06));
        QCOMPARE(r.confidence, std::optional<double>(1.0));
        QVERIFY(r.warnings.isEmpty());
        QVERIFY(r.rawText && r.rawText->contains(QLatin1String("Ponuda broj: 117")));
    }

    // Teaching: the unknown supplier gets NO_PROFILE with its text; a
    // profile prefilled and scanned from that text, saved by a manager, reads it.
    void anUnknownSupplierIsTaught()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const QString pdf = written(env, "unknown.pdf", fixtures::unknownSupplierOfferPdf());
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QVERIFY(!first.ok);
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        QVERIFY(first.rawText && first.rawText->contains(QLatin1String("Svjetlarnica")));

        const VendorProfile p = taughtProfile(api, *first.rawText, QString());

        const QString key = p.text(QStringLiteral("vendor_key"));
        const ParsedDocResponse again = await(api.parsePdf(pdf, 2, key));
        QVERIFY2(again.ok, qPrintable(again.error.value_or(QString())));
        QCOMPARE(again.doc->docNo, std::optional<QString>(QStringLiteral("4471")));
        QCOMPARE(again.doc->date, std::optional<QString>(QStringLiteral("2026-03-05")));
        QCOMPARE(again.doc->items.size(), 3);
        QCOMPARE(again.doc->items[1].name, QString::fromUtf8("Razvodna kutija Ø80"));

        // Listed, and saved again by its id (no second row); enabled as true.
        QList<VendorProfile> list = await(api.listVendorProfiles(2));
        auto taught = std::find_if(list.begin(), list.end(),
                                   [&](const VendorProfile &v) { return v.text(QStringLiteral("vendor_key")) == key; });
        QVERIFY(taught != list.end() && taught->idJson && taught->enabled);
        const int count = int(list.size());
        taught->texts[QStringLiteral("vendor_name")] = QStringLiteral("Novo ime");
        taught->enabled = false;
        await(api.upsertVendorProfile(ponude::docparse::editorPayload(*taught, QString()), 2));
        list = await(api.listVendorProfiles(2));
        QCOMPARE(int(list.size()), count);
        auto saved = std::find_if(list.begin(), list.end(),
                                  [&](const VendorProfile &v) { return v.text(QStringLiteral("vendor_key")) == key; });
        QCOMPARE(saved->text(QStringLiteral("vendor_name")), QStringLiteral("Novo ime"));
        QVERIFY(!saved->enabled);
        // Disabled: no longer found by detection.
        QCOMPARE(await(api.parsePdf(pdf, 2)).code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
    }

    // A real supplier's offer: two pages, 38 items, the shop named as the
    // customer above the supplier, rows in the unit "pak", names wrapped
    // onto a line of their own, totals without colons. Taught as the wizard
    // does, it is read whole: the supplier is the supplier, every row is an
    // item whatever the case of its unit, a wrapped name's end joins its
    // item, the totals are read and agree, and nothing is left unread.
    void aRealOfferIsReadOrSaysWhatItLeftOut()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const fixtures::BigOffer offer = fixtures::bigSupplierOffer();
        const QString pdf = written(env, "elektro_sjever.pdf", fixtures::bigSupplierOfferPdf());
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));

        VendorProfile p = taughtProfile(api, *first.rawText, QStringLiteral("Tesmor d.o.o."));
        QCOMPARE(p.text(QStringLiteral("vendor_name")), QStringLiteral("Elektro Sjever d.o.o."));
        QVERIFY(!p.text(QStringLiteral("detect_regex")).contains(QLatin1String("TESMOR"), Qt::CaseInsensitive));
        const QString key = p.text(QStringLiteral("vendor_key"));
        QCOMPARE(key, QStringLiteral("elektro_sjever_d_o_o"));

        const ParsedDocResponse read = await(api.parsePdf(pdf, 2));
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.doc->items.size(), offer.items);
        int pak = 0;
        double sum = 0;
        for (const ParsedItem &item : read.doc->items) {
            pak += item.uom == QLatin1String("pak");
            QVERIFY(!item.name.isEmpty());
            sum += item.lineTotal.value_or(0);
        }
        QCOMPARE(pak, int(offer.pakRows.size()));
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(read.doc->vatAmount, std::optional<double>(offer.vat));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(offer.grandTotal));
        QVERIFY(std::fabs(sum - offer.base) < 0.005);
        QCOMPARE(read.unreadLines, QStringList());
        int joined = 0;
        for (const ParsedItem &item : read.doc->items)
            joined += item.name.endsWith(QString::fromUtf8(" za ") + offer.wrappedRests.first());
        QCOMPARE(joined, int(offer.wrappedRests.size()));
        QCOMPARE(read.confidence, std::optional<double>(1.0));
        QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.join(u'|')));

        // A unit the profile does not know at all: those rows are listed,
        // the sum differs from the document's, and the reading says so; a
        // wrapped name's end still joins its item read.
        p.texts[QStringLiteral("uom_regex")] = QStringLiteral("(?:KOM|M)\\b");
        await(api.upsertVendorProfile(ponude::docparse::teachPayload(p, QString()), 2));
        const ParsedDocResponse partial = await(api.parsePdf(pdf, 2, key));
        QCOMPARE(partial.doc->items.size(), offer.items - offer.pakRows.size());
        QCOMPARE(partial.unreadLines, offer.pakRows);
        for (const QString &row : offer.pakRows)
            QVERIFY(partial.unreadLines.contains(row));
        QVERIFY(partial.confidence && *partial.confidence <= 0.5);
        // The two amounts read as a Croatian user writes them.
        double partialSum = 0;
        for (const ParsedItem &item : partial.doc->items)
            partialSum += item.lineTotal.value_or(0);
        QVERIFY(offer.base >= 1000);
        const QString differs = QStringLiteral("Zbroj stavki (") + tesmor::formatMoneyHr(partialSum) +
                                QStringLiteral(") ne odgovara osnovici (") + tesmor::formatMoneyHr(offer.base) + QStringLiteral(").");
        QVERIFY2(partial.warnings.contains(differs), qPrintable(partial.warnings.join(u'|') + QStringLiteral(" / ") + differs));
        const QString missing = ponude::docparse::missingFromDraft(partial);
        QVERIFY2(missing.contains(QString::fromUtf8("4 retka stavki dokumenta nisu pročitana")), qPrintable(missing));
        QVERIFY2(missing.contains(QString::fromUtf8("razlikuje se od iznosa dokumenta")), qPrintable(missing));
    }

    // Offers whose numbers are grouped with blanks, taught as the wizard
    // does: the proposals are the supplier's name and the document's own
    // number; every quantity, price and line amount is read whole (also
    // beside a whole VAT rate, "25 150,00", and with non-breaking spaces),
    // the totals are read whole, a wrapped name joins its item, nothing is
    // left unread, the customer is read ("Kupac / Customer:") and the draft
    // keeps the document's printed prices, saying where its base differs.
    void groupedOffersAreReadWhole_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("70 items, Ponuda / Offer Nr.") << 70;
        QTest::newRow("38 items, PONUDA broj") << 38;
    }
    void groupedOffersAreReadWhole()
    {
        QFETCH(int, which);
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const fixtures::GroupedOffer offer = which == 70 ? fixtures::groupedOffer70() : fixtures::groupedOffer38();
        const QString pdf = written(env, which == 70 ? "grouped70.pdf" : "grouped38.pdf",
                                    fixtures::pdfOfPages(offer.pages));
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        const VendorProfile p = taughtProfile(api, *first.rawText, QStringLiteral("Tesmor d.o.o."));
        QCOMPARE(p.text(QStringLiteral("vendor_name")), offer.vendorName);

        const ParsedDocResponse read = await(api.parsePdf(pdf, 2, p.text(QStringLiteral("vendor_key"))));
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.doc->docNo, std::optional<QString>(offer.docNo));
        QCOMPARE(read.doc->items.size(), offer.qty.size());
        QStringList wrapped;
        for (qsizetype i = 0; i < read.doc->items.size(); ++i) {
            const ParsedItem &item = read.doc->items[i];
            const QString at = QStringLiteral("item %1: ").arg(i + 1) + offer.rows[i];
            QVERIFY2(item.qty == std::optional<double>(offer.qty[i]), qPrintable(at));
            QVERIFY2(item.unitPrice == std::optional<double>(offer.unitPrice[i]), qPrintable(at));
            QVERIFY2(item.lineTotal == std::optional<double>(offer.lineTotal[i]), qPrintable(at));
            QVERIFY2(item.vatRate == std::optional<double>(25), qPrintable(at));
            if (offer.wrappedNames.contains(item.name))
                wrapped << item.name;
        }
        QCOMPARE(wrapped, offer.wrappedNames);
        QCOMPARE(read.unreadLines, QStringList());
        // The wizard's test counts what the server read.
        QCOMPARE(testCount(p, *first.rawText), QString::number(offer.qty.size()));
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(read.doc->vatAmount, std::optional<double>(offer.vat));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(offer.grandTotal));
        QVERIFY2(read.warnings.isEmpty() || which == 70, qPrintable(read.warnings.join(u'|')));

        // "Kupac / Customer: TESMOR d.o.o., Zagreb" names the customer too.
        QCOMPARE(read.doc->customerName, std::optional<QString>(QStringLiteral("TESMOR d.o.o.")));
        const QDateTime now(QDate(2026, 3, 20), QTime(9, 0));
        const auto draft = ponude::docparse::draftOfferFrom(*read.doc, std::nullopt, now);
        QVERIFY(draft);
        // The draft carries the prices the document prints; where the
        // supplier rounded a line its own way (3 × 627,50 printed 1 882,49)
        // the draft's base differs by that, and saving says so.
        double sum = 0;
        for (qsizetype i = 0; i < draft->stavke.size(); ++i) {
            QCOMPARE(draft->stavke[i].nabavna, offer.unitPrice[i]);
            sum += draft->stavke[i].iznos();
        }
        const QString note = ponude::docparse::draftTotalsNote(*read.doc);
        if (which == 38) {
            QCOMPARE(offer.lineTotal[6], 1882.49);
            QVERIFY(std::round(sum * 100) != std::round(offer.base * 100));
            QVERIFY2(note.startsWith(QString::fromUtf8("Osnovica ponude bit će ")) &&
                         note.contains(tesmor::formatMoneyHr(offer.base)),
                     qPrintable(note));
        } else if (std::round(sum * 100) == std::round(offer.base * 100)) {
            QVERIFY2(!note.startsWith(QString::fromUtf8("Osnovica")), qPrintable(note));
        }
    }

    // A reading that finds no item is no success: a profile chosen by hand
    // whose row pattern reads none of the document's lines answers not ok,
    // saying why, with what it found; a profile without a row pattern is not
    // stored.
    void anEmptyReadingIsNoSuccess()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const QString refusal =
            failureOf(api.upsertVendorProfile(Json{{"vendor_key", "bez_stavki"}, {"detect_regex", "Svjetlarnica"}}, 2));
        QCOMPARE(refusal, QString::fromUtf8("Upiši uzorak stavke (item_row_regex): bez njega profil ne čita nijednu "
                                            "stavku dokumenta."));
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM doc_parse_profiles WHERE vendor_key = 'bez_stavki'"), 0LL);

        await(api.upsertVendorProfile(Json{{"vendor_key", "krivi_redak"},
                                           {"doc_type_regex", "Ponuda\\s+(\\d+)"},
                                           {"item_row_regex", "^(?P<name>Nema)\\s+(?P<qty>{NUM})$"}},
                                      2));
        const ParsedDocResponse r = await(
            api.parsePdf(written(env, "unknown.pdf", fixtures::unknownSupplierOfferPdf()), 2, QStringLiteral("krivi_redak")));
        QVERIFY(!r.ok);
        QCOMPARE(r.code, std::optional<QString>(QStringLiteral("NO_ITEMS")));
        QVERIFY2(r.error && r.error->contains(QString::fromUtf8("ne pronalazi nijednu stavku")),
                 qPrintable(r.error.value_or(QString())));
        QVERIFY(r.doc && r.doc->items.isEmpty());
        QCOMPARE(r.doc->docNo, std::optional<QString>(QStringLiteral("4471")));
    }

    // A scan (its page a picture, no text layer) says so first, in
    // Croatian and with no code of the reader's, whether a profile is chosen
    // or looked for; the server answers a text without a line the same.
    void aScanSaysItHasNoText()
    {
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const QString scan = written(env, "scan.pdf", fixtures::scannedOfferPdf());
        const QString noText = QString::fromUtf8("Dokument nema teksta (skenirana slika): ne može se pročitati.");
        for (const std::optional<QString> &key : {std::optional<QString>(), std::optional<QString>(QStringLiteral("rasvjeta_plus"))}) {
            const ParsedDocResponse r = await(api.parsePdf(scan, 1, key));
            QVERIFY(!r.ok);
            QCOMPARE(r.error, std::optional<QString>(noText));
            QCOMPARE(r.code, std::nullopt);
            QVERIFY(!r.doc);
            QCOMPARE(ponude::docparse::errorDetail(r), noText);
        }
        const ApiException refused = apiFailureOf(client->postJson(
            QStringLiteral("/doc_parse/parse.php"), Json{{"raw_text", " \n\t\n"}, {"vendor_key", "rasvjeta_plus"}}));
        QCOMPARE(refused.statusCode(), std::optional<int>(422));
        const Json answer = *tj::parse(refused.body().value_or(QString()));
        QCOMPARE(answer.value("code", std::string()), std::string("NO_TEXT"));
        QCOMPARE(QString::fromStdString(answer.value("error", std::string())), noText);
    }

    // An offer over three pages whose pages carry their running totals
    // ("Međuzbroj stranice 1 od 3", "Prijenos sa stranice 1") and print the
    // table's heading again ("Rb." for "Rb"): those lines are the pages',
    // not items nobody read, and the reading says nothing is missing.
    void pageLinesAreNoItemLines()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const fixtures::CarryOverOffer offer = fixtures::carryOverOffer96();
        const QString pdf = written(env, "prijenos.pdf", fixtures::pdfOfPages(offer.pages));
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        const VendorProfile p = taughtProfile(api, *first.rawText, QStringLiteral("Tesmor d.o.o."));
        const ParsedDocResponse read = await(api.parsePdf(pdf, 2, p.text(QStringLiteral("vendor_key"))));
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.doc->items.size(), offer.items);
        QCOMPARE(read.unreadLines, QStringList());
        QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.join(u'|')));
        double sum = 0;
        for (const ParsedItem &item : read.doc->items) {
            sum += item.lineTotal.value_or(0);
            for (const QString &pageLine : offer.pageLines)
                QVERIFY2(!item.name.contains(pageLine.section(u' ', 0, 1)), qPrintable(item.name));
        }
        QVERIFY(std::fabs(sum - offer.base) < 0.005);
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(offer.grandTotal));
        QCOMPARE(ponude::docparse::missingFromDraft(read), QString());
        QCOMPARE(testCount(p, *first.rawText), QString::number(offer.items));
    }

    // Names wrapped onto a line of their own, read with a row pattern a user
    // wrote by hand: the line under a row belongs to that row, as the rest of
    // its name (also when it holds figures: "4P 63 A, 30 mA, 10 kA"), never
    // to the row after it; nothing is left unread.
    void aWrappedNameBelongsToTheRowAbove()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const fixtures::GroupedOffer offer = fixtures::wrappedOffer70();
        const QString pdf = written(env, "omotani.pdf", fixtures::pdfOfPages(offer.pages));
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        VendorProfile p;
        QString sample;
        ponude::docparse::prefillFromRaw(*first.rawText, p, sample, QStringLiteral("Tesmor d.o.o."));
        p.texts[QStringLiteral("item_row_regex")] = fixtures::handWrittenRowPattern();
        await(api.upsertVendorProfile(ponude::docparse::teachPayload(p, QString()), 2));
        const ParsedDocResponse read = await(api.parsePdf(pdf, 2, p.text(QStringLiteral("vendor_key"))));
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.doc->items.size(), 70);
        QCOMPARE(read.unreadLines, QStringList());
        QStringList wrapped;
        for (qsizetype i = 0; i < read.doc->items.size(); ++i) {
            const ParsedItem &item = read.doc->items[i];
            QVERIFY2(item.lineTotal == std::optional<double>(offer.lineTotal[i]), qPrintable(offer.rows[i]));
            if (item.name.contains(QLatin1String("dugi")))
                wrapped << item.name;
            else
                QVERIFY2(!item.name.contains(QLatin1String("retka")) && !item.name.contains(QLatin1String("IP20")),
                         qPrintable(item.name));
        }
        QCOMPARE(wrapped, offer.wrappedNames);
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(testCount(p, *first.rawText), QStringLiteral("70"));
    }

    // A supplier whose rows have no row number, a code of letters, digits
    // and dashes and three numbers is taught as the wizard does: the sample
    // row scans, the proposals read its date ("Datum: 16.12.2026") and end
    // its items at its own totals ("Osnovica:", "PDV 25%:", "SVEUKUPNO
    // EUR:"), the customer is read from "Naručitelj:", and every row is read
    // whole; the wizard's test counts what the server reads.
    void threeNumbersAndLetterCodesAreTaught()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        const fixtures::ThreeNumberOffer offer = fixtures::threeNumberOffer();
        const QString pdf = written(env, "tri_broja.pdf", fixtures::pdfOfPages({offer.lines}));
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        const QString raw = *first.rawText;
        VendorProfile proposed;
        QString sample;
        ponude::docparse::prefillFromRaw(raw, proposed, sample, QStringLiteral("Tesmor d.o.o."));
        QCOMPARE(sample, offer.sample);
        RegexBudget budget;
        const auto test = ponude::docparse::runProfileTest(ponude::docparse::profileTestInputOf(proposed, raw), budget);
        QCOMPARE(test.date, offer.date);
        QCOMPARE(test.docType, offer.docNo);
        const BoundedRegex end(proposed.text(QStringLiteral("items_end_regex")), BoundedRegex::multiLine);
        for (const char *label : {"Osnovica: ", "PDV 25%: ", "SVEUKUPNO EUR: "}) {
            const QString line = offer.lines.filter(QString::fromUtf8(label)).value(0);
            QVERIFY2(end.match(line, budget), qPrintable(proposed.text(QStringLiteral("items_end_regex")) + u' ' + line));
        }
        for (const QString &row : offer.lines.mid(5, offer.items))
            QVERIFY2(!end.match(row, budget), qPrintable(row));

        const VendorProfile p = taughtProfile(api, raw, QStringLiteral("Tesmor d.o.o."));
        const ParsedDocResponse read = await(api.parsePdf(pdf, 2, p.text(QStringLiteral("vendor_key"))));
        QVERIFY2(read.ok, qPrintable(read.error.value_or(QString())));
        QCOMPARE(read.doc->date, std::optional<QString>(QStringLiteral("2026-12-16")));
        QCOMPARE(read.doc->docNo, std::optional<QString>(offer.docNo));
        QCOMPARE(read.doc->customerName, std::optional<QString>(offer.customer));
        QCOMPARE(read.doc->items.size(), offer.items);
        QStringList codes, names;
        for (const ParsedItem &item : read.doc->items) {
            codes << item.code;
            names << item.name;
        }
        QCOMPARE(codes, offer.codes);
        QCOMPARE(names, offer.names);
        QCOMPARE(read.unreadLines, QStringList());
        QCOMPARE(read.doc->vatBase, std::optional<double>(offer.base));
        QCOMPARE(read.doc->vatAmount, std::optional<double>(offer.vat));
        QCOMPARE(read.doc->grandTotal, std::optional<double>(offer.grandTotal));
        QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.join(u'|')));
        QCOMPARE(testCount(p, raw), QString::number(offer.items));
    }

    void refusals()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        DocParseApi api(*client);
        QVERIFY(failureOf(api.upsertVendorProfile(Json{{"vendor_key", "  "}}, 2)).contains(QLatin1String("vendor_key")));
        // A pattern that backtracks without end answers at once as a refusal.
        Json runaway{{"vendor_key", "runaway"}, {"detect_regex", "(a|aa)+$"}, {"item_row_regex", "(?P<name>.+)"}};
        await(api.upsertVendorProfile(runaway, 2));
        const QString text = QString(10'000, u'a') + u'b';
        const Json request{{"raw_text", tj::s(text)}, {"include_raw", "1"}};
        const ApiException refused = apiFailureOf(client->postJson(QStringLiteral("/doc_parse/parse.php"), request));
        QCOMPARE(refused.statusCode(), std::optional<int>(422));
        const Json answer = *tj::parse(refused.body().value_or(QString()));
        QCOMPARE(answer.value("code", std::string()), std::string("BAD_PATTERN"));
        // The list is the signed-in users'.
        TestEnv other;
        auto stranger = other.client(m_server.base(), QStringLiteral("srv-token"));
        DocParseApi strangerApi(*stranger);
        QCOMPARE(apiFailureOf(strangerApi.listVendorProfiles(0)).statusCode(), std::optional<int>(403));
        QCOMPARE(apiFailureOf(stranger->postJson(QStringLiteral("/doc_parse/parse.php"), request)).statusCode(),
                 std::optional<int>(403));
    }

    // A pattern that does not compile is refused when the profile is saved,
    // in Croatian, naming its field; one stored before (from an older server)
    // recognises nothing and does not stop another profile from reading.
    void brokenPatternsAreRefusedWhenStored()
    {
        auto manager = m_server.http("manager");
        for (const auto &[field, pattern] : {std::pair{"detect_regex", "Ponuda (broj"},
                                             std::pair{"date_regex", "[0-9"},
                                             std::pair{"uom_regex", "KOM)"},
                                             std::pair{"item_row_regex", "(?P<qty>{NUM}"}}) {
            const Json profile{{"vendor_key", "slomljen"}, {field, pattern}};
            const DemoAnswer a =
                answerOf(manager->Post("/public/doc_parse/upsert.php", profile.dump(), "application/json"));
            QCOMPARE(a.status, 400);
            const std::string error = a.body.value("error", std::string());
            QVERIFY2(error.find(std::string("\"") + field + "\"") != std::string::npos &&
                         error.find("nije ispravan") != std::string::npos,
                     error.c_str());
        }
        // The place of the fault is a figure as the user reads it.
        const Json far{{"vendor_key", "slomljen"}, {"detect_regex", std::string(1500, 'a') + "("}};
        const DemoAnswer farOff = answerOf(manager->Post("/public/doc_parse/upsert.php", far.dump(), "application/json"));
        QVERIFY2(farOff.body.value("error", std::string()).find("greška kod 1.502. znaka") != std::string::npos,
                 farOff.body.dump().c_str());
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM doc_parse_profiles WHERE vendor_key = 'slomljen'"), 0LL);

        // Written straight into the database, as an older server stored it.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(m_server.dbPath().toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_busy_timeout(raw, 5000);
        const int rc = sqlite3_exec(raw,
                                    "INSERT INTO doc_parse_profiles(id, vendor_key, detect_regex, enabled) "
                                    "VALUES(0, 'stari_slomljen', 'Rasvjeta (Plus', 1)",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        QCOMPARE(rc, SQLITE_OK);
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const ParsedDocResponse r = await(api.parsePdf(written(env, "known.pdf", fixtures::knownSupplierOfferPdf()), 1));
        QVERIFY2(r.ok, qPrintable(r.error.value_or(QString())));
        QCOMPARE(r.doc->docNo, std::optional<QString>(QStringLiteral("117")));
    }

    // The profiles are shared settings: a plain user is told so and nothing
    // is saved; the author is whoever saves, whatever the body claims.
    void profilesAreTheManagers()
    {
        TestEnv env;
        auto korisnik = signedIn(env);
        DocParseApi api(*korisnik);
        const QString refusal = failureOf(api.upsertVendorProfile(Json{{"vendor_key", "tudji"}}, 2));
        QVERIFY2(refusal.contains(QString::fromUtf8("Nemate ovlasti")), qPrintable(refusal));
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM doc_parse_profiles WHERE vendor_key = 'tudji'"), 0LL);

        auto manager = m_server.http("manager");
        const Json claimed{{"vendor_key", "autor"},
                           {"item_row_regex", "(?P<name>.+)"},
                           {"created_by_user_id", std::string(900 * 1024, '7')}};
        QCOMPARE(answerOf(manager->Post("/public/doc_parse/upsert.php", claimed.dump(), "application/json")).status, 200);
        QCOMPARE(db.text("SELECT typeof(created_by_user_id) || ':' || created_by_user_id FROM doc_parse_profiles "
                         "WHERE vendor_key = 'autor'"),
                 "integer:" + std::to_string(db.number("SELECT id FROM users WHERE username = 'manager'")));
    }

    // A pattern that backtracks just under the bound of one match on each of
    // 5,000 lines would hold a thread for minutes: the document's reading is
    // stopped when its budget is spent, with a refusal saying why.
    void aSlowProfileIsStoppedByTheDocumentsBudget()
    {
        TestEnv env;
        auto manager = signedIn(env, "manager");
        // Each line takes about a million steps to fail (under the bound of
        // two million of one match, so the match itself is not refused).
        await(DocParseApi(*manager).upsertVendorProfile(Json{{"vendor_key", "spori"}, {"item_row_regex", "^(a|aa)+$"}}, 2));
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QString(25, u'a') + QStringLiteral("b\n");
        TestEnv userEnv;
        auto korisnik = signedIn(userEnv);
        korisnik->setTimeout(std::chrono::minutes(5));
        QElapsedTimer took;
        took.start();
        const ApiException refused = apiFailureOf(korisnik->postJson(
            QStringLiteral("/doc_parse/parse.php"), Json{{"raw_text", tj::s(text)}, {"vendor_key", "spori"}}));
        qInfo("5,000 backtracking lines refused after %lld ms", qint64(took.elapsed()));
        QCOMPARE(refused.statusCode(), std::optional<int>(422));
        const Json answer = *tj::parse(refused.body().value_or(QString()));
        QCOMPARE(answer.value("code", std::string()), std::string("TIME_LIMIT"));
        QVERIFY2(exceptionText(refused).contains(QString::fromUtf8("traje predugo")), qPrintable(exceptionText(refused)));
        // The seeded profile still reads a real offer at once afterwards.
        TestEnv again;
        auto client = signedIn(again);
        const ParsedDocResponse r =
            await(DocParseApi(*client).parsePdf(written(again, "known.pdf", fixtures::knownSupplierOfferPdf()), 1));
        QVERIFY2(r.ok, qPrintable(r.error.value_or(QString())));
    }
};

// The PDF fixtures are drawn, which needs the fonts of a GUI application.
QTEST_MAIN(TstServerDocParse)
#include "tst_server_doc_parse.moc"

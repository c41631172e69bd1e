// The stand-in server's document reader through the client's own API: an
// upload answered NO_PDFTOTEXT so the client sends its own text, the seeded
// profile reading the known supplier's offer, NO_PROFILE for an unknown one,
// a profile taught and saved, and patterns that cannot run.
#include "core/text/bounded_regex.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "support/demo_server.h"
#include "support/doc_parse_fixtures.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QFile>
#include <QFloat16>
#include <QTest>

namespace tj = tesmor::json;

class TstServerDocParse : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"),
                               Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        return client;
    }
    static QString written(TestEnv &env, const char *name, const QByteArray &bytes)
    {
        return fixtures::writtenFile(env.dir.path(), QString::fromLatin1(name), bytes);
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // The parse needs the token alone: no session is opened here.
    void theSeededProfileReadsTheKnownOffer()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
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
    // profile prefilled and scanned from that text, saved, reads it.
    void anUnknownSupplierIsTaught()
    {
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        const QString pdf = written(env, "unknown.pdf", fixtures::unknownSupplierOfferPdf());
        const ParsedDocResponse first = await(api.parsePdf(pdf, 2));
        QVERIFY(!first.ok);
        QCOMPARE(first.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
        QVERIFY(first.rawText && first.rawText->contains(QLatin1String("Svjetlarnica")));

        VendorProfile p;
        QString sample;
        ponude::docparse::prefillFromRaw(*first.rawText, p, sample);
        RegexBudget budget;
        const auto scan = ponude::docparse::autoScanItemRow(
            {.sample = sample, .uomRegex = p.text(QStringLiteral("uom_regex")),
             .numberRegex = p.text(QStringLiteral("number_regex"))}, budget);
        QCOMPARE(scan.outcome, ponude::docparse::AutoScanResult::Outcome::ok);
        p.texts[QStringLiteral("item_row_regex")] = scan.itemRowRegex;
        p.texts[QStringLiteral("postprocess_json")] = scan.postprocessJson;
        await(api.upsertVendorProfile(ponude::docparse::teachPayload(p, QString()), 2));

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

    void refusals()
    {
        TestEnv env;
        auto client = signedIn(env);
        DocParseApi api(*client);
        QVERIFY(failureOf(api.upsertVendorProfile(Json{{"vendor_key", "  "}}, 2)).contains(QLatin1String("vendor_key")));
        // A pattern that backtracks without end answers at once as a refusal.
        Json runaway{{"vendor_key", "runaway"}, {"detect_regex", "(a|aa)+$"}};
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
    }
};

// The PDF fixtures are drawn, which needs the fonts of a GUI application.
QTEST_MAIN(TstServerDocParse)
#include "tst_server_doc_parse.moc"

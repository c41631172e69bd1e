// The stand-in server's offer endpoints as PonudaApi uses them: the seeded
// offers and settings, creating an offer with its number and totals,
// updating items, the catalogue, purchase e-mails and goods returns, and
// refusals of bad input.
#include "core/offers/ponuda_api.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>

class TstServerPonude : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        const Json me = await(client->postJson(QStringLiteral("/auth/login.php"),
                                               Json{{"username", "manager"}, {"password", "demo-pass"}}));
        env.prefs->setInt(QStringLiteral("user_id"), 2);
        return client;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void seededData()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const QList<Ponuda> all = await(api.fetchPonudeFiltered());
        QVERIFY2(all.size() >= 35, qPrintable(QString::number(all.size())));
        QVERIFY(all.first().datum >= all.last().datum);
        for (const Ponuda &p : all)
            QVERIFY(p.brojPonude.endsWith(QString::number(p.datum.date().year())));
        const QList<PonudaStavka> items = await(api.fetchStavkeZaPonudu(*all.first().id));
        QVERIFY(!items.isEmpty());
        double sum = 0;
        for (const PonudaStavka &s : items)
            sum += s.ukupno();
        QVERIFY(std::fabs(sum - all.first().ukupno) < 0.005);

        const SettingsMap settings = await(api.fetchSafeSettings());
        QVERIFY(std::any_of(settings.begin(), settings.end(), [](const auto &p) {
            return p.first == QLatin1String("iban") && p.second.startsWith(QLatin1String("HR"));
        }));
        QCOMPARE(await(api.fetchMinimalnaMarza()), 5.0);
        QVERIFY(!await(api.searchDobavljaciCombined(QStringLiteral("elektro"))).isEmpty());
        QCOMPARE(await(api.searchStavkeBySifraCombined(QStringLiteral("01"))).size(), 15);
        QVERIFY(!await(api.fetchArtikliSaCijenama(QString())).isEmpty());
        QVERIFY(!await(api.fetchPovratiRobe(std::nullopt, QString(), std::nullopt)).isEmpty());
    }

    void createUpdateAndAccept()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        PonudaStavka::Values v;
        v.nabavna = 100;
        v.rabat = 10;
        v.marza = 20;
        v.kupcevRabat = 5;
        v.kolicina = 3;
        Ponuda p;
        p.kupac = QStringLiteral("Test kupac 3+1");
        p.datum = QDateTime(QDate(2031, 5, 6), QTime(9, 0));
        p.stavke = {PonudaStavka(QStringLiteral("Kabel"), QStringLiteral("K1"), v)};
        await(api.insertPonuda(p));
        QCOMPARE(p.brojPonude, QStringLiteral("1/2031"));
        Ponuda second = p;
        await(api.insertPonuda(second));
        QCOMPARE(second.brojPonude, QStringLiteral("2/2031"));

        PonudeFilter f;
        f.searchKupac = QStringLiteral("3+1");
        f.from = QDate(2031, 1, 1);
        QList<Ponuda> found = await(api.fetchPonudeFiltered(f));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].ukupno, 384.75);

        QList<PonudaStavka> items = await(api.fetchStavkeZaPonudu(*p.id));
        items[0].onKolicinaChanged(1);
        p.stavke = items;
        await(api.updateStavke(p));
        await(api.updatePonudaStatus(*p.id, true));
        f.samoPrihvacene = true;
        found = await(api.fetchPonudeFiltered(f));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].ukupno, 128.25);
        QVERIFY(found[0].prihvacena);

        const PonudeMonthSummary month = await(api.fetchPrihvaceneOvajMjesec(QDate(2031, 5, 20)));
        QCOMPARE(month.totalCount, qint64(2));
        QCOMPARE(month.acceptedCount, qint64(1));

        // Another offer's item is refused, and nothing of the request is kept.
        Ponuda other = second;
        other.stavke = items;
        other.stavke[0].onKolicinaChanged(50);
        QVERIFY(failureOf(api.updateStavke(other)).contains(QStringLiteral("409")));
        await(api.deletePonuda(*second.id));
        await(api.deletePonuda(*p.id));
        QVERIFY(await(api.fetchPonudeFiltered(f)).isEmpty());
    }

    void catalogueAndReturns()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        const qint64 art = await(api.insertArtikl(QStringLiteral("Test artikl"), QStringLiteral("TST-1")));
        await(api.insertArtiklCijena(art, 0, 20, 135, 90, 25, 0, 108));
        QCOMPARE(await(api.fetchPovijestCijena(art)).size(), 1);
        const QList<ArtiklPrijedlog> hits = await(api.searchStavkeBySifraCombined(QStringLiteral("tst-")));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].source, std::optional<QString>("local"));
        await(api.deleteArtikl(art));

        const qint64 dob = await(api.ensureDobavljacExists(QStringLiteral("  Novi dobavljač  ")));
        QCOMPARE(await(api.ensureDobavljacExists(QStringLiteral("novi dobavljač"))), dob);
        const Json ret = await(api.insertPovratRobe(QDate(2031, 2, 3), dob, QString(),
                                                    {Json{{"sifra", "A1"}, {"naziv", "Artikl"}, {"kolicina", "2,5"}}}));
        const QString broj = tesmor::json::text(ret["broj_dokumenta"]);
        QCOMPARE(broj, QStringLiteral("PR-1/2031"));
        const QList<Json> stavke = await(api.fetchStavkeZaPovrat(tesmor::json::toInt(ret["id"])));
        QCOMPARE(stavke.size(), 1);
        QCOMPARE(stavke[0]["kolicina"], Json(2.5));
        await(api.deletePovratRobe(tesmor::json::toInt(ret["id"])));
        QVERIFY(failureOf(api.deletePovratRobe(tesmor::json::toInt(ret["id"]))).contains(QStringLiteral("404")));

        await(api.addPrimkeSupplierEmail(QStringLiteral(" nabava@x.hr "), QStringLiteral("999")));
        QCOMPARE(await(api.fetchPrimkeSupplierEmails(QStringLiteral("999"))), QStringList{QStringLiteral("nabava@x.hr")});
        QVERIFY(!failureOf(api.addPrimkeSupplierEmail(QStringLiteral("nije-adresa"), QStringLiteral("999"))).isEmpty());
        await(api.removePrimkeSupplierEmail(QStringLiteral("nabava@x.hr"), QStringLiteral("999")));
        QVERIFY(await(api.fetchPrimkeSupplierEmails(QStringLiteral("999"))).isEmpty());

        const qint64 kupac = await(api.createKupac(QStringLiteral("Ilica 1"), QStringLiteral("Kupac Š"), QString()));
        QCOMPARE(await(api.searchPrimatelji(QStringLiteral("kupac Š"))).size(), 1);
        await(api.deleteKupac(kupac));
        QVERIFY(!failureOf(api.createKupac(QString(), QStringLiteral("  "), QString())).isEmpty());
    }

    // A sort key or search text never changes the SQL: odd input is a
    // plain value, and unknown sort keys fall back to the date.
    void oddInput()
    {
        TestEnv env;
        auto client = signedIn(env);
        PonudaApi api(*client, *env.prefs);
        PonudeFilter f;
        f.sortBy = QStringLiteral("datum; DROP TABLE ponude");
        f.searchKupac = QStringLiteral("' OR 1=1 --");
        QVERIFY(await(api.fetchPonudeFiltered(f)).isEmpty());
        QVERIFY(!await(api.fetchPonudeFiltered()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstServerPonude)
#include "tst_server_ponude.moc"

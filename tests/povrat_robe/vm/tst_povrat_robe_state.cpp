// The goods-return form's state over real HTTP: the quantity rules, the
// supplier pick and how the supplier is settled, the newest-only searches,
// and the save: its checks, one return for two presses, refusals, a stored
// return kept across a failure of a later step, success, and a save that
// finishes after its form has closed.
#include "core/fonts/fonts.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "povrat_robe/vm/povrat_robe_state.h"
#include "support/povrat_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <condition_variable>
#include <mutex>

namespace {

struct Snack
{
    QString message;
    PovratSnack kind;
};

struct RecordingUi : PovratRobeUi
{
    QList<Snack> snacks;
    QList<int> inserted, removed;
    void showSnack(const QString &m, PovratSnack k) override { snacks.append({m, k}); }
    void itemInserted(int i) override { inserted << i; }
    void itemRemoving(int i, const PovratStavka &) override { removed << i; }
    QStringList texts() const
    {
        QStringList out;
        for (const Snack &s : snacks)
            out << s.message;
        return out;
    }
};

// A gate a server handler waits at until the test opens it.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait()
    {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::seconds(20), [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

struct Fixture : PovratFixture
{
    RecordingUi ui;
    std::unique_ptr<PovratRobeState> state;

    // `cannedInsert` false: the test registers its own insert handler.
    explicit Fixture(bool cannedInsert = true)
    {
        canned.answer("/dobavljaci_ensure.php", Json{{"ok", true}, {"data", Json{{"id", 31}}}});
        if (cannedInsert)
            insertAnswers(Json{{"ok", true}, {"data", Json{{"id", 5}, {"broj_dokumenta", "PR-5/2026"}}}});
        state = makeState();
    }
    void insertAnswers(const Json &body) { canned.answer("/povrat_robe_insert.php", body); }
    // The insert held at the server until the gate is released (for a
    // fixture made without the canned insert).
    std::shared_ptr<Gate> holdInsert()
    {
        auto gate = std::make_shared<Gate>();
        server.post("/public/povrat_robe_insert.php", [gate](const httplib::Request &, httplib::Response &res) {
            gate->wait();
            TestServer::json(res, Json{{"ok", true}, {"data", Json{{"id", 9}, {"broj_dokumenta", "PR-9/2026"}}}});
        });
        return gate;
    }
    std::unique_ptr<PovratRobeState> makeState()
    {
        auto st = std::make_unique<PovratRobeState>(services(), &ui);
        st->loadUser();
        return st;
    }
    void addItem(const QString &naziv, const QString &kolicina, const QString &sifra = QString())
    {
        state->setSifra(sifra);
        state->setNaziv(naziv);
        state->setKolicina(kolicina);
        QVERIFY(state->dodajStavku());
    }
    void fill()
    {
        state->setDobavljac(QStringLiteral("  Kabel-Trade d.o.o. "));
        state->setNapomena(QStringLiteral(" Oštećeno "));
        state->setDatum(QDate(2026, 3, 5));
        addItem(QStringLiteral("Kabel"), QStringLiteral("2,5"), QStringLiteral("K-1"));
    }
    int auditCreates() const { return int(auditLines("create").size()); }
};

} // namespace

class TstPovratRobeState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { tesmor::ensureFonts(); }

    void quantities_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // 0: refused
        QTest::newRow("decimal comma") << "2,5" << 2.5;
        QTest::newRow("whole") << "1234" << 1234.0;
        QTest::newRow("blanks around") << " 3 " << 3.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-3" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("grouped") << "1.234,5" << 1234.5;
    }
    void quantities()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        Fixture f;
        f.state->setNaziv(QStringLiteral("Artikl"));
        f.state->setKolicina(typed);
        QCOMPARE(f.state->canAddItem(), stored > 0);
        QCOMPARE(f.state->dodajStavku(), stored > 0);
        if (stored > 0) {
            QCOMPARE(f.state->stavke().size(), 1);
            QCOMPARE(*f.state->stavke()[0].kolicina, stored);
            QCOMPARE(f.state->kolicina(), QString());
            QCOMPARE(f.ui.inserted, QList<int>{0});
        } else {
            QVERIFY(f.state->stavke().isEmpty());
            QCOMPARE(f.ui.texts(), QStringList{QStringLiteral("Unesite naziv i količinu (količina > 0).")});
        }
    }

    // A name is needed; a code is not. Items are kept as typed, trimmed.
    void itemsAndRemoval()
    {
        Fixture f;
        f.state->setKolicina(QStringLiteral("1"));
        QVERIFY(!f.state->canAddItem());
        f.addItem(QStringLiteral("  Bez šifre "), QStringLiteral("1"));
        f.addItem(QStringLiteral("Drugi"), QStringLiteral("2"), QStringLiteral(" D-2 "));
        QCOMPARE(f.state->stavke()[0], (PovratStavka{QString(), QStringLiteral("Bez šifre"), 1.0}));
        QCOMPARE(f.state->stavke()[1].sifra, QStringLiteral("D-2"));
        f.state->obrisiStavku(2);
        f.state->obrisiStavku(-1);
        QCOMPARE(f.state->stavke().size(), 2);
        f.state->obrisiStavku(0);
        QCOMPARE(f.state->stavke().size(), 1);
        QCOMPARE(f.ui.removed, QList<int>{0});
    }

    // An article pick fills code and name and makes a blank quantity 1.
    void articlePick()
    {
        Fixture f;
        f.state->pickArtikl(ArtiklHit{QStringLiteral("A-1"), std::nullopt});
        QCOMPARE(f.state->sifra(), QStringLiteral("A-1"));
        QCOMPARE(f.state->naziv(), QString());
        QCOMPARE(f.state->kolicina(), QStringLiteral("1"));
        f.state->setKolicina(QStringLiteral("3"));
        f.state->pickArtikl(ArtiklHit{QStringLiteral("B"), QStringLiteral("Bé")});
        QCOMPARE(f.state->kolicina(), QStringLiteral("3"));
    }

    // How the supplier is settled: a catalogue pick by its id, with no
    // ensure call; a receipts pick, a typed name or an edited pick by name.
    void supplierSettled_data()
    {
        QTest::addColumn<QString>("pick"); // "", "local", "primke"
        QTest::addColumn<QString>("typedAfter");
        QTest::addColumn<QString>("ensuredName"); // empty: no ensure call
        QTest::addColumn<int>("sentId");
        QTest::newRow("catalogue pick") << "local" << "" << "" << 12;
        QTest::newRow("receipts pick") << "primke" << "" << "Kabel-Trade d.o.o." << 31;
        QTest::newRow("typed name") << "" << "  Novi dobavljač " << "Novi dobavljač" << 31;
        QTest::newRow("pick then edited") << "local" << "Kabel-Trade" << "Kabel-Trade" << 31;
        QTest::newRow("pick, same name typed again") << "local" << " Kabel-Trade d.o.o. " << "" << 12;
    }
    void supplierSettled()
    {
        QFETCH(QString, pick);
        QFETCH(QString, typedAfter);
        QFETCH(QString, ensuredName);
        QFETCH(int, sentId);
        Fixture f;
        f.addItem(QStringLiteral("Kabel"), QStringLiteral("1"));
        if (!pick.isEmpty()) {
            Json hit{{"id", pick == "local" ? Json(12) : Json("77")}, {"naziv", "Kabel-Trade d.o.o."}, {"source", pick.toStdString()}};
            f.state->pickDobavljac(DobavljacHit::fromJson(hit));
        }
        if (!typedAfter.isEmpty())
            f.state->setDobavljac(typedAfter);
        await(f.state->spremi());
        const auto ensures = f.requestsTo("/dobavljaci_ensure.php");
        if (ensuredName.isEmpty()) {
            QCOMPARE(ensures.size(), size_t(0));
        } else {
            QCOMPARE(ensures.size(), size_t(1));
            QCOMPARE(Json::parse(ensures[0].body)["naziv"], Json(ensuredName.toStdString()));
        }
        const auto inserts = f.requestsTo("/povrat_robe_insert.php");
        QCOMPARE(inserts.size(), size_t(1));
        QCOMPARE(Json::parse(inserts[0].body)["dobavljac_id"], Json(sentId));
    }

    // The checks before anything is sent, and a catalogue pick without a usable id.
    void saveChecks()
    {
        Fixture f;
        await(f.state->spremi());
        f.state->setDobavljac(QStringLiteral("X"));
        await(f.state->spremi());
        f.addItem(QStringLiteral("A"), QStringLiteral("1"));
        f.state->pickDobavljac(DobavljacHit::fromJson(Json{{"id", "12"}, {"naziv", "X"}, {"source", "local"}}));
        await(f.state->spremi());
        QCOMPARE(f.ui.texts(), (QStringList{QStringLiteral("Unesite dobavljača."),
                                            QStringLiteral("Dodajte barem jednu stavku povrata."),
                                            QStringLiteral("Greška pri spremanju: Odabrani dobavljač nema ispravan ID.")}));
        QCOMPARE(f.server.requestCount(), size_t(0));
    }

    // Success: the body sent, the audit line, the PDF opened, the form
    // emptied but for its date; the message names the file, and says it was
    // not shown when no viewer took it.
    void successfulSave_data()
    {
        QTest::addColumn<bool>("viewerShows");
        QTest::newRow("shown") << true;
        QTest::newRow("no viewer") << false;
    }
    void successfulSave()
    {
        QFETCH(bool, viewerShows);
        Fixture f;
        *f.viewerShows = viewerShows;
        f.fill();
        await(f.state->spremi());
        const Json body = Json::parse(f.requestsTo("/povrat_robe_insert.php").at(0).body);
        QCOMPARE(body["datum"], Json("2026-03-05"));
        QCOMPARE(body["napomena"], Json("Oštećeno"));
        QCOMPARE(body["stavke"], Json::parse(R"([{"sifra":"K-1","naziv":"Kabel","kolicina":2.5}])"));
        QCOMPARE(f.auditCreates(), 1);
        QVERIFY(f.auditLines("create").first().contains(
            QStringLiteral("Dobavljač: Kabel-Trade d.o.o., Broj dok.: PR-5/2026, Stavki: 1, Datum: 05.03.2026")));
        const QString pdf = QDir(f.pdfDir.path()).filePath(QStringLiteral("povrat_PR-5-2026.pdf"));
        QCOMPARE(*f.opened, QStringList{pdf});
        QCOMPARE(f.ui.snacks.last().message,
                 QStringLiteral("Povrat robe uspješno spremljen. Datoteka „povrat_PR-5-2026.pdf“ spremljena je u mapu %1.")
                         .arg(f.pdfDir.path()) +
                     (viewerShows ? QString() : QStringLiteral(" Nijedan program je nije otvorio.")));
        QCOMPARE(f.ui.snacks.last().kind, PovratSnack::success);
        QCOMPARE(f.state->dobavljac(), QString());
        QCOMPARE(f.state->napomena(), QString());
        QVERIFY(f.state->stavke().isEmpty());
        QVERIFY(!f.state->odabrani());
        QCOMPARE(f.state->datum(), QDate(2026, 3, 5));
        QVERIFY(!f.state->saving());
    }

    // A refusal shows the server's text and stores nothing; the form stays filled.
    void refusedInsert()
    {
        Fixture f;
        f.insertAnswers(Json{{"ok", false}, {"error", "Dobavljač ne postoji"}});
        f.fill();
        await(f.state->spremi());
        QCOMPARE(f.ui.texts().last(), QStringLiteral("Greška pri spremanju: Dobavljač ne postoji"));
        QCOMPARE(f.state->stavke().size(), 1);
        QVERIFY(!f.state->holdsStoredReturn());
        QCOMPARE(f.auditCreates(), 0);
        QVERIFY(f.opened->isEmpty());
    }

    // A failure after the insert keeps the stored return and says that it
    // is stored: the next press sends no second insert and no second audit
    // line; an edit forgets it.
    void storedReturnKept_data()
    {
        QTest::addColumn<bool>("withoutNumber");
        QTest::newRow("answer without number") << true;
        QTest::newRow("PDF write fails, then works") << false;
    }
    void storedReturnKept()
    {
        QFETCH(bool, withoutNumber);
        Fixture f;
        if (withoutNumber)
            f.insertAnswers(Json{{"ok", true}, {"data", Json{{"id", 5}}}});
        else
            *f.failWrite = true;
        f.fill();
        await(f.state->spremi());
        const QString storedNoPdf = QStringLiteral("Povrat robe je spremljen, ali PDF nije izrađen: ");
        QCOMPARE(f.ui.texts().last(), storedNoPdf + (withoutNumber ? QStringLiteral("Poslužitelj nije vratio broj dokumenta.")
                                                                   : QStringLiteral("Disk je pun.")));
        QCOMPARE(f.state->stavke().size(), 1);
        QVERIFY(f.state->holdsStoredReturn());

        *f.failWrite = false;
        await(f.state->spremi());
        QCOMPARE(f.requestsTo("/povrat_robe_insert.php").size(), size_t(1));
        QCOMPARE(f.auditCreates(), 1);
        if (withoutNumber) {
            QCOMPARE(f.ui.texts().last(), storedNoPdf + QStringLiteral("Poslužitelj nije vratio broj dokumenta."));
            QVERIFY(f.opened->isEmpty());
            // Any edit forgets it: the next press stores anew.
            f.state->setNapomena(QStringLiteral("Druga napomena"));
            QVERIFY(!f.state->holdsStoredReturn());
            await(f.state->spremi());
            QCOMPARE(f.requestsTo("/povrat_robe_insert.php").size(), size_t(2));
        } else {
            QVERIFY(f.ui.texts().last().startsWith(QStringLiteral("Povrat robe uspješno spremljen. Datoteka „")));
            QCOMPARE(f.opened->size(), 1);
            QVERIFY(QFile::exists(f.opened->first()));
        }
    }

    // What leaving the form would lose: anything typed counts, blanks do not.
    void unsavedWork_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("blank supplier") << "supplier-blank" << false;
        QTest::newRow("supplier") << "supplier" << true;
        QTest::newRow("picked supplier") << "pick" << true;
        QTest::newRow("note") << "note" << true;
        QTest::newRow("code being entered") << "code" << true;
        QTest::newRow("quantity being entered") << "quantity" << true;
        QTest::newRow("an item") << "item" << true;
        QTest::newRow("an item, then removed") << "item-removed" << false;
    }
    void unsavedWork()
    {
        QFETCH(QString, edit);
        QFETCH(bool, unsaved);
        Fixture f;
        if (edit == u"supplier-blank")
            f.state->setDobavljac(QStringLiteral("   "));
        else if (edit == u"supplier")
            f.state->setDobavljac(QStringLiteral("Kabel-Trade"));
        else if (edit == u"pick")
            f.state->pickDobavljac(DobavljacHit::fromJson(Json{{"id", 3}, {"naziv", "Voltiš d.o.o."}}));
        else if (edit == u"note")
            f.state->setNapomena(QStringLiteral("Oštećeno"));
        else if (edit == u"code")
            f.state->setSifra(QStringLiteral("K-1"));
        else if (edit == u"quantity")
            f.state->setKolicina(QStringLiteral("2"));
        else if (edit.startsWith(u"item"))
            f.addItem(QStringLiteral("Kabel"), QStringLiteral("2"));
        if (edit == u"item-removed")
            f.state->obrisiStavku(0);
        QCOMPARE(f.state->hasUnsavedWork(), unsaved);
        if (unsaved)
            QVERIFY(!f.state->unsavedWorkText().isEmpty());
    }

    // A save under way keeps its own copy and finishes when the form goes,
    // so its content is not asked about; an item typed meanwhile is. A
    // finished save leaves nothing unsaved.
    void aSaveLeavesNothingUnsaved()
    {
        Fixture f(false);
        const std::shared_ptr<Gate> gate = f.holdInsert();
        f.fill();
        QVERIFY(f.state->hasUnsavedWork());
        QVERIFY(f.state->unsavedWorkText().contains(QStringLiteral("(1)")));
        QCoro::Task<void> saving = f.state->spremi();
        QTRY_COMPARE(f.requestsTo("/povrat_robe_insert.php").size(), size_t(1));
        QVERIFY(f.state->saving());
        QVERIFY(!f.state->hasUnsavedWork());
        f.state->setNaziv(QStringLiteral("Utičnica"));
        QVERIFY(f.state->hasUnsavedWork());
        f.state->setNaziv(QString());
        gate->release();
        await(std::move(saving));
        QVERIFY(f.state->stavke().isEmpty());
        QVERIFY(!f.state->hasUnsavedWork());
    }

    // The form closes while the insert waits at the server: the save still
    // stores, logs, writes and opens the PDF, and shows nothing.
    void saveOutlivesItsForm()
    {
        Fixture f(false);
        const std::shared_ptr<Gate> gate = f.holdInsert();
        f.fill();
        const int snacksBefore = int(f.ui.snacks.size());
        tesmor::fireAndForget(f.state->spremi(), "closing form");
        QTRY_COMPARE(f.requestsTo("/povrat_robe_insert.php").size(), size_t(1));
        f.state.reset();
        gate->release();
        QTRY_COMPARE(f.opened->size(), 1);
        QVERIFY(f.opened->first().endsWith(QStringLiteral("povrat_PR-9-2026.pdf")));
        QCOMPARE(f.auditCreates(), 1);
        QCOMPARE(int(f.ui.snacks.size()), snacksBefore);
    }

    // A supplier pick lasts while the text names it; clearing drops it.
    void supplierPick()
    {
        Fixture f;
        f.state->pickDobavljac(DobavljacHit::fromJson(Json{{"id", 3}, {"naziv", "Voltiš d.o.o."}}));
        QVERIFY(f.state->odabrani() && f.state->odabrani()->local);
        f.state->setDobavljac(QStringLiteral("Voltiš d.o.o. "));
        QVERIFY(f.state->odabrani());
        f.state->setDobavljac(QStringLiteral("Voltiš"));
        QVERIFY(!f.state->odabrani());
        f.state->pickDobavljac(DobavljacHit::fromJson(Json{{"id", 3}, {"naziv", "Voltiš d.o.o."}}));
        f.state->clearDobavljac();
        QVERIFY(!f.state->odabrani());
        QCOMPARE(f.state->dobavljac(), QString());
    }

    // An older, slower answer never replaces the hits of a newer query, so
    // Enter takes a hit for the text that is typed.
    void newestSearchWins()
    {
        Fixture f;
        const Latch olderAnswer = f.server.latch();
        f.server.get("/public/artikli_search.php", [&f, olderAnswer](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.get_param_value("q");
            if (q == "ka")
                olderAnswer.wait();
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({Json{{"sifra", q}, {"naziv", "N-" + q}}})}});
        });
        f.canned.answer("/sku_rollup_search.php", Json{{"ok", true}, {"data", Json::array()}});
        auto older = f.state->searchSifra(QStringLiteral("ka"));
        QTRY_COMPARE(olderAnswer.held(), 1);
        auto newer = f.state->searchSifra(QStringLiteral("kab"));
        const auto newHits = await(std::move(newer));
        QVERIFY(newHits && newHits->size() == 1);
        olderAnswer.open();
        QVERIFY(!await(std::move(older)));
        QCOMPARE(f.state->sifraHits().size(), 1);
        QVERIFY(f.state->acceptFirstSifra());
        QCOMPARE(f.state->sifra(), QStringLiteral("kab"));
        QCOMPARE(f.state->naziv(), QStringLiteral("N-kab"));
        // A blank query asks nothing and forgets the hits.
        const size_t before = f.server.requestCount();
        QVERIFY(await(f.state->searchSifra(QStringLiteral("  ")))->isEmpty());
        QCOMPARE(f.server.requestCount(), before);
        QVERIFY(!f.state->acceptFirstSifra());
    }

    void issuer()
    {
        Fixture f;
        QCOMPARE(f.state->izdavateljText(), QStringLiteral("Ana Anić"));
        QVERIFY(f.env.prefs->remove(QStringLiteral("ime_prezime")));
        f.state->loadUser();
        QCOMPARE(f.state->izdavateljText(), QStringLiteral("Nepoznati korisnik"));
    }
};

QTEST_MAIN(TstPovratRobeState)
#include "tst_povrat_robe_state.moc"

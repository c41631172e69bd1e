// The offer editor's state over real HTTP: totals and flags, adding with the
// minimum, the margin check on Enter, the calculator, re-pricing, removal,
// the save's checks and its whole road, the supplier picks and the searches.
#include "support/shown_text.h"
#include "core/files/file_shown.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/fonts/fonts.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "ponude/utils/margin_calc_prefs.h"
#include "ponude/utils/ponuda_item_tooltip.h"
#include "ponude/utils/ponuda_pdf.h"
#include "ponude/vm/nova_ponuda_state.h"
#include "support/canned_answers.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <mutex>

namespace {

// One recorded snack, kept in the order shown, so a test can check the wording, the kind and the
// number of messages.
struct Snack
{
    QString message;
    PonudaSnackKind kind;
    int ms;
};

// Records what the state shows; an error snack closes at once unless held.
struct RecordingUi : NovaPonudaUi
{
    QList<Snack> snacks;
    // While true, showSnack does not call `closed`, whatever the kind, so the state goes on
    // believing that its snack is on screen. oneErrorSnackAtATime relies on this.
    bool holdErrors = false;
    // Row indexes as the state reported them, in order of the calls.
    QList<int> inserted, removed;
    // `closed` runs inside this call, before showSnack returns, so the state sees its snack closed
    // at once and a later error can be shown. The callback may be empty, hence the check before
    // calling it.
    void showSnack(const QString &m, PonudaSnackKind k, int ms, std::function<void()> closed) override
    {
        snacks.append({m, k, ms});
        if (!holdErrors && closed)
            closed();
    }
    void itemInserted(int i) override { inserted << i; }
    void itemRemoving(int i, std::shared_ptr<const PonudaStavka>) override { removed << i; }
    // Leaves out warnings and successes. A test that expects a warning must therefore look at
    // `snacks` itself, as aHairBelowTheMinimumStopsAfterSavingStarts does.
    QStringList errors() const
    {
        QStringList out;
        for (const Snack &s : snacks)
            if (s.kind == PonudaSnackKind::error)
                out << s.message;
        return out;
    }
};

// One editor with a real client talking to a local server. Member order matters: the server comes
// before the client that takes its address, and `state` comes after the api, the logger, the
// profiles and the ui it is built on, so it is destroyed before them.
struct Fixture
{
    TestEnv env;
    // Saved PDFs land here and disappear with the fixture.
    QTemporaryDir pdfDir;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    // Shared with the opener callback, which holds its own pointer. The list still collects paths
    // after `state` is gone, as saveOutlivesItsEditor needs.
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    RecordingUi ui;
    std::unique_ptr<NovaPonudaScreenState> state;

    CannedAnswers canned{server};

    // The offer's creation answers `createAnswer`, and waits while the gate is closed.
    Latch createGate = server.latch();
    // The lock and the answer are shared because the handler that uses them lives in `server`,
    // which is declared earlier and so is destroyed later than these members. The handler's copies
    // keep both alive until then.
    std::shared_ptr<std::mutex> createLock = std::make_shared<std::mutex>();
    std::shared_ptr<Json> createAnswer = std::make_shared<Json>();

    explicit Fixture(double minimum = 5)
    {
        // Open from the start, so an ordinary save goes straight through; a test closes the gate
        // when it wants to stop the creation halfway.
        createGate.open();
        server.post("/public/ponuda_create.php",
                    [gate = createGate, lock = createLock, body = createAnswer](const httplib::Request &,
                                                                                httplib::Response &res) {
                        // Wait first, lock second. With the lock taken before the wait, a closed
                        // gate would also block answer() for this path. The body is read after the
                        // gate opens, so the answer set last is the one sent.
                        gate.wait();
                        std::lock_guard g(*lock);
                        TestServer::json(res, *body);
                    });
        // Preferences and answers are set before makeState() at the end, because _initAsync reads
        // the user and the minimum there and then.
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
        // Without this choice a save would not know the temporary folder, and the tests could not
        // foretell the PDF's path.
        env.prefs->setString(QString::fromLatin1(ponude::kPdfFolderKey), pdfDir.path());
        setMinimum(minimum);
        answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "Tesmor d.o.o."}}}}}});
        // This one goes into `createAnswer`, not into `canned`: answer() sorts the paths. The id
        // 57 and the number 57-2026 return in the PDF's name and in the kept offer id.
        answer("/ponuda_create.php", Json{{"ok", true}, {"data", Json{{"id", 57}, {"broj_ponude", "57-2026"}}}});
        answer("/logs/create.php", Json{{"ok", true}});
        state = makeState();
    }
    // Builds an editor and waits for its start to finish, so the minimum is already loaded on
    // return. A second call uses the same preferences, server and ui, which lets a test compare
    // what one editor leaves for the next.
    std::unique_ptr<NovaPonudaScreenState> makeState()
    {
        auto files = opened;
        // Stands in for opening the file: it records the path and reports success, so no viewer
        // starts.
        NovaPonudaServices s{api, *env.prefs, logger, profiles, {}, [files](QString p) -> QCoro::Task<bool> {
                                 files->append(p);
                                 co_return true;
                             }};
        auto st = std::make_unique<NovaPonudaScreenState>(s, &ui);
        await(st->_initAsync());
        return st;
    }
    // Changes what the server will say, not what a living state knows. A state takes the new
    // minimum when _initAsync runs again, and the save tests use that to put an added item below
    // the minimum.
    void setMinimum(double m) { answer("/ponude_settings_get.php", Json{{"ok", true}, {"data", Json{{"value", m}}}}); }
    // Paths are given without the "/public" prefix, as in requestsTo(). The creation has its own
    // handler with the gate, so its body is swapped under the lock; other paths go to the canned
    // answers.
    void answer(const std::string &path, const Json &body)
    {
        if (path == "/ponuda_create.php") {
            std::lock_guard g(*createLock);
            *createAnswer = body;
            return;
        }
        canned.answer(path, body);
    }
    // Types an item into the entry card and adds it.
    void add(const QString &naziv, const QString &sifra, const QString &nabavna, const QString &marza,
             const QString &pdv = QStringLiteral("25"), const QString &kolicina = QStringLiteral("1"),
             const QString &rabat = QStringLiteral("0"), const QString &kr = QStringLiteral("0"))
    {
        // Sets eight fields one by one through the calls that typing uses, so an entry card
        // default such as the margin of 10 cannot slip into an expected price.
        state->setNaziv(naziv);
        state->setSifra(sifra);
        state->editItemField(PonudaItemField::kolicina, kolicina);
        state->editItemField(PonudaItemField::nabavna, nabavna);
        state->editItemField(PonudaItemField::rabat, rabat);
        state->editItemField(PonudaItemField::marza, marza);
        state->editItemField(PonudaItemField::kupcevRabat, kr);
        state->editItemField(PonudaItemField::pdv, pdv);
        // The add may be refused by the margin checks and this helper does not say so; a test that
        // depends on the row checks stavke().
        state->_dodajStavkuUTablicu();
    }
    // Quantity 3, purchase 100, discount 10 %, margin 20 %, customer's discount 5 %, VAT 25 %. One
    // piece: 100 − 10 % = 90, + 20 % = 108, − 5 % = 102,60, + 25 % = 128,25.
    void addA() { add("A", "A-1", "100", "20", "25", "3", "10", "5"); }
    // Two rows without VAT or discounts, one piece each: 8 + 25 % = 10 and 24 + 25 % = 30. Their
    // total is 40 in a ratio of 1 to 3, which keeps the re-pricing sums easy to follow.
    void addXY()
    {
        add("X", "X-1", "8", "25", "0");
        add("Y", "Y-1", "24", "25", "0");
    }
    // The three header texts a save insists on. The supplier is typed, not picked, so no supplier
    // identity goes with it.
    void fillHeader()
    {
        state->setKupac(QStringLiteral("Kupac d.o.o."));
        state->setDobavljac(QStringLiteral("Dobavljač d.o.o."));
        state->setVeza(QStringLiteral("NAR-1"));
    }
    // Returns copies in the order the server received them. The whole path must match, so a longer
    // path with the same beginning is not counted.
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public" + path)
                out.push_back(r);
        return out;
    }
    // Prices of one piece with VAT, in row order and rounded to two decimals as the user reads
    // them, not multiplied by the quantity.
    QStringList prices() const
    {
        QStringList out;
        for (const auto &s : state->stavke())
            out << ponude::priceFormat(s->mpc());
        return out;
    }
};

const QString eur = QString::fromUtf8(" €");

} // namespace

// Qt Test runs the private slots one after another; a slot ending in _data supplies the rows for
// its namesake. Tests of the editor build their own Fixture, so no offer, preference or server
// answer passes from one to the next.
class TstNovaPonudaState : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. Test mode has to be on before a standard path is looked up,
    // otherwise the user's real folders would be used.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        tesmor::ensureFonts();
    }

    void startReadsUserCalculatorAndMinimum()
    {
        // A minimum of 7,5 differs from the fallback of 5,0, so the check proves that the value
        // came from the server.
        Fixture f(7.5);
        QCOMPARE(f.state->imePrezime().value_or(QString()), QStringLiteral("Ana Anić"));
        QCOMPARE(f.state->minimalnaMarza(), 7.5);
        QCOMPARE(tesmor::test::shownText(f.state->calcText(PonudaCalcField::vat)), QStringLiteral("25,00"));
        // A failing minimum keeps 5.0 and shows nothing.
        f.answer("/ponude_settings_get.php", Json{{"ok", true}});
        // Removing the name as well makes the next start show both fallbacks together.
        f.env.prefs->remove(QStringLiteral("ime_prezime"));
        auto again = f.makeState();
        QCOMPARE(again->minimalnaMarza(), 5.0);
        QCOMPARE(again->imePrezime().value_or(QString()), QStringLiteral("Nepoznati korisnik"));
        // Both editors report to this same ui, so the check covers the normal start and the failed
        // one.
        QVERIFY(f.ui.snacks.isEmpty());
    }

    // Follows item A through the sums: 102,60 a piece × 3 = 307,80 without VAT, 25 % of it is
    // 76,95, together 384,75.
    void totalsOfItemA()
    {
        Fixture f;
        // An empty offer sums to zero.
        QCOMPARE(ponude::priceFormat(f.state->ukupnoSPdv()), QStringLiteral("0,00"));
        f.addA();
        QCOMPARE(f.state->stavke().size(), size_t(1));
        QCOMPARE(ponude::priceFormat(f.state->ukupnoBezPdv()), QStringLiteral("307,80"));
        QCOMPARE(ponude::priceFormat(f.state->ukupnoPdv()), QStringLiteral("76,95"));
        QCOMPARE(ponude::priceFormat(f.state->ukupnoSPdv()), QStringLiteral("384,75"));
        // The offer's margin after the customer's discount, as the list and
        // the details show it: 3 × (108 × 0.95 − 90), not 3 × the per-piece
        // RUC field (18, before the discount).
        QCOMPARE(ponude::priceFormat(f.state->ukupniRuc()), QStringLiteral("37,80"));
        QCOMPARE(ponude::priceFormat(f.state->stavke()[0]->rucUkupno()), QStringLiteral("37,80"));
        // The remembered prices are keyed by code, underscore and name, and hold the price of one
        // piece with VAT at the moment of adding. Reset and removal go back to these values.
        QCOMPARE(f.state->rememberedMpc().value(QStringLiteral("A-1_A")), 128.25);
        // The entry card starts afresh.
        QVERIFY(f.state->currentItem().naziv.isEmpty());
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().kolicinaController.shown()), QStringLiteral("1,00"));
        // The fresh card has no name and no purchase price yet, so the button asks for them.
        QCOMPARE(f.state->addButtonLabel(), QStringLiteral("Popuni obavezna polja"));
    }

    // Pins the tooltip to the character, including the non-breaking space before the percent
    // signs. The block up to the third ruler speaks of one piece, the lines after it of the whole
    // quantity of 3.
    void tooltipOfItemA()
    {
        Fixture f;
        f.addA();
        const QString expected = QString::fromUtf8("📦  A\n"
                                                   "────────────────────────\n"
                                                   "🆔  Šifra: A-1\n"
                                                   "📦  Količina: 3,00 kom\n"
                                                   "💶  Nabavna: 100,00 €\n"
                                                   "🏷️  Rabat: 10,00\u00A0%\n"
                                                   "💰  Marža: 20,00\u00A0%\n"
                                                   "🎯  Kupčev rabat: 5,00\u00A0%\n"
                                                   "💡  PDV: 25,00\u00A0%\n"
                                                   "────────────────────────\n"
                                                   "📊  Neto: 90,00 €\n"
                                                   "📈  VPC: 108,00 €\n"
                                                   "🧾  MPC (po kom): 128,25 €\n"
                                                   "────────────────────────\n"
                                                   "💼  Iznos bez PDV-a: 307,80 €\n"
                                                   "💸  Ukupno s PDV-om: 384,75 €\n"
                                                   "════════════════════════\n"
                                                   "💹  RUC ukupno: 37,80 €\n"
                                                   "Napomena: \n");
        QCOMPARE(ponude::_buildTooltipMessage(*f.state->stavke()[0]), expected);
        // Counts the line ends of the expected text itself: 19 lines, the last one also closed by
        // a line end. The note's line stays even though item A has no note.
        QCOMPARE(expected.count(QLatin1Char('\n')), 19);
    }

    // The label, the dot and the add do not judge a margin alike. The label compares exactly,
    // while the dot and the add forgive a tiny shortfall, so the rows list the three results
    // separately.
    void addAgainstTheMinimum_data()
    {
        QTest::addColumn<QString>("marza");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("warningDot");
        QTest::addColumn<bool>("added");
        // 9,99995 is short of 10 by 0,00005: the label already warns, yet there is no dot and the
        // item goes in. At 9,9 the gap is 0,1 and all three agree that it is too low.
        QTest::newRow("a hair below") << "9,99995" << "Marža ispod minimuma (10,0\u00A0%)" << false << true;
        QTest::newRow("equal") << "10" << "Dodaj u tablicu" << false << true;
        QTest::newRow("below") << "9,9" << "Marža ispod minimuma (10,0\u00A0%)" << true << false;
        // 1e999 is too large for a double, so it does not count as a number and the card keeps its
        // default margin of 10, which equals the minimum here.
        QTest::newRow("not a number keeps 10") << "1e999" << "Dodaj u tablicu" << false << true;
        // A negative margin makes the label speak of missing fields, but pressing the button still
        // reports the minimum, because the add checks that before the sign.
        QTest::newRow("negative") << "-1" << "Popuni obavezna polja" << true << false;
    }
    void addAgainstTheMinimum()
    {
        QFETCH(QString, marza);
        QFETCH(QString, label);
        QFETCH(bool, warningDot);
        QFETCH(bool, added);
        Fixture f(10);
        f.state->setNaziv(QStringLiteral("Kabel"));
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("10"));
        f.state->editItemField(PonudaItemField::marza, marza);
        // The label and the dot must be read before the add: a successful add empties the card and
        // would change both.
        QCOMPARE(f.state->addButtonLabel(), label);
        QCOMPARE(f.state->marzaWarningDot(), warningDot);
        f.state->_dodajStavkuUTablicu();
        QCOMPARE(f.state->stavke().size(), size_t(added ? 1 : 0));
        if (!added)
            QCOMPARE(f.ui.errors().value(0), QStringLiteral("Marža mora biti barem 10,0\u00A0% za dodavanje stavke."));
    }

    void addChecksInOrder()
    {
        // A negative minimum lets a negative margin past the minimum check.
        Fixture f(-50);
        // The empty card fails at the first check, for name, quantity and purchase price, before
        // its margin is looked at.
        f.state->_dodajStavkuUTablicu();
        f.state->setNaziv(QStringLiteral("Kabel"));
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("10"));
        // Typing the RUC moves the margin with it: −1 on a purchase of 10 is −10 %. That is above
        // the minimum of −50, so only the check of the sign can stop the item.
        f.state->editItemField(PonudaItemField::ruc, QStringLiteral("-1"));
        f.state->_dodajStavkuUTablicu();
        QCOMPARE(f.ui.errors(), (QStringList{QStringLiteral("Unesite naziv, količinu i nabavnu cijenu."),
                                             QStringLiteral("Marža ili RUC ne smiju biti negativni!")}));
        QVERIFY(f.state->stavke().empty());
    }

    // An empty error means that no error was shown, since value(0) of an empty list is an empty
    // text.
    void enterInMargin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("ruc");
        // A margin of 3 is raised to the minimum of 5, written with one decimal, and the RUC
        // follows: 5 % of 10 is 0,50.
        QTest::newRow("below") << "3" << "Minimalna dopuštena marža je 5,0\u00A0%." << "5,0" << "0,50";
        // A text that does not read as a finite number stays in the field as typed, while the
        // value behind it stays 10, so the RUC remains 1,00. Enter then checks that 10 and finds
        // nothing wrong. The row for "inf" goes the same way.
        QTest::newRow("not a number") << "abc" << "" << "abc" << "1,00";
        QTest::newRow("inf") << "inf" << "" << "inf" << "1,00";
        // An acceptable margin is not rewritten: the field shows "7", not "7,00", and the RUC is 7
        // % of 10.
        QTest::newRow("enough") << "7" << "" << "7" << "0,70";
    }
    void enterInMargin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QFETCH(QString, ruc);
        Fixture f(5);
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("10")); // margin 10: RUC 1
        f.state->editItemField(PonudaItemField::marza, typed);
        // Typing alone does not enforce the minimum; this call, made for the Enter key, does.
        f.state->_checkMarginOnEnter();
        QCOMPARE(f.ui.errors().value(0), error);
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().marzaController.shown()), shown);
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().rucController.shown()), ruc);
    }

    // With the default margin of 10 % and VAT of 25 %: 100 → 110, less 10 % = 99, plus VAT =
    // 123,75. Without the discount 110 becomes 137,50.
    void customerDiscountReadsInvalidAsZero()
    {
        Fixture f;
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("100"));
        f.state->editItemField(PonudaItemField::kupcevRabat, QStringLiteral("10"));
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().mpcController.shown()), QStringLiteral("123,75"));
        // Clearing this field means no discount. Had it kept its last value like the others, the
        // price would stay at 123,75 under an empty field.
        f.state->editItemField(PonudaItemField::kupcevRabat, QString());
        QCOMPARE(f.state->currentItem().kupcevRabat, 0.0);
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().mpcController.shown()), QStringLiteral("137,50"));
        // Any other field keeps its last value for a text that does not read.
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("nan"));
        // The text and the value part ways here: sums go on with 100 while the field shows what
        // was typed, so the user can correct it.
        QCOMPARE(f.state->currentItem().nabavna, 100.0);
        QCOMPARE(tesmor::test::shownText(f.state->currentItem().nabavnaController.shown()), QStringLiteral("nan"));
    }

    // The calculator gives a multiplier that leads from the purchase price to the price with VAT:
    // 10 × 1,7460 = 17,46. Applying it also takes over the calculator's customer discount of 10 %
    // and VAT of 25 %.
    void calculator()
    {
        Fixture f;
        f.state->editItemField(PonudaItemField::nabavna, QStringLiteral("10"));
        const auto r = f.state->_marginCalcResult();
        QVERIFY(r);
        QCOMPARE(QString::number(r->multiplier, 'f', 4), QStringLiteral("1.7460"));
        QCOMPARE(ponude::priceFormat(f.state->currentItem().nabavna * r->multiplier), QStringLiteral("17,46"));
        f.state->_applyMarginCalculatorToCurrentItem();
        const PonudaStavka &s = f.state->currentItem();
        QCOMPARE(s.kupcevRabat, 10.0);
        QCOMPARE(s.pdv, 25.0);
        QCOMPARE(tesmor::test::shownText(s.mpcController.shown()), QStringLiteral("17,46"));
        QCOMPARE(tesmor::test::shownText(s.kupcevRabatController.shown()), QStringLiteral("10,00"));
        QCOMPARE(tesmor::test::shownText(s.pdvController.shown()), QStringLiteral("25,00"));
        // The field's text and the price computed from the item's own values must agree. For a
        // purchase of 10 this means a price before the discount of 15,52: 15,52 × 0,90 × 1,25 =
        // 17,46.
        QCOMPARE(ponude::priceFormat(s.mpc()), QStringLiteral("17,46"));

        // A discount of 100 %: no result, nothing applied, the error says why.
        f.state->_onMarginCalculatorChanged(PonudaCalcField::customerDiscount, QStringLiteral("100"));
        // With the whole price given away as discount there is nothing left to reach a margin
        // with, so the result is empty instead of infinite.
        QVERIFY(!f.state->_marginCalcResult());
        QVERIFY(!f.state->canApplyCalculator());
        // Called although canApplyCalculator() is false: the method checks for itself and does not
        // rely on the button being disabled.
        f.state->_applyMarginCalculatorToCurrentItem();
        QCOMPARE(f.ui.errors().value(0), QStringLiteral("Provjerite parametre kalkulatora marže."));
    }

    // Changes two of the four inputs and expects the stored set to be complete, the untouched
    // discount of 10 and VAT of 25 included. The fallback of −1 keeps a missing value from passing
    // as a stored zero.
    void calculatorInputsOutliveTheEditor()
    {
        Fixture f;
        // An emptied input counts as zero and is stored as such, so the next editor shows 0,00 and
        // not a default.
        f.state->_onMarginCalculatorChanged(PonudaCalcField::kickback, QString());
        f.state->_onMarginCalculatorChanged(PonudaCalcField::targetMargin, QStringLiteral("12,5"));
        const ponude::StoredMarginCalcInputs stored = ponude::loadMarginCalcInputs(*f.env.prefs);
        QCOMPARE(stored.customerDiscount.value_or(-1), 10.0);
        QCOMPARE(stored.kickback.value_or(-1), 0.0);
        QCOMPARE(stored.targetMargin.value_or(-1), 12.5);
        QCOMPARE(stored.vat.value_or(-1), 25.0);
        // A new editor writes the stored numbers with two decimals: the typed 12,5 comes back as
        // 12,50.
        auto next = f.makeState();
        QCOMPARE(tesmor::test::shownText(next->calcText(PonudaCalcField::kickback)), QStringLiteral("0,00"));
        QCOMPARE(tesmor::test::shownText(next->calcText(PonudaCalcField::targetMargin)), QStringLiteral("12,50"));
    }

    // The new total is spread in proportion to the present prices: 40 → 80 doubles both rows, 10 →
    // 20 and 30 → 60. The margin is worked back from the price, (20 − 8) / 8 = 150 %, and the RUC
    // is 20 − 8 = 12.
    void repriceToANewTotal()
    {
        Fixture f;
        f.addXY();
        QCOMPARE(f.prices(), (QStringList{"10,00", "30,00"}));
        f.state->_recalculateAll(80);
        QCOMPARE(f.prices(), (QStringList{"20,00", "60,00"}));
        const auto &x = *f.state->stavke()[0];
        const auto &y = *f.state->stavke()[1];
        QCOMPARE(ponude::priceFormat(x.marza), QStringLiteral("150,00"));
        QCOMPARE(ponude::priceFormat(y.marza), QStringLiteral("150,00"));
        QCOMPARE(ponude::priceFormat(x.ruc), QStringLiteral("12,00"));
        QCOMPARE(ponude::priceFormat(y.ruc), QStringLiteral("36,00"));
        // The base for the shares is taken once and handed to udio() for each row. X has 20 of 80
        // and Y has 60 of 80, so the shares add up to 100.
        const double sp = f.state->sPlus();
        QCOMPARE(QString::number(f.state->udio(x, sp), 'f', 1), QStringLiteral("25.0"));
        QCOMPARE(QString::number(f.state->udio(y, sp), 'f', 1), QStringLiteral("75.0"));
        QCOMPARE(ponude::priceFormat(f.state->zbrojMpc()), QStringLiteral("80,00"));
        // Nothing for a total that is not above zero.
        f.state->_recalculateAll(0);
        // NaN is not above zero in any comparison, so it has to be turned away like the 0 before
        // it; otherwise it would spread into the prices.
        f.state->_recalculateAll(std::nan(""));
        QCOMPARE(f.prices(), (QStringList{"20,00", "60,00"}));
    }

    // A percentage works on the present price, not on the remembered one, so steps build on each
    // other: 10 → 11 → 12,10. Going back is _resetMpc()'s task, which returns to the prices at the
    // time of adding, not to the step before.
    void repriceByPercent()
    {
        Fixture f(5);
        f.addXY();
        QVERIFY(f.state->_recalculateAllByPercent(10));
        QCOMPARE(f.prices(), (QStringList{"11,00", "33,00"}));
        QVERIFY(f.state->_recalculateAllByPercent(10));
        QCOMPARE(f.prices(), (QStringList{"12,10", "36,30"}));
        // Minus 100 % would leave a total of zero, so the call answers false and touches no price.
        QVERIFY(!f.state->_recalculateAllByPercent(-100));
        QCOMPARE(f.prices(), (QStringList{"12,10", "36,30"}));
        f.state->_resetMpc();
        QCOMPARE(f.prices(), (QStringList{"10,00", "30,00"}));
        // Re-pricing is not held to the minimum margin: 5 is below the purchase price of 8, and 15
        // below 24, yet the call succeeds. The minimum is enforced when the offer is saved.
        QVERIFY(f.state->_recalculateAllByPercent(-50));
        QCOMPARE(f.prices(), (QStringList{"5,00", "15,00"}));
        // Half the price is below the purchase price: both rows warn, save is off.
        QVERIFY(f.state->rowWarning(*f.state->stavke()[0]));
        QVERIFY(f.state->rowWarning(*f.state->stavke()[1]));
        QVERIFY(f.state->imaIspodMinimuma());
        QCOMPARE(f.state->saveButtonLabel(), QStringLiteral("Ispravi marže ispod minimuma"));
    }

    // Removing a row undoes the re-pricing of those that stay: Y was at 60 and returns to its
    // remembered 30, with its margin back at 25.
    void removalRestoresTheRememberedPrices()
    {
        Fixture f;
        f.addXY();
        f.state->_recalculateAll(80);
        // The row is named by the address of its item, not by its index.
        f.state->_obrisiStavku(f.state->stavke()[0].get());
        QCOMPARE(f.ui.removed, QList<int>{0});
        QCOMPARE(f.prices(), QStringList{"30,00"});
        QCOMPARE(tesmor::test::shownText(f.state->stavke()[0]->marzaController.shown()), QStringLiteral("25,00"));
        // An item not in the list changes nothing.
        PonudaStavka stranger(QStringLiteral("Y"), QStringLiteral("Y-1"));
        // The stranger has the same name and code as the remaining row, so a search by those would
        // remove Y. The address decides, and it is not in the list.
        f.state->_obrisiStavku(&stranger);
        QCOMPARE(f.state->stavke().size(), size_t(1));
    }

    // Two rows with the same code and name have one key between them. The second add writes 8 + 50
    // % = 12 over the first row's 10.
    void twinsShareOneRememberedPrice()
    {
        Fixture f;
        f.add("T", "T-1", "8", "25", "0");
        f.add("T", "T-1", "8", "50", "0"); // overwrites the remembered 10,00 with 12,00
        QCOMPARE(f.state->rememberedMpc().value(QStringLiteral("T-1_T")), 12.0);
        f.add("Z", "Z-1", "24", "25", "0");
        // Doubles the three prices to 20, 24 and 60, so each row stands away from what is
        // remembered before the removal.
        f.state->_recalculateAllByPercent(100);
        f.state->_obrisiStavku(f.state->stavke()[0].get());
        // The twin's key is gone: it keeps its re-priced 24,00; Z goes back.
        QCOMPARE(f.prices(), (QStringList{"24,00", "30,00"}));
        // A reset cannot help a row without a remembered price: it leaves 24,00 alone, and Z is
        // already at its own.
        f.state->_resetMpc();
        QCOMPARE(f.prices(), (QStringList{"24,00", "30,00"}));
    }

    // The number picks how the form is prepared, and the rows follow the order of the checks. In
    // each row one thing is missing, except the first, where the recipient is reported although
    // everything is empty.
    void saveChecks_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("everything empty") << 0 << "Unesite kupca.";
        QTest::newRow("blank recipient") << 1 << "Unesite kupca.";
        QTest::newRow("no supplier") << 2 << "Unesite dobavljača.";
        QTest::newRow("no link") << 3 << "Unesite vezu na dokument (npr. broj narudžbenice).";
        QTest::newRow("no items") << 4 << "Dodajte barem jednu stavku.";
        QTest::newRow("below the minimum")
            << 5 << "Neke stavke imaju maržu manju od minimalne (10,0\u00A0%). Ispravi prije spremanja.";
        QTest::newRow("negative before the minimum")
            << 6 << "Neke stavke imaju negativnu maržu ili RUC! Ispravi prije spremanja.";
    }
    void saveChecks()
    {
        QFETCH(int, setup);
        QFETCH(QString, error);
        Fixture f(5);
        // From 1 on the header is complete, and setups 1 to 3 then spoil one text of it. Setup 4
        // leaves it whole and adds no item.
        if (setup >= 1)
            f.fillHeader();
        if (setup == 1)
            f.state->setKupac(QStringLiteral("  "));
        if (setup == 2)
            f.state->setDobavljac(QString());
        if (setup == 3)
            f.state->setVeza(QString());
        if (setup >= 5) {
            // The item goes in while the minimum is 5, because with 10 the add would refuse a
            // margin of 9,9. The minimum is raised afterwards.
            f.add("M", "M-1", "10", "9,9");
            if (setup == 6)
                f.add("N", "N-1", "10", "10"), f.state->_recalculateAllByPercent(-90);
            f.setMinimum(10);
            // Starting again is what brings the new minimum into the state; the rows already added
            // stay.
            await(f.state->_initAsync());
        }
        // Forgets the requests of the start, so what is counted below belongs to the save.
        f.server.clearRequests();
        await(f.state->_spremiPonudu());
        // Exactly one error: the save stops at the first failed check. In setup 6 the prices fall
        // to a tenth, below the purchase price, so both margin checks would fail, and the negative
        // one has to speak.
        QCOMPARE(f.ui.errors(), QStringList{error});
        QVERIFY(!f.state->saving());
        QVERIFY(f.requestsTo("/ponuda_create.php").empty());
    }

    // 9,99995 against 10 passes the forgiving check that would show an error, and a stricter one
    // then stops the save with a warning. The button's label is as strict as the second check.
    // Nothing is sent, and `saving` must be off again or the form would stay locked.
    void aHairBelowTheMinimumStopsAfterSavingStarts()
    {
        Fixture f(5);
        f.fillHeader();
        f.add("M", "M-1", "10", "9,99995");
        f.setMinimum(10);
        await(f.state->_initAsync());
        QCOMPARE(f.state->saveButtonLabel(), QStringLiteral("Ispravi marže ispod minimuma"));
        await(f.state->_spremiPonudu());
        QVERIFY(f.ui.errors().isEmpty());
        QCOMPARE(f.ui.snacks.size(), 1);
        QCOMPARE(f.ui.snacks[0].kind, PonudaSnackKind::warning);
        QCOMPARE(f.ui.snacks[0].message,
                 QString::fromUtf8("⚠️ Neke stavke imaju maržu manju od minimalne (10,0\u00A0%). Ispravi prije spremanja."));
        QVERIFY(f.requestsTo("/ponuda_create.php").empty());
        QVERIFY(!f.state->saving());
        QCOMPARE(f.state->stavke().size(), size_t(1));
    }

    // Which identity keys go with the supplier's name. The first four belong to a pick from the
    // goods receipts, the last to a pick from the own list; the two sets exclude each other.
    void supplierIdentity_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList all{"primke_supplier_id", "dobavljac_oib", "dobavljac_mjesto", "dobavljac_source",
                              "dobavljac_id"};
        QTest::newRow("receipts pick") << 0 << all.mid(0, 4) << QStringList{"dobavljac_id"};
        QTest::newRow("own pick") << 1 << QStringList{"dobavljac_id"} << all.mid(0, 4);
        QTest::newRow("edited pick") << 2 << QStringList() << all;
        // Typing the very same name again does not bring the pick back. The first edit dropped it,
        // and a name alone does not prove which supplier is meant.
        QTest::newRow("typed back after editing") << 3 << QStringList() << all;
        QTest::newRow("typed without picking") << 4 << QStringList() << all;
    }
    void supplierIdentity()
    {
        QFETCH(int, how);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Fixture f;
        f.fillHeader();
        // The two sources number their suppliers separately, so this id travels as
        // primke_supplier_id and not as dobavljac_id.
        const DobavljacPrijedlog primke = DobavljacPrijedlog::fromJson(
            Json{{"id", 12}, {"naziv", "Elektro Sever"}, {"oib", "12345678901"}, {"mjesto", "Zagreb"}, {"source", "primke"}});
        // The id arrives as text and is sent on as the number 9.
        const DobavljacPrijedlog own = DobavljacPrijedlog::fromJson(
            Json{{"id", "9"}, {"naziv", "Vlastiti"}, {"email", "a@b.hr"}, {"telefon", ""}, {"source", "local"}});
        if (how == 0 || how == 2 || how == 3)
            f.state->pickDobavljac(primke);
        if (how == 1)
            f.state->pickDobavljac(own);
        if (how == 2 || how == 3)
            f.state->setDobavljac(QStringLiteral("Elektro Seve"));
        if (how == 3)
            f.state->setDobavljac(QStringLiteral("Elektro Sever"));
        if (how == 4)
            f.state->setDobavljac(QStringLiteral("Elektro Sever"));
        f.addA();
        await(f.state->_spremiPonudu());
        const auto creates = f.requestsTo("/ponuda_create.php");
        QCOMPARE(creates.size(), size_t(1));
        const Json body = Json::parse(creates[0].body);
        for (const QString &k : present)
            QVERIFY2(body.contains(k.toStdString()), qPrintable(k));
        for (const QString &k : absent)
            QVERIFY2(!body.contains(k.toStdString()), qPrintable(k));
        if (how == 0) {
            QCOMPARE(body["primke_supplier_id"], Json(12));
            QCOMPARE(body["dobavljac_oib"], Json("12345678901"));
            QCOMPARE(body["dobavljac_mjesto"], Json("Zagreb"));
            QCOMPARE(body["dobavljac_source"], Json("primke"));
        }
        if (how == 1)
            QCOMPARE(body["dobavljac_id"], Json(9));
        // The name is sent in every case and is the text in the field at the moment of saving,
        // whether or not an identity goes with it.
        QCOMPARE(body["dobavljac"], Json(how == 1 ? "Vlastiti" : how == 2 ? "Elektro Seve" : "Elektro Sever"));
    }

    // The whole road of a save: the checks, storing the offer, writing and opening the PDF, the
    // audit entry, the message and the reset of the form.
    void successfulSave()
    {
        Fixture f;
        f.fillHeader();
        // The trailing space shows where the text is trimmed: the stored offer gets it without the
        // space, the audit entry further down keeps it as typed.
        f.state->setKupac(QStringLiteral("Kupac d.o.o. "));
        f.state->setNapomena(QStringLiteral(" Plaćanje unaprijed "));
        f.state->setValjanost(QStringLiteral("45"));
        f.state->_onMarginCalculatorChanged(PonudaCalcField::vat, QStringLiteral("13"));
        f.addA();
        // Read before the save, because the reset empties the rows and the sum would be zero.
        const double shownMargin = f.state->ukupniRuc();
        f.server.clearRequests();
        await(f.state->_spremiPonudu());

        QVERIFY2(f.ui.errors().isEmpty(), qPrintable(f.ui.errors().join(u'\n')));
        const auto creates = f.requestsTo("/ponuda_create.php");
        QCOMPARE(creates.size(), size_t(1));
        const Json body = Json::parse(creates[0].body);
        QCOMPARE(body["kupac"], Json("Kupac d.o.o."));
        QCOMPARE(body["napomena"], Json("Plaćanje unaprijed"));
        // The validity is held as text in the form and sent as a number.
        QCOMPARE(body["dani_valjanja"], Json(45));
        QCOMPARE(body["stavke"].size(), size_t(1));
        // What the list will show as the margin is what the editor showed.
        QCOMPARE(body["stavke"][0]["ruc_ukupno"].get<double>(), shownMargin);
        // The PDF is written into the chosen folder and opened once.
        const QString pdf = QDir(f.pdfDir.path()).filePath(QStringLiteral("ponuda_57-2026.pdf"));
        // Compares the whole list, so a second opening of the same file would fail here too.
        QCOMPARE(*f.opened, QStringList{pdf});
        QVERIFY(QFile::exists(pdf));
        // The audit entry.
        const auto logs = f.requestsTo("/logs/create.php");
        QCOMPARE(logs.size(), size_t(1));
        // The amount is item A's total with VAT, 384,75, written the way the editor shows it.
        QCOMPARE(QString::fromStdString(logs[0].params.find("details")->second),
                 QStringLiteral("Kupac: Kupac d.o.o. , Iznos: 384,75") + eur);
        QCOMPARE(QString::fromStdString(logs[0].params.find("action_type")->second), QStringLiteral("create"));
        QCOMPARE(f.ui.snacks.last().message, QStringLiteral("Ponuda je uspješno spremljena. ") + writtenFileText(pdf, true));
        QCOMPARE(f.ui.snacks.last().kind, PonudaSnackKind::success);
        // The form is reset, the offer's own note with it; validity and
        // calculator stay.
        QVERIFY(f.state->kupac().isEmpty() && f.state->dobavljac().isEmpty() && f.state->veza().isEmpty());
        QVERIFY(f.state->stavke().empty());
        // Remembered prices left behind could be applied to an item of the next offer with the
        // same code and name.
        QVERIFY(f.state->rememberedMpc().isEmpty());
        QVERIFY(!f.state->odabraniDobavljac());
        QCOMPARE(f.state->napomena(), QString());
        QCOMPARE(f.state->valjanost(), QStringLiteral("45"));
        // The text stays as typed, "13", not "13,00": the reset does not go through the calculator
        // at all.
        QCOMPARE(tesmor::test::shownText(f.state->calcText(PonudaCalcField::vat)), QStringLiteral("13"));
        QCOMPARE(f.state->datum().date(), QDate::currentDate());
        QVERIFY(!f.state->saving());
    }

    // Validity is not checked before saving. A text without a number in it becomes 30 days, while
    // 0 and −5 are whole numbers and go to the server as they are.
    void validityText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        QTest::newRow("letters") << "tri" << 30;
        QTest::newRow("nothing") << "" << 30;
        QTest::newRow("decimal") << "30.5" << 30;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << -5;
    }
    void validityText()
    {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        Fixture f;
        f.fillHeader();
        f.state->setValjanost(typed);
        f.addA();
        await(f.state->_spremiPonudu());
        const auto creates = f.requestsTo("/ponuda_create.php");
        QCOMPARE(creates.size(), size_t(1));
        QCOMPARE(Json::parse(creates[0].body)["dani_valjanja"], Json(sent));
    }

    // The server's own words are put after the editor's introduction. No PDF is opened and the
    // form keeps its content, so the user can press save again.
    void failedSaveKeepsTheForm()
    {
        Fixture f;
        f.fillHeader();
        f.addA();
        f.answer("/ponuda_create.php", Json{{"ok", false}, {"error", "Baza je zaključana"}});
        await(f.state->_spremiPonudu());
        QCOMPARE(f.ui.errors().value(0), QStringLiteral("Greška pri spremanju ponude: Baza je zaključana"));
        QCOMPARE(f.state->stavke().size(), size_t(1));
        QCOMPARE(f.state->kupac(), QStringLiteral("Kupac d.o.o."));
        QVERIFY(f.opened->isEmpty());
        QVERIFY(!f.state->saving());
    }

    // A text past its limit (a note of 6.000 characters, an item's name) is
    // named by its label and limit before anything is sent.
    void textsPastTheirLimitsAreNamed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("offer note") << "note" << "Napomena dokumenta je preduga: najviše 5.000 znakova.";
        // One character past the limit of 500, so the row also pins where the limit lies.
        QTest::newRow("link") << "link" << "Veza na dokument je preduga: najviše 500 znakova.";
    }
    void textsPastTheirLimitsAreNamed()
    {
        QFETCH(QString, field);
        QFETCH(QString, refusal);
        Fixture f;
        f.fillHeader();
        f.addA();
        if (field == u"note")
            f.state->setNapomena(QString(6000, u'n'));
        else
            f.state->setVeza(QString(501, u'v'));
        await(f.state->_spremiPonudu());
        // One error and no request: the rest of the form is valid, so the length alone stops the
        // save.
        QCOMPARE(f.ui.errors(), QStringList{refusal});
        QVERIFY(f.requestsTo("/ponuda_create.php").empty());
        QCOMPARE(f.state->stavke().size(), size_t(1));
    }

    // A step after the offer was stored fails once: the user hears the offer
    // is stored, and the next press writes its PDF without storing it again;
    // when the form was edited in between, that press replaces the stored
    // offer's content (same id), never stores a second offer.
    void aStoredOfferIsNotStoredAgain_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("editBetween");
        QTest::addColumn<int>("replaces");
        QTest::newRow("settings unreadable") << "settings" << false << 0;
        QTest::newRow("file cannot be written") << "file" << false << 0;
        QTest::newRow("edited after the failure") << "settings" << true << 1;
    }
    void aStoredOfferIsNotStoredAgain()
    {
        QFETCH(QString, failing);
        QFETCH(bool, editBetween);
        QFETCH(int, replaces);
        // Creations expected up to the end of the second press; the third save, of a new offer,
        // adds one.
        const int inserts = 1;
        Fixture f;
        // Replacing answers with the same id and number, so the PDF keeps its path in the row that
        // edits the form.
        f.answer("/ponuda_replace.php", Json{{"ok", true}, {"data", Json{{"id", 57}, {"broj_ponude", "57-2026"}}}});
        f.fillHeader();
        f.addA();
        const QString pdf = QDir(f.pdfDir.path()).filePath(QStringLiteral("ponuda_57-2026.pdf"));
        // Two ways to fail after the offer is stored: settings that are a text where an object is
        // expected, or a folder sitting at the PDF's own path, which cannot be written as a file.
        if (failing == QLatin1String("settings"))
            f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", "nije objekt"}});
        else
            QVERIFY(QDir().mkpath(pdf)); // a folder where the file must go
        await(f.state->_spremiPonudu());

        QCOMPARE(f.requestsTo("/ponuda_create.php").size(), size_t(1));
        QCOMPARE(f.ui.errors().size(), 1);
        QVERIFY2(f.ui.errors()[0].startsWith(QStringLiteral("Ponuda je spremljena, ali PDF nije izrađen: ")),
                 qPrintable(f.ui.errors()[0]));
        // The kept id is what tells the next press that this offer already exists on the server.
        QCOMPARE(f.state->keptOfferId(), std::optional<qint64>(57));
        QVERIFY(f.opened->isEmpty());
        // The audit entry comes after the PDF, so a save that stops in between has not written it
        // yet, and the second press does not double it.
        QVERIFY(f.requestsTo("/logs/create.php").empty());
        QCOMPARE(f.state->kupac(), QStringLiteral("Kupac d.o.o."));
        QCOMPARE(f.state->stavke().size(), size_t(1));
        QVERIFY(!f.state->saving());

        // Repairs both causes, whichever row is running. The folder is removed only if it is
        // there; in the settings rows the first half of the condition is already true.
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        QVERIFY(!QFileInfo(pdf).isDir() || QDir(pdf).removeRecursively());
        // An edit makes the form differ from what was stored, which turns the second press from
        // "PDF only" into a replacement.
        if (editBetween)
            f.state->setNapomena(QStringLiteral("Isporuka odmah"));
        await(f.state->_spremiPonudu());

        QCOMPARE(f.requestsTo("/ponuda_create.php").size(), size_t(inserts));
        const std::vector<RecordedRequest> replaced = f.requestsTo("/ponuda_replace.php");
        QCOMPARE(replaced.size(), size_t(replaces));
        if (replaces) {
            const Json sent = Json::parse(replaced[0].body);
            QCOMPARE(sent["id"], Json(57));
            QCOMPARE(sent["napomena"], Json("Isporuka odmah"));
            QCOMPARE(sent["stavke"].size(), size_t(1));
        }
        // Still the one error from the first press, so the second added none.
        QCOMPARE(f.ui.errors().size(), 1);
        QCOMPARE(*f.opened, QStringList{pdf});
        QVERIFY(QFileInfo(pdf).isFile());
        QCOMPARE(f.requestsTo("/logs/create.php").size(), size_t(1));
        QCOMPARE(f.ui.snacks.last().message, QStringLiteral("Ponuda je uspješno spremljena. ") + writtenFileText(pdf, true));
        QVERIFY(f.state->stavke().empty());
        // Cleared once the PDF is done. If it stayed, the next offer would overwrite number 57
        // instead of becoming a new one.
        QVERIFY(!f.state->keptOfferId());

        // The next offer of the reset form is a new one.
        f.fillHeader();
        f.addA();
        await(f.state->_spremiPonudu());
        QCOMPARE(f.requestsTo("/ponuda_create.php").size(), size_t(inserts + 1));
    }

    // The editor closes while the server stores the offer: the save still
    // writes and opens its PDF and writes the audit entry, and tells nobody.
    void saveOutlivesItsEditor()
    {
        Fixture f;
        f.fillHeader();
        f.addA();
        const qsizetype snacks = f.ui.snacks.size();
        // Closed before the save starts, so the creation is sure to be caught on the server.
        f.createGate.close();
        // Nobody waits for the save here, just as when the user closes the editor; the task has to
        // keep itself alive.
        tesmor::fireAndForget(f.state->_spremiPonudu(), "closing offer editor");
        // The request must have reached the server before the state is destroyed, otherwise the
        // test would close an editor that had not stored anything yet.
        QTRY_COMPARE(f.createGate.held(), 1);
        f.state.reset();
        f.createGate.open();
        const QString pdf = QDir(f.pdfDir.path()).filePath(QStringLiteral("ponuda_57-2026.pdf"));
        QTRY_COMPARE(*f.opened, QStringList{pdf});
        QVERIFY(QFileInfo(pdf).isFile());
        // The entry follows the opening of the PDF, so it may not have arrived yet when the path
        // appears; hence the polling.
        QTRY_COMPARE(f.requestsTo("/logs/create.php").size(), size_t(1));
        const RecordedRequest audit = f.requestsTo("/logs/create.php")[0];
        QVERIFY(audit.params.count("action"));
        QCOMPARE(audit.params.find("action")->second, std::string("Kreirana nova ponuda"));
        // The ui itself is still alive in the fixture, so a message sent after the editor's end
        // would be counted here.
        QCOMPARE(f.ui.snacks.size(), snacks);
    }

    // What leaving the editor would lose: anything typed counts, blanks do
    // not; the note and validity count only when they differ from what the
    // last saved offer left in them.
    void unsavedWork_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("blank customer") << "customer-blank" << false;
        QTest::newRow("customer") << "customer" << true;
        QTest::newRow("supplier") << "supplier" << true;
        QTest::newRow("link") << "link" << true;
        QTest::newRow("note") << "note" << true;
        QTest::newRow("validity") << "validity" << true;
        // A new editor starts with a validity of 30, so setting 30 again is no change, while 15 in
        // the row above is.
        QTest::newRow("validity as it was") << "validity-same" << false;
        QTest::newRow("name being entered") << "name" << true;
        QTest::newRow("item note being entered") << "item-note" << true;
        QTest::newRow("an item") << "item" << true;
    }
    void unsavedWork()
    {
        QFETCH(QString, edit);
        QFETCH(bool, unsaved);
        Fixture f;
        if (edit == u"customer-blank")
            f.state->setKupac(QStringLiteral("  "));
        else if (edit == u"customer")
            f.state->setKupac(QStringLiteral("Kupac d.o.o."));
        else if (edit == u"supplier")
            f.state->setDobavljac(QStringLiteral("Dobavljač"));
        else if (edit == u"link")
            f.state->setVeza(QStringLiteral("NAR-1"));
        else if (edit == u"note")
            f.state->setNapomena(QStringLiteral("Isporuka odmah"));
        else if (edit == u"validity")
            f.state->setValjanost(QStringLiteral("15"));
        else if (edit == u"validity-same")
            f.state->setValjanost(QStringLiteral("30"));
        else if (edit == u"name")
            f.state->setNaziv(QStringLiteral("Kabel"));
        else if (edit == u"item-note")
            f.state->setOpis(QStringLiteral("Crni"));
        else if (edit == u"item")
            f.addA();
        // A fresh fixture with a single edit, so the answer can come from that field alone.
        QCOMPARE(f.state->hasUnsavedWork(), unsaved);
        // The text for the question to the user matters only when there is something to lose.
        if (unsaved)
            QVERIFY(!f.state->unsavedWorkText().isEmpty());
    }

    // While a save runs its content is in its own hands; a finished save
    // leaves nothing unsaved, though the validity stays for the next offer;
    // a failed one leaves everything unsaved.
    void aSaveLeavesNothingUnsaved()
    {
        Fixture f;
        f.fillHeader();
        f.state->setNapomena(QStringLiteral("Isporuka odmah"));
        f.state->setValjanost(QStringLiteral("15"));
        f.addA();
        // The text names the number of items in brackets.
        QVERIFY(f.state->unsavedWorkText().contains(QStringLiteral("(1)")));
        f.createGate.close();
        // The task is kept and awaited later, so the test can look at the state while the save
        // hangs at the gate.
        QCoro::Task<void> saving = f.state->_spremiPonudu();
        QTRY_COMPARE(f.createGate.held(), 1);
        QVERIFY(!f.state->hasUnsavedWork());
        // Something typed during the save is not part of it, so it counts as unsaved again. It is
        // cleared before the gate opens, so the check after the save sees the reset form alone.
        f.state->setNaziv(QStringLiteral("Utičnica"));
        QVERIFY(f.state->hasUnsavedWork());
        f.state->setNaziv(QString());
        f.createGate.open();
        await(std::move(saving));
        QVERIFY(f.state->stavke().empty());
        QCOMPARE(f.state->napomena(), QString());
        // The validity is still 15, not the initial 30. It does not count, because the finished
        // save made 15 the value to compare with.
        QVERIFY(!f.state->hasUnsavedWork());
        f.state->setNapomena(QStringLiteral("Drugo"));
        QVERIFY(f.state->hasUnsavedWork());

        f.state->setNapomena(QStringLiteral("Isporuka odmah"));
        f.fillHeader();
        f.addA();
        f.answer("/ponuda_create.php", Json{{"ok", false}, {"error", "Baza je zaključana"}});
        await(f.state->_spremiPonudu());
        // The content handed to the failed save has to count as unsaved again, or leaving the
        // editor would lose it without a question.
        QVERIFY(f.state->hasUnsavedWork());
    }

    // The first error stays open, so the second one, from adding an empty item, is dropped and not
    // queued.
    void oneErrorSnackAtATime()
    {
        Fixture f;
        f.ui.holdErrors = true;
        await(f.state->_spremiPonudu());
        f.state->_dodajStavkuUTablicu();
        QCOMPARE(f.ui.errors(), QStringList{QStringLiteral("Unesite kupca.")});
        QVERIFY(f.state->errorShowing());
    }

    void newestSearchWins()
    {
        Fixture f;
        // Counts answered requests. It is atomic because the handler runs on the server's threads
        // while the test reads it.
        auto calls = std::make_shared<std::atomic<int>>(0);
        const Latch olderHeld = f.server.latch();
        f.server.get("/public/primatelji_search.php", [calls, olderHeld](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.get_param_value("q");
            // Holding back the shorter query makes the older answer arrive after the newer one,
            // the order that would overwrite fresh results with old ones.
            if (q == "st")
                olderHeld.wait();
            ++*calls;
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({Json{{"id", 1}, {"naziv", q + " d.o.o."}}})}});
        });
        auto older = f.state->searchKupci(QStringLiteral("st"));
        // The older request has to be on its way before the newer one starts, otherwise the order
        // would be left to chance.
        QTRY_COMPARE(olderHeld.held(), 1);
        auto newer = f.state->searchKupci(QStringLiteral("stari"));
        const auto newerAnswer = await(std::move(newer));
        olderHeld.open();
        const auto olderAnswer = await(std::move(older));
        QVERIFY(newerAnswer);
        // An overtaken search returns no value at all, which is different from an empty list: the
        // caller must leave what is shown alone.
        QVERIFY(!olderAnswer);
        QCOMPARE(f.state->kupacResults().size(), 1);
        QCOMPARE(f.state->kupacResults()[0].naziv, QStringLiteral("stari d.o.o."));
        QVERIFY(f.state->_acceptFirstKupac());
        QCOMPARE(f.state->kupac(), QStringLiteral("stari d.o.o."));
        // An empty query asks nothing and forgets the list.
        const int before = calls->load();
        // Here there is a value, an empty list, so the caller does clear the suggestions. The
        // unchanged counter proves that the server was not asked.
        QCOMPARE(await(f.state->searchKupci(QStringLiteral("  "))).value().size(), 0);
        QCOMPARE(calls->load(), before);
        QVERIFY(!f.state->_acceptFirstKupac());
    }

    // A hit fills code, name, purchase price and VAT. What it does not bring stays: the typed
    // quantity of 100 and the default margin of 10, so the RUC is 10 % of 0,62, shown as 0,06.
    void articleHitFillsTheItem()
    {
        Fixture f;
        f.answer("/sku_rollup_search.php",
                 Json{{"ok", true}, {"data", Json::array({Json{{"sifra", 1020}, {"naziv", "Kabel PP-Y 3x1,5"},
                                                               {"cijena", 0.62}, {"pdv", 25}}})}});
        // The search also asks this second source. It answers with nothing, so the one hit comes
        // from the rollup.
        f.answer("/artikli_search.php", Json{{"ok", true}, {"data", Json::array()}});
        f.state->editItemField(PonudaItemField::kolicina, QStringLiteral("100"));
        const auto hits = await(f.state->searchSifra(QStringLiteral("102")));
        QCOMPARE(hits.value().size(), 1);
        QVERIFY(f.state->_acceptFirstSifra());
        const PonudaStavka &s = f.state->currentItem();
        // The server sends the code as a number, and the item holds it as text.
        QCOMPARE(s.sifra, QStringLiteral("1020"));
        QCOMPARE(s.sifraController.text(), QStringLiteral("1020"));
        QCOMPARE(s.nazivController.text(), QStringLiteral("Kabel PP-Y 3x1,5"));
        QCOMPARE(tesmor::test::shownText(s.nabavnaController.shown()), QStringLiteral("0,62"));
        QCOMPARE(tesmor::test::shownText(s.marzaController.shown()), QStringLiteral("10,00"));
        QCOMPARE(tesmor::test::shownText(s.pdvController.shown()), QStringLiteral("25,00"));
        QCOMPARE(tesmor::test::shownText(s.rucController.shown()), QStringLiteral("0,06"));
        QCOMPARE(s.kolicina, 100.0);
        QCOMPARE(f.state->addButtonLabel(), QStringLiteral("Dodaj u tablicu"));
    }

    // Saving a new recipient also puts it into the offer, trimmed. A blank name is refused before
    // a request goes out.
    void addRecipient()
    {
        Fixture f;
        f.answer("/primatelji_create.php", Json{{"ok", true}, {"data", Json{{"id", "31"}}}});
        QVERIFY(!await(f.state->_savePrimatelj(QStringLiteral("  "), {}, {}, {}, {}, {})));
        QCOMPARE(f.ui.errors().value(0), QStringLiteral("Unesite naziv primatelja."));
        QVERIFY(f.requestsTo("/primatelji_create.php").empty());
        QVERIFY(await(f.state->_savePrimatelj(QStringLiteral(" Novi kupac "), QStringLiteral(" 123 "), {}, {}, {}, {})));
        QCOMPARE(f.state->kupac(), QStringLiteral("Novi kupac"));
        const Json body = Json::parse(f.requestsTo("/primatelji_create.php")[0].body);
        QCOMPARE(body["naziv"], Json("Novi kupac"));
        QCOMPARE(body["oib"], Json("123"));
        // Details left out are sent as empty texts, not dropped from the body.
        QCOMPARE(body["email"], Json(""));
        // A refusal without a reason: the beginning of the message is what is pinned, and the
        // recipient chosen before stays in the offer.
        f.answer("/primatelji_create.php", Json{{"ok", false}});
        QVERIFY(!await(f.state->_savePrimatelj(QStringLiteral("Drugi"), {}, {}, {}, {}, {})));
        QVERIFY(f.ui.errors().value(1).startsWith(QStringLiteral("Greška pri spremanju primatelja: ")));
        QCOMPARE(f.state->kupac(), QStringLiteral("Novi kupac"));
    }

    // The id of a picked supplier, and whether it came from the goods receipts.
    void supplierPick_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("primke");
        QTest::newRow("null, no source") << R"({"id":null})" << qint64(0) << false << false;
        QTest::newRow("whole, local") << R"({"id":12,"source":"local"})" << qint64(12) << true << false;
        QTest::newRow("text, primke") << R"({"id":"15","source":"primke"})" << qint64(15) << true << true;
        // A whole number or a text of digits gives an id, but 12.0 is a real number in JSON and
        // gives none.
        QTest::newRow("real, null source") << R"({"id":12.0,"source":null})" << qint64(0) << false << false;
        // A source that is neither missing, null nor "local" counts as the goods receipts, even an
        // unknown word. A text that is not a number gives no id.
        QTest::newRow("word, other source") << R"({"id":"x","source":"x"})" << qint64(0) << false << true;
    }
    void supplierPick()
    {
        QFETCH(QString, json);
        QFETCH(qint64, value);
        QFETCH(bool, present);
        QFETCH(bool, primke);
        const DobavljacPrijedlog d = DobavljacPrijedlog::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(d.id.has_value(), present);
        // The 0 in rows without an id is a filler; reading the empty optional would be undefined.
        if (present)
            QCOMPARE(*d.id, value);
        QCOMPARE(d.isPrimke(), primke);
    }
};

// Creates the application object whose event loop the waiting in these tests needs. The moc output
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstNovaPonudaState)
#include "tst_nova_ponuda_state.moc"

/*
 * Drives the preview, profile editor and teach wizard view models against a local HTTP server with
 * canned answers. The Fixture holds that server, the API objects and the preview view model, whose
 * UI callbacks are stubs that record their calls or return preset values. The server handlers read
 * the answer fields when a request arrives, so a test can change them between two awaited calls. A
 * test then checks the view model's state, the recorded messages and the requests the server
 * logged. Each test, and each data row, builds its own Fixture, so nothing carries over between
 * them.
 */
#include "core/files/file_shown.h"
#include "core/offers/ponuda_api.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/vm/doc_parse_preview_vm.h"
#include "ponude/vm/doc_parse_profiles_vm.h"
#include "ponude/vm/doc_parse_teach_vm.h"
#include "support/doc_parse_fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QTest>
#include <atomic>

namespace tj = tesmor::json;

namespace {
// A server whose parse answers, supplier hits and saves each test sets.
struct Fixture
{
    TestServer server;
    TestEnv env;
    // Members are built in declaration order: the client needs the server's address and the
    // environment, and both API objects hold on to the client. Moving one above what it uses would
    // hand it an unbuilt object.
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    DocParseApi api{*client};
    PonudaApi ponude{*client, *env.prefs};
    Json parseAnswer{{"ok", true}};
    int parseStatus = 200;
    Json createAnswer{{"ok", true}, {"data", {{"id", 1}, {"broj_ponude", "1-2026"}}}};
    // A text that is not in the map is answered with an empty array, so a search that finds
    // nothing needs no setup.
    QHash<QString, Json> suppliers; // search text -> "data"
    int teachCalls = 0;
    // What the stubbed wizard returns: unset stands for a wizard closed without a key, a value is
    // the key that was taught.
    std::optional<QString> teachAnswer;
    QStringList snacks;
    // The files shown, and whether a viewer takes them.
    QStringList shown;
    bool viewerShows = false;
    std::unique_ptr<DocParsePreviewVM> vm;

    Fixture()
    {
        // Set before any view model exists; profileEditorSaves expects this same 5 back from
        // userId().
        env.prefs->setInt(QStringLiteral("user_id"), 5);
        server.post("/public/doc_parse/parse.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, parseAnswer, parseStatus);
        });
        server.get("/public/dobavljaci_search.php", [this](const httplib::Request &req, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data", suppliers.value(QString::fromStdString(req.get_param_value("q")),
                                                                Json::array())}});
        });
        // The list is always empty, so tests can tell "loaded and empty" from "not loaded" only by
        // counting the requests.
        server.get("/public/doc_parse/list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        });
        server.post("/public/ponuda_create.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, createAnswer);
        });
        DocParsePreviewUi ui;
        // The arguments are taken by value, so the coroutine frame owns its copies and does not
        // depend on the caller's. The stub counts the call and returns the preset answer at once.
        ui.teach = [this](QString, qint64, QString) -> QCoro::Task<std::optional<QString>> {
            ++teachCalls;
            co_return std::optional<QString>(teachAnswer);
        };
        ui.snack = [this](QString m, PonudaSnackKind) { snacks << m; };
        ui.chooseFolder = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return env.dir.path(); };
        // A fixed clock makes file names predictable: 2026-05-06 07:08:09 becomes 20260506_070809
        // in rawText, and two downloads are sure to fall in the same second.
        ui.now = [] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); };
        ui.openFile = [this](QString path) -> QCoro::Task<bool> {
            shown << path;
            co_return viewerShows;
        };
        vm = std::make_unique<DocParsePreviewVM>(api, ponude, *env.prefs, ui);
    }
    // Disposes the view model while the server, client and preferences it was built on are still
    // alive. Only the current one is disposed here, so a test that replaces vm must dispose the
    // old one itself.
    ~Fixture() { vm->dispose(); }
    // Writes the same PDF content under the given name in the temporary folder and returns its
    // path, so "a.pdf" and "b.pdf" differ as chosen files but not in text.
    QString pdf(const char *name)
    {
        return fixtures::writtenFile(env.dir.path(), QString::fromLatin1(name), fixtures::knownSupplierOfferPdf());
    }
    // Counts the logged requests to one endpoint. The path is given without "/public" and must
    // match in full; the query is not part of it.
    int requestsTo(const char *path) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path == std::string("/public") + path;
        return n;
    }
    // Lists the supplier searches in the order they were sent. The text is cut from the raw
    // target: "...?q=999&x=1" gives "999&x" after the first cut and "999" after the second. It
    // therefore needs q as the first parameter, and nothing is percent-decoded, so expected texts
    // should be plain ASCII without spaces.
    QStringList searches() const
    {
        QStringList q;
        for (const auto &r : server.requests())
            if (r.path == "/public/dobavljaci_search.php")
                q << QString::fromStdString(r.target).section(u'=', 1, 1).section(u'&', 0, 0);
        return q;
    }
};

// Builds a good parse answer for a vendor. A null name or oib leaves that key out altogether
// instead of sending an empty text. The two warnings are there for the tests of the warning flags.
Json docWith(const char *name, const char *oib)
{
    Json vendor = Json::object();
    if (name)
        vendor["name"] = name;
    if (oib)
        vendor["oib"] = oib;
    return Json{{"ok", true},
                {"doc", {{"doc_no", "9"}, {"vendor", vendor}, {"customer", {{"name", "Kupac"}}}}},
                {"warnings", Json::array({"a", "b"})}};
}
// Every supplier gets the same id, so tests can tell hits apart by naziv alone.
Json supplier(const char *naziv) { return Json{{"id", 1}, {"naziv", naziv}}; }
} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the one
// it is named after. The class is declared in a .cpp file, so the .moc include at the end is
// needed for Q_OBJECT to link.
class TstDocParseVms : public QObject
{
    Q_OBJECT
private slots:
    // The wizard opens by itself once per file: not for a second NO_PROFILE
    // of the same file, again for a newly chosen one.
    void theWizardOpensOncePerFile()
    {
        Fixture f;
        // The answer stays NO_PROFILE for the whole test, so every parse below gives the wizard a
        // reason to open; only the once-per-file rule keeps the count down.
        f.parseStatus = 404;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PROFILE"}, {"error", "Nema."}};
        const QString file = f.pdf("a.pdf");
        await(f.vm->parseNewFile(file));
        QCOMPARE(f.teachCalls, 1);
        QVERIFY(f.vm->noProfile());
        // The canned answer has no raw_text, so this text must have been read from the PDF itself.
        QVERIFY(f.vm->rawText() && f.vm->rawText()->contains(QLatin1String("Ponuda broj")));
        QVERIFY(!f.vm->busy());
        f.vm->setSelectedVendorKey(QStringLiteral("other"));
        await(f.vm->reparseWithVendor());
        QCOMPARE(f.teachCalls, 1);
        // Choosing the same path again counts as a new file: the wizard may open once more and the
        // vendor key "other" set above is gone.
        await(f.vm->parseNewFile(file));
        QCOMPARE(f.teachCalls, 2);
        QCOMPARE(f.vm->selectedVendorKey(), std::nullopt);
    }

    // A taught key parses the file again with it; the profile list is
    // emptied so the manual card asks for it again.
    void aTaughtKeyParsesAgain()
    {
        Fixture f;
        f.parseStatus = 404;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PROFILE"}};
        f.teachAnswer = QStringLiteral("novi");
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        QCOMPARE(f.teachCalls, 1);
        QCOMPARE(f.vm->selectedVendorKey(), std::optional<QString>(QStringLiteral("novi")));
        // One request for the chosen file and one with the taught key. The second is answered
        // NO_PROFILE too, yet the wizard does not open again, which rules out an endless teach and
        // parse loop.
        QCOMPARE(f.requestsTo("/doc_parse/parse.php"), 2);
        QVERIFY(QString::fromStdString(f.server.lastRequest().target).contains(QLatin1String("vendor_key=novi")));
        // The empty list is asked for once per NO_PROFILE answer, not per redraw.
        await(f.vm->loadProfilesIfNeeded());
        // The first call got an empty list, so a check for emptiness alone would send a second
        // request here.
        await(f.vm->loadProfilesIfNeeded());
        QCOMPARE(f.requestsTo("/doc_parse/list.php"), 1);
    }

    void supplierSuggestion_data()
    {
        // The searches column holds the expected search texts in order, joined by commas:
        // "999,Nepoznat" means the OIB was tried first and the name only after it found nothing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("oib");
        QTest::addColumn<QString>("searches");
        QTest::addColumn<QString>("suggested"); // "-": none
        QTest::newRow("OIB hit: the name in any case wins, no name search")
            << "Lux d.o.o." << "123" << "123" << "LUX D.O.O.";
        QTest::newRow("OIB hit without that name: the first") << "Drugi" << "123" << "123" << "Prvi";
        QTest::newRow("no OIB: by name, nothing found") << "Nepoznat" << "" << "Nepoznat" << "-";
        QTest::newRow("OIB finds nothing: by name") << "Nepoznat" << "999" << "999,Nepoznat" << "-";
    }
    // Only "123" has hits, Prvi and then LUX D.O.O. For the name "Lux d.o.o." the second is
    // suggested because the names match apart from case; for "Drugi" neither matches, so the first
    // hit is taken.
    void supplierSuggestion()
    {
        QFETCH(QString, name);
        QFETCH(QString, oib);
        Fixture f;
        f.suppliers.insert(QStringLiteral("123"), Json::array({supplier("Prvi"), supplier("LUX D.O.O.")}));
        // The temporary byte arrays live until the end of this statement and docWith copies the
        // texts into the JSON, so the raw pointers do not outlive their data.
        f.parseAnswer = docWith(name.toUtf8().constData(), oib.isEmpty() ? nullptr : oib.toUtf8().constData());
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        QTEST(f.searches().join(u','), "searches");
        QFETCH(QString, suggested);
        QCOMPARE(f.vm->suggestedSupplier().value_or(QStringLiteral("-")), suggested);
        // With no supplier chosen earlier, the suggestion also becomes the choice;
        // aChosenSupplierStays covers the other case.
        QCOMPARE(f.vm->chosenSupplier().value_or(QStringLiteral("-")), suggested);
        // One flag for each of docWith's two warnings, all starting as not resolved.
        QCOMPARE(f.vm->warningFlags(), (QList<bool>{false, false}));
    }

    // A supplier chosen earlier stays when a re-parse suggests another;
    // "Koristi" takes the new suggestion.
    void aChosenSupplierStays()
    {
        Fixture f;
        // The keys are the OIBs searched for, so changing the vendor's OIB from "1" to "2" changes
        // the suggestion from Prvi to Drugi.
        f.suppliers.insert(QStringLiteral("1"), Json::array({supplier("Prvi")}));
        f.suppliers.insert(QStringLiteral("2"), Json::array({supplier("Drugi")}));
        f.parseAnswer = docWith("X", "1");
        const QString file = f.pdf("a.pdf");
        await(f.vm->parseNewFile(file));
        QCOMPARE(f.vm->chosenSupplier(), std::optional<QString>(QStringLiteral("Prvi")));
        f.parseAnswer = docWith("X", "2");
        f.vm->setSelectedVendorKey(QStringLiteral("k"));
        // Parses the file chosen before, without taking a path. Unlike parseNewFile, it must not
        // drop the user's choice of supplier.
        await(f.vm->reparseWithVendor());
        QCOMPARE(f.vm->suggestedSupplier(), std::optional<QString>(QStringLiteral("Drugi")));
        QCOMPARE(f.vm->chosenSupplier(), std::optional<QString>(QStringLiteral("Prvi")));
        f.vm->useSuggestedSupplier();
        QCOMPARE(f.vm->chosenSupplier(), std::optional<QString>(QStringLiteral("Drugi")));
    }

    // A failed parse shows its text as the result and keeps the flags of the
    // last good one.
    void aFailedParseKeepsTheFlags()
    {
        Fixture f;
        f.parseAnswer = docWith("X", nullptr);
        const QString file = f.pdf("a.pdf");
        await(f.vm->parseNewFile(file));
        // Resolves the second warning only, so the flags become {false, true} and can be told from
        // a freshly reset list.
        f.vm->setWarningResolved(1, true);
        f.parseStatus = 500;
        f.parseAnswer = Json("down"); // no object: the failure is raised
        f.vm->setSelectedVendorKey(QStringLiteral("k"));
        await(f.vm->reparseWithVendor());
        QVERIFY(f.vm->result() && !f.vm->result()->ok && f.vm->result()->error);
        QVERIFY(!f.vm->hasDocument());
        // The flags outlive the document they came from: here two remain although hasDocument() is
        // false. Code that reads them must not assume that they match the warnings of the current
        // result.
        QCOMPARE(f.vm->warningFlags(), (QList<bool>{false, true}));
    }

    void draftOffer()
    {
        Fixture f;
        // No supplier search has a hit here, so the draft's dobavljac can only come from the
        // vendor name "V" in the document.
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"doc_no", "117"}, {"date", "2026-03-03"}, {"vendor", {{"name", "V"}}},
                                      {"customer", {{"name", "K"}}},
                                      {"totals", {{"vat_base", 2469.12}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 2},
                                                                  {"unit_price", 1.5}}})}}}};
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        // The text is read in the local format: the dot groups thousands, the comma marks decimals
        // and the euro sign is ignored, giving 1234.56. With a quantity of 2 the items then add up
        // to 2469.12, the document's vat_base, so the save reports plain success and not an
        // incomplete draft.
        f.vm->setItemNumber(0, DocParsePreviewVM::NumberField::unitPrice, QString::fromUtf8("1.234,56 €"));
        f.vm->setItemName(0, QStringLiteral("Kabel ispravljen"));
        await(f.vm->saveDraftOffer());
        QCOMPARE(f.snacks.last(), QStringLiteral("Draft ponuda je spremljena."));
        // The save is the last request sent, so this body is the stored draft.
        const Json body = *tj::parse(QByteArray::fromStdString(f.server.lastRequest().body));
        QCOMPARE(body["datum"], Json("2026-03-03"));
        QCOMPARE(body["veza_dokument"], Json("117"));
        // The document gives no validity period; the 30 days are filled in when the draft is made.
        QCOMPARE(body["dani_valjanja"], Json(30));
        QCOMPARE(body["dobavljac"], Json("V"));
        QCOMPARE(body["stavke"][0]["naziv"], Json("Kabel ispravljen"));
        QCOMPARE(body["stavke"][0]["nabavna"].get<double>(), 1234.56);
        QVERIFY(!f.vm->busy());
        // One document, one draft: a second press stores nothing.
        QVERIFY(f.vm->draftSaved());
        await(f.vm->saveDraftOffer());
        QCOMPARE(f.requestsTo("/ponuda_create.php"), 1);

        // Another document may be stored; a refused save says why, keeps the
        // document and may be tried again.
        await(f.vm->parseNewFile(f.pdf("b.pdf")));
        // The new document gets the same parse answer as the first, so the saved mark is tied to
        // choosing a file and not to what was read from it.
        QVERIFY(!f.vm->draftSaved());
        f.createAnswer = Json{{"ok", false}, {"error", "Zabranjeno"}};
        await(f.vm->saveDraftOffer());
        QVERIFY(f.snacks.last().startsWith(QString::fromUtf8("Greška pri spremanju: ")));
        QVERIFY(f.vm->hasDocument());
        QVERIFY(!f.vm->draftSaved());
        await(f.vm->saveDraftOffer());
        // One stored draft and two refused ones. The last attempt reaching the server shows that a
        // refusal does not lock the document the way a success does.
        QCOMPARE(f.requestsTo("/ponuda_create.php"), 3);
    }

    // A reading without items is no success, though the answer said so (a
    // profile chosen by hand that reads none of the document's lines), and
    // no draft is made of it.
    void anEmptyReadingIsNoSuccess()
    {
        Fixture f;
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.4},
                             {"warnings", Json::array({"Nije pronađena nijedna stavka."})},
                             {"doc", {{"doc_no", "16"}, {"vendor", {{"name", "V"}}}, {"customer", {{"name", "K"}}},
                                      {"items", Json::array()}}}};
        f.vm->setSelectedVendorKey(QStringLiteral("k"));
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        QVERIFY(f.vm->hasDocument());
        // The answer said ok, but the result is turned into a failure because the items are empty.
        // The document itself is kept, so hasDocument() and ok have to be checked separately.
        QVERIFY(!f.vm->result()->ok);
        QVERIFY(f.vm->result()->error && f.vm->result()->error->contains(QLatin1String("nijedna stavka")));
        // Another profile may be chosen or taught; the reason is said in words, no code beside it.
        QVERIFY(f.vm->offersProfileChoice() && !f.vm->noProfile());
        QVERIFY(!ponude::docparse::errorDetail(f.vm->result()).contains(QLatin1String("code")));
        await(f.vm->saveDraftOffer());
        QCOMPARE(f.snacks.last(), QString::fromUtf8("Draft nije spremljen: u dokumentu nije pročitana nijedna stavka."));
        // The refusal is made before sending, so the server never sees a draft without items.
        QCOMPARE(f.requestsTo("/ponuda_create.php"), 0);
        QVERIFY(!f.vm->draftSaved());
    }

    // A credit note, or goods with quantities below zero, is said to be no
    // offer when a draft is asked of it: before the user is asked for the
    // number and the customer it lacks, and nothing is stored.
    void aDocumentThatIsNoOfferIsSaidSo_data()
    {
        // Each row breaks one rule only: the credit note has a positive quantity, and the negative
        // quantity comes without a document type.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("said");
        QTest::newRow("a credit note") << "odobrenje" << 2.0
                                       << QString::fromUtf8("Dokument je odobrenje, a ne ponuda: ne sprema se kao draft ponuda.");
        QTest::newRow("quantities below zero")
            << QString() << -2.0
            << QString::fromUtf8("Dokument nije ponuda: stavki s negativnom količinom (povrat robe ili odobrenje) ima 1. "
                                 "Ne sprema se kao draft ponuda.");
    }
    void aDocumentThatIsNoOfferIsSaidSo()
    {
        QFETCH(QString, type);
        QFETCH(double, qty);
        QFETCH(QString, said);
        Fixture f;
        // Counts how often the user is asked for missing details; it has to stay at zero.
        int asked = 0;
        // The Fixture's own callbacks have no askDraftDetails, so this test builds a second set
        // with only what it needs and a new view model on it.
        DocParsePreviewUi ui;
        ui.snack = [&f](QString m, PonudaSnackKind) { f.snacks << m; };
        // Takes the known details by value, fills in the two missing ones and returns them. If the
        // question were asked, the save would have all it needs, so only the check on the document
        // can stop it.
        ui.askDraftDetails = [&asked](ponude::docparse::DraftDetails known)
            -> QCoro::Task<std::optional<ponude::docparse::DraftDetails>> {
            ++asked;
            known.broj = QStringLiteral("17");
            known.kupac = QStringLiteral("K");
            co_return known;
        };
        // The Fixture's destructor will see only the new view model, so the old one is disposed
        // before it is replaced.
        f.vm->dispose();
        f.vm = std::make_unique<DocParsePreviewVM>(f.api, f.ponude, *f.env.prefs, ui);
        // Leaves out doc_no and the customer on purpose, so that there is something to ask for. An
        // empty type is sent as JSON null, not as an empty string.
        f.parseAnswer = Json{{"ok", true},
                             {"doc", {{"doc_type", type.isEmpty() ? Json() : Json(type.toStdString())},
                                      {"vendor", {{"name", "V"}}},
                                      {"items", Json::array({Json{{"code", "PV-300"}, {"name", "Povrat"}, {"qty", qty},
                                                                  {"unit_price", 43.63}}})}}}};
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        await(f.vm->saveDraftOffer());
        QCOMPARE(f.snacks.last(), said);
        QCOMPARE(asked, 0);
        QCOMPARE(f.requestsTo("/ponuda_create.php"), 0);
        QVERIFY(!f.vm->draftSaved());
    }

    // A scan (pages that are pictures) says so first, with no code of the
    // reader's; no wizard is opened and no text is sent to be read.
    void aScanSaysItHasNoText()
    {
        Fixture f;
        f.parseStatus = 422;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PDFTOTEXT"}, {"error", "Poslužitelj ne može pročitati PDF."}};
        const QString scan = fixtures::writtenFile(f.env.dir.path(), QStringLiteral("scan.pdf"), fixtures::scannedOfferPdf());
        await(f.vm->parseNewFile(scan));
        QVERIFY(f.vm->result() && !f.vm->result()->ok);
        // The server's own text and code are replaced by one sentence about the scan. With the
        // code cleared, errorDetail returns that sentence and nothing else.
        QCOMPARE(f.vm->result()->error,
                 std::optional<QString>(QString::fromUtf8("Dokument nema teksta (skenirana slika): ne može se pročitati.")));
        QCOMPARE(f.vm->result()->code, std::nullopt);
        QVERIFY(!f.vm->noProfile());
        QCOMPARE(ponude::docparse::errorDetail(f.vm->result()),
                 QString::fromUtf8("Dokument nema teksta (skenirana slika): ne može se pročitati."));
        QCOMPARE(f.teachCalls, 0);
        // The file is sent once; the failure is not followed by a second request carrying
        // extracted text.
        QCOMPARE(f.requestsTo("/doc_parse/parse.php"), 1);
        QVERIFY(!f.vm->hasDocument());
    }

    // A draft of a document read in part is stored as read, and its save
    // says what it lacks; the lines left unread are the result's.
    void draftSaysWhatIsMissing()
    {
        Fixture f;
        // The one item totals 2 × 50 = 100, while the document's vat_base is 120 and its
        // grand_total 150. The expected difference of 20 shows that the items are compared with
        // the base before tax.
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.5},
                             {"unread_lines", Json::array({"7 50007 Vezica kabelska pak 1 25,00 10,85 10,85 0,00 0,00 10,85",
                                                           "vanjsku montažu i polaganje u zemlju"})},
                             {"doc", {{"doc_no", "118"}, {"vendor", {{"name", "Elektro Sjever d.o.o."}}},
                                      {"customer", {{"name", "TESMOR d.o.o."}}},
                                      {"totals", {{"vat_base", 120.0}, {"grand_total", 150.0}}},
                                      {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"}, {"qty", 2},
                                                                  {"unit_price", 50}, {"line_total", 100}}})}}}};
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        QCOMPARE(f.vm->result()->unreadLines.size(), 2);
        await(f.vm->saveDraftOffer());
        QCOMPARE(f.requestsTo("/ponuda_create.php"), 1);
        // The amounts are written with a decimal comma and a no-break space (U+00A0) before the
        // euro sign; an ordinary space would fail the comparison.
        QCOMPARE(f.snacks.last(),
                 QString::fromUtf8("Draft ponuda je spremljena (stavki: 1), ali nije potpuna: 2 retka stavki dokumenta "
                                   "nisu pročitana; zbroj stavki 100,00\u00A0€ razlikuje se od iznosa dokumenta "
                                   "120,00\u00A0€ (razlika 20,00\u00A0€). Provjeri stavke prema dokumentu."));
    }

    void rawText()
    {
        Fixture f;
        // Nothing has been parsed yet, so there is no text to write: the user gets a message and
        // no file is made.
        await(f.vm->downloadRawText());
        QCOMPARE(f.snacks.last(), QStringLiteral("Nema raw_text za preuzimanje."));
        // The PDF has text of its own, but the file is later compared with this one, so a raw_text
        // in the answer takes precedence. The accented letters also check that it is written as
        // UTF-8.
        f.parseAnswer = Json{{"ok", true}, {"raw_text", "čćžšđ tekst"}};
        await(f.vm->parseNewFile(f.pdf("a.pdf")));
        await(f.vm->downloadRawText());
        // No viewer here: the file is named with its folder.
        const QString path = f.env.dir.filePath(QStringLiteral("doc_parse_raw_20260506_070809.txt"));
        QCOMPARE(f.snacks.last(), QStringLiteral("Raw_text spremljen. ") + fileNotShownText(path));
        // A second download of the same second never replaces the first.
        f.viewerShows = true;
        await(f.vm->downloadRawText());
        const QString second = f.env.dir.filePath(QStringLiteral("doc_parse_raw_20260506_070809-2.txt"));
        // The viewer was tried for the first download as well; its false answer only changed the
        // message.
        QCOMPARE(f.shown, (QStringList{path, second}));
        QCOMPARE(f.snacks.last(), QStringLiteral("Raw_text spremljen. ") + writtenFileText(second, true));
        QVERIFY(QFileInfo(second).isFile());
        // The first file is read after the second download, so a replaced or emptied file would
        // show up here.
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QString::fromUtf8("čćžšđ tekst"));
    }

    // The editor: an empty key or no item row pattern (a profile that
    // reads no item) is refused before sending; a refused save says so and
    // nothing claims it was saved.
    void profileEditorSaves()
    {
        Fixture f;
        Json answer{{"ok", false}, {"error", "Ključ postoji."}};
        // The handler holds answer by reference, so assigning to it further down changes what the
        // next save receives.
        f.server.post("/public/doc_parse/upsert.php",
                      [&](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer); });
        DocParseProfilesVM vm(f.api, *f.env.prefs);
        // For load and save alike, no value means success and a text is the error to show.
        QCOMPARE(await(vm.load()), std::nullopt);
        QCOMPARE(vm.userId(), 5);
        VendorProfile p;
        // Spaces alone count as an empty key; the row pattern below is treated the same way with a
        // space and a tab.
        p.texts[QStringLiteral("vendor_key")] = QStringLiteral("  ");
        QCOMPARE(await(vm.save(p, QString())), std::optional<QString>(QStringLiteral("Upiši vendor_key.")));
        QCOMPARE(f.requestsTo("/doc_parse/upsert.php"), 0);
        p.texts[QStringLiteral("vendor_key")] = QStringLiteral("k");
        p.texts[QStringLiteral("item_row_regex")] = QStringLiteral(" \t");
        QCOMPARE(await(vm.save(p, QString())),
                 std::optional<QString>(QString::fromUtf8("Upiši uzorak stavke (item_row_regex): bez njega profil ne "
                                                          "čita nijednu stavku dokumenta.")));
        QCOMPARE(f.requestsTo("/doc_parse/upsert.php"), 0);
        p.texts[QStringLiteral("item_row_regex")] = QStringLiteral("(?P<name>.+) (?P<qty>{NUM})");
        QCOMPARE(await(vm.save(p, QString())), std::optional<QString>(QString::fromUtf8("Greška pri spremanju: Ključ postoji.")));
        answer = Json{{"ok", true}};
        QCOMPARE(await(vm.save(p, QString())), std::nullopt);
        // One request from load() and one after the accepted save. The refused saves, whether
        // stopped here or by the server, do not reload the list.
        QCOMPARE(f.requestsTo("/doc_parse/list.php"), 2); // reloaded after the save
        vm.dispose();
    }

    void teachWizard()
    {
        Fixture f;
        Json answer{{"ok", true}};
        f.server.post("/public/doc_parse/upsert.php",
                      [&](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer); });
        const QString raw = fixtures::unknownSupplierOfferLines().join(u'\n');
        DocParseTeachVM vm(f.api, raw, 5, QStringLiteral("Tesmor demo trgovina d.o.o."));
        // The key is already filled in when the wizard is built: lower case, with underscores in
        // place of spaces and dots.
        QCOMPARE(vm.field(QStringLiteral("vendor_key")), QStringLiteral("svjetlarnica_brod_d_o_o"));
        // The header from what the user marked: its first line that is not
        // blank; nothing marked leaves the field and says what to do.
        const QString before = vm.field(QStringLiteral("items_header_regex"));
        // U+2029 is the paragraph separator that Qt puts between the lines of a text selection, so
        // it has to be treated as a line break here.
        QCOMPARE(vm.headerFromMarked(QString::fromUtf8(" \u2029\t")),
                 std::optional<QString>(QString::fromUtf8("Označi red zaglavlja stavki u raw tekstu.")));
        QCOMPARE(vm.field(QStringLiteral("items_header_regex")), before);
        QCOMPARE(vm.headerFromMarked(QString::fromUtf8("\u2029 Rb Šifra Naziv JMJ \u2029drugi red")), std::nullopt);
        // The words of the marked line are joined by \s+ and anchored at both ends, so the pattern
        // accepts other spacing and case but no further words on the line. The empty first line
        // and "drugi red" are left out.
        QCOMPARE(vm.field(QStringLiteral("items_header_regex")),
                 QString::fromUtf8("(?i)^\\s*Rb\\s+Šifra\\s+Naziv\\s+JMJ\\s*$"));
        // Puts the suggested header back, so the scan, test and save below run on the wizard's own
        // fields and not on the made-up header.
        vm.setField(QStringLiteral("items_header_regex"), before);
        QVERIFY(vm.sampleLine().startsWith(QLatin1String("1 7001")));
        QCOMPARE(await(vm.autoScanItemRow()), std::nullopt);
        QVERIFY(vm.scanMessage().startsWith(QLatin1String("Auto-scan OK.")));
        QVERIFY(vm.field(QStringLiteral("postprocess_json")).contains(QLatin1String("decimals_seq")));
        await(vm.runTest());
        QCOMPARE(vm.testResult().detect, QStringLiteral("MATCH"));
        QCOMPARE(vm.testResult().docType, QStringLiteral("4471"));
        QCOMPARE(vm.testResult().date, QStringLiteral("05.03.2026"));
        const DocParseTeachVM::SaveOutcome saved = await(vm.save());
        // On success savedKey holds the key that was stored; on a refusal it is empty and message
        // says why.
        QCOMPARE(saved.savedKey, std::optional<QString>(QStringLiteral("svjetlarnica_brod_d_o_o")));
        const Json body = *tj::parse(QByteArray::fromStdString(f.server.lastRequest().body));
        QCOMPARE(body["enabled"], Json(1));
        QCOMPARE(body["created_by_user_id"], Json(5));
        answer = Json{{"ok", false}, {"error", "Ne."}};
        const DocParseTeachVM::SaveOutcome refused = await(vm.save());
        QVERIFY(!refused.savedKey);
        QCOMPARE(refused.message, QString::fromUtf8("Greška pri spremanju: Ne."));
        // Taken after the accepted and the refused save, so the comparison at the end shows that
        // the two local refusals below sent nothing.
        const int sent = f.requestsTo("/doc_parse/upsert.php");
        vm.setField(QStringLiteral("vendor_key"), QStringLiteral(" "));
        QCOMPARE(await(vm.save()).message, QStringLiteral("Upiši vendor_key."));
        // A profile without its row pattern is not saved: it would read nothing.
        vm.setField(QStringLiteral("vendor_key"), QStringLiteral("k"));
        // The key was made valid just before, so the missing row pattern is the only thing left to
        // refuse.
        vm.setField(QStringLiteral("item_row_regex"), QString());
        const DocParseTeachVM::SaveOutcome noRows = await(vm.save());
        QVERIFY(!noRows.savedKey);
        QVERIFY2(noRows.message.contains(QLatin1String("item_row_regex")), qPrintable(noRows.message));
        QCOMPARE(f.requestsTo("/doc_parse/upsert.php"), sent);
        vm.dispose();
    }
};

// The PDF fixtures are drawn, which needs the fonts of a GUI application.
QTEST_MAIN(TstDocParseVms)
#include "tst_doc_parse_vms.moc"

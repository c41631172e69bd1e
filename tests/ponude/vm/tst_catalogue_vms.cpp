// The catalogue view models against a loopback server: the debounced
// customer and supplier searches, the newest of overlapping loads, failures
// that keep the state, the articles' two requests and de-duplication, and
// the company profile's loads, saves, roles and logo upload.
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/stock/stock_api.h"
#include "core/offers/ponuda_api.h"
#include "ponude/vm/artikli_cijene_vm.h"
#include "ponude/vm/company_profile_vm.h"
#include "ponude/vm/dobavljaci_vm.h"
#include "ponude/vm/kupci_vm.h"
#include "ponude/vm/purchase_emails_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Scripts the server by path: `answer` sets what a path returns, `count` and `requestsTo` read
// what was asked, and `slowQuery` with `slowAnswer` holds one request back so that two loads
// overlap. The members depend on earlier ones, so their order matters.
struct Fixture
{
    TestEnv env;
    TestServer server;
    // Holds the answer to the query `slowQuery` until the test opens it.
    Latch slowAnswer = server.latch();
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    StockApi stockApi{*client};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore store{profileApi, *env.prefs};
    QTemporaryDir cache;

    // An administrator whose profile has no logo yet, and an upload that
    // the server stores.
    void answerLogoUpload()
    {
        // The role decides whether the view model may edit (see `profileRoles`), so it is stored
        // before the view model is built.
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        // This address is not the fixture's server, so the tests using it judge the upload by the
        // request sent and by the messages, not by a picture fetched back.
        answer("/company/logo_upload.php", Json{{"ok", true}, {"data", Json{{"logo_url", "http://127.0.0.1:1/l.png"}}}});
    }
    // Every method of `path` answers `body` (later calls replace it);
    // the answer to a query holding `slowQuery` waits on `slowAnswer`.
    std::shared_ptr<std::map<std::string, std::pair<Json, int>>> answers =
        std::make_shared<std::map<std::string, std::pair<Json, int>>>();
    // Handlers run on the server's threads while the test replaces answers, so they read the map
    // and the slow query under this lock.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::string> slowQuery = std::make_shared<std::string>();

    Fixture() { store.setCacheFolder(cache.path()); }

    // The first call for a path registers its handlers. Later calls just replace the stored body
    // and status, which the handler looks up anew for a request.
    void answer(const std::string &path, const Json &body, int status = 200)
    {
        std::lock_guard g(*lock);
        // Asked before the assignment below, because `operator[]` creates the entry and the path
        // would then look known every time.
        const bool known = answers->count(path) > 0;
        (*answers)[path] = {body, status};
        if (known)
            return;
        // The shared pointers are copied into the handler, but the latch is reached through
        // `this`, so the fixture must stay alive while a request is held.
        auto h = [this, a = answers, l = lock, s = slowQuery, path](const httplib::Request &req, httplib::Response &res) {
            std::string slow;
            {
                // The lock is held just for the copy. Keeping it during the wait below would block
                // `answer` in the test and the newer request that has to overtake the held one.
                std::lock_guard g(*l);
                slow = *s;
            }
            if (!slow.empty() && req.get_param_value("q") == slow)
                slowAnswer.wait();
            // Read after the wait, so a held request returns the body set last before the latch
            // opened, not the one in place when it arrived. `olderAnswerArrivingLastIsDropped`
            // relies on this.
            std::pair<Json, int> a2;
            {
                std::lock_guard g(*l);
                a2 = a->at(path);
            }
            TestServer::json(res, a2.first, a2.second);
        };
        // Reads and saves may share a path, as the purchase e-mails do, so both methods are
        // registered with the same handler.
        server.get("/public" + path, h);
        server.post("/public" + path, h);
    }
    // Takes the path without the "/public" prefix, as `answer` does, and counts GET and POST
    // together.
    size_t count(const std::string &path) const
    {
        size_t n = 0;
        for (const auto &r : server.requests())
            n += r.path == "/public" + path;
        return n;
    }
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.path == "/public" + path)
                out.push_back(r);
        return out;
    }
};

// A missing parameter and an empty one both give an empty string, so this cannot tell them apart.
std::string param(const RecordedRequest &r, const char *key)
{
    const auto it = r.params.find(key);
    return it == r.params.end() ? std::string() : it->second;
}

// Ids run from 1 in the order given. The names are sent unsorted on purpose where a test checks
// the view model's own order.
Json kupciAnswer(std::initializer_list<const char *> names)
{
    Json data = Json::array();
    int id = 1;
    for (const char *n : names)
        data.push_back(Json{{"id", id++}, {"naziv", n}});
    return Json{{"ok", true}, {"data", data}};
}

// Keeps the view model's order, so comparing the result checks the sorting as well as the content.
QStringList kupciNames(const KupciVM &vm)
{
    QStringList out;
    for (const Kupac &k : vm.kupci())
        out << k.naziv;
    return out;
}


// A small picture of three colours, so a re-encoded copy can be compared.
QImage picture()
{
    // The left half is one colour, and the right half is split at its middle into two. Pixel (3,
    // 3), compared after a conversion, lies in the left half.
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(QColor(0x1D, 0x4E, 0x89));
    for (int x = 8; x < 16; ++x)
        for (int y = 0; y < 8; ++y)
            img.setPixelColor(x, y, y < 4 ? QColor(0xF2, 0xA9, 0x00) : QColor(0x2E, 0x8B, 0x57));
    return img;
}

// Encodes in memory so that a test can write these bytes to a file and later compare them one by
// one with what was uploaded.
QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    picture().save(&out, format);
    return bytes;
}

// A PNG chunk's check (CRC-32 of its type and data).
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast matters where `char` is signed: a byte such as 0x89 would be extended with ones
        // and disturb the upper 24 bits.
        crc ^= quint8(c);
        // One step for each bit. `0u - (crc & 1u)` is all ones when the lowest bit is set and zero
        // otherwise, so the constant is applied or skipped without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 0x0000EA60 becomes 00 00 EA 60.
QByteArray bigEndian(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

// Each test builds its own `Fixture`, so servers, preferences and recorded requests are not shared
// between tests. Waits use `await` for a task in hand and `QTRY_` checks for loads the view model
// starts by itself.
class TstCatalogueVms : public QObject
{
    Q_OBJECT
private slots:
    // The manual timer moves only by `advance`, so the delay of 320 ms can be checked to the
    // millisecond without real waiting.
    void kupciDebounceGivesOneLoadAfterTheLastChange()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupciAnswer({"Zora", "ana", "Čelik"}));
        KupciVM vm(f.api);
        auto timer = std::make_unique<ManualOneShotTimer>();
        // The view model takes ownership of the timer below. This plain pointer stays usable as
        // long as the view model keeps that timer.
        ManualOneShotTimer *t = timer.get();
        vm.setTimer(std::move(timer));
        await(vm.fetch());
        // The order ignores case, so "ana" comes before "Zora", while "Čelik" comes after "Zora".
        QCOMPARE(kupciNames(vm), (QStringList{"ana", "Zora", "Čelik"}));
        QVERIFY(!vm.loading());

        // Drops the record of the first load, so the counts below cover the search alone.
        f.server.clearRequests();
        vm.onSearchChanged(QStringLiteral("a"));
        t->advance(100);
        vm.onSearchChanged(QStringLiteral("an"));
        t->advance(100);
        vm.onSearchChanged(QStringLiteral("ana"));
        // A move of the cursor alone restarts the delay too.
        t->advance(300);
        vm.onSearchChanged(QStringLiteral("ana"));
        // 619 ms have passed since "ana" was first reported, yet nothing is sent, because the
        // repeated report after 300 ms started the delay again. The next millisecond completes
        // 320.
        t->advance(319);
        QCOMPARE(f.count("/kupci_list.php"), size_t(0));
        t->advance(1);
        // The timer starts the load, but the request reaches the server later through the event
        // loop, hence the repeated check.
        QTRY_COMPARE(f.count("/kupci_list.php"), size_t(1));
        QCOMPARE(param(f.requestsTo("/kupci_list.php")[0], "q"), std::string("ana"));
        QTRY_VERIFY(!vm.loading());
        // Once loaded, the cursor moving (Tab into the field selects its
        // text) loads nothing again.
        vm.onSearchChanged(QStringLiteral("ana"));
        // The text equals the one already loaded, so no new delay is started. Advancing by 1000 ms
        // then confirms that nothing was waiting.
        QVERIFY(!vm.debouncePending());
        t->advance(1000);
        QCOMPARE(f.count("/kupci_list.php"), size_t(1));
    }

    // Two loads overlap and the older answer arrives last. The newer result has to stay.
    void olderAnswerArrivingLastIsDropped()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupciAnswer({"Prvi"}));
        *f.slowQuery = "stari";
        KupciVM vm(f.api);
        vm.setSearch(QStringLiteral("stari"));
        auto older = vm.fetch();
        // Waits until the older request is really held at the server. Without this, the newer load
        // could go out first and there would be no overlap to test.
        QTRY_COMPARE(f.slowAnswer.held(), 1);
        f.answer("/kupci_list.php", kupciAnswer({"Novi"}));
        vm.setSearch(QStringLiteral("novi"));
        // "novi" differs from `slowQuery`, so this request passes the latch and finishes while the
        // older one still waits.
        await(vm.fetch());
        QCOMPARE(kupciNames(vm), (QStringList{"Novi"}));
        // The held request reads its body once released, so it will carry this name. If the view
        // model took the late answer, the list would show it.
        f.answer("/kupci_list.php", kupciAnswer({"Stari odgovor"}));
        f.slowAnswer.open();
        await(std::move(older));
        QCOMPARE(kupciNames(vm), (QStringList{"Novi"}));
        // The late answer must not leave or bring back the loading state either.
        QVERIFY(!vm.loading());
    }

    void failedLoadKeepsStateAndIsReported()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupciAnswer({"A"}));
        KupciVM vm(f.api);
        await(vm.fetch());
        // Replaces body and status for the same path, so the next fetch fails while the list still
        // holds "A".
        f.answer("/kupci_list.php", Json{{"error", "x"}}, 500);
        QSignalSpy failed(&vm, &KupciVM::loadFailed);
        await(vm.fetch());
        QCOMPARE(failed.size(), 1);
        // The reported text includes the HTTP status, which is all this answer offers besides its
        // "x".
        QVERIFY(failed[0][0].toString().contains(QStringLiteral("500")));
        // The failure ends the loading state and stays until the next load,
        // which the screen shows in the list's place (a spinner ran on).
        QVERIFY(!vm.loading());
        QVERIFY(vm.loadError() && vm.loadError()->contains(QStringLiteral("500")));
        QCOMPARE(kupciNames(vm), (QStringList{"A"}));
        f.answer("/kupci_list.php", kupciAnswer({"B"}));
        await(vm.fetch());
        // A good load clears the error that the failed one left.
        QVERIFY(!vm.loadError());
        QCOMPARE(kupciNames(vm), (QStringList{"B"}));
    }

    // A request is still under way when the view model is disposed. Its answer must change no
    // state and send no signal.
    void disposedViewModelIgnoresLateAnswers()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupciAnswer({"A"}));
        *f.slowQuery = "spor";
        KupciVM vm(f.api);
        QSignalSpy changed(&vm, &KupciVM::changed);
        vm.setSearch(QStringLiteral("spor"));
        auto late = vm.fetch();
        QTRY_COMPARE(f.slowAnswer.held(), 1);
        vm.dispose();
        // Counted after `dispose`, so a signal sent by disposing itself would not be mistaken for
        // one caused by the late answer.
        const int before = changed.size();
        f.slowAnswer.open();
        // The task still runs to its end after `dispose`. Awaiting it makes sure the answer has
        // been handled before the checks.
        await(std::move(late));
        QCOMPARE(changed.size(), before);
        QVERIFY(vm.kupci().isEmpty());
    }

    // The purchase e-mails: a failed read says so in place of the list, a
    // refused input sends nothing, a failed add says why and ends busy, and a
    // good add makes the dialog's own list the one shown.
    void purchaseEmailsSayWhatFailedAndKeepTheirOwnList()
    {
        Fixture f;
        f.answer("/primke_supplier_emails.php", Json{{"error", "x"}}, 500);
        PurchaseEmailsVM vm(f.api, QStringLiteral("12345"));
        // Loading is already true before `load` is called, so the dialog does not start out
        // looking like an empty list.
        QVERIFY(vm.loading());
        await(vm.load());
        QVERIFY(!vm.loading());
        QVERIFY(vm.loadError());
        QVERIFY(vm.emails().isEmpty());

        // An address without "@" and a blank one are both refused inside the view model. The
        // request count of 1 below is the failed read from `load`.
        QVERIFY(!await(vm.add(QStringLiteral(" bez-at "))));
        QCOMPARE(vm.error(), QStringLiteral("Unesite ispravan e-mail."));
        QVERIFY(!await(vm.add(QStringLiteral("  "))));
        QCOMPARE(f.count("/primke_supplier_emails.php"), size_t(1)); // the read only

        // A valid address does go out, but the path still answers 500, so this is the server's
        // failure, with the prefix "Greška: ", and not a refused input.
        QVERIFY(!await(vm.add(QStringLiteral("a@x.hr"))));
        QVERIFY2(vm.error() && vm.error()->startsWith(QStringLiteral("Greška: ")), qPrintable(vm.error().value_or("")));
        QVERIFY(!vm.busy());
        QVERIFY(vm.emails().isEmpty());

        // This answer has no list in it, so the address shown afterwards can come only from the
        // view model's own list.
        f.answer("/primke_supplier_emails.php", Json{{"ok", true}});
        QVERIFY(await(vm.add(QStringLiteral(" a@x.hr "))));
        QVERIFY(!vm.error());
        // The failed read left a load error. A successful add has to clear it, otherwise the
        // message would stay in place of the list.
        QVERIFY(!vm.loadError());
        QCOMPARE(vm.emails(), QStringList{"a@x.hr"});
    }

    // The two sources have their own sort field and direction. Changing one must leave the other
    // as it was.
    void suppliersKeepASortPerSource()
    {
        Fixture f;
        f.answer("/primke_suppliers.php",
                 Json{{"ok", true},
                      {"data", Json::array({Json{{"naziv", "Šumar"}, {"oib", "2"}}, Json{{"naziv", "Zeta"}},
                                            Json{{"naziv", "alfa"}, {"oib", "1"}}})}});
        f.answer("/dobavljaci_search1.php",
                 Json{{"ok", true}, {"data", Json::array({Json{{"id", 1}, {"naziv", "B"}, {"kontakt", "a"}},
                                                          Json{{"id", 2}, {"naziv", "A"}, {"kontakt", "b"}}})}});
        DobavljaciVM vm(f.api);
        QVERIFY(vm.source() == ponude::catalogue::DobavljaciSource::primke);
        await(vm.fetch());
        QCOMPARE(vm.primke().size(), 3);
        // The default order by name gives alfa, Zeta, Šumar: case is ignored and "Š" comes after
        // "Z".
        QCOMPARE(vm.primke()[2].naziv, QString::fromUtf8("Šumar"));
        QCOMPARE(param(f.requestsTo("/primke_suppliers.php")[0], "limit"), std::string("500"));

        vm.chooseSort(QStringLiteral("oib"));
        QTRY_VERIFY(!vm.loading());
        // "Zeta" has no `oib` in the answer, and a missing one sorts before "1" and "2".
        QCOMPARE(vm.primke()[0].naziv, QStringLiteral("Zeta"));
        // Changing the source starts a load by itself, so the test waits for the state and does
        // not call `fetch`.
        vm.setSource(ponude::catalogue::DobavljaciSource::draft);
        QTRY_VERIFY(!vm.loading() && vm.draft().size() == 2);
        QCOMPARE(vm.draft()[0].naziv, QStringLiteral("A"));
        vm.chooseSort(QStringLiteral("kontakt"));
        // "toggle" is no column: it turns the direction of the current one. By `kontakt`
        // ascending, B ("a") would lead; descending puts A ("b") first.
        vm.chooseSort(QStringLiteral("toggle"));
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(vm.draft()[0].naziv, QStringLiteral("A")); // kontakt "b" first when descending
        QVERIFY(vm.draftDescending());
        // The first source still sorts by `oib` ascending, although the second was changed twice
        // since.
        QVERIFY(!vm.primkeDescending());
        QVERIFY(vm.primkeSort() == ponude::catalogue::PrimkeDobavljaciSortBy::oib);
    }

    void articlesLoadBothAndDeduplicate()
    {
        Fixture f;
        // The template "ab-1" and the stock item "AB-1" are the same article, since codes are
        // compared without regard to case. The template stays and the stock item is left out, so
        // `rollup` holds just "C-2".
        f.answer("/artikli_list.php",
                 Json{{"ok", true}, {"data", Json::array({Json{{"id", 1}, {"sifra", "ab-1"}, {"naziv", "Predložak"}}})}});
        Json items = Json::array();
        items.push_back(Json{{"sku", "AB-1"}, {"naziv", "Isti"}});
        items.push_back(Json{{"sku", "C-2"}, {"naziv", "Drugi"}, {"last_nabavna", "3,5"}});
        f.answer("/stock_list.php", Json{{"ok", true}, {"data", Json{{"items", items}, {"total", 26}, {"page_size", 25}}}});
        ArtikliCijeneVM vm(f.api, f.stockApi);
        QCOMPARE(vm.selectedTab(), 1);
        vm.setSearch(QStringLiteral("  kabel "));
        await(vm.fetch());
        QCOMPARE(vm.templates().size(), 1);
        QCOMPARE(vm.rollup().size(), 1);
        QCOMPARE(vm.rollup()[0].naziv, QStringLiteral("Drugi"));
        // The total is the server's number over all pages, not the size of the list after
        // duplicates are removed.
        QCOMPARE(vm.total(), qint64(26));
        // 26 articles at 25 to a page make two pages, so page 1 can go forward and page 2 cannot.
        QVERIFY(vm.canGoForward());
        QVERIFY(!vm.canGoBack());
        const auto stock = f.requestsTo("/stock_list.php");
        // The search text was set with spaces around it and is sent trimmed.
        QCOMPARE(param(stock[0], "q"), std::string("kabel"));
        QCOMPARE(param(stock[0], "page_size"), std::string("25"));
        QCOMPARE(param(stock[0], "sort_by"), std::string("naziv"));
        await(vm.nextPage());
        QCOMPARE(vm.page(), 2);
        QVERIFY(!vm.canGoForward());
        QCOMPARE(f.count("/artikli_list.php"), size_t(2)); // a page change reloads the templates too

        // A failure empties both lists and keeps the page.
        f.answer("/stock_list.php", Json{{"ok", false}, {"error", "Nema zalihe"}});
        QSignalSpy failed(&vm, &ArtikliCijeneVM::loadFailed);
        // The stock answer has HTTP status 200 and `ok` false, and that counts as a failure too.
        // The templates still load well, yet both lists are emptied, so one half is not shown
        // without the other.
        await(vm.fetch());
        QCOMPARE(failed.size(), 1);
        QVERIFY2(vm.error() && vm.error()->endsWith(QStringLiteral("Nema zalihe")), qPrintable(vm.error().value_or(QString())));
        QVERIFY(vm.templates().isEmpty() && vm.rollup().isEmpty());
        QCOMPARE(vm.total(), qint64(0));
        QCOMPARE(vm.page(), 2);
        QVERIFY(!vm.loading());
    }

    // Roles are compared exactly: "admin" and "manager" may edit, while "Admin" with a capital
    // letter may not.
    void profileRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canEdit");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("manager") << "manager" << true;
        QTest::newRow("Admin") << "Admin" << false;
        QTest::newRow("user") << "user" << false;
    }
    void profileRoles()
    {
        QFETCH(QString, role);
        QFETCH(bool, canEdit);
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), role);
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        f.answer("/ponude_settings_save.php", Json{{"ok", true}});
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        QVERIFY(!vm.loading());
        QCOMPARE(vm.canEdit(), canEdit);
        // The server returned no settings at all, so this "10" is the view model's own default for
        // the first field.
        QCOMPARE(vm.settingsFields().first(), QStringLiteral("10"));
        // Called for every role. Without the right to edit, neither of the two save requests may
        // leave the program.
        await(vm.saveAll());
        QCOMPARE(f.count("/company/profile_save.php"), size_t(canEdit ? 1 : 0));
        QCOMPARE(f.count("/ponude_settings_save.php"), size_t(canEdit ? 1 : 0));
    }

    // After a failed load the form does not hold what the server has stored. Saving it could
    // overwrite good data, so both saves are held back.
    void failedLoadsBlockTheSaves()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        f.answer("/ponude_settings_all.php", Json{{"error", "x"}}, 500);
        f.answer("/company/profile_get.php", Json{{"error", "x"}}, 500);
        // The saves would succeed if they were sent, so the zero counts below show that the view
        // model stopped them itself.
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        f.answer("/ponude_settings_save.php", Json{{"ok", true}});
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.boot());
        // The settings and the profile report their failures separately, one message each.
        QCOMPARE(messages.size(), 2);
        messages.clear();
        // The order of these two calls decides which message is at index 0 and which at index 1
        // below.
        await(vm.saveExtraSettings());
        await(vm.saveCompanyProfile());
        QCOMPARE(f.count("/ponude_settings_save.php"), size_t(0));
        QCOMPARE(f.count("/company/profile_save.php"), size_t(0));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0][0].toString(), QString::fromUtf8("Greška pri spremanju: postavke nisu učitane."));
        QCOMPARE(messages[1][0].toString(), QString::fromUtf8("Greška pri spremanju profila: profil nije učitan."));
    }

    void missingProfileStillAllowsTheFirstSave()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("manager"));
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        // `ok` with null data means that no profile exists yet. That is a successful load, unlike
        // the 500 in `failedLoadsBlockTheSaves`, so saving stays allowed.
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", nullptr}});
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        ponude::catalogue::CompanyForm form;
        // The spaces around the name check that the form is trimmed before it is sent.
        form.name = QStringLiteral(" Nova ");
        vm.setForm(form);
        await(vm.saveCompanyProfile());
        QCOMPARE(f.count("/company/profile_save.php"), size_t(1));
        const Json body = Json::parse(f.requestsTo("/company/profile_save.php")[0].body);
        QCOMPARE(body["name"], Json("Nova"));
        // With no logo known, the field is left out of the body altogether and not sent as an
        // empty value.
        QVERIFY(!body.contains("logo_url"));
    }

    void refusedSaveShowsTheServersError()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        f.answer("/company/profile_save.php", Json{{"ok", false}, {"error", "Nemate prava."}});
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        // Created after `boot`, so it holds just the messages of the save.
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.saveCompanyProfile());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), QString::fromUtf8("Greška pri spremanju profila: Nemate prava."));
        // The second argument of `message` marks an error.
        QCOMPARE(messages[0][1].toBool(), true);
        QVERIFY(!vm.saving());
        QCOMPARE(f.count("/company/profile_get.php"), size_t(1)); // no re-read after a refusal
    }

    void logoUploadCachesAsTheServerSays_data()
    {
        QTest::addColumn<bool>("serverHasLogo");
        QTest::newRow("server has a logo URL") << true;
        QTest::newRow("server has none") << false;
    }
    void logoUploadCachesAsTheServerSays()
    {
        QFETCH(bool, serverHasLogo);
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        const std::string base = f.server.baseUrl(QString()).toStdString();
        const std::string serverLogo = base + "/logo/server.png";
        const std::string uploaded = base + "/logo/uploaded.png";
        // The body repeats the name from the address, so the cached bytes tell which of the two
        // logos was fetched: "PNG-server" or "PNG-uploaded".
        f.server.get(R"(/logo/(\w+)\.png)", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content("PNG-" + std::string(req.matches[1]), "image/png");
        });
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        Json profile{{"name", "T"}};
        // Without this field the server's profile names no logo, and the address from the upload's
        // answer is the one to use.
        if (serverHasLogo)
            profile["logo_url"] = serverLogo;
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", profile}}}});
        f.answer("/company/logo_upload.php", Json{{"ok", true}, {"data", Json{{"logo_url", uploaded}}}});
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture().save(path, "PNG"));
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.uploadLogo(path));
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Logo spremljen."));
        QVERIFY(!vm.logoBusy());
        // The upload's answer always names `uploaded`. When the profile on the server names a
        // logo, that one wins, and the profile, the stored preference and the cached bytes must
        // all agree on it.
        const QString expectedUrl = QString::fromStdString(serverHasLogo ? serverLogo : uploaded);
        QCOMPARE(vm.profile()->logoUrl, std::optional<QString>(expectedUrl));
        QCOMPARE(f.env.prefs->getString(QString::fromLatin1(CompanyProfileStore::kLogoUrlKey)),
                 std::optional<QString>(expectedUrl));
        QCOMPARE(*vm.logo(), QByteArray(serverHasLogo ? "PNG-server" : "PNG-uploaded"));
    }

    // What goes up is what every document draws, wherever it prints: PNG
    // and JPEG as chosen, another picture format as PNG, and a file that is
    // no readable picture (a WebP where its reader is missing reads like
    // this) is refused before anything is sent.
    void logoIsStoredAsDocumentsDrawIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentName"); // empty: refused
        QTest::addColumn<bool>("sentAsChosen");
        QTest::newRow("png") << "logo.png" << encoded("PNG") << "logo.png" << true;
        QTest::newRow("jpeg") << "logo.jpg" << encoded("JPEG") << "logo.jpg" << true;
        QTest::newRow("bmp becomes png") << "znak.bmp" << encoded("BMP") << "znak.png" << false;
        // The content decides and not the ending: readable PNG bytes go up unchanged and keep
        // their name.
        QTest::newRow("png named .webp") << "logo.webp" << encoded("PNG") << "logo.webp" << true;
        // The length is given because the bytes contain zeros. Without it the array would end at
        // the first one.
        QTest::newRow("unreadable webp") << "logo.webp" << QByteArray("RIFF\x1a\0\0\0WEBPVP8 \x0e\0\0\0broken", 26)
                                         << "" << false;
        QTest::newRow("text") << "logo.png" << QByteArray("nije slika") << "" << false;
        // A copy cut short: refused with its reason, never stored half grey.
        QTest::newRow("png cut short") << "logo.png" << encoded("PNG").chopped(20) << "" << false;
        // A JPEG ends with a two-byte end marker, so cutting 30 bytes removes it together with the
        // 28 bytes before it.
        QTest::newRow("jpeg cut short") << "logo.jpg" << encoded("JPEG").chopped(30) << "" << false;
    }
    void logoIsStoredAsDocumentsDrawIt()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sentName);
        QFETCH(bool, sentAsChosen);
        Fixture f;
        f.answerLogoUpload();
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the upload, so the bytes are on disk when the view model reads the file.
        file.close();
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.uploadLogo(path));
        QVERIFY(!messages.isEmpty());
        QVERIFY(!vm.logoBusy());
        std::vector<RecordedRequest> uploads;
        for (const RecordedRequest &r : f.server.requests())
            if (r.path == "/public/company/logo_upload.php")
                uploads.push_back(r);
        if (sentName.isEmpty()) {
            QVERIFY(uploads.empty());
            // The row's name selects the expected text: names ending in "cut short" expect the
            // message about an incomplete picture, other refused rows the one about an unreadable
            // file. Keep that ending when renaming or adding rows.
            QCOMPARE(messages.last()[0].toString(),
                     QString::fromLatin1(QTest::currentDataTag()).endsWith(QStringLiteral("cut short"))
                         ? QStringLiteral("Odabrana slika je nepotpuna: datoteka završava prije kraja slike "
                                          "(prekinuto kopiranje ili preuzimanje). Odaberite cijelu datoteku loga.")
                         : QStringLiteral("Odabrana datoteka nije slika koju program može pročitati. "
                                          "Odaberite logo u obliku PNG, JPEG, WebP, GIF ili BMP."));
            QCOMPARE(messages.last()[1].toBool(), true);
            return;
        }
        QCOMPARE(uploads.size(), size_t(1));
        const auto sent = uploads[0].files.find("file");
        QVERIFY(sent != uploads[0].files.end());
        QCOMPARE(QString::fromStdString(sent->second.filename), sentName);
        const QByteArray content = QByteArray::fromStdString(sent->second.content);
        if (sentAsChosen) {
            // PNG and JPEG go up byte for byte, so a small logo loses no quality by being encoded
            // again.
            QCOMPARE(content, bytes);
        } else {
            QVERIFY(content.startsWith("\x89PNG"));
            // PNG is lossless, so size and colour must match the source picture exactly after the
            // conversion.
            const QImage back = QImage::fromData(content, "PNG");
            QCOMPARE(back.size(), picture().size());
            QCOMPARE(back.pixelColor(3, 3), picture().pixelColor(3, 3));
        }
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Logo spremljen."));
    }

    // Pictures of kinds a user may have at hand that are no raster picture
    // the program names: a drawing whose picture comes from another file of
    // the computer (a PNG this test plants) must never bring that file's
    // pixels into the logo, under any name; an icon or TIFF is refused too,
    // each with the formats it takes, and nothing goes to the server.
    void picturesOfOtherKindsAreRefused_data()
    {
        // The rows cover two kinds of refusal: content that is not one of the accepted formats,
        // and an accepted format whose header declares too many pixels.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // "%1" stands for the planted PNG's path
        QTest::addColumn<QString>("refusal");
        const QString notPicture = QStringLiteral("Odabrana datoteka nije slika koju program može pročitati. "
                                                  "Odaberite logo u obliku PNG, JPEG, WebP, GIF ili BMP.");
        const QByteArray svg = "<?xml version=\"1.0\"?>\n"
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"160\" height=\"80\">"
                               "<image x=\"0\" y=\"0\" width=\"160\" height=\"80\" href=\"%1\" xlink:href=\"%1\"/>"
                               "</svg>\n";
        // The replacement contains "%1" again, so the planted path is still filled in when the
        // test writes the file. The copy is needed because `replace` changes the array in place
        // and the next rows use `svg` as it is.
        QTest::newRow("svg linking a local file") << "logo.svg" << QByteArray(svg).replace("%1", "file://%1")
                                                  << notPicture;
        QTest::newRow("svg linking a bare path") << "logo.svg" << svg << notPicture;
        // An ending that is accepted must not get the drawing through: its content is still SVG.
        QTest::newRow("svg named .png") << "logo.png" << svg << notPicture;
        QTest::newRow("icon") << "logo.ico" << encoded("ICO") << notPicture;
        // Just the eight-byte TIFF header. The explicit length keeps its zero bytes.
        QTest::newRow("tiff header") << "logo.tif" << QByteArray("II*\0\x08\0\0\0", 8) << notPicture;
        // A PNG that says it is 60,000 x 60,000: refused by its size before
        // a byte of it is decoded.
        QByteArray huge = encoded("PNG");
        // 0xEA60 is 234 × 256 + 96 = 60,000.
        const char side[4] = {0, 0, char(0xEA), 0x60};
        // The width is at offset 16, after the 8-byte signature and the 4-byte length and 4-byte
        // type of the first chunk. The height follows at 20.
        huge.replace(16, 4, QByteArray(side, 4)).replace(20, 4, QByteArray(side, 4));
        // The check covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
        // stored right after them at 29. With the old value the file could be refused as damaged,
        // and the size limit would not be tested.
        huge.replace(29, 4, bigEndian(crc32(huge.mid(12, 17)))); // the header's own check
        // 60,000 × 60,000 is 3.6 billion pixels, thirty times the 120 million named in the
        // message.
        const QString tooLarge = QStringLiteral("Odabrana slika je prevelika: 60.000 × 60.000 točaka (više od "
                                                "120 milijuna točaka). Smanjite je ili odaberite manju sliku loga.");
        QTest::newRow("png of a huge declared size") << "logo.png" << huge << tooLarge;
        // A bitmap's info header says the same in little-endian 32 bits.
        const char bmpSide[4] = {0x60, char(0xEA), 0, 0};
        // Width and height follow the 14-byte file header and the 4-byte size of the info header,
        // so they are at offsets 18 and 22. There is no checksum to renew here.
        QTest::newRow("bmp of a huge declared size")
            << "logo.bmp" << encoded("BMP").replace(18, 4, QByteArray(bmpSide, 4)).replace(22, 4, QByteArray(bmpSide, 4))
            << tooLarge;
    }
    void picturesOfOtherKindsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        Fixture f;
        f.answerLogoUpload();
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        QTemporaryDir dir;
        // The planted picture lies beside the chosen file, and the SVG rows point to it by its
        // full path.
        const QString planted = dir.filePath(QStringLiteral("tajno.png"));
        QImage secret(160, 80, QImage::Format_RGB32);
        secret.fill(QColor(0xC0, 0x10, 0x40));
        QVERIFY(secret.save(planted, "PNG"));
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Fills in the planted picture's path now, because the temporary folder is not known when
        // the rows are made.
        file.write(QByteArray(bytes).replace("%1", planted.toUtf8()));
        file.close();
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.uploadLogo(path));
        for (const RecordedRequest &r : f.server.requests())
            QVERIFY2(r.path != "/public/company/logo_upload.php", "a refused picture went to the server");
        // The profile has no logo and the upload was refused, so a value here would mean that the
        // refused file was taken for display.
        QVERIFY(!vm.logo().has_value());
        QVERIFY(!messages.isEmpty());
        QCOMPARE(messages.last()[0].toString(), refusal);
        QCOMPARE(messages.last()[1].toBool(), true);
        // The refusal is kept in the view model as well as sent as a message, so it can stay on
        // screen beside the logo.
        QCOMPARE(vm.logoRefusal().value_or(QString()), refusal);
    }

    // A photo straight from a camera goes up scaled to what a header needs
    // (its longest side 1,000 px), a photo as a JPEG, a drawing with
    // transparency as a PNG.
    void largePictureIsScaledDownBeforeUpload_data()
    {
        // Both sides are divided by the same factor until the longer one is 1000: 4000 × 3000 by 4
        // gives 1000 × 750, 3000 × 600 by 3 gives 1000 × 200, and 500 × 2000 by 2 gives 250 ×
        // 1000.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QSize>("sentSize");
        QTest::newRow("camera photo") << "IMG_2041.jpg" << QSize(4000, 3000) << true << QSize(1000, 750);
        QTest::newRow("wide drawing") << "logo.png" << QSize(3000, 600) << false << QSize(1000, 200);
        QTest::newRow("tall drawing") << "znak.png" << QSize(500, 2000) << false << QSize(250, 1000);
    }
    void largePictureIsScaledDownBeforeUpload()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, photo);
        QFETCH(QSize, sentSize);
        Fixture f;
        f.answerLogoUpload();
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        // The photo's format has no alpha channel and the drawing's has one. The drawing is opaque
        // on its left half and fully transparent on its right.
        QImage img(size, photo ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, photo ? QColor((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256)
                                              : QColor(0x1D, 0x4E, 0x89, x < img.width() / 2 ? 255 : 0));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(img.save(path, photo ? "JPEG" : "PNG", photo ? 95 : -1));
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.uploadLogo(path));
        std::vector<RecordedRequest> uploads;
        for (const RecordedRequest &r : f.server.requests())
            if (r.path == "/public/company/logo_upload.php")
                uploads.push_back(r);
        QCOMPARE(uploads.size(), size_t(1));
        const auto sent = uploads[0].files.find("file");
        QVERIFY(sent != uploads[0].files.end());
        const QByteArray content = QByteArray::fromStdString(sent->second.content);
        // The first bytes show the real format, whatever the file is called: FF D8 FF opens a JPEG
        // and 89 "PNG" a PNG.
        QVERIFY(content.startsWith(photo ? QByteArray("\xFF\xD8\xFF") : QByteArray("\x89PNG")));
        // Only the ending is compared. It has to agree with the format that was sent.
        QCOMPARE(QString::fromStdString(sent->second.filename).section(u'.', -1),
                 photo ? QStringLiteral("jpg") : QStringLiteral("png"));
        const QImage back = QImage::fromData(content);
        QCOMPARE(back.size(), sentSize);
        // The top right pixel lies in the transparent half. Scaling must keep it transparent and
        // not fill it with a colour.
        if (!photo)
            QCOMPARE(back.pixelColor(sentSize.width() - 1, 0).alpha(), 0);
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Logo spremljen."));
    }

    // A logo the server refuses for its size: the refusal names the limit in
    // Croatian and stays beside the logo, the stored logo is shown again, and
    // a later "Spremi" neither claims nor changes anything about the logo.
    void refusedLogoIsNotShown()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        // A stored logo the server really delivers, so there is something to go back to after the
        // refusal.
        const std::string stored = f.server.baseUrl(QString()).toStdString() + "/logo/stored.png";
        f.server.get(R"(/logo/stored\.png)", [](const httplib::Request &, httplib::Response &res) {
            const QByteArray png = encoded("PNG");
            res.set_content(std::string(png.constData(), size_t(png.size())), "image/png");
        });
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php",
                 Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}, {"logo_url", stored}}}}}});
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        // Registered directly and not through `answer`, so this path has its own fixed reply:
        // status 413 and the server's limits as "2M", which the message turns into "2 MB".
        f.server.post("/public/company/logo_upload.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res,
                             Json{{"ok", false}, {"data", nullptr}, {"error", "Datoteka prelazi upload_max_filesize"},
                                  {"upload_error_code", 1}, {"php_upload_max_filesize", "2M"}, {"php_post_max_size", "2M"}},
                             413);
        });
        CompanyProfileVM vm(f.profileApi, f.store, f.api, *f.env.prefs);
        await(vm.boot());
        // Taken before the upload as the reference for the two later comparisons. The check below
        // makes sure it is a real picture, since two empty values would also compare equal.
        const std::optional<QByteArray> before = vm.logo();
        QVERIFY(before && before->startsWith("\x89PNG"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("novi.jpg"));
        // Differs from the stored logo in size, colour and format, so showing it by mistake could
        // not go unnoticed.
        QImage other(40, 20, QImage::Format_RGB32);
        other.fill(Qt::red);
        QVERIFY(other.save(path, "JPEG"));
        QSignalSpy messages(&vm, &CompanyProfileVM::message);
        await(vm.uploadLogo(path));
        const QString refusal =
            QString::fromUtf8("Greška pri uploadu loga: Datoteka je prevelika: poslužitelj prima najviše 2 MB.");
        QCOMPARE(messages.last()[0].toString(), refusal);
        QCOMPARE(messages.last()[1].toBool(), true);
        // The stored logo is back in place, and the chosen file is not shown as if it had been
        // saved.
        QCOMPARE(vm.logo(), before);
        QCOMPARE(vm.logoRefusal(), std::optional<QString>(refusal));

        await(vm.saveCompanyProfile());
        // The profile's own save succeeds and its message speaks of the profile alone, although a
        // logo was refused just before.
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Profil tvrtke spremljen."));
        QCOMPARE(vm.logo(), before);
        QCOMPARE(vm.logoRefusal(), std::optional<QString>(refusal)); // until the next upload
    }
};

// The view models and `QImage` reading and writing need no GUI application here, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TstCatalogueVms)
#include "tst_catalogue_vms.moc"

// The receipts screen's state against a loopback server: importing files
// (CSV, XLSX and legacy XLS) with their statuses and texts, the quick import,
// year deletion, and the cached summary and documents with their fingerprint.
#include "features/primke/data/primke_api.h"
#include "features/primke/vm/primke_import_vm.h"
#include "core/files/sales_cache_manager.h"
#include "support/private_temp.h"
#include "support/manual_one_shot_timer.h"
#include "support/primke_fixtures.h"
#include "support/test_env.h"
#include "utils/sha256.h"

#include <QDir>
#include <algorithm>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <mutex>

namespace {

// A receipts server whose figures the test sets.
struct FakePrimke
{
    // Must stay the first member: the two latches below are made from it while the struct is being
    // built. The handlers capture this, so the struct must stay where it was built.
    TestServer server;
    // Held by the meta and chunk handlers while they read their figures and record bodies. The
    // other handlers read their settings without it, so a test sets those while no request that
    // uses them is under way.
    std::mutex m;
    std::string fingerprint = "fp1";
    bool noImports = false; // the list answers no import
    int chunkProcessed = -1; // -1: the chunk's row count
    // Merged key by key into each accepted chunk's answer. Tests replace it to leave out a date or
    // to add counts such as "skipped".
    Json chunkDates = Json{{"min_date", "2024-01-02"}, {"max_date", "2024-12-30"}};
    Json chunkRefusal;        // when set, every chunk is refused with it
    int chunkRefusalStatus = 200; // the status of that refusal
    std::atomic<bool> holdChunks{false}; // chunks answer once `chunkGate` opens
    std::atomic<bool> yearDeleteRefused{false}; // the year's deletion answers 403
    Latch chunkGate = server.latch();
    std::string slowQuery;    // docs for this search answer once `docsGate` opens
    Latch docsGate = server.latch();
    // Runs inside the imports handler before it answers, on the server's side. A test can look at
    // the state of that moment in it, or hold the answer back by waiting.
    std::function<void()> onImports;
    int metaStatus = 200; // under `m`
    // When set, this many suppliers with receipts, each listed as the server
    // lists them: by name, or with its figures by purchase value (the last
    // by name the largest), at most the request's limit.
    int manySuppliers = 0;
    // With 85 suppliers and figures, the first entry is id 85 with value 8500 and the list goes
    // down from there; without figures it starts at id 1 and goes up. A limit of 60 would thus cut
    // off ids 1 to 25 of the figures. A request without a numeric limit makes stoi throw.
    Json many(const httplib::Request &req, bool figures) const
    {
        const int limit = std::stoi(req.get_param_value("limit"));
        Json out = Json::array();
        for (int i = 0; i < manySuppliers && i < limit; ++i) {
            const int id = figures ? manySuppliers - i : i + 1;
            // The id is padded to three digits, "001", so that order by name and order by number
            // agree.
            Json s{{"id", id}, {"naziv", QStringLiteral("Dobavljač %1").arg(id, 3, 10, QLatin1Char('0')).toStdString()}};
            if (figures) {
                s["primki"] = 1;
                s["stavki"] = 2;
                s["nabavna_vrijednost"] = 100.0 * id;
            }
            out.push_back(s);
        }
        return out;
    }
    // One entry for each chunk received, in order of arrival, refused ones included. "rows" holds
    // the number of rows, not the rows themselves.
    std::vector<Json> chunkBodies;

    FakePrimke()
    {
        server.get("/public/primke_meta.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            if (metaStatus != 200)
                return TestServer::json(res, Json{{"error", "Servis nije dostupan"}}, metaStatus);
            TestServer::json(res, Json{{"ok", true}, {"fingerprint", fingerprint}});
        });
        server.get("/public/primke_imports.php", [this](const httplib::Request &, httplib::Response &res) {
            // Called before the answer is chosen, so a hook that blocks keeps the reload waiting
            // with its request already counted.
            if (onImports)
                onImports();
            if (noImports)
                return TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
            // The outer brace is the list and the next one its single import. Its period lies in
            // 2024, the year that yearDeletion expects to be sent for id 3.
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{{"id", 3},
                                          {"filename", "QMR_primka.xls"},
                                          {"period_from", "2024-01-02"},
                                          {"period_to", "2024-12-30"}}}}});
        });
        server.get("/public/primke_suppliers.php", [this](const httplib::Request &req, httplib::Response &res) {
            if (manySuppliers > 0)
                return TestServer::json(res, Json{{"ok", true}, {"data", many(req, false)}});
            // Alfa can be found only by its place and Beta only by its OIB, which lets the
            // supplier search test tell the two fields apart.
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{{"id", 1}, {"naziv", "Alfa"}, {"mjesto", "Split"}},
                                         {{"id", 2}, {"naziv", "Beta"}, {"oib", "555"}}}}});
        });
        server.get("/public/primke_stats.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"total_primke", 12}, {"total_stavke", 90}}}});
        });
        server.get("/public/primke_suppliers_summary.php", [this](const httplib::Request &req, httplib::Response &res) {
            if (manySuppliers > 0)
                return TestServer::json(res, Json{{"ok", true}, {"data", many(req, true)}});
            // Alfa has no figures here, so Beta, with its 50, is expected to be listed before it.
            TestServer::json(res, Json{{"ok", true}, {"data", {{{"id", 2}, {"naziv", "Beta"}, {"nabavna_vrijednost", 50}}}}});
        });
        server.get("/public/primke_docs_light.php", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.get_param_value("q");
            // Only the named search is held; other searches are answered at once, so a race
            // between two loads can be staged.
            if (!slowQuery.empty() && q == slowQuery)
                docsGate.wait();
            // The search text comes back as the supplier, so a row shows which search it belongs
            // to. A total of 41 at 20 a page makes three pages, the last with one document.
            TestServer::json(res, Json{{"ok", true},
                                       {"items", {{{"doc_no", 1}, {"doc_date", "2024-03-05"}, {"supplier", q}}}},
                                       {"page", std::stoi(req.get_param_value("page"))},
                                       {"pageSize", 20},
                                       {"total", 41}});
        });
        server.post("/public/primke_year_delete.php", [this](const httplib::Request &, httplib::Response &res) {
            if (yearDeleteRefused)
                return TestServer::json(res, Json{{"ok", false}, {"error", "Nemate ovlasti za ovu radnju"}}, 403);
            TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/primke_upload_chunk.php", [this](const httplib::Request &req, httplib::Response &res) {
            // Waits before taking the lock. Waiting with it held would block the fingerprint
            // requests too.
            if (holdChunks)
                chunkGate.wait();
            std::lock_guard l(m);
            const Json body = TestServer::bodyJson(req);
            // Recorded before a refusal is answered, so a refused chunk still counts as sent.
            chunkBodies.push_back(Json{{"file", body["file"]}, {"chunk", body["chunk"]}, {"rows", body["rows"].size()}});
            if (!chunkRefusal.is_null())
                return TestServer::json(res, chunkRefusal, chunkRefusalStatus);
            // By default the server claims to have stored as many rows as the chunk held; setting
            // chunkProcessed makes the two numbers differ, which shows which of them the screen
            // reports.
            Json answer{{"ok", true},
                        {"file_id", 9},
                        {"processed", chunkProcessed < 0 ? int(body["rows"].size()) : chunkProcessed}};
            for (auto it = chunkDates.begin(); it != chunkDates.end(); ++it)
                answer[it.key()] = it.value();
            TestServer::json(res, answer);
        });
    }
    // Counts the requests since the last clearRequests(). A request is counted once it has
    // arrived, even if its answer is still held, and several tests wait on that.
    int count(const std::string &path) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path == "/public/" + path;
        return n;
    }
};

// The screen's side of the import flow, answering with canned replies and
// recording what it was asked to show.
struct FakeUi
{
    QStringList picked;
    QString pickedFrom;
    QStringList notices; // "title|text"
    bool confirmAnswer = true;
    QStringList confirms;
    QStringList snacks; // "ok|text" or "error|text|ms"

    // The callbacks keep a pointer to this object, so it has to outlive the import flow they are
    // given to.
    imports::ImportUi ui()
    {
        imports::ImportUi out;
        // Notes the start folder and hands over the prepared paths in their order. The last field
        // of each pick stays empty, so the flow has to read the file from its path.
        out.pickFiles = [this](QString startFolder) -> QCoro::Task<QList<imports::ImportUi::Picked>> {
            pickedFrom = startFolder;
            QList<imports::ImportUi::Picked> files;
            for (const QString &path : picked)
                files << imports::ImportUi::Picked{QFileInfo(path).fileName(), path, {}};
            co_return files;
        };
        out.info = [this](QString title, QString text, imports::ImportUi::Kind type) -> QCoro::Task<void> {
            // Any kind other than warning is recorded as destructive.
            notices << title + u'|' + text + (type == imports::ImportUi::Kind::warning ? "|warning" : "|destructive");
            co_return;
        };
        out.confirm = [this](QString title, QString text, QString label, imports::ImportUi::Yes) -> QCoro::Task<bool> {
            confirms << title + u'|' + text + u'|' + label;
            co_return bool(confirmAnswer);
        };
        out.snack = [this](QString text, bool isError, int ms) {
            // The duration is appended to successes as well as errors, as in "ok|…|3000".
            snacks << (isError ? QStringLiteral("error|") : QStringLiteral("ok|")) + text + u'|' + QString::number(ms);
        };
        return out;
    }
};

// The members are in order of dependence: the view model comes after the server, client, API,
// dialogs and cache it uses and is destroyed before them.
struct Fixture
{
    FakePrimke fake;
    TestEnv env;
    // Plays the user's own folder. The cache lives in the environment's folder instead, so listing
    // this one shows only what a test or the import put there.
    QTemporaryDir files;
    std::unique_ptr<ApiClient> client = env.client(fake.server.baseUrl());
    PrimkeApi api{*client};
    FakeUi ui;
    // Shared with each view model made, so its entries survive makeVm().
    std::shared_ptr<SalesCacheManager> cache =
        std::make_shared<SalesCacheManager>(env.dir.filePath(QStringLiteral("cache")));
    std::unique_ptr<PrimkeImportVM> vm;
    // Both timers belong to the view model; these pointers are valid only until it is replaced or
    // reset.
    ManualOneShotTimer *docsTimer = nullptr;
    ManualOneShotTimer *supplierTimer = nullptr;

    Fixture() { makeVm(); }
    // Acts as a restart of the screen: the view model and its timers are new, while server,
    // settings and cache stay. Connections to the old view model's signals end with it, so a test
    // must connect again.
    void makeVm()
    {
        vm = std::make_unique<PrimkeImportVM>(api, *env.prefs, cache);
        vm->importFlow().setUi(ui.ui());
        auto d = std::make_unique<ManualOneShotTimer>();
        auto s = std::make_unique<ManualOneShotTimer>();
        // The plain pointers are taken before ownership moves to the view model, since d and s are
        // null afterwards.
        docsTimer = d.get();
        supplierTimer = s.get();
        vm->setTimers(std::move(d), std::move(s));
    }
    // Replaces a file of the same name. The file is closed on return, so its bytes are on disk
    // before the path is used.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QStringList cacheFiles() const { return QDir(cache->folder()).entryList({"primke-*.json"}, QDir::Files); }
};

// Waits (without a clock) until `done` holds, letting the event loop run.
bool settle(const std::function<bool()> &done)
{
    // 20 seconds is only the upper limit; the wait ends as soon as the condition holds. It returns
    // false at the limit, so the callers wrap it in QVERIFY.
    return QTest::qWaitFor(done, 20000);
}

} // namespace

class TstPrimkeImportVM : public QObject
{
    Q_OBJECT
    // The private copy is looked for in a temporary folder of this test's own.
    OwnTempFolder temp;

private slots:
    void dropsKeepOnlyImportFiles()
    {
        Fixture f;
        // The file is never created, so it must be turned away by its name alone, before any read
        // or request.
        await(f.vm->importFlow().uploadDroppedPaths({f.files.filePath("a.txt")}));
        QCOMPARE(f.vm->error(), std::optional<QString>("Podržane su samo datoteke: .xlsx, .csv, .xls (Windows)."));
        QCOMPARE(f.fake.server.requestCount(), size_t(0));

        const QString csv = f.write("PRIMKE.CSV", fixtures::primkeCsv1250(30));
        // In a mixed drop the unsupported file is left out without a word, and the error of the
        // earlier drop is cleared.
        await(f.vm->importFlow().uploadDroppedPaths({f.files.filePath("b.txt"), csv}));
        QCOMPARE(f.vm->error(), std::nullopt);
        QCOMPARE(f.fake.chunkBodies.size(), size_t(1));
        QCOMPARE(f.fake.chunkBodies[0]["file"]["filename"], Json("PRIMKE.CSV"));
        QFile raw(csv);
        raw.open(QIODevice::ReadOnly);
        // The hash is that of the file's bytes as they lie on disk, not of the decoded text or the
        // rows.
        QCOMPARE(f.fake.chunkBodies[0]["file"]["sha256"], Json(sha256Hex(raw.readAll()).toStdString()));
        QCOMPARE(f.fake.chunkBodies[0]["rows"], Json(30));
        QCOMPARE(f.ui.snacks, QStringList{"ok|Uspješno učitano: 30 linija (02.01.2024. – 30.12.2024.)|3000"});
    }

    void xlsIsConvertedInAPrivateFolder()
    {
        Fixture f;
        const QByteArray xls = fixtures::primkeXls(25);
        const QString path = f.write("primka.xls", xls);
        QList<QPair<int, QString>> prep;
        QString privateCopy;
        // Collects each distinct step of text and percentage. The signal can fire again with
        // nothing new to show, so a step equal to the last one is not added.
        QObject::connect(f.vm.get(), &PrimkeImportVM::changed, [&] {
            if (!f.vm->uploading() || !f.vm->prepText())
                return;
            // A missing progress value becomes -100, which cannot be mistaken for a real
            // percentage.
            const QPair<int, QString> step{int(std::lround(f.vm->prepProgress().value_or(-1) * 100)), *f.vm->prepText()};
            if (prep.isEmpty() || prep.last() != step)
                prep << step;
            if (step.second == u"Čitam XLSX…") {
                // At this step the copy is still in use, so this is the moment to find its path.
                // The temporary folder is this test's own, so a match cannot come from another
                // program.
                QDirIterator it(QDir::tempPath(), {"primke_*_primka.xls"}, QDir::Files, QDirIterator::Subdirectories);
                if (it.hasNext())
                    privateCopy = it.next();
            }
        });
        await(f.vm->importFlow().uploadOne("primka.xls", path));
        QCOMPARE(f.vm->error(), std::nullopt);
        // On failure the message lists the steps seen, each with its percentage.
        QVERIFY2(prep.size() >= 4, qPrintable(QStringList([&] { QStringList l; for (auto &p : prep) l << QString::number(p.first) + ' ' + p.second; return l; }()).join(", ")));
        QCOMPARE(prep.first(), (QPair<int, QString>{0, "Učitavam datoteku…"}));
        QCOMPARE(prep[1], (QPair<int, QString>{10, "Kopiram XLS u privremenu lokaciju…"}));
        QVERIFY(prep.contains(QPair<int, QString>{92, "Čitam XLSX…"}));
        // Between them, the converter's own steps.
        QCOMPARE(prep[2], (QPair<int, QString>{0, "Provjeravam datoteku..."}));
        QCOMPARE(prep[prep.indexOf(QPair<int, QString>{92, "Čitam XLSX…"}) - 1],
                 (QPair<int, QString>{100, "Konverzija završena"}));
        // Parsed under its own name, hashed from the converted workbook.
        QCOMPARE(f.fake.chunkBodies.at(0)["file"]["filename"], Json("primka.xls"));
        // The uploaded hash must not be that of the original bytes.
        QVERIFY(f.fake.chunkBodies[0]["file"]["sha256"] != Json(sha256Hex(xls).toStdString()));
        QCOMPARE(f.fake.chunkBodies[0]["rows"], Json(25));
        // The copy lived in a folder of its own, gone with the import; the
        // user's folder holds only the file.
        QVERIFY(!privateCopy.isEmpty());
        QVERIFY(QFileInfo(privateCopy).absolutePath() != QDir::tempPath());
        QVERIFY(!QFileInfo::exists(privateCopy));
        QVERIFY(!QFileInfo::exists(QFileInfo(privateCopy).absolutePath()));
        QCOMPARE(QDir(f.files.path()).entryList(QDir::Files), QStringList{"primka.xls"});
    }

    void progressShowsMultiplesOfFive()
    {
        Fixture f;
        // Makes three chunks of 2000 rows.
        const QString path = f.write("primke.xlsx", fixtures::primkeXlsx(6000));
        f.fake.chunkProcessed = 0;
        f.fake.chunkDates = Json::object();
        QList<double> shown;
        // A value equal to the last one noted is skipped, so the list holds changes only.
        QObject::connect(f.vm.get(), &PrimkeImportVM::changed, [&] {
            if (f.vm->uploadProgress() && (shown.isEmpty() || shown.last() != *f.vm->uploadProgress()))
                shown << *f.vm->uploadProgress();
        });
        await(f.vm->importFlow().uploadOne("primke.xlsx", path));
        QCOMPARE(f.fake.chunkBodies.size(), size_t(3)); // 1/3, 2/3, 1
        // One third and two thirds are 33 and 67 percent, neither a multiple of five, so only the
        // start and the end are shown.
        QCOMPARE(shown, (QList<double>{0.0, 1.0}));
        // The value is gone after the import instead of staying at 1.
        QCOMPARE(f.vm->uploadProgress(), std::nullopt);
        QVERIFY(!f.vm->uploading());
    }

    void successTextAndReload()
    {
        Fixture f;
        // The file has 10 rows, so 1.234 in the message can only come from the server's count. It
        // also shows the thousands separator.
        f.fake.chunkProcessed = 1234;
        const QString path = f.write("p.csv", fixtures::primkeCsv1250(10));
        // The cache is emptied before the forced reload asks for anything.
        QStringList filesAtReload{"never asked"};
        f.fake.onImports = [&] { filesAtReload = f.cacheFiles(); };
        // Puts an entry in the cache, so there is something to be emptied.
        await(f.cache->save("primke|v1|summary|q=", Json::object()));
        await(f.vm->importFlow().uploadOne("p.csv", path));
        QCOMPARE(f.ui.snacks, QStringList{"ok|Uspješno učitano: 1.234 linija (02.01.2024. – 30.12.2024.)|3000"});
        QCOMPARE(filesAtReload, QStringList{});
        // The import's task ends only after its reload, so the new figures can be read at once.
        QCOMPARE(f.vm->stats()->totalPrimke, qint64(12));
        QVERIFY(!f.vm->loading());

        // With only one end of the period known, the message leaves the range out altogether.
        f.fake.chunkDates = Json{{"min_date", "2024-01-02"}};
        await(f.vm->importFlow().uploadOne("p.csv", path));
        QCOMPARE(f.ui.snacks.last(), QStringLiteral("ok|Uspješno učitano: 1.234 linija|3000"));
    }

    // Rows the server did not store, or stored with a text cut to fit, are
    // told with the success, summed over the chunks, long enough to be read.
    void rowsTheServerLeftOrCutAreTold()
    {
        Fixture f;
        // Each of three chunks reports 1000 stored, 2 skipped and 1 shortened, so the message must
        // say 3.000, 6 and 3.
        f.fake.chunkProcessed = 1000;
        f.fake.chunkDates = Json{{"skipped", 2}, {"shortened", 1}};
        const QString path = f.write("p.csv", fixtures::primkeCsv1250(4001));
        await(f.vm->importFlow().uploadOne("p.csv", path));
        // 4001 rows are one more than two full chunks of 2000, so a third goes out with a single
        // row.
        QCOMPARE(f.fake.chunkBodies.size(), size_t(3));
        QCOMPARE(f.ui.snacks,
                 QStringList{"ok|Uspješno učitano: 3.000 linija. Server nije spremio redaka: 6 (bez broja primke, "
                             "datuma, dobavljača ili šifre, ili s neispravnim iznosom ili OIB-om). Skraćen predugi "
                             "naziv, mjesto ili jedinica u redaka: 3|6000"});
    }

    // Columns are the file name, its bytes, the server's refusal if there is one, and the error
    // text without its common opening. An error of "*" accepts any text.
    void failuresShowTheirTextAndReloadNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // "-" no file
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "nema.csv" << QByteArray("-") << "" << "Datoteka ne postoji.";
        QTest::newRow("empty") << "prazna.csv" << QByteArray() << "" << "Datoteka je prazna.";
        // The header the file has instead of the expected columns is named.
        QTest::newRow("no rows") << "krivo.csv" << QByteArray("A;B\n1;2\n") << ""
                                 << QString::fromUtf8("Nema valjanih redova (format nije prepoznat ili datoteka prazna). "
                                                      "Pronađeni stupci: A, B.");
        QTest::newRow("not a workbook") << "krivo.xlsx" << QByteArray("nije zip") << "" << "*";
        // Refused with status 200 and a "msg" field, so success must be judged by "ok" and not by
        // the status alone.
        QTest::newRow("refused") << "p.csv" << fixtures::primkeCsv1250(3) << R"({"ok":false,"msg":"Zaključano"})"
                                 << "Zaključano";
    }
    void failuresShowTheirTextAndReloadNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(QString, error);
        Fixture f;
        // The path is still passed on when there is no file, so the import itself has to notice.
        const QString path = bytes == "-" ? f.files.filePath(name) : f.write(name, bytes);
        if (!refusal.isEmpty())
            f.fake.chunkRefusal = Json::parse(refusal.toStdString());
        await(f.vm->importFlow().uploadOne(name, path));
        // Checked first, since the lines below read the error's value.
        QVERIFY(f.vm->error());
        QVERIFY2(error == u"*" || *f.vm->error() == "Greška pri učitavanju: " + error, qPrintable(*f.vm->error()));
        QCOMPARE(f.ui.snacks.size(), 1);
        // 23 is the length of "Greška pri učitavanju: ", so the snack bar must carry the same
        // reason under its own shorter opening.
        QCOMPARE(f.ui.snacks[0], "error|Greška: " + f.vm->error()->mid(23) + "|6000");
        // A failed import changed nothing on the server, so neither the lists nor the fingerprint
        // are asked for.
        QCOMPARE(f.fake.count("primke_imports.php"), 0);
        QCOMPARE(f.fake.count("primke_meta.php"), 0);
        QVERIFY(!f.vm->uploading());
    }

    void oneImportAtATime()
    {
        Fixture f;
        f.fake.holdChunks = true;
        const QString a = f.write("a.csv", fixtures::primkeCsv1250(5));
        const QString b = f.write("b.csv", fixtures::primkeCsv1250(6));
        auto first = f.vm->importFlow().uploadOne("a.csv", a);
        // Once a chunk is held, the first import is surely under way, and the second cannot start
        // before it.
        QVERIFY(settle([&] { return f.fake.chunkGate.held() == 1; }));
        await(f.vm->importFlow().uploadDroppedPaths({b})); // ignored, silently
        QVERIFY(f.vm->uploading());
        f.fake.chunkGate.open();
        // The gate has to be open before this wait, or the first import could not end.
        await(std::move(first));
        // One chunk in all, so the second file was dropped and not queued for later.
        QCOMPARE(f.fake.chunkBodies.size(), size_t(1));
        QCOMPARE(f.ui.snacks.size(), 1);
    }

    // A forced reload holds back the quick import but not a drop: the files
    // are imported while the reload still waits for the server.
    void aDropDuringAForcedReloadIsImported()
    {
        Fixture f;
        const Latch gate = f.fake.server.latch();
        // The hook holds a copy of the latch, and copies share one state: opening gate below
        // releases it.
        f.fake.onImports = [gate] { gate.wait(); };
        const QString csv = f.write("p.csv", fixtures::primkeCsv1250(4));
        auto reloading = f.vm->refreshAllWithCache(true);
        // From here the reload is stuck on the server's answer, so the loading state below does
        // not depend on timing.
        QVERIFY(settle([&] { return f.fake.count("primke_imports.php") == 1; }));
        QVERIFY(f.vm->loading());
        await(f.vm->importFlow().quickImportFromDefault());
        QCOMPARE(f.ui.notices, QStringList{}); // not even the missing folder's notice

        auto dropping = f.vm->importFlow().uploadDroppedPaths({csv});
        // The upload reaches the server while the list is still held, so the drop did not wait for
        // the reload.
        QVERIFY(settle([&] { return f.fake.count("primke_upload_chunk.php") == 1; }));
        QVERIFY(f.vm->loading());
        // Opened before the two waits, because a successful import ends with a reload that asks
        // for the same list.
        gate.open();
        await(std::move(dropping));
        await(std::move(reloading));
        QCOMPARE(f.ui.snacks, QStringList{"ok|Uspješno učitano: 4 linija (02.01.2024. – 30.12.2024.)|3000"});
        QVERIFY(!f.vm->loading());
        QVERIFY(!f.vm->uploading());
    }

    // A file the server will not store (documents of other imports, the
    // same file again) is told in the server's words, in the screen's error
    // and like a success in a snack bar over it, and its chunk is not sent
    // again: a second try would only hide why.
    void refusalIsSaidOnceAndNotSentAgain()
    {
        Fixture f;
        const QString refusal = QString::fromUtf8("Datoteka sadrži 165 već uvezenih dokumenata (uvoz „QMR_primka.xls“ "
                                                  "od 02.01.2026.). Zamijeniti ih može administrator ili menadžer.");
        f.fake.chunkRefusal = Json{{"ok", false}, {"error", refusal.toStdString()}};
        // Sent with status 403 and an "error" field; the text must then appear alone, without the
        // opening that other upload failures get.
        f.fake.chunkRefusalStatus = 403;
        await(f.vm->importFlow().uploadOne("p.csv", f.write("p.csv", fixtures::primkeCsv1250(3))));
        QCOMPARE(f.vm->error(), std::optional<QString>(refusal));
        QCOMPARE(f.ui.snacks, QStringList{QStringLiteral("error|") + refusal + QStringLiteral("|6000")});
        // A second request here would mean the refused chunk was tried again.
        QCOMPARE(f.fake.count("primke_upload_chunk.php"), 1);
        QCOMPARE(f.fake.count("primke_imports.php"), 0);
        QVERIFY(!f.vm->uploading());
    }

    void closingMidImportShowsNothing()
    {
        Fixture f;
        f.fake.holdChunks = true;
        const QString a = f.write("a.csv", fixtures::primkeCsv1250(5));
        auto running = f.vm->importFlow().uploadOne("a.csv", a);
        QVERIFY(settle([&] { return f.fake.chunkGate.held() == 1; }));
        // The view model is destroyed while its import waits for the server. The running task must
        // finish without touching it.
        f.vm->dispose();
        f.vm.reset();
        f.fake.chunkGate.open();
        // The task is held by this test and not by the view model, so it can still be waited for.
        await(std::move(running));
        QCOMPARE(f.fake.chunkBodies.size(), size_t(1)); // the upload went on to its end
        QCOMPARE(f.ui.snacks, QStringList{});
        QCOMPARE(f.fake.count("primke_imports.php"), 0);
    }

    void pickerAndQuickImport()
    {
        Fixture f;
        // The blanks around the folder must be trimmed before the picker gets it.
        f.env.prefs->setString("primke_import_folder", "  " + f.files.path() + " ");
        const QString a = f.write("a.csv", fixtures::primkeCsv1250(2));
        const QString b = f.write("b.xlsx", fixtures::primkeXlsx(3));
        f.ui.picked = {a, b};
        await(f.vm->importFlow().upload());
        QCOMPARE(f.ui.pickedFrom, f.files.path());
        // One chunk for each picked file, sent in the order picked.
        QCOMPARE(f.fake.chunkBodies.size(), size_t(2));
        QCOMPARE(f.fake.chunkBodies[1]["file"]["filename"], Json("b.xlsx"));

        // Quick import: each missing setting has its notice, and nothing is read.
        f.env.prefs->setString("primke_import_folder", "");
        // With an empty folder setting the missing folder is reported first, although the file
        // name is missing as well.
        await(f.vm->importFlow().quickImportFromDefault());
        f.env.prefs->setString("primke_import_folder", f.files.path());
        await(f.vm->importFlow().quickImportFromDefault());
        f.env.prefs->setString("primke_import_filename", "nema.csv");
        await(f.vm->importFlow().quickImportFromDefault());
        const QString missing = QDir(f.files.path()).filePath("nema.csv");
        // Exactly one notice for each of the three attempts. Unset settings are warnings; a file
        // that is not there is destructive and names its full path.
        QCOMPARE(f.ui.notices,
                 (QStringList{"Nema foldera|Nije odabran folder za uvoz primki. Postavi u Postavkama.|warning",
                              "Nema naziva datoteke|Nije upisan naziv datoteke za uvoz primki. Postavi u Postavkama.|warning",
                              "Datoteka nije pronađena|Ne postoji datoteka:\n" + missing + "|destructive"}));
        f.env.prefs->setString("primke_import_filename", " a.csv ");
        // Answering no must leave the number of chunks at two.
        f.ui.confirmAnswer = false;
        await(f.vm->importFlow().quickImportFromDefault());
        QCOMPARE(f.ui.confirms, QStringList{"Potvrda uvoza|Učitat ću datoteku:\na.csv\n\nFolder:\n" + f.files.path() +
                                            "|Uvezi"});
        QCOMPARE(f.fake.chunkBodies.size(), size_t(2));
        f.ui.confirmAnswer = true;
        await(f.vm->importFlow().quickImportFromDefault());
        QCOMPARE(f.fake.chunkBodies.size(), size_t(3));
        QCOMPARE(f.fake.chunkBodies[2]["file"]["filename"], Json("a.csv"));
    }

    void yearDeletion()
    {
        Fixture f;
        // Deletion is given only an import's id, so the list must have been loaded for its year to
        // be known.
        await(f.vm->refreshAllWithCache(false));
        f.fake.server.clearRequests();
        // The id stands for the whole year: what goes to the server is {"year":2024}, not 3.
        await(f.vm->importFlow().deleteImport(3));
        const auto reqs = f.fake.server.requests();
        QCOMPARE(reqs.at(0).path, std::string("/public/primke_year_delete.php"));
        QCOMPARE(Json::parse(reqs[0].body), Json::parse(R"({"year":2024})"));
        // A successful deletion is followed by a reload of the list.
        QCOMPARE(f.fake.count("primke_imports.php"), 1);
        // An unknown id deletes nothing and says why.
        f.fake.server.clearRequests();
        await(f.vm->importFlow().deleteImport(77));
        QCOMPARE(f.fake.server.requestCount(), size_t(0));
        // The failure goes to the snack bar only and leaves the screen's error empty.
        QCOMPARE(f.vm->error(), std::nullopt);
        QCOMPARE(f.ui.snacks,
                 QStringList{"error|Brisanje godine nije uspjelo: Ne mogu odrediti godinu za import.|6000"});
        // A year tile shown before a reload that no longer lists its
        // import (another user deleted it meanwhile) still deletes by its
        // year, rather than failing to name one.
        f.fake.noImports = true;
        f.fake.fingerprint = "fp-bez-uvoza";
        await(f.vm->refreshAllWithCache(true));
        QVERIFY(f.vm->imports().empty());
        f.fake.server.clearRequests();
        f.ui.snacks.clear();
        // The list is empty now, so the year has to come from what was remembered when import 3
        // was still listed.
        await(f.vm->importFlow().deleteImport(3));
        QCOMPARE(f.fake.count("primke_year_delete.php"), 1);
        QCOMPARE(Json::parse(f.fake.server.requests().at(0).body), Json::parse(R"({"year":2024})"));
        f.fake.noImports = false;
        // The server's refusal (a user whose role may not delete) is said,
        // not only logged, and reloads nothing.
        f.fake.yearDeleteRefused = true;
        f.fake.server.clearRequests();
        f.ui.snacks.clear();
        await(f.vm->importFlow().deleteImport(3));
        // Just the deletion itself; a reload would add further requests.
        QCOMPARE(f.fake.server.requestCount(), size_t(1));
        QCOMPARE(f.ui.snacks, QStringList{"error|Brisanje godine nije uspjelo: Nemate ovlasti za ovu radnju|6000"});
    }

    void currentCacheAsksOnlyForFingerprints()
    {
        Fixture f;
        await(f.vm->refreshAllWithCache(false));
        QCOMPARE(f.vm->docs().size(), size_t(1));
        // One entry for the summary and one for the first page of documents.
        QCOMPARE(f.cacheFiles().size(), qsizetype(2));
        // As after a restart: everything comes from the cache.
        f.makeVm();
        f.fake.server.clearRequests();
        QList<qint64> docsTotals;
        QObject::connect(f.vm.get(), &PrimkeImportVM::changed, [&] { docsTotals << f.vm->docsTotal(); });
        await(f.vm->refreshAllWithCache(false));
        // Each of the two entries checks its own fingerprint, which gives two meta requests and
        // nothing else.
        QCOMPARE(f.fake.server.requestCount(), size_t(2));
        QCOMPARE(f.fake.count("primke_meta.php"), 2);
        QCOMPARE(f.vm->allSuppliers().size(), size_t(2));
        QCOMPARE(f.vm->stats()->totalStavke, qint64(90));
        QCOMPARE(f.vm->docsTotal(), qint64(41));
        // 41 documents at 20 a page, rounded up, make 3.
        QCOMPARE(f.vm->docsPageCount(), qint64(3));

        // A moved fingerprint: the cached figures first, then the fetched ones, saved anew.
        f.makeVm();
        f.fake.fingerprint = "fp2";
        bool cachedShownFirst = false;
        // True once figures are on screen while the imports list has not been asked for, which can
        // only be the cached ones. It relies on the requests being cleared before the refresh
        // starts.
        QObject::connect(f.vm.get(), &PrimkeImportVM::changed, [&] {
            if (f.fake.count("primke_imports.php") == 0 && f.vm->stats())
                cachedShownFirst = true;
        });
        f.fake.server.clearRequests();
        await(f.vm->refreshAllWithCache(false));
        QVERIFY(cachedShownFirst);
        QCOMPARE(f.fake.count("primke_imports.php"), 1);
        QCOMPARE(f.fake.count("primke_docs_light.php"), 1);
        // Read back from the cache itself, to see that the fetched data replaced the entry and
        // carries the new fingerprint.
        const auto entry = await(f.cache->load("primke|v1|summary|q="));
        QCOMPARE((*entry)["serverFingerprint"], Json("fp2"));
        // The stored entry keeps its key order, with "key" first.
        QCOMPARE((*entry).begin().key(), std::string("key"));
    }

    // The server not answering: the cached figures stay and the screen says
    // they are from the cache; the next refresh that reaches it clears that.
    void unreachableServerShowsTheCacheAndSaysSo()
    {
        Fixture f;
        await(f.vm->refreshAllWithCache(false));
        QVERIFY(!f.vm->error());
        // A new view model holds no figures, so what it shows while the server fails must come
        // from the cache.
        f.makeVm();
        {
            // The lock is needed because the meta handler reads these under it on the server's
            // side.
            std::lock_guard l(f.fake.m);
            f.fake.metaStatus = 503;
        }
        await(f.vm->refreshAllWithCache(false));
        QCOMPARE(f.vm->allSuppliers().size(), size_t(2));
        QVERIFY(f.vm->error());
        // Only the end is fixed; the reason for the failure stands before it.
        QVERIFY2(f.vm->error()->endsWith(QStringLiteral("Prikazani su podaci iz predmemorije.")), qPrintable(*f.vm->error()));
        {
            std::lock_guard l(f.fake.m);
            f.fake.metaStatus = 200;
            f.fake.fingerprint = "fp-novi";
        }
        await(f.vm->refreshAllWithCache(true));
        QVERIFY(!f.vm->error());
    }

    void olderCacheEntriesAndFailedFingerprint()
    {
        Fixture f;
        // An entry of an earlier version names the suppliers "suppliers".
        await(f.cache->save("primke|v1|summary|q=",
                            Json{{"serverFingerprint", "fp1"}, {"suppliers", {{{"id", 5}, {"naziv", "Stari"}}}}}));
        // The same fingerprint as in the entry makes it count as current.
        f.fake.fingerprint = "fp1";
        await(f.vm->refreshAllWithCache(false));
        QCOMPARE(f.vm->allSuppliers().size(), size_t(1));
        QCOMPARE(f.vm->allSuppliers()[0].naziv, QStringLiteral("Stari"));
        // The server does not know Stari, and its list was not asked for, so the old entry alone
        // was read.
        QCOMPARE(f.fake.count("primke_imports.php"), 0);
    }

    void searchDuringASlowLoadShowsItsOwnRows()
    {
        Fixture f;
        f.fake.slowQuery = "abc";
        f.vm->onDocsSearchChanged("  ABC ");
        // The search starts 300 ms after the last change. The timer moves only when the test
        // advances it.
        f.docsTimer->advance(300);
        QVERIFY(settle([&] { return f.vm->docsLoading(); }));
        QVERIFY(settle([&] { return f.fake.count("primke_docs_light.php") == 1; }));
        f.vm->onDocsSearchChanged("xyz");
        f.docsTimer->advance(299);
        // One millisecond short of the delay, the only fingerprint request is still that of the
        // first search.
        QCOMPARE(f.fake.count("primke_meta.php"), 1);
        f.docsTimer->advance(1);
        // The new search waits for the running load rather than racing it.
        QVERIFY(f.vm->docsLoading());
        QCOMPARE(f.fake.count("primke_docs_light.php"), 1);
        f.fake.docsGate.open();
        QVERIFY(settle([&] { return !f.vm->docsLoading() && f.fake.count("primke_docs_light.php") == 2; }));
        // Waits until no request of the client is open, so a late answer cannot change the rows
        // after the check.
        QVERIFY(settle([&] { return allAnswered(*f.client); }));
        // The slow answer for abc must not be what remains on screen.
        QCOMPARE(f.vm->docs().at(0).supplier, QStringLiteral("xyz"));
        QCOMPARE(f.fake.server.requests().front().target.find("q=abc") != std::string::npos ||
                     f.fake.server.requests().at(1).target.find("q=abc") != std::string::npos,
                 true);
        // Both searches were saved, so the result for abc is kept for later although it was
        // overtaken.
        QCOMPARE(f.cacheFiles().size(), qsizetype(2));
        // The key holds the search trimmed and in lower case, along with page, size and order.
        QVERIFY(QFile::exists(f.cache->_fileForKey("primke|v1|docs|q=abc|page=1|ps=20|sort=doc_date|dir=desc")));
    }

    // Every supplier card shown has its own figures: 85 suppliers, of which
    // the summary's first 60 by value were all the cards had figures for.
    void everySupplierCardHasItsFigures()
    {
        Fixture f;
        // More than 60, so a summary cut at that number would leave 25 cards without figures.
        f.fake.manySuppliers = 85;
        await(f.vm->refreshAllWithCache(false));
        QCOMPARE(f.vm->filteredSuppliers().size(), size_t(85));
        for (const PrimkeSupplier &s : f.vm->filteredSuppliers()) {
            const auto &summary = f.vm->supplierSummary();
            // Matched by id, since the two lists come in opposite orders.
            const auto it = std::find_if(summary.begin(), summary.end(), [&](const SupplierSummary &x) { return x.id == s.id; });
            QVERIFY2(it != summary.end(), qPrintable(s.naziv));
            // many() gives each supplier 100 times its id, so figures put on the wrong card would
            // show.
            QCOMPARE(it->nabavnaVrijednost, 100.0 * double(s.id));
        }
    }

    void pagingAndSupplierSearch()
    {
        Fixture f;
        await(f.vm->refreshAllWithCache(false));
        QVERIFY(f.vm->docsHasNext());
        // Later counts are compared with this one because the first load has already asked for
        // documents.
        const int before = f.fake.count("primke_docs_light.php");
        f.vm->nextPage();
        // Waits for the request and for the end of loading; the next page is asked for only after
        // that.
        QVERIFY(settle([&] { return f.fake.count("primke_docs_light.php") == before + 1 && !f.vm->docsLoading(); }));
        f.vm->nextPage();
        QVERIFY(settle([&] { return f.fake.count("primke_docs_light.php") == before + 2 && !f.vm->docsLoading(); }));
        QCOMPARE(f.vm->docsPage(), qint64(3));
        // Page 3 holds the last of the 41 documents.
        QVERIFY(!f.vm->docsHasNext());
        QVERIFY(f.fake.server.lastRequest().target.find("page=3") != std::string::npos);

        // Suppliers: Beta has a purchase value, so it leads; the search waits 120 ms.
        QCOMPARE(f.vm->filteredSuppliers().at(0).naziv, QStringLiteral("Beta"));
        // Matches Alfa by its place, whatever the case and the blanks around the text.
        f.vm->onSupplierSearchChanged(" SPLIT ");
        f.supplierTimer->advance(119);
        // Just before the delay ends, the full list still stands.
        QCOMPARE(f.vm->filteredSuppliers().size(), size_t(2));
        f.supplierTimer->advance(1);
        QCOMPARE(f.vm->filteredSuppliers().size(), size_t(1));
        QCOMPARE(f.vm->filteredSuppliers()[0].naziv, QStringLiteral("Alfa"));
        f.vm->onSupplierSearchChanged("555");
        f.supplierTimer->advance(120);
        // 555 is found in Beta's OIB, and the new search replaces the earlier one instead of
        // narrowing it.
        QCOMPARE(f.vm->filteredSuppliers().at(0).naziv, QStringLiteral("Beta"));
    }
};

QTEST_GUILESS_MAIN(TstPrimkeImportVM)
#include "tst_primke_import_vm.moc"

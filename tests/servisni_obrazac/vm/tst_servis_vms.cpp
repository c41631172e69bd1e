// The service screens' states over real HTTP: the intake form's save
// sequence (who may save, a refused creation, the stops that keep the
// stored form for the next press, quick double presses, two forms of one
// day in two files), and the documents list (no user, switches, newest
// answer, failed fetch, the delete outcomes and the refused paths) and the
// details.
#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "servisni_obrazac/vm/pregled_servisa_vm.h"
#include "servisni_obrazac/vm/servis_detalji_vm.h"
#include "servisni_obrazac/vm/servis_form_state.h"
#include "support/test_env.h"
#include "utils/coro_utils.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <mutex>

using namespace servis;

namespace {

// The form endpoints of the server, kept in memory.
struct FormServer
{
    // Has to stay the first member: the latches below are made from it, and members are
    // initialised in the order they are declared.
    TestServer server;
    // The handlers run on the server's threads while the test changes the answers. A test that
    // changes one while requests may be under way takes this lock first.
    std::mutex m;
    // The first stored form gets id 100 and the next 101, the numbers the tests expect. A refused
    // creation uses none up.
    std::atomic<int> nextId{100};
    bool failCreate = false;
    // An empty but valid list, so a test that doesn't care about rows can start the screen.
    Json listAnswer = Json{{"ok", true}, {"data", {{"rows", Json::array()}}}};
    Json deleteAnswer = Json{{"ok", true}};
    Json getAnswer = Json{{"ok", true}, {"data", Json::object()}};
    // The search "sporo" is answered only once this opens.
    Latch slowSearch = server.latch();
    // Creations and audit entries wait here while closed (open at start).
    Latch createGate = server.latch();
    Latch auditGate = server.latch();

    FormServer()
    {
        // These two gates are opened at once so that ordinary tests run through. slowSearch stays
        // shut until its test opens it.
        createGate.open();
        auditGate.open();
        // Waits at the gate before it takes the lock. Waiting with the lock held would block the
        // other handlers and a test that wants to change an answer.
        server.post("/public/servis_forms/create.php", [this](const httplib::Request &, httplib::Response &res) {
            createGate.wait();
            std::lock_guard l(m);
            if (failCreate)
                TestServer::json(res, Json{{"ok", false}, {"error", "Baza nedostupna"}}, 500);
            else
                TestServer::json(res, Json{{"ok", true}, {"data", {{"id", nextId++}}}});
        });
        server.post("/public/servis_forms/update_pdf_meta.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/servis_forms/delete.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, deleteAnswer);
        });
        server.get("/public/servis_forms/get.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, getAnswer);
        });
        // A search for "sporo" takes a path of its own: it waits without the lock and then answers
        // with its own row, not with listAnswer.
        server.get("/public/servis_forms/list.php", [this](const httplib::Request &req, httplib::Response &res) {
            if (req.has_param("q") && req.get_param_value("q") == "sporo") {
                // An answer that comes after the next search's.
                slowSearch.wait();
                // The id 8 is used in no other list answer, so if this late row replaced the newer
                // rows the test would see it.
                Json late = Json{{"id", 8}};
                TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array({late})}}}});
                return;
            }
            std::lock_guard l(m);
            TestServer::json(res, listAnswer);
        });
        // Holding the audit entry here lets a test check what the screen does while its log call
        // is unanswered.
        server.post("/public/logs/create.php", [this](const httplib::Request &, httplib::Response &res) {
            auditGate.wait();
            TestServer::json(res, Json{{"ok", true}});
        });
    }
    // Picks the requests to one form endpoint in the order they were recorded, so index 0 is the
    // earliest. Audit entries lie under another path and have to be looked up in
    // server.requests().
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public/servis_forms/" + path)
                out.push_back(r);
        return out;
    }
};

// Stands in for both screens' user interface: it records what it is told and answers questions
// from values the test sets beforehand. No dialog is shown, so a save or a delete runs through
// without anybody pressing a button.
struct Recorder : ServisFormUi, PregledServisaUi
{
    QStringList snacks;
    QList<ServisSnack> kinds;
    QList<bool> folderAnswers; // answers of the folder question, in turn
    int folderQuestions = 0;
    QStringList missingFolders; // what each question named as gone
    // True is a yes and false a no; an empty optional is a question that ended without an answer.
    std::optional<bool> confirm = true;
    QStringList confirmed;
    QList<qint64> details;

    void showSnack(const QString &message, ServisSnack kind) override
    {
        snacks << message;
        kinds << kind;
    }
    QCoro::Task<bool> askForFolder(QString missingFolder) override
    {
        ++folderQuestions;
        missingFolders << missingFolder;
        // Takes the answers from the front. With none left the question counts as declined, so a
        // test that sets no answers gets a no.
        co_return folderAnswers.isEmpty() ? false : folderAnswers.takeFirst();
    }
    QCoro::Task<std::optional<bool>> confirmDelete(QString label) override
    {
        confirmed << label;
        co_return std::optional<bool>(confirm);
    }
    // The co_return makes this a coroutine that finishes at once, as if the details had been
    // closed right away.
    QCoro::Task<void> showDetails(qint64 id) override
    {
        details << id;
        co_return;
    }
};

// Stands in for the program that shows a PDF. Both values sit behind shared pointers because the
// opener is copied into the objects under test: the copies write to the same list, and one may
// still be used after its form is gone.
struct Opened
{
    std::shared_ptr<QStringList> paths = std::make_shared<QStringList>();
    std::shared_ptr<bool> shows = std::make_shared<bool>(true); // false: no viewer takes a file
    FileOpener fn() const
    {
        // Capturing the pointers, not the values, lets a test change *shows after the list or the
        // details were built and have it count for the next file.
        return [p = paths, shows = shows](QString path) -> QCoro::Task<bool> {
            *p << path;
            co_return *shows;
        };
    }
};

// The tests here need the file to exist, not to be readable as a PDF, so the signature is enough.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
}

// The date is 1 January 2025 plus id days, so row 5 is dated 6 January and a higher id means a
// newer form. Newest first therefore reads as falling ids. The id is also the model, which makes
// the label of row 3 "Alati 3".
ServisForm row(qint64 id, std::optional<QString> path, bool jamstvo = false)
{
    ServisForm f;
    f.id = id;
    f.pdfRelPath = std::move(path);
    f.jamstvo = jamstvo;
    f.proizvodjac = QStringLiteral("Alati");
    f.model = QString::number(id);
    f.datumPredaje = QDateTime(QDate(2025, 1, 1).addDays(int(id)), QTime(0, 0));
    return f;
}

// Builds a server row from the body the app itself sends on creation, so both use the same field
// names. The id and the path are added here; no path becomes null.
Json rowJson(const ServisForm &f)
{
    Json j = f.toCreateBody(7);
    j["id"] = f.id;
    j["pdf_rel_path"] = f.pdfRelPath ? Json(f.pdfRelPath->toStdString()) : Json(nullptr);
    return j;
}

QList<qint64> idsOf(const QList<ServisForm> &rows)
{
    QList<qint64> out;
    for (const ServisForm &f : rows)
        out << f.id;
    return out;
}

} // namespace

class TstServisVms : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // The order of these members matters: the client needs the server's address, and the api
        // and the logger need the client. Destruction runs the other way round, so the server goes
        // last.
        FormServer fs;
        TestEnv env;
        std::unique_ptr<ApiClient> client = env.client(fs.server.baseUrl());
        ServisApi api{*client};
        UserActivityLogger logger{*client, *env.prefs};
        Recorder ui;
        Opened opened;
        QTemporaryDir pdfDir;
        // What the folder chooser returns; empty means that it was cancelled.
        std::optional<QString> chooserAnswer;
        int chooserAsked = 0;

        // Builds the form state with the recorder as its interface. The chooser captures this
        // fixture and the state gets a plain pointer to the recorder, so the fixture has to
        // outlive both the state and a save still running.
        std::unique_ptr<ServisFormState> form()
        {
            ServisFormServices s{api, *env.prefs, &logger, {}, opened.fn(), {}};
            s.chooser = [this](QString) -> QCoro::Task<std::optional<QString>> {
                ++chooserAsked;
                co_return std::optional<QString>(chooserAnswer);
            };
            return std::make_unique<ServisFormState>(s, &ui);
        }
        std::unique_ptr<PregledServisaVM> list()
        {
            return std::make_unique<PregledServisaVM>(api, *env.prefs, &logger, opened.fn(), &ui);
        }
        // Signed in as user 7, PDFs going into pdfDir.
        void signInWithFolder()
        {
            env.prefs->setInt(QStringLiteral("user_id"), 7);
            env.prefs->setString(kFolderKey, pdfDir.path());
        }
        // Sorted by name, not by time of writing; tests that compare the whole list rely on that.
        QStringList pdfFiles() const { return QDir(pdfDir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
    };

private slots:
    void noUserSendsNothing()
    {
        Fixture f;
        auto form = f.form();
        await(form->save());
        QCOMPARE(f.ui.snacks, QStringList{QStringLiteral("Nema user_id (nije prijavljen korisnik).")});
        // Not one request of any kind: the missing user is noticed before the form is sent, and no
        // audit entry goes out either.
        QCOMPARE(f.fs.server.requestCount(), size_t(0));
        QVERIFY(!form->busy());

        auto list = f.list();
        // Without a user, starting the list leaves it empty and not loading, and a later fetch
        // sends nothing either.
        await(list->start());
        QVERIFY(list->rows().isEmpty());
        QVERIFY(!list->loading());
        await(list->fetch());
        QCOMPARE(f.fs.requestsTo("list.php").size(), size_t(0));
    }

    void refusedCreation()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        f.env.prefs->setString(kFolderKey, f.pdfDir.path());
        f.fs.failCreate = true;
        auto form = f.form();
        await(form->save());
        QCOMPARE(f.ui.snacks.size(), 1);
        // Only the beginning is compared: what went wrong and the HTTP status. The rest of the
        // message is left open.
        QVERIFY2(f.ui.snacks[0].startsWith(QStringLiteral("Greška pri spremanju u bazu: Greška na poslužitelju (HTTP 500)")), qPrintable(f.ui.snacks[0]));
        QCOMPARE(f.ui.kinds[0], ServisSnack::error);
        // The form is stored before the PDF is made, so a refused creation leaves no file behind.
        QVERIFY(f.pdfFiles().isEmpty());
        // Nothing was stored, so there is no id to keep and the next press has to create the form
        // anew.
        QVERIFY(!form->keptFormId());
    }

    // A sequence that stops or fails after the form was stored keeps it: the
    // next press with the same values stores no second form. A failure says
    // the form is stored; a stored folder that is gone is asked for again.
    void stopThenPressAgain_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("folder question declined") << "decline";
        QTest::newRow("chooser cancelled") << "cancel";
        QTest::newRow("write failed") << "write";
        QTest::newRow("stored folder gone, question declined") << "gone";
    }
    // Runs a save that stops in one of four ways after the form was stored, then presses again
    // with a folder chosen. Between the two presses the values stay the same, which is what lets
    // the second one use the stored form.
    void stopThenPressAgain()
    {
        QFETCH(QString, stop);
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        auto form = f.form();
        form->setText(keys::ime, QStringLiteral("Ana"));
        // A yes to the question, but chooserAnswer is still empty, so the chooser is what cancels.
        // For "decline" no answer is set and the question itself gets the no.
        if (stop == u"cancel")
            f.ui.folderAnswers = {true};
        if (stop == u"write") {
            // A folder that takes no new file, also for root.
            f.env.prefs->setString(kFolderKey, QStringLiteral("/proc"));
        }
        // A path inside the temporary folder that is never created, so it acts as a stored folder
        // that has been deleted.
        const QString gone = QDir(f.pdfDir.path()).filePath(QStringLiteral("obrisana"));
        if (stop == u"gone")
            f.env.prefs->setString(kFolderKey, gone);
        await(form->save());
        // In all four cases the form reached the server once and its id 100 is kept, although
        // there is no file and nothing was opened.
        QCOMPARE(f.fs.requestsTo("create.php").size(), size_t(1));
        QCOMPARE(form->keptFormId(), std::optional<qint64>(100));
        QVERIFY(f.opened.paths->isEmpty());
        QVERIFY(f.pdfFiles().isEmpty());
        if (stop == u"write") {
            QCOMPARE(f.ui.snacks.size(), 1);
            QVERIFY2(f.ui.snacks[0].startsWith(QStringLiteral("Obrazac je spremljen, ali PDF nije izrađen: ")),
                     qPrintable(f.ui.snacks[0]));
            QCOMPARE(f.ui.kinds[0], ServisSnack::error);
            // The folder exists, so nobody is asked for another one: a failed write is reported as
            // an error instead.
            QCOMPARE(f.ui.folderQuestions, 0);
        } else {
            // Stored without a PDF, said so with how to make it.
            QCOMPARE(f.ui.snacks, QStringList{kStoredWithoutPdfText});
            QCOMPARE(f.ui.kinds, QList<ServisSnack>{ServisSnack::info});
            QCOMPARE(f.ui.folderQuestions, 1);
            // The question names the folder that is gone, so the user can be told which one. When
            // none was stored the name is empty.
            QCOMPARE(f.ui.missingFolders, QStringList{stop == u"gone" ? gone : QString()});
        }

        // Second press: the folder is chosen this time.
        f.ui.snacks.clear();
        f.ui.kinds.clear();
        // Clears the folder that can't be written to. For "gone" the old path stays stored, so the
        // second press has to notice again that it is missing and ask.
        if (stop != u"gone")
            f.env.prefs->remove(kFolderKey);
        f.ui.folderAnswers = {true};
        f.chooserAnswer = f.pdfDir.path();
        await(form->save());
        // Still one creation after two presses: the second save went on with the stored form and
        // did just the part that was left.
        QCOMPARE(f.fs.requestsTo("create.php").size(), size_t(1));
        const auto meta = f.fs.requestsTo("update_pdf_meta.php");
        QCOMPARE(meta.size(), size_t(1));
        const Json body = Json::parse(meta[0].body);
        // The PDF's details are recorded for the form stored by the first press.
        QCOMPARE(body["id"].get<int>(), 100);
        QCOMPARE(f.pdfFiles().size(), 1);
        QCOMPARE(f.env.prefs->getString(kFolderKey), std::optional<QString>(f.pdfDir.path()));
        // The sequence is complete, so the id is dropped; another press would be a new form.
        QVERIFY(!form->keptFormId());
        // The written file is the success it is, in the success style.
        QCOMPARE(f.ui.snacks, QStringList{QStringLiteral("Servisni obrazac je spremljen. ") +
                                          writtenFileText(f.opened.paths->value(0), true)});
        QCOMPARE(f.ui.kinds, QList<ServisSnack>{ServisSnack::success});
        if (stop == u"gone") // the folder it replaced stays allowed
            QVERIFY(pdfFolders(*f.env.prefs).contains(gone));

        // An edit after a stop forgets the kept form.
        f.env.prefs->remove(kFolderKey);
        // Stops a further save at the question, so that there is a kept form for the edit below to
        // forget. It is a second creation because the finished save dropped its id.
        f.ui.folderAnswers = {false};
        await(form->save());
        QCOMPARE(f.fs.requestsTo("create.php").size(), size_t(2));
        // The stored form no longer matches what is on the screen, so it must not be finished with
        // the new values.
        form->setText(keys::prezime, QStringLiteral("Kos"));
        QVERIFY(!form->keptFormId());
    }

    // What leaving the form would lose: a value other than the form had when
    // it opened or when its last save finished. The point of sale is stored
    // as it is typed; ticks put back as they were are no change.
    void unsavedWork_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("point of sale") << "shop" << false;
        QTest::newRow("a name") << "name" << true;
        QTest::newRow("a name, typed away again") << "name-undone" << false;
        QTest::newRow("a damage ticked") << "damage" << true;
        QTest::newRow("two damages ticked and one back") << "damages-back" << true;
        QTest::newRow("a damage ticked and unticked") << "damage-undone" << false;
        QTest::newRow("warranty") << "warranty" << true;
        QTest::newRow("hand-over date") << "date" << true;
    }
    void unsavedWork()
    {
        QFETCH(QString, edit);
        QFETCH(bool, unsaved);
        Fixture f;
        auto form = f.form();
        // Two labels from the app's own list, so the test doesn't depend on how they are worded.
        const QString damage = damageLabels().value(0), other = damageLabels().value(1);
        if (edit == u"shop")
            form->setText(keys::prodajnoMjesto, QStringLiteral("Split"));
        else if (edit.startsWith(u"name"))
            form->setText(keys::ime, QStringLiteral("Ana"));
        // Back to the value the form opened with: the comparison is by value, so having typed is
        // not a change in itself.
        if (edit == u"name-undone")
            form->setText(keys::ime, QString());
        if (edit.startsWith(u"damage")) {
            form->toggleDamage(damage);
            // Ticks the first, ticks the second, then takes the first back. The second is left
            // over, which is a change; with "damage-undone" nothing is left and the form equals
            // its start.
            if (edit == u"damages-back") {
                form->toggleDamage(other);
                form->toggleDamage(damage);
            } else if (edit == u"damage-undone") {
                form->toggleDamage(damage);
            }
        }
        if (edit == u"warranty")
            form->setJamstvo(true);
        if (edit == u"date")
            form->setDatumPredaje(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        QCOMPARE(form->hasUnsavedWork(), unsaved);
    }

    // While a save runs, its values are in its own hands; once it has
    // finished they are saved, until the next edit. A save that stopped at
    // the folder question leaves them unsaved (the form has no PDF).
    void aSaveLeavesNothingUnsaved()
    {
        Fixture f;
        f.signInWithFolder();
        auto form = f.form();
        form->setText(keys::ime, QStringLiteral("Ana"));
        // Closed before the save starts, so the creation is sure to be held and the state in the
        // middle of a save can be looked at.
        f.fs.createGate.close();
        // A QCoro task starts running when it is called. It is kept here and awaited later, after
        // the gate has been opened.
        QCoro::Task<void> saving = form->save();
        // Waits until the request has reached the server; from then on the save is under way and
        // can't finish by itself.
        QTRY_COMPARE(f.fs.createGate.held(), 1);
        QVERIFY(!form->hasUnsavedWork());
        f.fs.createGate.open();
        await(std::move(saving));
        QCOMPARE(f.pdfFiles().size(), 1);
        QVERIFY(!form->hasUnsavedWork());
        // The finished save is the new starting point, so one further edit counts as unsaved
        // again.
        form->setText(keys::prezime, QStringLiteral("Kos"));
        QVERIFY(form->hasUnsavedWork());

        // With no folder the second save stops at the question. The form is stored on the server,
        // but without a PDF the work still counts as unsaved.
        f.env.prefs->remove(kFolderKey);
        f.ui.folderAnswers = {false};
        await(form->save());
        QCOMPARE(f.ui.folderQuestions, 1);
        QVERIFY(form->hasUnsavedWork());
    }

    // The form closes while the server stores it: the save still writes,
    // logs and opens the PDF and records it on the server, and tells nobody.
    void saveOutlivesItsForm()
    {
        Fixture f;
        f.signInWithFolder();
        auto form = f.form();
        form->setText(keys::ime, QStringLiteral("Ana"));
        f.fs.createGate.close();
        // Nobody will await this save, as its form is about to go, so it is let run by itself.
        tesmor::fireAndForget(form->save(), "closing service form");
        QTRY_COMPARE(f.fs.createGate.held(), 1);
        // Destroys the form only now that the server holds the creation. Earlier, the request
        // might not have been sent and the test would show something else.
        form.reset();
        f.fs.createGate.open();
        // There is no task left to await, so the later steps are waited for by polling. The opened
        // file stands for the PDF being written and shown.
        QTRY_COMPARE(f.opened.paths->size(), 1);
        QCOMPARE(f.pdfFiles().size(), 1);
        QTRY_COMPARE(f.fs.requestsTo("update_pdf_meta.php").size(), size_t(1));
        // The recorder is still alive and would have noted a message, so the empty list means that
        // none was sent.
        QVERIFY(f.ui.snacks.isEmpty());
        // Looks through the recorded requests for the audit entry by its action text. It is polled
        // because the entry reaches the server in its own time.
        auto logged = [&f] {
            const auto sent = f.fs.server.requests();
            return std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &r) {
                const auto action = r.params.find("action");
                return r.path == "/public/logs/create.php" && action != r.params.end() &&
                       action->second == "Generiran PDF servisnog obrasca";
            });
        };
        QTRY_VERIFY(logged());
    }

    void longNamesStillWriteThePdf()
    {
        Fixture f;
        f.signInWithFolder();
        auto form = f.form();
        // 200 letters Č take 400 bytes in UTF-8, and the last name adds 200 more, well past the
        // 255 bytes that common file systems allow for a name.
        form->setText(keys::ime, QString(200, u'Č'));
        form->setText(keys::prezime, QString(200, u'P'));
        // A fixed date makes the end of the names known for the checks below.
        form->setDatumPredaje(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        await(form->save());
        await(form->save());
        const QStringList files = f.pdfFiles();
        QCOMPARE(files.size(), 2);
        for (const QString &name : files) {
            // The limit is counted in bytes, not in letters, so the name is measured after it is
            // converted to UTF-8.
            QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
            QVERIFY2(name.startsWith(QStringLiteral("servis_uređaja_ČČČ")), qPrintable(name));
            // The ellipsis marks the cut. Since the start and the end are both checked, the
            // shortening has to come out of the middle and leave the date alone.
            QVERIFY2(name.contains(QStringLiteral("…")), qPrintable(name));
        }
        const auto endingIn = [&](const QString &end) {
            return std::count_if(files.begin(), files.end(), [&](const QString &n) { return n.endsWith(end); });
        };
        // The two endings don't cover each other: "05032025-2.pdf" does not end in
        // "PPP_05032025.pdf". So one file has the plain name and one the suffix, and the cut left
        // room for it.
        QVERIFY2(endingIn(QStringLiteral("PPP_05032025.pdf")) == 1, qPrintable(files.join(u' ')));
        QVERIFY2(endingIn(QStringLiteral("PPP_05032025-2.pdf")) == 1, qPrintable(files.join(u' ')));
        QCOMPARE(f.ui.kinds, (QList<ServisSnack>{ServisSnack::success, ServisSnack::success}));
    }

    // Two finished saves of one customer on one day: two forms, two files,
    // each form naming its own, each logged.
    void twoSavesOfOneDay()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        f.env.prefs->setString(kFolderKey, f.pdfDir.path());
        auto form = f.form();
        form->setText(keys::ime, QStringLiteral("Ime"));
        form->setText(keys::prezime, QStringLiteral("Prezime"));
        form->setText(keys::proizvodjac, QStringLiteral("Alati"));
        form->setText(keys::model, QStringLiteral("B1"));
        form->setText(keys::serijskiBroj, QStringLiteral("SN1"));
        form->setDatumPredaje(QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        form->setJamstvo(true);
        form->setDatumKupnje(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        form->toggleDamage(QStringLiteral("KABEL"));
        // Nothing is edited between the two saves, but the first one finished, so the second
        // stores a form of its own instead of continuing the first.
        await(form->save());
        await(form->save());
        QCOMPARE(f.fs.requestsTo("create.php").size(), size_t(2));
        // The second file comes first because the list is sorted by name, and "-" sorts before
        // ".".
        QCOMPARE(f.pdfFiles(), (QStringList{QStringLiteral("servis_uređaja_ImePrezime_05032025-2.pdf"),
                                            QStringLiteral("servis_uređaja_ImePrezime_05032025.pdf")}));
        const auto meta = f.fs.requestsTo("update_pdf_meta.php");
        QCOMPARE(meta.size(), size_t(2));
        // The requests are in the order they were sent, so a belongs to form 100 and b to form
        // 101, the one whose file got the suffix.
        const Json a = Json::parse(meta[0].body), b = Json::parse(meta[1].body);
        QCOMPARE(a["id"].get<int>(), 100);
        QCOMPARE(b["id"].get<int>(), 101);
        QCOMPARE(QString::fromStdString(b["pdf_file_name"].get<std::string>()),
                 QStringLiteral("servis_uređaja_ImePrezime_05032025-2.pdf"));
        // Despite the field's name, the full path is sent, folder included.
        QCOMPARE(QString::fromStdString(b["pdf_rel_path"].get<std::string>()),
                 QDir(f.pdfDir.path()).filePath(QStringLiteral("servis_uređaja_ImePrezime_05032025-2.pdf")));
        QCOMPARE(f.opened.paths->size(), 2);
        const Json created = Json::parse(f.fs.requestsTo("create.php")[0].body);
        // The body carries the warranty as a number, the purchase date as a plain day without a
        // time, and the damages as a list.
        QCOMPARE(created["jamstvo"].get<int>(), 1);
        QCOMPARE(created["datum_kupnje"].get<std::string>(), std::string("2024-05-01"));
        QCOMPARE(created["ostecenja"], Json::array({"KABEL"}));
        // Each save says which file it wrote and where.
        QCOMPARE(f.ui.snacks, (QStringList{QStringLiteral("Servisni obrazac je spremljen. ") +
                                               writtenFileText(f.opened.paths->at(0), true),
                                           QStringLiteral("Servisni obrazac je spremljen. ") +
                                               writtenFileText(f.opened.paths->at(1), true)}));
        f.ui.snacks.clear();

        // Warranty off clears the purchase date.
        form->setJamstvo(false);
        // The date is dropped from the form itself and not just left out of the request, so
        // switching the warranty on again would not bring it back.
        QVERIFY(!form->datumKupnje());
        await(form->save());
        const Json third = Json::parse(f.fs.requestsTo("create.php")[2].body);
        QCOMPARE(third["jamstvo"].get<int>(), 0);
        // The key is sent with null, so the server is told that there is no date.
        QVERIFY(third["datum_kupnje"].is_null());
        QCOMPARE(f.pdfFiles().size(), 3);
    }

    void listSwitchesAndNewestAnswer()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        Json rows = Json::array();
        // The rows cover the cases of both switches: 1 and 4 have a path, 2 has blanks for a path,
        // 3 and 5 have none, and 1, 2 and 3 are in warranty.
        for (const ServisForm &r : {row(1, QStringLiteral("/a.pdf"), true), row(2, QStringLiteral("   "), true),
                                    row(3, std::nullopt, true), row(4, QStringLiteral("/d.pdf"), false),
                                    row(5, std::nullopt, false)})
            rows.push_back(rowJson(r));
        f.fs.listAnswer = Json{{"ok", true}, {"data", {{"rows", rows}}}};
        auto list = f.list();
        await(list->start());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{5, 4, 3, 2, 1})); // newest first
        // Rows 4 and 1 remain. Row 2 goes too, since a path of blanks counts as no PDF.
        list->toggleOnlyWithPdf();
        await(list->fetch());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{4, 1}));
        // The switches add up: of the two rows with a PDF, just row 1 is in warranty.
        list->toggleOnlyInWarranty();
        await(list->fetch());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{1}));
        list->setSortKey(QStringLiteral("uredaj"));
        // Clears the two switches and the period but leaves the sort alone. The key is compared
        // directly because sorting these rows by device gives the same order as by date.
        list->clearFilters();
        await(list->fetch());
        QCOMPARE(list->sortKey(), QStringLiteral("uredaj"));
        QVERIFY(!list->onlyWithPdf() && !list->onlyInWarranty() && !list->period());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{5, 4, 3, 2, 1}));

        // A slow earlier answer does not replace a newer one.
        list->setSearchText(QStringLiteral("sporo"));
        // The slow search has to be at the server before the next one starts, or the two would not
        // overlap.
        QTRY_COMPARE(f.fs.slowSearch.held(), 1);
        {
            // The lock is needed here because a request is under way and the answer is read on a
            // server thread.
            std::lock_guard l(f.fs.m);
            f.fs.listAnswer = Json{{"ok", true}, {"data", {{"rows", Json::array({rowJson(row(9, std::nullopt))})}}}};
        }
        list->setSearchText(QStringLiteral("brzo"));
        // Loading ends with the newest answer, although the earlier search is still held at the
        // server.
        QTRY_VERIFY(!list->loading());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{9}));
        f.fs.slowSearch.open();
        // Waits until the late answer has come back to the client. Without this the comparison
        // below would run before that answer had a chance to do harm.
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{9}));
        QVERIFY(!list->loading());

        // A failed fetch keeps the rows and says why until the next fetch
        // (the screen shows it in the list's place).
        {
            std::lock_guard l(f.fs.m);
            // The row is a number where an object is expected, so the answer arrives but can't be
            // read, and the fetch fails.
            f.fs.listAnswer = Json{{"data", {{"rows", Json::array({7})}}}};
        }
        await(list->fetch());
        QCOMPARE(idsOf(list->rows()), (QList<qint64>{9}));
        // The message names the part of the answer that was wrong, here rows.
        QCOMPARE(list->loadError(),
                 std::optional<QString>(QStringLiteral("Ne mogu dohvatiti dokumente: Neispravan odgovor API-a (rows)")));
        QVERIFY(!list->loading());
    }

    void deleteOutcomes_data()
    {
        // Says where the form's PDF is: no path at all, a file in the folder, a path in the folder
        // with no file behind it, or a file in some other folder.
        QTest::addColumn<QString>("pdf"); // none, inside, missing, outside
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fileLeft");
        QTest::newRow("no path") << "none" << false << "Dokument je obrisan iz baze." << false;
        QTest::newRow("file deleted") << "inside" << false << "Dokument i PDF su obrisani." << false;
        QTest::newRow("file missing") << "missing" << false
                                      << "Dokument je obrisan iz baze. PDF nije pronaden na disku." << false;
        // The form goes but the file stays: a path the server sent is not deleted unless it lies
        // in one of the known folders.
        QTest::newRow("file outside the folder") << "outside" << false
                                                 << "Dokument je obrisan iz baze. PDF nije obrisan." << true;
        // A refusal leaves the row and the file. The file may go only after the server has deleted
        // the form, or a kept form would point at nothing.
        QTest::newRow("server refused") << "inside" << true << "Brisanje nije uspjelo: Zaključano" << true;
    }
    void deleteOutcomes()
    {
        QFETCH(QString, pdf);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        QFETCH(bool, fileLeft);
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        QTemporaryDir elsewhere;
        const QString folder = QDir(f.pdfDir.path()).filePath(QStringLiteral("pdf"));
        QVERIFY(QDir().mkpath(folder));
        f.env.prefs->setString(kFolderKey, folder);
        std::optional<QString> path;
        if (pdf == u"inside" || pdf == u"missing")
            path = QDir(folder).filePath(QStringLiteral("a.pdf"));
        if (pdf == u"outside")
            path = QDir(elsewhere.path()).filePath(QStringLiteral("a.pdf"));
        // "missing" gets a path like "inside" but no file, so the two differ only in what is on
        // disk.
        if (path && pdf != u"missing")
            touch(*path);
        const ServisForm doomed = row(3, path);
        // A second row that must survive shows that just the chosen one is removed. The answer has
        // no "ok" field and is still accepted.
        f.fs.listAnswer = Json{{"data", {{"rows", Json::array({rowJson(doomed), rowJson(row(2, std::nullopt))})}}}};
        if (refused)
            f.fs.deleteAnswer = Json{{"ok", false}, {"error", "Zaključano"}};
        auto list = f.list();
        await(list->start());
        await(list->deleteRow(doomed));
        QCOMPARE(f.ui.confirmed, QStringList{QStringLiteral("Alati 3")});
        QCOMPARE(f.ui.snacks, QStringList{message});
        // On success the row is gone without waiting for a new list from the server, whose answer
        // here still contains it.
        QCOMPARE(idsOf(list->rows()), refused ? (QList<qint64>{3, 2}) : (QList<qint64>{2}));
        // Without a path the left side is false, which is why the row "no path" expects no file
        // left.
        QCOMPARE(path && QFileInfo::exists(*path), fileLeft);
        QVERIFY(!list->deleting(3));
        const Json sent = Json::parse(f.fs.requestsTo("delete.php").at(0).body);
        // The whole body is compared: the form's id and the user who deleted it, and nothing more.
        QCOMPARE(sent, (Json{{"id", 3}, {"deleted_by_user_id", 7}}));
    }

    void deleteNeedsAYes()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        auto list = f.list();
        await(list->start());
        // A no and a question closed without an answer are treated alike: nothing is sent.
        for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
            f.ui.confirm = answer;
            // Maker and model are empty or blank, so the question falls back to a general name for
            // the document.
            ServisForm unnamed = row(4, std::nullopt);
            unnamed.proizvodjac.clear();
            unnamed.model = QStringLiteral("  ");
            await(list->deleteRow(unnamed));
        }
        QCOMPARE(f.ui.confirmed, (QStringList{QStringLiteral("Servisni dokument"), QStringLiteral("Servisni dokument")}));
        QCOMPARE(f.fs.requestsTo("delete.php").size(), size_t(0));
    }

    void openingPdfsAndDetails()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        f.env.prefs->setString(kFolderKey, f.pdfDir.path());
        const QString inside = QDir(f.pdfDir.path()).filePath(QStringLiteral("in.pdf"));
        touch(inside);
        QTemporaryDir elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("out.pdf"));
        touch(outside);
        auto list = f.list();
        await(list->start());
        // The stored path has blanks around it; the opener gets it trimmed.
        await(list->openPdf(row(1, QStringLiteral(" ") + inside + QStringLiteral(" "))));
        // This file exists, but outside the known folder. It isn't opened, and the message is that
        // the PDF was not found.
        await(list->openPdf(row(2, outside)));
        QCOMPARE(*f.opened.paths, QStringList{inside});
        QCOMPARE(f.ui.snacks, (QStringList{writtenFileText(inside, true), QStringLiteral("PDF nije pronađen: ") + outside}));

        const size_t fetchesBefore = f.fs.requestsTo("list.php").size();
        // Returns once the details are closed, and the list then fetches again, since the form may
        // have changed there.
        await(list->openDetails(row(5, std::nullopt)));
        QCOMPARE(f.ui.details, QList<qint64>{5});
        QCOMPARE(f.fs.requestsTo("list.php").size(), fetchesBefore + 1); // back from the details: fetched again

        // The details: a failed refresh keeps the record shown before.
        f.fs.getAnswer = Json{{"ok", true}, {"data", rowJson(row(5, inside))}};
        QStringList detailSnacks;
        ServisDetaljiVM details(f.api, *f.env.prefs, 7, 5, f.opened.fn(),
                                [&](const QString &m, ServisSnack) { detailSnacks << m; });
        await(details.fetch());
        QCOMPARE(details.record()->id, qint64(5));
        // The 7 and the 5 given to the constructor are the user's and the form's id, as the
        // request shows.
        QCOMPARE(QString::fromStdString(f.fs.server.lastRequest().target),
                 QStringLiteral("/public/servis_forms/get.php?user_id=7&id=5"));
        // An answer that reports success but has null for its data is a failure: it is announced,
        // and the record from the first fetch stays.
        f.fs.getAnswer = Json{{"ok", true}, {"data", nullptr}};
        await(details.fetch());
        QCOMPARE(details.record()->id, qint64(5));
        QCOMPARE(detailSnacks, QStringList{QStringLiteral("Ne mogu dohvatiti detalje: Neispravan odgovor API-a (data)")});
        await(details.openPdf());
        QCOMPARE(f.opened.paths->last(), inside);
    }

    // PDFs written into a folder that is no longer the configured one still
    // open and go with their form; one that no viewer takes says where it is.
    void pdfsOfAnEarlierFolder()
    {
        Fixture f;
        f.signInWithFolder();
        auto form = f.form();
        form->setText(keys::ime, QStringLiteral("Ana"));
        *f.opened.shows = false;
        // The form is stored and the file written, but no viewer takes it. The message still says
        // that it was saved and adds where the file is, in the error style.
        await(form->save());
        QCOMPARE(f.pdfFiles().size(), 1);
        // Takes the path out of the list, so the next comparison sees only what the documents list
        // opens.
        const QString written = f.opened.paths->takeFirst();
        QCOMPARE(f.ui.snacks, QStringList{QStringLiteral("Servisni obrazac je spremljen. Greška prilikom otvaranja: ") +
                                          fileNotShownText(written)});
        QCOMPARE(f.ui.kinds, QList<ServisSnack>{ServisSnack::error});
        f.ui.kinds.clear();
        f.ui.snacks.clear();
        *f.opened.shows = true;
        QTemporaryDir later;
        // Written straight into the preferences, past setPdfFolder. The earlier folder is
        // therefore known only because the save remembered it when it wrote there.
        f.env.prefs->setString(kFolderKey, later.path());

        auto list = f.list();
        await(list->start());
        // The file lies outside the folder configured now and still opens, through the list of
        // remembered folders.
        await(list->openPdf(row(1, written)));
        QCOMPARE(*f.opened.paths, QStringList{written});
        // Shown or not, the message names the file and its folder.
        QCOMPARE(f.ui.snacks, QStringList{writtenFileText(written, true)});
        f.ui.snacks.clear();
        *f.opened.shows = false;
        await(list->openPdf(row(1, written)));
        QCOMPARE(f.ui.snacks, QStringList{fileNotShownText(written)});

        f.fs.getAnswer = Json{{"ok", true}, {"data", rowJson(row(1, written))}};
        QStringList detailSnacks;
        // The details follow the same folder rule and use the same text when no viewer takes the
        // file.
        ServisDetaljiVM details(f.api, *f.env.prefs, 7, 1, f.opened.fn(),
                                [&](const QString &m, ServisSnack) { detailSnacks << m; });
        await(details.fetch());
        await(details.openPdf());
        QCOMPARE(detailSnacks, QStringList{fileNotShownText(written)});

        f.ui.snacks.clear();
        await(list->deleteRow(row(1, written)));
        // Deleting reaches into the earlier folder too: the file goes with its form.
        QCOMPARE(f.ui.snacks, QStringList{QStringLiteral("Dokument i PDF su obrisani.")});
        QVERIFY(!QFileInfo::exists(written));
    }

    // The list asks for its rows before its opening reaches the audit log,
    // which may wait behind a queue of older entries.
    void listLoadsBeforeItsAuditEntry()
    {
        Fixture f;
        f.env.prefs->setInt(QStringLiteral("user_id"), 7);
        f.fs.listAnswer = Json{{"ok", true}, {"data", {{"rows", Json::array({rowJson(row(3, std::nullopt))})}}}};
        // Closed before the list starts, so the audit entry stays unanswered while the rows are
        // loaded.
        f.fs.auditGate.close();
        auto list = f.list();
        tesmor::fireAndForget(list->start(), "service list start");
        // The entry has reached the server and hangs there. If the list waited for it before
        // asking for rows, loading could not end and the next line would time out.
        QTRY_COMPARE(f.fs.auditGate.held(), 1);
        QTRY_VERIFY(!list->loading());
        QCOMPARE(idsOf(list->rows()), QList<qint64>{3});
        // Lets the held request go, and the line below waits for its answer, so nothing is left
        // open when the fixture is destroyed.
        f.fs.auditGate.open();
        QTRY_VERIFY(allAnswered(*f.client));
    }
};

// Saving a form draws its PDF, so these tests need the GUI application object too.
QTEST_MAIN(TstServisVms)
#include "tst_servis_vms.moc"

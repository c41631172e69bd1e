// The rules every kind of import keeps on the stand-in server (retail,
// wholesale, goods receipts), each tried on every kind from the one table
// of kinds: the right to replace asked again when a finalize switches, a
// finalize that says what happened to its import, the whole list of
// unfinished imports, the room unfinished imports may hold staged, checked
// once for every kind together, and the count of lines not stored.
#include "support/demo_server.h"
#include "support/import_kinds.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;
using namespace import_kinds;

class TstServerImportRules : public QObject
{
    Q_OBJECT

private slots:
    void finalizeAsksAgainWhenItSwitches_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("restart"); // the server stopped while the finalize waited
        for (const std::string &kind : importKinds()) {
            QTest::addRow("%s, another import between the steps", kind.c_str()) << QString::fromStdString(kind) << false;
            QTest::addRow("%s, asked again after a restart", kind.c_str()) << QString::fromStdString(kind) << true;
        }
    }
    // A plain user's file of near-zero lines for documents of a day with no
    // data passes the check at the finalize's start. Before its lines are
    // shown (between its steps, or between the steps of the finalize asked
    // again after a server stopped while it waited) an administrator imports
    // that day's documents: the switch asks again, refuses, and the
    // administrator's import stays.
    void finalizeAsksAgainWhenItSwitches()
    {
        QFETCH(QString, kind);
        QFETCH(bool, restart);
        const std::string k = kind.toStdString(), month = freshMonth();
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        const std::string userCookie = cookieOf(server, "korisnik");
        auto user = withCookie(server, userCookie);
        Upload upload(k, "gotovo_nula.csv");
        QCOMPARE(upload.begin(*user, documentsOf(k, month, 0, 10, 1e-300)).status, 200);
        HeldFinalize finalize(pauses, upload.point("finalize"), [&] { return upload.finish(*user); });
        QVERIFY(finalize.held());
        QTRY_VERIFY_WITH_TIMEOUT(finalize.reached(), 60000);
        // The stopped server's finalize is asked again by the same sign-in
        // and passes the first check again (nothing stored for the day yet);
        // only its switch, after the administrator's import, can refuse it.
        std::optional<HeldFinalize> again;
        if (restart) {
            server.stop();
            finalize.release();
            QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
            QFile::remove(pauses.filePath(QString::fromStdString(upload.point("finalize")) + QStringLiteral(".reached")));
            again.emplace(pauses, upload.point("finalize"), [&] { return upload.finish(*withCookie(server, userCookie)); });
            QVERIFY(again->held());
            QTRY_VERIFY_WITH_TIMEOUT(again->reached(), 60000);
        }
        auto admin = server.http("admin");
        QVERIFY(admin);
        const std::string adminDigest = freshDigest();
        QCOMPARE(importFile(*admin, k, adminDigest, "blagajna.csv", documentsOf(k, month, 0, 10)).status, 200);
        const Answer finalized = restart ? again->release() : finalize.release();
        QCOMPARE(finalized.status, 403);
        QVERIFY2(errorOf(finalized).find("Datoteka sadrži 10 već uvezenih dokumenata (uvoz „blagajna.csv“") == 0,
                 errorOf(finalized).c_str());
        QCOMPARE(figuresOf(server, *admin, k, month), std::string("10|20|40"));
        QCOMPARE(listedOf(*admin, k, adminDigest).size(), size_t(1));
        QVERIFY(listedOf(*admin, k, upload.digest()).empty());
    }

    void aFinalizeSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("meanwhile");
        for (const std::string &kind : importKinds())
            for (const char *meanwhile : {"asked again", "taken back while it runs", "taken back before"})
                QTest::addRow("%s, %s", kind.c_str(), meanwhile) << QString::fromStdString(kind) << meanwhile;
    }
    // A finalize asked again while the first still runs (a client that did
    // not get its answer, a last chunk sent again) waits for it and answers
    // what it answered; one whose upload was taken back says so, before or
    // while it runs, not that the file was started again.
    void aFinalizeSaysWhatHappened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, meanwhile);
        const std::string k = kind.toStdString(), month = freshMonth();
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        const std::string cookie = cookieOf(server, "manager");
        auto owner = withCookie(server, cookie), again = withCookie(server, cookie);
        // The same documents stored before by another file: the finalize
        // marks them in steps of days.
        if (meanwhile == QStringLiteral("asked again"))
            QCOMPARE(importFile(*owner, k, freshDigest(), "jucer.csv", documentsOf(k, month, 0, 3)).status, 200);
        Upload upload(k, "dan.csv");
        QCOMPARE(upload.begin(*owner, documentsOf(k, month, 0, 3)).status, 200);
        const std::string takenBack = "Ovaj uvoz je obrisan kao nedovršen i ništa od njega nije spremljeno. Pokrenite "
                                      "uvoz datoteke ponovno.";
        if (meanwhile == QStringLiteral("taken back before")) {
            QCOMPARE(upload.discard(*owner).status, 200);
            const Answer late = upload.finish(*owner);
            QCOMPARE(late.status, 409);
            QCOMPARE(errorOf(late), takenBack);
            QCOMPARE(figuresOf(server, *owner, k, month), std::string("0|0|0"));
            return;
        }
        HeldFinalize first(pauses, upload.point("finalize"), [&] { return upload.finish(*owner); });
        QVERIFY(first.held());
        QTRY_VERIFY_WITH_TIMEOUT(first.reached(), 60000);
        if (meanwhile == QStringLiteral("asked again")) {
            // The second joins the first; a server that ran both would hold
            // it among its steps, at its marking, while the first ends.
            const QString marking = pauses.filePath(QString::fromStdString(upload.point("marking")));
            {
                QFile hold(marking + QStringLiteral(".hold"));
                QVERIFY(hold.open(QIODevice::WriteOnly));
            }
            HeldFinalize second(pauses, upload.point("joins"), [&] { return upload.finish(*again); });
            QVERIFY(second.held());
            QTRY_VERIFY_WITH_TIMEOUT(second.reached() || QFile::exists(marking + QStringLiteral(".reached")), 60000);
            const Answer one = first.release();
            QFile::remove(marking + QStringLiteral(".hold"));
            const Answer two = second.release();
            QCOMPARE(one.status, 200);
            QVERIFY2(two.status == 200, errorOf(two).c_str());
            QCOMPARE(two.body, one.body);
            QCOMPARE(figuresOf(server, *owner, k, month), std::string("3|6|12"));
            QCOMPARE(listedOf(*owner, k, upload.digest()).size(), size_t(1));
            return;
        }
        QCOMPARE(upload.discard(*again).status, 200);
        const Answer stopped = first.release();
        QCOMPARE(stopped.status, 409);
        QCOMPARE(errorOf(stopped), takenBack);
        QCOMPARE(figuresOf(server, *owner, k, month), std::string("0|0|0"));
        QVERIFY(listedOf(*owner, k, upload.digest()).empty());
    }

    void theUnfinishedListIsWhole_data() { addKindRows(); }
    // A plain user's many unfinished imports do not hide a manager's from
    // the administrator: the list comes in pages, oldest first, all of it.
    void theUnfinishedListIsWhole()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth();
        DemoServer server;
        // More of one user's imports under way than a server allows by default.
        QVERIFY(server.start({QStringLiteral("--open-imports-per-user"), QStringLiteral("300")}));
        auto plain = server.http("korisnik"), manager = server.http("manager"), admin = server.http("admin");
        QVERIFY(plain && manager && admin);
        constexpr int kPlain = 201;
        for (int i = 0; i < kPlain; ++i)
            QCOMPARE(Upload(k, "mali.csv").begin(*plain, documentsOf(k, month, i, 1)).status, 200);
        QCOMPARE(Upload(k, "menadzer.csv").begin(*manager, documentsOf(k, month, 0, 1)).status, 200);
        const auto everyPage = [&](httplib::Client &c) {
            std::vector<Json> seen;
            Json total;
            for (int page = 1; page <= 5; ++page) {
                const Answer a = get(c, unfinishedRoute(k) + "?page=" + std::to_string(page) + "&pageSize=200");
                if (a.status != 200)
                    break;
                total = a.body["data"]["total"];
                for (const Json &item : a.body["data"]["items"])
                    seen.push_back(item);
                if (a.body["data"]["items"].empty() || !total.is_number() || (long long)seen.size() >= total.get<long long>())
                    break;
            }
            return std::pair(seen, total);
        };
        const auto [all, total] = everyPage(*admin);
        QCOMPARE(total, Json(kPlain + 1));
        QCOMPARE(all.size(), size_t(kPlain + 1));
        QCOMPARE(all.front()["doc_name"], Json("mali.csv"));
        QCOMPARE(all.back()["doc_name"], Json("menadzer.csv"));
        QCOMPARE(all.back()["username"], Json("manager"));
        const auto [own, ownTotal] = everyPage(*plain);
        QCOMPARE(ownTotal, Json(kPlain));
        QVERIFY(std::all_of(own.begin(), own.end(), [](const Json &i) { return i["username"] == "korisnik"; }));
    }

    void openImportsAreCappedForEveryKind_data() { addKindRows(); }
    // One user's imports under way of a kind are few, for every kind: past
    // the cap a new file is refused in Croatian with the figures; another
    // user, and the same file started again, are not held to it.
    void openImportsAreCappedForEveryKind()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth();
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--open-imports-per-user"), QStringLiteral("3")}));
        auto plain = server.http("korisnik"), manager = server.http("manager");
        QVERIFY(plain && manager);
        std::vector<Upload> open;
        for (int i = 0; i < 3; ++i) {
            open.emplace_back(k, "dio_" + std::to_string(i) + ".csv");
            QCOMPARE(open.back().begin(*plain, documentsOf(k, month, i, 1)).status, 200);
        }
        const Answer refused = Upload(k, "cetvrti.csv").begin(*plain, documentsOf(k, month, 3, 1));
        QCOMPARE(refused.status, 429);
        QVERIFY2(errorOf(refused).find("Već imate 3 nedovršenih uvoza ove vrste, a smije ih biti najviše 3.") == 0,
                 errorOf(refused).c_str());
        QCOMPARE(Upload(k, "cetvrti.csv").begin(*manager, documentsOf(k, month, 3, 1)).status, 200);
        QCOMPARE(Upload(k, "dio_0.csv", open[0].digest()).begin(*plain, documentsOf(k, month, 0, 1)).status, 200);
        QCOMPARE(open[1].discard(*plain).status, 200);
        QCOMPARE(Upload(k, "peti.csv").begin(*plain, documentsOf(k, month, 4, 1)).status, 200);
    }

    void stagedRoomIsCappedInBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("everyone"); // the server's cap, not one user's
        for (const std::string &kind : importKinds()) {
            QTest::addRow("%s, one user's", kind.c_str()) << QString::fromStdString(kind) << false;
            QTest::addRow("%s, every user's", kind.c_str()) << QString::fromStdString(kind) << true;
        }
    }
    // A line of long texts takes many times a till line's room: what
    // unfinished imports hold staged is capped in bytes, one user's and the
    // server's, the refusal names the figures, and an import taken back
    // gives its room back.
    void stagedRoomIsCappedInBytes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, everyone);
        const std::string k = kind.toStdString(), month = freshMonth();
        DemoServer server;
        QVERIFY(server.start({everyone ? QStringLiteral("--staged-bytes-total") : QStringLiteral("--staged-bytes-per-user"),
                              QStringLiteral("48K")}));
        auto first = server.http("korisnik"), second = server.http(everyone ? "manager" : "korisnik");
        QVERIFY(first && second);
        // About 30 kB staged each: ten lines of three long texts, or forty
        // receipt rows of a long name and place.
        const auto wide = [&](int from) {
            Json lines = documentsOf(k, month, from, k == "primke" ? 20 : 5);
            for (Json &l : lines) {
                if (k == "primke") {
                    l["naziv"] = std::string(500, 'N');
                    l["supplier_mjesto"] = std::string(100, 'M');
                } else {
                    for (const char *text : {"productName", "customerName", "opis"})
                        l[text] = std::string(900, 'T');
                }
            }
            return lines;
        };
        Upload one(k, "prvi.csv"), two(k, "drugi.csv");
        QCOMPARE(one.begin(*first, wide(0)).status, 200);
        const Answer refused = two.begin(*second, wide(100));
        QCOMPARE(refused.status, 409);
        const std::string text = errorOf(refused);
        const std::string whose = everyone ? "Nedovršeni uvozi svih korisnika već zauzimaju " :
                                             "Nedovršeni uvozi ovog korisnika već zauzimaju ";
        QVERIFY2(text.find(whose) == 0, text.c_str());
        QVERIFY2(text.find(" kB, ovaj dio uvoza još ") != std::string::npos, text.c_str());
        QVERIFY2(text.find("smiju zauzimati najviše 48 kB") != std::string::npos, text.c_str());
        QCOMPARE(one.discard(*first).status, 200);
        Upload three(k, "treci.csv");
        QTRY_COMPARE_WITH_TIMEOUT(three.begin(*second, wide(200)).status, 200, 30000);
    }

    void stagedCapIsOneCheckForEveryKind_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("beside");
        for (const std::string &held : importKinds())
            for (const std::string &beside : importKinds())
                if (held != beside)
                    QTest::addRow("%s held, %s beside", held.c_str(), beside.c_str())
                        << QString::fromStdString(held) << QString::fromStdString(beside);
    }
    // One user's chunks of two kinds at once, each within the cap alone and
    // past it together: the first is held after its check while it stages,
    // the other comes meanwhile, and is refused once the first is in.
    void stagedCapIsOneCheckForEveryKind()
    {
        QFETCH(QString, held);
        QFETCH(QString, beside);
        const std::string h = held.toStdString(), b = beside.toStdString(), month = freshMonth();
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--staged-lines-per-user"),
                              QStringLiteral("100")}));
        const std::string cookie = cookieOf(server, "korisnik");
        auto one = withCookie(server, cookie), two = withCookie(server, cookie);
        Upload first(h, "prvi.csv"), second(b, "drugi.csv");
        // 60 lines each.
        HeldFinalize checked(pauses, h + "_chunk_checked", [&] { return first.begin(*one, documentsOf(h, month, 0, 30)); });
        QVERIFY(checked.held());
        QTRY_VERIFY_WITH_TIMEOUT(checked.reached(), 60000);
        // The other chunk comes as far as its staging (held there until it
        // is known to have come), then goes on while the first is held.
        const QString arrived = pauses.filePath(QString::fromStdString(b + "_chunk_arrived"));
        {
            QFile hold(arrived + QStringLiteral(".hold"));
            QVERIFY(hold.open(QIODevice::WriteOnly));
        }
        Answer besideAnswer;
        std::jthread besideThread([&] { besideAnswer = second.begin(*two, documentsOf(b, month, 100, 30)); });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arrived + QStringLiteral(".reached")), 60000);
        QFile::remove(arrived + QStringLiteral(".hold"));
        const Answer heldAnswer = checked.release();
        besideThread.join();
        QCOMPARE(heldAnswer.status, 200);
        QCOMPARE(besideAnswer.status, 409);
        QVERIFY2(errorOf(besideAnswer).find("već čekaju s 60 redaka, a smije ih biti najviše 100") != std::string::npos,
                 errorOf(besideAnswer).c_str());
    }

    void theImportKeepsTheLinesNotStored_data() { addKindRows(); }
    // The lines of a file that were not stored (those the client's reader
    // left out, those the server skipped) are kept with its import, and its
    // entry in the import list says how many.
    void theImportKeepsTheLinesNotStored()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth();
        DemoServer server;
        QVERIFY(server.start());
        auto c = server.http("manager");
        QVERIFY(c);
        Json lines = documentsOf(k, month, 0, 2);
        // A line the server cannot store: a receipt without its number, a
        // sale without its date.
        Json bad = lines[0];
        bad.erase(k == "primke" ? "doc_no" : "date");
        lines.push_back(bad);
        Upload upload(k, "preskoceno.csv");
        upload.leftOut(4);
        QCOMPARE(upload.begin(*c, lines).status, 200);
        QCOMPARE(upload.finish(*c).status, 200);
        const auto imports = listedOf(*c, k, upload.digest());
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0]["skipped_lines"], Json(5));
    }
};

QTEST_GUILESS_MAIN(TstServerImportRules)
#include "tst_server_import_rules.moc"

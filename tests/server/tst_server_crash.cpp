// The stand-in server killed (SIGKILL) in the middle of saving takings, five
// times: after each restart the database is intact, every save it answered
// is there, and takings, visitors and change events agree.
#include "support/demo_db.h"
#include "support/demo_server.h"

#include <QRandomGenerator>
#include <nlohmann/json.hpp>
#include <QTest>

#include <atomic>
#include <set>
#include <thread>

using Json = nlohmann::ordered_json;

// Each round starts the server, lets eight client threads post saves, stops it after a random
// delay and joins the threads, then restarts it and compares the database with the saves answered
// 200. The server object and the set of answered dates outlive the rounds, so a later round also
// checks what earlier ones stored. A save cut off before its answer may be stored or not: neither
// counts as a failure, but a stored one must be complete.
class TstServerCrash : public QObject
{
    Q_OBJECT

private slots:
    void killDuringSavesLosesNothingAnswered()
    {
        constexpr int kRounds = 5, kClients = 8, kEach = 300;
        DemoServer server;
        std::set<std::string> acknowledged;
        // The fixed seed gives the same sequence of delays on every run.
        QRandomGenerator rng(20261214);
        for (int round = 0; round < kRounds; ++round) {
            QVERIFY(server.start());
            std::vector<std::unique_ptr<httplib::Client>> clients;
            for (int c = 0; c < kClients; ++c) {
                clients.push_back(server.http("korisnik"));
                QVERIFY(clients.back());
            }
            // Sized before the threads start and not resized after, so each thread appends to its
            // own list without a lock.
            std::vector<std::vector<std::string>> acked(kClients);
            std::vector<std::thread> threads;
            for (int c = 0; c < kClients; ++c)
                threads.emplace_back([&, c] {
                    for (int n = 0; n < kEach; ++n) {
                        // A day of its own for every save, far from the demo data.
                        const int index = (round * kClients + c) * kEach + n;
                        char date[40]; // room for any int the format could print
                        // 336 is 12 months of 28 days, so each index gives a distinct date valid
                        // in any month. The last one, 11999, gives 2095-09-16: 11999 / 336 = 35,
                        // 428 % 12 = 8 and 11999 % 28 = 15. Four-digit years also let the queries
                        // compare dates as text.
                        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2060 + index / 336, 1 + (index / 28) % 12,
                                      1 + index % 28);
                        const Json body{{"date", date},
                                        {"shift", "prva"},
                                        {"rosvika", {{"maloprodaja", double(index)}, {"veleprodaja", 1.0}}},
                                        {"melvira", {{"maloprodaja", 2.0}, {"veleprodaja", 3.0}}},
                                        {"web", {{"maloprodaja", 4.0}, {"veleprodaja", 5.0}}},
                                        {"visitors", {{"jutro", index % 1000}, {"poslijepodne", 7}}}};
                        auto res = clients[c]->Post("/public/daily_sales_upsert.php", body.dump(), "application/json");
                        if (!res)
                            return; // the server is gone
                        // Any other status leaves the date unrecorded, and the thread goes on to
                        // its next save.
                        if (res->status == 200)
                            acked[c].push_back(date);
                    }
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(rng.bounded(200, 700)));
            server.stop();
            // Join before merging, since the threads write to the lists until they return. No
            // QVERIFY may stand between their start and here: its early return would destroy
            // joinable threads and terminate the test.
            for (auto &t : threads)
                t.join();
            for (const auto &list : acked)
                acknowledged.insert(list.begin(), list.end());

            QVERIFY(server.start());
            DemoDb db(server.dbPath().toStdString());
            QVERIFY(db.isOpen());
            QCOMPARE(db.text("PRAGMA integrity_check"), std::string("ok"));
            std::set<std::string> stored;
            for (const auto &d : db.column("SELECT date FROM daily_sales WHERE date >= '2060'"))
                stored.insert(*d);
            // Checked one way only: a stored date missing from the answered ones is allowed.
            for (const std::string &d : acknowledged)
                QVERIFY2(stored.count(d), d.c_str());
            // Every stored save has its visitors and its change event, and no
            // visitors row or event stands without its save.
            QCOMPARE(db.number("SELECT COUNT(*) FROM daily_sales d WHERE d.date >= '2060' AND NOT EXISTS "
                               "(SELECT 1 FROM daily_sales_visitors v WHERE v.date = d.date "
                               "AND v.jutro = d.visitors_jutro AND v.poslijepodne = d.visitors_poslijepodne)"),
                     0LL);
            QCOMPARE(db.number("SELECT COUNT(*) FROM daily_sales_visitors v WHERE v.date >= '2060' AND NOT EXISTS "
                               "(SELECT 1 FROM daily_sales d WHERE d.date = v.date)"),
                     0LL);
            // The event's key joins date and shift, as in "2060-01-01|prva".
            QCOMPARE(db.number("SELECT COUNT(*) FROM daily_sales d WHERE d.date >= '2060' AND NOT EXISTS "
                               "(SELECT 1 FROM cdc_changes c WHERE c.key = d.date || '|prva')"),
                     0LL);
            QCOMPARE(db.number("SELECT COUNT(*) FROM cdc_changes c WHERE c.key >= '2060' AND NOT EXISTS "
                               "(SELECT 1 FROM daily_sales d WHERE c.key = d.date || '|' || d.shift)"),
                     0LL);
            qInfo("round %d: %zu saves answered so far", round + 1, acknowledged.size());
            server.stop();
        }
        // Without a single answered save, the check of stored dates would pass on an empty set.
        QVERIFY(!acknowledged.empty());
    }
};

QTEST_GUILESS_MAIN(TstServerCrash)
#include "tst_server_crash.moc"

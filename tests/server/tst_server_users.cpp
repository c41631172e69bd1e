// User administration on the stand-in server under races: two
// administrators taking the role from each other, or deleting each other, at
// the same moment never leave the shop without an administrator.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFloat16>
#include <QTest>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using Json = nlohmann::ordered_json;

namespace {

DemoAnswer post(httplib::Client &c, const std::string &path, const Json &body)
{
    return answerOf(c.Post(("/public" + path).c_str(), body.dump(), "application/json"));
}

// Two requests sent as nearly at once as two threads can.
class Race
{
public:
    template <typename A, typename B> void run(A a, B b)
    {
        std::thread first([&] {
            wait();
            a();
        });
        std::thread second([&] {
            wait();
            b();
        });
        {
            std::lock_guard lock(m_mutex);
            m_go = true;
        }
        m_cv.notify_all();
        first.join();
        second.join();
        m_go = false;
    }

private:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_go; });
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_go = false;
};

} // namespace

class TstServerUsers : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // Fifty rounds of two administrators who each demote or delete the other
    // at once: each round leaves at least one, and the one refused is told
    // why. The survivor makes the next round's second administrator.
    void twoAdministratorsNeverRemoveEachOther()
    {
        DemoDb db(m_server.dbPath().toStdString());
        const auto idOf = [&db](const std::string &name) {
            return db.number("SELECT id FROM users WHERE username = ? AND active = 1", {name});
        };
        const auto admins = [&db] { return db.number("SELECT COUNT(*) FROM users WHERE role = 'admin' AND active = 1"); };
        // Only two administrators: the demo one hands the role to "glavni" and
        // takes the manager's.
        auto demo = m_server.http("admin");
        QVERIFY(demo);
        const Json glavni{{"username", "glavni"}, {"password", "demo-pass"}, {"role", "admin"}, {"ime_prezime", "Glavni"}};
        QCOMPARE(post(*demo, "/users/create.php", glavni).status, 200);
        std::string survivor = "glavni";
        auto first = m_server.http("glavni");
        QVERIFY(first);
        QCOMPARE(post(*first, "/users/update.php",
                      Json{{"id", idOf("admin")}, {"username", "admin"}, {"ime_prezime", "Ana"}, {"role", "manager"}})
                     .status,
                 200);
        QCOMPARE(admins(), 1LL);

        Race race;
        for (int round = 0; round < 50; ++round) {
            const std::string other = "zamjena" + std::to_string(round);
            auto a = m_server.http(survivor.c_str());
            QVERIFY(a);
            QCOMPARE(post(*a, "/users/create.php",
                          Json{{"username", other}, {"password", "demo-pass"}, {"role", "admin"}, {"ime_prezime", other}})
                         .status,
                     200);
            auto b = m_server.http(other.c_str());
            QVERIFY(b);
            const long long aId = idOf(survivor), bId = idOf(other);
            // Each takes the other out: both delete, both demote, or one of each.
            const auto takeOut = [&](httplib::Client &c, long long id, const std::string &name, bool remove) {
                return remove ? post(c, "/users/delete.php", Json{{"id", id}})
                              : post(c, "/users/update.php",
                                     Json{{"id", id}, {"username", name}, {"ime_prezime", name}, {"role", "manager"}});
            };
            const bool aDeletes = round % 3 != 1, bDeletes = round % 3 != 2;
            DemoAnswer fromA, fromB;
            race.run([&] { fromA = takeOut(*a, bId, other, aDeletes); },
                     [&] { fromB = takeOut(*b, aId, survivor, bDeletes); });
            QVERIFY2(admins() >= 1, (std::to_string(round) + ": " + fromA.body.dump() + " / " + fromB.body.dump()).c_str());
            // At most one went through; a refusal reads in Croatian.
            QVERIFY2(fromA.status != 200 || fromB.status != 200, std::to_string(round).c_str());
            for (const DemoAnswer *refused : {&fromA, &fromB})
                if (refused->status != 200)
                    QVERIFY2(refused->status >= 400 && refused->body.value("error", Json()).is_string(),
                             (std::to_string(refused->status) + " " + refused->body.dump()).c_str());
            survivor = db.text("SELECT username FROM users WHERE role = 'admin' AND active = 1 AND username IN (?, ?) "
                               "ORDER BY id LIMIT 1",
                               {survivor, other});
            QVERIFY(!survivor.empty());
        }
    }

    // Without a race, the one administrator can neither be demoted nor
    // deleted, whoever asks.
    void theLastAdministratorStays()
    {
        DemoDb db(m_server.dbPath().toStdString());
        const std::string last = db.text("SELECT username FROM users WHERE role = 'admin' AND active = 1");
        QCOMPARE(db.number("SELECT COUNT(*) FROM users WHERE role = 'admin' AND active = 1"), 1LL);
        auto self = m_server.http(last.c_str());
        QVERIFY(self);
        const long long id = db.number("SELECT id FROM users WHERE username = ?", {last});
        const DemoAnswer demoted =
            post(*self, "/users/update.php", Json{{"id", id}, {"username", last}, {"ime_prezime", last}, {"role", "user"}});
        QCOMPARE(demoted.status, 409);
        QVERIFY2(demoted.body["error"].get<std::string>().find("jedini administrator") != std::string::npos,
                 demoted.body.dump().c_str());
        QCOMPARE(db.number("SELECT COUNT(*) FROM users WHERE role = 'admin' AND active = 1"), 1LL);
    }
};

QTEST_GUILESS_MAIN(TstServerUsers)
#include "tst_server_users.moc"

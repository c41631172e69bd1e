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

    // Names that look alike are one name: trimmed, composed and with their
    // capitals folded, a new name or a rename that reads as another user's is
    // refused, naming that user; a name with a character nobody sees, or one
    // mixing Latin with a look-alike alphabet, is refused; and signing in
    // takes every such spelling of a name for its user.
    void namesThatLookAlikeAreOneName()
    {
        auto admin = m_server.http("admin");
        QVERIFY(admin);
        DemoDb db(m_server.dbPath().toStdString());
        const auto create = [&](const std::string &name) {
            return post(*admin, "/users/create.php",
                        Json{{"username", name}, {"ime_prezime", "Isti"}, {"password", "demo-pass"}, {"role", "user"}});
        };
        struct Case
        {
            const char *what;
            std::string name;
            int status;
            const char *says; // part of the refusal
        };
        const std::vector<Case> cases{
            {"a new name", "Željko", 200, ""},
            {"the same, decomposed", "Z\u030Celjko", 409, "„Željko“"},
            {"in capitals", "ŽELJKO", 409, "„Željko“"},
            {"with blanks around it", " \u00A0željko\t", 409, "„Željko“"},
            {"a byte-order mark before it", "\uFEFFŽeljko", 409, "„Željko“"},
            {"a Cyrillic letter inside", "Žel\u0458ko", 400, "pisma"},
            {"a whole name in Cyrillic is its own", "\u0416\u0435\u0459\u043A\u043E", 200, ""},
            {"a seeded name in capitals", "ADMIN", 409, "„admin“"},
            {"capitalised", "Admin", 409, "„admin“"},
            {"a zero-width space after it", "admin\u200B", 400, "nevidljive"},
            {"a zero-width joiner inside", "ad\u200Dmin", 400, "nevidljive"},
            {"a soft hyphen inside", "ad\u00ADmin", 400, "nevidljive"},
            {"a direction mark", "\u2066admin", 400, "nevidljive"},
            {"a variation selector", "admin\uFE0F", 400, "nevidljive"},
            {"a control character", "ad\x07" "min", 400, "kontrolni znak"},
            {"a line separator inside", "ad\u2028min", 400, "nevidljive"},
            {"two words", "Ana Horvat", 200, ""},
            {"a no-break space between them", "ana\u00A0horvat", 409, "„Ana Horvat“"},
            {"a sharp s", "Straße", 200, ""},
            {"its capitals", "STRASSE", 409, "„Straße“"},
            {"a full-width letter", "\uFF41dmin", 409, "„admin“"},
            {"a dotless i", "adm\u0131n", 409, "„admin“"},
            {"a capital I with a dot", "ADM\u0130N", 409, "„admin“"},
            {"a capital I with a dot, another name", "KOR\u0130SNIK", 409, "„korisnik“"},
            {"a capital I with a dot, decomposed", "ADMI\u0307N", 409, "„admin“"},
            {"a run of blanks inside", "  ana   horvat ", 409, "„Ana Horvat“"},
            {"two words with two blanks between", "Iva  Marić", 200, ""},
            {"the same with one", "iva marić", 409, "„Iva Marić“"},
        };
        for (const Case &c : cases) {
            const DemoAnswer a = create(c.name);
            QVERIFY2(a.status == c.status, (std::string(c.what) + ": " + std::to_string(a.status) + " " + a.body.dump()).c_str());
            if (c.status != 200)
                QVERIFY2(a.body["error"].get<std::string>().find(c.says) != std::string::npos,
                         (std::string(c.what) + ": " + a.body.dump()).c_str());
        }
        // A new name is stored composed, its blanks single, as typed otherwise.
        QCOMPARE(db.number("SELECT COUNT(*) FROM users WHERE username = 'Željko'"), 1LL);
        QCOMPARE(db.number("SELECT COUNT(*) FROM users WHERE username = 'Iva Marić'"), 1LL);
        // The activity log keeps a name it is told as names are kept.
        QVERIFY(admin->Post("/public/logs/create.php",
                            "module=test&action_type=ime&username=%20%20Iva%20%20%20Mari%C4%87%20&ime_prezime=%C2%A0Iva",
                            "application/x-www-form-urlencoded"));
        QCOMPARE(db.text("SELECT claimed_username || '|' || claimed_ime_prezime FROM activity_logs "
                         "WHERE action_type = 'ime' ORDER BY id DESC LIMIT 1"),
                 std::string("Iva Marić|Iva"));
        QCOMPARE(db.number("SELECT COUNT(*) FROM users WHERE lower(username) IN ('admin', 'ana horvat', 'straße')"), 3LL);

        // A rename is held to the same rule; a change of capitals keeps its own name.
        const std::string ana = std::to_string(db.number("SELECT id FROM users WHERE username = 'Ana Horvat'"));
        const auto rename = [&](const char *to) {
            return post(*admin, "/users/update.php", Json{{"id", std::stoll(ana)}, {"username", to}}).status;
        };
        QCOMPARE(rename("MANAGER"), 409);
        QCOMPARE(rename("korisnik\xE2\x80\x8B"), 400);
        QCOMPARE(rename("ANA HORVAT"), 200);
        QCOMPARE(db.text("SELECT username FROM users WHERE id = ?", {ana}), std::string("ANA HORVAT"));

        // Signing in takes every spelling of a name for its user; the seeded users still sign in.
        const auto signsInAs = [this](const std::string &typed) {
            httplib::Client c("127.0.0.1", m_server.port());
            c.set_default_headers({{"Authorization", "Bearer srv-token"}});
            const DemoAnswer a = answerOf(c.Post("/public/auth/login.php",
                                                 Json{{"username", typed}, {"password", "demo-pass"}}.dump(), "application/json"));
            return a.status == 200 ? a.body["data"]["user"]["username"].get<std::string>() : std::to_string(a.status);
        };
        QCOMPARE(signsInAs("ADMIN"), std::string("admin"));
        QCOMPARE(signsInAs(" Admin "), std::string("admin"));
        QCOMPARE(signsInAs("manager"), std::string("manager"));
        QCOMPARE(signsInAs("korisnik"), std::string("korisnik"));
        QCOMPARE(signsInAs("Z\xCC\x8C" "ELJKO"), std::string("Željko"));
        QCOMPARE(signsInAs("ana horvat"), std::string("ANA HORVAT"));
        QCOMPARE(signsInAs("admin\xE2\x80\x8B"), std::string("401"));
        QCOMPARE(signsInAs("ADM\u0130N"), std::string("admin"));
        QCOMPARE(signsInAs("KOR\u0130SN\u0130K"), std::string("korisnik"));
    }
};

QTEST_GUILESS_MAIN(TstServerUsers)
#include "tst_server_users.moc"

// The exclusion rules dialog's state over real HTTP: overlapping reads keep
// only the newest answer, a change reads the list again, a refused change
// shows the server's words and lets the next one start.
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_exclusion_rules_vm.h"
#include "support/test_env.h"

#include <QTest>
#include <condition_variable>
#include <mutex>

namespace {

Json rule(qint64 id, const std::string &pattern)
{
    return Json{{"id", id}, {"active", 1}, {"field_name", "opis"}, {"match_type", "contains"}, {"pattern", pattern}};
}

// The rules' endpoint. Each read answers the list as it was when the read
// came in; a held read waits until the test lets it go.
struct Backend
{
    TestServer server;
    std::mutex m;
    std::condition_variable cv;
    Json rules = Json::array({rule(1, "najam")});
    bool holdNextRead = false;
    int heldReads = 0;
    bool released = false;
    Json saveAnswer = Json{{"ok", true}, {"data", {{"item", {{"id", 2}}}}}};

    Backend()
    {
        server.get("/public/wholesale_exclusion_rules.php", [this](const httplib::Request &, httplib::Response &res) {
            std::unique_lock l(m);
            const Json answer = rules;
            if (holdNextRead) {
                holdNextRead = false;
                ++heldReads;
                cv.notify_all();
                cv.wait(l, [this] { return released; });
            }
            TestServer::json(res, Json{{"ok", true}, {"data", {{"items", answer}}}});
        });
        server.post("/public/wholesale_exclusion_rules.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, saveAnswer);
        });
    }
    ~Backend() { release(); }

    void setRules(Json list)
    {
        std::lock_guard l(m);
        rules = std::move(list);
    }
    void holdNext()
    {
        std::lock_guard l(m);
        holdNextRead = true;
        released = false;
    }
    int held()
    {
        std::lock_guard l(m);
        return heldReads;
    }
    void release()
    {
        std::lock_guard l(m);
        released = true;
        cv.notify_all();
    }
};

QStringList patterns(const WholesaleExclusionRulesVM &vm)
{
    QStringList out;
    for (const WholesaleExclusionRule &r : vm.rules())
        out << r.pattern;
    return out;
}

} // namespace

class TstWholesaleExclusionRulesVM : public QObject
{
    Q_OBJECT
private slots:
    // A refresh answered after a newer one never replaces the newer list;
    // loading ends with the newest read and stays off.
    void anOlderReadAnsweringLastIsDropped()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        WholesaleExclusionRulesVM vm(api);
        QVERIFY(vm.loading()); // before the first read

        b.holdNext();
        QCoro::Task<void> older = vm.loadRules();
        QTRY_COMPARE(b.held(), 1); // the older read has its old list in hand
        b.setRules(Json::array({rule(1, "najam"), rule(2, "usluga")}));
        await(vm.loadRules());
        QCOMPARE(patterns(vm), (QStringList{"najam", "usluga"}));
        QVERIFY(!vm.loading());

        b.release();
        await(std::move(older));
        QCOMPARE(patterns(vm), (QStringList{"najam", "usluga"}));
        QVERIFY(!vm.loading());
        QVERIFY(!vm.error());
    }

    // A change reads the list again; a refused one keeps the list, shows the
    // server's words, ends saving and does not block the next change.
    void changesReadTheListAgainAndShowARefusal()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        WholesaleExclusionRulesVM vm(api);
        await(vm.loadRules());
        QCOMPARE(patterns(vm), QStringList{"najam"});

        const wholesale::RuleDraft draft{std::nullopt, true, "opis", "contains", "usluga", "Usluge", 100};
        b.setRules(Json::array({rule(1, "najam"), rule(2, "usluga")}));
        QCoro::Task<bool> saving = vm.saveDraft(draft);
        QVERIFY(vm.saving());
        QVERIFY(!await(vm.saveDraft(draft))); // a second change while one runs starts nothing
        QVERIFY(await(std::move(saving)));
        QVERIFY(!vm.saving());
        QCOMPARE(patterns(vm), (QStringList{"najam", "usluga"}));
        int posts = 0;
        for (const RecordedRequest &r : b.server.requests())
            posts += r.method == "POST" ? 1 : 0;
        QCOMPARE(posts, 1);

        {
            std::lock_guard l(b.m);
            b.saveAnswer = Json{{"ok", false}, {"error", "Uzorak već postoji"}};
        }
        QVERIFY(!await(vm.saveDraft(draft)));
        QVERIFY(!vm.saving());
        QCOMPARE(vm.error(), QStringLiteral("Uzorak već postoji"));
        QCOMPARE(patterns(vm), (QStringList{"najam", "usluga"}));

        {
            std::lock_guard l(b.m);
            b.saveAnswer = Json{{"ok", true}, {"data", {{"item", {{"id", 3}}}}}};
        }
        QVERIFY(await(vm.saveDraft(draft)));
        QVERIFY(!vm.error());
    }
};

QTEST_GUILESS_MAIN(TstWholesaleExclusionRulesVM)
#include "tst_wholesale_exclusion_rules_vm.moc"

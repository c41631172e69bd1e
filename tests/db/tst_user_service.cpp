/*
 * Drives the user service from two sides: its JSON readers get literal answers and need no
 * network, while the calls that send something run against an in-process HTTP server whose
 * recorded request is then compared as text. A network test builds a Fixture, registers an answer,
 * awaits the call and then looks at the last request or the exception. Qt Test pairs a slot ending
 * in _data with the slot of the same name and runs that slot once per row. A Fixture lives for one
 * run of a slot, so no request or route carries over to the next.
 */
#include "core/api/api_exception.h"
#include "db/user_service.h"
#include "support/test_env.h"

#include <QTest>

namespace {

// Cuts the raw request target, where percent escapes are still in place, so a test can check the
// encoding itself: "/a?q=3%2B1" gives "q=3%2B1". Without a "?" the result is empty.
QString queryOf(const RecordedRequest &r)
{
    const auto q = r.target.find('?');
    return q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1));
}

// The order of the fields matters: `api` is made from `env` and the server's address, and `users`
// is made from `*api`. C++ builds them from top to bottom and destroys them in reverse.
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> api = env.client(server.baseUrl());
    UserService users{*api};

    void answer(const std::string &path, const QString &json, int status = 200)
    {
        // Parsed once, before the route exists. The handler keeps its own copies of body and
        // status because it runs after this function has returned.
        const Json body = *tesmor::json::parse(json);
        server.get("/public" + path, [body, status](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, body, status);
        });
    }
};

QString rowsOfLogs(int n)
{
    QStringList rows;
    // Both places of %1 take the same i, so the rows differ: i = 1 gives id 1 and action "a1".
    // With n = 0 the result is "[]".
    for (int i = 0; i < n; ++i)
        rows << QStringLiteral(R"({"id":%1,"ime_prezime":"Ana","action":"a%1","timestamp":"2026-01-05 10:00:00"})").arg(i);
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

class TstUserService : public QObject
{
    Q_OBJECT
private slots:
    void dashboardStats()
    {
        const Json s = UserService::dashboardStatsFromJson(*tesmor::json::parse(QStringLiteral(
            R"({"data":{"users":"12","logins":3.7,"logouts":null,"logins_day3":"4",
                "most_docs_by_type":[],"most_docs_by_user":{"":5,"ana":"7","ivo":"x"},
                "most_docs_by_type_segmented":{"pdf":{"ana":2},"":{"x":1},"bad":3}}})")));
        // Checked first, since the lookups below count on their keys being there.
        QCOMPARE(s.size(), size_t(15));
        QCOMPARE(s["users"].get<qint64>(), 12);
        // 3.7 is cut to 3, not rounded to 4; null and a missing key both read as 0.
        QCOMPARE(s["logins"].get<qint64>(), 3);
        QCOMPARE(s["logouts"].get<qint64>(), 0);
        QCOMPARE(s["logins_day1"].get<qint64>(), 0);
        QCOMPARE(s["logins_day3"].get<qint64>(), 4);
        QCOMPARE(s["logins_day7"].get<qint64>(), 0);
        QCOMPARE(s["most_used_module"].get<std::string>(), "-");
        // PHP writes an empty map as [], so an empty list has to come out as an empty object.
        QVERIFY(s["most_docs_by_type"].is_object() && s["most_docs_by_type"].empty());
        // The entry with the empty name is dropped, "7" becomes a number, and "x" counts as 0 but
        // keeps its name.
        QCOMPARE(tesmor::json::dumpText(s["most_docs_by_user"]), QStringLiteral(R"({"ana":7,"ivo":0})"));
        // The same rule one level deeper: "" goes together with its contents, and "bad", whose
        // value is no object, stays as an empty one.
        QCOMPARE(tesmor::json::dumpText(s["most_docs_by_type_segmented"]), QStringLiteral(R"({"pdf":{"ana":2},"bad":{}})"));
        // An answer without data still has every key.
        QCOMPARE(UserService::dashboardStatsFromJson(Json::object()).size(), size_t(15));
    }

    void logPage_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("total");
        // The total covers more than the page: 50 rows came, 230 exist.
        QTest::newRow("total as text") << QStringLiteral(R"({"data":{"rows":%1,"total":"230"}})").arg(rowsOfLogs(50))
                                       << 50 << qint64(230);
        // Without a usable total the number of rows received stands in for it, here and in the
        // rows below.
        QTest::newRow("no total") << QStringLiteral(R"({"data":{"rows":%1}})").arg(rowsOfLogs(50)) << 50 << qint64(50);
        QTest::newRow("unparsable total") << QStringLiteral(R"({"data":{"rows":%1,"total":"mnogo"}})").arg(rowsOfLogs(3))
                                          << 3 << qint64(3);
        QTest::newRow("data is the list") << QStringLiteral(R"({"data":%1})").arg(rowsOfLogs(4)) << 4 << qint64(4);
        QTest::newRow("empty data list takes top-level rows")
            << QStringLiteral(R"({"data":[],"rows":%1})").arg(rowsOfLogs(2)) << 2 << qint64(2);
        QTest::newRow("nothing") << QStringLiteral(R"({"ok":false})") << 0 << qint64(0);
    }
    void logPage()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        QFETCH(qint64, total);
        const UserLogPage page = UserService::logPageFromJson(*tesmor::json::parse(answer));
        QCOMPARE(page.rows.size(), rows);
        QCOMPARE(page.total, total);
    }

    void logEntryDefaults()
    {
        // An entry without a timestamp takes the present time, so it is held between two clock
        // readings, with a second of slack at the lower end.
        const QDateTime before = QDateTime::currentDateTime();
        const UserLog l = UserLog::fromJson(*tesmor::json::parse(QStringLiteral(R"({"action_type":null,"module":5})")));
        QCOMPARE(l.actionType, QStringLiteral("other"));
        QCOMPARE(l.imePrezime, QStringLiteral("Nepoznat korisnik"));
        QCOMPARE(l.module, QStringLiteral("5"));
        QCOMPARE(l.documentType, QStringLiteral("-"));
        QCOMPARE(l.details, QString());
        QVERIFY(l.timestamp >= before.addSecs(-1) && l.timestamp <= QDateTime::currentDateTime());
        const UserLog t = UserLog::fromJson(Json{{"timestamp", "2026-01-05 10:11:12"}});
        QCOMPARE(t.timestamp, QDateTime(QDate(2026, 1, 5), QTime(10, 11, 12)));
    }

    void users_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QDateTime>("created");
        QTest::newRow("full") << R"({"id":3,"username":"ana","ime_prezime":"Ana","role":"admin","created_at":"2026-01-05T08:00:00"})"
                              << qint64(3) << "admin" << QDateTime(QDate(2026, 1, 5), QTime(8, 0));
        // An invalid QDateTime stands for "no date" in this table.
        QTest::newRow("id text, no role") << R"({"id":"7"})" << qint64(7) << "user" << QDateTime();
        QTest::newRow("id real, blank date") << R"({"id":7.9,"created_at":"  "})" << qint64(7) << "user" << QDateTime();
        // "7a" gives 0, not 7: text counts as an id when the whole of it is a number.
        QTest::newRow("bad id, bad date") << R"({"id":"7a","created_at":"jučer"})" << qint64(0) << "user" << QDateTime();
        // startOfDay() rather than 00:00, because in some time zones a day can begin later than
        // midnight.
        QTest::newRow("date only") << R"({"created_at":"2026-02-01"})" << qint64(0) << "user"
                                   << QDate(2026, 2, 1).startOfDay();
    }
    void users()
    {
        QFETCH(QString, row);
        QFETCH(qint64, id);
        QFETCH(QString, role);
        QFETCH(QDateTime, created);
        const User u = User::fromJson(*tesmor::json::parse(row));
        QCOMPARE(u.id, id);
        QCOMPARE(u.role, role);
        // createdAt is optional; value_or turns an absent date into the invalid one the table
        // expects.
        QCOMPARE(u.createdAt.value_or(QDateTime()), created);
    }

    void listShapes()
    {
        // Missing parts mean an empty list, while a part of the wrong type, further down, throws.
        QCOMPARE(UserService::usersFromJson(Json{{"data", {{"rows", Json::array()}}}}).size(), 0);
        QCOMPARE(UserService::usersFromJson(Json{{"data", Json::object()}}).size(), 0);
        QCOMPARE(UserService::usersFromJson(Json::object()).size(), 0);
        QVERIFY_THROWS_EXCEPTION(ApiException, UserService::usersFromJson(Json{{"data", Json::array()}}));
        // The braces build {"data":{"rows":[1]}}: a proper list whose row is a number and not an
        // object.
        QVERIFY_THROWS_EXCEPTION(ApiException, UserService::usersFromJson(Json{{"data", {{"rows", {1}}}}}));
        QVERIFY_THROWS_EXCEPTION(ApiException, UserService::recentLoginsFromJson(Json{{"data", {{"rows", {"x"}}}}}));
    }

    void logQuery_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("user");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "" << "" << qint64(0) << "limit=50&offset=0";
        QTest::newRow("offset 100") << "" << "" << qint64(100) << "limit=50&offset=100";
        QTest::newRow("blank user sends nothing") << "" << "   " << qint64(0) << "limit=50&offset=0";
        // Both texts are trimmed, a plus sign is escaped as %2B, a blank turns into "+", and the
        // one user text goes out under two names.
        QTest::newRow("user and search") << " 3+1 " << " Ana Anić " << qint64(50)
                                         << "limit=50&offset=50&q=3%2B1&user=Ana+Ani%C4%87&ime_prezime=Ana+Ani%C4%87";
    }
    void logQuery()
    {
        QFETCH(QString, q);
        QFETCH(QString, user);
        QFETCH(qint64, offset);
        QFETCH(QString, expected);
        Fixture f;
        // An empty page will do, as the request is what gets compared.
        f.answer("/logs/list.php", QStringLiteral(R"({"data":{"rows":[]}})"));
        UserLogQuery query;
        query.q = q;
        query.user = user;
        query.offset = offset;
        await(f.users.fetchUserLogsPage(query));
        QCOMPARE(queryOf(f.server.lastRequest()), expected);
    }

    void writes()
    {
        Fixture f;
        // One pattern serves create, update and delete. Its body says ok:false, yet the calls
        // below must finish without throwing.
        f.server.post(R"(/public/users/(\w+)\.php)", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "ignored"}});
        });
        await(f.users.addUser("ana", " tajna ", "Ana Anić", "user"));
        QCOMPARE(f.server.lastRequest().path, std::string("/public/users/create.php"));
        // Compared as text, so the order of the keys counts too; the blanks around the password
        // must survive.
        QCOMPARE(f.server.lastRequest().body,
                 std::string(R"({"username":"ana","password":" tajna ","ime_prezime":"Ana Anić","role":"user"})"));
        // An empty password is sent as "" and not left out.
        await(f.users.updateUser(4, "ana", "Ana Anić", "", "manager"));
        QCOMPARE(f.server.lastRequest().body,
                 std::string(R"({"id":4,"username":"ana","ime_prezime":"Ana Anić","password":"","role":"manager"})"));
        await(f.users.deleteUser(4));
        QCOMPARE(f.server.lastRequest().body, std::string(R"({"id":4})"));
    }

    void failuresReachTheCaller()
    {
        Fixture f;
        f.answer("/users/list.php", QStringLiteral(R"({"ok":false,"error":"pao"})"), 500);
        QVERIFY_THROWS_EXCEPTION(ApiException, await(f.users.fetchUsers()));
    }
};

// No widgets are involved, so an application object without a GUI is enough. The moc include below
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstUserService)
#include "tst_user_service.moc"

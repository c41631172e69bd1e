/*
 * Checks that user actions are sent as form posts to a log endpoint, and that those which can't be
 * sent wait in a queue in the preferences. An event goes out at once when a user is signed in and
 * no pause is running; a success then sends the queued entries, oldest first. A 401 or 403 keeps
 * the event and starts a pause, whose end is tested with a clock set by hand. The fixture joins
 * the server, preferences, client and logger, and the tests compare the requests received with the
 * queue left behind.
 */
#include "db/user_activity_logger.h"
#include "support/test_env.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

using Fields = QMap<QString, QString>;

// The fields of a form body, decoded.
Fields formOf(const std::string &body)
{
    Fields f;
    // For example, "a=1&b=x+y" gives a as "1" and b as "x y". If a name occurs twice, the last
    // value wins.
    const QList<QByteArray> parts = QByteArray::fromStdString(body).split('&');
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // The plus signs must become blanks before the percent codes are decoded; the other way
        // round, an encoded plus, %2B, would turn into a blank too.
        auto dec = [](QByteArray b) { return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' '))); };
        // Without '=', eq is -1 and mid(0) would return the whole part as its own value, so that
        // case is given an empty value instead.
        f.insert(dec(part.left(eq)), eq < 0 ? QString() : dec(part.mid(eq + 1)));
    }
    return f;
}

// Builds the text of a queued entry as the logger stores it. extra brings its own leading comma,
// as in ,"document_type":"naljepnice". action is inserted without escaping, so it must contain no
// quotes or backslashes.
QString entry(const QString &action, const QString &extra = QString())
{
    return QStringLiteral(R"({"module":"Naljepnice","action_type":"export","action":"%1"%2})").arg(action, extra);
}

// A log endpoint whose answer status is chosen per request by its "action" field.
struct LogServer
{
    // Must stay above the latches, which are made from it when the members are initialised in
    // order of declaration.
    TestServer server;
    // The handler calls this without a lock, so a test may replace it only while no request is
    // running.
    std::function<int(const QString &action)> status = [](const QString &) { return 200; };
    // While `holding`, every answer waits: a queued entry's ("q…") for
    // `queuedGate`, any other for `gate`.
    std::atomic<bool> holding{false};
    Latch gate = server.latch();
    Latch queuedGate = server.latch();
    // Mutable so that the const method sent() can lock it.
    mutable std::mutex mutex;
    std::vector<Fields> received;

    LogServer()
    {
        server.post("/public/logs/create.php", [this](const httplib::Request &req, httplib::Response &res) {
            const Fields form = formOf(req.body);
            {
                std::lock_guard lock(mutex);
                // Recorded before any waiting and before the status is chosen, so held and refused
                // requests are listed as well.
                received.push_back(form);
            }
            if (holding)
                (form.value(QStringLiteral("action")).startsWith(QLatin1Char('q')) ? queuedGate : gate).wait();
            const int s = status(form.value(QStringLiteral("action")));
            TestServer::json(res, s < 300 ? Json{{"ok", true}} : Json{{"ok", false}, {"error", "odbijeno"}}, s);
        });
    }
    std::vector<Fields> sent() const
    {
        // Returns a copy, so the caller can go through it without holding the lock while further
        // requests arrive.
        std::lock_guard lock(mutex);
        return received;
    }
    // Lists the actions in order of arrival, which is what the tests on sending order compare.
    QStringList actions() const
    {
        QStringList out;
        for (const Fields &f : sent())
            out << f.value(QStringLiteral("action"));
        return out;
    }
};

// The members are destroyed from the bottom up, so the logger goes before the client and the
// preferences it was built on. Keep this order when adding members.
struct Fixture
{
    LogServer log;
    TestEnv env;
    std::unique_ptr<ApiClient> api = env.client(log.server.baseUrl());
    std::unique_ptr<UserActivityLogger> logger = std::make_unique<UserActivityLogger>(*api, *env.prefs);
    qint64 now = 1765000000000;

    // The clock reads now at each call, so a test moves the time by assigning to it. The lambda
    // holds this, so a Fixture must not be copied or moved.
    Fixture() { logger->setClock([this] { return now; }); }
    void signIn(qint64 id, const QString &username, const QString &name)
    {
        env.prefs->setInt(QStringLiteral("user_id"), id);
        env.prefs->setString(QStringLiteral("username"), username);
        env.prefs->setString(QStringLiteral("ime_prezime"), name);
    }
    // Removes the identity only; the queue and the pause stay as they are.
    void signOut()
    {
        env.prefs->removeAll({QStringLiteral("user_id"), QStringLiteral("username"), QStringLiteral("ime_prezime")});
    }
    QStringList queue() const
    {
        // A missing key and an empty list look the same here, so tests that need the key gone ask
        // contains() as well.
        return env.prefs->getStringList(QLatin1String(UserActivityLogger::kQueueKey)).value_or(QStringList());
    }
    void setQueue(const QStringList &q) { env.prefs->setStringList(QLatin1String(UserActivityLogger::kQueueKey), q); }
    void exportEvent(const QString &action)
    {
        // Returns only once the event has been dealt with, including the flush it may set off, so
        // the queue can be checked right after.
        await(logger->export_(QStringLiteral("Naljepnice"), action, QString(), QStringLiteral("naljepnice")));
    }
};

} // namespace

class TstUserActivityLogger : public QObject
{
    Q_OBJECT
private slots:
    // kind selects the call in formFields(), and expected is the complete form it must produce.
    void formFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Fields>("expected");
        const Fields identity{{"token", "test-token"},   {"api_token", "test-token"}, {"user_id", "7"},
                              {"username", "ana"},       {"ime_prezime", "Ana Anić"}, {"platform", "linux"}};
        // Adds a row's own fields to the identity, which is sent with each kind of event.
        auto with = [&](Fields extra) {
            Fields f = identity;
            for (auto it = extra.begin(); it != extra.end(); ++it)
                f.insert(it.key(), it.value());
            return f;
        };
        QTest::newRow("access") << 0
                                << with({{"module", "Artikli i cijene"},
                                         {"action_type", "access"},
                                         {"action", "Otvaranje modula"},
                                         {"details", "Otvoren ekran Artikli"}});
        QTest::newRow("create, document type trimmed")
            << 1 << with({{"module", "Ponude"}, {"action_type", "create"}, {"action", "Nova ponuda"},
                          {"document_type", "ponuda"}});
        QTest::newRow("update, blank details and document type left out")
            << 2 << with({{"module", "Ponude"}, {"action_type", "update"}, {"action", "Izmjena"}});
        QTest::newRow("delete with document id")
            << 3 << with({{"module", "Verzije aplikacije"}, {"action_type", "delete"}, {"action", "Brisanje"},
                          {"details", "v1.2"}, {"document_type", "app_version"}, {"document_id", "12"}});
        QTest::newRow("delete, no document id")
            << 4 << with({{"module", "Narudžbe"}, {"action_type", "delete"}, {"action", "Brisanje"}});
        QTest::newRow("export") << 5
                                << with({{"module", "Naljepnice"},
                                         {"action_type", "export"},
                                         {"action", "Ispis naljepnica"},
                                         {"document_type", "naljepnice"}});
    }
    void formFields()
    {
        QFETCH(int, kind);
        QFETCH(Fields, expected);
        Fixture f;
        // The blanks around the username are there on purpose: the expected form has "ana".
        f.signIn(7, QStringLiteral("  ana "), QStringLiteral("Ana Anić"));
        UserActivityLogger &l = *f.logger;
        switch (kind) {
        case 0: await(l.access(QStringLiteral("Artikli i cijene"), QStringLiteral(" Otvoren ekran Artikli "))); break;
        case 1: await(l.create("Ponude", "Nova ponuda", "  ", QStringLiteral(" ponuda "))); break;
        case 2: await(l.update("Ponude", "Izmjena", QString(), QStringLiteral("   "))); break;
        case 3: await(l.delete_("Verzije aplikacije", "Brisanje", "v1.2", QStringLiteral("app_version"), "12")); break;
        case 4: await(l.delete_("Narudžbe", "Brisanje", QString(), std::nullopt, std::nullopt)); break;
        case 5: await(l.export_("Naljepnice", "Ispis naljepnica", "", QStringLiteral("naljepnice"))); break;
        }
        const auto sent = f.log.sent();
        // A failed QCOMPARE leaves the function, so sent[0] below is never read from an empty
        // list.
        QCOMPARE(sent.size(), size_t(1));
        // Whole maps are compared, so a blank field that is sent instead of being left out fails
        // here.
        QCOMPARE(sent[0], expected);
        QCOMPARE(f.log.server.lastRequest().header("Content-Type"), std::string("application/x-www-form-urlencoded"));
        QVERIFY(f.queue().isEmpty());
    }

    void noUserQueuesInsteadOfSending()
    {
        Fixture f;
        f.exportEvent(QStringLiteral("prvi"));
        QCOMPARE(f.log.server.requestCount(), size_t(0));
        // The stored entry has no identity fields, since nobody was signed in when it was made.
        QCOMPARE(f.queue(), QStringList{entry("prvi", R"(,"document_type":"naljepnice")")});
        // A user id below 1 counts as nobody.
        f.env.prefs->setInt(QStringLiteral("user_id"), 0);
        f.exportEvent(QStringLiteral("drugi"));
        QCOMPARE(f.log.server.requestCount(), size_t(0));
        QCOMPARE(f.queue().size(), 2);
    }

    // The new event goes first and the queue follows, oldest first. Once everything is sent the
    // key itself is removed, not left as an empty list.
    void successFlushesTheQueueInOrder()
    {
        Fixture f;
        f.setQueue({entry("q1"), entry("q2"), entry("q3")});
        f.signIn(3, QStringLiteral("iva"), QStringLiteral("Iva Ivić"));
        await(f.logger->access(QStringLiteral("Ponude"), QStringLiteral("Otvoren ekran Ponude")));
        QCOMPARE(f.log.actions(), (QStringList{"Otvaranje modula", "q1", "q2", "q3"}));
        QVERIFY(!f.env.prefs->contains(QLatin1String(UserActivityLogger::kQueueKey)));
        // A queued entry without details is sent without "details", whatever the trigger had.
        QVERIFY(f.log.sent()[0].contains(QStringLiteral("details")));
        QVERIFY(!f.log.sent()[1].contains(QStringLiteral("details")));
    }

    void queuedEventsKeepTheirUser()
    {
        Fixture f;
        f.signIn(5, QStringLiteral("marko"), QStringLiteral("Marko Marić"));
        // The 403 puts marko's event in the queue with his identity and starts the pause.
        f.log.status = [](const QString &a) { return a == u"od marka" ? 403 : 200; };
        f.exportEvent(QStringLiteral("od marka"));
        QCOMPARE(f.queue().size(), 1);
        f.signOut();
        // Queued without an identity, because nobody is signed in now.
        f.exportEvent(QStringLiteral("bez korisnika"));
        f.signIn(9, QStringLiteral("ana"), QStringLiteral("Ana Anić"));
        // Moves the time to the exact end of the pause, so that the next event is sent and flushes
        // the queue.
        f.now += UserActivityLogger::kPauseMs;
        f.log.status = [](const QString &) { return 200; };
        f.exportEvent(QStringLiteral("od ane"));

        const auto sent = f.log.sent();
        QCOMPARE(f.log.actions(), (QStringList{"od marka", "od ane", "od marka", "bez korisnika"}));
        QCOMPARE(sent[2].value("user_id"), QStringLiteral("5"));
        QCOMPARE(sent[2].value("username"), QStringLiteral("marko"));
        QCOMPARE(sent[2].value("ime_prezime"), QStringLiteral("Marko Marić"));
        // An event of nobody gets the identity of the user who sends it.
        QCOMPARE(sent[3].value("user_id"), QStringLiteral("9"));
        QCOMPARE(sent[1].value("user_id"), QStringLiteral("9"));
        // The token is never stored in the queue, but queued entries carry it when sent.
        QCOMPARE(sent[2].value("token"), QStringLiteral("test-token"));
        QVERIFY(f.queue().isEmpty());
    }

    void refusalPausesForFiveMinutes()
    {
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        f.setQueue({entry("q1"), entry("q2"), entry("q3")});
        f.log.status = [](const QString &a) { return a == u"q2" ? 403 : 200; };
        f.exportEvent(QStringLiteral("e1"));
        // The refusal of q2 stops the flush: q3 isn't tried, and both stay queued in their order.
        // e1 and q1 have been delivered and must not come back.
        QCOMPARE(f.log.actions(), (QStringList{"e1", "q1", "q2"}));
        QCOMPARE(f.queue(), (QStringList{entry("q2"), entry("q3")}));
        QCOMPARE(f.env.prefs->getBool(QLatin1String(UserActivityLogger::kDisabledKey)), std::optional<bool>(true));
        // Five minutes are 5 * 60 * 1000 = 300000 ms.
        const qint64 until = f.now + 300000;
        QCOMPARE(f.env.prefs->getInt(QLatin1String(UserActivityLogger::kDisabledUntilKey)), std::optional(until));

        // Within the pause: queued, not sent.
        f.log.status = [](const QString &) { return 200; };
        // The last millisecond of the pause still holds the event back: the count stays at 3
        // requests, and the queue grows from 2 entries to 3.
        f.now = until - 1;
        f.exportEvent(QStringLiteral("e2"));
        QCOMPARE(f.log.server.requestCount(), size_t(3));
        QCOMPARE(f.queue().size(), 3);

        // After it: sent, pause cleared, queue flushed.
        f.now = until;
        // At until itself the pause is over. e3 goes out first, then q2, q3 and e2, so the server
        // has seen 3 + 4 = 7 requests.
        f.exportEvent(QStringLiteral("e3"));
        QCOMPARE(f.log.actions(), (QStringList{"e1", "q1", "q2", "e3", "q2", "q3", "e2"}));
        // The flag stays stored as false, while the end time is removed altogether.
        QCOMPARE(f.env.prefs->getBool(QLatin1String(UserActivityLogger::kDisabledKey)), std::optional<bool>(false));
        QVERIFY(!f.env.prefs->contains(QLatin1String(UserActivityLogger::kDisabledUntilKey)));
        QVERIFY(f.queue().isEmpty());
    }

    // Only 401 and 403 keep the event and start a pause; after other error statuses it is dropped.
    void ownRefusalQueuesTheEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("queued");
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("500 loses the event") << 500 << false;
        QTest::newRow("404 loses the event") << 404 << false;
    }
    void ownRefusalQueuesTheEvent()
    {
        QFETCH(int, status);
        QFETCH(bool, queued);
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        f.setQueue({entry("staro")});
        f.log.status = [status](const QString &) { return status; };
        f.exportEvent(QStringLiteral("novo")); // must not throw
        // The older entry isn't tried, because a flush follows only a successful send.
        QCOMPARE(f.log.actions(), QStringList{"novo"});
        // One entry was there before: a kept event makes it 2, a lost one leaves 1.
        QCOMPARE(f.queue().size(), queued ? 2 : 1);
        QCOMPARE(f.queue().first(), entry("staro"));
        QCOMPARE(f.env.prefs->getBool(QLatin1String(UserActivityLogger::kDisabledKey)).value_or(false), queued);
    }

    void unreachableServerNeverRaises()
    {
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        f.setQueue({entry("staro")});
        auto api = f.env.client(QStringLiteral("http://127.0.0.1:1/public"));
        // A second logger on the same preferences, and so on the same queue, but with a client
        // that can't connect.
        UserActivityLogger logger(*api, *f.env.prefs);
        await(logger.access(QStringLiteral("Ponude"), QString()));
        // The new event is lost, not queued, and the older entry stays.
        QCOMPARE(f.queue(), QStringList{entry("staro")});
    }

    void otherFailuresKeepTheEntryAndGoOn()
    {
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        f.setQueue({entry("q1"), entry("q2"), entry("q3")});
        f.log.status = [](const QString &a) { return a == u"q2" ? 500 : 200; };
        f.exportEvent(QStringLiteral("e1"));
        QCOMPARE(f.log.actions(), (QStringList{"e1", "q1", "q2", "q3"}));
        // Unlike a 403, a 500 during the flush keeps just that entry and goes on with the next, so
        // q3 is delivered.
        QCOMPARE(f.queue(), QStringList{entry("q2")});
    }

    void brokenEntriesAreDropped()
    {
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        // Text that isn't JSON, JSON that isn't an object, and an empty entry can never be sent.
        // They are removed without a request and must not block q1.
        f.setQueue({QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("\"text\""), entry("q1"),
                    QString()});
        f.exportEvent(QStringLiteral("e1"));
        QCOMPARE(f.log.actions(), (QStringList{"e1", "q1"}));
        QVERIFY(!f.env.prefs->contains(QLatin1String(UserActivityLogger::kQueueKey)));
    }

    void queueIsCappedAt400()
    {
        Fixture f;
        QStringList full;
        for (int i = 0; i < 400; ++i)
            full << entry(QString::number(i));
        f.setQueue(full);
        // Nobody is signed in, so the event goes straight to the full queue.
        f.exportEvent(QStringLiteral("novi"));
        const QStringList q = f.queue();
        QCOMPARE(q.size(), 400);
        // The entries 0 to 398 remain and the new one takes the last place, so it is the newest
        // old entry, 399, that gives way.
        QCOMPARE(q.mid(0, 399), full.mid(0, 399));
        QCOMPARE(q.last(), entry("novi", R"(,"document_type":"naljepnice")"));
    }

    void queueSurvivesARestart()
    {
        Fixture f;
        f.exportEvent(QStringLiteral("prije prijave"));
        // The logger goes first, as it was built on both the client and the preferences that are
        // replaced next.
        f.logger.reset();
        f.api.reset(); // its cookie store holds the old preferences
        f.env.restartPrefs();
        f.api = f.env.client(f.log.server.baseUrl());
        // This logger gets no test clock; no pause was stored, so the time doesn't matter here.
        f.logger = std::make_unique<UserActivityLogger>(*f.api, *f.env.prefs);
        f.signIn(2, QStringLiteral("iva"), QStringLiteral("Iva Ivić"));
        f.exportEvent(QStringLiteral("poslije"));
        QCOMPARE(f.log.actions(), (QStringList{"poslije", "prije prijave"}));
        QVERIFY(f.queue().isEmpty());
    }

    void interleavedCallsLoseNothing()
    {
        Fixture f;
        f.signIn(1, QStringLiteral("admin"), QStringLiteral("Ana Admin"));
        f.setQueue({entry("q1"), entry("q2")});
        // Set before the calls, so that no answer can slip through before both events are in
        // flight.
        f.log.holding = true;
        // Two events in flight at once; while their flush runs, a third event
        // is queued because the user signed out meanwhile.
        auto a = f.logger->export_("Naljepnice", "a", "", QStringLiteral("x"));
        auto b = f.logger->export_("Naljepnice", "b", "", QStringLiteral("x"));
        QTRY_COMPARE(f.log.gate.held(), 2); // a and b
        f.log.gate.open();
        // Two successes came back, yet one queued request is held: the flush must not run twice,
        // or q1 would be sent double.
        QTRY_COMPARE(f.log.queuedGate.held(), 1); // their answers started the flush
        f.signOut();
        // c is stored while the flush is waiting for the answer to q1. When the flush then removes
        // what it has sent, it must not write back an older copy of the queue without c.
        await(f.logger->export_("Naljepnice", "c", "", QStringLiteral("x")));
        f.log.queuedGate.open();
        // The task can't be copied, so it is moved into await.
        await(std::move(a));
        await(std::move(b));
        QStringList actions = f.log.actions();
        // a and b may reach the server in either order, so the list is sorted before it is
        // compared.
        std::sort(actions.begin(), actions.end());
        QCOMPARE(actions, (QStringList{"a", "b", "q1", "q2"}));
        QCOMPARE(f.queue().size(), 1);
        QVERIFY(f.queue().first().contains(QStringLiteral("\"action\":\"c\"")));
    }
};

QTEST_GUILESS_MAIN(TstUserActivityLogger)
#include "tst_user_activity_logger.moc"

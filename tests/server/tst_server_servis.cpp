// The stand-in server's service forms through the client's own API: the
// demo forms, creating, searching, the PDF data, deleting, and that nobody
// reads or changes another user's forms.
#include "servisni_obrazac/data/servis_api.h"
#include "support/demo_answer.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>

// Signs in as a demo user, calls ServisApi through that client and checks what the server then
// holds. One server serves all slots, so what a slot creates stays for the next ones. The creating
// test works as "manager" while two others count on the four demo forms of "korisnik"; a test that
// added forms for "korisnik" would upset those counts.
class TstServerServis : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    // A client signed in as `user`, and that user's id.
    std::unique_ptr<ApiClient> signedIn(TestEnv &env, const char *user, qint64 *id)
    {
        // The login runs through the returned client, so later calls on it carry the session. `id`
        // is written without a null check and must point to a variable.
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        const Json answer = await(
            client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", user}, {"password", "demo-pass"}}));
        *id = answer["data"]["user"]["id"].get<qint64>();
        return client;
    }

    // Builds the same form for the same arguments, so a test can build it again to compare with
    // what came back. The serial number is taken from the first name, which makes it a search text
    // that picks out one form.
    static ServisForm sample(const QString &ime, const QString &maker, QDate day)
    {
        ServisForm f;
        f.prodajnoMjesto = QStringLiteral("Poslovnica Istok");
        // At noon a shift of a few hours between time zones would leave the date unchanged.
        f.datumPredaje = QDateTime(day, QTime(12, 0));
        f.ime = ime;
        f.prezime = QStringLiteral("Kovačić");
        f.msisdn = QStringLiteral("091 555 0101");
        f.proizvodjac = maker;
        f.model = QStringLiteral("M 3+1");
        f.serijskiBroj = QStringLiteral("SER-") + ime;
        f.jamstvo = true;
        // For 10 June 2024 this gives 2 March 2024.
        f.datumKupnje = QDateTime(day.addDays(-100), QTime(0, 0));
        f.opisKvara = QStringLiteral("Iskri 100% & grije");
        f.ostecenja = {QStringLiteral("KUĆIŠTE"), QStringLiteral("KABEL")};
        f.oprema = {QStringLiteral("PUNJAČ")};
        return f;
    }

    static QStringList names(const QList<ServisForm> &forms)
    {
        // Keeps the order of the forms, so comparing the names also checks how the server sorted
        // them.
        QStringList out;
        for (const ServisForm &f : forms)
            out << f.ime;
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void demoFormsOfEachUser()
    {
        TestEnv env;
        qint64 me = 0;
        auto client = signedIn(env, "korisnik", &me);
        ServisApi api(*client);
        // No dates and an empty text mean no filter beyond the user's id.
        const QList<ServisForm> forms = await(api.listServisForms(std::nullopt, QString(), std::nullopt, me));
        QCOMPARE(forms.size(), 4);
        int withWarranty = 0, withPdf = 0;
        for (int i = 0; i < forms.size(); ++i) {
            // A true flag adds one, so both sums count forms.
            withWarranty += forms[i].jamstvo;
            withPdf += forms[i].hasPdf();
            if (i > 0)
                QVERIFY(forms[i - 1].datumPredaje >= forms[i].datumPredaje); // newest first
        }
        // The demo data must show both states: at least one form with the property and at least
        // one without.
        QVERIFY(withWarranty > 0 && withWarranty < 4);
        QVERIFY(withPdf > 0 && withPdf < 4);
        // The demo PDFs are not on this computer.
        for (const ServisForm &f : forms)
            if (f.hasPdf())
                QVERIFY(!QFileInfo::exists(*f.pdfRelPath));
    }

    void createSearchAndDelete()
    {
        TestEnv env;
        qint64 me = 0;
        auto client = signedIn(env, "manager", &me);
        ServisApi api(*client);
        // A fixed day puts Ana on 10 June, Božo on 12 June and Đurđa on 11 May. The searches
        // compare whole lists, so no other form of this user may fall on the days searched or
        // match the texts.
        const QDate day(2024, 6, 10);
        const qint64 ana = await(api.createServisForm(sample(QStringLiteral("Ana"), QStringLiteral("Alati Jug"), day)
                                                          .toCreateBody(me)));
        const qint64 bozo = await(api.createServisForm(
            sample(QStringLiteral("Božo"), QStringLiteral("Radionica"), day.addDays(2)).toCreateBody(me)));
        // Ids must grow in the order of creation.
        QVERIFY(ana > 0 && bozo > ana);
        // The other surname lets "čačić" find her alone: "Kovačić" ends in "vačić" and does not
        // contain it.
        ServisForm durda = sample(QStringLiteral("Đurđa"), QStringLiteral("Radionica"), day.addDays(-30));
        durda.prezime = QStringLiteral("Čačić");
        // The form is created inside the check itself, so removing the check would also remove the
        // record that later searches expect.
        QVERIFY(await(api.createServisForm(durda.toCreateBody(me))) > bozo);

        // Every field comes back as it was sent.
        const ServisForm got = await(api.fetchServisForm(ana, me));
        const ServisForm sent = sample(QStringLiteral("Ana"), QStringLiteral("Alati Jug"), day);
        QCOMPARE(got.id, ana);
        QCOMPARE(got.datumPredaje.date(), day);
        QCOMPARE(got.datumKupnje->date(), day.addDays(-100));
        // Comparing the two create bodies as text covers every field toCreateBody writes at once.
        // The id is compared separately above, as `sent` was never stored.
        QCOMPARE(tesmor::json::dumpText(got.toCreateBody(me)), tesmor::json::dumpText(sent.toCreateBody(me)));
        QVERIFY(!got.pdfRelPath);

        struct Search
        {
            QString q;
            // An empty bound leaves that side of the date range open.
            std::optional<QDate> from, to;
            QStringList names;
        };
        // Words may be spread over fields: "Ana Kovačić" spans first name and surname, "Alati Jug
        // M 3+1" maker and model. All three forms share the phone number, so there the dates
        // decide: 10 to 12 June keeps Božo and Ana, newest first. Both bounds are inclusive, as
        // the range from `day` to `day` finds Ana's form, handed over at noon.
        const QList<Search> searches{
            {QStringLiteral("Ana Kovačić"), {}, {}, {QStringLiteral("Ana")}},
            {QStringLiteral("091 555 0101"), day, day.addDays(2), {QStringLiteral("Božo"), QStringLiteral("Ana")}},
            {QStringLiteral("SER-Božo"), {}, {}, {QStringLiteral("Božo")}},
            {QStringLiteral("Alati Jug M 3+1"), {}, {}, {QStringLiteral("Ana")}},
            {QStringLiteral("100%"), {}, {}, {}}, // the fault text is not searched; % is no wildcard
            // Letter case is ignored for Croatian letters too, either way round.
            {QStringLiteral("ANA KOVAČIĆ"), {}, {}, {QStringLiteral("Ana")}},
            {QStringLiteral("ser-BOŽO"), {}, {}, {QStringLiteral("Božo")}},
            {QStringLiteral("čačić"), {}, {}, {QStringLiteral("Đurđa")}},
            {QStringLiteral("ĐURĐA"), {}, {}, {QStringLiteral("Đurđa")}},
            {QString(), day.addDays(1), day.addDays(2), {QStringLiteral("Božo")}},
            {QString(), day, day, {QStringLiteral("Ana")}},
        };
        for (const Search &s : searches) {
            // The call takes the text between the two dates, unlike the order of the fields in
            // Search.
            const QStringList found = names(await(api.listServisForms(s.from, s.q, s.to, me)));
            QVERIFY2(found == s.names, qPrintable(s.q + QStringLiteral(": ") + found.join(u',')));
        }

        // The PDF's data is kept.
        await(api.updateServisPdfMeta(ana, QStringLiteral("a.pdf"), QDateTime(day, QTime(9, 0)),
                                      QStringLiteral("/tmp/servis/a.pdf"), me));
        QCOMPARE(await(api.fetchServisForm(ana, me)).pdfRelPath, std::optional<QString>(QStringLiteral("/tmp/servis/a.pdf")));

        // An unknown id is refused; a known one goes.
        QCOMPARE(failureOf(api.deleteServisForm(999999, me)), QStringLiteral("Obrazac nije pronađen"));
        await(api.deleteServisForm(ana, me));
        QCOMPARE(apiFailureOf(api.fetchServisForm(ana, me)).statusCode(), std::optional<int>(404));
        // A second delete is answered like an unknown id, which shows that the first one removed
        // the form.
        QCOMPARE(failureOf(api.deleteServisForm(ana, me)), QStringLiteral("Obrazac nije pronađen"));
    }

    void theListStopsAtItsLimit()
    {
        // Plain HTTP is used so that `limit` and a malformed date can be written into the query;
        // the signed-in client merely supplies the user's id.
        auto http = m_server.http("korisnik");
        TestEnv env;
        qint64 id = 0;
        auto client = signedIn(env, "korisnik", &id);
        const std::string path = "/public/servis_forms/list.php?user_id=" + std::to_string(id);
        QCOMPARE(answerOf(http->Get(path + "&limit=2")).body["data"]["rows"].size(), size_t(2));
        // A limit of 0 does not mean an empty list: all four demo forms come back.
        QCOMPARE(answerOf(http->Get(path + "&limit=0")).body["data"]["rows"].size(), size_t(4));
        // A search's limit counts its matches (three demo forms name "Alati").
        QCOMPARE(answerOf(http->Get(path + "&q=ALATI")).body["data"]["rows"].size(), size_t(3));
        QCOMPARE(answerOf(http->Get(path + "&q=ALATI&limit=2")).body["data"]["rows"].size(), size_t(2));
        // A date in this form is refused with 400 instead of being ignored, which would have
        // answered with an unfiltered list.
        QCOMPARE(answerOf(http->Get(path + "&from=5.3.2025")).status, 400);
    }

    // Requests that name another user's id, or another user's form, change
    // nothing and read nothing.
    void onlyTheUsersOwnForms()
    {
        TestEnv env;
        qint64 me = 0;
        auto client = signedIn(env, "korisnik", &me);
        TestEnv otherEnv;
        qint64 other = 0;
        auto otherClient = signedIn(otherEnv, "admin", &other);
        ServisApi mine(*client);
        ServisApi theirs(*otherClient);
        // first() needs a list that is not empty, so the admin must have at least one demo form.
        const qint64 theirForm = await(theirs.listServisForms(std::nullopt, QString(), std::nullopt, other)).first().id;

        // Two refusals are told apart from here on. Naming another user's id gives 403; naming
        // one's own id with another's form gives 404, the same as for a form that does not exist.
        QCOMPARE(apiFailureOf(mine.listServisForms(std::nullopt, QString(), std::nullopt, other)).statusCode(),
                 std::optional<int>(403));
        QCOMPARE(apiFailureOf(mine.fetchServisForm(theirForm, other)).statusCode(), std::optional<int>(403));
        QCOMPARE(apiFailureOf(mine.fetchServisForm(theirForm, me)).statusCode(), std::optional<int>(404));
        QCOMPARE(apiFailureOf(mine.createServisForm(ServisForm().toCreateBody(other))).statusCode(),
                 std::optional<int>(403));
        QCOMPARE(failureOf(mine.deleteServisForm(theirForm, me)), QStringLiteral("Obrazac nije pronađen"));
        QCOMPARE(apiFailureOf(mine.deleteServisForm(theirForm, other)).statusCode(), std::optional<int>(403));
        // This call reports no error, since await would throw and fail the test, so whether
        // anything changed has to be read back through the owner.
        await(mine.updateServisPdfMeta(theirForm, QStringLiteral("x.pdf"), QDateTime::currentDateTime(),
                                       QStringLiteral("/x.pdf"), me));
        // Compared with "/x.pdf" and not with empty, because a demo form may already have a PDF
        // path.
        QVERIFY(await(theirs.fetchServisForm(theirForm, other)).pdfRelPath != std::optional<QString>(QStringLiteral("/x.pdf")));

        // Without the login cookie nothing is answered.
        auto anonymous = m_server.http();
        QCOMPARE(answerOf(anonymous->Get("/public/servis_forms/list.php?user_id=" + std::to_string(me))).status, 403);
    }
};

// No windows are used, so the guiless main with its QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstServerServis)
#include "tst_server_servis.moc"

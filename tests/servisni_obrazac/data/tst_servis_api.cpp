// The service form record and its API over real HTTP: the lenient readers,
// the creation body, the list query, the answers that fail and the refused
// deletion.
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_form.h"
#include "support/canned_answers.h"
#include "support/failure_of.h"
#include "support/test_env.h"
#include "utils/text_utils.h"

#include <QTest>

namespace {

// Checks how ServisForm reads and writes JSON, and what ServisApi sends, returns and raises for
// given answers. Most slots are pairs: the one ending in _data fills a table and its partner runs
// once for each row. For the API slots an answer is set for a path before the call, the shared
// client fetches it from the local server, and the request recorded there is then compared as
// text. This helper dereferences the parse result without a check, so the texts in the tables must
// be valid JSON.
Json parsed(const QString &text) { return *tesmor::json::parse(text); }

// id | warranty | purchase date | damage set | PDF path
QString summary(const ServisForm &f)
{
    // Five fields in one text let one column check them all. An unset date or path shows as "-",
    // an empty damage set as nothing, so an empty record reads "0|ne|-||-".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(f.id)
        .arg(f.jamstvo ? QStringLiteral("da") : QStringLiteral("ne"))
        .arg(f.datumKupnje ? f.datumKupnje->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("-"))
        .arg(f.ostecenja.join(u','))
        .arg(f.pdfRelPath.value_or(QStringLiteral("-")));
}

} // namespace

class TstServisApi : public QObject
{
    Q_OBJECT
    TestServer server;
    // Built on the server, so it has to be declared after it: members are initialised in order of
    // declaration.
    CannedAnswers canned{server};
    TestEnv env;
    std::unique_ptr<ApiClient> client;

private slots:
    void initTestCase() { client = env.client(server.baseUrl()); }
    // Runs before every table row too, so lastRequest in a row cannot return a request left by the
    // row before.
    void init() { server.clearRequests(); }

    // Each row sets one key; the other parts of the expected text show what an absent key is read
    // as.
    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("warranty true") << R"({"jamstvo":true})" << "0|da|-||-";
        QTest::newRow("warranty 1") << R"({"jamstvo":1})" << "0|da|-||-";
        QTest::newRow("warranty 1.0") << R"({"jamstvo":1.0})" << "0|da|-||-";
        QTest::newRow("warranty text 1") << R"({"jamstvo":"1"})" << "0|da|-||-";
        // Words for yes are accepted in any case and with blanks around them, as the True row
        // below shows.
        QTest::newRow("warranty DA") << R"({"jamstvo":"DA"})" << "0|da|-||-";
        QTest::newRow("warranty yes") << R"({"jamstvo":"yes"})" << "0|da|-||-";
        QTest::newRow("warranty True in blanks") << R"({"jamstvo":" True "})" << "0|da|-||-";
        QTest::newRow("warranty false") << R"({"jamstvo":false})" << "0|ne|-||-";
        QTest::newRow("warranty 0") << R"({"jamstvo":0})" << "0|ne|-||-";
        // Just the number one means yes; another number that is not zero does not.
        QTest::newRow("warranty 2") << R"({"jamstvo":2})" << "0|ne|-||-";
        QTest::newRow("warranty text 0") << R"({"jamstvo":"0"})" << "0|ne|-||-";
        QTest::newRow("warranty ne") << R"({"jamstvo":"ne"})" << "0|ne|-||-";
        // The short form is not among the accepted words, and an unknown word means no instead of
        // a failure.
        QTest::newRow("warranty y") << R"({"jamstvo":"y"})" << "0|ne|-||-";
        QTest::newRow("warranty null") << R"({"jamstvo":null})" << "0|ne|-||-";
        QTest::newRow("id text in blanks") << R"({"id":" 42 "})" << "42|ne|-||-";
        // The fraction is cut off, not rounded: 42.9 gives 42.
        QTest::newRow("id real") << R"({"id":42.9})" << "42|ne|-||-";
        // Unreadable text gives 0, the same as a missing id, so the reader alone cannot tell the
        // two apart.
        QTest::newRow("id abc") << R"({"id":"abc"})" << "0|ne|-||-";
        QTest::newRow("id null") << R"({"id":null})" << "0|ne|-||-";
        QTest::newRow("purchase date blank") << R"({"datum_kupnje":"  "})" << "0|ne|-||-";
        QTest::newRow("purchase date") << R"({"datum_kupnje":"2025-03-05"})" << "0|ne|2025-03-05||-";
        // summary prints the date alone, so this row shows that a time after it does no harm, not
        // what becomes of the time.
        QTest::newRow("purchase date-time") << R"({"datum_kupnje":"2025-03-05 10:30:00"})" << "0|ne|2025-03-05||-";
        // A date written day first is left unset; it does not fail the whole record.
        QTest::newRow("purchase date unreadable") << R"({"datum_kupnje":"5.3.2025"})" << "0|ne|-||-";
        // The second KABEL is dropped, the number becomes text and the order stays.
        QTest::newRow("damage twice and a number") << R"({"ostecenja":["KABEL","KABEL",5]})" << "0|ne|-|KABEL,5|-";
        QTest::newRow("damage null") << R"({"ostecenja":null})" << "0|ne|-||-";
        QTest::newRow("path null") << R"({"pdf_rel_path":null})" << "0|ne|-||-";
        QTest::newRow("path number") << R"({"pdf_rel_path":12})" << "0|ne|-||12";
    }
    void readers()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(summary(ServisForm::fromJson(parsed(json))), expected);
    }

    // Texts are read leniently too: numbers become text, null becomes empty, and the unreadable
    // created_at does not raise. A missing hand-over date becomes the current time.
    void textsAndMissingHandOverDate()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const ServisForm f = ServisForm::fromJson(
            parsed(R"({"ime":12,"prezime":" Horvat ","model":null,"created_at":"x","pdf_file_name":3})"));
        // The clock is read before and after, and the result must lie between. The extra second
        // lets a time cut to whole seconds pass: 10:00:00.900 read as 10:00:00.
        QVERIFY(f.datumPredaje >= before.addSecs(-1) && f.datumPredaje <= QDateTime::currentDateTime());
        QCOMPARE(f.ime, QStringLiteral("12"));
        QCOMPARE(f.prezime, QStringLiteral(" Horvat ")); // texts are not trimmed
        QCOMPARE(f.model, QString());
        // A date without a time is read as midnight of that day.
        QCOMPARE(ServisForm::fromJson(parsed(R"({"datum_predaje":"2025-03-05"})")).datumPredaje,
                 QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    }

    // The lenient reading has a limit: null gives an empty set, but a text or an object in place
    // of the array raises an error that names the key.
    void setsOfTheWrongKindFail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("damage text") << R"({"ostecenja":"KABEL"})" << "ostecenja";
        QTest::newRow("accessories object") << R"({"oprema":{"a":1}})" << "oprema";
    }
    void setsOfTheWrongKindFail()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        try {
            ServisForm::fromJson(parsed(json));
            // Reached when fromJson returns normally; without it a reader that accepted the wrong
            // kind would pass the test.
            QFAIL("no failure");
        } catch (const TesmorException &e) {
            // toString puts "Exception: " before the message, which the texts from failureOf in
            // the later slots do not have.
            QCOMPARE(e.toString(), QStringLiteral("Exception: Neispravan odgovor API-a (%1)").arg(key));
        }
    }

    void createBody_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("body");
        // An empty form still sends every key: texts as "", the missing purchase date as null, the
        // sets as empty arrays and the yes/no fields as 0.
        QTest::newRow("empty form") << false
                                    << R"({"created_by_user_id":7,"prodajno_mjesto":"","datum_predaje":"2025-03-05",)"
                                       R"("ime":"","prezime":"","email":"","msisdn":"","proizvodjac":"","model":"",)"
                                       R"("serijski_broj":"","jamstvo":0,"datum_kupnje":null,"opis_kvara":"",)"
                                       R"("napomena":"","ostecenja":[],"oprema":[],"jamstveni_list":0})";
        // Blanks around the place of sale are sent as typed, and yes becomes 1, not true.
        QTest::newRow("filled form") << true
                                     << R"({"created_by_user_id":7,"prodajno_mjesto":" Centar ","datum_predaje":)"
                                        R"("2025-03-05","ime":"Ana","prezime":"Šimić","email":"a@b.hr","msisdn":)"
                                        R"("091","proizvodjac":"Alati","model":"B1","serijski_broj":"SN","jamstvo":1,)"
                                        R"("datum_kupnje":"2024-12-31","opis_kvara":"Ne radi","napomena":"N",)"
                                        R"("ostecenja":["TIPKE","KABEL"],"oprema":["PUNJAČ"],"jamstveni_list":1})";
    }
    void createBody()
    {
        QFETCH(bool, filled);
        QFETCH(QString, body);
        ServisForm f;
        // One minute before midnight, yet the body holds just 2025-03-05: the time is dropped and
        // the day must not shift.
        f.datumPredaje = QDateTime(QDate(2025, 3, 5), QTime(23, 59));
        if (filled) {
            f.prodajnoMjesto = QStringLiteral(" Centar ");
            f.ime = QStringLiteral("Ana");
            f.prezime = QStringLiteral("Šimić");
            f.email = QStringLiteral("a@b.hr");
            f.msisdn = QStringLiteral("091");
            f.proizvodjac = QStringLiteral("Alati");
            f.model = QStringLiteral("B1");
            f.serijskiBroj = QStringLiteral("SN");
            f.jamstvo = true;
            f.datumKupnje = QDateTime(QDate(2024, 12, 31), QTime(8, 0));
            f.opisKvara = QStringLiteral("Ne radi");
            f.napomena = QStringLiteral("N");
            ServisForm::addToSet(f.ostecenja, QStringLiteral("TIPKE"));
            ServisForm::addToSet(f.ostecenja, QStringLiteral("KABEL"));
            // Added a second time to show that addToSet ignores it: the body has TIPKE once, in
            // its first place.
            ServisForm::addToSet(f.ostecenja, QStringLiteral("TIPKE"));
            f.oprema = {QStringLiteral("PUNJAČ")};
            f.jamstveniList = true;
        }
        // Both sides go through dumpText, so spacing in the expected text plays no part.
        QCOMPARE(tesmor::json::dumpText(f.toCreateBody(7)), tesmor::json::dumpText(parsed(body)));

        canned.answer("/servis_forms/create.php", Json{{"ok", true}, {"data", {{"id", 15}}}});
        ServisApi api(*client);
        QCOMPARE(await(api.createServisForm(f.toCreateBody(7))), qint64(15));
        // The same comparison on what arrived, which shows that the API sends the body unchanged.
        QCOMPARE(QString::fromStdString(server.lastRequest().body), tesmor::json::dumpText(parsed(body)));
    }

    void listQuery_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<bool>("period");
        QTest::addColumn<QString>("target");
        // The recorded target includes /public from the client's base address; the path given to
        // canned does not.
        const QString base = QStringLiteral("/public/servis_forms/list.php?user_id=7");
        // A search of blanks is left out of the query altogether, not sent as an empty q.
        QTest::newRow("blank search") << "   " << false << base + "&limit=250";
        // Unescaped, the ampersand would end q after "a" and start a parameter of its own.
        QTest::newRow("ampersand") << "a&b=c" << false << base + "&q=a%26b%3Dc&limit=250";
        // A plain plus in a query is read as a space, so it has to travel as %2B; the last row
        // shows a real space sent as a plus.
        QTest::newRow("plus") << "3+1" << false << base + "&q=3%2B1&limit=250";
        // The letter goes out as its two UTF-8 bytes, C4 and 8D, after the blanks around it are
        // cut.
        QTest::newRow("Croatian letter, trimmed") << " č " << false << base + "&q=%C4%8D&limit=250";
        QTest::newRow("period") << "" << true << base + "&from=2025-03-01&to=2025-03-31&limit=250";
        QTest::newRow("period and search") << "Ana K" << true
                                           << base + "&from=2025-03-01&to=2025-03-31&q=Ana+K&limit=250";
    }
    void listQuery()
    {
        QFETCH(QString, q);
        QFETCH(bool, period);
        QFETCH(QString, target);
        canned.answer("/servis_forms/list.php", Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        ServisApi api(*client);
        const auto from = period ? std::optional<QDate>(QDate(2025, 3, 1)) : std::nullopt;
        const auto to = period ? std::optional<QDate>(QDate(2025, 3, 31)) : std::nullopt;
        // The search text stands between the two dates in the argument list, while in the query it
        // follows them.
        QVERIFY(await(api.listServisForms(from, q, to, 7)).isEmpty());
        // q is looked up below only for a search that is not blank: a blank one sends no q, and
        // find would then return the end iterator, which must not be dereferenced.
        const RecordedRequest r = server.lastRequest();
        QCOMPARE(QString::fromStdString(r.target), target);
        // The server reads back what was typed.
        if (!tesmor::trim(q).isEmpty())
            QCOMPARE(QString::fromStdString(r.params.find("q")->second), tesmor::trim(q));
    }

    void listAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("ids");  // the ids read, or the failure's text
        QTest::newRow("rows in order") << R"({"data":{"rows":[{"id":3},{"id":1}]}})" << "3,1";
        // Null data, or data without rows, is an empty list and not a failure.
        QTest::newRow("data null") << R"({"ok":true,"data":null})" << "";
        QTest::newRow("no rows") << R"({"data":{}})" << "";
        // One bad row fails the whole list; the good row with id 3 is not returned on its own.
        QTest::newRow("a row that is no object")
            << R"({"data":{"rows":[{"id":3},7]}})" << "Neispravan odgovor API-a (rows)";
        QTest::newRow("a row with damage as text")
            << R"({"data":{"rows":[{"id":3,"ostecenja":"KABEL"}]}})" << "Neispravan odgovor API-a (ostecenja)";
    }
    void listAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, ids);
        canned.answer("/servis_forms/list.php", parsed(answer));
        ServisApi api(*client);
        // The first call looks for a failure and the second reads the rows, so a good answer is
        // requested twice. If an expected failure does not come, the ids read are compared with
        // its text and the row fails.
        const QString failure = failureOf(api.listServisForms(std::nullopt, QString(), std::nullopt, 7));
        if (!failure.isEmpty()) {
            QCOMPARE(failure, ids);
            return;
        }
        QStringList got;
        for (const ServisForm &f : await(api.listServisForms(std::nullopt, QString(), std::nullopt, 7)))
            got << QString::number(f.id);
        QCOMPARE(got.join(u','), ids);
    }

    void fetchOne()
    {
        ServisApi api(*client);
        canned.answer("/servis_forms/get.php", Json{{"ok", true}, {"data", {{"id", 5}, {"ime", "Ana"}}}});
        const ServisForm f = await(api.fetchServisForm(5, 7));
        QCOMPARE(f.ime, QStringLiteral("Ana"));
        // The user comes first in the query although the call takes the form's id first.
        QCOMPARE(QString::fromStdString(server.lastRequest().target),
                 QStringLiteral("/public/servis_forms/get.php?user_id=7&id=5"));
        // Replaces the answer set above for the same path. An array where the record should be is
        // refused, not read as an empty form.
        canned.answer("/servis_forms/get.php", Json{{"ok", true}, {"data", Json::array()}});
        QCOMPARE(failureOf(api.fetchServisForm(5, 7)), QStringLiteral("Neispravan odgovor API-a (data)"));
    }

    // A created form must come back with a positive number as its id. The check is stricter than
    // the record's reader: the text "12" fails here, while fromJson takes " 42 " as 42.
    void createNeedsAnId_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("id 0") << R"({"ok":true,"data":{"id":0}})";
        QTest::newRow("no data") << R"({"ok":true})";
        QTest::newRow("id null") << R"({"data":{"id":null}})";
        QTest::newRow("negative id") << R"({"data":{"id":-4}})";
        QTest::newRow("id as text") << R"({"data":{"id":"12"}})";
    }
    void createNeedsAnId()
    {
        QFETCH(QString, answer);
        canned.answer("/servis_forms/create.php", parsed(answer));
        ServisApi api(*client);
        QCOMPARE(failureOf(api.createServisForm(ServisForm().toCreateBody(7))),
                 QStringLiteral("Neispravan odgovor API-a (id)"));
    }

    void pdfMetaBody()
    {
        // The answer says no, and the call must still return normally: await would pass on a
        // failure. Saving the PDF's details thus differs from deletion, where a refusal raises.
        canned.answer("/servis_forms/update_pdf_meta.php", Json{{"ok", false}, {"error", "ignored"}});
        ServisApi api(*client);
        await(api.updateServisPdfMeta(5, QStringLiteral("a.pdf"), QDateTime(QDate(2025, 3, 5), QTime(9, 8, 7, 6)),
                                      QStringLiteral("/m/a.pdf"), 7));
        // The parts of the time are padded, 9:8:7 and 6 ms giving 09:08:07.006, and no time zone
        // is added.
        QCOMPARE(QString::fromStdString(server.lastRequest().body),
                 QStringLiteral(R"({"id":5,"last_modified_by_user_id":7,"pdf_file_name":"a.pdf",)"
                                R"("pdf_rel_path":"/m/a.pdf","pdf_generated_at":"2025-03-05T09:08:07.006"})"));
    }

    // Deletion fails only when ok is present and false or 0; an answer without ok counts as done.
    // The failure's text comes from error or message, and a fixed sentence is used when neither is
    // given.
    void refusedDeleteRaises_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("done") << R"({"ok":true,"data":{"id":5}})" << "";
        QTest::newRow("no ok at all") << R"({"data":null})" << "";
        QTest::newRow("refused with error") << R"({"ok":false,"error":"Obrazac nije pronađen"})"
                                            << "Obrazac nije pronađen";
        QTest::newRow("refused with message") << R"({"ok":false,"message":"Zaključano"})" << "Zaključano";
        QTest::newRow("refused as 0") << R"({"ok":0})" << "Brisanje nije dopušteno.";
    }
    void refusedDeleteRaises()
    {
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        canned.answer("/servis_forms/delete.php", parsed(answer));
        ServisApi api(*client);
        QCOMPARE(failureOf(api.deleteServisForm(5, 7)), failure);
        // Checked for refusals as well, since the request goes out in the same form whatever the
        // answer will be.
        QCOMPARE(QString::fromStdString(server.lastRequest().body), QStringLiteral(R"({"id":5,"deleted_by_user_id":7})"));
    }
};

// The moc output included below is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstServisApi)
#include "tst_servis_api.moc"

/*
 * Drives the document-parsing client against a loopback server and checks what each answer turns
 * into: a parsed document, a refusal returned as a result, a result carrying locally extracted
 * text, or a failure. A test sets the server's answers first, then waits for the call and finally
 * compares the requests the server recorded. The JSON readers, the local PDF text extraction and
 * the debug line are exercised directly, without a request. Successful results come through await,
 * failures as text through failureOf, so a test picks one of the two according to the outcome it
 * expects.
 */
#include "ponude/data/doc_parse_api.h"
#include "support/doc_parse_fixtures.h"
#include "support/failure_of.h"
#include "support/test_env.h"
#include "utils/reader_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QFloat16>
#include <QTest>

namespace tj = tesmor::json;

namespace {
// The members are built in the order written, and later ones use earlier ones: the client needs
// the server's address and the environment, the api needs the client, and the PDF is written into
// the environment's folder. Moving a member up would make it read one that does not exist yet.
// Destruction runs the other way, so the api goes before the client it was given.
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    DocParseApi api{*client};
    // The file name has a space in it, which lets the upload test check that the name reaches the
    // server unchanged.
    QString pdfPath = fixtures::writtenFile(env.dir.path(), QStringLiteral("ponuda dobavljaca.pdf"),
                                            fixtures::knownSupplierOfferPdf());

    // Answers the upload and the text post in turn; the text post's body is kept.
    void answers(int firstStatus, QString firstBody, int secondStatus = 0, QString secondBody = {})
    {
        // Captures by copy, because the handler runs after answers() has returned and its
        // parameters are gone.
        server.post("/public/doc_parse/parse.php", [=](const httplib::Request &req, httplib::Response &res) {
            // Both posts go to the same path, so the kind of body tells them apart: the upload is
            // multipart and gets the first answer, the text post is not and gets the second. The
            // choice does not depend on the order of arrival.
            const bool upload = req.is_multipart_form_data();
            const QString &body = upload ? firstBody : secondBody;
            res.status = upload ? firstStatus : secondStatus;
            res.set_content(body.toStdString(), "application/json");
        });
    }
};
// Trims the line and turns each run of whitespace into one space, so the padding between columns
// in extracted text does not decide whether a row matches.
QString simplified(const QString &t) { return t.simplified(); }
} // namespace

class TstDocParseApi : public QObject
{
    Q_OBJECT
private slots:
    // The upload, and what follows each of the server's answers.
    void parseRoad_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QString>("firstBody");
        // Rows that expect a single request leave this 0 and the second body empty; should a
        // second post be made after all, the request count of 1 no longer holds.
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("secondBody");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("outcome"); // "ok", "refused: code|error", "local: error", "fails: text"
        // The confidence is text with a decimal comma, so the "ok" rows also check that it is read
        // as the number 0.87.
        const QString parsed = QStringLiteral("{\"ok\":true,\"doc\":{\"doc_no\":\"117\"},\"confidence\":\"0,87\"}");
        QTest::newRow("422 no pdftotext: local text posted as JSON")
            << 422 << "{\"ok\":false,\"code\":\"NO_PDFTOTEXT\"}" << 200 << parsed << 2 << "ok";
        // There is no code in this answer; the mention of pdftotext in the error text is enough to
        // bring on the second post.
        QTest::newRow("500 that mentions pdftotext") << 500 << "{\"ok\":false,\"error\":\"pdftotext: not found\"}" << 200
                                                     << parsed << 2 << "ok";
        // The server's own error text is kept in the result, while the raw text is the one
        // extracted locally.
        QTest::newRow("404 no profile: local text, no second request")
            << 404 << "{\"ok\":false,\"code\":\"NO_PROFILE\",\"error\":\"Nema profila.\"}" << 0 << "" << 1
            << "local: Nema profila.";
        // The second answer gives a code but no error text, so the result carries the client's own
        // Croatian sentence.
        QTest::newRow("fallback answered no profile")
            << 422 << "{\"ok\":false,\"code\":\"NO_PDFTOTEXT\"}" << 404 << "{\"ok\":false,\"code\":\"NO_PROFILE\"}" << 2
            << QString::fromUtf8("local: Nema odgovarajućeg vendor profila za ovaj dokument.");
        // A 500 to the text post is a failure even with a JSON body, whereas the same kind of
        // answer to the upload, two rows down, is returned as the result.
        QTest::newRow("fallback refused otherwise")
            << 422 << "{\"ok\":false,\"code\":\"NO_PDFTOTEXT\"}" << 500 << "{\"ok\":false,\"error\":\"Baza\"}" << 2
            << "fails: 500";
        QTest::newRow("500 with an empty body") << 500 << "" << 0 << "" << 1 << "fails: 500";
        // The body has no code, hence nothing before the bar in the expected "|E".
        QTest::newRow("500 with a JSON body becomes the result")
            << 500 << "{\"ok\":false,\"error\":\"E\",\"detail\":\"D\",\"file\":\"parse.php\",\"line\":12}" << 0 << ""
            << 1 << "refused: |E";
        // The same code as in the 404 row, but under status 200: no local text is added, which the
        // check on rawText at the end of the refused branch confirms.
        QTest::newRow("2xx not ok comes back unchanged")
            << 200 << "{\"ok\":false,\"code\":\"NO_PROFILE\",\"error\":\"X\"}" << 0 << "" << 1 << "refused: NO_PROFILE|X";
    }
    void parseRoad()
    {
        QFETCH(int, firstStatus);
        QFETCH(QString, firstBody);
        QFETCH(int, secondStatus);
        QFETCH(QString, secondBody);
        QFETCH(int, requests);
        QFETCH(QString, outcome);
        Fixture f;
        f.answers(firstStatus, firstBody, secondStatus, secondBody);
        // Extracted before the call, so the same text can be compared with the result's rawText
        // and with the raw_text that the second post sent.
        const QString local = await(DocParseApi::extractPdfTextLocally(f.pdfPath));
        // The prefix is seven characters long, so mid(7) of "fails: 500" leaves "500", which has
        // to occur in the failure's text. "local: " has the same length.
        if (outcome.startsWith(QLatin1String("fails: "))) {
            QVERIFY(failureOf(f.api.parsePdf(f.pdfPath, 7, QStringLiteral("acme"))).contains(outcome.mid(7)));
        } else {
            const ParsedDocResponse r = await(f.api.parsePdf(f.pdfPath, 7, QStringLiteral("acme")));
            if (outcome == QLatin1String("ok")) {
                QVERIFY(r.ok);
                QCOMPARE(r.confidence, std::optional<double>(0.87));
                QCOMPARE(r.doc->docNo, std::optional<QString>(QStringLiteral("117")));
            } else if (outcome.startsWith(QLatin1String("local: "))) {
                QVERIFY(!r.ok);
                QCOMPARE(r.code, std::optional<QString>(QStringLiteral("NO_PROFILE")));
                QCOMPARE(r.error, std::optional<QString>(outcome.mid(7)));
                QCOMPARE(r.rawText, std::optional<QString>(local));
            } else {
                // "refused: " is nine characters, so "refused: |E" leaves "|E". The split keeps
                // empty parts and gives "" and "E", so both indexes below exist even without a
                // code.
                const QStringList codeAndError = outcome.mid(9).split(u'|');
                QVERIFY(!r.ok);
                QCOMPARE(r.code.value_or(QString()), codeAndError[0]);
                QCOMPARE(r.error.value_or(QString()), codeAndError[1]);
                QVERIFY(!r.rawText);
            }
        }
        // Read after either branch, so the rows that end in a failure have their request count
        // checked too.
        const auto sent = f.server.requests();
        QCOMPARE(int(sent.size()), requests);
        if (requests == 2) {
            // The text post: the user as a number, the text, the key, "1".
            const Json body = *tj::parse(QByteArray::fromStdString(sent[1].body));
            // Compared as dumped text, where the number 7 and the text "7" differ; a user id sent
            // as text would show up here.
            QCOMPARE(tj::dumpText(body), tj::dumpText(Json{{"created_by_user_id", 7},
                                                           {"raw_text", tj::s(local)},
                                                           {"vendor_key", "acme"},
                                                           {"include_raw", "1"}}));
            // Keeps what stands before the first semicolon, so a charset parameter in the header
            // does not matter.
            QCOMPARE(QString::fromStdString(sent[1].header("Content-Type")).section(u';', 0, 0),
                     QStringLiteral("application/json"));
        }
    }

    void theUploadCarriesItsFieldsAndQuery()
    {
        Fixture f;
        // The handler fills these before it answers, so they are complete once await returns. A
        // part with a file name is the document; the others are joined as "name=content;" in the
        // order of the names, since httplib keeps the parts in a map sorted by name.
        std::string fields, fileName, fileBytes;
        f.server.post("/public/doc_parse/parse.php", [&](const httplib::Request &req, httplib::Response &res) {
            for (const auto &[name, part] : req.files) {
                if (part.filename.empty())
                    fields += name + "=" + part.content + ";";
                else {
                    fileName = name + ":" + part.filename;
                    fileBytes = part.content;
                }
            }
            TestServer::json(res, Json{{"ok", true}});
        });
        // The plus sign shows the two encodings: in the query it has to go as %2B, because a bare
        // plus may be read there as a space, while the form field carries it as it is.
        QVERIFY(await(f.api.parsePdf(f.pdfPath, 7, QStringLiteral("a+b"))).ok);
        const RecordedRequest sent = f.server.lastRequest();
        QCOMPARE(QString::fromStdString(sent.target),
                 QStringLiteral("/public/doc_parse/parse.php?user_id=7&include_raw=1&vendor_key=a%2Bb"));
        QCOMPARE(fields, std::string("created_by_user_id=7;vendor_key=a+b;"));
        QCOMPARE(fileName, std::string("file:ponuda dobavljaca.pdf"));
        QCOMPARE(QByteArray::fromStdString(fileBytes), fixtures::knownSupplierOfferPdf());

        // Without a key neither the query nor the fields name one.
        fields.clear();
        // The handler appends to the fields, which is why they were cleared first. A user id of 0
        // is still sent in both places; an empty key is left out of both.
        QVERIFY(await(f.api.parsePdf(f.pdfPath, 0, QString())).ok);
        QCOMPARE(QString::fromStdString(f.server.lastRequest().target),
                 QStringLiteral("/public/doc_parse/parse.php?user_id=0&include_raw=1"));
        QCOMPARE(fields, std::string("created_by_user_id=0;"));
    }

    void aMissingFileFailsBeforeAnyRequest()
    {
        Fixture f;
        // The server would accept an upload, so the failure naming the file, together with zero
        // requests, shows that the file is opened before anything is sent.
        f.answers(200, QStringLiteral("{\"ok\":true}"));
        QVERIFY(failureOf(f.api.parsePdf(f.env.dir.filePath(QStringLiteral("nema.pdf")), 1)).contains(QLatin1String("nema.pdf")));
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("read"); // a summary, or "throws"
        // Traced: ok is the number 1 and not true, so it reads as 0; " 0,87 " is trimmed to 0.87;
        // "12.9" is cut to 12; the text "x" is no item, which leaves one; a bool quantity counts
        // as absent; the code 7 becomes text.
        QTest::newRow("comma confidence, text line, bool qty, text item skipped")
            << "{\"ok\":1,\"confidence\":\" 0,87 \",\"line\":\"12.9\",\"doc\":{\"items\":[\"x\",{\"qty\":true,"
               "\"unit_price\":\"2,5\",\"code\":7}]}}"
            << "ok=0 conf=0.87 line=12 items=1 qty=- price=2.5 code=7";
        // The expected "items=-" stands for no doc at all, as opposed to a doc with an empty list,
        // which would give "items=0".
        QTest::newRow("doc that is no object is left out") << "{\"ok\":true,\"doc\":[1]}"
                                                           << "ok=1 conf=- line=- items=-";
        // From here on a value of the wrong kind makes the whole read throw, unlike the lenient
        // numbers in the first row.
        QTest::newRow("error of the wrong kind") << "{\"error\":5}" << "throws";
        QTest::newRow("raw_text of the wrong kind") << "{\"raw_text\":[\"a\"]}" << "throws";
        QTest::newRow("vendor_key of the wrong kind") << "{\"vendor_key\":1}" << "throws";
        QTest::newRow("warnings that are no list") << "{\"warnings\":\"w\"}" << "throws";
        QTest::newRow("vendor that is no object") << "{\"doc\":{\"vendor\":\"V\"}}" << "throws";
        QTest::newRow("items that are no list") << "{\"doc\":{\"items\":{}}}" << "throws";
        QTest::newRow("doc_type of the wrong kind") << "{\"doc\":{\"doc_type\":3}}" << "throws";
    }
    void readers()
    {
        QFETCH(QString, json);
        QString read;
        try {
            const ParsedDocResponse r = ParsedDocResponse::fromJson(*tj::parse(json));
            // Prints an empty optional as "-". It is generic because it serves the decimal
            // confidence as well as the whole line number.
            auto num = [](auto o) { return o ? QString::number(*o) : QStringLiteral("-"); };
            read = QStringLiteral("ok=%1 conf=%2 line=%3 items=%4")
                       .arg(int(r.ok))
                       .arg(num(r.confidence), num(r.line),
                            r.doc ? QString::number(r.doc->items.size()) : QStringLiteral("-"));
            // The item's part is added when there is a first item to index, so rows without items
            // expect the shorter summary.
            if (r.doc && !r.doc->items.isEmpty())
                read += QStringLiteral(" qty=%1 price=%2 code=%3")
                            .arg(num(r.doc->items[0].qty), num(r.doc->items[0].unitPrice), r.doc->items[0].code);
        } catch (const tesmor::ReaderError &) {
            read = QStringLiteral("throws");
        }
        QTEST(read, "read");
    }

    void aWronglyShapedAnswerIsAFormatError()
    {
        Fixture f;
        // The status is 200 and ok is true, so the "warnings" value is the one thing that can make
        // this call fail; the failure has to name that field.
        f.answers(200, QStringLiteral("{\"ok\":true,\"warnings\":7}"));
        const QString failure = failureOf(f.api.parsePdf(f.pdfPath, 1));
        QVERIFY2(failure.contains(QLatin1String("\"warnings\" nije popis")), qPrintable(failure));
    }

    void profiles()
    {
        Fixture f;
        // Checks several things at once: the rows are read although ok is false, the bare 5 is
        // skipped, the numeric id is kept as the text "3", and enabled given as "0" means off. The
        // handler holds this variable by reference, so assigning to it between calls changes the
        // next answer.
        Json answer{{"ok", false}, {"data", {{"rows", Json::array({Json{{"id", 3}, {"vendor_key", "a"}, {"enabled", "0"}}, 5})}}}};
        f.server.get("/public/doc_parse/list.php",
                     [&](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer); });
        QList<VendorProfile> list = await(f.api.listVendorProfiles(4));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].idJson, std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(list[0].text(QStringLiteral("vendor_key")), QStringLiteral("a"));
        QVERIFY(!list[0].enabled);
        QCOMPARE(QString::fromStdString(f.server.lastRequest().target), QStringLiteral("/public/doc_parse/list.php?user_id=4"));
        // The rows may also stand at the top level instead of under "data".
        answer = Json{{"rows", Json::array({Json{{"vendor_key", "b"}}})}};
        QCOMPARE(await(f.api.listVendorProfiles(4)).size(), 1);
        // An answer without any rows is an empty list and no failure; a "data" that is itself a
        // list, as in the next answer, does fail.
        answer = Json{{"ok", true}};
        QCOMPARE(await(f.api.listVendorProfiles(4)).size(), 0);
        answer = Json{{"data", Json::array()}};
        QVERIFY(!failureOf(f.api.listVendorProfiles(4)).isEmpty());
    }

    // A refused save raises the server's text instead of passing as saved.
    void upsert()
    {
        Fixture f;
        Json answer{{"ok", true}};
        f.server.post("/public/doc_parse/upsert.php",
                      [&](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer); });
        await(f.api.upsertVendorProfile(Json{{"vendor_key", "a"}}, 9));
        // Compared byte by byte, so the order counts too: the user id is added after the caller's
        // own keys.
        QCOMPARE(QByteArray::fromStdString(f.server.lastRequest().body), QByteArray("{\"vendor_key\":\"a\",\"created_by_user_id\":9}"));
        answer = Json{{"ok", false}, {"error", "Ključ je zauzet."}};
        QCOMPARE(failureOf(f.api.upsertVendorProfile(Json{{"vendor_key", "a"}}, 9)), QString::fromUtf8("Ključ je zauzet."));
    }

    void localTextKeepsPagesInOrderAndRowsWhole()
    {
        const QString text = DocParseApi::extractPdfText(fixtures::longOfferPdf(3));
        const qsizetype p1 = text.indexOf(QLatin1String("Stranica 1")), p2 = text.indexOf(QLatin1String("Stranica 2")),
                        p3 = text.indexOf(QLatin1String("Stranica 3"));
        // indexOf gives -1 for a missing page. Testing p1 against 0 covers the first page, and the
        // comparisons then fail if either later page is missing.
        QVERIFY(p1 >= 0 && p1 < p2 && p2 < p3);
        const QString known = DocParseApi::extractPdfText(fixtures::knownSupplierOfferPdf());
        QStringList lines;
        for (const QString &l : known.split(u'\n'))
            lines << simplified(l);
        // Each printed row has to be found as one whole line; a row whose cells were split over
        // two lines would not match.
        for (const QString &printed : fixtures::knownSupplierOfferLines())
            QVERIFY2(lines.contains(printed), qPrintable(printed));
    }

    // Bytes before the header (a mail gateway's or a scanner's prefix) do
    // not make a PDF unreadable.
    void aPrefixBeforeTheHeaderIsRead()
    {
        TestEnv env;
        // The header of the PDF now starts 352 bytes into the file: 52 bytes of header lines and
        // 300 spaces. The byte offsets stored inside the PDF are therefore off by that much when
        // counted from the start of the file.
        const QByteArray prefix = "X-Scanner: Ured 2\r\nContent-Type: application/pdf\r\n\r\n" + QByteArray(300, ' ');
        const QString path = fixtures::writtenFile(env.dir.path(), QStringLiteral("sken.pdf"),
                                                   prefix + fixtures::knownSupplierOfferPdf());
        const QString text = await(DocParseApi::extractPdfTextLocally(path));
        QStringList lines;
        for (const QString &l : text.split(u'\n'))
            lines << simplified(l);
        QVERIFY2(lines.contains(fixtures::knownSupplierOfferLines().first()), qPrintable(text.left(400)));
    }

    void unreadableFilesFailInCroatian_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // The space after \x04 ends the hex escape, which would otherwise take in any hex digits
        // that follow it.
        QTest::newRow("not a PDF") << QByteArray("PK\x03\x04 zip") << "Datoteka nije PDF dokument.";
        // Starts with a PDF header, so it gets past the "not a PDF" answer and fails on its
        // content. The expected text is the beginning of a sentence, hence the contains below.
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj <<>> garbage") << QString::fromUtf8("PDF je oštećen");
    }
    void unreadableFilesFailInCroatian()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        TestEnv env;
        const QString path = fixtures::writtenFile(env.dir.path(), QStringLiteral("x.pdf"), bytes);
        QVERIFY2(failureOf(DocParseApi::extractPdfTextLocally(path)).contains(error),
                 qPrintable(failureOf(DocParseApi::extractPdfTextLocally(path))));
    }

    void debugLinesAreCut()
    {
        // The limit of 800 applies to the text and not to the label in front. Exactly 800
        // characters stay uncut: the 15 of "[doc_parse] t: " and 800 make 815, with no dots added.
        QCOMPARE(DocParseApi::_debugLine(QStringLiteral("t"), QString(2000, u'x')),
                 QStringLiteral("[doc_parse] t: ") + QString(800, u'x') + QStringLiteral("..."));
        QCOMPARE(DocParseApi::_debugLine(QStringLiteral("t"), QString(800, u'x')).size(), 815);
    }
};

// The PDF fixtures are drawn, which needs the fonts of a GUI application.
QTEST_MAIN(TstDocParseApi)
#include "tst_doc_parse_api.moc"

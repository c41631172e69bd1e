/*
 * Checks what a support request looks like on its three ways out: a plain-text mail body, a mailto
 * link and a JSON post. The body and the link come from static builders, and their text is
 * compared exactly. The post goes through the API client to a test HTTP server, which shows the
 * bytes received and then answers with an error status.
 */
#include "core/api/api_exception.h"
#include "core/support/support_api.h"
#include "core/support/support_mail_service.h"
#include "support/test_env.h"

#include <QTest>

class TstSupport : public QObject
{
    Q_OBJECT
private slots:
    void plainBody()
    {
        // The arguments run version, message, platform, subject, user. Null, a blank and a
        // no-break space must each end up as a dash, so trimming has to cover Unicode spaces too.
        const QString empty = SupportMailService::buildPlainBody(QString(), QStringLiteral(" "), QString(), QString(),
                                                                 QStringLiteral("\u00A0"));
        const QStringList lines = empty.split(QStringLiteral("\r\n"));
        // The closing note is piece 13 of 14, so the body ends without a line break; a trailing CR
        // LF would add a fifteenth, empty piece.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[0], QStringLiteral("TESMOR — PODRŠKA"));
        QCOMPARE(lines[1], QStringLiteral("----------------"));
        QCOMPARE(lines[3], QStringLiteral("Korisnik: —"));
        QCOMPARE(lines[4], QStringLiteral("Tema: —"));
        QCOMPARE(lines[7], QStringLiteral("—"));
        QCOMPARE(lines[10], QStringLiteral("Verzija: —"));
        QCOMPARE(lines[13], QStringLiteral("Napomena: dodaj screenshot ako treba."));
        const QString full = SupportMailService::buildPlainBody(" 1.4.2 ", " Ne radi ispis \n", "windows", " Ispis ", "Ana");
        QVERIFY(full.contains(QStringLiteral("\r\nKorisnik: Ana\r\nTema: Ispis\r\n\r\nOpis problema:\r\nNe radi ispis\r\n")));
        QVERIFY(full.contains(QStringLiteral("Verzija: 1.4.2\r\nPlatforma: windows\r\n")));
    }

    void mailLink()
    {
        // Left bare, "&" and "=" in the text would read as further query fields, so they must be
        // percent-encoded; "č" goes out as its UTF-8 bytes C4 8D.
        const QUrl url = SupportMailService::mailtoUrl(QStringLiteral("a b\r\nč&=?"));
        QVERIFY(url.isValid());
        QCOMPARE(QString::fromLatin1(url.toEncoded()),
                 QStringLiteral("mailto:podrska@tesmor.hr?subject=Tesmor%20%E2%80%94%20Podr%C5%A1ka"
                                "&body=a%20b%0D%0A%C4%8D%26%3D%3F"));
    }

    void sendSupportMail()
    {
        TestServer server;
        TestEnv env;
        auto api = env.client(server.baseUrl());
        SupportApi support(*api);
        // The handler captures this by reference, so a later change alters the answer of the same
        // route.
        std::atomic<int> status{200};
        server.post("/public/support/send_support_mail.php", [&](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "mail down"}}, status);
        });
        // The subject is not part of the request; "ok": false still counts as delivered.
        await(support.sendSupportMail(std::nullopt, QStringLiteral("  Ne radi ispis  "), QStringLiteral(" "),
                                      QStringLiteral(" Ana ")));
        // Compared as raw text, so key order counts as well. A missing version is sent as an empty
        // string, a blank platform as "windows".
        QCOMPARE(server.lastRequest().body,
                 std::string(R"({"username":"Ana","message":"Ne radi ispis","app_version":"","platform":"windows"})"));
        await(support.sendSupportMail(QStringLiteral("1.4.2"), QStringLiteral("x"), QStringLiteral("linux"), std::nullopt));
        QCOMPARE(server.lastRequest().body,
                 std::string(R"({"username":"","message":"x","app_version":"1.4.2","platform":"linux"})"));
        status = 502;
        // The JSON answer is the same as before; only the HTTP status makes the call throw.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(support.sendSupportMail(std::nullopt, "x", "windows", std::nullopt)));
    }
};

QTEST_GUILESS_MAIN(TstSupport)
#include "tst_support.moc"

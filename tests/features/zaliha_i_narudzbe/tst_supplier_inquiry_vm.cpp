// The supplier inquiry against a stand-in server: defaults and templates from
// the preferences, the Reply-To list, the stored and the typed addresses,
// the request as sent and a refused send.
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/vm/supplier_inquiry_vm.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

// Both handlers capture this and read stored and refuse when a request arrives. A test may
// therefore change either after construction, but the object must stay at its address while the
// server runs.
struct InquiryServer
{
    TestServer server;
    Json stored = Json::array({"Nabava@Dobavljac.hr", "prodaja@dobavljac.hr"});
    bool refuse = false;
    InquiryServer()
    {
        server.get("/public/primke_supplier_emails.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", stored}});
        });
        server.post("/public/order_send_supplier_inquiry.php", [this](const httplib::Request &, httplib::Response &res) {
            if (refuse)
                TestServer::json(res, Json{{"ok", false}, {"error", "Mail server ne odgovara"}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
    }
    // Goes through the recorded requests in order and overwrites the result each time, so the
    // latest inquiry wins. With none sent the result is a null Json, so check that the send
    // succeeded before reading keys from it.
    Json lastInquiry() const
    {
        Json last;
        for (const auto &r : server.requests())
            if (r.path == "/public/order_send_supplier_inquiry.php")
                last = Json::parse(r.body);
        return last;
    }
};

// Builds a group for order 42 in which the first line occurs twice and the second has no SKU. The
// quantities are 30, 10 and 30.
SupplierInquiryVM::Group group(std::optional<qint64> supplierId)
{
    OrderAdminLine a;
    a.qty = 30;
    a.sku = QStringLiteral("K1");
    OrderAdminLine b;
    b.qty = 10;
    return {{a, b, a}, 42, supplierId, QStringLiteral("ACME")};
}

} // namespace

class TstSupplierInquiryVM : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWithoutPreferences()
    {
        // The locals are destroyed in reverse order: the view model goes first, then the API, the
        // client, the environment and the server. Keep this order, as each is built from those
        // above it.
        InquiryServer s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        StockApi api(*client);
        SupplierInquiryVM vm(api, *env.prefs, group(std::nullopt));
        QCOMPARE(vm.subject(), QStringLiteral("Tesmor — Upit za ponudu"));
        QCOMPARE(vm.message(), QStringLiteral("Molim ponudu za sljedeće stavke:\n"));
        QCOMPARE(vm.standardRequestText(), QStringLiteral("Molimo cijenu, rok isporuke i minimalnu količinu (ako postoji)."));
        QVERIFY(vm.includeSignature() && vm.includeStandardRequest() && vm.includeAutoNote());
        // 30 + 10 + 30 = 70: the repeated line counts both times and is not merged.
        QCOMPARE(vm.totalQty(), 70);
        // Without a supplier id no addresses are asked for.
        await(vm.start());
        QCOMPARE(vm.addressState(), SupplierInquiryVM::Addresses::loaded);
        QVERIFY(vm.storedAddresses().isEmpty());
        QCOMPARE(s.server.requestCount(), size_t(0));
        // Nobody chosen: nothing is sent.
        QVERIFY(!await(vm.send()));
        QCOMPARE(vm.error(), std::optional<QString>(QStringLiteral("Odaberite barem jednog primatelja.")));
        // The count is still 0, so the check for recipients comes before any request goes out.
        QCOMPARE(s.server.requestCount(), size_t(0));
    }

    // Each row gives a stored subject template and the subject expected for order 42 and supplier
    // ACME. A template of blanks counts as not set and yields the default; otherwise the
    // placeholders are filled in and the outer blanks cut.
    void templates_data()
    {
        QTest::addColumn<QString>("subjectTpl");
        QTest::addColumn<QString>("subject");
        QTest::newRow("placeholders") << "Upit {orderId} – {supplierName}" << "Upit 42 – ACME";
        QTest::newRow("blanks only") << "   " << "Tesmor — Upit za ponudu";
        QTest::newRow("trimmed") << "  {supplierName}  " << "ACME";
    }
    void templates()
    {
        QFETCH(QString, subjectTpl);
        QFETCH(QString, subject);
        InquiryServer s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        StockApi api(*client);
        env.prefs->setString(QStringLiteral("order_inquiry_subject_tpl_v1"), subjectTpl);
        // The blanks at both ends are cut, giving "Narudžba 42". The built-in message, by
        // contrast, keeps its closing line break, as defaultsWithoutPreferences shows.
        env.prefs->setString(QStringLiteral("order_inquiry_message_tpl_v1"), QStringLiteral(" Narudžba {orderId} "));
        env.prefs->setString(QStringLiteral("order_inquiry_stdreq_text_v1"), QString());
        SupplierInquiryVM vm(api, *env.prefs, group(3));
        QCOMPARE(vm.subject(), subject);
        QCOMPARE(vm.message(), QStringLiteral("Narudžba 42"));
        QCOMPARE(vm.standardRequestText(), QString());
    }

    void theRequestAsSent()
    {
        InquiryServer s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        StockApi api(*client);
        // Trimmed and in lower case the first two entries are the same address, so one remains.
        // The third has no "@" and drops out.
        env.prefs->setStringList(QStringLiteral("order_inquiry_reply_to_v1"),
                                 {QStringLiteral(" Nabava@Tesmor.hr"), QStringLiteral("nabava@tesmor.hr "),
                                  QStringLiteral("bez-manjkavog")});
        env.prefs->setBool(QStringLiteral("order_inquiry_include_autonote_v1"), false);
        SupplierInquiryVM vm(api, *env.prefs, group(3));
        QCOMPARE(vm.replyTo(), QStringList{QStringLiteral("nabava@tesmor.hr")});
        // The stored addresses arrive here and are all marked as chosen, so a choice can be taken
        // back only after this call has finished.
        await(vm.start());
        // Every stored address starts chosen.
        QCOMPARE(vm.storedAddresses().size(), 2);
        QVERIFY(vm.isChosen(QStringLiteral("Nabava@Dobavljac.hr")));
        vm.setChosen(QStringLiteral("prodaja@dobavljac.hr"), false);
        // A typed text without "@" is refused; one with it is taken as typed.
        vm.setManualText(QStringLiteral("krivo"));
        vm.addManualRecipient();
        QCOMPARE(vm.error(), std::optional<QString>(QStringLiteral("Unesite ispravan e-mail.")));
        // The outer blanks go but the capitals stay, unlike in the Reply-To list, which is put in
        // lower case. Once accepted, the address clears both the earlier error and the text field.
        vm.setManualText(QStringLiteral(" Zeta@Firma.hr "));
        vm.addManualRecipient();
        QVERIFY(!vm.error());
        QCOMPARE(vm.manualText(), QString());
        QVERIFY(!vm.storedAddresses().contains(QStringLiteral("Zeta@Firma.hr")));
        // The standard request switched off leaves its text out.
        vm.setIncludeStandardRequest(false);
        QVERIFY(await(vm.send()));
        const Json sent = s.lastInquiry();
        QCOMPARE(sent["order_id"], Json(42));
        // Of the two stored addresses one was switched off above; the other goes out in its stored
        // spelling, together with the typed one.
        QCOMPARE(sent["recipients"], Json::array({"Nabava@Dobavljac.hr", "Zeta@Firma.hr"}));
        QCOMPARE(sent["supplier_id"], Json(3));
        QCOMPARE(sent["supplier_name"], Json("ACME"));
        QCOMPARE(sent["reply_to"], Json::array({"nabava@tesmor.hr"}));
        QCOMPARE(sent["include_standard_request"], Json(false));
        // The key itself must be missing; an empty text under it would fail here.
        QVERIFY(!sent.contains("standard_request_text"));
        QCOMPARE(sent["include_auto_note"], Json(false));
        QCOMPARE(sent["subject"], Json("Tesmor — Upit za ponudu"));
        QCOMPARE(vm.sentMessage(),
                 QStringLiteral("Upit je poslan na 2 primatelja:\n\nNabava@Dobavljac.hr\nZeta@Firma.hr"));
    }

    // After the server answers ok false, its error text appears behind a fixed prefix, the sending
    // flag is off again, and the edited subject and both recipients are still there for another
    // try.
    void aRefusedSendKeepsEverything()
    {
        InquiryServer s;
        s.refuse = true;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        StockApi api(*client);
        SupplierInquiryVM vm(api, *env.prefs, group(3));
        await(vm.start());
        vm.setSubject(QStringLiteral("Moj predmet"));
        QVERIFY(!await(vm.send()));
        QCOMPARE(vm.error(), std::optional<QString>(QStringLiteral("Greška pri slanju: Mail server ne odgovara")));
        QVERIFY(!vm.sending());
        QCOMPARE(vm.subject(), QStringLiteral("Moj predmet"));
        QCOMPARE(vm.recipients().size(), 2);
    }

    void uniqEmails()
    {
        QCOMPARE(SupplierInquiryVM::uniqEmails({QStringLiteral("b@x.hr"), QStringLiteral(" A@x.hr"), QStringLiteral("a@x.hr"),
                                                QStringLiteral(""), QStringLiteral("nije")}),
                 (QStringList{QStringLiteral("a@x.hr"), QStringLiteral("b@x.hr")}));
    }
};

// The guiless main creates a QCoreApplication, which is enough because no widget is built here.
// The moc include must follow the class, since a Q_OBJECT class declared in a .cpp has its
// generated code compiled in this way.
QTEST_GUILESS_MAIN(TstSupplierInquiryVM)
#include "tst_supplier_inquiry_vm.moc"

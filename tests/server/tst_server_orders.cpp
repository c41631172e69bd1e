// The stand-in server's purchase orders as the stock screens and the orders
// administration use them: a sent draft with its mail in the outbox, the
// attachment upload, the administration for admins and managers only, and
// the supplier inquiry.
#include "core/stock/stock_api.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QFile>
#include <QSet>
#include <QTest>

// Drives one running server through StockApi and checks the outcome from two sides: what the API
// answers, and what the server's database file holds when read through DemoDb. The server starts
// before the first test function and stops after the last, so orders and mails written by one
// function are still there for the next; counts are therefore lower bounds or limited to one order
// id. Each function has its own TestEnv and signs in first, because the signed-in user's role
// decides which order calls succeed. Expected refusals go through failureOf, which hands back the
// failure as text.
class TstServerOrders : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env, const char *user)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        Json login{{"username", user}, {"password", "demo-pass"}};
        await(client->postJson(QStringLiteral("/auth/login.php"), std::move(login)));
        return client;
    }
    // Only the SKU and the quantity vary. The fixed unit cost of 2.5 is what the line value in
    // managerChangesStatusQuantitiesAndDeletes is worked out from, so changing it here breaks that
    // check.
    static OrderDraftLine line(const QString &sku, qint64 qty)
    {
        OrderDraftLine l;
        l.sku = sku;
        l.naziv = QStringLiteral("Artikl ") + sku;
        l.supplierId = 2;
        l.supplierName = QStringLiteral("Dobavljač B");
        l.unitCost = 2.5;
        l.qty = qty;
        return l;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void seededOrdersInEveryStatus()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        StockApi api(*client);
        const OrderAdminList list = await(api.fetchOrderAdminList());
        // A lower bound, because the database is shared and other functions add orders of their
        // own.
        QVERIFY(list.items.size() >= 12);
        QSet<QString> statuses;
        for (const auto &o : list.items)
            statuses << o.status;
        // Set equality works both ways: a status that no seeded order has fails the test, and so
        // does an order with a status outside these six.
        QCOMPARE(statuses, (QSet<QString>{"draft", "submitted", "received", "in_progress", "accepted", "rejected"}));
        const OrderAdminDetail d = await(api.fetchOrderAdminDetail(list.items.first().id));
        QVERIFY(!d.lines.isEmpty());
        // The header's line count has to agree with the lines delivered in the same answer.
        QCOMPARE(d.order.totalLines, qint64(d.lines.size()));
        QVERIFY(!await(api.fetchOrderRecipients()).isEmpty());
    }

    void aSentDraftIsMailedWithItsAttachment()
    {
        TestEnv env;
        auto client = signedIn(env, "korisnik");
        StockApi api(*client);
        // The first argument is the user id that goes into the request. 99 is deliberately not the
        // signed-in user, and the creator query below shows whose id was stored.
        const int id = await(api.sendOrder(99, {line(QStringLiteral("X1"), 3), line(QStringLiteral("X2"), 1)}));
        QVERIFY(id > 0);
        const QString path = m_server.filePath(QStringLiteral("narudzba_test.xlsx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text has no zero byte, so the array takes in all 26 characters. The outbox row is
        // later expected to give this same size for the attachment.
        const QByteArray bytes("PK\x03\x04 not really a workbook");
        f.write(bytes);
        // Closing writes out what QFile still buffers. Without it the upload could read a shorter
        // file and the size check would fail.
        f.close();
        // To the order recipients kept on the server, as the send dialog offers them.
        await(api.sendOrderEmailWithAttachment(path, QStringLiteral("narudzba_1_2.xlsx"), id,
                                               {QStringLiteral("nabava@tesmor.local")}));
        await(api.sendOrderEmail(id, {QStringLiteral("voditelj@tesmor.local")}));
        DemoDb db(m_server.dbPath().toStdString());
        // The order is the signed-in user's, whatever id the body names.
        const auto creator = db.column("SELECT u.username FROM purchase_orders o JOIN users u ON u.id = "
                                       "o.created_by_user_id WHERE o.id = ?",
                                       {std::to_string(id)});
        QCOMPARE(QString::fromStdString(creator.at(0).value_or("")), QStringLiteral("korisnik"));
        // Each mail, with or without its file, names the user who sent it.
        const auto mails = db.column("SELECT recipients_json || '|' || COALESCE(attachment_name, '') || '|' || "
                                     "COALESCE(attachment_size, 0) || '|' || COALESCE(u.username, '-') FROM order_outbox "
                                     "m LEFT JOIN users u ON u.id = m.sent_by_user_id WHERE m.order_id = ? ORDER BY m.id",
                                     {std::to_string(id)});
        QCOMPARE(mails.size(), size_t(2));
        QCOMPARE(QString::fromStdString(mails[0].value_or("")),
                 QStringLiteral("[\"nabava@tesmor.local\"]|narudzba_1_2.xlsx|%1|korisnik").arg(bytes.size()));
        // A mail without a file leaves the name empty and the size 0, hence the two bars side by
        // side.
        QCOMPARE(QString::fromStdString(mails[1].value_or("")), QStringLiteral("[\"voditelj@tesmor.local\"]||0|korisnik"));
        // A bad recipient, an address that is no order recipient and an
        // unknown order are refused, the second with the address named.
        QVERIFY(!failureOf(api.sendOrderEmail(id, {QStringLiteral("nije-adresa")})).isEmpty());
        QVERIFY(failureOf(api.sendOrderEmailWithAttachment(path, QStringLiteral("n.xlsx"), id, {QStringLiteral("a@b.hr")}))
                    .contains(QStringLiteral("Adresa nije među primateljima narudžbi: a@b.hr")));
        QVERIFY(!failureOf(api.sendOrderEmail(999999, {QStringLiteral("nabava@tesmor.local")})).isEmpty());
        // Still the two mails from above: the bad recipient and the address outside the list left
        // no row behind for this order.
        QCOMPARE(db.column("SELECT id FROM order_outbox WHERE order_id = ?", {std::to_string(id)}).size(), size_t(2));
    }

    void orderAdministrationIsForAdminsAndManagers()
    {
        TestEnv env;
        auto client = signedIn(env, "korisnik");
        // All five calls must fail with the same text, so the refusal comes from the role and not
        // from the order ids or values passed. Note the argument order: updateOrderAdmin takes the
        // order before the user, deleteOrderAdmin the user before the order.
        StockApi api(*client);
        for (const QString &failure :
             {failureOf(api.fetchOrderAdminList()), failureOf(api.fetchOrderAdminDetail(1)),
              failureOf(api.updateOrderAdmin(1, 3, std::nullopt, QStringLiteral("x"), QStringLiteral("accepted"))),
              failureOf(api.deleteOrderAdmin(3, 1)), failureOf(api.fetchOrderAdminCount())})
            QCOMPARE(failure, QStringLiteral("Nemate ovlasti: to smiju samo administrator i menadžer"));
    }

    void managerChangesStatusQuantitiesAndDeletes()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        StockApi api(*client);
        // The test edits and deletes an order of its own, which leaves the seeded ones as the
        // other functions expect them.
        const int id = await(api.sendOrder(1, {line(QStringLiteral("Y1"), 5)}));
        const OrderAdminDetail d = await(api.fetchOrderAdminDetail(id));
        // The server assigns line ids, so the order has to be fetched before a quantity can be
        // changed.
        const qint64 lineId = d.lines.at(0).id;
        const QList<OrderLineQuantity> lines{{lineId, 12}};
        await(api.updateOrderAdmin(id, 2, lines, QStringLiteral("Napomena"), QStringLiteral("accepted")));
        const OrderAdminDetail after = await(api.fetchOrderAdminDetail(id));
        QCOMPARE(after.order.status, QStringLiteral("accepted"));
        QCOMPARE(after.order.note, std::optional<QString>(QStringLiteral("Napomena")));
        QCOMPARE(after.lines.at(0).qty, qint64(12));
        // The value follows the new quantity: 12 × 2.5 = 30.0, where the original 5 pieces gave
        // 12.5.
        QCOMPARE(after.lines.at(0).lineValue, std::optional<double>(30.0));
        QCOMPARE(after.order.lastModifiedByUsername, std::optional<QString>(QStringLiteral("manager")));
        // A negative quantity is refused with the server's reason.
        const QList<OrderLineQuantity> negative{{lineId, -3}};
        QVERIFY(failureOf(api.updateOrderAdmin(id, 2, negative, QString(), std::nullopt))
                    .contains(QStringLiteral("Količina ne može biti negativna")));
        await(api.deleteOrderAdmin(2, id));
        QVERIFY(!failureOf(api.fetchOrderAdminDetail(id)).isEmpty());
    }

    void supplierInquiryGoesToTheOutbox()
    {
        TestEnv env;
        auto client = signedIn(env, "manager");
        StockApi api(*client);
        // A seeded order line whose supplier has stored purchase addresses.
        const OrderAdminList list = await(api.fetchOrderAdminList());
        OrderAdminDetail d;
        OrderAdminLine chosen;
        QStringList addresses;
        // Searches from the end of the list. The inner break leaves only the lines loop; the outer
        // loop then stops because addresses is no longer empty, before another fetch could
        // overwrite d. After a hit, d, chosen and addresses therefore belong together.
        for (auto it = list.items.crbegin(); it != list.items.crend() && addresses.isEmpty(); ++it) {
            d = await(api.fetchOrderAdminDetail(it->id));
            for (const OrderAdminLine &l : d.lines) {
                if (!l.supplierId)
                    continue;
                addresses = await(api.fetchPrimkeSupplierEmails(*l.supplierId));
                if (!addresses.isEmpty()) {
                    chosen = l;
                    break;
                }
            }
        }
        QVERIFY(!addresses.isEmpty());
        // Dereferencing is allowed here because the QVERIFY above returns from the function when
        // no line was found, and lines without a supplier were skipped in the search.
        const qint64 supplierId = *chosen.supplierId;
        // The supplier's purchase addresses, not every supplier's.
        for (const QString &a : addresses)
            QVERIFY2(a.contains(QStringLiteral("@dobavljac%1.hr").arg(supplierId)), qPrintable(a));
        StockApi::SupplierInquiry inquiry;
        inquiry.orderId = d.order.id;
        inquiry.recipients = addresses;
        inquiry.supplierId = supplierId;
        inquiry.supplierName = chosen.supplierName.value_or(QString());
        inquiry.subject = QStringLiteral("Upit");
        inquiry.replyTo = {QStringLiteral("nabava@tesmor.hr")};
        inquiry.standardRequestText = QStringLiteral("Molimo cijenu.");
        await(api.sendSupplierInquiryEmail(inquiry));
        DemoDb db(m_server.dbPath().toStdString());
        // The newest inquiry is the one just sent. Subject and reply address come first in the
        // joined text so that startsWith can check them exactly, while the body after them is only
        // searched for the request text and the SKU.
        const auto body = db.column("SELECT subject || '|' || reply_to_json || '|' || body FROM order_outbox WHERE "
                                    "kind = 'inquiry' ORDER BY id DESC LIMIT 1");
        const QString text = QString::fromStdString(body.at(0).value_or(""));
        QVERIFY2(text.startsWith(QStringLiteral("Upit|[\"nabava@tesmor.hr\"]|")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Molimo cijenu.")));
        QVERIFY(text.contains(chosen.sku.value_or(QStringLiteral("?"))));
    }
};

// Runs the test functions without a GUI, in the order they are declared. The .moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstServerOrders)
#include "tst_server_orders.moc"

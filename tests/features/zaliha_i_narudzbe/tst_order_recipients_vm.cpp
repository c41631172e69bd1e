// The order dialog's recipients over real HTTP: all of them chosen when they
// arrive, a failed read said in the dialog's words, loading ended either way,
// and the choices the send takes.
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/vm/order_recipients_vm.h"
#include "support/test_env.h"

#include <QTest>

// Each data row gets its own server, client and view model, so no choice or error carries over
// from one row to the next.
class TstOrderRecipientsVM : public QObject
{
    Q_OBJECT
private slots:
    void readAndChoose_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("error");

        QTest::newRow("two recipients") << 200 << QStringList{"nabava@tesmor.hr", "voditelj@tesmor.hr"} << QString();
        QTest::newRow("none") << 200 << QStringList{} << QString();
        // Only the fixed start of the message is given; the detail after it is the client's, so
        // the test asks for this prefix and at least one more character.
        QTest::newRow("server down") << 503 << QStringList{} << QStringLiteral("Greška pri učitavanju primatelja: ");
    }
    void readAndChoose()
    {
        QFETCH(int, status);
        QFETCH(QStringList, recipients);
        QFETCH(QString, error);
        TestServer server;
        // The handler reads the fetched locals by reference; they are declared before the server
        // and so outlive it.
        server.get("/public/order_recipients.php", [&](const httplib::Request &, httplib::Response &res) {
            Json list = Json::array();
            for (const QString &r : recipients)
                list.push_back(r.toStdString());
            TestServer::json(res, status == 200 ? Json{{"ok", true}, {"data", list}} : Json{{"error", "down"}}, status);
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        StockApi api(*client);
        OrderRecipientsVM vm(api);
        // Loading is already on before load() is called, so the dialog does not show an empty list
        // as the result.
        QVERIFY(vm.loading());

        await(vm.load());
        QVERIFY(!vm.loading());
        QCOMPARE(vm.recipients(), recipients);
        QCOMPARE(vm.selection(), recipients); // every one chosen the first time they show
        if (error.isEmpty()) {
            QVERIFY(!vm.error());
        } else {
            QVERIFY(vm.error());
            QVERIFY2(vm.error()->startsWith(error) && vm.error()->size() > error.size(), qPrintable(*vm.error()));
        }

        // The rows without recipients end here, because first() needs a list that is not empty.
        if (recipients.isEmpty())
            return;
        vm.toggleRecipient(recipients.first());
        QCOMPARE(vm.selection(), recipients.mid(1));
        vm.toggleRecipient(recipients.first());
        // Only the size is compared, which leaves open where the address chosen again is placed.
        QCOMPARE(vm.selection().size(), recipients.size());
        QVERIFY(!vm.attach());
        vm.toggleAttach();
        QVERIFY(vm.attach());
    }
};

QTEST_GUILESS_MAIN(TstOrderRecipientsVM)
#include "tst_order_recipients_vm.moc"

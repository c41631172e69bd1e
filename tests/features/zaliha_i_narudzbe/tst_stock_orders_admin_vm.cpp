// The orders administration against a stand-in server: statuses, supplier
// groups, dates, quantity edits, status changes, deletion, a refused change,
// overlapping selections, and the four exports with their folder.
#include "support/shown_text.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "features/zaliha_i_narudzbe/utils/order_exporter.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "support/test_env.h"
#include "support/xlsx_test_reader.h"

#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QtTest>
#include <mutex>

namespace {

Json lineJson(qint64 id, const char *supplier, qint64 qty, Json cost = nullptr)
{
    Json l{{"id", id}, {"sku", "SKU" + std::to_string(id)}, {"naziv", "Artikl " + std::to_string(id)}, {"qty", qty},
           {"supplier_name", supplier ? Json(supplier) : Json(nullptr)}, {"unit_cost", cost}};
    return l;
}

// Keeps the orders in memory and answers the four order endpoints from them. The handlers run
// outside the test's own flow, so they take `mutex`; a test sets the fields without it and must
// therefore do so while no request is running.
struct AdminServer
{
    TestServer server;
    std::mutex mutex;
    Json orders = Json::array();
    std::map<qint64, Json> lines;
    bool refuseUpdate = false;
    qint64 slowOrder = 0; // answers "order_get" for it once `slowGate` opens
    // Made from `server`, so it has to stay declared after it: members are initialised in
    // declaration order.
    Latch slowGate = server.latch();
    // The posted update bodies in order of arrival, refused ones included.
    std::vector<Json> updates;

    AdminServer()
    {
        server.get("/public/order_list.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"items", orders}}}});
        });
        server.get("/public/order_get.php", [this](const httplib::Request &req, httplib::Response &res) {
            const qint64 id = std::stoll(req.get_param_value("id"));
            // The wait comes before the lock. If the held request owned `mutex`, the answer for a
            // second order would block too, and the test of overlapping selections could never
            // finish its second selection.
            if (id == slowOrder)
                slowGate.wait();
            std::lock_guard lock(mutex);
            Json order;
            for (const Json &o : orders)
                if (o["id"] == id)
                    order = o;
            // An unknown id is answered with a null order and null lines, since `lines[id]`
            // creates an empty entry.
            TestServer::json(res, Json{{"ok", true}, {"data", {{"order", order}, {"lines", lines[id]}}}});
        });
        server.post("/public/order_update.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            // Stored before the refusal is decided, so a test can see what was sent in either
            // case.
            updates.push_back(TestServer::bodyJson(req));
            if (refuseUpdate) {
                TestServer::json(res, Json{{"ok", false}, {"error", "Količina ne može biti negativna"}});
                return;
            }
            // Only a status is applied to the stored order. Quantities and notes are recorded in
            // `updates` but not kept, so a reload after a save returns the first values, and tests
            // have to check what was saved on the sent body.
            const Json b = updates.back();
            for (Json &o : orders)
                if (o["id"] == b["id"] && b.contains("status"))
                    o["status"] = b["status"];
            TestServer::json(res, Json{{"ok", true}});
        });
        server.del("/public/order_delete.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            const Json b = TestServer::bodyJson(req);
            // Rebuilds the list without the given id. An id that is not there changes nothing and
            // is still answered with ok.
            Json kept = Json::array();
            for (const Json &o : orders)
                if (o["id"] != b["id"])
                    kept.push_back(o);
            orders = kept;
            TestServer::json(res, Json{{"ok", true}});
        });
    }
    // `path` is the file name alone, such as "order_get.php". Requests are counted from the start
    // of the fixture and for whatever order they ask about.
    size_t count(const std::string &path) const
    {
        size_t n = 0;
        for (const auto &r : server.requests())
            n += r.path == "/public/" + path;
        return n;
    }
};

// The member order matters: the client needs the server's address, `api` needs the client, and
// `vm` needs `api` and the preferences. Destruction runs in reverse, so the view model goes before
// what it refers to.
struct Fixture
{
    AdminServer admin;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    StockApi api;
    StockOrdersAdminVM vm;
    QStringList snacks;
    bool confirm = true;

    Fixture() : client(env.client(admin.server.baseUrl())), api(*client), vm(api, *env.prefs)
    {
        // Changes and deletion need this preference; a test that removes it gets the missing-user
        // error instead of a request.
        env.prefs->setInt(QStringLiteral("user_id"), 9);
        admin.orders = Json::array({Json{{"id", 1}, {"status", "submitted"}, {"note", "stara"}},
                                    Json{{"id", 2}, {"status", "received"}}});
        // The supplier is "Alfa" twice, once padded with blanks and once null, to exercise
        // grouping. Every quantity is 5, so an edited value is easy to tell from a kept one.
        admin.lines[1] = Json::array({lineJson(11, "Alfa", 5, 2.5), lineJson(12, "Alfa", 5), lineJson(13, " Alfa ", 5),
                                      lineJson(14, nullptr, 5)});
        admin.lines[2] = Json::array({lineJson(21, "Beta", 1)});
        vm.setSnack([this](const QString &m, StockSnackKind, int) { snacks << m; });
        // Reads `confirm` when the question is asked, so a test can change the answer between two
        // deletions.
        vm.setConfirmDelete([this](qint64) -> QCoro::Task<bool> { co_return bool(confirm); });
    }
};

// A null `supplier` leaves the field unset, while a blank one is stored as it is; the tests need
// both. The name contains a semicolon and quotes so that the CSV has something to escape.
OrderAdminLine adminLine(const QString &supplier, qint64 qty, std::optional<double> cost)
{
    OrderAdminLine l;
    l.sku = QStringLiteral("S");
    l.naziv = QStringLiteral("Naziv; \"x\"");
    l.qty = qty;
    if (!supplier.isNull())
        l.supplierName = supplier;
    l.unitCost = cost;
    l.sold30d = 4;
    l.sold365d = 40;
    return l;
}

} // namespace

class TstStockOrdersAdminVM : public QObject
{
    Q_OBJECT

private slots:
    // The tone is held as an int so that it fits a plain table column. An empty `counted` means
    // that the status must not appear among the counts.
    void statuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("counted");
        QTest::newRow("sent") << "sent" << "Poslano" << int(order_admin::StatusTone::secondary) << "Poslano: ";
        // Blanks and case are ignored when a status is matched. The next two rows show the
        // fallback: a status that is not recognised or is empty is labelled as a draft and not
        // counted.
        QTest::newRow("padded capitals") << " Submitted " << "Poslano" << int(order_admin::StatusTone::secondary)
                                         << "Poslano: ";
        QTest::newRow("cancelled") << "cancelled" << "Skica narudžbe" << int(order_admin::StatusTone::primary) << "";
        QTest::newRow("empty") << "" << "Skica narudžbe" << int(order_admin::StatusTone::primary) << "";
        QTest::newRow("accepted") << "accepted" << "Prihvaćena" << int(order_admin::StatusTone::accepted)
                                  << "Prihvaćene: ";
    }
    void statuses()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(int, tone);
        QFETCH(QString, counted);
        QCOMPARE(order_admin::statusLabel(status), label);
        QCOMPARE(int(order_admin::statusTone(status)), tone);
        OrderAdminListItem item;
        item.status = status;
        const auto counts = order_admin::statusCounts({item});
        QCOMPARE(counts.size(), counted.isEmpty() ? 0 : 1);
        if (!counted.isEmpty())
            QCOMPARE(counts[0].first.caption, counted);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The expected text goes through the local time zone as well, so the row holds on any
        // machine. In a zone one hour ahead of UTC it is "05.03.2024. 14:30".
        const QString zoned =
            QDateTime(QDate(2024, 3, 5), QTime(13, 30), Qt::UTC).toLocalTime().toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
        // A time without a zone is shown as written, not shifted.
        QTest::newRow("date and time") << "2024-03-05 14:30:00" << "05.03.2024. 14:30";
        QTest::newRow("date") << "2024-03-05" << "05.03.2024.";
        QTest::newRow("utc") << "2024-03-05T13:30:00Z" << zoned;
        QTest::newRow("no date") << "ožujak" << "ožujak";
        QTest::newRow("blank") << "  " << "-";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(order_admin::fmtHrDateSmart(text), shown);
    }

    // The second text wins over the third when it has content, a blank one falls back to the
    // third, and the date follows after the dot when there is one. With nothing at all the result
    // is empty, not "-".
    void auditValues()
    {
        QCOMPARE(order_admin::auditValue(QStringLiteral("2024-03-05"), QStringLiteral(" Ana "), QStringLiteral("ana")),
                 QStringLiteral("Ana • 05.03.2024."));
        QCOMPARE(order_admin::auditValue(std::nullopt, QStringLiteral(" "), QStringLiteral("ana")), QStringLiteral("ana"));
        QCOMPARE(order_admin::auditValue(std::nullopt, std::nullopt, std::nullopt), QString());
    }

    void blankSupplierNamesGroupTogether()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        const auto groups = order_admin::groupBySupplier(f.vm.detail()->lines);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].name, QStringLiteral("Alfa"));
        QCOMPARE(groups[0].lines.size(), 3);
        QCOMPARE(groups[1].name, QStringLiteral("Nepoznati dobavljač"));
        QCOMPARE(order_admin::groupBySupplier({adminLine(QStringLiteral("   "), 1, {}), adminLine(QString(), 1, {})}).size(), 1);
    }

    void editedQuantitiesAreSentAsWholeNumbers()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        QCOMPARE(f.vm.noteText(), QStringLiteral("stara"));
        f.vm.toggleEditing();
        f.vm.setQtyText(11, QStringLiteral("12"));
        f.vm.setQtyText(12, QStringLiteral(" 7 "));
        f.vm.setQtyText(13, QStringLiteral("-3"));
        f.vm.setQtyText(14, QStringLiteral("2,5"));
        f.vm.setNoteText(QStringLiteral(""));
        await(f.vm.saveLines());
        QCOMPARE(f.admin.updates.size(), size_t(1));
        const Json sent = f.admin.updates[0];
        QCOMPARE(sent["lines"], Json::array({Json{{"id", 11}, {"qty", 12}}, Json{{"id", 12}, {"qty", 7}},
                                             Json{{"id", 13}, {"qty", -3}}, Json{{"id", 14}, {"qty", 5}}}));
        // A cleared note has to be sent as an empty text; if it were left out, the server could
        // not tell it from an untouched note.
        QCOMPARE(sent["note"], Json(""));
        QCOMPARE(sent["last_modified_by_user_id"], Json(9));
        QVERIFY(!sent.contains("status"));
        // The order and the list are reloaded.
        QCOMPARE(f.admin.count("order_get.php"), size_t(3));
    }

    void statusChangeWhileEditingSendsNoLines()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        f.vm.toggleEditing();
        f.vm.setQtyText(11, QStringLiteral("99"));
        f.vm.setNoteText(QStringLiteral("nova"));
        await(f.vm.changeStatus(QStringLiteral("accepted")));
        const Json sent = f.admin.updates.at(0);
        QVERIFY(!sent.contains("lines"));
        QCOMPARE(sent["status"], Json("accepted"));
        QCOMPARE(sent["note"], Json("nova"));
        QVERIFY(!f.vm.editing());
        QCOMPARE(tesmor::test::shownText(f.vm.qtyText(11)), QStringLiteral("5"));
        // The server stores the new status on the order, so the detail shows it after the reload.
        QCOMPARE(order_admin::normalizeStatus(f.vm.detail()->order.status), QStringLiteral("accepted"));
    }

    void aRefusedChangeIsShownAndKeepsTheEdits()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        f.vm.toggleEditing();
        // A refusal must cost the user nothing: the server's text is shown after "Greška: ",
        // editing stays on and the typed -3 remains.
        f.vm.setQtyText(11, QStringLiteral("-3"));
        f.admin.refuseUpdate = true;
        // Taken before the save, so the comparison at the end shows that the refused save did not
        // reload the order, which would have replaced the typed quantity.
        const size_t loads = f.admin.count("order_get.php");
        await(f.vm.saveLines());
        QCOMPARE(f.snacks, QStringList{QStringLiteral("Greška: Količina ne može biti negativna")});
        QVERIFY(f.vm.editing());
        QCOMPARE(tesmor::test::shownText(f.vm.qtyText(11)), QStringLiteral("-3"));
        QCOMPARE(f.admin.count("order_get.php"), loads);
    }

    // What leaving the orders would lose: a typed quantity or note of the
    // selected order; the same values written again do not count, a refused
    // save keeps them unsaved, a saved one (reloaded) does not.
    void unsavedEdits()
    {
        Fixture f;
        await(f.vm.fetchList());
        QVERIFY(!f.vm.hasUnsavedWork());
        await(f.vm.select(1));
        QVERIFY(!f.vm.hasUnsavedWork());
        f.vm.toggleEditing();
        // " 5 " means the same as the loaded 5, so it does not count as an edit.
        f.vm.setQtyText(11, QStringLiteral(" 5 "));
        QVERIFY(!f.vm.hasUnsavedWork());
        f.vm.setNoteText(QStringLiteral("nova"));
        QVERIFY(f.vm.hasUnsavedWork());
        // Puts the note back before the quantity is changed, so that each kind of edit is seen to
        // count by itself.
        f.vm.setNoteText(QStringLiteral("stara"));
        f.vm.setQtyText(11, QStringLiteral("7"));
        QVERIFY(f.vm.hasUnsavedWork());
        f.admin.refuseUpdate = true;
        await(f.vm.saveLines());
        QVERIFY(f.vm.hasUnsavedWork());
        // The server returns 5 again after the accepted save, so a typed 7 that survived the
        // reload would still differ and be reported as unsaved.
        f.admin.refuseUpdate = false;
        await(f.vm.saveLines());
        QVERIFY(!f.vm.hasUnsavedWork());
    }

    void changesAndDeletionNeedAUser()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        // Without the user, both actions have to stop before a request is sent, which the summed
        // count of zero shows. The message appears in `error()`, not as a snack.
        f.env.prefs->remove(QStringLiteral("user_id"));
        await(f.vm.saveNote());
        QCOMPARE(f.vm.error(), std::optional<QString>(QStringLiteral("Nema user_id (nije prijavljen korisnik).")));
        await(f.vm.deleteOrder());
        QCOMPARE(f.admin.count("order_update.php") + f.admin.count("order_delete.php"), size_t(0));
        QCOMPARE(f.vm.error(), std::optional<QString>(QStringLiteral("Nema user_id (nije prijavljen korisnik).")));
    }

    void deletionClearsTheSelectionAndReloads()
    {
        Fixture f;
        await(f.vm.fetchList());
        await(f.vm.select(1));
        // A declined question sends nothing. The accepted one clears both the selected id and the
        // detail, and the one order left in the list comes from the reload, since the server has
        // dropped order 1.
        f.confirm = false;
        await(f.vm.deleteOrder());
        QCOMPARE(f.admin.count("order_delete.php"), size_t(0));
        f.confirm = true;
        await(f.vm.deleteOrder());
        QCOMPARE(f.admin.count("order_delete.php"), size_t(1));
        QVERIFY(!f.vm.selectedId());
        QVERIFY(!f.vm.detail());
        QCOMPARE(f.vm.list()->items.size(), 1);
        QVERIFY(!f.vm.deleting());
    }

    void theNewestSelectionWins()
    {
        Fixture f;
        await(f.vm.fetchList());
        // Has to be set before the selection, or the request for order 1 would be answered at
        // once.
        f.admin.slowOrder = 1;
        // Not awaited, because this selection cannot finish until the gate opens; awaiting it here
        // would hang the test.
        tesmor::fireAndForget(f.vm.select(1), "slow");
        // Waits until the server holds the request for order 1, so that the selection of order 2
        // really overlaps with it.
        QTRY_COMPARE(f.admin.slowGate.held(), 1);
        await(f.vm.select(2));
        QCOMPARE(f.vm.detail()->order.id, 2);
        f.admin.slowGate.open();
        // The late answer has to have arrived before the detail is compared again. Without this
        // wait the check could pass merely because order 1 was still on its way.
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(f.vm.detail()->order.id, 2);
        // The outdated answer must not leave the loading state on either.
        QVERIFY(!f.vm.detailLoading());
    }

    // ---- exports

    void exportRowsAndNames()
    {
        OrderAdminLine dated = adminLine(QStringLiteral(" Beta "), 2, 18.5);
        dated.lastPrimkaDate = QStringLiteral("2026-11-21");
        dated.lastSaleDate = QStringLiteral("2026-12-01 10:15:00");
        dated.sold30d = 2.5;
        // The lines cover a missing supplier, a blank supplier with no cost, a full line with
        // dates, and a cost with three decimals.
        const QList<OrderAdminLine> lines{adminLine(QString(), 3, 2.35), adminLine(QStringLiteral("  "), 1, {}), dated,
                                          adminLine(QStringLiteral("C"), 3, 0.125)};
        QCOMPARE(order_files::exportRows(lines)[0].size(), 11);
        // The CSV's texts: the shortest that reads back, a point and ".0"
        // after a whole value, the dates as the server sent them.
        const QList<QStringList> texts = order_files::exportCsvRows(lines);
        QCOMPARE(texts[0].size(), 11);
        // Row 0 is the heading, so row 1 is the first line. Column 4 starts the quantity, cost and
        // total: 3 × 2.35 is written as 7.05.
        QCOMPARE(texts[1].mid(4), (QStringList{"3", "2.35", "7.05", "", "", "4.0", "40.0"})); // 7.050000000000001 in binary
        QCOMPARE(texts[1][0], QStringLiteral("-"));
        // Without a cost, both the cost and the total stay empty; a 0 would read as a free item.
        QCOMPARE(texts[2].mid(4, 3), (QStringList{"1", "", ""}));
        QCOMPARE(texts[3], (QStringList{"Beta", "S", "Naziv; \"x\"", "", "2", "18.5", "37.0", "2026-11-21",
                                        "2026-12-01 10:15:00", "2.5", "40.0"}));
        QCOMPARE(texts[4].mid(5, 2), (QStringList{"0.125", "0.375"})); // a total is not cut to cents
        QCOMPARE(order_files::safeFileName(QStringLiteral("Nepoznati dobavljač")), QStringLiteral("Nepoznati_dobavljač"));
        // The blank, slash and blank between the words shrink to one underscore, while dots and
        // letters such as č stay.
        QCOMPARE(order_files::safeFileName(QStringLiteral("ACME d.o.o. / Zagreb")), QStringLiteral("ACME_d.o.o._Zagreb"));
        // "A/B" and "A:B" both become "A_B", so the second gets "_2" before the time stamp.
        // Without it the later file would overwrite the earlier one.
        QCOMPARE(OrderExporter::supplierFileNames(4, {QStringLiteral("A/B"), QStringLiteral("A:B"), QStringLiteral("C")},
                                                  QStringLiteral("20240305_143000"), OrderExporter::Format::csv),
                 (QStringList{"narudzba_4_A_B_20240305_143000.csv", "narudzba_4_A_B_2_20240305_143000.csv",
                              "narudzba_4_C_20240305_143000.csv"}));
        const QByteArray csv = OrderExporter::encode(lines, OrderExporter::Format::csv);
        // The heading has to start at the first byte, so there is no byte order mark. A field with
        // a semicolon or quotes is quoted and its quotes doubled, and the last row has no line
        // break after it.
        QVERIFY(csv.startsWith("Dobavljac;SKU;Naziv;JMJ;Kolicina;"));
        QVERIFY(csv.contains("\"Naziv; \"\"x\"\"\""));
        QVERIFY(csv.contains(";18.5;37.0;2026-11-21;"));
        QVERIFY(!csv.endsWith("\r\n"));
    }

    void exportsAskForTheFolderOnce()
    {
        Fixture f;
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("izvoz"));
        QVERIFY(QDir().mkpath(folder));
        int asked = 0;
        QString askedTitle;
        // What the chooser answers next; none stands for a cancelled dialog. Both callbacks read
        // these locals by reference, so the test steers them between exports.
        std::optional<QString> choice;
        QStringList opened;
        bool viewerShows = true;
        f.vm.setFolderChooser([&](QString title) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            askedTitle = title;
            co_return std::optional<QString>(choice);
        });
        f.vm.setFileOpener([&](QString p) -> QCoro::Task<bool> {
            opened << p;
            co_return viewerShows;
        });
        await(f.vm.fetchList());
        await(f.vm.select(1));
        // Cancelled: nothing written, nothing shown.
        await(f.vm.exportOrder(true));
        QCOMPARE(asked, 1);
        QCOMPARE(askedTitle, QStringLiteral("Odaberite mapu za spremanje narudžbi"));
        QVERIFY(opened.isEmpty());
        QVERIFY(!f.vm.error());
        // The padded answer must be trimmed before it is stored, or the folder would not be found
        // at the next export.
        choice = QStringLiteral("  ") + folder + QStringLiteral(" ");
        await(f.vm.exportOrder(true));
        QCOMPARE(asked, 2);
        QCOMPARE(f.env.prefs->getString(OrderExporter::kFolderKey), std::optional<QString>(folder));
        QCOMPARE(opened.size(), 1);
        // Shown by a viewer, and still named with its folder.
        QCOMPARE(f.snacks.last(), QStringLiteral("Datoteka „%1“ spremljena je u mapu %2.")
                                      .arg(QFileInfo(opened[0]).fileName(), folder));
        const XlsxTestBook book = readXlsxForTest(opened[0]);
        QCOMPARE(book.sheets.size(), size_t(1));
        QCOMPARE(book.sheets[0].name, QStringLiteral("Narudzba"));
        // Row 0 is the heading and column 4 the quantity, so this is the 5 of the first line. It
        // has to be a number cell, not text, to be usable in calculations.
        QCOMPARE(book.sheets[0].at(1, 4)->kind, XlsxTestCell::Number);
        QCOMPARE(book.sheets[0].at(1, 4)->number, 5.0);
        // The next export goes there without asking; per supplier opens nothing.
        await(f.vm.exportOrderBySupplier(false));
        QCOMPARE(asked, 2);
        QCOMPARE(opened.size(), 1);
        QStringList names = QDir(folder).entryList(QDir::Files);
        // One workbook from the export before and two CSV files, since order 1 has two supplier
        // groups: Alfa and the unknown supplier.
        QCOMPARE(names.size(), 3);
        QVERIFY(names.filter(QStringLiteral("_Alfa_")).size() == 1);
        QVERIFY(names.filter(QStringLiteral("_Nepoznati_dobavljač_")).size() == 1);
        // Files no viewer shows are named with their place.
        // Each named, with their folder.
        QStringList perSupplier = names;
        // Leaves just the files of the second export, whose names hold a time stamp and so cannot
        // be written out in the test.
        perSupplier.removeAll(QFileInfo(opened[0]).fileName());
        QCOMPARE(perSupplier.size(), 2);
        QCOMPARE(f.snacks.last(), QStringLiteral("Datoteke „%1“, „%2“ spremljene su u mapu %3.")
                                      .arg(perSupplier.filter(QStringLiteral("_Alfa_")).value(0),
                                           perSupplier.filter(QStringLiteral("_Nepoznati_dobavljač_")).value(0), folder));
        // A viewer that fails to open the file does not undo the export: the message still names
        // the saved file and adds that no program opened it.
        viewerShows = false;
        await(f.vm.exportOrder(false));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(f.snacks.last(), QStringLiteral("Datoteka „%1“ spremljena je u mapu %2. Nijedan program je nije otvorio.")
                                      .arg(QFileInfo(opened[1]).fileName(), folder));
        // A deleted folder is asked for again.
        QVERIFY(QDir(folder).removeRecursively());
        // The dialog is cancelled this time, so only the third question is checked and nothing has
        // to be written.
        choice.reset();
        await(f.vm.exportOrder(false));
        QCOMPARE(asked, 3);
    }

    void anOrderWithoutLines()
    {
        Fixture f;
        QTemporaryDir folder;
        // With a usable folder already stored, the export does not need a chooser, and this test
        // sets none.
        f.env.prefs->setString(OrderExporter::kFolderKey, folder.path());
        f.admin.lines[2] = Json::array();
        QStringList opened;
        f.vm.setFileOpener([&](QString p) -> QCoro::Task<bool> {
            opened << p;
            co_return true;
        });
        await(f.vm.fetchList());
        await(f.vm.select(2));
        // With no lines there are no supplier groups, so no file is written. The export of the
        // whole order still writes one, holding just the heading.
        await(f.vm.exportOrderBySupplier(true));
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        await(f.vm.exportOrder(false));
        // If nothing was opened, `value(0)` gives an empty name and the open below fails as a
        // normal test failure instead of an index error.
        QFile file(opened.value(0));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Dobavljac;SKU;Naziv;JMJ;Kolicina;Nabavna;Ukupno;Zadnja primka;"
                                            "Zadnja prodaja;Prodano 30d;Prodano 365d"));
    }

    void twoGroupsWithOneSafeNameGiveTwoFiles()
    {
        Fixture f;
        QTemporaryDir folder;
        f.env.prefs->setString(OrderExporter::kFolderKey, folder.path());
        // The names differ but have the same safe form, so the two groups would compete for one
        // file.
        f.admin.lines[2] = Json::array({lineJson(31, "A/B", 1), lineJson(32, "A:B", 2)});
        await(f.vm.fetchList());
        await(f.vm.select(2));
        await(f.vm.exportOrderBySupplier(false));
        const QStringList names = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 2);
        // The patterns keep the files apart: the first needs the eight-digit date right after
        // "A_B_", which the name with "2_" cannot match.
        QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^narudzba_2_A_B_\\d{8}_\\d{6}\\.csv$"))).size(), 1);
        QCOMPARE(names.filter(QRegularExpression(QStringLiteral("^narudzba_2_A_B_2_\\d{8}_\\d{6}\\.csv$"))).size(), 1);
    }

    void aFailedExportIsShown()
    {
        Fixture f;
        QTemporaryDir root;
        const QString notAFolder = root.filePath(QStringLiteral("datoteka"));
        QFile blocker(notAFolder);
        // Opening for writing creates the file on disk. The chosen path then lies beneath a file,
        // so no folder can be made there and the export has to fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The stored folder is a file: asked again, and the answer cannot take files.
        f.vm.setFolderChooser([&](QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(notAFolder + QStringLiteral("/pod"));
        });
        await(f.vm.fetchList());
        await(f.vm.select(1));
        await(f.vm.exportOrder(false));
        // The failure ends in `error()`. Only the fixed start of the text is compared, so the
        // wording of the cause may vary.
        QVERIFY(f.vm.error().has_value());
        QVERIFY2(f.vm.error()->startsWith(QStringLiteral("Greška pri exportu: ")), qPrintable(*f.vm.error()));
    }
};

// Starts the tests with a core application and no window system; its event loop lets network
// replies and awaited tasks proceed.
QTEST_GUILESS_MAIN(TstStockOrdersAdminVM)
#include "tst_stock_orders_admin_vm.moc"

/*
 * Drives StockApi through a real ApiClient against a local server and compares the requests and
 * results exactly. A test builds a Fixture, sets its answer if the default will not do, awaits an
 * operation, then reads the result or the last recorded request. Expected queries and JSON bodies
 * are compared as text, so the order of keys and the form of numbers count as much as the values.
 * Between them the cases settle which inputs are trimmed, clamped, left out or sent as they are,
 * and which odd answers are tolerated or rejected.
 */
#include "core/stock/stock_api.h"
#include "core/stock/stock_api_exception.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QFile>
#include <QtTest>

// Every operation of the stock and orders client against a real loopback
// server: what goes out (method, path, query, body) and what comes back.
class TstStockApi : public QObject
{
    Q_OBJECT
private slots:
    void examplePathExactly();
    void listQuery_data();
    void listQuery();
    void envelope_data();
    void envelope();
    void requests_data();
    void requests();
    void integerResults_data();
    void integerResults();
    void textLists();
    void inquiryOptionalKeys();
    void orderLinesOptionalKeys();
    void attachmentUpload();
    void wrongTypeFailsThePage();
};

namespace {

// Members are built in the order they are declared: the server must exist before its baseUrl() is
// read, and client before api, which is constructed from *client. Changing the order of these
// fields breaks the constructor.
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    StockApi api;
    // Body returned for the requests. The handler reads it when a request arrives, so a test can
    // assign a new answer between two awaited calls. The default is a success with an empty data
    // object.
    Json answer = Json{{"ok", true}, {"data", Json::object()}};
    Fixture() : client(env.client(server.baseUrl())), api(*client)
    {
        // The handler keeps a pointer to this Fixture, so the object must stay where it was built;
        // a copy or move would leave the handler reading the old answer.
        auto h = [this](const httplib::Request &, httplib::Response &res) { TestServer::json(res, answer); };
        // The pattern matches whatever path is asked for. A wrong path therefore still gets a good
        // answer and shows up in the comparison of the target, not as an HTTP error.
        server.http().Get(".*", h);
        server.http().Post(".*", h);
        server.http().Delete(".*", h);
    }
    // Path and query as they were sent, still percent-encoded.
    std::string target() const { return server.lastRequest().target; }
};

} // namespace

void TstStockApi::examplePathExactly()
{
    Fixture f;
    StockListFilters filters;
    filters.classAbc = QStringLiteral("A");
    filters.onlyUrgent = true;
    // The arguments are out of range on purpose: page 0 is raised to 1 and page size 500 is cut to
    // 200. The search text loses its outer blanks, its inner blank becomes a plus and the comma
    // becomes %2C.
    await(f.api.fetchStockList(0, 500, QStringLiteral("  kabel 3x1,5 "), QStringLiteral("priority"),
                               QStringLiteral("asc"), filters));
    QCOMPARE(f.target(), std::string("/public/stock_list.php?q=kabel+3x1%2C5&page=1&page_size=200&sort_by=priority"
                                     "&sort_dir=asc&class=A&only_urgent=1"));
    QCOMPARE(f.server.lastRequest().method, std::string("GET"));
}

void TstStockApi::listQuery_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("q");
    QTest::addColumn<StockListFilters>("filters");
    QTest::addColumn<QString>("query"); // after "/public/stock_list.php?"

    const QString sort = QStringLiteral("&sort_by=sku&sort_dir=desc");
    // A page size of zero or less falls back to 25, not to 1, while a page below 1 becomes 1: page
    // -3 with size -5 goes out as page=1&page_size=25.
    QTest::newRow("page size 0") << 2 << 0 << "" << StockListFilters{} << "q=&page=2&page_size=25" + sort;
    QTest::newRow("page size -5") << -3 << -5 << "" << StockListFilters{} << "q=&page=1&page_size=25" + sort;
    QTest::newRow("page size 200 kept") << 1 << 200 << "" << StockListFilters{} << "q=&page=1&page_size=200" + sort;
    // A typed plus has to go out as %2B, because a bare plus in the query stands for a blank. The
    // letter č is sent as its two UTF-8 bytes, C4 and 8D.
    QTest::newRow("plus and utf-8") << 1 << 25 << "3+1 čep" << StockListFilters{}
                                    << "q=3%2B1+%C4%8Dep&page=1&page_size=25" + sort;
    // In the list filters supplier 0 means no supplier, and text that is empty or blank counts as
    // not set, so none of the three keys appears. An order line treats supplier 0 differently, see
    // orderLinesOptionalKeys().
    StockListFilters noSupplier;
    noSupplier.supplierId = 0;
    noSupplier.priority = QStringLiteral("  ");
    noSupplier.supplierQ = QStringLiteral("");
    QTest::newRow("supplier 0 and blanks send nothing") << 1 << 25 << "" << noSupplier
                                                        << "q=&page=1&page_size=25" + sort;
    // Sets all the filters at once to fix the order of their keys. Texts are trimmed but keep
    // their case: " high " becomes high and class b stays b.
    StockListFilters all;
    all.priority = QStringLiteral(" high ");
    all.classAbc = QStringLiteral("b");
    all.supplierId = 7;
    all.supplierQ = QStringLiteral(" Kabel d.o.o. ");
    // A flag that is on is sent as 1. One that is off has no key at all, as the rows above show.
    all.onlySuggested = all.onlyManageStock = all.onlyLowStock = all.onlyOutOfStock = true;
    all.onlyReorder = all.onlyUrgent = all.onlyAutoEnabled = true;
    // The limit is a real number, so a whole value still carries a decimal: 30 is sent as 30.0.
    all.maxCoverDays = 30;
    QTest::newRow("every filter in order")
        << 1 << 25 << "" << all
        << "q=&page=1&page_size=25" + sort +
               "&priority=high&class=b&supplier_id=7&supplier_q=Kabel+d.o.o.&only_suggested=1&only_manage_stock=1"
               "&only_low_stock=1&only_out_of_stock=1&only_reorder=1&only_urgent=1&only_auto_enabled=1"
               "&max_cover_days=30.0";
    StockListFilters cover;
    cover.maxCoverDays = 7.5;
    QTest::newRow("cover alone") << 1 << 25 << "" << cover << "q=&page=1&page_size=25" + sort + "&max_cover_days=7.5";
    // NaN has no usable form in a query, so the filter is dropped as if it had not been set.
    StockListFilters nan;
    nan.maxCoverDays = std::nan("");
    QTest::newRow("non-finite cover never sent") << 1 << 25 << "" << nan << "q=&page=1&page_size=25" + sort;
}

void TstStockApi::listQuery()
{
    QFETCH(int, page);
    QFETCH(int, pageSize);
    QFETCH(QString, q);
    QFETCH(StockListFilters, filters);
    QFETCH(QString, query);
    Fixture f;
    await(f.api.fetchStockList(page, pageSize, q, QStringLiteral("sku"), QStringLiteral("desc"), filters));
    QCOMPARE(QString::fromStdString(f.target()), QStringLiteral("/public/stock_list.php?") + query);
}

void TstStockApi::envelope_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("error"); // empty: success
    QTest::addColumn<qint64>("total");  // of the page read on success

    QTest::newRow("ok true without data") << Json{{"ok", true}} << "" << qint64(0);
    // When data is not an object, the fields are read from the top level of the answer, hence
    // total 9. The 1 inside the list is not taken for an item; envelope() expects no items.
    QTest::newRow("data list: the whole answer is the payload")
        << Json{{"ok", true}, {"data", Json::array({1})}, {"total", 9}} << "" << qint64(9);
    // With a data object the inner total wins over the outer one: 4, not 9.
    QTest::newRow("data object") << Json{{"ok", true}, {"data", {{"total", 4}}}, {"total", 9}} << "" << qint64(4);
    // Only the JSON boolean true means success. The text "true", the number 1 and null all fail,
    // with "Fetch failed" when the answer brings no text of its own.
    QTest::newRow("ok text true") << Json{{"ok", "true"}} << "Fetch failed" << qint64(0);
    QTest::newRow("ok 1") << Json{{"ok", 1}, {"message", "M"}} << "M" << qint64(0);
    QTest::newRow("ok null") << Json{{"ok", nullptr}} << "Fetch failed" << qint64(0);
    // A detail is added only if it is more than blanks and sits inside an object: here "  " adds
    // nothing, and in the next row extra is plain text and is ignored.
    QTest::newRow("message with blank detail") << Json{{"ok", false}, {"message", "M"}, {"extra", {{"detail", "  "}}}}
                                               << "M" << qint64(0);
    QTest::newRow("error with extra as text") << Json{{"ok", false}, {"error", "E"}, {"extra", "D"}} << "E"
                                              << qint64(0);
    QTest::newRow("error and detail") << Json{{"ok", false}, {"error", "E"}, {"extra", {{"detail", "D"}}}} << "E • D"
                                      << qint64(0);
}

void TstStockApi::envelope()
{
    QFETCH(Json, answer);
    QFETCH(QString, error);
    QFETCH(qint64, total);
    Fixture f;
    f.answer = answer;
    // The error column chooses the branch. On success the page size must come back as 25, the size
    // asked for, although none of the answers carries one.
    if (error.isEmpty()) {
        const StockPage page = await(f.api.fetchStockList(1, 25, {}, {}, {}));
        QCOMPARE(page.total, total);
        QCOMPARE(page.pageSize, qint64(25));
        QVERIFY(page.items.isEmpty());
    } else {
        QCOMPARE(failureOf(f.api.fetchStockList(1, 25, {}, {}, {})), QStringLiteral("") + error);
        // The same rule for an operation that returns nothing.
        QCOMPARE(failureOf(f.api.addOrderRecipient(QStringLiteral("a@b.hr"))), QStringLiteral("") + error);
    }
}

void TstStockApi::requests_data()
{
    // The operation itself is a column, so one test body can serve calls with different arguments
    // and result types.
    QTest::addColumn<std::function<QCoro::Task<void>(StockApi &)>>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body"); // JSON text, "" for none

    using Call = std::function<QCoro::Task<void>(StockApi &)>;
    // The operations return tasks of different types, which would not fit one column. The wrapper
    // awaits the task and drops its result, so each becomes a Task<void>.
    auto wrap = [](auto make) -> Call {
        // This lambda is a coroutine, and its captured make lives in the lambda object, not in the
        // coroutine frame. The std::function must therefore outlive the task; in requests() the
        // local variable call does so until await() returns.
        return [make](StockApi &api) -> QCoro::Task<void> { co_await make(api); };
    };
    QTest::newRow("kpis") << wrap([](StockApi &a) { return a.fetchKpis(); }) << "GET" << "/public/stock_kpis.php"
                          << "";
    // The job and the 120 seconds are sent in both variants; live is added when true and left out
    // when false, never sent as live=0.
    QTest::newRow("rollup status") << wrap([](StockApi &a) { return a.fetchRollupStatus(false); }) << "GET"
                                   << "/public/rollup_status.php?job=sku_rollup&ttl_sec=120" << "";
    QTest::newRow("rollup status live") << wrap([](StockApi &a) { return a.fetchRollupStatus(true); }) << "GET"
                                        << "/public/rollup_status.php?job=sku_rollup&ttl_sec=120&live=1" << "";
    QTest::newRow("force") << wrap([](StockApi &a) { return a.forceSync(); }) << "GET"
                           << "/public/rollup_force.php?full=0&limit=20000" << "";
    QTest::newRow("recipients") << wrap([](StockApi &a) { return a.fetchOrderRecipients(); }) << "GET"
                                << "/public/order_recipients.php" << "";
    // The address is sent exactly as given: the leading blank and the capital A stay.
    QTest::newRow("add recipient") << wrap([](StockApi &a) { return a.addOrderRecipient(QStringLiteral(" A@b.hr")); })
                                   << "POST" << "/public/order_recipients.php" << R"({"email":" A@b.hr"})";
    QTest::newRow("remove recipient")
        << wrap([](StockApi &a) { return a.removeOrderRecipient(QStringLiteral("a@b.hr")); }) << "DELETE"
        << "/public/order_recipients.php" << R"({"email":"a@b.hr"})";
    // Recipients are not filtered here. The null QString goes out as an empty text, so the list
    // keeps its two entries.
    QTest::newRow("order e-mail")
        << wrap([](StockApi &a) { return a.sendOrderEmail(5, {QStringLiteral("x@y.hr"), QString()}); }) << "POST"
        << "/public/order_send_email.php" << R"({"order_id":5,"recipients":["x@y.hr",""],"attach_xlsx":false})";
    QTest::newRow("admin list") << wrap([](StockApi &a) { return a.fetchOrderAdminList(); }) << "GET"
                                << "/public/order_list.php?limit=200&offset=0" << "";
    QTest::newRow("admin detail") << wrap([](StockApi &a) { return a.fetchOrderAdminDetail(12); }) << "GET"
                                  << "/public/order_get.php?id=12" << "";
    // The first argument is the order, 3, and the second the user, 9. The status is trimmed, but
    // the note keeps its outer blanks.
    QTest::newRow("update with everything")
        << wrap([](StockApi &a) {
               return a.updateOrderAdmin(3, 9, QList<OrderLineQuantity>{{1, 4}}, QStringLiteral(" n "),
                                         QStringLiteral(" accepted "));
           })
        << "POST" << "/public/order_update.php"
        << R"({"id":3,"status":"accepted","note":" n ","lines":[{"id":1,"qty":4}],"last_modified_by_user_id":9})";
    // User 0, absent lines and a blank status leave out their keys. The note has no such rule: a
    // null QString is sent as "".
    QTest::newRow("update minimal")
        << wrap([](StockApi &a) { return a.updateOrderAdmin(3, 0, std::nullopt, QString(), QStringLiteral(" ")); })
        << "POST" << "/public/order_update.php" << R"({"id":3,"note":""})";
    // The order of arguments is the reverse of updateOrderAdmin(): the user, 9, comes first and
    // the order, 3, second. Both are plain numbers, so a swap would compile.
    QTest::newRow("delete") << wrap([](StockApi &a) { return a.deleteOrderAdmin(9, 3); }) << "DELETE"
                            << "/public/order_delete.php" << R"({"id":3,"deleted_by_user_id":9})";
    QTest::newRow("supplier e-mails") << wrap([](StockApi &a) { return a.fetchPrimkeSupplierEmails(4); }) << "GET"
                                      << "/public/primke_supplier_emails.php?supplier_id=4" << "";
    // Supplier 0 drops the whole query instead of sending supplier_id=0.
    QTest::newRow("supplier e-mails without id") << wrap([](StockApi &a) { return a.fetchPrimkeSupplierEmails(0); })
                                                 << "GET" << "/public/primke_supplier_emails.php" << "";
}

void TstStockApi::requests()
{
    QFETCH(std::function<QCoro::Task<void>(StockApi &)>, call);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    Fixture f;
    // The default answer, a success with empty data, is enough for all these operations, so the
    // rows need no answer column.
    await(call(f.api));
    const RecordedRequest req = f.server.lastRequest();
    QCOMPARE(QString::fromStdString(req.method), method);
    QCOMPARE(QString::fromStdString(req.target), target);
    QCOMPARE(req.header("Authorization"), std::string("Bearer test-token"));
    // Rows without a body skip both checks. The DELETE rows do have one and must announce it as
    // JSON like the POST rows.
    if (!body.isEmpty()) {
        QCOMPARE(QString::fromStdString(req.body), body);
        QCOMPARE(req.header("Content-Type"), std::string("application/json"));
    }
}

void TstStockApi::integerResults_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<int>("orderId");
    QTest::addColumn<int>("count");
    // The same answer serves both calls in integerResults(), so a row that fills one number leaves
    // the other at 0. Missing data gives 0 for both, not an error.
    QTest::newRow("no data") << Json{{"ok", true}} << 0 << 0;
    // A null order_id counts as absent, so id is used, and its text "41" is read as a number.
    QTest::newRow("order_id null, id text") << Json{{"ok", true}, {"data", {{"order_id", nullptr}, {"id", "41"}}}}
                                            << 41 << 0;
    // A usable order_id wins over id, and a real number is cut, not rounded: 7.9 gives 7.
    QTest::newRow("order_id before id") << Json{{"ok", true}, {"data", {{"order_id", 7.9}, {"id", 41}}}} << 7 << 0;
    QTest::newRow("count text") << Json{{"ok", true}, {"data", {{"count", "12"}}}} << 0 << 12;
    QTest::newRow("count real") << Json{{"ok", true}, {"data", {{"count", 3.9}}}} << 0 << 3;
    QTest::newRow("count unreadable") << Json{{"ok", true}, {"data", {{"count", "dvanaest"}}}} << 0 << 0;
}

void TstStockApi::integerResults()
{
    QFETCH(Json, answer);
    QFETCH(int, orderId);
    QFETCH(int, count);
    Fixture f;
    f.answer = answer;
    QCOMPARE(await(f.api.sendOrder(3, {})), orderId);
    QCOMPARE(await(f.api.fetchOrderAdminCount(QStringLiteral("  "))), count);
    // The blank argument adds no since key. The target is that of the last request, so this check
    // must directly follow the count call.
    QCOMPARE(f.target(), std::string("/public/order_count.php?status=submitted"));
}

void TstStockApi::textLists()
{
    Fixture f;
    // One answer with a blank, a number, a duplicate and a null shows how the two lists differ.
    // The order recipients keep all five entries, 5 as text and null as an empty string.
    f.answer = Json{{"ok", true}, {"data", Json::array({"a@b.hr", " ", 5, "a@b.hr", nullptr})}};
    QCOMPARE(await(f.api.fetchOrderRecipients()),
             (QStringList{QStringLiteral("a@b.hr"), QStringLiteral(" "), QStringLiteral("5"), QStringLiteral("a@b.hr"),
                          QString()}));
    // The supplier addresses drop the blank and the null, yet the duplicate stays.
    QCOMPARE(await(f.api.fetchPrimkeSupplierEmails(2)),
             (QStringList{QStringLiteral("a@b.hr"), QStringLiteral("5"), QStringLiteral("a@b.hr")}));
    // An object where a list is expected gives an empty list, not a failure.
    f.answer = Json{{"ok", true}, {"data", {{"list", Json::array({"x"})}}}};
    QVERIFY(await(f.api.fetchOrderRecipients()).isEmpty());
}

void TstStockApi::inquiryOptionalKeys()
{
    Fixture f;
    // The same object is sent three times with fields changed in between, so what is not
    // reassigned, such as the order and the recipients, carries over to the next request.
    StockApi::SupplierInquiry in;
    in.orderId = 8;
    in.recipients = {QStringLiteral("d@x.hr")};
    // Supplier 0 and a blank name leave out their keys, as does the message, which is not set yet.
    in.supplierId = 0;
    in.supplierName = QStringLiteral(" ");
    in.subject = QStringLiteral(" Upit ");
    // Reply addresses are trimmed and blank ones dropped, so one of the two remains.
    in.replyTo = {QStringLiteral(" "), QStringLiteral(" r@x.hr ")};
    // With the switch off the text below is held back, although it is set; the second request
    // turns the switch on and the text appears.
    in.includeStandardRequest = false;
    in.standardRequestText = QStringLiteral("Molimo cijenu");
    await(f.api.sendSupplierInquiryEmail(in));
    QCOMPARE(QString::fromStdString(f.server.lastRequest().body),
             QStringLiteral(R"({"order_id":8,"recipients":["d@x.hr"],"subject":"Upit","reply_to":["r@x.hr"],)"
                            R"("include_company_signature":true,"include_standard_request":false,)"
                            R"("include_auto_note":true})"));
    in.supplierId = 4;
    in.supplierName = QStringLiteral(" Alfa ");
    in.message = QStringLiteral(" Poruka ");
    // Once the blanks are dropped nothing is left, and the key reply_to goes too instead of being
    // sent as an empty list.
    in.replyTo = {QStringLiteral("  ")};
    in.includeStandardRequest = true;
    await(f.api.sendSupplierInquiryEmail(in));
    QCOMPARE(QString::fromStdString(f.server.lastRequest().body),
             QStringLiteral(R"({"order_id":8,"recipients":["d@x.hr"],"supplier_id":4,"supplier_name":"Alfa",)"
                            R"("message":"Poruka","subject":"Upit","include_company_signature":true,)"
                            R"("include_standard_request":true,"standard_request_text":"Molimo cijenu",)"
                            R"("include_auto_note":true})"));
    // The subject and the supplier's name head the mail: a line break typed
    // or pasted into them goes out as a blank.
    in.subject = QStringLiteral("Upit\r\nBcc: x@y.hr");
    // Here the break is a lone line feed, in the subject it is a carriage return with a line feed.
    // Each becomes a single blank, so the pair does not leave two.
    in.supplierName = QStringLiteral("Alfa\nd.o.o.");
    await(f.api.sendSupplierInquiryEmail(in));
    const QString sent = QString::fromStdString(f.server.lastRequest().body);
    QVERIFY2(sent.contains(QStringLiteral(R"("supplier_name":"Alfa d.o.o.")")) &&
                 sent.contains(QStringLiteral(R"("subject":"Upit Bcc: x@y.hr")")),
             qPrintable(sent));
}

void TstStockApi::orderLinesOptionalKeys()
{
    Fixture f;
    // A line with the least data. The sku is sent with its blanks, while a blank naziv or jmj
    // loses its key. Both sold values are sent as reals, 2.0 and 0.0, even though sold365d is
    // never set here.
    OrderDraftLine bare;
    bare.sku = QStringLiteral(" 01 ");
    bare.naziv = QStringLiteral("  ");
    bare.jmj = QStringLiteral(" ");
    bare.qty = 3;
    bare.sold30d = 2;
    // Starts from the bare line, so sku, qty and sold30d are the same and the two JSON objects
    // differ just by the fields assigned below.
    OrderDraftLine full = bare;
    full.naziv = QStringLiteral(" Kabel ");
    full.jmj = QStringLiteral(" M ");
    // An assigned supplier is sent even when it is 0; only a line without one, like bare, has no
    // key.
    full.supplierId = 0;
    full.supplierName = QStringLiteral(" Alfa ");
    full.unitCost = 2.75;
    full.currentStock = -1.5;
    full.lastPrimkaDate = QStringLiteral("2025-01-02");
    // Assigned but null, which is not the same as unset: the key is sent with an empty text,
    // whereas bare has no such key.
    full.lastSaleDate = QString();
    await(f.api.sendOrder(12, {bare, full}));
    QCOMPARE(QString::fromStdString(f.server.lastRequest().body),
             QStringLiteral(R"({"lines":[{"sku":" 01 ","qty":3,"sold_30d":2.0,"sold_365d":0.0},)"
                            R"({"sku":" 01 ","qty":3,"supplier_id":0,"supplier_name":"Alfa","naziv":"Kabel",)"
                            R"("jmj":"M","unit_cost":2.75,"current_stock":-1.5,"sold_30d":2.0,"sold_365d":0.0,)"
                            R"("last_primka_date":"2025-01-02","last_sale_date":""}],"created_by_user_id":12})"));
}

void TstStockApi::attachmentUpload()
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("narudzba_1.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK-bytes");
    // Closing writes the buffered bytes to disk; without it the upload could read an empty file.
    file.close();
    await(f.api.sendOrderEmailWithAttachment(path, QStringLiteral(" Narudzba 7.xlsx "), 7,
                                             {QStringLiteral("a@b.hr")}));
    const RecordedRequest req = f.server.lastRequest();
    QCOMPARE(req.target, std::string("/public/order_send_email_upload.php"));
    // The upload is a form, not a JSON body: the order number travels as text, and the recipients
    // as a JSON list inside one field.
    QCOMPARE(req.files.find("order_id")->second.content, std::string("7"));
    QCOMPARE(req.files.find("recipients_json")->second.content, std::string(R"(["a@b.hr"])"));
    QCOMPARE(req.files.find("attachment_name")->second.content, std::string("Narudzba 7.xlsx"));
    const auto &att = req.files.find("attachment")->second;
    // The file part is named after the file on disk. The name given by the caller goes, trimmed,
    // into the separate field attachment_name.
    QCOMPARE(att.filename, std::string("narudzba_1.xlsx"));
    QCOMPARE(att.content, std::string("PK-bytes"));

    await(f.api.sendOrderEmailWithAttachment(path, QStringLiteral("  "), 7, {}));
    QCOMPARE(f.server.lastRequest().files.count("attachment_name"), size_t(0));
    // The name heads the attachment in the mail: a plain file name on one
    // line, or none (the file's own name stands in).
    for (const auto &[given, sent] : {std::pair{QStringLiteral("a\r\nBcc: x@y.hr.xlsx"), std::string("a Bcc: x@y.hr.xlsx")},
                                      std::pair{QStringLiteral("../../n.xlsx"), std::string("n.xlsx")},
                                      std::pair{QStringLiteral("C:\\izvoz\\n.xlsx"), std::string("n.xlsx")},
                                      std::pair{QStringLiteral(".."), std::string()}}) {
        // What stands before the last slash or backslash is cut off, so both path forms end as
        // n.xlsx. A field that was not sent reads as an empty string here, which is what the ".."
        // case expects.
        await(f.api.sendOrderEmailWithAttachment(path, given, 7, {}));
        const auto &files = f.server.lastRequest().files;
        QCOMPARE(files.count("attachment_name") ? files.find("attachment_name")->second.content : std::string(), sent);
    }
}

void TstStockApi::wrongTypeFailsThePage()
{
    Fixture f;
    // A single field of the wrong type fails the whole page, and the error must name the field so
    // that the bad data can be found.
    f.answer = Json{{"ok", true}, {"data", {{"items", Json::array({Json{{"sku", "1"}, {"supplier_name", 17}}})}}}};
    QVERIFY(failureOf(f.api.fetchStockList(1, 25, {}, {}, {})).contains(QStringLiteral("supplier_name")));
    // Pages are read strictly: total as the text "12" is an error, though the order count in
    // integerResults() accepts the same text.
    f.answer = Json{{"ok", true}, {"data", {{"total", "12"}}}};
    QVERIFY(!failureOf(f.api.fetchStockList(1, 25, {}, {}, {})).isEmpty());
    // An item that is not an object fails the page as well.
    f.answer = Json{{"ok", true}, {"data", {{"items", Json::array({1})}}}};
    QVERIFY(!failureOf(f.api.fetchStockList(1, 25, {}, {}, {})).isEmpty());
    f.answer = Json{{"ok", true}, {"data", {{"order", "x"}}}};
    QVERIFY(!failureOf(f.api.fetchOrderAdminDetail(1)).isEmpty());
}

QTEST_GUILESS_MAIN(TstStockApi)
#include "tst_stock_api.moc"

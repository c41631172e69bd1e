// Sending or keeping the order draft against a stand-in server: every path of
// the flow (recipients, XLSX, the CSV fallback, refusals, no user), the
// attachments as the server receives them, the activity-log entry and the
// number texts of the order files.
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "features/zaliha_i_narudzbe/vm/order_submission.h"
#include "support/test_env.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

namespace {

// One call of the snack handler, kept so that the text, the kind and the display time can be
// checked together.
struct Snack
{
    QString text;
    StockSnackKind kind;
    int ms;
};

// The order endpoints, each refusing on demand.
struct OrderServer
{
    TestServer server;
    // Guards `uploads` while handlers add to it. The tests read the list without the lock, but
    // only once the submission has finished.
    std::mutex mutex;
    bool refuseOrder = false;
    bool refuseMail = false;
    bool holdOrder = false; // the order answers once `orderGate` opens
    // Made from `server`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    Latch orderGate = server.latch();
    QStringList refuseUploadsEndingIn; // ".xlsx", ".csv"
    std::vector<std::pair<std::string, std::string>> uploads; // attachment name, bytes

    OrderServer()
    {
        // The handlers capture `this`, so the object must stay where it was built; the mutex
        // member already rules out copying and moving it.
        server.post("/public/order_send.php", [this](const httplib::Request &, httplib::Response &res) {
            if (holdOrder)
                orderGate.wait();
            // A refusal is told by "ok" being false in the body, with no status passed to json().
            // The wait comes first, so a held order has not yet been accepted or refused.
            if (refuseOrder)
                TestServer::json(res, Json{{"ok", false}, {"error", "Narudžba odbijena"}});
            else
                TestServer::json(res, Json{{"ok", true}, {"data", {{"order_id", 42}}}});
        });
        server.post("/public/order_send_email.php", [this](const httplib::Request &, httplib::Response &res) {
            if (refuseMail)
                TestServer::json(res, Json{{"ok", false}, {"error", "Mail odbijen"}});
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/order_send_email_upload.php", [this](const httplib::Request &req, httplib::Response &res) {
            const auto file = req.get_file_value("attachment");
            const std::string name = req.get_file_value("attachment_name").content;
            {
                // The upload is recorded before the refusal is decided, so a refused attachment is
                // in the list too. With ".xlsx" refused and the CSV accepted, `uploads` holds
                // both, in the order they came.
                std::lock_guard lock(mutex);
                uploads.emplace_back(name, file.content);
            }
            for (const QString &end : refuseUploadsEndingIn)
                if (QString::fromStdString(name).endsWith(end)) {
                    TestServer::json(res, Json{{"ok", false}, {"error", "Prilog odbijen " + end.toStdString()}});
                    return;
                }
            TestServer::json(res, Json{{"ok", true}});
        });
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
    }
    // Compares the whole path, so "order_send.php" does not also count the requests to
    // "order_send_email.php". Each match adds 1 through the bool.
    size_t count(const std::string &path) const
    {
        size_t n = 0;
        for (const auto &r : server.requests())
            n += r.path == "/public/" + path;
        return n;
    }
};

// A view model stand-in that owns the draft, as the screens' view models do.
class Owner : public SafeChangeNotifier
{
public:
    using SafeChangeNotifier::SafeChangeNotifier;
};

OrderDraftLine line(const QString &sku, const QString &supplier, qint64 qty, std::optional<double> cost)
{
    OrderDraftLine l;
    l.sku = sku;
    l.naziv = QStringLiteral("Naziv ") + sku;
    l.jmj = QStringLiteral("kom");
    l.supplierId = 7;
    l.supplierName = supplier;
    l.unitCost = cost;
    l.qty = qty;
    // One whole and one fractional figure, so the CSV has to show both forms, "4.0" and "12.5".
    l.sold30d = 4;
    l.sold365d = 12.5;
    l.lastPrimkaDate = QStringLiteral("2024-02-01");
    l.lastSaleDate = QStringLiteral("2024-03-01");
    return l;
}

// Turns a line back into the stock row it could have come from, because the draft takes rows. A
// row has no order quantity, so `l.qty` is not carried over and callers pass the quantity to add()
// themselves.
StockRow rowOf(const OrderDraftLine &l)
{
    StockRow r;
    r.sku = l.sku;
    r.naziv = l.naziv;
    r.jmj = l.jmj;
    r.supplierId = l.supplierId;
    r.supplierName = l.supplierName;
    r.lastNabavna = l.unitCost;
    r.soldQty30d = l.sold30d;
    r.soldQty365d = l.sold365d;
    r.lastPrimkaDate = l.lastPrimkaDate;
    r.lastSaleDate = l.lastSaleDate;
    return r;
}

// All that one submission needs, wired as a screen would do it. The order of the members matters:
// the client needs the server's address, the API and the logger need the client, and the
// submission needs the API, the preferences, the draft and the logger, so each is declared after
// what it uses.
struct Fixture
{
    OrderServer orders;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    StockApi api;
    UserActivityLogger logger;
    Owner owner;
    OrderDraft draft;
    OrderSubmission submission;
    QList<Snack> snacks;
    QStringList files;
    std::optional<DraftSubmitChoice> answer;

    // `quick` selects the columns without the unit and passes no logger, so such a submission
    // leaves no activity-log entry.
    explicit Fixture(bool quick = false)
        : client(env.client(orders.server.baseUrl())), api(*client), logger(*client, *env.prefs),
          draft(*env.prefs, {}),
          submission(api, *env.prefs, draft,
                     quick ? OrderSubmission::Options{order_files::Columns::withoutUnit, nullptr}
                           : OrderSubmission::Options{order_files::Columns::withUnit, &logger})
    {
        // The signed-in user is only this preference; flow() removes it again for the rows without
        // a user.
        env.prefs->setInt(QStringLiteral("user_id"), 5);
        submission.setSnack([this](const QString &m, StockSnackKind k, int ms) { snacks.append({m, k, ms}); });
        // Takes the place of the dialog. It reads `answer` when it is asked, so a test may set it
        // at any time before run(); an empty answer means the dialog was closed.
        submission.setPicker([this]() -> QCoro::Task<std::optional<DraftSubmitChoice>> {
            co_return std::optional<DraftSubmitChoice>(answer);
        });
        // Collects the path of each attachment written, so that flow() can check afterwards that
        // nothing was left on the disk.
        submission.setFileHook([this](const QString &p) { files << p; });
        draft.add(rowOf(line(QStringLiteral("A1"), QStringLiteral("Alfa"), 3, 2.5)), 3);
        draft.add(rowOf(line(QStringLiteral("B2"), QStringLiteral(" Alfa "), 2, std::nullopt)), 2);
    }
    // Runs the submission to its end. A test that has to act while a request is still open calls
    // submit() itself and awaits it later.
    void run() { await(submission.submit(QPointer<SafeChangeNotifier>(&owner))); }
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last().text; }
};

} // namespace

class TstOrderSubmission : public QObject
{
    Q_OBJECT

private slots:
    void flow_data()
    {
        QTest::addColumn<DraftSubmitChoice::Action>("action");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<bool>("refuseOrder");
        QTest::addColumn<bool>("refuseMail");
        QTest::addColumn<QStringList>("refuseUploads");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("snackKind");
        QTest::addColumn<int>("snackMs");
        // The attachments in the order they are tried, the refused ones included.
        QTest::addColumn<QStringList>("uploadExtensions");
        QTest::addColumn<bool>("draftEmptied");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("orders");

        const QStringList to{QStringLiteral("nabava@firma.hr")};
        const auto send = DraftSubmitChoice::Action::send;
        // The attachment is wanted here, yet without recipients there is no mail to carry it, so
        // no upload is expected.
        QTest::newRow("no recipients") << send << QStringList() << true << true << false << false << QStringList()
                                       << "Narudžba poslana." << int(StockSnackKind::success) << 3000 << QStringList()
                                       << true << "submitted" << 1;
        QTest::newRow("mail without file") << send << to << false << true << false << false << QStringList()
                                           << "Narudžba poslana i email je poslan." << int(StockSnackKind::success)
                                           << 3000 << QStringList() << true << "submitted" << 1;
        // Once the order is accepted, a failing mail is only a warning: the draft is emptied and
        // marked as submitted all the same, or the user could send the order twice.
        QTest::newRow("mail refused") << send << to << false << true << false << true << QStringList()
                                      << "Narudžba je poslana, ali email nije poslan: Mail odbijen"
                                      << int(StockSnackKind::warning) << 6000 << QStringList() << true << "submitted"
                                      << 1;
        QTest::newRow("xlsx accepted") << send << to << true << true << false << false << QStringList()
                                       << "Narudžba poslana i email je poslan (s prilogom)."
                                       << int(StockSnackKind::success) << 3000 << QStringList{"xlsx"} << true
                                       << "submitted" << 1;
        // The CSV is the second attempt after a refused workbook. It succeeds, but the message
        // leaves out "(s prilogom)", which belongs to an accepted workbook.
        QTest::newRow("xlsx refused, csv accepted")
            << send << to << true << true << false << false << QStringList{".xlsx"}
            << "Narudžba poslana i email je poslan." << int(StockSnackKind::success) << 3000
            << QStringList{"xlsx", "csv"} << true << "submitted" << 1;
        // Both attempts fail, and the message names the refusal of the workbook, the first one,
        // not that of the CSV.
        QTest::newRow("both refused") << send << to << true << true << false << false
                                      << QStringList{".xlsx", ".csv"}
                                      << "Narudžba je poslana, ali email nije poslan: Prilog odbijen .xlsx"
                                      << int(StockSnackKind::warning) << 6000 << QStringList{"xlsx", "csv"} << true
                                      << "submitted" << 1;
        // The order request was made, hence the count of 1, but its refusal stops everything after
        // it: no upload, and the draft stays as it was.
        QTest::newRow("order refused") << send << to << true << true << true << false << QStringList()
                                       << "Greška: Narudžba odbijena" << int(StockSnackKind::error) << 6000
                                       << QStringList() << false << "draft" << 1;
        // Without a user the flow ends before any order request, so the count is 0 and the draft
        // is kept.
        QTest::newRow("send without user") << send << to << true << false << false << false << QStringList()
                                           << "Nema user_id u aplikaciji (nije prijavljen korisnik)."
                                           << int(StockSnackKind::error) << 3000 << QStringList() << false << "draft"
                                           << 0;
        // Saving keeps the lines and the "draft" status, and sends no order; only the stored copy
        // is new.
        QTest::newRow("save") << DraftSubmitChoice::Action::save << QStringList() << false << true << false << false
                              << QStringList() << "Skica narudžbe spremljena na uređaj."
                              << int(StockSnackKind::success) << 3000 << QStringList() << false << "draft" << 0;
        QTest::newRow("save without user") << DraftSubmitChoice::Action::save << QStringList() << false << false
                                           << false << false << QStringList()
                                           << "Nema user_id u aplikaciji (nije prijavljen korisnik)."
                                           << int(StockSnackKind::error) << 3000 << QStringList() << false << "draft"
                                           << 0;
    }
    // Runs one row through the whole submission and then checks every trace it leaves: the snack,
    // the requests, the uploads, the draft in memory, the stored draft and the temporary files.
    void flow()
    {
        QFETCH(DraftSubmitChoice::Action, action);
        QFETCH(QStringList, recipients);
        QFETCH(bool, attach);
        QFETCH(bool, withUser);
        QFETCH(bool, refuseOrder);
        QFETCH(bool, refuseMail);
        QFETCH(QStringList, refuseUploads);
        QFETCH(QString, snack);
        QFETCH(int, snackKind);
        QFETCH(int, snackMs);
        QFETCH(QStringList, uploadExtensions);
        QFETCH(bool, draftEmptied);
        QFETCH(QString, status);
        QFETCH(int, orders);

        Fixture f;
        if (!withUser)
            f.env.prefs->remove(QStringLiteral("user_id"));
        f.orders.refuseOrder = refuseOrder;
        f.orders.refuseMail = refuseMail;
        f.orders.refuseUploadsEndingIn = refuseUploads;
        // The stored draft as a save would have left it, to see that a failure keeps it.
        if (action == DraftSubmitChoice::Action::send)
            f.draft.persist();
        else
            f.draft.removeStored();
        // Taken after the preparation above. For a save it is empty, so in the row without a user
        // the comparison at the end shows that nothing was written, and in the row with one the
        // presence of the key shows that the save wrote it.
        const std::optional<QString> storedBefore = f.env.prefs->getString(OrderDraft::kKey);
        f.answer = DraftSubmitChoice{action, recipients, attach};
        f.run();

        // Exactly one message for each outcome; a mail failure must not add a second one after the
        // success of the order.
        QCOMPARE(f.snacks.size(), 1);
        QCOMPARE(f.snacks[0].text, snack);
        QCOMPARE(int(f.snacks[0].kind), snackKind);
        QCOMPARE(f.snacks[0].ms, snackMs);
        QCOMPARE(int(f.orders.count("order_send.php")), orders);
        QStringList got;
        for (const auto &[name, bytes] : f.orders.uploads) {
            const QString n = QString::fromStdString(name);
            // The 42 is the order id the server gave in its answer, so the files can only have
            // been named after the order was accepted.
            QVERIFY2(n.startsWith(QStringLiteral("narudzba_42_")), qPrintable(n));
            got << QFileInfo(n).suffix();
        }
        QCOMPARE(got, uploadExtensions);
        QCOMPARE(f.draft.isEmpty(), draftEmptied);
        QCOMPARE(f.draft.status(), status);
        QVERIFY(!f.submission.submitting());
        // Three outcomes for the stored copy: gone once the order is sent, present after a save,
        // and otherwise exactly what it was before.
        if (draftEmptied) {
            QVERIFY(!f.env.prefs->contains(OrderDraft::kKey));
        } else if (action == DraftSubmitChoice::Action::save && withUser) {
            QVERIFY(f.env.prefs->contains(OrderDraft::kKey));
        } else {
            QCOMPARE(f.env.prefs->getString(OrderDraft::kKey), storedBefore);
        }
        // The log entry comes before the order request, also when the order is refused.
        QCOMPARE(int(f.orders.count("logs/create.php")), orders);
        // Every attachment was written into one private folder, gone now.
        for (const QString &p : f.files) {
            QVERIFY(!QFileInfo::exists(p));
            QVERIFY(!QFileInfo::exists(QFileInfo(p).absolutePath()));
            // The folder must not be the shared temporary folder itself, since the whole folder is
            // removed with the files.
            QVERIFY(QFileInfo(p).absolutePath() != QDir::tempPath());
        }
        // Ties the files to the uploads. Without it the loop above would also pass if the hook had
        // never been called.
        QCOMPARE(f.files.size(), uploadExtensions.size());
    }

    // The two ways of ending before anything is sent. Closing the dialog is silent, while an empty
    // draft gets a message. The request count covers all endpoints, so no log entry may go out
    // either.
    void dialogClosedOrEmptyDraftSendsNothing()
    {
        Fixture f;
        f.answer.reset();
        f.run();
        QVERIFY(f.snacks.isEmpty());
        QCOMPARE(f.orders.server.requestCount(), size_t(0));
        f.draft.clear();
        // The choice is left at its defaults, because an empty draft ends the flow whatever was
        // chosen.
        f.answer = DraftSubmitChoice{};
        f.run();
        QCOMPARE(f.lastSnack(), QStringLiteral("Skica narudžbe je prazna."));
        QCOMPARE(f.orders.server.requestCount(), size_t(0));
    }

    void aSentOrderLeavesNoStoredDraftWhenItsScreenClosed()
    {
        // The screen closes while the order request runs: the order exists
        // afterwards, so the stored draft must not offer it for sending again.
        Fixture f;
        f.draft.persist();
        // Has to be set before submit(), or the order could be answered before the screen closes.
        f.orders.holdOrder = true;
        f.answer = DraftSubmitChoice{DraftSubmitChoice::Action::send, {QStringLiteral("a@b.hr")}, false};
        // Started but not awaited, so that the test can act while the order request is open.
        auto running = f.submission.submit(QPointer<SafeChangeNotifier>(&f.owner));
        // Waits until the server really holds the request; disposing the owner earlier would test
        // a flow that had not yet sent the order.
        QTRY_COMPARE(f.orders.orderGate.held(), 1);
        f.owner.dispose();
        // The gate must open before the await below, which could otherwise not end.
        f.orders.orderGate.open();
        await(std::move(running));
        QCOMPARE(f.orders.count("order_send.php"), size_t(1));
        QVERIFY(!f.env.prefs->contains(OrderDraft::kKey));
        // The order succeeded, but its owner is disposed, so no message may be shown.
        QVERIFY(f.snacks.isEmpty());
        // The mail still goes: nothing of it needed the screen.
        QCOMPARE(f.orders.count("order_send_email.php"), size_t(1));
    }

    void attachmentsAsReceived_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::newRow("stock overview") << false;
        QTest::newRow("quick order") << true;
    }
    // Refusing the workbook makes one submission produce both files, so the workbook is upload 0
    // and the CSV upload 1, from the same draft line.
    void attachmentsAsReceived()
    {
        QFETCH(bool, quick);
        Fixture f(quick);
        f.draft.clear();
        // The values hold what a CSV could break on: the separator in the SKU, double quotes in
        // the supplier and a carriage return in the name.
        OrderDraftLine semi = line(QStringLiteral("S;1"), QStringLiteral("Beta \"d.o.o.\""), 3, 2.5);
        semi.naziv = QStringLiteral("Kabel\rcrveni");
        // No unit and no last receipt date, to see that missing values leave their column empty
        // instead of shifting the ones after it.
        semi.jmj.reset();
        semi.lastPrimkaDate.reset();
        f.draft.add(rowOf(semi), 3);
        f.orders.refuseUploadsEndingIn = {QStringLiteral(".xlsx")};
        f.answer = DraftSubmitChoice{DraftSubmitChoice::Action::send, {QStringLiteral("a@b.hr")}, true};
        f.run();
        QCOMPARE(f.orders.uploads.size(), size_t(2));
        QCOMPARE(int(f.orders.count("logs/create.php")), quick ? 0 : 1);

        QTemporaryDir dir;
        // The reader takes a path, so the received bytes are written to a file first and closed,
        // which flushes them, before it is read.
        const QString xlsxPath = dir.filePath(QStringLiteral("got.xlsx"));
        QFile out(xlsxPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(f.orders.uploads[0].second));
        out.close();
        const XlsxTestBook book = readXlsxForTest(xlsxPath);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), size_t(1));
        QCOMPARE(book.sheets[0].name, QStringLiteral("Narudzba"));
        const QStringList header = quick ? QStringList{"Dobavljač", "SKU", "Naziv", "Količina", "Nabavna", "Ukupno",
                                                       "Zadnja primka", "Zadnja prodaja", "Prodano 30d", "Prodano 365d"}
                                         : QStringList{"Dobavljač", "SKU", "Naziv", "JMJ", "Količina", "Nabavna",
                                                       "Ukupno", "Zadnja primka", "Zadnja prodaja", "Prodano 30d",
                                                       "Prodano 365d"};
        // Texts as received; figures as numbers (money in cents), the day a date.
        struct Expect
        {
            QString text;
            std::optional<double> number;
            QString format;
        };
        const QString money = QStringLiteral("#,##0.00"), day = QStringLiteral("dd.mm.yyyy");
        // The expected cells without the unit column. The total is 3 * 2.5 = 7.5. The sale date
        // 2024-03-01 is the workbook's day number 45352: 1 January 2024 is 45292, and January and
        // February add 31 + 29 days.
        QList<Expect> values{{"Beta \"d.o.o.\""}, {"S;1"}, {"Kabel\rcrveni"}, {"", 3, ""}, {"", 2.5, money},
                             {"", 7.5, money},        {""},    {"", 45352, day}, {"", 4, ""}, {"", 12.5, ""}};
        // The unit stands after the name, at index 3. The empty entry moves the later ones up by
        // one, so that `values` and `header` keep matching by index.
        if (!quick)
            values.insert(3, Expect{});
        // Row 0 holds the headings and row 1 the only line of the draft.
        for (int c = 0; c < header.size(); ++c) {
            const XlsxTestCell *h = book.sheets[0].at(0, c);
            QVERIFY(h && h->kind == XlsxTestCell::Text);
            QCOMPARE(h->text, header[c]);
            const XlsxTestCell *v = book.sheets[0].at(1, c);
            const Expect &e = values[c];
            if (e.number) {
                QVERIFY2(v && v->kind == XlsxTestCell::Number, qPrintable(header[c]));
                QCOMPARE(v->number, *e.number);
                QCOMPARE(v->numFormat, e.format);
                continue;
            }
            if (e.text.isEmpty()) {
                // An empty value may be a missing cell or one with an empty text; both look the
                // same to the reader of the order.
                QVERIFY(!v || v->text.isEmpty());
                continue;
            }
            QVERIFY2(v && v->kind == XlsxTestCell::Text, qPrintable(header[c]));
            // A carriage return is stored as the workbook's escape _x000D_.
            QCOMPARE(QString(v->text).replace(QStringLiteral("_x000D_"), QStringLiteral("\r")), e.text);
        }
        // No further heading, so a column added to the workbook makes the test fail.
        QVERIFY(!book.sheets[0].at(0, header.size()));

        // The CSV: ";" and the double quote quote a field, a lone CR does not;
        // CR LF between rows, none at the end, no byte-order mark.
        const QByteArray csv = QByteArray::fromStdString(f.orders.uploads[1].second);
        // Compared byte by byte. Unlike the workbook, the CSV has headings without diacritics and
        // no column for the last receipt. Money has two decimals, the quantity is whole and the
        // sold figures keep at least one decimal. Each inner quote is doubled, and without a unit
        // the longer form has an empty field, seen as ";;".
        const QByteArray expected =
            quick ? QByteArray("Dobavljac;SKU;Naziv;Kolicina;Nabavna;Ukupno;Zadnja prodaja;Prodano 30d;Prodano 365d\r\n"
                               "\"Beta \"\"d.o.o.\"\"\";\"S;1\";Kabel\rcrveni;3;2.50;7.50;01.03.2024;4.0;12.5")
                  : QByteArray("Dobavljac;SKU;Naziv;JMJ;Kolicina;Nabavna;Ukupno;Zadnja prodaja;Prodano 30d;Prodano 365d\r\n"
                               "\"Beta \"\"d.o.o.\"\"\";\"S;1\";Kabel\rcrveni;;3;2.50;7.50;01.03.2024;4.0;12.5");
        QCOMPARE(csv, expected);
    }

    // "Alfa" and "  Alfa " are one supplier and a blank name is none, which gives 1. The pieces
    // are 3 + 2 + 1 = 6. A line without a cost adds nothing to the estimate: 3 * 2.5 + 1 * 10 =
    // 17.5, written with a decimal comma and a no-break space before the euro sign.
    void logDetailsCountSuppliersOnceAfterTrimming()
    {
        QList<OrderDraftLine> lines{line(QStringLiteral("A"), QStringLiteral("Alfa"), 3, 2.5),
                                    line(QStringLiteral("B"), QStringLiteral("  Alfa "), 2, std::nullopt),
                                    line(QStringLiteral("C"), QStringLiteral("   "), 1, 10.0)};
        QCOMPARE(OrderSubmission::logDetails(lines),
                 QStringLiteral("Dobavljača: 1, Linija: 3, Kom: 6, Procjena: 17,50\u00A0€"));
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("half") << 2.5 << "2.5";
        // The product is not exactly 7.05 in binary, and the text shows it as it is, without
        // rounding.
        QTest::newRow("sum") << 2.35 * 3 << "7.050000000000001";
        QTest::newRow("large") << 1e21 << "1e+21";
        // The two sides of the upper limit: 1e20 is still written out and gets its ".0", while
        // 1e21 turns to the exponent form.
        QTest::newRow("below exponent") << 1e20 << "100000000000000000000.0";
        // Below 0.000001 the exponent form is used, with no leading zero in the exponent: "1e-7",
        // not "1e-07".
        QTest::newRow("tiny") << 1e-7 << "1e-7";
        QTest::newRow("small") << 0.000001 << "0.000001";
        QTest::newRow("mantissa") << 1.5e-7 << "1.5e-7";
        QTest::newRow("negative") << -12.25 << "-12.25";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(order_files::numberText(value), text);
    }
};

QTEST_GUILESS_MAIN(TstOrderSubmission)
#include "tst_order_submission.moc"

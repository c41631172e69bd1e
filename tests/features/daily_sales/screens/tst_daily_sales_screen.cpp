// The daily sales screen against a small daily-sales backend in the in-process
// server: the entry cards (money cells, save, visitors, recipients), the
// reports tab with its filters, the layouts, and the period export read back
// from the written workbook. Screenshots go to $TESMOR_TEST_OUTPUT.
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "core/files/file_shown.h"
#include "core/daily_sales/daily_sales_api.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "features/daily_sales/screens/daily_sales_header_bar.h"
#include "features/daily_sales/screens/daily_sales_screen.h"
#include "features/daily_sales/screens/daily_sales_view.h"
#include "features/daily_sales/screens/daily_sales_tabs.h"
#include "utils/hr_format.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_email_field.h"
#include "app/widgets/neu_pill.h"
#include "features/daily_sales/widgets/reports/daily_table.h"
#include "features/daily_sales/widgets/reports/daily_table_model.h"
#include "features/daily_sales/widgets/reports/kpi_strip.h"
#include "features/daily_sales/widgets/reports/report_filter_bar.h"
#include "features/daily_sales/widgets/reports/reports_tab.h"
#include "app/widgets/charts/report_chart_base.h"
#include "features/daily_sales/widgets/unos/daily_summary_card.h"
#include "features/daily_sales/widgets/unos/date_shift_card.h"
#include "features/daily_sales/widgets/unos/email_recipients_card.h"
#include "features/daily_sales/widgets/unos/money_cell.h"
#include "features/daily_sales/widgets/unos/unos_prodaje_card.h"
#include "features/daily_sales/widgets/unos/unos_tab.h"
#include "features/daily_sales/widgets/unos/visitors_card.h"
#include "features/daily_sales/widgets/daily_chart_checks.h"
#include "support/test_env.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPointer>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QXmlStreamReader>
#include <map>
#include <mutex>
#include <zip.h>

using namespace std::chrono_literals;
using tesmor::yyyyMmDd;

namespace {

// The daily-sales endpoints over in-memory tables.
class Backend
{
public:
    // Registers the routes at once. The handlers capture `this` and run while the test goes on, so
    // the server has to be stopped before this object is destroyed; cleanup() keeps that order.
    // Both gates are latches handed out by the server.
    explicit Backend(TestServer &server) : upsertGate(server.latch()), sendGate(server.latch()), m_server(server)
    {
        // Wraps a payload as {"ok":true,"data":...}. The handlers copy this lambda, since it is a
        // local that ends with the constructor.
        auto ok = [](httplib::Response &res, const Json &data) { TestServer::json(res, Json{{"ok", true}, {"data", data}}); };
        server.post("/public/daily_sales_send_report_upload.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            // The wait comes before the count, so `sends` keeps its old value while a report is
            // held and rises once the gate opens. No lock is held during the wait, which leaves
            // the other routes free to answer.
            if (holdSend)
                sendGate.wait();
            ++sends;
            ok(res, nullptr);
        });
        server.get("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            // The answer is a list of plain strings, in the order in which the addresses were
            // added.
            Json a = Json::array();
            for (const auto &r : recipients)
                a.push_back(r);
            ok(res, a);
        });
        server.post("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            // A body without "email" would add an empty string, and an address posted twice is
            // stored twice.
            recipients.push_back(TestServer::bodyJson(req).value("email", ""));
            ok(res, nullptr);
        });
        server.del("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            // Removes all entries equal to the address; an unknown address changes nothing and is
            // still answered with ok.
            std::erase(recipients, TestServer::bodyJson(req).value("email", ""));
            ok(res, nullptr);
        });
        server.get("/public/daily_sales_visitors.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            // operator[] creates a pair of zeros for a date not seen before, so a day without
            // visitors answers 0 and 0.
            const auto v = visitors[req.get_param_value("date")];
            ok(res, Json{{"jutro", v.first}, {"poslijepodne", v.second}});
        });
        server.post("/public/daily_sales_visitors.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            const Json b = TestServer::bodyJson(req);
            std::lock_guard l(m);
            // The log uses -1 for a key the request left out, while the table below uses 0. A test
            // that looks at visitorPosts can so tell "sent 0" from "not sent".
            visitorPosts.push_back({b.value("jutro", -1LL), b.value("poslijepodne", -1LL)});
            visitors[b.value("date", "")] = {b.value("jutro", 0LL), b.value("poslijepodne", 0LL)};
            ok(res, nullptr);
        });
        server.get("/public/daily_sales_list.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            Json a = Json::array();
            // The map is sorted by its yyyy-MM-dd key, so the days go out from oldest to newest.
            for (const auto &[date, r] : records)
                a.push_back(r);
            ok(res, a);
        });
        server.get("/public/daily_sales_day.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            Json a = Json::array();
            // Asked with count() first, because operator[] on an unknown date would insert a null
            // record, which the list route would then send as a day. The answer is a list of one
            // record or none.
            if (records.count(req.get_param_value("date")))
                a.push_back(records[req.get_param_value("date")]);
            ok(res, a);
        });
        // The two system sources are empty throughout, which is why the tests that switch to
        // DataSource::qmr expect zeros and an empty period.
        server.get("/public/daily_sales_qmr_daily.php", [ok](const httplib::Request &, httplib::Response &res) { ok(res, Json::array()); });
        server.get("/public/wholesale_daily.php", [ok](const httplib::Request &, httplib::Response &res) { ok(res, Json::array()); });
        server.post("/public/daily_sales_upsert.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            // Waits before taking the mutex. With the lock held here, a test that wants to read
            // the tables during a held save would hang.
            if (holdUpsert)
                upsertGate.wait();
            const Json b = TestServer::bodyJson(req);
            std::lock_guard l(m);
            // The body is kept as it was sent, for the tests to compare, and a converted copy
            // replaces the day's record, so a later load of that date shows the saved amounts.
            upserts.push_back(b);
            records[b.value("date", "")] = stored(b);
            ok(res, nullptr);
        });
        // An idle change feed that stays open until the server stops.
        server.get("/public/realtime_changes.php", [never = server.latch()](const httplib::Request &, httplib::Response &res) {
            // The provider blocks until the latch lets go and then returns false, which ends the
            // stream without a single event. The latch is captured by value because the handler
            // outlives the constructor.
            res.set_chunked_content_provider("text/event-stream", [never](size_t, httplib::DataSink &) {
                never.wait();
                return false;
            });
        });
    }

    // A stored day as the list endpoints answer it.
    static Json record(const QDate &d, double rosvikaMp, double melviraMp, double webMp, double rosvikaVp, int jutro)
    {
        // The amounts that are not parameters (melvira_vp, web_vp and the afternoon visitors) are
        // fixed at 0. A test's expected total is therefore the sum of the four amounts it passes
        // in.
        return Json{{"date", yyyyMmDd(d).toStdString()}, {"shift", "prva"},     {"rosvika_mp", rosvikaMp},
                    {"rosvika_vp", rosvikaVp},             {"melvira_mp", melviraMp}, {"melvira_vp", 0},
                    {"web_mp", webMp},                     {"web_vp", 0},          {"visitors_jutro", jutro},
                    {"visitors_poslijepodne", 0},          {"saved_at_utc", "2025-01-01T10:00:00Z"}};
    }
    // The upsert body turned into the stored shape.
    static Json stored(const Json &b)
    {
        // The upsert nests amounts by person and kind, while the lists answer them flat:
        // {"web":{"maloprodaja":20.5}} becomes web_mp 20.5. A missing kind counts as 0, but the
        // sections rosvika, melvira, web and visitors must be in the body, since `b` is const and
        // operator[] cannot add them.
        auto amount = [&](const char *who, const char *kind) { return b[who].value(kind, 0.0); };
        return Json{{"date", b.value("date", "")},
                    {"shift", b.value("shift", "prva")},
                    {"rosvika_mp", amount("rosvika", "maloprodaja")},
                    {"rosvika_vp", amount("rosvika", "veleprodaja")},
                    {"melvira_mp", amount("melvira", "maloprodaja")},
                    {"melvira_vp", amount("melvira", "veleprodaja")},
                    {"web_mp", amount("web", "maloprodaja")},
                    {"web_vp", amount("web", "veleprodaja")},
                    {"visitors_jutro", b["visitors"].value("jutro", 0)},
                    {"visitors_poslijepodne", b["visitors"].value("poslijepodne", 0)},
                    {"saved_at_utc", b.value("saved_at_utc", "")}};
    }

    // Guards the five tables below, which handlers and test both touch. The flags and the send
    // counter are atomic and need no lock. A test must let go of the mutex before it waits for a
    // request whose handler takes it.
    std::mutex m;
    std::vector<std::string> recipients;
    std::map<std::string, std::pair<long long, long long>> visitors;
    // Pairs of morning and afternoon counts, one per post, in the order of arrival.
    std::vector<std::pair<long long, long long>> visitorPosts;
    std::map<std::string, Json> records;
    std::vector<Json> upserts;
    // While set, the save's answer waits for `upsertGate`.
    std::atomic<bool> holdUpsert{false};
    Latch upsertGate;
    // While set, the report's upload waits for `sendGate`.
    std::atomic<bool> holdSend{false};
    Latch sendGate;
    // Counts uploads that got past the gate, not uploads that have merely arrived.
    std::atomic<int> sends{0};
    std::atomic<bool> stopping{false};

private:
    TestServer &m_server;
};

// Types text the way a keyboard does (keyClicks aborts on non-Latin-1).
void typeText(QWidget *w, const QString &text)
{
    // Sends one press and release per UTF-16 unit, with key code 0 and the character as the
    // event's text. sendEvent delivers at once, so the text has been handled when this returns. A
    // character outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void clickButton(DsNeuButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

// Presses a control in the middle of its face.
void clickCentre(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Presses the button of this label on the open dialog, as a user clicks it;
// `text` gets what the dialog says.
void pressInDialog(const QString &label, QString *text = nullptr)
{
    // The dialog opens some time after the click that asks for it, hence the wait. The
    // isFinished() test skips an earlier dialog that has been answered but is still the current
    // one.
    QTRY_VERIFY(neuCurrentDialog() && !neuCurrentDialog()->isFinished() && neuCurrentDialog()->card());
    // A guarded pointer, because the press may delete the dialog; the last check takes either a
    // vanished or a finished one as closed.
    QPointer<NeuModalOverlay> layer = neuCurrentDialog();
    if (text)
        for (const DsText *t : layer->card()->findChildren<DsText *>())
            *text += t->text() + QLatin1Char('\n');
    // Looks through both kinds of button for an exact label. The click is aimed at the button's
    // face and not at the whole widget, so the rectangle is kept along with the hit.
    QWidget *hit = nullptr;
    QRectF face;
    for (auto *b : layer->card()->findChildren<NeuSoftButton *>())
        if (b->params().label == label)
            hit = b, face = b->faceRect();
    for (auto *b : layer->card()->findChildren<NeuPrimaryButton *>())
        if (b->params().label == label)
            hit = b, face = b->faceRect();
    QVERIFY2(hit, qPrintable(QStringLiteral("no button ") + label));
    QTRY_VERIFY(hit->isVisible());
    userClickCentre(hit, face);
    QTRY_VERIFY(!layer || layer->isFinished());
}

// Where the calendar shows day `day` of its month (days 8 to 21 appear once).
QPoint dayCell(QCalendarWidget *cal, int day)
{
    // This is the name Qt gives the table inside its own calendar widget; there is no public
    // accessor for it. If it is not found the result is a null point, which callers have to check.
    auto *view = cal->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return {};
    QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            // Compares the displayed text and takes the first match from the top left. The point
            // is in the coordinates of the table's viewport, so clicks must go to
            // view->viewport().
            const QModelIndex i = model->index(r, c);
            if (i.data().toString() == QString::number(day))
                return view->visualRect(i).center();
        }
    return {};
}

void save(QWidget *w, const QString &name)
{
    // Pictures are written just when the variable names a folder; an ordinary run leaves nothing
    // behind.
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name));
}

// Reads the cells of the first sheet of an XLSX file: row -> texts, numbers
// written as their text.
QList<QStringList> readXlsx(const QString &path)
{
    // An XLSX file is a ZIP archive of XML parts. Text cells may hold an index into a shared
    // table, so that part is read before the sheet. A file that cannot be opened gives no rows,
    // which then fails the caller's count.
    int err = 0;
    zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    // Reads one part in blocks of 8 KB until nothing more comes. A missing part gives empty bytes;
    // the XML reader reports an error on those and atEnd() turns true, so the loops below end
    // without results. A workbook without shared strings is therefore read as well.
    auto readEntry = [z](const char *name) {
        QByteArray out;
        zip_file_t *f = zip_fopen(z, name, 0);
        if (!f)
            return out;
        char buf[8192];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
        return out;
    };
    QStringList shared;
    {
        // Cells refer to the position of an <si> element, and one <si> may hold its text in
        // several <t> runs. The runs are joined and added at the closing tag, so that one element
        // makes exactly one entry and the indexes stay right.
        QXmlStreamReader x(readEntry("xl/sharedStrings.xml"));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                shared << cur;
                inSi = false;
            }
        }
    }
    QList<QStringList> rows;
    QXmlStreamReader x(readEntry("xl/worksheets/sheet1.xml"));
    // Holds the type of the cell being read. It comes as an attribute on <c>, while the value
    // follows in a child element, so it has to be remembered between the two.
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row")
            rows << QStringList{};
        else if (x.isStartElement() && x.name() == u"c")
            type = x.attributes().value(QStringLiteral("t")).toString();
        else if (x.isStartElement() && x.name() == u"v") {
            const QString v = x.readElementText();
            // A number gets the prefix "n:", so a test can tell the number 1250 ("n:1250") from
            // the text "1250". Cells without a value add nothing to the list, so a column index is
            // valid as long as the cells before it are filled.
            rows.last() << (type == QStringLiteral("s") ? shared.value(v.toInt()) : QStringLiteral("n:") + v);
        } else if (x.isStartElement() && x.name() == u"t" && type == QStringLiteral("inlineStr")) {
            rows.last() << x.readElementText(); // a streamed workbook's text
        }
    }
    zip_close(z);
    return rows;
}

} // namespace

// Stands in for the desktop's file opener and records the address instead of starting a program.
// `open` has to stay a slot, as QDesktopServices calls it by its name.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// One object runs all the tests, but init() builds a new server, backend, client and APIs before
// each of them and cleanup() takes them down again. `screen` is left empty by init(): a test opens
// it itself, mostly through openScreen(), after it has put its own data into the backend. vm() and
// salesCard() may be used from then on and not before. `urls` is the one field that lives through
// the whole run.
class TstDailySalesScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<DailySalesApi> api;
    std::unique_ptr<StockApi> stockApi;
    std::unique_ptr<DailySalesScreen> screen;
    UrlCatcher urls;

    DailySalesVM *vm() const { return screen->viewModel(); }
    UnosProdajeCard *salesCard() const { return screen->view()->unosTab()->cards().sales; }

    // The quick order screen as the application builds it for this screen.
    DailySalesScreen::OrdersPageFactory ordersPage()
    {
        // Runs when the orders page is opened, not here, so stockApi and the preferences must
        // still exist at that moment. The way back is handed in by the screen and passed on to the
        // page.
        return [this](std::function<void()> onBack) -> QWidget * {
            auto *page = new StockLiteOrderScreen(*stockApi, *env->prefs);
            page->setOnBack(std::move(onBack));
            return page;
        };
    }

    // Seed the backend before calling this: the screen loads its data on opening, and the function
    // waits until that load is over. The window must be exposed as well, since the tests go on to
    // set focus and send clicks.
    void openScreen(QSize size = QSize(1300, 1000))
    {
        screen = std::make_unique<DailySalesScreen>(*api, ordersPage(), UserRights(false, true, 1));
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!vm()->loading(), 10000);
    }

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        // Sends Qt's standard locations to separate test folders, so a run does not touch the
        // user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // Addresses with the scheme "file" now go to `urls` and not to a program on the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    }
    // The handler must not outlast `urls`, which is a member of this object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init()
    {
        // Built from the bottom up: the backend adds its routes to the server, the client needs
        // the server's address, and the APIs need the client.
        server = std::make_unique<TestServer>();
        backend = std::make_unique<Backend>(*server);
        env = std::make_unique<TestEnv>();
        client = env->client(server->baseUrl());
        api = std::make_unique<DailySalesApi>(*client);
        stockApi = std::make_unique<StockApi>(*client);
        // This week's Monday and the day before: data for the default period.
        const QDate today = QDate::currentDate();
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday. On a Wednesday this is addDays(1 -
        // 3), two days back; on a Monday it adds 0.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        // The day comes to 1000 + 200 + 50 + 300 = 1550, of which 1250 is retail. The report and
        // export tests count on these numbers.
        backend->records[yyyyMmDd(monday).toStdString()] = Backend::record(monday, 1000, 200, 50, 300, 40);
        // Twenty days before Monday is outside this week on any date, so this day appears when the
        // period is widened and not before.
        const QDate older = monday.addDays(-20);
        backend->records[yyyyMmDd(older).toStdString()] = Backend::record(older, 500, 0, 0, 0, 10);
        backend->recipients = {"sef@tvrtka.hr"};
        // Entries of an earlier test would otherwise still be there, as `urls` is not built anew.
        urls.opened.clear();
    }

    void cleanup()
    {
        // The order follows who uses whom. The screen goes first because it works on the APIs; the
        // server stops before the backend goes, because the handlers use the backend; the APIs go
        // before the client they were made with. The backend holds a reference to the server and
        // so goes before the server object, and env, which made the client, is last.
        screen.reset();
        backend->stopping = true;
        server->stop();
        api.reset();
        stockApi.reset();
        client.reset();
        backend.reset();
        server.reset();
        env.reset();
    }

    void firstFrameShowsEntryWithOverlay()
    {
        // Opens the screen by hand and not through openScreen(), which would wait until the state
        // under test is over.
        screen = std::make_unique<DailySalesScreen>(*api, ordersPage(), UserRights(false, true, 1));
        screen->resize(1300, 900);
        screen->show();
        // Read right after show() with no event loop in between, so the first load cannot have
        // finished yet.
        QVERIFY(vm()->loading());
        QVERIFY(screen->view()->loadingOverlay()->isVisible());
        // The overlay lies on top of the entry form but lets the mouse through to it.
        QVERIFY(screen->view()->loadingOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(screen->view()->shownTab(), DailySalesTab::unos);
        QTRY_VERIFY_WITH_TIMEOUT(!vm()->loading(), 10000);
        QVERIFY(!screen->view()->loadingOverlay()->isVisible());
        // The day without a record: 0,00 in every cell and total.
        QCOMPARE(salesCard()->cell(Employee::rosvika, SalesType::maloprodaja)->text(),
                 vm()->record() ? salesCard()->cell(Employee::rosvika, SalesType::maloprodaja)->text() : QStringLiteral("0,00"));
        QCOMPARE(screen->view()->unosTab()->cards().recipients->shownAddresses(), QStringList{QStringLiteral("sef@tvrtka.hr")});
    }

    void moneyCellCommits_data()
    {
        // `typed` is also the draft expected while the cell has focus, `stored` is what the form
        // holds after leaving it (a dot and two decimals), and `shown` is the same amount in
        // Croatian writing.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("decimal comma") << QStringLiteral("1234,5") << QStringLiteral("1234.50") << QStringLiteral("1.234,50");
        // A dot with three digits after it groups thousands, so "1.234" is 1234.00. With one or
        // two digits after it, as in the next rows, it is a decimal sign: "12.5" is 12.50.
        QTest::newRow("grouping dot") << QStringLiteral("1.234") << QStringLiteral("1234.00") << QStringLiteral("1.234,00");
        QTest::newRow("two decimals after dot") << QStringLiteral("12.50") << QStringLiteral("12.50") << QStringLiteral("12,50");
        QTest::newRow("one digit after dot is a decimal") << QStringLiteral("12.5") << QStringLiteral("12.50") << QStringLiteral("12,50");
        QTest::newRow("both separators") << QStringLiteral("1.234,50") << QStringLiteral("1234.50") << QStringLiteral("1.234,50");
        // Text that is no amount is stored and shown just as typed and marked as refused. An
        // emptied cell, in the next row, stays empty and is not refused.
        QTest::newRow("letters only stay, refused") << QStringLiteral("abc") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("cleared") << QString() << QString() << QString();
    }
    void moneyCellCommits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        openScreen();
        MoneyCell *cell = salesCard()->cell(Employee::melvira, SalesType::veleprodaja);
        QLineEdit *edit = cell->lineEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // The whole text is selected on focus, so typing replaces it.
        QTRY_COMPARE(edit->selectedText(), edit->text());
        // With the whole text selected, one Backspace empties the cell.
        if (typed.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            typeText(edit, typed);
        QCOMPARE(vm()->form().get(Employee::melvira, SalesType::veleprodaja), typed); // the draft as typed
        // Leaving the cell is what commits it: the draft is rewritten in the stored form and the
        // cell shows the formatted amount.
        edit->clearFocus();
        QCOMPARE(vm()->form().get(Employee::melvira, SalesType::veleprodaja), stored);
        QCOMPARE(cell->text(), shown);
        QCOMPARE(cell->refused(), typed == u"abc");
    }

    // A cell that does not read as an amount is refused where it is typed
    // (marked, named under the table) and never saved as 0,00; mended, the
    // refusal goes and the day saves.
    void aTextThatIsNoAmountIsRefused()
    {
        openScreen();
        MoneyCell *cell = salesCard()->cell(Employee::rosvika, SalesType::veleprodaja);
        cell->lineEdit()->setFocus();
        // The selection may come a little after the focus. Typing before it is there would add to
        // the old text instead of replacing it, so the tests that type into a money cell wait for
        // it.
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        typeText(cell->lineEdit(), QStringLiteral("abc"));
        QTest::keyClick(cell->lineEdit(), Qt::Key_Tab);
        QTRY_VERIFY(cell->refused());
        QCOMPARE(cell->text(), QStringLiteral("abc"));
        const QString named = QStringLiteral("Rosvika, veleprodaja: „abc“ nije iznos. Upišite iznos, npr. 1.234,50.");
        QTRY_VERIFY(salesCard()->refusalText()->isVisible());
        QCOMPARE(salesCard()->refusalText()->text(), named);
        // Pressed with the refused cell still in place: the view model has to report the same
        // sentence that stands under the table, and no request may go out.
        clickButton(salesCard()->saveButton());
        QTRY_COMPARE(vm()->error(), std::optional<QString>(named));
        // The cell the refusal names is where the user goes on.
        QTRY_VERIFY(cell->lineEdit()->hasFocus());
        {
            // The block gives the mutex back before the test goes on. The save further down is
            // handled on the server's side under the same mutex and could not finish otherwise.
            std::lock_guard l(backend->m);
            QVERIFY(backend->upserts.empty());
        }
        QCOMPARE(cell->text(), QStringLiteral("abc"));

        cell->lineEdit()->setFocus();
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        // Once a valid amount is committed, the mark, the text under the table and the view
        // model's error must all be gone before the next save.
        typeText(cell->lineEdit(), QStringLiteral("12,5"));
        QTest::keyClick(cell->lineEdit(), Qt::Key_Tab);
        QTRY_VERIFY(!cell->refused());
        QVERIFY(!salesCard()->refusalText()->isVisible());
        QVERIFY(!vm()->error());
        clickButton(salesCard()->saveButton());
        // The lambda takes the lock for one look at a time and releases it between the polls,
        // which gives the upsert handler its chance to add the body.
        QTRY_VERIFY([&] {
            std::lock_guard l(backend->m);
            return backend->upserts.size() == 1;
        }());
        std::lock_guard l(backend->m);
        // The body carries the number 12.5, neither the typed "12,5" nor a text.
        QCOMPARE(backend->upserts[0]["rosvika"]["veleprodaja"].get<double>(), 12.5);
    }

    void draftTotalsFollowTyping()
    {
        openScreen();
        // A day without a saved record: every cell and total reads 0,00.
        while (vm()->record())
            await(vm()->prevDay());
        // On a Monday today has the seeded record and the loop above took one step back, to a
        // Sunday without one; on other days it took none.
        QCOMPARE(salesCard()->subtotalText(2), QStringLiteral("0,00 €"));
        QCOMPARE(salesCard()->cell(Employee::web, SalesType::veleprodaja)->text(), QStringLiteral("0,00"));
        MoneyCell *cell = salesCard()->cell(Employee::rosvika, SalesType::maloprodaja);
        cell->lineEdit()->setFocus();
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        // Nothing is committed yet: focus is still in the cell when the two totals are read.
        typeText(cell->lineEdit(), QStringLiteral("1.234,50"));
        // The total row and the row total read the typed amount while typing,
        // by the rule the committed cell is stored by.
        QCOMPARE(salesCard()->subtotalText(0), QStringLiteral("1.234,50 €"));
        QCOMPARE(salesCard()->rowTotalText(Employee::rosvika), QStringLiteral("1.234,50 €"));
        // Enter commits and reformats; the caret stays in the cell.
        QTest::keyClick(cell->lineEdit(), Qt::Key_Return);
        QVERIFY(cell->lineEdit()->hasFocus());
        // The text is the same as the one typed, because "1.234,50" is already in the form the
        // commit would give it.
        QCOMPARE(cell->text(), QStringLiteral("1.234,50"));
        QCOMPARE(salesCard()->rowTotalText(Employee::rosvika), QStringLiteral("1.234,50 €"));
    }

    void datePickerChangesTheDay_data()
    {
        // The three ways of choosing a day in the picker; each must end in the same selected date
        // and the same loaded record.
        QTest::addColumn<QString>("how");
        QTest::newRow("day, then Potvrdi") << "confirm";
        QTest::newRow("double click on the day") << "double";
        QTest::newRow("arrow key, then Enter") << "keys";
    }
    void datePickerChangesTheDay()
    {
        QFETCH(QString, how);
        const QDate today = QDate::currentDate();
        // The mouse cases take the 15th, or the 16th when today is the 15th, so the day really
        // changes and its number stands once in the calendar. The keyboard case takes tomorrow,
        // one press of the right arrow away, which may fall in the next month.
        const QDate target = how == u"keys" ? today.addDays(1) : QDate(today.year(), today.month(), today.day() == 15 ? 16 : 15);
        // Must be in place before the screen opens. The odd amount 777 shows that the chosen day
        // was loaded and not today.
        backend->records[yyyyMmDd(target).toStdString()] = Backend::record(target, 777, 0, 0, 0, 0);
        openScreen();
        TesmorMetricChip *chip = screen->view()->unosTab()->cards().date->dateChip();
        clickCentre(chip);
        QTRY_VERIFY(tesmorCurrentDatePicker());
        TesmorDatePickerCard *card = tesmorCurrentDatePicker();
        QTRY_VERIFY(card->isVisible());
        auto *view = card->calendar()->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        if (how == u"keys") {
            // The arrow moves the selection by one day and Return accepts it, without the confirm
            // button.
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            // The position is worked out on the month the calendar opened with, which is the
            // current one, as the target lies in it.
            const QPoint cell = dayCell(card->calendar(), target.day());
            QVERIFY(!cell.isNull());
            if (how == u"double") {
                // What a double click delivers: a click, then a second press reported as a double click.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
            } else {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
                // A single click changes the date shown on the card; confirming is a separate
                // step.
                QCOMPARE(card->currentText(), target.toString(QStringLiteral("dd.MM.yyyy")));
                clickCentre(card->confirmButton());
            }
        }
        // The date changes first and the record follows, so the test also waits until the view
        // model is idle before it reads the cell.
        QTRY_COMPARE(vm()->selectedDate().date(), target);
        QTRY_VERIFY(!vm()->busy());
        QVERIFY(chip->params().label.contains(target.toString(QStringLiteral("dd.MM.yyyy"))));
        QCOMPARE(salesCard()->cell(Employee::rosvika, SalesType::maloprodaja)->text(), QStringLiteral("777,00"));
    }

    void saveFlowAndPill()
    {
        openScreen();
        // Shortened so that the pill's disappearance at the end fits into the 3 second wait there.
        vm()->setSaveIdleDelay(400ms);
        // Set before the press. It keeps the save unanswered, so the busy state can be checked at
        // leisure instead of in a race with the answer.
        backend->holdUpsert = true;
        MoneyCell *cell = salesCard()->cell(Employee::web, SalesType::maloprodaja);
        cell->lineEdit()->setFocus();
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        typeText(cell->lineEdit(), QStringLiteral("20,5"));
        // "Spremi" without leaving the cell saves the committed amount.
        clickButton(salesCard()->saveButton());
        // Read without waiting: the press on the button has already committed the cell, turning
        // "20,5" into "20,50".
        QCOMPARE(cell->text(), QStringLiteral("20,50"));
        QTRY_COMPARE(salesCard()->statusPill()->text(), QStringLiteral("Spremanje…"));
        QVERIFY(salesCard()->statusPill()->isVisible());
        QCOMPARE(salesCard()->saveButton()->label(), QStringLiteral("Spremanje…"));
        // While the save runs, the button shows a spinner, sending is off and the cells are
        // read-only; the last of these is taken back further down, once the answer has come.
        QVERIFY(salesCard()->saveButton()->showsSpinner());
        QVERIFY(!salesCard()->sendButton()->isActive());
        QVERIFY(cell->lineEdit()->isReadOnly());
        // The orders button stays usable while busy.
        QVERIFY(screen->view()->header()->ordersButton()->isActive());
        // Makes sure the request has reached the backend and is waiting there before the gate is
        // opened.
        QTRY_COMPARE(backend->upsertGate.held(), 1);
        backend->upsertGate.open();
        QTRY_COMPARE(salesCard()->statusPill()->text(), QStringLiteral("Spremljeno"));
        {
            std::lock_guard l(backend->m);
            QCOMPARE(backend->upserts.size(), size_t(1));
            QCOMPARE(backend->upserts[0]["web"]["maloprodaja"].get<double>(), 20.5);
        }
        QVERIFY(!cell->lineEdit()->isReadOnly());
        // The summary card must show the day's new total, worked out from the amounts just saved.
        QVERIFY(screen->view()->unosTab()->cards().summary->totalText().startsWith(
            tesmor::formatMoneyHr(vm()->dailyTotals().day.total)));
        // The "saved" pill goes by itself after the idle delay set above.
        QTRY_VERIFY_WITH_TIMEOUT(!salesCard()->statusPill()->isVisible(), 3000);
        save(screen.get(), QStringLiteral("daily_unos_light.png"));
    }

    // The takings written with the keyboard alone: Tab from the last cell
    // reaches "Spremi", Enter saves what was typed, and Tab goes on to
    // "Pošalji", whose Enter sends.
    void tabAndEnterSaveAndSend()
    {
        openScreen();
        MoneyCell *cell = salesCard()->cell(Employee::web, SalesType::veleprodaja);
        cell->lineEdit()->setFocus();
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        typeText(cell->lineEdit(), QStringLiteral("12,5"));
        // Presses Tab until the target has the focus, 40 times at most, so a target missing from
        // the tab order fails the test instead of looping for ever.
        auto tabTo = [&](QWidget *target) {
            for (int i = 0; i < 40 && !target->hasFocus(); ++i)
                userKey(screen.get(), Qt::Key_Tab);
            return target->hasFocus();
        };
        QVERIFY2(tabTo(salesCard()->saveButton()), "Tab never reaches \"Spremi\"");
        userKey(screen.get(), Qt::Key_Return);
        QTRY_COMPARE(salesCard()->statusPill()->text(), QStringLiteral("Spremljeno"));
        {
            std::lock_guard l(backend->m);
            QCOMPARE(backend->upserts.size(), size_t(1));
            QCOMPARE(backend->upserts[0]["web"]["veleprodaja"].get<double>(), 12.5);
        }
        // Sending is off during a save, so the test waits for the button to come back before
        // tabbing to it.
        QTRY_VERIFY(salesCard()->sendButton()->isActive());
        QVERIFY2(tabTo(salesCard()->sendButton()), "Tab never reaches \"Pošalji\"");
        // Space presses this button while Return pressed the one before, so both keys are covered.
        userKey(screen.get(), Qt::Key_Space);
        QTRY_COMPARE(backend->sends.load(), 1);
    }

    // "Pošalji" stays busy while the report goes out (a second press sends
    // nothing more) and says when the server has taken it.
    void sendShowsItsResult()
    {
        openScreen();
        // Holds the upload, so that the second press below surely falls into the time when the
        // first is still under way.
        backend->holdSend = true;
        DsNeuButton *send = salesCard()->sendButton();
        QTRY_VERIFY(send->isActive());
        clickButton(send);
        // The first upload has arrived and waits at the gate; the button must be off from here
        // until the answer.
        QTRY_COMPARE(backend->sendGate.held(), 1);
        QTRY_VERIFY(!salesCard()->sendButton()->isActive());
        clickButton(salesCard()->sendButton());
        backend->sendGate.open();
        QTRY_VERIFY(!vm()->busy());
        // Searches the widgets of the whole application, so it does not depend on which window or
        // parent the message belongs to. The exact text is compared, since other messages may be
        // on screen.
        auto told = [] {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *bar = qobject_cast<NeuSnackBar *>(w);
                    bar && bar->isVisible() && bar->message() == QStringLiteral("Izvještaj je poslan."))
                    return true;
            return false;
        };
        QTRY_VERIFY(told());
        // One upload after two presses: the press on the inactive button was dropped, not queued.
        QCOMPARE(backend->sends.load(), 1);
        QVERIFY(!vm()->error());

        // The same report pressed again after it went out (a click a moment
        // later): asked first; "Odustani" mails nothing, "Pošalji ponovno"
        // mails it again.
        backend->holdSend = false;
        QTRY_VERIFY(salesCard()->sendButton()->isActive());
        clickButton(salesCard()->sendButton());
        QString asked;
        // Collects what the dialog says while pressing "Odustani", so that the wording can be
        // checked once it has closed.
        pressInDialog(QStringLiteral("Odustani"), &asked);
        QVERIFY2(asked.contains(QStringLiteral("već poslan")), qPrintable(asked));
        QTRY_VERIFY(salesCard()->sendButton()->isActive());
        // Checked once the button is active again, when the cancelled flow is over and a stray
        // upload would have been counted.
        QCOMPARE(backend->sends.load(), 1);
        clickButton(salesCard()->sendButton());
        pressInDialog(QStringLiteral("Pošalji ponovno"));
        QTRY_COMPARE(backend->sends.load(), 2);
        QTRY_VERIFY(!vm()->busy());

        // Other takings make another report: sent without a question.
        MoneyCell *cell = salesCard()->cell(Employee::web, SalesType::maloprodaja);
        cell->lineEdit()->setFocus();
        QTRY_COMPARE(cell->lineEdit()->selectedText(), cell->text());
        // 31,5 differs from what the day held when the report was last sent, and that difference
        // is what makes the question unnecessary.
        typeText(cell->lineEdit(), QStringLiteral("31,5"));
        clickButton(salesCard()->saveButton());
        QTRY_COMPARE(salesCard()->statusPill()->text(), QStringLiteral("Spremljeno"));
        QTRY_VERIFY(salesCard()->sendButton()->isActive());
        clickButton(salesCard()->sendButton());
        QTRY_COMPARE(backend->sends.load(), 3);
        // The dialog of the earlier send may still exist as a finished one, so both "none" and
        // "finished" are accepted.
        QVERIFY(!neuCurrentDialog() || neuCurrentDialog()->isFinished());
    }

    void visitorsPlusMinusReset()
    {
        openScreen();
        VisitorsCard *card = screen->view()->unosTab()->cards().visitors;
        const QString key = yyyyMmDd(vm()->selectedDate()).toStdString().c_str();
        {
            std::lock_guard l(backend->m);
            // Starts the log afresh, so the sizes below count the posts of this test's presses.
            backend->visitorPosts.clear();
        }
        // The counts are compared with this starting value, not with fixed numbers, so the test
        // holds for whatever the day opened with.
        const qint64 start = vm()->visitors().jutro;
        for (int i = 0; i < 3; ++i) {
            // The button has to be active again before the next press, or a press during a running
            // request would be lost and fewer than three posts would arrive.
            QTRY_VERIFY(card->plusButton(0)->isActive());
            clickButton(card->plusButton(0));
        }
        QTRY_VERIFY(!vm()->busy());
        QCOMPARE(card->countText(0), QString::number(start + 3));
        {
            std::lock_guard l(backend->m);
            // One post per press, with the full count in it and not a difference: the last one
            // carries start + 3.
            QCOMPARE(backend->visitorPosts.size(), size_t(3));
            QCOMPARE(backend->visitorPosts.back().first, start + 3);
        }
        // Minus at 0 keeps 0 and still sends.
        QTRY_VERIFY(card->minusButton(1)->isActive());
        clickButton(card->minusButton(1));
        QTRY_VERIFY(!vm()->busy());
        // The afternoon count was 0 and must not go below it. The press is still posted, which
        // makes it the fourth.
        QCOMPARE(card->countText(1), QStringLiteral("0"));
        {
            std::lock_guard l(backend->m);
            QCOMPARE(backend->visitorPosts.size(), size_t(4));
        }
        QCOMPARE(card->totalText(), QString::number(start + 3));
        // Reset asks first; cancelling sends nothing.
        clickButton(card->resetButton());
        QTRY_VERIFY(neuCurrentDialog());
        // Ends the dialog through its result instead of a click; False stands for cancelling, and
        // the same call with True further down confirms.
        neuCurrentDialog()->finish(NeuModalOverlay::False);
        // The button takes a press again once the first one's flow has ended.
        QTRY_VERIFY(card->resetButton()->isActive());
        clickButton(card->resetButton());
        // Waits for a dialog that is still open, so the cancelled one cannot be confirmed by
        // mistake.
        QTRY_VERIFY(neuCurrentDialog() && !neuCurrentDialog()->isFinished());
        neuCurrentDialog()->finish(NeuModalOverlay::True);
        QTRY_COMPARE(card->totalText(), QStringLiteral("0"));
        QTRY_VERIFY(!vm()->busy());
        // With no request left open, a surplus post would already be in the log when it is
        // counted.
        QTRY_VERIFY(allAnswered(*client));
        // The sum is three for plus, one for minus and one for the confirmed reset.
        std::lock_guard l(backend->m);
        // One post for the confirmed reset, none for the cancelled one.
        QCOMPARE(backend->visitorPosts.size(), size_t(5));
        // The extra parentheses keep the comma between the template arguments from being read as a
        // separator by the macro.
        QCOMPARE(backend->visitorPosts.back(), (std::pair<long long, long long>{0, 0}));
        Q_UNUSED(key);
    }

    void recipientsAddAndRemove()
    {
        openScreen();
        EmailRecipientsCard *card = screen->view()->unosTab()->cards().recipients;
        QCOMPARE(card->countPill()->text(), QStringLiteral("1 adresa"));
        QLineEdit *edit = card->field()->lineEdit();
        // Without "@" nothing happens and nothing is said.
        edit->setFocus();
        typeText(edit, QStringLiteral("nije-adresa"));
        // The address has no "@". The list must stay as it is, the text must stay in the field,
        // and no error may appear.
        clickButton(card->addButton());
        // Waits until no request is open; had the press sent something, its effect on the list
        // would show by now.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(card->shownAddresses().size(), 1);
        QCOMPARE(edit->text(), QStringLiteral("nije-adresa"));
        QVERIFY(!vm()->error());
        // Blanks around an address are not sent; Enter works like "Dodaj".
        edit->clear();
        typeText(edit, QStringLiteral("  šime.žic@tvrtka.hr "));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(card->shownAddresses().size(), 2);
        // The blanks are gone, while the letters with marks come back unharmed from the server.
        QCOMPARE(card->shownAddresses().last(), QStringLiteral("šime.žic@tvrtka.hr"));
        QCOMPARE(edit->text(), QString());
        QCOMPARE(card->countPill()->text(), QStringLiteral("2 adresa"));
        // Removing both leaves the empty text.
        QTRY_VERIFY(card->removeButton(0) && card->removeButton(0)->isActive());
        clickButton(card->removeButton(0));
        QTRY_COMPARE(card->shownAddresses().size(), 1);
        // The button is fetched again, since the row at index 0 is now the other address, and it
        // has to be active before it can take the press.
        QTRY_VERIFY(card->removeButton(0) && card->removeButton(0)->isActive());
        clickButton(card->removeButton(0));
        QTRY_VERIFY(card->showsEmptyText());
        QCOMPARE(card->countPill()->text(), QStringLiteral("0 adresa"));
        std::lock_guard l(backend->m);
        // The backend's own list is empty too, so the two removals really reached the server.
        QVERIFY(backend->recipients.empty());
    }

    // An address past its limit, pasted as a user pastes it: the field stops
    // at 254 characters and says so; one of 254 characters but more bytes
    // (letters with marks) is named in red, refused by "Dodaj" with its label
    // and limit, and nothing is sent; the address stays to be shortened.
    void aLongRecipientIsStoppedAndRefusedBeforeSending()
    {
        openScreen();
        EmailRecipientsCard *card = screen->view()->unosTab()->cards().recipients;
        QLineEdit *edit = card->field()->lineEdit();
        QCOMPARE(card->field()->limitText(), QString());
        // 300 letters and the 10 characters of "@tesmor.hr" make 310. The field keeps 254 of them,
        // and the message names the 56 left out.
        userPaste(edit, QString(300, QChar(u'a')) + QStringLiteral("@tesmor.hr"));
        QCOMPARE(edit->text().size(), 254);
        QCOMPARE(card->field()->limitText(),
                 QString::fromUtf8("56 znakova nije uneseno u polje „Email primatelja“: najviše 254 znaka."));

        // 210 characters, which the field accepts, but "č" takes two bytes in UTF-8: 200 × 2 + 10
        // = 410 bytes, above 254. The field lets this text in whole, and the refusal comes from
        // the check of its length in bytes.
        const QString wide = QString(200, QChar(u'č')) + QStringLiteral("@tesmor.hr");
        userPaste(edit, wide);
        const QString refusal = QStringLiteral("Email primatelja je predug: najviše 254 znaka.");
        QCOMPARE(card->field()->limitText(), refusal);
        clickButton(card->addButton());
        // The view model's error is the same sentence that the field showed before the press.
        QTRY_COMPARE(vm()->error().value_or(QString()), refusal);
        QTRY_VERIFY(allAnswered(*client));
        // The refused text stays in the field for the user to shorten.
        QCOMPARE(edit->text(), wide);
        QCOMPARE(card->shownAddresses(), QStringList{QStringLiteral("sef@tvrtka.hr")});
        {
            std::lock_guard l(backend->m);
            QCOMPARE(backend->recipients, std::vector<std::string>{"sef@tvrtka.hr"});
        }
        // Shortened, it is added.
        userPaste(edit, QStringLiteral("čedo@tesmor.hr"));
        // The message goes as soon as the text fits again, before anything is sent.
        QCOMPARE(card->field()->limitText(), QString());
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(card->shownAddresses().size(), 2);
    }

    void filtersUpdateKpisAndTable()
    {
        openScreen(QSize(1400, 1000));
        screen->view()->header()->tabs()->chip(DailySalesTab::dnevno)->setFocus();
        vm()->setTab(DailySalesTab::dnevno);
        QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::dnevno);
        ReportsTab *reports = screen->view()->reportsTab();
        KpiStrip *kpi = reports->kpiStrip();
        DailyTable *table = reports->dailyTable();
        // This week: the Monday record only.
        QCOMPARE(table->model()->dayCount(), 1);
        QCOMPARE(kpi->tiles()[0]->value(), tesmor::formatMoneyHrEur(1000 + 200 + 50 + 300));

        ReportFilterBar *bar = reports->filterBar();
        // Emits `activated` by hand, because a combo box sends that signal when a user picks an
        // entry and not when code changes the index. A label that is not in the list fails here
        // with its name.
        auto choose = [](NeuDropdown *d, const QString &label) {
            const int i = d->combo()->findText(label);
            QVERIFY2(i >= 0, qPrintable(label));
            emit d->combo()->activated(i);
        };
        choose(bar->periodDropdown(), QStringLiteral("Svi podaci"));
        QCOMPARE(vm()->reportPeriod(), ReportPeriod::all);
        QCOMPARE(table->model()->dayCount(), 2);
        QCOMPARE(table->footerText(), QStringLiteral("Redaka: 2"));
        // 1550 from Monday and 500 from the older day, 2050 in all.
        QCOMPARE(kpi->tiles()[0]->value(), tesmor::formatMoneyHrEur(1550 + 500));

        choose(bar->employeeDropdown(), QStringLiteral("Melvira"));
        QCOMPARE(vm()->employeeFilter(), EmployeeFilter::melvira);
        // Melvira's share is the 200 of Monday; the older day has 0 for her, although the period
        // still covers both days.
        QCOMPARE(kpi->tiles()[0]->value(), tesmor::formatMoneyHrEur(200));
        QCOMPARE(kpi->tiles()[2]->value(), tesmor::formatMoneyHrEur(0));

        choose(bar->sourceDropdown(), QStringLiteral("Sustav (QMR + VP)"));
        QCOMPARE(vm()->dataSource(), DataSource::qmr);
        // The backend answers empty lists for the system source, so the amount falls to 0 and the
        // table shows its empty state.
        QCOMPARE(kpi->tiles()[0]->value(), tesmor::formatMoneyHrEur(0));
        QVERIFY(table->showsEmptyState());

        // The month pill appears only for the chosen-month period.
        QVERIFY(bar->monthPill()->isHidden());
        choose(bar->periodDropdown(), QStringLiteral("Odaberi mjesec"));
        // isHidden() asks about the pill's own state, whereas isVisible() would also depend on
        // whether its parents are shown.
        QVERIFY(!bar->monthPill()->isHidden());
        QVERIFY(bar->yearPill()->isHidden());
        choose(bar->periodDropdown(), QStringLiteral("Cijela godina"));
        QVERIFY(bar->monthPill()->isHidden());
        QVERIFY(!bar->yearPill()->isHidden());
    }

    void exportWritesWorkbook()
    {
        openScreen(QSize(1400, 1000));
        vm()->setTab(DailySalesTab::dnevno);
        // Covers both seeded days, which gives the workbook its two data rows.
        vm()->setReportPeriod(ReportPeriod::all);
        QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::dnevno);
        QVERIFY(screen->view()->header()->exportButton()->isVisible());
        // Replaces the opener, so no program starts: the path is noted and "opened" is reported
        // back at once.
        screen->view()->setFileOpener([this](QString path) -> QCoro::Task<bool> {
            urls.open(QUrl::fromLocalFile(path));
            co_return true;
        });
        // Calls the export directly and not through its button, so the test knows when the file is
        // complete.
        await(screen->view()->exportToExcel());
        QCOMPARE(urls.opened.size(), 1);
        const QString path = urls.opened[0].toLocalFile();
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("Dnevna_izvjesca_")));
        const QList<QStringList> rows = readXlsx(path);
        // The heading row and one row per day, oldest first: 20 days before Monday, then Monday.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], DailySalesView::periodExportHeaders());
        const QDate today = QDate::currentDate();
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        QCOMPARE(rows[1][0], yyyyMmDd(monday.addDays(-20)));
        QCOMPARE(rows[2][0], yyyyMmDd(monday));
        QCOMPARE(rows[2][1], QStringLiteral("n:1250"));  // retail 1000 + 200 + 50
        QCOMPARE(rows[2][2], QStringLiteral("n:300"));
        // The last column holds the visitors, stored as a number like the amounts.
        QCOMPARE(rows[2][7], QStringLiteral("n:40"));
        // The workbook is written to a real folder, so the test removes it.
        QFile::remove(path);

        // An empty period writes nothing and says so.
        vm()->setDataSource(DataSource::qmr);
        // Cleared after the first export, so that an empty list here speaks for the second one.
        urls.opened.clear();
        await(screen->view()->exportToExcel());
        QVERIFY(urls.opened.isEmpty());
        auto *snack = screen->window()->findChild<NeuSnackBar *>();
        QVERIFY(snack);
    }

    void exportSaysWhereTheFileWent_data()
    {
        QTest::addColumn<bool>("viewerStarts");
        // The value is what the replaced opener answers: whether some program took the file.
        QTest::newRow("a viewer opens it") << true;
        QTest::newRow("no program for XLSX") << false;
    }
    void exportSaysWhereTheFileWent()
    {
        QFETCH(bool, viewerStarts);
        openScreen(QSize(1400, 1000));
        QStringList opened;
        // `opened` is captured by reference, so the export has to be over before this slot
        // returns; the waits below see to that.
        screen->view()->setFileOpener([&opened, viewerStarts](QString path) -> QCoro::Task<bool> {
            opened << path;
            co_return viewerStarts;
        });
        vm()->setTab(DailySalesTab::dnevno);
        vm()->setReportPeriod(ReportPeriod::all);
        QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::dnevno);
        // Goes through the button this time, so the end of the export has to be waited for.
        clickButton(screen->view()->header()->exportButton());
        QTRY_COMPARE(opened.size(), 1);
        const QString path = opened.first();
        // The file must already be on the disk when the opener is called, since a viewer would
        // read it at that moment.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readXlsx(path).size(), 3);
        NeuSnackBar *snack = nullptr;
        // The assignment sits inside the polled condition, so `snack` holds the bar as soon as one
        // exists.
        QTRY_VERIFY((snack = screen->window()->findChild<NeuSnackBar *>()));
        // The file is named with its folder either way.
        const QFileInfo file(path);
        const QString where = writtenFileText(path, viewerStarts);
        QVERIFY2(snack->message().contains(where), qPrintable(snack->message()));
        QVERIFY2(snack->message().contains(file.fileName()) && snack->message().contains(file.absolutePath()),
                 qPrintable(snack->message()));
        // Two rows are the two days; the heading row is not counted, although the file has three.
        QVERIFY(snack->message().startsWith(QStringLiteral("Exportirano redaka: 2.")));
        QVERIFY(!snack->message().contains(QStringLiteral("Greška")));
        // A file that was written but not opened is a warning and not an error: the export itself
        // succeeded.
        QVERIFY(snack->type() == (viewerStarts ? NeuSnackType::success : NeuSnackType::warning));
        QCOMPARE(snack->message().contains(QStringLiteral("Nijedan program je nije otvorio")), !viewerStarts);
        QFile::remove(path);
    }

    void exportFileName()
    {
        // Hours and minutes are padded to two digits, so 9:05 becomes 0905 and file names sort by
        // time.
        QCOMPARE(DailySalesView::periodExportFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5))),
                 QStringLiteral("Dnevna_izvjesca_20250307_0905.xlsx"));
        PeriodStats s;
        DailyUi d;
        d.date = QStringLiteral("2025-03-07");
        d.mp = 1.5;
        d.visitors = 3;
        // A single day, made by hand, tests the row builder without a screen's data: eight
        // columns, with the date as the first and the visitors as the last.
        s.daily << d;
        const QList<QVariantList> rows = DailySalesView::periodExportRows(s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].size(), 8);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("2025-03-07"));
        // The visitors must be an integer inside the variant and not a text, so that the cell is
        // written as a number.
        QCOMPARE(rows[0][7].typeId(), QMetaType::LongLong);
    }

    void layoutsByWidth()
    {
        openScreen(QSize(1300, 900));
        // The tab's width decides the entry arrangement: margins are 16 on each side.
        screen->resize(1099 + 32, 900);
        // The window is 1131 wide, which leaves 1131 - 32 = 1099 for the tab, one pixel short of
        // the desktop arrangement.
        QTRY_VERIFY(!screen->view()->unosTab()->isDesktop());
        // One pixel more gives the tab exactly 1100, which is the first width with the desktop
        // arrangement.
        screen->resize(1100 + 32, 900);
        QTRY_VERIFY(screen->view()->unosTab()->isDesktop());
        QVERIFY(!screen->view()->header()->isTwoLines());
        QCOMPARE(screen->view()->header()->titleText(), QString());
        // The header goes by the window's width: 719 puts it on two lines with the tab's title,
        // and 720 further down is one line again.
        screen->resize(719, 900);
        QTRY_VERIFY(screen->view()->header()->isTwoLines());
        QCOMPARE(screen->view()->header()->titleText(), QStringLiteral("Unos"));
        // The entry tab is shown here; the export tests see this button on the reports tab.
        QVERIFY(!screen->view()->header()->exportButton()->isVisible());
        save(screen.get(), QStringLiteral("daily_unos_compact.png"));
        screen->resize(720, 900);
        QTRY_VERIFY(!screen->view()->header()->isTwoLines());
    }

    void ordersPageOpensAndReturns()
    {
        openScreen();
        clickButton(screen->view()->header()->ordersButton());
        QTRY_VERIFY(screen->ordersPage() && screen->ordersPage()->isVisible());
        // The screen hands the page out as a plain widget, so the cast also proves that the
        // factory's page was used.
        auto *lite = qobject_cast<StockLiteOrderScreen *>(screen->ordersPage());
        QVERIFY(lite);
        QWidget *back = lite->appBar()->backButton();
        QVERIFY(back);
        clickCentre(back);
        QTRY_VERIFY(screen->view()->isVisible());
        // The view is back before the page is gone, so the two are waited for one after the other.
        QTRY_VERIFY(!screen->ordersPage());
        // A second press opens a new page, with the same way back (once the
        // first page's flow has ended, the button takes presses again).
        QTRY_VERIFY(screen->view()->header()->ordersButton()->isActive());
        clickButton(screen->view()->header()->ordersButton());
        QTRY_VERIFY(screen->ordersPage() && screen->ordersPage()->isVisible());
        clickCentre(qobject_cast<StockLiteOrderScreen *>(screen->ordersPage())->appBar()->backButton());
        QTRY_VERIFY(!screen->ordersPage());
        // Destroys the screen straight after its page has closed, so that anything still pending
        // from the page meets a screen that is gone. The reset in cleanup() then finds an empty
        // pointer.
        screen.reset();
    }

    void wheelOverMarginScrollsReports()
    {
        // Very wide on purpose: the content leaves free margins at this width, so x = 100 lies
        // beside it and x = 1200 is in its middle.
        openScreen(QSize(2400, 900));
        QWidget *view = screen->view();
        // Delivers one notch of the wheel downwards (-120) straight to the view, whatever widget
        // lies under the point. This is how the view would see an event that its children had
        // passed on.
        auto wheel = [view](QPoint at) {
            QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &e);
        };
        QScrollBar *bar = screen->view()->reportsTab()->verticalScrollBar();
        wheel(QPoint(100, 400)); // entry tab: nothing
        QCOMPARE(bar->value(), 0);
        vm()->setTab(DailySalesTab::dnevno);
        QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::dnevno);
        // The reports need a moment to take their height; with nothing to scroll, the next check
        // could not succeed.
        QTRY_VERIFY(bar->maximum() > 0);
        wheel(QPoint(100, 400));
        QVERIFY(bar->value() > 0);
        const int after = bar->value();
        wheel(QPoint(1200, 400)); // over the content the list scrolls by itself
        // An event at a point over the content must not move the bar from the view as well, or the
        // list would scroll twice per notch.
        QCOMPARE(bar->value(), after);
    }

    void nothingCutOrOverlappingAtAnyWidth()
    {
        // The amounts of the report that showed "VP: 1.446,5C", and a year of days for the charts.
        const QDate today = QDate::currentDate();
        // 400 days back from today. These also replace the two records that init() put in, so each
        // day has the same amounts.
        for (int i = 0; i < 400; ++i) {
            const QDate d = today.addDays(-i);
            backend->records[yyyyMmDd(d).toStdString()] = Backend::record(d, 1359.5, 0, 0, 1446.5, 12);
        }
        for (bool dark : {false, true}) {
            // The theme is installed before the screen is built, and the screen is dropped at the
            // end of each round, so none of its widgets goes through a change of theme.
            TesmorMaterialTheme::install(dark);
            openScreen(QSize(1600, 1000));
            // The widths fall on different sides of the limits in layoutsByWidth: 700 gives the
            // header two lines, 960 and 1100 leave the tab below 1100 after its margins, and 1600
            // gives the desktop arrangement.
            for (int width : {700, 960, 1100, 1600}) {
                const QString where = QStringLiteral("%1 px, %2").arg(width).arg(dark ? "dark" : "light");
                vm()->setTab(DailySalesTab::unos);
                screen->resize(width, 1000);
                QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::unos);
                // Lets the layout settle after the resize, before any width is measured.
                QApplication::processEvents();
                DailySummaryCard *summary = screen->view()->unosTab()->cards().summary;
                QCOMPARE(summary->vpText(), QStringLiteral("VP: 1.446,50 €"));
                // Every one-line text and pill of the entry tab is as wide as its text.
                for (QWidget *w : screen->view()->unosTab()->findChildren<QWidget *>()) {
                    if (!w->isVisible())
                        continue;
                    const bool pill = qobject_cast<NeuPill *>(w);
                    // A text whose height depends on its width may wrap and is passed over; what
                    // is left must fit on one line.
                    const bool line = qobject_cast<DsText *>(w) && !w->hasHeightForWidth();
                    if (!pill && !line)
                        continue;
                    // A line of text may be up to 2 px narrower than its size hint, a pill may not
                    // be narrower at all.
                    const int needed = w->sizeHint().width() - (line ? 2 : 0);
                    QVERIFY2(w->width() >= needed,
                             qPrintable(QStringLiteral("%1: \"%2\" is %3 px wide, needs %4")
                                            .arg(where, pill ? static_cast<NeuPill *>(w)->text() : static_cast<DsText *>(w)->text())
                                            .arg(w->width())
                                            .arg(needed)));
                }
                vm()->setTab(DailySalesTab::dnevno);
                QTRY_COMPARE(screen->view()->shownTab(), DailySalesTab::dnevno);
                // From a few months to all 400 days, so the axes have to cope with both few and
                // many labels at each width.
                for (ReportPeriod period : {ReportPeriod::threeMonths, ReportPeriod::twelveMonths, ReportPeriod::all}) {
                    vm()->setReportPeriod(period);
                    QApplication::processEvents();
                    // The charts are looked up again after the period has changed, in case the tab
                    // has replaced them.
                    for (ReportChartBase *chart : screen->view()->reportsTab()->findChildren<ReportChartBase *>())
                        checkAxisLabels(*chart, where);
                }
            }
            screen.reset();
        }
        // The theme belongs to the whole process, so the light one is put back for the tests that
        // follow.
        TesmorMaterialTheme::install(false);
    }

    void renderBothTabsLightAndDark()
    {
        for (bool dark : {false, true}) {
            TesmorMaterialTheme::install(dark);
            openScreen(QSize(1400, 1100));
            save(screen.get(), dark ? QStringLiteral("daily_unos_dark.png") : QStringLiteral("daily_unos_light2.png"));
            vm()->setTab(DailySalesTab::dnevno);
            vm()->setReportPeriod(ReportPeriod::all);
            // The picture is taken when no request is open and the view model is idle, so it shows
            // the loaded reports and not a loading state.
            QTRY_VERIFY(allAnswered(*client) && !vm()->busy());
            save(screen.get(), dark ? QStringLiteral("daily_reports_dark.png") : QStringLiteral("daily_reports_light.png"));
            // The page is drawn in the mode asked for, not the other one.
            const QImage img = screen->grab().toImage().scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // The mean lightness, from 0 for black to 1 for white, over the picture reduced to 32
            // × 32, that is 1024 pixels.
            double lightness = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    lightness += img.pixelColor(x, y).lightnessF();
            lightness /= img.width() * img.height();
            // Between 0.4 and 0.6 neither mode passes, so a page drawn half in one theme and half
            // in the other tends to fail in both.
            QVERIFY2(dark ? lightness < 0.4 : lightness > 0.6, qPrintable(QString::number(lightness)));
            screen.reset();
        }
        TesmorMaterialTheme::install(false);
    }
};

// Widgets need a full QApplication, which this macro creates. The moc include below belongs to the
// two Q_OBJECT classes declared in this .cpp file.
QTEST_MAIN(TstDailySalesScreen)
#include "tst_daily_sales_screen.moc"

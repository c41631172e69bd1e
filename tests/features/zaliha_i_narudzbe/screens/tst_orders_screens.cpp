// The quick order screen and the orders administration as a user meets
// them: rows picked with the mouse into the draft, the layouts by width, the
// status buttons, and a refused change that stays visible.
#include "support/shown_text.h"
#include "core/files/file_shown.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/press_tracker.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_primary_button.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_tab.h"
#include "features/zaliha_i_narudzbe/screens/stock_overview_screen.h"
#include "features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "support/private_home.h"
#include "utils/coro_timer.h"
#include "utils/coro_utils.h"
#include "support/test_env.h"
#include "support/widgets/colour_checks.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>
#include <atomic>
#include <QStyleOptionComboBox>
#include <QtTest>

namespace {

struct Backend
{
    TestServer server;
    Backend()
    {
        server.get("/public/stock_kpis.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"need_total_lines", 449}, {"suggested_lines", 1044}, {"urgent_lines", 433}}}});
        });
        server.get("/public/stock_list.php", [](const httplib::Request &req, httplib::Response &res) {
            // The summary's counts: the articles to order and the urgent ones
            // among what the filters list.
            if (req.get_param_value("page_size") == "1") {
                const qint64 total = req.get_param_value("only_urgent") == "1" ? 433 : 449;
                return TestServer::json(res, Json{{"ok", true},
                                                  {"data", {{"items", Json::array()}, {"page", 1}, {"page_size", 1},
                                                            {"total", total}}}});
            }
            Json items = Json::array();
            for (int i = 1; i <= 4; ++i)
                items.push_back(Json{{"sku", "K" + std::to_string(i)},
                                     {"naziv", "Kabel PP-Y 3x1.5 / " + std::to_string(i)},
                                     {"supplier_name", "Elektromaterijal d.o.o."},
                                     {"priority", i == 1 ? "CRITICAL" : i == 4 ? "" : "LOW"},
                                     {"class_abc", "A"},
                                     {"urgent_flag", i == 1},
                                     {"reorder_flag", i == 1},
                                     {"suggested_qty", i == 2 ? 0 : 5},
                                     {"wc_stock", 3},
                                     {"jmj", "m"},
                                     {"last_nabavna", 1.25}});
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"items", items}, {"page", 1}, {"page_size", 30}, {"total", 4}}}});
        });
        server.get("/public/order_list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"items", Json::array({Json{{"id", 7}, {"status", "sent"}, {"total_lines", 1},
                                                                     {"total_qty", 4}, {"total_value", 10.0},
                                                                     {"created_by_name", "Iva Korisnik"}}})}}}});
        });
        server.get("/public/order_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"order", {{"id", 7}, {"status", "sent"}, {"note", "Hitno"}}},
                                         {"lines", Json::array({Json{{"id", 70}, {"sku", "K1"}, {"naziv", "Kabel"},
                                                                     {"qty", 4}, {"supplier_name", "Elektromaterijal"},
                                                                     {"supplier_id", 2}, {"unit_cost", 2.5},
                                                                     {"line_value", 10.0}}})}}}});
        });
        server.post("/public/order_update.php", [this](const httplib::Request &, httplib::Response &res) {
            if (refuseNote)
                return TestServer::json(
                    res, Json{{"ok", false}, {"data", nullptr}, {"error", "Napomena je preduga: najviše 2.000 znakova."}},
                    400);
            if (acceptUpdates)
                return TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 7}}}});
            TestServer::json(res, Json{{"ok", false}, {"error", "Količina ne može biti negativna"}});
        });
    }
    std::atomic<bool> acceptUpdates{false};
    // The note refused as a server with a shorter limit would.
    std::atomic<bool> refuseNote{false};
};

// The quick order screen over the Backend, without a preset, 1300 × 900.
struct QuickOrder
{
    Backend b;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(b.server.baseUrl());
    StockApi api{*client};
    StockLiteOrderScreen screen{api, *env.prefs, false, false, true};
    // Shown with the four rows of the list.
    bool shown()
    {
        screen.resize(1300, 900);
        screen.show();
        if (!QTest::qWaitForWindowExposed(&screen))
            return false;
        return QTest::qWaitFor([this] { return screen.rowCards().size() == 4; });
    }
};

// The stock overview's endpoints: `count` articles (95 unless set) in pages
// of the asked size; while `down`, the list answers 503; an export page
// (200 rows) numbered `holdExportPage` waits for `exportGate`.
struct OverviewBackend
{
    TestServer server;
    std::atomic<bool> down{false};
    std::atomic<int> count{95};
    std::atomic<int> holdExportPage{0};
    Latch exportGate = server.latch();
    OverviewBackend()
    {
        server.get("/public/stock_list.php", [this](const httplib::Request &req, httplib::Response &res) {
            if (down)
                return TestServer::json(res, Json{{"ok", false}, {"error", "Poslužitelj nije dostupan."}}, 503);
            const int page = std::max(1, std::atoi(req.get_param_value("page").c_str()));
            const int size = std::max(1, std::atoi(req.get_param_value("page_size").c_str()));
            if (size == 200 && page == holdExportPage)
                exportGate.wait();
            const int total = count;
            Json items = Json::array();
            for (int i = (page - 1) * size; i < std::min(total, page * size); ++i)
                items.push_back(Json{{"sku", "S" + std::to_string(i)}, {"naziv", "Artikl " + std::to_string(i)},
                                     {"wc_stock", 3}, {"suggested_qty", 2}});
            TestServer::json(
                res, Json{{"ok", true}, {"data", {{"items", items}, {"page", page}, {"page_size", size}, {"total", total}}}});
        });
        server.get("/public/stock_kpis.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"total_items", 95}, {"need_total_lines", 12}}}});
        });
        server.get("/public/rollup_status.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"running", false}, {"remaining_dirty", 0}}}});
        });
    }
};

template <typename T> T *named(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TstOrdersScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    // The stock overview: a failed load is said above the first card (the
    // header), where the user looks, and a refresh once the server answers
    // takes it away; the pager shows the page between its chevrons.
    void stockOverviewSaysAFailureAtTheTop()
    {
        OverviewBackend b;
        b.down = true;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        StockOverviewScreen screen(api, *env.prefs, nullptr);
        screen.resize(1300, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(screen.errorStrip()->isVisible());
        QTRY_VERIFY(viewSettled(&screen));
        const auto top = [&](const QWidget *w) { return w->mapTo(&screen, QPoint()).y(); };
        QVERIFY(top(screen.errorStrip()) + screen.errorStrip()->height() <= top(screen.headerCard()));
        QVERIFY(top(screen.errorStrip()) < screen.height() / 3);
        saveTestShot(&screen, QStringLiteral("stock_overview_error_at_top"));

        b.down = false;
        await(screen.vm().refreshAll());
        QTRY_VERIFY(!screen.errorStrip()->isVisible());
        QTRY_VERIFY(screen.pager()->isVisible());
        QCOMPARE(screen.pagerPageNumber(), QStringLiteral("1"));
        await(screen.vm().nextPage());
        QTRY_COMPARE(screen.pagerPageNumber(), QStringLiteral("2"));
        QTRY_VERIFY(allAnswered(*client));
    }

    // The stock export over its screen: its progress on the layer over the
    // tabs while the pages come (it once showed ten seconds of grey buttons),
    // "Odustani" there stops it and writes nothing, and the end is said.
    void stockExportShowsItsProgressAndEnd_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to its end") << false;
        QTest::newRow("stopped") << true;
    }
    void stockExportShowsItsProgressAndEnd()
    {
        QFETCH(bool, cancel);
        const PrivateHome home;
        OverviewBackend b;
        b.count = 450;
        b.holdExportPage = 2;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        StockOverviewScreen screen(api, *env.prefs, nullptr);
        QStringList shown;
        screen.vm().setExcelOpener([&](QString path) -> QCoro::Task<bool> {
            shown << path;
            co_return true;
        });
        screen.resize(1366, 768);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(allAnswered(*client));
        NeuIconAction *exportAction = nullptr;
        for (NeuIconAction *a : screen.findChildren<NeuIconAction *>())
            if (a->toolTip() == QStringLiteral("Export u XLSX"))
                exportAction = a;
        QVERIFY(exportAction);
        userClickCentre(exportAction, QRectF(exportAction->rect()));
        QTRY_COMPARE(b.exportGate.held(), 1);
        NeuUploadOverlay *layer = screen.exportLayer();
        QTRY_VERIFY(layer->isVisible());
        QCOMPARE(layer->message(), QStringLiteral("Exportiram… 200 / 450 redaka"));
        QCOMPARE(layer->progress(), std::optional<double>(200.0 / 450));
        QVERIFY(layer->cancelButton() && layer->cancelButton()->isVisible());
        if (cancel) {
            QTRY_VERIFY(viewSettled(&screen));
            userClickCentre(layer->cancelButton(), QRectF(layer->cancelButton()->rect()));
            QTRY_COMPARE(layer->message(), QStringLiteral("Prekidam export…"));
        }
        b.exportGate.open();
        QTRY_VERIFY(!layer->isVisible());
        NeuSnackBar *snack = nullptr;
        QTRY_VERIFY((snack = screen.window()->findChild<NeuSnackBar *>()));
        const QDir docs = home.documents();
        if (cancel) {
            QCOMPARE(snack->message(), QStringLiteral("Export je prekinut; ništa nije spremljeno."));
            QVERIFY(shown.isEmpty());
            QVERIFY(!docs.exists() || docs.entryList(QDir::Files).isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(snack->message(),
                     QStringLiteral("Exportirano redaka: 450. ") + writtenFileText(shown[0], true));
            QCOMPARE(docs.entryList(QDir::Files).size(), 1);
        }
        QTRY_VERIFY(allAnswered(*client));
    }

    // The header's "Osvježi zalihe" and "Osvježi izračun" read on both
    // themes: the caption's ink against the button's own fill is at least
    // 4.5 : 1 (on the light page a white caption all but vanished).
    void refreshButtonsReadOnBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void refreshButtonsReadOnBothThemes()
    {
        QFETCH(bool, dark);
        TesmorMaterialTheme::install(dark);
        OverviewBackend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        StockOverviewScreen screen(api, *env.prefs, nullptr);
        screen.resize(1300, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(allAnswered(*client));
        QTRY_VERIFY(viewSettled(&screen));
        for (TesmorPrimaryButton *button : {screen.refreshButton(), screen.forceButton()}) {
            const QRect face = button->faceRect().toAlignedRect().translated(button->mapTo(&screen, QPoint()));
            const QImage shot = screen.grab(face).toImage();
            // The fill beside the icon, left of any glyph; the caption's ink
            // is the pixel of the text area farthest from it.
            const QColor fill = shot.pixelColor(5, shot.height() / 2);
            double best = 1;
            for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
                for (int x = 40; x < shot.width() - 12; ++x)
                    best = std::max(best, contrastRatio(shot.pixelColor(x, y), fill));
            QVERIFY2(best >= 4.5, qPrintable(button->params().label + QStringLiteral(": ") + QString::number(best)));
        }
        TesmorMaterialTheme::install(false);
    }

    // "Pošalji / Spremi" of the draft: a render of the draft between the
    // press and its release (the answer of a load, a changed status) loses no
    // click, and while the order is on its way the button pressed stays and
    // takes no second press. With the shared press guard off the second press
    // submits again: nothing else holds it.
    void draftSubmitSurvivesRendersAndRunsOnce_data()
    {
        QTest::addColumn<bool>("guardOn");
        QTest::addColumn<int>("submits");
        QTest::newRow("guarded") << true << 1;
        QTest::newRow("guard off") << false << 2;
    }
    void draftSubmitSurvivesRendersAndRunsOnce()
    {
        QFETCH(bool, guardOn);
        QFETCH(int, submits);
        PressTracker::setGuardOnForTests(guardOn);
        const auto restore = qScopeGuard([] { PressTracker::setGuardOnForTests(true); });
        TestEnv env;
        QTimer answer; // the order's answer, let go by the test
        answer.setSingleShot(true);
        int started = 0;
        int ended = 0;
        auto waitForAnswer = [&]() -> QCoro::Task<void> {
            co_await tesmor::nextTimeout(answer);
            ++ended;
        };
        StockOrdersTab tab({.submit = [&] {
                                ++started;
                                tesmor::fireAndForget(waitForAnswer(), "order submit");
                            }},
                           *env.prefs);
        tab.resize(1200, 800);
        OrderDraftLine line;
        line.sku = QStringLiteral("K-1");
        line.naziv = QStringLiteral("Kabel");
        line.supplierName = QStringLiteral("Dobavljač");
        line.qty = 3;
        tab.setDraft({line}, QStringLiteral("draft"));
        tab.rebuildNow();
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QPointer<TesmorPrimaryButton> send;
        for (TesmorPrimaryButton *b : tab.findChildren<TesmorPrimaryButton *>())
            if (b->params().label == QStringLiteral("Pošalji / Spremi"))
                send = b;
        QVERIFY(send);
        QTRY_VERIFY(viewSettled(&tab));
        const QPoint at = send->mapTo(&tab, send->rect().center());
        QTest::mousePress(tab.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        line.qty = 4;
        tab.setDraft({line}, QStringLiteral("draft"));
        tab.rebuildNow();
        QTest::mouseRelease(tab.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(started, 1);
        // The order's draft changes on screen while it is on its way.
        tab.setDraft({line}, QStringLiteral("submitted"));
        tab.rebuildNow();
        QVERIFY2(send, "the button pressed was made again");
        QTest::qWait(0);
        userClickCentre(send, send->rect());
        answer.start(0);
        QTRY_COMPARE(ended, started);
        QCOMPARE(started, submits);
    }

    void quickOrderRowsPickedIntoTheDraft()
    {
        QuickOrder q;
        QVERIFY(q.shown());
        StockLiteOrderScreen &screen = q.screen;
        QVERIFY(screen.isWide());
        QVERIFY(!screen.selectionBar()->isVisible());
        // A press on the card selects its row, as its tick box shows.
        QWidget *first = screen.rowCards()[0];
        QTRY_VERIFY(first->isVisible());
        userClickCentre(first, QRectF(first->rect()));
        QTRY_VERIFY(screen.vm().isSelected(QStringLiteral("K1")));
        QTRY_VERIFY(screen.rowCards()[1]->isVisible());
        QWidget *second = screen.rowCards()[1];
        userClickCentre(second, QRectF(second->rect()));
        QTRY_COMPARE(screen.vm().selectedCount(), 2);
        QTRY_VERIFY(screen.selectionBar()->isVisible());
        QCOMPARE(screen.selectionBar()->countText().contains(QStringLiteral("2")), true);
        saveTestShot(&screen, QStringLiteral("quick_order_selected"));
        TesmorPrimaryButton *add = screen.selectionBar()->buttons()[0];
        userClickCentre(add, add->faceRect());
        QTRY_COMPARE(screen.currentTab(), 1);
        QCOMPARE(screen.vm().draft().size(), 2);
        QCOMPARE(screen.vm().draft()[1].qty, 1); // no suggestion: one piece
        screen.ordersTab()->rebuildNow();
        QVERIFY(!screen.ordersTab()->showsEmptyView());
        saveTestShot(&screen, QStringLiteral("quick_order_draft"));

        // In a narrow window (the page of a 1000 px window beside the rail)
        // the filters stand above the list.
        screen.setCurrentTab(0);
        screen.resize(740, 900);
        QTRY_VERIFY(!screen.isWide());
        // With a selection the bar lies at the bottom of the list, inside the screen.
        screen.vm().selectAllOnPage();
        QTRY_VERIFY(screen.selectionBar()->isVisible());
        const QRect bar(screen.selectionBar()->mapTo(&screen, QPoint(0, 0)), screen.selectionBar()->size());
        QVERIFY(screen.rect().contains(bar));
        saveTestShot(&screen, QStringLiteral("quick_order_narrow"));
    }

    // The quick order speaks the server's priorities under their Croatian
    // names, and its "Za naručiti" and "Hitno" are the server's counts of
    // what the filters list, not the page's (one row of the page is urgent).
    void quickOrderSpeaksTheServersPriorities()
    {
        QuickOrder q;
        QVERIFY(q.shown());
        StockLiteOrderScreen &screen = q.screen;
        QTRY_COMPARE(screen.summaryText(), QStringLiteral("Za naručiti: 449  •  Hitno: 433"));
        const QStringList cards{screen.rowCards()[0]->accessibleDescription(), screen.rowCards()[1]->accessibleDescription(),
                                screen.rowCards()[3]->accessibleDescription()};
        QVERIFY2(cards[0].startsWith(QStringLiteral("P:Kritično, ABC:A, HITNO, ZA NARUČITI,")), qPrintable(cards[0]));
        // A suggestion alone does not make an article one to order.
        QVERIFY2(cards[1].startsWith(QStringLiteral("P:Nisko, ABC:A, Zaliha:")), qPrintable(cards[1]));
        QVERIFY2(cards[2].startsWith(QStringLiteral("P:-, ")), qPrintable(cards[2]));
        QComboBox *priority = screen.priorityDropdown()->combo();
        QStringList offered;
        for (int i = 0; i < priority->count(); ++i)
            offered << priority->itemText(i);
        QCOMPARE(offered, (QStringList{"Svi prioriteti", "Kritično", "Visoko", "Srednje", "Nisko"}));
        // Each choice reads whole in its box, beside its drop arrow (it was "Svi priorit…").
        QTRY_VERIFY(viewSettled(&screen));
        // As the box draws it: cut to its text field less 4 px.
        QStyleOptionComboBox box;
        box.initFrom(priority);
        const QRect field = priority->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField,
                                                              priority);
        for (const QString &choice : offered)
            QVERIFY2(priority->fontMetrics().elidedText(choice, Qt::ElideRight, field.width() - 4) == choice,
                     qPrintable(QStringLiteral("%1 in %2 px").arg(choice).arg(field.width())));
        // Chosen with the keyboard, "Kritično" asks the server for its value.
        priority->setFocus();
        QTRY_VERIFY(priority->hasFocus());
        QTest::keyClick(priority, Qt::Key_Down);
        QTRY_COMPARE(screen.vm().priority(), std::optional<QString>(QStringLiteral("CRITICAL")));
        QTRY_VERIFY(allAnswered(*q.client));
        QString asked;
        for (const RecordedRequest &r : q.b.server.requests())
            if (r.path == "/public/stock_list.php" && r.params.count("priority"))
                asked = QString::fromStdString(r.params.find("priority")->second);
        QCOMPARE(asked, QStringLiteral("CRITICAL"));
    }

    void quickOrderRefreshShowsNewFigures()
    {
        // "Osvježi" returns the same SKUs with new stock and suggestions: the
        // cards show the new figures.
        TestServer server;
        std::atomic<int> stock{5};
        server.get("/public/stock_list.php", [&](const httplib::Request &, httplib::Response &res) {
            Json items = Json::array();
            for (int i = 1; i <= 3; ++i)
                items.push_back(Json{{"sku", "K" + std::to_string(i)}, {"naziv", "Kabel"}, {"wc_stock", stock.load()},
                                     {"suggested_qty", stock.load() - 3}});
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"items", items}, {"page", 1}, {"page_size", 30}, {"total", 3}}}});
        });
        server.get("/public/order_list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"items", Json::array()}}}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        StockApi api(*client);
        StockLiteOrderScreen screen(api, *env.prefs, false, false, true);
        screen.resize(1300, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.rowCards().size(), 3);
        QVERIFY(screen.rowCards()[0]->accessibleDescription().contains(QStringLiteral("Zaliha: 5")));
        stock = 9;
        auto *refresh = named<TesmorPrimaryButton>(&screen, "RefreshButton");
        QVERIFY(refresh);
        QTRY_VERIFY(refresh->isActive());
        userClickCentre(refresh, refresh->faceRect());
        QTRY_VERIFY(!screen.rowCards().isEmpty() &&
                    screen.rowCards()[0]->accessibleDescription().contains(QStringLiteral("Zaliha: 9")));
        QVERIFY(screen.rowCards()[0]->accessibleDescription().contains(QStringLiteral("Predl.: 6")));
        QCOMPARE(screen.rowCards().size(), 3);
    }

    void quickOrderOnAPageStackGoesBack()
    {
        // As the sales and stock dashboard opens it: pushed on its page stack
        // with the critical-A preset.
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        PageStack stack(new QWidget);
        stack.resize(1300, 900);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *lite = new StockLiteOrderScreen(api, *env.prefs, true, true, true);
        stack.push(lite);
        QTRY_COMPARE(lite->rowCards().size(), 4);
        QCOMPARE(lite->vm().classAbc(), std::optional<QString>(QStringLiteral("A")));
        QVERIFY(lite->vm().onlyReorder() && lite->vm().onlyUrgent());
        QWidget *back = lite->appBar()->backButton();
        QTRY_VERIFY(back->isVisible());
        userClickCentre(back, QRectF(back->rect()));
        QTRY_COMPARE(stack.depth(), 1);
    }

    // An order chosen and its status changed with the keyboard alone: Tab
    // reaches the order's entry, Enter shows the order and leaves the
    // keyboard on its entry, Tab goes on into the order to its status
    // buttons, and Space on "Prihvaćeno" sends the change.
    void adminOrderByKeyboardAlone()
    {
        Backend b;
        b.acceptUpdates = true;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 2);
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        col->addWidget(before);
        auto *stack = new PageStack(new StockOrdersAdminScreen(api, *env.prefs, true));
        col->addWidget(stack, 1);
        window.resize(1300, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto &screen = *static_cast<StockOrdersAdminScreen *>(stack->root());
        QTRY_VERIFY(screen.vm().list().has_value() && !screen.vm().listLoading());
        QTRY_VERIFY(viewSettled(&window));
        before->setFocus(Qt::TabFocusReason);
        auto tabTo = [&](const std::function<bool(QWidget *)> &is) {
            for (int i = 0; i < 40; ++i) {
                userKey(&window, Qt::Key_Tab);
                if (QWidget *f = QApplication::focusWidget(); f && is(f))
                    return true;
            }
            return false;
        };
        QVERIFY2(tabTo([](QWidget *f) { return f->objectName() == QLatin1String("OrderEntry"); }),
                 "Tab never reaches the order's entry");
        userKey(&window, Qt::Key_Return);
        QTRY_VERIFY(screen.vm().detail().has_value());
        QTRY_VERIFY(named<TesmorMetricChip>(screen.detailPanel(), "Status_accepted"));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OrderEntry"));
        QVERIFY2(tabTo([](QWidget *f) { return f->objectName() == QLatin1String("Status_accepted"); }),
                 "Tab never reaches the order's status buttons");
        const size_t sent = b.server.requests().size();
        userKey(&window, Qt::Key_Space);
        QTRY_VERIFY(b.server.requests().size() > sent);
        bool changed = false;
        for (const RecordedRequest &r : b.server.requests())
            changed = changed || (r.path.find("order_update.php") != std::string::npos &&
                                  r.body.find("accepted") != std::string::npos);
        QVERIFY2(changed, "no status change was sent");
    }

    void adminLayoutStatusAndRefusedChange()
    {
        Backend b;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 2);
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        StockOrdersAdminScreen screen(api, *env.prefs, true);
        screen.resize(1100, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(screen.vm().list().has_value() && !screen.vm().listLoading());
        QVERIFY(screen.isSideBySide());
        screen.resize(1099, 800);
        QTRY_VERIFY(!screen.isSideBySide());
        // One above the other with no order chosen, the list fills the
        // screen: no panel asking for a choice under a few cards.
        QTRY_VERIFY(!screen.detailPanel()->isVisible());
        QVERIFY(screen.listPanel()->height() >= 800 - 2 * 12 - 8);
        screen.resize(1300, 860);
        QTRY_VERIFY(screen.isSideBySide());
        QWidget *entry = screen.listPanel()->findChild<QWidget *>(QStringLiteral("OrderEntry"));
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible());
        userClickCentre(entry, QRectF(entry->rect()));
        QTRY_VERIFY(screen.vm().detail().has_value());
        QTRY_VERIFY(screen.noteField());
        QCOMPARE(screen.noteField()->text(), QStringLiteral("Hitno"));
        // "sent" is "Poslano": its own button is the one that cannot be pressed.
        auto *sentButton = named<TesmorMetricChip>(screen.detailPanel(), "Status_submitted");
        auto *acceptButton = named<TesmorMetricChip>(screen.detailPanel(), "Status_accepted");
        QVERIFY(sentButton && acceptButton);
        QVERIFY(sentButton->params().selected && !sentButton->params().onTap);
        QVERIFY(!acceptButton->params().selected && acceptButton->params().onTap);
        auto *edit = named<TesmorPrimaryButton>(screen.detailPanel(), "EditQty");
        QTRY_VERIFY(edit->isVisible());
        userClickCentre(edit, edit->faceRect());
        QTRY_VERIFY(screen.qtyField(70));
        QTRY_VERIFY(screen.qtyField(70)->isVisible());
        screen.qtyField(70)->setText(QString());
        QTest::keyClicks(screen.qtyField(70)->editor(), QStringLiteral("-3"));
        QCOMPARE(tesmor::test::shownText(screen.vm().qtyText(70)), QStringLiteral("-3"));
        auto *save = named<TesmorPrimaryButton>(screen.detailPanel(), "SaveLines");
        QVERIFY(save);
        QTRY_VERIFY(save->isVisible());
        userClickCentre(save, save->faceRect());
        // The refusal is shown and the typed quantity stays for a correction.
        QTRY_VERIFY(screen.findChild<NeuSnackBar *>());
        QCOMPARE(screen.findChild<NeuSnackBar *>()->message(),
                 QStringLiteral("Greška: Količina ne može biti negativna"));
        QVERIFY(screen.findChild<NeuSnackBar *>()->type() == NeuSnackType::error);
        QVERIFY(screen.vm().editing());
        QVERIFY(screen.qtyField(70));
        QCOMPARE(screen.qtyField(70)->text(), QStringLiteral("-3"));
        saveTestShot(&screen, QStringLiteral("orders_admin"));
        // Narrower than 1100 the chosen order stands under the list and
        // takes the larger part, never less than 320 pixels.
        screen.resize(800, 860);
        QTRY_VERIFY(!screen.isSideBySide());
        QTRY_VERIFY(screen.detailPanel()->isVisible());
        QTRY_VERIFY(screen.detailPanel()->y() > screen.listPanel()->y());
        QVERIFY(screen.detailPanel()->height() >= 320);
        QVERIFY(screen.detailPanel()->height() > screen.listPanel()->height());
        QCOMPARE(screen.listPanel()->width(), screen.detailPanel()->width());
        saveTestShot(&screen, QStringLiteral("orders_admin_narrow"));
    }

    // A note whose save is refused stays as typed, with the order list and
    // the order beside it, and the keyboard goes to the note to put it right
    // ("Spremi napomenu" pressed from the keyboard).
    void aRefusedNoteKeepsWhatWasTyped()
    {
        Backend b;
        b.refuseNote = true;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 2);
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        StockOrdersAdminScreen screen(api, *env.prefs, true);
        screen.resize(1300, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(screen.vm().list().has_value() && !screen.vm().listLoading());
        QWidget *entry = screen.listPanel()->findChild<QWidget *>(QStringLiteral("OrderEntry"));
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible());
        userClickCentre(entry, QRectF(entry->rect()));
        QTRY_VERIFY(screen.noteField());
        QTRY_COMPARE(screen.noteField()->text(), QStringLiteral("Hitno"));
        const QString typed = QStringLiteral("Dostava u petak,\nna gradilište");
        userPaste(screen.noteField()->editor(), typed);
        QCOMPARE(screen.vm().noteText(), typed);
        auto *save = named<TesmorPrimaryButton>(screen.detailPanel(), "SaveNote");
        QVERIFY(save);
        save->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(save->hasFocus());
        userKey(save, Qt::Key_Space);
        QTRY_VERIFY(screen.findChild<NeuSnackBar *>());
        QCOMPARE(screen.findChild<NeuSnackBar *>()->message(),
                 QString::fromUtf8("Greška: Napomena je preduga: najviše 2.000 znakova."));
        QTRY_VERIFY(screen.noteField() && screen.noteField()->editor()->hasFocus());
        QCOMPARE(screen.noteField()->text(), typed);
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("RetryButton")));
        QVERIFY(screen.listPanel()->findChild<QWidget *>(QStringLiteral("OrderEntry")));
        QVERIFY(screen.vm().hasUnsavedWork());
    }

    // "Upit dobavljaču": an address typed by hand that is refused ("Dodaj"
    // reached by Tab and pressed) is said under the form, and its field takes
    // the focus back to be put right.
    void inquiryRefusedAddressTakesTheFocusBack()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        StockApi api(*client);
        QWidget window;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SupplierInquiryVM::Group group;
        group.orderId = 7;
        group.supplierId = 2;
        group.name = QStringLiteral("Elektromaterijal");
        tesmor::fireAndForget(showSupplierInquiryDialog(&window, api, *env.prefs, group), "inquiry");
        QWidget *body = nullptr;
        QTRY_VERIFY((body = window.findChild<QWidget *>(QStringLiteral("SupplierInquiryBody"))));
        auto *manual = named<NeuField>(body, "ManualField");
        QWidget *add = named<QWidget>(body, "AddManualButton");
        QVERIFY(manual && add);
        QTRY_VERIFY(manual->lineEdit()->isVisible());
        userType(manual->lineEdit(), QStringLiteral("bez-at"));
        userKey(manual, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() &&
                    (QApplication::focusWidget() == add || add->isAncestorOf(QApplication::focusWidget())));
        userKey(manual, Qt::Key_Space);
        auto *error = named<DsText>(body, "InquiryError");
        QTRY_COMPARE(error->text(), QStringLiteral("Unesite ispravan e-mail."));
        QTRY_VERIFY(manual->lineEdit()->hasFocus());
        QCOMPARE(manual->text(), QStringLiteral("bez-at"));
        QTRY_VERIFY(allAnswered(*client));
        NeuModalOverlay *overlay = nullptr;
        for (QWidget *w = body; w && !overlay; w = w->parentWidget())
            overlay = qobject_cast<NeuModalOverlay *>(w);
        QVERIFY(overlay);
        overlay->finish(NeuModalOverlay::None);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("SupplierInquiryBody")));
    }
};

QTEST_MAIN(TstOrdersScreens)
#include "tst_orders_screens.moc"

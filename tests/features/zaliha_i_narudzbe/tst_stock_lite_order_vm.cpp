// The quick order screen's logic against a stand-in stock list: presets and
// their reset, the debounced search, the selection as pages and filters
// change, paging, overlapping fetches, and the two ways of adding the
// selection to the shared draft.
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QtTest>
#include <atomic>
#include <mutex>

namespace {

// Answers the stock list with the rows a test sets; requests are recorded.
struct ListServer
{
    TestServer server;
    // Guards `rows` and `total`, which a test may replace while a request is being answered. The
    // counters beside them are atomic and need no lock.
    std::mutex mutex;
    Json rows = Json::array();
    qint64 total = -1; // -1: the number of rows
    std::atomic<int> calls{0};
    // 0 holds back no call, as the numbering starts at 1.
    int slowCall = 0; // this call (1-based) answers once `slowGate` opens
    Latch slowGate = server.latch();
    std::atomic<qint64> toOrder{449}; // the articles to order among what the filters list
    std::atomic<qint64> urgent{12};   // and the urgent ones
    ListServer()
    {
        server.get("/public/stock_list.php", [this](const httplib::Request &req, httplib::Response &res) {
            // A count (a page of one row) is no listing.
            if (req.get_param_value("page_size") == "1") {
                // Both counts come from figures the test sets and never from `rows`, so a count
                // worked out from the page's rows would show up as wrong.
                const qint64 t = req.get_param_value("only_urgent") == "1" ? urgent.load() : toOrder.load();
                return TestServer::json(res, Json{{"ok", true},
                                                  {"data", {{"items", Json::array()}, {"page", 1}, {"page_size", 1},
                                                            {"total", t}}}});
            }
            // Only listings get this far, so `calls` lets a test compare the number of listings
            // without the count requests that go with them.
            const int call = ++calls;
            if (call == slowCall)
                slowGate.wait();
            Json items;
            qint64 t;
            {
                // The rows are copied under the lock, and the answer is built from the copy after
                // it is released.
                std::lock_guard lock(mutex);
                items = rows;
                t = total < 0 ? qint64(rows.size()) : total;
            }
            // The slow answer carries other rows, to see that it is dropped.
            if (call == slowCall)
                items = Json::array({Json{{"sku", "STARO"}, {"naziv", "Staro"}}});
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"items", items},
                                         {"page", std::stoi(req.get_param_value("page"))},
                                         {"page_size", 30},
                                         {"total", t}}}});
        });
    }
    // Leaving out `t` makes the total follow the number of rows; a larger one simulates further
    // pages without having to supply their rows.
    void setRows(Json r, qint64 t = -1)
    {
        std::lock_guard lock(mutex);
        rows = std::move(r);
        total = t;
    }
};

// A row with the usual fields. `extra` is applied last, so it can add a field or replace one of
// the defaults.
Json row(const std::string &sku, Json extra = Json::object())
{
    Json r{{"sku", sku}, {"naziv", "Artikl " + sku}, {"supplier_name", "Alfa"}, {"supplier_id", 3}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

// The view model with its server, both debounce timers under the test's control, and a record of
// the messages and of the requests to show the draft tab.
struct Fixture
{
    ListServer list;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    StockApi api;
    // The timers belong to the view model; these pointers are only valid while it lives.
    ManualOneShotTimer *search;
    ManualOneShotTimer *supplier;
    std::unique_ptr<StockLiteOrderVM> vm;
    QStringList snacks;
    int draftTabShown = 0;

    Fixture(bool criticalA = false, bool needReorder = false) : client(env.client(list.server.baseUrl())), api(*client)
    {
        auto s = std::make_unique<ManualOneShotTimer>();
        auto p = std::make_unique<ManualOneShotTimer>();
        // The addresses are taken before the timers are moved into the view model, as the local
        // pointers are empty afterwards.
        search = s.get();
        supplier = p.get();
        vm = std::make_unique<StockLiteOrderVM>(api, *env.prefs, criticalA, needReorder, std::move(s), std::move(p));
        vm->setSnackHandler([this](const QString &m, StockSnackKind, int) { snacks << m; });
        vm->setShowDraftTabHandler([this] { ++draftTabShown; });
    }
    void fetch() { await(vm->fetch()); }
    // The newest listing, with the count requests (a page of one row) skipped. It relies on each
    // stock list request having a page_size, since the result of find() is used unchecked. Without
    // a listing the returned request is empty.
    RecordedRequest lastList() const
    {
        RecordedRequest last;
        for (const auto &r : list.server.requests())
            if (r.path == "/public/stock_list.php" && r.params.find("page_size")->second != "1")
                last = r;
        return last;
    }
    // The last count request of the articles to order (`urgent`: of the urgent ones).
    RecordedRequest lastCount(bool urgent) const
    {
        RecordedRequest last;
        for (const auto &r : list.server.requests())
            if (r.path == "/public/stock_list.php" && r.params.find("page_size")->second == "1" &&
                r.params.count(urgent ? "only_urgent" : "only_reorder"))
                last = r;
        return last;
    }
    // Waits for the newest fetch. It is called right after a change, so it relies on the change
    // having set loading before returning; otherwise the wait would end at once.
    void settle() { QTRY_VERIFY(!vm->loading()); }
};

} // namespace

class TstStockLiteOrderVM : public QObject
{
    Q_OBJECT

private slots:
    void presetsAndReset_data()
    {
        QTest::addColumn<bool>("criticalA");
        QTest::addColumn<bool>("needReorder");
        QTest::addColumn<QString>("query");      // the flags of the first request
        QTest::addColumn<QString>("afterReset"); // and of the request after "Reset"
        QTest::newRow("none") << false << false << "" << "";
        QTest::newRow("need to reorder") << false << true << "only_reorder" << "";
        // This preset survives "Reset", while the "need to reorder" one above is dropped by it.
        QTest::newRow("critical A") << true << false << "class=A only_reorder only_urgent"
                                    << "class=A only_reorder only_urgent";
        QTest::newRow("both: critical A wins") << true << true << "class=A only_reorder only_urgent"
                                               << "class=A only_reorder only_urgent";
    }
    void presetsAndReset()
    {
        QFETCH(bool, criticalA);
        QFETCH(bool, needReorder);
        QFETCH(QString, query);
        QFETCH(QString, afterReset);
        Fixture f(criticalA, needReorder);
        // Writes the last listing request as one text, such as "class=A only_reorder only_urgent
        // 30/priority/desc", so that flags, page size and sorting are compared in one go.
        auto flags = [&f] {
            const RecordedRequest r = f.lastList();
            QStringList out;
            if (r.params.count("class"))
                out << QStringLiteral("class=") + QString::fromStdString(r.params.find("class")->second);
            for (const char *k : {"only_reorder", "only_urgent"})
                if (r.params.count(k))
                    out << QString::fromLatin1(k);
            out << QString::fromStdString(r.params.find("page_size")->second + "/" + r.params.find("sort_by")->second +
                                          "/" + r.params.find("sort_dir")->second);
            return out.join(u' ');
        };
        f.fetch();
        // The blank before the page size is added only if there are flags; without any, the text
        // is just "30/priority/desc".
        QCOMPARE(flags(), (query + u' ').trimmed() + (query.isEmpty() ? "" : " ") + "30/priority/desc");
        // Moves the priority and the sort direction away from their defaults, so that the reset
        // has something to undo.
        f.vm->setPriority(QStringLiteral("B"));
        f.vm->toggleSortDir();
        f.settle();
        f.vm->clearFilters();
        f.settle();
        QCOMPARE(flags(), (afterReset + u' ').trimmed() + (afterReset.isEmpty() ? "" : " ") + "30/priority/desc");
        QVERIFY(!f.vm->priority());
        QVERIFY(!f.vm->sortAsc());
        QVERIFY(!f.lastList().params.count("priority"));
    }

    void searchIsDebouncedAndTrimmed()
    {
        Fixture f;
        // A total of 61 at 30 rows a page gives three pages, so there is a second page from which
        // the search has to return to the first.
        f.list.setRows(Json::array({row("A"), row("B")}), 61);
        f.fetch();
        f.vm->nextPage();
        f.settle();
        QCOMPARE(f.vm->page(), 2);
        const int before = f.list.calls;
        // Blanks only after the applied text: no request.
        f.vm->setSearchText(QStringLiteral("   "));
        // One millisecond short of the 280 the search waits; the next step completes it. Trimmed,
        // the blanks equal the empty text already applied, so even then nothing is sent.
        f.search->advance(279);
        QCOMPARE(int(f.list.calls), before);
        f.search->advance(1);
        QCOMPARE(int(f.list.calls), before);
        f.vm->setSearchText(QStringLiteral(" 3+1 "));
        f.search->advance(280);
        f.settle();
        QCOMPARE(int(f.list.calls), before + 1);
        // The blanks around the text are gone, and the plus arrives as a plus: sent unencoded in a
        // query, it would be read as a blank.
        QCOMPARE(QString::fromStdString(f.lastList().params.find("q")->second), QStringLiteral("3+1"));
        QCOMPARE(QString::fromStdString(f.lastList().params.find("page")->second), QStringLiteral("1"));
    }

    void selectionFollowsThePage()
    {
        Fixture f;
        f.list.setRows(Json::array({row("A"), row("B"), row("C")}), 61);
        f.fetch();
        QCOMPARE(f.vm->pageCount(), 3);
        // All three are selected and B is taken out again, which leaves A and C.
        f.vm->selectAllOnPage();
        f.vm->toggleSelected(QStringLiteral("B"));
        QCOMPARE(f.vm->selectedCount(), 2);
        // A search that leaves fewer rows keeps only the SKUs still shown.
        f.list.setRows(Json::array({row("C")}), 61);
        f.vm->setSearchText(QStringLiteral("C"));
        f.search->advance(280);
        f.settle();
        // A is no longer listed and drops out, while C stays selected without being chosen again.
        QCOMPARE(f.vm->selectedCount(), 1);
        QVERIFY(f.vm->isSelected(QStringLiteral("C")));
        // A filter or a page change empties it.
        f.vm->toggleOnlyUrgent();
        // Checked before settle(): the selection is emptied by the change itself, not by the
        // answer that follows.
        QCOMPARE(f.vm->selectedCount(), 0);
        f.settle();
        f.vm->selectAllOnPage();
        f.vm->nextPage();
        QCOMPARE(f.vm->selectedCount(), 0);
        f.settle();
        f.vm->selectAllOnPage();
        f.vm->setSupplierText(QStringLiteral(" Alfa "));
        // The supplier text has a timer of its own, and the selection is emptied when that timer
        // fires.
        f.supplier->advance(280);
        QCOMPARE(f.vm->selectedCount(), 0);
        f.settle();
        QCOMPARE(QString::fromStdString(f.lastList().params.find("supplier_q")->second), QStringLiteral("Alfa"));
    }

    void pageCount_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pages");
        // Even an empty list has one page, so that the page number 1 remains valid.
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("one page") << 30 << 1;
        // 61 / 30 is rounded up: two full pages and a third with one row.
        QTest::newRow("61 rows") << 61 << 3;
    }
    void pageCount()
    {
        QFETCH(int, total);
        QFETCH(int, pages);
        Fixture f;
        // The rows stay empty, because the page count has to come from the total alone.
        f.list.setRows(Json::array(), total);
        f.fetch();
        QCOMPARE(f.vm->pageCount(), pages);
        QVERIFY(!f.vm->canPrev());
        QCOMPARE(f.vm->canNext(), pages > 1);
    }

    void anOlderFetchAnsweringLastIsDropped()
    {
        Fixture f;
        f.list.setRows(Json::array({row("NOVO")}));
        f.list.slowCall = 1;
        // Started without waiting, as the first listing is held back by the server.
        f.vm->start();
        // The first request must have reached the server before the second is made, or the two
        // could change places and the wrong one would be held.
        QTRY_COMPARE(f.list.slowGate.held(), 1);
        f.vm->toggleOnlyReorder();
        QTRY_VERIFY(f.vm->stockPage().has_value());
        QCOMPARE(f.vm->rows().first().sku, QStringLiteral("NOVO"));
        // The first request still runs: loading has ended with the newest.
        QVERIFY(!f.vm->loading());
        f.list.slowGate.open();
        // Waits until the late answer has really come in; without this the checks below could pass
        // before there was anything to drop.
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(f.vm->rows().first().sku, QStringLiteral("NOVO"));
        QVERIFY(!f.vm->loading());
    }

    // "Za naručiti" and "Hitno" count the server's articles to order and
    // urgent ones (the dashboard's and the overview's figure) among what the
    // filters list, beside the list's "Ukupno": not the page's rows, and not
    // the whole stock's while a filter narrows the list.
    void toOrderFollowsTheFilters()
    {
        Fixture f;
        // Before the first answer the count is unknown, which is not the same as zero.
        QCOMPARE(f.vm->toOrderCount(), std::nullopt);
        // Two rows on the page and 61 in the list, so neither figure can be mistaken for the 449
        // and 12 the server counts.
        f.list.setRows(Json::array({row("A1", {{"reorder_flag", 0}, {"suggested_qty", 4}}), row("A2")}), 61);
        f.fetch();
        QVERIFY(!f.vm->error());
        QCOMPARE(f.vm->toOrderCount(), std::optional<qint64>(449));
        QCOMPARE(f.vm->urgentCount(), std::optional<qint64>(12));
        QVERIFY(!f.lastCount(false).params.count("class"));
        // A class chosen: both counts are asked within it, the search kept.
        f.list.toOrder = 55;
        f.list.urgent = 3;
        f.vm->setClassAbc(QStringLiteral("B"));
        QTRY_COMPARE(f.vm->toOrderCount(), std::optional<qint64>(55));
        // Compared without another wait, so both counts have to be in place together.
        QCOMPARE(f.vm->urgentCount(), std::optional<qint64>(3));
        for (bool urgent : {false, true}) {
            const RecordedRequest r = f.lastCount(urgent);
            QCOMPARE(QString::fromStdString(r.params.find("class")->second), QStringLiteral("B"));
            QCOMPARE(QString::fromStdString(r.params.find(urgent ? "only_urgent" : "only_reorder")->second),
                     QStringLiteral("1"));
        }
    }

    void addBySuggestion()
    {
        Fixture f;
        // The three cases of a suggestion: S5 has 5, SN has none and SM has a negative one. The
        // last two are added with 1 piece each and counted in the message as "bez prijedloga: 2".
        f.list.setRows(Json::array({row("S5", {{"suggested_qty", 5}}), row("SN"), row("SM", {{"suggested_qty", -2}})}));
        f.fetch();
        for (const char *s : {"S5", "SN", "SM"})
            f.vm->toggleSelected(QString::fromLatin1(s));
        f.vm->addSelectedSuggested();
        QCOMPARE(f.snacks.last(), QStringLiteral("Dodano u skicu narudžbe: 3 stavke (bez prijedloga: 2 -> 1 kom)."));
        QCOMPARE(f.vm->draft().size(), 3);
        QCOMPARE(f.vm->draft()[0].qty, 5);
        QCOMPARE(f.vm->draft()[1].qty, 1);
        QCOMPARE(f.vm->draft()[2].qty, 1);
        QCOMPARE(f.vm->selectedCount(), 0);
        QCOMPARE(f.draftTabShown, 1);
        // The shared draft is stored at once, where the stock overview reads it.
        OrderDraft other(*f.env.prefs, {});
        other.load();
        QCOMPARE(other.lines().size(), 3);
        // Again on one of them: its quantity grows, its place stays.
        f.vm->toggleSelected(QStringLiteral("S5"));
        f.vm->addSelectedSuggested();
        QCOMPARE(f.snacks.last(), QStringLiteral("Dodano u skicu narudžbe: 1 stavka."));
        QCOMPARE(f.vm->draft()[0].sku, QStringLiteral("S5"));
        // The suggestion of 5 is added to the 5 already there; no second line is made for the SKU.
        QCOMPARE(f.vm->draft()[0].qty, 10);
        // Nothing selected: nothing happens.
        const int snacks = f.snacks.size();
        f.vm->addSelectedSuggested();
        QCOMPARE(f.snacks.size(), snacks);
    }

    void addToTarget_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QList<qint64>>("added");
        QTest::addColumn<QString>("snack");
        // The target less the stock is 10 - 3.5 = 6.5, which becomes 7 whole pieces.
        QTest::newRow("10 / 3.5 gives 7") << R"([{"sku":"T","wc_low_stock_amount":10,"wc_stock":3.5}])"
                                          << QList<qint64>{7} << "Dodano (do cilja): 1 stavka.";
        // The stock of 5 is already over the target of 2, so the difference is negative and the
        // suggested 4 is taken instead.
        QTest::newRow("2 / 5 takes the suggestion")
            << R"([{"sku":"T","wc_low_stock_amount":2,"wc_stock":5,"suggested_qty":4}])" << QList<qint64>{4}
            << "Dodano (do cilja): 1 stavka.";
        // Neither the target nor the suggestion gives a quantity, so no line is added. Here there
        // is no minimum of 1 piece as there is when adding by suggestion.
        QTest::newRow("all zero") << R"([{"sku":"T","wc_low_stock_amount":2,"wc_stock":5},{"sku":"U","suggested_qty":0}])"
                                  << QList<qint64>{} << "Dodano (do cilja): 0 stavki.";
    }
    void addToTarget()
    {
        QFETCH(QString, rows);
        QFETCH(QList<qint64>, added);
        QFETCH(QString, snack);
        Fixture f;
        f.list.setRows(Json::parse(rows.toStdString()));
        f.fetch();
        f.vm->selectAllOnPage();
        f.vm->addSelectedToTarget();
        QCOMPARE(f.snacks.last(), snack);
        QList<qint64> got;
        for (const auto &l : f.vm->draft())
            got << l.qty;
        QCOMPARE(got, added);
        // Holds for each row of the data: the selection is emptied and the draft tab shown even
        // when nothing was added.
        QCOMPARE(f.vm->selectedCount(), 0);
        QCOMPARE(f.draftTabShown, 1);
    }

    void lineFromRowTakesRetailPriceWithoutPurchasePrice()
    {
        Fixture f;
        f.list.setRows(Json::array({row("M", {{"last_mpc", 9.5}, {"suggested_qty", 2}})}));
        f.fetch();
        f.vm->toggleSelected(QStringLiteral("M"));
        f.vm->addSelectedSuggested();
        // The row has no purchase price, so 9.5, the retail price, becomes the line's cost, and
        // the draft is worth 2 * 9.5 = 19.
        QCOMPARE(f.vm->draft()[0].unitCost, std::optional<double>(9.5));
        QCOMPARE(f.vm->draftTotalValue(), 19.0);
        // Setting the quantity to zero removes the line rather than keeping it with 0 pieces.
        f.vm->updateDraftQty(QStringLiteral("M"), 0);
        QVERIFY(f.vm->draft().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstStockLiteOrderVM)
#include "tst_stock_lite_order_vm.moc"

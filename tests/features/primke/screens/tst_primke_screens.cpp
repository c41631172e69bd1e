// The receipts widgets as the user meets them: the import card's year tiles,
// the documents table's pager and local sort across pages, and the two
// detail screens (line search, stripes, totals, the supplier pager and the
// debounced search) against a loopback server.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/screens/primka_details_screen.h"
#include "features/primke/screens/primke_import_screen.h"
#include "features/primke/screens/supplier_primke_details_screen.h"
#include "features/primke/vm/primke_details_vms.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/primke/widgets/primke_docs_table_card.h"
#include "features/primke/widgets/primke_import_card.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {
PrimkaDocRow doc(qint64 no, const char *place)
{
    PrimkaDocRow d;
    d.docNo = no;
    d.supplier = QStringLiteral("D%1").arg(no);
    if (place)
        d.mjesto = QString::fromUtf8(place);
    d.docDate = QStringLiteral("2024-03-05");
    return d;
}
// The receipts screen's server with `n` suppliers and nothing else of note
// but the `imports` given. The screen's cache outlives a test: a test whose
// answers differ gives a `fingerprint` of its own.
void serveSuppliers(TestServer &server, int n, const Json &imports = Json::array(), const char *fingerprint = "fp")
{
    const auto empty = [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
    };
    server.get("/public/primke_meta.php", [fingerprint](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"fingerprint", fingerprint}});
    });
    server.get("/public/primke_imports.php", [imports](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", imports}});
    });
    server.get("/public/primke_suppliers.php", [n](const httplib::Request &, httplib::Response &res) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i)
            list.push_back(Json{{"id", i}, {"naziv", "Dobavljač " + std::to_string(i)}, {"mjesto", "Split"}});
        TestServer::json(res, Json{{"ok", true}, {"data", list}});
    });
    server.get("/public/primke_stats.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", {{"total_primke", 12}, {"total_stavke", 90}}}});
    });
    server.get("/public/primke_suppliers_summary.php", empty);
    server.get("/public/primke_docs_light.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"items", Json::array()}, {"page", 1}, {"pageSize", 20}, {"total", 0}});
    });
}

// Why the supplier tiles do not stand apart, or an empty text when they do:
// the grid as high as its rows (not the height of an earlier list), each tile
// whole inside it and no two sharing a pixel.
QString tilesOverlap(const QWidget *grid)
{
    if (grid->height() != grid->sizeHint().height())
        return QStringLiteral("grid %1 high for rows of %2").arg(grid->height()).arg(grid->sizeHint().height());
    QList<QRect> tiles;
    for (const QWidget *t : grid->findChildren<QWidget *>(QStringLiteral("supplierTile")))
        if (!t->isHidden()) // a replaced tile waits hidden for its deletion
            tiles << t->geometry();
    if (tiles.isEmpty())
        return QStringLiteral("no tiles");
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (!grid->rect().contains(tiles[i]))
            return QStringLiteral("tile %1 (%2,%3 %4x%5) cut by the grid's edge (%6x%7)")
                .arg(i)
                .arg(tiles[i].x())
                .arg(tiles[i].y())
                .arg(tiles[i].width())
                .arg(tiles[i].height())
                .arg(grid->width())
                .arg(grid->height());
        for (qsizetype j = i + 1; j < tiles.size(); ++j)
            if (tiles[i].intersects(tiles[j]))
                return QStringLiteral("tiles %1 and %2 overlap").arg(i).arg(j);
    }
    return {};
}

QList<qint64> shownNumbers(const PrimkeDocsModel *m)
{
    QList<qint64> out;
    for (const auto &r : m->shown())
        out << r.docNo;
    return out;
}
} // namespace

class TstPrimkeScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::install(false); }

    void importCardTiles()
    {
        PrimkeImportCard card;
        PrimkeImportCard::Inputs in;
        for (int y = 2015; y < 2025; ++y) {
            PrimkeImport i;
            i.id = y;
            i.filename = QStringLiteral("f.xls");
            i.periodFrom = QStringLiteral("%1-01-01").arg(y);
            i.periodTo = QStringLiteral("%1-12-31").arg(y);
            in.imports.push_back(i);
        }
        in.onDropPaths = [](QStringList) {};
        in.onQuickImport = [] {};
        card.setInputs(in);
        // No deletion given (a role that may not delete): no delete button.
        QVERIFY(!card.findChild<NeuTapSurface *>(QStringLiteral("deleteYear2024")));
        in.onDeleteYear = [](qint64) {};
        card.setInputs(in);
        QCOMPARE(card.countText(), QStringLiteral("8/10"));
        QCOMPARE(card.tileTitles().first(), QStringLiteral("Godina 2024"));
        QCOMPARE(card.tileTitles().size(), 8);
        QVERIFY(card.uploadRow()->quickButton());
        // Each tile's delete button has its whole size (it was squashed flat).
        card.resize(1300, card.heightForWidth(1300) > 0 ? card.heightForWidth(1300) : 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *del = card.findChild<NeuTapSurface *>(QStringLiteral("deleteYear2024"));
        QVERIFY(del);
        QTRY_COMPARE(del->size(), del->sizeHint());
        card.hide();
        // While an import runs: no quick import, and the pick button waits.
        in.busy = in.uploading = true;
        card.setInputs(in);
        QVERIFY(!card.uploadRow()->quickButton());
        QVERIFY(!static_cast<TesmorPrimaryButton *>(card.uploadRow()->pickButton())->_enabled());
        QCOMPARE(static_cast<TesmorPrimaryButton *>(card.uploadRow()->pickButton())->params().label,
                 QStringLiteral("Učitavam…"));
    }

    // A render that changes nothing the card shows (a tick of an import's
    // progress) keeps its controls, so a press is never split by a new one;
    // a change it shows builds them anew.
    void importCardKeepsItsControlsOverARenderWithNothingNew()
    {
        PrimkeImportCard card;
        PrimkeImportCard::Inputs in;
        PrimkeImport i;
        i.id = 7;
        i.filename = QStringLiteral("f.xls");
        i.periodFrom = QStringLiteral("2024-01-01");
        i.periodTo = QStringLiteral("2024-12-31");
        in.imports.push_back(i);
        in.onPickFile = [] {};
        in.onDeleteYear = [](qint64) {};
        card.setInputs(in);
        const QPointer<QWidget> pick = card.uploadRow()->pickButton();
        const QPointer<QWidget> del = card.findChild<NeuTapSurface *>(QStringLiteral("deleteYear2024"));
        QVERIFY(pick && del);
        card.setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pick && del);
        QCOMPARE(card.uploadRow()->pickButton(), pick.data());
        in.busy = in.uploading = true;
        card.setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pick);
    }

    // A year imported in two overlapping files: its tile counts the year
    // (its first and last receipt, all its receipts and lines, as the server
    // says), not the newest file, and "Obriši godinu" asks with what it
    // deletes before it deletes the year.
    void yearTileCountsItsYearAndAsksWithIt()
    {
        const Json year{{"year_primke_count", 195},
                        {"year_stavke_count", 2000},
                        {"year_period_from", "2024-01-02"},
                        {"year_period_to", "2024-12-27"}};
        Json newest{{"id", 9},           {"filename", "primke_2.xls"}, {"primke_count", 137},
                    {"stavke_count", 1273}, {"period_from", "2024-05-10"}, {"period_to", "2024-12-27"}};
        Json older{{"id", 8},          {"filename", "primke_1.xls"}, {"primke_count", 58},
                   {"stavke_count", 727}, {"period_from", "2024-01-02"}, {"period_to", "2024-05-09"}};
        newest.update(year);
        older.update(year);
        TestServer server;
        serveSuppliers(server, 10, Json::array({newest, older}), "fp-two-files");
        std::optional<Json> deleted;
        server.post("/public/primke_year_delete.php", [&deleted](const httplib::Request &req, httplib::Response &res) {
            deleted = Json::parse(req.body);
            TestServer::json(res, Json{{"ok", true}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        PrimkeApi api(*client);
        // A plain user sees the year, but no "Obriši godinu": the server
        // would refuse it.
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("user"));
        {
            PrimkeImportScreen plain(api, *env.prefs);
            plain.resize(1280, 720);
            plain.show();
            QTRY_VERIFY(!plain.vm()->imports().empty() && !plain.vm()->busy());
            QApplication::processEvents();
            QVERIFY(!plain.findChild<NeuTapSurface *>(QStringLiteral("deleteYear2024")));
        }
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("manager"));
        QWidget window;
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        auto *screen = new PrimkeImportScreen(api, *env.prefs);
        box->addWidget(screen);
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<NeuTapSurface *>(QStringLiteral("deleteYear2024")));
        QTRY_VERIFY(!screen->vm()->busy());
        const auto shows = [&window](const QString &text) {
            for (const DsText *t : window.findChildren<DsText *>())
                if (t->text() == text && t->isVisible())
                    return true;
            return false;
        };
        QTRY_VERIFY(shows(QStringLiteral("195 prim")));
        QTRY_VERIFY(shows(QStringLiteral("2.000 stav"))); // the thousands point, as the tiles beside
        QTRY_VERIFY(shows(QString::fromUtf8("02.01.2024. – 27.12.2024.")));
        QVERIFY(!shows(QStringLiteral("137 prim")));

        // The card is made again as the screen's state changes: the button
        // a user sees.
        const auto deleteButton = [&window]() -> NeuTapSurface * {
            for (NeuTapSurface *b : window.findChildren<NeuTapSurface *>(QStringLiteral("deleteYear2024")))
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(deleteButton());
        userClickCentre(deleteButton(), QRectF(deleteButton()->rect()));
        QTRY_VERIFY(neuCurrentDialog());
        NeuModalOverlay *question = neuCurrentDialog();
        QStringList texts;
        for (const QWidget *w : question->findChildren<QWidget *>())
            if (const auto *t = qobject_cast<const DsText *>(w))
                texts << t->text();
        QVERIFY2(texts.join(u'|').contains(
                     QString::fromUtf8("Primki: 195, stavki: 2.000, od 02.01.2024. do 27.12.2024.")),
                 qPrintable(texts.join(u'|')));
        saveTestShot(&window, QStringLiteral("primke_delete_year_question"));
        auto *cancel = question->findChild<NeuSoftButton *>(); // "Odustani"
        QVERIFY(cancel);
        userClickCentre(cancel, cancel->faceRect());
        QTRY_VERIFY(!neuCurrentDialog());
        QVERIFY(!deleted);

        QTRY_VERIFY(deleteButton());
        userClickCentre(deleteButton(), QRectF(deleteButton()->rect()));
        QTRY_VERIFY(neuCurrentDialog());
        auto *confirm = neuCurrentDialog()->findChild<NeuPrimaryButton *>(); // "Obriši godinu"
        QVERIFY(confirm);
        userClickCentre(confirm, confirm->faceRect());
        QTRY_VERIFY(deleted.has_value());
        QCOMPARE(*deleted, (Json{{"year", 2024}}));
    }

    // The figure columns each take their own colour ("Ukupno kom" the base
    // colour), in both themes.
    void docsFiguresTakeTheirColours()
    {
        PrimkeDocsTableCard card({[] {}, [] {}, [] {}, {}, {}});
        PrimkeDocsTableCard::State s;
        s.docs.push_back(doc(1, "Split"));
        s.total = 1;
        s.page = 1;
        s.pageCount = 1;
        card.setState(s);
        const struct
        {
            int column;
            QColor (*colour)(const QWidget *);
        } rows[] = {{4, &TesmorTokens::iconBrandOrangeStrong}, {5, &TesmorTokens::base}, {6, &TesmorTokens::shift1}};
        for (const auto &row : rows) {
            const QVariant shown = card.model()->data(card.model()->index(0, row.column), Qt::ForegroundRole);
            QCOMPARE(shown.value<QColor>(), row.colour(&card));
        }
    }

    // The documents' columns follow the card's width both ways: built
    // narrow and widened to a 1600 window, the supplier column takes the
    // rest (it stayed at 240 px, the table filling 60 % of the card), and a
    // long receipt number and large figures are shown whole ("18620…", a
    // value of millions cut at 1100 px).
    void docsColumnsFollowTheWidth()
    {
        PrimkeDocsTableCard card({[] {}, [] {}, [] {}, {}, {}});
        PrimkeDocsTableCard::State s;
        PrimkaDocRow longNumber = doc(1, "Split");
        longNumber.docNo = 186204417;
        longNumber.vrijednost = 12345678.91;
        longNumber.ukupnoKom = 1234567.25;
        longNumber.stavki = 123456;
        longNumber.supplier = QStringLiteral("Elektromaterijal Veleprodaja Sjever d.o.o. – skladište Dugopolje");
        s.docs = {doc(2, "Zagreb"), longNumber};
        s.total = 2;
        s.page = 1;
        s.pageCount = 1;
        card.setState(s);
        QTableView *table = card.table();
        QHeaderView *head = table->horizontalHeader();
        const auto columnsWidth = [head] {
            int sum = 0;
            for (int c = 0; c < head->count(); ++c)
                sum += head->sectionSize(c);
            return sum;
        };
        for (int width : {500, 1250, 700, 1250}) {
            card.resize(width, 1200);
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            QTRY_COMPARE(table->viewport()->width() > 0, true);
            const int room = table->viewport()->width();
            if (room >= 750) {
                QTRY_VERIFY2(columnsWidth() >= room - 1,
                             qPrintable(QStringLiteral("%1 px of columns in %2 at %3").arg(columnsWidth()).arg(room).arg(width)));
            } else {
                // Narrower than every column's least width: the table scrolls.
                QVERIFY(columnsWidth() >= 750);
            }
            const QFontMetrics numbers(card.model()->data(card.model()->index(1, 0), Qt::FontRole).value<QFont>());
            QVERIFY(head->sectionSize(0) >= numbers.horizontalAdvance(QStringLiteral("186204417")) + 2 * 8);
            for (int c : {4, 5, 6}) {
                const QString figure = card.model()->index(1, c).data().toString();
                QVERIFY2(head->sectionSize(c) >= numbers.horizontalAdvance(figure) + 2 * 8,
                         qPrintable(QStringLiteral("%1 in %2 px").arg(figure).arg(head->sectionSize(c))));
            }
        }
    }

    // The supplier tiles stand apart when they arrive after the screen is
    // shown, after the screen was hidden while the window changed its width,
    // and on a second screen built for a new session: they overlapped until
    // a refresh, only their names showing.
    void supplierTilesStandApart()
    {
        TestServer server;
        serveSuppliers(server, 10);
        TestEnv env;
        auto client = env.client(server.baseUrl());
        PrimkeApi api(*client);
        for (int session = 0; session < 2; ++session) {
            QWidget window;
            auto *box = new QVBoxLayout(&window);
            box->setContentsMargins(0, 0, 0, 0);
            auto *screen = new PrimkeImportScreen(api, *env.prefs);
            box->addWidget(screen);
            window.resize(1300, 900);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QWidget *grid = screen->supplierGrid();
            QTRY_COMPARE(int(grid->findChildren<QWidget *>(QStringLiteral("supplierTile")).size()), 10);
            QTRY_VERIFY(!screen->vm()->busy());
            QTRY_VERIFY(viewSettled(&window));
            // On a loaded machine the grid's last layout pass may still be
            // posted; tiles that overlap until a refresh never pass.
            QTRY_VERIFY2(tilesOverlap(grid).isEmpty(), qPrintable(tilesOverlap(grid)));
            // The key figures share their row's width, shadows included.
            const TesmorKpiWrap *kpis = screen->kpis();
            int rowEnd = 0;
            for (const TesmorKpiTileView *t : kpis->tiles())
                if (t->y() == kpis->tiles().first()->y())
                    rowEnd = std::max(rowEnd, t->geometry().right());
            QVERIFY2(kpis->width() - 1 - rowEnd <= 2 * TesmorKpiTileView::shadowMargin(),
                     qPrintable(QStringLiteral("%1 of %2").arg(rowEnd).arg(kpis->width())));
            // Away from the screen while the window narrows, and back.
            screen->hide();
            window.resize(900, 800);
            QCoreApplication::processEvents();
            screen->show();
            QTRY_VERIFY(viewSettled(&window));
            // On a loaded machine the grid's last layout pass may still be
            // posted; tiles that overlap until a refresh never pass.
            QTRY_VERIFY2(tilesOverlap(grid).isEmpty(), qPrintable(tilesOverlap(grid)));
        }
    }

    void docsPagerAndSortAcrossPages()
    {
        PrimkeDocsTableCard card({[] {}, [] {}, [] {}, {}, {}});
        PrimkeDocsTableCard::State s;
        for (int i = 0; i < 7; ++i)
            s.docs.push_back(doc(41 + i, i % 2 ? "Split" : nullptr));
        s.total = 47;
        s.page = 3;
        s.pageCount = 3;
        s.hasPrevious = true;
        card.setState(s);
        QCOMPARE(card.pagerText(), QStringLiteral("Prikazano 41 \u2013 47 od 47"));
        QCOMPARE(card.pillText(), QStringLiteral("3 / 3"));
        QCOMPARE(card.areaShows(), QStringLiteral("rows"));
        // Sorting by "Mjesto": documents without a place first; the choice
        // stays for the next page.
        card.model()->setSort(2);
        QCOMPARE(shownNumbers(card.model()), (QList<qint64>{41, 43, 45, 47, 42, 44, 46}));
        s.docs = {doc(1, "Zagreb"), doc(2, nullptr), doc(3, "Osijek")};
        s.total = 20;
        s.page = 1;
        s.pageCount = 1;
        s.hasPrevious = false;
        card.setState(s);
        QCOMPARE(shownNumbers(card.model()), (QList<qint64>{2, 3, 1}));
        QCOMPARE(card.pagerText(), QStringLiteral("Prikazano 1 \u2013 3 od 20"));
        QCOMPARE(card.model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Mjesto ↑"));
        s.loading = true;
        card.setState(s);
        QCOMPARE(card.areaShows(), QStringLiteral("loading"));
        s = {};
        card.setState(s);
        QCOMPARE(card.areaShows(), QStringLiteral("empty"));
        QCOMPARE(card.pagerText(), QString());
    }

    void receiptDetails()
    {
        TestServer server;
        server.get("/public/primke_doc_lines.php", [](const httplib::Request &, httplib::Response &res) {
            Json lines = Json::array();
            for (int i = 0; i < 12; ++i)
                lines.push_back(Json{{"sku", "S" + std::to_string(i)},
                                     {"jmj", i < 3 ? "kom" : "m"},
                                     {"kolicina", 2},
                                     {"nabavna_cijena", 1.5}});
            lines[3]["line_value"] = 0;
            TestServer::json(res, Json{{"ok", true},
                                       {"doc", {{"doc_no", 17}, {"doc_date", "2024-03-05"}, {"supplier", "Kabel"}}},
                                       {"lines", lines}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        PrimkeApi api(*client);
        PrimkaDetailsScreen screen(api, 17, QStringLiteral("2024-03-05"), 9);
        screen.resize(1200, 900);
        screen.show();
        QTRY_COMPARE(screen.bodyShows(), QStringLiteral("document"));
        QCOMPARE(screen.titleText(), QStringLiteral("Primka 17 \u2014 Kabel"));
        QCOMPARE(screen.shownText(), QStringLiteral("Prikazano: 12"));
        // 11 lines of 2 × 1.5, one line whose sent value 0 stays 0.
        QCOMPARE(screen.vm()->totalValue(), 33.0);
        screen.searchField()->lineEdit()->setText(QStringLiteral(" KOM "));
        QCOMPARE(screen.shownText(), QStringLiteral("Prikazano: 3 / 12"));
        // Stripes follow the position in the filtered list.
        auto *m = screen.linesTable()->model();
        QVERIFY(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
        QVERIFY(!m->data(m->index(1, 0), Qt::BackgroundRole).isValid());
        QVERIFY(m->data(m->index(2, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(request(server), std::string("/public/primke_doc_lines.php?doc_no=17&doc_date=2024-03-05&supplier_id=9"));
    }

    void supplierPagerAndDebouncedSearch()
    {
        TestServer server;
        server.get("/public/primke_supplier_skus.php", [](const httplib::Request &req, httplib::Response &res) {
            const int page = std::stoi(req.get_param_value("page"));
            Json items = Json::array();
            for (int i = 0; i < (page == 1 ? 40 : 1); ++i)
                items.push_back(Json{{"sku", " S" + std::to_string(i) + " "}, {"primki", 2}});
            TestServer::json(res, Json{{"ok", true},
                                       {"supplier", {{"id", 4}, {"naziv", "Kabel d.o.o."}}},
                                       {"total", 41},
                                       {"items", items}});
        });
        TestEnv env;
        auto client = env.client(server.baseUrl());
        PrimkeApi api(*client);
        SupplierPrimkeDetailsScreen screen(api, 4);
        auto timer = std::make_unique<ManualOneShotTimer>();
        ManualOneShotTimer *t = timer.get();
        screen.vm()->setTimer(std::move(timer));
        screen.resize(1000, 900);
        screen.show();
        QTRY_COMPARE(screen.bodyShows(), QStringLiteral("list"));
        QCOMPARE(screen.titleText(), QStringLiteral("Kabel d.o.o."));
        QCOMPARE(screen.countText(), QStringLiteral("41 artikl • Stranica 1"));
        QVERIFY(screen.pager()->isVisible());
        QCOMPARE(screen.tiles().size(), 40);
        QVERIFY(screen.vm()->hasNext());
        screen.vm()->nextPage();
        QTRY_COMPARE(screen.tiles().size(), 1);
        QVERIFY(!screen.vm()->hasNext());
        QCOMPARE(screen.vm()->page(), qint64(2));

        // A burst of typing loads page 1 once, 300 ms after the last key.
        server.clearRequests();
        for (const char *text : {"k", "ka", "kab"}) {
            screen.searchField()->lineEdit()->setText(QString::fromLatin1(text));
            t->advance(100);
        }
        QCOMPARE(server.requestCount(), size_t(0));
        t->advance(200);
        QTRY_COMPARE(server.requestCount(), size_t(1));
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(request(server), std::string("/public/primke_supplier_skus.php?supplier_id=4&q=kab&page=1&pageSize=40"));
    }

private:
    static std::string request(const TestServer &s) { return s.lastRequest().target; }
};

QTEST_MAIN(TstPrimkeScreens)
#include "tst_primke_screens.moc"

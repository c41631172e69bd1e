// The receipts widgets as the user meets them: the import card's year tiles,
// the documents table's pager and local sort across pages, and the two
// detail screens (line search, stripes, totals, the supplier pager and the
// debounced search) against a loopback server.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/screens/primka_details_screen.h"
#include "features/primke/screens/supplier_primke_details_screen.h"
#include "features/primke/vm/primke_details_vms.h"
#include "features/primke/widgets/primke_docs_table_card.h"
#include "features/primke/widgets/primke_import_card.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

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
        QCOMPARE(card.countText(), QStringLiteral("8/10"));
        QCOMPARE(card.tileTitles().first(), QStringLiteral("Godina 2024"));
        QCOMPARE(card.tileTitles().size(), 8);
        QVERIFY(card.uploadRow()->quickButton());
        // While an import runs: no quick import, and the pick button waits.
        in.busy = in.uploading = true;
        card.setInputs(in);
        QVERIFY(!card.uploadRow()->quickButton());
        QVERIFY(!static_cast<TesmorPrimaryButton *>(card.uploadRow()->pickButton())->_enabled());
        QCOMPARE(static_cast<TesmorPrimaryButton *>(card.uploadRow()->pickButton())->params().label,
                 QStringLiteral("Učitavam…"));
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
        QCOMPARE(screen.countText(), QStringLiteral("41 artikala • Stranica 1"));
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

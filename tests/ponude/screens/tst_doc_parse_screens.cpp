#include "app/widgets/page_stack.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_soft_button.h"
#include "core/offers/ponuda_api.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_preview_screen.h"
#include "ponude/screens/doc_parse_teach_screen.h"
#include "ponude/vm/doc_parse_preview_vm.h"
#include "support/doc_parse_fixtures.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    DocParseApi api{*client};
    PonudaApi ponude{*client, *env.prefs};
    Json parseAnswer;
    int parseStatus = 200;
    QString nextFile;
    std::unique_ptr<PageStack> stack;
    DocParsePreviewScreen *screen = nullptr;

    Fixture()
    {
        env.prefs->setInt(QStringLiteral("user_id"), 3);
        server.post("/public/doc_parse/parse.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, parseAnswer, parseStatus);
        });
        server.get("/public/doc_parse/list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", Json::array()}}}});
        });
        server.get("/public/dobavljaci_search.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
        });
        DocParsePreviewScreen::Platform platform;
        platform.choosePdf = [this]() -> QCoro::Task<std::optional<QString>> { co_return nextFile; };
        screen = new DocParsePreviewScreen(api, ponude, *env.prefs, platform);
        stack = std::make_unique<PageStack>(screen);
        stack->resize(1200, 900);
        stack->show();
    }
    QString pdf(const char *name)
    {
        return fixtures::writtenFile(env.dir.path(), QString::fromLatin1(name), fixtures::knownSupplierOfferPdf());
    }
    void pick(const char *name)
    {
        nextFile = pdf(name);
        QTRY_VERIFY(screen->pickButton()->isVisible() && screen->pickButton()->params().onPressed);
        userClickCentre(screen->pickButton(), screen->pickButton()->faceRect());
    }
    DocParseTeachScreen *teachPage() const { return qobject_cast<DocParseTeachScreen *>(stack->top()); }
};
} // namespace

class TstDocParseScreens : public QObject
{
    Q_OBJECT
private slots:
    // The wizard opens by itself once per file and again for a new one;
    // leaving it keeps the result with the manual card.
    void theWizardOpensOncePerFile()
    {
        Fixture f;
        f.parseStatus = 404;
        f.parseAnswer = Json{{"ok", false}, {"code", "NO_PROFILE"}, {"error", "Nema profila."}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.teachPage());
        QCOMPARE(f.teachPage()->field(QStringLiteral("vendor_key"))->text(), QStringLiteral("rasvjeta_plus_d_o_o"));
        f.stack->popNow();
        QTRY_VERIFY(!f.screen->vm()->busy());
        QTRY_VERIFY(f.screen->content() && f.screen->content()->findChild<QWidget *>(QStringLiteral("manualVendorCard")));
        QCOMPARE(f.stack->depth(), 1);
        // The same file with a chosen profile that also fails: no wizard.
        f.screen->vm()->setSelectedVendorKey(QStringLiteral("x"));
        QCoro::Task<void> again = f.screen->vm()->reparseWithVendor();
        await(std::move(again));
        QCOMPARE(f.stack->depth(), 1);
        f.pick("b.pdf");
        QTRY_VERIFY(f.teachPage());
        f.stack->popNow();
    }

    // A parsed document: its items in the table, a corrected price kept.
    void itemsAreEditedInPlace()
    {
        Fixture f;
        f.parseAnswer = Json{{"ok", true},
                             {"confidence", 0.9},
                             {"doc", {{"doc_no", "1"}, {"items", Json::array({Json{{"code", "A"}, {"name", "Kabel"},
                                                                                    {"unit_price", 2.5}}})}}}};
        f.pick("a.pdf");
        QTRY_VERIFY(f.screen->itemsTable() && f.screen->itemsTable()->rowCount() == 1);
        QTRY_VERIFY(viewSettled(f.stack.get()));
        auto *price = qobject_cast<QLineEdit *>(f.screen->itemsTable()->cellWidget(0, 4));
        QVERIFY(price);
        QCOMPARE(price->text(), QStringLiteral("2,5"));
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("3,75"));
        QCOMPARE(f.screen->vm()->result()->doc->items[0].unitPrice, std::optional<double>(3.75));
        QVERIFY(f.screen->saveButton()->isVisible());
        saveTestShot(f.stack.get(), QStringLiteral("doc_parse_preview"));
    }
};

QTEST_MAIN(TstDocParseScreens)
#include "tst_doc_parse_screens.moc"

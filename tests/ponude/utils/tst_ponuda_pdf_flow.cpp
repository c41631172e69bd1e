// The one road from a saved offer to its opened PDF: the items loaded by the
// offer's id, an offer without id refused, a screen that goes away during a
// wait ending the road with no file, and the viewer asked once with the
// written path (where the file is said when no viewer shows it). Real HTTP to the in-process server, the real document.
#include "core/files/file_shown.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/ponuda_pdf.h"
#include "ponude/utils/ponuda_pdf_flow.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <stdexcept>

using namespace ponude;

namespace {

// Members are built in declaration order and later ones take earlier ones: the client needs the
// server's base URL, and the APIs, the profile store and the folder resolver need the client or
// the preferences. Keep that order when adding a member.
struct Fixture
{
    TestEnv env;
    TestServer server;
    QTemporaryDir out;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore profiles{profileApi, *env.prefs};
    // The folder question is answered with no folder, so the place to write has to come from the
    // preference the constructor sets.
    FolderResolver folders{*env.prefs, [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }};
    // Atomic because the handler counts on a thread of the HTTP server while the test reads it on
    // its own.
    std::atomic<int> itemRequests{0};
    QStringList opened;
    int viewer = 1; // 1 shows the file, 0 answers that nothing did, -1 throws

    Fixture()
    {
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), out.path());
        profiles.setCacheFolder(env.dir.filePath(QStringLiteral("cache")));
        server.get("/public/ponude_items.php", [this](const httplib::Request &req, httplib::Response &res) {
            ++itemRequests;
            // Id 7 gets one item and other ids an empty list, so finding the cable's name in the
            // PDF shows that the offer's own id was sent.
            const bool ours = req.get_param_value("ponuda_id") == "7";
            TestServer::json(res, Json{{"ok", true},
                                       {"data", ours ? Json::array({Json{{"stavka_id", 1},
                                                                         {"sifra", "K1"},
                                                                         {"naziv", "Kabel NYM 3x1,5"},
                                                                         {"kolicina", 3},
                                                                         {"nabavna", 100},
                                                                         {"rabat", 10},
                                                                         {"marza", 20},
                                                                         {"kupcev_rabat", 5}}})
                                                     : Json::array()}});
        });
        server.get("/public/ponude_settings_all.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"primatelj", "Tesmor d.o.o."}, {"iban", "HR1723600001101234565"}}}});
        });
        server.get("/public/company/profile_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"profile", {{"name", "Tesmor d.o.o."}}}}}});
        });
    }

    // The viewer reaches the fixture through the captured `this`, so the fixture has to outlive
    // the awaited road. It stands in for the desktop: nothing is really opened.
    PonudaPdfServices services()
    {
        return {api, profiles, folders, [this](QString path) -> QCoro::Task<bool> {
                    opened << path;
                    // The path is noted before this throw, so a viewer that fails still counts as
                    // asked.
                    if (viewer < 0)
                        throw std::runtime_error("no desktop");
                    co_return viewer > 0;
                }};
    }

    // The offer carries no items. Those that reach the document come from the server or are added
    // by the test.
    static Ponuda offer(std::optional<qint64> id)
    {
        Ponuda p;
        p.id = id;
        p.brojPonude = QStringLiteral("7/2026");
        p.kupac = QStringLiteral("Građevinar Kovač d.o.o.");
        p.datum = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        return p;
    }
};

} // namespace

class TstPonudaPdfFlow : public QObject
{
    Q_OBJECT
private slots:
    void itemsAreLoadedByIdAndTheFileOpensOnce()
    {
        // The server's item is the source of the document's text here: with `true` and an id,
        // exactly one item request is expected.
        Fixture f;
        const std::optional<WrittenFile> written =
            await(writeAndOpenPonudaPdf(f.services(), Fixture::offer(7), true, QStringLiteral("Ivana Šimić"), {}));
        QVERIFY(written && written->shown);
        QCOMPARE(written->said, writtenFileText(written->path, true));
        const std::optional<QString> path = written->path;
        QCOMPARE(f.itemRequests.load(), 1);
        // Comparing whole lists checks both the path and that the viewer was asked a single time.
        QCOMPARE(f.opened, QStringList{*path});
        QCOMPARE(QFileInfo(*path).dir().absolutePath(), QDir(f.out.path()).absolutePath());
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read back with Poppler, so the check covers the text a reader would find and
        // not just that a file exists.
        auto doc = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(doc);
        const QString text = doc->page(0)->text(QRectF());
        QVERIFY2(text.contains(QStringLiteral("Kabel NYM")), qPrintable(text)); // the loaded item is printed
        QVERIFY(text.contains(QStringLiteral("Ivana")));
    }

    void itemsGivenAreUsedAsTheyAre()
    {
        Fixture f;
        // An offer without id passes here because `false` makes the road use the items given, so
        // there is nothing to load by id. Compare `anOfferWithoutIdIsRefused`, which passes
        // `true`.
        Ponuda p = Fixture::offer(std::nullopt);
        p.stavke << PonudaStavka(QStringLiteral("Sklopka"), QStringLiteral("S1"));
        const std::optional<WrittenFile> path = await(writeAndOpenPonudaPdf(f.services(), p, false, QString(), {}));
        QVERIFY(path);
        QCOMPARE(f.itemRequests.load(), 0);
        QCOMPARE(f.opened.size(), 1);
    }

    // No viewer showed the file: the answer says where it is.
    void whereTheFileIsWhenNoViewerShowsIt_data()
    {
        // An answer of "no" and an exception must end alike: file kept, `shown` false, and the
        // same sentence for the user.
        QTest::addColumn<int>("viewer");
        QTest::newRow("viewer answers no") << 0;
        QTest::newRow("viewer throws") << -1;
    }
    void whereTheFileIsWhenNoViewerShowsIt()
    {
        QFETCH(int, viewer);
        Fixture f;
        f.viewer = viewer;
        const std::optional<WrittenFile> written =
            await(writeAndOpenPonudaPdf(f.services(), Fixture::offer(7), true, QString(), {}));
        QVERIFY(written);
        // The viewer was asked once in both rows, and its failure neither removes the file nor
        // makes the whole road fail.
        QCOMPARE(f.opened, QStringList{written->path});
        QVERIFY(QFile::exists(written->path));
        // The file and its folder, each named.
        const QFileInfo file(written->path);
        QVERIFY(!written->shown);
        QCOMPARE(written->said, QStringLiteral("Datoteka „%1“ spremljena je u mapu %2. Nijedan program je nije otvorio.")
                                    .arg(file.fileName(), file.absolutePath()));
    }

    void anOfferWithoutIdIsRefused()
    {
        Fixture f;
        // The refusal arrives as an error, unlike a vanished screen, which gives an empty result.
        // It comes before the item request and before the viewer.
        const QString error = failureOf(writeAndOpenPonudaPdf(f.services(), Fixture::offer(std::nullopt), true, {}, {}));
        QCOMPARE(error, kPdfOfferWithoutId);
        QCOMPARE(f.itemRequests.load(), 0);
        QVERIFY(f.opened.isEmpty());
    }

    void aScreenGoneDuringAWaitStopsSilently_data()
    {
        QTest::addColumn<int>("shownFor"); // how many checks answer "still shown"
        QTest::newRow("after the items") << 0;
        QTest::newRow("after the settings") << 1;
        QTest::newRow("after the profile and logo") << 2;
        QTest::newRow("after the document") << 3;
    }
    void aScreenGoneDuringAWaitStopsSilently()
    {
        QFETCH(int, shownFor);
        Fixture f;
        // `std::function` may be copied on its way through the road. The shared counter keeps the
        // copies counting together.
        auto checks = std::make_shared<int>(0);
        // Answers true for the first `shownFor` checks and false from then on. With 2, the checks
        // after the items and after the settings pass (0 < 2, 1 < 2) and the third, after the
        // profile and logo, ends the road. A new check in the road shifts these rows.
        std::function<bool()> stillShown = [checks, shownFor] { return (*checks)++ < shownFor; };
        const std::optional<WrittenFile> path =
            await(writeAndOpenPonudaPdf(f.services(), Fixture::offer(7), true, QString(), stillShown));
        QVERIFY(!path);
        QVERIFY(f.opened.isEmpty());
        // Stopped before the document: no file at all.
        if (shownFor < 3)
            QVERIFY(QDir(f.out.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TstPonudaPdfFlow) // the document needs the font database
#include "tst_ponuda_pdf_flow.moc"

// The stand-in server's goods-receipt endpoints as PrimkeApi uses them: the
// seeded two years, an upload in chunks, a year's soft deletion, the
// fingerprint, and searches and sort keys that must not change the SQL.
#include "features/primke/data/primke_api.h"
#include "features/primke/data/primke_file_parser.h"
#include "core/imports/skipped_rows.h"
#include "features/primke/utils/primke_view_logic.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QDate>
#include <QTest>

namespace {
// Builds one receipt row from the fields the tests vary; the article name comes from the code, so
// "UP1" gives "Artikl UP1", and the unit stays KOM. Supplier names go through UTF-8 because some
// hold Croatian letters. The date is stored as given, without a check, which lets a test pass in
// text that is no date.
PrimkaLineRow line(qint64 docNo, const char *date, const char *supplier, const char *sku, double qty, double price)
{
    PrimkaLineRow r;
    r.docNo = docNo;
    r.docDate = QString::fromLatin1(date);
    r.supplier = QString::fromUtf8(supplier);
    r.sku = QString::fromLatin1(sku);
    r.naziv = QStringLiteral("Artikl ") + r.sku;
    r.jmj = QStringLiteral("KOM");
    r.kolicina = qty;
    r.nabavna = price;
    return r;
}
} // namespace

// Runs the receipt tests against one server and one signed-in client, shared from initTestCase to
// cleanupTestCase. Qt Test runs the slots in the order they are declared, and what one of them
// stores stays in the database for the next. So a test that uploads a year also deletes it before
// it ends, which brings the import list back to the two seeded entries that others count.
class TstServerPrimke : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    TestEnv m_env;
    std::unique_ptr<ApiClient> m_client;
    // Made from *m_client, so it is declared after it and goes first when the members are
    // destroyed in reverse order.
    std::unique_ptr<PrimkeApi> m_api;
    // Read once, so that the checks of the seeded data use the same year: the newer import must
    // end in it, the older one lies in the year before. The uploads below use 2017, 2018 and 2019,
    // which keeps their rows out of the seeded years.
    const int m_year = QDate::currentDate().year();

private slots:
    // The order matters: the base address is asked for once the server runs, and the API is used
    // once the login has been answered. When a check fails in initTestCase, Qt Test does not run
    // the test slots.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_client = m_env.client(m_server.base(), QStringLiteral("srv-token"));
        // The reply itself is not used. The upload test later expects its import to be marked as
        // made by "manager", the user signed in here.
        await(m_client->postJson(QStringLiteral("/auth/login.php"),
                                 Json{{"username", "manager"}, {"password", "demo-pass"}}));
        m_api = std::make_unique<PrimkeApi>(*m_client);
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse of the order in initTestCase: the API, then the client it was
        // made from, then the server both talk to.
        m_api.reset();
        m_client.reset();
        m_server.stop();
    }

    void seededTwoYears()
    {
        QVERIFY(!await(m_api->fetchMeta()).fingerprint.isEmpty());
        const auto imports = await(m_api->fetchImports());
        // The current year comes first. left(4) cuts the year out of an ISO date, so "2018-01-02"
        // would give 2018.
        QCOMPARE(imports.size(), size_t(2));
        QCOMPARE(imports[0].periodTo->left(4).toInt(), m_year);
        QCOMPARE(imports[1].periodFrom->left(4).toInt(), m_year - 1);
        QVERIFY(imports[1].periodTo->startsWith(QString::number(m_year - 1)));
        QVERIFY(imports[0].parsedOk && imports[0].primkeCount > 0);

        const PrimkeStats stats = await(m_api->fetchStats());
        // The totals equal the plain sum of the two imports, which holds as long as no receipt is
        // counted in both.
        QCOMPARE(stats.totalPrimke, imports[0].primkeCount + imports[1].primkeCount);
        QCOMPARE(stats.totalStavke, imports[0].stavkeCount + imports[1].stavkeCount);
        QVERIFY(stats.totalNabavnaValue > 0 && stats.totalMpcValue > stats.totalNabavnaValue);

        const auto suppliers = await(m_api->fetchSuppliers());
        // Seeded suppliers have ids from 1 to 40. The upload test relies on this range when it
        // takes an id above 40 as proof of a newly added supplier.
        QVERIFY(suppliers.size() > 20 && suppliers.size() <= 40);
        for (const auto &s : suppliers)
            QVERIFY(s.id >= 1 && s.id <= 40 && !s.naziv.isEmpty());
        const auto summary = await(m_api->fetchSuppliersSummary());
        QVERIFY(!summary.empty());
        // Starts at 1 to compare each entry with the one before it. Equal values pass, so ties may
        // stand in either order.
        for (size_t i = 1; i < summary.size(); ++i)
            QVERIFY(summary[i - 1].nabavnaVrijednost >= summary[i].nabavnaVrijednost);

        // The documents: newest first, 20 a page, their lines add up.
        const PagedPrimkeDocs page = await(m_api->fetchDocs(1, QString()));
        QCOMPARE(page.total, stats.totalPrimke);
        QCOMPARE(page.items.size(), size_t(20));
        QCOMPARE(page.pageSize, qint64(20));
        for (size_t i = 1; i < page.items.size(); ++i)
            QVERIFY(page.items[i - 1].docDate >= page.items[i].docDate);
        const PrimkaDocRow &doc = page.items.front();
        // A receipt is found by number, date and supplier together, because two suppliers may use
        // the same number.
        const PrimkaDocDetails details = await(m_api->fetchDocDetails(doc.docNo, doc.docDate, doc.supplierId));
        QVERIFY(details.doc);
        QCOMPARE(details.doc->supplier, doc.supplier);
        QCOMPARE(qint64(details.lines.size()), doc.stavki);
        double sum = 0;
        for (const auto &l : details.lines)
            sum += l.value();
        // Adding doubles leaves tiny remainders, so the sum is rounded to two decimals before it
        // is compared: 30.004 becomes 3000.4, then 3000, then 30.00.
        QCOMPARE(std::round(sum * 100) / 100, doc.vrijednost);

        const SupplierDetailsResponse skus = await(m_api->fetchSupplierSkus(doc.supplierId, 1, QString()));
        QCOMPARE(skus.supplier.id, doc.supplierId);
        QVERIFY(skus.total > 0 && !skus.items.empty() && skus.items.size() <= 40);
        QVERIFY(skus.items.front().lastDate && skus.items.front().primki > 0);
        const QString sku = skus.items.front().sku;
        // The code just read is searched for in lower case and must come back first in its stored
        // spelling, so letter case must not decide a match.
        const SupplierDetailsResponse one = await(m_api->fetchSupplierSkus(doc.supplierId, 1, sku.toLower()));
        QVERIFY(one.total >= 1);
        QCOMPARE(one.items.front().sku, sku);
        // An unknown supplier id is an error with a message for the user, not an empty page.
        QCOMPARE(failureOf(m_api->fetchSupplierSkus(999999, 1, QString())),
                 QStringLiteral("Dobavljač nije pronađen"));
    }

    // Search and sort texts are values, never SQL.
    void searchesAreValues()
    {
        const qint64 all = await(m_api->fetchDocs(1, QString())).total;
        // In a LIKE pattern a bare % matches any text, so a count of 0 shows that it is looked for
        // as a character. The next search would end the string literal and add a condition that is
        // true for every row if it were pasted into the statement.
        QCOMPARE(await(m_api->fetchDocs(1, QStringLiteral("%"))).total, qint64(0));
        QCOMPARE(await(m_api->fetchDocs(1, QStringLiteral("' OR 1=1 --"))).total, qint64(0));
        // The counterpart to the two zeros: an ordinary text still finds receipts, so the zeros do
        // not come from a search that finds nothing at all.
        QVERIFY(await(m_api->fetchDocs(1, QStringLiteral("d.o.o"))).total > 0);
        auto c = m_server.http("manager");
        // Sent as a raw request because the fetchDocs calls here pass a page and a search text,
        // but no sort key. Decoded, the key reads "doc_date;DROP TABLE primke_lines", and "x" is
        // no sort direction. The answer must still be a normal page with the full total and the
        // five rows asked for.
        auto res = c->Get("/public/primke_docs_light.php?q=&page=1&pageSize=5&sort=doc_date%3BDROP%20TABLE%20primke_lines&dir=x");
        QVERIFY(res && res->status == 200);
        QCOMPARE(Json::parse(res->body)["total"].get<qint64>(), all);
        QCOMPARE(Json::parse(res->body)["items"].size(), size_t(5));
    }

    void uploadInChunksThenDeleteTheYear()
    {
        const QString before = await(m_api->fetchMeta()).fingerprint;
        const qint64 docsBefore = await(m_api->fetchStats()).totalPrimke;
        // 2,001 rows: two chunks; a supplier the catalogue does not know is added.
        std::vector<PrimkaLineRow> rows;
        // Receipt numbers run from 900000 to 900020, a hundred rows to a number and one row in the
        // last. The date changes at row 1000, where number 900010 begins, so no number is split
        // between two dates. Suppliers alternate from row to row, so the first twenty numbers each
        // occur with two suppliers.
        for (int i = 0; i < 2001; ++i)
            rows.push_back(line(900000 + i / 100, i < 1000 ? "2019-03-05" : "2019-11-30",
                                i % 2 ? "Kabel-Trade d.o.o." : "Novi dobavljač j.d.o.o.", "UP1", 2, 1.5));
        // Its date cannot be read. Of the 2,002 rows handed over, 2,001 must be reported as
        // processed, and the period must not be affected by this one.
        rows.push_back(line(1, "nije datum", "X", "UP2", 1, 1)); // not taken
        QList<double> progress;
        // Stands where a file's SHA-256 goes: 64 hexadecimal digits, not computed from the rows.
        // The other requests of this class repeat a different digit, so that no two of them pass
        // for the same file.
        const QString digest = QString(64, u'a');
        const PrimkeUploadResult r = await(m_api->uploadPrimkeBatched(
            digest, QStringLiteral("primka.xls"), [&](double f) { progress << f; }, rows));
        QCOMPARE(r.processed, qint64(2001));
        QCOMPARE(r.minDate, std::optional<QString>("2019-03-05"));
        QCOMPARE(r.maxDate, std::optional<QString>("2019-11-30"));
        // Progress is reported once per chunk, so two calls confirm that the rows were split in
        // two.
        QCOMPARE(progress.size(), 2);
        QVERIFY(r.fileId > 0);
        const QString afterUpload = await(m_api->fetchMeta()).fingerprint;
        QVERIFY(afterUpload != before);

        const auto imports = await(m_api->fetchImports());
        // The upload is at the front although 2019 lies before both seeded years, so the list is
        // not ordered by the period the files cover.
        QCOMPARE(imports.front().id, r.fileId);
        QCOMPARE(imports.front().filename, QStringLiteral("primka.xls"));
        QCOMPARE(imports.front().stavkeCount, qint64(2001));
        QCOMPARE(imports.front().periodFrom, std::optional<QString>("2019-03-05"));
        QCOMPARE(imports.front().importedBy, std::optional<QString>("manager"));
        const auto suppliers = await(m_api->fetchSuppliers());
        const auto added = std::find_if(suppliers.begin(), suppliers.end(),
                                        [](const PrimkeSupplier &s) { return s.naziv == u"Novi dobavljač j.d.o.o."; });
        QVERIFY(added != suppliers.end() && added->id > 40);
        QVERIFY(std::any_of(suppliers.begin(), suppliers.end(), [](const PrimkeSupplier &s) { return s.id == 2; }));

        // A chunk that is not first, for a file never started, is refused.
        auto c = m_server.http("manager");
        // The chunk is built by hand because uploadPrimkeBatched makes its own chunks and starts
        // with the first. No other request here uses the digest of b's, so the server has no open
        // upload to add this one to.
        const Json orphan{{"file", {{"filename", "x.csv"}, {"sha256", std::string(64, 'b')}}},
                          {"chunk", {{"is_first", false}, {"is_last", true}}},
                          {"rows", Json::array()}};
        auto res = c->Post("/public/primke_upload_chunk.php", orphan.dump(), "application/json");
        QVERIFY(res);
        QCOMPARE(res->status, 409);

        // Deleting 2019 takes those receipts (kept, marked) and moves the fingerprint.
        await(m_api->deleteYear(2019));
        QVERIFY(await(m_api->fetchMeta()).fingerprint != afterUpload);
        // Deleted receipts no longer count: the total is back at its value from before the upload,
        // and the import has left the list.
        QCOMPARE(await(m_api->fetchStats()).totalPrimke, docsBefore);
        QCOMPARE(await(m_api->fetchImports()).size(), size_t(2));
        // The database is read directly because the API no longer counts the deleted rows. Finding
        // 2,001 with deleted_at set proves that none was physically removed.
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.column("SELECT COUNT(*) FROM primke_lines WHERE doc_date LIKE '2019-%' AND deleted_at IS NOT NULL")
                     .front(),
                 std::optional<std::string>("2001"));
        QCOMPARE(failureOf(m_api->deleteYear(0)), QStringLiteral("Neispravna godina"));
    }

    // Receipt 91 is stored with three lines; a file read by the receipts'
    // reader keeps one of them and names two it could not read (a number
    // that is no number): the upload is refused with what would shrink,
    // nothing is stored, and the stored receipt keeps its three lines.
    void aReceiptThatWouldLoseLinesIsRefused()
    {
        std::vector<PrimkaLineRow> stored;
        for (const char *sku : {"S1", "S2", "S3"})
            stored.push_back(line(91, "2017-02-07", "Skraćeni d.o.o.", sku, 2, 10));
        await(m_api->uploadPrimkeBatched(QString(64, u'9'), QStringLiteral("primke_2017.csv"), {}, stored));
        // Line S1 is readable. In S2 the quantity is the word "dva", and in S3 the price is
        // written with the letter O in place of a zero. That leaves one row of three.
        const QByteArray file = QStringLiteral("BROJ;DATUM;NAZIV_DOBAVLJACA;MJESTO;PDV_ID_BR_OIB;SIFRA_ROBE;"
                                               "NAZIV_ROBE_USLUGE;JMJ;KOLICINA;NABCIJENA;MPC\r\n"
                                               "91;07.02.2017;Skraćeni d.o.o.;Zagreb;;S1;Artikl;kom;2;10,00;12,00\r\n"
                                               "91;07.02.2017;Skraćeni d.o.o.;Zagreb;;S2;Artikl;kom;dva;10,00;12,00\r\n"
                                               "91;07.02.2017;Skraćeni d.o.o.;Zagreb;;S3;Artikl;kom;2;1O,00;12,00\r\n")
                                    .toUtf8();
        tesmor::imports::SkippedRows skipped;
        std::vector<PrimkaLineRow> rows = PrimkeFileParserIsolate::parseSync(file, QStringLiteral("p.csv"), &skipped);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(skipped.count, 2);
        // Must be worked out before the upload call, which moves rows away. It joins the rows that
        // were read with the lines lost per document, so the server can compare what is left with
        // what it holds.
        const Json shortDocuments = PrimkeApi::shortDocuments(rows, skipped.lostByDocument);
        const QString refusal = failureOf(
            m_api->uploadPrimkeBatched(QString(64, u'8'), QStringLiteral("p.csv"), {}, std::move(rows), shortDocuments));
        // The message gives the stored count first and the file's count second, here 3 and 1, with
        // the date in Croatian form although the rows hold it as ISO text.
        QVERIFY2(refusal.contains(QString::fromUtf8("dokument 91 od 07.02.2017.: redaka 3 → 1")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QString::fromUtf8("Ništa nije spremljeno")), qPrintable(refusal));
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM primke_lines WHERE doc_no = 91 AND doc_date = '2017-02-07' AND "
                           "deleted_at IS NULL"),
                 3LL);
        // The refused file leaves no record of itself either, not just no lines.
        QCOMPARE(db.number("SELECT COUNT(*) FROM primke_files WHERE sha256 = '" + std::string(64, '8') + "'"), 0LL);
        await(m_api->deleteYear(2017)); // the other tests count the imports
    }

    // Two exports of one year that overlap (the second taken later, from
    // May): the year's entries say what the year holds, each receipt once,
    // from its first receipt to its last, where each file alone holds less;
    // the year's tile shows that, and the year's deletion takes as much.
    void overlappingExportsCountTheirYearOnce()
    {
        // Receipts are 24 days apart, starting on 2 January: number 6 falls on 2018-05-02, number
        // 10 on 2018-08-06 and number 15 on 2018-12-04. All fifteen stay inside 2018, which the
        // counts per year depend on.
        const auto dated = [](int docNo) {
            return QDate(2018, 1, 2).addDays((docNo - 1) * 24).toString(Qt::ISODate).toStdString();
        };
        const auto lines = [&](int first, int last) {
            std::vector<PrimkaLineRow> rows;
            for (int d = first; d <= last; ++d) {
                // Kept in a local variable because line() takes a plain pointer, and the text has
                // to outlive both calls in the loop below.
                const std::string date = dated(d);
                for (const char *sku : {"L1", "L2"})
                    rows.push_back(line(d, date.c_str(), "Kabel-Trade d.o.o.", sku, 1, 2));
            }
            return rows;
        };
        // The digit is repeated into the digest, so two uploads with different digits count as
        // different files even where their receipts overlap.
        const auto upload = [&](char digit, const char *name, int first, int last) {
            return await(m_api->uploadPrimkeBatched(QString(64, QChar::fromLatin1(digit)), QString::fromLatin1(name),
                                                    [](double) {}, lines(first, last)));
        };
        const PrimkeUploadResult january = upload('c', "primke_sijecanj.csv", 1, 10);
        const PrimkeUploadResult may = upload('d', "primke_svibanj.csv", 6, 15);
        // The first file holds receipts 1 to 10 and the second 6 to 15, so the five from 6 to 10
        // are in both and get replaced.
        QCOMPARE(may.replacedDocuments, qint64(5));

        const auto imports = await(m_api->fetchImports());
        std::vector<PrimkeImport> ofYear;
        // Picks the two uploads by id and keeps the list's order, which is why the front one below
        // is the later upload.
        for (const PrimkeImport &i : imports)
            if (i.id == january.fileId || i.id == may.fileId)
                ofYear.push_back(i);
        QCOMPARE(ofYear.size(), size_t(2));
        const PrimkeImport &newest = ofYear.front();
        QCOMPARE(newest.id, may.fileId);
        QCOMPARE(newest.primkeCount, qint64(10)); // the file alone
        QCOMPARE(newest.stavkeCount, qint64(20));
        for (const PrimkeImport &i : ofYear) {
            // Both entries carry the same figures for the year: receipts 1 to 15 with two lines
            // each. Adding up the two files would give 20 and 40 and count the overlap twice.
            QCOMPARE(i.yearPrimkeCount, std::optional<qint64>(15));
            QCOMPARE(i.yearStavkeCount, std::optional<qint64>(30));
            QCOMPARE(i.yearPeriodFrom, std::optional<QString>(QStringLiteral("2018-01-02")));
            QCOMPARE(i.yearPeriodTo, std::optional<QString>(QString::fromStdString(dated(15))));
        }
        // The seeded years keep figures of their own.
        QCOMPARE(imports.back().yearPeriodTo->left(4).toInt(), m_year - 1);
        // With one import in that year, the year's count and the file's own count are the same.
        QCOMPARE(imports.back().yearPrimkeCount, std::optional<qint64>(imports.back().primkeCount));

        const primke::YearTiles tiles = primke::yearTiles(imports);
        const auto tile = std::find_if(tiles.shown.begin(), tiles.shown.end(),
                                       [](const primke::YearTile &t) { return t.year == 2018; });
        QVERIFY(tile != tiles.shown.end());
        // The tile stands for the newest import of its year, but its counts are the year's 15 and
        // 30, not that file's 10 and 20.
        QCOMPARE(tile->import.id, may.fileId);
        QCOMPARE(tile->primke, qint64(15));
        QCOMPARE(tile->stavke, qint64(30));
        QCOMPARE(primke::yearContentsText(*tile),
                 QStringLiteral("Primki: 15, stavki: 30, od 02.01.2018. do %1.")
                     .arg(QDate::fromString(QString::fromStdString(dated(15)), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"))));

        await(m_api->deleteYear(2018));
        DemoDb db(m_server.dbPath().toStdString());
        // Counts live rows across both files, so a result of 0 means that the deletion went by the
        // receipts' year and not by one import.
        QCOMPARE(db.column("SELECT COUNT(*) FROM primke_lines WHERE doc_date LIKE '2018-%' AND deleted_at IS NULL").front(),
                 std::optional<std::string>("0"));
        QCOMPARE(await(m_api->fetchImports()).size(), size_t(2));
    }

    void tokenIsRequired()
    {
        // A bare client that has not signed in and sends no token. The check on res separates a
        // failed connection from an answer with status 401.
        httplib::Client c("127.0.0.1", m_server.port());
        auto res = c.Get("/public/primke_meta.php");
        QVERIFY(res);
        QCOMPARE(res->status, 401);
    }
};

QTEST_GUILESS_MAIN(TstServerPrimke)
#include "tst_server_primke.moc"

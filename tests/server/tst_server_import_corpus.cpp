// The shop's import files that faults were found in, each imported as an
// import screen imports it (the client's readers, its upload, the stand-in
// server) against what its folder's TRUTH.txt says: the lines, sums and
// documents stored, what a later file replaced and what was refused. Then
// the deletion of an import that took over another import's documents: its
// question names them, as the server's answer to the deletion does.
#include "core/files/sales_cache_manager.h"
#include "core/sales/sales_api.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "support/corpus.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/import_screens.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/wholesale_fixtures.h"
#include "utils/hr_format.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>

namespace {

// What the import said: its snack bars ("error: " before a failure's).
struct Said
{
    QStringList snacks;
};

imports::ImportUi answeringUi(Said &said)
{
    imports::ImportUi ui;
    ui.confirm = [](QString, QString, QString, imports::ImportUi::Yes) -> QCoro::Task<bool> { co_return true; };
    ui.info = [](QString, QString, imports::ImportUi::Kind) -> QCoro::Task<void> { co_return; };
    ui.snack = [&said](QString text, bool isError, int) {
        said.snacks << (isError ? QStringLiteral("error: ") : QString()) + text;
    };
    return ui;
}

// "lines|sum|documents" of what the named files keep stored and seen, the
// sum of the till's UKUPNO, the wholesale amounts or the receipts'
// quantities, with two decimals.
std::string figuresSql(const QString &kind, size_t files)
{
    std::string in;
    for (size_t i = 0; i < files; ++i)
        in += i ? ", ?" : "?";
    if (kind == u"mp")
        return "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(l.revenue), 0)) || '|' || COUNT(DISTINCT "
               "l.date || '|' || l.doc_no) FROM sales_lines l JOIN sales_imports i ON i.id = l.import_id WHERE "
               "i.doc_name IN (" + in + ")";
    if (kind == u"vp")
        return "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(l.revenue), 0)) || '|' || COUNT(DISTINCT "
               "l.date || '|' || l.doc_no_label) FROM wholesale_lines l JOIN wholesale_imports i ON i.id = "
               "l.import_id WHERE i.doc_name IN (" + in + ")";
    return "SELECT COUNT(*) || '|' || printf('%.2f', COALESCE(SUM(l.kolicina), 0)) || '|' || COUNT(DISTINCT "
           "l.doc_no || '|' || l.doc_date || '|' || l.supplier_id) FROM primke_lines l JOIN primke_files f ON "
           "f.id = l.file_id WHERE f.filename IN (" + in + ") AND l.deleted_at IS NULL AND f.complete = 1 AND "
           "(l.replaced_by IS NULL OR l.replaced_by NOT IN (SELECT id FROM primke_files WHERE complete = 1))";
}

} // namespace

class TstServerImportCorpus : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoServer> m_server;

    QString figures(const QString &kind, const QStringList &files)
    {
        std::vector<std::string> names;
        for (const QString &f : files)
            names.push_back(QFileInfo(f).fileName().toStdString());
        return QString::fromStdString(DemoDb(m_server->dbPath().toStdString()).text(figuresSql(kind, names.size()), names));
    }

private slots:
    void init()
    {
        m_server = std::make_unique<DemoServer>();
        QVERIFY(m_server->start());
    }
    void cleanup() { m_server.reset(); }

    // Each row: its imports in turn ("kind|corpus file|user|ok or refused"),
    // then what the files keep ("lines|sum|documents"; "first" for the
    // figures the first import left), and a text the last import's message
    // holds.
    void everyCorpusFileAgainstItsTruth_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("said");
        const QString i6 = QStringLiteral("files6/imports6/"), i7 = QStringLiteral("files7/imports7/");
        const auto step = [](const QString &kind, const QString &file, const char *user, const char *outcome) {
            return kind + u'|' + file + u'|' + QLatin1String(user) + u'|' + QLatin1String(outcome);
        };
        QTest::newRow("retail: the first export, then the corrected second")
            << QStringList{step("mp", i6 + "maloprodaja_prvi_izvoz.csv", "manager", "ok"),
                           step("mp", i6 + "maloprodaja_drugi_izvoz.csv", "manager", "ok")}
            << "1902|107079.77|802" << QString::fromUtf8("Zamijenjeno već uvezenih dokumenata: 161");
        QTest::newRow("retail: the second export, then the first")
            << QStringList{step("mp", i6 + "maloprodaja_drugi_izvoz.csv", "manager", "ok"),
                           step("mp", i6 + "maloprodaja_prvi_izvoz.csv", "manager", "ok")}
            << "2000|112023.28|802" << QString::fromUtf8("Zamijenjeno već uvezenih dokumenata: 161");
        QTest::newRow("receipts: the first export, then the second")
            << QStringList{step("pr", i6 + "primke_prvi_izvoz.csv", "manager", "ok"),
                           step("pr", i6 + "primke_drugi_izvoz.csv", "manager", "ok")}
            << "2000|152681.50|195" << QString::fromUtf8("Zamijenjeno već uvezenih dokumenata: 78");
        QTest::newRow("wholesale: one export downloaded twice")
            << QStringList{step("vp", i6 + "veleprodaja_prosinac.csv", "manager", "ok"),
                           step("vp", i6 + "veleprodaja_prosinac (1).csv", "manager", "refused")}
            << "first" << QString::fromUtf8("već uvezena");
        QTest::newRow("retail: a workbook saved again by a spreadsheet")
            << QStringList{step("mp", i6 + "maloprodaja_spremljeno_ponovo.xlsx", "manager", "ok")}
            << "2000|112023.28|802" << QString();
        // Its copy of 29.02.2024 a year on is 29.02.2025, a day no calendar
        // has: those 8 lines (2 whole receipts) are left out and named, never
        // stored under a day of the reader's guessing.
        QTest::newRow("retail: two years, receipts numbered anew each year")
            << QStringList{step("mp", i7 + "maloprodaja_dvije_godine.csv", "manager", "ok")}
            << "3992|223805.16|1602" << QString::fromUtf8("Preskočeno redaka: 8");
        QTest::newRow("retail: receipt numbers with zeros and blanks")
            << QStringList{step("mp", i7 + "maloprodaja_zapisi_broja.csv", "manager", "ok")}
            << "2000|112023.28|802" << QString();
        QTest::newRow("retail: two years, then the first year's numbers written otherwise")
            << QStringList{step("mp", i7 + "maloprodaja_dvije_godine.csv", "manager", "ok"),
                           step("mp", i7 + "maloprodaja_zapisi_broja.csv", "manager", "ok")}
            << "3992|223805.16|1602" << QString::fromUtf8("Zamijenjeno već uvezenih dokumenata: 802");
        QTest::newRow("retail: a week, then the month so far, by a manager")
            << QStringList{step("mp", i7 + "maloprodaja_tjedan_1.csv", "manager", "ok"),
                           step("mp", i7 + "maloprodaja_mjesec_do_danas.csv", "manager", "ok")}
            << "170|7816.84|-" << QString::fromUtf8("Zamijenjeno već uvezenih dokumenata");
        QTest::newRow("retail: a week, then the month so far, by a plain user")
            << QStringList{step("mp", i7 + "maloprodaja_tjedan_1.csv", "korisnik", "ok"),
                           step("mp", i7 + "maloprodaja_mjesec_do_danas.csv", "korisnik", "refused")}
            << "92|4591.47|-" << QString::fromUtf8("administrator ili menadžer");
        QTest::newRow("receipts: numbers written with their year")
            << QStringList{step("pr", i7 + "primke_broj_godina.csv", "manager", "ok")} << "2000|113579.25|195"
            << QString();
        // Every quantity 0: the reader has no line left to send, and says so.
        QTest::newRow("wholesale: the export, then its lines zeroed")
            << QStringList{step("vp", i6 + "veleprodaja_prosinac.csv", "manager", "ok"),
                           step("vp", i7 + "veleprodaja_nule.csv", "manager", "nothing")}
            << "first" << QString::fromUtf8("Sve količine u datoteci su 0: ništa nije uvezeno.");
        QTest::newRow("wholesale: its lines zeroed, alone")
            << QStringList{step("vp", i7 + "veleprodaja_nule.csv", "korisnik", "nothing")} << "0|0.00|0"
            << QString::fromUtf8("Sve količine u datoteci su 0: ništa nije uvezeno.");
    }
    void everyCorpusFileAgainstItsTruth()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        QFETCH(QString, said);
        std::map<QString, std::unique_ptr<ImportScreens>> users;
        QStringList files;
        QString kind, afterFirst, lastSaid;
        for (const QString &s : steps) {
            const QStringList parts = s.split(u'|');
            kind = parts[0];
            TESMOR_CORPUS_FILE(path, parts[1]);
            files << path;
            auto &screens = users[parts[2]];
            if (!screens)
                {
                screens = std::make_unique<ImportScreens>(m_server->base(), qPrintable(parts[2]));
                screens->open();
            }
            Said told;
            imports::ImportFlow &flow = screens->flow(kind);
            flow.setUi(answeringUi(told));
            await(flow.uploadOne(QFileInfo(path).fileName(), path));
            const std::optional<QString> error = screens->error(kind);
            QCOMPARE(told.snacks.size(), 1);
            lastSaid = told.snacks.front();
            if (parts[3] == u"ok") {
                QVERIFY2(!error && lastSaid.startsWith(QString::fromUtf8("Uspješno")),
                         qPrintable(s + u'\n' + lastSaid + u'\n' + error.value_or(QString())));
            } else if (parts[3] == u"refused") {
                // Refused: said in the screen's error and its snack bar, in
                // the server's words, and nothing stored.
                QVERIFY2(error && lastSaid == QStringLiteral("error: ") + *error,
                         qPrintable(s + u'\n' + lastSaid + u'\n' + error.value_or(QString())));
            } else {
                // Nothing the reader could send: said as the import's failure.
                QVERIFY2(error && lastSaid.startsWith(QStringLiteral("error: ")),
                         qPrintable(s + u'\n' + lastSaid + u'\n' + error.value_or(QString())));
            }
            if (afterFirst.isEmpty())
                afterFirst = figures(kind, files);
        }
        const QString stored = figures(kind, files);
        if (expected == u"first") {
            QCOMPARE(stored, afterFirst);
        } else {
            const QStringList want = expected.split(u'|'), got = stored.split(u'|');
            QCOMPARE(got.size(), 3);
            QCOMPARE(got[0], want[0]);
            QCOMPARE(got[1], want[1]);
            if (want[2] != u"-")
                QCOMPARE(got[2], want[2]);
        }
        QVERIFY2(said.isEmpty() || lastSaid.contains(said), qPrintable(lastSaid));
    }

    // An import that took over documents of an earlier one (the same receipts
    // or delivery notes, numbered otherwise or exported again) names them
    // in its deletion's question, and the server's answer to the deletion
    // names the same: nothing goes that the user was not asked about. Once
    // it is deleted, the earlier import keeps what it still holds.
    void deletingAnImportNamesTheDocumentsItTookOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("leftOfFirst"); // "lines|sum|documents" after the deletion
        QTest::newRow("till exports") << "mp" << "files7/imports7/maloprodaja_dvije_godine.csv"
                                      << "files7/imports7/maloprodaja_zapisi_broja.csv" << 802 << "1992|111781.88|800";
        QTest::newRow("delivery notes") << "vp" << "" << "" << 4 << "";
    }
    void deletingAnImportNamesTheDocumentsItTookOver()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, taken);
        QFETCH(QString, leftOfFirst);
        QTemporaryDir written;
        QString firstPath, secondPath;
        if (first.isEmpty()) {
            // Ten delivery notes, then four of them again with other amounts.
            const QByteArray all = fixtures::deliveryNotesCsv(10, QStringLiteral("D"));
            QByteArray again = all.left(all.indexOf('\n') + 1);
            const QList<QByteArray> lines = all.split('\n');
            for (int i = 1; i <= 4; ++i)
                again += QByteArray(lines[i]).replace(";2;10,50;", ";3;10,50;") + '\n';
            firstPath = written.filePath(QStringLiteral("otpremnice.csv"));
            secondPath = written.filePath(QStringLiteral("otpremnice_ispravak.csv"));
            for (const auto &[path, bytes] : {std::pair{firstPath, all}, std::pair{secondPath, again}}) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            }
        } else {
            TESMOR_CORPUS_FILE(a, first);
            TESMOR_CORPUS_FILE(b, second);
            firstPath = a;
            secondPath = b;
        }
        ImportScreens screens(m_server->base(), "manager");
        screens.open();
        Said told;
        imports::ImportFlow &flow = screens.flow(kind);
        flow.setUi(answeringUi(told));
        for (const QString &path : {firstPath, secondPath})
            await(flow.uploadOne(QFileInfo(path).fileName(), path));
        QCOMPARE(told.snacks.size(), 2);
        const std::vector<SalesImport> &listed =
            kind == u"mp" ? screens.retail->imports() : screens.wholesaleVm->imports();
        const QString secondName = QFileInfo(secondPath).fileName(), firstName = QFileInfo(firstPath).fileName();
        auto it = std::find_if(listed.begin(), listed.end(), [&](const SalesImport &i) { return i.docName == secondName; });
        QVERIFY(it != listed.end());
        const SalesImport shown = *it;
        QCOMPARE(shown.replacedFrom.size(), size_t(1));
        QCOMPARE(shown.replacedFrom[0].docName, firstName);
        QCOMPARE(shown.replacedFrom[0].documents, qint64(taken));
        const QString note = shown.deletionNote();
        QVERIFY2(note.contains(tesmor::formatIntHr(taken) + u' ') && note.contains(QString::fromUtf8("„") + firstName),
                 qPrintable(note));

        // The deletion as the screen sends it, answered with what went with it.
        auto http = m_server->http("manager");
        QVERIFY(http);
        const std::string route = kind == u"mp" ? "/public/sales_import_delete.php" : "/public/wholesale_import_delete.php";
        const auto res = http->Delete(route, "{\"import_id\":\"" + std::to_string(shown.id) + "\"}", "application/json");
        QVERIFY(res && res->status == 200);
        const Json answer = Json::parse(res->body);
        QCOMPARE(answer["data"]["replaced_from"].size(), size_t(1));
        QCOMPARE(answer["data"]["replaced_from"][0]["doc_name"].get<std::string>(), firstName.toStdString());
        QCOMPARE(answer["data"]["replaced_from"][0]["documents"].get<long long>(), (long long)taken);
        if (!leftOfFirst.isEmpty())
            QCOMPARE(figures(kind, {firstPath}), leftOfFirst);
        QCOMPARE(figures(kind, {secondPath}).section(u'|', 0, 0), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TstServerImportCorpus)
#include "tst_server_import_corpus.moc"

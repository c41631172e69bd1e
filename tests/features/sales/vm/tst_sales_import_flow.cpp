// The shared import flow, driven as the retail screen drives it, against a
// server speaking the import protocol: which dropped files are taken and in
// which order, the progress the overlay shows, the period after an import,
// legacy workbooks that leave nothing behind, the quick import's dialogs and
// every failure's text.
#include "core/sales/sales_api.h"
#include "features/sales/fake_sales_server.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "support/private_temp.h"
#include "support/biff8_writer.h"
#include "support/xlsx_fixtures.h"
#include "utils/coro_utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <tuple>

namespace {

// A till export as the shop's register writes it.
QByteArray tillCsv(int rows)
{
    QByteArray out = "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n";
    // Three rows in a row share one BROJ, so tillCsv(4) makes documents 1000 (three rows) and 1001
    // (one row). Days run from 03 to 09 February and start again after seven rows, and quantities
    // go from 1 to 4. No row has a bad date or a quantity of 0, so none of these rows is left out
    // for those reasons.
    for (int i = 0; i < rows; ++i)
        out += QStringLiteral("%1;%2.02.2025;KAB-%3;Kabel š%3;kom;%4,00;1,50;3,00\n")
                   .arg(1000 + i / 3)
                   .arg(3 + i % 7, 2, 10, QLatin1Char('0'))
                   .arg(i % 50)
                   .arg(1 + i % 4)
                   .toUtf8();
    return out;
}

// Returns the full path, ready to be handed to the import flow. A short write counts as failure
// too, and qFatal ends the whole run, because a test on half a fixture would report something
// misleading.
QString write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return f.fileName();
}

struct Shown
{
    QStringList snacks;
    QStringList dialogs;
    // The question is answered with yes unless a test says otherwise.
    bool confirmAnswer = true;
    // Without a value the chooser acts as if the user closed it without choosing.
    std::optional<imports::ImportUi::Picked> picked;
};

// Lists files as well as folders, so a stray temporary file counts too. Tests take this list
// before and after an import and compare the two, which also works if something was there already.
QStringList privateFolders()
{
    return QDir::temp().entryList({QStringLiteral("tesmor-import-*"), QStringLiteral("tesmor_*")},
                                  QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

// Each test starts an import through vm->importFlow() and then looks at three places: what the
// user was told (shown), what the view model holds (error, progress, page, range) and what reached
// the server (fake). init() and cleanup() run around every data row, so no row sees the requests
// or messages of another.
class TstSalesImportFlow : public QObject
{
    Q_OBJECT
    // The private folders are counted in a temporary folder of this test's
    // own: what other programs make in the system's one is none of its business.
    OwnTempFolder temp;
    // Declared after temp, so the temporary folder is in place before the environment is built and
    // is removed after it.
    TestEnv env;
    std::unique_ptr<FakeSalesServer> fake;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SalesApi> api;
    std::unique_ptr<QTemporaryDir> cacheDir;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<SalesAnalysisVM> vm;
    // Filled by the callbacks set in init().
    Shown shown;

private slots:
    // Builds the chain from the server up: the client needs the server's address, the API works on
    // the client, and the view model on the API, the preferences and the cache folder. The
    // callbacks are set last, once the view model with its import flow exists.
    void init()
    {
        fake = std::make_unique<FakeSalesServer>();
        client = env.client(fake->server.baseUrl());
        api = std::make_unique<SalesApi>(*client);
        // Retries follow at once, so a test does not sit through real pauses.
        api->setRetryPause(chunked_upload::noPause());
        cacheDir = std::make_unique<QTemporaryDir>();
        files = std::make_unique<QTemporaryDir>();
        // The environment lives as long as the test object, so a folder or file name stored by a
        // quick import row would still be there for the next test.
        env.prefs->clear();
        // The clock stands still at 12 March 2025, 10:00. Ranges reckoned from today, such as this
        // year's, therefore come out the same on any day the tests run.
        vm = std::make_unique<SalesAnalysisVM>(*api, env.prefs.get(), cacheDir->path(),
                                               [] { return QDateTime(QDate(2025, 3, 12), QTime(10, 0)); });
        shown = Shown{};
        imports::ImportUi ui;
        // An error's duration becomes part of the recorded text, as in "error 5000: …", so one
        // comparison checks both the words and the time. A success is recorded as "ok: " without
        // its duration.
        ui.snack = [this](QString text, bool isError, int ms) {
            shown.snacks << (isError ? QStringLiteral("error %1: ").arg(ms) : QStringLiteral("ok: ")) + text;
        };
        // QCoro runs a task from the moment it is called, and this one has nothing to wait for, so
        // the dialog is recorded and closed before the flow goes on. Any kind other than a warning
        // is recorded as destructive.
        ui.info = [this](QString title, QString message, imports::ImportUi::Kind kind) -> QCoro::Task<void> {
            shown.dialogs << (kind == imports::ImportUi::Kind::warning ? QStringLiteral("warning: ")
                                                                       : QStringLiteral("destructive: ")) +
                                 title + QStringLiteral(" | ") + message;
            co_return;
        };
        // Title, message and button label are joined into one entry, so tests can compare the
        // start of a dialog in one go. The answer is read when the question is asked, not when the
        // callback is set.
        ui.confirm = [this](QString title, QString message, QString label, imports::ImportUi::Yes) -> QCoro::Task<bool> {
            shown.dialogs << QStringLiteral("confirm: ") + title + QStringLiteral(" | ") + message +
                                 QStringLiteral(" | ") + label;
            co_return bool(shown.confirmAnswer);
        };
        // Hands out a copy of the choice, so the same file can be chosen again until a test resets
        // it.
        ui.pickFile = [this](QString) -> QCoro::Task<std::optional<imports::ImportUi::Picked>> {
            co_return std::optional<imports::ImportUi::Picked>(shown.picked);
        };
        vm->importFlow().setUi(ui);
    }
    // Takes the objects down from the user to the used: the view model refers to the API, the API
    // to the client, and the client talks to the server. Another order would leave one of them
    // pointing at something already gone. The two folders are replaced, and so removed, by the
    // next init().
    void cleanup()
    {
        vm.reset();
        api.reset();
        client.reset();
        fake.reset();
    }

    // The user leaves the screen while the rows are being stored: the screen
    // and its view model go, the upload runs on, and its outcome (stored or
    // refused) reaches the application's notices, naming the file; nothing
    // goes to the gone screen.
    void anImportLeftForAnotherScreenTellsItsOutcome_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("told"); // how the notice begins
        QTest::newRow("stored") << QString() << QStringLiteral("ok: Uvoz „PROMET.CSV“: Uspješno učitano: 3 zapisa (linije: 3)");
        QTest::newRow("refused") << QStringLiteral("Disk je pun")
                                 << QStringLiteral("error: Uvoz „PROMET.CSV“: Greška: ");
    }
    void anImportLeftForAnotherScreenTellsItsOutcome()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, told);
        const QString csv = write(QDir(files->path()), QStringLiteral("PROMET.CSV"), tillCsv(3));
        // Shared with the callback, which holds its own reference, so the list outlives both the
        // view model and an early return from this test.
        auto away = std::make_shared<QStringList>();
        vm->importFlow().setAway([away](QString text, bool isError, int) {
            away->append((isError ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + text);
        });
        fake->finalizeError = refusal.toStdString();
        // The server keeps the finalize request waiting, which gives the test a fixed moment at
        // which to take the screen away.
        fake->holdFinalize = true;
        // Started without awaiting it: the import cannot end before the gate is opened further
        // down, so waiting here would never return.
        tesmor::fireAndForget(vm->importFlow().uploadDroppedPaths({csv}), "import left behind");
        // Only once the request is held at the server is it certain that the screen goes during
        // the storing and not before the upload.
        QTRY_COMPARE(fake->finalizeGate.held(), 1);
        vm.reset(); // the screen is gone
        fake->finalizeGate.open();
        QTRY_COMPARE(away->size(), 1);
        QVERIFY2(away->first().startsWith(told) && away->first().contains(refusal), qPrintable(away->first()));
        QVERIFY(shown.snacks.isEmpty());
        // The client must have no open request left when cleanup() destroys it.
        QTRY_VERIFY(allAnswered(*client));
    }

    void droppedFilesOfOtherKindsAreLeftOut()
    {
        const QDir dir(files->path());
        // The same valid content as the CSV, so only the ending can be why it is left out. The
        // other name is in capitals, which shows that the case of the ending does not matter.
        const QString txt = write(dir, QStringLiteral("biljeske.txt"), tillCsv(3));
        const QString csv = write(dir, QStringLiteral("PROMET.CSV"), tillCsv(3));
        // In a mixed drop the unsuitable file is passed over without a word: one upload, one
        // success and no error.
        await(vm->importFlow().uploadDroppedPaths({txt, csv}));
        QCOMPARE(fake->uploadedFiles, std::vector<std::string>{"PROMET.CSV"});
        QCOMPARE(shown.snacks, QStringList{QStringLiteral("ok: Uspješno učitano: 3 zapisa (linije: 3)")});
        QVERIFY(!vm->error());
        QVERIFY(!vm->uploading());

        // With nothing suitable left, the screen's error names the accepted kinds. No snack bar is
        // added, so the count stays at one.
        await(vm->importFlow().uploadDroppedPaths({txt}));
        QCOMPARE(fake->uploadedFiles.size(), size_t(1));
        QCOMPARE(vm->error(), std::optional<QString>(QString::fromUtf8(
                                  "Podržane su samo datoteke: .xlsx, .csv, .xls (Windows).")));
        QCOMPARE(shown.snacks.size(), 1);
    }

    // A file with a few unreadable dates imports its good rows and says, in
    // its result, how many were left out, why and where; a file with only
    // such rows fails with the same words.
    void skippedRowsAreToldWithTheResult()
    {
        const QDir dir(files->path());
        QByteArray bytes = tillCsv(4);
        bytes += "1200;31.02.2025;KAB-1;Kabel;kom;1,00;1,50;1,50\n";
        const QString csv = write(dir, QStringLiteral("promet.csv"), bytes);
        // The 4 counts the rows stored. The 3 in brackets is the line count in the fake server's
        // answer, which is why it stays 3 for files of other sizes.
        await(vm->importFlow().uploadDroppedPaths({csv}));
        QCOMPARE(shown.snacks.size(), 1);
        // Two sentences: the count of stored records, then the rows left out.
        QCOMPARE(shown.snacks[0], QStringLiteral("ok: Uspješno učitano: 4 zapisa (linije: 3). "
                                                 "Preskočeno redaka: 1 (Datum nije ispravan; redak 6)."));

        const QString bad = write(dir, QStringLiteral("los.csv"),
                                  "BROJ;DATUM;SIFRA;KOLICINA\n1;32.01.2025;A;1\n2;00.00.0000;B;1\n");
        // Both data rows have impossible dates, so nothing is left to store. Two rows are named in
        // the plural with both line numbers, and the text appears in the snack bar as well as in
        // the screen's error.
        await(vm->importFlow().uploadDroppedPaths({bad}));
        QCOMPARE(shown.snacks.size(), 2);
        QVERIFY2(shown.snacks[1].contains(QStringLiteral("Preskočeno redaka: 2 (Datum nije ispravan; redci 2, 3).")),
                 qPrintable(shown.snacks[1]));
        QVERIFY(vm->error() && vm->error()->contains(QStringLiteral("Preskočeno redaka: 2")));

        // Lines of quantity 0 are named; a quantity grouped by a no-break
        // space is read whole.
        const QString zeros = write(dir, QStringLiteral("nule.csv"),
                                    "BROJ;DATUM;SIFRA;KOLICINA\n91;07.02.2024;A;0\n91;07.02.2024;B;0\n"
                                    "91;07.02.2024;C;1\xC2\xA0" "234\n");
        await(vm->importFlow().uploadDroppedPaths({zeros}));
        QCOMPARE(shown.snacks.size(), 3);
        QCOMPARE(shown.snacks[2], QStringLiteral("ok: Uspješno učitano: 1 zapisa (linije: 3). "
                                                 "Preskočeno redaka: 2 (količina 0; redci 2, 3)."));
    }

    // The names are dropped against the alphabet, b before a, so sorting them would show at once.
    void twoDroppedFilesGoInTheirOrder()
    {
        const QDir dir(files->path());
        const QString b = write(dir, QStringLiteral("b.csv"), tillCsv(4));
        const QString a = write(dir, QStringLiteral("a.csv"), tillCsv(2));
        // Without a line count from the server the message falls back to the number of records, so
        // the brackets show 4 and 2 here instead of a fixed 3.
        fake->with([&] { fake->finalizeStats.erase("line_count"); });
        await(vm->importFlow().uploadDroppedPaths({b, a}));
        QCOMPARE(fake->uploadedFiles, (std::vector<std::string>{"b.csv", "a.csv"}));
        // Each file gets its own message; the results are not added up.
        QCOMPARE(shown.snacks, (QStringList{QStringLiteral("ok: Uspješno učitano: 4 zapisa (linije: 4)"),
                                            QStringLiteral("ok: Uspješno učitano: 2 zapisa (linije: 2)")}));
        // Each was reloaded: the two imports' reloads and history reloads.
        QCOMPARE(fake->requestsTo("/public/sales_import_list.php").size(), size_t(4));
        QCOMPARE(fake->uploadedHashes.at(0).size(), size_t(64));
    }

    // Only whole multiples of 5 % reach the overlay; a dropped file shows
    // "Upload na server…" at 0 % as soon as its rows are read.
    void progressShowsWholeFivePercentSteps_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<double>>("progress");
        // The expected steps fit parts of 2,000 rows. For 3,000 rows the first part is 66 %, no
        // multiple of 5, so the overlay goes from 0 straight to 100 %. For 4,000 rows it is
        // exactly 50 % and is shown. 1,500 rows fit in one part.
        QTest::newRow("1,500 rows: one report, 100 %") << 1500 << QList<double>{0.0, 1.0};
        QTest::newRow("3,000 rows: 66 % is not shown") << 3000 << QList<double>{0.0, 1.0};
        QTest::newRow("4,000 rows: 50 % is shown") << 4000 << QList<double>{0.0, 0.5, 1.0};
    }
    void progressShowsWholeFivePercentSteps()
    {
        QFETCH(int, rows);
        QFETCH(QList<double>, progress);
        const QString csv = write(QDir(files->path()), QStringLiteral("promet.csv"), tillCsv(rows));
        QList<double> seen;
        QStringList texts;
        // The signal comes for other changes too, so a value is kept only when it differs from the
        // last one. The text is taken at the same moment, which ties the first text to the step at
        // 0 %.
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] {
            if (vm->uploadProgress() && (seen.isEmpty() || seen.last() != *vm->uploadProgress())) {
                seen << *vm->uploadProgress();
                texts << vm->busyText();
            }
        });
        await(vm->importFlow().uploadDroppedPaths({csv}));
        QCOMPARE(seen, progress);
        QCOMPARE(texts.first(), QString::fromUtf8("Upload na server…"));
        QCOMPARE(shown.snacks.size(), 1);
        QVERIFY2(shown.snacks[0].startsWith(QStringLiteral("ok: ")), qPrintable(shown.snacks[0]));
        // Both values must be empty again after the import, not left at 100 %, or the overlay
        // would have something to show.
        QVERIFY(!vm->uploadProgress());
        QVERIFY(!vm->prepProgress());
    }

    void theImportedPeriodIsShownOnPageOne_data()
    {
        QTest::addColumn<bool>("withPeriod");
        QTest::newRow("a period") << true;
        QTest::newRow("no period: the range stays") << false;
    }
    void theImportedPeriodIsShownOnPageOne()
    {
        QFETCH(bool, withPeriod);
        // Replaces the whole answer, leaving a line count and no dates.
        if (!withPeriod)
            fake->with([&] { fake->finalizeStats = Json{{"line_count", 3}}; });
        // Leaves page one first; otherwise the check for page 1 would hold even if the import
        // never touched the page.
        await(vm->goPage(3));
        const tesmor::DateRange before = vm->range();
        const QString csv = write(QDir(files->path()), QStringLiteral("promet.csv"), tillCsv(3));
        await(vm->importFlow().uploadDroppedPaths({csv}));
        QCOMPARE(vm->page(), qint64(1));
        if (withPeriod) {
            // The period comes from the server's answer, not from the rows sent: the three rows
            // are dated 3 to 5 February, yet the range ends on the 9th. Both ends are given as the
            // start of their day.
            QCOMPARE(vm->range().start, QDate(2025, 2, 3).startOfDay());
            QCOMPARE(vm->range().end, QDate(2025, 2, 9).startOfDay());
            // The file's dates are no quick range: the chip of the period is the custom one.
            QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::custom);
        } else {
            // The range is as it was and so is its chip, but the list still goes back to page one.
            QCOMPARE(vm->range(), before);
            QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::thisYear);
        }
    }

    // A dropped legacy workbook is converted in a private folder that goes
    // with the import: nothing beside the user's file, nothing in /tmp.
    void aDroppedLegacyWorkbookLeavesNothingBehind()
    {
        // A real binary workbook with its dates stored as date cells, five rows from 1 to 5
        // January, so the conversion has something to read.
        Biff8Writer w;
        const int s = w.addSheet(QStringLiteral("Promet"));
        const QStringList header{"BROJ", "DATUM", "SIFRA", "NAZIV", "JMJ", "KOLICINA", "MPC"};
        for (int c = 0; c < header.size(); ++c)
            w.setText(s, 0, c, header[c]);
        for (int r = 1; r <= 5; ++r) {
            w.setNumber(s, r, 0, 100 + r);
            w.setDate(s, r, 1, QDate(2025, 1, r), Biff8Writer::DateStyle::CustomDate);
            w.setText(s, r, 2, QStringLiteral("ZAR-%1").arg(r));
            w.setText(s, r, 3, QString::fromUtf8("Žarulja LED %1 W").arg(r));
            w.setText(s, r, 4, QStringLiteral("kom"));
            w.setNumber(s, r, 5, r);
            w.setMoney(s, r, 6, 2.5);
        }
        const QDir dir(files->path());
        const QString xls = write(dir, QStringLiteral("QMR_promet.xls"), w.build());
        // The folder count means something only if the test's own temporary folder could be made.
        QVERIFY(temp.isValid());
        const QStringList tempBefore = privateFolders();
        QStringList prepTexts;
        // The steps of the preparation pass quickly and are gone when the import ends, so they are
        // gathered as they change.
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] {
            if (vm->prepText() && (prepTexts.isEmpty() || prepTexts.last() != *vm->prepText()))
                prepTexts << *vm->prepText();
        });
        await(vm->importFlow().uploadDroppedPaths({xls}));
        QCOMPARE(shown.snacks, QStringList{QStringLiteral("ok: Uspješno učitano: 5 zapisa (linije: 3)")});
        // The server is told the name of the user's file, not that of the converted copy.
        QCOMPARE(fake->uploadedFiles, std::vector<std::string>{"QMR_promet.xls"});
        QCOMPARE(dir.entryList(QDir::Files), QStringList{QStringLiteral("QMR_promet.xls")});
        QCOMPARE(privateFolders(), tempBefore);
        // The two texts show the route taken: the workbook is first copied to the temporary folder
        // and then read as XLSX. Without this check, the unchanged folders could also mean that no
        // conversion took place.
        QVERIFY2(prepTexts.contains(QString::fromUtf8("Kopiram XLS u temp…")), qPrintable(prepTexts.join('|')));
        QVERIFY(prepTexts.contains(QString::fromUtf8("Čitam XLSX…")));
    }

    // A workbook saved under a text name (".csv", or none when chosen) is
    // known by its bytes, dropped or chosen: every row arrives, and a legacy one is
    // converted privately as one named ".xls" would be.
    void aWorkbookUnderATextNameIsReadAsOne_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dropped");
        // Drops are taken by their ending, so only the chooser offers a file
        // without one.
        const std::tuple<const char *, const char *, bool> rows[] = {
            {"xlsx as promet.csv, dropped", "promet.csv", true}, {"xlsx as promet.csv, chosen", "promet.csv", false},
            {"xlsx as promet, chosen", "promet", false}};
        // Each of the three cases runs for both formats, six rows in all. The label is altered for
        // the legacy ones, "xls as promet.csv, dropped" for instance, so a failure names the
        // format.
        for (bool legacy : {false, true})
            for (const auto &[what, name, dropped] : rows)
                QTest::newRow(qPrintable(legacy ? QString::fromLatin1(what).replace(QLatin1String("xlsx"), QLatin1String("xls")) : QString::fromLatin1(what)))
                    << legacy << QString::fromLatin1(name) << dropped;
    }
    void aWorkbookUnderATextNameIsReadAsOne()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, name);
        QFETCH(bool, dropped);
        const QStringList header{"BROJ", "DATUM", "SIFRA", "NAZIV", "JMJ", "KOLICINA", "MPC"};
        QByteArray bytes;
        if (legacy) {
            Biff8Writer w;
            const int s = w.addSheet(QStringLiteral("Promet"));
            for (int c = 0; c < header.size(); ++c)
                w.setText(s, 0, c, header[c]);
            // The day is 1 + r % 28 and so stays between 1 and 28, which every month has; the
            // quantity is 1 to 3. No row has a reason to be skipped, so all 200 must arrive.
            for (int r = 1; r <= 200; ++r) {
                w.setNumber(s, r, 0, 100 + r);
                w.setDate(s, r, 1, QDate(2025, 1, 1 + r % 28), Biff8Writer::DateStyle::CustomDate);
                w.setText(s, r, 2, QStringLiteral("ZAR-%1").arg(r));
                w.setText(s, r, 3, QString::fromUtf8("Žarulja %1").arg(r));
                w.setText(s, r, 4, QStringLiteral("kom"));
                w.setNumber(s, r, 5, 1 + r % 3);
                w.setMoney(s, r, 6, 2.5);
            }
            bytes = w.build();
        } else {
            // The same table as in the legacy branch, except that the dates are written as text,
            // such as 2.01.2025 with a day of one digit.
            QList<QVariantList> rows{{"BROJ", "DATUM", "SIFRA", "NAZIV", "JMJ", "KOLICINA", "MPC"}};
            for (int r = 1; r <= 200; ++r)
                rows << QVariantList{100 + r, QStringLiteral("%1.01.2025").arg(1 + r % 28), QStringLiteral("ZAR-%1").arg(r),
                                     QString::fromUtf8("Žarulja %1").arg(r), "kom", 1 + r % 3, 2.5};
            bytes = fixtures::writtenWorkbook(rows);
        }
        const QDir dir(files->path());
        const QString path = write(dir, name, bytes);
        QVERIFY(temp.isValid());
        const QStringList tempBefore = privateFolders();
        if (dropped) {
            await(vm->importFlow().uploadDroppedPaths({path}));
        } else {
            // The chooser gives a name and a path separately; the name is what the server is
            // expected to receive, even without an ending.
            shown.picked = imports::ImportUi::Picked{name, path, {}};
            await(vm->importFlow().upload());
        }
        QCOMPARE(shown.snacks.size(), 1);
        // Reading the workbook's bytes as CSV text could not give this count, so 200 records show
        // that it was opened as a workbook.
        QVERIFY2(shown.snacks[0].startsWith(QStringLiteral("ok: Uspješno učitano: 200 zapisa")), qPrintable(shown.snacks[0]));
        QCOMPARE(fake->uploadedFiles, std::vector<std::string>{name.toStdString()});
        QCOMPARE(dir.entryList(QDir::Files), QStringList{name});
        QCOMPARE(privateFolders(), tempBefore);
    }

    void failuresAreShownWithTheirText_data()
    {
        // A single dash is a mark for the test and is never written to a file.
        QTest::addColumn<QByteArray>("content"); // "-": no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file") << QByteArray() << QString::fromUtf8("Datoteka je prazna.");
        QTest::newRow("columns not recognised, the header named")
            << QByteArray("a;b;c\n1;2;3\n")
            << QString::fromUtf8("Datoteka je prazna ili format nije prepoznat. Pronađeni stupci: a, b, c.");
        QTest::newRow("missing file") << QByteArray("-") << QString::fromUtf8("Datoteka ne postoji: ");
        QTest::newRow("every quantity 0")
            << QByteArray("BROJ;DATUM;SIFRA;KOLICINA\n1;05.03.2024;A;0\n2;05.03.2024;B;0,00\n")
            << QString::fromUtf8("Sve količine u datoteci su 0: ništa nije uvezeno. Preskočeno redaka: 2 (količina 0; redci 2, 3).");
    }
    void failuresAreShownWithTheirText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QDir dir(files->path());
        QString path = dir.filePath(QStringLiteral("promet.csv"));
        if (content != "-")
            write(dir, QStringLiteral("promet.csv"), content);
        else
            message += path;
        // The path is the same whether or not the file was written. For the missing file it has
        // just been added to the expected message, since the error ends with it.
        await(vm->importFlow().uploadDroppedPaths({path}));
        const QString text = QStringLiteral("") + message;
        // One failure, two openings: the screen's error and the snack bar each put their own words
        // before the same text. The snack bar is given 5000 ms.
        QCOMPARE(vm->error(), std::optional<QString>(QString::fromUtf8("Greška pri učitavanju: ") + text));
        QCOMPARE(shown.snacks, QStringList{QStringLiteral("error 5000: ") + QString::fromUtf8("Greška: ") + text});
        // These files fail while they are being read, before anything is sent.
        QVERIFY(fake->uploadedFiles.empty());
        QVERIFY(!vm->uploading());
        QVERIFY(!vm->prepText());
    }

    // The rows cover a refusal at the start of the import and one at its end, and two different
    // status codes, because the words must come through alike in all of them.
    void refusalsOfTheServerAreSaidOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the same file again")
            << "sales_import_start.php" << 403
            << QString::fromUtf8("Ova datoteka je već uvezena 12.12.2026. i nije ponovno spremljena.");
        QTest::newRow("documents of other imports")
            << "sales_import_finalize.php" << 403
            << QString::fromUtf8("Datoteka sadrži 161 već uvezenih dokumenata (uvoz „blagajna.csv“ od "
                                 "12.12.2026.). Zamijeniti ih može administrator ili menadžer.");
        QTest::newRow("another user's upload under way")
            << "sales_import_start.php" << 409
            << QString::fromUtf8("Ovu datoteku upravo uvozi drugi korisnik. Pokušajte ponovno kad taj uvoz završi.");
    }
    // What the server refuses to store is told in its own words where the
    // import was started: in the screen's error and, like a success, in a
    // snack bar over the screen (seen however the page is scrolled); never
    // in a message of the client's own.
    void refusalsOfTheServerAreSaidOnce()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, refusal);
        // Only the named script refuses; the steps before it are answered as usual, so the
        // finalize row gets as far as the last request.
        fake->with([&] {
            fake->refusingPath = path.toStdString();
            fake->refusalStatus = status;
            fake->refusalText = refusal.toStdString();
        });
        const QString file = write(QDir(files->path()), QStringLiteral("promet.csv"), tillCsv(9));
        await(vm->importFlow().uploadDroppedPaths({file}));
        // Unlike a failure while reading, the server's sentence stands alone, with no "Greška" in
        // front of it.
        QCOMPARE(vm->error(), std::optional<QString>(refusal));
        QCOMPARE(shown.snacks, QStringList{QStringLiteral("error 5000: ") + refusal});
        QCOMPARE(shown.dialogs, QStringList());
        QVERIFY(!vm->uploading());
    }

    // A finalize that the server works on longer than a request may take
    // (a large replacing file on a busy server) is awaited: the screen says
    // the import is being finished, never that it failed, nothing is taken
    // back, and its outcome is told once it is stored.
    void aLongFinalizeIsAwaitedAndSaidToBeFinishing()
    {
        // Short, so that the test can outlast the limit in a few seconds.
        constexpr int limitMs = 1500;
        client->setTimeout(std::chrono::milliseconds(limitMs));
        fake->holdFinalize = true;
        QStringList busy;
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] {
            if (vm->uploading() && (busy.isEmpty() || busy.last() != vm->busyText()))
                busy << vm->busyText();
        });
        const QString file = write(QDir(files->path()), QStringLiteral("veliki_promet.csv"), tillCsv(3));
        // The task is kept and awaited later, so the test can look at the screen while the import
        // is still running.
        QCoro::Task<void> running = vm->importFlow().uploadDroppedPaths({file});
        QTRY_COMPARE(fake->finalizeGate.held(), 1);
        QTRY_VERIFY(busy.contains(QString::fromUtf8("Uvoz se dovršava na poslužitelju\u2026")));
        // Well past the limit of an ordinary request.
        QElapsedTimer held;
        held.start();
        // Waits 3 seconds, twice the limit, while the event loop keeps running so that a timeout
        // in the client could fire. The macro's own limit is 11 seconds, as its default of 5 would
        // leave little room on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(held.elapsed() > 2 * limitMs, 4 * limitMs + 5000);
        QVERIFY(vm->uploading());
        QVERIFY2(!vm->error(), qPrintable(vm->error().value_or(QString())));
        QCOMPARE(shown.snacks, QStringList());
        fake->finalizeGate.open();
        // A task cannot be copied, so it is moved into the wait.
        await(std::move(running));
        QCOMPARE(shown.snacks, QStringList{QStringLiteral("ok: Uspješno učitano: 3 zapisa (linije: 3)")});
        // Giving up on the import would have sent a discard request.
        QVERIFY(fake->requestsTo("/public/sales_import_discard.php").empty());
        QVERIFY(!vm->uploading());
    }

    void quickImportAsksBeforeItReads_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialog"); // its start
        QTest::addColumn<bool>("uploads");
        // FILES stands for the folder of the running test. The real path is not known here,
        // because the data rows are set up before init() makes that folder.
        QTest::newRow("folder of blanks") << "   " << "promet.csv" << "warning: Nema foldera | Nije odabran folder"
                                          << false;
        QTest::newRow("no file name") << "FILES" << "" << "warning: Nema naziva datoteke | Nije upisan" << false;
        QTest::newRow("no such file") << "FILES" << "nema.csv"
                                      << QString::fromUtf8("destructive: Datoteka nije pronađena | Ne postoji datoteka:\n")
                                      << false;
        // The blanks around the stored name are gone in the question. Only the start of the text
        // is compared, since the folder's path follows it.
        QTest::newRow("confirmed") << "FILES" << " promet.csv "
                                   << QString::fromUtf8("confirm: Potvrda uvoza | Učitat ću datoteku:\npromet.csv\n\nFolder:\n")
                                   << true;
    }
    void quickImportAsksBeforeItReads()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, dialog);
        QFETCH(bool, uploads);
        // The file is there in every row, so a row that uploads nothing was stopped by its
        // settings and not by an empty folder.
        write(QDir(files->path()), QStringLiteral("promet.csv"), tillCsv(3));
        env.prefs->setString(QStringLiteral("sales_import_folder"), folder == "FILES" ? files->path() : folder);
        env.prefs->setString(QStringLiteral("sales_import_filename"), name);
        QStringList prepTexts;
        // Every text is kept, repeats included, as only the first one is compared.
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] {
            if (vm->prepText())
                prepTexts << *vm->prepText();
        });
        await(vm->importFlow().quickImportFromDefault());
        // One dialog in each row: a warning or error ends the quick import, and after a yes the
        // result is told without another dialog.
        QCOMPARE(shown.dialogs.size(), 1);
        QVERIFY2(shown.dialogs[0].startsWith(dialog), qPrintable(shown.dialogs[0]));
        QCOMPARE(!fake->uploadedFiles.empty(), uploads);
        if (uploads) {
            QCOMPARE(prepTexts.first(), QStringLiteral("Učitavam datoteku"));
            // A quick import reloads without the cache.
            QCOMPARE(QDir(cacheDir->path()).entryList(QDir::Files).size(), 0);
        }
    }

    // The chooser reloads without the cache; a dropped file refreshes it.
    void chooserAndDropReloadDifferently()
    {
        const QString csv = write(QDir(files->path()), QStringLiteral("promet.csv"), tillCsv(3));
        shown.picked = imports::ImportUi::Picked{QStringLiteral("promet.csv"), csv, {}};
        // No file in the cache folder afterwards means that the reload after a chosen file stored
        // nothing there.
        await(vm->importFlow().upload());
        QCOMPARE(fake->uploadedFiles.size(), size_t(1));
        QCOMPARE(QDir(cacheDir->path()).entryList(QDir::Files).size(), 0);
        // The same file by the other way, so the one cache file that appears comes from how it was
        // handed over and not from its content.
        await(vm->importFlow().uploadDroppedPaths({csv}));
        QCOMPARE(fake->uploadedFiles.size(), size_t(2));
        QCOMPARE(QDir(cacheDir->path()).entryList(QDir::Files).size(), 1);

        shown.picked.reset(); // nothing chosen: nothing happens
        // Clears what the two imports sent, so that even a single reload after the empty choice
        // would be counted.
        fake->server.clearRequests();
        await(vm->importFlow().upload());
        QCOMPARE(fake->server.requestCount(), size_t(0));
        QVERIFY(!vm->uploading());
    }

    void deletingAnImportReloads()
    {
        await(vm->importFlow().deleteImport(7));
        // The deletion must come first, since a list fetched before it would still hold the
        // import. Its id travels as a JSON string, "7", not as a number. The two list requests
        // that follow are the reload of the rows and that of the history.
        const auto paths = fake->paths();
        QCOMPARE(paths.front(), std::string("/public/sales_import_delete.php"));
        QCOMPARE(Json::parse(fake->server.requests().front().body)["import_id"], Json("7"));
        QCOMPARE(fake->requestsTo("/public/sales_import_list.php").size(), size_t(2));
        QVERIFY(!vm->loading());

        // A refusal (a user whose role may not delete) is said, not only
        // logged, and reloads nothing.
        fake->deleteRefused = true;
        fake->server.clearRequests();
        // Starts the record afresh, so the comparison covers the refused deletion alone.
        shown.snacks.clear();
        await(vm->importFlow().deleteImport(7));
        QCOMPARE(shown.snacks,
                 QStringList{QStringLiteral("error 5000: Brisanje uvoza nije uspjelo: Nemate ovlasti za ovu radnju")});
        // The one request is the refused deletion itself; a reload would have added list requests.
        QCOMPARE(fake->paths().size(), size_t(1));
    }
};

// Runs the tests on a QCoreApplication, which gives the coroutines and the network an event loop
// without needing a display. The .moc file is included after it because the class with Q_OBJECT is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TstSalesImportFlow)
#include "tst_sales_import_flow.moc"

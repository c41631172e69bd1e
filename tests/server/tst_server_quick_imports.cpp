// "Direktno učitavanje" end to end: the folder and the file names are set the
// way the settings screen sets them, and each import screen's quick import
// then reads that file and stores it on the stand-in server.
#include "core/files/sales_cache_manager.h"
#include "core/sales/sales_api.h"
#include "core/stock/stock_api.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "features/settings/vm/settings_hub_vm.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/import_screens.h"
#include "support/manual_one_shot_timer.h"
#include "support/primke_fixtures.h"
#include "support/test_env.h"
#include "support/till_exports.h"
#include "support/wholesale_fixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Kind = SettingsHubVM::ImportKind;

// Drives the real import screens of three kinds (till sales, delivery notes, goods receipts)
// against one server, then compares what the screen told the user with what the database holds.
// Each test opens its own ImportScreens, but the server and its database last for the whole class.
// Tests therefore use their own file names and look up their results by file name or by document
// number and date.
class TstServerQuickImports : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    // What the import said, in order: dialogs and snack bars as text.
    struct Said
    {
        QStringList confirms, notices, snacks;
    };
    // Makes a user interface that answers at once and writes down what it was told. The lambdas
    // hold a reference to said, so it must live until the import has been awaited; the loops below
    // install a new one before each import. The coroutine lambdas also read that reference through
    // the function object, which must not be destroyed while they run.
    static imports::ImportUi answeringUi(Said &said)
    {
        imports::ImportUi ui;
        // Title and message are joined into one text so that a test can search both at once. The
        // answer is yes, so no import stops at a question.
        ui.confirm = [&said](QString title, QString message, QString, imports::ImportUi::Yes) -> QCoro::Task<bool> {
            said.confirms << title + QStringLiteral(" | ") + message;
            co_return true;
        };
        ui.info = [&said](QString title, QString message, imports::ImportUi::Kind) -> QCoro::Task<void> {
            said.notices << title + QStringLiteral(" | ") + message;
            co_return;
        };
        // The prefix keeps the error flag in the text, so a test can tell a failure from a success
        // by how the entry starts.
        ui.snack = [&said](QString text, bool isError, int) {
            said.snacks << (isError ? QStringLiteral("error: ") : QString()) + text;
        };
        return ui;
    }

    // Returns the full path, or an empty string when the file cannot be opened or not every byte
    // was written. An existing file of that name is overwritten, and the file is closed on return,
    // before an import reads it.
    static QString write(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

    // Opens the database anew for each question and binds file to the statement's one placeholder,
    // so the SQL passed in needs exactly one "?". The result comes back as text, which is why
    // counts are compared with strings such as "8".
    QString stored(const std::string &sql, const std::string &file)
    {
        return QString::fromStdString(DemoDb(m_server.dbPath().toStdString()).text(sql, {file}));
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // A file whose reader leaves lines of a stored document out (a quantity
    // of 0) names each line, and is refused before anything is stored when
    // the document would shrink: receipt 91 of 8 lines is not left with 1,
    // nor delivery note VP-91.
    void aFileThatWouldShrinkAStoredDocumentIsRefused()
    {
        // Signed in as the manager, who may replace imports, so the refusal below has to come from
        // the shrinking document and not from a missing right.
        ImportScreens screens(m_server.base(), "manager");
        QVERIFY(screens.files.isValid() && screens.cache.isValid());
        screens.open();
        const QString folder = screens.files.path();
        const auto file = [](const QByteArray &head, const char *line, bool zeros) {
            QByteArray out = head;
            for (int i = 1; i <= 8; ++i)
                out += QByteArray(line).replace("%d", QByteArray::number(i)).replace("%q", zeros && i > 1 ? "0" : "1");
            return out;
        };
        const struct
        {
            imports::ImportFlow *flow;
            // A pointer to the screen's own error, because the table is filled before the imports
            // run and the text has to be read after them.
            const std::optional<QString> *error;
            QByteArray head;
            const char *line;
            QString document;
            // These statements name their document outright, but stored() binds one value, so the
            // "? <> ''" condition takes it up and is true for the "x" passed in. The delivery note
            // is written as vp-91 in the file and looked up as VP-91, the form in which its label
            // is stored.
            std::string linesSql;
        } rows[] = {
            {&screens.retail->importFlow(), &screens.retail->error(), "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n",
             "91;07.02.2024;SH-%d;Artikl;kom;%q;10,00;10,00\n", QStringLiteral("91"),
             "SELECT COUNT(*) FROM sales_lines WHERE date = '2024-02-07' AND doc_no = 91 AND ? <> ''"},
            {&screens.wholesaleVm->importFlow(), &screens.wholesaleVm->error(),
             "Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata\n",
             "K1;Kupac;vp-91;07.02.2024;SH-%d;Artikl;%q;10;0\n", QStringLiteral("VP-91"),
             "SELECT COUNT(*) FROM wholesale_lines WHERE date = '2024-02-07' AND doc_no_label = 'VP-91' AND ? <> ''"},
        };
        for (const auto &row : rows) {
            Said said;
            row.flow->setUi(answeringUi(said));
            // The complete file has to be stored first: the second file is refused by comparison
            // with the eight lines this one leaves in the database.
            await(row.flow->uploadOne(QStringLiteral("cijeli.csv"), write(folder, QStringLiteral("cijeli.csv"), file(row.head, row.line, false))));
            QCOMPARE(stored(row.linesSql, "x"), QStringLiteral("8"));
            await(row.flow->uploadOne(QStringLiteral("nule.csv"), write(folder, QStringLiteral("nule.csv"), file(row.head, row.line, true))));
            QVERIFY(*row.error);
            QVERIFY2((*row.error)->contains(QString::fromUtf8("dokument ") + row.document + QString::fromUtf8(" od 07.02.2024.: redaka 8 → 1")),
                     qPrintable(**row.error));
            QVERIFY2((*row.error)->contains(QString::fromUtf8("Ništa nije spremljeno")), qPrintable(**row.error));
            // Still eight lines: the refused file neither replaced the document nor added its one
            // good line.
            QCOMPARE(stored(row.linesSql, "x"), QStringLiteral("8"));
        }
    }

    void quickImportReadsWhatTheSettingsNamed()
    {
        // Opened without naming the manager. This user may import new files but not replace stored
        // ones, which the second loop depends on.
        ImportScreens screens(m_server.base());
        const QTemporaryDir &files = screens.files;
        QVERIFY(screens.files.isValid() && screens.cache.isValid());
        // The written path is checked here because the imports below are given no path; a failed
        // write would otherwise show up later as a missing file.
        QVERIFY(!write(files.path(), QStringLiteral("promet_qi.csv"), fixtures::tillCsv(6, 18, fixtures::Encoding::Windows1250))
                     .isEmpty());
        QVERIFY(!write(files.path(), QStringLiteral("otpremnice_qi.csv"), fixtures::deliveryNotesCsv(5, QStringLiteral("QI"))).isEmpty());
        QVERIFY(!write(files.path(), QStringLiteral("primke_qi.csv"), fixtures::primkeCsv1250(4)).isEmpty());

        // The settings screen's import card: a folder chosen, a name typed,
        // stored once the typing pauses.
        StockApi stock(*screens.client);
        // Plain pointers to timers that the settings screen owns. The factory notes each timer as
        // it hands it over, and the list is emptied before the screen goes out of scope, so no
        // pointer outlives its timer.
        std::vector<ManualOneShotTimer *> timers;
        {
            // The inner block ends the settings screen before the import screens open, so the
            // folder and names can reach them only through what was saved.
            SettingsHubVM hub(*screens.sales, stock, *screens.env.prefs, PdfSummaryKeys{}, [&timers] {
                auto t = std::make_unique<ManualOneShotTimer>();
                timers.push_back(t.get());
                return t;
            });
            for (const auto &[kind, name] : {std::pair{Kind::sales, "promet_qi.csv"},
                                             std::pair{Kind::wholesale, "otpremnice_qi.csv"},
                                             std::pair{Kind::primke, "primke_qi.csv"}}) {
                // The folder and the name are entered with spaces around them. The name must come
                // back without them below, as it would not match the file otherwise.
                hub.setImportFolder(kind, QStringLiteral(" ") + files.path() + QStringLiteral(" "));
                hub.importFileNameTyped(kind, QStringLiteral(" ") + QString::fromLatin1(name));
            }
            // Moves the hand-driven clocks forward by the whole saving delay, so the pause after
            // typing passes without real waiting.
            for (ManualOneShotTimer *t : timers)
                t->advance(SettingsHubVM::kNameSaveDelayMs);
            QCOMPARE(hub.importFileName(Kind::primke), QStringLiteral("primke_qi.csv"));
            timers.clear();
        }

        // Opened after the settings are stored, so the screens start with the folder and names
        // already in place.
        screens.open();
        const struct
        {
            QString file;
            imports::ImportFlow *flow;
            // Sales and delivery notes are checked by the line count kept with the import, 6 and 5
            // as written above. For receipts the statement counts completed files of that name, so
            // the expected value is 1 whatever the number of rows.
            std::string storedSql;
            QString stored;
            // Bound to the screen's own value, not a copy, so the same table serves both loops and
            // shows the error as it stands after each import.
            const std::optional<QString> &error; // what the screen shows
        } rows[] = {
            {"promet_qi.csv", &screens.retail->importFlow(), "SELECT line_count FROM sales_imports WHERE doc_name = ?", "6",
             screens.retail->error()},
            {"otpremnice_qi.csv", &screens.wholesaleVm->importFlow(),
             "SELECT line_count FROM wholesale_imports WHERE doc_name = ?", "5", screens.wholesaleVm->error()},
            {"primke_qi.csv", &screens.receipts->importFlow(),
             "SELECT COUNT(*) FROM primke_files WHERE filename = ? AND complete = 1", "1", screens.receipts->error()},
        };
        for (const auto &row : rows) {
            Said said;
            row.flow->setUi(answeringUi(said));
            // No path is passed, so the file must come from the saved settings. The question to
            // the user then has to name both the file and its folder.
            await(row.flow->quickImportFromDefault());
            QVERIFY2(said.notices.isEmpty(), qPrintable(said.notices.join('\n')));
            QCOMPARE(said.confirms.size(), 1);
            QVERIFY2(said.confirms[0].contains(row.file) && said.confirms[0].contains(files.path()),
                     qPrintable(said.confirms[0]));
            QCOMPARE(said.snacks.size(), 1);
            QVERIFY2(said.snacks[0].startsWith(QStringLiteral("Uspješno")), qPrintable(said.snacks[0]));
            QCOMPARE(stored(row.storedSql, row.file.toStdString()), row.stored);
        }

        // The same files again would replace those imports, which only a
        // user who may delete them may do: the user reads, where the import
        // was started (its error, and a snack bar like a success's), that
        // the file is already imported and when, and the imports stay as
        // they were.
        const QRegularExpression alreadyImported(
            QString::fromUtf8("^Ova datoteka je već uvezena \\d\\d\\.\\d\\d\\.\\d{4}\\. i nije ponovno spremljena\\.$"));
        // Runs the same flows with the same files still in place, so the file is recognised as
        // already stored.
        for (const auto &row : rows) {
            Said said;
            row.flow->setUi(answeringUi(said));
            await(row.flow->quickImportFromDefault());
            QVERIFY2(said.notices.isEmpty(), qPrintable(said.notices.join('\n')));
            // The optional is tested for holding a text, then the text is matched. The pattern
            // leaves the digits of the date open, as they depend on the day of the run.
            QVERIFY(row.error);
            QVERIFY2(alreadyImported.match(*row.error).hasMatch(), qPrintable(*row.error));
            // Comparing the whole list also proves that the message came once, in the same words
            // as the screen's error.
            QCOMPARE(said.snacks, QStringList{QStringLiteral("error: ") + *row.error});
            // The stored figure has not moved; a receipts file stored a second time would turn the
            // 1 into a 2.
            QCOMPARE(stored(row.storedSql, row.file.toStdString()), row.stored);
        }
    }

    // Lines the reader leaves out are told once in the outcome and kept
    // with the import: its entry in the import list, and so the card, says
    // how many lines of the file were not stored.
    void theImportKeepsTheLinesLeftOut()
    {
        ImportScreens screens(m_server.base(), "manager");
        QVERIFY(screens.files.isValid() && screens.cache.isValid());
        screens.open();
        const QString folder = screens.files.path(), name = QStringLiteral("preskoceno.csv");
        // Eight lines of a new document, three of quantity 0.
        const auto file = [](const QByteArray &head, const char *line) {
            QByteArray out = head;
            for (int i = 1; i <= 8; ++i)
                out += QByteArray(line).replace("%d", QByteArray::number(i)).replace("%q", i > 5 ? "0" : "1");
            return out;
        };
        const QByteArray retail = file("BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n",
                                       "93;07.03.2024;SK-%d;Artikl;kom;%q;10,00;10,00\n");
        const QByteArray wholesale = file("Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata\n",
                                          "K1;Kupac;vp-93;07.03.2024;SK-%d;Artikl;%q;10;0\n");
        // Six receipt rows and three whose number is no number.
        QList<QByteArray> receiptLines = fixtures::primkeCsv1250(6).split('\n');
        // Takes the first receipt row and puts "abc" in place of its first field, up to the first
        // semicolon. The rest of the row stays as it was, so that field alone makes it unreadable.
        const QByteArray noNumber = "abc" + receiptLines[1].mid(receiptLines[1].indexOf(';'));
        // Inserts before the last piece of the split text. Where the text ends in a line break
        // that piece is empty, and joining the pieces again keeps the line break at the end.
        for (int i = 0; i < 3; ++i)
            receiptLines.insert(receiptLines.size() - 1, noNumber);
        const QByteArray receipts = receiptLines.join('\n');
        // One search for three list types. Entries with a docName are compared by it, the others
        // by filename, and the choice is made at compile time so that the branch for the missing
        // member is not built. A result of -1 means the import is not listed, which differs from a
        // listed import with 0 lines left out.
        const auto skippedOf = [&name](const auto &imports) -> qint64 {
            for (const auto &i : imports)
                if constexpr (requires { i.docName; }) {
                    if (i.docName == name)
                        return i.skippedLines;
                } else if (i.filename == name) {
                    return i.skippedLines;
                }
            return -1;
        };
        // One record for all three imports, so the last check of the test covers the messages of
        // each of them.
        Said said;
        screens.retail->importFlow().setUi(answeringUi(said));
        await(screens.retail->importFlow().uploadOne(name, write(folder, name, retail)));
        // Asks again until the value fits or the time runs out, because the list may still be
        // loading when the upload has finished.
        QTRY_COMPARE(skippedOf(screens.retail->imports()), 3LL);
        screens.wholesaleVm->importFlow().setUi(answeringUi(said));
        await(screens.wholesaleVm->importFlow().uploadOne(name, write(folder, name, wholesale)));
        QTRY_COMPARE(skippedOf(screens.wholesaleVm->imports()), 3LL);
        screens.receipts->importFlow().setUi(answeringUi(said));
        await(screens.receipts->importFlow().uploadOne(name, write(folder, name, receipts)));
        QTRY_COMPARE(skippedOf(screens.receipts->imports()), 3LL);
        const primke::YearTiles tiles = primke::yearTiles(screens.receipts->imports());
        // At least 3 rather than exactly 3, so the check also holds if the tile's year has other
        // imports with lines left out.
        QVERIFY(std::any_of(tiles.shown.begin(), tiles.shown.end(), [](const primke::YearTile &t) { return t.skipped >= 3; }));
        QVERIFY2(std::none_of(said.snacks.begin(), said.snacks.end(), [](const QString &s) { return s.startsWith(u"error"); }),
                 qPrintable(said.snacks.join(u'|')));
    }

    // The same documents in another file (the same till data as UTF-8 and
    // as Windows-1250, the same delivery notes written again, the same
    // receipts as CSV and as XLSX) are stored once, and each import screen's
    // result tells how many already imported documents the file replaced.
    // Replacing them deletes them: a user who may not delete imports reads
    // once why the file is refused, and nothing changes.
    void anotherFileOfTheSameDocumentsTellsWhatItReplaced()
    {
        // Two users on the same server: the manager, who may replace imports, and one who may not.
        // Both see the same stored documents.
        ImportScreens screens(m_server.base(), "manager"), plain(m_server.base());
        QVERIFY(screens.files.isValid() && screens.cache.isValid());
        screens.open();
        plain.open();
        // In the same order as the table below (sales, delivery notes, receipts), since index
        // pairs each table row with its entry here. A change of order in one place has to be made
        // in the others.
        imports::ImportFlow *plainFlows[] = {&plain.retail->importFlow(), &plain.wholesaleVm->importFlow(),
                                             &plain.receipts->importFlow()};
        const std::optional<QString> *plainErrors[] = {&plain.retail->error(), &plain.wholesaleVm->error(),
                                                       &plain.receipts->error()};
        size_t index = 0;
        const QString folder = screens.files.path();
        // The second delivery note file adds an empty line to these bytes. Its documents are the
        // same but its content differs, so it counts as another file and not as one already
        // imported.
        const QByteArray notes = fixtures::deliveryNotesCsv(7, QStringLiteral("ZD"));
        // The statements count documents, not lines: sales by date and number, delivery notes by
        // date and label, receipts by number, date and supplier joined into one value. The
        // separator keeps different parts from running together, as 1 and 12 would otherwise read
        // the same as 11 and 2.
        const struct
        {
            imports::ImportFlow *flow;
            QString first, second;
            QByteArray firstBytes, secondBytes;
            // The second file's documents, as the database counts them (a
            // refused file's lines are unseen at once and removed after).
            std::string documentsSql;
        } rows[] = {
            {&screens.retail->importFlow(), "promet_utf8.csv", "promet_1250.csv", fixtures::tillCsv(9, 18, fixtures::Encoding::Utf8),
             fixtures::tillCsv(9, 18, fixtures::Encoding::Windows1250),
             "SELECT COUNT(*) FROM (SELECT DISTINCT l.date, l.doc_no FROM sales_lines l JOIN sales_imports i "
             "ON i.id = l.import_id WHERE i.doc_name = ?)"},
            {&screens.wholesaleVm->importFlow(), "otpremnice.csv", "otpremnice_opet.csv", notes, notes + "\r\n",
             "SELECT COUNT(*) FROM (SELECT DISTINCT l.date, l.doc_no_label FROM wholesale_lines l JOIN "
             "wholesale_imports i ON i.id = l.import_id WHERE i.doc_name = ?)"},
            {&screens.receipts->importFlow(), "primke.csv", "primke.xlsx", fixtures::primkeCsv1250(6), fixtures::primkeXlsx(6),
             "SELECT COUNT(DISTINCT l.doc_no || '|' || l.doc_date || '|' || l.supplier_id) FROM primke_lines l JOIN "
             "primke_files f ON f.id = l.file_id WHERE f.filename = ? AND f.complete = 1 AND l.deleted_at IS NULL"},
        };
        for (const auto &row : rows) {
            // Three steps for each kind: the manager stores the first file, the other user is
            // refused the second, then the manager stores the second. The refusal must come before
            // the replacement, while the first file still owns the documents.
            Said said;
            row.flow->setUi(answeringUi(said));
            await(row.flow->uploadOne(row.first, write(folder, row.first, row.firstBytes)));
            // Kept as text, because it is both searched for in the refusal and compared with the
            // count after it.
            const QString firstDocuments = stored(row.documentsSql, row.first.toStdString());
            Said plainSaid;
            plainFlows[index]->setUi(answeringUi(plainSaid));
            await(plainFlows[index]->uploadOne(row.second, write(folder, row.second, row.secondBytes)));
            // Moves index on to the next table row, so it has to come after the two uses of
            // plainFlows[index] above.
            const std::optional<QString> &refusal = *plainErrors[index++];
            QVERIFY(refusal);
            QCOMPARE(plainSaid.snacks, QStringList{QStringLiteral("error: ") + *refusal});
            // Start and end of the message are checked apart, which leaves the import date between
            // them open. The start holds the number of documents concerned and the name of the
            // file they came from.
            QVERIFY2(refusal->startsWith(QString::fromUtf8("Datoteka sadrži ") + firstDocuments +
                                         QString::fromUtf8(" već uvezenih dokumenata (uvoz „") + row.first +
                                         QString::fromUtf8("“ od ")) &&
                         refusal->endsWith(QString::fromUtf8("). Zamijeniti ih može administrator ili menadžer.")),
                     qPrintable(*refusal));
            QCOMPARE(stored(row.documentsSql, row.first.toStdString()), firstDocuments);
            // After the refusal no document may belong to the second file, even though it was sent
            // for import.
            QCOMPARE(stored(row.documentsSql, row.second.toStdString()), QStringLiteral("0"));
            await(row.flow->uploadOne(row.second, write(folder, row.second, row.secondBytes)));
            // The manager's record now has two entries, one for each of the two uploads; the
            // second is the one that must name the replaced documents.
            QCOMPARE(said.snacks.size(), 2);
            const QString documents = stored(row.documentsSql, row.second.toStdString());
            // Rules out a count of 0, with which the comparison of the message below would prove
            // nothing.
            QVERIFY2(documents.toInt() > 0, qPrintable(documents));
            QVERIFY2(said.snacks[1].startsWith(QStringLiteral("Uspješno")) &&
                         said.snacks[1].contains(QString::fromUtf8(". Zamijenjeno već uvezenih dokumenata: ") + documents),
                     qPrintable(said.snacks[1] + QStringLiteral(" / ") + documents));
            // Nothing of the first file is counted beside the second.
            QCOMPARE(stored(row.documentsSql, row.first.toStdString()), QStringLiteral("0"));
        }
    }
};

// Runs the tests with an event loop but without a graphical one, so no display is needed. The
// class is defined in this source file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TstServerQuickImports)
#include "tst_server_quick_imports.moc"
